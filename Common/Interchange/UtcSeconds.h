#pragma once

#include <cstdint>

// Seconds since 1970-01-01 00:00 UTC of a calendar time in UTC (month 1 to
// 12). The readers check the ranges their formats allow before calling.
int64_t utcSeconds(int year, int month, int day, int hour, int minute, int second) noexcept;
