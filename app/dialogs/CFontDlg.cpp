/*
 * Builds a font from a size, style boxes and a family list and shows it in a preview before it is
 * confirmed. The constructor loads the starting font into the controls before it connects their
 * signals, so the set-up itself runs no handler. After that, changes lead to updatePreview(),
 * which reads all the controls anew instead of tracking single changes. m_font keeps the starting
 * font until accept() has checked the family and the size and copies the controls into it. The
 * family names come from one source shared by all dialogs, with Qt's font database as the
 * fallback.
 */
#include "app/dialogs/CFontDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSet>

#include "Common/DataLib/DLLang.h"
#include "Common/DataLib/FontSpec.h"
#include "app/CPrompt.h"
#include "app/TextConversion.h"

namespace {

// A function-local static is constructed on first use, so no initialization order matters. The
// reference lets setFamilySource() replace the function in place.
CFontDlg::FamilySource& familySource()
{
    static CFontDlg::FamilySource source;
    return source;
}

// An empty std::function tests as false, so the font database answers until a source is set.
// Nothing is cached: each call enumerates again.
QStringList enumerateFamilies()
{
    if (const CFontDlg::FamilySource& source = familySource())
        return source();
    return QFontDatabase::families();
}

// A row of the sorted name list: names sort without regard to case first, so
// that a family written in small letters does not end up after all others.
class FamilyRow : public QListWidgetItem {
public:
    using QListWidgetItem::QListWidgetItem;

    // The list widget sorts its rows with this operator. Names equal but for case fall back on the
    // exact comparison, so the order stays definite: "Arial" comes before "arial" because A has
    // the smaller code.
    bool operator<(const QListWidgetItem& other) const override
    {
        const int folded = QString::compare(text(), other.text(), Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : text() < other.text();
    }
};

} // namespace

const QString& CFontDlg::sampleText()
{
    static const QString text = QString::fromUtf8("AaBb\u00C1\u00E1\u010C\u010D\u0160\u0161");
    return text;
}

// Kept as texts because the constructor looks the starting size up by its text. The first and last
// entries equal kSmallestSize and kLargestSize, so each offered size passes validSize().
const QStringList& CFontDlg::offeredSizes()
{
    static const QStringList sizes = {
        QStringLiteral("8"),  QStringLiteral("9"),  QStringLiteral("10"), QStringLiteral("11"), QStringLiteral("12"),
        QStringLiteral("14"), QStringLiteral("16"), QStringLiteral("18"), QStringLiteral("20"), QStringLiteral("24"),
        QStringLiteral("28"), QStringLiteral("36"), QStringLiteral("42"), QStringLiteral("50")};
    return sizes;
}

CFontDlg::Texts CFontDlg::textsFrom(const DLLang& language)
{
    Texts texts;
    texts.bold = toQString(language.translate(u"ID_CHK_BOLD"));
    texts.italic = toQString(language.translate(u"ID_CHK_ITALIC"));
    texts.underline = toQString(language.translate(u"ID_CHK_UNDERLINE"));
    texts.invalidSize = toQString(language.translate(u"STR_FONT_ERROR_VALUEISNOTVALID"));
    texts.noFamily = toQString(language.translate(u"STR_FONT_ERROR_FONTISNOTSELECT"));
    return texts;
}

// Bits of effect other than the three tested here are dropped and do not come back through
// effectBits().
CFontDlg::FontChoice CFontDlg::choiceOf(const QString& face, int size, int32_t effect)
{
    FontChoice font;
    font.face = face;
    font.size = size;
    font.bold = (effect & FONT_BOLD) != 0;
    font.italic = (effect & FONT_ITALIC) != 0;
    font.underline = (effect & FONT_UNDERLINE) != 0;
    font.strikeout = false;
    return font;
}

// Strikeout has no bit here, so a font that has it set loses it in the result.
int32_t CFontDlg::effectBits(const FontChoice& font)
{
    return (font.bold ? FONT_BOLD : 0) | (font.italic ? FONT_ITALIC : 0) | (font.underline ? FONT_UNDERLINE : 0);
}

// A dialog reads its families once, while it is constructed, so a new source only affects dialogs
// created afterwards.
void CFontDlg::setFamilySource(FamilySource source)
{
    familySource() = std::move(source);
}

// Spaces around the number are ignored; empty text, "12a" and numbers too large for an int fail in
// toInt(). "8" and "50" pass, "7" and "51" do not. The output is written only on success, so the
// caller's value survives a refusal.
bool CFontDlg::validSize(const QString& text, int* size)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < kSmallestSize || value > kLargestSize)
        return false;
    if (size)
        *size = value;
    return true;
}

