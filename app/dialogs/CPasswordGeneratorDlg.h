#pragma once

#include <QString>

#include "app/dialogs/CDialogBase.h"

class CKestrovaMenu;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;

// Makes a new password: random characters of the chosen classes (at least
// one of each; similar characters may be left out) or a passphrase of words
// of the EFF long wordlist, drawn by PasswordGenerator. It shows the
// password, its entropy in bits (what the generator's options allow) and the
// strength estimate of PasswordStrength, and remembers the last options in
// the settings file (group "PasswordGenerator").
//
// Opened for a Password field, OK ("Use password") hands the password to the
// field; opened from Tools it offers Copy (through the secret clipboard) and
// Close.
class CPasswordGeneratorDlg : public CDialogBase {
    Q_OBJECT
public:
    enum Use { ForTools, ForField };

    CPasswordGeneratorDlg(CKestrovaMenu& document, Use use, QWidget* parent = nullptr);
    ~CPasswordGeneratorDlg() override;

    // Adds Tools ▸ Generate password… to the menu.
    static void addToolsEntry(CKestrovaMenu& document, QMenu& tools);

    // The password shown (empty when the options are not usable).
    QString password() const;
    // Draws a new password with the options shown.
    void regenerate();

    // --- controls (tests, screenshots) -------------------------------------
    QRadioButton* passphraseChoice() const noexcept { return m_passphrase; }
    QRadioButton* charactersChoice() const noexcept { return m_characters; }
    QSpinBox* lengthBox() const noexcept { return m_length; }
    QSpinBox* wordsBox() const noexcept { return m_words; }
    QLineEdit* separatorEdit() const noexcept { return m_separator; }
    QCheckBox* classBox(int index) const noexcept { return m_classes[index]; }
    QCheckBox* excludeSimilarBox() const noexcept { return m_excludeSimilar; }
    QLineEdit* passwordEdit() const noexcept { return m_password; }
    QLabel* entropyLabel() const noexcept { return m_entropy; }
    QLabel* strengthLabel() const noexcept { return m_strength; }
    QProgressBar* strengthBar() const noexcept { return m_strengthBar; }
    QPushButton* copyButton() const noexcept { return m_copy; }

public slots:
    void accept() override;
    void done(int result) override;

private:
    void loadOptions();
    void saveOptions() const;
    void updateModes();

    Use m_use;
    QRadioButton* m_characters = nullptr;
    QRadioButton* m_passphrase = nullptr;
    QSpinBox* m_length = nullptr;
    QCheckBox* m_classes[4] = {};
    QCheckBox* m_excludeSimilar = nullptr;
    QSpinBox* m_words = nullptr;
    QLineEdit* m_separator = nullptr;
    QLineEdit* m_password = nullptr;
    QLabel* m_entropy = nullptr;
    QLabel* m_strength = nullptr;
    QProgressBar* m_strengthBar = nullptr;
    QPushButton* m_copy = nullptr;
    QPushButton* m_again = nullptr;
    bool m_loading = false;
};
