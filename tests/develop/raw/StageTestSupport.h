#ifndef CORVANE_STAGETESTSUPPORT_H
#define CORVANE_STAGETESTSUPPORT_H
// Running one development stage by itself over rows built in a test: rows
// of 16-bit words of any format (48, 64, 80, 112 or 128 bits a pixel).
#include <string.h>

#include <vector>

#include <gtest/gtest.h>

#include "OvkFBase.h"

namespace stage_test {

typedef std::vector<uint16_t> Row;

// Rows handed out one per pull; -4321 past the last.
struct Words {
    std::vector<Row> rows;
    size_t next = 0;

    static OvkZResult Pull(void* context, void* row)
    {
        Words* s = static_cast<Words*>(context);
        if (s->next >= s->rows.size())
            return -4321;
        if (row != nullptr)
            memcpy(row, s->rows[s->next].data(), s->rows[s->next].size() * sizeof(uint16_t));
        ++s->next;
        return kOvkOk;
    }
};

inline OvkFImageDescription Describe(int bits, int width, int height)
{
    OvkFImageDescription d;
    d.Init();
    d.bitsPerPixel = bits;
    d.width = d.imageWidth = width;
    d.height = d.imageHeight = height;
    return d;
}

// Sets stage up over the rows (inBits) and runs every row; outWords words
// per output pixel. Failing calls fail the test and end the run early.
inline std::vector<Row> RunStage(OvkFBase* stage, const std::vector<Row>& rows, int inBits, int width, int outWords,
                                 void* block, const OvkFImageDescription* description = nullptr)
{
    Words source;
    source.rows = rows;
    const OvkFImageDescription d = description != nullptr ? *description
                                                          : Describe(inBits, width, static_cast<int>(rows.size()));
    std::vector<Row> out;
    EXPECT_EQ(stage->GetParamInfo(nullptr), kOvkOk);
    const OvkZResult setup = stage->Setup(&d, nullptr, Words::Pull, block);
    EXPECT_EQ(setup, kOvkOk);
    if (setup != kOvkOk)
        return out;
    for (size_t y = 0; y < rows.size(); ++y) {
        Row row(size_t(width) * size_t(outWords), 0xABCD);
        const OvkZResult r = stage->ProcessRow(&source, row.data());
        EXPECT_EQ(r, kOvkOk) << "row " << y;
        if (r != kOvkOk)
            break;
        out.push_back(row);
    }
    (void)stage->End();
    return out;
}

// height rows of width pixels, each pixel the given words.
inline std::vector<Row> Flat(int width, int height, const Row& pixel)
{
    Row row;
    for (int x = 0; x < width; ++x)
        row.insert(row.end(), pixel.begin(), pixel.end());
    return std::vector<Row>(size_t(height), row);
}

}  // namespace stage_test

#endif
