#include "CBCT_PrintText.h"

#include "PrintCanvas.h"
#include "WindowTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace {
namespace cbct_print_text_test {

// A 32-bit picture of w x h whose every pixel differs from its neighbours
// (0x00RRGGBB = x, y and a row-direction mark), rows top-down or bottom-up.
CBCT_PrintPicture NumberedPicture(int w, int h, bool topDown)
{
    CBCT_PrintPicture p;
    p.info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    p.info.bmiHeader.biWidth = w;
    p.info.bmiHeader.biHeight = topDown ? -h : h;
    p.info.bmiHeader.biPlanes = 1;
    p.info.bmiHeader.biBitCount = 32;
    p.info.bmiHeader.biCompression = BI_RGB;
    p.pixels.resize(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            BYTE* q = &p.pixels[(static_cast<size_t>(topDown ? y : h - 1 - y) * w + x) * 4];
            q[0] = static_cast<BYTE>(x);
            q[1] = static_cast<BYTE>(y);
            q[2] = static_cast<BYTE>(0x40 + x / 256 + (y / 256) * 4);
        }
    return p;
}

// What StretchDIBits calls a page drawn into a metafile kept: source size,
// destination size and bits per pixel of each.
struct StretchRecord {
    int cxSrc, cySrc, cxDest, cyDest, bits;
};

int CALLBACK KeepStretch(HDC, HANDLETABLE*, const ENHMETARECORD* record, int, LPARAM data)
{
    if (record->iType == EMR_STRETCHDIBITS) {
        const auto* r = reinterpret_cast<const EMRSTRETCHDIBITS*>(record);
        const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(reinterpret_cast<const BYTE*>(r) + r->offBmiSrc);
        reinterpret_cast<std::vector<StretchRecord>*>(data)->push_back(
            {static_cast<int>(r->cxSrc), static_cast<int>(r->cySrc), static_cast<int>(r->cxDest),
             static_cast<int>(r->cyDest), header->biBitCount});
    }
    return 1;
}

}  // namespace cbct_print_text_test
}  // namespace

TEST(PrintText, MeasuresWithOverhangs)
{
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    LOGFONTA font{};
    font.lfHeight = -40;
    lstrcpynA(font.lfFaceName, "Arial", LF_FACESIZE);
    HFONT handle = ::CreateFontIndirectA(&font);
    HGDIOBJ previous = ::SelectObject(dc.GetSafeHdc(), handle);

    EXPECT_TRUE(g_fnCalcTextRect(&dc, "").IsRectNull()) << "an empty text is an empty rectangle";
    CRect one = g_fnCalcTextRect(&dc, "Hello");
    CRect plain(0, 0, 0, 0);
    ::DrawTextA(dc.GetSafeHdc(), "Hello", 5, &plain, DT_CALCRECT | DT_NOPREFIX);
    EXPECT_GE(one.Width(), plain.Width() - 2);
    EXPECT_GE(one.Height(), plain.Height());
    // Two lines are measured as a block: taller than one, as wide as the longer.
    CRect two = g_fnCalcTextRect(&dc, "Hello\r\n\r\nlonger line");
    EXPECT_GT(two.Height(), one.Height());
    EXPECT_GT(two.Width(), one.Width());
    ::SelectObject(dc.GetSafeHdc(), previous);
    ::DeleteObject(handle);
}

TEST(PrintText, PhotoDateBox)
{
    EXPECT_EQ(PhotoDateBox(CRect(0, 0, 1000, 800), 200, false), CRect(780, 0, 980, 784));
    EXPECT_EQ(PhotoDateBox(CRect(0, 0, 1000, 800), 200, true), CRect(750, 0, 950, 760));
    // A text wider than the box keeps the whole box.
    EXPECT_EQ(PhotoDateBox(CRect(10, 10, 110, 60), 500, false), CRect(10, 10, 108, 59));
}

