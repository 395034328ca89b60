#pragma once

// Shared pieces of the archive-file tests: a folder per test, file helpers, a
// sample archive with plain and protected items and attached files of every
// kind, and a reader of the container's layout (entries and the inflated
// data document) so that tests can look at what a save wrote.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/DataLib/DLCrypt.h"
#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/ErrorCode.h"
#include "tests/support/TestPaths.h"

namespace archive_test {

namespace fs = std::filesystem;

inline DLString text(const std::string& utf8)
{
    return DLString::fromUtf8(utf8);
}

inline std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void writeAll(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Random bytes: level-1 deflate keeps them as they are, so a search of a file
// for a stretch of them tells whether they were written in the clear.
inline std::string randomBytes(size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(generator());
    return bytes;
}

inline std::string asString(const ByteBuffer& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

inline uint32_t u32At(const std::string& bytes, size_t offset)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<uint8_t>(bytes[offset + static_cast<size_t>(i)]);
    return value;
}

inline void putU32At(std::string& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
}

// One attached-file entry of a container as it lies in the file.
struct Entry {
    int32_t id = 0;
    size_t start = 0; // offset of the entry's first byte
    uint32_t storedLength = 0;
    uint32_t contentLength = 0;
    std::string bytes; // the whole entry, header included
};

constexpr size_t kEntryHeader = 135;
constexpr size_t kContentChecksumAt = 26; // within an entry

inline std::vector<Entry> entriesOf(const std::string& file)
{
    std::vector<Entry> entries;
    if (file.size() < 281)
        return entries;
    size_t position = 281 + u32At(file, 165);
    while (position + kEntryHeader <= file.size()) {
        Entry entry;
        entry.start = position;
        for (size_t i = 0; i < 9; ++i)
            entry.id = entry.id * 10 + (file[position + 2 * i] - '0');
        entry.storedLength = u32At(file, position + 18);
        entry.contentLength = u32At(file, position + 22);
        entry.bytes = file.substr(position, kEntryHeader + entry.storedLength);
        entries.push_back(entry);
        position += kEntryHeader + entry.storedLength;
    }
    return entries;
}

inline std::map<int32_t, Entry> entriesById(const std::string& file)
{
    std::map<int32_t, Entry> byId;
    for (Entry& entry : entriesOf(file))
        byId[entry.id] = entry;
    return byId;
}

// The data document of a container, inflated.
inline std::string documentOf(const std::string& file)
{
    if (file.size() < 281)
        return std::string();
    const uint32_t packed = u32At(file, 165);
    const uint32_t length = u32At(file, 169);
    DLCrypt crypt;
    ByteBuffer document;
    if (crypt.decompressBuffer(reinterpret_cast<const uint8_t*>(file.data()) + 281, packed, length, document) != 0)
        return std::string();
    return asString(document);
}

// Files in the folder whose names the container uses for its temporary files.
inline std::vector<std::string> tempFilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("arch.", 0) == 0)
            names.push_back(name);
    }
    return names;
}

// Identifiers of the sample archive.
constexpr int32_t kForm = 300000001;
constexpr int32_t kUserField = 400000001;
constexpr int32_t kPasswordField = 400000002;
constexpr int32_t kPhotoField = 400000003;
constexpr int32_t kDoneField = 400000004;
constexpr int32_t kCategory = 100000001;
constexpr int32_t kPlainItem = 200000001;
constexpr int32_t kSecretItem = 200000002;
constexpr int32_t kOtherItem = 200000003;
constexpr const char* kPassword = "correct horse";
constexpr const char* kSecretText = "hunter2-the-secret-value";

