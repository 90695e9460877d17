// Areas and the zoom transform's record, fitting and rectangle mapping.
#include "OvkZArea.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "OvkZFileFormat.h"
#include "TestSupport.h"

using corvane_test::ReadWholeFile;
using corvane_test::TempFolder;
using corvane_test::WriteWholeFile;

namespace {
namespace ovkz_area_test {

// Compares with gtest's tolerance of 4 units in the last place, so results of floating-point
// mapping need not match to the bit.
void ExpectRect(const OvkZRectW& r, double l, double t, double rr, double b)
{
    EXPECT_DOUBLE_EQ(r.left, l);
    EXPECT_DOUBLE_EQ(r.top, t);
    EXPECT_DOUBLE_EQ(r.right, rr);
    EXPECT_DOUBLE_EQ(r.bottom, b);
}

}  // namespace ovkz_area_test
}  // namespace

// The transform is part of an area but not of its equality, so two areas that map to different
// places can still compare equal.
TEST(OvkZArea, DefaultsTagsAndEquality)
{
    OvkZArea a, b;
    EXPECT_EQ(a.GetClassTag(), 0x4152455Au);
    EXPECT_EQ(a.GetKindTag(), 0x41524541u);
    EXPECT_EQ(a.GetAttribute(), 0);
    EXPECT_EQ(a.GetSecondWord(), 1);
    EXPECT_FALSE(a.GetStoreTransform());
    EXPECT_TRUE(a.IsEqual(b));
    ASSERT_EQ(b.GetTransform().SetScaleW(3.0, 4.0, 5.0), kOvkOk);
    EXPECT_TRUE(a.IsEqual(b));  // only the edges count
    b.SetRect(OvkZRectW(0, 0, 1, 0));
    EXPECT_TRUE(a.IsNotEqual(b));
}

// The mapping has two steps: the attached record takes off its origin and divides by its scale,
// then the area's own transform multiplies and adds its origin. For the left edge, (30 - 10) / 2 =
// 10, then 10 * 0.5 + 1 = 6. Swapping the steps would give other numbers. The stored rectangle
// stays as set, so each call starts again from 30.
TEST(OvkZArea, GetRectMapsThroughScaleRecordAndTransform)
{
    using namespace ovkz_area_test;
    OvkZArea a;
    // The area keeps the address of this record, as GetScale shows below, so the record has to
    // live as long as it stays attached.
    OvkZAreaScale s{2.0, 10.0, 10.0};
    a.AttachScale(&s);
    a.SetRect(OvkZRectW(30, 30, 50, 50));
    OvkZRectW out;
    EXPECT_EQ(a.GetRect(&out), &out);
    ExpectRect(out, 10, 10, 20, 20);

    ASSERT_EQ(a.GetTransform().SetScaleW(0.5, 1.0, -1.0), kOvkOk);
    a.GetRect(&out);
    ExpectRect(out, 6, 4, 11, 9);

    // The answer is false both times, so it does not tell whether the record was let go; only
    // GetScale does. With true the pointer is cleared, and the left edge becomes 30 * 0.5 + 1 = 16
    // because just the transform is left.
    EXPECT_FALSE(a.DetachScale(false));
    EXPECT_EQ(a.GetScale(), &s);
    EXPECT_FALSE(a.DetachScale(true));
    EXPECT_EQ(a.GetScale(), nullptr);
    a.GetRect(&out);
    ExpectRect(out, 16, 14, 26, 24);
}

// The answer is the number of doubles stored, a left and right pair, not the number of spans. Both
// the top and bottom rows belong to the area. A row outside gives 0, and a buffer too small for
// the pair gives -1, so callers must tell the two apart.
TEST(OvkZArea, RowSpans)
{
    OvkZArea a;
    a.SetRect(OvkZRectW(1.5, 10, 7.25, 20));
    double spans[2] = {};
    EXPECT_EQ(a.GetRowSpans(10, spans, 2), 2);
    EXPECT_DOUBLE_EQ(spans[0], 1.5);
    EXPECT_DOUBLE_EQ(spans[1], 7.25);
    EXPECT_EQ(a.GetRowSpans(20, spans, 2), 2);
    EXPECT_EQ(a.GetRowSpans(9.99, spans, 2), 0);
    EXPECT_EQ(a.GetRowSpans(20.01, spans, 2), 0);
    EXPECT_EQ(a.GetRowSpans(15, spans, 1), -1);
}

