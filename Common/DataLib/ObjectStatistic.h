#pragma once

#include <cstdint>

// What the statistic operations of categories, items, forms and fields fill
// in. A member the operation does not compute is -1.
//   dataSize           category and item: bytes of content
//   itemCount          category: items in the category and all its subcategories
//   subcategoryCount   category: categories anywhere below it
//   useCount           form: items using it; field: items with a non-empty value for it
//   protectedUseCount  form: items using it whose protection state is not 0
struct ObjectStatistic {
    int32_t dataSize = -1;
    int32_t itemCount = -1;
    int32_t subcategoryCount = -1;
    int32_t useCount = -1;
    int32_t protectedUseCount = -1;

    // Sets every member back to -1.
    void reset() noexcept;
};
