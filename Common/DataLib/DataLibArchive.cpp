// Opening, saving and creating archives, and the content of attached files.
//
// A save never writes over the archive file: the container writes a new
// temporary file next to the target, flushes it and renames it over the
// target in one step (DLArchive). Until that rename succeeds the previous file
// is untouched; a save that fails leaves the model marked modified.
//
// Protected content reaches a file only encrypted. Before the data document is
// built, the protected items are brought into their encrypted form and the
// attached-file records get the encryption they must be stored with; files of
// protected items (their field pictures, the files attached to them, their
// sounds and background pictures) are encrypted in the container.
#include "Common/DataLib/StrongProtection.h"
#include "Common/DataLib/DataLib.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Common/DataLib/ArchiveLock.h"
#include "Common/DataLib/AttachedFile.h"
#include "Common/DataLib/Category.h"
#include "Common/DataLib/DataObject.h"
#include "Common/DataLib/DLArchive.h"
#include "Common/DataLib/ErrorCode.h"
#include "Common/DataLib/Field.h"
#include "Common/DataLib/FileReader.h"
#include "Common/DataLib/FileWriter.h"
#include "Common/DataLib/Form.h"
#include "Common/DataLib/FormsParser.h"
#include "Common/DataLib/Item.h"
#include "Common/DataLib/ReadLimits.h"
#include "Common/DataLib/Resources.h"
#include "Common/DataLib/XmlDataParser.h"
#include "Common/DataLib/XmlDataWriter.h"

