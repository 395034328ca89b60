/*
 * Turns XML events into archive objects. The bytes go to a parser that calls back startElement,
 * characters and endElement, and a stack of states tells each event where it stands. Start
 * handlers build an object from attributes; end handlers add the collected text and pass the
 * object to the archive. A document inserts new objects, while a fragment fills in one existing
 * item. Handlers share the half-built objects and the text buffer, and a failed handler records
 * its error and returns kStop.
 */
#include "Common/DataLib/XmlDataParser.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "Common/DataLib/AttachedFile.h"
#include "Common/DataLib/Category.h"
#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/ErrorCode.h"
#include "Common/DataLib/Field.h"
#include "Common/DataLib/FieldValue.h"
#include "Common/DataLib/FontSpec.h"
#include "Common/DataLib/Form.h"
#include "Common/DataLib/Item.h"
#include "Common/DataLib/ReadLimits.h"
#include "Common/DataLib/SecureWipe.h"
#include "Common/DataLib/XmlNumber.h"
#include "Common/DataLib/XmlParser.h"

namespace {

constexpr const char* kModule = "Common\\DataLib\\XmlDataParser";

// The state of an open element. The state of a new element follows from its
// parent's state and its name (XmlDataParser::nextState); an element the
// vocabulary does not know at that place gets STATE_NONE, so that its children
// are matched as if they stood at the top of the document.
enum State : int {
    // Zero also serves as the parent state when the stack is empty, so the root element and the
    // children of an unknown element go through the same branch of nextState.
    STATE_NONE = 0,
    STATE_DOCUMENT = 1,
    STATE_CATEGORIES = 2,
    STATE_CATEGORY = 3,
    STATE_ITEMS = 4,
    STATE_ITEM = 5,
    STATE_ITEM_BACKGROUND = 6,
    STATE_ITEM_FIELDS = 7,
    STATE_ITEM_FIELD = 8,
    STATE_FORMS = 9,
    STATE_FORM = 10,
    STATE_FORM_BACKGROUND = 11,
    STATE_FORM_FIELDS = 13,
    STATE_FORM_FIELD = 14,
    STATE_FORM_FIELD_NAME_FONT = 15,
    STATE_FORM_FIELD_VALUE_FONT = 16,
    STATE_PROPERTIES = 17,
    STATE_PREDEFINED_VALUES = 18,
    STATE_PREDEFINED_VALUE = 19,
    STATE_FILES = 20,
    STATE_FILE_RECORD = 21,
    STATE_FORM_NAME_FONT = 22,
    STATE_FORM_VALUE_FONT = 23,
    STATE_ITEM_NAME_FONT = 24,
    STATE_ITEM_VALUE_FONT = 25,
    STATE_ITEM_FILES = 26,
    STATE_ITEM_FILE_REFERENCE = 27,
    STATE_SPECIAL = 28,
    STATE_ITEM_DATA = 30,
};

// These are starting sizes, and both buffers grow with the document. Reserving them before the
// parse lets an early shortage of memory show up with its own message.
constexpr size_t kInitialStackRoom = 8;
constexpr size_t kInitialTextRoom = 256;

// The descriptions of the limits (ReadLimits.h).
constexpr const char* kTooDeep = "Elements nested deeper than 200000 levels";
// The number is written out in the text, so the build stops if the limit changes and the text does
// not.
static_assert(read_limits::kDeepestNesting == 200000);

DLString tooLong(uint64_t limit)
{
    return DLString::format("Text or attribute value longer than %llu characters",
                            static_cast<unsigned long long>(limit));
}

// The states whose elements build a record that stays in memory.
bool buildsRecord(int state)
{
    // Attached-file records are left out because onFileRecordStart checks them against a limit of
    // their own.
    switch (state) {
    case STATE_CATEGORY:
    case STATE_ITEM:
    case STATE_ITEM_FIELD:
    case STATE_FORM:
    case STATE_FORM_FIELD:
    case STATE_PREDEFINED_VALUE: return true;
    default: return false;
    }
}
// takeText casts the buffer's size to int, so the constant has to stay below that range.
static_assert(read_limits::kLongestScaledText < INT32_MAX); // texts are handed on as DLString

// Element names are compared as written.
bool elementIs(const DLString& name, std::u16string_view expected)
{
    // Case counts here, unlike in attributeIs: an element Item is unknown where item is expected.
    return name.view() == expected;
}

// Attribute names are compared without regard to case; the vocabulary's
// names are ASCII, so ASCII case folding is all that is needed.
bool attributeIs(const DLString& name, std::string_view expected)
{
    // Equal lengths are settled first, so the index below stays inside both texts.
    if (name.length() != static_cast<int>(expected.size()))
        return false;
    for (int i = 0; i < name.length(); ++i) {
        char16_t c = name.at(i);
        // Both sides are folded, so ITEMID in the file matches itemID here, as both become itemid.
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
        char e = expected[static_cast<size_t>(i)];
        if (e >= 'A' && e <= 'Z')
            e = static_cast<char>(e - 'A' + 'a');
        // The cast keeps a char from being sign-extended before it is compared with a 16-bit unit.
        if (c != static_cast<unsigned char>(e))
            return false;
    }
    return true;
}

// Decimal in the manner of atoi: leading white space, optional sign, digits
// up to the first non-digit; no digits give 0.
int32_t number(const XmlAttribute& attribute)
{
    return xmlAttributeNumber(attribute.value);
}

// The text as UTF-8 bytes followed by one zero byte.
ByteBuffer terminatedBytes(const DLString& text)
{
    std::string bytes = text.toUtf8();
    ByteBuffer buffer(bytes.begin(), bytes.end());
    buffer.push_back(0);
    // The temporary holds the same text as the buffer, so it is overwritten before its memory goes
    // back.
    secureWipe(bytes.data(), bytes.size());
    return buffer;
}

// Empty text gives true. onItemEnd depends on that: an item whose content stood in a data element
// may have no text left at its end tag, and must keep the content already filled in.
template <typename Text> bool onlyWhiteSpace(const Text& text)
{
    for (const char16_t c : text) {
        if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n')
            return false;
    }
    return true;
}

// Attributes with other names are passed over, and missing ones leave what a new FontSpec holds. A
// malformed number is no error: a size of 12pt is read as 12.
FontSpec readFont(const std::vector<XmlAttribute>& attributes)
{
    FontSpec font;
    for (const XmlAttribute& a : attributes) {
        if (attributeIs(a.name, "name"))
            font.face = a.value;
        else if (attributeIs(a.name, "size"))
            font.size = number(a);
        else if (attributeIs(a.name, "color"))
            font.colour = number(a);
        else if (attributeIs(a.name, "effect"))
            font.effect = number(a);
    }
    return font;
}

// Switches the archive's change tracking off for the lifetime of the guard
// and restores the previous setting.
class TrackingOff {
public:
    // The old setting is read before it is switched off, so guards can be nested: an inner one
    // puts back off, the outer one what was there first.
    explicit TrackingOff(DataLib& archive) : m_archive(archive), m_previous(archive.changeTracking())
    {
        m_archive.setChangeTracking(false);
    }
    ~TrackingOff() { m_archive.setChangeTracking(m_previous); }
    // A copy would restore the setting a second time, possibly after someone else had changed it.
    TrackingOff(const TrackingOff&) = delete;
    TrackingOff& operator=(const TrackingOff&) = delete;

private:
    DataLib& m_archive;
    bool m_previous;
};

} // namespace

