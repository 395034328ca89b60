#pragma once

#include <cstddef>
#include <cstdint>

// Bounds on what the import readers accept from a source. A source beyond one
// of them is refused (InterchangeError::FileTooLarge, TooMany or KdfTooCostly)
// before anything of the stated size is allocated or computed. doc/import-export.md
// lists them.
namespace interchange_limits {

// A source file (database, XML, JSON or CSV).
constexpr size_t kLargestSource = size_t(256) << 20;
// The decrypted, inflated XML document of a database, and any XML export.
constexpr size_t kLargestDocument = size_t(256) << 20;
// One attachment after inflating.
constexpr size_t kLargestAttachment = size_t(64) << 20;
// Header fields of a database header, and entries of its KDF parameters.
constexpr size_t kMostHeaderFields = 64;
// Binaries of a database (inner header or Meta), and of one entry.
constexpr size_t kMostAttachments = 100000;
// Entries of one source.
constexpr size_t kMostEntries = 500000;
// Fields of one entry, and columns of one CSV row.
constexpr size_t kMostFieldsPerEntry = 5000;
// Nested groups (folders).
constexpr size_t kDeepestGroups = 64;
// UTF-16 units of one value.
constexpr size_t kLongestValue = size_t(32) << 20;

// Key derivation: enough for any setting KeePassXC and KeePass offer, and not
// so much that a hostile file can hold the program for hours or take all
// memory.
constexpr uint64_t kMostAesRounds = uint64_t(1) << 32;
constexpr uint64_t kMostArgon2Memory = uint64_t(4) << 30; // bytes
constexpr uint64_t kMostArgon2Iterations = 100000;
constexpr uint32_t kMostArgon2Parallelism = 256;

} // namespace interchange_limits
