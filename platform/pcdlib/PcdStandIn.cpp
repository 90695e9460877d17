// Test stand-in for the Photo CD access library PcdLib32.dll. It opens
// "packs" of its own small layout (see README.md) and makes the pixels of
// every resolution from their coordinates, so that a test knows each one.
// Built twice: whole, and (PCD_STANDIN_NO_COUNT) without PCDgetCount.
#include "OvkBGCodecPcd.h"

#include <stdio.h>
#include <string.h>

namespace {
namespace pcd_stand_in {

// Serves pictures without decoding any: PCDopen turns a 20-byte header into an Image, later calls
// set its resolution, transform and callbacks, and PCDgetBlock computes pixels from those
// settings. The caller holds the Image as an opaque handle until PCDclose frees it. Resolution,
// transform and block requests are also noted in globals shared by all images, which the
// PcdStandIn functions report.
struct Image {
    unsigned int mask = 0;
    unsigned short count = 0;
    int rotation = 0;
    int resolution = 3;
    int transform = 0;
    PcdProgressFn progress = nullptr;
    void* progressUser = nullptr;
    PcdAbortFn abort = nullptr;
    void* abortUser = nullptr;
};

// Stays -1 until a transform is set, so a test can tell "not called" from a call with 0.
int g_lastTransform = -1;
int g_lastResolution = -1;
// Block requests of all images in call order; once 4096 are held, further ones are served but not
// noted.
int g_blockTops[4096];
int g_blockBottoms[4096];
int g_blockCount = 0;

int Width(const Image* image)
{
    // Each resolution step doubles both sides: 0 gives 96 x 64, 3 gives 768 x 512. Transform bit 4
    // swaps them, so Width and Height must test the same bit.
    const int w = 96 << image->resolution, h = 64 << image->resolution;
    return (image->transform & 4) ? h : w;
}

int Height(const Image* image)
{
    const int w = 96 << image->resolution, h = 64 << image->resolution;
    return (image->transform & 4) ? w : h;
}

}  // namespace pcd_stand_in
}  // namespace

