#pragma once

#include <string>

#include "Common/Interchange/CompositeKey.h"
#include "Common/Interchange/CsvReader.h"
#include "Common/Interchange/ImportedData.h"
#include "Common/Interchange/InterchangeError.h"

// One source file to import: its format (named, or recognised from its
// first bytes), the key of a KeePass database and the CSV mapping, and the
// reading of the whole file into ImportedData. The file is read into memory
// only (a wiping buffer); nothing is written.
class ImportSource {
public:
    enum class Format { Detect, Kdbx, KeePassXml, BitwardenJson, Csv };

    // "kdbx", "keepass-xml", "bitwarden-json", "csv" (also "xml", "json",
    // "keepass"); false for any other name.
    static bool formatNamed(const std::string& name, Format& format);
    static const char* formatName(Format format);
    // The format of a file's content; Detect when it is not recognised.
    static Format detect(const uint8_t* data, size_t size);
    // The format a file name's extension names (.kdbx, .xml, .json, .csv,
    // in any case); Detect for any other.
    static Format formatOfName(const std::string& path);
    // The source is a plaintext file (everything but a KeePass database).
    static bool isPlaintext(Format format) { return format != Format::Kdbx; }

    // Reads the file: the format may be Detect. format receives the format
    // used; csvLayout the CSV layout recognised.
    [[nodiscard]] static InterchangeError read(const std::string& path, Format& format, const CompositeKey& key,
                                               const CsvReader::Mapping& mapping, ImportedData& out,
                                               std::string* csvLayout = nullptr);
    // The same for bytes in memory.
    [[nodiscard]] static InterchangeError readBytes(const ByteBuffer& data, Format& format, const CompositeKey& key,
                                                    const CsvReader::Mapping& mapping, ImportedData& out,
                                                    std::string* csvLayout = nullptr);
    // The whole file into a wiping buffer.
    [[nodiscard]] static InterchangeError load(const std::string& path, ByteBuffer& out);
};
