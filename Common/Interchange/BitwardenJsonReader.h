#pragma once

#include <cstddef>
#include <cstdint>

#include "Common/Interchange/ImportedData.h"
#include "Common/Interchange/InterchangeError.h"

// Reads an unencrypted Bitwarden JSON export: folders (a "/" in a folder's
// name nests it), logins, secure notes, cards, identities and SSH keys with
// their custom fields. Items in the trash and password history are counted
// and left out; an encrypted export is refused with EncryptedJson.
class BitwardenJsonReader {
public:
    [[nodiscard]] static InterchangeError read(const uint8_t* data, size_t size, ImportedData& out);
    // The text looks like a Bitwarden export (an object with "items").
    static bool looksLikeBitwarden(const uint8_t* data, size_t size);
};
