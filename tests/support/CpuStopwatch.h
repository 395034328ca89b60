#pragma once

// The processor time this process has used since the stopwatch started, on
// all its threads. Checks that a reader ends in bounded work use it instead
// of the wall clock, which other programs' load on the machine stretches.
class CpuStopwatch {
public:
    CpuStopwatch() noexcept;
    double seconds() const noexcept;

private:
    static double now() noexcept;
    double m_start;
};
