/*
 * Shows a field's line count in a spin box and writes each change straight back, looking the field
 * up by its identifier every time.
 */
#include "app/dialogs/CFieldLinesPane.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>

#include "Common/DataLib/DataLib.h"
#include "app/CKestrovaMenu.h"

CFieldLinesPane::CFieldLinesPane(CKestrovaMenu& document, int32_t fieldId, QWidget* parent)
    : QWidget(parent), m_document(document), m_fieldId(fieldId)
{
    setObjectName(QStringLiteral("fieldLinesPane"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_label = new QLabel(document.translate(u"STR_TEXTLINES"), this);
    m_spin = new QSpinBox(this);
    m_spin->setRange(kMinLines, kMaxLines);
    m_spin->setMinimumWidth(56);
    // QSpinBox keeps its line edit protected, hence the search among its children; two digits are
    // enough for the largest value, 50.
    if (auto* edit = m_spin->findChild<QLineEdit*>())
        edit->setMaxLength(2);
    m_label->setBuddy(m_spin);
    layout->addWidget(m_label);
    layout->addWidget(m_spin);
    layout->addStretch(1);
    if (const Field* f = field()) {
        // A stored count outside 1 to 50 shows clamped into the range.
        const QSignalBlocker blocker(m_spin);
        m_spin->setValue(f->shownLines());
    }
    // Connected after the value is filled in, so opening the pane does not write a clamped count
    // back: a stored 70 stays until the user changes it.
    connect(m_spin, &QSpinBox::valueChanged, this, &CFieldLinesPane::onLinesChanged);
}

CFieldLinesPane::~CFieldLinesPane() = default;

Field* CFieldLinesPane::field() const
{
    return m_fieldId != 0 ? m_document.archive().findFieldAnywhere(m_fieldId) : nullptr;
}

void CFieldLinesPane::onLinesChanged(int lines)
{
    if (Field* f = field())
        f->setLinesShow(lines);
}
