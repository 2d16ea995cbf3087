/*
 * Stands between a client and a server on the loopback and passes bytes both ways, each held back
 * for a set time and, towards the client, let out one by one if asked. start() opens the listener
 * and runs everything else on one thread, which needs no locks for its connections as they are
 * local to Run(). Each round there waits in poll, accepts, queues what arrived with its due time,
 * and writes what has come due. stop() ends that thread before it closes the listener.
 */
#include "delayproxy.h"
#include "loopback.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Bytes on their way, or (empty, closing) the end of the stream, each due at its time.
struct Piece
{
    Clock::time_point due;
    std::string bytes;
    bool closing = false;
};

// One direction of a connection: read from `from`, written to `to` when due.
struct Way
{
    int from = -1;
    int to = -1;
    // In order of due time, so only the front needs looking at to know when to write next.
    std::deque<Piece> pieces;
    bool ended = false; // `from` has closed: nothing more is read
    bool closed = false; // the close has been passed on
    // Starts at the clock's epoch, so the first piece is due by the hold time alone.
    Clock::time_point lastDue{};
};

struct Pair
{
    Way up;   // client to server
    Way down; // server to client
};

// Without TCP_NODELAY the kernel could gather single trickled bytes into one segment.
// Non-blocking, because one stalled socket would otherwise hold up all the connections on the
// thread.
void SetNoDelay(int fd)
{
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

int ConnectTo(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    // Set only now, so that the connect above waits for its result.
    SetNoDelay(fd);
    return fd;
}

} // namespace

DelayProxy::DelayProxy(quint16 serverPort, Options options)
    : m_serverPort(serverPort)
    , m_options(options)
{
}

DelayProxy::~DelayProxy()
{
    stop();
}

bool DelayProxy::start()
{
    sockaddr_in address{};
    m_listener = ListenOnLoopback(16, address);
    if (m_listener < 0) {
        m_error = QString("no listener: %1").arg(std::strerror(errno));
        return false;
    }
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { Run(); });
    return true;
}

void DelayProxy::stop()
{
    // The thread polls the listener until it ends, so the descriptor is closed after the join. A
    // second call, such as the destructor's, finds nothing left to do.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_listener >= 0)
        ::close(m_listener);
    m_listener = -1;
}

QString DelayProxy::url(const QString& scheme) const
{
    return QString("%1://127.0.0.1:%2").arg(scheme).arg(m_port);
}

void DelayProxy::Run()
{
    std::vector<std::unique_ptr<Pair>> pairs;
    const auto hold = std::chrono::milliseconds(m_options.holdMs);
    const auto pause = std::chrono::milliseconds(m_options.tricklePauseMs);

    // What arrived on a way: queued with its time; towards the client, a byte at a time when it trickles.
    const auto take = [&](Way& way, bool towardsClient) {
        char buffer[65536];
        const ssize_t count = ::recv(way.from, buffer, sizeof buffer, 0);
        if (count < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        const Clock::time_point now = Clock::now();
        // Zero is the end of the stream; an error other than the two above is treated as the same.
        if (count <= 0) {
            way.ended = true;
            // Not due before the last byte queued, or the close would overtake a trickle still
            // going out.
            way.pieces.push_back({std::max(now + hold, way.lastDue), {}, true});
            return;
        }
        if (towardsClient && m_options.tricklePauseMs > 0) {
            for (ssize_t i = 0; i < count; ++i) {
                // With a hold of 100 ms and a pause of 10, three bytes arriving together at 0 are
                // due at 100, 110 and 120. Bytes that arrive later join the end of that row.
                way.lastDue = std::max(now + hold, way.lastDue + pause);
                way.pieces.push_back({way.lastDue, std::string(1, buffer[i]), false});
            }
            return;
        }
        way.lastDue = std::max(now + hold, way.lastDue);
        way.pieces.push_back({way.lastDue, std::string(buffer, static_cast<std::size_t>(count)), false});
    };
    // Writes what is due; a close, once all before it is out.
    const auto pass = [](Way& way) {
        const Clock::time_point now = Clock::now();
        while (!way.pieces.empty() && way.pieces.front().due <= now) {
            Piece& piece = way.pieces.front();
            // Only the writing half is shut down, so the opposite way can still deliver its
            // answer.
            if (piece.closing) {
                ::shutdown(way.to, SHUT_WR);
                way.closed = true;
                way.pieces.clear();
                return;
            }
            const ssize_t sent = ::send(way.to, piece.bytes.data(), piece.bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent < 0 && errno != EAGAIN && errno != EINTR) {
                way.closed = true; // the other side is gone
                way.pieces.clear();
                return;
            }
            // The socket's buffer is full: the piece stays at the front and is tried again in a
            // later round.
            if (sent <= 0)
                return;
            // After a partial write the rest stays at the front, which keeps the bytes in order.
            piece.bytes.erase(0, static_cast<std::size_t>(sent));
            if (!piece.bytes.empty())
                return;
            way.pieces.pop_front();
        }
    };

    while (!m_stop) {
        std::vector<pollfd> polled{{m_listener, POLLIN, 0}};
        // A round waits 20 ms at most, which also bounds how long an idle thread takes to notice
        // m_stop.
        Clock::time_point next = Clock::now() + std::chrono::milliseconds(20);
        for (const auto& pair : pairs) {
            for (Way* way : {&pair->up, &pair->down}) {
                // An ended socket stays readable, so polling it further would make each poll
                // return at once.
                if (!way->ended)
                    polled.push_back({way->from, POLLIN, 0});
                if (!way->pieces.empty())
                    next = std::min(next, way->pieces.front().due);
            }
        }
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
        ::poll(polled.data(), polled.size(), static_cast<int>(std::clamp<long long>(wait, 0, 20)));

        if (polled[0].revents & POLLIN) {
            const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                SetNoDelay(client);
                const int server = ConnectTo(m_serverPort);
                if (server < 0) {
                    ::close(client);
                } else {
                    auto pair = std::make_unique<Pair>();
                    pair->up.from = pair->down.to = client;
                    pair->up.to = pair->down.from = server;
                    pairs.push_back(std::move(pair));
                }
            }
        }
        // Entry 0 is the listener. Sockets of existing pairs are closed only after this loop, so
        // the descriptors polled still belong to the same connections.
        for (std::size_t i = 1; i < polled.size(); ++i) {
            if (!(polled[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            for (const auto& pair : pairs) {
                if (pair->up.from == polled[i].fd && !pair->up.ended)
                    take(pair->up, false);
                else if (pair->down.from == polled[i].fd && !pair->down.ended)
                    take(pair->down, true);
            }
        }
        for (auto it = pairs.begin(); it != pairs.end();) {
            Pair& pair = **it;
            pass(pair.up);
            pass(pair.down);
            // Both ways use the same two sockets, so they are closed once, through `up`, and only
            // when neither way needs them any more.
            if (pair.up.closed && pair.down.closed) {
                ::close(pair.up.from);
                ::close(pair.up.to);
                it = pairs.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Connections still open at the stop are closed at once, and bytes still held are dropped.
    for (const auto& pair : pairs) {
        ::close(pair->up.from);
        ::close(pair->up.to);
    }
}
