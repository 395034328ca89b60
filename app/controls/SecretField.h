#pragma once

#include <QLineEdit>
#include <QString>

#include "Common/DataLib/DLString.h"
#include "Common/DataLib/SecureWipe.h"
#include "app/TextConversion.h"

// Helpers for the masked password fields of the dialogs. The typed text goes
// to the archive as a DLString (which wipes itself) and leaves the field when
// the dialog closes, its buffer overwritten where this program holds the only
// reference to it.

inline void makeSecretField(QLineEdit* field)
{
    field->setEchoMode(QLineEdit::Password);
    field->setContextMenuPolicy(Qt::NoContextMenu);
    field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
}

inline DLString secretText(const QLineEdit* field)
{
    return toDLString(field->text());
}

// Empties the field (setText also drops its undo history) and overwrites the
// old text.
inline void wipeSecretField(QLineEdit* field)
{
    if (!field)
        return;
    QString old = field->text();
    field->setText(QString());
    if (!old.isEmpty() && old.isDetached())
        secureWipe(old.data(), static_cast<size_t>(old.size()) * sizeof(QChar));
}
