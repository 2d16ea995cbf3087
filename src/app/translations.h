#pragma once
// The windows' texts and Qt's own texts (standard buttons, the text boxes' context menus, file dialogs)
// in the language of a row of Languages::Table. Each is loaded before the first window: the forms take
// their texts as they are set up.

#include <text/languages.h>

#include <QStringList>

#include <string>

namespace Translations {

// Loads the program's translation of `language` (from the build's embedded translations) in place of
// one loaded before; the source language needs none. False when it could not be loaded.
bool InstallProgramTranslation(const Languages::Language& language);

// Loads Qt's translation of its own texts for `language` from Qt's translations folder in place of one
// loaded before. False when the translation is not installed: Qt's texts then stay English.
bool InstallQtTranslation(const Languages::Language& language);

// The locale the windows follow: LC_ALL, LC_MESSAGES or LANG (Languages::MessagesLocale), else the
// system's (Windows sets none of the variables).
std::string SystemLocale();

// The language chosen by the program's arguments, KT540_LANG and the locale, warnings written to stderr,
// its translations installed.
const Languages::Language& Apply(const QStringList& arguments);

} // namespace Translations