TEST(PrintText, HeaderAndFooterTexts)
{
    CBCT_PrintLayoutData r;
    r.SetDefault();
    r.m_nIndexSlot[0] = 3;
    r.m_nIndexSlot[1] = 2;
    r.m_nIndexSlot[2] = 5;  // text 1 of slot 2
    r.m_nIndexSlot[3] = 4;  // text 0 of slot 3, which has none
    r.m_aIndexSlotText[2].Add("zero");
    r.m_aIndexSlotText[2].Add("one");
    EXPECT_EQ(HeaderFooterText(r, kPrintKindIndex, 0, 1, 5), CString("2 / 5"));
    EXPECT_EQ(HeaderFooterText(r, kPrintKindIndex, 1, 1, 5), CString("2"));
    EXPECT_EQ(HeaderFooterText(r, kPrintKindIndex, 2, 1, 5), CString("one"));
    EXPECT_TRUE(HeaderFooterText(r, kPrintKindIndex, 3, 1, 5).IsEmpty()) << "a code without its text prints nothing";
    EXPECT_TRUE(HeaderFooterText(r, kPrintKindIndex, 4, 1, 5).IsEmpty());
    r.m_nContactSlot[5] = 1;
    EXPECT_FALSE(HeaderFooterText(r, kPrintKindContact, 5, 0, 1).IsEmpty());
}

TEST(PrintText, ContactLinesOfTheMask)
{
    CBCT_PrintPicture p;
    p.infoLines = {"name.jpg", "---", "camera"};
    std::vector<CString> lines = p.ContactLines(0x7);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], CString(" "));
    EXPECT_EQ(p.ContactLines(0x4)[0], CString("camera"));
    EXPECT_EQ(p.ContactLines(0x10)[0], CString(" ")) << "an item the record lacks reads as a blank";
}

