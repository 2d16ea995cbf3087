// kt540ctl: configures a KT540 switch from the command line. See --help.

#include "commands.h"
#include "interrupt.h"
#include "portlist.h"
#include "site.h"

#include <platform/localfile.h>
#include <serial/systemlibrary.h>

#include <QCoreApplication>
#include <QTranslator>

#include <chrono>
#include <clocale>
#include <csignal>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>

namespace {

// Set by Ctrl+C and the other requests to stop (interrupt.h): every wait ends at once, and an apply says
// what it wrote.
volatile std::sig_atomic_t interrupted = 0;

// The marked texts of the layers below (the serial libraries' details, the exception names) in the
// language of the messages: as written in the source language, else from that language's embedded
// translation, loaded on the first text asked for, since most runs ask for none. Safe to call from the
// threads of a run over an inventory.
OperatorText::Translate TranslatorFor(const Languages::Language& language)
{
    if (!language.translation)
        return OperatorText::AsWritten;
    const QString file = QStringLiteral(":/i18n/%1.qm").arg(QLatin1String(language.translation));
    return [file](const char* context, const char* source) {
        static std::mutex mutex;
        const std::lock_guard<std::mutex> lock(mutex);
        static QTranslator translator;
        static const bool loaded = translator.load(file);
        const QString text = loaded ? translator.translate(context, source) : QString();
        return text.isEmpty() ? std::string(source) : text.toStdString();
    };
}

} // namespace

int main(int argc, char* argv[])
{
    Ctl::WatchInterrupts(interrupted);
    Ctl::CommandLine line = Ctl::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (const auto code = Ctl::HelpOrUsage(line, std::cout, std::cerr))
        return *code;
    if (const std::string warning = Ctl::ChooseLanguage(line.options, qEnvironmentVariable("KT540_LANG").toStdString()); !warning.empty())
        std::cerr << warning << "\n";
    const OperatorText::Translate translate = TranslatorFor(*line.options.language);
    if (!line.options.wording.english)
        line.options.wording.translate = translate;
    // No event loop runs here, and a command-line run pays for every millisecond of start-up, so there is
    // an application object only for Qt Serial Port: it watches its device with socket notifiers, which
    // need one.
    std::optional<QCoreApplication> application;
    if (PComm::ChosenLibraryKind() == PComm::LibraryKind::Qt) {
        application.emplace(argc, argv);
        std::setlocale(LC_NUMERIC, "C"); // the application object takes the user's locale
    }
    const auto pause = [](std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    if (line.options.inventory) {
        const PComm::LibraryKind kind = PComm::ChosenLibraryKind();
        Ctl::SiteEnvironment site{SystemTicks(),
                                  pause,
                                  &interrupted,
                                  std::cout,
                                  std::cerr,
                                  translate,
                                  [](const PComm::PortAddress& port) { return Ctl::RunPortMap(port)(); },
                                  [kind](const PComm::PortMap& map) { return PComm::MakeLibrary(kind, map); }};
        const int code = Ctl::RunSite(line, site);
        std::cout.flush();
        Ctl::RunFinished();
        return code;
    }
    const bool mapsDevice = line.command != "ports" && line.command != "scan";
    const auto library = PComm::MakeLibrary(PComm::ChosenLibraryKind(), Ctl::RunPortMap(mapsDevice ? line.options.port : std::nullopt));

    Ctl::Environment environment{*library,
                                 SystemTicks(),
                                 pause,
                                 &interrupted,
                                 std::cout,
                                 std::cerr,
                                 Ctl::SystemPorts,
                                 LocalFile::IsTerminal(LocalFile::Stream::Error),
                                 translate};
    const int code = Ctl::RunCommand(line, environment);
    std::cout.flush();
    std::cerr.flush();
    Ctl::RunFinished();
    return code;
}
