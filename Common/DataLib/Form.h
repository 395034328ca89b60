#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Common/DataLib/DLString.h"
#include "Common/DataLib/DataObject.h"
#include "Common/DataLib/Field.h"
#include "Common/DataLib/FontSpec.h"

struct ObjectStatistic;
class XmlDataWriter;

// Label placement of the item view (the fieldDisplay value).
enum LabelPlacement : int32_t {
    LABELS_LEFT = 1,
    LABELS_RIGHT = 2,
    LABELS_NONE = 3,
    LABELS_ABOVE = 4,
};

// Directions of moveField().
enum FieldMove : int32_t {
    MOVE_UP = 1,
    MOVE_DOWN = 2,
};

// A form (kind 3, identifier 3xxxxxxxx): the template through which items are
// filled in. It holds the look (fonts, colours, label placement, icon,
// background picture and sound) and owns its ordered list of fields. Item
// derives from Form and inherits the look; items never use the field list.
class Form : public DataObject {
public:
    explicit Form(DataLib* owner = nullptr);
    ~Form() override;
    Form& operator=(const Form&) = delete;

    // --- fields ---------------------------------------------------------
    // The field with that identifier, or nullptr. A form without any fields
    // records 6.
    Field* findField(int32_t fieldId);
    bool hasField(int32_t fieldId) const;
    // A new list of the field references, in display order (still owned by
    // the form).
    std::vector<Field*> fieldsCopy() const;
    const std::vector<std::unique_ptr<Field>>& fields() const noexcept { return m_fields; }
    int fieldCount() const noexcept { return static_cast<int>(m_fields.size()); }

    // Appends the field; the form owns it only when 0 is returned. 37 without
    // archive, 9 for an identifier below 1, 11 when any form of the archive
    // (or this form) has a field with that identifier.
    [[nodiscard]] int addField(Field* field);
    template <typename F> [[nodiscard]] int addField(std::unique_ptr<F>& field)
    {
        const int rc = addField(field.get());
        if (rc == 0)
            field.release();
        return rc;
    }
    // Appends without any check (document and forms-file readers, which
    // number fields themselves); the form owns the field.
    void appendField(std::unique_ptr<Field> field);
    // Destroys the field: 37 without archive, 9 below 1, 4 when the form does
    // not have it. Item values of the field stay in the items.
    [[nodiscard]] int removeField(int32_t fieldId);
    // Exchanges the field with the one before (MOVE_UP) or after (MOVE_DOWN)
    // it; at the end of the list nothing changes and 0 is returned. 4 when the
    // form does not have the field.
    [[nodiscard]] int moveField(int32_t fieldId, int32_t direction);
    // Places the field immediately before the field standing at the position
    // (clamped to 0 .. count-1); with A,B,C,D: (B,3) gives A,C,B,D, (D,0)
    // gives D,A,B,C, (A,7) gives B,C,A,D. 4 when the form does not have it.
    [[nodiscard]] int moveFieldTo(int32_t fieldId, int32_t position);

    // --- look -----------------------------------------------------------
    int32_t sound() const noexcept { return m_sound; }
    int32_t placement() const noexcept { return m_placement; }
    int32_t backgroundColour() const noexcept { return m_backgroundColour; }
    int32_t picture() const noexcept { return m_picture; }
    int32_t icon() const noexcept { return m_icon; }
    int32_t fieldDisplay() const noexcept { return m_fieldDisplay; }
    FontSpec labelFont() const { return m_labelFont; }
    FontSpec valueFont() const { return m_valueFont; }

    // Stored without checks; mark the archive modified.
    int setSound(int32_t fileId);
    int setPlacement(int32_t placement);
    int setBackgroundColour(int32_t colour);
    int setPicture(int32_t fileId);
    int setIcon(int32_t icon);
    int setFieldDisplay(int32_t labelPlacement);
    int setLabelFont(const FontSpec& font);
    int setValueFont(const FontSpec& font);

    // The sound identifier when an attached-file record with it exists, else
    // 0 (37 is recorded without archive).
    int32_t soundId();
    // The name of the sound's attached-file record; empty with code 4 when
    // there is none (37 without archive).
    DLString soundName(int* code = nullptr);
    // Marks the sound's attached-file record deleted and sets the sound to 0;
    // returns the code of the removal (37 without archive).
    int removeSound();

    // Form: useCount = items using this form, protectedUseCount = those whose
    // protection state is not 0, the rest -1. 37 without archive, 43 without
    // output. (Item overrides this with its own statistic.)
    [[nodiscard]] virtual int statistic(ObjectStatistic* out);

    // A deep copy of the form record and its fields (same owner and
    // identifiers); for an item, a form record carrying its look.
    std::unique_ptr<Form> copy() const;
    // True when background colour, picture, label placement, icon, identifier,
    // placement, name, label font, kind, sound, value font, the number of
    // fields or any field (pairwise in order) differ.
    bool differsFrom(const Form& other) const;

    // Writes one form element with its fields (data-document writer).
    int writeXml(XmlDataWriter& writer) const;

protected:
    Form(DataLib* owner, ObjectKind kind);
    Form(const Form& other); // deep copy
    const char* moduleName() const override;

private:
    int fieldIndex(int32_t fieldId) const noexcept;

    int32_t m_sound = 0;
    int32_t m_placement = 0;
    int32_t m_backgroundColour = 0xFFFFFF;
    int32_t m_picture = 0;
    int32_t m_icon = 0;
    int32_t m_fieldDisplay = LABELS_LEFT;
    FontSpec m_labelFont;
    FontSpec m_valueFont;
    std::vector<std::unique_ptr<Field>> m_fields;
};
