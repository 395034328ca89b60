#include "Common/DataLib/XmlDataWriter.h"

#include <algorithm>
#include <charconv>
#include <new>
#include <system_error>

#include "Common/DataLib/AttachedFile.h"
#include "Common/DataLib/Category.h"
#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/ErrorCode.h"
#include "Common/DataLib/Field.h"
#include "Common/DataLib/FieldValue.h"
#include "Common/DataLib/FontSpec.h"
#include "Common/DataLib/Form.h"
#include "Common/DataLib/Item.h"
#include "Common/DataLib/SecureWipe.h"

#include <unicode/utf8.h>

// The writer itself comes first; after it the writers of the model records
// (members of Form, Category, Item and AttachedFile) and the builders of the
// whole data document and of the item fragment. The layout they produce is
// described in doc/data-document.md.

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The reference that stands for a character in escaped text, or nullptr.
const char* referenceFor(char16_t unit) noexcept
{
    switch (unit) {
    case u'&': return "&amp;";
    case u'<': return "&lt;";
    case u'>': return "&gt;";
    case u'"': return "&quot;";
    case u'\'': return "&apos;";
    case u'\r': return "&rnl;";
    case u'\n': return "&nnl;";
    default: return nullptr;
    }
}

// XML 1.0 allows no other control characters and neither U+FFFE nor U+FFFF,
// not even as character references.
bool isXmlChar(char32_t c) noexcept
{
    if (c < 0x20)
        return c == 0x09 || c == 0x0A || c == 0x0D;
    return c != 0xFFFE && c != 0xFFFF;
}

// Encodes one code point as UTF-8; returns the number of bytes (1 to 4).
size_t encodeUtf8(char32_t c, uint8_t* out) noexcept
{
    size_t length = 0;
    U8_APPEND_UNSAFE(out, length, c);
    return length;
}

bool isHighSurrogate(char16_t u) noexcept
{
    return u >= 0xD800 && u <= 0xDBFF;
}

bool isLowSurrogate(char16_t u) noexcept
{
    return u >= 0xDC00 && u <= 0xDFFF;
}

} // namespace

// ---------------------------------------------------------------------------
// The writer

XmlDataWriter::XmlDataWriter(ByteBuffer& target, size_t growthStep)
    : m_target(target), m_growthStep(growthStep == 0 ? 1 : growthStep)
{
}

// Reserves room only, so the size stays 0. A reservation that fails is not yet an error: the
// failure is recorded when a later append cannot get memory either.
ByteBuffer XmlDataWriter::makeBuffer(size_t capacity)
{
    ByteBuffer buffer;
    try {
        buffer.reserve(capacity);
    } catch (const std::bad_alloc&) {
        // An empty buffer without room; the writer grows it or fails.
    }
    return buffer;
}

// May throw std::bad_alloc, which append catches. With 900 bytes in a capacity of 1000, a growth
// step of 100 and 200 bytes to add, the candidates are 1100, 1500 and 1100, so 1500 is reserved.
void XmlDataWriter::reserveFor(size_t extra)
{
    const size_t needed = m_target.size() + extra;
    if (needed <= m_target.capacity())
        return;
    // At least one growth step, and never less than half again the current
    // room, so that large documents are built in linear time.
    const size_t current = m_target.capacity();
    m_target.reserve(std::max({current + m_growthStep, current + current / 2, needed}));
}

// The one place where bytes enter the target. On lack of memory it sets m_failed and goes Idle,
// the state in which the writing methods do nothing; this is why callers need not test after each
// piece.
void XmlDataWriter::append(const uint8_t* bytes, size_t length)
{
    if (m_state == State::Idle || length == 0)
        return;
    try {
        reserveFor(length);
        m_target.insert(m_target.end(), bytes, bytes + length);
    } catch (const std::bad_alloc&) {
        m_failed = true;
        m_state = State::Idle;
    }
}

// For markup that needs no escaping. Only a piece that is exactly one LF marks a line start, so a
// line break must be emitted on its own for the next indent to work; the tabs of an indent clear
// the mark again.
void XmlDataWriter::emit(std::string_view piece)
{
    if (m_state == State::Idle || piece.empty())
        return;
    append(reinterpret_cast<const uint8_t*>(piece.data()), piece.size());
    m_atLineStart = piece == "\n";
}

