/*
 * Sets two limits of the process through the kernel and reads them back from there, keeping no
 * record of its own.
 */
#include "Common/DataLib/ProcessHardening.h"

#include <sys/prctl.h>
#include <sys/resource.h>

bool ProcessHardening::apply() noexcept
{
    const rlimit none{0, 0};
    // Each result is stored before they are combined, so a failure here does not skip the second
    // step.
    const bool limited = ::setrlimit(RLIMIT_CORE, &none) == 0;
    const bool undumpable = ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
    return limited && undumpable;
}

bool ProcessHardening::coreDumpsDisabled() noexcept
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_CORE, &limit) != 0)
        return false;
    return ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0 && limit.rlim_cur == 0 && limit.rlim_max == 0;
}
