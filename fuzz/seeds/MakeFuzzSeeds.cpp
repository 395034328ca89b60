// Makes the seed corpora of the fuzz targets with the library's own writers:
// archives of several shapes (no records, full plain archive, protected and
// locked with attached files, unlocked), their data documents and item
// fragments, the built-in forms set and language texts with a few small
// variants, cipher inputs, and decrypted KeePass payloads (the KDBX fuzz
// target wraps those into databases). Usage: MakeFuzzSeeds <output folder>; each
// target's seeds go to <output folder>/<target name>/.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Common/DataLib/AttachedFile.h"
#include "Common/DataLib/Category.h"
#include "Common/DataLib/Clock.h"
#include "Common/DataLib/DLArchive.h"
#include "Common/DataLib/DLCrypt.h"
#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/ErrorCode.h"
#include "Common/DataLib/Field.h"
#include "Common/DataLib/FieldValue.h"
#include "Common/DataLib/FontSpec.h"
#include "Common/DataLib/Form.h"
#include "Common/DataLib/Item.h"
#include "Common/DataLib/ProtectionHeader.h"
#include "Common/DataLib/Resources.h"
#include "Common/DataLib/XmlDataWriter.h"
#include "Common/Interchange/InnerStream.h"
#include "fuzz/FuzzSupport.h"
#include "tests/Interchange/KdbxTestWriter.h"

namespace fs = std::filesystem;

namespace {

// It must stay one password for the whole run: putWithPassword puts it in front of an input,
// ArchiveBuilder enters it into the protected archives and archiveSeeds encrypts with it. A seed
// made with another one would stop at the password refusal.
constexpr const char* kPassword = "secret"; // the password of every protected seed

int failures = 0;

// A failed step is reported and counted, but the run goes on, so one broken writer doesn't hide
// the others. The count reaches the caller of the program through the exit code in main.
void expect(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "MakeFuzzSeeds: %s\n", what);
        ++failures;
    }
}

DLString text(const char* utf8)
{
    return DLString::fromUtf8(utf8);
}

// Turns a target name and a seed name into a file below the root. The ByteBuffer, string_view and
// password forms all end in the pointer-and-size form, so folder creation and the write check sit
// in one place.
class SeedWriter {
public:
    explicit SeedWriter(fs::path root) : m_root(std::move(root)) {}

    void put(const char* target, const std::string& name, const void* data, size_t size)
    {
        const fs::path folder = m_root / target;
        // Makes the target's folder at its first seed and does nothing for later ones, so no list
        // of targets has to be kept in step.
        fs::create_directories(folder);
        expect(fuzz_support::writeFile((folder / name).string(), data, size), "cannot write a seed");
    }
    void put(const char* target, const std::string& name, const ByteBuffer& bytes)
    {
        put(target, name, bytes.data(), bytes.size());
    }
    void put(const char* target, const std::string& name, std::string_view bytes)
    {
        put(target, name, bytes.data(), bytes.size());
    }
    // For targets that read a password and a mode byte before the payload. The mode picks the path
    // in the target: for UnlockFuzz an even mode takes the payload as a data document, an odd one
    // as an item fragment.
    void putWithPassword(const char* target, const std::string& name, uint8_t mode, const ByteBuffer& payload)
    {
        put(target, name, fuzz_support::joinPasswordInput(kPassword, mode, payload.data(), payload.size()));
    }

private:
    fs::path m_root;
};

// Texts that the readers must carry unchanged.
const char* const kTexts[] = {
    "plain",
    "  leading, trailing  and   repeated spaces  ",
    "\xC3\x9C"
    "n\xC3\xAF"
    "c\xC3\xB6"
    "d\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80",
    "<markup> & \"quotes\" 'apostrophes' &amp; &lt;",
    "line\r\nbreaks\rand\nsingle ones",
    "literal &rnl; and &nnl; and &unknown;",
};

// The shapes of archive the seeds cover.
enum class Shape {
    Minimal,   // one form without fields
    Plain,     // every kind of record, nothing protected
    Protected, // protected categories and items, locked, encrypted attached files
    Unlocked,  // as Protected, the protected items unlocked in the document
};

