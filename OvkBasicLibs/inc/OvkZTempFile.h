#ifndef OVKZTEMPFILE_H
#define OVKZTEMPFILE_H
// The new file that a writer fills before it takes the place of its target,
// so that a failed write never leaves a half-written file where a good one
// was.
#include <windows.h>

// Room for the name OvkZCreateTempBeside answers.
enum { kOvkTempPathSize = MAX_PATH + 16 };

// A new empty file in the target's folder ("." for a bare name), so that
// MoveFileExA can put it in the target's place in one step, named by
// GetTempFileNameA with the prefix "ovk" into temp and opened with the access
// and sharing given. INVALID_HANDLE_VALUE, and no file left, when the folder
// name is too long or the file cannot be made or opened.
HANDLE OvkZCreateTempBeside(const char* target, DWORD access, DWORD share, char (&temp)[kOvkTempPathSize]);

// Flushes and closes a file made by OvkZCreateTempBeside and moves it into
// the target's place. When written is false, or flushing, closing or the
// move fails, the new file is deleted and the target stays as it was. True
// when the target now holds the new file.
bool OvkZReplaceWithTemp(HANDLE file, const char* temp, const char* target, bool written);

#endif
