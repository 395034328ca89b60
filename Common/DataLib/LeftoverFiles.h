#pragma once

#include <string>
#include <vector>

#include "Common/DataLib/FileSystem.h"

// Temporary files that saves and exports left behind in a folder: a save
// writes "arch.<n>" beside the archive and renames it into place only when
// complete, an export writes ".export.<n>" beside its target; a program that
// crashed or was killed in between leaves the file there. A live writer
// holds a lock on its file for as long as it writes (FileWriter), so a file
// of such a name that can be locked belongs to nobody any more.
class LeftoverFiles {
public:
    // The names (without folder) of leftover temporary files in folder, in
    // name order; a file a live writer holds is not listed. Empty when the
    // folder cannot be read.
    static std::vector<std::string> find(FileSystem& files, const std::string& folder);
    // Removes one such file, unless a live writer has taken it meanwhile or
    // its name is no temporary file's. 0, EBUSY for a file in use, EINVAL
    // for another name, or the errno of the removal.
    [[nodiscard]] static int remove(FileSystem& files, const std::string& folder, const std::string& name);
    // The name is one of a temporary file of a save or an export.
    static bool isTemporaryName(const std::string& name);
};
