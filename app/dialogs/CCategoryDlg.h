#pragma once

#include <cstdint>

#include "app/dialogs/CDialogBase.h"

class Category;
class CIconStatic;
class CKestrovaMenu;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

// The category dialog in its two variants: a new category (in the target
// category of the selection) and the properties of the selected category.
// It holds the name (required), the default form, the icon, the protect box
// and the box that applies an unprotect to the whole content.
//
// OK with an empty name warns and keeps the dialog open. Otherwise the
// category is created or changed, its protection applied (checked: the
// category and its content are protected; unchecked: the category is
// unprotected, and its content too when the apply box is checked), the tree
// is told through the document's pending change and all views are updated.
class CCategoryDlg : public CDialogBase {
    Q_OBJECT
public:
    enum Mode { NewCategory, Properties };

    // The document must outlive the dialog. Properties work on the current
    // selection, which must be a category.
    CCategoryDlg(CKestrovaMenu& document, Mode mode, QWidget* parent = nullptr);

    Mode mode() const noexcept { return m_mode; }
    // New category: the parent-to-be; properties: the category itself.
    int32_t categoryId() const noexcept { return m_categoryId; }
    // The identifier of the category created by OK (0 before).
    int32_t createdId() const noexcept { return m_createdId; }

    QLineEdit* nameEdit() const noexcept { return m_name; }
    QComboBox* formList() const noexcept { return m_forms; }
    CIconStatic* iconControl() const noexcept { return m_icon; }
    QCheckBox* protectBox() const noexcept { return m_protect; }
    QCheckBox* applyBox() const noexcept { return m_apply; }

    // The category New category and New item put their record in: with the
    // content list active its selected category, else the category it shows;
    // otherwise the current item's category or the current category itself
    // (0 the top level).
    static int32_t targetCategory(const CKestrovaMenu& document);

    // Run before a click changes a protect box: makes sure the archive
    // password is known when protection needs it. With protected content and
    // no usable password the password dialog asks for it; without any
    // protected content and no password, protecting asks for a new archive
    // password. False when the user cancelled (the click is then undone).
    static bool confirmProtectionChange(CKestrovaMenu& document, QWidget* parent, bool protecting);
    // A line under a protect box naming the archive's protection format
    // ("Protection: strong protection"); hidden while nothing is protected
    // (the first password chooses the format).
    static QLabel* makeFormatLine(CKestrovaMenu& document, QWidget* parent);
    QLabel* formatLine() const noexcept { return m_format; }

    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A check box whose long text wraps: the box, and beside it a label that
    // toggles it when clicked and is enabled with it.
    QCheckBox* addWrappedCheckBox(const QString& text);

    void onProtectClicked(bool checked);
    void fillForms(int32_t selectForm);
    int32_t selectedForm() const;
    void applyProtection(Category& category) const;
    void finish();

    CKestrovaMenu& m_document;
    Mode m_mode;
    int32_t m_categoryId = 0;
    int32_t m_createdId = 0;
    QLineEdit* m_name = nullptr;
    QComboBox* m_forms = nullptr;
    CIconStatic* m_icon = nullptr;
    QCheckBox* m_protect = nullptr;
    QCheckBox* m_apply = nullptr;
    QLabel* m_format = nullptr;
};
