/*
 * Stores the field identifier, text and file identifier as given, without checks.
 */
#include "Common/DataLib/FieldValue.h"

FieldValue::FieldValue(int32_t fieldId, const DLString& text, int32_t fileId)
    : m_fieldId(fieldId), m_text(text), m_fileId(fileId)
{
}

FieldValue::~FieldValue() = default;
