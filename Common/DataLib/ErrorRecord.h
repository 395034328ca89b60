#pragma once

#include <cstdint>

#include "Common/DataLib/DLString.h"

// One recorded failure: the code returned, an optional description, the
// module that detected it (such as "Common\DataLib\Item") and a number for the
// reporting place within that module.
struct ErrorRecord {
    int32_t code = 0;
    DLString description;
    DLString module;
    int32_t line = 0;
};
