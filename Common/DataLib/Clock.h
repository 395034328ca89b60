#pragma once

#include <cstdint>

// The model's timestamps: signed 32-bit seconds since 1970-01-01 00:00 UTC,
// -1 meaning "not set". Tests may replace the clock.
class Clock {
public:
    using Source = int32_t (*)();
    static int32_t now();
    // nullptr restores the system clock.
    static void setSource(Source source);

private:
    static Source s_source;
};
