/*
 * Tests the catalogue helpers that work on reader lists, extensions, paths, pixel rotation, text
 * width, drives, shell verbs and strings. TableAccess hands out NamedReader objects built from
 * literal rows, so the expected filter text can be spelled out exactly, while the extension table
 * tests run on a real reader access. That table lives for the whole process: the first access
 * given fills it and later ones are ignored, so tests that touch it share state. RotateTest builds
 * images whose pixel values encode their position and compares turned copies with a formula and
 * with ImageMagick.
 */
#include "OvkNCatalogueUtil.h"

#include <string.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "CatalogueTestSupport.h"
#include "OvkBGAttr.h"
#include "OvkBGIO.h"
#include "OvkBGIOAccessAll.h"
#include "OvkZTccb.h"
#include "ThumbnailCacheTestSupport.h"

namespace {
namespace ovkn_catalogue_util_test {

using catalogue_test::ServicesFixture;

// A reader that only describes itself: its extension and filter text.
class NamedReader : public OvkBGIOR {
public:
    // Keeps the two pointers without copying the text, so the strings must outlive the reader; the
    // tests pass literals.
    NamedReader(const char* ext, const char* filter) : m_ext(ext), m_filter(filter) { }
    int GetVersion() override { return 769; }
    OvkBResult GetName(char* buffer) override
    {
        strcpy(buffer, "NamedReader");
        return 0;
    }
    OvkBResult SetOutputSize(int, int) override { return 0; }
    // The decoding methods from here on answer with failure, null or zero, so a helper that tried
    // to read an image through this reader would get nothing. Its usable answers come from
    // GetAttribute.
    OvkBResult GetImageDimensions(int*, int*, int) override { return -1; }
    int GetBitmapInfoSize() override { return 0; }
    OvkBResult CopyBitmapInfo(void*) override { return -1; }
    void* ReadLines(int, int* done, void*) override
    {
        *done = -1;
        return nullptr;
    }
    OvkBResult StartRead() override { return -1; }
    int GetInfoTextCount() override { return 0; }
    OvkBResult GetInfoText(int, OvkBGAttrValue*) override { return -1; }
    // Answers two keys, extension and filter text, and fails for others. These two texts are what
    // the filter and the extension lookups are checked against.
    OvkBResult GetAttribute(uint32_t key, OvkBGAttrValue* value) override
    {
        if (key == kOvkBGAttrExtension)
            return value->SetString(m_ext, key);
        if (key == kOvkBGAttrFilterText)
            return value->SetString(m_filter, key);
        return -1;
    }

private:
    const char* m_ext;
    const char* m_filter;
};

// An access with the readers of a table, and none past it.
class TableAccess : public OvkBGIORAccess {
public:
    typedef std::vector<std::pair<const char*, const char*>> Rows;
    explicit TableAccess(Rows rows) : m_rows(std::move(rows)) { }
    // A null return marks the end of the list: with two rows, indexes 0 and 1 give readers and 2
    // gives null, which matches the reader count of 2 expected below. Each reader is newly
    // allocated and has to come back through ReleaseReader, which deletes it.
    OvkBGIOR* CreateReader(int index) override
    {
        if (index < 0 || index >= static_cast<int>(m_rows.size()))
            return nullptr;
        return new NamedReader(m_rows[index].first, m_rows[index].second);
    }
    OvkBResult ReleaseReader(OvkBGIOR* reader) override
    {
        delete reader;
        return 0;
    }

private:
    std::vector<std::pair<const char*, const char*>> m_rows;
};

TEST(CatalogueUtilTest, FileDialogFilterFromTheReaders)
{
    TableAccess two(TableAccess::Rows{{"bmp", "Windows Bitmap"}, {"jpg", "JPEG"}});
    // The first entry joins all patterns with semicolons, once in brackets for display and once as
    // the pattern itself. Then each reader adds its text and its own pattern in table order, and
    // one more bar closes the list.
    EXPECT_EQ(OvkNMakeFileDialogFilter(&two), "AllFiles (*.bmp;*.jpg)|*.bmp;*.jpg|Windows Bitmap|*.bmp|JPEG|*.jpg||");
    TableAccess none(TableAccess::Rows{});
    // With no readers the joined pattern is empty, so its closing bar and the final bar follow
    // directly on the one after the brackets: three bars in a row.
    EXPECT_EQ(OvkNMakeFileDialogFilter(&none), "AllFiles ()|||");
    EXPECT_EQ(OvkNGetReaderCount(&two), 2);
    EXPECT_EQ(OvkNGetReaderExtension(1, &two), "jpg");
    EXPECT_EQ(OvkNGetReaderExtension(2, &two), "");  // past the last reader
    EXPECT_EQ(OvkNGetReaderFilterText(0, &two), "Windows Bitmap");
}

TEST(CatalogueUtilTest, TheExtensionTableIsBuiltOnceFromTheFirstAccess)
{
    OvkBGIORAccessAllNoExifDLL readers;
    // This call must come before the ones with a null access: it makes sure the table is filled,
    // and those can then be answered without any reader.
    EXPECT_TRUE(OvkNIsSupportedExtension("JPG", &readers));
    EXPECT_TRUE(OvkNIsSupportedExtension("jpg", nullptr));  // the table exists now
    EXPECT_TRUE(OvkNIsSupportedExtension("Bmp", nullptr));
    EXPECT_FALSE(OvkNIsSupportedExtension("xyz", &readers));
    EXPECT_FALSE(OvkNIsSupportedExtension("", &readers));
    // Later accesses do not rebuild it.
    TableAccess other(TableAccess::Rows{{"xyz", "X"}});
    // This access does offer xyz, so a yes here would mean the table had been rebuilt or the
    // access asked directly.
    EXPECT_FALSE(OvkNIsSupportedExtension("xyz", &other));
    std::string ext;
    EXPECT_TRUE(OvkNIsSupportedImage("C:\\Photos\\P1010001.JPG", nullptr, &ext));
    // The extension comes back without its dot and in the case of the path, although the lookup
    // itself ignores case.
    EXPECT_EQ(ext, "JPG");
    EXPECT_FALSE(OvkNIsSupportedImage("C:\\Photos\\README", nullptr, nullptr));
    EXPECT_TRUE(OvkNIsSupportedImageDefault("a.jpg", true, nullptr));
}

TEST(CatalogueUtilTest, ManyThreadsAskAtOnce)
{
    // Thumbnail workers may be the first to ask; every thread sees one table.
    OvkBGIORAccessAllNoExifDLL readers;
    std::vector<HANDLE> threads;
    // The thread function is a lambda that captures nothing, as it must convert to a plain
    // function pointer, so the access and the error count reach it through statics.
    static OvkBGIORAccess* s_readers;
    static LONG s_wrong;
    s_readers = &readers;
    // Statics keep their value between runs in one process, so the count is reset here for
    // repeated runs.
    s_wrong = 0;
    for (int i = 0; i < 8; ++i)
        threads.push_back(CreateThread(
            nullptr, 0,
            [](void*) -> DWORD {
                // Eight threads with 200 rounds make 1600 rounds, each asking for one known and
                // one unknown extension. A half-built table would show as a missing jpeg.
                for (int k = 0; k < 200; ++k)
                    if (!OvkNIsSupportedExtension("jpeg", s_readers) || OvkNIsSupportedExtension("nope", s_readers))
                        InterlockedIncrement(&s_wrong);
                return 0;
            },
            nullptr, 0, nullptr));
    WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, 60000);
    for (HANDLE h : threads)
        CloseHandle(h);
    EXPECT_EQ(s_wrong, 0);
}

TEST(CatalogueUtilTest, PathParts)
{
    EXPECT_EQ(OvkNGetRoot("C:\\Photos\\a.jpg"), "C:");
    // For a network path the root is server and share together. Neither form of root ends in a
    // backslash, whereas the folder below keeps its own.
    EXPECT_EQ(OvkNGetRoot("\\\\server\\share\\dir\\a.jpg"), "\\\\server\\share");
    // The last dot decides, so a.b.jpg gives .jpg; the true flag keeps the dot in the result.
    EXPECT_EQ(OvkNGetFileExt("C:\\Photos\\a.b.jpg", true), ".jpg");
    EXPECT_EQ(OvkNGetFileExt("C:\\Photos\\a", false), "");
    EXPECT_EQ(OvkNGetFolder("C:\\Photos\\a.jpg"), "C:\\Photos\\");
}

class RotateTest : public ServicesFixture {
protected:
    // The caller owns the result and must pass it to Delete. Each pixel holds y * 1000 + x, so (3,
    // 2) holds 2003 and a misplaced pixel tells where it came from; this stays unique while the
    // width is at most 1000.
    OvkZTccb* Make(int w, int h)
    {
        OvkZTccb* b = fx.section->CreateTccb(4, nullptr, 0);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be
        // used in a function that returns one.
        EXPECT_NE(b, nullptr);
        std::vector<uint32_t> px(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                px[size_t(y) * w + x] = uint32_t(y * 1000 + x);
        EXPECT_EQ(b->WriteRect(OvkZRect(0, 0, w, h), OvkZRect(0, 0, w, h), px.data(), OvkZArraySize(w, h)), kOvkOk);
        return b;
    }
    uint32_t At(OvkZTccb* b, int x, int y)
    {
        // A start value far above any that Make writes for these small images, so a failed
        // GetPixel cannot pass for a real pixel.
        uint32_t v = 0xDEADBEEF;
        EXPECT_EQ(b->GetPixel(x, y, &v), kOvkOk);
        return v;
    }
};

TEST_F(RotateTest, AnglesFoldAndQuarterTurnsMapPixels)
{
    // Width and height differ so that a turn which forgot to swap them would show.
    const int w = 5, h = 3;
    OvkZTccb* src = Make(w, h);
    struct Case {
        int angle;
        bool ok;
        int turn;  // the quarter turn it means
    };
    // Angles are taken modulo 360: 450 becomes 90, -90 becomes 270 and -270 becomes 90. Those that
    // fold to 0 (0, 360, 720) and those that are no quarter turn (45) are refused, and the
    // destination stays empty.
    const Case cases[] = {{90, true, 90},  {-90, true, 270}, {450, true, 90}, {180, true, 180}, {270, true, 270},
                          {360, false, 0}, {0, false, 0},    {45, false, 0},  {-270, true, 90}, {720, false, 0}};
    for (const Case& c : cases) {
        OvkZTccb* dst = fx.section->CreateTccb(4, nullptr, 0);
        ASSERT_NE(dst, nullptr);
        EXPECT_EQ(OvkNRotateTccb(c.angle, src, dst, nullptr, nullptr), c.ok) << c.angle;
        if (!c.ok) {
            EXPECT_TRUE(dst->GetRect().IsEmpty()) << c.angle;
        } else if (c.turn == 180) {
            EXPECT_EQ(dst->GetRect(), OvkZRect(0, 0, w, h));
            // A half turn mirrors both axes: destination (0, 0) shows source (4, 2), value 2004.
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    EXPECT_EQ(At(dst, x, y), At(src, w - 1 - x, h - 1 - y));
        } else {
            EXPECT_EQ(dst->GetRect(), OvkZRect(0, 0, h, w)) << c.angle;
            // The loops run over the destination, which is 3 wide and 5 high. At 90 degrees its
            // (0, 0) shows source (0, 2), value 2000; at 270 it shows source (4, 0), value 4.
            for (int y = 0; y < w; ++y)
                for (int x = 0; x < h; ++x) {
                    // Clockwise: destination (x, y) shows source (y, h-1-x).
                    const uint32_t want = c.turn == 90 ? At(src, y, h - 1 - x) : At(src, w - 1 - y, x);
                    EXPECT_EQ(At(dst, x, y), want) << c.angle << " " << x << "," << y;
                }
        }
        Delete(dst);
    }
    Delete(src);
}

TEST_F(RotateTest, ACancelOnTheFirstRowWritesNothing)
{
    OvkZTccb* src = Make(4, 4);
    OvkZTccb* dst = fx.section->CreateTccb(4, nullptr, 0);
    int calls = 0;
    EXPECT_FALSE(OvkNRotateTccb(
        90, src, dst,
        [](void* user, int row) {
            // The user pointer carries the address of calls, as a lambda without captures cannot
            // reach it. A nonzero return cancels the turn.
            ++*static_cast<int*>(user);
            return row == 0 ? 1 : 0;
        },
        &calls));
    // One call means the callback is asked at row 0 and not again after it cancels; the empty
    // destination below shows that it was asked before anything was written.
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(dst->GetRect().IsEmpty());
    EXPECT_FALSE(OvkNRotateTccb(90, nullptr, dst, nullptr, nullptr));
    EXPECT_FALSE(OvkNRotateTccb(90, src, nullptr, nullptr, nullptr));
    Delete(dst);
    Delete(src);
}

// Compares with an independent program, so a clockwise direction misunderstood in both the helper
// and the formula above would still be noticed.
TEST_F(RotateTest, AQuarterTurnEqualsImageMagick)
{
    if (!corvane_test::HostToolAvailable("convert"))
        GTEST_SKIP() << "ImageMagick missing";
    const int w = 7, h = 4;
    OvkZTccb* src = Make(w, h);
    OvkZTccb* dst = fx.section->CreateTccb(4, nullptr, 0);
    ASSERT_TRUE(OvkNRotateTccb(90, src, dst, nullptr, nullptr));
    // The source as raw BGR bytes, turned by ImageMagick.
    std::vector<uint8_t> bgr;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The low byte goes first, as blue. The value 3006 is 0x0BBE and is written as BE, 0B,
            // 00; the top byte is left out, as the raw format has three bytes a pixel.
            const uint32_t v = At(src, x, y);
            bgr.push_back(uint8_t(v));
            bgr.push_back(uint8_t(v >> 8));
            bgr.push_back(uint8_t(v >> 16));
        }
    const std::string in = folder.File("in.bgr"), out = folder.File("out.bgr");
    ASSERT_TRUE(corvane_test::WriteWholeFile(in, bgr));
    // The command runs on the host, so both paths are converted to Unix form. Raw BGR has no
    // header, which is why size and depth have to be given.
    ASSERT_EQ(corvane_test::RunHostCommand("convert -size " + std::to_string(w) + "x" + std::to_string(h) +
                                           " -depth 8 bgr:'" + corvane_test::UnixPath(in) + "' -rotate 90 bgr:'" +
                                           corvane_test::UnixPath(out) + "'"),
              0);
    std::vector<uint8_t> turned;
    ASSERT_TRUE(corvane_test::ReadWholeFile(out, &turned));
    // A turn moves pixels without adding any, so the size stays 7 * 4 * 3 = 84 bytes. It is an
    // ASSERT because the loop below indexes up to that size.
    ASSERT_EQ(turned.size(), size_t(w) * h * 3);
    for (int y = 0; y < w; ++y)
        for (int x = 0; x < h; ++x) {
            const uint32_t v = At(dst, x, y);
            // The turned image is h pixels wide, so a row takes h * 3 bytes: pixel (2, 1) starts
            // at (1 * 4 + 2) * 3 = 18.
            const uint8_t* t = &turned[(size_t(y) * h + x) * 3];
            EXPECT_EQ(t[0] | t[1] << 8 | t[2] << 16, int(v & 0xFFFFFF)) << x << "," << y;
        }
    Delete(dst);
    Delete(src);
}

TEST(CatalogueUtilTest, TextWidthInARealDC)
{
    HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    HDC dc = CreateCompatibleDC(screen);
    const char* text = "Thumbnail grid 123";
    const int width = OvkNCalcTextWidth(dc, text, 16, "Arial");
    // The expected width is measured here directly with GDI. These font fields have to give the
    // same font as the helper uses, or the two widths may differ.
    LOGFONTA lf = {};
    lf.lfHeight = 16;
    lf.lfWeight = FW_NORMAL;
    lf.lfQuality = PROOF_QUALITY;
    lf.lfCharSet = DEFAULT_CHARSET;
    strcpy(lf.lfFaceName, "Arial");
    HFONT font = CreateFontIndirectA(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size = {};
    ASSERT_TRUE(GetTextExtentPoint32A(dc, text, static_cast<int>(strlen(text)), &size));
    // The old font goes back in first, since a font still selected into a device context must not
    // be deleted.
    SelectObject(dc, old);
    DeleteObject(font);
    EXPECT_EQ(width, size.cx);
    EXPECT_GT(width, 0);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
}

TEST(CatalogueUtilTest, HeadersAndDiskSpace)
{
    BITMAPINFOHEADER h;
    // Height is negative, which marks a top-down bitmap, and must be stored with its sign. The two
    // resolutions differ by one so that swapped fields would show.
    OvkNSetBitmapInfoHeader(&h, 10, -20, 1, 24, BI_RGB, 600, 2835, 2836, 0, 0);
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biHeight, -20);
    EXPECT_EQ(h.biYPelsPerMeter, 2836);
    EXPECT_GT(OvkNGetDiskFreeBytes("C:\\"), 0u);
    // A path that cannot be queried answers 0, the same as a full disk would.
    EXPECT_EQ(OvkNGetDiskFreeBytes("Q:\\no\\such\\drive\\"), 0u);
}

// A drive's type is remembered only while its letter stands for the same
// device: a letter defined again as another kind is asked again at once.
TEST(CatalogueUtilTest, DriveTypesFollowTheDriveBehindTheLetter)
{
    corvane_test::TempFolder folder;
    // Neighbouring kinds differ, so an answer remembered from the previous round would fail the
    // check.
    const unsigned kinds[] = {DRIVE_FIXED, DRIVE_CDROM, DRIVE_REMOVABLE, DRIVE_FIXED};
    for (unsigned kind : kinds) {
        // The drive object lives for one round of the loop, so the letter is released before the
        // next round defines it again, and after the loop it stands for nothing.
        cache_test::WineDrive drive('T', folder.Path(), kind);
        ASSERT_TRUE(drive.Ok()) << kind;
        EXPECT_EQ(OvkNGetDriveType("T:\\"), kind);
        // Lower case and a forward slash still name the same root.
        EXPECT_EQ(OvkNGetDriveType("t:/"), kind);
        EXPECT_EQ(OvkNGetDriveType("T:\\"), GetDriveTypeA("T:\\"));
    }
    EXPECT_EQ(OvkNGetDriveType("T:\\"), static_cast<UINT>(DRIVE_NO_ROOT_DIR));
    // Anything but a drive's root is passed on as it is.
    EXPECT_EQ(OvkNGetDriveType("C:\\windows\\"), GetDriveTypeA("C:\\windows\\"));
    // Null is passed on too; Windows takes it as the root of the current directory.
    EXPECT_EQ(OvkNGetDriveType(nullptr), GetDriveTypeA(nullptr));
}

TEST(CatalogueUtilTest, SortedStringArray)
{
    OvkNShellStringArray a;
    a.AddEntry("jpg", 1);
    a.AddEntry("bmp", 0);
    a.AddEntry("tif", 2);
    EXPECT_TRUE(a.Sort([](const OvkNShellStringArray::Entry* x, const OvkNShellStringArray::Entry* y,
                          void*) { return strcmp(x->text.c_str(), y->text.c_str()); },
                       nullptr));
    EXPECT_EQ(a.GetStringAt(0), "bmp");
    // The index given to AddEntry travels with its text through the sort: tif ends up last and
    // still carries 2. A position past the end gives an empty text, as checked below.
    EXPECT_EQ(a.GetEntry(2)->index, 2);
    EXPECT_EQ(a.GetStringAt(9), "");
}

// Texts to UTF-16 and back in the system's code page: the count includes
// the end mark; composites come back as the accented letter where the code
// page has one.
TEST(CatalogueUtilTest, WideTexts)
{
    // Starts at -1 so that a count which was never written cannot pass for a real one.
    int count = -1;
    std::unique_ptr<wchar_t[]> wide = OvkNToWide("IMG_0001.JPG", &count);
    ASSERT_NE(wide, nullptr);
    // Twelve characters and the end mark.
    EXPECT_EQ(count, 13);
    EXPECT_EQ(std::wstring(wide.get()), std::wstring(L"IMG_0001.JPG"));
    EXPECT_EQ(OvkNFromWide(wide.get()), "IMG_0001.JPG");
    wide = OvkNToWide("", &count);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(wide[0], L'\0');
    EXPECT_EQ(OvkNFromWide(L""), "");
    EXPECT_EQ(OvkNToWide(nullptr, &count), nullptr);
    EXPECT_EQ(count, 0);
    // The count pointer may be null. The temporary array lives until the end of the full
    // expression, so reading from it here is valid, as is passing its pointer on in the round trip
    // below.
    EXPECT_EQ(OvkNToWide("x", nullptr)[0], L'x');
    EXPECT_EQ(OvkNFromWide(nullptr), "");

    // Every byte of the code page's single-byte range survives the round trip.
    std::string bytes;
    for (int c = 0x20; c < 0x7F; ++c)
        bytes += static_cast<char>(c);
    EXPECT_EQ(OvkNFromWide(OvkNToWide(bytes.c_str(), nullptr).get()), bytes);

    // Composed characters: an accented letter the code page has is one unit,
    // and a base letter with a combining accent is checked into it.
    const std::string accented = OvkNFromWide(L"\u00E9");
    printf("[ code page] %u: U+00E9 is %zu byte(s)\n", GetACP(), accented.size());
    // A code page without this letter gives an empty text or a question mark, and the remaining
    // checks are then skipped. Otherwise the narrow form may take one byte or more, but it widens
    // to one unit and the end mark, hence the count of 2.
    if (!accented.empty() && accented != "?") {
        wide = OvkNToWide(accented.c_str(), &count);
        ASSERT_NE(wide, nullptr);
        EXPECT_EQ(count, 2);
        EXPECT_EQ(wide[0], L'\u00E9');
        EXPECT_EQ(OvkNFromWide(L"e\u0301"), accented);
    }
}

TEST(CatalogueUtilTest, ShellVerbs)
{
    // The position in this array is the verb's number. The loop runs to kOvkNShellVerbCount, so a
    // verb added there needs its text here as well.
    const char* const kOrder[] = {"properties", "cut",  "copy",    "paste",   "link",
                                  "delete",     "open", "default", "explore", "find"};
    for (int verb = 0; verb < kOvkNShellVerbCount; ++verb) {
        ASSERT_NE(OvkNGetShellVerb(verb), nullptr);
        EXPECT_STREQ(OvkNGetShellVerb(verb), kOrder[verb]);
        EXPECT_EQ(OvkNFindShellVerb(kOrder[verb]), verb);
    }
    EXPECT_EQ(kOvkNShellVerbCount, 10);
    EXPECT_EQ(OvkNGetShellVerb(-1), nullptr);
    EXPECT_EQ(OvkNGetShellVerb(10), nullptr);
    // The search ignores case. Unknown, empty and null texts all give -1.
    EXPECT_EQ(OvkNFindShellVerb("Properties"), kOvkNVerbProperties);
    EXPECT_EQ(OvkNFindShellVerb("rename"), -1);
    EXPECT_EQ(OvkNFindShellVerb(""), -1);
    EXPECT_EQ(OvkNFindShellVerb(nullptr), -1);
}

// Borrowed texts are left alone (a stack text deleted would bring the heap
// down); owned ones go with Free, a new text or the holder.
TEST(CatalogueUtilTest, StringHolderFreesOnlyWhatItOwns)
{
    // Declared before the holder, so it is destroyed after it and the holder never points at a
    // dead string.
    std::string borrowed("borrowed");
    OvkNStringHolder h(new std::string("owned"), true);
    EXPECT_TRUE(h.IsOwned());
    EXPECT_EQ(*h.Get(), "owned");
    h.Free();
    EXPECT_EQ(h.Get(), nullptr);
    EXPECT_FALSE(h.IsOwned());
    h.Free();  // a second Free changes nothing

    h.Set(&borrowed, false);
    EXPECT_FALSE(h.IsOwned());
    h.Free();
    EXPECT_EQ(h.Get(), nullptr);
    EXPECT_EQ(borrowed, "borrowed");

    // Setting another text frees an owned one; the same text again only
    // changes its flag, so a borrowed text is never taken over by mistake.
    h.Set(new std::string("first"), true);
    h.Set(&borrowed, false);
    EXPECT_EQ(h.Get(), &borrowed);
    // Setting the same pointer must not free it, as it is a stack string. The flag has to be false
    // again before Free or the destructor runs, which the next line sees to.
    h.Set(&borrowed, true);
    h.Set(&borrowed, false);
    EXPECT_FALSE(h.IsOwned());
    h.Free();
    EXPECT_EQ(borrowed, "borrowed");

    OvkNStringHolder moved(new std::string("moved"), true);
    // The holder is empty here, so nothing is freed. The move has to clear both the pointer and
    // the flag of the source, or both holders would delete the same string.
    h = std::move(moved);
    EXPECT_EQ(moved.Get(), nullptr);
    EXPECT_FALSE(moved.IsOwned());
    EXPECT_EQ(*h.Get(), "moved");
    EXPECT_TRUE(h.IsOwned());
    // A null text is never owned, even when the flag asks for it.
    OvkNStringHolder none(nullptr, true);
    EXPECT_FALSE(none.IsOwned());
}

}  // namespace ovkn_catalogue_util_test
}  // namespace
