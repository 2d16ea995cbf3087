#include <text/languages.h>

#include <algorithm>
#include <cctype>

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

const Language* ForLocale(std::string_view locale)
{
    // language[_territory][.codeset][@modifier], with a script after the language in Qt's and BCP 47's
    // spelling ("zh_Hant_TW", "zh-Hant").
    locale = locale.substr(0, std::min(locale.find('.'), locale.find('@')));
    std::vector<std::string> parts;
    std::size_t from = 0;
    while (from <= locale.size()) {
        const std::size_t end = std::min(locale.find_first_of("_-", from), locale.size());
        std::string part(locale.substr(from, end - from));
        std::transform(part.begin(), part.end(), part.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        parts.push_back(part);
        from = end + 1;
    }
    if (parts.empty() || parts[0] != "zh")
        return nullptr;
    bool traditional = false;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        if (parts[i] == "hans")
            return nullptr;
        traditional = traditional || parts[i] == "hant" || parts[i] == "tw" || parts[i] == "hk";
    }
    return traditional ? Find("zh_TW") : nullptr;
}

std::string MessagesLocale(const std::function<std::string(const char* variable)>& variable)
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const std::string value = variable(name);
        if (!value.empty())
            return value;
    }
    return {};
}

Chosen Choose(const std::vector<std::string>& arguments, std::string_view environmentValue, std::string_view locale)
{
    Chosen chosen;
    const Given argument = FromArguments(arguments);
    if (argument.present) {
        if (const Language* named = argument.hasValue ? Find(argument.value) : nullptr) {
            chosen.language = named;
            return chosen;
        }
        chosen.warnings.push_back(argument.hasValue ? Unknown(argument.value, Option)
                                                    : std::string(Option) + " needs a value (" + CodeList()
                                                          + "); ignored");
    }
    if (!environmentValue.empty()) {
        if (const Language* named = Find(environmentValue)) {
            chosen.language = named;
            return chosen;
        }
        chosen.warnings.push_back(Unknown(environmentValue, EnvironmentVariable));
    }
    if (const Language* local = ForLocale(locale))
        chosen.language = local;
    return chosen;
}

} // namespace Languages
