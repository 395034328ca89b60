/*
 * Shows the auto-save, auto-lock, language, picture and clipboard settings and writes them back on
 * confirmation. onInitPage fills the controls and takes a snapshot with shownValues, which
 * onConfirm compares to see whether anything really differs. Most edits stay in the controls until
 * then, but a chosen language is loaded into the document's language object at once, so that the
 * page can show it. m_languageLoaded records this, and restoreLanguage undoes it when the change
 * is taken back, declined or cancelled. Lock boxes need the password while the archive is locked.
 */
#include "app/dialogs/CPropertyPageOptionsGeneral.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "app/CKestrovaMenu.h"
#include "app/CPrompt.h"
#include "app/TextConversion.h"
#include "app/dialogs/CPasswordDlg.h"

namespace {

QSpinBox* makeMinutesField(QWidget* parent)
{
    auto* spin = new QSpinBox(parent);
    spin->setRange(CPropertyPageOptionsGeneral::kMinMinutes, CPropertyPageOptionsGeneral::kMaxMinutes);
    spin->setMinimumWidth(56);
    // The spin box's inner line edit is limited to two characters, enough for the largest value,
    // 99.
    if (auto* line = spin->findChild<QLineEdit*>())
        line->setMaxLength(2);
    return spin;
}

// The auto-save and auto-lock groups: the check box on top, below it the
// label and its minutes field.
QGroupBox* makeMinutesGroup(QWidget* parent, QCheckBox*& box, QLabel*& label, QSpinBox*& minutes)
{
    // The three references receive widgets owned by the new group, and the group belongs to the
    // parent; the caller must not delete them.
    auto* group = new QGroupBox(parent);
    auto* grid = new QGridLayout(group);
    box = new QCheckBox(group);
    label = new QLabel(group);
    minutes = makeMinutesField(group);
    label->setBuddy(minutes);
    grid->addWidget(box, 0, 0, 1, 2);
    grid->addWidget(label, 1, 0);
    grid->addWidget(minutes, 1, 1);
    grid->setColumnStretch(0, 1);
    return group;
}

QLineEdit* editOf(QSpinBox* spin)
{
    return spin->findChild<QLineEdit*>();
}

} // namespace

CPropertyPageOptionsGeneral::CPropertyPageOptionsGeneral(CKestrovaMenu& document, QWidget* parent)
    : CPropertyPageBase(document, parent)
{
    auto* layout = new QVBoxLayout(this);

    m_autoSaveGroup = makeMinutesGroup(this, m_autoSave, m_autoSaveLabel, m_autoSaveMinutes);
    layout->addWidget(m_autoSaveGroup);
    m_autoLockGroup = makeMinutesGroup(this, m_autoLock, m_autoLockLabel, m_autoLockMinutes);
    // Below the idle autolock, the locks that follow the desktop.
    auto* lockGrid = static_cast<QGridLayout*>(m_autoLockGroup->layout());
    // The cast above holds because makeMinutesGroup installs a QGridLayout. That helper fills rows
    // 0 and 1, so the added boxes start at row 2.
    m_lockOnScreenLock = new QCheckBox(m_autoLockGroup);
    m_lockBeforeSleep = new QCheckBox(m_autoLockGroup);
    lockGrid->addWidget(m_lockOnScreenLock, 2, 0, 1, 2);
    lockGrid->addWidget(m_lockBeforeSleep, 3, 0, 1, 2);
    layout->addWidget(m_autoLockGroup);

    m_generalGroup = new QGroupBox(this);
    auto* generalGrid = new QGridLayout(m_generalGroup);
    m_languageLabel = new QLabel(m_generalGroup);
    m_languages = new QComboBox(m_generalGroup);
    m_languageLabel->setBuddy(m_languages);
    m_picResize = new QCheckBox(m_generalGroup);
    generalGrid->addWidget(m_languageLabel, 0, 0);
    generalGrid->addWidget(m_languages, 0, 1);
    generalGrid->addWidget(m_picResize, 1, 0, 1, 2);
    // How long a copied secret stays on the clipboard: a row of its own (its
    // label would narrow the language list), the field at the right as the
    // minutes fields above.
    m_clipboardLabel = new QLabel(m_generalGroup);
    m_clipboardSeconds = new QSpinBox(m_generalGroup);
    m_clipboardSeconds->setObjectName(QStringLiteral("clipboardSeconds"));
    m_clipboardSeconds->setRange(CSettings::kMinClipboardSeconds, CSettings::kMaxClipboardSeconds);
    m_clipboardSeconds->setMinimumWidth(56);
    m_clipboardLabel->setBuddy(m_clipboardSeconds);
    auto* clipboardRow = new QHBoxLayout();
    clipboardRow->addWidget(m_clipboardLabel, 1);
    clipboardRow->addWidget(m_clipboardSeconds);
    generalGrid->addLayout(clipboardRow, 2, 0, 1, 2);
    generalGrid->setColumnStretch(1, 1);
    layout->addWidget(m_generalGroup);
    layout->addStretch(1);

    // The edits raise the input panel and mark the page changed.
    registerEdit(editOf(m_autoSaveMinutes));
    registerEdit(editOf(m_autoLockMinutes));
    registerEdit(editOf(m_clipboardSeconds));

    connect(m_languages, &QComboBox::currentIndexChanged, this, &CPropertyPageOptionsGeneral::onLanguageChosen);
    connect(m_autoSaveMinutes, &QSpinBox::valueChanged, this, [this] { markChanged(); });
    connect(m_autoLockMinutes, &QSpinBox::valueChanged, this, [this] { markChanged(); });
    connect(m_autoSave, &QCheckBox::toggled, this, [this] { markChanged(); });
    connect(m_picResize, &QCheckBox::toggled, this, [this] { markChanged(); });
    connect(m_clipboardSeconds, &QSpinBox::valueChanged, this, [this] { markChanged(); });
    // These three share a slot that may have to undo the click, so each connection captures the
    // box it belongs to.
    for (QCheckBox* box : {m_autoLock, m_lockOnScreenLock, m_lockBeforeSleep})
        connect(box, &QCheckBox::toggled, this, [this, box](bool checked) { onLockBoxToggled(box, checked); });
}

