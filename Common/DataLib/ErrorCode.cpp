/*
 * Turns a result code of the archive library into a fixed English sentence with a single switch,
 * so that a number returned by an operation or kept in an ErrorRecord can be shown to a person. It
 * holds no state and does no work beyond the lookup. The codes are declared in ErrorCode.h, and
 * each one there has its case here.
 */
#include "Common/DataLib/ErrorCode.h"

// Takes a plain int, so any number is accepted, not just the enumerators. Each result is a string
// literal that lives as long as the program: callers may keep the pointer but must not free it or
// write through it. Nothing is allocated, so the function can be noexcept and still answer for
// DL_NO_MEMORY.
const char* errorMessage(int code) noexcept
{
    // The numbering has gaps: 4 gives the text of DL_NOT_FOUND, while 3, which no enumerator uses,
    // runs to the default.
    switch (code) {
    case DL_OK: return "Success";
    case DL_NO_CATEGORY: return "The category does not exist";
    case DL_NO_ITEM: return "The archive has no items, or no item was given";
    case DL_NOT_FOUND: return "The record, value, field or list entry does not exist";
    case DL_NO_FORM: return "The form does not exist, or the archive has no forms";
    case DL_NO_FIELDS: return "The form has no fields";
    case DL_MISSING_ATTRIBUTES: return "A document element lacks its attributes";
    case DL_WRONG_KIND: return "The record's kind does not suit the operation";
    case DL_BAD_ID: return "An identifier below 1";
    case DL_EMPTY_NAME: return "An empty name";
    case DL_ID_USED: return "The identifier is already used";
    case DL_NO_OBJECT: return "A document element needs an object that is not being built";
    case DL_LOCKED_WITHOUT_BLOCK: return "A locked item without its encrypted block";
    case DL_EMPTY_PREDEFINED: return "An empty predefined value";
    case DL_NO_PARENT: return "The parent category or the item's category does not exist";
    case DL_NO_FORM_FOR_OBJECT: return "The form named by a category or item does not exist";
    case DL_PARSE_ERROR: return "The document or forms file could not be parsed";
    case DL_COMPOUND_FAILED: return "A compound operation failed in one of its parts";
    case DL_READ_ERROR: return "A file could not be read";
    case DL_UPDATE_WITHOUT_BLOCK: return "A locked item without encrypted block offered as update";
    case DL_UPDATE_SELF: return "An item offered as update is the stored item itself";
    case DL_ENCRYPT_FAILED: return "Encryption failed";
    case DL_DECRYPT_FAILED: return "Decryption failed";
    case DL_PASSWORD: return "The password is empty, wrong, or needed but not known";
    case DL_ITEM_LOCKED: return "The item is locked";
    case DL_UNDECIDED: return "A protection state or flag is still undecided";
    case DL_VALUES_WITHOUT_FIELDS: return "An item holds values but its form has no fields";
    case DL_FILE_ERROR: return "A file is missing or cannot be opened or read";
    case DL_BAD_TYPE: return "An invalid field type or attached-file type";
    case DL_EMPTY_PATH: return "An empty path";
    case DL_BAD_PICTURE: return "The picture cannot be decoded";
    case DL_NO_ARCHIVE: return "The record is not attached to an archive";
    case DL_PREDEFINED_EXISTS: return "The predefined value exists already";
    case DL_NO_MEMORY: return "Memory could not be allocated";
    case DL_ZLIB: return "Compression or decompression failed";
    case DL_DEPTH: return "A category walk reached its depth bound";
    case DL_NO_OUTPUT: return "No output record was given";
    case DL_TEMP_FILE: return "The temporary file cannot be created";
    case DL_WRITE_FAILED: return "Writing the archive failed";
    case DL_MALFORMED: return "The archive file is damaged";
    case DL_RECORD_STATE: return "An attached file is in an unexpected state";
    case DL_NO_ENTRY_OFFSET: return "An attached file has no place in the archive";
    case DL_UNSAVED_CHANGES: return "The archive has unsaved changes";
    // The figure is part of the literal, so a changed limit needs this text changed too.
    case DL_FILE_TOO_LONG: return "A file is longer than 500000 bytes";
    case DL_EXPORT_ONTO_SOURCE: return "A file cannot be exported onto the archive itself";
    case DL_PASSWORD_ENTERED: return "A password is already entered";
    case DL_BUILTIN_FORMS: return "The built-in forms could not be read";
    case DL_PASTE_INTO_ITSELF: return "A category cannot be pasted into itself";
    case DL_NO_CHECK_RECORD: return "There is no password check record";
    case DL_NO_PASSWORD_FOR_CONTENT: return "Content must be encrypted but no password is known";
    case DL_TOO_LARGE: return "The data is larger or nested deeper than the program accepts";
    case DL_ALTERED: return "The archive is damaged or was altered";
    case DL_CHANGED_ON_DISK: return "The archive file changed on disk since it was read";
    case DL_ARCHIVE_BUSY: return "The archive is being changed by another program";
    // Negative numbers and unassigned codes such as 14 end here, so the result is never null. With
    // a default present, the usual compiler check for enumerators without a case stays silent; a
    // new code needs its line added by hand, or it reads as unknown.
    default: return "Unknown error";
    }
}
