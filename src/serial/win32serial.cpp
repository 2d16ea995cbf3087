#include <serial/win32serial.h>

#include <text/operatortext.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <thread>
#include <utility>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace PComm {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int KnownModeBits = LineMode::DataBitsMask | LineMode::StopBitsMask | LineMode::ParityMask;
constexpr int FlowXonOutput = 4;
constexpr int FlowXonInput = 8;
constexpr int KnownFlowBits = FlowHardware | FlowSoftware;

const char* const InUseHereText = KT540_TRANSLATE_NOOP("SerialLibrary", "已在本程序中打开");
const char* const InUseText = KT540_TRANSLATE_NOOP("SerialLibrary", "另一个程序正在使用");
const char* const NotSerialText = KT540_TRANSLATE_NOOP("SerialLibrary", "不是串口设备");

struct ParityRow
{
    int code;
    BYTE parity;
};

constexpr ParityRow ParityRows[] = {
    {LineMode::ParityNone, NOPARITY},   {LineMode::ParityOdd, ODDPARITY},     {LineMode::ParityEven, EVENPARITY},
    {LineMode::ParityMark, MARKPARITY}, {LineMode::ParitySpace, SPACEPARITY},
};

const ParityRow* ParityOfMode(int mode)
{
    for (const ParityRow& row : ParityRows) {
        if (row.code == (mode & LineMode::ParityMask))
            return &row;
    }
    return nullptr;
}

// The system's words for a Win32 error code, in UTF-8, without the line end FormatMessage puts after them.
std::string SystemWords(DWORD error)
{
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                          nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string words;
    if (length > 0 && buffer) {
        const int size = ::WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
        if (size > 0) {
            words.resize(static_cast<std::size_t>(size));
            ::WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), words.data(), size, nullptr, nullptr);
        }
    }
    if (buffer)
        ::LocalFree(buffer);
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' ' || words.back() == '.'))
        words.pop_back();
    if (words.empty())
        words = "Windows error " + std::to_string(error);
    return words;
}

// A device that went away while open: an unplugged USB adapter, a driver that gave up its device.
bool IsGone(DWORD error)
{
    switch (error) {
    case ERROR_NOT_READY:
    case ERROR_OPERATION_ABORTED:
    case ERROR_BAD_COMMAND:
    case ERROR_DEVICE_REMOVED:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_GEN_FAILURE:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_BROKEN_PIPE:
        return true;
    default:
        return false;
    }
}

// A port without modem-control lines (a virtual port, a pseudo-terminal under Wine) refuses DTR and RTS.
bool IsNoModemLines(DWORD error)
{
    switch (error) {
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
    case ERROR_INVALID_PARAMETER:
    case ERROR_CALL_NOT_IMPLEMENTED:
        return true;
    default:
        return false;
    }
}

int IoCode(DWORD error)
{
    return IsGone(error) ? SIO_DEVICEGONE : SIO_IOERROR;
}

// Keeps the system's words for the calling thread's last error as the port's last failure, and gives back
// the code of that error (or `code` when given).
int FailLast(PortRecord& port, int code = 0)
{
    const DWORD error = ::GetLastError();
    return port.Fail(code != 0 ? code : IoCode(error), SystemWords(error));
}

// The lock file of a device, in the folder of temporary files: "COM5" is %TEMP%\kt540-COM5.lock.
std::wstring LockPath(const std::string& device)
{
    wchar_t folder[MAX_PATH + 1] = {};
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH)
        return {};
    std::wstring name;
    for (const char c : device) {
        const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        name += plain ? static_cast<wchar_t>(c) : L'_';
    }
    return std::wstring(folder, length) + L"kt540-" + name + L".lock";
}

// The open lock file of a device, or nullptr with `busy` saying whether another holder has it. A lock file
// that cannot be made for another reason (no folder of temporary files) is no refusal: the device's own
// sharing rule is then all there is.
HANDLE TakeLock(const std::string& device, bool& busy)
{
    busy = false;
    const std::wstring path = LockPath(device);
    if (path.empty())
        return nullptr;
    const HANDLE lock = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (lock != INVALID_HANDLE_VALUE)
        return lock;
    const DWORD error = ::GetLastError();
    // A lock file whose holder is closing it (pending removal) is refused as access denied.
    busy = error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED;
    return nullptr;
}

void ReleaseLock(void* lock)
{
    if (lock)
        ::CloseHandle(lock);
}

