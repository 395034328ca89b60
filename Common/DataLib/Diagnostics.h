#pragma once

#include <vector>

#include "Common/DataLib/DLString.h"
#include "Common/DataLib/ErrorRecord.h"

// The diagnostics part every library object carries: a list of the failures it
// detected, oldest first, and optionally a log file that each report is
// appended to (opened and closed per line; nothing is held open).
class Diagnostics {
public:
    Diagnostics() = default;
    // An object made by the archive takes the archive's log-file path.
    explicit Diagnostics(const DLString& logFilePath) : m_logFilePath(logFilePath) {}
    virtual ~Diagnostics() = default;

    // Record a failure and append it to the log file when one is set. Both
    // return the code so that callers can write "return reportError(...)".
    int reportError(int code, const char* module, int line);
    int reportErrorText(int code, const DLString& description, const char* module, int line);
    // Empties the list; returns how many records it held.
    int clearErrors();
    // Opens the file (appending, or emptied when append is false), writes the
    // start banner and makes it this object's log file. 0, or 33 when the file
    // cannot be opened (the previous path then stays). Times are the local
    // time of Clock::now().
    [[nodiscard]] int startLogging(const DLString& path, bool append);

    const std::vector<ErrorRecord>& errors() const { return m_errors; }
    // The newest record's code, or 0 when nothing was recorded.
    int lastErrorCode() const { return m_errors.empty() ? 0 : m_errors.back().code; }
    const DLString& logFilePath() const { return m_logFilePath; }
    void setLogFilePath(const DLString& path) { m_logFilePath = path; }

private:
    void writeLogLine(const ErrorRecord& record) const;

    DLString m_logFilePath;
    std::vector<ErrorRecord> m_errors;
};
