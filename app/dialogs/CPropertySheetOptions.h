#pragma once

#include "app/dialogs/CPropertySheetBase.h"

class CPropertyPageOptionsColor;
class CPropertyPageOptionsGeneral;

// The modal sheet of the Options command: the General and the Color page.
// Run it through CPrompt::exec().
class CPropertySheetOptions : public CPropertySheetBase {
    Q_OBJECT
public:
    explicit CPropertySheetOptions(CKestrovaMenu& document, QWidget* parent = nullptr);
    ~CPropertySheetOptions() override;

    CPropertyPageOptionsGeneral* generalPage() const noexcept { return m_general; }
    CPropertyPageOptionsColor* colorPage() const noexcept { return m_color; }

    // The caption and the tab titles in the current language.
    void loadTitles();

private:
    CPropertyPageOptionsGeneral* m_general = nullptr;
    CPropertyPageOptionsColor* m_color = nullptr;
};