namespace {

constexpr const char* kModule = "Common\\DataLib\\DataLib";
constexpr uint64_t kLargestWholeFile = 500000; // getFileContent returns files up to this size
constexpr size_t kPieceLength = 50000;         // files are read and copied in pieces of this size
constexpr int kTempNameAttempts = 1000;

// --- paths ---------------------------------------------------------------------

// The text after the last "/" or "\" (the whole path without either).
DLString nameOf(const DLString& path)
{
    const int separator = std::max(path.reverseFind(DLString(u"/")), path.reverseFind(DLString(u"\\")));
    return separator < 0 ? path : path.mid(separator + 1);
}

// A path holding a zero unit names no file.
bool usablePath(const std::string& path)
{
    return !path.empty() && path.find('\0') == std::string::npos;
}

// --- whole files ------------------------------------------------------------------

// Reads the forms file at path whole into bytes. 33 when it cannot be opened
// or read, 60 when it is longer than any forms file may be, 40 when there is
// no memory for it.
int readWholeFormsFile(FileSystem& files, const DLString& path, ByteBuffer& bytes)
{
    const std::string name = path.toUtf8();
    FileReader file(files);
    if (!usablePath(name) || file.open(name) != 0)
        return DL_FILE_ERROR;
    if (file.size() > read_limits::kLargestFormsFile)
        return DL_TOO_LARGE;
    try {
        bytes.resize(static_cast<size_t>(file.size()));
    } catch (const std::bad_alloc&) {
        return DL_NO_MEMORY;
    } catch (const std::length_error&) {
        return DL_NO_MEMORY;
    }
    if (!file.readExact(bytes.data(), bytes.size()))
        return DL_FILE_ERROR;
    return DL_OK;
}

// The data document reader refuses a form, form field, category or item
// whose identifier is below 1 (9) or whose name is empty (10), though it
// takes one whose `id` or `name` attribute is missing as it stands. Such a
// record (from a damaged document or forms file) is therefore never saved:
// the file written would not open again. 0, or the code with a description
// naming the record.
int checkReadableRecords(const DataLib& archive, DLString& description)
{
    const auto check = [&description](const DataObject& object, const char* kind) {
        if (object.id() < 1) {
            description = DLString::format("%s without an identifier", kind);
            return static_cast<int>(DL_BAD_ID);
        }
        if (object.name().isEmpty()) {
            description = DLString::format("%s %d without a name", kind, static_cast<int>(object.id()));
            return static_cast<int>(DL_EMPTY_NAME);
        }
        return static_cast<int>(DL_OK);
    };
    for (const auto& form : archive.forms()) {
        if (const int rc = check(*form, "Form"); rc != DL_OK)
            return rc;
        for (const auto& field : form->fields()) {
            if (const int rc = check(*field, "Form field"); rc != DL_OK)
                return rc;
        }
    }
    for (const auto& category : archive.categories()) {
        if (const int rc = check(*category, "Category"); rc != DL_OK)
            return rc;
    }
    for (const auto& item : archive.items()) {
        if (const int rc = check(*item, "Item"); rc != DL_OK)
            return rc;
    }
    return DL_OK;
}

// Forms files and the built-in set are read without their last byte (the line
// feed after the closing tag).
size_t withoutLastByte(size_t size)
{
    return size > 0 ? size - 1 : 0;
}

// --- clean-up of attached files before saving ---------------------------------------

bool wantsEncryption(const AttachedFile& file)
{
    return file.encrypted() != 0;
}

bool isProtected(const Item& item)
{
    return item.encrypted() == PROTECTION_LOCKED || item.encrypted() == PROTECTION_UNLOCKED;
}

void markDeleted(DataLib& archive, AttachedFile& file, const char16_t* reason, int line)
{
    file.setStorageState(FILE_DELETED);
    archive.reportErrorText(DL_COMPOUND_FAILED, DLString(reason), kModule, line);
}

// The value holds the picture of that record (a value not linked yet holds the
// record's identifier as its text).
bool namesFile(const FieldValue& value, int32_t fieldType, int32_t fileId)
{
    if (value.fileId() != 0)
        return value.fileId() == fileId;
    return fieldType == FIELD_IMAGE && !value.text().isEmpty() && value.text().toInt() == fileId;
}

// Why the record of an existing item is no longer that item's, or nullptr
// when it still is.
const char16_t* ownershipProblem(const DataLib& archive, const Item& item, const AttachedFile& file)
{
    const int32_t fieldId = file.itemFieldID();
    if (fieldId != 0) {
        for (const auto& form : archive.forms()) {
            for (const auto& field : form->fields()) {
                if (field->id() != fieldId)
                    continue;
                if (form->id() != item.form() || (field->type() != FIELD_IMAGE && field->type() != FIELD_RADIOBUTTON))
                    return u"Field for file doesn't exist!";
                const FieldValue* value = item.findValue(fieldId);
                if (!value || !namesFile(*value, field->type(), file.id()))
                    return u"Item for file doesn't exist!";
                return nullptr;
            }
        }
    }
    const std::vector<int32_t> listed = item.fileIds();
    if (std::find(listed.begin(), listed.end(), file.id()) != listed.end())
        return nullptr;
    return u"Form for file doesn't exist!";
}

// Marks deleted every record that nothing refers to any more and sets the
// encryption every other record must be stored with.
//
// Strict mode (the archive password is known and every item is unlocked)
// tests every record against the model. Lenient mode (no password known)
// cannot see inside locked items: records that may belong to them stay as
// they are.
void cleanUpFiles(DataLib& archive, bool strict)
{
    const bool protectedContent = archive.hasProtectedContent();
    const bool locked = archive.isLocked();
    for (const auto& entry : archive.files()) {
        AttachedFile& file = *entry;
        const int32_t state = file.storageState();
        if (state == FILE_DELETED)
            continue;
        const bool updatable = state == FILE_NEW || state == FILE_IN_ARCHIVE;

        if (file.itemID() != 0) {
            const Item* item = archive.itemById(file.itemID());
            if (!item) {
                if (!strict && wantsEncryption(file) && protectedContent)
                    continue;
                markDeleted(archive, file, u"Item for file doesn't exist!", __LINE__);
                continue;
            }
            // A locked item holds no values to test against.
            const bool testable = strict || (!wantsEncryption(file) && item->encrypted() != PROTECTION_LOCKED);
            if (testable) {
                if (const char16_t* problem = ownershipProblem(archive, *item, file)) {
                    markDeleted(archive, file, problem, __LINE__);
                    continue;
                }
            }
            if (updatable)
                file.setEncrypted(isProtected(*item) ? 1 : 0);
            continue;
        }

        // A sound or background picture of a form or an item: it belongs to
        // no item and is stored in the clear even when a protected item uses
        // it, so that it is there before the archive is unlocked.
        bool referenced = false;
        for (const auto& form : archive.forms()) {
            if (form->sound() == file.id() || form->picture() == file.id())
                referenced = true;
        }
        for (const auto& item : archive.items()) {
            if (item->sound() == file.id() || item->picture() == file.id())
                referenced = true;
        }
        if (!referenced) {
            // Locked items do not show what they use.
            if (!strict && (wantsEncryption(file) || locked))
                continue;
            markDeleted(archive, file, u"Form for file doesn't exist!", __LINE__);
            continue;
        }
        if (updatable)
            file.setEncrypted(0);
    }
}

// Some attached-file record must be read from the previous archive file.
bool needsPreviousFile(const DataLib& archive)
{
    return std::any_of(archive.files().begin(), archive.files().end(),
                       [](const auto& file) { return file->storageState() == FILE_IN_ARCHIVE; });
}

// --- files written for the user -----------------------------------------------------

// Creates a new file next to target under a name of its own; 0 or an errno.
int createTempBeside(const std::string& target, FileWriter& writer, std::string& path)
{
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::random_device seed;
    std::minstd_rand generator(seed());
    int error = EEXIST;
    for (int attempt = 0; attempt < kTempNameAttempts && error == EEXIST; ++attempt) {
        std::string name = folder + ".export." + std::to_string(generator());
        error = writer.createNew(name);
        if (error == 0)
            path = std::move(name);
    }
    return error;
}

// A file owned by a locked item is protected content: without the password
// it is not handed out, even though the key the file was written with may
// still be known from an earlier unlock.
bool lockedAway(const DataLib& archive, const AttachedFile& file)
{
    if (file.itemID() == 0 || !archive.currentPassword().isEmpty())
        return false;
    const Item* owner = archive.itemById(file.itemID());
    return owner != nullptr && owner->encrypted() == PROTECTION_LOCKED;
}

// Removes the file when it goes out of scope, unless kept.
struct RemoveUnlessKept {
    FileSystem& files;
    std::string path;
    bool keep = false;
    ~RemoveUnlessKept()
    {
        if (!keep && !path.empty())
            (void)files.unlink(path);
    }
};

} // namespace

