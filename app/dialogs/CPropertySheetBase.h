#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QString>

#include <vector>

class CKestrovaMenu;
class CPropertyPageBase;
class QDialogButtonBox;
class QPushButton;
class QTabWidget;

// A modal property sheet: pages on tabs with OK, Cancel and Apply. Run it
// through CPrompt::exec() after initialise() (exec() initialises it too when
// that was not done).
//
// OK and Apply call each page's confirmation in page order; the first page
// that refuses keeps the sheet open. The pages share one "save changes?"
// answer for the sheet's life, until a page forgets it.
class CPropertySheetBase : public QDialog {
    Q_OBJECT
public:
    CPropertySheetBase(CKestrovaMenu& document, const QString& caption, QWidget* parent = nullptr);
    ~CPropertySheetBase() override;

    CKestrovaMenu& document() const noexcept { return m_document; }

    // The sheet takes the page; pages show in the order they were added.
    void addPage(CPropertyPageBase* page, const QString& title);
    int pageCount() const noexcept { return static_cast<int>(m_pages.size()); }
    CPropertyPageBase* page(int index) const;
    void setPageTitle(int index, const QString& title);
    QString pageTitle(int index) const;
    // The page shown first / now.
    void setStartPage(int index) noexcept { m_startPage = index; }
    void setActivePage(CPropertyPageBase* page);
    void setActivePage(int index);
    CPropertyPageBase* activePage() const;
    QTabWidget* tabs() const noexcept { return m_tabs; }

    // Runs every page's onInitPage() (once) and turns change tracking on;
    // then shows the start page.
    void initialise();
    bool isInitialised() const noexcept { return m_initialised; }

    // Confirms every page (Apply). False when a page refused.
    bool apply();
    void setApplyEnabled(bool enabled);
    QPushButton* okButton() const;
    QPushButton* cancelButton() const;
    QPushButton* applyButton() const;

    // The shared question, asked once per sheet: true for Yes.
    bool askSaveChanges();
    void forgetSaveAnswer() noexcept { m_saveAnswer = QMessageBox::NoButton; }
    // NoButton while not asked yet.
    QMessageBox::StandardButton saveAnswer() const noexcept { return m_saveAnswer; }

public slots:
    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    // Every page confirmed (OK or Apply): the sheet may show what changed.
    virtual void onPagesConfirmed() {}

private:
    bool confirmPages();

    CKestrovaMenu& m_document;
    QTabWidget* m_tabs = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
    std::vector<CPropertyPageBase*> m_pages;
    QMessageBox::StandardButton m_saveAnswer = QMessageBox::NoButton;
    int m_startPage = 0;
    bool m_initialised = false;
};
