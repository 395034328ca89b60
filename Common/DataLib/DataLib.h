#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "Common/DataLib/ArchiveIdentity.h"
#include "Common/DataLib/AttachedFile.h"
#include "Common/DataLib/ByteBuffer.h"
#include "Common/DataLib/Category.h"
#include "Common/DataLib/DLString.h"
#include "Common/DataLib/DataObject.h"
#include "Common/DataLib/Diagnostics.h"
#include "Common/DataLib/Field.h"
#include "Common/DataLib/FileSystem.h"
#include "Common/DataLib/FieldValue.h"
#include "Common/DataLib/Form.h"
#include "Common/DataLib/Item.h"
#include "Common/DataLib/RecordIndex.h"

class ArchiveLock;
class DLArchive;
class FileReader;
class StrongProtection;

// Called while saving: the user data, a percentage 0 to 100 and the name of
// the attached file being written.
using ProgressCallback = void (*)(void* userData, int percent, const DLString& fileName);

// The in-memory archive. It owns every category, item, form (with its fields)
// and attached-file record, hands out identifiers, keeps the records
// consistent when they are inserted, and offers the lookups the document and
// the views use.
//
// Each list keeps insertion order (the order of the data document); beside
// each list an index by identifier finds records without scanning. Lists
// handed out are new lists of references; the records stay owned here.
// Single-threaded.
class DataLib : public Diagnostics {
public:
    DataLib();
    ~DataLib() override;
    DataLib(const DataLib&) = delete;
    DataLib& operator=(const DataLib&) = delete;

    // --- identifiers ----------------------------------------------------
    // An identifier kind * 100000000 + r that no record of that kind uses.
    // r is drawn from a never-seeded generator (0 .. 32767, the same sequence
    // in every run); once all 32768 of those are in use it comes from the rest
    // of the nine-digit range. Kinds 1 to 6; any other kind gives 0.
    int32_t newId(int32_t kind);
    // identifier / 100000000 when that is 1 to 4, else 0 (attached files: 0).
    static int32_t kindOfId(int32_t id) noexcept;
    // 1 categories, 2 items, 3 forms, 4 fields of every form, 5 and 6
    // attached-file records; any other kind gives false.
    bool objectExists(int32_t kind, int32_t id) const;

    // --- lists ----------------------------------------------------------
    // The categories whose parent is the given one (0 = top level).
    std::vector<Category*> listCategories(int32_t parentId) const;
    // The items of the category (0 = top level).
    std::vector<Item*> listItems(int32_t categoryId) const;
    std::vector<Form*> listForms() const;
    // The owned lists themselves, in insertion order (for writers and walks
    // that must not copy; do not keep the references across changes).
    const std::vector<std::unique_ptr<Category>>& categories() const noexcept { return m_categories; }
    const std::vector<std::unique_ptr<Item>>& items() const noexcept { return m_items; }
    const std::vector<std::unique_ptr<Form>>& forms() const noexcept { return m_forms; }
    const std::vector<std::unique_ptr<AttachedFile>>& files() const noexcept { return m_files; }

    // --- lookups ----------------------------------------------------------
    // The category or nullptr; no diagnostics entry.
    Category* findCategory(int32_t id) const;
    // The item; nullptr with 2 when the archive has no items, 4 when none
    // matches.
    Item* findItem(int32_t id, int* code = nullptr);
    // The form; nullptr with 5 when the archive has no forms, 4 when none
    // matches.
    Form* findForm(int32_t id, int* code = nullptr);
    // The field in whichever form holds it; 5 without forms, 4 when none.
    Field* findFieldAnywhere(int32_t id, int* code = nullptr);
    // The attached-file record; 4 for identifier 0 (no diagnostics entry) and
    // for an unknown identifier (recorded with it as description).
    AttachedFile* findFile(int32_t id, int* code = nullptr);
    // Quiet lookups by identifier: the record or nullptr, no diagnostics entry.
    Item* itemById(int32_t id) const;
    Form* formById(int32_t id) const;
    AttachedFile* fileById(int32_t id) const;