void XmlDataWriter::emitJoined(std::initializer_list<std::string_view> pieces)
{
    if (m_state == State::Idle)
        return;
    size_t total = 0;
    const std::string_view* last = nullptr;
    for (const std::string_view& piece : pieces) {
        total += piece.size();
        if (!piece.empty())
            last = &piece;
    }
    if (!last)
        return;
    try {
        reserveFor(total);
        for (const std::string_view& piece : pieces)
            m_target.insert(m_target.end(), piece.begin(), piece.end());
    } catch (const std::bad_alloc&) {
        m_failed = true;
        m_state = State::Idle;
        return;
    }
    m_atLineStart = *last == "\n";
}

void XmlDataWriter::emitEscaped(const DLString& text)
{
    if (m_state == State::Idle || text.isEmpty())
        return;
    // Converted and escaped through a small scratch area that is wiped
    // afterwards: the texts include passwords.
    uint8_t scratch[512];
    size_t used = 0;
    size_t touched = 0; // how much of the scratch area holds text: what is wiped
    const char16_t* units = text.chars();
    const int count = text.length();
    for (int i = 0; i < count; ++i) {
        if (used > sizeof(scratch) - 8) {
            append(scratch, used);
            touched = std::max(touched, used);
            used = 0;
        }
        const char16_t unit = units[i];
        // Printable ASCII that needs no reference is its own byte.
        if (unit >= 0x20 && unit < 0x7F && unit != u'&' && unit != u'<' && unit != u'>' && unit != u'"' &&
            unit != u'\'') {
            scratch[used++] = static_cast<uint8_t>(unit);
            continue;
        }
        if (const char* reference = referenceFor(unit)) {
            for (const char* p = reference; *p; ++p)
                scratch[used++] = static_cast<uint8_t>(*p);
            continue;
        }
        char32_t c = unit;
        if (isHighSurrogate(unit) && i + 1 < count && isLowSurrogate(units[i + 1])) {
            c = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00);
            ++i;
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit) || !isXmlChar(c)) {
            c = kReplacement;
        }
        used += encodeUtf8(c, scratch + used);
    }
    append(scratch, used);
    secureWipe(scratch, std::max(touched, used));
    m_atLineStart = false; // an escaped text never holds an LF
}

// Writes one tab per open element, but only at the start of a line. An end tag that follows text
// thus stays on the text's line and adds no white space to the value, and a first child directly
// follows its parent's start tag.
void XmlDataWriter::indent()
{
    if (!m_atLineStart)
        return;
    static constexpr std::string_view kTabs = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
    // The clamp to 0 matters because a negative depth converted to size_t would become a huge
    // count.
    for (size_t left = static_cast<size_t>(std::max(m_depth, 0)); left > 0;) {
        const size_t piece = std::min(left, kTabs.size());
        emit(kTabs.substr(0, piece));
        left -= piece;
    }
}

void XmlDataWriter::closeStartTag()
{
    if (m_state == State::StartTagOpen) {
        emit(">");
        m_state = State::Content;
    }
}

void XmlDataWriter::attributeStart(std::string_view name)
{
    emitJoined({" ", name, "=\""});
}

void XmlDataWriter::writeDeclaration()
{
    if (m_state == State::Idle)
        return;
    closeStartTag();
    indent();
    emit("<?");
    emit("xml");
    m_state = State::DeclarationOpen;
    // The pseudo-attribute values are plain ASCII: escaping leaves them as
    // they are.
    attributeStart("version");
    emit("1.0");
    emit("\"");
    attributeStart("encoding");
    emit("utf-8");
    emit("\"");
    emit("?>");
    // If an emit above ran out of memory the state is Idle, and setting Content would let output
    // resume after a gap.
    if (m_state != State::Idle)
        m_state = State::Content;
}

void XmlDataWriter::startElement(std::string_view name)
{
    closeStartTag();
    if (m_state != State::Content)
        return;
    try {
        m_openElements.emplace_back(name);
    } catch (const std::bad_alloc&) {
        m_failed = true;
        m_state = State::Idle;
        return;
    }
    indent();
    emitJoined({"<", name});
    ++m_depth;
    if (m_state != State::Idle)
        m_state = State::StartTagOpen;
}

// Ignored without an error unless a start tag is open, so an attribute written after text or a
// child is lost. An empty value still gives the name with an empty pair of quotes.
void XmlDataWriter::textAttribute(std::string_view name, const DLString& value)
{
    if (m_state != State::StartTagOpen)
        return;
    attributeStart(name);
    emitEscaped(value);
    emit("\"");
}