XmlDataParser::XmlDataParser(DataLib& archive) : Diagnostics(archive.logFilePath()), m_archive(archive)
{
}

XmlDataParser::~XmlDataParser()
{
    clearText();
}

// The mode has to be set before read, because reset leaves it and the target item untouched.
int XmlDataParser::readDocument(const void* data, size_t size)
{
    m_mode = MODE_DOCUMENT;
    m_unlockedItem = nullptr;
    return read(data, size);
}

int XmlDataParser::readDocument(const ByteBuffer& document)
{
    return readDocument(document.data(), document.size());
}

// The item is borrowed, not owned, and must outlive the call: handlers append file identifiers to
// it and copy its identity. Null is accepted here but refused at the item's start tag with
// DL_NO_OBJECT.
int XmlDataParser::readItemFragment(const void* data, size_t size, Item* unlockedItem)
{
    m_mode = MODE_ITEM_FRAGMENT;
    m_unlockedItem = unlockedItem;
    return read(data, size);
}

int XmlDataParser::readItemFragment(const ByteBuffer& fragment, Item* unlockedItem)
{
    return readItemFragment(fragment.data(), fragment.size(), unlockedItem);
}

// read returns DL_PARSE_ERROR for a limit as for bad XML, so callers who need the difference ask
// here. The answer comes from the recorded errors, not from a flag of its own.
bool XmlDataParser::stoppedAtLimit() const noexcept
{
    for (const ErrorRecord& record : errors()) {
        if (record.code == DL_TOO_LARGE)
            return true;
    }
    return false;
}

// Runs at the start of each read and again after the parse. Objects still held at that point were
// not handed to the archive, and dropping their pointers destroys them.
void XmlDataParser::reset()
{
    clearText();
    m_stateStack.clear();
    m_currentItem.reset();
    m_currentValue.reset();
    m_currentForm.reset();
    m_currentField.reset();
    m_currentFile.reset();
    m_pendingFileIds.clear();
    m_handlerFailed = false;
    m_recordCount = 0;
}

// Objects inserted before a failure stay in the archive: nothing here takes them out again, so a
// caller has to expect a partly filled archive after an error.
int XmlDataParser::read(const void* data, size_t size)
{
    reset();
    int result = DL_PARSE_ERROR;
    try {
        // A fragment has a fixed limit, while a document's comes from m_limits. The size is
        // checked before the parser is created, so an oversized input costs no parsing.
        const uint64_t largest =
            m_mode == MODE_ITEM_FRAGMENT ? uint64_t(read_limits::kLargestFragment) : m_limits.document;
        if (size > largest) {
            reportErrorText(DL_TOO_LARGE,
                            DLString::format(m_mode == MODE_ITEM_FRAGMENT ? "Item content longer than %llu bytes"
                                                                          : "Document longer than %llu bytes",
                                             static_cast<unsigned long long>(largest)),
                            kModule, __LINE__);
            return DL_PARSE_ERROR;
        }
        std::unique_ptr<XmlParser> parser = XmlParser::create();
        if (!parser) {
            std::fprintf(stderr, "Error creating parser!\n");
            return reportErrorText(DL_PARSE_ERROR, DLString(u"Error creating parser!"), kModule, __LINE__);
        }
        // This inner try gives the first allocations a message of their own; the outer one would
        // report plain lack of memory.
        try {
            m_stateStack.reserve(kInitialStackRoom);
            m_text.reserve(kInitialTextRoom);
        } catch (const std::bad_alloc&) {
            std::fprintf(stderr, "Error creating stateStack in main()\n");
            return reportErrorText(DL_PARSE_ERROR, DLString(u"Error creating stateStack in main()"), kModule, __LINE__);
        }
        // The guard stands inside the try block, so the archive's tracking is back as it was
        // before the catch block below runs.
        TrackingOff tracking(m_archive);
        // A null pointer is parsed as an empty text whatever the size says. The parser's own code
        // is folded into DL_PARSE_ERROR; the details are in the recorded errors.
        result = parser->parse(data ? data : "", data ? size : 0, *this) == DL_OK ? DL_OK : DL_PARSE_ERROR;
    } catch (...) {
        // Nothing leaves the library: a failure inside a handler (lack of
        // memory is the only one expected) ends the read.
        std::fprintf(stderr, "Out of memory! Line: %d\n", __LINE__);
        // Recording the error needs memory too, so a second failure is swallowed rather than let
        // out.
        try {
            reportErrorText(DL_PARSE_ERROR, DLString(u"Out of memory"), kModule, __LINE__);
        } catch (...) {
        }
        result = DL_PARSE_ERROR;
    }
    // The stack and the text are released; what was not inserted goes.
    reset();
    // clear keeps a vector's capacity, and swapping with an empty one frees it. reset has to come
    // first, since it wipes the characters while their size is still known.
    std::vector<int>().swap(m_stateStack);
    decltype(m_text)().swap(m_text);
    return result;
}

