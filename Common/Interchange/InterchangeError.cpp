/*
 * Maps result codes to fixed English sentences through one switch. The strings are literals, so a
 * caller may keep the pointer and must not free it.
 */
#include "Common/Interchange/InterchangeError.h"

// The switch has no default, so a compiler can warn when a new code has no case here. The return
// after it serves values outside the enumeration, such as an integer cast to the type.
const char* interchangeMessage(InterchangeError code) noexcept
{
    switch (code) {
    case InterchangeError::Ok: return "No error";
    case InterchangeError::FileUnreadable: return "The file cannot be opened or read";
    // Also the result when a database's inflated document or one of its attachments exceeds its
    // limit, even if the file itself is small.
    case InterchangeError::FileTooLarge: return "The file is larger than an import accepts";
    case InterchangeError::UnknownFormat: return "The file's format is not recognised; name it with --format";
    case InterchangeError::NotKdbx: return "The file is not a KeePass database";
    case InterchangeError::UnsupportedVersion:
        return "The KeePass database version is not supported (only 3.1 and 4.x are)";
    case InterchangeError::Twofish:
        return "The database is encrypted with Twofish, which is not supported; change its cipher to AES-256 or "
               "ChaCha20 in KeePassXC first";
    case InterchangeError::UnsupportedCipher:
        return "The database's cipher is not supported (only AES-256 and ChaCha20 are)";
    case InterchangeError::UnsupportedKdf: return "The database's key derivation is not supported";
    case InterchangeError::KdfTooCostly:
        return "The database's key derivation parameters are beyond what an import accepts";
    case InterchangeError::Truncated: return "The file is truncated";
    case InterchangeError::DamagedHeader: return "The database header is damaged";
    // For version 4 databases this follows a failed header HMAC, for version 3 a bad padding or
    // wrong start bytes.
    case InterchangeError::WrongKey: return "Wrong password or key file";
    // Version 4 blocks carry an HMAC, which needs the key to check.
    case InterchangeError::BlockHmac: return "The database is damaged: a data block fails its authentication check";
    // Version 3 blocks carry a plain SHA-256 and an index; either one being wrong gives this code.
    case InterchangeError::BlockHash: return "The database is damaged: a data block fails its checksum";
    case InterchangeError::DamagedContent: return "The database is damaged: its content cannot be decrypted or read";
    case InterchangeError::Decompress: return "The database is damaged: its content does not decompress";
    case InterchangeError::BadXml: return "The XML document is malformed or is not a KeePass document";
    case InterchangeError::BadJson: return "The JSON document is malformed or is not a Bitwarden export";
    case InterchangeError::EncryptedJson:
        return "The Bitwarden export is encrypted; export it again as unencrypted JSON";
    case InterchangeError::BadCsv: return "The CSV text is malformed";
    case InterchangeError::UnknownCsvLayout:
        return "The CSV header matches no known layout; give a column mapping with --map";
    case InterchangeError::BadMapping: return "The column mapping cannot be used";
    case InterchangeError::KeyFileUnreadable: return "The key file cannot be read";
    case InterchangeError::NoKey: return "The database needs a password or a key file";
    // KdbxReader returns this for an inner header with too many fields.
    case InterchangeError::TooMany: return "The source holds more records, fields or nesting than an import accepts";
    case InterchangeError::ArchiveFailure: return "The archive refused an imported record";
    case InterchangeError::PasswordNeeded: return "The archive password is needed";
    case InterchangeError::WriteFailed: return "The output file could not be written";
    }
    return "Unknown error";
}
