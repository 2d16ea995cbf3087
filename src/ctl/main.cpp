// kt540ctl: configures a KT540 switch from the command line. See --help.

#include "commands.h"
#include "portlist.h"

#include <chrono>
#include <csignal>
#include <iostream>
#include <thread>

namespace {

volatile std::sig_atomic_t interrupted = 0;

extern "C" void OnInterrupt(int)
{
    interrupted = 1;
}

} // namespace

int main(int argc, char* argv[])
{
    // No QCoreApplication: there is no event loop to run, and a command-line run pays for every
    // millisecond of start-up.
    const Ctl::CommandLine line = Ctl::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (const auto code = Ctl::HelpOrUsage(line, std::cout, std::cerr))
        return *code;
    if (line.command != "ports" && line.command != "scan")
        Ctl::MapDevicePath(line.options.port);
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);

    Ctl::Environment environment{PComm::SystemLibrary(),
                                 SystemTicks(),
                                 [](std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); },
                                 &interrupted,
                                 std::cout,
                                 std::cerr,
                                 Ctl::SystemPorts};
    const int code = Ctl::RunCommand(line, environment);
    std::cout.flush();
    return code;
}
