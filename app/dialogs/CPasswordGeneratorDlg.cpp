/*
 * Makes random passwords or passphrases from the options on screen and shows each with its entropy
 * and an estimated strength. A change to an option leads through one shared handler to
 * updateModes() and regenerate(), which rebuilds the password and all the figures beside it. The
 * options are loaded from the settings store before the signals are connected and saved again in
 * done(). Depending on the use given at construction, the dialog either offers the password to its
 * caller or just shows it with a Close button.
 */
#include "app/dialogs/CPasswordGeneratorDlg.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QVBoxLayout>

#include <string>

#include "Common/DataLib/PasswordGenerator.h"
#include "Common/DataLib/PasswordStrength.h"
#include "Common/DataLib/SecureWipe.h"
#include "app/CKestrovaMenu.h"
#include "app/CPrompt.h"
#include "app/CSettings.h"
#include "app/CSecretClipboard.h"
#include "app/controls/CPasswordStrengthLabel.h"
#include "app/controls/CPrimarySelectionGuard.h"

namespace {

// The settings group that loadOptions() and saveOptions() share; the keys inside it must also
// match between the two.
constexpr const char* kGroup = "PasswordGenerator";
// Entry i here, caption i in kClassKeys and check box i in m_classes belong together, so a
// reordering must touch both tables. The bits are also what gets stored under "Classes": changing
// their values would give options saved earlier another meaning.
const PasswordGenerator::CharClass kClassBits[4] = {PasswordGenerator::Lower, PasswordGenerator::Upper,
                                                    PasswordGenerator::Digits, PasswordGenerator::Symbols};
const char16_t* const kClassKeys[4] = {u"ID_CHK_GEN_LOWER", u"ID_CHK_GEN_UPPER", u"ID_CHK_GEN_DIGITS",
                                       u"ID_CHK_GEN_SYMBOLS"};
// Indexed by the strength score, 0 to 4, as are the colours below and the range of the strength
// bar.
const char16_t* const kScoreKeys[5] = {u"STR_STRENGTH_0", u"STR_STRENGTH_1", u"STR_STRENGTH_2", u"STR_STRENGTH_3",
                                       u"STR_STRENGTH_4"};
const char* const kScoreColours[5] = {"#c0392b", "#d35400", "#b7950b", "#2e8b57", "#1e6f3f"};

} // namespace