// --- parser events -------------------------------------------------------------

int XmlDataParser::startElement(const DLString& name, const std::vector<XmlAttribute>& attributes)
{
    try {
        // The parent's state is looked up before this element is pushed; the root has none and
        // counts as STATE_NONE.
        const int parent = m_stateStack.empty() ? STATE_NONE : m_stateStack.back();
        if (m_stateStack.size() >= read_limits::kDeepestNesting)
            return fail(DL_TOO_LARGE, kTooDeep, __LINE__);
        // Values are checked before the element's state is known, so an over-long one in an
        // element the vocabulary ignores stops the read as well.
        for (const XmlAttribute& attribute : attributes) {
            if (static_cast<uint64_t>(attribute.value.length()) > m_limits.text)
                return failText(DL_TOO_LARGE, tooLong(m_limits.text), __LINE__);
        }
        const int state = nextState(parent, name);
        // The count goes up only for states that build a record, as the second condition is
        // skipped for the rest. With a limit of 100 the hundredth record passes and the next one
        // stops the read.
        if (buildsRecord(state) && ++m_recordCount > m_limits.records)
            return failText(
                DL_TOO_LARGE,
                DLString::format("More than %llu records", static_cast<unsigned long long>(m_limits.records)),
                __LINE__);
        const int rc = runStartHandler(state, attributes);
        // The element is open whatever its handler said.
        m_stateStack.push_back(state);
        return rc;
    } catch (const std::bad_alloc&) {
        return outOfMemory(__LINE__);
    }
}

int XmlDataParser::endElement(const DLString&)
{
    // An end without an open element is ignored, because back and pop_back on an empty vector are
    // undefined.
    if (m_stateStack.empty())
        return kContinue;
    // The state is taken off before the handler runs, so the stack matches the open elements even
    // when the handler fails or throws.
    const int state = m_stateStack.back();
    m_stateStack.pop_back();
    int rc = kContinue;
    try {
        rc = runEndHandler(state);
    } catch (const std::bad_alloc&) {
        rc = outOfMemory(__LINE__);
    }
    // Text goes to the element that ends next; what is left belongs to none.
    clearText();
    return rc;
}

int XmlDataParser::characters(const DLString& text)
{
    try {
        const std::u16string_view piece = text.view();
        // The room left is compared rather than the sum, so the test cannot overflow: with a limit
        // of 10 and 8 characters held, a piece of 3 exceeds the remaining 2. The first condition
        // keeps the subtraction from going below zero.
        if (m_text.size() > m_limits.text || piece.size() > m_limits.text - m_text.size())
            return failText(DL_TOO_LARGE, tooLong(m_limits.text), __LINE__);
        m_text.insert(m_text.end(), piece.begin(), piece.end());
        return kContinue;
    } catch (const std::bad_alloc&) {
        return outOfMemory(__LINE__);
    }
}

void XmlDataParser::error(const XmlError& error)
{
    if (error.kind != XmlErrorKind::Aborted) {
        const std::string message = error.message.toUtf8();
        std::fprintf(stderr, "Parsing error: %s\n", message.c_str());
    }
    std::fprintf(stderr, "ErrorLine: %d ErrorColumn: %d\n", error.line, error.column);
    // A handler that stopped the parse has recorded its own failure.
    if (!m_handlerFailed && error.kind != XmlErrorKind::Aborted) {
        DLString description = DLString::format("Parsing error: %s (line %d, column %d)",
                                                error.message.toUtf8().c_str(), error.line, error.column);
        // The parser's memory is bounded by the document's size: a document
        // that needs more is beyond the reader's limits.
        reportErrorText(error.kind == XmlErrorKind::NoMemory ? DL_TOO_LARGE : DL_PARSE_ERROR, description, kModule,
                        __LINE__);
    }
}

// --- states ------------------------------------------------------------------

