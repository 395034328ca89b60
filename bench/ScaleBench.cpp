// Large archives end to end: 10k, 100k and 1M items of ten fields and a note
// (about 1,140 bytes of data document per item), 10k protected items, and 2k
// items with a large set of attached files. Every operation runs in a fresh
// child process, so its peak memory (the child's maximum resident set) is its
// own; each is printed beside the raw work on the same bytes, measured in the
// same run:
//
//   open + list            vs  inflate + expat parse of the same document
//   add one item, save     vs  cp + sync of the same file
//   unlock                 vs  Base64 + AES-256-CBC + inflate + expat parse of the item blocks
//   passwd / protect       vs  cp + sync of the same file
//
// Usage: ScaleBench [sizes...]   sizes among 10k 100k 1m files (default: all)
// Environment: KESTROVA_BENCH_DIR    folder for the archives (default: the system's temporary folder)
//              KESTROVA_BENCH_FILES_MB  total size of the attached files (default 1024)
//              KESTROVA_BENCH_KEEP   when set, the archives are left in place
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <expat.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include "Common/DataLib/AttachedFile.h"
#include "Common/DataLib/Category.h"
#include "Common/DataLib/DLCrypt.h"
#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/Field.h"
#include "Common/DataLib/Form.h"
#include "Common/DataLib/Item.h"

namespace fs = std::filesystem;

