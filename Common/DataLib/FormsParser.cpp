/*
 * Turns a forms file in XML into Form and Field objects in the archive, or reads just its language
 * name. read() runs the XML parser, which calls back startElement(), characters() and
 * endElement(); a stack with one state per open element decides which handler runs. The form and
 * field under construction are held in m_form and m_field: a field joins its form at the field's
 * end, and the form joins the archive at its own. A failing handler records the reason and stops
 * the parser, and the caller of read() sees only success or a parse error.
 */
#include "Common/DataLib/FormsParser.h"

#include <cstdio>
#include <exception>
#include <new>
#include <string_view>
#include <utility>

#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/DataObject.h"
#include "Common/DataLib/ErrorCode.h"
#include "Common/DataLib/Field.h"
#include "Common/DataLib/FontSpec.h"
#include "Common/DataLib/Form.h"
#include "Common/DataLib/ReadLimits.h"
#include "Common/DataLib/XmlNumber.h"
#include "Common/DataLib/XmlParser.h"

namespace {

const char* const kModule = "Common\\DataLib\\FormsParser";

// The identifiers of a kind are kind * 100000000 up to the next kind's start.
constexpr int32_t kFirstFormId = 300000000;
constexpr int32_t kLastFormId = 399999999;
constexpr int32_t kFirstFieldId = 400000000;
constexpr int32_t kLastFieldId = 499999999;

// Advances the counter by one step when the result stays within first..last.
bool advance(int32_t& counter, int32_t first, int32_t last) noexcept
{
    // Tested before the addition, so the counter cannot overflow and stays unchanged on refusal. A
    // counter therefore starts one step before the first identifier: with a step of 1, 299999999
    // becomes 300000000, while 399999999 is refused for forms.
    if (counter < first - FormsParser::kIdStep || counter > last - FormsParser::kIdStep)
        return false;
    counter += FormsParser::kIdStep;
    return true;
}

// The error messages below spell these limits out in digits. Changing a limit stops the
// compilation here until this line is changed, and the messages must be changed with it.
static_assert(read_limits::kDeepestNesting == 200000 && read_limits::kLongestText == 33554432 &&
              read_limits::kLargestFormsFile == 4194304); // as the descriptions say
// The deepest path of known elements is data, forms, form, field, predefinedValues, value: six
// states, so a file made of these alone does not make the stack grow.
constexpr size_t kInitialStates = 8;
constexpr size_t kInitialText = 128; // UTF-16 units: 256 bytes

// ASCII comparison without regard to case (attribute, type and element
// names of the format are ASCII).
bool sameNoCase(const DLString& text, std::u16string_view ascii) noexcept
{
    const std::u16string_view view = text.view();
    if (view.size() != ascii.size())
        return false;
    // Equal lengths make the index valid for both views. Both sides are folded because the names
    // compared with, such as linesEdit, hold capitals themselves; characters outside A to Z must
    // match exactly.
    for (size_t i = 0; i < view.size(); ++i) {
        char16_t a = view[i];
        char16_t b = ascii[i];
        if (a >= u'A' && a <= u'Z')
            a = static_cast<char16_t>(a - u'A' + u'a');
        if (b >= u'A' && b <= u'Z')
            b = static_cast<char16_t>(b - u'A' + u'a');
        if (a != b)
            return false;
    }
    return true;
}

// Element names must match in case, unlike attribute and type names: "form" is known, "Form" is
// not.
bool isName(const DLString& name, std::u16string_view element) noexcept
{
    return name.view() == element;
}

int32_t number(const DLString& value)
{
    return xmlAttributeNumber(value);
}

// The field type of a type name; 0 for a name the format does not know (the
// field then keeps the type it was made with).
int32_t typeOfName(const DLString& name) noexcept
{
    struct TypeName {
        std::u16string_view name;
        int32_t type;
    };
    static constexpr TypeName kTypes[] = {
        {u"text", FIELD_TEXTBOX},
        {u"date", FIELD_TEXTBOX}, // there is no date type: a date is a text field
        {u"pwd", FIELD_PASSWORD},
        {u"checkbox", FIELD_CHECKBOX},
        {u"combobox", FIELD_COMBOBOX},
        {u"image", FIELD_IMAGE},
        {u"radiobutton", FIELD_RADIOBUTTON},
    };
    for (const TypeName& entry : kTypes) {
        if (sameNoCase(name, entry.name))
            return entry.type;
    }
    return 0;
}

// Keeps the archive's change tracking off for a scope and restores it.
class TrackingOff {
public:
    // A null archive turns the object into a no-op, which read() uses when only the language name
    // is wanted.
    explicit TrackingOff(DataLib* archive) : m_archive(archive), m_was(archive && archive->changeTracking())
    {
        if (m_archive)
            m_archive->setChangeTracking(false);
    }
    ~TrackingOff()
    {
        // Puts back the earlier setting instead of switching tracking on, so a caller that had it
        // off keeps it off.
        if (m_archive)
            m_archive->setChangeTracking(m_was);
    }
    // A copy would restore the setting a second time, possibly after somebody else has changed it.
    TrackingOff(const TrackingOff&) = delete;
    TrackingOff& operator=(const TrackingOff&) = delete;

private:
    DataLib* m_archive;
    bool m_was;
};

} // namespace

