#pragma once

#include <string>

// Where the tests find their fixtures and put what they write.
inline std::string testDataPath(const std::string& name)
{
    return std::string(KESTROVA_TEST_DATA) + "/" + name;
}

// A folder of this test process's own under the build tree: CTest runs the
// cases of one program as parallel processes, which must not share files.
const std::string& testOutputFolder();

inline std::string testOutputPath(const std::string& name)
{
    return testOutputFolder() + "/" + name;
}
