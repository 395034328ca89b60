/*
 * Delivers timestamps from the source set last, or from the system clock while none is set.
 */
#include "Common/DataLib/Clock.h"

#include <ctime>

Clock::Source Clock::s_source = nullptr;

int32_t Clock::now()
{
    if (s_source)
        return s_source();
    return static_cast<int32_t>(std::time(nullptr));
}

void Clock::setSource(Source source)
{
    s_source = source;
}
