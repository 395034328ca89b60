/*
 * Drives Diagnostics through its public calls and compares the text it leaves on disk character
 * for character. The fixture pins the clock and the time zone, so the time in a log line is a
 * known string, and builds a log path from the running test's name. Tests then look at two
 * separate results: the records held in memory, and the log file, which needs a path from
 * startLogging or from the constructor. startLogging also writes a banner, while the constructor
 * with a path does not.
 */
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "Common/DataLib/Clock.h"
#include "Common/DataLib/Diagnostics.h"
#include "Common/DataLib/ErrorCode.h"
#include "tests/support/TestPaths.h"

namespace {

const char* kModule = "Common\\DataLib\\Item";
const std::string kRule(59, '=');

// 2024-01-02 03:04:05 UTC: every field has one digit, so a leading zero would show.
int32_t fixedEarly()
{
    return 1704164645;
}
// 2025-12-31 23:59:58 UTC.
int32_t fixedLate()
{
    return 1767225598;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Opening for reading does not create the file, so the check itself leaves the disk as it was.
bool fileExists(const std::string& path)
{
    std::ifstream in(path);
    return in.good();
}

class DiagnosticsLog : public ::testing::Test {
protected:
    // The zone has to be set before a time is formatted, or the expected 3:4:5 would depend on the
    // machine's local zone. A log left by an interrupted run is removed, because the test that
    // expects no file would find it.
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
        Clock::setSource(fixedEarly);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_path = testOutputPath(std::string("Diagnostics_") + info->name() + ".log");
        std::remove(m_path.c_str());
    }
    void TearDown() override
    {
        Clock::setSource(nullptr);
        std::remove(m_path.c_str());
    }
    DLString path() const { return DLString::fromUtf8(m_path); }

    std::string m_path;
};

// Must stay below kRule: strings at namespace scope in one source file are initialised in order of
// definition. It ends without a newline because each log line brings its own at the front.
const std::string kEarlyBanner = "\n\n" + kRule + "\n2.1.2024 3:4:5 - LOGGING STARTED\n" + kRule;

} // namespace

TEST_F(DiagnosticsLog, ReportKeepsRecordsOldestFirst)
{
    Diagnostics d;
    EXPECT_EQ(d.lastErrorCode(), 0);
    EXPECT_EQ(d.reportError(DL_NO_FORM, kModule, 10), DL_NO_FORM);
    EXPECT_EQ(d.reportErrorText(DL_FILE_ERROR, DLString(u"/tmp/x"), "Common\\DataLib\\DLArchive", 20), DL_FILE_ERROR);
    ASSERT_EQ(d.errors().size(), 2u);
    EXPECT_EQ(d.errors()[0].code, DL_NO_FORM);
    // reportError stores an empty description; the word 'none' appears only in the log line.
    EXPECT_TRUE(d.errors()[0].description.isEmpty());
    EXPECT_TRUE(d.errors()[0].module.equals(DLString(u"Common\\DataLib\\Item")));
    EXPECT_EQ(d.errors()[0].line, 10);
    EXPECT_EQ(d.errors()[1].code, DL_FILE_ERROR);
    EXPECT_TRUE(d.errors()[1].description.equals(DLString(u"/tmp/x")));
    EXPECT_TRUE(d.errors()[1].module.equals(DLString(u"Common\\DataLib\\DLArchive")));
    EXPECT_EQ(d.errors()[1].line, 20);
    EXPECT_EQ(d.lastErrorCode(), DL_FILE_ERROR);
}

TEST_F(DiagnosticsLog, ClearErrorsReturnsTheCount)
{
    Diagnostics d;
    EXPECT_EQ(d.clearErrors(), 0);
    d.reportError(1, kModule, 1);
    d.reportError(2, kModule, 2);
    d.reportError(4, kModule, 3);
    EXPECT_EQ(d.clearErrors(), 3);
    EXPECT_TRUE(d.errors().empty());
    EXPECT_EQ(d.clearErrors(), 0);
}

TEST_F(DiagnosticsLog, EmptyPathWritesNothing)
{
    Diagnostics d;
    EXPECT_TRUE(d.logFilePath().isEmpty());
    d.reportError(DL_NO_ITEM, kModule, 5);
    d.reportErrorText(DL_NO_ITEM, DLString(u"text"), kModule, 6);
    EXPECT_EQ(d.errors().size(), 2u);
    EXPECT_FALSE(fileExists(m_path));
    EXPECT_EQ(d.startLogging(DLString(), false), DL_FILE_ERROR);
    EXPECT_TRUE(d.logFilePath().isEmpty());
}

TEST_F(DiagnosticsLog, BannerWithAppendClearIsAllTheFileHolds)
{
    {
        // The inner scope closes the stream, so the old content is on disk before startLogging
        // opens the same path.
        std::ofstream old(m_path, std::ios::binary);
        old << "old content";
    }
    Diagnostics d;
    ASSERT_EQ(d.startLogging(path(), false), DL_OK);
    EXPECT_TRUE(d.logFilePath().equals(path()));
    EXPECT_EQ(readFile(m_path), kEarlyBanner);
}