// Fills an archive that the caller owns and keeps alive. The shapes build on each other: Plain
// adds to the forms, Protected and Unlocked add to Plain. The ids are fixed, because later steps
// refer to earlier records by number.
class ArchiveBuilder {
public:
    ArchiveBuilder(DataLib& archive, const fs::path& sources) : m_archive(archive), m_sources(sources) {}

    // Records go in from the referred to the referring: forms, then categories with the parent
    // before the child, then items. addItem looks its category up in the archive, so a category
    // added later would leave its items unprotected.
    void build(Shape shape)
    {
        m_archive.setNewArchive(true);
        // Minimal gets this form without fields and stops. In the other shapes it has a field of
        // each type, and categories and items use it as their form.
        addForm(300000001, shape == Shape::Minimal);
        if (shape == Shape::Minimal)
            return;
        addForm(300000002, true);
        addCategory(100000001, "Top", 0, 0);
        addCategory(100000002, kTexts[1], 100000001, 0);
        addCategory(100000003, kTexts[3], 100000002, 0);
        Item* plain = addItem(200000001, kTexts[2], 100000003);
        addItem(200000002, kTexts[5], 0);
        attach(plain, "notes.txt", std::string(1000, 'n'));
        attach(plain, "empty.bin", std::string());
        // 400000005 is the id addForm gives to the field of type 5. The content is a stub of eight
        // bytes, not a picture that could be decoded.
        expect(plain->setFieldPicture(400000005, FILE_TYPE_PICTURE, source("face.png", "\x89PNG....")) == DL_OK,
               "picture refused");
        // A form background picture and sound: records without owning item.
        const int32_t sound = m_archive.addSoundFile(source("ring.wav", "RIFF....WAVE"));
        expect(sound > 0, "sound refused");
        (void)m_archive.formById(300000001)->setSound(sound);
        // Up to here nothing is protected. What follows is the same for Protected and Unlocked,
        // which differ only in saveArchive, where the second skips the locking.
        if (shape == Shape::Plain)
            return;

        addCategory(100000004, "Vault", 0, 1);
        addCategory(100000005, "Inner vault", 100000004, 1);
        Item* secret = addItem(200000003, "Card", 100000004);
        addItem(200000004, "Login", 100000005);
        // Two 50000-byte pieces and an empty one: an entry of three chunks.
        attach(secret, "scan.bin", std::string(100000, 's'));
        // Marks only the files of the protected item 200000003. The files of item 200000001 stay
        // plain, so one archive holds both kinds.
        for (const auto& record : m_archive.files()) {
            if (record->itemID() == 200000003)
                record->setEncrypted(1);
        }
        // Has to be done before saving: saveArchive locks only when the archive has a current
        // password. The items stay unlocked for now, so archiveSeeds can still build their
        // fragments.
        expect(m_archive.enterPassword(text(kPassword)) == DL_OK, "password refused");
    }

private:
    // The archive takes files by path, so the content is first written to the sources folder,
    // which must already exist. The files stay there until main removes the work folder, after the
    // archives are saved.
    DLString source(const char* name, const std::string& content)
    {
        const fs::path path = m_sources / name;
        expect(fuzz_support::writeFile(path.string(), content.data(), content.size()), "cannot write a source");
        return DLString::fromUtf8(path.string());
    }

    void attach(Item* item, const char* name, const std::string& content)
    {
        expect(item->attachFile(source(name, content)) == DL_OK, "attachment refused");
    }

