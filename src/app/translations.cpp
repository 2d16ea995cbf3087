#include <app/translations.h>

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>
#include <memory>

namespace Translations {
namespace {

// Where the build embeds the .qm files it makes from src/translations.
constexpr char ProgramTranslations[] = ":/i18n";

// Replaces the translator held in `installed` with `file` from `folder`; no file removes it alone.
bool Replace(std::unique_ptr<QTranslator>& installed, const char* file, const QString& folder)
{
    // Taken out while the object still exists; Qt holds a plain pointer to it and does not own it.
    if (installed)
        QCoreApplication::removeTranslator(installed.get());
    installed.reset();
    if (file == nullptr)
        return true;
    auto translator = std::make_unique<QTranslator>();
    // The old translator is gone by now, so a failed load leaves none installed and the texts show
    // their source language.
    if (!translator->load(QString::fromUtf8(file), folder))
        return false;
    installed = std::move(translator);
    return QCoreApplication::installTranslator(installed.get());
}

std::vector<std::string> Utf8(const QStringList& list)
{
    std::vector<std::string> converted;
    converted.reserve(static_cast<std::size_t>(list.size()));
    for (const QString& text : list)
        converted.push_back(text.toStdString());
    return converted;
}

} // namespace

std::string SystemLocale()
{
    const std::string messages = Languages::MessagesLocale([](const char* variable) { return qEnvironmentVariable(variable).toStdString(); });
    if (!messages.empty())
        return messages;
    // Windows sets none of the variables: its own locale, with the Chinese script it names.
    const QLocale system = QLocale::system();
    if (system.language() == QLocale::Chinese && system.script() == QLocale::TraditionalChineseScript)
        return "zh_Hant";
    if (system.language() == QLocale::Chinese && system.script() == QLocale::SimplifiedChineseScript)
        return "zh_Hans";
    return system.name().toStdString();
}

bool InstallProgramTranslation(const Languages::Language& language)
{
    static std::unique_ptr<QTranslator> installed;
    return Replace(installed, language.translation, QString::fromLatin1(ProgramTranslations));
}

bool InstallQtTranslation(const Languages::Language& language)
{
    static std::unique_ptr<QTranslator> installed;
    return Replace(installed, language.qtTranslation, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

const Languages::Language& Apply(const QStringList& arguments)
{
    const QByteArray program = QCoreApplication::applicationName().toUtf8();
    const Languages::Chosen chosen =
        Languages::Choose(Utf8(arguments), qEnvironmentVariable(Languages::EnvironmentVariable).toStdString(), SystemLocale());
    for (const std::string& warning : chosen.warnings)
        std::fprintf(stderr, "%s: %s\n", program.constData(), warning.c_str());
    if (!InstallProgramTranslation(*chosen.language))
        std::fprintf(stderr, "%s: the %s texts could not be loaded; the windows stay in %s\n", program.constData(),
                     chosen.language->name, Languages::Source().name);
    InstallQtTranslation(*chosen.language);
    return *chosen.language;
}

} // namespace Translations
