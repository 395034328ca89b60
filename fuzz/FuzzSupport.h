#pragma once

// Helpers shared by the fuzz targets and the seed maker: a private scratch
// folder per process (in memory when /dev/shm exists), writing bytes to a
// file in it, the fixed records the targets build around their input, and
// the layout of the inputs that carry a password.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

#include "Common/DataLib/AttachedFile.h"
#include "Common/DataLib/ByteBuffer.h"
#include "Common/DataLib/Category.h"
#include "Common/DataLib/DLCrypt.h"
#include "Common/DataLib/DLString.h"
#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/DataObject.h"
#include "Common/DataLib/ErrorCode.h"
#include "Common/DataLib/Field.h"
#include "Common/DataLib/Form.h"
#include "Common/DataLib/Item.h"

namespace fuzz_support {

// What a broken promise does: by default the run stops (a crash for
// libFuzzer); the regression tests put a handler here that throws instead.
using BrokenHandler = void (*)(const char* what);
inline BrokenHandler& brokenHandler()
{
    static BrokenHandler handler = nullptr;
    return handler;
}

} // namespace fuzz_support

// Present under the sanitizers: writes a line where their reports go, which
// stays visible while libFuzzer keeps the target's own output closed.
extern "C" void __sanitizer_report_error_summary(const char* summary) __attribute__((weak));

namespace fuzz_support {

// Stops the run: the oracle of a target found a broken promise.
[[noreturn]] inline void broken(const char* what)
{
    if (BrokenHandler handler = brokenHandler())
        handler(what);
    std::fprintf(stderr, "fuzz oracle: %s\n", what);
    if (__sanitizer_report_error_summary) {
        const std::string line = std::string("fuzz oracle: ") + what;
        __sanitizer_report_error_summary(line.c_str());
    }
    std::abort();
}

inline void check(bool condition, const char* what)
{
    if (!condition)
        broken(what);
}

// A folder of this process's own, removed with its files at exit.
class ScratchFolder {
public:
    static ScratchFolder& instance()
    {
        static ScratchFolder folder;
        return folder;
    }
    const std::string& path() const { return m_path; }
    std::string file(const char* name) const { return m_path + "/" + name; }

private:
    ScratchFolder()
    {
        struct stat st {};
        const char* base = ::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : nullptr;
        if (!base)
            base = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
        std::string pattern = std::string(base) + "/kestrova-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            broken("cannot make a scratch folder");
        m_path = pattern;
    }
    ~ScratchFolder()
    {
        const std::string command = "rm -rf '" + m_path + "'";
        (void)std::system(command.c_str());
    }
    std::string m_path;
};

// Writes the bytes to path (replacing it); false on failure.
inline bool writeFile(const std::string& path, const void* data, size_t size)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = size == 0 || std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && ok;
}

// The check record of a password as the archive keeps it: the Base64 text
// (with its zero byte) of its UTF-16LE bytes encrypted under itself.
inline ByteBuffer checkRecordFor(const DLString& password)
{
    ByteBuffer plain;
    for (const char16_t unit : password.view()) {
        plain.push_back(static_cast<uint8_t>(unit & 0xFF));
        plain.push_back(static_cast<uint8_t>(unit >> 8));
    }
    ByteBuffer record;
    DLCrypt crypt;
    if (crypt.encryptToText(password, plain.data(), plain.size(), record) != DL_OK)
        record.clear();
    return record;
}

// The archive's check record as the data-document writer takes it: the text
// without its zero byte.
inline DLString checkRecordText(const DataLib& archive)
{
    const ByteBuffer& record = archive.checkRecord();
    size_t length = 0;
    while (length < record.size() && record[length] != 0)
        ++length;
    return DLString::fromUtf8(std::string_view(reinterpret_cast<const char*>(record.data()), length));
}

// Whether every form, form field, category and item has the positive
// identifier and the non-empty name that the document reader demands when it
// reads them back. The reader takes a record whose `id` or `name` attribute is
// missing as it stands (it applies only the attributes present), while the
// writer always writes both, so such a model writes a document that the reader
// then refuses with 9 or 10; the round-trip checks apply only to the others.
inline bool writesReadableRecords(const DataLib& archive)
{
    const auto named = [](const DataObject& object) { return object.id() > 0 && !object.name().isEmpty(); };
    for (const auto& form : archive.forms()) {
        if (!named(*form))
            return false;
        for (const auto& field : form->fields()) {
            if (!named(*field))
                return false;
        }
    }
    for (const auto& category : archive.categories()) {
        if (!named(*category))
            return false;
    }
    for (const auto& item : archive.items()) {
        if (!named(*item))
            return false;
    }
    return true;
}