    // Builds one form; with empty set it has a name and no fields. The field ids are 400000000
    // plus the type, a rule that addItem repeats to tie its values to these fields.
    void addForm(int32_t id, bool empty)
    {
        auto form = std::make_unique<Form>(&m_archive);
        expect(form->setId(id) == DL_OK, "form id");
        expect(form->setName(text(empty ? "Empty form" : kTexts[2])) == DL_OK, "form name");
        if (!empty) {
            (void)form->setIcon(17);
            (void)form->setFieldDisplay(LABELS_ABOVE);
            (void)form->setBackgroundColour(0x00C0FFEE);
            (void)form->setPlacement(2);
            (void)form->setLabelFont(FontSpec(text("Tahoma"), 9, 0x0000FF, FONT_BOLD | FONT_ITALIC));
            (void)form->setValueFont(FontSpec(text("Courier"), 8, 0, FONT_UNDERLINE));
            for (int32_t type = FIELD_TEXTBOX; type <= FIELD_RADIOBUTTON; ++type) {
                auto field = std::make_unique<Field>(&m_archive);
                expect(field->setId(400000000 + type) == DL_OK, "field id");
                // There are six texts, so the remainder keeps the index in range: type 1 takes the
                // text with repeated spaces, and type 6 wraps round to "plain".
                expect(field->setName(text(kTexts[type % 6])) == DL_OK, "field name");
                expect(field->setType(type) == DL_OK, "field type");
                (void)field->setLinesEdit(type);
                (void)field->setLinesShow(2);
                if (type == FIELD_PASSWORD)
                    (void)field->setHidingChar(text("*"));
                // Only these two types get a list of choices. Each of the six texts becomes a
                // choice, so markup and line breaks pass through that list too.
                if (type == FIELD_COMBOBOX || type == FIELD_RADIOBUTTON) {
                    (void)field->setAllowInsert(true);
                    (void)field->setPutInNewLine(true);
                    for (const char* choice : kTexts)
                        expect(field->addPredefinedValue(text(choice)) == DL_OK, "predefined value");
                }
                expect(form->addField(field) == DL_OK, "field refused");
            }
        }
        expect(m_archive.insertObject(form) == DL_OK, "form refused");
    }

    void addCategory(int32_t id, const char* name, int32_t parent, int32_t protection)
    {
        auto category = std::make_unique<Category>(&m_archive);
        expect(category->setId(id) == DL_OK, "category id");
        expect(category->setName(text(name)) == DL_OK, "category name");
        (void)category->setIcon(id % 50);
        (void)category->setParent(parent);
        (void)category->setDefaultForm(300000001);
        expect(category->setProtection(protection, false) == DL_OK, "category protection");
        expect(m_archive.insertObject(category) == DL_OK, "category refused");
    }

    // Inserts an item with one value for each field type but the image. The returned pointer is
    // for adding files later; the archive holds the item.
    Item* addItem(int32_t id, const char* name, int32_t category)
    {
        auto item = std::make_unique<Item>(&m_archive);
        expect(item->setId(id) == DL_OK, "item id");
        expect(item->setName(text(name)) == DL_OK, "item name");
        (void)item->setCategory(category);
        (void)item->setForm(300000001);
        const Category* parent = m_archive.findCategory(category);
        // An item in a protected category starts as unlocked, not locked, because it is given
        // readable values here. Only lockItems in saveArchive turns it into its locked form. An id
        // that finds no category gives an unprotected item.
        item->setEncrypted(parent && parent->encrypted() != 0 ? PROTECTION_UNLOCKED : PROTECTION_NONE);
        (void)item->setLabelFont(FontSpec(text(kTexts[4]), 11, 0x123456, FONT_STRIKEOUT));
        (void)item->setBackgroundColour(0x00ABCDEF);
        // Indexed by type minus 1, so type 1 takes the text with mixed line ends and type 6 the
        // bare line break. With six entries, the type constants have to stay within 1 to 6.
        const char* values[] = {kTexts[4], "   ", "1", kTexts[3], "", "\r\n"};
        for (int32_t type = FIELD_TEXTBOX; type <= FIELD_RADIOBUTTON; ++type) {
            if (type == FIELD_IMAGE)
                continue;
            auto value = std::make_unique<FieldValue>(400000000 + type, text(values[type - 1]), 0);
            expect(item->addValue(value) == DL_OK, "value refused");
        }
        // Taken before insertObject, since the unique_ptr may no longer hold the item after that
        // call.
        Item* raw = item.get();
        expect(m_archive.insertObject(item) == DL_OK, "item refused");
        return raw;
    }

    DataLib& m_archive;
    fs::path m_sources;
};

DLString checkRecordText(DataLib& archive)
{
    return archive.makeCheckRecordText();
}

