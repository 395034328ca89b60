// libFuzzer target for the language texts: any bytes, as a language file on
// disk and as built-in resource bytes, must load without crashing, hanging or
// running out of memory, and every lookup must give a text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Common/DataLib/DLLang.h"
#include "Common/DataLib/ErrorCode.h"
#include "fuzz/FuzzSupport.h"

namespace language_file_fuzz {

using fuzz_support::check;

int run(const uint8_t* data, size_t size)
{
    static const std::string path = fuzz_support::ScratchFolder::instance().file("input.lng");
    if (!fuzz_support::writeFile(path, data, size))
        fuzz_support::broken("cannot write the input file");
    const DLString file = DLString::fromUtf8(path);

    DLLang lang;
    const int rc = lang.loadLanguageFile(file);
    check(rc == DL_OK || rc == DL_READ_ERROR || rc == DL_TOO_LARGE, "loadLanguageFile gave an unexpected code");
    (void)lang.loadBuiltInBytes(data, size);
    (void)lang.readLanguageName(file);

    // A lookup gives the first definition, the chosen language's before the
    // built-in one.
    const auto first = [](const std::vector<DLLang::Pair>& pairs, const DLString& key) -> const DLLang::Pair* {
        for (const DLLang::Pair& pair : pairs) {
            if (pair.key == key)
                return &pair;
        }
        return nullptr;
    };
    for (const auto* pairs : {&lang.chosenPairs(), &lang.builtInPairs()}) {
        for (size_t i = 0; i < pairs->size() && i < 16; ++i) {
            const DLString& key = (*pairs)[i].key;
            const DLLang::Pair* expected = first(lang.chosenPairs(), key);
            if (!expected)
                expected = first(lang.builtInPairs(), key);
            check(expected && lang.translate(key) == expected->value, "a lookup did not give the first definition");
        }
    }
    check(lang.translate(u"NO_SUCH_KEY_ANYWHERE").view() == DLLang::kUndefined, "a missing key gave a text");
    (void)lang.translate(u"LANGUAGE_NAME", 3);
    return 0;
}

} // namespace language_file_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return language_file_fuzz::run(data, size);
}