bool SameLine(const DCB& a, const DCB& b)
{
    return a.BaudRate == b.BaudRate && a.ByteSize == b.ByteSize && a.Parity == b.Parity && a.StopBits == b.StopBits
        && a.fOutxCtsFlow == b.fOutxCtsFlow && a.fOutX == b.fOutX && a.fInX == b.fInX;
}

// Sets the device's line. A device without modem lines may refuse the DTR and RTS part of a device control
// block after setting the rest (Wine on a pseudo-terminal): the line then counts as set when reading it
// back shows it. 0, or the error of the refusal.
DWORD SetState(HANDLE handle, const DCB& settings)
{
    DCB wanted = settings;
    if (::SetCommState(handle, &wanted))
        return 0;
    const DWORD error = ::GetLastError();
    DCB now{};
    now.DCBlength = sizeof now;
    if (IsNoModemLines(error) && ::GetCommState(handle, &now) && SameLine(now, settings))
        return 0;
    return error;
}

// Reads return at once with what has arrived; writes wait at most `writeMs` (0 in a time-out means none,
// so a write time-out of 0 waits one millisecond).
bool SetTimeouts(HANDLE handle, std::uint32_t writeMs)
{
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = 0;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = std::max<std::uint32_t>(writeMs, 1);
    return ::SetCommTimeouts(handle, &timeouts) != 0;
}

// The settings a port is used with: binary, no flow control, no character replaced or dropped, DTR and RTS
// on, errors not stopping the device.
DCB RawState(DCB settings)
{
    settings.fBinary = TRUE;
    settings.fParity = settings.Parity != NOPARITY;
    settings.fOutxCtsFlow = FALSE;
    settings.fOutxDsrFlow = FALSE;
    settings.fDtrControl = DTR_CONTROL_ENABLE;
    settings.fDsrSensitivity = FALSE;
    settings.fTXContinueOnXoff = TRUE;
    settings.fOutX = FALSE;
    settings.fInX = FALSE;
    settings.fErrorChar = FALSE;
    settings.fNull = FALSE;
    settings.fRtsControl = RTS_CONTROL_ENABLE;
    settings.fAbortOnError = FALSE;
    return settings;
}

int RemainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

// Waits, at most `drainMs`, for the bytes still queued for sending, so that a close does not cut the last
// frame short.
void DrainOutput(HANDLE handle, std::uint32_t drainMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(drainMs);
    DWORD errors = 0;
    COMSTAT status{};
    while (::ClearCommError(handle, &errors, &status) && status.cbOutQue > 0) {
        const int left = RemainingMs(deadline);
        if (left == 0)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, 5)));
    }
}

} // namespace

bool SetLineMode(DCB& settings, int baudCode, int mode)
{
    const long rate = RateOfCode(baudCode);
    const ParityRow* parity = ParityOfMode(mode);
    const int dataBits = 5 + (mode & LineMode::DataBitsMask);
    const bool twoStop = (mode & LineMode::StopBitsMask) != 0;
    // With 5 data bits the second stop bit is one and a half: Windows has no 5 data bits and 2 stop bits.
    if (rate <= 0 || !parity || (mode & ~KnownModeBits) != 0 || (dataBits == 5 && twoStop))
        return false;
    settings.BaudRate = static_cast<DWORD>(rate);
    settings.ByteSize = static_cast<BYTE>(dataBits);
    settings.Parity = parity->parity;
    settings.fParity = parity->parity != NOPARITY;
    settings.StopBits = twoStop ? TWOSTOPBITS : ONESTOPBIT;
    return true;
}

bool SetFlowControl(DCB& settings, int mode)
{
    if ((mode & ~KnownFlowBits) != 0)
        return false;
    const bool hardware = (mode & FlowHardware) != 0;
    settings.fOutxCtsFlow = hardware;
    settings.fRtsControl = hardware ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
    settings.fOutX = (mode & FlowXonOutput) != 0;
    settings.fInX = (mode & FlowXonInput) != 0;
    return true;
}

std::wstring DevicePath(const std::string& device)
{
    std::wstring path;
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, device.data(), static_cast<int>(device.size()), nullptr, 0);
    if (size > 0) {
        path.resize(static_cast<std::size_t>(size));
        ::MultiByteToWideChar(CP_UTF8, 0, device.data(), static_cast<int>(device.size()), path.data(), size);
    }
    if (path.rfind(L"\\\\.\\", 0) == 0 || path.rfind(L"\\\\?\\", 0) == 0)
        return path;
    return L"\\\\.\\" + path;
}

Win32Serial::~Win32Serial()
{
    CloseAll();
}

