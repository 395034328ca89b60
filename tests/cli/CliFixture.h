#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/CliProcess.h"
#include "tests/cli/JsonValue.h"
#include "tests/support/TestPaths.h"

// Base of the tests that run kestrova-cli: a fresh folder per test (the tests
// run in parallel), helpers to run the tool and read its JSON, and a small
// archive made from the test forms (forms Login, Note and Účet).
class CliFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name)
            if (c == '/')
                c = '_';
        m_folder = testOutputPath("cli/" + name);
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
    }

    std::string path(const std::string& name) const { return m_folder + "/" + name; }

    static CliProcess::Result cli(const std::vector<std::string>& arguments, const std::string& input = {})
    {
        return CliProcess::run(arguments, input);
    }

    // Runs a command that must succeed and print one JSON document.
    static JsonValue json(const std::vector<std::string>& arguments, const std::string& input = {})
    {
        const CliProcess::Result result = cli(arguments, input);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        try {
            return JsonValue::parse(result.out);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "not JSON (" << e.what() << "):\n" << result.out;
            return JsonValue();
        }
    }

    // Runs a command that must succeed and print an identifier.
    static int32_t created(const std::vector<std::string>& arguments, const std::string& input = {})
    {
        const CliProcess::Result result = cli(arguments, input);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return static_cast<int32_t>(std::atol(result.out.c_str()));
    }

    static void expectSuccess(const std::vector<std::string>& arguments, const std::string& input = {})
    {
        const CliProcess::Result result = cli(arguments, input);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err, "");
    }

    // A failure of the archive: exit status 1 and one line on standard error
    // holding each of the texts.
    static void expectFailure(const CliProcess::Result& result, const std::vector<std::string>& texts)
    {
        EXPECT_EQ(result.exitCode, 1) << result.err;
        ASSERT_FALSE(result.err.empty());
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "not one line: " << result.err;
        for (const std::string& text : texts)
            EXPECT_NE(result.err.find(text), std::string::npos) << "'" << text << "' missing in: " << result.err;
    }

    static std::string readFile(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    static void writeFile(const std::string& file, const std::string& bytes)
    {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    }

    // A file of n pseudo-random (poorly compressible) bytes.
    std::string makeFile(const std::string& name, size_t n) const
    {
        std::string bytes(n, '\0');
        uint32_t state = 12345;
        for (char& c : bytes) {
            state = state * 1103515245u + 12345u;
            c = static_cast<char>(state >> 24);
        }
        writeFile(path(name), bytes);
        return path(name);
    }

    // An archive from the test forms with the category "Bank" holding the
    // category "Cards" (with the Login item "Visa") and the Note item "Memo".
    // compatible: the archive in the handheld program's format (1).
    std::string makeWallet(const std::string& name = "wallet.arch", bool compatible = false)
    {
        const std::string archive = path(name);
        std::vector<std::string> create{"new", archive, "--forms", testDataPath("cli/Wallet.ifm")};
        if (compatible)
            create.push_back("--compatible");
        expectSuccess(create);
        m_bank = created({"add-category", archive, "Bank"});
        m_cards = created({"add-category", archive, "Bank/Cards", "--form", "Login"});
        m_visa = created({"add-item", archive, "Bank/Cards", "Visa", "--form", "Login", "--set", "User=alice", "--set",
                          "Password=s3cret-value", "--set", "Kind=Work"});
        m_memo = created({"add-item", archive, "Bank", "Memo", "--form", "Note", "--set", "Text=Call the bank"});
        return archive;
    }

    std::string m_folder;
    int32_t m_bank = 0;
    int32_t m_cards = 0;
    int32_t m_visa = 0;
    int32_t m_memo = 0;
};