int XmlDataParser::nextState(int parent, const DLString& name) const
{
    // The same name means different things by place: field below an item's fields gives
    // STATE_ITEM_FIELD, below a form's fields STATE_FORM_FIELD. A name that does not fit its
    // parent leaves the switch by break and ends at STATE_NONE.
    switch (parent) {
    case STATE_NONE:
        if (elementIs(name, u"data"))
            return STATE_DOCUMENT;
        // A fragment has the item itself as its root; in a document a bare item at the top is
        // unknown.
        if (m_mode == MODE_ITEM_FRAGMENT && elementIs(name, u"item"))
            return STATE_ITEM;
        break;
    case STATE_DOCUMENT:
        if (elementIs(name, u"special"))
            return STATE_SPECIAL;
        if (elementIs(name, u"forms"))
            return STATE_FORMS;
        if (elementIs(name, u"categories"))
            return STATE_CATEGORIES;
        if (elementIs(name, u"items"))
            return STATE_ITEMS;
        if (elementIs(name, u"files"))
            return STATE_FILES;
        break;
    case STATE_FORMS:
        if (elementIs(name, u"form"))
            return STATE_FORM;
        break;
    case STATE_FORM:
        if (elementIs(name, u"background"))
            return STATE_FORM_BACKGROUND;
        if (elementIs(name, u"nameFont"))
            return STATE_FORM_NAME_FONT;
        if (elementIs(name, u"valueFont"))
            return STATE_FORM_VALUE_FONT;
        if (elementIs(name, u"fields"))
            return STATE_FORM_FIELDS;
        break;
    case STATE_FORM_FIELDS:
        if (elementIs(name, u"field"))
            return STATE_FORM_FIELD;
        break;
    case STATE_FORM_FIELD:
        if (elementIs(name, u"nameFont"))
            return STATE_FORM_FIELD_NAME_FONT;
        if (elementIs(name, u"valueFont"))
            return STATE_FORM_FIELD_VALUE_FONT;
        if (elementIs(name, u"properties"))
            return STATE_PROPERTIES;
        break;
    case STATE_PROPERTIES:
        if (elementIs(name, u"predefinedValues"))
            return STATE_PREDEFINED_VALUES;
        break;
    case STATE_PREDEFINED_VALUES:
        if (elementIs(name, u"value"))
            return STATE_PREDEFINED_VALUE;
        break;
    case STATE_CATEGORIES:
        if (elementIs(name, u"category"))
            return STATE_CATEGORY;
        break;
    case STATE_ITEMS:
        if (elementIs(name, u"item"))
            return STATE_ITEM;
        break;
    case STATE_ITEM:
        if (elementIs(name, u"nameFont"))
            return STATE_ITEM_NAME_FONT;
        if (elementIs(name, u"valueFont"))
            return STATE_ITEM_VALUE_FONT;
        if (elementIs(name, u"background"))
            return STATE_ITEM_BACKGROUND;
        if (elementIs(name, u"fields"))
            return STATE_ITEM_FIELDS;
        if (elementIs(name, u"files"))
            return STATE_ITEM_FILES;
        // Here data holds the item's encrypted text; at the top of the tree the same name is the
        // whole document.
        if (elementIs(name, u"data"))
            return STATE_ITEM_DATA;
        break;
    case STATE_ITEM_FIELDS:
        if (elementIs(name, u"field"))
            return STATE_ITEM_FIELD;
        break;
    // A file element inside another one is taken as a further reference, so nested references are
    // collected like neighbouring ones.
    case STATE_ITEM_FILES:
    case STATE_ITEM_FILE_REFERENCE:
        if (elementIs(name, u"file"))
            return STATE_ITEM_FILE_REFERENCE;
        break;
    case STATE_FILES:
        if (elementIs(name, u"file"))
            return STATE_FILE_RECORD;
        break;
    default: break;
    }
    return STATE_NONE;
}

int XmlDataParser::runStartHandler(int state, const std::vector<XmlAttribute>& attributes)
{
    // States that just group others, such as STATE_ITEMS, have no handler and simply continue.
    // Elements that consist of text, such as STATE_PREDEFINED_VALUE and STATE_ITEM_DATA, wait for
    // their end tag.
    switch (state) {
    case STATE_SPECIAL: return onSpecial(attributes);
    case STATE_CATEGORY: return onCategory(attributes);
    case STATE_ITEM: return onItemStart(attributes);
    case STATE_ITEM_NAME_FONT:
    case STATE_ITEM_VALUE_FONT: return onItemFont(state, attributes);
    case STATE_ITEM_BACKGROUND: return onItemBackground(attributes);
    case STATE_ITEM_FIELD: return onItemFieldStart(attributes);
    case STATE_ITEM_FILE_REFERENCE: return onFileReference(attributes);
    case STATE_FORM: return onFormStart(attributes);
    case STATE_FORM_BACKGROUND: return onFormBackground(attributes);
    case STATE_FORM_NAME_FONT:
    case STATE_FORM_VALUE_FONT: return onFormFont(state, attributes);
    case STATE_FORM_FIELD: return onFormFieldStart(attributes);
    case STATE_FORM_FIELD_NAME_FONT:
    case STATE_FORM_FIELD_VALUE_FONT: return onFormFieldFont(state, attributes);
    case STATE_PROPERTIES: return onProperties(attributes);
    case STATE_FILE_RECORD: return onFileRecordStart(attributes);
    default: return kContinue;
    }
}

int XmlDataParser::runEndHandler(int state)
{
    // Categories, fonts and backgrounds are missing because attributes carry everything read from
    // them, so their start handlers finish the work.
    switch (state) {
    case STATE_ITEM: return onItemEnd();
    case STATE_ITEM_FIELD: return onItemFieldEnd();
    case STATE_ITEM_FILES: return onItemFilesEnd();
    case STATE_ITEM_DATA: return onItemDataEnd();
    case STATE_FORM: return onFormEnd();
    case STATE_FORM_FIELD: return onFormFieldEnd();
    case STATE_PREDEFINED_VALUE: return onPredefinedValueEnd();
    case STATE_FILE_RECORD: return onFileRecordEnd();
    default: return kContinue;
    }
}

DLString XmlDataParser::takeText()
{
    // Copies the text and leaves the buffer as it is; endElement wipes it once the end handler has
    // returned.
    return DLString(m_text.data(), static_cast<int>(m_text.size()));
}

void XmlDataParser::clearText() noexcept
{
    // The wipe comes before clear, which sets the size to zero and leaves the characters in
    // memory. The size is in bytes, two for each UTF-16 unit.
    if (!m_text.empty())
        secureWipe(m_text.data(), m_text.size() * sizeof(char16_t));
    m_text.clear();
}

// --- failures ------------------------------------------------------------------

int XmlDataParser::fail(int code, const char* description, int line)
{
    // The flag is set before the report, so error adds no second record when the parser announces
    // the stop.
    m_handlerFailed = true;
    reportErrorText(code, DLString::fromUtf8(description), kModule, line);
    return kStop;
}

int XmlDataParser::failText(int code, const DLString& description, int line)
{
    m_handlerFailed = true;
    reportErrorText(code, description, kModule, line);
    return kStop;
}

int XmlDataParser::failForm(int code, const char* description, int line)
{
    // Drops the half-built form together with its open field, so later code finds no form to
    // insert.
    m_currentField.reset();
    m_currentForm.reset();
    return fail(code, description, line);
}

