#pragma once

#include <cstdint>

#include "Common/DataLib/DLString.h"

// One value of an item: the identifier of the form field it belongs to, the
// text as shown and edited (for an image field the picture's file name) and,
// for an image field only, the identifier of the attached-file record that
// holds the picture (0 = no picture). Values are text whatever the field type:
// a check box holds "1" or "0", a combo box or radio-button field the chosen
// predefined value.
class FieldValue {
public:
    FieldValue() = default;
    explicit FieldValue(int32_t fieldId, const DLString& text = DLString(), int32_t fileId = 0);
    virtual ~FieldValue();
    FieldValue(const FieldValue&) = default;
    FieldValue& operator=(const FieldValue&) = default;

    int32_t fieldId() const noexcept { return m_fieldId; }
    const DLString& text() const noexcept { return m_text; }
    int32_t fileId() const noexcept { return m_fileId; }

    void setFieldId(int32_t fieldId) noexcept { m_fieldId = fieldId; }
    void setText(const DLString& text) { m_text = text; }
    void setFileId(int32_t fileId) noexcept { m_fileId = fileId; }

private:
    int32_t m_fieldId = 0;
    DLString m_text;
    int32_t m_fileId = 0;
};
