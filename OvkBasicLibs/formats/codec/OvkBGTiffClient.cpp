// libtiff's client procedures over a codec file interface.
#include "OvkBGTiffClientLocal.h"

#include "OvkBGCodec.h"
#include "OvkBGFio.h"

#include <stdarg.h>
#include <stdio.h>

namespace {
namespace ovkbg_tiff_client {

OvkBGTiffClient* ClientOf(thandle_t handle)
{
    return static_cast<OvkBGTiffClient*>(handle);
}

// Counts of the interface are 32-bit: large transfers go in parts.
const tmsize_t kMostPerCall = 0x40000000;

tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t size)
{
    OvkBGFioBase* file = ClientOf(handle)->file;
    unsigned char* to = static_cast<unsigned char*>(buffer);
    tmsize_t done = 0;
    while (done < size) {
        const tmsize_t n = size - done < kMostPerCall ? size - done : kMostPerCall;
        const unsigned int got = file->Read(to + done, static_cast<unsigned int>(n), nullptr);
        done += got;
        if (got < n)
            break;
    }
    return done;
}

tmsize_t WriteProc(thandle_t handle, void* buffer, tmsize_t size)
{
    OvkBGTiffClient* client = ClientOf(handle);
    if (!client->writable)
        return 0;
    const unsigned char* from = static_cast<const unsigned char*>(buffer);
    tmsize_t done = 0;
    while (done < size) {
        const tmsize_t n = size - done < kMostPerCall ? size - done : kMostPerCall;
        const unsigned int put = client->file->Write(from + done, static_cast<unsigned int>(n));
        done += put;
        if (put < n)
            break;
    }
    return done;
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence)
{
    if (offset == static_cast<toff_t>(-1))
        return static_cast<toff_t>(-1);
    const int origin = whence == SEEK_CUR ? kOvkBGFioCurrent : whence == SEEK_END ? kOvkBGFioEnd : kOvkBGFioStart;
    // The interface takes 32-bit offsets; libtiff passes negative ones as
    // their two's complement.
    const long long signedOffset = static_cast<long long>(offset);
    if (signedOffset > 0x7FFFFFFF || signedOffset < -0x7FFFFFFFLL)
        return static_cast<toff_t>(-1);
    OvkBGFioBase* file = ClientOf(handle)->file;
    if (file->Seek(static_cast<int>(signedOffset), origin) != 0)
        return static_cast<toff_t>(-1);
    return file->Tell();
}

int CloseProc(thandle_t)
{
    return 0;  // the file interface stays open
}

toff_t SizeProc(thandle_t handle)
{
    return ClientOf(handle)->file->GetSize();
}

// A source held in memory is handed to libtiff as its mapped contents, as
// libtiff's own open maps a file: besides sparing a copy, libtiff's
// unmapped path refuses an uncompressed tile whose size is not a multiple
// of 1024 bytes (16 x 16 RGB, say) as a "tile byte count" mismatch.
int MapProc(thandle_t handle, void** base, toff_t* size)
{
    OvkBGTiffClient* client = ClientOf(handle);
    OvkBGFioBase* file = client->file;
    const OvkBGFioMemMap* mapped = dynamic_cast<const OvkBGFioMemMap*>(file);
    if (client->writable || !(file->IsMemory() || (mapped != nullptr && mapped->IsMapped())))
        return 0;
    const unsigned int whole = file->GetSize();
    const unsigned int at = file->Tell();
    const void* data = nullptr;
    const unsigned int got = whole > 0 && file->Seek(0, kOvkBGFioStart) == 0 ? file->Read(nullptr, whole, &data) : 0;
    file->Seek(static_cast<int>(at), kOvkBGFioStart);
    if (got != whole || data == nullptr)
        return 0;
    *base = const_cast<void*>(data);
    *size = whole;
    return 1;
}

void UnmapProc(thandle_t, void*, toff_t) { }

int ErrorProc(TIFF*, void* user, const char*, const char*, va_list)
{
    if (user)
        static_cast<OvkBGTiffClient*>(user)->failed = true;
    return 1;  // handled: nothing is shown
}

int WarningProc(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

}  // namespace ovkbg_tiff_client
}  // namespace

TIFF* OvkBGTiffClientOpen(const char* name, const char* mode, OvkBGTiffClient* client)
{
    using namespace ovkbg_tiff_client;
    if (!client || !client->file)
        return nullptr;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, ErrorProc, client);
    TIFFOpenOptionsSetWarningHandlerExtR(options, WarningProc, client);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(kOvkBGMaxImageBytes));
    TIFF* tiff = TIFFClientOpenExt(name ? name : "", mode, client, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc,
                                   MapProc, UnmapProc, options);
    TIFFOpenOptionsFree(options);
    return tiff;
}