// The archive is not owned and must outlive the parser. It may be null: readLanguageName() works
// without one, readForms() refuses.
FormsParser::FormsParser(DataLib* archive)
    : Diagnostics(archive ? archive->logFilePath() : DLString()), m_archive(archive)
{
}

FormsParser::~FormsParser() = default;

// Takes effect at the next read, which copies the starts into its working counters. Each read
// begins at these starts again, so a second read into the same archive needs new ones to avoid
// identifiers already taken.
void FormsParser::setCounterStarts(int32_t formCounter, int32_t fieldCounter) noexcept
{
    m_formCounterStart = formCounter;
    m_fieldCounterStart = fieldCounter;
}

int FormsParser::readForms(const void* data, size_t size)
{
    if (!m_archive)
        return reportError(DL_NO_ARCHIVE, kModule, __LINE__);
    // Forms inserted before an error stay in the archive; this call does not take them back.
    const int rc = read(data, size, Mode::Forms);
    if (rc != DL_OK)
        return rc;
    // A well-formed document that brought no form counts as an error too.
    if (m_formsInserted == 0)
        return reportErrorText(DL_PARSE_ERROR, DLString(u"No forms in the forms file"), kModule, __LINE__);
    return DL_OK;
}

DLString FormsParser::readLanguageName(const void* data, size_t size, int* code)
{
    // The result of read() is not used; m_languageRead tells whether the element was reached. The
    // number of errors from before shows whether read() has recorded a reason already, so that a
    // broken document does not also get the message about a missing language.
    const size_t recorded = errors().size();
    read(data, size, Mode::LanguageOnly);
    int rc = DL_OK;
    if (!m_languageRead) {
        rc = DL_PARSE_ERROR;
        if (errors().size() == recorded) // the document was read but holds no language element
            reportErrorText(rc, DLString(u"No language in the forms file"), kModule, __LINE__);
    } else if (m_languageName.isEmpty()) {
        rc = reportErrorText(DL_PARSE_ERROR, DLString(u"Empty language in the forms file"), kModule, __LINE__);
    }
    if (code)
        *code = rc;
    return rc == DL_OK ? m_languageName : DLString();
}