namespace {

// Identifiers are plain numbers in separate ranges for categories, items, forms and fields. Items
// grow upwards from 200000001, and the highest index used here, 19,999,999 in addOne, gives
// 220000000, still well below the form at 300000001. A larger index range has to keep that
// distance.
constexpr int32_t kForm = 300000001;
constexpr int32_t kFirstField = 400000001;
constexpr int kTextFields = 10;
// The note takes the number right after the ten text fields, 400000011, so changing kTextFields
// moves it along.
constexpr int32_t kNoteField = kFirstField + kTextFields;
constexpr int32_t kCategory = 100000001;
constexpr int32_t kSecondCategory = 100000002;
constexpr int32_t kFirstItem = 200000001;
// Archives are built with kPassword and unlocking uses it too. kNewPassword is in force only
// between a "passwd" run and the "passwd-back" run after it.
constexpr const char16_t* kPassword = u"benchmark password";
constexpr const char16_t* kNewPassword = u"another benchmark password";

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// --- building ------------------------------------------------------------------------

int addForm(DataLib& lib)
{
    auto form = std::make_unique<Form>(&lib);
    (void)form->setId(kForm);
    (void)form->setName(DLString(u"Account"));
    static const char* const names[kTextFields] = {"User", "Password", "Site", "E-mail", "Phone",
                                                   "PIN",  "Account",  "Bank", "Branch", "Expiry"};
    // Identifiers follow the position in the names array: "Password" at 1 becomes 400000002 and
    // "PIN" at 5 becomes 400000006. Those two positions get the password type, so reordering the
    // names means changing the test as well.
    for (int i = 0; i < kTextFields; ++i) {
        auto field = std::make_unique<Field>(&lib);
        (void)field->setId(kFirstField + i);
        (void)field->setName(DLString::fromUtf8(names[i]));
        (void)field->setType(i == 1 || i == 5 ? FIELD_PASSWORD : FIELD_TEXTBOX);
        form->appendField(std::move(field));
    }
    auto note = std::make_unique<Field>(&lib);
    (void)note->setId(kNoteField);
    (void)note->setName(DLString(u"Notes"));
    (void)note->setType(FIELD_TEXTBOX);
    form->appendField(std::move(note));
    if (const int rc = lib.insertObject(form); rc != 0)
        return rc;
    // The second category stays empty while building; addOne puts its new item there. Protection
    // is switched on for the first category only, so the added item belongs to an unprotected one.
    for (const int32_t id : {kCategory, kSecondCategory}) {
        auto category = std::make_unique<Category>(&lib);
        (void)category->setId(id);
        (void)category->setName(DLString::fromUtf8(id == kCategory ? "Accounts" : "More accounts"));
        category->setDefaultForm(kForm);
        (void)category->setProtection(0, false);
        if (const int rc = lib.insertObject(category); rc != 0)
            return rc;
    }
    return 0;
}

// Pseudo-random letters and digits, different for every index: passwords and
// the like do not compress.
constexpr size_t kTokenLength = 48;

// The result depends on index and length alone, which lets buildManyItems compute again the text
// that addItem stored and replace it. A shorter token is the beginning of a longer one with the
// same index.
std::string token(int index, size_t length)
{
    static const char alphabet[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    // The added 1 keeps index 0 from giving state 0, which the shifts and multiplications below
    // would leave at 0, making a token of nothing but "a". The multiplier is odd, so different
    // indexes start from different states.
    uint64_t state = 0x9E3779B97F4A7C15ull * (static_cast<uint64_t>(index) + 1);
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        state ^= state >> 29;
        state *= 0xBF58476D1CE4E5B9ull;
        state ^= state >> 32;
        // The size of the array counts the terminating zero, hence the 1 taken off: 57 characters
        // can be chosen, with look-alikes such as l, I, O, 0 and 1 left out.
        text += alphabet[state % (sizeof alphabet - 1)];
    }
    return text;
}

// Ten fields and a note: about 1,140 bytes of data document per item.
int addItem(DataLib& lib, int index, int32_t category, Item** made = nullptr)
{
    auto item = std::make_unique<Item>(&lib);
    (void)item->setId(kFirstItem + index);
    (void)item->setName(DLString::fromUtf8("Account " + std::to_string(index)));
    item->setCategory(category);
    item->setForm(kForm);
    (void)item->setProtection(0);
    // The plain pointer is taken before the item is handed over, because the field values are set
    // through it after the insertion. It is also what the caller gets through made, for attaching
    // files.
    Item* raw = item.get();
    if (const int rc = lib.insertObject(item); rc != 0)
        return rc;
    const std::string n = std::to_string(index);
    // The order matches the names in addForm, since value i goes to field kFirstField + i. Some
    // values differ for each item and others, such as the bank, are constant, so the document
    // compresses in part.
    const std::string values[kTextFields] = {"user" + n,
                                             token(index, 20),
                                             "https://www.example.org/accounts/" + n,
                                             "person" + n + "@example.org",
                                             "+49 30 " + std::to_string(1000000 + index),
                                             std::to_string(index * 7919 % 10000),
                                             "DE" + std::to_string(100000000000 + index),
                                             "Example Bank",
                                             "Branch " + std::to_string(index % 97),
                                             "12/2030"};
    for (int i = 0; i < kTextFields; ++i)
        (void)raw->setValue(kFirstField + i, DLString::fromUtf8(values[i]));
    // The random part uses index + 1, so it does not repeat the password of the same item. For
    // index 0 the start is 20 + 48 + 1 = 69 bytes; one filler sentence of 74 makes 143, still
    // under 160, and the second ends the loop at 217.
    std::string note = "Notes of account " + n + ": " + token(index + 1, kTokenLength) + " ";
    while (note.size() < 160)
        note += "opened at the branch, statements monthly, card renewed every three years; ";
    (void)raw->setValue(kNoteField, DLString::fromUtf8(note));
    if (made)
        *made = raw;
    return 0;
}

// With protect set, the password is entered before the category's protection is switched on, and
// both happen after all items are in. The category looked up is the one addForm inserted, so the
// pointer is used directly.
int buildItems(const std::string& path, int count, bool protect)
{
    DataLib lib;
    lib.setNewArchive(true);
    if (const int rc = addForm(lib); rc != 0)
        return rc;
    for (int i = 0; i < count; ++i) {
        if (const int rc = addItem(lib, i, kCategory); rc != 0)
            return rc;
    }
    if (protect) {
        if (const int rc = lib.enterPassword(kPassword); rc != 0)
            return rc;
        if (const int rc = lib.findCategory(kCategory)->setProtection(1, true); rc != 0)
            return rc;
    }
    return lib.saveArchiveAs(DLString::fromUtf8(path));
}

// The archive's data document written as format 1 by hand: the saving of
// the program under test may refuse documents this large.
int writeContainer(const std::string& path, const ByteBuffer& document)
{
    // One trailing newline is left out. Both the stored length and the checksum of the plain text
    // are taken over the shortened range, so all three must use this same length.
    size_t length = document.size();
    if (length > 0 && document[length - 1] == '\n')
        --length;
    // compressBound gives the largest size the packed data can reach. compress2 then overwrites
    // packedLength with the real size, and from there on that value, not the vector's size, says
    // how many bytes count.
    uLongf packedLength = compressBound(length);
    std::vector<uint8_t> packed(packedLength);
    if (compress2(packed.data(), &packedLength, document.data(), length, 6) != Z_OK)
        return 41;
    // The header has 281 bytes: the format number at 0, 64 characters from 101 to 164, then four
    // numbers of four bytes each at 165, 169, 173 and 177. Bytes not set below keep the filler
    // value. readDocument relies on the same size and on the offsets 165 and 169.
    std::vector<uint8_t> header(281, 0x2A);
    header[0] = 1;
    std::memset(header.data() + 101, '0', 64);
    // Numbers are stored lowest byte first whatever the machine's own order: 10000 is 0x2710 and
    // is written as 10 27 00 00.
    const auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            header[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put(165, static_cast<uint32_t>(packedLength));
    put(169, static_cast<uint32_t>(length));
    put(173, DLCrypt::adler32Signed(1, document.data(), length));
    put(177, DLCrypt::adler32Signed(1, packed.data(), packedLength));
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return 33;
    const bool ok = std::fwrite(header.data(), 1, header.size(), out) == header.size() &&
                    std::fwrite(packed.data(), 1, packedLength, out) == packedLength;
    // Buffered bytes may reach the disk only in fclose, so its result counts as well. It stands
    // first in the condition so that the file is closed even when a write has failed.
    return std::fclose(out) == 0 && ok ? 0 : 46;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text is not replaced again and the loop ends. The searched text must not be empty.
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
}

// Many plain items: one item is built by the library and its element is
// repeated with new identifiers and names, so that a million items take
// neither long nor much memory to make.
int buildManyItems(const std::string& path, int count)
{
    DataLib lib;
    lib.setNewArchive(true);
    if (const int rc = addForm(lib); rc != 0)
        return rc;
    if (const int rc = addItem(lib, 0, kCategory); rc != 0)
        return rc;
    const ByteBuffer sample = lib.buildDataDocument();
    const std::string text(sample.begin(), sample.end());
    // The first item follows "<items>" on its line, the others stand on
    // lines of their own.
    const size_t itemStart = text.find("<item id=");
    // If the start was not found, this search begins past the end and fails too, so checking both
    // afterwards is enough. The 8 added below is the length of the closing tag with its newline;
    // each copy therefore ends its own line.
    const size_t itemEnd = text.find("</item>\n", itemStart);
    if (itemStart == std::string::npos || itemEnd == std::string::npos)
        return 19;
    const std::string head = text.substr(0, itemStart);
    const std::string element = text.substr(itemStart, itemEnd + 8 - itemStart);
    const std::string tail = text.substr(itemEnd + 8);
    ByteBuffer document(head.begin(), head.end());
    // The extra 16 bytes cover the growth of a copy: two tabs, and up to five more digits each in
    // the name and the user for index 999999, 12 in all. The identifiers keep nine digits and the
    // tokens their length, so the buffer need not be moved while it fills.
    document.reserve(head.size() + (element.size() + 16) * static_cast<size_t>(count) + tail.size());
    const std::string id0 = std::to_string(kFirstItem);
    for (int i = 0; i < count; ++i) {
        std::string copy = element;
        const std::string n = std::to_string(i);
        replaceAll(copy, id0, std::to_string(kFirstItem + i));
        // The closing quote and the "<" below tie the match to the end of the value, so item 7
        // gets "Account 7" and "user7". Values not listed here, such as the site, e-mail and
        // phone, stay those of item 0 in every copy.
        replaceAll(copy, "Account 0\"", "Account " + n + "\"");
        replaceAll(copy, "user0<", "user" + n + "<");
        replaceAll(copy, token(0, 20), token(i, 20));
        replaceAll(copy, token(1, kTokenLength), token(i + 1, kTokenLength));
        if (i > 0)
            copy.insert(0, "\t\t");
        document.insert(document.end(), copy.begin(), copy.end());
    }
    document.insert(document.end(), tail.begin(), tail.end());
    return writeContainer(path, document);
}

// Attached files: `items` items, every fourth with files totalling
// totalBytes, content three quarters random and one quarter text.
int buildFiles(const std::string& path, int items, uint64_t totalBytes)
{
    // All items go into the first category, the one the later "protect" run acts on. At least four
    // items are needed, because the total is divided by the number of items with files.
    DataLib lib;
    lib.setNewArchive(true);
    if (const int rc = addForm(lib); rc != 0)
        return rc;
    const int withFiles = items / 4;
    // With 2000 items and 1,024,000,000 bytes there are 500 files of 2,048,000 bytes each. The
    // lower limit of 1 keeps the files from being empty when the total is very small.
    const uint64_t fileSize = std::max<uint64_t>(totalBytes / static_cast<uint64_t>(withFiles), 1);
    // The sources lie inside the benchmark's own folder, so the final clean-up in main also
    // removes what an early return leaves here.
    const fs::path folder = fs::path(path).parent_path() / "sources";
    fs::create_directories(folder);
    std::vector<uint8_t> content(fileSize);
    // The generator's state runs on from one file to the next, so the random parts differ between
    // files. It must not start at 0, as shifts and exclusive-ors would keep it there.
    uint64_t state = 88172645463325252ull;
    for (int i = 0; i < items; ++i) {
        Item* item = nullptr;
        if (const int rc = addItem(lib, i, kCategory, &item); rc != 0)
            return rc;
        if (i % 4 != 0)
            continue;
        const size_t randomPart = content.size() * 3 / 4;
        for (size_t b = 0; b < randomPart; b += 8) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            // Eight bytes are copied at a time; the minimum shortens the last copy when the random
            // part is not a multiple of eight, so that it stays within its three quarters.
            std::memcpy(content.data() + b, &state, std::min<size_t>(8, randomPart - b));
        }
        static const char words[] = "statement of account, opened at the branch, renewed every three years. ";
        // The state no longer changes here. Its shifted value picks letters of the sentence in
        // scattered order, so this quarter draws on a small set of characters and packs better
        // than the random part.
        for (size_t b = randomPart; b < content.size(); ++b)
            content[b] = static_cast<uint8_t>(words[(b + (state >> (b % 48))) % (sizeof words - 1)]);
        const std::string source = (folder / ("file" + std::to_string(i))).string();
        FILE* out = std::fopen(source.c_str(), "wb");
        if (!out || std::fwrite(content.data(), 1, content.size(), out) != content.size() || std::fclose(out) != 0)
            return 33;
        if (const int rc = item->attachFile(DLString::fromUtf8(source)); rc != 0)
            return rc;
    }
    const int rc = lib.saveArchiveAs(DLString::fromUtf8(path));
    // The source files are removed only after the save has returned, so they are still there if
    // the library reads them while saving.
    fs::remove_all(folder);
    return rc;
}

// --- raw work ------------------------------------------------------------------------------

struct Document {
    // The data document still compressed, as it stands in the archive; length is its size after
    // inflating, taken from the header, and sets the size of the output buffer.
    std::vector<uint8_t> packed;
    uint32_t length = 0;
};

// Reads the fixed header and then just the packed data document; whatever follows it in the file,
// is left alone. A file that cannot be opened gives 33, one that ends too early 47.
int readDocument(const std::string& path, Document& doc)
{
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in)
        return 33;
    uint8_t header[281];
    bool ok = std::fread(header, 1, sizeof header, in) == sizeof header;
    // The counterpart of put in writeContainer. Each byte is widened to unsigned before shifting,
    // so a high top byte does not run into a sign bit.
    const auto get = [&](size_t at) {
        return uint32_t(header[at]) | uint32_t(header[at + 1]) << 8 | uint32_t(header[at + 2]) << 16 |
               uint32_t(header[at + 3]) << 24;
    };
    if (ok) {
        doc.packed.resize(get(165));
        doc.length = get(169);
        ok = std::fread(doc.packed.data(), 1, doc.packed.size(), in) == doc.packed.size();
    }
    std::fclose(in);
    return ok ? 0 : 47;
}

