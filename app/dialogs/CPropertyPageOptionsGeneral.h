#pragma once

#include <QList>

#include "app/dialogs/CPropertyPageBase.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QSpinBox;

// The General page of the options sheet: autosave and autolock with their
// minutes (1 to 99), locking when the screen locks and before the computer
// sleeps (in the autolock group), the user-interface language and the
// picture-resize switch. Choosing a language loads it at once; declining the sheet's
// question (or cancelling the sheet) loads the language of the settings
// again. Without protected content in the archive the autolock controls are
// disabled.
class CPropertyPageOptionsGeneral : public CPropertyPageBase {
    Q_OBJECT
public:
    // Data of the built-in language's entry in the language list.
    static constexpr int kBuiltInLanguage = -2;
    static constexpr int kMinMinutes = 1;
    static constexpr int kMaxMinutes = 99;

    explicit CPropertyPageOptionsGeneral(CKestrovaMenu& document, QWidget* parent = nullptr);
    ~CPropertyPageOptionsGeneral() override;

    // The page's tab title in the current language.
    QString title() const;
    // Sets every visible text from the language table.
    void loadTexts();

    void onInitPage() override;
    // Refuses a minutes field that is empty or outside 1 to 99 (the message
    // names the field); otherwise, after Yes to the sheet's question, writes
    // the settings, (re)starts or stops the timers and saves. After No the
    // language of the settings comes back.
    bool onConfirm() override;
    void onCancelPage() override;

    QCheckBox* autoSaveBox() const noexcept { return m_autoSave; }
    QCheckBox* autoLockBox() const noexcept { return m_autoLock; }
    QSpinBox* autoSaveMinutes() const noexcept { return m_autoSaveMinutes; }
    QSpinBox* autoLockMinutes() const noexcept { return m_autoLockMinutes; }
    QCheckBox* lockOnScreenLockBox() const noexcept { return m_lockOnScreenLock; }
    QCheckBox* lockBeforeSleepBox() const noexcept { return m_lockBeforeSleep; }
    QComboBox* languageList() const noexcept { return m_languages; }
    QCheckBox* pictureResizeBox() const noexcept { return m_picResize; }
    QSpinBox* clipboardSecondsBox() const noexcept { return m_clipboardSeconds; }
    QGroupBox* autoLockGroup() const noexcept { return m_autoLockGroup; }
    QLabel* autoLockLabel() const noexcept { return m_autoLockLabel; }

    // The minutes a field shows, or 0 when its text is empty or outside 1 to
    // 99.
    static int minutesOf(const QSpinBox* spin);

signals:
    // The page's texts were set again (another language): the sheet
    // relabels its tabs.
    void textsReloaded();

private:
    void fillLanguages();
    void onLanguageChosen(int index);
    // The autolock, screen-lock and sleep boxes: while the archive is locked
    // the password is asked first, and Cancel puts the box back.
    void onLockBoxToggled(QCheckBox* box, bool checked);
    void restoreLanguage();
    // The values the page shows, in a fixed order: the settings are written
    // only when they differ from those shown at the start.
    QList<int> shownValues() const;

    QList<int> m_initialValues;
    QGroupBox* m_autoSaveGroup = nullptr;
    QCheckBox* m_autoSave = nullptr;
    QLabel* m_autoSaveLabel = nullptr;
    QSpinBox* m_autoSaveMinutes = nullptr;
    QGroupBox* m_autoLockGroup = nullptr;
    QCheckBox* m_autoLock = nullptr;
    QLabel* m_autoLockLabel = nullptr;
    QSpinBox* m_autoLockMinutes = nullptr;
    QCheckBox* m_lockOnScreenLock = nullptr;
    QCheckBox* m_lockBeforeSleep = nullptr;
    QGroupBox* m_generalGroup = nullptr;
    QLabel* m_languageLabel = nullptr;
    QComboBox* m_languages = nullptr;
    QCheckBox* m_picResize = nullptr;
    QLabel* m_clipboardLabel = nullptr;
    QSpinBox* m_clipboardSeconds = nullptr;
    // The language list's entry selected when the page opened.
    int m_initialLanguage = -1;
    // A language other than the settings' one was loaded by the page.
    bool m_languageLoaded = false;
};