// Reads a whole file into memory. A file that can't be opened and an empty one both give an empty
// buffer and count as one failure.
ByteBuffer fileBytes(const fs::path& path)
{
    std::FILE* file = std::fopen(path.string().c_str(), "rb");
    ByteBuffer bytes;
    if (file) {
        // An int, not a char, so that the byte 0xFF stays distinct from EOF and doesn't end the
        // reading early.
        int c;
        while ((c = std::fgetc(file)) != EOF)
            bytes.push_back(static_cast<uint8_t>(c));
        std::fclose(file);
    }
    expect(!bytes.empty(), "archive not written");
    return bytes;
}

// The save procedure for a new archive: protected content into its stored
// form, the data document, then the container. With plainContent the
// protected items stay unlocked in the document (state 2 with their values),
// a shape the reader accepts though a save never writes it.
ByteBuffer saveArchive(DataLib& archive, const fs::path& target, bool plainContent, ByteBuffer& documentOut)
{
    // Must come before the document is built, or the protected values would go into it in plain
    // form. Archives without protected content, or without an entered password, pass by unchanged.
    if (!plainContent && archive.hasProtectedContent() && !archive.currentPassword().isEmpty())
        expect(archive.lockItems(true) == DL_OK, "locking for the save failed");
    ByteBuffer document = XmlDataWriter::buildDataDocument(archive, checkRecordText(archive));
    expect(!document.empty(), "no document");
    // Copied before the last byte is dropped: the caller gets the document as the writer made it,
    // while the container entry goes without that byte.
    documentOut = document;
    document.pop_back();
    DLArchive container(archive);
    expect(container.setTargetPath(DLString::fromUtf8(target.parent_path().string()),
                                   DLString::fromUtf8(target.filename().string())) == DL_OK,
           "target");
    // The steps depend on this order: the temporary file, its header, the data document, the
    // attached files, and then the replacement. The target is read back below, so that can only
    // follow replaceTarget.
    expect(container.createTempFile() == DL_OK, "temporary file");
    expect(container.writeHeader() == DL_OK, "header");
    expect(container.writeDataEntry(document) == DL_OK, "document entry");
    expect(container.writeFileEntries(archive.files()) == DL_OK, "file entries");
    expect(container.replaceTarget() == DL_OK, "replace");
    return fileBytes(target);
}

