#pragma once

#include <string>
#include <vector>

#include "cli/CommandLine.h"

class ArchiveSession;

// The table of kestrova-cli's commands: for each its name, synopsis, help,
// number of arguments and options. run() picks the command, checks its
// command line, opens the archive when the command works on an existing one,
// and returns the command's exit status (ExitStatus).
class CommandDispatcher {
public:
    using Handler = int (*)(const CommandLine& line, ArchiveSession& session);

    struct Command {
        const char* name;
        const char* synopsis;    // after "kestrova-cli "
        const char* summary;     // one line for the tool's help
        const char* description; // the command's own help, after its synopsis
        size_t minArguments;     // positional arguments, the archive included
        size_t maxArguments;     // SIZE_MAX: any number
        std::vector<OptionSpec> options;
        bool opensArchive;
        Handler handler;
        // The command writes the archive: it takes the archive's lock before
        // reading it and holds it until its new version is in place
        // (--wait SECONDS says how long it waits for another holder).
        bool changesArchive = false;
    };

    CommandDispatcher();

    // arguments: argv without the program name.
    int run(const std::vector<std::string>& arguments) const;

    std::string toolHelp() const;
    std::string commandHelp(const Command& command) const;
    const Command* find(const std::string& name) const;

private:
    std::vector<Command> m_commands;
};
