/*
 * Chooses the language of the windows and installs two Qt translators for it, one for the
 * program's texts and one for Qt's own. Apply picks the language from the arguments and the
 * environment, prints the warnings and calls both installers. Either installer hands Replace a
 * static pointer of its own, so a second call swaps that translator and leaves the other in place.
 */
#include <app/translations.h>

#include <QCoreApplication>
#include <QLibraryInfo>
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
        Languages::Choose(Utf8(arguments), qEnvironmentVariable(Languages::EnvironmentVariable).toStdString());
    for (const std::string& warning : chosen.warnings)
        std::fprintf(stderr, "%s: %s\n", program.constData(), warning.c_str());
    if (!InstallProgramTranslation(*chosen.language))
        std::fprintf(stderr, "%s: the %s texts could not be loaded; the windows stay in %s\n", program.constData(),
                     chosen.language->name, Languages::Source().name);
    // A failure here goes unreported: it touches Qt's own texts, not the program's.
    InstallQtTranslation(*chosen.language);
    return *chosen.language;
}

} // namespace Translations