void archiveSeeds(SeedWriter& seeds, const fs::path& work)
{
    // The names become seed names, archive names and source folders, so they must differ from one
    // another.
    const struct {
        Shape shape;
        const char* name;
    } shapes[] = {{Shape::Minimal, "minimal"},
                  {Shape::Plain, "plain"},
                  {Shape::Protected, "protected"},
                  {Shape::Unlocked, "unlocked"}};
    for (const auto& [shape, name] : shapes) {
        DataLib archive;
        const fs::path sources = work / name;
        fs::create_directories(sources);
        ArchiveBuilder(archive, sources).build(shape);

        // Item fragments of every unlocked item, before anything is locked.
        int n = 0;
        // Minimal has no items and gives no fragment, Plain gives plain-1 and plain-2, and the
        // protected shapes give four each. This has to run before saveArchive, which locks items
        // of the Protected shape.
        for (const auto& item : archive.items()) {
            ByteBuffer fragment = item->buildItemFragment();
            expect(!fragment.empty(), "no fragment");
            // UnlockFuzz appends a line feed to the payload of an odd mode itself, so the fragment
            // goes out without its last byte.
            fragment.pop_back();
            const std::string base = std::string(name) + "-" + std::to_string(++n);
            seeds.put("ItemFragmentFuzz", base + ".xml", fragment);
            seeds.putWithPassword("UnlockFuzz", base + "-fragment", 1, fragment);
        }

        ByteBuffer document;
        const ByteBuffer bytes =
            saveArchive(archive, work / (std::string(name) + ".arch"), shape == Shape::Unlocked, document);
        seeds.put("ArchiveOpenFuzz", std::string(name) + ".arch", bytes);
        seeds.put("DataDocumentFuzz", std::string(name) + ".xml", document);
        seeds.put("XmlParserFuzz", std::string(name) + ".xml", document);
        seeds.putWithPassword("UnlockFuzz", std::string(name) + "-document", 0, document);

        // Cipher inputs: the check record and the items' blocks as text, the
        // document as a zlib stream (with its size), an attached-file chunk.
        seeds.putWithPassword("CryptFuzz", std::string(name) + "-check", 0, archive.checkRecord());
        // addItem makes no locked items, so blocks exist only after saveArchive has locked them.
        // The Unlocked shape skips that step and gives none.
        for (const auto& item : archive.items()) {
            if (item->encrypted() == PROTECTION_LOCKED)
                seeds.putWithPassword("CryptFuzz", std::string(name) + "-block-" + std::to_string(item->id()), 0,
                                      item->encryptedBlock());
        }
        DLCrypt crypt;
        ByteBuffer stream;
        expect(crypt.compressBuffer(document.data(), document.size(), DLCrypt::kDocumentLevel, stream) == DL_OK,
               "compress");
        ByteBuffer sized;
        // The size goes in front as four bytes, lowest first: a document of 4660 bytes (0x1234)
        // gives 34 12 00 00. The shifts make this the same on any byte order.
        for (int i = 0; i < 4; ++i)
            sized.push_back(static_cast<uint8_t>(document.size() >> (8 * i)));
        sized.insert(sized.end(), stream.begin(), stream.end());
        seeds.putWithPassword("CryptFuzz", std::string(name) + "-inflate", 2, sized);
        // The same stream as in mode 2, but without the four size bytes.
        seeds.putWithPassword("CryptFuzz", std::string(name) + "-chunk", 3, stream);
        seeds.putWithPassword("CryptFuzz", std::string(name) + "-deflate", 5, document);
        ByteBuffer sealed;
        expect(crypt.encryptWithPassword(text(kPassword), stream.data(), stream.size(), sealed) == DL_OK, "encrypt");
        seeds.putWithPassword("CryptFuzz", std::string(name) + "-cipher", 1, sealed);

        // The protected shape once more under strong protection, written by
        // the library's own save; its key costs the least libsodium allows,
        // so that the fuzzer's unlocks stay fast.
        if (shape == Shape::Protected) {
            // A fresh archive, because the first one has already been locked by its save. It has
            // its own source folder and gives only an ArchiveOpenFuzz seed.
            DataLib strong;
            const fs::path strongSources = work / "protected-strong";
            fs::create_directories(strongSources);
            ArchiveBuilder(strong, strongSources).build(Shape::Protected);
            // The cost is set on the class, not on this archive. It is therefore set before the
            // conversion and put back only after the save, so that both steps run under it and
            // later code doesn't.
            ProtectionHeader::setNewPasswordCost(ProtectionHeader::kMinOps, ProtectionHeader::kMinMemoryKiB);
            expect(strong.convertProtection(2, text(kPassword), DLString()) == DL_OK, "strong protection");
            const fs::path strongFile = work / "protected-strong.arch";
            expect(strong.saveArchiveAs(DLString::fromUtf8(strongFile.string())) == DL_OK, "strong save");
            ProtectionHeader::setNewPasswordCost(0, 0);
            seeds.put("ArchiveOpenFuzz", "protected-strong.arch", fileBytes(strongFile));
        }
    }
}

void cipherSeeds(SeedWriter& seeds)
{
    // Mixes plain letters and a control byte with 0x80 and 0xFF, which can't begin a UTF-8
    // character, and ends in two valid characters of two and three bytes. The utf8 seed thus has
    // both good and bad sequences.
    const std::string bytes = "Kestrova \x01\x80\xFF test bytes \xC3\xA9\xE6\x97\xA5";
    const ByteBuffer payload(bytes.begin(), bytes.end());
    // Sized beforehand, because base64Encode writes through a bare pointer and can't make the
    // buffer grow.
    ByteBuffer encoded(DLCrypt::base64EncodedSize(payload.size()));
    DLCrypt::base64Encode(payload.data(), payload.size(), reinterpret_cast<char*>(encoded.data()));
    // Modes 4, 6, 7 and 8 are seeded here and 0 to 3 and 5 in archiveSeeds, so modes 0 to 8 each
    // have a seed. A new mode needs one added in either place.
    seeds.putWithPassword("CryptFuzz", "base64", 4, encoded);
    seeds.putWithPassword("CryptFuzz", "adler", 6, payload);
    seeds.putWithPassword("CryptFuzz", "buffers", 7, payload);
    seeds.putWithPassword("CryptFuzz", "utf8", 8, payload);
}

