#pragma once

#include <QMessageBox>
#include <QString>
#include <QWidget>

#include "Common/DataLib/ErrorCode.h"
#include "app/CPrompt.h"

// Tells the user that an archive operation failed: a warning with the
// code's English meaning and the code's number.
inline void showArchiveFailure(QWidget* parent, int code)
{
    (void)CPrompt::message(parent, QMessageBox::Warning,
                           QStringLiteral("%1\n\nError #: %2").arg(QString::fromUtf8(errorMessage(code))).arg(code));
}
