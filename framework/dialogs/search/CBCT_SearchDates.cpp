#include "CBCT_SearchDates.h"

#include <algorithm>

#include "Win32Locks.h"

namespace {
namespace cbct_search_dates {

// Files a worker takes at a time, and the unclaimed files that wake a
// sleeping worker (the owner wakes them for fewer when it waits).
const size_t kBatch = 4;

using Locked = win32::ExclusiveLock;

}  // namespace cbct_search_dates
}  // namespace

CBCT_SearchDates::CBCT_SearchDates(Test test, int threads) : m_test(std::move(test))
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
        cbct_search_dates::Locked guard(&m_lock);
        m_stop = true;
    }
    WakeAllConditionVariable(&m_work);
}

int CBCT_SearchDates::DefaultThreads()
{
    // One worker beside the walk. Under Wine the parse does not spread: 2,000
    // parses of one head took 0.06 s on one thread and 0.18 s on eight at
    // once (the allocations and the date texts of every parse contend), and
    // eight workers slowed the walk's own opens with them: the 2,000-picture
    // search took 0.89 s with eight workers, 0.66 s with one (medians of 11,
    // alternately, load 8-10).
    return 1;
}

int CBCT_SearchDates::Add(const char* path, std::vector<uint8_t> head)
{
    using namespace cbct_search_dates;
    int n = 0;
    bool wake = false;
    {
        Locked guard(&m_lock);
        n = static_cast<int>(m_items.size());
        m_items.emplace_back();
        m_items.back().path = path;
        m_items.back().head = std::move(head);
        wake = m_sleepers > 0 && m_items.size() - m_next >= kBatch;
    }
    m_numbers.emplace(path, n);  // keeps the first number of a name
    if (wake)
        WakeConditionVariable(&m_work);
    return n;
}

int CBCT_SearchDates::Find(const char* path) const
{
    const auto found = m_numbers.find(path);
    return found != m_numbers.end() ? found->second : -1;
}

int CBCT_SearchDates::Wait(int n, const std::function<bool()>& pump)
{
    cbct_search_dates::Locked guard(&m_lock);
    if (n < 0 || static_cast<size_t>(n) >= m_items.size())
        return -1;
    const Item& item = m_items[static_cast<size_t>(n)];
    while (item.answer < 0) {
        // The pump runs every 20 ms of waiting, with the lock let go.
        const ULONGLONG until = GetTickCount64() + 20;
        for (ULONGLONG now = GetTickCount64(); item.answer < 0 && now < until; now = GetTickCount64()) {
            if (m_sleepers > 0 && m_next < m_items.size())
                WakeAllConditionVariable(&m_work);  // the files queued since the last wake
            m_waiting = true;
            SleepConditionVariableSRW(&m_done, &m_lock, static_cast<DWORD>(until - now), 0);
            m_waiting = false;
        }
        if (item.answer >= 0)
            break;
        ReleaseSRWLockExclusive(&m_lock);
        const bool go = pump();
        AcquireSRWLockExclusive(&m_lock);
        if (!go)
            return -1;
    }
    return item.answer;
}

void CBCT_SearchDates::Work()
{
    using namespace cbct_search_dates;
    // Every wake-up that has to block costs a switch of threads, dear on a
    // busy machine: a worker takes a few files at a time, is woken only when
    // it sleeps and a few files wait, and wakes the owner only when the owner
    // waits.
    for (;;) {
        size_t first = 0, count = 0;
        // The paths are looked at in place (an item never moves once added
        // and its path never changes; the lock guards the queue's own map).
        const std::string* paths[kBatch];
        std::vector<uint8_t> heads[kBatch];
        {
            Locked guard(&m_lock);
            while (!m_stop && m_next >= m_items.size()) {
                ++m_sleepers;
                SleepConditionVariableSRW(&m_work, &m_lock, INFINITE, 0);
                --m_sleepers;
            }
            if (m_stop)
                return;
            first = m_next;
            count = std::min(kBatch, m_items.size() - m_next);
            m_next += count;
            for (size_t i = 0; i < count; ++i) {
                // Taken here: the queue grows meanwhile.
                paths[i] = &m_items[first + i].path;
                heads[i] = std::move(m_items[first + i].head);
            }
        }
        int answers[kBatch];
        for (size_t i = 0; i < count; ++i) {
            if (m_stop)
                return;  // the files not tested yet are never answered
            try {
                answers[i] = m_test(*paths[i], heads[i]) ? 1 : 0;
                heads[i] = std::vector<uint8_t>();
            } catch (...) {
                answers[i] = 0;  // nothing unwinds out of a worker: the file is dropped
            }
        }
        bool wake = false;
        {
            Locked guard(&m_lock);
            for (size_t i = 0; i < count; ++i)
                m_items[first + i].answer = answers[i];
            wake = m_waiting;
        }
        if (wake)
            WakeAllConditionVariable(&m_done);
    }
}