    // --- insertion ------------------------------------------------------
    // Validates the record by its kind and appends it to its list. The archive
    // owns the record (and becomes its owner) only when 0 is returned;
    // otherwise the caller keeps it. Categories and items get missing dates
    // (creation: now; modification: the creation date) and the protection of
    // a protected parent category. Codes, first failing test wins:
    //   category  9 id < 1, 11 id used, 16 parent missing, 17 default form
    //             missing, 31 flag -1
    //   item      9, 11, 13 locked without encrypted block, 16 category
    //             missing (0 is the top level), 17 form missing, 31 state -1,
    //             32 values but the form has no fields
    //   form      9, 11 form id used, 11 a field has the id (no entry)
    //   file      9, 11, 31 wanted encryption -1
    //   8 for any other kind (fields are added through their form).
    [[nodiscard]] int insertObject(DataObject* record);
    template <typename T> [[nodiscard]] int insertObject(std::unique_ptr<T>& record)
    {
        const int rc = insertObject(record.get());
        if (rc == 0)
            record.release();
        return rc;
    }
    // insertObject without the parent test (the document reader: parents may
    // follow their children; validateCategories checks them afterwards).
    [[nodiscard]] int insertCategoryUnchecked(Category* category);
    template <typename T> [[nodiscard]] int insertCategoryUnchecked(std::unique_ptr<T>& category)
    {
        const int rc = insertCategoryUnchecked(category.get());
        if (rc == 0)
            category.release();
        return rc;
    }
    // Every category in list order: parent 0 or existing (16), default form
    // existing (17), flag not -1 (31). The first failure is recorded and
    // returned.
    [[nodiscard]] int validateCategories();
    // Replaces the content of the stored item with the copy's identity, look,
    // protection, encrypted block and values (values get text only; file
    // references come back through linkFileFields). Label placement, dates,
    // originalSize and attached files of the stored item stay. 2 no stored
    // item (or no copy), 26 the copy is the stored item, 22 locked copy
    // without block, 5 form missing, 1 category missing (unless locked). The
    // copy stays the caller's.
    [[nodiscard]] int updateItem(const Item* copy);
    // Turns the stored form of image values (the decimal file identifier) into
    // the picture reference and the file's name. 2 no item, 30 locked, 20 no
    // form. A value naming no record is emptied and 20 recorded; the call
    // still returns 0.
    int linkFileFields(Item* item);
    // linkFileFields for every unlocked item in list order; the first failure
    // is returned, the walk goes on.
    int linkAllFileFields();
    // The value of that field from every item that has one.
    std::vector<FieldValue*> valuesOfField(int32_t fieldId) const;
    // Identifiers of all items whose protection state is not 0, then of all
    // categories whose flag is not 0.
    std::vector<int32_t> protectedIds() const;
    // Some attached-file record wants encryption (1 or 2).
    bool hasEncryptedFiles() const;
    // Some item is locked (state 1).
    bool isLocked() const;
    // Some item has state 1 or 2, or some category flag 1 or 2.
    bool hasProtectedContent() const;

    // --- attached-file records -------------------------------------------
    // Makes a record for the file (state new, wanted encryption 0, size = the
    // file's length, no length limit) and appends it. Returns its identifier
    // (above 99999), or an error code: 33 the file cannot be read (recorded
    // with the path), 34 type other than 5 or 6.
    int addFileRecord(int32_t itemId, int32_t fieldId, const DLString& path, int32_t type);
    // The same for content the program holds in memory: the record's name and
    // original name are the name given, its size the content's; the save
    // stores the content. 34 for a type other than 5 or 6, 33 for a content
    // above the container's entry size.
    int addFileRecord(int32_t itemId, int32_t fieldId, const DLString& name, std::shared_ptr<const ByteBuffer> content,
                      int32_t type);
    // A sound record (type 6, no owning item, name = file-name part of the
    // path). Its identifier, or 0 with the code: 53 above 500000 bytes, 33
    // unreadable.
    int32_t addSoundFile(const DLString& path, int* code = nullptr);
    // Marks the record deleted (it is left out at the next save); 4 when no
    // record has the identifier.
    int removeFile(int32_t id);

    // --- change tracking --------------------------------------------------
    // Sets the modified flag while change tracking is on.
    void markModified() noexcept;
    void setChangeTracking(bool on) noexcept { m_changeTracking = on; }
    bool changeTracking() const noexcept { return m_changeTracking; }
    bool isModified() const noexcept { return m_modified; }
    // Opening, saving and creating clear the flag.
    void clearModified() noexcept { m_modified = false; }

