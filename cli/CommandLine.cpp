/*
 * Splits a command's arguments into positional ones and options, checked against the options the
 * command accepts. parse() walks the arguments once and stops at the first it cannot accept;
 * has(), value() and values() then search the stored options by name. A failed parse() keeps what
 * it had stored up to that point, so the results are meant for use only after it returns true.
 */
#include "cli/CommandLine.h"

namespace {

const OptionSpec* findSpec(const std::vector<OptionSpec>& accepted, std::string_view name)
{
    for (const OptionSpec& option : accepted)
        if (name == option.name)
            return &option;
    return nullptr;
}

} // namespace

bool CommandLine::parse(const std::vector<std::string>& arguments, const std::vector<OptionSpec>& accepted,
                        std::string& error)
{
    m_positional.clear();
    m_options.clear();
    bool optionsEnded = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A lone "-" and a single dash followed by anything but "h" count as positional, so "-5"
        // can be an argument; after "--" everything does.
        if (optionsEnded || argument.size() < 2 || argument[0] != '-' || (argument[1] != '-' && argument != "-h")) {
            m_positional.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = argument == "-h" ? std::string("help") : argument.substr(2);
        std::string value;
        bool hasInlineValue = false;
        // The first '=' splits: "--set=Note=a" gives the name "set" and the value "Note=a".
        if (const size_t equals = name.find('='); equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
            hasInlineValue = true;
        }
        const OptionSpec* option = findSpec(accepted, name);
        if (option == nullptr) {
            error = "unknown option '--" + name + "'";
            return false;
        }
        if (!option->takesValue && hasInlineValue) {
            error = "option '--" + name + "' takes no value";
            return false;
        }
        if (option->takesValue && !hasInlineValue) {
            if (i + 1 >= arguments.size()) {
                error = "option '--" + name + "' needs a value";
                return false;
            }
            // The next argument is taken as it stands, even when it starts with "--"; the
            // increment keeps the loop from reading it again.
            value = arguments[++i];
        }
        if (!option->repeatable && has(name)) {
            error = "option '--" + name + "' is given twice";
            return false;
        }
        m_options.push_back({name, value});
    }
    return true;
}

bool CommandLine::has(std::string_view name) const
{
    for (const Given& option : m_options)
        if (option.name == name)
            return true;
    return false;
}

std::string CommandLine::value(std::string_view name) const
{
    for (const Given& option : m_options)
        if (option.name == name)
            return option.value;
    return {};
}

std::vector<std::string> CommandLine::values(std::string_view name) const
{
    std::vector<std::string> out;
    for (const Given& option : m_options)
        if (option.name == name)
            out.push_back(option.value);
    return out;
}