int FormsParser::read(const void* data, size_t size, Mode mode)
{
    // Everything a previous read left behind is reset first, so one parser object can read several
    // times. The results, m_languageName and m_formsInserted, are not part of the cleanup below
    // because the callers look at them after the return.
    m_mode = mode;
    m_formCounter = m_formCounterStart;
    m_fieldCounter = m_fieldCounterStart;
    m_languageName = DLString();
    m_languageRead = false;
    m_formsInserted = 0;
    dropObjects();

    // Releases the stack and the text buffer whatever way the read ends.
    struct Cleanup {
        FormsParser& self;
        ~Cleanup()
        {
            self.dropObjects();
            // Swapping with an empty temporary gives the memory back; clear() would keep the
            // capacity.
            std::vector<int>().swap(self.m_states);
            std::u16string().swap(self.m_text);
        }
    } cleanup{*this};

    // Checked before the parser is created: 4194304 bytes are still accepted, 4194305 are not. The
    // record says DL_TOO_LARGE, while the caller gets DL_PARSE_ERROR as for other failed reads.
    if (size > read_limits::kLargestFormsFile) {
        (void)fail(DL_TOO_LARGE, "Forms file longer than 4194304 bytes", __LINE__);
        return DL_PARSE_ERROR;
    }
    std::unique_ptr<XmlParser> parser = XmlParser::create();
    if (!parser) {
        std::fputs("Error creating parser!\n", stderr);
        return reportErrorText(DL_PARSE_ERROR, DLString(u"Error creating parser!"), kModule, __LINE__);
    }
    try {
        m_states.clear();
        m_states.reserve(kInitialStates);
        m_text.clear();
        m_text.reserve(kInitialText);
    } catch (const std::bad_alloc&) {
        std::fputs("Error creating stateStack in main()\n", stderr);
        return reportErrorText(DL_PARSE_ERROR, DLString(u"Error creating stateStack in main()"), kModule, __LINE__);
    }

    // Tracking stays off until this function returns, whatever way the parse ends, so the many
    // setter calls on new forms and fields run without it.
    TrackingOff tracking(mode == Mode::Forms ? m_archive : nullptr);
    int rc;
    try {
        rc = parser->parse(data, size, *this);
    } catch (...) {
        // An exception that gets past the handlers ends here as a failed read.
        rc = DL_PARSE_ERROR;
    }
    // languageEnd() stops the parser by returning an error code, so with the name in hand the
    // parser's result says nothing about success.
    if (mode == Mode::LanguageOnly && m_languageRead)
        return DL_OK; // stopped on purpose at the language element
    return rc == DL_OK ? DL_OK : DL_PARSE_ERROR;
}

// --- events ---------------------------------------------------------------

int FormsParser::startElement(const DLString& name, const std::vector<XmlAttribute>& attributes)
{
    // The state on top of the stack is that of the enclosing element and decides which names are
    // known here. The same name can so lead to different handlers: nameFont inside form sets the
    // form's label font, inside field it goes to fieldFont().
    try {
        // Tested before the push: with 200000 elements open, the next one is refused.
        if (m_states.size() >= read_limits::kDeepestNesting) {
            (void)fail(DL_TOO_LARGE, "Elements nested deeper than 200000 levels", __LINE__);
            return kStop;
        }
        // Values are measured before a handler copies them into a form or field; one of exactly
        // 33554432 characters still passes.
        for (const XmlAttribute& attribute : attributes) {
            if (static_cast<size_t>(attribute.value.length()) > read_limits::kLongestText) {
                (void)fail(DL_TOO_LARGE, "Text or attribute value longer than 33554432 characters", __LINE__);
                return kStop;
            }
        }
        const int parent = m_states.empty() ? StateNone : m_states.back();
        int state = parent; // an element the table does not know keeps its parent's state
        bool known = true;
        switch (parent) {
        case StateNone:
            known = isName(name, u"data");
            if (known)
                state = StateDocument;
            break;
        case StateDocument:
            if (isName(name, u"language"))
                state = StateLanguage;
            else if (isName(name, u"forms"))
                state = StateForms;
            else
                known = false;
            break;
        case StateForms:
            known = isName(name, u"form");
            if (known)
                state = StateForm;
            break;
        case StateForm:
            if (isName(name, u"background"))
                state = StateFormBackground;
            else if (isName(name, u"nameFont"))
                state = StateFormNameFont;
            else if (isName(name, u"valueFont"))
                state = StateFormValueFont;
            else if (isName(name, u"field"))
                state = StateField;
            else
                known = false;
            break;
        case StateField:
            if (isName(name, u"nameFont"))
                state = StateFieldNameFont;
            else if (isName(name, u"valueFont"))
                state = StateFieldValueFont;
            else if (isName(name, u"properties"))
                state = StateProperties;
            else if (isName(name, u"predefinedValues"))
                state = StatePredefinedValues;
            else
                known = false;
            break;
        case StatePredefinedValues:
            known = isName(name, u"value");
            if (known)
                state = StatePredefinedValue;
            break;
        // The states that end up here, such as a font, properties or a single value, have no child
        // elements in the format.
        default: known = false; break;
        }

        const int rc = known ? runStart(static_cast<State>(state), attributes) : DL_OK;
        // endElement() pops one state for each element, so each start that goes on must push one.
        m_states.push_back(state); // pushed whatever the handler returned
        return rc == DL_OK ? kContinue : kStop;
    } catch (const std::bad_alloc&) {
        outOfMemory(__LINE__);
        return kStop;
    }
}