// The identifiers of the records built around fragment inputs.
constexpr int32_t kFormId = 300000001;
constexpr int32_t kFieldIds[] = {400000001, 400000002, 400000003, 400000004, 400000005, 400000006};
constexpr int32_t kImageFieldId = 400000005;
constexpr int32_t kCategoryId = 100000001;
constexpr int32_t kItemId = 200000001;
constexpr int32_t kPictureFileId = 500000001;
constexpr int32_t kOtherFileId = 600000001;

// A form with one field of every type, a protected category and one item in
// it with the given protection state, and two attached-file records (the
// picture of the image field and a file attached to the item). Returns the
// item.
inline Item* buildFragmentHost(DataLib& archive, int32_t state)
{
    archive.setChangeTracking(false);
    auto form = std::make_unique<Form>(&archive);
    (void)form->setId(kFormId);
    (void)form->setName(DLString(u"Form"));
    for (int32_t type = 1; type <= 6; ++type) {
        auto field = std::make_unique<Field>(&archive);
        (void)field->setId(kFieldIds[type - 1]);
        (void)field->setName(DLString::fromInt(type));
        (void)field->setType(type);
        if (type == 4 || type == 6) {
            (void)field->addPredefinedValue(DLString(u"one"));
            (void)field->addPredefinedValue(DLString(u"two"));
        }
        form->appendField(std::move(field));
    }
    if (archive.insertObject(form) != DL_OK)
        broken("host form refused");

    auto category = std::make_unique<Category>(&archive);
    (void)category->setId(kCategoryId);
    (void)category->setName(DLString(u"Protected"));
    category->setDefaultForm(kFormId);
    (void)category->setProtection(1, false);
    if (archive.insertObject(category) != DL_OK)
        broken("host category refused");

    auto item = std::make_unique<Item>(&archive);
    (void)item->setId(kItemId);
    (void)item->setName(DLString(u"Item"));
    item->setCategory(kCategoryId);
    item->setForm(kFormId);
    item->setEncrypted(state);
    if (state == PROTECTION_LOCKED) {
        static const char kBlock[] = "AAAAAAAAAAAAAAAAAAAAAA==";
        (void)item->fillEncryptedBuffer(kBlock, sizeof kBlock - 1);
        (void)item->setOriginalSize(1);
    }
    item->appendFileId(kOtherFileId);
    Item* raw = item.get();
    if (archive.insertObject(item) != DL_OK)
        broken("host item refused");

    for (const int32_t id : {kPictureFileId, kOtherFileId}) {
        auto file = std::make_unique<AttachedFile>(&archive);
        (void)file->setId(id);
        file->setFileName(DLString(id == kPictureFileId ? u"picture.png" : u"notes.txt"));
        file->setType(id / 100000000);
        file->setItemID(kItemId);
        file->setItemFieldID(id == kPictureFileId ? kImageFieldId : 0);
        file->setEncrypted(1);
        if (archive.insertObject(file) != DL_OK)
            broken("host file refused");
    }
    archive.setChangeTracking(true);
    return raw;
}

// Inputs that carry a password: the password's UTF-8 bytes up to the first
// zero byte (at most kMaxPassword of them; without a zero byte in reach the
// whole input is the payload and the password is empty), then one mode byte,
// then the payload.
constexpr size_t kMaxPassword = 64;

struct PasswordInput {
    DLString password;
    uint8_t mode = 0;
    const uint8_t* payload = nullptr;
    size_t payloadSize = 0;
};

inline PasswordInput splitPasswordInput(const uint8_t* data, size_t size)
{
    PasswordInput input;
    const size_t reach = size < kMaxPassword + 1 ? size : kMaxPassword + 1;
    const void* zero = std::memchr(data, 0, reach);
    if (!zero) {
        input.payload = data;
        input.payloadSize = size;
        return input;
    }
    const size_t length = static_cast<size_t>(static_cast<const uint8_t*>(zero) - data);
    input.password = DLString::fromUtf8(std::string_view(reinterpret_cast<const char*>(data), length));
    size_t rest = length + 1;
    if (rest < size)
        input.mode = data[rest++];
    input.payload = data + rest;
    input.payloadSize = size - rest;
    return input;
}

inline std::string joinPasswordInput(std::string_view password, uint8_t mode, const void* payload, size_t size)
{
    std::string bytes(password);
    bytes.push_back('\0');
    bytes.push_back(static_cast<char>(mode));
    bytes.append(static_cast<const char*>(payload), size);
    return bytes;
}

} // namespace fuzz_support