// Filled by the expat callbacks, so that the raw parse delivers elements and text to handlers and
// does not merely check the syntax.
struct ParseCount {
    size_t elements = 0;
    size_t textBytes = 0;
};

bool expatParse(const void* data, size_t length, ParseCount& count)
{
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &count);
    XML_SetElementHandler(
        parser, [](void* user, const XML_Char*, const XML_Char**) { ++static_cast<ParseCount*>(user)->elements; },
        [](void*, const XML_Char*) {});
    XML_SetCharacterDataHandler(parser, [](void* user, const XML_Char*, int len) {
        static_cast<ParseCount*>(user)->textBytes += static_cast<size_t>(len);
    });
    // In pieces of 16 MiB, as the program feeds it: expat takes no single
    // buffer of a gigabyte.
    constexpr size_t kPiece = size_t(16) << 20;
    const auto* bytes = static_cast<const char*>(data);
    bool ok = true;
    size_t done = 0;
    // The last piece carries the final flag, with which expat checks that the document is
    // complete. 40 MiB go in as 16, 16 and 8, the flag set on the third. An empty document still
    // makes one call, and expat rejects it for having no element.
    do {
        const size_t piece = std::min(kPiece, length - done);
        const bool last = done + piece == length;
        ok = XML_Parse(parser, bytes + done, static_cast<int>(piece), last ? 1 : 0) == XML_STATUS_OK;
        done += piece;
    } while (ok && done < length);
    XML_ParserFree(parser);
    return ok;
}