int FormsParser::endElement(const DLString&)
{
    if (m_states.empty())
        return kContinue;
    // The name of the closing element is not needed: the state pushed at its start tells which
    // handler ends it.
    const State state = static_cast<State>(m_states.back());
    m_states.pop_back();
    int rc;
    try {
        rc = runEnd(state);
    } catch (const std::bad_alloc&) {
        outOfMemory(__LINE__);
        rc = DL_NO_MEMORY;
    }
    // Cleared only after the handler, because languageEnd() and predefinedValueEnd() take their
    // text from this buffer.
    m_text.clear();
    return rc == DL_OK ? kContinue : kStop;
}

int FormsParser::characters(const DLString& text)
{
    try {
        // Text may arrive in several pieces, so the limit applies to the sum. The buffer never
        // exceeds the limit, which keeps the subtraction from wrapping: with 33554430 characters
        // held, a piece of 2 fits and one of 3 stops the read.
        if (static_cast<size_t>(text.length()) > read_limits::kLongestText - m_text.size()) {
            (void)fail(DL_TOO_LARGE, "Text or attribute value longer than 33554432 characters", __LINE__);
            return kStop;
        }
        m_text.append(text.view());
        return kContinue;
    } catch (const std::bad_alloc&) {
        outOfMemory(__LINE__);
        return kStop;
    }
}

void FormsParser::error(const XmlError& error)
{
    if (m_mode == Mode::LanguageOnly && m_languageRead)
        return; // not a failure: the read stopped once it had the name
    try {
        // An aborted parse gets no record here, because a handler that stops the parser over an
        // error has recorded its own reason through fail() or outOfMemory(). Only the position is
        // printed for it.
        if (error.kind != XmlErrorKind::Aborted) {
            const std::string message = error.message.toUtf8();
            std::fprintf(stderr, "Parsing error: %s\n", message.c_str());
            // The parser's memory is bounded by the file's size: a file that
            // needs more is beyond the reader's limits.
            reportErrorText(error.kind == XmlErrorKind::NoMemory ? DL_TOO_LARGE : DL_PARSE_ERROR,
                            DLString::format("Parsing error: %s ErrorLine: %d ErrorColumn: %d", message.c_str(),
                                             error.line, error.column),
                            kModule, __LINE__);
        }
        std::fprintf(stderr, "ErrorLine: %d ErrorColumn: %d\n", error.line, error.column);
    } catch (const std::bad_alloc&) {
        // the read fails anyway; the message is lost
    }
}

void FormsParser::outOfMemory(int line)
{
    // Printed first, since recording the error may need memory itself and fail. That second
    // failure is swallowed, so the catch blocks that call this can go on to return their stop
    // code.
    std::fprintf(stderr, "Out of memory! Line: %d\n", line);
    try {
        reportError(DL_NO_MEMORY, kModule, line);
    } catch (const std::bad_alloc&) {
        // nothing more can be recorded
    }
}

int FormsParser::fail(int code, const char* description, int line)
{
    return reportErrorText(code, DLString::fromUtf8(description), kModule, line);
}

// Gives up the unfinished form together with its current field. Handlers that need either of them
// then answer DL_NO_OBJECT, so nothing half built can reach the archive.
void FormsParser::dropObjects() noexcept
{
    m_field.reset();
    m_form.reset();
}

// --- handlers ---------------------------------------------------------------

int FormsParser::runStart(State state, const std::vector<XmlAttribute>& attributes)
{
    if (m_mode == Mode::LanguageOnly)
        return DL_OK; // the archive is not touched when only the name is wanted
    switch (state) {
    case StateForm: return formStart(attributes);
    case StateFormBackground: return formBackground(attributes);
    case StateFormNameFont: return formFont(attributes, true);
    case StateFormValueFont: return formFont(attributes, false);
    case StateField: return fieldStart(attributes);
    case StateFieldNameFont: return fieldFont(attributes, true);
    case StateFieldValueFont: return fieldFont(attributes, false);
    case StateProperties: return properties(attributes);
    // The other elements carry nothing in their attributes; a value, for one, is handled at its
    // end, when its text is there.
    default: return DL_OK;
    }
}