// The scale record is a link to something outside the area, so copying leaves it out: a clone
// starts with none, and a copy target keeps the one it had. The other fields, the transform among
// them, do travel.
TEST(OvkZArea, CloneAndCopyFromLeaveTheScaleRecord)
{
    OvkZAreaScale s{2.0, 0.0, 0.0};
    OvkZArea a;
    a.AttachScale(&s);
    a.SetAttribute(9);
    a.SetSecondWord(4);
    a.SetStoreTransform(true);
    a.SetRect(OvkZRectW(1, 2, 3, 4));
    ASSERT_EQ(a.GetTransform().SetScaleW(2.0, 1.0, 1.0), kOvkOk);
    std::unique_ptr<OvkZArea> c(a.Clone());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->GetScale(), nullptr);
    EXPECT_EQ(c->GetAttribute(), 9);
    EXPECT_EQ(c->GetSecondWord(), 4);
    EXPECT_TRUE(c->GetStoreTransform());
    EXPECT_TRUE(c->IsEqual(a));
    // The fixed-point scale has 16 fraction bits: 2.0 * 65536 = 131072.
    EXPECT_EQ(c->GetTransform().fixedScale, 131072);

    OvkZAreaScale other{4.0, 0.0, 0.0};
    OvkZArea d;
    d.AttachScale(&other);
    OvkZArea result = d.CopyFrom(a);
    EXPECT_EQ(d.GetScale(), &other);
    EXPECT_EQ(d.GetAttribute(), 9);
    EXPECT_TRUE(result.IsEqual(a));
}

// An area is stored as four doubles, 32 bytes. With the store flag set, a 32-byte transform record
// goes in front of them: version, length and three doubles.
TEST(OvkZArea, StoresItselfInAContainerBlock)
{
    TempFolder tmp;
    const std::string path = tmp.File("area.ovk");
    OvkZArea plain, zoomed;
    plain.SetRect(OvkZRectW(-1.25, 2.5, 300.125, 4e6));
    zoomed.SetRect(OvkZRectW(1, 2, 3, 4));
    zoomed.SetStoreTransform(true);
    ASSERT_EQ(zoomed.GetTransform().SetScaleW(0.375, -12.5, 99.0), kOvkOk);
    {
        OvkZFileFormat f;
        ASSERT_EQ(f.CreateAlways(path.c_str()), kOvkOk);
        EXPECT_EQ(plain.WriteTo(&f), kOvkErrContainerWrite);  // no block open
        ASSERT_EQ(f.BeginBlock(1, 0), kOvkOk);
        ASSERT_EQ(plain.WriteTo(&f), kOvkOk);
        ASSERT_EQ(zoomed.WriteTo(&f), kOvkOk);
        ASSERT_EQ(f.EndBlock(), kOvkOk);
        ASSERT_EQ(f.Close(), kOvkOk);
    }
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadWholeFile(path, &bytes));
    // 76 + 20 bytes come before the block's data, then 32 for the plain area and 32 + 32 for the
    // zoomed one.
    ASSERT_EQ(bytes.size(), 76u + 20 + 32 + 32 + 32);
    // Skipping the plain area's 32 bytes lands on the zoomed area's transform record, which shows
    // that the transform is written before the edges.
    const uint8_t* rec = bytes.data() + 76 + 20 + 32;
    EXPECT_EQ(rec[0] | rec[1] | rec[2] | rec[3], 0);  // version 0
    EXPECT_EQ(rec[4], 32);                            // record length patched

    OvkZFileFormat f;
    ASSERT_EQ(f.Open(path.c_str()), kOvkOk);
    int length = 0;
    ASSERT_EQ(f.NextBlock(nullptr, nullptr, &length), kOvkOk);
    EXPECT_EQ(length, 96);
    OvkZArea a, b;
    // The flag is not in the stored data, so the reader must set it to match the writer. Without
    // it, the area would take the transform record's bytes for its edges.
    b.SetStoreTransform(true);
    ASSERT_EQ(a.ReadFrom(&f), kOvkOk);
    ASSERT_EQ(b.ReadFrom(&f), kOvkOk);
    ovkz_area_test::ExpectRect(a.GetStoredRect(), -1.25, 2.5, 300.125, 4e6);
    ovkz_area_test::ExpectRect(b.GetStoredRect(), 1, 2, 3, 4);
    EXPECT_DOUBLE_EQ(b.GetTransform().scale, 0.375);
    EXPECT_DOUBLE_EQ(b.GetTransform().originX, -12.5);
    EXPECT_DOUBLE_EQ(b.GetTransform().originY, 99.0);
    EXPECT_EQ(b.GetTransform().intOriginX, -12);  // floor(-12.5 + 0.5)
    EXPECT_EQ(b.GetTransform().fixedScale, 24576);
    // The two areas used up 32 + 64 = 96 bytes, the whole block, so a third read has nothing left.
    EXPECT_EQ(a.ReadFrom(&f), kOvkErrContainerRead);  // past the end
    EXPECT_EQ(f.Close(), kOvkOk);
}

