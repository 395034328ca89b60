// Every input kept under tests/data/fuzz-regressions/<target>/ (each one made
// a fuzz target crash, hang, leak or break one of its promises once) runs
// through that target's own code again, so the fault stays fixed. Under the
// sanitizer build the same inputs also catch memory errors and leaks.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/TestPaths.h"

// The targets' entry points under names of their own.
#define LLVMFuzzerTestOneInput fuzzXmlParser
#include "fuzz/XmlParserFuzz.cpp"
#undef LLVMFuzzerTestOneInput
// Without the rename, the included sources would define the same function repeatedly in this
// translation unit. Each #undef has to come before the next #define, which gives the macro a
// different value.
#define LLVMFuzzerTestOneInput fuzzDataDocument
#include "fuzz/DataDocumentFuzz.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput fuzzItemFragment
#include "fuzz/ItemFragmentFuzz.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput fuzzFormsFile
#include "fuzz/FormsFileFuzz.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput fuzzLanguageFile
#include "fuzz/LanguageFileFuzz.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput fuzzCrypt
#include "fuzz/CryptFuzz.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput fuzzUnlock
#include "fuzz/UnlockFuzz.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput fuzzArchiveOpen
#include "fuzz/ArchiveOpenFuzz.cpp"
#undef LLVMFuzzerTestOneInput

namespace fs = std::filesystem;

namespace {

// The name does triple duty: input folder, test name suffix and the list of folder names allowed,
// so it must match the folder exactly and stay valid in a GoogleTest name.
struct Target {
    const char* name;
    int (*run)(const uint8_t* data, size_t size);
};

// GoogleTest finds this by argument-dependent lookup; otherwise it would print the struct's raw
// bytes, which are pointers.
void PrintTo(const Target& target, std::ostream* out)
{
    *out << target.name;
}

// A further target needs its renamed include above as well as an entry here.
const Target kTargets[] = {
    {"XmlParserFuzz", fuzzXmlParser}, {"DataDocumentFuzz", fuzzDataDocument}, {"ItemFragmentFuzz", fuzzItemFragment},
    {"FormsFileFuzz", fuzzFormsFile}, {"LanguageFileFuzz", fuzzLanguageFile}, {"CryptFuzz", fuzzCrypt},
    {"UnlockFuzz", fuzzUnlock},       {"ArchiveOpenFuzz", fuzzArchiveOpen},
};

const fs::path& regressionFolder()
{
    static const fs::path folder = testDataPath("fuzz-regressions");
    return folder;
}

// A file that cannot be opened reads as an empty string, so the target would then run on zero
// bytes.
std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A type of its own lets the test catch broken promises alone; other exceptions pass on to
// GoogleTest.
struct BrokenPromise : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Throwing leaves the target at the broken promise and lands in the test's loop, so the remaining
// inputs still run.
[[noreturn]] void throwBroken(const char* what)
{
    throw BrokenPromise(what);
}

class FuzzRegression : public ::testing::TestWithParam<Target> {
protected:
    void SetUp() override { fuzz_support::brokenHandler() = throwBroken; }
    void TearDown() override { fuzz_support::brokenHandler() = nullptr; }
};

TEST_P(FuzzRegression, KeptInputsPassTheTarget)
{
    const fs::path folder = regressionFolder() / GetParam().name;
    std::vector<fs::path> inputs;
    // A target without a folder has no kept inputs, and its test passes with an empty list.
    if (fs::is_directory(folder)) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.is_regular_file() && entry.path().filename().string().front() != '.')
                inputs.push_back(entry.path());
        }
    }
    // Directory iteration order is unspecified; sorting makes runs and their failure output
    // comparable.
    std::sort(inputs.begin(), inputs.end());
    for (const fs::path& input : inputs) {
        SCOPED_TRACE(input.filename().string());
        const std::string bytes = readAll(input);
        try {
            EXPECT_EQ(GetParam().run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
        } catch (const BrokenPromise& broken) {
            ADD_FAILURE() << input.filename().string() << ": " << broken.what();
        }
    }
}

// The generator yields names such as Targets/FuzzRegression.KeptInputsPassTheTarget/CryptFuzz,
// which can be filtered by target.
INSTANTIATE_TEST_SUITE_P(Targets, FuzzRegression, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });

// An input kept in a folder that names no target would never run.
TEST(FuzzRegressionFolders, EveryFolderNamesATarget)
{
    // Must stop here on failure, since directory_iterator throws when the folder is missing.
    ASSERT_TRUE(fs::is_directory(regressionFolder()));
    for (const auto& entry : fs::directory_iterator(regressionFolder())) {
        if (!entry.is_directory())
            continue;
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(std::any_of(std::begin(kTargets), std::end(kTargets), [&](const Target& target) {
            return name == target.name;
        })) << name;
    }
}

} // namespace