extern "C" {

__declspec(dllexport) int PCDopen(const char* path, void** image)
{
    if (!path || !image)
        return 1;
    FILE* f = fopen(path, "rb");
    if (!f)
        return 2;
    unsigned char head[20] = {};
    const size_t n = fread(head, 1, sizeof head, f);
    fclose(f);
    // A short file is refused like a wrong signature, and *image is written only on success.
    if (n != sizeof head || memcmp(head, "PCDSTAND", 8) != 0)
        return 3;
    pcd_stand_in::Image* i = new pcd_stand_in::Image;
    // Header layout in native byte order: signature at 0, mask at 8, count at 12, two unread
    // bytes, rotation at 16.
    memcpy(&i->mask, head + 8, 4);
    memcpy(&i->count, head + 12, 2);
    memcpy(&i->rotation, head + 16, 4);
    *image = i;
    return 0;
}

__declspec(dllexport) int PCDclose(void* image)
{
    delete static_cast<pcd_stand_in::Image*>(image);
    return 0;
}

__declspec(dllexport) int PCDgetRotation(void* image, int* rotation)
{
    *rotation = static_cast<pcd_stand_in::Image*>(image)->rotation;
    return 0;
}

__declspec(dllexport) int PCDsetResolution(void* image, int resolution)
{
    using namespace pcd_stand_in;
    Image* i = static_cast<Image*>(image);
    // Bit n of the mask allows resolution n: mask 12 allows 2 and 3 only. A refused call leaves
    // the earlier resolution in place and is not noted.
    if (resolution < 0 || resolution > 6 || !(i->mask & (1u << resolution)))
        return 1;
    i->resolution = resolution;
    g_lastResolution = resolution;
    return 0;
}

__declspec(dllexport) int PCDsetTransform(void* image, int transform)
{
    using namespace pcd_stand_in;
    static_cast<Image*>(image)->transform = transform;
    g_lastTransform = transform;
    return 0;
}

// Three bytes a pixel, rounded up to a multiple of four: 5 pixels take 15 bytes and answer 16.
__declspec(dllexport) int PCDgetBytesPerRow(void*, int right, int* bytesPerRow)
{
    *bytesPerRow = (right * 3 + 3) & ~3;
    return 0;
}

// Pixel (x, row) with rows counted from the bottom of the picture.
__declspec(dllexport) int PCDgetBlock(void* image, const short* r, void* destination, int bytesPerRow)
{
    using namespace pcd_stand_in;
    Image* i = static_cast<Image*>(image);
    const int top = r[0], left = r[1], bottom = r[2], right = r[3];
    // The rectangle comes as top, left, bottom, right with bottom exclusive. Only full-width
    // strips inside the current size pass, so a transform that swaps the sides changes which right
    // edge is accepted.
    if (top < 0 || left != 0 || bottom <= top || right != Width(i) || bottom > Height(i))
        return 1;
    if (g_blockCount < 4096) {
        g_blockTops[g_blockCount] = top;
        g_blockBottoms[g_blockCount++] = bottom;
    }
    unsigned char* out = static_cast<unsigned char*>(destination);
    const int rows = bottom - top;
    for (int k = 0; k < rows; ++k) {
        // Row 0 is the bottom line: at height 512, top 0 and k 0 give fromTop 511.
        const int fromTop = Height(i) - 1 - (top + k);
        unsigned char* d = out + static_cast<size_t>(k) * bytesPerRow;
        for (int x = 0; x < right; ++x) {
            d[3 * x] = static_cast<unsigned char>(x + 40 * i->resolution);
            d[3 * x + 1] = static_cast<unsigned char>(fromTop);
            // Adding fromTop >> 8 tells apart rows 256 lines from each other, whose second byte is
            // equal. At resolution 3, x 10 and fromTop 300 give 130, 44 and 39.
            d[3 * x + 2] = static_cast<unsigned char>((x ^ fromTop) + (fromTop >> 8));
        }
        if (i->progress)
            i->progress(k + 1, rows, i->progressUser);
        // Asked after each finished row and its progress call; only the answer 1 stops, and the
        // rows written so far stay in the destination.
        if (i->abort && i->abort(i->abortUser) == 1)
            return kPcdAborted;
    }
    return 0;
}

__declspec(dllexport) int PCDloadImage(void)
{
    return 1;
}

__declspec(dllexport) int PCDsetProgress(void* image, PcdProgressFn progress, void* user)
{
    static_cast<pcd_stand_in::Image*>(image)->progress = progress;
    static_cast<pcd_stand_in::Image*>(image)->progressUser = user;
    return 0;
}

__declspec(dllexport) int PCDsetAbort(void* image, PcdAbortFn abort, void* user)
{
    static_cast<pcd_stand_in::Image*>(image)->abort = abort;
    static_cast<pcd_stand_in::Image*>(image)->abortUser = user;
    return 0;
}

__declspec(dllexport) int PCDreadImageInfo(void*, void* buffer)
{
    // The buffer must hold kPcdInfoBytes, as all of it is cleared first; the copy below brings no
    // terminator.
    memset(buffer, 0, kPcdInfoBytes);
    memcpy(buffer, "PCD stand-in", 12);
    return 0;
}

__declspec(dllexport) int PCDgetSize(void)
{
    return 1;
}

__declspec(dllexport) int PCDsetFormat(void)
{
    return 1;
}

#ifndef PCD_STANDIN_NO_COUNT
__declspec(dllexport) int PCDgetCount(void* image, unsigned int* mask, unsigned short* count)
{
    *mask = static_cast<pcd_stand_in::Image*>(image)->mask;
    *count = static_cast<pcd_stand_in::Image*>(image)->count;
    return 0;
}
#endif

__declspec(dllexport) int PCDreadInfoFile(void)
{
    return 1;
}

// What the last calls asked for, for tests.
__declspec(dllexport) int PcdStandInLastTransform(void)
{
    using namespace pcd_stand_in;
    return g_lastTransform;
}

__declspec(dllexport) int PcdStandInLastResolution(void)
{
    using namespace pcd_stand_in;
    return g_lastResolution;
}

// Copies the block rectangles asked for since the last call and forgets them.
__declspec(dllexport) int PcdStandInBlocks(int* tops, int* bottoms, int capacity)
{
    using namespace pcd_stand_in;
    const int n = g_blockCount < capacity ? g_blockCount : capacity;
    memcpy(tops, g_blockTops, sizeof(int) * static_cast<size_t>(n));
    memcpy(bottoms, g_blockBottoms, sizeof(int) * static_cast<size_t>(n));
    // The whole list is dropped even when capacity was smaller: with 5 noted and capacity 3, the
    // last 2 are not reported later.
    g_blockCount = 0;
    return n;
}
}
