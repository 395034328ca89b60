#pragma once

#include <cstddef>
#include <cstdint>

// The program's built-in resources, found by type and number the way the
// original platform looked them up ("XMLFORMS" 156, "LanguageFile" 130).
struct ResourceData {
    const unsigned char* data = nullptr;
    size_t size = 0;
};

// Fills out and returns true when the resource exists. Types are compared
// without regard to case. The bytes live for the
// whole run.
bool findResource(const char* type, int number, ResourceData& out) noexcept;
