#ifndef OVKZTEMPFILE_H
#define OVKZTEMPFILE_H
// The new file that a writer fills before it takes the place of its target,
// so that a failed write never leaves a half-written file where a good one
// was.
#include <windows.h>

// Room for the name OvkZCreateTempBeside answers.
enum { kOvkTempPathSize = MAX_PATH + 16 };

// A new empty file in the target's folder (the current folder for a bare
// name), so that it can take the target's place in one step, opened with the
// access and sharing given (never sharing its deletion) and its name in
// temp. The name is fixed for the target: "ovk", the CRC-32 of the target's
// file name in eight hex digits, ".tmp"; it is made exclusively, and one
// left there by a write that never ended (a kill) is removed first. While
// another write of the same file holds that name, the file gets a name of
// its own from GetTempFileNameA (prefix "ovk"). INVALID_HANDLE_VALUE, and no
// file left, when the folder name is too long or the file cannot be made or
// opened.
HANDLE OvkZCreateTempBeside(const char* target, DWORD access, DWORD share, char (&temp)[kOvkTempPathSize]);

// Flushes a file made by OvkZCreateTempBeside, moves it into the target's
// place through its handle and closes it. When written is false, or flushing
// or the move fails, the new file is deleted and the target stays as it was.
// True when the target now holds the new file.
bool OvkZReplaceWithTemp(HANDLE file, const char* temp, const char* target, bool written);

// A file being written beside its target, from Begin until Finish or
// Abandon: its handle and both names. A replacement dropped without Finish
// is abandoned, so the target stays as it was.
class OvkZReplacement {
public:
    OvkZReplacement() = default;
    ~OvkZReplacement() { Abandon(); }
    OvkZReplacement(const OvkZReplacement&) = delete;
    OvkZReplacement& operator=(const OvkZReplacement&) = delete;

    // Makes the new file (OvkZCreateTempBeside) and answers its handle, which
    // stays the replacement's; INVALID_HANDLE_VALUE, and nothing left behind,
    // when it cannot be made. An earlier replacement is abandoned first.
    HANDLE Begin(const char* target, DWORD access, DWORD share);
    bool IsActive() const { return m_file != INVALID_HANDLE_VALUE; }
    // Puts the new file in the target's place when written is true
    // (OvkZReplaceWithTemp), else deletes it; the replacement ends either
    // way. True when the target now holds the new file.
    bool Finish(bool written);
    // Closes and deletes the new file; the target stays as it was.
    void Abandon();

private:
    void Forget();

    HANDLE m_file = INVALID_HANDLE_VALUE;
    char* m_temp = nullptr;    // owned
    char* m_target = nullptr;  // owned
};

#endif
