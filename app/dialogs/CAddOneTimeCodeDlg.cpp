/*
 * Reads a one-time code secret from the user and writes it to a text field of one item. Each
 * change of the input runs updatePreview, which parses it, shows the current code or the parse
 * message, and switches OK. On accept, valueToStore parses the input once more, the target field
 * is taken from the list or created in the item's form, and the value is set before the views are
 * updated. The item is held by identifier and looked up again on accept. The menu entry commits
 * open edits and unlocks the item first, because the constructor already reads its values.
 */
#include "app/dialogs/CAddOneTimeCodeDlg.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <ctime>
#include <memory>
#include <string>

#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/ErrorCode.h"
#include "Common/DataLib/Field.h"
#include "Common/DataLib/Form.h"
#include "Common/DataLib/Item.h"
#include "Common/DataLib/OneTimeCode.h"
#include "Common/DataLib/SecureWipe.h"
#include "app/CKestrovaMenu.h"
#include "app/CFrameServices.h"
#include "app/CPrompt.h"
#include "app/TextConversion.h"
#include "app/dialogs/CFormManagerDlg.h"

namespace {

// Stored as the data of the last list entry, where the other entries carry their field's
// identifier; accept() tells the two cases apart by it.
constexpr int kNewField = 0;
// Draws of a field identifier before one held by item values is taken.
constexpr int kFieldIdAttempts = 1000;

// A field identifier no field has and no item holds a value for (a new
// field under the identifier of a removed one would show its old values),
// as the form manager chooses them.
int32_t freshFieldId(DataLib& archive)
{
    // Looks through the items of the whole archive, not just those of one form, since a value is
    // found by field identifier alone.
    const auto held = [&archive](int32_t id) {
        for (const auto& item : archive.items())
            if (item->findValue(id))
                return true;
        return false;
    };
    int32_t id = archive.newId(4);
    // The first draw is made before the loop, so at most 1001 identifiers are drawn; the limit
    // makes the loop end even if each one is held.
    for (int attempt = 0; attempt < kFieldIdAttempts && held(id); ++attempt)
        id = archive.newId(4);
    return id;
}

bool parse(const QString& text, OneTimeCode& code)
{
    QByteArray bytes = text.toUtf8();
    // The result is kept in a variable because the UTF-8 copy of the secret must be overwritten
    // before the function returns.
    const bool ok = OneTimeCode::parse(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), code) ==
                    OneTimeCode::Ok;
    secureWipe(bytes.data(), static_cast<size_t>(bytes.size()));
    return ok;
}

} // namespace

CAddOneTimeCodeDlg::CAddOneTimeCodeDlg(CKestrovaMenu& document, int32_t itemId, QWidget* parent)
    : CDialogBase(document, parent), m_itemId(itemId)
{
    setObjectName(QStringLiteral("addOneTimeCode"));
    setWindowTitle(translate(u"STR_CAPTION_ADDOTP"));
    auto* form = new QFormLayout();
    m_secret = new QLineEdit(this);
    m_secret->setObjectName(QStringLiteral("otpSecret"));
    m_secret->setPlaceholderText(QStringLiteral("otpauth://totp/…?secret=…"));
    m_secret->setMinimumWidth(m_secret->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 28);
    form->addRow(translate(u"ID_STATIC_ADDOTP_SECRET"), m_secret);
    m_preview = new QLabel(this);
    m_preview->setObjectName(QStringLiteral("otpPreview"));
    m_preview->setWordWrap(true);
    form->addRow(QString(), m_preview);
    m_field = new QComboBox(this);
    m_field->setObjectName(QStringLiteral("otpField"));
    form->addRow(translate(u"ID_STATIC_ADDOTP_FIELD"), m_field);
    contentLayout()->addLayout(form);

    DataLib& archive = document.archive();
    const Item* item = archive.itemById(itemId);
    const Form* itemForm = item != nullptr ? archive.formById(item->form()) : nullptr;
    // Without the item or its form the list stays empty, and updatePreview then keeps OK disabled.
    if (itemForm != nullptr) {
        // Preselected: a field holding a code already, else the first empty
        // text field, else a new field.
        int holding = -1;
        int empty = -1;
        for (const auto& field : itemForm->fields()) {
            if (field->type() != FIELD_TEXTBOX)
                continue;
            const std::string value = item->valueText(field->id()).toUtf8();
            QString label = toQString(field->name());
            if (OneTimeCode::isOtpUri(value)) {
                label += QStringLiteral(" (otpauth)");
                // The count before addItem is the index this entry is about to get. Skipped fields
                // don't count: with a filled text field, a field of another type and an empty text
                // field, the empty one gets index 1, not 2.
                if (holding < 0)
                    holding = m_field->count();
            } else if (value.empty() && empty < 0) {
                empty = m_field->count();
            }
            m_field->addItem(label, field->id());
        }
        // Both texts go in with one arg() call, so a place marker inside either of them is not
        // replaced in turn.
        m_field->addItem(
            translate(u"STR_ADDOTP_NEWFIELD").arg(translate(u"STR_ADDOTP_FIELDNAME"), toQString(itemForm->name())),
            kNewField);
        m_field->setCurrentIndex(holding >= 0 ? holding : empty >= 0 ? empty : m_field->count() - 1);
    }
    setOkButtonMode(OkButtonShown);
    connect(m_secret, &QLineEdit::textChanged, this, &CAddOneTimeCodeDlg::updatePreview);
    // Called once by hand, as no textChanged has arrived yet, to give OK and the preview their
    // first state.
    updatePreview();
}

