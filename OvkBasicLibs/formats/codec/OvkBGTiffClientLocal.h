#ifndef OVKBGTIFFCLIENTLOCAL_H
#define OVKBGTIFFCLIENTLOCAL_H
// Folder-internal: libtiff opened on a codec file interface through client
// procedures, so libtiff never touches the file system itself.

#include <tiffio.h>

class OvkBGFioBase;

// The client handle libtiff is given: the file interface and what libtiff
// reported through its error handler.
struct OvkBGTiffClient {
    OvkBGFioBase* file = nullptr;  // not owned
    bool writable = false;         // the write procedure writes (encoders)
    bool failed = false;           // libtiff reported an error
};

// TIFFClientOpen over client->file with mode "r" or "w". libtiff's errors
// and warnings stay quiet (errors set client->failed) and no allocation of
// libtiff's may exceed kOvkBGMaxImageBytes. The client must outlive the
// handle. Null when libtiff refuses.
TIFF* OvkBGTiffClientOpen(const char* name, const char* mode, OvkBGTiffClient* client);

#endif
