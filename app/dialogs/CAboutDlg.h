#pragma once

#include "app/dialogs/CDialogBase.h"

class CLinkStatic;

// The about box: the program's name, its version and two links, to the
// support mail address and to the web address.
class CAboutDlg : public CDialogBase {
    Q_OBJECT
public:
    static constexpr const char* kVersion = "1.1";
    static constexpr const char* kSupportAddress = "mailto:support@kestrova.example";
    static constexpr const char* kWebAddress = "https://www.kestrova.example/";

    explicit CAboutDlg(const DLLang& language, QWidget* parent = nullptr);

    CLinkStatic* mailLink() const noexcept { return m_mail; }
    CLinkStatic* webLink() const noexcept { return m_web; }

private:
    CLinkStatic* m_mail = nullptr;
    CLinkStatic* m_web = nullptr;
};
