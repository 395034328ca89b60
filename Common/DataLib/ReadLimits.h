#pragma once

#include <cstddef>

// Hard limits on what the readers accept from outside: archive files, data
// documents, item fragments, forms files and language files. A file beyond one
// of them is refused with DL_TOO_LARGE (or, where the numbers contradict each
// other, as damaged) before anything of the stated size is allocated, so a
// hostile file can neither exhaust memory nor take long to refuse. The writers
// keep to the same limits, so that whatever the program saves it can open
// again. doc/fuzzing.md lists them with their messages.
namespace read_limits {

// The data document of an archive (the container's D), and any document
// handed to the data document reader.
constexpr size_t kLargestDocument = size_t(64) << 20;

// The compressed document (the container's Z): zlib's compressBound of the
// largest document, plus room for the stream's own framing. A longer area
// cannot be a stream of an acceptable document.
constexpr size_t kLargestCompressedDocument =
    kLargestDocument + (kLargestDocument >> 12) + (kLargestDocument >> 14) + (kLargestDocument >> 25) + 13 + 1024;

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

} // namespace read_limits