CPropertyPageOptionsGeneral::~CPropertyPageOptionsGeneral() = default;

QString CPropertyPageOptionsGeneral::title() const
{
    return translate(u"STR_CAPTION_GENERAL");
}

// Runs again after each language change, so a text that depends on the language belongs here and
// not in the constructor.
void CPropertyPageOptionsGeneral::loadTexts()
{
    m_autoSaveGroup->setTitle(translate(u"ID_GROUP_AUTOSAVE"));
    m_autoSave->setText(translate(u"ID_CHK_AUTOSAVE"));
    m_autoSaveLabel->setText(translate(u"ID_STATIC_AUTOSAVE"));
    m_autoLockGroup->setTitle(translate(u"ID_GROUP_AUTOLOCK"));
    m_autoLock->setText(translate(u"ID_CHK_AUTOLOCK"));
    m_autoLockLabel->setText(translate(u"ID_STATIC_AUTOLOCK"));
    m_lockOnScreenLock->setText(translate(u"ID_CHK_LOCKONSCREENLOCK"));
    m_lockBeforeSleep->setText(translate(u"ID_CHK_LOCKBEFORESLEEP"));
    m_generalGroup->setTitle(translate(u"ID_GROUP_GENERAL"));
    m_languageLabel->setText(translate(u"ID_STATIC_LANGUAGE"));
    m_picResize->setText(translate(u"ID_CHK_PICRESIZE"));
    m_clipboardLabel->setText(translate(u"ID_STATIC_CLIPBOARDSECONDS"));
    emit textsReloaded();
}

void CPropertyPageOptionsGeneral::onInitPage()
{
    const CSettings& settings = document().settings();
    loadTexts();
    m_picResize->setChecked(settings.flag(CSettings::PicResize));
    {
        // Filling the field must not reach markChanged through valueChanged.
        const QSignalBlocker quiet(m_clipboardSeconds);
        m_clipboardSeconds->setValue(settings.number(CSettings::ClipboardSeconds));
    }
    m_autoLock->setChecked(settings.flag(CSettings::AutoLock));
    m_lockOnScreenLock->setChecked(settings.flag(CSettings::LockOnScreenLock));
    m_lockBeforeSleep->setChecked(settings.flag(CSettings::LockBeforeSleep));
    m_autoSave->setChecked(settings.flag(CSettings::AutoSave));
    // A stored value outside 1 to 99 shows clamped into that range.
    m_autoLockMinutes->setValue(settings.number(CSettings::AutoLockMinutes));
    m_autoSaveMinutes->setValue(settings.number(CSettings::AutoSaveMinutes));
    fillLanguages();

    // Without protected content the lock options are greyed out but keep the values just read from
    // the settings, so onConfirm writes the lock flags back unchanged.
    if (!document().archive().hasProtectedContent()) {
        m_autoLockGroup->setEnabled(false);
        m_autoLockLabel->setEnabled(false);
        m_autoLockMinutes->setEnabled(false);
        m_autoLock->setEnabled(false);
        m_lockOnScreenLock->setEnabled(false);
        m_lockBeforeSleep->setEnabled(false);
    }
    // Taken last, from the controls and not from the settings. A stored 150 minutes shows as 99
    // and is recorded as 99, so the clamping alone does not count as a change.
    m_initialValues = shownValues();
}

