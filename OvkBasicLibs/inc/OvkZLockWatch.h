#ifndef OVKZLOCKWATCH_H
#define OVKZLOCKWATCH_H
// Timing of the spin locks (OvkZSemaphore's lock bytes) that threads meet.

#include <stdint.h>

// Timing of chosen lock bytes, to find where threads wait for each other:
// per watched byte the acquisitions, the ones that had to wait, the summed
// and longest wait and hold. Off until a byte is watched (then every lock
// and unlock of any byte costs a look-up in the short table). The figures of
// a byte are written by its holder only.
struct OvkZLockTimes {
    const char* name = nullptr;  // not owned
    uint64_t locks = 0;
    uint64_t waited = 0;  // acquisitions that found the byte held
    double waitSeconds = 0;
    double longestWait = 0;
    double holdSeconds = 0;
    double longestHold = 0;
};

class OvkZLockWatch {
public:
    enum { kMaxWatched = 8 };
    // Starts timing the byte under a name (a literal, or text that outlives
    // the watch); false when the table is full or the byte is watched.
    // Watch and Clear run while no other thread takes a watched byte.
    static bool Watch(char* byte, const char* name);
    // Stops timing every byte.
    static void Clear();
    // The figures of the watched bytes, in the order watched: the count
    // written (at most count).
    static int GetTimes(OvkZLockTimes* times, int count);
    // Sets every watched byte's figures back to zero.
    static void Reset();
};

#endif