    // --- save progress and the archive's place ----------------------------
    void setProgressCallback(ProgressCallback callback) noexcept { m_progressCallback = callback; }
    void setProgressUserData(void* userData) noexcept { m_progressUserData = userData; }
    ProgressCallback progressCallback() const noexcept { return m_progressCallback; }
    void* progressUserData() const noexcept { return m_progressUserData; }
    const DLString& archiveDirectory() const noexcept { return m_archiveDirectory; }
    const DLString& archiveFileName() const noexcept { return m_archiveFileName; }
    void setArchiveDirectory(const DLString& directory) { m_archiveDirectory = directory; }
    void setArchiveFileName(const DLString& name) { m_archiveFileName = name; }
    bool isNewArchive() const noexcept { return m_isNewArchive; }
    void setNewArchive(bool isNew) noexcept { m_isNewArchive = isNew; }
    // Every file the archive reads or writes (the archive file, forms files,
    // attached files, exports) goes through this file system:
    // FileSystem::standard() unless another is set. files must outlive the
    // archive, or be replaced before it goes.
    void setFileSystem(FileSystem& files) noexcept { m_fileSystem = &files; }
    FileSystem& fileSystem() const noexcept { return *m_fileSystem; }
    // For a process that ends after its save (the command-line tool): a save
    // of an unlocked archive then leaves its protected items locked instead
    // of decrypting them all again. The model must not be used for anything
    // but destruction after such a save.
    void setSavingBeforeExit(bool on) noexcept { m_savingBeforeExit = on; }
    bool savingBeforeExit() const noexcept { return m_savingBeforeExit; }

    // --- the version as read ------------------------------------------------
    // The data document of the archive file as this model last read or wrote
    // it (protected items only in their locked form), kept compressed so that
    // a later merge knows the version both sides started from. Empty for an
    // archive without a file; opening and saving keep it, clear() drops it.
    bool hasVersionAsRead() const noexcept { return m_versionAsReadLength != 0; }
    void keepVersionAsRead(const uint8_t* document, size_t length);
    // Fills an empty archive with that version: forms, categories, items
    // (locked ones locked, opening under the password and, in the strong
    // format, the protection header of the file read or written),
    // attached-file records and the check record; the records name no file
    // (their content cannot be read from it). 0; 4 when
    // no version is kept; 19, 40 or 41 when it cannot be read back.
    [[nodiscard]] int readVersionAsRead(DataLib& into) const;

    // --- the archive file as read, its lock ---------------------------------
    // The file the model was read from or last written to, held open for as
    // long as the archive is bound to it (until clear(), another open or
    // newArchive); nullptr when there is none. Attached files in the archive
    // are read from it.
    FileReader* sourceFile() const noexcept { return m_sourceFile.get(); }
    // That file's identity as it was read or written (unknown without one).
    const ArchiveIdentity& archiveIdentity() const noexcept { return m_identity; }
    // Whether the file at the archive's path is no longer the version read
    // or written here: another file was put there, it was changed, or it is
    // gone. 0 with changed set; false for an archive bound to no file. The
    // version on disk is put in onDisk when given (unknown when gone). 33
    // when the path cannot be examined (lastSystemError() tells why).
    [[nodiscard]] int archiveChangedOnDisk(bool& changed, ArchiveIdentity* onDisk = nullptr);
    // After a merge took in the version now at the archive's path (read by
    // another model, whose identity this is): a save may write over that
    // version as if this model had read it, and over no other. The entries
    // of this model are still read from its own source file.
    void acceptVersionOnDisk(const ArchiveIdentity& merged) { m_identity = merged; }
    // Takes the lock of the archive file at path and holds it until
    // unlockArchiveFile() or destruction: saves to that path then use it.
    // 0; 71 when another holder kept it for waitMilliseconds; 33 when the
    // lock file cannot be made (lastSystemError() tells why).
    [[nodiscard]] int lockArchiveFile(const DLString& path, int waitMilliseconds);
    void unlockArchiveFile() noexcept;
    bool holdsArchiveLock() const noexcept;
    // How long a save waits for the lock it takes itself (default 5000 ms).
    void setLockWait(int milliseconds) noexcept { m_lockWait = milliseconds < 0 ? 0 : milliseconds; }
    int lockWait() const noexcept { return m_lockWait; }
    // The errno of the last failed open, save or lock (0 after a success);
    // FileSystem::systemReason() words it for the user.
    int lastSystemError() const noexcept { return m_lastSystemError; }

