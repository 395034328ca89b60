#include "Common/DataLib/Diagnostics.h"

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include "Common/DataLib/ErrorCode.h"

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

std::tm localNow()
{
    std::time_t t = std::time(nullptr);
    std::tm tm {};
    localtime_r(&t, &tm);
    return tm;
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
    FilePtr file(std::fopen(m_logFilePath.toUtf8().c_str(), "a+"));
    if (!file)
        return; // the record is kept; the line is dropped
    const std::tm tm = localNow();
    const std::string module = record.module.toUtf8();
    if (record.description.isEmpty()) {
        std::fprintf(file.get(), "\n%d:%d:%d ERROR: %d DESCRIPTION: 'none'    FILE: '%s' LINE: %d", tm.tm_hour,
                     tm.tm_min, tm.tm_sec, record.code, module.c_str(), record.line);
    } else {
        const std::string description = record.description.toUtf8();
        std::fprintf(file.get(), "\n%d:%d:%d ERROR: %d DESCRIPTION: '%s'    FILE: '%s' LINE: %d", tm.tm_hour,
                     tm.tm_min, tm.tm_sec, record.code, description.c_str(), module.c_str(), record.line);
    }
}

int Diagnostics::startLogging(const DLString& path, bool append)
{
    FilePtr file(std::fopen(path.toUtf8().c_str(), append ? "a+" : "w"));
    if (!file)
        return DL_FILE_ERROR;
    const std::string rule(59, '=');
    const std::tm tm = localNow();
    std::fprintf(file.get(), "\n\n%s", rule.c_str());
    std::fprintf(file.get(), "\n%d.%d.%d %d:%d:%d - LOGGING STARTED", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900,
                 tm.tm_hour, tm.tm_min, tm.tm_sec);
    std::fprintf(file.get(), "\n%s", rule.c_str());
    m_logFilePath = path;
    return DL_OK;
}
