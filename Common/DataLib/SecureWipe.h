#pragma once

#include <cstddef>

// Overwrites memory in a way the compiler cannot optimise away.
void secureWipe(void* data, size_t size) noexcept;