void XmlDataWriter::integerAttribute(std::string_view name, int32_t value)
{
    if (m_state != State::StartTagOpen)
        return;
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof(digits), value);
    emitJoined({" ", name, "=\"", std::string_view(digits, static_cast<size_t>(result.ptr - digits)), "\""});
}

// Closes the start tag even when the text is empty, so such an element gets a separate end tag
// instead of the short form. Text outside the root element is dropped.
void XmlDataWriter::textContent(const DLString& text)
{
    closeStartTag();
    if (m_state == State::Content && m_depth > 0)
        emitEscaped(text);
}

// Copies the bytes unescaped, so they must already be valid UTF-8 and well formed in this place.
// Null or empty input still closes an open start tag.
void XmlDataWriter::rawContent(const uint8_t* bytes, size_t length)
{
    closeStartTag();
    if (m_state != State::Content || m_depth <= 0 || !bytes || length == 0)
        return;
    append(bytes, length);
    m_atLineStart = length == 1 && bytes[0] == '\n';
}

void XmlDataWriter::endElement()
{
    if (m_depth <= 0)
        return;
    if (m_state == State::StartTagOpen) {
        emitJoined({"/", ">"});
        m_state = State::Content;
        m_openElements.pop_back();
        --m_depth;
        emit("\n");
    } else if (m_state == State::Content) {
        --m_depth;
        indent();
        emitJoined({"<", "/", m_openElements.back(), ">", "\n"});
        m_openElements.pop_back();
    }
}

// ---------------------------------------------------------------------------
// The model records

namespace {

// The identifier when the archive holds a record with it that is not marked
// deleted (the document leaves deleted records out, so it must not refer to
// them either); otherwise 0.
int32_t writtenFileId(const DataLib* archive, int32_t fileId)
{
    if (fileId == 0 || !archive)
        return 0;
    const AttachedFile* file = archive->fileById(fileId);
    return (file && file->storageState() != FILE_DELETED) ? fileId : 0;
}

void writeFont(XmlDataWriter& writer, std::string_view element, const FontSpec& font)
{
    writer.startElement(element);
    writer.textAttribute("name", font.face);
    writer.integerAttribute("size", font.size);
    writer.integerAttribute("color", font.colour);
    writer.integerAttribute("effect", font.effect);
    writer.endElement();
}

// Serves forms and items alike, as an item is passed here as a Form. A sound whose file record is
// absent or marked deleted is written as 0.
void writeBackground(XmlDataWriter& writer, const Form& look)
{
    writer.startElement("background");
    writer.integerAttribute("color", look.backgroundColour());
    writer.integerAttribute("image", look.picture());
    writer.integerAttribute("placement", look.placement());
    writer.integerAttribute("sound", writtenFileId(look.owner(), look.sound()));
    writer.endElement();
}

void writeFormField(XmlDataWriter& writer, const Field& field)
{
    writer.startElement("field");
    writer.integerAttribute("id", field.id());
    writer.textAttribute("name", field.name());
    writer.integerAttribute("type", field.type());
    const int32_t type = field.type();
    // Field types outside these four get no properties element at all, only their identifier, name
    // and type.
    if (type == FIELD_TEXTBOX || type == FIELD_PASSWORD || type == FIELD_COMBOBOX || type == FIELD_RADIOBUTTON) {
        writer.startElement("properties");
        if (type == FIELD_TEXTBOX || type == FIELD_PASSWORD) {
            if (type == FIELD_PASSWORD)
                writer.textAttribute("hidingChar", field.hidingChar());
            writer.integerAttribute("linesEdit", field.linesEdit());
            writer.integerAttribute("linesShow", field.linesShow());
        } else {
            // This attribute has to come before the predefined values, because starting that child
            // element closes the start tag of properties and later attributes would be ignored.
            if (type == FIELD_COMBOBOX)
                writer.integerAttribute("allowInsert", field.allowInsert() ? 1 : 0);
            else
                writer.integerAttribute("putInNewLine", field.putInNewLine() ? 1 : 0);
            if (!field.predefinedValues().empty()) {
                writer.startElement("predefinedValues");
                for (const DLString& value : field.predefinedValues()) {
                    writer.startElement("value");
                    writer.textContent(value);
                    writer.endElement();
                }
                writer.endElement();
            }
        }
        writer.endElement();
    }
    writer.endElement();
}

// The plain content of an item: fonts, background, values. The same in the
// data document and in the item fragment.
void writeItemContent(XmlDataWriter& writer, const Item& item)
{
    writeFont(writer, "nameFont", item.labelFont());
    writeFont(writer, "valueFont", item.valueFont());
    writeBackground(writer, item);
    writer.startElement("fields");
    for (const auto& value : item.values()) {
        writer.startElement("field");
        writer.integerAttribute("id", value->fieldId());
        if (value->fileId() != 0) {
            // A picture is stored as the identifier of its attached-file
            // record; the file name shown in the view is not written.
            const int32_t fileId = writtenFileId(item.owner(), value->fileId());
            // When the picture's record is gone the field element is still written, with empty
            // text, so the value keeps its place in the list.
            writer.textContent(fileId != 0 ? DLString::fromInt(fileId) : DLString());
        } else {
            writer.textContent(value->text());
        }
        writer.endElement();
    }
    writer.endElement();
}

// The last path component: the text after the last slash or backslash.
DLString lastPathComponent(const DLString& path)
{
    const int slash = path.reverseFind(DLString(u"/"));
    const int backslash = path.reverseFind(DLString(u"\\"));
    const int separator = std::max(slash, backslash);
    return separator < 0 ? path : path.mid(separator + 1);
}

} // namespace