int FormsParser::runEnd(State state)
{
    // Comes before the mode test because both modes want the language name.
    if (state == StateLanguage)
        return languageEnd();
    if (m_mode == Mode::LanguageOnly)
        return DL_OK;
    switch (state) {
    case StateForm: return formEnd();
    case StateField: return fieldEnd();
    case StatePredefinedValue: return predefinedValueEnd();
    default: return DL_OK;
    }
}

int FormsParser::languageEnd()
{
    m_languageName = DLString(std::u16string_view(m_text));
    if (m_mode == Mode::LanguageOnly) {
        // Set only after the name has been stored, so running out of memory in the line above is
        // not taken for a successful read. In Forms mode the flag stays false and reading goes on.
        m_languageRead = true;
        return DL_PARSE_ERROR; // stop here: the caller has what it asked for
    }
    return DL_OK;
}

int FormsParser::formStart(const std::vector<XmlAttribute>& attributes)
{
    if (attributes.empty())
        return fail(DL_MISSING_ATTRIBUTES, "No attributes for Form", __LINE__);
    m_field.reset();
    m_form.reset();
    // Built in a local pointer and moved to m_form only when name and identifier are set, so each
    // early return destroys the incomplete form. Attributes with other names are passed over.
    auto form = std::make_unique<Form>(m_archive);
    bool named = false;
    for (const XmlAttribute& attribute : attributes) {
        if (sameNoCase(attribute.name, u"name")) {
            const int rc = form->setName(attribute.value);
            if (rc != DL_OK)
                return fail(rc, "Parsing Form.name", __LINE__);
            named = true;
        } else if (sameNoCase(attribute.name, u"icon")) {
            const int rc = form->setIcon(number(attribute.value));
            if (rc != DL_OK)
                return fail(rc, "Parsing Form.icon", __LINE__);
        }
    }
    // A form without a name could be saved but not read back.
    if (!named)
        return fail(DL_EMPTY_NAME, "Parsing Form.name", __LINE__);
    // A number is used up only after the attributes were accepted. The counter moves first and is
    // then assigned, so the first form gets the start plus one step.
    if (!advance(m_formCounter, kFirstFormId, kLastFormId))
        return fail(DL_BAD_ID, "Error setting simple form ID", __LINE__);
    const int rc = form->setId(m_formCounter);
    if (rc != DL_OK)
        return fail(rc, "Error setting simple form ID", __LINE__);
    m_form = std::move(form);
    return DL_OK;
}

int FormsParser::formBackground(const std::vector<XmlAttribute>& attributes)
{
    if (!m_form)
        return fail(DL_NO_OBJECT, "Form", __LINE__);
    if (attributes.empty())
        return fail(DL_MISSING_ATTRIBUTES, "No attributes 2 for Form", __LINE__);
    for (const XmlAttribute& attribute : attributes) {
        int rc = DL_OK;
        // Each branch that can change rc also sets the text, so fail() never gets a null
        // description; an unknown attribute leaves rc at DL_OK.
        const char* description = nullptr;
        if (sameNoCase(attribute.name, u"color")) {
            rc = m_form->setBackgroundColour(number(attribute.value));
            description = "Parsing Form.color";
        } else if (sameNoCase(attribute.name, u"image")) {
            rc = m_form->setPicture(number(attribute.value));
            description = "Parsing Form.image";
        } else if (sameNoCase(attribute.name, u"placement")) {
            rc = m_form->setPlacement(number(attribute.value));
            description = "Parsing Form.placement";
        } else if (sameNoCase(attribute.name, u"sound")) {
            rc = m_form->setSound(number(attribute.value));
            description = "Parsing Form.sound";
        }
        if (rc != DL_OK) {
            // Without this the form would still be held in m_form after the failure.
            dropObjects();
            return fail(rc, description, __LINE__);
        }
    }
    return DL_OK;
}

