/*
 * Settles which language the windows use and loads its texts. Apply drives the rest: Choose weighs
 * the arguments against the environment value and gathers warnings without printing, then Apply
 * prints them and passes the choice to Install. The application object and its name must exist by
 * then, because the name starts each message and the translator is installed into the application.
 */
#include <app/language.h>

#include <QCoreApplication>
#include <QTranslator>

#include <cstdio>
#include <optional>

namespace Language {
namespace {

constexpr char Option[] = "--lang";
constexpr char EnvironmentName[] = "KT540_LANG";
constexpr char EnglishTexts[] = ":/i18n/kt540-config_en.qm";

std::optional<Choice> Named(const QString& value)
{
    if (value == QLatin1String("zh"))
        return Choice::Chinese;
    if (value == QLatin1String("en"))
        return Choice::English;
    return std::nullopt;
}

QString Unknown(const QString& value, const QString& where)
{
    return QStringLiteral("unknown language \"%1\" in %2 (choose en or zh); ignored").arg(value, where);
}

// Keeps apart no option (present false), an option at the end of the line (hasValue false) and an
// empty value, as in `--lang=`, which is reported as unknown.
struct Given
{
    bool present = false;
    QString value;
    bool hasValue = false;
};

// The last --lang wins, as with most programs' options.
Given FromArguments(const QStringList& arguments)
{
    Given given;
    const QString option = QString::fromLatin1(Option);
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == option) {
            // Assigning the whole struct drops the value of an earlier --lang.
            given = {true, {}, i + 1 < arguments.size()};
            // The next argument is consumed whatever it looks like: `--lang --lang=en` yields the
            // value "--lang=en", which is unknown.
            if (given.hasValue)
                given.value = arguments.at(++i);
        } else if (argument.startsWith(option + QLatin1Char('='))) {
            given = {true, argument.mid(option.size() + 1), true};
        }
    }
    return given;
}

} // namespace

Chosen Choose(const QStringList& arguments, const QString& environmentValue)
{
    Chosen chosen;
    const Given argument = FromArguments(arguments);
    if (argument.present) {
        const auto named = argument.hasValue ? Named(argument.value) : std::nullopt;
        if (named) {
            chosen.choice = *named;
            return chosen;
        }
        // No return here, so a rejected option still lets the environment decide.
        chosen.warnings << (argument.hasValue ? Unknown(argument.value, QString::fromLatin1(Option))
                                              : QStringLiteral("--lang needs a value (en or zh); ignored"));
    }
    if (environmentValue.isEmpty())
        return chosen;
    if (const auto named = Named(environmentValue))
        chosen.choice = *named;
    else
        chosen.warnings << Unknown(environmentValue, QString::fromLatin1(EnvironmentName));
    return chosen;
}

bool Install(Choice choice)
{
    if (choice == Choice::Chinese)
        return true;
    // Static because installTranslator does not take ownership; a local translator would be gone
    // on return.
    static QTranslator english;
    if (!english.load(QString::fromLatin1(EnglishTexts)))
        return false;
    return QCoreApplication::installTranslator(&english);
}

Choice Apply(const QStringList& arguments)
{
    const QString program = QCoreApplication::applicationName();
    const Chosen chosen = Choose(arguments, qEnvironmentVariable(EnvironmentName));
    for (const QString& warning : chosen.warnings)
        std::fprintf(stderr, "%s: %s\n", qUtf8Printable(program), qUtf8Printable(warning));
    if (!Install(chosen.choice))
        std::fprintf(stderr, "%s: the English texts could not be loaded; the windows stay in Chinese\n",
                     qUtf8Printable(program));
    // Still English when loading failed: the result is the choice, not proof of installed texts.
    return chosen.choice;
}

} // namespace Language
