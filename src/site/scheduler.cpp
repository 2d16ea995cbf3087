#include <site/scheduler.h>

#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>

namespace Site {
namespace {

// The most threads a run starts, whatever it is allowed: enough for any site, few enough for the
// system's limits of threads and open files.
constexpr std::size_t ThreadLimit = 256;

class Queue
{
public:
    explicit Queue(const std::vector<std::string>& keys)
        : m_keys(keys)
        , m_started(keys.size(), false)
    {
    }

    // The next job whose key is free, waiting while every job left waits for a key; none when all have
    // started, and the thread that asked is done.
    bool Next(std::size_t& job)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            bool left = false;
            for (std::size_t i = m_first; i < m_keys.size(); ++i) {
                if (m_started[i])
                    continue;
                left = true;
                if (m_busy.count(m_keys[i]))
                    continue;
                m_started[i] = true;
                m_busy.insert(m_keys[i]);
                while (m_first < m_keys.size() && m_started[m_first])
                    ++m_first;
                job = i;
                return true;
            }
            if (!left) {
                ++m_done;
                m_changed.notify_all(); // under the lock: once AwaitDone sees it, this thread is past the queue
                return false;
            }
            m_changed.wait(lock);
        }
    }

    // Waits until `threads` threads are done. QThread::wait() orders the end of a thread with what
    // follows it by means a race detector cannot see (Qt's own lock); this wait orders them plainly.
    void AwaitDone(std::size_t threads)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_done >= threads; });
    }

    void Done(std::size_t job)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_busy.erase(m_keys[job]);
        }
        m_changed.notify_all();
    }

private:
    const std::vector<std::string>& m_keys;
    std::vector<bool> m_started;
    std::size_t m_first = 0; // every job before it has started
    std::set<std::string> m_busy;
    std::size_t m_done = 0; // threads that found no job left
    std::mutex m_mutex;
    std::condition_variable m_changed;
};

} // namespace

void RunScheduled(const std::vector<std::string>& keys, std::size_t parallel, const std::function<void(std::size_t)>& job)
{
    const std::size_t distinct = std::set<std::string>(keys.begin(), keys.end()).size();
    const std::size_t threads = std::min({parallel == 0 ? distinct : parallel, distinct, ThreadLimit});
    Queue queue(keys);
    auto work = [&] {
        std::size_t i = 0;
        while (queue.Next(i)) {
            job(i);
            queue.Done(i);
        }
    };
    // Qt's threads, not the standard library's: a serial library of Qt's wants to know the thread it runs on.
    std::vector<std::unique_ptr<QThread>> workers;
    for (std::size_t t = 1; t < threads; ++t) {
        std::unique_ptr<QThread> worker(QThread::create(work));
        worker->start();
        workers.push_back(std::move(worker));
    }
    work(); // this thread is one of them
    queue.AwaitDone(std::max<std::size_t>(threads, 1));
    for (const auto& worker : workers)
        worker->wait();
}

} // namespace Site
