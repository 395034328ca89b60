#pragma once

// The one table of result codes shared by the whole archive library. Every
// operation returns 0 or one of these; errorMessage() gives the English meaning.
enum ErrorCode : int {
    DL_OK = 0,
    DL_NO_CATEGORY = 1,        // a category does not exist
    DL_NO_ITEM = 2,            // the archive has no items, or no item was given
    DL_NOT_FOUND = 4,          // the record, value, field or list entry looked for does not exist
    DL_NO_FORM = 5,            // a form does not exist, or the archive has no forms
    DL_NO_FIELDS = 6,          // the form has no fields
    DL_MISSING_ATTRIBUTES = 7, // a document element lacks its attributes
    DL_WRONG_KIND = 8,         // the record's kind does not suit the operation
    DL_BAD_ID = 9,             // an identifier below 1
    DL_EMPTY_NAME = 10,        // an empty name
    DL_ID_USED = 11,           // the identifier is already used
    DL_NO_OBJECT = 12,         // a document element needs an object that is not being built
    DL_LOCKED_WITHOUT_BLOCK = 13,
    DL_EMPTY_PREDEFINED = 15,
    DL_NO_PARENT = 16,          // the parent category or the item's category does not exist
    DL_NO_FORM_FOR_OBJECT = 17, // the form named by a category or item does not exist
    DL_PARSE_ERROR = 19,
    DL_COMPOUND_FAILED = 20,
    DL_READ_ERROR = 21, // reading a language file failed
    DL_UPDATE_WITHOUT_BLOCK = 22,
    DL_UPDATE_SELF = 26,
    DL_ENCRYPT_FAILED = 27,
    DL_DECRYPT_FAILED = 28,
    DL_PASSWORD = 29, // the password is empty, wrong, or needed but not known
    DL_ITEM_LOCKED = 30,
    DL_UNDECIDED = 31, // a protection state or flag is still -1
    DL_VALUES_WITHOUT_FIELDS = 32,
    DL_FILE_ERROR = 33, // a file is missing or cannot be opened or read
    DL_BAD_TYPE = 34,
    DL_EMPTY_PATH = 35,
    DL_BAD_PICTURE = 36,
    DL_NO_ARCHIVE = 37,
    DL_PREDEFINED_EXISTS = 39,
    DL_NO_MEMORY = 40,
    DL_ZLIB = 41,
    DL_DEPTH = 42,
    DL_NO_OUTPUT = 43,
    DL_TEMP_FILE = 45,       // the temporary file cannot be created
    DL_WRITE_FAILED = 46,    // writing failed, or an attached-file identifier is not nine characters
    DL_MALFORMED = 47,       // the container is malformed
    DL_RECORD_STATE = 48,    // an attached-file record is neither new nor in the archive
    DL_NO_ENTRY_OFFSET = 49, // an attached-file record without its entry offset
    DL_UNSAVED_CHANGES = 52, // a new archive was asked for over unsaved changes
    DL_FILE_TOO_LONG = 53,
    DL_EXPORT_ONTO_SOURCE = 54, // an attached file would be exported onto the archive itself
    DL_PASSWORD_ENTERED = 55,
    DL_BUILTIN_FORMS = 56, // the built-in forms could not be read
    DL_PASTE_INTO_ITSELF = 57,
    DL_NO_CHECK_RECORD = 58,
    DL_NO_PASSWORD_FOR_CONTENT = 59,
    DL_TOO_LARGE = 60,       // a length, count or nesting depth beyond the readers' limits (ReadLimits.h)
    DL_ALTERED = 61,         // strongly protected content failed its authentication: damaged or altered
    DL_CHANGED_ON_DISK = 70, // the archive file is no longer the version read or written here
    DL_ARCHIVE_BUSY = 71,    // another program holds the archive's lock
};

// The English meaning of a code; "Unknown error" for codes outside the table.
const char* errorMessage(int code) noexcept;
