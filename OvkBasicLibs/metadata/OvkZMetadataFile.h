#ifndef OVKZMETADATAFILE_H
#define OVKZMETADATAFILE_H
// Folder-internal helpers of the metadata readers: reading a file by path
// through a read-ahead filter over its handle, and reading any stream
// through a read-ahead filter.
#include "OvkZStorageReadAhead.h"

// Opens the file for reading, hands read (a callable taking the
// OvkZStorage* and answering a code) a read-ahead filter over it, whose
// first piece is the file's head in one read, and closes the file. The
// open's code when the file cannot be opened (kOvkErrFileNotFound for a
// missing one), else read's answer.
template <class Read> OvkZResult OvkZReadThroughFile(const char* path, Read read)
{
    OvkZStorageReadFile file;
    OvkZResult result = file.Open(path);
    if (result != kOvkOk)
        return result;
    OvkZStorageReadAhead ahead(&file);
    return read(static_cast<OvkZStorage*>(&ahead));
}

// Hands read (a callable taking the OvkZStorage* and answering a code) a
// stream that answers from memory: a memory stream or a read-ahead filter as
// it is, any other stream through a read-ahead filter, whose position the
// stream takes over afterwards. The directory walks then cost one file read
// per 64 kB piece, not a seek and a read per value.
template <class Read> OvkZResult OvkZReadAheadOf(OvkZStorage* storage, Read read)
{
    const int kind = storage->GetKind();
    if (kind == kOvkStorageReadAhead || kind == kOvkStorageMemBrowse || kind == kOvkStorageMemory ||
        kind == kOvkStorageMemoryWrite)
        return read(storage);
    OvkZStorageReadAhead ahead(storage);
    const OvkZResult result = read(static_cast<OvkZStorage*>(&ahead));
    (void)ahead.SyncUnderlying();
    return result;
}

#endif