int FormsParser::formFont(const std::vector<XmlAttribute>& attributes, bool labelFont)
{
    if (!m_form)
        return fail(DL_NO_OBJECT, "Form", __LINE__);
    if (attributes.empty())
        return fail(DL_MISSING_ATTRIBUTES, "No attributes 2 for Form", __LINE__);
    // Attributes not given keep the form's current values.
    FontSpec font = labelFont ? m_form->labelFont() : m_form->valueFont();
    for (const XmlAttribute& attribute : attributes) {
        if (sameNoCase(attribute.name, u"name"))
            font.face = attribute.value;
        else if (sameNoCase(attribute.name, u"size"))
            font.size = number(attribute.value);
        else if (sameNoCase(attribute.name, u"color"))
            font.colour = number(attribute.value);
        else if (sameNoCase(attribute.name, u"effect"))
            font.effect = number(attribute.value);
    }
    // The font is changed as a copy and stored whole. On a new form, a valueFont with only size 14
    // gives Arial, 14, colour 65280 and effect 1.
    const int rc = labelFont ? m_form->setLabelFont(font) : m_form->setValueFont(font);
    if (rc != DL_OK) {
        dropObjects();
        return fail(rc, labelFont ? "Parsing Form.nameFont" : "Parsing Form.valueFont", __LINE__);
    }
    return DL_OK;
}

int FormsParser::fieldStart(const std::vector<XmlAttribute>& attributes)
{
    if (!m_form)
        return fail(DL_NO_OBJECT, "Form", __LINE__);
    if (attributes.empty())
        return fail(DL_MISSING_ATTRIBUTES, "No attributes for Form field", __LINE__);
    m_field.reset();
    // Made the same way as a form, in a local pointer until it is complete. A field that fails
    // takes the whole form with it, since dropObjects() releases both.
    auto field = std::make_unique<Field>(m_archive);
    bool named = false;
    for (const XmlAttribute& attribute : attributes) {
        int rc = DL_OK;
        const char* description = nullptr;
        if (sameNoCase(attribute.name, u"name")) {
            rc = field->setName(attribute.value);
            description = "Parsing Form.name";
            named = true;
        } else if (sameNoCase(attribute.name, u"type")) {
            const int32_t type = typeOfName(attribute.value);
            if (type != 0)
                rc = field->setType(type);
            description = "Parsing Simple Form.type";
        }
        if (rc != DL_OK) {
            dropObjects();
            return fail(rc, description, __LINE__);
        }
    }
    if (!named) {
        dropObjects();
        return fail(DL_EMPTY_NAME, "Parsing Form.name", __LINE__);
    }
    // The field counter runs on from form to form within one read. With a step of 1 and a start of
    // 399999999, a form with two fields and one with a single field get 400000000 to 400000002.
    if (!advance(m_fieldCounter, kFirstFieldId, kLastFieldId)) {
        dropObjects();
        return fail(DL_BAD_ID, "Error setting simple field ID", __LINE__);
    }
    const int rc = field->setId(m_fieldCounter);
    if (rc != DL_OK) {
        dropObjects();
        return fail(rc, "Error setting simple field ID", __LINE__);
    }
    m_field = std::move(field);
    return DL_OK;
}

int FormsParser::fieldFont(const std::vector<XmlAttribute>& attributes, bool nameFont)
{
    // The element's place and the presence of attributes are still checked, so an empty font
    // element inside a field stops the read although its values would not be used.
    if (!m_form)
        return fail(DL_NO_OBJECT, "Form", __LINE__);
    if (attributes.empty())
        return fail(DL_MISSING_ATTRIBUTES,
                    nameFont ? "No attributes for Form.Field.nameFont" : "No attributes for Form.Field.valueFont",
                    __LINE__);
    return DL_OK; // fields have no fonts of their own
}

