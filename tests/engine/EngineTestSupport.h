#ifndef CORVANE_ENGINETESTSUPPORT_H
#define CORVANE_ENGINETESTSUPPORT_H
// Helpers of the engine tests: the image host started once for the test
// program (engine buffers live in its default section), default settings
// for new servers, a source server that delivers a computed picture, and
// engine images made from or read into plain pixel arrays.
#include <stdint.h>
#include <string.h>

#include <memory>
#include <vector>

#include "OvkEImageServer.h"
#include "OvkEImageSettings.h"
#include "OvkTccbScanAccess.h"
#include "OvkXTccbHost.h"
#include "OvkYTccb.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace engine_test {

// Starts the image host and the engine defaults for the whole program.
class EngineEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        m_folder.reset(new corvane_test::TempFolder);
        ASSERT_EQ(OvkXTccbHost::Init(64 << 20, 64 << 20, 0, m_folder->Path().c_str(), 0, true, 1u << 30), kOvkOk);
        OvkESetDefaultSettings(new OvkEImageSettings);
    }
    void TearDown() override
    {
        OvkESetDefaultSettings(nullptr);
        (void)OvkXTccbHost::Exit();
        m_folder.reset();
    }

private:
    std::unique_ptr<corvane_test::TempFolder> m_folder;
};

// The value of channel k of pixel (x, y) of the test picture, below limit.
inline uint32_t PatternValue(int32_t x, int32_t y, int k, uint32_t limit)
{
    uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u ^
                 static_cast<uint32_t>(k) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h % limit;
}

// A source server that computes its rows: format 24, 32, 48 or 64 over
// bounds, channel values below white + 1. Counts rows delivered.
class PatternServer : public OvkEImageServer {
public:
    PatternServer(int32_t format, const OvkZRect& bounds, uint16_t white)
        : m_format(format), m_bounds(bounds), m_white(OvkELevels::All(white))
    { }
    int32_t GetTypeId() const override { return 9999; }
    void GetBounds(OvkZRect* out) override { *out = m_bounds; }
    int32_t GetPixelFormat() override { return m_format; }
    int32_t GetBitsPerPixel() override { return OvkEBitsOfFormat(m_format); }
    int32_t GetBytesPerPixel() override { return OvkEBytesOfFormat(m_format); }
    void GetBlackLevels(OvkELevels* out) override { *out = OvkELevels(); }
    void GetWhiteLevels(OvkELevels* out) override { *out = m_white; }
    OvkZResult BeginRows(const OvkZRect* rect, OvkZProgress* progress) override
    {
        m_rect = rect != nullptr ? *rect : m_bounds;
        m_y = m_rect.top;
        ++begins;
        BeginProgress(progress, m_rect.bottom - m_rect.top);
        return kOvkOk;
    }
    OvkZResult NextRow(void* row) override
    {
        if (m_y >= m_rect.bottom)
            return -1;
        const int channels = m_format == 24 || m_format == 48 ? 3 : 4;
        const bool wide = m_format >= 48;
        for (int32_t x = m_rect.left; x < m_rect.right; ++x)
            for (int k = 0; k < channels; ++k) {
                const uint32_t v = Value(x, m_y, k);
                const size_t i = static_cast<size_t>(x - m_rect.left) * channels + k;
                if (wide)
                    static_cast<uint16_t*>(row)[i] = static_cast<uint16_t>(v);
                else
                    static_cast<uint8_t*>(row)[i] = static_cast<uint8_t>(v);
            }
        ++rowsDelivered;
        return StepProgress(m_y++ - m_rect.top);
    }
    OvkZResult EndRows() override
    {
        ++ends;
        return EndProgress();
    }
    uint32_t Value(int32_t x, int32_t y, int k) const { return PatternValue(x, y, k, m_white.c[0] + 1u); }

    int rowsDelivered = 0;
    int begins = 0;
    int ends = 0;

private:
    int32_t m_format;
    OvkZRect m_bounds;
    OvkELevels m_white;
    OvkZRect m_rect;
    int32_t m_y = 0;
};

// Pixels of a rectangle, rows packed, pixelSize bytes each.
struct Picture {
    OvkZRect rect;
    int32_t pixelSize = 4;
    std::vector<uint8_t> bytes;
    int32_t Width() const { return rect.right - rect.left; }
    int32_t Height() const { return rect.bottom - rect.top; }
    const uint8_t* At(int32_t x, int32_t y) const
    {
        return &bytes[(static_cast<size_t>(y - rect.top) * Width() + (x - rect.left)) * pixelSize];
    }
};

// A new buffer of the default section holding the picture; null on failure.
inline OvkZTccb* MakeBuffer(const Picture& p)
{
    OvkZTccbSection* section = OvkEGetDefaultSection();
    if (section == nullptr)
        return nullptr;
    OvkZTccb* b = section->CreateTccb(p.pixelSize, nullptr, 0);
    if (b == nullptr)
        return nullptr;
    OvkZArraySize size;
    size.width = p.Width();
    size.height = p.Height();
    const OvkZRect caller(0, 0, p.Width(), p.Height());
    if (b->WriteRect(p.rect, caller, p.bytes.data(), size) != kOvkOk) {
        OvkEFreeBuffer(b);
        return nullptr;
    }
    return b;
}

// An engine image over a copy of the picture; null on failure.
inline std::unique_ptr<OvkEImageServerTccb> MakeImage(const Picture& p, const OvkELevels* white = nullptr)
{
    OvkZTccb* b = MakeBuffer(p);
    if (b == nullptr)
        return nullptr;
    std::unique_ptr<OvkEImageServerTccb> image(new OvkEImageServerTccb);
    const OvkZResult status = image->SetBuffer(b, nullptr, nullptr, white);
    OvkEFreeBuffer(b);
    if (status != kOvkOk)
        return nullptr;
    return image;
}

// Reads every row of a server over its bounds; rowBytes from its depth.
inline bool ReadRows(OvkEImageServer* server, Picture* out)
{
    server->GetBounds(&out->rect);
    out->pixelSize = server->GetBytesPerPixel();
    if (out->pixelSize < 1 || server->BeginRows(nullptr, nullptr) != kOvkOk)
        return false;
    out->bytes.assign(static_cast<size_t>(out->Width()) * out->Height() * out->pixelSize, 0);
    bool ok = true;
    for (int32_t y = 0; y < out->Height() && ok; ++y)
        ok = server->NextRow(&out->bytes[static_cast<size_t>(y) * out->Width() * out->pixelSize]) == kOvkOk;
    const bool ended = server->EndRows() == kOvkOk;
    return ok && ended;
}

// A picture of 4-byte pixels from the pattern.
inline Picture PatternPicture(const OvkZRect& rect)
{
    Picture p;
    p.rect = rect;
    p.pixelSize = 4;
    p.bytes.resize(static_cast<size_t>(p.Width()) * p.Height() * 4);
    size_t i = 0;
    for (int32_t y = rect.top; y < rect.bottom; ++y)
        for (int32_t x = rect.left; x < rect.right; ++x)
            for (int k = 0; k < 4; ++k)
                p.bytes[i++] = static_cast<uint8_t>(PatternValue(x, y, k, 256));
    return p;
}

}  // namespace engine_test

#endif