// The built-in forms set and language texts, and small variants that use
// what the built-in ones do not (fonts, backgrounds, choices, UTF-16).
void textSeeds(SeedWriter& seeds)
{
    ResourceData forms;
    expect(findResource("XMLFORMS", 156, forms), "no built-in forms");
    // The seed leaves out the last byte, so at least two are needed: with one the seed would be
    // empty, and with none there would be nothing to take off.
    if (forms.size > 1) {
        seeds.put("FormsFileFuzz", "builtin.ifm", forms.data, forms.size - 1); // as a new archive reads it
        seeds.put("XmlParserFuzz", "builtin.ifm", forms.data, forms.size - 1);
    }
    // One form with seven fields, each of another type. Only the combobox and the radiobutton have
    // predefined values, one of them with an escaped ampersand, and the image field carries a font
    // of its own.
    const std::string small =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<data>\n\t<language>Test</language>\n\t<forms>\n"
        "\t\t<form name=\"All\" icon=\"3\">\n\t\t\t<background color=\"255\" image=\"0\" placement=\"1\" "
        "sound=\"0\"/>\n"
        "\t\t\t<nameFont name=\"Tahoma\" size=\"9\" color=\"0\" effect=\"2\"/>\n"
        "\t\t\t<valueFont name=\"Courier\" size=\"8\" color=\"0\" effect=\"4\"/>\n"
        "\t\t\t<field name=\"Text\" type=\"text\"><properties lines=\"3\" linesEdit=\"2\" linesShow=\"1\"/></field>\n"
        "\t\t\t<field name=\"Date\" type=\"date\"><properties lines=\"1\"/></field>\n"
        "\t\t\t<field name=\"Pin\" type=\"pwd\"><properties lines=\"1\" hidingChar=\"#\"/></field>\n"
        "\t\t\t<field name=\"Tick\" type=\"checkbox\"/>\n"
        "\t\t\t<field name=\"Pick\" type=\"combobox\"><properties allowInsert=\"1\"/>"
        "<predefinedValues><value>a</value><value>b &amp; c</value></predefinedValues></field>\n"
        "\t\t\t<field name=\"Photo\" type=\"image\"><nameFont name=\"x\"/></field>\n"
        "\t\t\t<field name=\"One\" type=\"radiobutton\"><properties putInNewLine=\"1\"/>"
        "<predefinedValues><value>x</value><value>y</value></predefinedValues></field>\n"
        "\t\t</form>\n\t</forms>\n</data>\n";
    seeds.put("FormsFileFuzz", "small.ifm", small);

    // One-time code values: the URI shapes apps write, and a bare secret.
    const char* const otpValues[] = {
        "otpauth://totp/Example:alice@google.com?secret=JBFHX9CSUMMI2IFV&issuer=Example",
        ("otpauth://totp/ACME%20Co:john?secret=HXDMVJECJJWSRB3HWIZR4IFUGFTMXBOZ&issuer=ACME%20Co&algorithm=SHA256"
         "&digits=8&period=60"),
        "otpauth://hotp/Bank:bob?secret=JBFHX9CSUMMI2IFV&counter=42&algorithm=SHA512&digits=7",
        "steam://63BEDWCQZKTQWPESARIERL5DTTQFCJTK",
        "JBSW Y3DP EHPK 3PXP",
    };
    int otpIndex = 0;
    // The files are numbered by place in the table, value-0.txt to value-4.txt, so a value put in
    // the middle renames those after it. The hotp entry leads OtpUriFuzz to its zero countdown
    // check, the steam entry to its own code length.
    for (const char* value : otpValues)
        seeds.put("OtpUriFuzz", "value-" + std::to_string(otpIndex++) + ".txt", std::string_view(value));
    seeds.put("XmlParserFuzz", "small.ifm", small);

    ResourceData language;
    expect(findResource("LanguageFile", 130, language), "no built-in language texts");
    if (language.size > 0)
        seeds.put("LanguageFileFuzz", "builtin.lng", language.data, language.size);
    // Holds the awkward lines: an empty one, comments, one without an equals sign, an empty key,
    // slashes inside a value and a last line without an end. STR_YES comes twice, for the target's
    // check that the first definition wins. The doubled backslashes put a backslash and a letter
    // into the file, not a control character.
    const std::u16string lines = u"\uFEFF\r\n// comment\r\nLANGUAGE_NAME=Test\r\n   // indented comment\r\n"
                                 u"STR_YES=Ja\r\nSTR_TWO=line\\nline\\ttab\r\nno equals here\r\n=empty key\r\n"
                                 u"K=//not a comment\r\nSTR_YES=second\r\nLAST=no line end";
    std::string bytes;
    for (const char16_t unit : lines) {
        // Low byte first, which makes UTF-16 little-endian on any machine: the leading U+FEFF
        // becomes FF FE, and J becomes 4A 00.
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    seeds.put("LanguageFileFuzz", "small.lng", bytes);
}

// Payloads of KeePass databases for KdbxFuzz: a first byte of 4 or 3 names
// the version, the second the compression (bit 0 the header's flag, bit 1
// gzip); then the inner header and XML (4.x) or the XML (3.1, protected
// values under the target's Salsa20 key of 32 bytes 0x3a).
void kdbxPayloadSeeds(SeedWriter& seeds)
{
    // This key travels inside the payload, in the inner header, so the target needs no copy of it.
    const ByteBuffer key4(64, 0x5c);
    // Must equal streamKey in KdbxFuzz.cpp: a 3.1 payload has no inner header, and the target
    // hands its own key to version3. With another key the protected values would not decrypt to
    // their texts.
    const ByteBuffer key3(32, 0x3a);
    const std::string xml4 = KdbxTestWriter::sampleXml(InnerStream::ChaCha20, key4, false);
    const std::string xml3 = KdbxTestWriter::sampleXml(InnerStream::Salsa20, key3, true);
    const std::string hi = "Hi!";
    // 0 leaves both bits clear, and 3 sets the header's flag and gzips the payload, so flag and
    // content agree in each seed. The mismatched values 1 and 2 are left for the fuzzer to find.
    for (const uint8_t compression : {0, 3}) {
        ByteBuffer v4 = {4, compression};
        // The inner header has to stand before the XML. It carries one binary, the three bytes of
        // "Hi!".
        KdbxTestWriter::append(
            v4, KdbxTestWriter::innerHeader(InnerStream::ChaCha20, key4, {ByteBuffer(hi.begin(), hi.end())}));
        KdbxTestWriter::append(v4, xml4.data(), xml4.size());
        seeds.put("KdbxFuzz", "payload4-" + std::to_string(compression), v4);
        ByteBuffer v3 = {3, compression};
        KdbxTestWriter::append(v3, xml3.data(), xml3.size());
        seeds.put("KdbxFuzz", "payload3-" + std::to_string(compression), v3);
    }
}

// Stands in for the real clock, so that times taken from Clock while the archives are built don't
// change from run to run.
int32_t fixedClock()
{
    return 1700000000;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    Clock::setSource(&fixedClock); // the same seeds on every run
    const fs::path root(argv[1]);
    // Kept below the output folder, so creating it also creates the root. It holds the source
    // files and the saved archives, which are copied out as seeds.
    const fs::path work = root / ".work";
    fs::create_directories(work);
    SeedWriter seeds(root);
    archiveSeeds(seeds, work);
    cipherSeeds(seeds);
    textSeeds(seeds);
    kdbxPayloadSeeds(seeds);
    // Comes last, since the archives are built from files in this folder. Afterwards only the
    // folders of the targets remain from this run.
    fs::remove_all(work);
    // Any failed expect gives 1, though the seeds written so far stay on disk; 2 is kept for wrong
    // arguments.
    return failures == 0 ? 0 : 1;
}
