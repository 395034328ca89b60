#include "Common/DataLib/Diagnostics.h"

#include <ctime>
#include <memory>
#include <string>

#include "Common/DataLib/Clock.h"
#include "Common/DataLib/ErrorCode.h"
#include "Common/DataLib/FileSystem.h"

namespace {

// The local time of the platform clock (Clock, so that tests can fix it).
std::tm localNow()
{
    const std::time_t t = static_cast<std::time_t>(Clock::now());
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

std::string decimal(int value)
{
    return std::to_string(value);
}

// The log file, open for appending or emptied; closed when it goes.
class LogFile {
public:
    LogFile(const DLString& path, FileSystem::OpenMode mode) : m_files(FileSystem::standard())
    {
        if (m_files.open(path.toUtf8(), mode, m_handle) != 0)
            m_handle = FileSystem::kNoHandle;
    }
    ~LogFile()
    {
        if (m_handle != FileSystem::kNoHandle)
            (void)m_files.close(m_handle);
    }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;
    bool isOpen() const noexcept { return m_handle != FileSystem::kNoHandle; }
    // Writes the bytes whole: module names and descriptions go out in full,
    // even when they hold a zero byte.
    void writeAll(const std::string& bytes)
    {
        size_t done = 0;
        (void)m_files.writeAt(m_handle, 0, bytes.data(), bytes.size(), done);
    }

private:
    FileSystem& m_files;
    FileSystem::Handle m_handle = FileSystem::kNoHandle;
};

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
    LogFile file(m_logFilePath, FileSystem::OpenMode::Append);
    if (!file.isOpen())
        return; // the record is kept; the line is dropped
    const std::tm tm = localNow();
    // "\n%d:%d:%d ERROR: %d DESCRIPTION: '%s'    FILE: '%s' LINE: %d", with 'none'
    // standing for an empty description.
    std::string line = "\n" + decimal(tm.tm_hour) + ":" + decimal(tm.tm_min) + ":" + decimal(tm.tm_sec) +
                       " ERROR: " + decimal(record.code) + " DESCRIPTION: ";
    line += record.description.isEmpty() ? std::string("'none'") : "'" + record.description.toUtf8() + "'";
    line += "    FILE: '" + record.module.toUtf8() + "' LINE: " + decimal(record.line);
    file.writeAll(line);
}

int Diagnostics::startLogging(const DLString& path, bool append)
{
    LogFile file(path, append ? FileSystem::OpenMode::Append : FileSystem::OpenMode::Truncate);
    if (!file.isOpen())
        return DL_FILE_ERROR;
    const std::string rule(59, '=');
    const std::tm tm = localNow();
    // "\n\n" rule "\n%d.%d.%d %d:%d:%d - LOGGING STARTED" "\n" rule
    const std::string banner = "\n\n" + rule + "\n" + decimal(tm.tm_mday) + "." + decimal(tm.tm_mon + 1) + "." +
                               decimal(tm.tm_year + 1900) + " " + decimal(tm.tm_hour) + ":" + decimal(tm.tm_min) + ":" +
                               decimal(tm.tm_sec) + " - LOGGING STARTED\n" + rule;
    file.writeAll(banner);
    m_logFilePath = path;
    return DL_OK;
}
