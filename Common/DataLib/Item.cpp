#include "Common/DataLib/Item.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "Common/DataLib/Category.h"
#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/ErrorCode.h"
#include "Common/DataLib/FileReader.h"
#include "Common/DataLib/ObjectStatistic.h"

namespace {

// The length of the regular file, or -1 when it cannot be opened or sized
// (a path holding a zero unit names no file).
long long fileLength(FileSystem& files, const DLString& path)
{
    return FileReader::sizeOf(path.toUtf8(), files);
}

// The file system of the item's archive.
FileSystem& filesOf(const Item& item)
{
    return item.owner() ? item.owner()->fileSystem() : FileSystem::standard();
}

// The limit itself is still accepted: 500000 bytes pass, 500001 give DL_FILE_TOO_LONG.
constexpr long long kLargestPicture = 500000;

} // namespace

Item::Item(DataLib* owner) : Form(owner, KIND_ITEM)
{
}

Item::~Item() = default;

const char* Item::moduleName() const
{
    return "Common\\DataLib\\Item";
}

// Existing values stay when the form changes; those whose field the new form lacks remain in the
// list but are not counted by computeDataSize().
int Item::setForm(int32_t formId)
{
    m_form = formId;
    markModified();
    return DL_OK;
}

int Item::setCategory(int32_t categoryId)
{
    m_category = categoryId;
    markModified();
    return DL_OK;
}

// Only the state number changes here: neither the values nor the encrypted block are converted to
// match it.
int Item::setEncrypted(int32_t state)
{
    m_encrypted = state;
    markModified();
    return DL_OK;
}

int Item::setOriginalSize(int32_t size)
{
    m_originalSize = size;
    markModified();
    return DL_OK;
}

// The new block is built aside and swapped in at the end, so text may even point into the current
// block. Four bytes give a block of five; null or zero length gives a block holding just the zero
// byte, which is not the same as an empty block.
int Item::fillEncryptedBuffer(const uint8_t* text, size_t length)
{
    ByteBuffer block;
    block.reserve(length + 1);
    if (text && length > 0)
        block.insert(block.end(), text, text + length);
    block.push_back(0);
    m_encryptedBlock.swap(block);
    return DL_OK;
}

void Item::clearEncryptedBlock()
{
    // Swapping with a temporary gives up the allocation itself; clear() would keep the capacity.
    ByteBuffer().swap(m_encryptedBlock);
}

// The item keeps ownership of the result. The pointer survives later additions, because the list
// stores pointers to separately allocated values, but not clearValues() or locking.
FieldValue* Item::findValue(int32_t fieldId) const
{
    for (const auto& value : m_values) {
        if (value->fieldId() == fieldId)
            return value.get();
    }
    return nullptr;
}

DLString Item::valueText(int32_t fieldId) const
{
    const FieldValue* value = findValue(fieldId);
    return value ? value->text() : DLString();
}

int Item::setValue(int32_t fieldId, const DLString& text)
{
    // A locked item's content is in its block, so a value written to the list now would not be
    // part of it.
    if (m_encrypted == PROTECTION_LOCKED)
        return fail(DL_ITEM_LOCKED, __LINE__);
    FieldValue* value = findValue(fieldId);
    if (!value) {
        if (!owner())
            return fail(DL_NO_ARCHIVE, __LINE__);
        int code = DL_OK;
        Form* itemForm = getForm(&code);
        if (!itemForm)
            return DL_NO_FORM;
        // The form is consulted only when a value has to be made; an existing value is updated
        // without this test.
        if (!itemForm->hasField(fieldId))
            return failText(DL_NOT_FOUND, DLString::fromInt(fieldId), __LINE__);
        auto made = std::make_unique<FieldValue>(fieldId);
        const int rc = addValue(made);
        if (rc != DL_OK)
            return rc;
        // On success addValue() has taken the object and left made null, so the pointer is fetched
        // again from the list.
        value = findValue(fieldId);
    }
    value->setText(text);
    markModified();
    touch();
    return DL_OK;
}

int Item::addValue(FieldValue* value)
{
    if (!value)
        return fail(DL_NOT_FOUND, __LINE__);
    // findValue() returns the first match, so a second value for the same field could never be
    // reached through it.
    if (findValue(value->fieldId()))
        return failText(DL_ID_USED, DLString::fromInt(value->fieldId()), __LINE__);
    m_values.emplace_back(value);
    markModified();
    return DL_OK;
}

void Item::clearValues()
{
    m_values.clear();
}

