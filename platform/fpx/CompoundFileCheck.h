#ifndef COMPOUNDFILECHECK_H
#define COMPOUNDFILECHECK_H
// Checks the structure of a compound file before ole32 is given it. ole32
// follows sector chains and the directory's sibling and child links as the
// file states them, without noticing a loop: a damaged file can make it
// spin for ever. The check walks every chain and every reachable directory
// entry once, with a record of what it has visited, and refuses a file on
// the first sector or entry reached twice or out of range.

// True when the file at path (multi-byte name) is a compound file whose
// sector allocation tables, directory, mini stream and every stream reached
// from the root are finite, in range and not shared.
bool CompoundFileIsSound(const char* path);

// The same over a file's bytes in memory.
bool CompoundBytesAreSound(const unsigned char* bytes, unsigned long long size);

#endif
