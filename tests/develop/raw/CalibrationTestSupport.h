#ifndef CORVANE_CALIBRATIONTESTSUPPORT_H
#define CORVANE_CALIBRATIONTESTSUPPORT_H
// Helpers of the sensor calibration tests: a calibration block with its
// defaults (or laid out for a small picture), and calibration shots whose
// 48-bit rows are made by a function of the pixel as they are pulled.
#include <string.h>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "DevelopTestSupport.h"
#include "OvkFDevelopDefect.h"
#include "OvkFDevelopDemosaic.h"

namespace calibration_test {

typedef OvkFDevelopDefectParamBlock Block;

// The program's one calibration block, given its defaults again for each
// caller (so a test holds one block at a time). Touching 84 MiB afresh costs
// far more under Wine than clearing memory already in use.
inline std::shared_ptr<Block> NewBlock()
{
    static Block* const shared = new (std::nothrow) Block;
    EXPECT_NE(shared, nullptr);
    if (shared == nullptr)
        return nullptr;
    OvkFDevelopDefect stage;
    EXPECT_EQ(stage.GetDefaultParameter(shared), kOvkOk);
    return std::shared_ptr<Block>(shared, [](Block*) {});  // not owned: lives as long as the program
}

// The small layout of a 48 x 24 shot: seams at columns 16 and 32, the scan
// area 2 .. 45 x 2 .. 21 (zones 2 .. 15, 17 .. 31, 33 .. 45), a measuring
// rectangle of 8 x 8 in each zone.
enum { kWidth = 48, kHeight = 24, kSeam1 = 16, kSeam2 = 32 };
inline void SmallLayout(Block* b)
{
    b->seamColumn1 = kSeam1;
    b->seamColumn2 = kSeam2;
    b->scanLeft = 2;
    b->scanTop = 2;
    b->scanRight = 46;
    b->scanBottom = 22;
    const int32_t rects[3][4] = {{4, 4, 12, 12}, {20, 4, 28, 12}, {36, 4, 44, 12}};
    memcpy(b->zoneRect1, rects[0], sizeof rects[0]);
    memcpy(b->zoneRect2, rects[1], sizeof rects[1]);
    memcpy(b->zoneRect3, rects[2], sizeof rects[2]);
}

// The zone (0 .. 2) of a column of the small layout, -1 outside.
inline int ZoneOf(int x)
{
    return x >= 2 && x < kSeam1 ? 0 : x > kSeam1 && x < kSeam2 ? 1 : x > kSeam2 && x < 46 ? 2 : -1;
}

// A shot of width x height whose pixel (x, y) is value(x, y) in all three
// samples; failAt (>= 0) makes that pull answer failCode.
struct Shot {
    int width = kWidth;
    int height = kHeight;
    std::function<int(int, int)> value;
    int pulls = 0;
    int failAt = -1;
    OvkZResult failCode = -2345;

    static OvkZResult Pull(void* context, void* row)
    {
        Shot* s = static_cast<Shot*>(context);
        const int y = s->pulls++;
        if (y == s->failAt)
            return s->failCode;
        if (y >= s->height)
            return -4321;  // more rows than the shot has
        uint16_t* out = static_cast<uint16_t*>(row);
        if (out != nullptr)
            for (int x = 0; x < s->width; ++x)
                out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = uint16_t(s->value(x, y));
        return kOvkOk;
    }
    OvkFImageDescription Description(int bits = 48) const { return develop_test::Description(bits, width, height); }
    OvkZResult Scan(Block* b, int mode, const OvkFDevelopShotInfo* shot = nullptr)
    {
        OvkFDevelopDefect stage;
        const OvkFImageDescription d = Description();
        pulls = 0;
        return stage.Scan(&d, Pull, this, b, mode, shot);
    }
};

// A flat field: each colour code at its level (blue, green, red).
inline std::function<int(int, int)> Flat(int blue, int green, int red)
{
    return [=](int x, int y) {
        const int k = OvkFDevelopCfa::Code(y, x);
        return k == 0 ? blue : k == 3 ? red : green;
    };
}

}  // namespace calibration_test

#endif
