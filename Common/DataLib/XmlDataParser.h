#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Common/DataLib/ByteBuffer.h"
#include "Common/DataLib/DLString.h"
#include "Common/DataLib/Diagnostics.h"
#include "Common/DataLib/ReadLimits.h"
#include "Common/DataLib/XmlHandler.h"

class AttachedFile;
class DataLib;
class Field;
class FieldValue;
class Form;
class Item;

// Reads the archive's data documents, as XmlDataWriter writes them, back into
// the model:
//
//  - readDocument: a whole data document. Its forms, categories, items,
//    attached-file records and password check record are inserted into the
//    archive through its insert operations (categories at their start tags,
//    forms, items and records at their end tags), so a document must list its
//    forms before the categories and items that name them;
//  - readItemFragment: the decrypted plain content of one protected item. A
//    fresh item with that item's identity is filled from the fragment and
//    replaces the stored item's content (DataLib::updateItem); the item is
//    then protected and unlocked (state 2).
//
// The reader resolves no references between records (an item's category or
// form, a file's item): identifiers are stored as read and the archive checks
// them when the records are inserted and after loading. Change tracking of
// the archive is off for the whole read and restored afterwards, so reading
// never marks the archive modified.
//
// Failures: a refused element is recorded in this object's diagnostics list
// (module "Common\\DataLib\\XmlDataParser") with its own code and description
// and stops the read; malformed XML, a parser that cannot be made and lack of
// memory are recorded with code 19. Either way the read returns 19. Records
// inserted before the failure stay in the archive; records under
// construction are destroyed. A few diagnostic lines go to standard output
// (the parser's message and position); they never hold document text.
//
// One read per object is the intended use; a second read starts from a clean
// state. Single-threaded; the archive must outlive the reader.
class XmlDataParser : public Diagnostics, private XmlHandler {
public:
    enum Mode : int {
        MODE_DOCUMENT = 1,
        MODE_ITEM_FRAGMENT = 2,
    };

    // A reader for the archive (not owned), in document mode; the archive's
    // log-file path is taken over.
    explicit XmlDataParser(DataLib& archive);
    ~XmlDataParser() override;
    XmlDataParser(const XmlDataParser&) = delete;
    XmlDataParser& operator=(const XmlDataParser&) = delete;

    // Reads a whole data document from data[0, size) (need not be
    // terminated). 0 on success, otherwise 19.
    [[nodiscard]] int readDocument(const void* data, size_t size);
    [[nodiscard]] int readDocument(const ByteBuffer& document);

    // Reads an item fragment into the archive's item unlockedItem (not owned;
    // it must be one of the archive's items). 0 on success, otherwise 19;
    // without an item the read stops at the fragment's root with 12.
    [[nodiscard]] int readItemFragment(const void* data, size_t size, Item* unlockedItem);
    [[nodiscard]] int readItemFragment(const ByteBuffer& fragment, Item* unlockedItem);

    int mode() const noexcept { return m_mode; }

    // The limits of the documents read next (the fixed limits unless set;
    // the opening of an archive sets those its file allows). Item fragments
    // keep their own limit.
    void setLimits(const read_limits::DocumentLimits& limits) noexcept { m_limits = limits; }
    const read_limits::DocumentLimits& limits() const noexcept { return m_limits; }
    // The last read stopped at one of the limits (its record carries 60).
    bool stoppedAtLimit() const noexcept;

private:
    int read(const void* data, size_t size);
    void reset();

    // XmlHandler
    int startElement(const DLString& name, const std::vector<XmlAttribute>& attributes) override;
    int endElement(const DLString& name) override;
    int characters(const DLString& text) override;
    void error(const XmlError& error) override;

    int nextState(int parent, const DLString& name) const;
    int runStartHandler(int state, const std::vector<XmlAttribute>& attributes);
    int runEndHandler(int state);
    DLString takeText();
    void clearText() noexcept;

    // Start handlers.
    int onSpecial(const std::vector<XmlAttribute>& attributes);
    int onCategory(const std::vector<XmlAttribute>& attributes);
    int onItemStart(const std::vector<XmlAttribute>& attributes);
    int onItemFont(int state, const std::vector<XmlAttribute>& attributes);
    int onItemBackground(const std::vector<XmlAttribute>& attributes);
    int onItemFieldStart(const std::vector<XmlAttribute>& attributes);
    int onFileReference(const std::vector<XmlAttribute>& attributes);
    int onFormStart(const std::vector<XmlAttribute>& attributes);
    int onFormBackground(const std::vector<XmlAttribute>& attributes);
    int onFormFont(int state, const std::vector<XmlAttribute>& attributes);
    int onFormFieldStart(const std::vector<XmlAttribute>& attributes);
    int onFormFieldFont(int state, const std::vector<XmlAttribute>& attributes);
    int onProperties(const std::vector<XmlAttribute>& attributes);
    int onFileRecordStart(const std::vector<XmlAttribute>& attributes);
    // End handlers.
    int onItemFieldEnd();
    int onItemFilesEnd();
    int onItemDataEnd();
    int onItemEnd();
    int onPredefinedValueEnd();
    int onFormFieldEnd();
    int onFormEnd();
    int onFileRecordEnd();

    // Records the failure and asks the parser to stop (XmlHandler::kStop).
    int fail(int code, const char* description, int line);
    int failText(int code, const DLString& description, int line);
    // As fail, and destroys the field and the form under construction.
    int failForm(int code, const char* description, int line);
    int outOfMemory(int line);

    DataLib& m_archive;
    int m_mode = MODE_DOCUMENT;
    Item* m_unlockedItem = nullptr;

    std::vector<int> m_stateStack;
    // Character data since the last end tag; wiped when emptied (values may
    // be passwords).
    std::vector<char16_t, WipingAllocator<char16_t>> m_text;

    std::unique_ptr<Item> m_currentItem;
    std::unique_ptr<FieldValue> m_currentValue;
    std::unique_ptr<Form> m_currentForm;
    std::unique_ptr<Field> m_currentField;
    std::unique_ptr<AttachedFile> m_currentFile;
    std::vector<int32_t> m_pendingFileIds;

    // A handler refused an element (its own record is in the list).
    bool m_handlerFailed = false;
    size_t m_recordCount = 0; // records begun in this read (m_limits.records)
    read_limits::DocumentLimits m_limits;
};
