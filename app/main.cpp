/*
 * Starts the program and turns the outcome of start() into the exit code.
 */
#include <QApplication>

#include "app/CKestrovaApp.h"

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kestrova"));
    QApplication::setOrganizationName(QStringLiteral("kestrova"));
    QApplication::setDesktopFileName(QStringLiteral("kestrova"));

    // Declared after the QApplication, so it is destroyed first, while Qt is still up.
    CKestrovaApp program;
    switch (program.start(QApplication::arguments())) {
    case CKestrovaApp::Started:
        return application.exec();
    case CKestrovaApp::HandedOver:
        return 0;
    case CKestrovaApp::Failed:
    default:
        return 1;
    }
}
