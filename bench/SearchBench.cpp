// Searching an archive of 100,000 items with 10 text fields each for a text
// that one item in a hundred holds (in a different letter case). The run with
// 1,000 items, whose values fit in the caches, shows how much of the time is
// spent waiting for memory.
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Common/DataLib/DataLib.h"

namespace {

constexpr int kFields = 10;
constexpr int kOneIn = 100; // items holding the searched text

// One form of ten TextBox fields, one category, and the items, each with a
// value for every field. Every hundredth item holds "Škoda Octavia" in one of
// its fields; the others hold texts of similar length and letters.
bool build(DataLib& archive, int itemCount)
{
    auto form = std::make_unique<Form>(&archive);
    (void)form->setId(archive.newId(KIND_FORM));
    (void)form->setName(DLString(u"Vehicle"));
    std::vector<int32_t> fields;
    Form* formRecord = form.get();
    if (archive.insertObject(form) != 0)
        return false;
    for (int f = 0; f < kFields; ++f) {
        auto field = std::make_unique<Field>(&archive);
        (void)field->setId(archive.newId(KIND_FIELD));
        (void)field->setName(DLString(u"Field"));
        (void)field->setType(FIELD_TEXTBOX);
        fields.push_back(field->id());
        if (formRecord->addField(field) != 0)
            return false;
    }
    auto category = std::make_unique<Category>(&archive);
    (void)category->setId(archive.newId(KIND_CATEGORY));
    (void)category->setName(DLString(u"Cars"));
    (void)category->setProtection(0, false);
    (void)category->setDefaultForm(formRecord->id());
    const int32_t categoryId = category->id();
    if (archive.insertObject(category) != 0)
        return false;

    for (int i = 0; i < itemCount; ++i) {
        auto item = std::make_unique<Item>(&archive);
        (void)item->setId(archive.newId(KIND_ITEM));
        (void)item->setName(DLString(u"Car"));
        (void)item->setCategory(categoryId);
        (void)item->setForm(formRecord->id());
        (void)item->setProtection(0);
        for (int f = 0; f < kFields; ++f) {
            const bool holds = i % kOneIn == 0 && f == i / kOneIn % kFields;
            const std::string value =
                holds ? "Registered " + std::to_string(i) + ": Škoda Octavia combi"
                      : "Registered " + std::to_string(i) + ": Skoda Fabia, field " + std::to_string(f);
            auto made = std::make_unique<FieldValue>(fields[f], DLString::fromUtf8(value));
            if (item->addValue(made) != 0)
                return false;
        }
        if (archive.insertObject(item) != 0)
            return false;
    }
    return true;
}

void BM_Search(benchmark::State& state)
{
    const int itemCount = static_cast<int>(state.range(0));
    DataLib archive;
    if (!build(archive, itemCount)) {
        state.SkipWithError("building the archive failed");
        return;
    }
    const DLString query = DLString::fromUtf8("ŠKODA OCTAVIA");
    std::vector<Item*> found;
    found.reserve(static_cast<size_t>(itemCount / kOneIn));
    for (auto _ : state) {
        found.clear();
        if (archive.search(query, &found) != 0) {
            state.SkipWithError("search failed");
            return;
        }
        benchmark::DoNotOptimize(found.data());
    }
    if (found.size() != static_cast<size_t>((itemCount + kOneIn - 1) / kOneIn))
        state.SkipWithError("wrong number of items found");
    state.counters["found"] = static_cast<double>(found.size());
    state.counters["values/s"] =
        benchmark::Counter(static_cast<double>(itemCount) * kFields, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_Search)->ArgName("items")->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
