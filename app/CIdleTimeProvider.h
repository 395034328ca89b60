#pragma once

#include <cstdint>

// Tells how long the user has left the whole desktop alone: the time since
// the last key press, pointer movement or touch anywhere, not only in this
// program's windows.
class CIdleTimeProvider {
public:
    virtual ~CIdleTimeProvider() = default;

    // Milliseconds since the user last touched the desktop, or -1 when this
    // provider cannot tell (no desktop service, no X11 display).
    virtual int64_t idleMilliseconds() = 0;
};