// Inflate of the data document whole, then expat over it, one thread.
int rawOpen(const std::string& path)
{
    Document doc;
    if (const int rc = readDocument(path, doc); rc != 0)
        return rc;
    // The clock starts after the file has been read, so the raw figure holds allocation, inflate
    // and parse but no reading. The time of openList includes reading the file.
    const auto start = Clock::now();
    std::vector<uint8_t> plain(doc.length);
    // uncompress takes the room available in this variable and returns the real length in it,
    // which is what the parser is then given.
    uLongf length = doc.length;
    if (uncompress(plain.data(), &length, doc.packed.data(), doc.packed.size()) != Z_OK)
        return 41;
    ParseCount count;
    if (!expatParse(plain.data(), length, count))
        return 19;
    std::printf("%.6f\n", secondsSince(start));
    return 0;
}

// Copying the file with a final flush to disk.
int copySync(const std::string& path)
{
    // The copy lies beside the original, so normally on the same disk, which makes it comparable
    // with a save.
    const std::string target = path + ".copy";
    const auto start = Clock::now();
    const int in = ::open(path.c_str(), O_RDONLY);
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0)
        return 33;
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0)
            return 33;
        if (got == 0)
            break;
        // A write shorter than asked counts as a failure; there is no second attempt for the rest.
        if (::write(out, buffer.data(), static_cast<size_t>(got)) != got)
            return 46;
    }
    // Without the flush the time would mostly be that of copying into the system's cache. The
    // clock is read after it, and before the copy is deleted.
    if (::fsync(out) != 0)
        return 46;
    ::close(in);
    ::close(out);
    std::printf("%.6f\n", secondsSince(start));
    fs::remove(target);
    return 0;
}