// The writers are const (they only read the record) but record a failure in
// the record's diagnostics list, which is bookkeeping, not model state.

int Form::writeXml(XmlDataWriter& writer) const
{
    writer.startElement("form");
    writer.integerAttribute("id", id());
    writer.textAttribute("name", name());
    writer.integerAttribute("icon", icon());
    writer.integerAttribute("fieldDisplay", fieldDisplay());
    writeBackground(writer, *this);
    writeFont(writer, "nameFont", labelFont());
    writeFont(writer, "valueFont", valueFont());
    writer.startElement("fields");
    for (const auto& field : fields())
        writeFormField(writer, *field);
    writer.endElement();
    writer.endElement();
    // The flag belongs to the writer, not to this record: once memory has run out for an earlier
    // record, this one reports DL_NO_MEMORY too.
    if (writer.failed())
        return const_cast<Form*>(this)->fail(DL_NO_MEMORY, __LINE__);
    return DL_OK;
}

int Category::writeXml(XmlDataWriter& writer) const
{
    writer.startElement("category");
    writer.integerAttribute("id", id());
    writer.textAttribute("name", name());
    writer.integerAttribute("icon", icon());
    writer.integerAttribute("parentCategory", parentCategory());
    writer.integerAttribute("defaultForm", defaultForm());
    writer.integerAttribute("encrypted", encrypted());
    writer.integerAttribute("dateCreated", dateCreated());
    writer.integerAttribute("dateLastModified", dateLastModified());
    writer.endElement();
    if (writer.failed())
        return const_cast<Category*>(this)->fail(DL_NO_MEMORY, __LINE__);
    return DL_OK;
}

int Item::writeXml(XmlDataWriter& writer) const
{
    // Tested before the first element is started, so a refused item leaves no half-written element
    // behind.
    if (!owner())
        return const_cast<Item*>(this)->fail(DL_NO_ARCHIVE, __LINE__);
    writer.startElement("item");
    writer.integerAttribute("id", id());
    writer.textAttribute("name", name());
    writer.integerAttribute("icon", icon());
    writer.integerAttribute("category", category());
    writer.integerAttribute("form", form());
    writer.integerAttribute("encrypted", encrypted());
    writer.integerAttribute("originalSize", originalSize());
    writer.integerAttribute("dateCreated", dateCreated());
    writer.integerAttribute("dateLastModified", dateLastModified());
    writer.integerAttribute("fieldDisplay", fieldDisplay());
    // Only a locked item is written as its encrypted block. Any other state, an unlocked protected
    // item included, goes out as readable content, so an item must be locked beforehand if the
    // document is to hold its block.
    if (encrypted() == PROTECTION_LOCKED) {
        // The block is kept with a terminating zero byte, which is not part
        // of the text. It is Base64 text, which escaping leaves as it is; a
        // block read from a damaged document may hold anything, and escaped
        // it still gives a document that reads back.
        const ByteBuffer& block = encryptedBlock();
        size_t length = block.size();
        // Drops one trailing zero at most: a block of five bytes ending in zero gives four bytes
        // of text. The length test comes first so that an empty block is not indexed.
        if (length > 0 && block[length - 1] == 0)
            --length;
        writer.startElement("data");
        writer.textContent(DLString::fromUtf8(std::string_view(reinterpret_cast<const char*>(block.data()), length)));
        writer.endElement();
    } else {
        writeItemContent(writer, *this);
    }
    // Holds identifiers only. The full records are also elements named file, but they stand in the
    // document's own files section and come from AttachedFile::writeXml, so a reader must tell
    // them apart by their parent.
    writer.startElement("files");
    for (const int32_t fileId : m_files) {
        writer.startElement("file");
        writer.integerAttribute("id", fileId);
        writer.endElement();
    }
    writer.endElement();
    writer.endElement();
    if (writer.failed())
        return const_cast<Item*>(this)->fail(DL_NO_MEMORY, __LINE__);
    return DL_OK;
}

