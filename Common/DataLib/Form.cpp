/*
 * Keeps a form's look and its ordered list of fields, and answers questions that need the archive,
 * such as how many items use the form or what its sound is called. The form owns its fields
 * through unique_ptr, so a raw pointer handed out is valid only while the field stays in the list.
 * Changes are reported to the archive through markModified(), and added or removed fields also
 * through its note calls. Without an owner, the calls that need the archive record DL_NO_ARCHIVE.
 */
#include "Common/DataLib/Form.h"

#include <utility>

#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/ErrorCode.h"
#include "Common/DataLib/ObjectStatistic.h"

Form::Form(DataLib* owner) : Form(owner, KIND_FORM)
{
}

// An item starts with icon 2, a form with 0. Colours are 0x00BBGGRR, so 255 (0x0000FF) makes
// labels red and 65280 (0x00FF00) makes values green.
Form::Form(DataLib* owner, ObjectKind kind)
    : DataObject(owner, kind), m_icon(kind == KIND_ITEM ? 2 : 0), m_labelFont(DLString(u"Arial"), 12, 255, 0),
      m_valueFont(DLString(u"Arial"), 12, 65280, 1)
{
}

Form::Form(const Form& other)
    : DataObject(other), m_sound(other.m_sound), m_placement(other.m_placement),
      m_backgroundColour(other.m_backgroundColour), m_picture(other.m_picture), m_icon(other.m_icon),
      m_fieldDisplay(other.m_fieldDisplay), m_labelFont(other.m_labelFont), m_valueFont(other.m_valueFont)
{
    m_fields.reserve(other.m_fields.size());
    // Each field is copied as an object of its own; sharing is impossible because each form
    // destroys the fields it holds.
    for (const auto& field : other.m_fields)
        m_fields.push_back(field->copy());
}

Form::~Form() = default;

const char* Form::moduleName() const
{
    return "Common\\DataLib\\Form";
}

int Form::fieldIndex(int32_t fieldId) const noexcept
{
    for (size_t i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i]->id() == fieldId)
            return static_cast<int>(i);
    }
    return -1;
}

Field* Form::findField(int32_t fieldId)
{
    // An empty form is recorded as an error, while an identifier missing from a filled list just
    // gives nullptr.
    if (m_fields.empty()) {
        fail(DL_NO_FIELDS, __LINE__);
        return nullptr;
    }
    const int index = fieldIndex(fieldId);
    return index < 0 ? nullptr : m_fields[index].get();
}

bool Form::hasField(int32_t fieldId) const
{
    return fieldIndex(fieldId) >= 0;
}

std::vector<Field*> Form::fieldsCopy() const
{
    std::vector<Field*> list;
    list.reserve(m_fields.size());
    for (const auto& field : m_fields)
        list.push_back(field.get());
    return list;
}

// All checks come before the form takes the pointer, so after an error code the field still
// belongs to the caller and its owner is unchanged.
int Form::addField(Field* field)
{
    if (!field)
        return fail(DL_NOT_FOUND, __LINE__);
    DataLib* archive = owner();
    if (!archive)
        return fail(DL_NO_ARCHIVE, __LINE__);
    if (field->id() < 1)
        return fail(DL_BAD_ID, __LINE__);
    // The form's own list is searched too, for a form the archive's lookup does not reach.
    if (archive->lookupField(field->id()) || hasField(field->id()))
        return failText(DL_ID_USED, DLString::fromInt(field->id()), __LINE__);
    if (field->owner() != archive)
        field->setOwner(archive);
    m_fields.emplace_back(field);
    archive->noteFieldAdded(*this, field);
    markModified();
    return DL_OK;
}

void Form::appendField(std::unique_ptr<Field> field)
{
    if (!field)
        return;
    // Taken before the move, which leaves the unique_ptr empty; the archive still has to be told
    // which field was added.
    Field* added = field.get();
    m_fields.push_back(std::move(field));
    if (owner())
        owner()->noteFieldAdded(*this, added);
    markModified();
}

int Form::removeField(int32_t fieldId)
{
    if (!owner())
        return fail(DL_NO_ARCHIVE, __LINE__);
    if (fieldId < 1)
        return fail(DL_BAD_ID, __LINE__);
    const int index = fieldIndex(fieldId);
    if (index < 0)
        return failText(DL_NOT_FOUND, DLString::fromInt(fieldId), __LINE__);
    // Destroys the field, so pointers to it from findField() or fieldsCopy() must not be used
    // afterwards.
    m_fields.erase(m_fields.begin() + index);
    owner()->noteFieldsChanged();
    markModified();
    return DL_OK;
}

int Form::moveField(int32_t fieldId, int32_t direction)
{
    const int index = fieldIndex(fieldId);
    if (index < 0)
        return failText(DL_NOT_FOUND, DLString::fromInt(fieldId), __LINE__);
    const int count = fieldCount();
    // Stays -1 for the first field moved up, the last moved down and an unknown direction; the
    // call then succeeds without marking a change.
    int other = -1;
    if (direction == MOVE_UP && index > 0)
        other = index - 1;
    else if (direction == MOVE_DOWN && index < count - 1)
        other = index + 1;
    if (other < 0)
        return DL_OK;
    std::swap(m_fields[index], m_fields[other]);
    markModified();
    return DL_OK;
}

