/*
 * Keeps the settings of one form field and carries changes to its choices over into the items of
 * the archive. The operations that change or count item values walk owner()->items() and look up
 * each value by this field's identifier, so they need an archive. restrictsValues() decides
 * whether removing or replacing choices also empties item values. To rename a choice, call
 * renameChoice() before replacePredefinedValues(); in the other order the old text is emptied
 * before it can be renamed.
 */
#include "Common/DataLib/Field.h"

#include <algorithm>

#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/ErrorCode.h"
#include "Common/DataLib/ObjectStatistic.h"

Field::Field(DataLib* owner) : DataObject(owner, KIND_FIELD), m_hidingChar(u"*")
{
}

// Lists each member by hand, so a new one must be added here and in differsFrom(), or copies lose
// it silently.
Field::Field(const Field& other)
    : DataObject(other), m_type(other.m_type), m_linesEdit(other.m_linesEdit), m_linesShow(other.m_linesShow),
      m_hidingChar(other.m_hidingChar), m_allowInsert(other.m_allowInsert), m_putInNewLine(other.m_putInNewLine),
      m_predefinedValues(other.m_predefinedValues)
{
}

Field::~Field() = default;

const char* Field::moduleName() const
{
    return "Common\\DataLib\\Field";
}

int Field::setType(int32_t type)
{
    if (type < 0 || type > 7)
        return fail(DL_BAD_TYPE, __LINE__);
    m_type = type;
    markModified();
    return DL_OK;
}

int Field::setLinesEdit(int32_t lines)
{
    m_linesEdit = lines;
    markModified();
    return DL_OK;
}

int Field::setLinesShow(int32_t lines)
{
    m_linesShow = lines;
    markModified();
    return DL_OK;
}

int Field::setHidingChar(const DLString& text)
{
    m_hidingChar = text;
    markModified();
    return DL_OK;
}

int Field::setAllowInsert(bool allow)
{
    m_allowInsert = allow ? 1 : 0;
    markModified();
    return DL_OK;
}

int Field::setPutInNewLine(bool newLine)
{
    m_putInNewLine = newLine ? 1 : 0;
    markModified();
    return DL_OK;
}

int32_t Field::shownLines() const noexcept
{
    // Zero leaves the count to the type: a ComboBox with 0 shows 1 line and a text box 0, while a
    // stored 3 gives 3 for both.
    if (m_linesShow != 0)
        return m_linesShow;
    return (m_type == FIELD_COMBOBOX || m_type == FIELD_RADIOBUTTON) ? 1 : 0;
}

int Field::addPredefinedValue(const DLString& text)
{
    if (text.isEmpty())
        return fail(DL_EMPTY_PREDEFINED, __LINE__);
    for (const DLString& value : m_predefinedValues) {
        if (value.equals(text))
            return failText(DL_PREDEFINED_EXISTS, text, __LINE__);
    }
    m_predefinedValues.push_back(text);
    markModified();
    return DL_OK;
}

int Field::removePredefinedValue(const DLString& text)
{
    if (!owner())
        return fail(DL_NO_ARCHIVE, __LINE__);
    // remove_if moves the kept values forward in order and returns their new end: removing B from
    // A, B, C leaves A, C before it. An end that did not move means no match, and the list is
    // unchanged.
    const auto end = std::remove_if(m_predefinedValues.begin(), m_predefinedValues.end(),
                                    [&](const DLString& value) { return value.equals(text); });
    if (end == m_predefinedValues.end())
        return failText(DL_NOT_FOUND, text, __LINE__);
    m_predefinedValues.erase(end, m_predefinedValues.end());
    const std::vector<DLString> removed{text};
    emptyDisallowedValues(&removed);
    markModified();
    return DL_OK;
}

int Field::replacePredefinedValues(const std::vector<DLString>& texts)
{
    if (!owner())
        return fail(DL_NO_ARCHIVE, __LINE__);
    m_predefinedValues.clear();
    for (const DLString& text : texts) {
        if (text.isEmpty())
            continue;
        // Compares with the list built so far, so the first occurrence keeps its place: A, empty,
        // B, A gives A, B.
        if (std::any_of(m_predefinedValues.begin(), m_predefinedValues.end(),
                        [&](const DLString& value) { return value.equals(text); }))
            continue;
        m_predefinedValues.push_back(text);
    }
    // Must follow the rebuilding: null means that item values are checked against the current
    // list, and a list just cleared would empty them all.
    emptyDisallowedValues(nullptr);
    markModified();
    return DL_OK;
}

int Field::renameChoice(const DLString& from, const DLString& to)
{
    if (!owner())
        return fail(DL_NO_ARCHIVE, __LINE__);
    if (to.isEmpty())
        return fail(DL_EMPTY_PREDEFINED, __LINE__);
    // An empty from is ignored because it would match values without a choice and give them one.
    if (!restrictsValues() || from.isEmpty() || from.equals(to))
        return DL_OK;
    bool changed = false;
    for (const auto& item : owner()->items()) {
        FieldValue* value = item->findValue(id());
        if (value && value->text().equals(from)) {
            value->setText(to);
            changed = true;
        }
    }
    if (changed)
        markModified();
    return DL_OK;
}

bool Field::restrictsValues() const noexcept
{
    return m_type == FIELD_RADIOBUTTON || (m_type == FIELD_COMBOBOX && !allowInsert());
}

// With a list of removed texts, values equal to one of them are emptied;
// without it, every non-empty value that is not among the current choices.
void Field::emptyDisallowedValues(const std::vector<DLString>* removed)
{
    if (!restrictsValues() || !owner())
        return;
    const auto contains = [](const std::vector<DLString>& list, const DLString& text) {
        return std::any_of(list.begin(), list.end(), [&](const DLString& value) { return value.equals(text); });
    };
    for (const auto& item : owner()->items()) {
        FieldValue* value = item->findValue(id());
        if (!value || value->text().isEmpty())
            continue;
        // With A and C left as choices, an item holding B is emptied and one holding A is kept.
        const bool drop = removed ? contains(*removed, value->text()) : !contains(m_predefinedValues, value->text());
        if (drop)
            value->setText(DLString());
    }
}

int Field::statistic(ObjectStatistic* out)
{
    if (!owner())
        return fail(DL_NO_ARCHIVE, __LINE__);
    if (!out)
        return fail(DL_NO_OUTPUT, __LINE__);
    // Any non-empty text counts as used, so a check box value of "0" does too.
    int32_t used = 0;
    for (const auto& item : owner()->items()) {
        const FieldValue* value = item->findValue(id());
        if (value && !value->text().isEmpty())
            ++used;
    }
    out->reset();
    out->useCount = used;
    return DL_OK;
}

std::unique_ptr<Field> Field::copy() const
{
    // make_unique cannot reach the private copy constructor, so new is called here.
    return std::unique_ptr<Field>(new Field(*this));
}

bool Field::differsFrom(const Field& other) const
{
    if (m_allowInsert != other.m_allowInsert || !m_hidingChar.equals(other.m_hidingChar) || id() != other.id() ||
        kind() != other.kind() || !name().equals(other.name()) || m_linesEdit != other.m_linesEdit ||
        m_linesShow != other.m_linesShow || m_type != other.m_type || m_putInNewLine != other.m_putInNewLine ||
        m_predefinedValues.size() != other.m_predefinedValues.size())
        return true;
    // The sizes are equal by now, so one index serves both lists. Position matters: A, B differs
    // from B, A.
    for (size_t i = 0; i < m_predefinedValues.size(); ++i) {
        if (!m_predefinedValues[i].equals(other.m_predefinedValues[i]))
            return true;
    }
    return false;
}
