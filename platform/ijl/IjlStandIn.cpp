// Test stand-in for the Intel JPEG library ijl11.dll: the three entries the
// codec library binds (ijlInit, ijlFree, ijlRead), decoding through libjpeg.
// Built twice: the whole library, and (IJL_STANDIN_NO_READ) one that lacks
// ijlRead. It keeps the top row of every region it was asked to decode so
// that a test can see the decoder's bands (ijlStandInBandTops).
#include "OvkBGCodecIntel.h"

#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

#include <jpeglib.h>

namespace {
namespace ijl_stand_in {

struct ErrorExit {
    jpeg_error_mgr manager;
    jmp_buf jump;
};

void OnError(j_common_ptr info)
{
    longjmp(reinterpret_cast<ErrorExit*>(info->err)->jump, 1);
}

void OnMessage(j_common_ptr) { }

int g_bandTops[256];
int g_bandCount = 0;

// The JPEG bytes of the record's source: its memory block, or its file read
// whole.
bool SourceBytes(const OvkBGIjlProperties* p, std::vector<unsigned char>* file, const unsigned char** bytes,
                 unsigned long* size)
{
    if (p->jpegBytes) {
        *bytes = static_cast<const unsigned char*>(p->jpegBytes);
        *size = static_cast<unsigned long>(p->jpegSizeBytes);
        return p->jpegSizeBytes > 0;
    }
    if (!p->jpegFile)
        return false;
    FILE* f = fopen(p->jpegFile, "rb");
    if (!f)
        return false;
    unsigned char block[65536];
    size_t n;
    while ((n = fread(block, 1, sizeof block, f)) > 0)
        file->insert(file->end(), block, block + n);
    fclose(f);
    *bytes = file->data();
    *size = static_cast<unsigned long>(file->size());
    return !file->empty();
}

// Parameters (region false) or the rows of the region into the DIB (unused
// in the variant built without ijlRead).
[[maybe_unused]] int Decode(OvkBGIjlProperties* p, bool region)
{
    std::vector<unsigned char> file;
    const unsigned char* bytes = nullptr;
    unsigned long size = 0;
    if (!SourceBytes(p, &file, &bytes, &size))
        return -1;
    jpeg_decompress_struct info;
    ErrorExit error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = OnError;
    error.manager.output_message = OnMessage;
    std::vector<unsigned char> row;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return -1;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, const_cast<unsigned char*>(bytes), size);
    jpeg_read_header(&info, TRUE);
    if (!region) {
        p->jpegWidth = static_cast<int>(info.image_width);
        p->jpegHeight = static_cast<int>(info.image_height);
        jpeg_destroy_decompress(&info);
        return 0;
    }
    if (g_bandCount < 256)
        g_bandTops[g_bandCount++] = p->roiTop;
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    row.resize(static_cast<size_t>(info.output_width) * 3);
    const int stride = p->dibWidth * 3 + p->dibPadBytes;
    unsigned char* out = static_cast<unsigned char*>(p->dibBytes);
    for (int y = 0; y < static_cast<int>(info.output_height) && y < p->roiBottom; ++y) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&info, rows, 1);
        const int band = y - p->roiTop;
        if (band < 0 || band >= p->dibHeight)
            continue;
        unsigned char* d = out + static_cast<size_t>(band) * stride;
        for (int x = 0; x < p->dibWidth && x < static_cast<int>(info.output_width); ++x) {
            d[3 * x] = row[3 * x + 2];
            d[3 * x + 1] = row[3 * x + 1];
            d[3 * x + 2] = row[3 * x];
        }
    }
    jpeg_abort_decompress(&info);
    jpeg_destroy_decompress(&info);
    return 0;
}

}  // namespace ijl_stand_in
}  // namespace

extern "C" {

__declspec(dllexport) int ijlInit(OvkBGIjlProperties* p)
{
    return p ? 0 : -1;
}

__declspec(dllexport) int ijlFree(OvkBGIjlProperties* p)
{
    return p ? 0 : -1;
}

#ifndef IJL_STANDIN_NO_READ
__declspec(dllexport) int ijlRead(OvkBGIjlProperties* p, int mode)
{
    using namespace ijl_stand_in;
    if (!p)
        return -1;
    switch (mode) {
    case kOvkBGIjlFileParams:
    case kOvkBGIjlBufferParams:
        return Decode(p, false);
    case kOvkBGIjlFileRegion:
    case kOvkBGIjlBufferRegion:
        return Decode(p, true);
    default:
        return -1;
    }
}
#endif

// Copies the region tops asked for since the last call (at most capacity)
// and forgets them; answers how many were copied.
__declspec(dllexport) int ijlStandInBandTops(int* tops, int capacity)
{
    using namespace ijl_stand_in;
    int n = g_bandCount < capacity ? g_bandCount : capacity;
    if (tops)
        memcpy(tops, g_bandTops, sizeof(int) * static_cast<size_t>(n));
    g_bandCount = 0;
    return n;
}
}