QString CAddOneTimeCodeDlg::valueToStore() const
{
    const QString text = m_secret->text().trimmed();
    OneTimeCode code;
    if (!parse(text, code))
        return {};
    // A typed URI is stored as it stands apart from outer blanks; only a bare secret is rewritten
    // by toUri().
    if (OneTimeCode::isOtpUri(text.toStdString()))
        return text;
    return QString::fromStdString(code.toUri());
}

void CAddOneTimeCodeDlg::updatePreview()
{
    const QString text = m_secret->text();
    OneTimeCode code;
    QByteArray bytes = text.toUtf8();
    const OneTimeCode::ParseResult parsed =
        OneTimeCode::parse(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), code);
    secureWipe(bytes.data(), static_cast<size_t>(bytes.size()));
    // Blank input leaves the line empty instead of showing a parse message before anything is
    // typed.
    if (parsed == OneTimeCode::Ok)
        m_preview->setText(
            translate(u"STR_ADDOTP_PREVIEW")
                .arg(QString::fromStdString(code.currentCode(static_cast<int64_t>(std::time(nullptr))))));
    else
        m_preview->setText(text.trimmed().isEmpty() ? QString()
                                                    : QString::fromUtf8(OneTimeCode::parseResultText(parsed)));
    if (QPushButton* ok = okButton())
        ok->setEnabled(parsed == OneTimeCode::Ok && m_field->count() > 0);
}

void CAddOneTimeCodeDlg::accept()
{
    const QString value = valueToStore();
    CKestrovaMenu& doc = *document();
    DataLib& archive = doc.archive();
    Item* item = archive.itemById(m_itemId);
    if (value.isEmpty() || item == nullptr || m_field->currentIndex() < 0)
        return;
    int32_t fieldId = m_field->currentData().toInt();
    if (fieldId == kNewField) {
        Form* form = archive.formById(item->form());
        // A refusal here leaves the dialog open with the form unchanged.
        if (form == nullptr || !CFormManagerDlg::passProtectedUseCheck(doc, this, form->id()))
            return;
        auto created = std::make_unique<Field>(&archive);
        const int32_t id = freshFieldId(archive);
        // Each step runs only if the one before returned 0, so rc holds the first failure. The
        // field joins the form last, and an earlier failure drops it with the local pointer.
        int rc = created->setId(id);
        if (rc == 0)
            rc = created->setName(toDLString(translate(u"STR_ADDOTP_FIELDNAME")));
        if (rc == 0)
            rc = created->setType(FIELD_TEXTBOX);
        if (rc == 0) {
            created->setLinesShow(1);
            rc = form->addField(created);
        }
        if (rc != 0) {
            CPrompt::message(this, QMessageBox::Warning, QString::fromUtf8(errorMessage(rc)));
            return;
        }
        fieldId = id;
    } else if (!item->valueText(fieldId).isEmpty() && item->valueText(fieldId) != toDLString(value)) {
        // Reached only when the field holds a different, non-empty value; storing the same value
        // again asks nothing. No is the default button, so Enter does not overwrite.
        if (CPrompt::message(this, QMessageBox::Question, translate(u"STR_QUESTION_REPLACE_VALUE"),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
            return;
    }
    if (const int rc = item->setValue(fieldId, toDLString(value)); rc != 0) {
        CPrompt::message(this, QMessageBox::Warning, QString::fromUtf8(errorMessage(rc)));
        return;
    }
    // The value is in the item by now. Clearing the edit also fires textChanged, so the preview is
    // worked out anew for the empty text.
    m_secret->clear();
    CDialogBase::accept();
    doc.updateAllViews();
}

void CAddOneTimeCodeDlg::addEditEntry(CKestrovaMenu& document, QMenu& edit, std::function<int32_t()> itemOf)
{
    auto* action = new QAction(&edit);
    action->setObjectName(QStringLiteral("addOneTimeCode"));
    edit.addAction(action);
    // The menu's opening refreshes text and state, so both follow the current language and
    // selection. The document is captured by reference and must outlive the menu; itemOf is
    // copied.
    QObject::connect(&edit, &QMenu::aboutToShow, action, [&document, action, itemOf] {
        action->setText(document.translate(u"ID_MENU_EDIT_ADDOTP"));
        action->setEnabled(itemOf() != 0);
    });
    action->setText(document.translate(u"ID_MENU_EDIT_ADDOTP"));
    QObject::connect(action, &QAction::triggered, &edit, [&document, itemOf] {
        // Asked again at the click, since the enabled state dates from the last opening of the
        // menu.
        const int32_t id = itemOf();
        if (id == 0)
            return;
        // Edits still open are committed before the dialog reads the item's values to preselect a
        // field.
        emit document.commitEditsRequested();
        CFrameServices* frame = document.frameServices();
        if (frame == nullptr || !frame->ensureUnlocked(id))
            return;
        CAddOneTimeCodeDlg dialog(document, id, document.dialogParent());
        CPrompt::exec(dialog);
    });
}