// A record's length counts its own 8-byte header, so a full one is 8 + 24 = 32. A reader steps
// over a version it does not know and over extra bytes at the end of a longer record, as long as
// the length is believable. Any refusal leaves the transform as it was.
TEST(OvkZZoomTransform, ReadFromRefusesBadRecords)
{
    TempFolder tmp;
    struct Case {
        const char* what;
        int version, length;
        double scale;
        OvkZResult result;
        int endOffset;  // position in the block data after the read
    };
    // Length 7 fails even for an unknown version, as it cannot hold the header, while 31 fails
    // only because version 0 needs all three values. The huge length, added to the data's start at
    // 96, would pass the range of an int.
    const Case kCases[] = {
        {"good", 0, 32, 2.0, kOvkOk, 32},
        {"longer record is skipped", 0, 40, 2.0, kOvkOk, 40},
        {"other version skipped", 3, 16, 2.0, kOvkOk, 16},
        {"length 0", 0, 0, 2.0, kOvkErrContainerBadBlock, -1},
        {"length 7", 5, 7, 2.0, kOvkErrContainerBadBlock, -1},
        {"length short of the values", 0, 31, 2.0, kOvkErrContainerBadBlock, -1},
        {"negative length", 0, -8, 2.0, kOvkErrContainerBadBlock, -1},
        {"huge length", 0, 0x7FFFFFF0, 2.0, kOvkErrContainerBadBlock, -1},
        {"zero scale", 0, 32, 0.0, kOvkErrBadArgument, -1},
    };
    for (const Case& c : kCases) {
        const std::string path = tmp.File("z.ovk");
        {
            OvkZFileFormat f;
            ASSERT_EQ(f.CreateAlways(path.c_str()), kOvkOk);
            ASSERT_EQ(f.BeginBlock(1, 0), kOvkOk);
            int header[2] = {c.version, c.length};
            double values[3] = {c.scale, 5.0, 6.0};
            ASSERT_EQ(f.WriteData(header, 8), kOvkOk);
            ASSERT_EQ(f.WriteData(values, 24), kOvkOk);
            // These 8 bytes make the block 40 long, so the 40-byte record ends exactly at the
            // block's end, and a skip that is too short or too long shows in the position.
            ASSERT_EQ(f.WriteData("padding.", 8), kOvkOk);
            ASSERT_EQ(f.EndBlock(), kOvkOk);
            ASSERT_EQ(f.Close(), kOvkOk);
        }
        OvkZFileFormat f;
        ASSERT_EQ(f.Open(path.c_str()), kOvkOk);
        ASSERT_EQ(f.NextBlock(nullptr, nullptr, nullptr), kOvkOk);
        OvkZZoomTransform t;
        EXPECT_EQ(t.ReadFrom(&f), c.result) << c.what;
        if (c.result == kOvkOk) {
            int pos = 0;
            ASSERT_EQ(f.Tell(&pos), kOvkOk);
            EXPECT_EQ(pos, 96 + c.endOffset) << c.what;
            // An unknown version counts as success but loads nothing, so the scale is still the
            // default 1.0 although 2.0 is in the file.
            EXPECT_DOUBLE_EQ(t.scale, c.version == 0 ? 2.0 : 1.0) << c.what;
        } else {
            EXPECT_DOUBLE_EQ(t.scale, 1.0) << c.what;
        }
        ASSERT_EQ(f.Close(), kOvkOk);
    }
}

// Fitting takes the smaller of the two side ratios, 100 / 400 = 0.25, so the whole source shows;
// filling takes the larger, 100 / 200 = 0.5, so no display area stays empty. Both are then held
// within the given limits and the result is centred.
TEST(OvkZZoomTransform, FitAndFill)
{
    OvkZZoomTransform t;
    const OvkZRect source(0, 0, 400, 200), display(10, 20, 110, 120);
    ASSERT_EQ(t.FitRect(source, display, 0.01, 100.0), kOvkOk);
    EXPECT_DOUBLE_EQ(t.scale, 0.25);
    EXPECT_DOUBLE_EQ(t.originX, 10.0);
    EXPECT_DOUBLE_EQ(t.originY, 45.0);  // 200 × 0.25 = 50 high, centred in 100
    EXPECT_EQ(t.fixedScale, 16384);
    EXPECT_EQ(t.fixedInvScale, 262144);

    ASSERT_EQ(t.FillRect(source, display, 0.01, 100.0), kOvkOk);
    EXPECT_DOUBLE_EQ(t.scale, 0.5);
    EXPECT_DOUBLE_EQ(t.originX, -40.0);  // 200 wide, centred on 100
    EXPECT_DOUBLE_EQ(t.originY, 20.0);

    // The source's own corner counts too: at scale 4 the 10-pixel source is 40 wide, so it starts
    // at 10 + (100 - 40) / 2 = 40, and 5 * 4 = 20 comes off because its left edge is 5.
    ASSERT_EQ(t.FitRect(OvkZRect(5, 5, 15, 15), display, 0.1, 4.0), kOvkOk);
    EXPECT_DOUBLE_EQ(t.scale, 4.0);  // clamped from 10
    EXPECT_DOUBLE_EQ(t.originX, 10 + (100 - 40) / 2.0 - 20);
    ASSERT_EQ(t.FitRect(source, display, 1.0, 4.0), kOvkOk);
    EXPECT_DOUBLE_EQ(t.scale, 1.0);  // clamped from 0.25

    // An empty source or display rectangle has no usable ratio. The transform must come out of the
    // refusal exactly as it went in.
    OvkZZoomTransform before = t;
    EXPECT_NE(t.FitRect(OvkZRect(0, 0, 0, 10), display, 0.1, 4.0), kOvkOk);
    EXPECT_NE(t.FillRect(source, OvkZRect(5, 5, 5, 9), 0.1, 4.0), kOvkOk);
    EXPECT_EQ(t.scale, before.scale);
    EXPECT_EQ(t.originX, before.originX);
}