// Decrypting, inflating and parsing every protected item's block, one
// thread.
int rawUnlock(const std::string& path)
{
    // The library is used to open the archive and hand out the encrypted blocks, outside the
    // measured time, as in unlockAll. Items that are not locked are passed over.
    DataLib lib;
    if (const int rc = lib.openArchive(DLString::fromUtf8(path)); rc != 0)
        return rc;
    const auto start = Clock::now();
    DLCrypt crypt;
    for (const auto& item : lib.items()) {
        if (item->encrypted() != PROTECTION_LOCKED)
            continue;
        ByteBuffer packed;
        if (const int rc = crypt.decryptFromText(kPassword, item->encryptedBlock(), packed); rc != 0)
            return rc;
        // The stored original size is the room for inflating; if it were too small, uncompress
        // would fail and the run end with 41.
        std::vector<uint8_t> plain(static_cast<size_t>(item->originalSize()));
        uLongf length = plain.size();
        if (uncompress(plain.data(), &length, packed.data(), packed.size()) != Z_OK)
            return 41;
        ParseCount count;
        // The last inflated byte is not given to the parser, so a block has to inflate to at least
        // one byte.
        if (!expatParse(plain.data(), length - 1, count))
            return 19;
    }
    std::printf("%.6f\n", secondsSince(start));
    return 0;
}

// --- the program's work ------------------------------------------------------------------

int openList(const std::string& path)
{
    const auto start = Clock::now();
    DataLib lib;
    if (const int rc = lib.openArchive(DLString::fromUtf8(path)); rc != 0)
        return rc;
    // Adding up the name lengths touches every item and feeds the exit code, so the listing is
    // real work. An archive without any name gives 1 and is reported as a failure.
    size_t names = 0;
    for (const auto& item : lib.items())
        names += static_cast<size_t>(item->name().length());
    std::printf("%.6f\n", secondsSince(start));
    return names > 0 ? 0 : 1;
}

// The index comes from the process number and lies between 10,000,000 and 19,999,999, beyond the
// million items a build can make: process 12345 gives item 210012345. The item goes into the
// unprotected second category, and no password is entered here, even when the first category is
// protected.
int addOne(const std::string& path)
{
    const auto start = Clock::now();
    DataLib lib;
    if (const int rc = lib.openArchive(DLString::fromUtf8(path)); rc != 0)
        return rc;
    // A new identifier for every run: the same file may get several.
    if (const int rc = addItem(lib, 10000000 + ::getpid() % 10000000, kSecondCategory); rc != 0)
        return rc;
    if (const int rc = lib.saveArchive(); rc != 0)
        return rc;
    std::printf("%.6f\n", secondsSince(start));
    return 0;
}

int unlockAll(const std::string& path)
{
    // Opening is done before the clock starts, so the time covers entering the password and
    // unlocking all items, the counterpart of rawUnlock. Nothing is saved, so the run can be
    // repeated on the same file.
    DataLib lib;
    if (const int rc = lib.openArchive(DLString::fromUtf8(path)); rc != 0)
        return rc;
    const auto start = Clock::now();
    if (const int rc = lib.enterPassword(kPassword); rc != 0)
        return rc;
    if (const int rc = lib.unlockItems(); rc != 0)
        return rc;
    std::printf("%.6f\n", secondsSince(start));
    return 0;
}

