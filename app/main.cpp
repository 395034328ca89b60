#include <QApplication>
#include <QStringList>

#include <cstdio>

#include "app/CKestrovaApp.h"
#include "app/CMainFrame.h"

int main(int argc, char** argv)
{
    // Help, version and a wrong command line are answered before any window
    // system is needed.
    {
        QStringList arguments;
        for (int i = 0; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        QString text;
        switch (CKestrovaApp::preflight(arguments, text)) {
        case CKestrovaApp::PrintHelp:
        case CKestrovaApp::PrintVersion: std::fputs(text.toLocal8Bit().constData(), stdout); return 0;
        case CKestrovaApp::BadCommandLine: std::fputs(text.toLocal8Bit().constData(), stderr); return 2;
        case CKestrovaApp::RunProgram:
        default: break;
        }
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kestrova"));
    QApplication::setApplicationVersion(CKestrovaApp::versionText());
    QApplication::setOrganizationName(QStringLiteral("kestrova"));
    QApplication::setDesktopFileName(QStringLiteral("kestrova"));
    QApplication::setWindowIcon(CMainFrame::programIcon());

    CKestrovaApp program;
    switch (program.start(QApplication::arguments())) {
    case CKestrovaApp::Started: return application.exec();
    case CKestrovaApp::HandedOver: return 0;
    case CKestrovaApp::Failed:
    default: return 1;
    }
}