    // Destroys every category, form, item, attached-file record and the form
    // snapshot; clears the modified flag, the archive's directory and file
    // name and every protection member. Change tracking stays as it is.
    void clear();

    // --- forms and the form-editing transaction ----------------------------
    // 8 when the identifier is not a form identifier, 4 for an unknown form.
    // Otherwise the form is destroyed and its identifier noted; its items are
    // removed only by commitFormEditing.
    [[nodiscard]] int deleteForm(int32_t id);
    // Takes deep copies of all forms and remembers the modified flag.
    int beginFormEditing();
    // Drops the snapshot; destroys the items of every form deleted during the
    // transaction (their identifiers go to deletedItemIds when given) and
    // gives categories that proposed a deleted form the first remaining form
    // (0 when none).
    int commitFormEditing(std::vector<int32_t>* deletedItemIds = nullptr);
    // Puts the snapshot back as the form list; when the archive was not
    // modified at the start, clears the modified flag. Without an open
    // transaction nothing happens.
    int cancelFormEditing();
    // The forms differ from the snapshot (count, a missing identifier, or
    // differsFrom).
    bool formsChanged() const;
    bool formEditingOpen() const noexcept { return m_formEditingOpen; }

    // --- operations defined with their own subsystems -----------------------
    // Delete, copy and move.
    [[nodiscard]] int deleteObject(int32_t id);
    [[nodiscard]] int pasteCopy(int32_t id, int32_t targetCategory);
    // Moves a category or item under the target category (0: the top level,
    // for categories only). What is moved into a protected category becomes
    // protected: a category with its whole subtree, a plain item into the
    // unlocked protected state that the next save encrypts. 29 (nothing
    // moved) when that needs the password of a locked archive that is not
    // known; 57 for a category moved into itself or below itself.
    [[nodiscard]] int moveObject(int32_t id, int32_t targetCategory);
    // Items whose searchable values contain the text (case-insensitive) are
    // appended to the output; 43 without output.
    [[nodiscard]] int search(const DLString& text, std::vector<Item*>* out);
    // Opening, saving, creating; attached-file content.
    [[nodiscard]] int openArchive(const DLString& path);
    // What a save does when the file at the archive's path is no longer the
    // version read or last written here (another program replaced or
    // changed it): Refuse writes nothing and returns 70; Replace writes over
    // it.
    enum class ChangedFile { Refuse, Replace };
    // Every save takes the archive's lock (ArchiveLock) unless this archive
    // holds it already (lockArchiveFile), waiting up to lockWait(); 71 when
    // another program keeps it. The entries copied or re-encoded from the
    // previous version come from the file the model was read from, whatever
    // stands at its path now.
    [[nodiscard]] int saveArchive(ChangedFile changed = ChangedFile::Refuse);
    [[nodiscard]] int saveArchiveAs(const DLString& path, ChangedFile changed = ChangedFile::Refuse);
    [[nodiscard]] int newArchive(bool force, const DLString& formsFilePath, int resourceNumber,
                                 const char* resourceType);
    std::vector<std::pair<DLString, DLString>> listFormsSets(const DLString& formsFolder);
    DLString readFormsSetName(const DLString& formsFilePath);
    [[nodiscard]] int getFileContent(int32_t fileId, ByteBuffer& out);
    [[nodiscard]] int exportFile(int32_t fileId, const DLString& targetPath);
    // The data document of the whole archive.
    ByteBuffer buildDataDocument();
    // Archive password, lock and unlock.
    [[nodiscard]] int enterPassword(const DLString& password);
    [[nodiscard]] int verifyPassword(const DLString& password);
    [[nodiscard]] int changePassword(const DLString& oldPassword, const DLString& newPassword);
    [[nodiscard]] int lockItems(bool keepPassword);
    [[nodiscard]] int unlockItems();
    DLString makeCheckRecordText();
    ByteBuffer makeCheckRecordBuffer();