CPasswordGeneratorDlg::CPasswordGeneratorDlg(CKestrovaMenu& document, Use use, QWidget* parent)
    : CDialogBase(document, parent), m_use(use)
{
    setObjectName(QStringLiteral("passwordGenerator"));
    setWindowTitle(translate(u"STR_CAPTION_GENERATOR"));
    QVBoxLayout* content = contentLayout();

    auto* kinds = new QHBoxLayout();
    m_characters = new QRadioButton(translate(u"ID_RADIO_GEN_CHARACTERS"), this);
    m_passphrase = new QRadioButton(translate(u"ID_RADIO_GEN_PASSPHRASE"), this);
    m_characters->setObjectName(QStringLiteral("generatorCharacters"));
    m_passphrase->setObjectName(QStringLiteral("generatorPassphrase"));
    kinds->addWidget(m_characters);
    kinds->addWidget(m_passphrase);
    kinds->addStretch(1);
    content->addLayout(kinds);

    auto* characters = new QGroupBox(translate(u"ID_GROUP_GEN_CHARACTERS"), this);
    characters->setObjectName(QStringLiteral("generatorCharacterOptions"));
    auto* charGrid = new QGridLayout(characters);
    auto* lengthLabel = new QLabel(translate(u"ID_STATIC_GEN_LENGTH"), characters);
    charGrid->addWidget(lengthLabel, 0, 0);
    m_length = new QSpinBox(characters);
    lengthLabel->setBuddy(m_length);
    m_length->setObjectName(QStringLiteral("generatorLength"));
    // The range is set before the value because a spin box clamps what it is given. A stored
    // length outside the range is pulled to the nearest limit in the same way.
    m_length->setRange(PasswordGenerator::kMinLength, PasswordGenerator::kMaxLength);
    m_length->setValue(20);
    charGrid->addWidget(m_length, 0, 1);
    // Two boxes to a row beneath the length: box 0 lands in row 1, column 0, and box 3 in row 1 +
    // 3 / 2 = 2, column 1. Row 3 is left for the box that spans both columns.
    for (int i = 0; i < 4; ++i) {
        m_classes[i] = new QCheckBox(translate(kClassKeys[i]), characters);
        m_classes[i]->setObjectName(QStringLiteral("generatorClass%1").arg(i));
        m_classes[i]->setChecked(true);
        charGrid->addWidget(m_classes[i], 1 + i / 2, i % 2);
    }
    m_excludeSimilar = new QCheckBox(translate(u"ID_CHK_GEN_EXCLUDESIMILAR"), characters);
    m_excludeSimilar->setObjectName(QStringLiteral("generatorExcludeSimilar"));
    charGrid->addWidget(m_excludeSimilar, 3, 0, 1, 2);
    content->addWidget(characters);

    auto* words = new QGroupBox(translate(u"ID_GROUP_GEN_PASSPHRASE"), this);
    words->setObjectName(QStringLiteral("generatorPassphraseOptions"));
    auto* wordForm = new QFormLayout(words);
    m_words = new QSpinBox(words);
    m_words->setObjectName(QStringLiteral("generatorWords"));
    m_words->setRange(PasswordGenerator::kMinWords, PasswordGenerator::kMaxWords);
    m_words->setValue(6);
    wordForm->addRow(translate(u"ID_STATIC_GEN_WORDS"), m_words);
    m_separator = new QLineEdit(QStringLiteral("-"), words);
    m_separator->setObjectName(QStringLiteral("generatorSeparator"));
    m_separator->setMaxLength(static_cast<int>(PasswordGenerator::kMaxSeparator));
    wordForm->addRow(translate(u"ID_STATIC_GEN_SEPARATOR"), m_separator);
    content->addWidget(words);

    m_password = new QLineEdit(this);
    // The password made is shown in the clear: it stays out of the primary
    // selection.
    new CPrimarySelectionGuard(m_password);
    m_password->setObjectName(QStringLiteral("generatorPassword"));
    m_password->setReadOnly(true);
    // The font must be set before the width below is measured from it. Six words of nine letters
    // and five separators make 59 characters, which fit in the 60 widths allowed.
    m_password->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Room for six of the longest words of the list (nine letters) and five
    // one-character separators without scrolling.
    m_password->setMinimumWidth(m_password->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 60 + 16);
    content->addWidget(m_password);
    auto* result = new QHBoxLayout();
    m_again = new QPushButton(translate(u"ID_BTN_GEN_AGAIN"), this);
    m_again->setObjectName(QStringLiteral("generatorAgain"));
    // Push buttons in a dialog are auto-default unless told otherwise; without this, Enter in a
    // field could press this button instead of the dialog's default one.
    m_again->setAutoDefault(false);
    result->addWidget(m_again);
    m_copy = new QPushButton(translate(u"ID_BTN_GEN_COPY"), this);
    m_copy->setObjectName(QStringLiteral("generatorCopy"));
    m_copy->setAutoDefault(false);
    result->addWidget(m_copy);

    m_entropy = new QLabel(this);
    m_entropy->setObjectName(QStringLiteral("generatorEntropy"));
    // Inserted at position 0 with a stretch of 1, the label stands before the two buttons added
    // above and takes the spare width.
    result->insertWidget(0, m_entropy, 1);
    auto* strengthRow = new QHBoxLayout();
    m_strengthBar = new QProgressBar(this);
    m_strengthBar->setObjectName(QStringLiteral("generatorStrengthBar"));
    m_strengthBar->setRange(0, 4);
    m_strengthBar->setTextVisible(false);
    m_strengthBar->setMaximumWidth(120);
    m_strengthBar->setMaximumHeight(12);
    strengthRow->addWidget(m_strengthBar);
    m_strength = new QLabel(this);
    m_strength->setObjectName(QStringLiteral("generatorStrength"));
    m_strength->setWordWrap(true);
    strengthRow->addWidget(m_strength, 1);
    content->addLayout(result);
    content->addLayout(strengthRow);

    auto* buttons = new QDialogButtonBox(this);
    // The accepting button exists only for a caller that wants the password. Its object name is
    // how regenerate() finds it to enable or disable it. The Close button of the other use has the
    // reject role, so that dialog ends through reject().
    if (m_use == ForField) {
        QPushButton* use = buttons->addButton(translate(u"ID_BTN_GEN_USE"), QDialogButtonBox::AcceptRole);
        use->setObjectName(QStringLiteral("generatorUse"));
        use->setDefault(true);
        buttons->addButton(QDialogButtonBox::Cancel);
    } else {
        QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
        close->setText(translate(u"ID_BTN_GEN_CLOSE"));
    }
    connect(buttons, &QDialogButtonBox::accepted, this, &CPasswordGeneratorDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CPasswordGeneratorDlg::reject);
    content->addWidget(buttons);

    // Loading comes before the connections, so filling in the controls does not make a password
    // for every value set. The two calls at the end of the constructor bring the dialog up to date
    // once.
    loadOptions();
    // Shared by all option controls; it takes no arguments, so it fits signals with different
    // parameters. The modes are updated before the new password is made.
    const auto changed = [this] {
        if (m_loading)
            return;
        updateModes();
        regenerate();
    };
    // One of the two radio buttons is enough, as they exclude each other and a switch in either
    // direction toggles this one.
    connect(m_characters, &QRadioButton::toggled, this, changed);
    connect(m_length, &QSpinBox::valueChanged, this, changed);
    for (QCheckBox* box : m_classes)
        connect(box, &QCheckBox::toggled, this, changed);
    connect(m_excludeSimilar, &QCheckBox::toggled, this, changed);
    connect(m_words, &QSpinBox::valueChanged, this, changed);
    connect(m_separator, &QLineEdit::textChanged, this, changed);
    connect(m_again, &QPushButton::clicked, this, &CPasswordGeneratorDlg::regenerate);
    connect(m_copy, &QPushButton::clicked, this, [this] { CSecretClipboard::instance().copy(m_password->text()); });
    updateModes();
    regenerate();
}