// --- opening -----------------------------------------------------------------------------

int DataLib::openArchive(const DLString& path)
{
    clear();
    clearErrors();
    m_isNewArchive = false;
    m_archiveDirectory = DLArchive::directoryOf(path);
    m_archiveFileName = nameOf(path);

    int rc = DL_OK;
    m_lastSystemError = 0;
    {
        DLArchive container(*this);
        container.setDocumentReader([this, &container](const uint8_t* document, size_t length) {
            XmlDataParser reader(*this);
            reader.setLimits(container.documentLimits());
            const int read = reader.readDocument(document, length);
            return read != DL_OK && reader.stoppedAtLimit() ? static_cast<int>(DL_TOO_LARGE) : read;
        });
        rc = container.readArchive(DLArchive::joinPath(m_archiveDirectory, m_archiveFileName));
        m_lastSystemError = container.systemError();
        if (rc == DL_OK) {
            // The model depends on this very file from now on: its entries
            // are read from it, and saves copy them from it.
            m_sourceFile = container.takeReadFile();
            m_identity = container.identity();
            // The version as read is the file's own compressed document.
            m_versionAsRead = container.takeCompressedDocument();
            m_versionAsReadLength = m_versionAsRead.empty() ? 0 : container.documentLength();
        }
    }
    if (rc != DL_OK) {
        // A model read only in part must not be saved over the file it came
        // from: the archive is left empty and bound to no file.
        clear();
        return reportErrorText(rc, path, kModule, __LINE__);
    }
    (void)linkAllFileFields(); // a value naming no record is recorded there
    if (!hasProtectedContent())
        ByteBuffer().swap(m_checkRecord);
    else
        m_strong->notePendingCheck(StrongProtection::protectedDigest(*this));
    m_modified = false;
    return DL_OK;
}

// --- saving ------------------------------------------------------------------------------

int DataLib::saveArchive(ChangedFile changed)
{
    return saveArchiveAs(DLArchive::joinPath(m_archiveDirectory, m_archiveFileName), changed);
}