TEST(PrintText, PicturesGoToTheDeviceAtTheSizeTheyArePrinted)
{
    using namespace cbct_print_text_test;
    // A picture larger than its rectangle in device pixels is sent at that
    // size in 24-bit rows; one no larger goes as it is. Odd widths give
    // padded 24-bit rows; a mapping of two device pixels a unit doubles the
    // size sent. The same picture prepared for the rectangle's device size
    // (PrintPrepareForDrawing, as the job's workers do) is sent at the same
    // size in 24-bit rows and draws the very same pixels.
    struct Case {
        int w, h;
        bool topDown;
        CRect drawn;
        int scale;  // device pixels a logical unit
        int sentW, sentH, bits;
    };
    const Case kCases[] = {
        {400, 300, true, CRect(10, 20, 200, 162), 1, 190, 142, 24},
        {333, 250, false, CRect(0, 0, 171, 128), 1, 171, 128, 24},
        {7, 5, true, CRect(3, 3, 6, 5), 1, 3, 2, 24},
        {1, 1, true, CRect(0, 0, 1, 1), 1, 1, 1, 32},
        {120, 90, true, CRect(0, 0, 240, 180), 1, 120, 90, 32},
        {183, 137, false, CRect(5, 7, 188, 144), 1, 183, 137, 32},
        {400, 300, true, CRect(0, 0, 100, 75), 2, 200, 150, 24},
        {400, 300, false, CRect(0, 0, 100, 75), 5, 400, 300, 32},
    };
    for (const Case& c : kCases) {
        // The device pixels of each drawing: [0] as read, [1] prepared.
        std::vector<unsigned> drawnPixels[2];
        for (int prepared = 0; prepared < 2; ++prepared) {
            const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h) + (c.topDown ? " top-down" : "") +
                                     " onto " + std::to_string(c.drawn.Width()) + "x" +
                                     std::to_string(c.drawn.Height()) + " scale " + std::to_string(c.scale) +
                                     (prepared ? " prepared" : "");
            const CBCT_PrintPicture original = NumberedPicture(c.w, c.h, c.topDown);
            CBCT_PrintPicture picture = original;
            if (prepared) {
                ASSERT_TRUE(PrintPrepareForDrawing(&picture, c.drawn.Width() * c.scale, c.drawn.Height() * c.scale))
                    << what;
            }
            const auto scaled = [&](HDC dc) {
                if (c.scale != 1) {
                    ::SetMapMode(dc, MM_ANISOTROPIC);
                    ::SetWindowExtEx(dc, 1, 1, nullptr);
                    ::SetViewportExtEx(dc, c.scale, c.scale, nullptr);
                }
            };
            // What reaches the device.
            HDC recording = ::CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
            ASSERT_NE(recording, nullptr);
            scaled(recording);
            CDC metafile;
            metafile.Attach(recording);
            EXPECT_NE(DrawPrintPicture(&metafile, c.drawn, picture), 0) << what;
            metafile.Detach();
            HENHMETAFILE page = ::CloseEnhMetaFile(recording);
            std::vector<StretchRecord> sent;
            ::EnumEnhMetaFile(nullptr, page, KeepStretch, &sent, nullptr);
            ::DeleteEnhMetaFile(page);
            ASSERT_EQ(sent.size(), 1u) << what;
            EXPECT_EQ(sent[0].cxSrc, c.sentW) << what;
            EXPECT_EQ(sent[0].cySrc, c.sentH) << what;
            EXPECT_EQ(sent[0].bits, prepared ? 24 : c.bits) << what;

            // What is drawn.
            const int pw = c.drawn.right * c.scale + 2, ph = c.drawn.bottom * c.scale + 2;
            print_test::PrintCanvas canvas(pw, ph);
            ASSERT_TRUE(canvas.ok());
            CDC& dc = canvas.dc;
            unsigned* bits = canvas.bits;
            scaled(dc.GetSafeHdc());
            EXPECT_NE(DrawPrintPicture(&dc, c.drawn, picture), 0) << what;
            ::GdiFlush();
            drawnPixels[prepared].assign(bits, bits + static_cast<size_t>(pw) * ph);
            // Where the picture is reduced: the pixels of PrintResamplePicture
            // at the device size, one for one.
            if (c.bits == 24) {
                CBCT_PrintPicture expected = original;
                PrintResamplePicture(&expected, c.sentW, c.sentH);
                int wrong = 0;
                for (int y = 0; y < c.sentH; ++y)
                    for (int x = 0; x < c.sentW; ++x) {
                        const BYTE* q = &expected.pixels[(static_cast<size_t>(y) * c.sentW + x) * 4];
                        const unsigned want = (unsigned(q[2]) << 16) | (unsigned(q[1]) << 8) | q[0];
                        const unsigned got =
                            bits[static_cast<size_t>(c.drawn.top * c.scale + y) * pw + c.drawn.left * c.scale + x] &
                            0xFFFFFF;
                        wrong += got != want ? 1 : 0;
                    }
                EXPECT_EQ(wrong, 0) << what;
            }
        }
        int differ = 0;
        for (size_t k = 0; k < drawnPixels[0].size(); ++k)
            differ += (drawnPixels[0][k] & 0xFFFFFF) != (drawnPixels[1][k] & 0xFFFFFF) ? 1 : 0;
        EXPECT_EQ(differ, 0) << c.w << "x" << c.h << " prepared draws other pixels";
    }
}