CFontDlg::CFontDlg(const DLLang& language, const FontChoice& font, const QString& caption, const Texts& texts,
                   QWidget* parent)
    : CDialogBase(language, parent), m_font(font), m_texts(texts)
{
    setObjectName(QStringLiteral("fontDialog"));
    setWindowTitle(caption);
    setSystemBackground(QPalette::Button);

    m_size = new QComboBox(this);
    m_size->setObjectName(QStringLiteral("fontSize"));
    m_size->setEditable(true);
    // Without this, pressing Enter would add a typed size to the drop-down list.
    m_size->setInsertPolicy(QComboBox::NoInsert);
    m_size->addItems(offeredSizes());
    // onSizeTextEdited() reads this limit back to tell a finished text from one that may still
    // grow.
    m_size->lineEdit()->setMaxLength(2);

    m_bold = new QCheckBox(QStringLiteral("Bold"), this);
    m_italic = new QCheckBox(QStringLiteral("Italic"), this);
    m_underline = new QCheckBox(QStringLiteral("Underline"), this);
    m_strikeout = new QCheckBox(QStringLiteral("Strikeout"), this);
    const std::pair<QCheckBox*, const QString*> titles[] = {{m_bold, &texts.bold},
                                                            {m_italic, &texts.italic},
                                                            {m_underline, &texts.underline},
                                                            {m_strikeout, &texts.strikeout}};
    for (const auto& [box, title] : titles) {
        if (!title->isEmpty())
            box->setText(*title);
    }
    // The hidden box still carries its state: it is set from the starting font and read by
    // updatePreview() and accept(), so a strikeout given at the start survives OK.
    m_strikeout->hide();

    m_families = new QListWidget(this);
    m_families->setObjectName(QStringLiteral("fontFamilies"));
    m_families->setSelectionMode(QAbstractItemView::SingleSelection);
    // Sorting is on before rows exist, so each one lands in its place as fillFamilies() adds it.
    m_families->setSortingEnabled(true);

    m_preview = new QLabel(sampleText(), this);
    m_preview->setObjectName(QStringLiteral("fontPreview"));
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setFrameShape(QFrame::StyledPanel);
    m_preview->setMinimumHeight(64);
    // The white background set below is painted only with this on.
    m_preview->setAutoFillBackground(true);
    QPalette previewPalette = m_preview->palette();
    previewPalette.setColor(QPalette::Window, Qt::white);
    previewPalette.setColor(QPalette::WindowText, Qt::black);
    m_preview->setPalette(previewPalette);

    auto* grid = new QGridLayout;
    grid->addWidget(m_size, 0, 0);
    grid->addWidget(m_bold, 1, 0);
    grid->addWidget(m_italic, 2, 0);
    grid->addWidget(m_underline, 3, 0);
    grid->addWidget(m_strikeout, 4, 0);
    // The empty row 5 takes the spare height and keeps the boxes together at the top, while the
    // family list spans rows 0 to 5.
    grid->setRowStretch(5, 1);
    grid->addWidget(m_families, 0, 1, 6, 1);
    grid->setColumnStretch(1, 1);
    contentLayout()->addLayout(grid, 1);
    contentLayout()->addWidget(m_preview);

    // The starting font.
    const QString sizeText = QString::number(font.size);
    const int sizeIndex = offeredSizes().indexOf(sizeText);
    // For size 12 the index is 4 and the box shows that entry. For 13 it is -1, which empties the
    // edit text, so the number has to be put in after this call.
    m_size->setCurrentIndex(sizeIndex);
    if (sizeIndex < 0)
        m_size->setEditText(sizeText);
    m_bold->setChecked(font.bold);
    m_italic->setChecked(font.italic);
    m_underline->setChecked(font.underline);
    m_strikeout->setChecked(font.strikeout);
    fillFamilies(font.face);
    // The starting size may be outside the range; the preview then keeps the
    // dialog's own font until a valid size is chosen.
    if (validSize(m_size->currentText()))
        updatePreview();

    connect(m_families, &QListWidget::itemSelectionChanged, this, [this] { updatePreview(); });
    connect(m_size, &QComboBox::activated, this, [this] { updatePreview(); });
    connect(m_size->lineEdit(), &QLineEdit::textEdited, this, &CFontDlg::onSizeTextEdited);
    // clicked() comes only from the user, not from setChecked(), so onBoxClicked() can turn a box
    // back without calling itself.
    for (QCheckBox* box : {m_bold, m_italic, m_underline, m_strikeout})
        connect(box, &QCheckBox::clicked, this, [this, box] { onBoxClicked(box); });

    setOkButtonMode(OkButtonShown);
    resize(360, 360);
}

