// kestrova-cli: the archive library from the command line. "kestrova-cli
// --help" lists the commands.
#include <string>
#include <vector>

#include "cli/CommandDispatcher.h"

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const CommandDispatcher dispatcher;
    return dispatcher.run(arguments);
}
