// How long kt540-config.exe takes to end once its last window is closed, measured from outside, on
// Windows or under Wine:   close_time.exe PROGRAM [--runs N] [--bound MS] [-- ARGUMENTS...]
//
// Starts the program, waits until the main window is the program's only visible window (the splash has
// closed), and closes it as Alt+F4 or the close button does: a WM_CLOSE message to the window. The time
// from that message until the process has ended is printed for each run, with the slowest; the run fails
// (exit 1) if one exceeds the bound (1000 ms: a bound of correctness, not a benchmark) or the program does
// not start, show its window or end with 0. Win32 only, so that nothing of the program is in the driver.

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Search
{
    DWORD process;
    std::vector<HWND> windows;
};

BOOL CALLBACK Collect(HWND window, LPARAM data)
{
    auto* search = reinterpret_cast<Search*>(data);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    if (owner == search->process && ::IsWindowVisible(window))
        search->windows.push_back(window);
    return TRUE;
}

std::vector<HWND> ShownWindows(DWORD process)
{
    Search search{process, {}};
    ::EnumWindows(Collect, reinterpret_cast<LPARAM>(&search));
    return search.windows;
}

double Seconds()
{
    LARGE_INTEGER count, frequency;
    ::QueryPerformanceCounter(&count);
    ::QueryPerformanceFrequency(&frequency);
    return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

std::wstring Quoted(const std::wstring& text)
{
    return L"\"" + text + L"\"";
}

// One run: the time from WM_CLOSE to the end, in ms, or a negative number with the reason printed.
double OneRun(const std::wstring& commandLine)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
    line.push_back(L'\0');
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        std::printf("close_time: the program did not start (error %lu)\n", ::GetLastError());
        return -1;
    }
    double result = -1;
    HWND main = nullptr;
    bool seenTwo = false;
    const double deadline = Seconds() + 30;
    while (Seconds() < deadline && ::WaitForSingleObject(process.hProcess, 20) == WAIT_TIMEOUT) {
        const std::vector<HWND> shown = ShownWindows(process.dwProcessId);
        seenTwo = seenTwo || shown.size() > 1;
        if (shown.size() == 1 && seenTwo) {
            main = shown.front();
            break;
        }
    }
    if (main == nullptr) {
        std::printf("close_time: the main window did not show alone within 30 s; shown:");
        for (HWND window : ShownWindows(process.dwProcessId)) {
            wchar_t title[200] = L"";
            ::GetWindowTextW(window, title, 200);
            std::printf(" \"%ls\"", title);
        }
        std::printf("\n");
    } else {
        ::Sleep(500); // the window settled, as an operator's close comes
        const double closed = Seconds();
        ::PostMessageW(main, WM_CLOSE, 0, 0);
        if (::WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0) {
            std::printf("close_time: the program had not ended 30 s after its window was closed\n");
        } else {
            const double took = (Seconds() - closed) * 1000;
            DWORD code = 1;
            ::GetExitCodeProcess(process.hProcess, &code);
            if (code != 0)
                std::printf("close_time: the program ended with %lu\n", code);
            else
                result = took;
        }
    }
    if (::WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
        ::TerminateProcess(process.hProcess, 1);
        ::WaitForSingleObject(process.hProcess, 5000);
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return result;
}

} // namespace

int wmain(int argc, wchar_t* argv[])
{
    if (argc < 2) {
        std::printf("usage: close_time.exe PROGRAM [--runs N] [--bound MS] [-- ARGUMENTS...]\n");
        return 2;
    }
    std::wstring commandLine = Quoted(argv[1]);
    int runs = 3;
    double bound = 1000;
    for (int i = 2; i < argc; ++i) {
        const std::wstring option = argv[i];
        if (option == L"--runs" && i + 1 < argc) {
            runs = std::max(1, _wtoi(argv[++i]));
        } else if (option == L"--bound" && i + 1 < argc) {
            bound = _wtof(argv[++i]);
        } else if (option == L"--") {
            for (++i; i < argc; ++i)
                commandLine += L" " + Quoted(argv[i]);
        } else {
            std::printf("close_time: unknown argument\n");
            return 2;
        }
    }
    std::vector<double> figures;
    for (int run = 0; run < runs; ++run) {
        const double took = OneRun(commandLine);
        if (took < 0)
            return 1;
        figures.push_back(took);
    }
    double slowest = 0;
    std::printf("close_time: from the window's close to the program's end:");
    for (std::size_t i = 0; i < figures.size(); ++i) {
        std::printf("%s %.0f ms", i == 0 ? "" : ",", figures[i]);
        slowest = std::max(slowest, figures[i]);
    }
    std::printf(" (slowest %.0f ms, bound %.0f ms)\n", slowest, bound);
    return slowest <= bound ? 0 : 1;
}
