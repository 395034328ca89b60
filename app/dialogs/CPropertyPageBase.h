#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <string_view>

class CKestrovaMenu;
class CPropertySheetBase;
class QLineEdit;
class QMainWindow;
class QTextEdit;

// A page of a property sheet (the item properties and the options sheet).
//
// A page fills its controls in onInitPage(); the sheet turns change tracking
// on afterwards, so that filling the controls does not count as a change.
// Registered edit fields raise the input panel while focused and mark the
// page changed when their text changes. On Apply and OK the sheet calls
// onConfirm() of every page in order; a page that refuses keeps the sheet
// open. The pages share one "save changes?" question per sheet
// (askSaveChanges()).
class CPropertyPageBase : public QWidget {
    Q_OBJECT
public:
    explicit CPropertyPageBase(CKestrovaMenu& document, QWidget* parent = nullptr);
    ~CPropertyPageBase() override;

    CKestrovaMenu& document() const noexcept { return m_document; }
    // The document's main frame (may be null in tests without a frame).
    QMainWindow* mainFrame() const;
    // The sheet the page was added to (null before).
    CPropertySheetBase* sheet() const noexcept { return m_sheet; }

    // The text of a language key in the current language.
    QString translate(std::u16string_view key) const;

    // Fills the controls. Runs once, when the sheet initialises.
    virtual void onInitPage() {}
    // Apply or OK: writes the page's changes (after askSaveChanges()), or
    // refuses (after telling the user why; the page then makes itself the
    // active one). The default accepts.
    virtual bool onConfirm() { return true; }
    // The sheet was cancelled.
    virtual void onCancelPage() {}

    bool isChanged() const noexcept { return m_changed; }
    void setChanged(bool changed) noexcept { m_changed = changed; }
    bool changeTracking() const noexcept { return m_tracking; }
    void setChangeTracking(bool on) noexcept { m_tracking = on; }
    // Marks the page changed while tracking is on (the sheet's Apply follows).
    void markChanged();

    // The edit field raises the input panel while it has the focus and marks
    // the page changed when its text changes.
    void registerEdit(QLineEdit* edit);
    void registerEdit(QTextEdit* edit);

protected:
    // The sheet's shared question "Form was changed, save change ?": asked
    // by the first page that confirms with changes, answered for all pages
    // of the sheet. True for Yes.
    bool askSaveChanges();
    // Forgets the shared answer: the next confirmation asks again.
    void forgetSaveAnswer();
    // Makes this page the sheet's current one.
    void activate();

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class CPropertySheetBase;

    CKestrovaMenu& m_document;
    CPropertySheetBase* m_sheet = nullptr;
    QList<QPointer<QWidget>> m_edits;
    bool m_changed = false;
    bool m_tracking = false;
};
