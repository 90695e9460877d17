#include "CBCT_SearchDates.h"

#include <algorithm>
#include <chrono>

CBCT_SearchDates::CBCT_SearchDates(std::function<bool(const std::string& path)> test, int threads)
    : m_test(std::move(test))
{
    if (threads < 1)
        threads = DefaultThreads();
    for (int t = 0; t < threads; ++t)
        m_workers.emplace_back([this] { Work(); });
}

CBCT_SearchDates::~CBCT_SearchDates()
{
    Stop();
    for (std::thread& worker : m_workers)
        worker.join();
}

void CBCT_SearchDates::Stop()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stop = true;
    }
    m_work.notify_all();
}

int CBCT_SearchDates::DefaultThreads()
{
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::max(2, std::min(cores, 8));
}

int CBCT_SearchDates::Add(const char* path)
{
    int n = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        n = static_cast<int>(m_items.size());
        m_items.emplace_back();
        m_items.back().path = path;
    }
    m_numbers.emplace(path, n);  // keeps the first number of a name
    m_work.notify_one();
    return n;
}

int CBCT_SearchDates::Find(const char* path) const
{
    const auto found = m_numbers.find(path);
    return found != m_numbers.end() ? found->second : -1;
}

int CBCT_SearchDates::Wait(int n, const std::function<bool()>& pump)
{
    std::unique_lock<std::mutex> guard(m_lock);
    if (n < 0 || static_cast<size_t>(n) >= m_items.size())
        return -1;
    const Item& item = m_items[static_cast<size_t>(n)];
    while (item.answer < 0) {
        if (m_done.wait_for(guard, std::chrono::milliseconds(20), [&] { return item.answer >= 0; }))
            break;
        guard.unlock();
        const bool go = pump();
        guard.lock();
        if (!go)
            return -1;
    }
    return item.answer;
}

void CBCT_SearchDates::Work()
{
    for (;;) {
        size_t k = 0;
        std::string path;
        {
            std::unique_lock<std::mutex> guard(m_lock);
            m_work.wait(guard, [&] { return m_stop || m_next < m_items.size(); });
            if (m_stop)
                return;
            k = m_next++;
            path = m_items[k].path;  // copied here: the queue grows meanwhile
        }
        int answer = 0;
        try {
            answer = m_test(path) ? 1 : 0;
        } catch (...) {
            answer = 0;  // nothing unwinds out of a worker: the file is dropped
        }
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_items[k].answer = answer;
        }
        m_done.notify_all();
    }
}
