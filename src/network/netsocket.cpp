#include <network/netsocket.h>

#include <network/netsocket_platform.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace PComm::Net {

namespace {

using Clock = std::chrono::steady_clock;
using Platform::Handle;
using Platform::NoHandle;

int RemainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

// poll() for one socket, again after a signal, at most until the deadline, in slices between which the
// stop check is asked: whether the socket is ready (`stopped` tells a stop from the deadline).
bool WaitFor(Handle s, bool forRead, bool forWrite, Clock::time_point deadline, const StopCheck& stop, bool& stopped)
{
    stopped = false;
    for (;;) {
        if (stop && stop()) {
            stopped = true;
            return false;
        }
        const int left = RemainingMs(deadline);
        const int ready = Platform::Poll(s, forRead, forWrite, stop ? std::min(left, StopCheckMs) : left);
        if (ready > 0)
            return true;
        if (ready < 0 && !Platform::IsInterrupted(Platform::LastError()))
            return false;
        if (ready == 0 && left <= (stop ? StopCheckMs : left))
            return false;
    }
}

struct Resolved
{
    std::vector<Platform::Address> list;
    int status = 0;
    bool done = false;
};

// At most this many lookups at once, each on a helper thread of its own.
constexpr std::size_t LookupThreads = 8;

// The system's resolver may wait far longer than a connection may take (its own time-outs and tries) and
// cannot be interrupted, so it runs apart and is waited for at most until the deadline. The helpers share
// this with the waiting side; one that answers after the wait leaves its result here, and whoever lets
// go of this last frees the results.
struct Lookups
{
    std::mutex mutex;
    std::condition_variable answered;
    std::vector<std::string> hosts;
    std::string service;
    std::vector<Resolved> results;
    std::size_t next = 0; // the next host a helper takes
    std::size_t done = 0;

    // A helper's work: hosts one after the other until none is left.
    static void Work(const std::shared_ptr<Lookups>& lookups)
    {
        std::unique_lock<std::mutex> lock(lookups->mutex);
        while (lookups->next < lookups->hosts.size()) {
            const std::size_t index = lookups->next++;
            if (lookups->results[index].done)
                continue;
            const std::string host = lookups->hosts[index];
            lock.unlock();
            std::vector<Platform::Address> list;
            const int status = Platform::Resolve(host, lookups->service, false, list);
            lock.lock();
            lookups->results[index] = {std::move(list), status, true};
            ++lookups->done;
            lookups->answered.notify_all();
        }
    }
};

// Looks the hosts up, waiting at most until the deadline or the stop: the state, each result done or not.
std::shared_ptr<Lookups> LookUp(const std::vector<std::string>& hosts, int port, Clock::time_point deadline, const StopCheck& stop)
{
    auto lookups = std::make_shared<Lookups>();
    lookups->hosts = hosts;
    lookups->service = std::to_string(port);
    lookups->results.resize(hosts.size());

    // An address needs no resolver: answered here, at once.
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        std::vector<Platform::Address> numeric;
        if (Platform::Resolve(hosts[i], lookups->service, true, numeric) == 0) {
            lookups->results[i] = {std::move(numeric), 0, true};
            ++lookups->done;
        }
    }
    if (lookups->done == hosts.size())
        return lookups;

    const std::size_t names = hosts.size() - lookups->done;
    for (std::size_t i = 0; i < std::min(names, LookupThreads); ++i) {
        try {
            std::thread([lookups] { Lookups::Work(lookups); }).detach();
        } catch (const std::system_error&) {
            break; // no thread to spare: the helpers already started take every name, else none is resolved
        }
    }
    // The stop check is asked without the lock: it may run the program's events for a moment.
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(lookups->mutex);
            lookups->answered.wait_until(lock, std::min(deadline, Clock::now() + std::chrono::milliseconds(StopCheckMs)));
            if (lookups->done == hosts.size())
                break;
        }
        if (Clock::now() >= deadline || (stop && stop()))
            break;
    }
    return lookups;
}

} // namespace

Socket::~Socket()
{
    Close();
}

Socket::Socket(Socket&& other) noexcept
    : m_handle(std::exchange(other.m_handle, NoHandle))
    , m_error(std::move(other.m_error))
    , m_connectMs(other.m_connectMs)
{
}

Socket& Socket::operator=(Socket&& other) noexcept
{
    if (this != &other) {
        Close();
        m_handle = std::exchange(other.m_handle, NoHandle);
        m_error = std::move(other.m_error);
        m_connectMs = other.m_connectMs;
    }
    return *this;
}

bool Socket::IsOpen() const
{
    return m_handle != NoHandle;
}

void Socket::Close()
{
    if (IsOpen())
        Platform::Close(m_handle);
    m_handle = NoHandle;
}

