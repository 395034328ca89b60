#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Common/Interchange/ImportedData.h"
#include "Common/Interchange/InterchangeError.h"

// Reads CSV exports of password managers and browsers. The header line tells
// the layout: KeePassXC, Bitwarden, 1Password, Chrome and Firefox are
// recognised; any other CSV needs a column mapping. Columns the layout does
// not place become custom fields, named after their header, so nothing is
// lost. Text is UTF-8 (a byte-order mark is skipped); fields follow RFC 4180
// (quotes, doubled quotes, line breaks inside quotes).
class CsvReader {
public:
    // A column mapping: "title=Name,username=Login,password=3" — a role
    // (title, username, password, url, notes, group, otp, tags, skip) and a
    // column by header name or 1-based number. Columns not named are kept as
    // custom fields.
    struct Mapping {
        std::vector<std::pair<std::string, std::string>> roles;
        // false with the reason in error when the text cannot be used.
        [[nodiscard]] bool parse(const std::string& text, std::string& error);
        bool isEmpty() const noexcept { return roles.empty(); }
    };

    // The name of the layout the header line matches ("KeePassXC",
    // "Bitwarden", "1Password", "Chrome", "Firefox"), or "" when none does.
    static std::string detectLayout(const uint8_t* data, size_t size);
    // Reads the CSV with its header line; a non-empty mapping overrides
    // the layout.
    [[nodiscard]] static InterchangeError read(const uint8_t* data, size_t size, const Mapping& mapping,
                                               ImportedData& out, std::string* layout = nullptr);
    // The rows of a CSV text (for the desktop program's mapping preview and
    // the readers); BadCsv for an unterminated quote, TooMany beyond the
    // bounds.
    [[nodiscard]] static InterchangeError rows(const uint8_t* data, size_t size,
                                               std::vector<std::vector<std::string>>& out, size_t maxRows = SIZE_MAX);
};