int XmlDataParser::outOfMemory(int line)
{
    // Lack of memory is recorded as DL_PARSE_ERROR, not as a limit, so stoppedAtLimit does not
    // count it.
    std::fprintf(stderr, "Out of memory! Line: %d\n", line);
    m_handlerFailed = true;
    reportErrorText(DL_PARSE_ERROR, DLString(u"Out of memory"), kModule, line);
    return kStop;
}

// --- the password check record and categories ------------------------------------

int XmlDataParser::onSpecial(const std::vector<XmlAttribute>& attributes)
{
    if (attributes.empty())
        return fail(DL_MISSING_ATTRIBUTES, "No attributes for Special", __LINE__);
    for (const XmlAttribute& a : attributes) {
        // An empty value is skipped, so it does not replace a check record already set.
        if (attributeIs(a.name, "pcr") && !a.value.isEmpty())
            m_archive.setCheckRecord(terminatedBytes(a.value));
    }
    return kContinue;
}

int XmlDataParser::onCategory(const std::vector<XmlAttribute>& attributes)
{
    if (attributes.empty())
        return fail(DL_MISSING_ATTRIBUTES, "No attributes for Category", __LINE__);
    // The pointer is local because a category is complete with its attributes: it is filled and
    // inserted within this one call, and no end handler follows.
    auto category = std::make_unique<Category>(&m_archive);
    for (const XmlAttribute& a : attributes) {
        // An attribute that matches nothing leaves rc at DL_OK and is ignored. Each branch that
        // sets rc also sets what, so the failure below has a description.
        int rc = DL_OK;
        const char* what = nullptr;
        if (attributeIs(a.name, "id")) {
            rc = category->setId(number(a));
            what = "Parsing Category.ID";
        } else if (attributeIs(a.name, "name")) {
            rc = category->setName(a.value);
            what = "Parsing Category.name";
        } else if (attributeIs(a.name, "icon")) {
            rc = category->setIcon(number(a));
            what = "Parsing Category.icon";
        } else if (attributeIs(a.name, "parentCategory")) {
            rc = category->setParent(number(a));
            what = "Parsing Category.parentCategory";
        } else if (attributeIs(a.name, "defaultForm")) {
            rc = category->setDefaultForm(number(a));
            what = "Parsing Category.defaultForm";
        } else if (attributeIs(a.name, "encrypted")) {
            rc = category->setProtection(number(a), false);
            what = "Parsing Category.encrypted";
        } else if (attributeIs(a.name, "dateCreated")) {
            category->setDateCreated(number(a));
        } else if (attributeIs(a.name, "dateLastModified")) {
            category->setDateLastModified(number(a));
        }
        if (rc != DL_OK)
            return fail(rc, what, __LINE__); // the category goes with its pointer
    }
    const int rc = m_archive.insertCategoryUnchecked(category);
    if (rc != DL_OK)
        return fail(rc, "Inserting category failed", __LINE__);
    return kContinue;
}

// --- items ---------------------------------------------------------------------

int XmlDataParser::onItemStart(const std::vector<XmlAttribute>& attributes)
{
    m_pendingFileIds.clear();
    // Missing attributes are an error in a document only, because the root of a fragment is
    // written without them.
    if (m_mode == MODE_DOCUMENT && attributes.empty())
        return fail(DL_MISSING_ATTRIBUTES, "No attributes for Item", __LINE__);
    auto item = std::make_unique<Item>(&m_archive);
    if (m_mode == MODE_ITEM_FRAGMENT) {
        if (!m_unlockedItem)
            return fail(DL_NO_OBJECT, "Item", __LINE__);
        // The fragment carries no identity of its own: the writer gives its
        // root no attributes, and the identity stays in the clear in the
        // data document. Whatever attributes a damaged or forged fragment
        // carries are ignored, so that its content can neither move the item
        // to another category or form nor replace another item's content.
        (void)item->setId(m_unlockedItem->id());
        (void)item->setName(m_unlockedItem->name());
        (void)item->setIcon(m_unlockedItem->icon());
        (void)item->setCategory(m_unlockedItem->category());
        (void)item->setForm(m_unlockedItem->form());
        (void)item->setEncrypted(m_unlockedItem->encrypted());
        // With the target's identifier and place copied in, onItemEnd can hand this temporary item
        // to updateItem.
        m_currentItem = std::move(item);
        return kContinue;
    }
    // The encrypted value decides later whether onItemDataEnd and onItemEnd keep the text as
    // encrypted content. Its setter's result and that of originalSize are not looked at, so these
    // two cannot stop the read.
    for (const XmlAttribute& a : attributes) {
        int rc = DL_OK;
        const char* what = nullptr;
        if (attributeIs(a.name, "id")) {
            rc = item->setId(number(a));
            what = "Parsing Item.ID";
        } else if (attributeIs(a.name, "name")) {
            rc = item->setName(a.value);
            what = "Parsing Item.name";
        } else if (attributeIs(a.name, "icon")) {
            rc = item->setIcon(number(a));
            what = "Parsing Item.icon";
        } else if (attributeIs(a.name, "fieldDisplay")) {
            rc = item->setFieldDisplay(number(a));
            what = "Parsing Item.fieldDisplay";
        } else if (attributeIs(a.name, "category")) {
            rc = item->setCategory(number(a));
            what = "Parsing Item.category";
        } else if (attributeIs(a.name, "form")) {
            rc = item->setForm(number(a));
            what = "Parsing Item.form";
        } else if (attributeIs(a.name, "encrypted")) {
            (void)item->setEncrypted(number(a));
        } else if (attributeIs(a.name, "originalSize")) {
            (void)item->setOriginalSize(number(a));
        } else if (attributeIs(a.name, "dateCreated")) {
            item->setDateCreated(number(a));
        } else if (attributeIs(a.name, "dateLastModified")) {
            item->setDateLastModified(number(a));
        }
        if (rc != DL_OK)
            return fail(rc, what, __LINE__);
    }
    // The item becomes current once the loop has accepted its attributes; an earlier return
    // destroys it with its local pointer.
    m_currentItem = std::move(item);
    return kContinue;
}