// The child widgets are still alive in the destructor body, so the shown password can be cleared
// here before Qt deletes the field.
CPasswordGeneratorDlg::~CPasswordGeneratorDlg()
{
    m_password->clear();
}

// Adds a separator and the generator's entry to the given menu. The action belongs to the menu,
// while the document is captured by reference and must outlive both.
void CPasswordGeneratorDlg::addToolsEntry(CKestrovaMenu& document, QMenu& tools)
{
    auto* action = new QAction(&tools);
    action->setObjectName(QStringLiteral("generatePassword"));
    tools.addSeparator();
    tools.addAction(action);
    const auto relabel = [&document, action] {
        action->setText(document.translate(u"ID_MENU_TOOLS_GENERATEPASSWORD"));
    };
    relabel();
    // The caption is fetched again whenever the menu opens, so it follows a language changed since
    // the entry was added.
    QObject::connect(&tools, &QMenu::aboutToShow, action, relabel);
    QObject::connect(action, &QAction::triggered, &tools, [&document] {
        // The dialog lives on the stack for one run. Its result is ignored, because in this use
        // the password leaves it by copying.
        CPasswordGeneratorDlg dialog(document, ForTools, document.dialogParent());
        CPrompt::exec(dialog);
    });
}

QString CPasswordGeneratorDlg::password() const
{
    return m_password->text();
}

// Enables the group box of the chosen kind and disables the other. The spin boxes' parents are
// those group boxes, and disabling a parent disables the controls inside it.
void CPasswordGeneratorDlg::updateModes()
{
    const bool characters = m_characters->isChecked();
    m_length->parentWidget()->setEnabled(characters);
    m_words->parentWidget()->setEnabled(!characters);
}

