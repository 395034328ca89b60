#pragma once

#include <cstdint>

#include "Common/DataLib/DataObject.h"

struct ObjectStatistic;
class XmlDataWriter;

// A folder of the archive's tree (kind 1, identifier 1xxxxxxxx). The tree is
// held by identifiers: a category names its parent (0 = top level) and items
// name their category.
class Category : public DataObject {
public:
    explicit Category(DataLib* owner = nullptr);
    ~Category() override;
    Category(const Category&) = delete;
    Category& operator=(const Category&) = delete;

    int32_t parentCategory() const noexcept { return m_parentCategory; }
    int32_t icon() const noexcept { return m_icon; }
    // Protection flag: 0 not protected, 1 protected, -1 not yet decided (such
    // a category cannot be inserted).
    int32_t encrypted() const noexcept { return m_encrypted; }
    int32_t defaultForm() const noexcept { return m_defaultForm; }
    // Filled by statistic(); not stored.
    int32_t dataSize() const noexcept { return m_dataSize; }
    int32_t subcategoryCount() const noexcept { return m_subcategoryCount; }
    int32_t itemCount() const noexcept { return m_itemCount; }

    // Stored without checks; mark the archive modified.
    int setParent(int32_t categoryId);
    int setIcon(int32_t icon);
    int setDefaultForm(int32_t formId);

    // Sets the protection flag to the value (0 off; 1 or 2 on). With content,
    // protecting an unprotected category protects every item in it and, in
    // turn, every subcategory with its content; unprotecting does the reverse;
    // otherwise only the subcategories are visited. Item failures are recorded
    // and the walk goes on. 37 without archive.
    [[nodiscard]] int setProtection(int32_t value, bool withContent);

    // Counts the whole subtree at every depth: dataSize (sum of the items'
    // data sizes), itemCount and subcategoryCount; useCount and
    // protectedUseCount are -1. 43 without output, 37 without archive. A
    // parent chain that loops back is counted once and reported with 42.
    [[nodiscard]] int statistic(ObjectStatistic* out);

    // The category itself, a category anywhere below it or an item anywhere
    // in that subtree is protected: deleting, moving or copying the category
    // takes protected content along. False without archive.
    bool holdsProtectedContent() const;

    // Data-document writer: one category element.
    int writeXml(XmlDataWriter& writer) const;

protected:
    const char* moduleName() const override;

private:
    int32_t m_parentCategory = 0;
    int32_t m_icon = 1;
    int32_t m_encrypted = -1;
    int32_t m_defaultForm = 0;
    int32_t m_dataSize = 0;
    int32_t m_subcategoryCount = 0;
    int32_t m_itemCount = 0;
};