int DataLib::archiveChangedOnDisk(bool& changed, ArchiveIdentity* onDisk)
{
    changed = false;
    if (onDisk)
        *onDisk = ArchiveIdentity();
    if (m_isNewArchive || m_archiveFileName.isEmpty() || !m_identity.isKnown())
        return DL_OK;
    const DLString path = DLArchive::joinPath(m_archiveDirectory, m_archiveFileName);
    ArchiveIdentity now;
    const int error = ArchiveIdentity::at(fileSystem(), path.toUtf8(), now);
    if (error != 0 && error != ENOENT && error != ENODATA) {
        m_lastSystemError = error;
        return reportErrorText(DL_FILE_ERROR,
                               path.concat(DLString(u": ")).concat(DLString::fromUtf8(FileSystem::systemReason(error))),
                               kModule, __LINE__);
    }
    // A file too short to be an archive, or none at all, is another version.
    changed = error != 0 || now != m_identity;
    if (onDisk)
        *onDisk = now;
    return DL_OK;
}

int DataLib::lockArchiveFile(const DLString& path, int waitMilliseconds)
{
    unlockArchiveFile();
    auto lock = std::make_unique<ArchiveLock>(fileSystem());
    const int error = lock->acquire(path.toUtf8(), waitMilliseconds);
    m_lastSystemError = error;
    if (error == EWOULDBLOCK)
        return reportErrorText(DL_ARCHIVE_BUSY, path, kModule, __LINE__);
    if (error != 0)
        return reportErrorText(DL_FILE_ERROR,
                               DLString::fromUtf8(ArchiveLock::lockPathFor(fileSystem(), path.toUtf8()) + ": " +
                                                  FileSystem::systemReason(error)),
                               kModule, __LINE__);
    m_heldLock = std::move(lock);
    return DL_OK;
}

void DataLib::unlockArchiveFile() noexcept
{
    m_heldLock.reset();
}

bool DataLib::holdsArchiveLock() const noexcept
{
    return m_heldLock && m_heldLock->isHeld();
}

int DataLib::saveArchiveAs(const DLString& path, ChangedFile changed)
{
    const DLString directory = DLArchive::directoryOf(path);
    const DLString name = nameOf(path);
    // Whatever fails, the model still differs from every file written.
    const auto failed = [this](int code) {
        m_modified = true;
        return code;
    };
    if (name.isEmpty())
        return failed(reportErrorText(DL_EMPTY_PATH, path, kModule, __LINE__));
    {
        DLString description;
        if (const int rc = checkReadableRecords(*this, description); rc != DL_OK)
            return failed(reportErrorText(rc, description, kModule, __LINE__));
    }

    ByteBuffer document;
    size_t length = 0;
    if (const int rc = prepareSavedDocument(document, length); rc != DL_OK)
        return failed(rc);

    // The new file, in the target's place only when complete, under the
    // archive's lock: no other save runs between the look at what stands
    // there and the rename.
    const std::string target = DLArchive::joinPath(directory, name).toUtf8();
    m_lastSystemError = 0;
    ArchiveLock ownLock(fileSystem());
    if (const int rc = lockSaveTarget(ownLock, target, path); rc != DL_OK)
        return failed(rc);
    // Saving over the file this archive was read from: it must still be
    // the version read, or another program's version would be lost.
    const bool overSource =
        !m_isNewArchive && m_identity.isKnown() &&
        DLArchive::joinPath(directory, name) == DLArchive::joinPath(m_archiveDirectory, m_archiveFileName);
    const bool checkSource = overSource && changed == ChangedFile::Refuse;

    DLArchive container(*this);
    ByteBuffer keptVersion; // the version this file holds, kept once it is in place
    if (const int rc = writeArchiveFile(container, document, length, directory, name, path, checkSource, keptVersion);
        rc != DL_OK)
        return failed(rc);
    if (const int rc = adoptSavedFile(container, keptVersion, length, directory, name, path); rc != DL_OK)
        return failed(rc);
    return DL_OK;
}

