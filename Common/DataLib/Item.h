#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Common/DataLib/ByteBuffer.h"
#include "Common/DataLib/DLString.h"
#include "Common/DataLib/FieldValue.h"
#include "Common/DataLib/Form.h"

class Category;
struct ObjectStatistic;
class XmlDataWriter;

// Protection states of an item (encrypted()).
enum ProtectionState : int32_t {
    PROTECTION_UNDECIDED = -1, // cannot be inserted
    PROTECTION_NONE = 0,
    PROTECTION_LOCKED = 1,   // holds only its encrypted block, no values
    PROTECTION_UNLOCKED = 2, // protected, plain content in memory
};

// A record of the archive (kind 2, identifier 2xxxxxxxx), filled in through
// its form. It inherits the look members of Form (the icon defaults to 2) and
// never uses the inherited field list. It owns its values (at most one per
// field identifier, matched to the form's fields by identifier only) and lists
// the attached files attached to it as a whole.
class Item : public Form {
public:
    explicit Item(DataLib* owner = nullptr);
    ~Item() override;
    Item& operator=(const Item&) = delete;

    int32_t form() const noexcept { return m_form; }
    int32_t category() const noexcept { return m_category; }
    // Protection state, ProtectionState.
    int32_t encrypted() const noexcept { return m_encrypted; }
    int32_t originalSize() const noexcept { return m_originalSize; }
    // The encrypted content as text bytes followed by one zero byte (empty
    // when there is none); meaningful only while locked.
    const ByteBuffer& encryptedBlock() const noexcept { return m_encryptedBlock; }
    // Filled by computeDataSize().
    int32_t dataSize() const noexcept { return m_dataSize; }

    // Stored without checks; mark the archive modified.
    int setForm(int32_t formId);
    int setCategory(int32_t categoryId);
    // Stores the protection state as given (readers, the protection code);
    // use setProtection() to change protection.
    int setEncrypted(int32_t state);
    int setOriginalSize(int32_t size);
    // The encrypted block becomes these bytes followed by one zero byte.
    // Does not mark the archive modified.
    int fillEncryptedBuffer(const uint8_t* text, size_t length);
    int fillEncryptedBuffer(const char* text, size_t length)
    {
        return fillEncryptedBuffer(reinterpret_cast<const uint8_t*>(text), length);
    }
    // Releases the encrypted block (wiped).
    void clearEncryptedBlock();

    // --- values ---------------------------------------------------------
    // The value for the field, or nullptr.
    FieldValue* findValue(int32_t fieldId) const;
    // Its text; empty when the item has no such value.
    DLString valueText(int32_t fieldId) const;
    // Sets the text of the field's value, making the value when the form has
    // the field. 30 while locked, 37 without archive, 5 when the form does
    // not exist, 4 when the form has no such field.
    [[nodiscard]] int setValue(int32_t fieldId, const DLString& text);
    // Appends the value; the item owns it only when 0 is returned. 11 when the
    // item already has a value for that field.
    [[nodiscard]] int addValue(FieldValue* value);
    template <typename V> [[nodiscard]] int addValue(std::unique_ptr<V>& value)
    {
        const int rc = addValue(value.get());
        if (rc == 0)
            value.release();
        return rc;
    }
    const std::vector<std::unique_ptr<FieldValue>>& values() const noexcept { return m_values; }
    // Destroys every value (locking releases the plain content).
    void clearValues();

    // --- attached files -------------------------------------------------
    // Stores the picture of an image field from a file: 37 without archive,
    // 34 for a file type other than 5 or 6, 5/4 when the form or its field is
    // missing, 53 for a file above 500000 bytes, 33 when it cannot be read.
    // A previous picture record is marked deleted first.
    [[nodiscard]] int setFieldPicture(int32_t fieldId, int32_t fileType, const DLString& path);
    // The same for a picture the program holds in memory, stored under the
    // name given (53 above 500000 bytes).
    [[nodiscard]] int setFieldPicture(int32_t fieldId, int32_t fileType, const DLString& name,
                                      std::shared_ptr<const ByteBuffer> content);
    // Marks the field's picture record deleted and empties the value: 37
    // without archive, 4 without a value for the field.
    [[nodiscard]] int clearFieldPicture(int32_t fieldId);
    // The bytes of the field's picture file: 4 without a value, 37 without
    // archive, else the archive's getFileContent result.
    [[nodiscard]] int fieldFileData(int32_t fieldId, ByteBuffer& out);
    // Attaches a file to the item as a whole: 37 without archive, 33 when the
    // file cannot be opened, else the code of addFileRecord.
    [[nodiscard]] int attachFile(const DLString& path);
    // Removes the identifier from the list (the record is left to the
    // clean-up before saving); 4 when it is not listed.
    [[nodiscard]] int detachFile(int32_t fileId);
    // A copy of the list of attached-file identifiers.
    std::vector<int32_t> fileIds() const { return m_files; }
    // Appends an identifier without checks (document reader, copies).
    void appendFileId(int32_t fileId);

