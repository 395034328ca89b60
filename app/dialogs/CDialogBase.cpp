/*
 * Gives dialogs a content layout with an optional row of OK and Cancel below it, and ties OK to a
 * list of required fields. Each registered field is watched in two ways: its textChanged signal
 * runs the virtual requiredFieldChanged, and the event filter moves the input panel with its
 * focus. The button row exists only in the modes that show it, so code using it goes through
 * okButton and cancelButton and checks for null.
 */
#include "app/dialogs/CDialogBase.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QLineEdit>
#include <QMainWindow>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

#include "Common/DataLib/DLLang.h"
#include "app/CKestrovaMenu.h"
#include "app/TextConversion.h"

// The focus widget is noted before the dialog can take the focus itself. The QPointer turns null
// if that widget is destroyed first, and the destructor then restores nothing.
CDialogBase::CDialogBase(const DLLang& language, QWidget* parent)
    : QDialog(parent), m_language(language), m_previousFocus(QApplication::focusWidget())
{
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* outer = new QVBoxLayout(this);
    m_content = new QVBoxLayout;
    outer->addLayout(m_content);
}

CDialogBase::CDialogBase(CKestrovaMenu& document, QWidget* parent) : CDialogBase(document.language(), parent)
{
    m_document = &document;
}

QMainWindow* CDialogBase::mainFrame() const
{
    return m_document ? m_document->mainWindow() : nullptr;
}

CDialogBase::~CDialogBase()
{
    if (m_previousFocus)
        m_previousFocus->setFocus(Qt::OtherFocusReason);
}

QString CDialogBase::translate(std::u16string_view key) const
{
    return toQString(m_language.translate(key));
}

void CDialogBase::setBackgroundColour(const QColor& colour)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, colour);
    pal.setColor(QPalette::Button, colour);
    setPalette(pal);
    setAutoFillBackground(true);
}

void CDialogBase::setSystemBackground(QPalette::ColorRole role)
{
    // Reads the application's palette, not the dialog's own, which an earlier setBackgroundColour
    // may have changed.
    setBackgroundColour(QApplication::palette().color(role));
}

void CDialogBase::addRequiredField(QLineEdit* field)
{
    // A second registration would connect textChanged twice and run the hook twice for one change.
    if (!field || m_requiredFields.contains(field))
        return;
    m_requiredFields.append(field);
    field->installEventFilter(this);
    connect(field, &QLineEdit::textChanged, this, [this] { requiredFieldChanged(); });
}

bool CDialogBase::requiredFieldsFilled() const
{
    // A destroyed field leaves a null entry in the list, which counts as filled.
    for (const QPointer<QLineEdit>& field : m_requiredFields) {
        if (field && field->text().isEmpty())
            return false;
    }
    return true;
}

// Register the required fields first: addRequiredField does not update the OK button, so a
// prefilled field added later counts only once its text changes. With no fields at all,
// OkButtonHidden keeps OK disabled, although requiredFieldsFilled() is then true.
void CDialogBase::setOkButtonMode(OkButtonMode mode)
{
    m_okButtonMode = mode;
    if (mode == OkButtonUnchanged) {
        delete m_buttons;
        m_buttons = nullptr;
        return;
    }
    setWindowFlag(Qt::WindowSystemMenuHint, true);
    if (!m_buttons) {
        m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout()->addWidget(m_buttons);
        // The language table labels the two buttons.
        m_buttons->button(QDialogButtonBox::Ok)->setText(translate(u"ID_BTN_OK"));
        m_buttons->button(QDialogButtonBox::Cancel)->setText(translate(u"ID_BTN_CANCEL"));
    }
    // Mode 2 starts with OK unavailable; the required fields enable it.
    okButton()->setEnabled(mode == OkButtonShown || (!m_requiredFields.isEmpty() && requiredFieldsFilled()));
}

QPushButton* CDialogBase::okButton() const
{
    return m_buttons ? m_buttons->button(QDialogButtonBox::Ok) : nullptr;
}

QPushButton* CDialogBase::cancelButton() const
{
    return m_buttons ? m_buttons->button(QDialogButtonBox::Cancel) : nullptr;
}

void CDialogBase::requiredFieldChanged()
{
    if (QPushButton* ok = okButton())
        ok->setEnabled(requiredFieldsFilled());
}

void CDialogBase::setInputPanelVisible(bool visible)
{
    if (QInputMethod* panel = QGuiApplication::inputMethod())
        panel->setVisible(visible);
}

bool CDialogBase::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        for (const QPointer<QLineEdit>& field : m_requiredFields) {
            if (field != watched)
                continue;
            setInputPanelVisible(event->type() == QEvent::FocusIn);
            break;
        }
    }
    // The focus event is only observed; it goes on to the field, which still needs it for its
    // cursor.
    return QDialog::eventFilter(watched, event);
}
