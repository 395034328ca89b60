/*
 * Clears a reused statistic, so no earlier result passes for new.
 */
#include "Common/DataLib/ObjectStatistic.h"

void ObjectStatistic::reset() noexcept
{
    dataSize = -1;
    itemCount = -1;
    subcategoryCount = -1;
    useCount = -1;
    protectedUseCount = -1;
}