    // --- lookups through the archive -------------------------------------
    // The item's form; nullptr with code 5 when the archive has no such form,
    // 37 without archive.
    Form* getForm(int* code = nullptr);
    // The item's category; nullptr with code 1 when the archive has no such
    // category (also for category 0), 37 without archive.
    Category* getCategory(int* code = nullptr);

    // Computes dataSize(): the text length of TextBox, Password, ComboBox and
    // RadioButton values, 1 per CheckBox, text length plus file size per Image
    // value (values of fields the form no longer has are ignored). A locked
    // item counts its encrypted block (with its zero byte) while the archive
    // password is not known; otherwise it is decrypted and encrypted again
    // (28/27 when that fails). The form must exist (its code is returned).
    [[nodiscard]] int computeDataSize();
    // Runs computeDataSize and reports dataSize (the other members -1): 43
    // without output, 20 when computing failed.
    [[nodiscard]] int statistic(ObjectStatistic* out) override;

    // The names of the categories from the top level down to the item's
    // category, joined by "/"; empty for a top-level item. A missing category
    // records 1 and gives an empty text; so does a looping parent chain (42).
    DLString path();

    // --- protection ------------------------------------------------------
    // 1: protect (while the archive is locked the item is encrypted at once;
    // 29 when no password is known); 2: protected and unlocked (nothing while
    // locked); 0: unprotect (a locked item is decrypted first). Marks the
    // archive modified; 37 without archive.
    int setProtection(int32_t value);
    // Builds the encrypted block from the plain content (state becomes 1 and
    // the values are released); 37 without archive. Defined with the content
    // cipher.
    int encryptContent(const DLString& password);
    // Restores the plain content from the encrypted block (state becomes 2);
    // 37 without archive, 28/41 when decrypting or inflating fails. Defined
    // with the content cipher.
    int decryptContent(const DLString& password);
    // The same with the fragment already taken out of the block by
    // openBlock (fragment is consumed).
    int decryptContent(const DLString& password, ByteBuffer& fragment);
    // The plain item fragment of a locked item's encrypted block, without its
    // final line feed: Base64, AES-256-CBC and inflation only. Records
    // nothing anywhere and changes nothing, so that the blocks of different
    // items may be opened on different threads; 0 or the code decryptContent
    // would give (28, 41, 60, 29).
    int openBlock(const DLString& password, ByteBuffer& fragment) const;

    // Data-document writer: one item element (plain or locked form); 37 for an
    // item without archive.
    int writeXml(XmlDataWriter& writer) const;
    // The item fragment (fonts, background and values); empty with 37 logged
    // for an item without archive.
    ByteBuffer buildItemFragment() const;

protected:
    const char* moduleName() const override;

private:
    // The value of an image field, made when the item has none yet; null
    // with the code when the field or archive is missing.
    FieldValue* pictureValue(int32_t fieldId, int32_t fileType, int& code);
    // Links the value to a record addFileRecord returned (or returns its
    // error code).
    int takePictureRecord(FieldValue& value, const DLString& name, int record);

    // Reads the plain fragment into the locked item (state 2), or puts the
    // block back when the read fails.
    int readFragment(DataLib& owner, ByteBuffer& fragment);

    friend class DataLib;  // updateItem copies content directly
    friend class Category; // protects whole subtrees with one lock test

    // setProtection with the archive's lock state already known.
    int applyProtection(int32_t value, bool archiveLocked);

    int32_t m_form = 0;
    int32_t m_category = 0;
    int32_t m_encrypted = PROTECTION_UNDECIDED;
    int32_t m_originalSize = 0;
    ByteBuffer m_encryptedBlock;
    std::vector<std::unique_ptr<FieldValue>> m_values;
    std::vector<int32_t> m_files;
    int32_t m_dataSize = 0;
};
