#ifndef CORVANE_CHAINTESTSUPPORT_H
#define CORVANE_CHAINTESTSUPPORT_H
// Helpers of the tests of the editing servers: a 48-bit source that serves
// given pixels, and the rows of a server read into a vector.
#include <stdint.h>

#include <vector>

#include "OvkEImageServer.h"

namespace chain_test {

// Serves width x height pixels of three 16-bit values (blue, green, red)
// from a vector, over (0, 0, width, height).
class Rows48 : public OvkEImageServer {
public:
    Rows48(int32_t width, int32_t height, std::vector<uint16_t> values)
        : m_width(width), m_height(height), m_values(std::move(values))
    { }
    int32_t GetTypeId() const override { return 9998; }
    void GetBounds(OvkZRect* out) override { *out = OvkZRect(0, 0, m_width, m_height); }
    int32_t GetPixelFormat() override { return 48; }
    int32_t GetBitsPerPixel() override { return 48; }
    int32_t GetBytesPerPixel() override { return 6; }
    void GetBlackLevels(OvkELevels* out) override { *out = OvkELevels(); }
    void GetWhiteLevels(OvkELevels* out) override { *out = OvkELevels::All(65535); }
    OvkZResult BeginRows(const OvkZRect* rect, OvkZProgress*) override
    {
        m_rect = rect != nullptr ? *rect : OvkZRect(0, 0, m_width, m_height);
        m_y = m_rect.top;
        return kOvkOk;
    }
    OvkZResult NextRow(void* row) override
    {
        if (m_y >= m_rect.bottom)
            return kOvkFailed;
        ++rowsServed;
        uint16_t* out = static_cast<uint16_t*>(row);
        for (int32_t x = m_rect.left; x < m_rect.right; ++x)
            for (int k = 0; k < 3; ++k)
                *out++ = m_values[(static_cast<size_t>(m_y) * m_width + x) * 3 + k];
        ++m_y;
        return kOvkOk;
    }
    OvkZResult EndRows() override { return kOvkOk; }

    int rowsServed = 0;

private:
    int32_t m_width, m_height;
    std::vector<uint16_t> m_values;
    OvkZRect m_rect;
    int32_t m_y = 0;
};

// One pixel repeated over a width x 1 picture.
inline std::vector<uint16_t> Repeat(int32_t count, uint16_t b, uint16_t g, uint16_t r)
{
    std::vector<uint16_t> v;
    for (int32_t i = 0; i < count; ++i) {
        v.push_back(b);
        v.push_back(g);
        v.push_back(r);
    }
    return v;
}

// Every 48-bit row of a server over its bounds; empty when a step fails.
inline std::vector<uint16_t> ReadAll48(OvkEImageServer* server)
{
    OvkZRect b;
    server->GetBounds(&b);
    std::vector<uint16_t> all(static_cast<size_t>(b.right - b.left) * (b.bottom - b.top) * 3);
    if (server->BeginRows(nullptr, nullptr) != kOvkOk)
        return std::vector<uint16_t>();
    bool ok = true;
    for (int32_t y = 0; y < b.bottom - b.top && ok; ++y)
        ok = server->NextRow(&all[static_cast<size_t>(y) * (b.right - b.left) * 3]) == kOvkOk;
    if (server->EndRows() != kOvkOk || !ok)
        return std::vector<uint16_t>();
    return all;
}

}  // namespace chain_test

#endif