// Open, change the password, save: as the command-line tool does. The
// password goes back and forth so that the operation can run again.
int changePassword(const std::string& path, bool back)
{
    const auto start = Clock::now();
    DataLib lib;
    lib.setSavingBeforeExit(true);
    if (const int rc = lib.openArchive(DLString::fromUtf8(path)); rc != 0)
        return rc;
    // A run without back expects the archive under kPassword, one with back expects kNewPassword.
    // Two runs in the same direction fail at the verification, before anything is changed.
    const DLString from(back ? kNewPassword : kPassword);
    const DLString to(back ? kPassword : kNewPassword);
    if (const int rc = lib.verifyPassword(from); rc != 0)
        return rc;
    if (const int rc = lib.changePassword(from, to); rc != 0)
        return rc;
    if (const int rc = lib.saveArchive(); rc != 0)
        return rc;
    std::printf("%.6f\n", secondsSince(start));
    return 0;
}

// Open, protect or unprotect the category holding every item, save.
int protect(const std::string& path, bool on)
{
    const auto start = Clock::now();
    DataLib lib;
    lib.setSavingBeforeExit(true);
    if (const int rc = lib.openArchive(DLString::fromUtf8(path)); rc != 0)
        return rc;
    // Both directions need the password. Taking the protection off also unlocks the items first,
    // so that their contents are open when the category changes.
    if (on) {
        if (const int rc = lib.enterPassword(kPassword); rc != 0)
            return rc;
    } else {
        if (const int rc = lib.enterPassword(kPassword); rc != 0)
            return rc;
        if (const int rc = lib.unlockItems(); rc != 0)
            return rc;
    }
    if (const int rc = lib.findCategory(kCategory)->setProtection(on ? 1 : 0, true); rc != 0)
        return rc;
    if (const int rc = lib.saveArchive(); rc != 0)
        return rc;
    std::printf("%.6f\n", secondsSince(start));
    return 0;
}

int saveOnly(const std::string& path)
{
    DataLib lib;
    if (const int rc = lib.openArchive(DLString::fromUtf8(path)); rc != 0)
        return rc;
    // Nothing has changed since opening, so the archive is marked as modified to give the save
    // something to do. Opening lies before the clock.
    lib.markModified();
    const auto start = Clock::now();
    if (const int rc = lib.saveArchive(); rc != 0)
        return rc;
    std::printf("%.6f\n", secondsSince(start));
    return 0;
}

// The return value becomes the exit code of the child, and on success the single number printed to
// standard output is the measured time; the build operations print none. The arguments behind the
// path are not checked here, so the parent must supply them.
int runChild(const std::vector<std::string>& args)
{
    const std::string& op = args[0];
    const std::string& path = args.size() > 1 ? args[1] : op;
    // Any fourth argument switches protection on, whatever its text says.
    if (op == "build-items")
        return buildItems(path, std::stoi(args[2]), args.size() > 3);
    if (op == "build-many")
        return buildManyItems(path, std::stoi(args[2]));
    if (op == "build-files")
        return buildFiles(path, std::stoi(args[2]), std::stoull(args[3]));
    if (op == "raw-open")
        return rawOpen(path);
    if (op == "cp-sync")
        return copySync(path);
    if (op == "raw-unlock")
        return rawUnlock(path);
    if (op == "open")
        return openList(path);
    if (op == "add")
        return addOne(path);
    if (op == "save")
        return saveOnly(path);
    if (op == "unlock")
        return unlockAll(path);
    if (op == "passwd")
        return changePassword(path, false);
    if (op == "passwd-back")
        return changePassword(path, true);
    if (op == "protect")
        return protect(path, true);
    if (op == "unprotect")
        return protect(path, false);
    return 2;
}

// --- the parent -------------------------------------------------------------------------

struct Run {
    bool ok = false;
    double seconds = 0;
    double peakMb = 0;
    int code = 0;
};

// Path of this program, set in main before the first spawn, which starts the same program again
// with "--child" in front of the arguments.
std::string g_self;

Run spawn(const std::vector<std::string>& args)
{
    int pipeFds[2];
    Run run;
    if (::pipe(pipeFds) != 0)
        return run;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        // The pointers refer to strings that live until execv replaces the process. The list must
        // end with a null pointer.
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(g_self.c_str()));
        std::string child = "--child";
        argv.push_back(child.data());
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(g_self.c_str(), argv.data());
        // Reached only if execv fails. _exit skips the normal clean-up, which would otherwise
        // write out the parent's buffered output a second time from the copied process.
        _exit(127);
    }
    ::close(pipeFds[1]);
    std::string out;
    char buffer[256];
    // Reading ends when the last write end of the pipe is closed, which is why the parent has
    // closed its own above. Emptying the pipe before waiting also keeps a child with much output
    // from blocking forever.
    for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<size_t>(got));
    ::close(pipeFds[0]);
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.ok = run.code == 0;
    run.seconds = out.empty() ? 0 : std::atof(out.c_str());
    // Linux gives the resident set in KiB, so 204800 becomes 200. wait4 reports the usage of this
    // one child, not the sum over all children so far.
    run.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return run;
}

