#ifndef OVKZSTORAGEHEAD_H
#define OVKZSTORAGEHEAD_H
// Folder-internal: the head of the file read last, kept once per process for
// the file stream of the header parsers (OvkZStorageReadFile), so that the
// readers that follow one another over the same picture (the library's read,
// the property pane's values, the Exif list, each in its own module) open the
// file once between them. The entry is the process's own memory, reached by
// every module through the one module that owns it. An entry belongs to a
// full path and the file's state (size, creation, last-write and change
// times) and answers only while the file is in that state; a file whose
// times lie within the last two seconds is not kept at all, so that a
// rewrite within one tick of the file system's clock cannot leave its old
// bytes behind. Every call may be made from any thread; a call that cannot
// have the entry at once does without it (Find and Copy answer false, Keep
// keeps nothing), and its stream reads its file.
#include "OvkZStorageReadAhead.h"

namespace OvkZStorageHead {

// The full path of path (the current folder applied) into out; false when
// the path has none or needs more than out holds.
bool FullPath(const char* path, char (&out)[kOvkStorageFullPathBytes]);

// True when the kept head is the file's at full path and the file is still
// in the state it was kept in (one attribute query of the file, no open):
// then *state is that state and *generation names the entry for Copy.
bool Find(const char* full, OvkZStorageFileState* state, unsigned* generation);

// The state of an open file (a HANDLE) of the size given; false when its
// times cannot be asked.
bool StateOf(void* file, long long size, OvkZStorageFileState* state);

// The state of the file at full path, asked without opening it; false when
// it cannot be asked or the path names a folder.
bool StateByPath(const char* full, OvkZStorageFileState* state);

// Whether a file in this state may be kept (its times are two seconds old).
bool MayKeep(const OvkZStorageFileState& state);

// Copies count bytes at position of the entry generation into data; false
// when another file's head has taken its place or the entry lacks any of
// those bytes.
bool Copy(unsigned generation, int position, int count, void* data);

// Test seam: takes the entry's lock (held) or lets it go, as a thread that
// stalls while it holds the lock would; the readers then do without the
// entry.
void HoldLockForTest(bool held);

// Keeps count bytes read at position of the file at full path in state: a
// read at 0 starts a new entry, whose name lands in *generation; a later
// read extends the entry *generation when it starts inside it. Bytes beyond
// the entry's capacity are not kept.
void Keep(const char* full, const OvkZStorageFileState& state, int position, const void* data, int count,
          unsigned* generation);

}  // namespace OvkZStorageHead

#endif
