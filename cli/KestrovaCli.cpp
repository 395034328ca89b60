// kestrova-cli: the archive library from the command line. "kestrova-cli
// --help" lists the commands.
#include <string>
#include <vector>

#include "Common/DataLib/ProcessHardening.h"
#include "cli/CommandDispatcher.h"

int main(int argc, char** argv)
{
    // Before any password is read: no core file, no attaching.
    (void)ProcessHardening::apply();
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const CommandDispatcher dispatcher;
    return dispatcher.run(arguments);
}