int Win32Serial::Claim(int port, void*& lock, void*& handle)
{
    Port& state = m_Ports[port];
    lock = nullptr;
    handle = nullptr;
    if (state.isOpen())
        return state.Fail(SIO_INUSE, InUseHereText);
    const std::string* device = m_Ports.Device(port);
    if (!device)
        return state.Fail(SIO_BADPORT, "COM" + std::to_string(port) + " 没有对应的设备");
    bool busy = false;
    lock = TakeLock(*device, busy);
    if (busy)
        return state.Fail(SIO_INUSE, InUseText);
    const HANDLE opened = ::CreateFileW(DevicePath(*device).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        ReleaseLock(lock);
        lock = nullptr;
        int code = SIO_IOERROR;
        if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION)
            return state.Fail(SIO_INUSE, InUseText);
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_BAD_PATHNAME
            || error == ERROR_INVALID_NAME)
            code = SIO_BADPORT;
        return state.Fail(code, SystemWords(error));
    }
    handle = opened;
    return SIO_OK;
}

int Win32Serial::sio_probe(int port, long* holderPid)
{
    *holderPid = 0;
    void* lock = nullptr;
    void* handle = nullptr;
    const int code = Claim(port, lock, handle);
    if (handle)
        ::CloseHandle(handle);
    ReleaseLock(lock);
    return code;
}

int Win32Serial::sio_open(int port)
{
    void* lock = nullptr;
    void* handle = nullptr;
    if (const int code = Claim(port, lock, handle); code != SIO_OK)
        return code;
    Port& state = m_Ports[port];
    const auto refuse = [&](int code, std::string reason) {
        ::CloseHandle(handle);
        ReleaseLock(lock);
        return state.Fail(code, std::move(reason));
    };
    auto original = std::make_shared<DCB>();
    original->DCBlength = sizeof(DCB);
    auto originalTimeouts = std::make_shared<COMMTIMEOUTS>();
    if (!::GetCommState(handle, original.get()) || !::GetCommTimeouts(handle, originalTimeouts.get())) {
        const DWORD error = ::GetLastError();
        // A device that is there but is no serial port (a printer port, a modem's other face).
        if (IsNoModemLines(error))
            return refuse(SIO_BADPORT, NotSerialText);
        return refuse(IoCode(error), SystemWords(error));
    }
    if (const DWORD error = SetState(handle, RawState(*original)))
        return refuse(IoCode(error), SystemWords(error));
    if (!SetTimeouts(handle, state.writeTimeoutMs)) {
        const DWORD error = ::GetLastError();
        (void)SetState(handle, *original);
        return refuse(IoCode(error), SystemWords(error));
    }
    ::PurgeComm(handle, PURGE_RXCLEAR | PURGE_RXABORT);
    state.handle = handle;
    state.lock = lock;
    state.original = std::move(original);
    state.originalTimeouts = std::move(originalTimeouts);
    state.appliedWriteTimeoutMs = state.writeTimeoutMs;
    return SIO_OK;
}

int Win32Serial::Close(Port& port)
{
    const HANDLE handle = port.handle;
    DrainOutput(handle, port.writeTimeoutMs);
    // Nothing left queued, so the close does not wait for a stalled line.
    ::PurgeComm(handle, PURGE_TXABORT | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_RXCLEAR);
    if (port.original)
        (void)SetState(handle, *port.original);
    if (port.originalTimeouts) {
        COMMTIMEOUTS timeouts = *port.originalTimeouts;
        ::SetCommTimeouts(handle, &timeouts);
    }
    ::CloseHandle(handle);
    ReleaseLock(port.lock);
    port.handle = nullptr;
    port.lock = nullptr;
    port.original.reset();
    port.originalTimeouts.reset();
    return SIO_OK;
}

int Win32Serial::SetLine(Port& port, int baudCode, int mode)
{
    DCB settings{};
    settings.DCBlength = sizeof settings;
    if (!::GetCommState(port.handle, &settings))
        return FailLast(port);
    if (!SetLineMode(settings, baudCode, mode))
        return RefuseLineMode(port, baudCode, mode);
    return Apply(port, settings);
}

int Win32Serial::SetFlow(Port& port, int mode)
{
    DCB settings{};
    settings.DCBlength = sizeof settings;
    if (!::GetCommState(port.handle, &settings))
        return FailLast(port);
    if (!SetFlowControl(settings, mode))
        return RefuseFlowControl(port, mode);
    return Apply(port, settings);
}

