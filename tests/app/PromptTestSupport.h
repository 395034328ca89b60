#pragma once

// The prompt set-up of the GUI tests: no window waits for a person.

#include "app/CPrompt.h"

namespace apptest {

// Drops the queued answers and the recorded messages; from now on message
// boxes, dialogs and file choosers take their answers from the queues
// instead of being shown.
inline void resetPrompts()
{
    CPrompt::reset();
    CPrompt::setNonInteractive(true);
}

} // namespace apptest
