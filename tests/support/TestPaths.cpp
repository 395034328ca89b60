/*
 * Empties and creates this process's output folder on the first call; the static local keeps the
 * path, so later calls leave the folder alone.
 */
#include "tests/support/TestPaths.h"

#include <unistd.h>

#include <filesystem>

const std::string& testOutputFolder()
{
    static const std::string folder = [] {
        const std::string path = std::string(KESTROVA_TEST_OUTPUT) + "/run-" + std::to_string(::getpid());
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored); // left by an earlier process with the same number
        std::filesystem::create_directories(path, ignored);
        return path;
    }();
    return folder;
}