ConnectResult Socket::Connect(const std::string& host, int port, int timeoutMs, const StopCheck& stop)
{
    Close();
    m_error.clear();
    if (!Platform::StartSockets()) {
        m_error = "the system's sockets could not be started";
        return ConnectResult::Failed;
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const std::shared_ptr<Lookups> lookups = LookUp({host}, port, deadline, stop);
    Resolved resolved;
    {
        const std::lock_guard<std::mutex> lock(lookups->mutex);
        resolved = lookups->results.front();
    }
    if (!resolved.done && stop && stop()) {
        m_error = "stopped";
        return ConnectResult::Stopped;
    }
    if (!resolved.done) {
        m_error = "the name was not resolved in time";
        return ConnectResult::TimedOut;
    }
    if (resolved.status != 0) {
        m_error = Platform::ResolveErrorWords(resolved.status);
        return ConnectResult::UnknownHost;
    }

    ConnectResult result = ConnectResult::Failed;
    for (const Platform::Address& address : resolved.list) {
        const Clock::time_point start = Clock::now();
        int error = 0;
        const Handle s = Platform::Open(address, error);
        if (s == NoHandle) {
            m_error = Platform::ErrorWords(error);
            continue;
        }
        bool stopped = false;
        bool answered = true;
        error = Platform::StartConnect(s, address);
        if (error != 0 && Platform::IsConnecting(error)) {
            answered = WaitFor(s, false, true, deadline, stop, stopped);
            if (answered)
                error = Platform::ConnectOutcome(s);
        }
        if (stopped) {
            Platform::Close(s);
            m_error = "stopped";
            return ConnectResult::Stopped;
        }
        if (answered && error == 0) {
            Platform::SetNoDelay(s);
            m_handle = s;
            m_connectMs = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
            AcknowledgeNow();
            return ConnectResult::Connected;
        }
        Platform::Close(s);
        m_error = Platform::ErrorWords(error);
        result = !answered || Platform::IsTimedOut(error) ? ConnectResult::TimedOut
                 : Platform::IsRefused(error)             ? ConnectResult::Refused
                                                          : ConnectResult::Failed;
        if (result == ConnectResult::TimedOut || RemainingMs(deadline) == 0) {
            m_error = "no answer in time";
            return ConnectResult::TimedOut;
        }
    }
    return result;
}

int Socket::Receive(char* buffer, int size)
{
    if (!IsOpen())
        return Error;
    for (;;) {
        const auto count = Platform::Receive(m_handle, buffer, size);
        if (count > 0) {
            AcknowledgeNow();
            return static_cast<int>(count);
        }
        if (count == 0)
            return Closed;
        const int error = Platform::LastError();
        if (Platform::IsInterrupted(error))
            continue;
        if (Platform::IsWouldBlock(error))
            return 0;
        m_error = Platform::ErrorWords(error);
        return Platform::IsPeerClose(error) ? Closed : Error;
    }
}

int Socket::SendSome(const char* data, std::size_t size)
{
    if (!IsOpen())
        return Error;
    for (;;) {
        const auto count = Platform::Send(m_handle, data, size);
        if (count >= 0)
            return static_cast<int>(count);
        const int error = Platform::LastError();
        if (Platform::IsInterrupted(error))
            continue;
        if (Platform::IsWouldBlock(error))
            return 0;
        m_error = Platform::ErrorWords(error);
        return Platform::IsPeerClose(error) ? Closed : Error;
    }
}

WaitResult Socket::Wait(bool forBytes, bool forRoom, int timeoutMs, const StopCheck& stop)
{
    if (!IsOpen())
        return WaitResult::Ready; // the next call on the socket says what is wrong
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    bool stopped = false;
    const bool ready = WaitFor(m_handle, forBytes, forRoom, deadline, stop, stopped);
    if (stopped)
        return WaitResult::Stopped;
    return ready ? WaitResult::Ready : WaitResult::TimedOut;
}

void Socket::AcknowledgeNow()
{
    Platform::AcknowledgeNow(m_handle);
}

std::vector<std::optional<std::vector<std::string>>> ResolveAddresses(const std::vector<std::string>& hosts, int timeoutMs,
                                                                     const StopCheck& stop)
{
    std::vector<std::optional<std::vector<std::string>>> addresses(hosts.size());
    if (hosts.empty() || !Platform::StartSockets())
        return addresses;
    const std::shared_ptr<Lookups> lookups = LookUp(hosts, 0, Clock::now() + std::chrono::milliseconds(timeoutMs), stop);
    const std::lock_guard<std::mutex> lock(lookups->mutex);
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        const Resolved& resolved = lookups->results[i];
        if (!resolved.done || resolved.status != 0)
            continue;
        std::vector<std::string> texts;
        for (const Platform::Address& address : resolved.list) {
            const std::string text = Platform::AddressText(address);
            if (!text.empty() && std::find(texts.begin(), texts.end(), text) == texts.end())
                texts.push_back(text);
        }
        if (!texts.empty())
            addresses[i] = std::move(texts);
    }
    return addresses;
}

} // namespace PComm::Net