    // --- protection members -------------------------------------------------
    const DLString& currentPassword() const noexcept { return m_currentPassword; }
    void setCurrentPassword(const DLString& password) { m_currentPassword = password; }
    uint32_t passwordHash() const noexcept { return m_passwordHash; }
    void setPasswordHash(uint32_t hash) noexcept { m_passwordHash = hash; }
    // The check record as Base64 text with its terminating zero byte.
    const ByteBuffer& checkRecord() const noexcept { return m_checkRecord; }
    void setCheckRecord(const ByteBuffer& record) { m_checkRecord = record; }
    const DLString& storedPassword() const noexcept { return m_storedPassword; }
    void setStoredPassword(const DLString& password) { m_storedPassword = password; }
    bool storedPasswordSet() const noexcept { return m_storedPasswordSet; }
    void setStoredPasswordSet(bool set) noexcept { m_storedPasswordSet = set; }
    const DLString& pendingFilePassword() const noexcept { return m_pendingFilePassword; }
    void setPendingFilePassword(const DLString& password) { m_pendingFilePassword = password; }
    bool passwordChanged() const noexcept { return m_passwordChanged; }
    void setPasswordChanged(bool changed) noexcept { m_passwordChanged = changed; }
    bool filesNeedReencryption() const noexcept { return m_filesNeedReencryption; }
    void setFilesNeedReencryption(bool needed) noexcept { m_filesNeedReencryption = needed; }

    // --- archive format ------------------------------------------------------
    // 1 compatible (the handheld program's format), 2 strong protection
    // (doc/strong-protection.md). The format of the file on disk, its
    // protection header and the derived keys live in strong().
    int archiveFormat() const noexcept;
    StrongProtection& strong() noexcept { return *m_strong; }
    const StrongProtection& strong() const noexcept { return *m_strong; }
    // The format an archive gets with its first password: 1 (the library's
    // default) or 2 (the programs' default); kept across opening and
    // creating archives.
    void setFirstPasswordFormat(int format) noexcept;
    // Converts the protection to the other format, or gives it a new
    // password in the same one: the old password must be the archive's;
    // every protected item is sealed again and every protected attached
    // file is re-encoded at the next save. An archive without protected
    // content only changes its format. 0; 29 wrong or empty password; 8 a
    // format other than 1 or 2; the codes of unlocking (28, 41, 61).
    [[nodiscard]] int convertProtection(int format, const DLString& oldPassword, const DLString& newPassword);

    // --- low-level list maintenance -----------------------------------------
    // Take a record out of its list (and index) and hand it to the caller;
    // nullptr when there is none. No checks, no modified mark: for the
    // archive's own delete, save and clean-up operations.
    std::unique_ptr<Category> takeCategory(int32_t id);
    std::unique_ptr<Item> takeItem(int32_t id);
    std::unique_ptr<Form> takeForm(int32_t id);
    std::unique_ptr<AttachedFile> takeFile(int32_t id);
    // Destroy every record the predicate selects, in one pass; the number
    // destroyed.
    size_t destroyCategoriesIf(const std::function<bool(const Category&)>& select);
    size_t destroyItemsIf(const std::function<bool(const Item&)>& select);
    size_t destroyFilesIf(const std::function<bool(const AttachedFile&)>& select);

    // --- search, delete, copy, move
    // Gives the item its own attached-file record for every picture and
    // attached file it names that another item owns (a pasted copy of a locked
    // item names its source's records until it is decrypted): such a record is
    // duplicated for the item, or taken over when its owning item no longer
    // exists. Meant for the moment an item's plain content has been restored.
    // 2 no item, 30 the item is locked.
    int separateSharedFiles(Item* item);

private:
    // Appends a new record (content from the file at originalName, or held
    // in memory when content is set) and returns its identifier, or 34 for a
    // wrong type.
    int appendFileRecord(int32_t itemId, int32_t fieldId, const DLString& originalName, int32_t size,
                         std::shared_ptr<const ByteBuffer> content, int32_t type);
    friend class DataObject;
    friend class Form;
    friend class Field;

    // The pieces of pasteCopy: one item into a category; one category below
    // a parent without its content (its identifier goes to madeId); a
    // category with its whole subtree.
    int copyItemInto(const Item& source, int32_t category);
    int copyCategoryInto(const Category& source, int32_t parent, int32_t& madeId);
    int copySubtreeInto(const Category& root, int32_t targetCategory);