void CFontDlg::fillFamilies(const QString& current)
{
    // Families that several foundries provide come more than once; each name
    // is listed once.
    QSet<QString> listed;
    for (const QString& family : enumerateFamilies()) {
        if (family.isEmpty() || listed.contains(family))
            continue;
        listed.insert(family);
        // The list widget owns the row from here on.
        new FamilyRow(family, m_families);
    }
    // MatchFixedString ignores case, so "arial" finds "Arial". A family that is not found leaves
    // no row selected, and accept() then asks for one.
    const QList<QListWidgetItem*> matches = m_families->findItems(current, Qt::MatchFixedString);
    if (!matches.isEmpty()) {
        m_families->setCurrentItem(matches.front());
        m_families->scrollToItem(matches.front(), QAbstractItemView::PositionAtCenter);
    }
}

QFont CFontDlg::previewFont() const
{
    return m_preview->font();
}

bool CFontDlg::updatePreview()
{
    int size = 0;
    if (!validSize(m_size->currentText(), &size)) {
        (void)CPrompt::message(this, QMessageBox::Warning, m_texts.invalidSize, QMessageBox::Ok, QMessageBox::NoButton,
                               windowTitle());
        m_size->setFocus(Qt::OtherFocusReason);
        // A refused text may already have the full two characters; with it selected, the next
        // digit typed replaces it.
        m_size->lineEdit()->selectAll();
        return false;
    }
    // Starting from the preview's present font keeps its family when no row is selected.
    QFont font = m_preview->font();
    const QList<QListWidgetItem*> selected = m_families->selectedItems();
    if (!selected.isEmpty())
        font.setFamily(selected.front()->text());
    // The size counts pixels, not points.
    font.setPixelSize(size);
    font.setWeight(m_bold->isChecked() ? QFont::Bold : QFont::Normal);
    font.setItalic(m_italic->isChecked());
    font.setUnderline(m_underline->isChecked());
    font.setStrikeOut(m_strikeout->isChecked());
    m_preview->setFont(font);
    return true;
}

// Typing "1" waits and "12" shows; "8" shows at once, but going on to "80" brings the warning.
// Emptied text waits too.
void CFontDlg::onSizeTextEdited(const QString& text)
{
    // A valid size shows at once. A full two-digit text that is no size is
    // refused; a single digit may still grow into one (1 -> 12), so it waits.
    if (validSize(text) || text.size() >= m_size->lineEdit()->maxLength())
        updatePreview();
}

// The box has already changed when clicked() arrives, so after a refused preview it is turned back
// to agree with the font still shown.
void CFontDlg::onBoxClicked(QCheckBox* box)
{
    if (!updatePreview())
        box->setChecked(!box->isChecked());
}

// The family is checked first, so only one message appears when both are missing. The size needs
// its own check because a short text such as "5" was left waiting while typing. m_font is written
// only after both checks, never in part.
void CFontDlg::accept()
{
    if (m_families->selectedItems().isEmpty()) {
        (void)CPrompt::message(this, QMessageBox::Critical, m_texts.noFamily, QMessageBox::Ok, QMessageBox::NoButton,
                               windowTitle());
        m_families->setFocus(Qt::OtherFocusReason);
        return;
    }
    int size = 0;
    if (!validSize(m_size->currentText(), &size)) {
        (void)CPrompt::message(this, QMessageBox::Critical, m_texts.invalidSize, QMessageBox::Ok, QMessageBox::NoButton,
                               windowTitle());
        m_size->setFocus(Qt::OtherFocusReason);
        return;
    }
    m_font.face = m_families->selectedItems().front()->text();
    m_font.size = size;
    m_font.bold = m_bold->isChecked();
    m_font.italic = m_italic->isChecked();
    m_font.underline = m_underline->isChecked();
    m_font.strikeout = m_strikeout->isChecked();
    CDialogBase::accept();
}
