#ifndef OVKZMETADATAFILE_H
#define OVKZMETADATAFILE_H
// Folder-internal helper of the metadata readers: reading a file by path
// through a file stream.
#include "OvkZStorage.h"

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

#endif
