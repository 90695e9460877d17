#ifndef CORVANE_CBCT_SEARCHDATES_H
#define CORVANE_CBCT_SEARCHDATES_H
// The search's per-file tests (the shooting date) on worker threads: the
// caller queues paths in the order it finds them (the folder walk queues
// each picture as it is found) and takes the answers in that same order,
// so a search gives what one thread gives. Every file costs an open and a
// read, some 200 microseconds under Wine, most of it waiting on the
// system: the workers overlap those waits and the walk's.
//
// Thread rules: Add, Find, Wait and the destructor are called by the one
// thread that owns the object (the search's); the test runs on the workers,
// one file per call, and must touch no shared state.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

class CBCT_SearchDates {
public:
    // test answers whether the file at a path is kept. threads below 1
    // mean one per core (at most 8).
    CBCT_SearchDates(std::function<bool(const std::string& path)> test, int threads);
    // Stops and joins the workers (each finishes the file in hand).
    ~CBCT_SearchDates();
    CBCT_SearchDates(const CBCT_SearchDates&) = delete;
    CBCT_SearchDates& operator=(const CBCT_SearchDates&) = delete;

    // Queues a path; answers its number (0, 1, ... in the order of the calls).
    int Add(const char* path);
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

    // The workers of a search (one per core, 2 to 8).
    static int DefaultThreads();

private:
    void Work();

    struct Item {
        std::string path;
        int answer = -1;  // -1 until a worker has tested the file
    };
    const std::function<bool(const std::string&)> m_test;
    std::vector<std::thread> m_workers;
    std::unordered_map<std::string, int> m_numbers;  // the owner's thread only
    // Guards the items' answers, the queue's length, the next item and the stop.
    std::mutex m_lock;
    std::condition_variable m_work;  // workers: a new item, or the stop
    std::condition_variable m_done;  // the owner: an answer
    std::deque<Item> m_items;        // items never move once added
    size_t m_next = 0;               // the next item a worker takes
    bool m_stop = false;
};

#endif