// A folder of its own for every test, and the sample archive.
class ArchiveFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        std::replace(name.begin(), name.end(), '/', '_');
        m_dir = testOutputPath("archive-file/" + name);
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }

    std::string path(const std::string& name) const { return m_dir + "/" + name; }
    std::string archivePath() const { return path("a.arch"); }
    const std::string& dir() const { return m_dir; }

    // A source file with random content; remembered under its file name.
    DLString source(const std::string& name, size_t size)
    {
        const std::string bytes = randomBytes(size, static_cast<unsigned>(std::hash<std::string>()(name)));
        writeAll(path(name), bytes);
        m_sources[name] = bytes;
        return text(path(name));
    }
    const std::string& sourceBytes(const std::string& name) { return m_sources[name]; }

    // The sample archive in lib (an empty archive not yet saved):
    //  - form kForm with a text, a password, an image and a check-box field,
    //    and a sound of its own ("formsound");
    //  - kPlainItem, not protected: values, a 120000-byte picture ("photoA",
    //    three chunks), a 70000-byte attached file ("docA") and an empty one;
    //  - kSecretItem, protected and unlocked under kPassword: the secret
    //    text, a picture ("photoB"), a 100000-byte attached file ("docB") and
    //    a sound ("secretsound");
    //  - kOtherItem, not protected, with one attached file ("docC").
    void buildSample(DataLib& lib)
    {
        lib.setNewArchive(true);
        auto form = std::make_unique<Form>(&lib);
        ASSERT_EQ(0, form->setId(kForm));
        ASSERT_EQ(0, form->setName(text("Login")));
        const struct {
            int32_t id;
            int32_t type;
            const char* name;
        } fields[] = {{kUserField, FIELD_TEXTBOX, "User"},
                      {kPasswordField, FIELD_PASSWORD, "Password"},
                      {kPhotoField, FIELD_IMAGE, "Photo"},
                      {kDoneField, FIELD_CHECKBOX, "Done"}};
        for (const auto& def : fields) {
            auto field = std::make_unique<Field>(&lib);
            ASSERT_EQ(0, field->setId(def.id));
            ASSERT_EQ(0, field->setName(text(def.name)));
            ASSERT_EQ(0, field->setType(def.type));
            form->appendField(std::move(field));
        }
        Form* formRecord = form.get();
        ASSERT_EQ(0, lib.insertObject(form));

        auto category = std::make_unique<Category>(&lib);
        ASSERT_EQ(0, category->setId(kCategory));
        ASSERT_EQ(0, category->setName(text("Home")));
        category->setDefaultForm(kForm);
        ASSERT_EQ(0, category->setProtection(0, false));
        ASSERT_EQ(0, lib.insertObject(category));

        Item* plain = addItem(lib, kPlainItem, "Plain");
        Item* secret = addItem(lib, kSecretItem, "Secret");
        Item* other = addItem(lib, kOtherItem, "Other");
        ASSERT_TRUE(plain && secret && other);

        int code = 0;
        const int32_t formSound = lib.addSoundFile(source("formsound", 3000), &code);
        ASSERT_EQ(0, code);
        ASSERT_EQ(0, formRecord->setSound(formSound));

        ASSERT_EQ(0, plain->setValue(kUserField, text("alice")));
        ASSERT_EQ(0, plain->setValue(kDoneField, text("1")));
        ASSERT_EQ(0, plain->setFieldPicture(kPhotoField, FILE_TYPE_PICTURE, source("photoA", 120000)));
        ASSERT_EQ(0, plain->attachFile(source("docA", 70000)));
        ASSERT_EQ(0, plain->attachFile(source("empty", 0)));
        ASSERT_EQ(0, other->attachFile(source("docC", 5000)));

        ASSERT_EQ(0, lib.enterPassword(text(kPassword)));
        ASSERT_EQ(0, secret->setProtection(1));
        ASSERT_EQ(PROTECTION_UNLOCKED, secret->encrypted());
        ASSERT_EQ(0, secret->setValue(kUserField, text("bob")));
        ASSERT_EQ(0, secret->setValue(kPasswordField, text(kSecretText)));
        ASSERT_EQ(0, secret->setFieldPicture(kPhotoField, FILE_TYPE_PICTURE, source("photoB", 60000)));
        ASSERT_EQ(0, secret->attachFile(source("docB", 100000)));
        const int32_t secretSound = lib.addSoundFile(source("secretsound", 4000), &code);
        ASSERT_EQ(0, code);
        ASSERT_EQ(0, secret->setSound(secretSound));
    }

    static Item* addItem(DataLib& lib, int32_t id, const char* name)
    {
        auto item = std::make_unique<Item>(&lib);
        EXPECT_EQ(0, item->setId(id));
        EXPECT_EQ(0, item->setName(text(name)));
        item->setCategory(kCategory);
        item->setForm(kForm);
        EXPECT_EQ(0, item->setProtection(0));
        Item* raw = item.get();
        EXPECT_EQ(0, lib.insertObject(item));
        return lib.itemById(id) == raw ? raw : nullptr;
    }

    // The identifier of the record whose source file had that name.
    static int32_t fileIdOf(const DataLib& lib, const std::string& name)
    {
        for (const auto& file : lib.files()) {
            if (file->name().toUtf8() == name)
                return file->id();
        }
        return 0;
    }

    // Every attached file of the archive holds the content of its source.
    void expectAllContent(DataLib& lib)
    {
        ASSERT_EQ(m_sources.size(), lib.files().size());
        for (const auto& [name, bytes] : m_sources) {
            const int32_t id = fileIdOf(lib, name);
            ASSERT_NE(0, id) << name;
            ByteBuffer content;
            ASSERT_EQ(0, lib.getFileContent(id, content)) << name;
            EXPECT_TRUE(asString(content) == bytes) << name;
        }
    }

    // Opens the archive file and unlocks it with the password.
    static void openAndUnlock(DataLib& lib, const std::string& file, const char* password = kPassword)
    {
        ASSERT_EQ(0, lib.openArchive(text(file)));
        ASSERT_EQ(0, lib.enterPassword(text(password)));
        ASSERT_EQ(0, lib.unlockItems());
    }

    // The sample's values and files, read back.
    void expectSample(DataLib& lib)
    {
        ASSERT_EQ(1u, lib.forms().size());
        ASSERT_EQ(3u, lib.items().size());
        EXPECT_EQ("alice", lib.itemById(kPlainItem)->valueText(kUserField).toUtf8());
        EXPECT_EQ(kSecretText, lib.itemById(kSecretItem)->valueText(kPasswordField).toUtf8());
        EXPECT_EQ("photoB", lib.itemById(kSecretItem)->valueText(kPhotoField).toUtf8());
        expectAllContent(lib);
    }

    std::string m_dir;
    std::map<std::string, std::string> m_sources;
};

} // namespace archive_test