// A null result always comes with the reason in code, which callers return as it is. A value made
// here is already in the item's list, with no picture linked yet.
FieldValue* Item::pictureValue(int32_t fieldId, int32_t fileType, int& code)
{
    code = DL_OK;
    if (!owner()) {
        code = fail(DL_NO_ARCHIVE, __LINE__);
        return nullptr;
    }
    if (fileType != FILE_TYPE_PICTURE && fileType != FILE_TYPE_OTHER) {
        code = fail(DL_BAD_TYPE, __LINE__);
        return nullptr;
    }
    if (FieldValue* value = findValue(fieldId))
        return value;
    Form* itemForm = getForm(&code);
    if (!itemForm)
        return nullptr;
    if (!itemForm->hasField(fieldId)) {
        code = failText(DL_NOT_FOUND, DLString::fromInt(fieldId), __LINE__);
        return nullptr;
    }
    auto made = std::make_unique<FieldValue>(fieldId);
    code = addValue(made);
    return code == DL_OK ? findValue(fieldId) : nullptr;
}

int Item::takePictureRecord(FieldValue& value, const DLString& name, int record)
{
    // addFileRecord() answers with either an error code or a record identifier in the same int,
    // told apart by size: 33 goes back to the caller as a failure, while 100000 would be linked as
    // a record.
    if (record <= 99999)
        return record;
    value.setText(name.fileName());
    value.setFileId(record);
    markModified();
    return DL_OK;
}

int Item::setFieldPicture(int32_t fieldId, int32_t fileType, const DLString& path)
{
    int code = DL_OK;
    FieldValue* value = pictureValue(fieldId, fileType, code);
    if (!value)
        return code;
    const long long length = fileLength(filesOf(*this), path);
    if (length < 0)
        return failText(DL_FILE_ERROR, path, __LINE__);
    if (length > kLargestPicture)
        return failText(DL_FILE_TOO_LONG, path, __LINE__);
    DataLib* archive = owner();
    if (value->fileId() != 0)
        (void)archive->removeFile(value->fileId());
    value->setText(path.fileName());
    return takePictureRecord(*value, path, archive->addFileRecord(id(), fieldId, path, fileType));
}

int Item::setFieldPicture(int32_t fieldId, int32_t fileType, const DLString& name,
                          std::shared_ptr<const ByteBuffer> content)
{
    int code = DL_OK;
    FieldValue* value = pictureValue(fieldId, fileType, code);
    if (!value)
        return code;
    // As with the file on disk, the content is checked before the previous record is removed; a
    // null buffer counts as an unreadable file.
    if (!content)
        return failText(DL_FILE_ERROR, name, __LINE__);
    if (content->size() > static_cast<size_t>(kLargestPicture))
        return failText(DL_FILE_TOO_LONG, name, __LINE__);
    DataLib* archive = owner();
    if (value->fileId() != 0)
        (void)archive->removeFile(value->fileId());
    value->setText(name.fileName());
    return takePictureRecord(*value, name, archive->addFileRecord(id(), fieldId, name, std::move(content), fileType));
}

int Item::clearFieldPicture(int32_t fieldId)
{
    DataLib* archive = owner();
    if (!archive)
        return fail(DL_NO_ARCHIVE, __LINE__);
    FieldValue* value = findValue(fieldId);
    if (!value)
        return failText(DL_NOT_FOUND, DLString::fromInt(fieldId), __LINE__);
    if (value->fileId() != 0)
        (void)archive->removeFile(value->fileId());
    // File identifier 0 means no picture. The value itself stays in the list, empty, and can take
    // a new picture later.
    value->setFileId(0);
    value->setText(DLString());
    markModified();
    return DL_OK;
}

int Item::attachFile(const DLString& path)
{
    DataLib* archive = owner();
    if (!archive)
        return fail(DL_NO_ARCHIVE, __LINE__);
    if (fileLength(archive->fileSystem(), path) < 0)
        return failText(DL_FILE_ERROR, path, __LINE__);
    const int result = archive->addFileRecord(id(), 0, path, FILE_TYPE_OTHER);
    if (result <= 99999)
        return result;
    m_files.push_back(result);
    markModified();
    touch();
    return DL_OK;
}

int Item::detachFile(int32_t fileId)
{
    // Only the first match is removed; appendFileId() does not reject duplicates, so the
    // identifier may still be listed afterwards.
    const auto it = std::find(m_files.begin(), m_files.end(), fileId);
    if (it == m_files.end())
        return failText(DL_NOT_FOUND, DLString::fromInt(fileId), __LINE__);
    m_files.erase(it);
    markModified();
    touch();
    return DL_OK;
}

void Item::appendFileId(int32_t fileId)
{
    m_files.push_back(fileId);
    markModified();
}

Form* Item::getForm(int* code)
{
    int rc = DL_OK;
    Form* found = nullptr;
    if (!owner())
        rc = fail(DL_NO_ARCHIVE, __LINE__);
    else if (!(found = owner()->formById(m_form)))
        rc = failText(DL_NO_FORM, DLString::fromInt(m_form), __LINE__);
    // The code is also written on success, so a caller's earlier value is overwritten with DL_OK.
    if (code)
        *code = rc;
    return found;
}

Category* Item::getCategory(int* code)
{
    int rc = DL_OK;
    Category* found = nullptr;
    if (!owner())
        rc = fail(DL_NO_ARCHIVE, __LINE__);
    else if (!(found = owner()->findCategory(m_category)))
        rc = failText(DL_NO_CATEGORY, DLString::fromInt(m_category), __LINE__);
    if (code)
        *code = rc;
    return found;
}

