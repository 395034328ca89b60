#pragma once

// Result codes of the import and export code. Every reader and writer returns
// one of these; interchangeMessage() gives the English sentence the command
// line and the desktop program show.
enum class InterchangeError : int {
    Ok = 0,
    FileUnreadable,     // the source file cannot be opened or read
    FileTooLarge,       // the source is longer than the readers accept
    UnknownFormat,      // the file's format cannot be recognised
    NotKdbx,            // not a KeePass database (signature)
    UnsupportedVersion, // a KeePass database version other than 3.1 or 4.x
    Twofish,            // the Twofish cipher, which is not supported
    UnsupportedCipher,  // another cipher the reader does not know
    UnsupportedKdf,     // a key derivation the reader does not know
    KdfTooCostly,       // key derivation parameters beyond the reader's bounds
    Truncated,          // the file ends before its structure does
    DamagedHeader,      // the header is malformed or its checksum does not match
    WrongKey,           // the password or key file does not open the database
    BlockHmac,          // a block of the payload fails its authentication code
    BlockHash,          // a block of the payload fails its checksum
    DamagedContent,     // the payload cannot be decrypted or its inner header read
    Decompress,         // the payload does not inflate
    BadXml,             // the XML document is malformed
    BadJson,            // the JSON document is malformed or not a Bitwarden export
    EncryptedJson,      // a password-protected Bitwarden export
    BadCsv,             // the CSV text is malformed
    UnknownCsvLayout,   // the CSV header matches no known layout and no mapping was given
    BadMapping,         // the column mapping cannot be used
    KeyFileUnreadable,  // the key file cannot be read
    NoKey,              // neither a password nor a key file was given
    TooMany,            // more records, fields or nesting than the reader accepts
    ArchiveFailure,     // the archive refused a record (see the library code)
    PasswordNeeded,     // protected content cannot be read or written without the archive password
    WriteFailed,        // the output file could not be written
};

// The English meaning of a code.
const char* interchangeMessage(InterchangeError code) noexcept;
