#pragma once

#include <string>

// Where the tests find their fixtures and put what they write.
inline std::string testDataPath(const std::string& name)
{
    return std::string(KESTROVA_TEST_DATA) + "/" + name;
}

inline std::string testOutputPath(const std::string& name)
{
    return std::string(KESTROVA_TEST_OUTPUT) + "/" + name;
}