int DataLib::prepareSavedDocument(ByteBuffer& document, size_t& length)
{
    StrongProtection::Digest digest{};
    if (hasProtectedContent() && !m_currentPassword.isEmpty()) {
        const bool wasLocked = isLocked();
        if (wasLocked) {
            if (const int rc = unlockItems(); rc != DL_OK)
                return rc;
        }
        cleanUpFiles(*this, true);
        if (const int rc = lockItems(true); rc != DL_OK) {
            if (!wasLocked)
                (void)unlockItems();
            return rc;
        }
        document = buildDataDocument();
        digest = StrongProtection::protectedDigest(*this);
        // The archive stays unlocked in memory when it was (unless the
        // process ends after this save and never looks at it again).
        if (!wasLocked && !m_savingBeforeExit) {
            if (const int rc = unlockItems(); rc != DL_OK)
                return rc;
        }
    } else {
        // Without the password a protected item's plain content cannot be
        // encrypted, and it is never written in the clear.
        const bool plainProtected = std::any_of(
            m_items.begin(), m_items.end(), [](const auto& item) { return item->encrypted() == PROTECTION_UNLOCKED; });
        if (plainProtected)
            return reportErrorText(DL_PASSWORD, DLString(u"Protected content without password"), kModule, __LINE__);
        cleanUpFiles(*this, false);
        document = buildDataDocument();
        digest = StrongProtection::protectedDigest(*this);
    }
    if (document.empty())
        return reportError(DL_NO_MEMORY, kModule, __LINE__);
    // The strong format seals the protected content as written.
    if (m_strong->strong()) {
        const DLString& password = !m_currentPassword.isEmpty() ? m_currentPassword : m_pendingFilePassword;
        if (const int rc = m_strong->prepareSeal(digest, password); rc != DL_OK)
            return reportErrorText(rc, DLString(u"The password is needed to seal the protected content"), kModule,
                                   __LINE__);
    }

    // The stored document ends with "</data>", without the final line feed.
    length = document.size();
    if (document[length - 1] == '\n')
        --length;
    // What the readers would refuse is not written: the previous file stays.
    // (The container refuses a document too long for its compressed length;
    // every entry written takes at least the bytes a record may claim.)
    if (length > read_limits::kLargestContainerLength)
        return reportErrorText(DL_TOO_LARGE,
                               DLString::format("Document longer than %llu bytes",
                                                static_cast<unsigned long long>(read_limits::kLargestContainerLength)),
                               kModule, __LINE__);
    return DL_OK;
}

int DataLib::lockSaveTarget(ArchiveLock& ownLock, const std::string& target, const DLString& path)
{
    if (m_heldLock && m_heldLock->covers(target))
        return DL_OK;
    const int error = ownLock.acquire(target, m_lockWait);
    if (error == 0)
        return DL_OK;
    m_lastSystemError = error;
    if (error == EWOULDBLOCK)
        return reportErrorText(DL_ARCHIVE_BUSY, path, kModule, __LINE__);
    return reportErrorText(
        DL_FILE_ERROR,
        DLString::fromUtf8(ArchiveLock::lockPathFor(fileSystem(), target) + ": " + FileSystem::systemReason(error)),
        kModule, __LINE__);
}

int DataLib::checkSourceUnchanged(const DLString& path)
{
    bool isChanged = false;
    if (const int rc = archiveChangedOnDisk(isChanged); rc != DL_OK)
        return rc;
    return isChanged ? reportErrorText(DL_CHANGED_ON_DISK, path, kModule, __LINE__) : static_cast<int>(DL_OK);
}

