#ifndef CORVANE_AREATESTSUPPORT_H
#define CORVANE_AREATESTSUPPORT_H
// Helpers shared by the area-operation tests: pictures in memory delivered
// row by row through a pull callback, and runs of a zoom over them.
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OvkFZoom.h"

namespace area_test {

// A picture of width x height pixels of bits per pixel, rows without gaps.
struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bits = 24;
    std::vector<uint8_t> pixels;
    int32_t next = 0;   // next row the pull delivers
    int32_t pulls = 0;  // rows delivered or skipped through the pull

    Picture() { }
    Picture(int32_t w, int32_t h, int32_t b) : width(w), height(h), bits(b), pixels(RowBytes() * h) { }
    size_t RowBytes() const { return static_cast<size_t>(width) * (bits / 8); }
    int Channels() const { return bits == 8 || bits == 16 ? 1 : bits == 24 || bits == 48 ? 3 : 4; }
    bool Wide() const { return bits == 16 || bits == 48 || bits == 64; }
    // Sample c of pixel (x, y), either width.
    int32_t At(int32_t x, int32_t y, int c) const
    {
        const size_t i = (static_cast<size_t>(y) * width + x) * Channels() + c;
        if (!Wide())
            return pixels[i];
        uint16_t v;
        memcpy(&v, &pixels[2 * i], 2);
        return v;
    }
    void Set(int32_t x, int32_t y, int c, int32_t v)
    {
        const size_t i = (static_cast<size_t>(y) * width + x) * Channels() + c;
        if (!Wide()) {
            pixels[i] = static_cast<uint8_t>(v);
        } else {
            const uint16_t w = static_cast<uint16_t>(v);
            memcpy(&pixels[2 * i], &w, 2);
        }
    }
    OvkFImageDescription Description() const
    {
        OvkFImageDescription d;
        d.Init();
        d.width = d.imageWidth = width;
        d.height = d.imageHeight = height;
        d.bitsPerPixel = bits;
        return d;
    }
};

// Pull callback over a Picture (the context); -1 past the last row.
inline OvkZResult PullRow(void* context, void* row)
{
    Picture* p = static_cast<Picture*>(context);
    if (p->next >= p->height)
        return -1;
    if (row != nullptr)
        memcpy(row, &p->pixels[p->RowBytes() * p->next], p->RowBytes());
    ++p->next;
    ++p->pulls;
    return 0;
}

inline int32_t SkipRows(void* context, int32_t count)
{
    Picture* p = static_cast<Picture*>(context);
    const int32_t n = count < p->height - p->next ? count : p->height - p->next;
    p->next += n;
    return n;
}

inline OvkZResult ResetRows(void* context)
{
    static_cast<Picture*>(context)->next = 0;
    return 0;
}

// Pseudo-random samples (fixed seed) within the depth's range (0 .. 4087 for
// 16-bit samples); smooth > 0 makes gentle gradients with that much noise.
inline void Fill(Picture* p, uint32_t seed, int smooth = 0)
{
    uint32_t h = seed * 2654435761u + 12345u;
    const int top = p->Wide() ? 4087 : 255;
    for (int32_t y = 0; y < p->height; ++y)
        for (int32_t x = 0; x < p->width; ++x)
            for (int c = 0; c < p->Channels(); ++c) {
                h = h * 1664525u + 1013904223u;
                int32_t v;
                if (smooth > 0) {
                    v = (x * (c + 2) * 3 + y * (5 - c) * 2) % (2 * top) - top / 2 +
                        static_cast<int32_t>(h >> 24) % smooth;
                    v = v < 0 ? -v : v;
                    v = v > top ? 2 * top - v : v;
                    v = v < 0 ? 0 : v > top ? top : v;
                } else {
                    v = static_cast<int32_t>((h >> 8) % static_cast<uint32_t>(top + 1));
                }
                p->Set(x, y, c, v);
            }
}

// A request with the defaults and the given target.
inline OvkFAreaParamBlock Request(int32_t width, int32_t height, int32_t mode = 0, int32_t bits = -1)
{
    OvkFZoom z;
    OvkFAreaParamBlock b;
    z.GetDefaultParameter(&b);
    b.outputWidth = width;
    b.outputHeight = height;
    b.mode = mode;
    b.outputBitsPerPixel = bits;
    return b;
}

// Sets up an area operation over source (a zoom may be staged) and makes
// every target row into out (a Picture of the target size), then ends it.
// False when the set-up or a row fails; setup receives the set-up's code.
inline bool RunArea(OvkFAreaBase* op, Picture* source, OvkFAreaParamBlock* request, Picture* out, bool staged = false,
                    OvkZResult* setup = nullptr)
{
    source->next = 0;
    request->context = source;
    const OvkFImageDescription d = source->Description();
    OvkFImageDescription o;
    const OvkZResult r = staged ? static_cast<OvkFZoom*>(op)->SetupStaged(&d, &o, PullRow, request)
                                : op->Setup(&d, &o, PullRow, request);
    if (setup != nullptr)
        *setup = r;
    if (r != kOvkOk)
        return false;
    *out = Picture(o.width, o.height, o.bitsPerPixel);
    for (int32_t y = 0; y < o.height; ++y)
        if (op->ProcessRow(nullptr, &out->pixels[out->RowBytes() * y]) != kOvkOk)
            return false;
    return op->End() == kOvkOk;
}

inline std::string Where(int32_t x, int32_t y, int c)
{
    return "(" + std::to_string(x) + ", " + std::to_string(y) + ") channel " + std::to_string(c);
}

// Every sample of out equals the reference's; reports the first few others.
inline void ExpectSamePictures(const Picture& out, const Picture& ref, const std::string& what)
{
    ASSERT_EQ(out.width, ref.width) << what;
    ASSERT_EQ(out.height, ref.height) << what;
    int bad = 0;
    for (int32_t y = 0; y < out.height && bad < 5; ++y)
        for (int32_t x = 0; x < out.width && bad < 5; ++x)
            for (int c = 0; c < out.Channels(); ++c)
                if (out.At(x, y, c) != ref.At(x, y, c)) {
                    ++bad;
                    ADD_FAILURE() << what << " at " << Where(x, y, c) << ": " << out.At(x, y, c)
                                  << " != " << ref.At(x, y, c);
                }
}

}  // namespace area_test

#endif