TEST(PrintText, ARowOfPicturesDrawnAsOneBandPutsTheSamePixels)
{
    using namespace cbct_print_text_test;
    // Pictures prepared for their rectangles (odd widths: padded rows),
    // composed into one band and drawn with DrawPrintBand, put on the
    // device exactly the pixels of each picture drawn on its own, and
    // nothing between them: the page's ground (not white) stays, as does a
    // clip the context had (kept after), and one call reaches the device.
    struct Case {
        std::vector<CRect> drawn;
        CRect clip;  // empty: no clip
    };
    const Case kCases[] = {
        {{CRect(3, 5, 40, 33), CRect(45, 5, 82, 33), CRect(90, 9, 111, 29)}, CRect()},
        {{CRect(0, 0, 1, 1), CRect(2, 0, 3, 1)}, CRect()},
        {{CRect(10, 20, 27, 31), CRect(30, 18, 43, 35), CRect(51, 22, 60, 30), CRect(61, 20, 88, 31)},
         CRect(15, 0, 55, 28)},
    };
    const int pw = 120, ph = 48;
    const unsigned kGround = 0x00345678;
    for (size_t c = 0; c < std::size(kCases); ++c) {
        const Case& cs = kCases[c];
        std::vector<CBCT_PrintPicture> pictures;
        for (size_t k = 0; k < cs.drawn.size(); ++k) {
            CBCT_PrintPicture p = NumberedPicture(cs.drawn[k].Width() * 2 + 1, cs.drawn[k].Height() * 2, k % 2 == 0);
            ASSERT_TRUE(PrintPrepareForDrawing(&p, cs.drawn[k].Width(), cs.drawn[k].Height()));
            ASSERT_TRUE(PrintPictureFitsBand(p, cs.drawn[k]));
            pictures.push_back(std::move(p));
        }
        std::vector<const CBCT_PrintPicture*> row;
        for (const CBCT_PrintPicture& p : pictures)
            row.push_back(&p);
        CBCT_PrintBand band;
        ASSERT_TRUE(PrintComposeBand(row, cs.drawn, &band)) << "case " << c;

        // [0] one call a picture, [1] the band.
        std::vector<unsigned> drawnPixels[2];
        for (int banded = 0; banded < 2; ++banded) {
            print_test::PrintCanvas canvas(pw, ph);
            ASSERT_TRUE(canvas.ok());
            CDC& dc = canvas.dc;
            unsigned* bits = canvas.bits;
            std::fill(bits, bits + pw * ph, kGround);
            if (!cs.clip.IsRectEmpty())
                ::IntersectClipRect(dc.GetSafeHdc(), cs.clip.left, cs.clip.top, cs.clip.right, cs.clip.bottom);
            if (banded) {
                EXPECT_TRUE(DrawPrintBand(&dc, band)) << "case " << c;
            } else {
                for (size_t k = 0; k < pictures.size(); ++k)
                    EXPECT_NE(DrawPrintPicture(&dc, cs.drawn[k], pictures[k]), 0) << "case " << c;
            }
            ::GdiFlush();
            drawnPixels[banded].assign(bits, bits + pw * ph);
            // The context's clip is the one it had.
            HRGN clip = ::CreateRectRgn(0, 0, 0, 0);
            const int had = ::GetClipRgn(dc.GetSafeHdc(), clip);
            RECT box{};
            ::GetRgnBox(clip, &box);
            ::DeleteObject(clip);
            EXPECT_EQ(had, cs.clip.IsRectEmpty() ? 0 : 1) << "case " << c;
            if (had == 1) {
                EXPECT_TRUE(CRect(box) == cs.clip) << "case " << c;
            }
        }
        int differ = 0, ground = 0, pictured = 0;
        for (int y = 0; y < ph; ++y)
            for (int x = 0; x < pw; ++x) {
                const unsigned one = drawnPixels[0][y * pw + x] & 0xFFFFFF, two = drawnPixels[1][y * pw + x] & 0xFFFFFF;
                differ += one != two ? 1 : 0;
                bool inside = false;
                for (const CRect& r : cs.drawn)
                    inside = inside || r.PtInRect(CPoint(x, y));
                if (!cs.clip.IsRectEmpty())
                    inside = inside && cs.clip.PtInRect(CPoint(x, y));
                ground += !inside && two != kGround ? 1 : 0;
                pictured += inside && two == kGround ? 1 : 0;
            }
        EXPECT_EQ(differ, 0) << "case " << c << ": the band draws other pixels";
        EXPECT_EQ(ground, 0) << "case " << c << ": the band paints outside its pictures";
        EXPECT_EQ(pictured, 0) << "case " << c << ": a picture's pixel left undrawn";

        // One call, of the band's size, reaches the device.
        HDC recording = ::CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(recording, nullptr);
        CDC metafile;
        metafile.Attach(recording);
        EXPECT_TRUE(DrawPrintBand(&metafile, band));
        metafile.Detach();
        HENHMETAFILE page = ::CloseEnhMetaFile(recording);
        std::vector<StretchRecord> sent;
        ::EnumEnhMetaFile(nullptr, page, KeepStretch, &sent, nullptr);
        ::DeleteEnhMetaFile(page);
        ASSERT_EQ(sent.size(), 1u) << "case " << c;
        EXPECT_EQ(sent[0].cxSrc, band.area.Width());
        EXPECT_EQ(sent[0].cySrc, band.area.Height());
        EXPECT_EQ(sent[0].cxDest, band.area.Width());
        EXPECT_EQ(sent[0].bits, 24);
    }
}

