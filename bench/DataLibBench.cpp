// Building an archive in memory and finding every item by its identifier:
// the cost per item should not grow with the size of the archive.
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "Common/DataLib/DataLib.h"

namespace {

constexpr int kForms = 20;
constexpr int kFieldsPerForm = 8;
constexpr int kItemsPerCategory = 50;

struct Built {
    std::vector<int32_t> itemIds;
    // Holds the fields of the first form only, because every item is given that form.
    std::vector<int32_t> fieldIds;
};

// Forms with fields, a two-level category tree and the items, each with two
// values, all numbered by the archive as the new-record procedures do.
Built build(DataLib& archive, int itemCount)
{
    // A refused insertion ends the build early and returns the identifiers gathered so far, so a
    // failure among the forms or categories leaves itemIds empty.
    Built built;
    std::vector<int32_t> forms;
    for (int f = 0; f < kForms; ++f) {
        auto form = std::make_unique<Form>(&archive);
        (void)form->setId(archive.newId(KIND_FORM));
        (void)form->setName(DLString(u"Form"));
        forms.push_back(form->id());
        // The fields are added after insertObject has been handed the unique_ptr, so the plain
        // pointer is taken while the form is still held here.
        Form* raw = form.get();
        if (archive.insertObject(form) != 0)
            return built;
        for (int i = 0; i < kFieldsPerForm; ++i) {
            auto field = std::make_unique<Field>(&archive);
            (void)field->setId(archive.newId(KIND_FIELD));
            (void)field->setName(DLString(u"Field"));
            (void)field->setType(FIELD_TEXTBOX);
            if (f == 0)
                built.fieldIds.push_back(field->id());
            if (raw->addField(field) != 0)
                return built;
        }
    }
    // Rounds up so that a partly filled last category is counted: 10,000 items need 200
    // categories, 10,001 need 201.
    const int categoryCount = (itemCount + kItemsPerCategory - 1) / kItemsPerCategory;
    std::vector<int32_t> categories;
    for (int c = 0; c < categoryCount; ++c) {
        auto category = std::make_unique<Category>(&archive);
        (void)category->setId(archive.newId(KIND_CATEGORY));
        (void)category->setName(DLString(u"Category"));
        (void)category->setProtection(0, false);
        // The first ten categories are roots with parent 0 and later ones hang below them in turn:
        // category 23 goes under categories[3]. The parent is always in the vector already,
        // because c % 10 is smaller than c from 10 onwards.
        category->setParent(c < 10 ? 0 : categories[c % 10]);
        category->setDefaultForm(forms[c % kForms]);
        categories.push_back(category->id());
        if (archive.insertObject(category) != 0)
            return built;
    }
    const DLString first(u"A value of modest length");
    const DLString second(u"another one");
    built.itemIds.reserve(itemCount);
    for (int i = 0; i < itemCount; ++i) {
        auto item = std::make_unique<Item>(&archive);
        (void)item->setId(archive.newId(KIND_ITEM));
        (void)item->setName(DLString(u"Item"));
        // Items fill the categories in blocks, 0 to 49 in the first and 50 to 99 in the second.
        // The rounding up of categoryCount keeps this index in range.
        item->setCategory(categories[i / kItemsPerCategory]);
        item->setForm(forms[0]);
        (void)item->setProtection(0);
        Item* raw = item.get();
        built.itemIds.push_back(item->id());
        if (archive.insertObject(item) != 0)
            return built;
        (void)raw->setValue(built.fieldIds[0], first);
        (void)raw->setValue(built.fieldIds[1], second);
    }
    return built;
}

void BM_InsertAndFindItems(benchmark::State& state)
{
    const int itemCount = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // A new archive for each pass means that building it, checking its categories, the lookups
        // and its destruction are all timed.
        DataLib archive;
        const Built built = build(archive, itemCount);
        if (static_cast<int>(built.itemIds.size()) != itemCount || archive.validateCategories() != 0) {
            state.SkipWithError("building the archive failed");
            break;
        }
        int found = 0;
        for (int32_t id : built.itemIds)
            found += archive.findItem(id) != nullptr;
        if (found != itemCount) {
            state.SkipWithError("an item was not found");
            break;
        }
        benchmark::DoNotOptimize(found);
    }
    // Reported as time per item.
    state.counters["per_item"] = benchmark::Counter(
        static_cast<double>(itemCount), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Lookups alone, on a built archive.
void BM_FindItems(benchmark::State& state)
{
    const int itemCount = static_cast<int>(state.range(0));
    DataLib archive;
    const Built built = build(archive, itemCount);
    for (auto _ : state) {
        int found = 0;
        for (int32_t id : built.itemIds)
            found += archive.findItem(id) != nullptr;
        // Nothing else reads the count here, so without this the compiler would be free to drop
        // the lookups.
        benchmark::DoNotOptimize(found);
    }
    // The library divides the time by items times iterations: 100 iterations over 10,000 items in
    // 2 seconds show as 2 microseconds.
    state.counters["per_item"] = benchmark::Counter(
        static_cast<double>(itemCount), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

// The two sizes are a factor of ten apart, so a per_item that stays about equal shows that the
// cost does not grow with the archive.
BENCHMARK(BM_InsertAndFindItems)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindItems)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
