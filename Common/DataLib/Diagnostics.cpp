#include "Common/DataLib/Diagnostics.h"

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include "Common/DataLib/Clock.h"
#include "Common/DataLib/ErrorCode.h"

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// The local time of the platform clock (Clock, so that tests can fix it).
std::tm localNow()
{
    const std::time_t t = static_cast<std::time_t>(Clock::now());
    std::tm tm {};
    localtime_r(&t, &tm);
    return tm;
}

std::string decimal(int value)
{
    return std::to_string(value);
}

// Writes the bytes whole: module names and descriptions go out in full, even
// when they hold a zero byte that "%s" would stop at.
void writeAll(std::FILE* file, const std::string& bytes)
{
    std::fwrite(bytes.data(), 1, bytes.size(), file);
}

// Opens the file at the path; a path holding a zero unit names no file.
FilePtr openFile(const DLString& path, const char* mode)
{
    const std::string name = path.toUtf8();
    if (name.empty() || name.find('\0') != std::string::npos)
        return nullptr;
    return FilePtr(std::fopen(name.c_str(), mode));
}

} // namespace

int Diagnostics::reportError(int code, const char* module, int line)
{
    return reportErrorText(code, DLString(), module, line);
}

int Diagnostics::reportErrorText(int code, const DLString& description, const char* module, int line)
{
    ErrorRecord record;
    record.code = code;
    record.description = description;
    record.module = DLString::fromUtf8(module ? module : "");
    record.line = line;
    m_errors.push_back(record);
    if (!m_logFilePath.isEmpty())
        writeLogLine(m_errors.back());
    return code;
}

int Diagnostics::clearErrors()
{
    const int count = static_cast<int>(m_errors.size());
    m_errors.clear();
    return count;
}

void Diagnostics::writeLogLine(const ErrorRecord& record) const
{
    const FilePtr file = openFile(m_logFilePath, "a+");
    if (!file)
        return; // the record is kept; the line is dropped
    const std::tm tm = localNow();
    // "\n%d:%d:%d ERROR: %d DESCRIPTION: '%s'    FILE: '%s' LINE: %d", with 'none'
    // standing for an empty description.
    std::string line = "\n" + decimal(tm.tm_hour) + ":" + decimal(tm.tm_min) + ":" + decimal(tm.tm_sec) +
                       " ERROR: " + decimal(record.code) + " DESCRIPTION: ";
    line += record.description.isEmpty() ? std::string("'none'") : "'" + record.description.toUtf8() + "'";
    line += "    FILE: '" + record.module.toUtf8() + "' LINE: " + decimal(record.line);
    writeAll(file.get(), line);
}

int Diagnostics::startLogging(const DLString& path, bool append)
{
    const FilePtr file = openFile(path, append ? "a+" : "w");
    if (!file)
        return DL_FILE_ERROR;
    const std::string rule(59, '=');
    const std::tm tm = localNow();
    // "\n\n" rule "\n%d.%d.%d %d:%d:%d - LOGGING STARTED" "\n" rule
    const std::string banner = "\n\n" + rule + "\n" + decimal(tm.tm_mday) + "." + decimal(tm.tm_mon + 1) + "." +
                               decimal(tm.tm_year + 1900) + " " + decimal(tm.tm_hour) + ":" + decimal(tm.tm_min) +
                               ":" + decimal(tm.tm_sec) + " - LOGGING STARTED\n" + rule;
    writeAll(file.get(), banner);
    m_logFilePath = path;
    return DL_OK;
}