int XmlDataParser::onItemFont(int state, const std::vector<XmlAttribute>& attributes)
{
    if (!m_currentItem)
        return fail(DL_NO_OBJECT, "Item", __LINE__);
    // One handler serves both fonts, and the state tells which; nameFont in the file is the label
    // font in the item.
    const bool nameFont = state == STATE_ITEM_NAME_FONT;
    if (attributes.empty()) {
        return fail(DL_MISSING_ATTRIBUTES,
                    nameFont ? "No name font attributes for Item" : "No value font attributes for Item", __LINE__);
    }
    const FontSpec font = readFont(attributes);
    (void)(nameFont ? m_currentItem->setLabelFont(font) : m_currentItem->setValueFont(font));
    return kContinue;
}

int XmlDataParser::onItemBackground(const std::vector<XmlAttribute>& attributes)
{
    if (!m_currentItem)
        return fail(DL_NO_OBJECT, "Item", __LINE__);
    if (attributes.empty())
        return fail(DL_MISSING_ATTRIBUTES, "No attributes 2 for Item", __LINE__);
    for (const XmlAttribute& a : attributes) {
        int rc = DL_OK;
        const char* what = nullptr;
        if (attributeIs(a.name, "color")) {
            rc = m_currentItem->setBackgroundColour(number(a));
            what = "Parsing Item.color";
        } else if (attributeIs(a.name, "image")) {
            rc = m_currentItem->setPicture(number(a));
            what = "Parsing Item.image";
        } else if (attributeIs(a.name, "placement")) {
            rc = m_currentItem->setPlacement(number(a));
            what = "Parsing Item.placement";
        } else if (attributeIs(a.name, "sound")) {
            rc = m_currentItem->setSound(number(a));
            what = "Parsing Item.sound";
        }
        if (rc != DL_OK) {
            m_currentItem.reset();
            return fail(rc, what, __LINE__);
        }
    }
    return kContinue;
}

int XmlDataParser::onItemFieldStart(const std::vector<XmlAttribute>& attributes)
{
    if (!m_currentItem)
        return fail(DL_NO_OBJECT, "Item", __LINE__);
    if (attributes.empty())
        return fail(DL_MISSING_ATTRIBUTES, "No attributes for Item field", __LINE__);
    // The field's content is not known yet: it arrives through characters and is added by
    // onItemFieldEnd. Without an id attribute the value keeps the identifier a new FieldValue has.
    auto value = std::make_unique<FieldValue>();
    for (const XmlAttribute& a : attributes) {
        if (attributeIs(a.name, "id"))
            value->setFieldId(number(a));
    }
    m_currentValue = std::move(value);
    return kContinue;
}

int XmlDataParser::onItemFieldEnd()
{
    if (!m_currentItem)
        return fail(DL_NO_OBJECT, "Item", __LINE__);
    if (!m_currentValue)
        return fail(DL_NO_OBJECT, "FieldValue", __LINE__);
    // The parser has already turned the writer's line-break references back
    // into CR and LF; the text is taken exactly as delivered.
    m_currentValue->setText(takeText());
    // A second value for the same field is refused by the item, which records
    // it; reading goes on without it.
    (void)m_currentItem->addValue(m_currentValue);
    // Emptied whether the item took the value or refused it, so that the next field starts from
    // nothing.
    m_currentValue.reset();
    return kContinue;
}

int XmlDataParser::onFileReference(const std::vector<XmlAttribute>& attributes)
{
    if (attributes.empty())
        return fail(DL_MISSING_ATTRIBUTES, "No attributes for attached file", __LINE__);
    // A reference without an id adds nothing and is no error. The identifiers wait in the list
    // until the files element ends.
    for (const XmlAttribute& a : attributes) {
        if (attributeIs(a.name, "id"))
            m_pendingFileIds.push_back(number(a));
    }
    return kContinue;
}

int XmlDataParser::onItemFilesEnd()
{
    // In a fragment the identifiers go straight to the unlocked item, not to the temporary one in
    // m_currentItem. In a document they go to the item being built.
    Item* target = m_mode == MODE_ITEM_FRAGMENT ? m_unlockedItem : m_currentItem.get();
    if (!target)
        return fail(DL_NO_OBJECT, "Item", __LINE__);
    for (const int32_t id : m_pendingFileIds)
        target->appendFileId(id);
    m_pendingFileIds.clear();
    return kContinue;
}

int XmlDataParser::onItemDataEnd()
{
    if (!m_currentItem)
        return fail(DL_NO_OBJECT, "Item", __LINE__);
    // A fragment holds the plain content of an unlocked item, so encrypted text inside it
    // contradicts the mode and stops the read.
    if (m_mode == MODE_ITEM_FRAGMENT) {
        return fail(DL_COMPOUND_FAILED, "Wrong call of fillEncryptedBuffer() when parse only encrypted data", __LINE__);
    }
    // Text in the data element of an unprotected item is dropped: endElement clears it after this
    // call.
    if (m_currentItem->encrypted() != PROTECTION_NONE) {
        const std::string text = takeText().toUtf8();
        (void)m_currentItem->fillEncryptedBuffer(text.data(), text.size());
    }
    return kContinue;
}