TEST_F(DiagnosticsLog, BannerWithAppendSetKeepsTheOldContent)
{
    {
        std::ofstream old(m_path, std::ios::binary);
        old << "old content";
    }
    Clock::setSource(fixedLate);
    Diagnostics d;
    ASSERT_EQ(d.startLogging(path(), true), DL_OK);
    EXPECT_EQ(readFile(m_path), "old content\n\n" + kRule + "\n31.12.2025 23:59:58 - LOGGING STARTED\n" + kRule);
}

TEST_F(DiagnosticsLog, LogLinesExactly)
{
    Diagnostics d;
    ASSERT_EQ(d.startLogging(path(), false), DL_OK);
    d.reportError(DL_NO_FORM, kModule, 42);
    EXPECT_EQ(readFile(m_path),
              kEarlyBanner + "\n3:4:5 ERROR: 5 DESCRIPTION: 'none'    FILE: 'Common\\DataLib\\Item' LINE: 42");
    // Changing the clock between two reports shows that the time is read for each line and not
    // kept from the start of logging.
    Clock::setSource(fixedLate);
    d.reportErrorText(DL_NO_FORM, DLString(u"Item has no form!"), kModule, -3);
    EXPECT_EQ(readFile(m_path),
              kEarlyBanner + "\n3:4:5 ERROR: 5 DESCRIPTION: 'none'    FILE: 'Common\\DataLib\\Item' LINE: 42" +
                  "\n23:59:58 ERROR: 5 DESCRIPTION: 'Item has no form!'    FILE: 'Common\\DataLib\\Item' LINE: -3");
    EXPECT_EQ(d.errors().size(), 2u);
}

TEST_F(DiagnosticsLog, QuoteInADescriptionIsUnchanged)
{
    Diagnostics d;
    ASSERT_EQ(d.startLogging(path(), false), DL_OK);
    // The percent sequences would be altered if the description were ever used as a format string;
    // they must reach the file as they are.
    d.reportErrorText(DL_FILE_ERROR, DLString(u"it's \"here\" 100%s %d"), "Common\\DataLib\\DLArchive", 7);
    EXPECT_EQ(readFile(m_path), kEarlyBanner + "\n3:4:5 ERROR: 33 DESCRIPTION: 'it's \"here\" 100%s %d'    FILE: "
                                               "'Common\\DataLib\\DLArchive' LINE: 7");
}

TEST_F(DiagnosticsLog, LongDescriptionAndNonAsciiWrittenInFull)
{
    Diagnostics d;
    ASSERT_EQ(d.startLogging(path(), false), DL_OK);
    const std::string longText(5000, 'd');
    // The 5000 letters would expose a fixed-size line buffer, and the two bytes C4 8C are one
    // non-ASCII character, U+010C, which must come back as the same UTF-8.
    d.reportErrorText(DL_FILE_ERROR, DLString::fromUtf8(longText + "\xC4\x8C"), kModule, 1);
    EXPECT_EQ(readFile(m_path), kEarlyBanner + "\n3:4:5 ERROR: 33 DESCRIPTION: '" + longText +
                                    "\xC4\x8C'    FILE: 'Common\\DataLib\\Item' LINE: 1");
}

TEST_F(DiagnosticsLog, StartLoggingOnAnUnopenablePathGives33)
{
    Diagnostics d;
    // A successful start comes first, so that the three failures below have a valid path to leave
    // in place.
    ASSERT_EQ(d.startLogging(path(), false), DL_OK);
    const std::string missing = testOutputPath("no-such-folder/sub/log.txt");
    EXPECT_EQ(d.startLogging(DLString::fromUtf8(missing), false), DL_FILE_ERROR);
    EXPECT_EQ(d.startLogging(DLString::fromUtf8(testOutputPath("")), true), DL_FILE_ERROR); // a folder
    // The explicit length 3 keeps the zero inside the string. Cut at the zero, the path would be
    // just "a", which could be opened.
    const char16_t withZero[] = {u'a', 0, u'b'};
    EXPECT_EQ(d.startLogging(DLString(withZero, 3), false), DL_FILE_ERROR);
    // The previous path stays.
    EXPECT_TRUE(d.logFilePath().equals(path()));
    EXPECT_FALSE(fileExists(missing));
}

TEST_F(DiagnosticsLog, UnopenableLogFileDropsTheLineButKeepsTheRecord)
{
    Diagnostics d(DLString::fromUtf8(testOutputPath("no-such-folder/log.txt")));
    EXPECT_EQ(d.reportError(DL_NO_MEMORY, kModule, 9), DL_NO_MEMORY);
    ASSERT_EQ(d.errors().size(), 1u);
    EXPECT_EQ(d.errors()[0].code, DL_NO_MEMORY);
}

TEST_F(DiagnosticsLog, ObjectMadeWithAPathLogsThere)
{
    Diagnostics archive;
    ASSERT_EQ(archive.startLogging(path(), false), DL_OK);
    Diagnostics worker(archive.logFilePath());
    // The worker shares the path but not the records: its error lands in its own list, and its
    // line follows the one banner that the other object wrote.
    worker.reportError(DL_DECRYPT_FAILED, "Common\\DataLib\\DLCrypt", 3);
    EXPECT_TRUE(archive.errors().empty());
    EXPECT_EQ(worker.errors().size(), 1u);
    EXPECT_EQ(readFile(m_path),
              kEarlyBanner + "\n3:4:5 ERROR: 28 DESCRIPTION: 'none'    FILE: 'Common\\DataLib\\DLCrypt' LINE: 3");
}
