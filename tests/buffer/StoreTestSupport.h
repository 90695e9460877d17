#ifndef CORVANE_STORETESTSUPPORT_H
#define CORVANE_STORETESTSUPPORT_H
// Helpers of the stored-buffer and element tests: pictures that code well
// or not at all, a lossless stand-in for the section's colour codec, and
// whole-buffer comparisons.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

#include <gtest/gtest.h>

#include "OvkZTccb.h"
#include "OvkZTccbSection.h"
#include "TccbTestSupport.h"

namespace store_test {

// A picture of smooth gradients (constant deltas inside each row of a
// tile), with a noisy square: most tiles code to a few bytes, some fall back
// to raw records.
inline uint8_t SmoothByte(int32_t x, int32_t y, int k)
{
    if (x >= 100 && x < 164 && y >= 40 && y < 104)
        return tccb_test::PixelByte(7, x, y, k);
    switch (k) {
    case 0:
        return static_cast<uint8_t>(x);
    case 1:
        return static_cast<uint8_t>(y * 3);
    case 2:
        return static_cast<uint8_t>((x + y) >> 2);
    default:
        return static_cast<uint8_t>(y < 50 ? 255 : 128);
    }
}

// Writes rect of a picture (smooth or the seed's noise) in bands of rows.
inline OvkZResult WritePicture(OvkZTccb* b, const OvkZRect& rect, bool smooth, uint32_t seed = 1)
{
    const int ps = b->GetPixelSize();
    const int w = rect.Width();
    const int band = 64;
    std::vector<uint8_t> v;
    for (int top = rect.top; top < rect.bottom; top += band) {
        const int bottom = top + band < rect.bottom ? top + band : rect.bottom;
        v.assign(static_cast<size_t>(w) * (bottom - top) * ps, 0);
        size_t i = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = rect.left; x < rect.right; ++x)
                for (int k = 0; k < ps; ++k)
                    v[i++] = smooth ? SmoothByte(x, y, k) : tccb_test::PixelByte(seed, x, y, k);
        const OvkZRect part(rect.left, top, rect.right, bottom);
        OvkZResult r = b->WriteRect(part, OvkZRect(0, 0, w, bottom - top), v.data(), OvkZArraySize(w, bottom - top));
        if (r != kOvkOk)
            return r;
    }
    return kOvkOk;
}

// Every pixel of rect of two buffers equal, read tile-row by tile-row.
inline bool SamePixels(OvkZTccb* a, OvkZTccb* b, const OvkZRect& rect)
{
    if (a->GetPixelSize() != b->GetPixelSize())
        return false;
    const int ps = a->GetPixelSize();
    std::vector<uint8_t> pa(ps), pb(ps);
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x) {
            if (a->GetPixel(x, y, pa.data()) != kOvkOk || b->GetPixel(x, y, pb.data()) != kOvkOk || pa != pb)
                return false;
        }
    return true;
}

// The same through ReadRect, for big 4-byte pictures.
inline bool SamePicture(OvkZTccb* a, OvkZTccb* b, const OvkZRect& rect)
{
    const int w = rect.Width();
    const int band = 32;
    std::vector<uint8_t> va, vb;
    for (int top = rect.top; top < rect.bottom; top += band) {
        const int bottom = top + band < rect.bottom ? top + band : rect.bottom;
        const OvkZRect part(rect.left, top, rect.right, bottom);
        const OvkZRect at(0, 0, w, bottom - top);
        va.assign(static_cast<size_t>(w) * (bottom - top) * 4, 1);
        vb.assign(va.size(), 2);
        if (a->ReadRect(part, at, va.data(), OvkZArraySize(w, bottom - top)) != kOvkOk ||
            b->ReadRect(part, at, vb.data(), OvkZArraySize(w, bottom - top)) != kOvkOk || va != vb)
            return false;
    }
    return true;
}

// A lossless stand-in for the JPEG block codec: the colour bytes of the
// picture's rectangle behind its width and height; decoding writes them with
// alpha 255, as a JPEG decoder would.
inline OvkZResult EncodeColour(OvkZTccb* buffer, void** data, int32_t* length, void* parameter)
{
    if (parameter != nullptr)
        ++*static_cast<int*>(parameter);
    const OvkZRect r = buffer->GetRect();
    const int w = r.Width(), h = r.Height();
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    OvkZResult res = buffer->ReadRect(r, OvkZRect(0, 0, w, h), px.data(), OvkZArraySize(w, h));
    if (res != kOvkOk)
        return res;
    const size_t n = 8 + static_cast<size_t>(w) * h * 3;
    uint8_t* out = static_cast<uint8_t*>(malloc(n));
    memcpy(out, &w, 4);
    memcpy(out + 4, &h, 4);
    for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i)
        memcpy(out + 8 + 3 * i, &px[4 * i], 3);
    *data = out;
    *length = static_cast<int32_t>(n);
    return kOvkOk;
}

inline OvkZResult DecodeColour(OvkZTccb* buffer, const void* data, int32_t length, int32_t left, int32_t top,
                               int32_t /*optimiseMode*/)
{
    const uint8_t* in = static_cast<const uint8_t*>(data);
    int w = 0, h = 0;
    if (length < 8)
        return -1;
    memcpy(&w, in, 4);
    memcpy(&h, in + 4, 4);
    if (w < 0 || h < 0 || int64_t(w) * h * 3 + 8 != length)
        return -1;
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4, 255);
    for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i)
        memcpy(&px[4 * i], in + 8 + 3 * i, 3);
    return buffer->WriteRect(OvkZRect(left, top, left + w, top + h), OvkZRect(0, 0, w, h), px.data(),
                             OvkZArraySize(w, h));
}

}  // namespace store_test

#endif