int AttachedFile::writeXml(XmlDataWriter& writer) const
{
    writer.startElement("file");
    writer.integerAttribute("id", id());
    // The short name is derived from the original path at each write, so the two attributes cannot
    // disagree.
    writer.textAttribute("name", lastPathComponent(originalName()));
    writer.textAttribute("originalName", originalName());
    writer.integerAttribute("type", type());
    writer.integerAttribute("encrypted", encrypted());
    writer.integerAttribute("itemID", itemID());
    writer.integerAttribute("itemFieldID", itemFieldID());
    writer.integerAttribute("dateCreated", dateCreated());
    writer.endElement();
    if (writer.failed())
        return const_cast<AttachedFile*>(this)->fail(DL_NO_MEMORY, __LINE__);
    return DL_OK;
}

// ---------------------------------------------------------------------------
// Whole documents

ByteBuffer XmlDataWriter::buildDataDocument(const DataLib& archive, const DLString& checkRecord)
{
    ByteBuffer buffer = makeBuffer(kDocumentCapacity);
    XmlDataWriter writer(buffer, kDocumentCapacity);
    writer.writeDeclaration();
    writer.startElement("data");
    writer.startElement("special");
    writer.textAttribute("pcr", checkRecord);
    writer.endElement();

    // Forms come first because categories and items refer to them by identifier and the reader
    // inserts records in document order.
    writer.startElement("forms");
    // The results are discarded here and in the loops below because lack of memory stays recorded
    // in the writer and is tested once at the end.
    for (const auto& form : archive.forms())
        (void)form->writeXml(writer);
    writer.endElement();
    writer.startElement("categories");
    for (const auto& category : archive.categories())
        (void)category->writeXml(writer);
    writer.endElement();
    writer.startElement("items");
    for (const auto& item : archive.items())
        (void)item->writeXml(writer);
    writer.endElement();
    writer.startElement("files");
    for (const auto& file : archive.files()) {
        // Records marked deleted can still be in the archive's list. This test must agree with
        // writtenFileId, or the document would refer to files it does not contain.
        if (file->storageState() != FILE_DELETED)
            (void)file->writeXml(writer);
    }
    writer.endElement();
    writer.endElement();
    writer.finish();
    if (writer.failed())
        return ByteBuffer();
    return buffer;
}

// Writes the item's plain content whatever its protection state, so its values must be readable
// when this is called. Failures are recorded in the item's diagnostics and give an empty buffer.
ByteBuffer Item::buildItemFragment() const
{
    if (!owner()) {
        const_cast<Item*>(this)->fail(DL_NO_ARCHIVE, __LINE__);
        return ByteBuffer();
    }
    ByteBuffer buffer = XmlDataWriter::makeBuffer(XmlDataWriter::kFragmentCapacity);
    XmlDataWriter writer(buffer, XmlDataWriter::kFragmentCapacity);
    writer.writeDeclaration();
    // The root carries no attributes: identifier, name and dates are not in the fragment, and
    // reading it back needs the item it belongs to.
    writer.startElement("item");
    writeItemContent(writer, *this);
    writer.endElement();
    writer.finish();
    if (writer.failed()) {
        const_cast<Item*>(this)->fail(DL_NO_MEMORY, __LINE__);
        return ByteBuffer();
    }
    return buffer;
}