int Win32Serial::Apply(Port& port, const DCB& settings)
{
    const DWORD error = SetState(port.handle, settings);
    if (error == 0)
        return SIO_OK;
    // A rate or line the driver does not take.
    return port.Fail(error == ERROR_INVALID_PARAMETER ? SIO_BADPARM : IoCode(error), SystemWords(error));
}

int Win32Serial::SetModemLine(Port& port, ModemLine line, int mode)
{
    const DWORD function = line == ModemLine::Dtr ? (mode != 0 ? SETDTR : CLRDTR) : (mode != 0 ? SETRTS : CLRRTS);
    if (::EscapeCommFunction(port.handle, function))
        return SIO_OK;
    const DWORD error = ::GetLastError();
    // A port without modem-control lines refuses the request; that is no failure.
    if (IsNoModemLines(error))
        return SIO_OK;
    return port.Fail(IoCode(error), SystemWords(error));
}

long Win32Serial::Rate(Port& port)
{
    DCB settings{};
    settings.DCBlength = sizeof settings;
    if (!::GetCommState(port.handle, &settings))
        return FailLast(port);
    return static_cast<long>(settings.BaudRate);
}

int Win32Serial::Read(Port& port, char* buf, int len)
{
    DWORD count = 0;
    if (::ReadFile(port.handle, buf, static_cast<DWORD>(len), &count, nullptr)) {
        if (count > 0)
            return static_cast<int>(count);
        // Nothing came: the device may be gone, which a read that returns at once does not say (Wine on a
        // pseudo-terminal whose other side closed goes on reading nothing), while asking the port's state
        // fails then.
        DWORD errors = 0;
        if (::ClearCommError(port.handle, &errors, nullptr))
            return 0;
        const DWORD error = ::GetLastError();
        return IsGone(error) ? port.Fail(SIO_DEVICEGONE, SystemWords(error)) : 0;
    }
    const DWORD error = ::GetLastError();
    // A line error (framing, parity, overrun) stops nothing with fAbortOnError off; cleared if it did.
    if (error == ERROR_OPERATION_ABORTED) {
        DWORD errors = 0;
        if (::ClearCommError(port.handle, &errors, nullptr))
            return 0;
        return FailLast(port);
    }
    if (IsGone(error))
        return port.Fail(SIO_DEVICEGONE, SystemWords(error));
    return port.Fail(SIO_IOERROR, SystemWords(error));
}

int Win32Serial::UseWriteTimeout(Port& port)
{
    if (port.appliedWriteTimeoutMs == port.writeTimeoutMs)
        return SIO_OK;
    if (!SetTimeouts(port.handle, port.writeTimeoutMs))
        return FailLast(port);
    port.appliedWriteTimeoutMs = port.writeTimeoutMs;
    return SIO_OK;
}

int Win32Serial::Write(Port& port, const char* buf, int len)
{
    if (const int code = UseWriteTimeout(port); code != SIO_OK)
        return code;
    const auto deadline = Clock::now() + std::chrono::milliseconds(port.writeTimeoutMs);
    int done = 0;
    while (done < len) {
        DWORD count = 0;
        if (!::WriteFile(port.handle, buf + done, static_cast<DWORD>(len - done), &count, nullptr)) {
            const DWORD error = ::GetLastError();
            if (IsGone(error))
                return port.Fail(SIO_DEVICEGONE, SystemWords(error));
            if (error != ERROR_OPERATION_ABORTED)
                return port.Fail(SIO_IOERROR, SystemWords(error));
            DWORD errors = 0;
            ::ClearCommError(port.handle, &errors, nullptr);
        }
        done += static_cast<int>(count);
        // The device's own time-out ended the write: what is written is all there is.
        if (count == 0 && RemainingMs(deadline) == 0)
            break;
        if (count == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done;
}

int Win32Serial::sio_flush(int port, int func)
{
    Port* state = m_Ports.Open(port);
    if (!state)
        return SIO_NOTOPEN;
    DWORD purge = 0;
    if (func == 0 || func == 2)
        purge |= PURGE_RXCLEAR;
    if (func == 1 || func == 2)
        purge |= PURGE_TXCLEAR;
    if (purge == 0)
        return SIO_OK;
    if (::PurgeComm(state->handle, purge))
        return SIO_OK;
    const DWORD error = ::GetLastError();
    if (IsGone(error))
        return state->Fail(SIO_DEVICEGONE, SystemWords(error));
    // A driver that cannot purge: what has arrived is read and dropped.
    return SerialLibrary::sio_flush(port, func);
}

} // namespace PComm
