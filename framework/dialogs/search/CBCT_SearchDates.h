#ifndef CORVANE_CBCT_SEARCHDATES_H
#define CORVANE_CBCT_SEARCHDATES_H
// The search's per-file tests (the shooting date) on worker threads: the
// caller queues each file's path, with the bytes it read of it or none (the
// folder walk queues each picture as it is found), and takes the answers in
// that same order, so a search gives what one thread gives. The test may read
// the file itself (the search's workers read each head): under Wine each
// open, first read and close waits for the wine server, and a few threads
// overlap those waits.
//
// Thread rules: Add, Find, Wait and the destructor are called by the one
// thread that owns the object (the search's); the test runs on the workers,
// one file per call, and must touch no shared state.
#include <windows.h>
#include <stdint.h>

#include <atomic>
#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

class CBCT_SearchDates {
public:
    // test answers whether the file at a path, of which the head was read,
    // is kept. threads below 1 mean DefaultThreads().
    typedef std::function<bool(const std::string& path, const std::vector<uint8_t>& head)> Test;
    CBCT_SearchDates(Test test, int threads);
    // Stops and joins the workers (each finishes the file in hand).
    ~CBCT_SearchDates();
    CBCT_SearchDates(const CBCT_SearchDates&) = delete;
    CBCT_SearchDates& operator=(const CBCT_SearchDates&) = delete;

    // Queues a path with what was read of the file; answers its number (0,
    // 1, ... in the order of the calls).
    int Add(const char* path, std::vector<uint8_t> head);
    // The number of a queued path (the first one queued under that exact
    // name), or -1.
    int Find(const char* path) const;
    // Waits for the answer of number n: 1 kept, 0 dropped; -1 when pump
    // (called every 20 ms while the answer is not there, on this thread)
    // answers false.
    int Wait(int n, const std::function<bool()>& pump);
    // Stops at once: no worker starts another file (the ones in hand are
    // finished); answers not given by then never come.
    void Stop();

    // The workers of a search: one, beside the walk's reads.
    static int DefaultThreads();

private:
    void Work();

    struct Item {
        std::string path;
        std::vector<uint8_t> head;  // handed to the worker that tests it
        int answer = -1;            // -1 until a worker has tested the file
    };
    const Test m_test;
    std::vector<std::thread> m_workers;
    std::unordered_map<std::string, int> m_numbers;  // the owner's thread only
    // Guards the items' answers, the queue's length, the next item, the
    // sleepers, the owner's wait and the stop. The system's slim lock and
    // condition variables: under Wine they wait without a call to the wine
    // server, which the runtime's mutex and condition variable make.
    SRWLOCK m_lock = SRWLOCK_INIT;
    CONDITION_VARIABLE m_work = CONDITION_VARIABLE_INIT;  // workers: a new item, or the stop
    CONDITION_VARIABLE m_done = CONDITION_VARIABLE_INIT;  // the owner: an answer
    std::deque<Item> m_items;                             // items never move once added
    size_t m_next = 0;                                    // the next item a worker takes
    int m_sleepers = 0;                                   // workers waiting for an item
    bool m_waiting = false;                               // the owner waits for an answer
    std::atomic<bool> m_stop{false};                      // set under the lock, read between files without it
};

#endif
