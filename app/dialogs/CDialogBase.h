#pragma once

#include <QDialog>
#include <QList>
#include <QPalette>
#include <QPointer>
#include <QString>

#include <string_view>

class CKestrovaMenu;
class DLLang;
class QDialogButtonBox;
class QMainWindow;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The base of the program's modal dialogs.
//
// - Texts come from the language table through translate().
// - The OK button follows the OK-button mode: OkButtonHidden starts it
//   disabled (the required-field hook enables it while no required field is
//   empty), OkButtonShown enables it from the start; both give the dialog an
//   OK and a Cancel button and a system menu. OkButtonUnchanged adds no
//   buttons at all (dialogs with buttons of their own, or none).
// - Required fields raise the input panel (QInputMethod) while they have the
//   focus and run requiredFieldChanged() when their text changes.
// - The widget that had the focus when the dialog was made gets it back when
//   the dialog is destroyed.
//
// accept() is the OK handler: subclasses override it to check their input and
// call QDialog::accept() only when the dialog may close. Tests answering a
// dialog through CPrompt call accept() or reject() on it.
class CDialogBase : public QDialog {
    Q_OBJECT
public:
    enum OkButtonMode { OkButtonUnchanged = 0, OkButtonHidden = 2, OkButtonShown = 3 };

    // The language table must outlive the dialog.
    explicit CDialogBase(const DLLang& language, QWidget* parent = nullptr);
    // A dialog of the document: its language table, and the document and its
    // main frame for the dialogs that change the archive. The document must
    // outlive the dialog.
    explicit CDialogBase(CKestrovaMenu& document, QWidget* parent = nullptr);
    ~CDialogBase() override;

    // Null for a dialog made with a language table only.
    CKestrovaMenu* document() const noexcept { return m_document; }
    // The document's main frame (null without document or frame).
    QMainWindow* mainFrame() const;

    // The text of a language key (the built-in English text when the chosen
    // language lacks it, "-undefined-" when neither has it).
    QString translate(std::u16string_view key) const;
    const DLLang& language() const noexcept { return m_language; }

    // The dialog's own background (and that of its labels and buttons).
    void setBackgroundColour(const QColor& colour);
    // The background follows a colour of the system's palette (such as
    // QPalette::Button, the button face).
    void setSystemBackground(QPalette::ColorRole role);

    // The field's focus moves the input panel and its text changes run
    // requiredFieldChanged(). The field stays owned by its parent widget.
    void addRequiredField(QLineEdit* field);
    // True when no registered field is empty (also when none is registered).
    bool requiredFieldsFilled() const;
    const QList<QPointer<QLineEdit>>& requiredFields() const noexcept { return m_requiredFields; }

    // Raises or lowers the input panel (the on-screen keyboard, where the
    // platform has one).
    static void setInputPanelVisible(bool visible);

    void setOkButtonMode(OkButtonMode mode);
    OkButtonMode okButtonMode() const noexcept { return m_okButtonMode; }
    // Null in OkButtonUnchanged mode.
    QPushButton* okButton() const;
    QPushButton* cancelButton() const;

protected:
    // Runs after the text of a required field changed; by default the OK
    // button is enabled exactly while every required field is filled.
    virtual void requiredFieldChanged();
    // The layout that subclasses fill; the buttons of the OK-button mode sit
    // below it.
    QVBoxLayout* contentLayout() const noexcept { return m_content; }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const DLLang& m_language;
    CKestrovaMenu* m_document = nullptr;
    QPointer<QWidget> m_previousFocus;
    QList<QPointer<QLineEdit>> m_requiredFields;
    OkButtonMode m_okButtonMode = OkButtonUnchanged;
    QVBoxLayout* m_content = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
};