// Makes a new password from the current controls and refreshes everything derived from it. Either
// branch fills the secret, the result code and the entropy in bits; what follows is the same for
// both kinds.
void CPasswordGeneratorDlg::regenerate()
{
    std::string secret;
    double bits = 0;
    PasswordGenerator::Result made = PasswordGenerator::Ok;
    if (m_characters->isChecked()) {
        PasswordGenerator::PasswordOptions options;
        options.length = m_length->value();
        // Starts from no classes and adds a bit for each checked box, so with the first and third
        // checked the value is Lower | Digits.
        options.classes = 0;
        for (int i = 0; i < 4; ++i)
            if (m_classes[i]->isChecked())
                options.classes |= kClassBits[i];
        options.excludeSimilar = m_excludeSimilar->isChecked();
        made = PasswordGenerator::generatePassword(options, secret);
        bits = PasswordGenerator::passwordEntropyBits(options);
    } else {
        PasswordGenerator::PassphraseOptions options;
        options.words = m_words->value();
        options.separator = m_separator->text().toStdString();
        made = PasswordGenerator::generatePassphrase(options, secret);
        bits = PasswordGenerator::passphraseEntropyBits(options);
    }
    // On failure the old password, its strength and the ways to copy or use it all go together, so
    // nothing on screen belongs to options that could not be met. The reason takes the place of
    // the entropy.
    if (made != PasswordGenerator::Ok) {
        m_password->clear();
        m_copy->setEnabled(false);
        m_entropy->setText(translate(u"STR_GEN_UNUSABLE").arg(QString::fromUtf8(PasswordGenerator::resultText(made))));
        m_strength->clear();
        m_strengthBar->setValue(0);
        // Not found when the dialog was opened from the tools menu, hence the test for null.
        if (QPushButton* ok = findChild<QPushButton*>(QStringLiteral("generatorUse")))
            ok->setEnabled(false);
        return;
    }
    m_password->setText(QString::fromStdString(secret));
    // Setting the text leaves the cursor at its end; moving it back shows a long password from its
    // first character.
    m_password->setCursorPosition(0);
    m_copy->setEnabled(true);
    if (QPushButton* ok = findChild<QPushButton*>(QStringLiteral("generatorUse")))
        ok->setEnabled(true);
    m_entropy->setText(translate(u"STR_GEN_ENTROPY").arg(bits, 0, 'f', 1));
    // zxcvbn does not know how the password was made: it may find a pattern
    // by chance (then its figure stands), or count a passphrase's words as
    // if chosen from every word it knows (then the generator's figure does).
    const PasswordStrength strength = PasswordStrength::estimate(secret).atMost(bits);
    // Wiped once the field and the estimate have both used it; from here on the password is read
    // from the field.
    secureWipe(secret.data(), secret.size());
    const int score = strength.score();
    m_strengthBar->setValue(score);
    m_strengthBar->setStyleSheet(
        QStringLiteral("QProgressBar::chunk { background: %1; }").arg(QLatin1String(kScoreColours[score])));
    const QString time = CPasswordStrengthLabel::durationText(
        language(), strength.secondsToGuess(PasswordStrength::compatibleGuessesPerSecond));
    // The first arg() call fills the two lowest-numbered markers in one pass, so a percent sign in
    // the texts is not taken for a marker. The second fills the next with the bits rounded to a
    // whole number, 77.6 becoming 78.
    m_strength->setText(
        translate(u"STR_GEN_STRENGTH").arg(translate(kScoreKeys[score]), time).arg(strength.entropyBits(), 0, 'f', 0));
}

// Puts the stored options into the controls. Where nothing is stored, the defaults are characters,
// length 20, all classes, six words and a hyphen. While m_loading is set, the shared change
// handler returns at once.
void CPasswordGeneratorDlg::loadOptions()
{
    m_loading = true;
    const std::unique_ptr<QSettings> store = CSettings::openStore();
    store->beginGroup(QLatin1String(kGroup));
    const bool words = store->value(QStringLiteral("Passphrase"), false).toBool();
    (words ? m_passphrase : m_characters)->setChecked(true);
    m_length->setValue(store->value(QStringLiteral("Length"), 20).toInt());
    const unsigned classes = store->value(QStringLiteral("Classes"), unsigned(PasswordGenerator::AllClasses)).toUInt();
    // The reverse of the loop in saveOptions(): a box is checked when its bit is set, so a stored
    // 0 clears all four.
    for (int i = 0; i < 4; ++i)
        m_classes[i]->setChecked((classes & kClassBits[i]) != 0);
    m_excludeSimilar->setChecked(store->value(QStringLiteral("ExcludeSimilar"), false).toBool());
    m_words->setValue(store->value(QStringLiteral("Words"), 6).toInt());
    m_separator->setText(store->value(QStringLiteral("Separator"), QStringLiteral("-")).toString());
    store->endGroup();
    m_loading = false;
}

// Writes the options under the keys loadOptions() reads. The password itself is not among them.
void CPasswordGeneratorDlg::saveOptions() const
{
    const std::unique_ptr<QSettings> store = CSettings::openStore();
    store->beginGroup(QLatin1String(kGroup));
    store->setValue(QStringLiteral("Passphrase"), m_passphrase->isChecked());
    store->setValue(QStringLiteral("Length"), m_length->value());
    unsigned classes = 0;
    for (int i = 0; i < 4; ++i)
        if (m_classes[i]->isChecked())
            classes |= kClassBits[i];
    store->setValue(QStringLiteral("Classes"), classes);
    store->setValue(QStringLiteral("ExcludeSimilar"), m_excludeSimilar->isChecked());
    store->setValue(QStringLiteral("Words"), m_words->value());
    store->setValue(QStringLiteral("Separator"), m_separator->text());
    store->endGroup();
}

void CPasswordGeneratorDlg::accept()
{
    // Refuses to close as accepted when the last attempt made no password, so a caller that sees
    // Accepted gets a non-empty one.
    if (m_use == ForField && password().isEmpty())
        return;
    CDialogBase::accept();
}

// Both accepting and rejecting a QDialog pass through here, which makes it the one place needed
// for saving.
void CPasswordGeneratorDlg::done(int result)
{
    // The options are remembered however the dialog closes; the password
    // never is.
    saveOptions();
    CDialogBase::done(result);
}
