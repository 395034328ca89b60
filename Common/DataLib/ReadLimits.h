#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

// Limits on what the readers accept from outside: archive files, data
// documents, item fragments, forms files and language files. A file beyond one
// of them is refused with DL_TOO_LARGE (or, where the numbers contradict each
// other, as damaged) before anything of the stated size is allocated, so a
// hostile file can neither exhaust memory nor take long to refuse. The writers
// keep to the same limits, so that whatever the program saves it can open
// again. doc/fuzzing.md lists them with their messages.
//
// The fixed values below hold for any input. The data document of an archive
// file may go beyond them in proportion to what the file itself holds
// (DocumentLimits, documentLimitsFor): its length to kDocumentInflation times
// its compressed length, its records to one per kBytesPerRecord bytes of the
// document, its attached files to one per smallest possible container entry.
// Memory and time then stay within a fixed factor of the file's size, and a
// small file is held to the fixed values.
namespace read_limits {

// The data document of an archive (the container's D), and any document
// handed to the data document reader.
constexpr size_t kLargestDocument = size_t(64) << 20;

// The plain content of one protected item (its originalSize).
constexpr size_t kLargestFragment = size_t(16) << 20;

// Open elements at one time in a data document, an item fragment or a forms
// file. The vocabularies nest about seven deep, but elements they do not know
// and file references (a reference inside a reference is one too) may nest
// deeper and are read without recursion; this bounds the reader's stacks.
constexpr size_t kDeepestNesting = 200000;

// UTF-16 units of text collected for one element (an item's encrypted block
// of the largest fragment is well below this).
constexpr size_t kLongestText = size_t(32) << 20;

// Attached-file records (and so container entries) of one archive.
constexpr size_t kMostAttachedFiles = 100000;

// Forms, form fields, predefined values, categories, items and item field
// values of one data document together: each costs a few hundred bytes in
// memory, so a long document of tiny elements cannot take gigabytes.
constexpr size_t kMostRecords = 1000000;

// Bytes of a forms-definition file (the built-in set has about 60 KB).
constexpr size_t kLargestFormsFile = size_t(4) << 20;

// UTF-16 units read from one language file (the built-in texts have about
// 20000).
constexpr size_t kLargestLanguageFile = size_t(1) << 20;

// A data document of an archive file may be this many times longer than its
// compressed form (beyond kLargestDocument). Data documents of real archives
// compress between 4 and 30 times.
constexpr uint64_t kDocumentInflation = 128;

// The container's 32-bit lengths.
constexpr uint64_t kLargestContainerLength = UINT32_MAX;

// Beyond the fixed kMostRecords: one record for so many bytes of document
// (the smallest records of a real document, item values, take about 35).
constexpr uint64_t kBytesPerRecord = 32;

// The smallest container entry of an attached file: its 135-byte header and
// one chunk (4-byte length and the 8-byte zlib stream of no bytes).
constexpr uint64_t kSmallestEntry = 135 + 4 + 8;

// The longest text of one element beyond kLongestText, in UTF-16 units.
constexpr uint64_t kLongestScaledText = uint64_t(1) << 30;

// The longest data document a compressed document of this length may
// inflate to.
constexpr uint64_t largestDocumentFor(uint64_t compressedLength)
{
    return std::min(kLargestContainerLength,
                    std::max<uint64_t>(kLargestDocument, compressedLength * kDocumentInflation));
}

// What one data document may hold. The defaults are the fixed limits, for
// documents read on their own.
struct DocumentLimits {
    uint64_t document = kLargestDocument;
    uint64_t records = kMostRecords;
    uint64_t text = kLongestText;
    uint64_t attachedFiles = kMostAttachedFiles;
};

// The limits of a data document of documentLength bytes stored in an archive
// file as compressedLength bytes followed by entriesLength bytes of attached
// files.
constexpr DocumentLimits documentLimitsFor(uint64_t documentLength, uint64_t compressedLength, uint64_t entriesLength)
{
    DocumentLimits limits;
    limits.document = largestDocumentFor(compressedLength);
    const uint64_t document = std::min(documentLength, limits.document);
    limits.records = std::max<uint64_t>(kMostRecords, document / kBytesPerRecord);
    limits.text = std::max<uint64_t>(kLongestText, std::min(document, kLongestScaledText));
    limits.attachedFiles = std::max<uint64_t>(kMostAttachedFiles, entriesLength / kSmallestEntry);
    return limits;
}

} // namespace read_limits
