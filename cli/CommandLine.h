#pragma once

#include <string>
#include <string_view>
#include <vector>

// One option a command accepts: "--name", or "--name VALUE" / "--name=VALUE"
// when it takes a value (repeatable ones collect every value).
struct OptionSpec {
    const char* name; // without the leading "--"
    bool takesValue = false;
    bool repeatable = false;
};

// The arguments of one command after its name, split into positional
// arguments and options. "--" ends the options; "-h" stands for "--help".
class CommandLine {
public:
    CommandLine() = default;

    // false with a message in error for an unknown option, a missing value,
    // a value given to a flag, or an option repeated that may not be.
    [[nodiscard]] bool parse(const std::vector<std::string>& arguments, const std::vector<OptionSpec>& accepted,
                             std::string& error);

    const std::vector<std::string>& positional() const noexcept { return m_positional; }
    bool has(std::string_view name) const;
    // The value of an option that takes one; empty when it was not given.
    std::string value(std::string_view name) const;
    // Every value given to a repeatable option, in order.
    std::vector<std::string> values(std::string_view name) const;

private:
    struct Given {
        std::string name;
        std::string value;
    };
    std::vector<std::string> m_positional;
    std::vector<Given> m_options;
};
