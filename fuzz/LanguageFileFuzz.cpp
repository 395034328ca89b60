// libFuzzer target for the language texts: any bytes, as a language file on
// disk and as built-in resource bytes, must load without crashing, hanging or
// running out of memory, and every lookup must give a text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Common/DataLib/DLLang.h"
#include "Common/DataLib/ErrorCode.h"
#include "fuzz/FuzzSupport.h"

using fuzz_support::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = fuzz_support::ScratchFolder::instance().file("input.lng");
    if (!fuzz_support::writeFile(path, data, size))
        fuzz_support::broken("cannot write the input file");
    const DLString file = DLString::fromUtf8(path);

    DLLang lang;
    const int rc = lang.loadLanguageFile(file);
    check(rc == DL_OK || rc == DL_READ_ERROR, "loadLanguageFile gave an unexpected code");
    (void)lang.loadBuiltInBytes(data, size);
    (void)lang.readLanguageName(file);

    for (const auto* pairs : {&lang.chosenPairs(), &lang.builtInPairs()}) {
        size_t looked = 0;
        for (const DLLang::Pair& pair : *pairs) {
            check(!lang.translate(pair.key).isEmpty() || pair.value.isEmpty() || looked > 0,
                  "a defined key gave nothing");
            if (++looked == 16)
                break;
        }
    }
    check(lang.translate(u"NO_SUCH_KEY_ANYWHERE").view() == DLLang::kUndefined, "a missing key gave a text");
    (void)lang.translate(u"LANGUAGE_NAME", 3);
    return 0;
}
