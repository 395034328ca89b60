// What each source becomes in an archive: categories, forms, values, dates,
// attached files, protection; all or nothing; and the KeePass XML round trip.

#include <map>
#include <sys/stat.h>

#include "Common/Interchange/ArchiveExporter.h"
#include "Common/Interchange/ArchiveImporter.h"
#include "Common/Interchange/KeePassXmlReader.h"
#include "tests/Interchange/InterchangeTestSupport.h"

namespace {

// Returns the first category of that name listed under parent, or null, which the callers rule out
// before they use the result. A parent of 0 stands for the top level of the archive.
const Category* categoryNamed(DataLib& lib, int32_t parent, const char* name)
{
    for (const Category* c : lib.listCategories(parent))
        if (c->name() == DLString::fromUtf8(name))
            return c;
    return nullptr;
}

const Item* itemNamed(DataLib& lib, int32_t category, const char* name)
{
    for (const Item* i : lib.listItems(category))
        if (i->name() == DLString::fromUtf8(name))
            return i;
    return nullptr;
}

// Item values are kept by field id, so the name is looked up in the item's form first, and the
// first match counts. A missing form or field gives a marker text in place of a crash, and the
// failed comparison then shows which of the two was absent.
std::string valueOf(DataLib& lib, const Item& item, const char* field)
{
    Form* form = lib.formById(item.form());
    if (!form)
        return "<no form>";
    for (const auto& f : form->fields())
        if (f->name() == DLString::fromUtf8(field))
            return item.valueText(f->id()).toUtf8();
    return "<no field>";
}

int32_t fieldType(DataLib& lib, const Item& item, const char* field)
{
    Form* form = lib.formById(item.form());
    for (const auto& f : form->fields())
        if (f->name() == DLString::fromUtf8(field))
            return f->type();
    return -1;
}

std::string formOf(DataLib& lib, const Item& item)
{
    Form* form = lib.formById(item.form());
    return form ? form->name().toUtf8() : "";
}

// The check inside is an EXPECT, so after a failed import the caller still gets the summary as it
// stands, and its own checks report the rest.
ArchiveImporter::Summary importInto(DataLib& lib, const ImportedData& data, const char* name = "Imported")
{
    ArchiveImporter::Options options;
    options.categoryName = DLString::fromUtf8(name);
    ArchiveImporter importer(lib, data, options);
    ArchiveImporter::Summary summary;
    EXPECT_EQ(InterchangeError::Ok, importer.apply(summary));
    return summary;
}

TEST(ArchiveImporter, KeePassDatabaseBecomesProtectedCategories)
{
    ImportedData data;
    ASSERT_EQ(InterchangeError::Ok, readFixture("kdbx4-argon2id-chacha20.kdbx", data, "fixture"));
    DataLib lib;
    makeArchive(lib);
    // The new archive already has forms, which the import uses where they fit, so the test
    // measures the growth and not a total.
    const size_t formsBefore = lib.forms().size();
    const ArchiveImporter::Summary summary = importInto(lib, data, "Personal");
    // The three categories are Personal itself, Bank in it and Cards in Bank; the three items are
    // Mail account, Shopping list and Visa. Only Visa needs a new form, "KeePass entry". The other
    // two go into Password and Notes, which is why formsCreated is 1.
    EXPECT_EQ(3u, summary.categories);
    EXPECT_EQ(3u, summary.items);
    EXPECT_EQ(2u, summary.attachments);
    EXPECT_EQ(1u, summary.formsCreated);
    EXPECT_EQ(1u, summary.historyLeftOut);
    EXPECT_EQ(1u, summary.recycledLeftOut);
    EXPECT_EQ(formsBefore + 1, lib.forms().size());

    const Category* top = categoryNamed(lib, 0, "Personal");
    ASSERT_NE(nullptr, top);
    EXPECT_EQ(top->id(), summary.category);
    EXPECT_EQ(1, top->encrypted());
    const Category* bank = categoryNamed(lib, top->id(), "Bank");
    ASSERT_NE(nullptr, bank);
    const Category* cards = categoryNamed(lib, bank->id(), "Cards");
    ASSERT_NE(nullptr, cards);
    EXPECT_EQ(1, cards->encrypted());

    const Item* mail = itemNamed(lib, top->id(), "Mail account");
    ASSERT_NE(nullptr, mail);
    EXPECT_EQ("Password", formOf(lib, *mail));
    // Protected content can be read only while it is unlocked, so this state is what lets the
    // value checks below see plain text.
    EXPECT_EQ(PROTECTION_UNLOCKED, mail->encrypted());
    EXPECT_EQ("alice@example.org", valueOf(lib, *mail, "User ID"));
    EXPECT_EQ("s3cret-mail", valueOf(lib, *mail, "Password"));
    EXPECT_EQ("https://mail.example.org", valueOf(lib, *mail, "Web Site"));
    // The expiry time arrives as UTC text in an ordinary field, unlike the created and modified
    // times, which are numbers on the item.
    EXPECT_EQ("2027-06-30T12:00:00Z", valueOf(lib, *mail, "Expires"));
    EXPECT_EQ(1704164645, mail->dateCreated());
    EXPECT_EQ(1706933106, mail->dateLastModified());

    const Item* note = itemNamed(lib, top->id(), "Shopping list");
    ASSERT_NE(nullptr, note);
    EXPECT_EQ("Notes", formOf(lib, *note));
    EXPECT_EQ("Milk\nBread", valueOf(lib, *note, "Content"));
    EXPECT_EQ(14, note->icon()); // KeePass's notepad: the note picture

    const Item* visa = itemNamed(lib, cards->id(), "Visa");
    ASSERT_NE(nullptr, visa);
    EXPECT_EQ("KeePass entry", formOf(lib, *visa));
    // Password, CVV and otp must arrive as FIELD_PASSWORD, the other five as FIELD_TEXTBOX. The
    // type is listed beside the value because a field of the wrong type would pass a comparison of
    // values alone.
    const struct {
        const char* field;
        const char* value;
        int32_t type;
    } values[] = {
        {"User name", "alice", FIELD_TEXTBOX},
        {"Password", "pin-1234", FIELD_PASSWORD},
        {"URL", "https://bank.example.com", FIELD_TEXTBOX},
        {"Notes", "Call the bank if lost.", FIELD_TEXTBOX},
        {"Card number", "4111 1111 1111 1111", FIELD_TEXTBOX},
        {"CVV", "987", FIELD_PASSWORD},
        {"otp", "otpauth://totp/Bank:alice?secret=JBFHX9CSUMMI2IFV&period=30&digits=6&issuer=Bank", FIELD_PASSWORD},
        {"Tags", "bank,card", FIELD_TEXTBOX},
    };
    for (const auto& v : values) {
        EXPECT_EQ(v.value, valueOf(lib, *visa, v.field)) << v.field;
        EXPECT_EQ(v.type, fieldType(lib, *visa, v.field)) << v.field;
    }
    EXPECT_EQ(26, visa->icon()); // KeePass's money: the banknote
    std::map<std::string, std::string> files;
    for (int32_t id : visa->fileIds()) {
        ByteBuffer content;
        ASSERT_EQ(0, lib.getFileContent(id, content));
        files[lib.fileById(id)->name().toUtf8()] = std::string(content.begin(), content.end());
    }
    // A file that is missing gives an empty string through operator[], so the check fails without
    // a crash.
    EXPECT_EQ("Hello, attachment!\n", files["statement.txt"]);
    EXPECT_EQ(11u, files["raw.bin"].size());

    // A second import reuses the form and gets a name of its own.
    const ArchiveImporter::Summary again = importInto(lib, data, "Personal");
    // The form made by the first import is found and used again, while the category does not merge
    // with the existing Personal and gets "(2)" after its name.
    EXPECT_EQ(0u, again.formsCreated);
    EXPECT_NE(nullptr, categoryNamed(lib, 0, "Personal (2)"));
}

TEST(ArchiveImporter, ImportNeedsTheArchivePasswordAndChangesNothingWithout)
{
    ImportedData data;
    ASSERT_EQ(InterchangeError::Ok, readFixture("kdbx4-aeskdf-aes.kdbx", data, "fixture"));
    DataLib lib;
    // With null here the archive lacks what apply() needs to protect the imported records, hence
    // PasswordNeeded below.
    makeArchive(lib, nullptr);
    // Making the archive may set the modified flag; clearing it lets the last check see only what
    // the import changed.
    lib.clearModified();
    const size_t forms = lib.forms().size();
    ArchiveImporter importer(lib, data, {});
    ArchiveImporter::Summary summary;
    // plan() counts what would come in without changing the archive, so it works where apply()
    // refuses. apply() in turn has to refuse before its first change: no item or form may be left
    // behind, and the modified flag must stay unset.
    EXPECT_EQ(InterchangeError::Ok, importer.plan(summary));
    EXPECT_EQ(3u, summary.items);
    EXPECT_EQ(InterchangeError::PasswordNeeded, importer.apply(summary));
    EXPECT_TRUE(lib.items().empty());
    EXPECT_TRUE(lib.categories().empty() || lib.categories().size() == 0);
    EXPECT_EQ(forms, lib.forms().size());
    EXPECT_FALSE(lib.isModified());
}

TEST(ArchiveImporter, IntoAProtectedCategoryTakesTheGroupsDirectly)
{
    ImportedData data;
    ASSERT_EQ(InterchangeError::Ok, readFixture("kdbx4-aeskdf-aes.kdbx", data, "fixture"));
    DataLib lib;
    makeArchive(lib);
    auto vault = std::make_unique<Category>(&lib);
    ASSERT_EQ(0, vault->setId(lib.newId(KIND_CATEGORY)));
    ASSERT_EQ(0, vault->setName(DLString(u"Vault")));
    vault->setDefaultForm(lib.forms().front()->id());
    ASSERT_EQ(0, vault->setProtection(1, false));
    // Read before vault is handed to insertObject, so the rest of the test does not depend on that
    // pointer.
    const int32_t id = vault->id();
    ASSERT_EQ(0, lib.insertObject(vault));
    ArchiveImporter::Options options;
    // With into set, no category is made for the import: summary.category is the given one, and
    // Bank and Mail account come directly beneath it.
    options.into = id;
    ArchiveImporter importer(lib, data, options);
    ArchiveImporter::Summary summary;
    ASSERT_EQ(InterchangeError::Ok, importer.apply(summary));
    EXPECT_EQ(id, summary.category);
    EXPECT_NE(nullptr, categoryNamed(lib, id, "Bank"));
    EXPECT_NE(nullptr, itemNamed(lib, id, "Mail account"));
}

struct PlainSource {
    const char* file;
    // Assigns columns for a CSV layout that is not known by its header, as in
    // "title=Account,username=2,password=Secret", where a column is given by name or by number.
    // Null means that no assignment is needed.
    const char* map;
    size_t items;
    size_t categories; // below the import's category
    size_t attachments;
    const char* sample; // path of a sample item ("Finance|Bank login")
    std::vector<std::pair<const char*, const char*>> values;
    const char* form;
    // An empty list is a statement too: the sample item must then have no attached file at all.
    std::vector<std::pair<const char*, std::string>> files = {}; // of the sample item: name, content
};

class PlainSources : public ::testing::TestWithParam<PlainSource> {};

TEST_P(PlainSources, ImportAsTheirLayoutsSay)
{
    const PlainSource& s = GetParam();
    ImportedData data;
    ASSERT_EQ(InterchangeError::Ok, readFixture(s.file, data, nullptr, nullptr, s.map ? s.map : ""));
    DataLib lib;
    makeArchive(lib);
    const ArchiveImporter::Summary summary = importInto(lib, data);
    EXPECT_EQ(s.items, summary.items);
    // The import's own category is counted as well, hence one more than the source has groups.
    EXPECT_EQ(s.categories + 1, summary.categories);
    EXPECT_EQ(s.attachments, summary.attachments);
    EXPECT_EQ(0u, summary.attachmentsMissing);
    int32_t category = summary.category;
    std::string path = s.sample;
    size_t slash;
    // Each turn takes one category name off the front of the path and goes down into it; what is
    // left after the last bar is the item's name. "Finance|Cards|Visa card" goes through Finance
    // and Cards and leaves "Visa card". A path without a bar stays in the import's category.
    while ((slash = path.find('|')) != std::string::npos) {
        const Category* c = categoryNamed(lib, category, path.substr(0, slash).c_str());
        ASSERT_NE(nullptr, c) << path;
        category = c->id();
        path = path.substr(slash + 1);
    }
    const Item* item = itemNamed(lib, category, path.c_str());
    ASSERT_NE(nullptr, item) << s.sample;
    EXPECT_EQ(s.form, formOf(lib, *item));
    for (const auto& [field, value] : s.values)
        EXPECT_EQ(value, valueOf(lib, *item, field)) << field;
    std::map<std::string, std::string> files;
    for (int32_t id : item->fileIds()) {
        ByteBuffer content;
        ASSERT_EQ(0, lib.getFileContent(id, content));
        files[lib.fileById(id)->name().toUtf8()] = std::string(content.begin(), content.end());
    }
    // The sizes must be compared before the loop, because files[name] adds an empty entry for a
    // name that is missing. This check also catches a file the table does not list.
    EXPECT_EQ(s.files.size(), files.size());
    for (const auto& [name, content] : s.files)
        EXPECT_EQ(content, files[name]) << name;
}

// The two Bitwarden files appear several times with the same counts, each time with another
// sample. Forum, a plain login, fits the archive's own form Password and fills its field User ID,
// while Bank login has further fields and gets "Bitwarden entry" with the field User name. The
// bytes of raw.bin are given with their length, 11, since they start with a NUL, at which a plain
// literal would end.
INSTANTIATE_TEST_SUITE_P(
    Files, PlainSources,
    ::testing::Values(
        PlainSource{"keepassxc-export.xml",
                    nullptr,
                    3,
                    2,
                    2,
                    "Bank|Cards|Visa",
                    {{"CVV", "987"}, {"Password", "pin-1234"}},
                    "KeePass entry",
                    {{"statement.txt", "Hello, attachment!\n"},
                     {"raw.bin", std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\xff", 11)}}},
        PlainSource{"keepassxc.csv",
                    nullptr,
                    3,
                    2,
                    0,
                    "Bank|Cards|Visa",
                    {{"User name", "alice"},
                     {"TOTP", "otpauth://totp/Visa:alice?secret=JBFHX9CSUMMI2IFV&period=30&digits=6&issuer=Visa"}},
                    "KeePassXC entry"},
        PlainSource{"bitwarden.json",
                    nullptr,
                    5,
                    2,
                    0,
                    "Finance|Bank login",
                    {{"User name", "bob.b"},
                     {"Password", "b4nk!"},
                     {"URL 2", "https://app.bank.example.com"},
                     {"Security answer", "Rex"},
                     {"Customer number", "778899"},
                     {"Paperless", "true"},
                     {"TOTP", "otpauth://totp/Bank:bob?secret=JBFHX9CSUMMI2IFV"}},
                    "Bitwarden entry"},
        PlainSource{"bitwarden.json",
                    nullptr,
                    5,
                    2,
                    0,
                    "Finance|Cards|Visa card",
                    {{"Card Holder", "Bob Builder"},
                     {"Number", "4111111111111111"},
                     {"Expires", "7/2029"},
                     {"PIN", "123"},
                     {"Company", "Visa"},
                     {"Other", "Limit 2000"}},
                    "Credit Card"},
        PlainSource{"bitwarden.json",
                    nullptr,
                    5,
                    2,
                    0,
                    "Me",
                    {{"Last name", "Builder"}, {"Social security number", "078-05-1120"}},
                    "Bitwarden identity"},
        PlainSource{"bitwarden.json",
                    nullptr,
                    5,
                    2,
                    0,
                    "Forum",
                    {{"User ID", "bob"}, {"Password", "hunter2"}, {"Web Site", "https://forum.example.net"}},
                    "Password"},
        PlainSource{"bitwarden.csv",
                    nullptr,
                    3,
                    1,
                    0,
                    "Finance|Bank login",
                    {{"Customer number", "778899"}, {"PIN hint", "birthday"}, {"Password", "b4nk!"}},
                    "Bitwarden entry"},
        PlainSource{"bitwarden.csv", nullptr, 3, 1, 0, "Wifi", {{"Content", "Network: home\nKey: swordfish"}}, "Notes"},
        PlainSource{"1password.csv",
                    nullptr,
                    2,
                    0,
                    0,
                    "Bank login",
                    {{"Password", "b4nk!,\"x\""}, {"Tags", "finance;bank"}, {"Favorite", "true"}},
                    "1Password entry"},
        PlainSource{"chrome.csv",
                    nullptr,
                    2,
                    0,
                    0,
                    "bank.example.com",
                    {{"Notes", "Branch 42"}, {"User name", "bob.b"}},
                    "Chrome entry"},
        PlainSource{"firefox.csv",
                    nullptr,
                    2,
                    0,
                    0,
                    "https://bank.example.com",
                    {{"guid", "{0b5f6a5e-1111-4c8e-9d5e-000000000002}"}, {"Password", "b4nk!"}},
                    "Firefox entry"},
        PlainSource{"custom.csv",
                    "title=Account,username=2,password=Secret",
                    2,
                    0,
                    0,
                    "Bank",
                    {{"Remarks", "second"}, {"User name", "bob.b"}, {"Password", "b4nk!"}},
                    "CSV entry"}));

// An entry naming a binary the file does not hold (as keepassxc-cli's XML
// export of a KDBX 4 database writes it) comes in without that file, and the
// summary counts it as missing rather than as some other record.
TEST(ArchiveImporter, AttachmentsTheSourceDoesNotHoldAreCountedAsMissing)
{
    // The text declares one binary, ID 0. held.txt refers to it and gone.pdf refers to 1, which
    // nothing declares, so one attachment comes in, one is missing, and the entry itself is still
    // imported.
    const std::string xml =
        "<KeePassFile><Meta><Binaries><Binary ID=\"0\" Compressed=\"False\">SGkh</Binary></Binaries></Meta>"
        "<Root><Group><Name>Root</Name><Entry><String><Key>Title</Key><Value>Scan</Value></String>"
        "<String><Key>Password</Key><Value ProtectInMemory=\"True\">pw</Value></String>"
        "<Binary><Key>held.txt</Key><Value Ref=\"0\"/></Binary>"
        "<Binary><Key>gone.pdf</Key><Value Ref=\"1\"/></Binary></Entry></Group></Root></KeePassFile>";
    ByteBuffer bytes(xml.begin(), xml.end());
    ImportSource::Format format = ImportSource::Format::Detect;
    ImportedData data;
    ASSERT_EQ(InterchangeError::Ok, ImportSource::readBytes(bytes, format, CompositeKey(), {}, data));
    DataLib lib;
    makeArchive(lib);
    const ArchiveImporter::Summary summary = importInto(lib, data);
    EXPECT_EQ(1u, summary.items);
    EXPECT_EQ(1u, summary.attachments);
    EXPECT_EQ(1u, summary.attachmentsMissing);
    EXPECT_EQ(0u, summary.otherLeftOut);
    const Item* scan = itemNamed(lib, summary.category, "Scan");
    ASSERT_NE(nullptr, scan);
    ASSERT_EQ(1u, scan->fileIds().size());
    EXPECT_EQ("held.txt", lib.fileById(scan->fileIds()[0])->name().toUtf8());
}

TEST(ArchiveImporter, HostilePlainSourcesAreRefused)
{
    // Damaged text and sound text of the wrong shape must both be refused. <Other/> is well-formed
    // XML with another root, and {"items": 5} is valid JSON with a number in place of a list; each
    // gives the same error as a truncated document. An unclosed quote is BadCsv, whereas a,b,c
    // splits well but names no known columns and gives UnknownCsvLayout.
    const struct {
        const char* text;
        ImportSource::Format format;
        InterchangeError expected;
    } cases[] = {
        {"<KeePassFile><Root><Group><Name>x</Name>", ImportSource::Format::KeePassXml, InterchangeError::BadXml},
        {"<Other/>", ImportSource::Format::KeePassXml, InterchangeError::BadXml},
        {"{\"items\": [", ImportSource::Format::BitwardenJson, InterchangeError::BadJson},
        {"{\"encrypted\": true, \"items\": []}", ImportSource::Format::BitwardenJson, InterchangeError::EncryptedJson},
        {"{\"items\": 5}", ImportSource::Format::BitwardenJson, InterchangeError::BadJson},
        {"url,username,password\n\"https://x,bob,pw\n", ImportSource::Format::Csv, InterchangeError::BadCsv},
        {"a,b,c\n1,2,3\n", ImportSource::Format::Csv, InterchangeError::UnknownCsvLayout},
        {"just text", ImportSource::Format::Detect, InterchangeError::UnknownFormat},
    };
    for (const auto& c : cases) {
        const std::string text = c.text;
        ByteBuffer data(text.begin(), text.end());
        ImportSource::Format format = c.format;
        ImportedData out;
        EXPECT_EQ(c.expected, ImportSource::readBytes(data, format, CompositeKey(), {}, out)) << c.text;
    }
    // Nesting deeper than the readers accept.
    std::string deep = "<KeePassFile><Root>";
    // The 100 groups are never closed, so the text is broken as well. Expecting TooMany and not
    // BadXml means that the limit has to act while reading, before the missing end tags are
    // noticed.
    for (int i = 0; i < 100; ++i)
        deep += "<Group><Name>g</Name>";
    ByteBuffer data(deep.begin(), deep.end());
    ImportedData out;
    ImportSource::Format format = ImportSource::Format::KeePassXml;
    EXPECT_EQ(InterchangeError::TooMany, ImportSource::readBytes(data, format, CompositeKey(), {}, out));
}

// The sources of the round trips, each imported into a category of the given
// name (kestrova-cli names it after the file's stem).
const struct {
    const char* file;
    const char* category;
} kRoundTripSources[] = {{"kdbx4-argon2d-aes.kdbx", "kdbx4-argon2d-aes"}, {"bitwarden.json", "bitwarden"}};

void importRoundTripSources(DataLib& lib, bool scratch)
{
    for (const auto& source : kRoundTripSources) {
        ImportedData data;
        // A failed ASSERT in here ends this helper and not the test that called it, which goes on
        // with an incomplete archive.
        ASSERT_EQ(InterchangeError::Ok, readFixture(source.file, data, "fixture"));
        // The second scratch import finds the name taken and becomes "scratch (2)", so the removal
        // below compares only the start of the name.
        importInto(lib, data, scratch ? "scratch" : source.category);
    }
    // The created forms stay, as in an archive the records came from (the
    // export names each entry's form); the records go.
    if (scratch)
        for (const Category* c : lib.listCategories(0))
            if (c->name().toUtf8().rfind("scratch", 0) == 0)
                ASSERT_EQ(0, lib.deleteObject(c->id()));
}

// Walks both trees side by side: every item with its form, values, dates,
// icon and attached files, every category with its name and icon.
void expectSameRecords(DataLib& original, int32_t a, DataLib& copy, int32_t b, const std::string& path = "")
{
    // The lists are compared by position, so the copy has to keep the order as well as the
    // content. The equal sizes are asserted because one counter indexes both lists.
    const auto itemsA = original.listItems(a);
    const auto itemsB = copy.listItems(b);
    ASSERT_EQ(itemsA.size(), itemsB.size()) << path;
    for (size_t i = 0; i < itemsA.size(); ++i) {
        const Item& x = *itemsA[i];
        const Item& y = *itemsB[i];
        const std::string where = path + "/" + x.name().toUtf8();
        EXPECT_EQ(x.name(), y.name()) << where;
        // Ids of forms and fields hold within one archive only, so both are compared through their
        // names.
        EXPECT_EQ(formOf(original, x), formOf(copy, y)) << where;
        EXPECT_EQ(x.dateCreated(), y.dateCreated()) << where;
        EXPECT_EQ(x.dateLastModified(), y.dateLastModified()) << where;
        EXPECT_EQ(x.icon(), y.icon()) << where;
        Form* form = original.formById(x.form());
        ASSERT_NE(nullptr, form);
        // Walks the fields of the original's form. A field the copy lacks shows up as "<no field>"
        // from valueOf; a field the copy has in addition is not noticed here.
        for (const auto& f : form->fields())
            EXPECT_EQ(x.valueText(f->id()).toUtf8(), valueOf(copy, y, f->name().toUtf8().c_str()))
                << where << " " << f->name().toUtf8();
        ASSERT_EQ(x.fileIds().size(), y.fileIds().size()) << where;
        for (size_t k = 0; k < x.fileIds().size(); ++k) {
            ByteBuffer cx, cy;
            ASSERT_EQ(0, original.getFileContent(x.fileIds()[k], cx));
            ASSERT_EQ(0, copy.getFileContent(y.fileIds()[k], cy));
            EXPECT_EQ(cx, cy) << where;
            EXPECT_EQ(original.fileById(x.fileIds()[k])->name(), copy.fileById(y.fileIds()[k])->name());
        }
    }
    const auto catsA = original.listCategories(a);
    const auto catsB = copy.listCategories(b);
    ASSERT_EQ(catsA.size(), catsB.size()) << path;
    for (size_t i = 0; i < catsA.size(); ++i) {
        EXPECT_EQ(catsA[i]->name(), catsB[i]->name()) << path;
        EXPECT_EQ(catsA[i]->icon(), catsB[i]->icon()) << path;
        // Goes one level down with the ids of the two matching categories and ends at categories
        // that have none below them. The path grows with each call and serves only the failure
        // messages.
        expectSameRecords(original, catsA[i]->id(), copy, catsB[i]->id(), path + "/" + catsA[i]->name().toUtf8());
    }
}

// Every record of an archive that went out as KeePass XML and came back in.
TEST(ArchiveImporter, KeePassXmlRoundTripKeepsEveryRecord)
{
    DataLib original;
    makeArchive(original);
    importRoundTripSources(original, false);
    ByteBuffer xml;
    ASSERT_EQ(InterchangeError::Ok, ArchiveExporter::buildKeePassXml(original, xml));
    ImportedData back;
    ASSERT_EQ(InterchangeError::Ok, KeePassXmlReader::read(xml.data(), xml.size(), nullptr, {}, back));

    DataLib copy;
    makeArchive(copy);
    // The forms have to be in the copy before the real import, so that the form named by an entry
    // is found with its own fields and need not be made from the entry's values.
    importRoundTripSources(copy, true);
    importInto(copy, back, "back");
    const Category* root = categoryNamed(copy, 0, "back");
    ASSERT_NE(nullptr, root);
    // The import puts the exported top-level categories beneath "back", so the top level of the
    // original, 0, is set against the id of "back" and not against the copy's own top level.
    expectSameRecords(original, 0, copy, root->id());
}

// Into an archive that has none of the forms the import created, the export
// comes back with each of those forms made again under its name, with a field
// per value, so that every record still compares equal.
TEST(ArchiveImporter, KeePassXmlRoundTripIntoANewArchiveMakesTheFormsAgain)
{
    DataLib original;
    makeArchive(original);
    importRoundTripSources(original, false);
    ByteBuffer xml;
    ASSERT_EQ(InterchangeError::Ok, ArchiveExporter::buildKeePassXml(original, xml));
    ImportedData back;
    ASSERT_EQ(InterchangeError::Ok, KeePassXmlReader::read(xml.data(), xml.size(), nullptr, {}, back));

    DataLib copy;
    makeArchive(copy);
    const ArchiveImporter::Summary summary = importInto(copy, back, "back");
    // "KeePass entry", "Bitwarden entry" and "Bitwarden identity".
    EXPECT_EQ(3u, summary.formsCreated);
    const Category* root = categoryNamed(copy, 0, "back");
    ASSERT_NE(nullptr, root);
    expectSameRecords(original, 0, copy, root->id());
}

// The same archive's KeePass XML as kestrova-cli export-all wrote it, taken
// in by keepassxc-cli import (tests/data/import/make-fixtures.sh): the
// KeePassXC database holds every record as it was.
TEST(ArchiveImporter, KeePassXcTakesTheXmlExportWhole)
{
    DataLib original;
    makeArchive(original);
    importRoundTripSources(original, false);
    ImportedData back;
    // The fixture holds the result for the sources and category names in kRoundTripSources. After
    // a change to either it has to be made again, or the comparison fails.
    ASSERT_EQ(InterchangeError::Ok, readFixture("kestrova-export.kdbx", back, "fixture"));
    EXPECT_EQ(0u, back.attachmentsMissing);
    EXPECT_EQ(0u, back.otherLeftOut);

    DataLib copy;
    makeArchive(copy);
    importRoundTripSources(copy, true);
    importInto(copy, back, "back");
    const Category* root = categoryNamed(copy, 0, "back");
    ASSERT_NE(nullptr, root);
    expectSameRecords(original, 0, copy, root->id());
}

TEST(ArchiveExporter, CsvHasKeePassXcColumnsAndNeedsUnlockedContent)
{
    DataLib lib;
    makeArchive(lib);
    ImportedData data;
    ASSERT_EQ(InterchangeError::Ok, readFixture("kdbx4-argon2d-aes.kdbx", data, "fixture"));
    importInto(lib, data, "Personal");
    ByteBuffer csv;
    ASSERT_EQ(InterchangeError::Ok, ArchiveExporter::buildCsv(lib, csv));
    const std::string text(csv.begin(), csv.end());
    // Position 0 means that the header is the very first thing in the output, with no byte-order
    // mark before it.
    EXPECT_EQ(0u, text.find("\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",\"TOTP\",\"Icon\","
                            "\"Last Modified\",\"Created\""));
    // The Group column gives a path that starts at "Root", which stands above the archive's own
    // top-level categories.
    EXPECT_NE(
        std::string::npos,
        text.find(
            "\"Root/Personal\",\"Mail account\",\"alice@example.org\",\"s3cret-mail\",\"https://mail.example.org\""));
    // The CSV reads back as KeePassXC's.
    ImportedData back;
    // readBytes replaces Detect with the format it found, so the check below shows that the
    // exported header is enough to be recognised.
    ImportSource::Format format = ImportSource::Format::Detect;
    ASSERT_EQ(InterchangeError::Ok, ImportSource::readBytes(csv, format, CompositeKey(), {}, back));
    EXPECT_EQ(ImportSource::Format::Csv, format);
    EXPECT_EQ(3u, back.entryCount());

    // From here on the content is locked. Both exporters must refuse as a whole and not write
    // entries whose values cannot be read.
    ASSERT_EQ(0, lib.lockItems(false));
    EXPECT_EQ(InterchangeError::PasswordNeeded, ArchiveExporter::buildCsv(lib, csv));
    EXPECT_EQ(InterchangeError::PasswordNeeded, ArchiveExporter::buildKeePassXml(lib, csv));
}

TEST(ArchiveExporter, WritesPrivateFileInOneStep)
{
    const std::string path = testOutputPath("export.csv");
    const std::string text = "secret";
    ASSERT_EQ(InterchangeError::Ok, ArchiveExporter::writeFile(path, ByteBuffer(text.begin(), text.end())));
    struct stat st {};
    ASSERT_EQ(0, ::stat(path.c_str(), &st));
    // The mask drops the file type and leaves the permission bits; 0600 lets the owner read and
    // write and gives group and others nothing.
    EXPECT_EQ(0600u, st.st_mode & 0777);
    // A folder that does not exist is not created but reported as WriteFailed.
    EXPECT_EQ(InterchangeError::WriteFailed,
              ArchiveExporter::writeFile(testOutputPath("missing-folder/x.csv"), ByteBuffer(text.begin(), text.end())));
}

} // namespace
