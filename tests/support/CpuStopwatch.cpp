/*
 * Reads the process's CPU clock at construction and again in seconds(), which returns the
 * difference as seconds.
 */
#include "tests/support/CpuStopwatch.h"

#include <ctime>

CpuStopwatch::CpuStopwatch() noexcept : m_start(now())
{
}

double CpuStopwatch::seconds() const noexcept
{
    return now() - m_start;
}

double CpuStopwatch::now() noexcept
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}
