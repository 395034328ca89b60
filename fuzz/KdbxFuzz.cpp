// libFuzzer target for the KeePass database reader: an input that starts with
// the KeePass signature goes through KdbxReader with the password of the
// committed fixtures ("fixture"), under small key-derivation bounds so that
// no input can ask for seconds of work or gigabytes of memory. An input whose
// first byte is 4 or 3 is the decrypted payload of a database of that version
// (4.x: inner header and XML; 3.1: the XML), which KdbxTestWriter wraps into
// a database before it is read, so that the parts behind the authentication
// codes are fuzzed too; the second byte's bit 0 sets the header's compression
// flag and bit 1 gzips the payload. Any other input goes to the KeePass XML
// reader. What is read is then put into an archive of the built-in forms.
// Every failure must come back as a code with a message, and the archive must
// keep its content on failure.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Common/DataLib/DataLib.h"
#include "Common/Interchange/ArchiveImporter.h"
#include "Common/Interchange/KdbxReader.h"
#include "Common/Interchange/KeePassXmlReader.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/ImportFuzzSupport.h"
#include "tests/Interchange/KdbxTestWriter.h"

namespace kdbx_fuzz {

using fuzz_support::check;

inline int run(const uint8_t* data, size_t size)
{
    ImportedData out;
    InterchangeError e;
    if (KdbxReader::looksLikeKdbx(data, size)) {
        CompositeKey key;
        key.setPassword(DLString(u"fixture"));
        KdbxReader::KdfBounds bounds;
        bounds.aesRounds = 10000;
        bounds.argon2Memory = 2u << 20;
        bounds.argon2Iterations = 4;
        bounds.argon2Parallelism = 4;
        e = KdbxReader::read(data, size, key, out, nullptr, &bounds);
    } else if (size >= 2 && (data[0] == 4 || data[0] == 3)) {
        CompositeKey key;
        key.setPassword(DLString(u"fixture"));
        KdbxTestWriter::Options options;
        options.compressed = (data[1] & 1) != 0;
        options.gzip = (data[1] & 2) != 0;
        const ByteBuffer payload(data + 2, data + size);
        static const ByteBuffer streamKey(32, 0x3a);
        const ByteBuffer file = data[0] == 4 ? KdbxTestWriter::version4(key, payload, options)
                                             : KdbxTestWriter::version3(key, payload, streamKey, options);
        e = KdbxReader::read(file.data(), file.size(), key, out);
    } else {
        static const std::vector<std::shared_ptr<const ByteBuffer>> none;
        e = KeePassXmlReader::read(data, size, nullptr, none, out);
    }
    check(std::strcmp(interchangeMessage(e), "Unknown error") != 0, "every code has a message");
    if (e != InterchangeError::Ok) {
        check(out.entryCount() == 0, "a failed read hands out nothing");
        return 0;
    }
    import_fuzz::importInto(out);
    return 0;
}

} // namespace kdbx_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return kdbx_fuzz::run(data, size);
}
