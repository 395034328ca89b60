#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Common/DataLib/ByteBuffer.h"
#include "Common/Interchange/ImportedData.h"
#include "Common/Interchange/InterchangeError.h"

class InnerStream;

// Reads the XML document of a KeePass database: the inner document of a KDBX
// file, or a KeePass 2 XML export (keepassxc-cli export --format xml). Groups
// become ImportedGroup, entries ImportedEntry; entry history and the recycle
// bin are counted and left out.
class KeePassXmlReader {
public:
    // stream: the inner stream that hides values marked Protected="True"
    // (nullptr for an export, whose values are plain); every protected value,
    // those of left-out history included, is decrypted in document order.
    // pool: the binaries of a KDBX 4 inner header, which entries name by
    // index; a document's own Meta binaries are used otherwise.
    [[nodiscard]] static InterchangeError read(const uint8_t* data, size_t size, InnerStream* stream,
                                               const std::vector<std::shared_ptr<const ByteBuffer>>& pool,
                                               ImportedData& out);
};