int Item::computeDataSize()
{
    m_dataSize = 0;
    int code = DL_OK;
    if (!getForm(&code))
        return code;
    bool encryptAgain = false;
    DLString password;
    if (m_encrypted == PROTECTION_LOCKED) {
        password = owner()->currentPassword();
        if (password.isEmpty()) {
            m_dataSize = static_cast<int32_t>(m_encryptedBlock.size());
            return DL_OK;
        }
        if (decryptContent(password) != DL_OK)
            return fail(DL_DECRYPT_FAILED, __LINE__);
        encryptAgain = true;
    }
    const Form* itemForm = owner()->formById(m_form);
    long long size = 0;
    for (const auto& value : m_values) {
        const Field* field = nullptr;
        for (const auto& candidate : itemForm->fields()) {
            if (candidate->id() == value->fieldId()) {
                field = candidate.get();
                break;
            }
        }
        if (!field)
            continue;
        switch (field->type()) {
        case FIELD_TEXTBOX:
        case FIELD_PASSWORD:
        case FIELD_COMBOBOX:
        case FIELD_RADIOBUTTON: size += value->text().length(); break;
        case FIELD_CHECKBOX: size += 1; break;
        case FIELD_IMAGE:
            size += value->text().length();
            if (const AttachedFile* file = owner()->fileById(value->fileId()))
                size += file->size();
            break;
        default: break;
        }
    }
    m_dataSize = static_cast<int32_t>(std::min<long long>(size, INT32_MAX));
    if (encryptAgain && encryptContent(password) != DL_OK)
        return fail(DL_ENCRYPT_FAILED, __LINE__);
    return DL_OK;
}

int Item::statistic(ObjectStatistic* out)
{
    if (!out)
        return fail(DL_NO_OUTPUT, __LINE__);
    out->reset();
    // Whatever went wrong, the caller gets DL_COMPOUND_FAILED; the specific cause has already been
    // recorded by the calls below.
    if (computeDataSize() != DL_OK)
        return fail(DL_COMPOUND_FAILED, __LINE__);
    out->dataSize = m_dataSize;
    return DL_OK;
}

DLString Item::path()
{
    DLString text;
    if (!owner())
        return text;
    std::unordered_set<int32_t> visited;
    int32_t current = m_category;
    while (current != 0) {
        const Category* category = owner()->findCategory(current);
        if (!category) {
            failText(DL_NO_CATEGORY, DLString::fromInt(current), __LINE__);
            return DLString();
        }
        // insert() reports false for a category already passed, which means the parent chain
        // loops; without this stop the walk would never end.
        if (!visited.insert(current).second) {
            failText(DL_DEPTH, DLString::fromInt(current), __LINE__);
            return DLString();
        }
        // The walk goes upwards, so each name is put in front: "Mail" inside "Work" is first
        // "Mail", then "Work/Mail".
        text = text.isEmpty() ? category->name() : category->name().concat(DLString(u"/")).concat(text);
        current = category->parentCategory();
    }
    return text;
}

int Item::setProtection(int32_t value)
{
    if (!owner())
        return fail(DL_NO_ARCHIVE, __LINE__);
    // The archive's lock state is asked for only when encryption could follow, that is, when
    // locking is requested and the item is not already protected with plain content.
    const bool mayEncrypt = value == PROTECTION_LOCKED && m_encrypted != PROTECTION_UNLOCKED;
    return applyProtection(value, mayEncrypt && owner()->isLocked());
}

int Item::applyProtection(int32_t value, bool archiveLocked)
{
    DataLib* archive = owner();
    if (!archive)
        return fail(DL_NO_ARCHIVE, __LINE__);
    switch (value) {
    case PROTECTION_LOCKED:
        if (m_encrypted == PROTECTION_UNLOCKED)
            break;
        if (archiveLocked) {
            const DLString password = archive->currentPassword();
            if (password.isEmpty())
                return fail(DL_PASSWORD, __LINE__);
            const int rc = encryptContent(password);
            if (rc != DL_OK)
                return rc;
        } else {
            m_encrypted = PROTECTION_UNLOCKED;
        }
        break;
    case PROTECTION_UNLOCKED:
        if (m_encrypted != PROTECTION_LOCKED)
            m_encrypted = PROTECTION_UNLOCKED;
        break;
    case PROTECTION_NONE:
        if (m_encrypted == PROTECTION_LOCKED) {
            const DLString password = archive->currentPassword();
            if (password.isEmpty())
                return fail(DL_PASSWORD, __LINE__);
            const int rc = decryptContent(password);
            if (rc != DL_OK)
                return rc;
        }
        clearEncryptedBlock();
        m_encrypted = PROTECTION_NONE;
        break;
    default: return failText(DL_UNDECIDED, DLString::fromInt(value), __LINE__);
    }
    archive->markModified();
    return DL_OK;
}