int XmlDataParser::onItemEnd()
{
    if (!m_currentItem)
        return fail(DL_NO_OBJECT, "Item", __LINE__);
    // Ownership moves to a local pointer, so m_currentItem is empty from here on and an item the
    // archive refuses is destroyed on return.
    std::unique_ptr<Item> item = std::move(m_currentItem);
    m_currentValue.reset();
    if (m_mode == MODE_DOCUMENT) {
        // An item whose encrypted content stands directly in its element.
        // Only white space there is layout, not content (Base64 text ignores
        // white space anyway).
        if (item->encrypted() != PROTECTION_NONE && !onlyWhiteSpace(m_text)) {
            const std::string text = takeText().toUtf8();
            (void)item->fillEncryptedBuffer(text.data(), text.size());
        }
        const int rc = m_archive.insertObject(item);
        if (rc != DL_OK)
            return fail(rc, "Inserting item failed", __LINE__);
        return kContinue;
    }
    (void)item->setEncrypted(PROTECTION_UNLOCKED);
    // updateItem gets a plain pointer to the temporary item, just marked PROTECTION_UNLOCKED,
    // which is destroyed when this method returns.
    const int rc = m_archive.updateItem(item.get());
    if (rc != DL_OK)
        return fail(rc, "Updating item failed", __LINE__);
    return kContinue;
}

// --- forms -----------------------------------------------------------------------

int XmlDataParser::onFormStart(const std::vector<XmlAttribute>& attributes)
{
    if (attributes.empty())
        return fail(DL_MISSING_ATTRIBUTES, "No attributes for Form", __LINE__);
    auto form = std::make_unique<Form>(&m_archive);
    for (const XmlAttribute& a : attributes) {
        int rc = DL_OK;
        const char* what = nullptr;
        if (attributeIs(a.name, "id")) {
            rc = form->setId(number(a));
            what = "Parsing Form.ID";
        } else if (attributeIs(a.name, "name")) {
            rc = form->setName(a.value);
            what = "Parsing Form.name";
        } else if (attributeIs(a.name, "icon")) {
            rc = form->setIcon(number(a));
            what = "Parsing Form.icon";
        } else if (attributeIs(a.name, "fieldDisplay")) {
            rc = form->setFieldDisplay(number(a));
            what = "Parsing Form.fieldDisplay";
        }
        if (rc != DL_OK)
            return fail(rc, what, __LINE__);
    }
    // Background, fonts and fields follow as child elements and are added to this form until
    // onFormEnd inserts it.
    m_currentForm = std::move(form);
    return kContinue;
}

int XmlDataParser::onFormBackground(const std::vector<XmlAttribute>& attributes)
{
    if (!m_currentForm)
        return fail(DL_NO_OBJECT, "Form", __LINE__);
    if (attributes.empty())
        return fail(DL_MISSING_ATTRIBUTES, "No attributes 2 for Form", __LINE__);
    for (const XmlAttribute& a : attributes) {
        int rc = DL_OK;
        const char* what = nullptr;
        if (attributeIs(a.name, "color")) {
            rc = m_currentForm->setBackgroundColour(number(a));
            what = "Parsing Form.color";
        } else if (attributeIs(a.name, "image")) {
            rc = m_currentForm->setPicture(number(a));
            what = "Parsing Form.image";
        } else if (attributeIs(a.name, "placement")) {
            rc = m_currentForm->setPlacement(number(a));
            what = "Parsing Form.placement";
        } else if (attributeIs(a.name, "sound")) {
            rc = m_currentForm->setSound(number(a));
            what = "Parsing Form.sound";
        }
        // failForm discards the form with the fields added so far, so one bad value does not leave
        // a partial form behind.
        if (rc != DL_OK)
            return failForm(rc, what, __LINE__);
    }
    return kContinue;
}

int XmlDataParser::onFormFont(int state, const std::vector<XmlAttribute>& attributes)
{
    if (!m_currentForm)
        return fail(DL_NO_OBJECT, "Form", __LINE__);
    if (attributes.empty())
        return fail(DL_MISSING_ATTRIBUTES, "No attributes 2 for Form", __LINE__);
    const FontSpec font = readFont(attributes);
    (void)(state == STATE_FORM_NAME_FONT ? m_currentForm->setLabelFont(font) : m_currentForm->setValueFont(font));
    return kContinue;
}

int XmlDataParser::onFormFieldStart(const std::vector<XmlAttribute>& attributes)
{
    if (!m_currentForm)
        return fail(DL_NO_OBJECT, "Form", __LINE__);
    if (attributes.empty())
        return fail(DL_MISSING_ATTRIBUTES, "No attributes for Form field", __LINE__);
    auto field = std::make_unique<Field>(&m_archive);
    for (const XmlAttribute& a : attributes) {
        int rc = DL_OK;
        const char* what = nullptr;
        if (attributeIs(a.name, "id")) {
            rc = field->setId(number(a));
            what = "Parsing Form.id";
        } else if (attributeIs(a.name, "name")) {
            rc = field->setName(a.value);
            what = "Parsing Form.name";
        } else if (attributeIs(a.name, "type")) {
            // The type must be known before the properties element, whose handler chooses by type
            // which attributes apply.
            rc = field->setType(number(a));
            what = "Parsing Form.type";
        }
        if (rc != DL_OK)
            return failForm(rc, what, __LINE__); // the new field goes with its pointer
    }
    // The field stays outside the form until its end tag, so properties and predefined values can
    // still be added to it.
    m_currentField = std::move(field);
    return kContinue;
}

int XmlDataParser::onFormFieldFont(int state, const std::vector<XmlAttribute>& attributes)
{
    if (!m_currentForm)
        return fail(DL_NO_OBJECT, "Form", __LINE__);
    // Fields have no fonts of their own: the element is checked, not used.
    if (attributes.empty()) {
        return fail(DL_MISSING_ATTRIBUTES,
                    state == STATE_FORM_FIELD_NAME_FONT ? "No attributes for Form.Field.nameFont"
                                                        : "No attributes for Form.Field.valueFont",
                    __LINE__);
    }
    return kContinue;
}

