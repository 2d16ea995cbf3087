#pragma once
// The languages the programs speak, and the choice of one from the command line and the environment.
// The windows are written in Chinese, the source language, which stays the default in every locale: the
// system's locale is never consulted. Another language is a Qt Linguist file
// src/translations/kt540-config_<code>.ts and a row in Table.
// Plain C++: the loading of the translations belongs to the program that shows them.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Languages {

struct Language
{
    const char* code; // what --lang and KT540_LANG name
    const char* name; // in English, for messages about the language
    // The program's translation of its texts, the base name of the .qm file the build makes from the .ts
    // file; none (nullptr) for the source language, whose texts are in the code.
    const char* translation;
    // Qt's translation of its own texts (standard buttons, context menus, file dialogs), the base name of
    // a file in Qt's translations folder; none where Qt's own English is right.
    const char* qtTranslation;
};

// The source language first: it is the default.
inline constexpr Language Table[] = {
    {"zh", "Chinese", nullptr, "qtbase_zh_CN"},
    {"en", "English", "kt540-config_en", nullptr},
};

inline constexpr char Option[] = "--lang";
inline constexpr char EnvironmentVariable[] = "KT540_LANG";

constexpr const Language& Source()
{
    return Table[0];
}

// The row of a code, or nullptr. Codes are compared exactly ("EN" is no code).
const Language* Find(std::string_view code);

// Every code, for messages and help: "en or zh", "de, en or zh".
std::string CodeList();

struct Chosen
{
    const Language* language = &Source();
    std::vector<std::string> warnings; // one line each, for stderr
};

// `--lang VALUE` or `--lang=VALUE` among the arguments (the first is the program; the last --lang
// counts), else the value of KT540_LANG (empty: not set). A value that names no row, or --lang without a
// value, is warned about and counts as not given.
Chosen Choose(const std::vector<std::string>& arguments, std::string_view environmentValue);

} // namespace Languages