int FormsParser::properties(const std::vector<XmlAttribute>& attributes)
{
    if (!m_form)
        return fail(DL_NO_OBJECT, "Form", __LINE__);
    if (!m_field)
        return fail(DL_NO_OBJECT, "Field", __LINE__);
    // The type was settled by fieldStart() and decides which attributes count. One that belongs to
    // another type, such as allowInsert on a text box, is passed over without an error.
    const int32_t type = m_field->type();
    if (attributes.empty()) {
        // Check boxes and images have no attribute in the list below, so an empty element is
        // complete for them.
        if (type == FIELD_CHECKBOX || type == FIELD_IMAGE)
            return DL_OK;
        return fail(DL_MISSING_ATTRIBUTES, "No attributes for Form.Field.properties", __LINE__);
    }
    for (const XmlAttribute& attribute : attributes) {
        const DLString& name = attribute.name;
        const DLString& value = attribute.value;
        int rc = DL_OK;
        const char* description = nullptr;
        if ((type == FIELD_TEXTBOX || type == FIELD_PASSWORD) && sameNoCase(name, u"lines")) {
            // A single lines value sets both counts: 3 gives three lines to edit and three to
            // show. Attributes are applied in their order, so on a text box a linesShow that comes
            // later replaces the second count.
            rc = m_field->setLinesEdit(number(value));
            if (rc == DL_OK)
                rc = m_field->setLinesShow(number(value));
            description = "Parsing form.fields.field.properties.lines";
        } else if (type == FIELD_TEXTBOX && sameNoCase(name, u"linesEdit")) {
            rc = m_field->setLinesEdit(number(value));
            description = "Parsing form.fields.field.properties.linesEdit";
        } else if (type == FIELD_TEXTBOX && sameNoCase(name, u"linesShow")) {
            rc = m_field->setLinesShow(number(value));
            description = "Parsing form.fields.field.properties.linesShow";
        } else if (type == FIELD_PASSWORD && sameNoCase(name, u"hidingChar")) {
            rc = m_field->setHidingChar(value);
            description = "Parsing form.fields.field.properties.hidingChar";
        } else if (type == FIELD_COMBOBOX && sameNoCase(name, u"allowInsert")) {
            // Only the number 1 switches this on; 0 and 2 both leave it off.
            rc = m_field->setAllowInsert(number(value) == 1);
            description = "Parsing form.fields.field.properties.allowInsert";
        } else if (type == FIELD_RADIOBUTTON && sameNoCase(name, u"putInNewLine")) {
            rc = m_field->setPutInNewLine(number(value) == 1);
            description = "Parsing form.fields.field.properties.putInNewLine";
        }
        if (rc != DL_OK) {
            dropObjects();
            return fail(rc, description, __LINE__);
        }
    }
    return DL_OK;
}

int FormsParser::predefinedValueEnd()
{
    if (!m_form || !m_field)
        return fail(DL_NO_OBJECT, "Field", __LINE__);
    // Values are added in document order, each at its own end tag.
    const int rc = m_field->addPredefinedValue(DLString(std::u16string_view(m_text)));
    if (rc != DL_OK) {
        dropObjects();
        return fail(rc, "Parsing form.fields.field.properties.predefinedValues", __LINE__);
    }
    return DL_OK;
}

int FormsParser::fieldEnd()
{
    if (!m_form)
        return fail(DL_NO_OBJECT, "Form", __LINE__);
    if (!m_field)
        return fail(DL_NO_OBJECT, "Field", __LINE__);
    // Done at the end tag, when properties and predefined values are in place. The move empties
    // m_field, so properties met before the next field are refused. appendField() checks nothing;
    // duplicate identifiers are looked for in formEnd().
    m_form->appendField(std::move(m_field));
    return DL_OK;
}

int FormsParser::formEnd()
{
    if (!m_form)
        return fail(DL_NO_OBJECT, "Form", __LINE__);
    m_field.reset();
    // The numbering is this read's own: a field identifier the archive
    // already uses (a second read into the same archive) must not be doubled.
    for (const auto& field : m_form->fields()) {
        // Tested for all fields before the insertion, so a clash leaves the archive without any
        // part of this form. It happens, for example, when a second read starts from the same
        // field counter.
        if (m_archive->objectExists(KIND_FIELD, field->id()) || m_archive->formById(field->id())) {
            dropObjects();
            return fail(DL_ID_USED, "Inserting form failed", __LINE__);
        }
    }
    const int rc = m_archive->insertObject(m_form);
    if (rc != DL_OK) {
        dropObjects();
        return fail(rc, "Inserting form failed", __LINE__);
    }
    // Counts only forms the archive accepted; readForms() reports an error when it is still 0 at
    // the end.
    ++m_formsInserted;
    return DL_OK;
}