int XmlDataParser::onProperties(const std::vector<XmlAttribute>& attributes)
{
    if (!m_currentForm)
        return fail(DL_NO_OBJECT, "Form", __LINE__);
    if (!m_currentField)
        return fail(DL_NO_OBJECT, "Field", __LINE__);
    Field& field = *m_currentField;
    const int32_t type = field.type();
    if (attributes.empty()) {
        // A checkbox or image field has no properties to read, so an empty element is normal for
        // these two; other types need at least one attribute.
        if (type == FIELD_CHECKBOX || type == FIELD_IMAGE)
            return kContinue;
        return fail(DL_MISSING_ATTRIBUTES, "No attributes for Form.Field.properties", __LINE__);
    }
    // Attributes are tried only for the types they belong to: hidingChar on a FIELD_TEXTBOX
    // matches no branch and is ignored, while linesEdit counts for both types named here.
    const bool lines = type == FIELD_TEXTBOX || type == FIELD_PASSWORD;
    for (const XmlAttribute& a : attributes) {
        int rc = DL_OK;
        const char* what = nullptr;
        if (lines && attributeIs(a.name, "linesEdit")) {
            rc = field.setLinesEdit(number(a));
            what = "Parsing form.fields.field.properties.linesEdit";
        } else if (lines && attributeIs(a.name, "linesShow")) {
            rc = field.setLinesShow(number(a));
            what = "Parsing form.fields.field.properties.linesShow";
        } else if (type == FIELD_PASSWORD && attributeIs(a.name, "hidingChar")) {
            rc = field.setHidingChar(a.value);
            what = "Parsing form.fields.field.properties.hidingChar";
        } else if (type == FIELD_COMBOBOX && attributeIs(a.name, "allowInsert")) {
            // Exactly 1 means yes. The value true has no digits, so it is read as 0 and means no.
            rc = field.setAllowInsert(number(a) == 1);
            what = "Parsing form.fields.field.properties.allowInsert";
        } else if (type == FIELD_RADIOBUTTON && attributeIs(a.name, "putInNewLine")) {
            rc = field.setPutInNewLine(number(a) == 1);
            what = "Parsing form.fields.field.properties.putInNewLine";
        }
        if (rc != DL_OK)
            return failForm(rc, what, __LINE__);
    }
    return kContinue;
}

int XmlDataParser::onPredefinedValueEnd()
{
    if (!m_currentField)
        return fail(DL_NO_OBJECT, "Field", __LINE__);
    // Values are added in the order they stand in the file. One that the field refuses discards
    // the whole form.
    const int rc = m_currentField->addPredefinedValue(takeText());
    if (rc != DL_OK)
        return failForm(rc, "Parsing form.fields.field.properties.predefinedValues", __LINE__);
    return kContinue;
}

int XmlDataParser::onFormFieldEnd()
{
    if (!m_currentForm)
        return fail(DL_NO_OBJECT, "Form", __LINE__);
    // Moving the field into the form below empties m_currentField, so a further end without a
    // start is caught here.
    if (!m_currentField)
        return fail(DL_NO_OBJECT, "Field", __LINE__);
    // Identifiers are taken as read; the archive's lookups use the first
    // field with an identifier.
    m_currentForm->appendField(std::move(m_currentField));
    return kContinue;
}

int XmlDataParser::onFormEnd()
{
    if (!m_currentForm)
        return fail(DL_NO_OBJECT, "Form", __LINE__);
    std::unique_ptr<Form> form = std::move(m_currentForm);
    // A field that was started but not appended does not belong to the next form.
    m_currentField.reset();
    const int rc = m_archive.insertObject(form);
    if (rc != DL_OK)
        return fail(rc, "Inserting form failed", __LINE__);
    return kContinue;
}

// --- attached-file records -------------------------------------------------------

int XmlDataParser::onFileRecordStart(const std::vector<XmlAttribute>& attributes)
{
    if (attributes.empty())
        return fail(DL_MISSING_ATTRIBUTES, "No attributes for File", __LINE__);
    // The count is taken from the archive, so files present before this read use up the limit too.
    // The test is made before the new record is added: with a limit of 100 and 100 files present,
    // this one is refused.
    if (m_archive.files().size() >= m_limits.attachedFiles)
        return failText(
            DL_TOO_LARGE,
            DLString::format("More than %llu attached files", static_cast<unsigned long long>(m_limits.attachedFiles)),
            __LINE__);
    auto file = std::make_unique<AttachedFile>(&m_archive);
    // The order of attributes does not matter, and unknown ones are ignored. No setter result is
    // checked here, so a bad value shows up in onFileRecordEnd if the archive refuses the record.
    for (const XmlAttribute& a : attributes) {
        if (attributeIs(a.name, "id"))
            (void)file->setId(number(a)); // a bad identifier is refused by the insert
        else if (attributeIs(a.name, "name"))
            file->setFileName(a.value);
        else if (attributeIs(a.name, "originalName"))
            file->setOriginalName(a.value);
        else if (attributeIs(a.name, "type"))
            file->setType(number(a));
        else if (attributeIs(a.name, "encrypted"))
            file->setEncrypted(number(a));
        else if (attributeIs(a.name, "itemID"))
            file->setItemID(number(a));
        else if (attributeIs(a.name, "itemFieldID"))
            file->setItemFieldID(number(a));
        else if (attributeIs(a.name, "dateCreated"))
            file->setDateCreated(number(a));
    }
    m_currentFile = std::move(file);
    return kContinue;
}

int XmlDataParser::onFileRecordEnd()
{
    if (!m_currentFile)
        return fail(DL_NO_OBJECT, "File", __LINE__);
    // The slot is emptied before the insert, so a refused record goes away with the local pointer.
    std::unique_ptr<AttachedFile> file = std::move(m_currentFile);
    // How the content in the archive file is stored, until the next save.
    file->setStoredEncrypted(file->encrypted());
    const int rc = m_archive.insertObject(file);
    if (rc != DL_OK)
        return fail(rc, "Inserting file failed", __LINE__);
    return kContinue;
}