// The values are compared by position, with check boxes as 0 or 1. An unusable minutes field
// yields 0, which differs from a valid start value and so gets as far as the range check in
// onConfirm.
QList<int> CPropertyPageOptionsGeneral::shownValues() const
{
    return {m_autoSave->isChecked(),      minutesOf(m_autoSaveMinutes),    m_autoLock->isChecked(),
            minutesOf(m_autoLockMinutes), m_lockOnScreenLock->isChecked(), m_lockBeforeSleep->isChecked(),
            m_picResize->isChecked(),     m_clipboardSeconds->value(),     m_languages->currentIndex()};
}

void CPropertyPageOptionsGeneral::fillLanguages()
{
    // Filling the list would otherwise call onLanguageChosen, which loads language files and marks
    // the page changed.
    const QSignalBlocker blocker(m_languages);
    m_languages->clear();
    struct Entry {
        QString name;
        int data;
    };
    // Each entry carries its index in languagesFound, because sorting breaks the link between row
    // and index. With "Zulu" at 0 and "Deutsch" at 1, the rows become Deutsch (1), English
    // (Default), Zulu (0).
    std::vector<Entry> entries;
    entries.push_back({QStringLiteral("English (Default)"), kBuiltInLanguage});
    const auto& found = document().languagesFound();
    for (size_t i = 0; i < found.size(); ++i)
        entries.push_back({toQString(found[i].name), static_cast<int>(i)});
    // A sorted drop-down list.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return QString::compare(a.name, b.name, Qt::CaseInsensitive) < 0;
    });
    for (const Entry& entry : entries)
        m_languages->addItem(entry.name, entry.data);
    // findText gives -1 for a name that is not in the list; the box then shows no selection, and
    // onConfirm leaves the stored name alone.
    m_initialLanguage = m_languages->findText(document().settings().text(CSettings::LanguageName));
    m_languages->setCurrentIndex(m_initialLanguage);
}

void CPropertyPageOptionsGeneral::onLanguageChosen(int index)
{
    if (index < 0)
        return;
    // The built-in texts are loaded and the previous language dropped before a file is read, so a
    // switch does not build on the language chosen before.
    DLLang& language = document().language();
    (void)language.loadBuiltIn(DLLang::kBuiltInResourceId, DLLang::kBuiltInResourceType);
    language.forgetLanguage();
    const int data = m_languages->itemData(index).toInt();
    const auto& found = document().languagesFound();
    // The built-in entry skips the file. The range test covers the index against the list as it is
    // now, before it is used to fetch the path.
    if (data != kBuiltInLanguage && data >= 0 && static_cast<size_t>(data) < found.size() &&
        language.loadLanguageFile(found[static_cast<size_t>(data)].path) != 0) {
        // Whatever was read before the failure goes too.
        language.forgetLanguage();
        CPrompt::message(this, QMessageBox::Warning, QStringLiteral("Cannot read from lang file"));
    }
    // Set even when the file could not be read: the previous language has been dropped by then,
    // and restoreLanguage has to bring it back.
    m_languageLoaded = true;
    loadTexts();
    markChanged();
}

void CPropertyPageOptionsGeneral::onLockBoxToggled(QCheckBox* box, bool checked)
{
    // While tracking is off, a toggle neither marks the page nor asks for the password.
    if (!changeTracking())
        return;
    if (document().isArchiveLocked()) {
        CPasswordDlg dialog(document().archive(), document().language(), this);
        if (CPrompt::exec(dialog) != QDialog::Accepted) {
            // The box has already switched when this slot runs, so refusing means setting it back.
            // The blocker keeps that from calling this slot again and asking a second time.
            const QSignalBlocker blocker(box);
            box->setChecked(!checked);
            return;
        }
        // The ids are refreshed before the signal, so that directly connected slots find them up
        // to date.
        document().refreshProtectedIds();
        emit document().lockStateChanged();
    }
    markChanged();
}