// The better of `repeat` runs (less noise from the other work on the
// machine), with the larger peak memory.
Run best(const std::vector<std::string>& args, int repeat)
{
    Run result;
    for (int i = 0; i < repeat; ++i) {
        // The first failure ends the series and is returned as it is, so its code reaches the
        // table.
        const Run run = spawn(args);
        if (!run.ok)
            return run;
        // The first run is taken regardless, since the initial 0 seconds could not be beaten. Runs
        // of 1.2 s with 300 MB and 1.0 s with 310 MB give 1.0 s and 310 MB, which need not come
        // from the same run.
        if (!result.ok || run.seconds < result.seconds)
            result.seconds = run.seconds;
        result.peakMb = std::max(result.peakMb, run.peakMb);
        result.ok = true;
    }
    return result;
}

void row(const std::string& label, const Run& run, const std::string& rawLabel, const Run& raw)
{
    if (!run.ok) {
        std::printf("%-34s  failed with code %d\n", label.c_str(), run.code);
        std::fflush(stdout);
        return;
    }
    std::printf("%-34s %9.3f s %8.1f MB", label.c_str(), run.seconds, run.peakMb);
    // The ratio is the program's time divided by the raw time: 3 s against 2 s prints 1.50.
    // Without a usable raw time the comparison is left out, which also avoids dividing by zero.
    if (raw.ok && raw.seconds > 0)
        std::printf("   %-22s %8.3f s  ratio %5.2f", rawLabel.c_str(), raw.seconds, run.seconds / raw.seconds);
    std::printf("\n");
    // Flushing shows each row as soon as it is measured, even when the output goes to a file.
    std::fflush(stdout);
}

uint64_t fileSize(const std::string& path)
{
    // With the error code given, a missing file yields 0 in the heading instead of an exception
    // that would end the whole benchmark.
    std::error_code error;
    const auto size = fs::file_size(path, error);
    return error ? 0 : size;
}

void itemsSuite(const fs::path& folder, const std::string& tag, int count, int repeat, double* perItemOpen)
{
    const std::string path = (folder / ("items-" + tag + ".arch")).string();
    // From 100,000 items on, the archive is put together from repeated text; below that the
    // library builds and saves it itself.
    const Run built = spawn({count >= 100000 ? "build-many" : "build-items", path, std::to_string(count)});
    if (!built.ok) {
        std::printf("%s items: building failed with code %d\n", tag.c_str(), built.code);
        return;
    }
    Document doc;
    (void)readDocument(path, doc);
    std::printf("\n%s items: file %.1f MB, document %.1f MB (%.0f bytes per item)\n", tag.c_str(),
                static_cast<double>(fileSize(path)) / 1e6, doc.length / 1e6, double(doc.length) / count);
    const Run rawOpen = best({"raw-open", path}, repeat);
    const Run open = best({"open", path}, repeat);
    row("open + list", open, "inflate + expat", rawOpen);
    // Written only after a successful run. Otherwise the caller's 0 stays, and main leaves out the
    // closing comparison.
    if (open.ok && perItemOpen)
        *perItemOpen = open.seconds / count;
    const Run copy = best({"cp-sync", path}, repeat);
    // Each such run rewrites the archive in place; with a repeat of 1 it is measured once.
    const Run save = best({"save", path}, 1);
    row("save (open not counted)", save, "cp + sync", copy);
    // add changes the file: one run, on a copy.
    const std::string scratch = path + ".add";
    fs::copy_file(path, scratch, fs::copy_options::overwrite_existing);
    const Run add = spawn({"add", scratch});
    row("open + add one item + save", add, "cp + sync", copy);
    fs::remove(scratch);
}

void protectedSuite(const fs::path& folder, int count, int repeat)
{
    const std::string path = (folder / "protected-10k.arch").string();
    const Run built = spawn({"build-items", path, std::to_string(count), "protect"});
    if (!built.ok) {
        std::printf("protected items: building failed with code %d\n", built.code);
        return;
    }
    std::printf("\n%d protected items: file %.1f MB\n", count, static_cast<double>(fileSize(path)) / 1e6);
    // Neither of the two unlock measurements writes to the archive, so they may be repeated. They
    // come before the password runs because both use kPassword.
    const Run raw = best({"raw-unlock", path}, repeat);
    row("unlock (open not counted)", best({"unlock", path}, repeat), "decrypt+inflate+expat", raw);
    const Run copy = best({"cp-sync", path}, repeat);
    // From here on each run changes the file, so each is started once and in this order: the
    // second password run restores the password the first replaced, and the added item comes last.
    row("open + passwd + save", spawn({"passwd", path}), "cp + sync", copy);
    row("open + passwd back + save", spawn({"passwd-back", path}), "cp + sync", copy);
    row("open + add one item + save", spawn({"add", path}), "cp + sync", copy);
}