int DataLib::writeArchiveFile(DLArchive& container, ByteBuffer& document, size_t length, const DLString& directory,
                              const DLString& name, const DLString& path, bool checkSource, ByteBuffer& keptVersion)
{
    if (checkSource) {
        if (const int rc = checkSourceUnchanged(path); rc != DL_OK)
            return rc;
    }
    int rc = DL_OK;
    if (!m_isNewArchive && needsPreviousFile(*this)) {
        if (m_sourceFile)
            container.setSourceFile(*m_sourceFile);
        else
            rc = container.setSourceArchive(m_archiveDirectory, m_archiveFileName);
    }
    if (rc == DL_OK)
        rc = container.setTargetPath(directory, name);
    if (rc == DL_OK)
        rc = container.createTempFile();
    if (rc == DL_OK)
        rc = container.writeHeader();
    if (rc == DL_OK)
        rc = container.writeDataEntry(document.data(), length);
    if (rc == DL_OK)
        keptVersion = container.takeCompressedDocument();
    ByteBuffer().swap(document);
    if (rc == DL_OK)
        rc = container.writeFileEntries(m_files);
    // A program that does not take the lock (a sync tool) may have put its
    // version there while this one was written.
    if (rc == DL_OK && checkSource) {
        if (const int unchanged = checkSourceUnchanged(path); unchanged != DL_OK) {
            container.discardTempFile();
            return unchanged;
        }
    }
    if (rc == DL_OK)
        rc = container.replaceTarget();
    if (rc != DL_OK) {
        m_lastSystemError = container.systemError();
        return reportErrorText(rc, path, kModule, __LINE__);
    }
    return DL_OK;
}

int DataLib::adoptSavedFile(DLArchive& container, ByteBuffer& keptVersion, size_t length, const DLString& directory,
                            const DLString& name, const DLString& path)
{
    m_versionAsRead.swap(keptVersion);
    m_versionAsReadLength = m_versionAsRead.empty() ? 0 : length;

    // The records describe the new file, which the model depends on from
    // now on.
    (void)destroyFilesIf([](const AttachedFile& file) { return file.storageState() == FILE_DELETED; });
    for (const auto& file : m_files)
        file->setStoredEncrypted(file->encrypted());
    std::unique_ptr<FileReader> written = container.takeReadFile();
    const int rc =
        written ? container.rereadDirectory(*written) : container.rereadDirectory(DLArchive::joinPath(directory, name));
    if (rc != DL_OK)
        return reportErrorText(rc, path, kModule, __LINE__);
    m_sourceFile = std::move(written);
    m_identity = m_sourceFile ? container.identity() : ArchiveIdentity();

    // The archive now lives in the file just written, under the key its
    // protected files were written with.
    m_archiveDirectory = directory;
    m_archiveFileName = name;
    m_strong->saved();
    if (!m_currentPassword.isEmpty())
        m_storedPassword = m_currentPassword;
    else if (!m_pendingFilePassword.isEmpty())
        m_storedPassword = m_pendingFilePassword;
    m_isNewArchive = false;
    m_modified = false;
    return DL_OK;
}

ByteBuffer DataLib::buildDataDocument()
{
    return XmlDataWriter::buildDataDocument(*this, makeCheckRecordText());
}

// --- creating ----------------------------------------------------------------------------

int DataLib::newArchive(bool force, const DLString& formsFilePath, int resourceNumber, const char* resourceType)
{
    if (m_modified && !force)
        return reportError(DL_UNSAVED_CHANGES, kModule, __LINE__);
    clear();
    clearErrors();
    m_isNewArchive = true;

    // The forms file; the path may name no file at all ("English (Default)").
    {
        ByteBuffer bytes;
        if (readWholeFormsFile(fileSystem(), formsFilePath, bytes) == DL_OK) {
            FormsParser reader(this);
            if (reader.readForms(bytes.data(), withoutLastByte(bytes.size())) == DL_OK) {
                m_modified = false;
                return DL_OK;
            }
        }
    }

    // The built-in set.
    clear();
    m_isNewArchive = true;
    ResourceData resource;
    if (!resourceType || !findResource(resourceType, resourceNumber, resource) || !resource.data || resource.size == 0)
        return reportErrorText(DL_BUILTIN_FORMS, DLString::fromInt(resourceNumber), kModule, __LINE__);
    FormsParser reader(this);
    if (reader.readForms(resource.data, withoutLastByte(resource.size)) != DL_OK) {
        clear(); // no half set of forms
        return reportErrorText(DL_BUILTIN_FORMS, DLString::fromInt(resourceNumber), kModule, __LINE__);
    }
    m_modified = false;
    return DL_OK;
}

