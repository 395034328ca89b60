/*
 * Points descriptors 1 and 2 at /dev/null between constructor and destructor, holding duplicates
 * of the originals in two members, where -1 means that stream was left alone.
 */
#include "cli/OutputSilencer.h"

#include <cstdio>
#include <iostream>

#include <fcntl.h>
#include <unistd.h>

OutputSilencer::OutputSilencer() noexcept
{
    std::cout.flush();
    std::cerr.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    const int sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (sink < 0)
        return;
    // The minimum of 3 keeps the copies clear of the standard descriptors, even if one of those is
    // closed.
    m_savedOut = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    m_savedErr = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (m_savedOut >= 0)
        ::dup2(sink, STDOUT_FILENO);
    if (m_savedErr >= 0)
        ::dup2(sink, STDERR_FILENO);
    ::close(sink);
}

OutputSilencer::~OutputSilencer()
{
    std::cout.flush();
    std::cerr.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    if (m_savedOut >= 0) {
        ::dup2(m_savedOut, STDOUT_FILENO);
        ::close(m_savedOut);
    }
    if (m_savedErr >= 0) {
        ::dup2(m_savedErr, STDERR_FILENO);
        ::close(m_savedErr);
    }
}
