#pragma once

// Exit statuses of kestrova-cli.
enum ExitStatus : int {
    EXIT_SUCCESS_STATUS = 0,  // the command did what it was asked
    EXIT_ARCHIVE_FAILURE = 1, // the archive (or a file it needs) failed; one line on standard error says why
    EXIT_BAD_USAGE = 2,       // the command line (or the input it asked for) was not usable
};
