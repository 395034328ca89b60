// A small demonstration of the archive library until the application exists.
#include <cstdio>

#include "Common/DataLib/DLString.h"

int main()
{
    DLString name = DLString::fromUtf8("Kestrova Pro");
    std::printf("%s: archive library ready\n", name.toUtf8().c_str());
    return 0;
}
