#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Common/DataLib/DLString.h"
#include "Common/DataLib/DataObject.h"

struct ObjectStatistic;

// Field types. setType() accepts 0 to 7; only 1 to 6 mean something.
enum FieldType : int32_t {
    FIELD_TEXTBOX = 1,
    FIELD_PASSWORD = 2,
    FIELD_CHECKBOX = 3,
    FIELD_COMBOBOX = 4,
    FIELD_IMAGE = 5,
    FIELD_RADIOBUTTON = 6,
};

// One typed field of a form (kind 4, identifier 4xxxxxxxx). The name is the
// label shown beside the value. Owned by its form.
class Field : public DataObject {
public:
    explicit Field(DataLib* owner = nullptr);
    ~Field() override;
    Field& operator=(const Field&) = delete;

    int32_t type() const noexcept { return m_type; }
    int32_t linesEdit() const noexcept { return m_linesEdit; }
    int32_t linesShow() const noexcept { return m_linesShow; }
    const DLString& hidingChar() const noexcept { return m_hidingChar; }
    bool allowInsert() const noexcept { return m_allowInsert != 0; }
    bool putInNewLine() const noexcept { return m_putInNewLine != 0; }
    // The choices of a ComboBox or RadioButton field, in order; no two equal,
    // none empty.
    const std::vector<DLString>& predefinedValues() const noexcept { return m_predefinedValues; }

    // 34 when the code is outside 0 to 7; otherwise stored. Item values are
    // left as they are.
    [[nodiscard]] int setType(int32_t type);
    int setLinesEdit(int32_t lines);
    int setLinesShow(int32_t lines);
    int setHidingChar(const DLString& text);
    int setAllowInsert(bool allow);
    int setPutInNewLine(bool newLine);

    // linesShow when not 0; otherwise 1 for ComboBox and RadioButton, 0 for
    // every other type.
    int32_t shownLines() const noexcept;

    // 15 for an empty text, 39 when an equal text (case-sensitive) is there
    // already; otherwise appended.
    [[nodiscard]] int addPredefinedValue(const DLString& text);
    // Removes every equal value (case-sensitive); 4 when none was there, 37
    // without archive. For a RadioButton, or a ComboBox that does not allow
    // insertion, every item value of this field equal to the text is emptied.
    [[nodiscard]] int removePredefinedValue(const DLString& text);
    // Replaces the whole list, adding the texts in order by the rules of
    // addPredefinedValue (refused texts are skipped); 37 without archive. For
    // a RadioButton, or a ComboBox that does not allow insertion, every
    // non-empty item value of this field that is no longer offered is emptied.
    [[nodiscard]] int replacePredefinedValues(const std::vector<DLString>& texts);
    // A choice renamed from one text to another: for a RadioButton, or a
    // ComboBox that does not allow insertion, every item value of this field
    // equal to from (case-sensitive) becomes to, so that the items keep the
    // choice they made when the list is replaced next. The list itself is not
    // touched. 37 without archive, 15 for an empty new text.
    [[nodiscard]] int renameChoice(const DLString& from, const DLString& to);

    // useCount = items holding a non-empty value for this field; the other
    // members -1. 37 without archive, 43 without output.
    [[nodiscard]] int statistic(ObjectStatistic* out);

    // A deep copy with the same owner, identifier and everything else.
    std::unique_ptr<Field> copy() const;
    // True when allowInsert, hidingChar, identifier, kind, name, linesEdit,
    // linesShow, type, putInNewLine or the predefined values (count, then each
    // in order) differ.
    bool differsFrom(const Field& other) const;

protected:
    const char* moduleName() const override;

private:
    Field(const Field& other);
    // Empties item values of this field that the current choices no longer
    // allow; texts that stay allowed are kept.
    void emptyDisallowedValues(const std::vector<DLString>* removed);
    // Item values are emptied when no choice offers them.
    bool restrictsValues() const noexcept;

    int32_t m_type = 0;
    int32_t m_linesEdit = 1;
    int32_t m_linesShow = 3;
    DLString m_hidingChar;
    uint8_t m_allowInsert = 1;
    uint8_t m_putInNewLine = 0;
    std::vector<DLString> m_predefinedValues;
};
