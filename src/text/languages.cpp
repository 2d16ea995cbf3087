/*
 * Chooses the language from the command line first and the environment second, starting from the
 * source language so that a result has one even when both fail. Values that name no row of Table
 * become warnings handed to the caller, and their list of codes is built from Table, so a new row
 * appears there by itself.
 */
#include <text/languages.h>

#include <algorithm>

namespace Languages {

// In alphabetical order, as a reader looks for one.
std::string CodeList()
{
    // Sorted as a copy, because the order of Table carries meaning: its first row is the default.
    std::vector<std::string> codes;
    for (const Language& language : Table)
        codes.emplace_back(language.code);
    std::sort(codes.begin(), codes.end());
    std::string list;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (i > 0)
            list += i + 1 == codes.size() ? " or " : ", ";
        list += codes[i];
    }
    return list;
}

namespace {

std::string Unknown(std::string_view value, std::string_view where)
{
    return "unknown language \"" + std::string(value) + "\" in " + std::string(where) + " (choose " + CodeList()
           + "); ignored";
}

// Present without a value means a bare option at the end of the arguments.
struct Given
{
    bool present = false;
    bool hasValue = false;
    std::string value;
};

Given FromArguments(const std::vector<std::string>& arguments)
{
    const std::string_view option = Option;
    Given given;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == option) {
            // Replaces whatever an earlier option gave, even with less: "--lang en --lang" ends as
            // present without a value.
            given = {true, i + 1 < arguments.size(), {}};
            // The next argument is consumed whatever it looks like, so "--lang --lang=en" has the
            // value "--lang=en".
            if (given.hasValue)
                given.value = arguments[++i];
        } else if (argument.size() > option.size() && argument.compare(0, option.size(), option) == 0
                   && argument[option.size()] == '=') {
            // "--lang=" counts as having a value, the empty one, which Choose then reports as
            // unknown.
            given = {true, true, argument.substr(option.size() + 1)};
        }
    }
    return given;
}

} // namespace

const Language* Find(std::string_view code)
{
    for (const Language& language : Table) {
        if (code == language.code)
            return &language;
    }
    return nullptr;
}

Chosen Choose(const std::vector<std::string>& arguments, std::string_view environmentValue)
{
    Chosen chosen;
    const Given argument = FromArguments(arguments);
    if (argument.present) {
        // A usable option returns at once, so a bad environment value goes unmentioned; an
        // unusable one leaves its warning and lets the environment decide.
        if (const Language* named = argument.hasValue ? Find(argument.value) : nullptr) {
            chosen.language = named;
            return chosen;
        }
        chosen.warnings.push_back(argument.hasValue ? Unknown(argument.value, Option)
                                                    : std::string(Option) + " needs a value (" + CodeList()
                                                          + "); ignored");
    }
    if (environmentValue.empty())
        return chosen;
    if (const Language* named = Find(environmentValue))
        chosen.language = named;
    else
        chosen.warnings.push_back(Unknown(environmentValue, EnvironmentVariable));
    return chosen;
}

} // namespace Languages