TEST(PrintText, OnlyPicturesInTheRowsOfTheirRectanglesMakeABand)
{
    // A band takes 24-bit top-down rows of its rectangle's size only; a
    // context that does not map units to device pixels one to one gets
    // nothing from DrawPrintBand (the caller then draws picture by picture).
    CBCT_PrintPicture prepared = cbct_print_text_test::NumberedPicture(40, 30, true);
    ASSERT_TRUE(PrintPrepareForDrawing(&prepared, 20, 15));
    CBCT_PrintPicture bottomUp = prepared;
    bottomUp.info.bmiHeader.biHeight = 15;
    CBCT_PrintPicture truncated = prepared;
    truncated.pixels.resize(truncated.pixels.size() - 1);
    const CBCT_PrintPicture whole = cbct_print_text_test::NumberedPicture(20, 15, true);
    struct Case {
        const CBCT_PrintPicture* picture;
        CRect drawn;
        bool fits;
    };
    const Case kCases[] = {
        {&prepared, CRect(5, 5, 25, 20), true},   {&prepared, CRect(5, 5, 26, 20), false},
        {&prepared, CRect(5, 5, 25, 19), false},  {&bottomUp, CRect(5, 5, 25, 20), false},
        {&truncated, CRect(5, 5, 25, 20), false}, {&whole, CRect(5, 5, 25, 20), false},
    };
    for (size_t c = 0; c < std::size(kCases); ++c) {
        EXPECT_EQ(PrintPictureFitsBand(*kCases[c].picture, kCases[c].drawn), kCases[c].fits) << "case " << c;
        CBCT_PrintBand band;
        EXPECT_EQ(PrintComposeBand({&prepared, kCases[c].picture}, {CRect(40, 5, 60, 20), kCases[c].drawn}, &band),
                  kCases[c].fits)
            << "case " << c;
        if (!kCases[c].fits) {
            EXPECT_TRUE(band.rows.empty() && band.pictures.empty()) << "case " << c;
        }
    }
    CBCT_PrintBand none;
    EXPECT_FALSE(PrintComposeBand({}, {}, &none));

    CBCT_PrintBand band;
    ASSERT_TRUE(PrintComposeBand({&prepared}, {CRect(5, 5, 25, 20)}, &band));
    print_test::PrintCanvas canvas(64, 48);
    ASSERT_TRUE(canvas.ok());
    CDC& dc = canvas.dc;
    unsigned* bits = canvas.bits;
    std::fill(bits, bits + 64 * 48, 0x00345678u);
    ::SetMapMode(dc.GetSafeHdc(), MM_ANISOTROPIC);
    ::SetWindowExtEx(dc.GetSafeHdc(), 1, 1, nullptr);
    ::SetViewportExtEx(dc.GetSafeHdc(), 2, 2, nullptr);
    EXPECT_FALSE(DrawPrintBand(&dc, band));
    ::GdiFlush();
    EXPECT_EQ(std::count(bits, bits + 64 * 48, 0x00345678u), 64 * 48) << "nothing drawn";
}