// Despite its name this maps from the image to the display: multiply by the scale, add the origin.
// Below scale 1, right and bottom go through their last pixel, so a small rectangle does not
// vanish; from 1 up the edges are mapped directly, as in 5 * 2 - 3 = 7.
TEST(OvkZZoomTransform, InverseMapRect)
{
    OvkZZoomTransform t;
    ASSERT_EQ(t.SetScale(0.5, 10, 20), kOvkOk);
    OvkZRect r = t.InverseMapRect(OvkZRect(0, 0, 5, 4));
    EXPECT_EQ(r, OvkZRect(10, 20, 13, 22));  // (5 - 1) / 2 + 1 = 3, (4 - 1) / 2 + 1 = 2
    ASSERT_EQ(t.SetScale(2.0, -3, 0), kOvkOk);
    r = t.InverseMapRect(OvkZRect(1, 2, 5, 4));
    EXPECT_EQ(r, OvkZRect(-1, 4, 7, 8));
    ASSERT_EQ(t.SetScale(1.0, 0, 0), kOvkOk);
    r = t.InverseMapRect(OvkZRect(-7, -3, 9, 11));
    EXPECT_EQ(r, OvkZRect(-7, -3, 9, 11));
}

// CoverRect answers the image rectangle whose forward mapping covers the
// display rectangle.
TEST(OvkZZoomTransform, CoverRectCoversTheDisplayRectangle)
{
    const double scales[] = {0.1, 0.37, 0.5, 1.0, 1.5, 3.0, 7.25, 16.0};
    const OvkZRect displays[] = {OvkZRect(0, 0, 192, 192), OvkZRect(-17, 5, 33, 60), OvkZRect(101, 99, 102, 100)};
    for (double s : scales)
        for (const OvkZRect& d : displays) {
            // Origins with a fraction make the rounding of the origin and of the edges meet, and
            // the 1 x 1 display rectangle leaves the least room for error. Mapping back and then
            // forward may widen the rectangle but must not lose a display pixel.
            OvkZZoomTransform t;
            ASSERT_EQ(t.SetScaleW(s, 13.4, -7.6), kOvkOk);
            const OvkZRect c = t.CoverRect(d);
            const OvkZRect m = t.InverseMapRect(c);
            EXPECT_LE(m.left, d.left) << s;
            EXPECT_LE(m.top, d.top) << s;
            EXPECT_GE(m.right, d.right) << s;
            EXPECT_GE(m.bottom, d.bottom) << s;
            // It starts from the rectangle mapped back and only grows.
            const OvkZRect u = t.UnmapRect(d);
            EXPECT_TRUE(c.left <= u.left && c.top <= u.top && c.right >= u.right && c.bottom >= u.bottom) << s;
        }
    // The identity maps a rectangle onto itself.
    OvkZZoomTransform id;
    EXPECT_EQ(id.CoverRect(OvkZRect(-3, 4, 50, 60)), OvkZRect(-3, 4, 50, 60));
    EXPECT_EQ(id.UnmapRect(OvkZRect(-3, 4, 50, 60)), OvkZRect(-3, 4, 50, 60));
    // Double size: the inverse scale is below 1, so right and bottom go
    // back through their last pixel: (13 - 10 - 1) / 2 + 1 = 2.
    ASSERT_EQ(id.SetScale(2.0, 10, 20), kOvkOk);
    // Here the unmapped rectangle already covers the display: 0 to 2 maps to 10 to 14, past 13,
    // and 0 to 1 maps to 20 to 22. CoverRect therefore has nothing to add.
    EXPECT_EQ(id.UnmapRect(OvkZRect(10, 20, 13, 22)), OvkZRect(0, 0, 2, 1));
    EXPECT_EQ(id.CoverRect(OvkZRect(10, 20, 13, 22)), OvkZRect(0, 0, 2, 1));
}
