#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "Common/DataLib/DLString.h"
#include "Common/DataLib/Diagnostics.h"

// The language texts of the user interface: every visible text is
// looked up by key, first in the chosen language (a ".lng" file of the
// language folder), then in the built-in English texts (the program's resource
// "LanguageFile" 130), and "-undefined-" when neither holds the key.
//
// Language file format: UTF-16LE beginning with the byte-order mark, lines
// ending with CR LF. A line in which "//" begins at character index 0 to 4 is a
// comment; any other line holding "=" defines one text: the key is everything
// before the first "=", exactly as written; the value is everything after it
// with CR and LF removed, then backslash-n becomes LF and backslash-t TAB.
// Other lines are ignored. The byte-order mark belongs to the first line's
// text, so a key written on that line carries it. Keys are compared exactly;
// the first definition of a key wins. "LANGUAGE_NAME" (any letter case) names
// the language.
//
// Failures are recorded in the diagnostics part (module
// "Common\DataLib\DLLang") before their code is returned.
class DLLang : public Diagnostics {
public:
    struct Pair {
        DLString key;
        DLString value;
    };
    struct LanguageEntry {
        DLString name; // the file's language name, or its file name without ".lng"
        DLString path; // the folder, a separator and the file name
    };

    // Units of the line buffer: a longer line is read in pieces of this many
    // units, each piece handled as a line of its own.
    static constexpr int kLineBufferUnits = 50000;
    // The result of a lookup for a key that neither dictionary holds.
    static constexpr std::u16string_view kUndefined = u"-undefined-";
    // The built-in texts as start-up loads them.
    static constexpr int kBuiltInResourceId = 130;
    static constexpr const char* kBuiltInResourceType = "LanguageFile";

    DLLang() = default;
    explicit DLLang(const DLString& logFilePath) : Diagnostics(logFilePath) {}

    // Loads the built-in texts from the program's resource "#<id>" of the given
    // type. 0, or 20 when the resource is missing (the built-in dictionary then
    // stays as it was).
    int loadBuiltIn(int resourceId = kBuiltInResourceId, const char* resourceType = kBuiltInResourceType);
    // The same from resource bytes: UTF-16LE text up to the first NUL unit (an
    // odd last byte is not read); CR LF becomes LF; every piece ending with LF
    // is a line (a last piece without LF is not read). Replaces the built-in
    // dictionary. Always 0.
    int loadBuiltInBytes(const unsigned char* data, size_t size);

    // Reads a language file into the chosen-language dictionary. 0; 4 when the
    // file cannot be opened (error 33 with the path as description is logged,
    // the dictionary stays as it was); 40 when the line buffer cannot be
    // allocated; 21 on a read error (logged; the pairs read so far stay). An
    // odd last byte is not read; a NUL unit ends the text of its line.
    int loadLanguageFile(const DLString& path);
    // The chosen-language dictionary becomes empty.
    void forgetLanguage();

    // The text of a key: the chosen language's first definition, else the
    // built-in one, else "-undefined-". A maximum length of 1 or more cuts the
    // found text to that many units ("-undefined-" is never cut).
    DLString translate(const DLString& key, int maxLength = 0) const;
    DLString translate(const char16_t* key, int maxLength = 0) const;
    DLString translate(std::u16string_view key, int maxLength = 0) const;

    // The ".lng" files of a folder (the extension compared without regard to
    // case), sorted by file name: path = folder + "/" + file name; name = the
    // file's language name, or when empty the file name up to ".lng".
    std::vector<LanguageEntry> listLanguageFiles(const DLString& folder);
    // The value of the first non-comment definition whose key equals
    // "LANGUAGE_NAME" without regard to case; empty when the file cannot be
    // opened, holds none, or cannot be read (21 logged) or the line buffer
    // cannot be allocated (40 logged).
    DLString readLanguageName(const DLString& path);

    // The dictionaries, in file order (first definitions before later ones).
    const std::vector<Pair>& chosenPairs() const { return m_chosen; }
    const std::vector<Pair>& builtInPairs() const { return m_builtIn; }

    // Applies the line rules to one line (with or without its CR LF): false for
    // a comment or a line without "=", else true with the key and value.
    static bool parseLine(std::u16string_view line, DLString& key, DLString& value);

private:
    static const Pair* findPair(const std::vector<Pair>& pairs, std::u16string_view key) noexcept;

    std::vector<Pair> m_chosen;
    std::vector<Pair> m_builtIn;
};
