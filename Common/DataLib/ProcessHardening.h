#pragma once

// Secret hygiene of a whole process, applied at start-up by both programs
// before any password is read: no core file is ever written (RLIMIT_CORE 0,
// soft and hard) and the process is not dumpable (PR_SET_DUMPABLE 0), so
// that other processes of the same user cannot attach to it or read its
// memory through /proc, and a crash leaves no image of typed passwords.
class ProcessHardening {
public:
    // true when both took effect.
    static bool apply() noexcept;
    // Reads both back: the process is not dumpable and its core limit is 0.
    static bool coreDumpsDisabled() noexcept;
};