std::vector<std::pair<DLString, DLString>> DataLib::listFormsSets(const DLString& formsFolder)
{
    std::vector<std::pair<DLString, DLString>> sets;
    const std::string folder = formsFolder.toUtf8();
    if (!usablePath(folder))
        return sets;
    std::vector<std::string> entries;
    if (fileSystem().listFolder(folder, entries) != 0)
        return sets;

    static const DLString extension(u".ifm");
    std::vector<DLString> names;
    for (const std::string& entry : entries) {
        const DLString name = DLString::fromUtf8(entry);
        if (name.length() <= extension.length() ||
            !name.mid(name.length() - extension.length()).equalsNoCase(extension))
            continue;
        const DLString path = DLArchive::joinPath(formsFolder, name);
        FileInfo info;
        if (fileSystem().stat(path.toUtf8(), info) != 0 || !info.isRegular())
            continue;
        names.push_back(name);
    }
    // The file system's own order is arbitrary; the list is shown to the user.
    std::sort(names.begin(), names.end());

    for (const DLString& name : names) {
        const DLString path = DLArchive::joinPath(formsFolder, name);
        DLString display = readFormsSetName(path);
        if (display.isEmpty())
            display = name.left(name.length() - extension.length());
        sets.emplace_back(path, display);
    }
    return sets;
}

DLString DataLib::readFormsSetName(const DLString& formsFilePath)
{
    ByteBuffer bytes;
    const int rc = readWholeFormsFile(fileSystem(), formsFilePath, bytes);
    if (rc != DL_OK) {
        reportErrorText(rc, formsFilePath, kModule, __LINE__);
        return DLString();
    }
    FormsParser reader(this);
    int code = DL_OK;
    DLString name = reader.readLanguageName(bytes.data(), withoutLastByte(bytes.size()), &code);
    if (code != DL_OK || name.isEmpty()) {
        reportErrorText(DL_PARSE_ERROR, formsFilePath, kModule, __LINE__);
        return DLString();
    }
    return name;
}

// --- attached-file content ------------------------------------------------------------------

int DataLib::getFileContent(int32_t fileId, ByteBuffer& out)
{
    ByteBuffer().swap(out);
    int code = DL_OK;
    AttachedFile* file = findFile(fileId, &code);
    if (!file)
        return code;
    if (lockedAway(*this, *file))
        return reportErrorText(DL_ITEM_LOCKED, DLString::fromInt(fileId), kModule, __LINE__);

    switch (file->storageState()) {
    case FILE_NEW: {
        if (const ByteBuffer* memory = file->memoryContent().get()) {
            try {
                ByteBuffer(memory->begin(), memory->end()).swap(out);
            } catch (const std::bad_alloc&) {
                return reportError(DL_NO_MEMORY, kModule, __LINE__);
            }
            return DL_OK;
        }
        const DLString& source = file->originalName();
        const std::string name = source.toUtf8();
        FileReader reader(fileSystem());
        if (!usablePath(name) || reader.open(name) != 0) {
            reportErrorText(DL_FILE_ERROR, source, kModule, __LINE__);
            return reportErrorText(DL_NOT_FOUND, DLString::fromInt(fileId), kModule, __LINE__);
        }
        if (reader.size() > kLargestWholeFile)
            return reportErrorText(DL_FILE_TOO_LONG, source, kModule, __LINE__);
        ByteBuffer content;
        try {
            content.reserve(static_cast<size_t>(reader.size()));
            // The file may have grown since it was sized: one byte more than
            // allowed is enough to tell.
            for (;;) {
                const size_t done = content.size();
                const size_t room = static_cast<size_t>(kLargestWholeFile + 1) - done;
                const size_t want = std::min(kPieceLength, room);
                content.resize(done + want);
                const size_t got = reader.read(content.data() + done, want);
                content.resize(done + got);
                if (reader.failed())
                    return reportErrorText(DL_FILE_ERROR, source, kModule, __LINE__);
                if (content.size() > kLargestWholeFile)
                    return reportErrorText(DL_FILE_TOO_LONG, source, kModule, __LINE__);
                if (got < want)
                    break;
            }
        } catch (const std::bad_alloc&) {
            return reportError(DL_NO_MEMORY, kModule, __LINE__);
        }
        out.swap(content);
        return DL_OK;
    }
    case FILE_IN_ARCHIVE: {
        DLArchive container(*this);
        return container.readFileData(*file, out);
    }
    default: return reportErrorText(DL_RECORD_STATE, DLString::fromInt(fileId), kModule, __LINE__);
    }
}

