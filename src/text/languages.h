#pragma once
// The languages the programs speak, and the choice of one from the command line, the environment and the
// locale. The windows are written in Simplified Chinese, the source language, which stays the default in
// every locale but a Traditional Chinese one (Taiwan, Hong Kong, the Traditional script): that chooses
// the Traditional Chinese window. kt540ctl reads no locale. Another language is a Qt Linguist file
// src/translations/kt540-config_<code>.ts and a row in Table.
// Plain C++: the loading of the translations belongs to the program that shows them.

#include <cstddef>
#include <functional>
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
    {"zh_TW", "Traditional Chinese", "kt540-config_zh_TW", "qtbase_zh_TW"},
};

inline constexpr char Option[] = "--lang";
inline constexpr char EnvironmentVariable[] = "KT540_LANG";

constexpr const Language& Source()
{
    return Table[0];
}

// The row of a code, or nullptr. Codes are compared exactly ("EN" is no code).
const Language* Find(std::string_view code);

// Every code, for messages and help: "en, zh or zh_TW".
std::string CodeList();

struct Chosen
{
    const Language* language = &Source();
    std::vector<std::string> warnings; // one line each, for stderr
};

// The row a locale name chooses: Traditional Chinese for a Chinese locale of Taiwan or Hong Kong or in the
// Traditional script ("zh_TW.UTF-8", "zh_HK", "zh_Hant", "zh-Hant-TW"), unless it names the Simplified
// script ("zh_Hans_HK"); nullptr, the default, for every other ("zh_CN", "en_US", "C", "").
const Language* ForLocale(std::string_view locale);

// The locale the operator's messages follow, as POSIX orders it: the first of LC_ALL, LC_MESSAGES and
// LANG that is set and not empty (`variable` reads one; empty: not set).
std::string MessagesLocale(const std::function<std::string(const char* variable)>& variable);

// `--lang VALUE` or `--lang=VALUE` among the arguments (the first is the program; the last --lang
// counts), else the value of KT540_LANG (empty: not set), else the row the locale chooses (ForLocale;
// empty: none, as for kt540ctl, which reads no locale). A value of --lang or KT540_LANG that names no
// row, or --lang without a value, is warned about and counts as not given.
Chosen Choose(const std::vector<std::string>& arguments, std::string_view environmentValue,
              std::string_view locale = {});

} // namespace Languages
