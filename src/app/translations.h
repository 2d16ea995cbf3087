#pragma once
// Qt's own texts (standard buttons, the text boxes' context menus, file dialogs) in the window's language.

#include <QString>

namespace Translations {

// The language of the window's texts.
constexpr char WindowLanguage[] = "zh_CN";

// Loads Qt's translation of its own texts into `language` ("zh_CN") from Qt's translations folder, in
// place of one loaded before. False when the translation is not installed: Qt's texts then stay English.
bool InstallQtTranslation(const QString& language = QString::fromLatin1(WindowLanguage));

} // namespace Translations