    // The steps of saveArchiveAs, each 0 or the code it reported. The stored
    // document: protected content into its stored form, the seal prepared,
    // the readers' limits checked; length leaves out the final line feed.
    int prepareSavedDocument(ByteBuffer& document, size_t& length);
    // The archive's lock on the target, taken into ownLock unless this
    // archive holds it already.
    int lockSaveTarget(ArchiveLock& ownLock, const std::string& target, const DLString& path);
    // The new file beside the target, moved into its place when complete;
    // checkSource: the target is the file read, which must still be the
    // version read before and after writing. keptVersion gets the version
    // the new file holds.
    int writeArchiveFile(DLArchive& container, ByteBuffer& document, size_t length, const DLString& directory,
                         const DLString& name, const DLString& path, bool checkSource, ByteBuffer& keptVersion);
    // The model takes the file written as the one it was read from.
    int adoptSavedFile(DLArchive& container, ByteBuffer& keptVersion, size_t length, const DLString& directory,
                       const DLString& name, const DLString& path);
    // 0 when the archive file is still the version read, 70 when another
    // version stands there, 33 when it cannot be looked at.
    int checkSourceUnchanged(const DLString& path);

    // Identifier changes and field-list changes of records keep the indexes
    // right through these.
    void noteIdChanged(DataObject* record, int32_t oldId);
    void noteFieldAdded(const Form& form, Field* field);
    void noteFieldsChanged() noexcept { m_fieldIndexValid = false; }

    // The document compressed for keeping as the version as read; empty when
    // there is no memory for it (a later merge is then two-way).
    static ByteBuffer packVersion(const uint8_t* document, size_t length);

    int validateCategory(const Category& category, bool checkParent);
    int validateItem(const Item& item);
    int validateForm(const Form& form);
    int validateFile(const AttachedFile& file);
    int insertCategory(Category* category, bool checkParent);
    void adopt(DataObject& record);
    Field* lookupField(int32_t id) const;
    void rebuildFieldIndex() const;
    void rebuildFormIndex();
    int nextRandom() noexcept;
    bool lowRangeFull(int32_t kind) const;
    bool lowTaken(int32_t kind, int32_t r) const;
    void clearProtection();
    void detachPicturesOfRetypedFields();
    // Some file of a protected item is still to be written encrypted.
    bool filesAwaitEncryption() const;
    // changePassword into the given format.
    int changeProtection(int format, const DLString& oldPassword, const DLString& newPassword);
    // verifyPassword against the protection header's tag and the content seal.
    static int verifyStrongPassword(DataLib& archive, StrongProtection& strong, const DLString& password);

    std::vector<std::unique_ptr<Category>> m_categories;
    std::vector<std::unique_ptr<Item>> m_items;
    std::vector<std::unique_ptr<Form>> m_forms;
    std::vector<std::unique_ptr<AttachedFile>> m_files;
    RecordIndex<Category> m_categoryIndex;
    RecordIndex<Item> m_itemIndex;
    RecordIndex<Form> m_formIndex;
    RecordIndex<AttachedFile> m_fileIndex;
    // Fields of the archive's forms by identifier (the first in form order
    // when a damaged document repeats one); rebuilt when stale.
    mutable RecordIndex<Field> m_fieldIndex;
    mutable bool m_fieldIndexValid = true;

    // Form-editing transaction.
    std::vector<std::unique_ptr<Form>> m_formSnapshot;
    std::vector<int32_t> m_deletedForms;
    bool m_modifiedAtBegin = false;
    bool m_formEditingOpen = false;

    bool m_modified = false;
    bool m_changeTracking = true;
    ProgressCallback m_progressCallback = nullptr;
    void* m_progressUserData = nullptr;
    DLString m_archiveDirectory;
    DLString m_archiveFileName;
    bool m_isNewArchive = false;
    FileSystem* m_fileSystem = &FileSystem::standard();
    std::unique_ptr<FileReader> m_sourceFile;
    ArchiveIdentity m_identity;
    std::unique_ptr<ArchiveLock> m_heldLock;
    int m_lockWait = 5000;
    int m_lastSystemError = 0;
    bool m_savingBeforeExit = false;

    // Encrypts every locked item's block again under newPassword (all or
    // none); 0 or the code of the first block that does not open.
    int reencryptBlocks(const DLString& oldPassword, const DLString& newPassword);

    // Protection.
    DLString m_currentPassword;
    uint32_t m_passwordHash = 0;
    ByteBuffer m_checkRecord;
    DLString m_storedPassword;
    bool m_storedPasswordSet = false;
    DLString m_pendingFilePassword;
    bool m_passwordChanged = false;
    bool m_filesNeedReencryption = false;
    std::unique_ptr<StrongProtection> m_strong;

    // The version as read: the compressed document and its length.
    ByteBuffer m_versionAsRead;
    size_t m_versionAsReadLength = 0;

    // State of the identifier generator (never seeded).
    uint32_t m_randomState = 1;
};
