#pragma once

// Sends standard output and standard error to /dev/null for its lifetime, so
// that the parsers' own diagnostic lines do not mix with the tool's output
// (a JSON document, a one-line verdict, the one line of an error). Both are
// flushed first and put back when it ends.
class OutputSilencer {
public:
    OutputSilencer() noexcept;
    ~OutputSilencer();
    OutputSilencer(const OutputSilencer&) = delete;
    OutputSilencer& operator=(const OutputSilencer&) = delete;

private:
    int m_savedOut = -1;
    int m_savedErr = -1;
};
