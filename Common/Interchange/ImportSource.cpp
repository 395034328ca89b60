/*
 * Decides which reader a source file goes to and runs it. read() loads the file and settles a
 * format still open, using content first, then the mapping, then the file name; readBytes() hands
 * the bytes to the reader of that format. A format named by the caller is used without looking at
 * the content.
 */
#include "Common/Interchange/ImportSource.h"

#include <string_view>
#include <vector>

#include "Common/DataLib/FileReader.h"
#include "Common/Interchange/BitwardenJsonReader.h"
#include "Common/Interchange/InterchangeLimits.h"
#include "Common/Interchange/KdbxReader.h"
#include "Common/Interchange/KeePassXmlReader.h"

// Names are matched exactly, in lower case; for an unknown one format is left as it was.
bool ImportSource::formatNamed(const std::string& name, Format& format)
{
    if (name == "kdbx" || name == "keepass")
        format = Format::Kdbx;
    else if (name == "keepass-xml" || name == "xml")
        format = Format::KeePassXml;
    else if (name == "bitwarden-json" || name == "bitwarden" || name == "json")
        format = Format::BitwardenJson;
    else if (name == "csv")
        format = Format::Csv;
    else
        return false;
    return true;
}

const char* ImportSource::formatName(Format format)
{
    switch (format) {
    case Format::Detect: return "unknown";
    case Format::Kdbx: return "kdbx";
    case Format::KeePassXml: return "keepass-xml";
    case Format::BitwardenJson: return "bitwarden-json";
    case Format::Csv: return "csv";
    }
    return "unknown";
}

// The checks run from the most specific to the loosest. CSV comes last and is recognised only by a
// known header, so a CSV that needs a mapping gives Detect here.
ImportSource::Format ImportSource::detect(const uint8_t* data, size_t size)
{
    if (KdbxReader::looksLikeKdbx(data, size))
        return Format::Kdbx;
    if (BitwardenJsonReader::looksLikeBitwarden(data, size))
        return Format::BitwardenJson;
    // The minimum keeps the view inside a file shorter than 4096 bytes.
    const std::string_view head(reinterpret_cast<const char*>(data), std::min<size_t>(size, 4096));
    if (head.find("<KeePassFile") != std::string_view::npos)
        return Format::KeePassXml;
    if (!CsvReader::detectLayout(data, size).empty())
        return Format::Csv;
    return Format::Detect;
}

ImportSource::Format ImportSource::formatOfName(const std::string& path)
{
    const size_t dot = path.find_last_of('.');
    // A slash after the last dot means the dot belongs to a directory: "backup.v2/export" has no
    // extension.
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos)
        return Format::Detect;
    std::string extension = path.substr(dot + 1);
    for (char& c : extension)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (extension == "kdbx")
        return Format::Kdbx;
    if (extension == "xml")
        return Format::KeePassXml;
    if (extension == "json")
        return Format::BitwardenJson;
    if (extension == "csv")
        return Format::Csv;
    return Format::Detect;
}

InterchangeError ImportSource::load(const std::string& path, ByteBuffer& out)
{
    FileReader reader;
    if (reader.open(path) != 0)
        return InterchangeError::FileUnreadable;
    // The size is checked before the buffer is made, so an oversized file costs no memory.
    if (reader.size() > interchange_limits::kLargestSource)
        return InterchangeError::FileTooLarge;
    out.resize(static_cast<size_t>(reader.size()));
    if (!reader.readExact(out.data(), out.size()))
        return InterchangeError::FileUnreadable;
    return InterchangeError::Ok;
}

InterchangeError ImportSource::readBytes(const ByteBuffer& data, Format& format, const CompositeKey& key,
                                         const CsvReader::Mapping& mapping, ImportedData& out, std::string* csvLayout)
{
    if (format == Format::Detect)
        format = detect(data.data(), data.size());
    switch (format) {
    case Format::Detect:
        // Nothing recognised the bytes, but a mapping only makes sense for CSV, so its presence
        // decides.
        return mapping.isEmpty() ? InterchangeError::UnknownFormat
                                 : CsvReader::read(data.data(), data.size(), mapping, out, csvLayout);
    case Format::Kdbx: return KdbxReader::read(data.data(), data.size(), key, out);
    case Format::KeePassXml: {
        static const std::vector<std::shared_ptr<const ByteBuffer>> none;
        // Read into a local object, so out changes only on success.
        ImportedData read;
        read.sourceName = DLString(u"KeePass");
        const InterchangeError e = KeePassXmlReader::read(data.data(), data.size(), nullptr, none, read);
        if (e == InterchangeError::Ok)
            out = std::move(read);
        return e;
    }
    case Format::BitwardenJson: return BitwardenJsonReader::read(data.data(), data.size(), out);
    case Format::Csv: return CsvReader::read(data.data(), data.size(), mapping, out, csvLayout);
    }
    return InterchangeError::UnknownFormat;
}

InterchangeError ImportSource::read(const std::string& path, Format& format, const CompositeKey& key,
                                    const CsvReader::Mapping& mapping, ImportedData& out, std::string* csvLayout)
{
    ByteBuffer data;
    if (const InterchangeError e = load(path, data); e != InterchangeError::Ok)
        return e;
    // Runs only when the content says nothing. A mapping makes "accounts.txt" CSV; without one,
    // "export.csv" with an unknown header goes to the CSV reader, whose UnknownCsvLayout tells the
    // user more than UnknownFormat. If the content is recognised, format stays Detect and
    // readBytes() fills it in.
    if (format == Format::Detect && detect(data.data(), data.size()) == Format::Detect)
        format = mapping.isEmpty() ? formatOfName(path) : Format::Csv;
    return readBytes(data, format, key, mapping, out, csvLayout);
}
