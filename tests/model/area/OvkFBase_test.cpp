// The filter protocol: the image description, the default operations, and
// the line window of OvkFBuffer over pictures of one and five rows.
#include "OvkFBase.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

namespace {
namespace ovkf_base_test {

// A window filter that only exposes the protocol's line window.
class WindowFilter : public OvkFBuffer {
public:
    OvkZResult GetParamInfo(int32_t*) override { return kOvkOk; }
    OvkZResult PreScan(const OvkFImageDescription*, OvkFPullFunc, void*, void*, int32_t) override
    {
        return kOvkFErrNotSupported;
    }
    OvkZResult GetDefaultParameter(void*) override { return kOvkOk; }
    OvkZResult Setup(const OvkFImageDescription*, OvkFImageDescription*, OvkFPullFunc, void*) override
    {
        return kOvkOk;
    }
    OvkZResult ProcessRow(void*, void*) override { return kOvkFErrNotSupported; }
    OvkZResult Abort() override { return kOvkOk; }
    OvkZResult CheckBitsPerPixel(int32_t bits) override { return bits == 24 ? kOvkOk : kOvkFErrBitsPerPixel; }
};

// Rows of 3 pixels of 24 bits; row y holds the byte y + 1 everywhere. The
// pull fails with failCode at row failAt (counting from 0).
struct WindowRows {
    int32_t height = 0;
    int32_t next = 0;
    int32_t failAt = -1;
    OvkZResult failCode = -1234;

    static OvkZResult Pull(void* context, void* row)
    {
        WindowRows* rows = static_cast<WindowRows*>(context);
        if (rows->next == rows->failAt)
            return rows->failCode;
        if (rows->next >= rows->height)
            return -1;  // the window never asks beyond the picture
        if (row != nullptr)
            memset(row, rows->next + 1, 9);
        ++rows->next;
        return kOvkOk;
    }
};

OvkFImageDescription Description(int32_t height)
{
    OvkFImageDescription d;
    d.Init();
    d.width = d.imageWidth = 3;
    d.height = d.imageHeight = height;
    return d;
}

// The window's rows as the numbers they hold ("1 1 2").
std::string Window(void* const* lines, int32_t n)
{
    std::string s;
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* row = static_cast<const uint8_t*>(lines[i]);
        for (int k = 1; k < 9; ++k)
            if (row[k] != row[0])
                return "torn row";
        s += (i ? " " : "") + std::to_string(row[0]);
    }
    return s;
}

}  // namespace ovkf_base_test
}  // namespace

TEST(OvkFBase, DescriptionAndDefaults)
{
    static_assert(sizeof(OvkFImageDescription) == 300, "a 300-byte record");
    OvkFImageDescription d;
    memset(&d, 0xAB, sizeof d);
    d.Init();
    EXPECT_EQ(d.bitsPerPixel, 24);
    d.bitsPerPixel = 0;
    const std::vector<uint8_t> zeros(300, 0);
    EXPECT_EQ(memcmp(&d, zeros.data(), 300), 0);
    // The unsigned and the signed forms of a code are one result.
    EXPECT_EQ(static_cast<uint16_t>(kOvkFErrBitsPerPixel), 35535);
    EXPECT_EQ(static_cast<uint16_t>(kOvkFErrWindowSize), 35531);
    EXPECT_EQ(static_cast<uint16_t>(kOvkFErrNotSupported), 35534);
    EXPECT_EQ(static_cast<uint16_t>(kOvkFErrReservedFlag), 35530);

    ovkf_base_test::WindowFilter f;
    EXPECT_FALSE(f.IsPointFilter());
    EXPECT_EQ(f.ProcessRowInPlace(nullptr, 0), kOvkFErrNotSupported);
    OvkZRect m(9, 9, 9, 9);
    EXPECT_EQ(f.GetMargins(&m, &d, nullptr), kOvkOk);
    EXPECT_EQ(m, OvkZRect(0, 0, 1, 1));
}

TEST(OvkFBase, LineWindows)
{
    using namespace ovkf_base_test;
    struct Case {
        int32_t lines;
        int32_t height;
        std::vector<std::string> windows;  // one per NextLine
    };
    const Case cases[] = {
        {1, 1, {"1"}},         {1, 5, {"1", "2", "3", "4", "5"}},
        {2, 1, {"1 1"}},       {2, 5, {"1 1", "1 2", "2 3", "3 4", "4 5"}},
        {5, 1, {"1 1 1 1 1"}}, {5, 5, {"1 1 1 2 3", "1 1 2 3 4", "1 2 3 4 5", "2 3 4 5 5", "3 4 5 5 5"}},
    };
    for (const Case& c : cases) {
        WindowFilter f;
        WindowRows rows;
        rows.height = c.height;
        const OvkFImageDescription d = Description(c.height);
        ASSERT_EQ(f.SetLineWindow(&d, WindowRows::Pull, c.lines), kOvkOk);
        for (size_t i = 0; i < c.windows.size(); ++i) {
            void* lines[OvkFBuffer::kMaxWindowLines] = {};
            ASSERT_EQ(f.NextLine(&rows, lines), kOvkOk);
            EXPECT_EQ(Window(lines, c.lines), c.windows[i]) << c.lines << " lines, " << c.height << " rows, row " << i;
        }
        // h output rows pull exactly h input rows.
        EXPECT_EQ(f.GetRowsPulled(), c.height);
        EXPECT_EQ(rows.next, c.height);
        EXPECT_EQ(f.GetRowsDelivered(), c.height);
        EXPECT_EQ(f.End(), kOvkOk);
        EXPECT_EQ(f.NextLine(&rows, nullptr), kOvkFErrGeneral);  // no window after End
    }
}

TEST(OvkFBase, LineWindowRefusalsAndPullErrors)
{
    using namespace ovkf_base_test;
    WindowFilter f;
    const OvkFImageDescription d = Description(5);
    WindowRows rows;
    rows.height = 5;
    for (int32_t lines : {0, 64, -1}) {
        EXPECT_EQ(f.SetLineWindow(&d, WindowRows::Pull, lines), kOvkFErrWindowSize) << lines;
        EXPECT_EQ(f.GetWindowLines(), 0);
        EXPECT_EQ(f.NextLine(&rows, nullptr), kOvkFErrGeneral);
    }
    EXPECT_EQ(f.SetLineWindow(&d, WindowRows::Pull, 63), kOvkOk);
    OvkFImageDescription zeroWidth = d;
    zeroWidth.width = 0;
    EXPECT_EQ(f.SetLineWindow(&zeroWidth, WindowRows::Pull, 3), kOvkFErrGeneral);
    EXPECT_EQ(f.NextLine(&rows, nullptr), kOvkFErrGeneral);

    // A failure at the third row: in the first call of a 5-line window (which
    // pulls three rows), and in a later call of a 1-line window.
    for (int32_t lines : {5, 1}) {
        WindowRows failing;
        failing.height = 5;
        failing.failAt = 2;
        ASSERT_EQ(f.SetLineWindow(&d, WindowRows::Pull, lines), kOvkOk);
        OvkZResult r = kOvkOk;
        int calls = 0;
        while (r == kOvkOk && calls < 5) {
            void* window[OvkFBuffer::kMaxWindowLines];
            r = f.NextLine(&failing, window);
            ++calls;
        }
        EXPECT_EQ(r, -1234) << lines;
        EXPECT_EQ(f.GetRowsPulled(), 2) << lines;
        EXPECT_EQ(calls, lines == 5 ? 1 : 3);
    }
}