void filesSuite(const fs::path& folder, int items, uint64_t bytes, int repeat)
{
    const std::string path = (folder / "files.arch").string();
    const Run built = spawn({"build-files", path, std::to_string(items), std::to_string(bytes)});
    if (!built.ok) {
        std::printf("attached files: building failed with code %d\n", built.code);
        return;
    }
    std::printf("\n%d items with %.0f MB of attached files: file %.1f MB\n", items, bytes / 1e6,
                static_cast<double>(fileSize(path)) / 1e6);
    const Run copy = best({"cp-sync", path}, repeat);
    // The steps build on one another in the same file: add while it is plain, protect, change the
    // password and change it back, add again while it is protected, then unprotect. The last step
    // needs kPassword, so the way back must come before it. The copy time is taken once, before
    // the first change.
    row("open + add one item + save", spawn({"add", path}), "cp + sync", copy);
    row("open + protect all + save", spawn({"protect", path}), "cp + sync", copy);
    row("open + passwd + save", spawn({"passwd", path}), "cp + sync", copy);
    row("open + passwd back + save", spawn({"passwd-back", path}), "cp + sync", copy);
    row("open + add one item + save (prot.)", spawn({"add", path}), "cp + sync", copy);
    row("open + unprotect all + save", spawn({"unprotect", path}), "cp + sync", copy);
}

void printMachine()
{
    struct utsname name {};
    ::uname(&name);
    std::string cpu = "unknown processor";
    if (FILE* info = std::fopen("/proc/cpuinfo", "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, info)) {
            // The file repeats this line for each logical processor, so the first one is enough.
            // The text starts two characters after the colon, behind the blank, and the newline is
            // cut off. Without such a line the default text stays.
            if (std::strncmp(line, "model name", 10) == 0) {
                const char* colon = std::strchr(line, ':');
                cpu = colon ? colon + 2 : line;
                cpu.erase(cpu.find_last_not_of("\n") + 1);
                break;
            }
        }
        std::fclose(info);
    }
    std::printf("machine: %s, %u hardware threads, %s %s\n", cpu.c_str(), std::thread::hardware_concurrency(),
                name.sysname, name.release);
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    // The same program serves as parent and child. This test comes first, so a child neither
    // creates a folder nor starts further children.
    if (!args.empty() && args[0] == "--child") {
        args.erase(args.begin());
        if (args.empty())
            return 2;
        return runChild(args);
    }
    // Resolving the link gives the full path of the program, so starting it again does not depend
    // on the working directory or on how it was called.
    g_self = fs::canonical("/proc/self/exe").string();
    std::vector<std::string> sizes = args;
    if (sizes.empty())
        sizes = {"10k", "100k", "1m", "files"};
    const char* base = std::getenv("KESTROVA_BENCH_DIR");
    // The process number in the name keeps runs at the same time apart, and the clean-up at the
    // end deletes this folder only, not the one given in the environment.
    const fs::path folder =
        fs::path(base ? base : fs::temp_directory_path().string()) / ("kestrova-scale-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const char* mb = std::getenv("KESTROVA_BENCH_FILES_MB");
    // A megabyte is a million bytes here, so the default of 1024 makes 1,024,000,000 bytes.
    const uint64_t filesBytes = (mb ? std::strtoull(mb, nullptr, 10) : 1024) * 1000000ull;

    printMachine();
    double perItem100k = 0;
    double perItem1m = 0;
    // Sizes run in the order given, and a name that matches none of the four is passed over
    // without a message.
    for (const std::string& size : sizes) {
        if (size == "10k") {
            itemsSuite(folder, "10k", 10000, 3, nullptr);
            protectedSuite(folder, 10000, 3);
        } else if (size == "100k") {
            itemsSuite(folder, "100k", 100000, 3, &perItem100k);
        } else if (size == "1m") {
            itemsSuite(folder, "1m", 1000000, 1, &perItem1m);
        } else if (size == "files") {
            filesSuite(folder, 2000, filesBytes, 3);
        }
    }
    // Printed only if both sizes ran and opened. A value near 1 means the time to open grows in
    // step with the number of items; 2 would mean that each item costs twice as much in the large
    // archive.
    if (perItem100k > 0 && perItem1m > 0)
        std::printf("\nopen cost per item, 1M / 100k: %.2f\n", perItem1m / perItem100k);
    // Only the presence of the variable counts, so even a value of 0 keeps the archives.
    if (!std::getenv("KESTROVA_BENCH_KEEP"))
        fs::remove_all(folder);
    return 0;
}
