#pragma once
// The language of the windows. They are written in Chinese, which stays the default in every locale;
// English is chosen with `--lang en` or KT540_LANG=en ("zh" names the default). The system's locale is
// never consulted.

#include <QString>
#include <QStringList>

namespace Language {

enum class Choice { Chinese, English };

struct Chosen
{
    Choice choice = Choice::Chinese;
    QStringList warnings; // one line each, for stderr
};

// `--lang VALUE` or `--lang=VALUE` among the arguments (the first is the program), else the value of
// KT540_LANG (empty: not set). A value other than "en" or "zh", or --lang without a value, is warned
// about and counts as not given.
Chosen Choose(const QStringList& arguments, const QString& environmentValue);

// Installs the translations of the choice into the application, before the first window: for English the
// windows' English texts (Qt's own texts are English when no translation of them is loaded). False when
// a translation could not be loaded.
bool Install(Choice choice);

// The language chosen by the program's arguments and KT540_LANG, warnings written to stderr, installed.
Choice Apply(const QStringList& arguments);

} // namespace Language
