#pragma once

#include <string>

#include "Common/DataLib/DLString.h"

// Asks for passwords: on the controlling terminal (/dev/tty) with echo
// switched off, or, when built for standard input, as one line each from
// standard input (read byte by byte, so nothing past the line is consumed and
// no library buffer keeps a copy). Every byte read is kept only in locked
// memory that is wiped when freed; bytes that are not UTF-8 are refused; the text is handed out as a DLString, which wipes its
// buffer as well. The prompt goes to the terminal, never to standard output.
class PasswordPrompt {
public:
    enum Result {
        OK = 0,
        NO_TERMINAL,  // no controlling terminal to ask on
        END_OF_INPUT, // the input ended before a whole line
        READ_ERROR,   // reading or switching the echo off failed
        NOT_UTF8,     // the bytes are not UTF-8 text
        TOO_LONG,     // more than 4096 bytes
    };

    explicit PasswordPrompt(bool fromStandardInput) noexcept : m_fromStandardInput(fromStandardInput) {}
    PasswordPrompt(const PasswordPrompt&) = delete;
    PasswordPrompt& operator=(const PasswordPrompt&) = delete;

    // Reads one password (without its line end) into password. On anything
    // but OK, password is left empty.
    [[nodiscard]] Result ask(const std::string& prompt, DLString& password);

    bool fromStandardInput() const noexcept { return m_fromStandardInput; }

    // One line of English for a result other than OK.
    std::string describe(Result result) const;

private:
    Result askTerminal(const std::string& prompt, DLString& password);
    Result askStandardInput(DLString& password);

    bool m_fromStandardInput;
};
