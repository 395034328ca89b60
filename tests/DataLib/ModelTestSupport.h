/*
 * Builds archive records for tests and hands back pointers that stay usable after the archive has
 * taken the record over. The make functions fill an object and leave ownership with the caller,
 * while the add functions insert it into the fixture's lib and return a raw pointer. Refusals are
 * reported with EXPECT, so a builder carries on and still returns a value. Time comes from one
 * shared variable that SetUp resets before each test.
 */
#pragma once

// Small builders for archive-model tests: forms with fields, categories and
// items inserted into a DataLib, and a fixed clock.

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "Common/DataLib/Clock.h"
#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/ErrorCode.h"
#include "Common/DataLib/ObjectStatistic.h"
#include "tests/support/TestPaths.h"

namespace model_test {

// Returns a reference, so a test can move time by assigning to it. The static inside an inline
// function is one object for the whole program, whichever source file uses it.
inline int32_t& fixedNow()
{
    static int32_t now = 1700000000;
    return now;
}

inline int32_t fixedClock()
{
    return fixedNow();
}

inline DLString text(const char* utf8)
{
    return DLString::fromUtf8(utf8);
}

struct FieldSpec {
    int32_t id;
    int32_t type;
    const char* name;
};

// Fixture with an archive, a fixed clock, and builders that insert records
// and fail the test when the archive refuses them.
class ModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fixedNow() = 1700000000;
        Clock::setSource(&fixedClock);
    }
    // The clock source is set through a static call and outlives the fixture, so it has to be
    // taken out again here.
    void TearDown() override { Clock::setSource(nullptr); }

    Form* addForm(int32_t id, std::initializer_list<FieldSpec> fields, const char* name = "Form")
    {
        auto form = std::make_unique<Form>(&lib);
        EXPECT_EQ(0, form->setId(id));
        EXPECT_EQ(0, form->setName(text(name)));
        for (const FieldSpec& fieldDef : fields)
            form->appendField(makeField(fieldDef));
        // Taken before insertObject, which receives the unique_ptr itself and may leave it empty.
        Form* raw = form.get();
        EXPECT_EQ(0, lib.insertObject(form));
        return raw;
    }

    std::unique_ptr<Field> makeField(const FieldSpec& fieldDef)
    {
        auto field = std::make_unique<Field>(&lib);
        EXPECT_EQ(0, field->setId(fieldDef.id));
        EXPECT_EQ(0, field->setName(text(fieldDef.name)));
        EXPECT_EQ(0, field->setType(fieldDef.type));
        return field;
    }

    std::unique_ptr<Category> makeCategory(int32_t id, int32_t parent, int32_t defaultForm, int32_t flag = 0,
                                           const char* name = "Category")
    {
        auto category = std::make_unique<Category>(&lib);
        EXPECT_EQ(0, category->setId(id));
        EXPECT_EQ(0, category->setName(text(name)));
        category->setParent(parent);
        category->setDefaultForm(defaultForm);
        // A negative flag skips setProtection altogether; the default 0 still calls it.
        if (flag >= 0) {
            EXPECT_EQ(0, category->setProtection(flag, false));
        }
        return category;
    }

    Category* addCategory(int32_t id, int32_t parent, int32_t defaultForm, int32_t flag = 0,
                          const char* name = "Category")
    {
        auto category = makeCategory(id, parent, defaultForm, flag, name);
        Category* raw = category.get();
        EXPECT_EQ(0, lib.insertObject(category));
        return raw;
    }

    std::unique_ptr<Item> makeItem(int32_t id, int32_t category, int32_t form, int32_t state = 0,
                                   const char* name = "Item")
    {
        auto item = std::make_unique<Item>(&lib);
        EXPECT_EQ(0, item->setId(id));
        EXPECT_EQ(0, item->setName(text(name)));
        item->setCategory(category);
        item->setForm(form);
        // Sets the state directly without going through setProtection, so no content is encrypted
        // by this builder's own steps.
        item->setEncrypted(state);
        return item;
    }

    Item* addItem(int32_t id, int32_t category, int32_t form, int32_t state = 0, const char* name = "Item")
    {
        auto item = makeItem(id, category, form, state, name);
        Item* raw = item.get();
        EXPECT_EQ(0, lib.insertObject(item));
        return raw;
    }

    // Writes a file of the given size under the test output folder.
    static DLString writeFile(const std::string& name, size_t size)
    {
        const std::string path = testOutputPath(name);
        std::FILE* file = std::fopen(path.c_str(), "wb");
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_NE(nullptr, file);
        if (file) {
            std::string bytes(size, 'x');
            EXPECT_EQ(size, std::fwrite(bytes.data(), 1, size, file));
            std::fclose(file);
        }
        return DLString::fromUtf8(path);
    }

    DataLib lib;
};

} // namespace model_test
