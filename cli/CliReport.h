#pragma once

#include <string>

// The one line kestrova-cli writes to standard error when a command fails:
//   kestrova-cli: SUBJECT: DETAIL: MEANING (code N)
// where SUBJECT is the file or record concerned and MEANING the English
// meaning of the library's code. Control characters in names are shown as
// "?" so that the report stays one line. Each function returns the exit
// status to end with.
class CliReport {
public:
    // A library code: exit status 1.
    static int archiveFailure(int code, const std::string& subject, const std::string& detail = {});
    // A failure without library code (a file that exists, a name that is
    // ambiguous): exit status 1.
    static int failure(const std::string& subject, const std::string& text);
    // A command line that cannot be used: exit status 2, with a hint to the
    // command's help.
    static int badUsage(const std::string& command, const std::string& text);
    // Input the command asked for that could not be had (no terminal, input
    // ended): exit status 2.
    static int badInput(const std::string& text);
    // A line about something the command did beside what was asked (a
    // merge with a version found on disk): "kestrova-cli: SUBJECT: TEXT".
    static void notice(const std::string& subject, const std::string& text);

private:
    static void writeLine(const std::string& line);
};
