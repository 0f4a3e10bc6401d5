#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>

namespace backup {

// Items handed from one thread to another, at most `most` of them waiting: the giving thread waits
// for room, the taking one for an item. Once stopped, what waits is let go and nothing more is taken
// in, so that a giver never waits for a taker that is gone.
template <typename T> class Handover {
public:
    explicit Handover(size_t most) : m_most(most) {}
    Handover(const Handover &) = delete;
    Handover &operator=(const Handover &) = delete;

    // False (the item left with the caller) once stopped.
    bool give(T &item)
    {
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] { return m_items.size() < m_most || m_stopped; });
            if (m_stopped)
                return false;
            m_items.push_back(std::move(item));
        }
        m_changed.notify_all();
        return true;
    }
    T take()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return !m_items.empty(); });
        T item = std::move(m_items.front());
        m_items.pop_front();
        lock.unlock();
        m_changed.notify_all();
        return item;
    }
    void stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopped = true;
            m_items.clear();
        }
        m_changed.notify_all();
    }
    bool stopped()
    {
        std::lock_guard lock(m_mutex);
        return m_stopped;
    }

private:
    const size_t m_most;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<T> m_items;
    bool m_stopped = false;
};

} // namespace backup
