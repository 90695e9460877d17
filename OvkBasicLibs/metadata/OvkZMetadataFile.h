#ifndef OVKZMETADATAFILE_H
#define OVKZMETADATAFILE_H
// Folder-internal helpers of the metadata readers: reading a file by path
// through a file stream, and reading any stream through a read-ahead filter.
#include "OvkZStorageReadAhead.h"

// Makes a file stream for the path, opens it for reading, hands it to read
// (a callable taking the OvkZStorage* and answering a code), closes it and
// lets it go. -1 when no stream can be made, the open's code when the file
// cannot be opened, else read's answer.
template <class Read> OvkZResult OvkZReadThroughFile(const char* path, Read read)
{
    OvkZStorageFile* file = OvkZStorageFile::OpenPath(path);
    if (!file)
        return -1;
    OvkZObjContents::AddRef(file);
    OvkZResult result = file->Open(kOvkFileRead);
    if (result == kOvkOk) {
        result = read(static_cast<OvkZStorage*>(file));
        (void)file->Close();
    }
    OvkZObjContents::ReleaseRef(file);
    return result;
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
