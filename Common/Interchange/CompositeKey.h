#pragma once

#include <cstdint>
#include <vector>

#include "Common/DataLib/ByteBuffer.h"
#include "Common/DataLib/DLString.h"
#include "Common/Interchange/InterchangeError.h"

// The composite key of a KeePass database: the SHA-256 of the password's UTF-8
// bytes and the 32-byte key of a key file, hashed together. Key files are
// read as KeePass reads them: an XML key file of version 1.0 (Base64 data) or
// 2.0 (hexadecimal data with its checksum), a file of exactly 32 bytes, a file
// of exactly 64 hexadecimal digits, or else the SHA-256 of the whole file.
class CompositeKey {
public:
    CompositeKey() = default;
    ~CompositeKey();
    CompositeKey(const CompositeKey&) = default;
    CompositeKey& operator=(const CompositeKey&) = default;

    // An empty password adds nothing (a database with a key file alone).
    void setPassword(const DLString& password);
    // The key file's content; KeyFileUnreadable when an XML key file is
    // damaged (wrong checksum, data of the wrong length).
    [[nodiscard]] InterchangeError addKeyFile(const ByteBuffer& content);
    [[nodiscard]] InterchangeError addKeyFilePath(const std::string& path);
    bool isEmpty() const noexcept { return m_password.empty() && m_keyFile.empty(); }
    // The 32 bytes the key derivation starts from.
    void raw(uint8_t out[32]) const;

private:
    ByteBuffer m_password; // SHA-256 of the password
    ByteBuffer m_keyFile;  // the key file's 32 bytes
};