int DataLib::exportFile(int32_t fileId, const DLString& targetPath)
{
    int code = DL_OK;
    AttachedFile* file = findFile(fileId, &code);
    if (!file)
        return code;
    if (lockedAway(*this, *file))
        return reportErrorText(DL_ITEM_LOCKED, DLString::fromInt(fileId), kModule, __LINE__);

    switch (file->storageState()) {
    case FILE_NEW: {
        const DLString& source = file->originalName();
        if (targetPath.isEmpty())
            return reportError(DL_EMPTY_PATH, kModule, __LINE__);
        const std::string target = targetPath.toUtf8();
        const ByteBuffer* memory = file->memoryContent().get();
        if (!memory && targetPath.equalsNoCase(source))
            return reportErrorText(DL_EXPORT_ONTO_SOURCE, targetPath, kModule, __LINE__);
        FileReader reader(fileSystem());
        const std::string sourceName = source.toUtf8();
        if (!memory && (!usablePath(sourceName) || reader.open(sourceName) != 0))
            return reportErrorText(DL_FILE_ERROR, source, kModule, __LINE__);
        if (!usablePath(target))
            return reportErrorText(DL_FILE_ERROR, targetPath, kModule, __LINE__);
        // The same file under another name (a link, a relative path).
        if (!memory && reader.isSameFile(target))
            return reportErrorText(DL_EXPORT_ONTO_SOURCE, targetPath, kModule, __LINE__);

        ByteBuffer piece;
        try {
            piece.resize(kPieceLength);
        } catch (const std::bad_alloc&) {
            return reportError(DL_NO_MEMORY, kModule, __LINE__);
        }
        // Written under a name of its own and renamed into place when
        // complete: a failure leaves no partial file and an existing file at
        // the target as it was.
        FileWriter writer(fileSystem());
        RemoveUnlessKept temp{fileSystem(), {}};
        if (createTempBeside(target, writer, temp.path) != 0)
            return reportErrorText(DL_FILE_ERROR, targetPath, kModule, __LINE__);
        if (memory) {
            if (!memory->empty() && !writer.write(memory->data(), memory->size()))
                return reportErrorText(DL_WRITE_FAILED, targetPath, kModule, __LINE__);
        } else {
            for (;;) {
                const size_t got = reader.read(piece.data(), piece.size());
                if (reader.failed())
                    return reportErrorText(DL_FILE_ERROR, source, kModule, __LINE__);
                if (got > 0 && !writer.write(piece.data(), got))
                    return reportErrorText(DL_WRITE_FAILED, targetPath, kModule, __LINE__);
                if (got < piece.size())
                    break;
            }
        }
        if (!writer.sync() || !writer.close())
            return reportErrorText(DL_WRITE_FAILED, targetPath, kModule, __LINE__);
        if (fileSystem().rename(temp.path, target) != 0)
            return reportErrorText(DL_FILE_ERROR, targetPath, kModule, __LINE__);
        temp.keep = true;
        return DL_OK;
    }
    case FILE_IN_ARCHIVE: {
        DLArchive container(*this);
        return container.extractFile(*file, targetPath);
    }
    case FILE_DELETED: return reportErrorText(DL_RECORD_STATE, DLString::fromInt(fileId), kModule, __LINE__);
    default: return reportErrorText(DL_COMPOUND_FAILED, DLString::fromInt(fileId), kModule, __LINE__);
    }
}

// --- the picture of an image field -------------------------------------------------------------

int Item::fieldFileData(int32_t fieldId, ByteBuffer& out)
{
    ByteBuffer().swap(out);
    DataLib* archive = owner();
    if (!archive)
        return fail(DL_NO_ARCHIVE, __LINE__);
    const FieldValue* value = findValue(fieldId);
    if (!value)
        return failText(DL_NOT_FOUND, DLString::fromInt(fieldId), __LINE__);
    return archive->getFileContent(value->fileId(), out);
}