// Reads the text and not value(), because a spin box keeps its last valid value while the field is
// empty. An empty field and "0" both give 0, the mark for unusable, while "7" gives 7.
int CPropertyPageOptionsGeneral::minutesOf(const QSpinBox* spin)
{
    bool ok = false;
    const int minutes = spin->text().trimmed().toInt(&ok);
    return ok && minutes >= kMinMinutes && minutes <= kMaxMinutes ? minutes : 0;
}

bool CPropertyPageOptionsGeneral::onConfirm()
{
    if (!isChanged())
        return true;
    // Changes taken back (a box ticked and cleared again, the language
    // chosen back) ask nothing.
    if (shownValues() == m_initialValues) {
        // The chosen language may be back to the first one, yet m_languageLoaded is still set;
        // this reloads it from the settings and clears the flag.
        restoreLanguage();
        return true;
    }
    // A timer period of 0 minutes would fire at once and for ever: such a
    // field is refused before anything is asked or written.
    const struct {
        QSpinBox* field;
        const char16_t* name;
    } fields[] = {{m_autoSaveMinutes, u"STR_AUTOSAVE"}, {m_autoLockMinutes, u"STR_AUTOLOCK"}};
    for (const auto& entry : fields) {
        // A disabled field is passed over, since the user could not correct it.
        if (minutesOf(entry.field) != 0 || !entry.field->isEnabled())
            continue;
        // Brings the page up before the message, so that the field in question is visible.
        // Returning false below reports that the page is not ready to close.
        activate();
        CPrompt::message(this, QMessageBox::Warning,
                         translate(u"STR_ERROR_NOFILL") + translate(entry.name) +
                             QStringLiteral(" (%1 - %2)").arg(kMinMinutes).arg(kMaxMinutes));
        entry.field->setFocus();
        entry.field->selectAll();
        return false;
    }

    if (!askSaveChanges()) {
        // Nothing was written, but the language was already switched and has to be put back.
        restoreLanguage();
        return true;
    }

    CSettings& settings = document().settings();
    // Cannot be 0 here: the loop above refuses that for an enabled field, and this page does not
    // disable this one.
    settings.setNumber(CSettings::AutoSaveMinutes, minutesOf(m_autoSaveMinutes));
    // A disabled autolock field keeps whatever the settings held.
    if (const int lockMinutes = minutesOf(m_autoLockMinutes); lockMinutes != 0)
        settings.setNumber(CSettings::AutoLockMinutes, lockMinutes);
    settings.setFlag(CSettings::AutoLock, m_autoLock->isChecked());
    settings.setFlag(CSettings::LockOnScreenLock, m_lockOnScreenLock->isChecked());
    settings.setFlag(CSettings::LockBeforeSleep, m_lockBeforeSleep->isChecked());
    settings.setFlag(CSettings::AutoSave, m_autoSave->isChecked());
    settings.setFlag(CSettings::PicResize, m_picResize->isChecked());
    settings.setNumber(CSettings::ClipboardSeconds, m_clipboardSeconds->value());
    // With no row current the text would be empty and would overwrite the stored language name.
    if (m_languages->currentIndex() >= 0)
        settings.setText(CSettings::LanguageName, m_languages->currentText());
    // Timer 1 and timer 2 (re)started with the new minutes, or stopped.
    document().startTimers();
    document().saveSettings();
    // Everything that shows language texts follows, and every view updates.
    document().loadLanguage();
    // The loaded language now matches the settings, so there is nothing to restore. The new index
    // and snapshot make the saved state the baseline for a later confirm or cancel.
    m_languageLoaded = false;
    m_initialLanguage = m_languages->currentIndex();
    m_initialValues = shownValues();
    return true;
}

// Other edits exist only in the controls and need no undoing. An unlock made through
// onLockBoxToggled is not taken back.
void CPropertyPageOptionsGeneral::onCancelPage()
{
    restoreLanguage();
}

void CPropertyPageOptionsGeneral::restoreLanguage()
{
    if (!m_languageLoaded)
        return;
    // The settings still name the language that was chosen when the page
    // opened.
    document().loadLanguage();
    m_languageLoaded = false;
    {
        // Without the blocker, resetting the row would run onLanguageChosen, which loads the
        // language once more and sets m_languageLoaded again.
        const QSignalBlocker blocker(m_languages);
        m_languages->setCurrentIndex(m_initialLanguage);
    }
    // Comes after loadLanguage, so that the labels are translated with the restored language.
    loadTexts();
}