int Form::moveFieldTo(int32_t fieldId, int32_t position)
{
    const int index = fieldIndex(fieldId);
    if (index < 0)
        return failText(DL_NOT_FOUND, DLString::fromInt(fieldId), __LINE__);
    const int count = fieldCount();
    const int target = position < 0 ? 0 : (position > count - 1 ? count - 1 : position);
    if (target == index)
        return DL_OK;
    // The moved field goes immediately before the field standing at the
    // target position.
    std::vector<std::unique_ptr<Field>> reordered;
    // Reserved before anything is taken out of m_fields, so a failed allocation leaves the list
    // whole and the push_backs below need no memory.
    reordered.reserve(m_fields.size());
    std::unique_ptr<Field> moved = std::move(m_fields[index]);
    for (int i = 0; i < count; ++i) {
        // At the target two fields go in, the moved one and then the one standing there. For B to
        // 3 in A,B,C,D, i=0 adds A, i=1 adds nothing, i=2 adds C and i=3 adds B and D.
        if (i == target)
            reordered.push_back(std::move(moved));
        if (i != index)
            reordered.push_back(std::move(m_fields[i]));
    }
    m_fields = std::move(reordered);
    markModified();
    return DL_OK;
}

int Form::setSound(int32_t fileId)
{
    m_sound = fileId;
    markModified();
    return DL_OK;
}

int Form::setPlacement(int32_t placement)
{
    m_placement = placement;
    markModified();
    return DL_OK;
}

int Form::setBackgroundColour(int32_t colour)
{
    m_backgroundColour = colour;
    markModified();
    return DL_OK;
}

int Form::setPicture(int32_t fileId)
{
    m_picture = fileId;
    markModified();
    return DL_OK;
}

int Form::setIcon(int32_t icon)
{
    m_icon = icon;
    markModified();
    return DL_OK;
}

int Form::setFieldDisplay(int32_t labelPlacement)
{
    m_fieldDisplay = labelPlacement;
    markModified();
    return DL_OK;
}

int Form::setLabelFont(const FontSpec& font)
{
    m_labelFont = font;
    markModified();
    return DL_OK;
}

int Form::setValueFont(const FontSpec& font)
{
    m_valueFont = font;
    markModified();
    return DL_OK;
}

int32_t Form::soundId()
{
    if (!owner()) {
        fail(DL_NO_ARCHIVE, __LINE__);
        return 0;
    }
    // Hides an identifier whose file record is gone; m_sound itself keeps it.
    return (m_sound != 0 && owner()->fileById(m_sound)) ? m_sound : 0;
}

DLString Form::soundName(int* code)
{
    int rc = DL_OK;
    DLString name;
    if (!owner()) {
        rc = fail(DL_NO_ARCHIVE, __LINE__);
    } else if (m_sound == 0) {
        // Having no sound set is an ordinary state and is returned without an error record, unlike
        // an identifier that leads to no file.
        rc = DL_NOT_FOUND;
    } else if (const AttachedFile* file = owner()->fileById(m_sound)) {
        name = file->name();
    } else {
        rc = failText(DL_NOT_FOUND, DLString::fromInt(m_sound), __LINE__);
    }
    if (code)
        *code = rc;
    return name;
}

int Form::removeSound()
{
    if (!owner())
        return fail(DL_NO_ARCHIVE, __LINE__);
    const int rc = owner()->removeFile(m_sound);
    // Cleared even when the removal returns an error; the caller learns of that from the code.
    m_sound = 0;
    markModified();
    return rc;
}

int Form::statistic(ObjectStatistic* out)
{
    if (!owner())
        return fail(DL_NO_ARCHIVE, __LINE__);
    if (!out)
        return fail(DL_NO_OUTPUT, __LINE__);
    // Items point to their form by identifier, so they are all walked. With three items on this
    // form, one of them protected, the counts are 3 and 1.
    int32_t used = 0;
    int32_t protectedUsed = 0;
    for (const auto& item : owner()->items()) {
        if (item->form() != id())
            continue;
        ++used;
        if (item->encrypted() != PROTECTION_NONE)
            ++protectedUsed;
    }
    out->reset();
    out->useCount = used;
    out->protectedUseCount = protectedUsed;
    return DL_OK;
}

std::unique_ptr<Form> Form::copy() const
{
    // The copy constructor is protected, so std::make_unique could not call it.
    return std::unique_ptr<Form>(new Form(*this));
}

bool Form::differsFrom(const Form& other) const
{
    if (m_backgroundColour != other.m_backgroundColour || m_picture != other.m_picture ||
        m_fieldDisplay != other.m_fieldDisplay || m_icon != other.m_icon || id() != other.id() ||
        m_placement != other.m_placement || !name().equals(other.name()) || m_labelFont != other.m_labelFont ||
        kind() != other.kind() || m_sound != other.m_sound || m_valueFont != other.m_valueFont ||
        m_fields.size() != other.m_fields.size())
        return true;
    // The sizes are equal here, so one index fits both lists. The same fields in another order
    // count as a difference.
    for (size_t i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i]->differsFrom(*other.m_fields[i]))
            return true;
    }
    return false;
}
