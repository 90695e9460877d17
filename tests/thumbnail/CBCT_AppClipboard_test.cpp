// The application object's file clipboard with a real grid: the exact
// CF_HDROP and "Preferred DropEffect" bytes of Cut and Copy, the folder
// itself from the folder tree, pastes of files another program put there
// (moved or copied by its effect), hostile clipboard blocks, and the
// picture copy as CF_DIB.
#include <windows.h>

#include <shlobj.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CBCT_AppClipboard.h"
#include "CBCT_FileData.h"
#include "ThumbTestSupport.h"
#include "WindowTestSupport.h"
#include "ThumbnailPictures.h"

namespace {
namespace cbct_app_clipboard_test {

// Drives the application object's cut, copy, paste and picture copy through the real system
// clipboard and compares the raw bytes. A clipboard test fills a grid window, registers that grid
// with CBCT_SetClipboardGrid, calls the application object, then reads the result with
// ClipboardBytes or first supplies input with PutBlocks. The registered grid, the application's
// fields and the clipboard outlive a single test, so TearDown resets them. The drop list reader
// and the block size calculation are also called directly with hand-made input, and the last tests
// follow a rename into grids and shortcuts.
class ClipboardTest : public ThumbSectionFixture {
protected:
    void SetUp() override
    {
        ThumbSectionFixture::SetUp();
        // View 1 is the state these tests start from; CutAndCopyBytes switches to view 0 for its
        // folder tree part and must switch back.
        TestApp().SetBCTCurrentView(1);
    }
    void TearDown() override
    {
        // The tests register a grid that lives in a local GridInWindow. That object is already
        // destroyed when TearDown runs, so the pointer has to be dropped here or the application
        // would keep a dangling one.
        CBCT_SetClipboardGrid(nullptr);
        TestApp().m_strLastDir.Empty();
        TestApp().m_strClipSourceDir.Empty();
        // The clipboard belongs to the whole desktop session. Emptying it keeps a block of one
        // test from being read as the result of the next.
        if (OpenClipboard(nullptr)) {
            EmptyClipboard();
            CloseClipboard();
        }
        ThumbSectionFixture::TearDown();
    }
};

// Returns a copy of the block, so the caller can use it after the clipboard is closed. An empty
// vector stands for a clipboard that could not be opened, a missing format or a failed lock. The
// handle stays the clipboard's property: it is unlocked but not freed. GlobalSize gives the
// allocated size, which may exceed the size asked for.
std::vector<uint8_t> ClipboardBytes(UINT format)
{
    std::vector<uint8_t> out;
    if (!OpenClipboard(nullptr))
        return out;
    if (HGLOBAL h = GetClipboardData(format)) {
        const SIZE_T size = GlobalSize(h);
        if (const void* p = GlobalLock(h)) {
            out.assign(static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + size);
            GlobalUnlock(h);
        }
    }
    CloseClipboard();
    return out;
}

// Puts a block on the clipboard as another program would.
void PutBlocks(const std::vector<uint8_t>& drop, const std::vector<uint8_t>* effect)
{
    // A real window is passed because EmptyClipboard makes the opening window the owner; after
    // opening with a null window, SetClipboardData would fail. A failed assertion here leaves only
    // this helper, not the calling test.
    ASSERT_TRUE(OpenClipboard(GetDesktopWindow()));
    EmptyClipboard();
    auto put = [](UINT format, const std::vector<uint8_t>& bytes) {
        // A movable block of zero bytes is allocated as discarded and cannot be locked, so an
        // empty vector still gets one byte.
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.empty() ? 1 : bytes.size());
        memcpy(GlobalLock(h), bytes.data(), bytes.size());
        GlobalUnlock(h);
        // Once SetClipboardData succeeds the system owns the handle, which is why nothing frees it
        // here.
        SetClipboardData(format, h);
    };
    put(CF_HDROP, drop);
    // Without an effect the format is really absent, since EmptyClipboard has removed an earlier
    // one.
    if (effect != nullptr)
        put(RegisterClipboardFormatA("Preferred DropEffect"), *effect);
    CloseClipboard();
}

// Builds an ANSI drop list: a 20-byte DROPFILES header with fWide zero, each path with its NUL,
// and one more NUL to end the list. For "C:\a.jpg" and "C:\b.jpg" that is 20 + 9 + 9 + 1 = 39
// bytes.
std::vector<uint8_t> DropBlock(const std::vector<std::string>& paths)
{
    std::vector<uint8_t> block(sizeof(DROPFILES), 0);
    DROPFILES header = {};
    header.pFiles = sizeof(DROPFILES);
    memcpy(block.data(), &header, sizeof header);
    for (const std::string& p : paths)
        block.insert(block.end(), p.c_str(), p.c_str() + p.size() + 1);
    block.push_back(0);
    return block;
}

// The effect is a DWORD in memory order, so 2 (move) becomes 02 00 00 00 and 1 (copy) becomes 01
// 00 00 00.
std::vector<uint8_t> Effect(DWORD value)
{
    std::vector<uint8_t> out(4);
    memcpy(out.data(), &value, 4);
    return out;
}

}  // namespace cbct_app_clipboard_test
using cbct_app_clipboard_test::ClipboardTest;
}  // namespace

TEST_F(ClipboardTest, CutAndCopyBytes)
{
    using namespace cbct_app_clipboard_test;
    const std::string a = folder.File("a.jpg"), b = folder.File("bb.jpg");
    ASSERT_TRUE(corvane_test::WriteWholeFile(a, "x", 1));
    ASSERT_TRUE(corvane_test::WriteWholeFile(b, "x", 1));
    GridInWindow w(400, 300, 0);
    w.grid.SetFolderPath(folder.Path().c_str());
    ASSERT_NE(w.grid.AddFileItem(a.c_str(), FALSE), nullptr);
    ASSERT_NE(w.grid.AddFileItem(b.c_str(), FALSE), nullptr);
    w.grid.SelectIndex(0, 1);
    // The second file is marked directly in its record, under the grid's lock, so that both files
    // count as selected.
    w.grid.BCTLock();
    w.grid.GetFileData(1)->m_bSelected = 1;
    w.grid.BCTUnlock();
    CBCT_SetClipboardGrid(&w.grid);
    TestApp().m_strLastDir = folder.Path().c_str();
    // Cut runs first so that the Copy pass has old state to replace: the effect must go from 2 to
    // 1 and m_bClipCut from 1 to 0.
    for (int cut : {1, 0}) {
        TestApp().ThumbFileCopyToClipBoard(cut);
        const std::vector<uint8_t> drop = ClipboardBytes(CF_HDROP);
        std::vector<uint8_t> expected(20, 0);
        // pFiles is the first header field; its value 20 fits the low byte, and the rest of the
        // header stays zero (no drop point, ANSI paths).
        expected[0] = 20;
        for (const std::string& p : {a, b})
            expected.insert(expected.end(), p.c_str(), p.c_str() + p.size() + 1);
        expected.push_back(0);
        expected.push_back(0);  // size = sum of (length + 1) + 22
        // This must be a fatal check, because the comparison below forms an iterator at
        // expected.size(), which would lie past the end of a shorter block.
        ASSERT_GE(drop.size(), expected.size());
        EXPECT_EQ(drop.size(), expected.size());
        EXPECT_EQ(std::vector<uint8_t>(drop.begin(), drop.begin() + expected.size()), expected);
        EXPECT_EQ(ClipboardBytes(RegisterClipboardFormatA("Preferred DropEffect")), Effect(cut ? 2 : 1));
        EXPECT_EQ(TestApp().m_ClipFileData.GetSize(), 2);
        EXPECT_EQ(TestApp().m_bClipCut, cut);
    }
    EXPECT_STREQ(TestApp().m_strClipSourceDir, folder.Path().c_str());

    // The folder tree current: the folder itself, its parent remembered.
    const std::string sub = folder.File("sub");
    ASSERT_TRUE(CreateDirectoryA(sub.c_str(), nullptr));
    TestApp().m_strLastDir = sub.c_str();
    TestApp().SetBCTCurrentView(0);
    TestApp().ThumbFileCopyToClipBoard(0);
    TestApp().SetBCTCurrentView(1);
    const std::vector<uint8_t> drop = ClipboardBytes(CF_HDROP);
    ASSERT_GT(drop.size(), 20u);
    // The path list starts right behind the 20-byte header, so the first path can be read there as
    // a NUL-terminated string.
    EXPECT_STREQ(reinterpret_cast<const char*>(drop.data() + 20), sub.c_str());
    // Copying the folder leaves no file records, so the two from the earlier passes must be gone.
    EXPECT_EQ(TestApp().m_ClipFileData.GetSize(), 0);
    EXPECT_EQ(CString(TestApp().m_strClipSourceDir).CompareNoCase(folder.Path().c_str()), 0);

    // A grid of another role copies nothing.
    GridInWindow collection(400, 300, 1, 0, 2);
    collection.grid.SelectIndex(0, 1);
    CBCT_SetClipboardGrid(&collection.grid);
    TestApp().ThumbFileCopyToClipBoard(1);
    // The effect is still 1 from the folder copy before. Had this Cut written anything, it would
    // be 2.
    EXPECT_EQ(ClipboardBytes(RegisterClipboardFormatA("Preferred DropEffect")), Effect(1));
}

TEST_F(ClipboardTest, PasteFollowsTheEffect)
{
    using namespace cbct_app_clipboard_test;
    corvane_test::TempFolder source;
    GridInWindow w(400, 300, 0);
    w.grid.SetFolderPath(folder.Path().c_str());
    CBCT_SetClipboardGrid(&w.grid);
    TestApp().m_strLastDir = folder.Path().c_str();
    struct Case {
        const char* name;
        int effect;  // -1 none, -2 two bytes only
        bool moved;
    };
    const Case cases[] = {
        {"moved.jpg", 2, true}, {"copied.jpg", 1, false}, {"none.jpg", -1, false}, {"short.jpg", -2, false}};
    for (const Case& c : cases) {
        const std::string file = source.File(c.name);
        ASSERT_TRUE(corvane_test::WriteWholeFile(file, "x", 1));
        // The cases without a usable effect start from 2 on purpose: if the shortened block were
        // honoured after all, the file would be moved and the case would fail.
        std::vector<uint8_t> effect = Effect(c.effect < 0 ? 2 : static_cast<DWORD>(c.effect));
        if (c.effect == -2)
            effect.resize(2);  // shorter than 4 bytes: counts as absent
        // The second path was never created, so each paste also has to deliver the first file
        // although another one in the list is missing.
        PutBlocks(DropBlock({file, source.File("vanished.jpg")}), c.effect == -1 ? nullptr : &effect);
        TestApp().ThumbFilePasteForClipBoard();
        EXPECT_TRUE(corvane_test::PathExists(folder.File(c.name))) << c.name;
        // The file arrives in the target folder in every case; only the effect 2 may remove it
        // from the source.
        EXPECT_EQ(corvane_test::PathExists(file), !c.moved) << c.name;
    }
}

TEST_F(ClipboardTest, HostileDropLists)
{
    using namespace cbct_app_clipboard_test;
    struct Case {
        const char* what;
        std::vector<uint8_t> block;
        std::vector<std::string> paths;
    };
    std::vector<uint8_t> good = DropBlock({"C:\\a.jpg", "C:\\b.jpg"});
    std::vector<uint8_t> beyond = good;
    // Overwrites pFiles, the first four bytes, with an offset far beyond the 39-byte block.
    DWORD offset = 4000;
    memcpy(beyond.data(), &offset, 4);
    // Keeps the header and 12 bytes of paths: 9 for the first path with its NUL, then "C:\"
    // without a terminator. The reader is expected to stop at the block's end and still return
    // that remainder.
    std::vector<uint8_t> unterminated(good.begin(), good.begin() + 20 + 12);
    std::vector<uint8_t> wide(sizeof(DROPFILES), 0);
    DROPFILES header = {};
    header.pFiles = sizeof(DROPFILES);
    header.fWide = TRUE;
    memcpy(wide.data(), &header, sizeof header);
    // The range is counted in wide characters and includes the terminator, then taken as bytes;
    // the two zero bytes pushed below form the wide NUL that ends the list.
    for (const wchar_t* p : {L"C:\\w.jpg"})
        wide.insert(wide.end(), reinterpret_cast<const uint8_t*>(p),
                    reinterpret_cast<const uint8_t*>(p + wcslen(p) + 1));
    wide.push_back(0);
    wide.push_back(0);
    // The first path has 3 + 300 + 4 = 307 characters, more than MAX_PATH (260). It must be left
    // out without losing the path after it.
    std::vector<uint8_t> longPath = DropBlock({std::string("C:\\") + std::string(300, 'x') + ".jpg", "C:\\ok.jpg"});
    const Case cases[] = {
        {"good", good, {"C:\\a.jpg", "C:\\b.jpg"}},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 12), {}},
        {"offset beyond the block", beyond, {}},
        {"cut in a path", unterminated, {"C:\\a.jpg", "C:\\"}},
        {"wide", wide, {"C:\\w.jpg"}},
        {"a path too long", longPath, {"C:\\ok.jpg"}},
    };
    for (const Case& c : cases) {
        CStringArray paths;
        CBCT_ReadDropList(c.block.data(), c.block.size(), &paths);
        std::vector<std::string> got;
        for (INT_PTR i = 0; i < paths.GetSize(); ++i)
            got.push_back(static_cast<const char*>(paths[i]));
        EXPECT_EQ(got, c.paths) << c.what;
    }
    // Mutated blocks never read outside themselves.
    corvane_test::ForEachMutation(good, 20, 40, [](const std::vector<uint8_t>& bytes) {
        // The result is ignored, as a mutated block has no fixed right answer; the reader only has
        // to return.
        CStringArray paths;
        CBCT_ReadDropList(bytes.data(), bytes.size(), &paths);
    });
}

TEST_F(ClipboardTest, PictureAsBitmap)
{
    const std::string bmp = folder.File("p.bmp");
    ASSERT_TRUE(thumb_test::WriteBmp(bmp, 5, 3, 0x3366CC));
    GridInWindow w(400, 300, 0);
    w.grid.SetFolderPath(folder.Path().c_str());
    ASSERT_NE(w.grid.AddFileItem(bmp.c_str(), FALSE), nullptr);
    ASSERT_NE(w.grid.AddFileItem(folder.File("broken.jpg").c_str(), FALSE), nullptr);
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("broken.jpg"), "not a picture", 13));
    CBCT_SetClipboardGrid(&w.grid);
    w.grid.SelectIndex(0, 1);
    TestApp().ThumbFileDataCopyToClipBoard();
    const std::vector<uint8_t> dib = cbct_app_clipboard_test::ClipboardBytes(CF_DIB);
    // At 32 bits per pixel a row is always a multiple of four bytes, so even the odd width needs
    // no padding: 40 + 60 = 100 bytes.
    ASSERT_EQ(dib.size(), 40u + 5 * 3 * 4);
    BITMAPINFOHEADER h;
    memcpy(&h, dib.data(), 40);
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 5);
    EXPECT_EQ(h.biHeight, 3);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, 32);
    EXPECT_EQ(h.biCompression, 0u);
    EXPECT_EQ(h.biSizeImage, 0u);
    // The picture has one colour, 0x3366CC, stored as CC 66 33. This checks the channel order but
    // not the row order, and the fourth byte is left unchecked.
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(dib[40 + i * 4 + 0], 0xCC) << i;
        EXPECT_EQ(dib[40 + i * 4 + 1], 0x66) << i;
        EXPECT_EQ(dib[40 + i * 4 + 2], 0x33) << i;
    }
    // A picture that cannot be read copies nothing.
    if (OpenClipboard(nullptr)) {
        // The good picture's block has to go first, or the final check would find it.
        EmptyClipboard();
        CloseClipboard();
    }
    w.grid.SelectIndex(1, 1);
    TestApp().ThumbFileDataCopyToClipBoard();
    EXPECT_TRUE(cbct_app_clipboard_test::ClipboardBytes(CF_DIB).empty());
}

// The CF_DIB of a picture ImageMagick drew (odd width, a gradient with a
// mark) holds ImageMagick's own decoding of the file, row by row from the
// bottom, in blue, green, red order.
TEST_F(ClipboardTest, BitmapEqualsImageMagicksDecoding)
{
    if (!corvane_test::HostToolAvailable("convert"))
        GTEST_SKIP() << "ImageMagick is needed";
    const std::string png = folder.File("g.png");
    const std::string unix = corvane_test::UnixPath(png);
    // The first command draws the PNG; the second writes its pixels as bare 8-bit red, green, blue
    // triples from the top row down, which serve as the reference.
    ASSERT_EQ(
        corvane_test::RunHostCommand("convert -size 7x5 gradient:orange-navy -fill lime -draw 'point 1,1' -depth 8 '" +
                                     unix + "' && convert '" + unix + "' -depth 8 rgb:'" + unix + ".rgb'"),
        0);
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(corvane_test::ReadWholeFile(png + ".rgb", &rgb));
    ASSERT_EQ(rgb.size(), 7u * 5 * 3);
    GridInWindow w(400, 300, 0);
    w.grid.SetFolderPath(folder.Path().c_str());
    ASSERT_NE(w.grid.AddFileItem(png.c_str(), FALSE), nullptr);
    CBCT_SetClipboardGrid(&w.grid);
    w.grid.SelectIndex(0, 1);
    TestApp().ThumbFileDataCopyToClipBoard();
    const std::vector<uint8_t> dib = cbct_app_clipboard_test::ClipboardBytes(CF_DIB);
    ASSERT_EQ(dib.size(), 40u + 7 * 5 * 4);
    BITMAPINFOHEADER h;
    memcpy(&h, dib.data(), 40);
    ASSERT_EQ(h.biWidth, 7);
    ASSERT_EQ(h.biHeight, 5);  // bottom-up
    ASSERT_EQ(h.biBitCount, 32);
    int differing = 0;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            // The reference runs from the top and the DIB from the bottom, so row y is found at
            // row 4 - y. For x = 1, y = 1 the reference offset is 8 * 3 = 24 and the DIB offset is
            // 40 + 22 * 4 = 128.
            const uint8_t* want = &rgb[static_cast<size_t>(y * 7 + x) * 3];
            const uint8_t* got = &dib[40 + static_cast<size_t>((4 - y) * 7 + x) * 4];
            differing += got[2] != want[0] || got[1] != want[1] || got[0] != want[2];
        }
    EXPECT_EQ(differing, 0);
}

// Version 4 of the system takes no block above 0xFE0000 bytes of pixels:
// text 40042 and nothing copied.
TEST_F(ClipboardTest, BitmapLimitOfVersionFour)
{
    corvane_test::TextNumbers numbers;  // the test checks which texts were chosen
    const std::string bmp = folder.File("big.bmp");
    // 2048 x 2049 pixels of four bytes are 16,785,408 bytes, above the limit of 16,646,144
    // (0xFE0000).
    ASSERT_TRUE(thumb_test::WriteBmp(bmp, 2048, 2049, 0x102030));
    GridInWindow w(400, 300, 0);
    w.grid.SetFolderPath(folder.Path().c_str());
    ASSERT_NE(w.grid.AddFileItem(bmp.c_str(), FALSE), nullptr);
    CBCT_SetClipboardGrid(&w.grid);
    w.grid.SelectIndex(0, 1);
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        CloseClipboard();
    }
    // The flag sits in the shared application object, so it is set back to 0 below before other
    // tests run.
    TestApp().m_bWinNT4 = 1;
    {
        // The answerer must exist before the call, and the inner block ends it right after its
        // collected texts are checked.
        corvane_test::DialogAnswerer answer(IDOK);
        TestApp().ThumbFileDataCopyToClipBoard();
        EXPECT_NE(std::find(answer.Texts().begin(), answer.Texts().end(), "Text 40042"), answer.Texts().end());
    }
    TestApp().m_bWinNT4 = 0;
    EXPECT_TRUE(cbct_app_clipboard_test::ClipboardBytes(CF_DIB).empty());
}

// The block size of a picture whose header claims a huge size: worked out
// in 64 bits, so a size that would wrap 32 bits is refused rather than
// allocated small and overrun.
TEST(ClipboardDibSize, HugeHeadersAreRefused)
{
    struct Case {
        long long width, height;
        BOOL winNT4;
        unsigned long long bytes;  // 0: refused
    };
    // For the limit of version 4, a row of 2048 pixels takes 8192 bytes and 0xFE0000 / 8192 = 2032
    // rows, so 2032 passes and 2033 does not. The limit covers the pixels alone, without the
    // 40-byte header.
    const Case cases[] = {
        {5, 3, FALSE, 40 + 60},
        {1, 1, TRUE, 44},
        {2048, 2032, TRUE, 40 + 0xFE0000},  // exactly the limit of version 4
        {2048, 2033, TRUE, 0},              // one row above it
        {2048, 2033, FALSE, 40 + 2048ull * 2033 * 4},
        {32767, 32767, FALSE, 40 + 32767ull * 32767 * 4},  // 4 294 705 156: fits
        {32768, 32768, FALSE, 0},                          // 2^32 bytes: wraps to 40 in 32 bits
        {65536, 65536, FALSE, 0},                          // 2^34: wraps to 0
        {0x40000000, 4, FALSE, 0},                         // 2^34 from one long side
        {0xFFFFFFFFll, 0xFFFFFFFFll, FALSE, 0},            // the product itself would pass 2^63
        {0x100000000ll, 1, FALSE, 0},
        {0, 10, FALSE, 0},
        {10, -1, FALSE, 0},
        {1073741813, 1, FALSE, 40 + 1073741813ull * 4},  // 4 294 967 292: the largest that fits
        {1073741814, 1, FALSE, 0},                       // 4 294 967 296 passes 32 bits
    };
    for (const Case& c : cases) {
        // Starts with a value no case expects, so a refusal must actively write 0 rather than
        // leave the output untouched.
        SIZE_T bytes = 12345;
        const BOOL ok = CBCT_DibBlockBytes(c.width, c.height, c.winNT4, &bytes);
        EXPECT_EQ(ok != FALSE, c.bytes != 0) << c.width << " x " << c.height << " nt4 " << c.winNT4;
        EXPECT_EQ(static_cast<unsigned long long>(bytes), c.bytes) << c.width << " x " << c.height;
    }
}

// A rename reaches the grid that renames on disk, the collection grids and
// the folder shortcuts; the flag is down again afterwards.
TEST_F(ClipboardTest, NewNamesReachEveryGrid)
{
    const std::string a = folder.File("a.jpg");
    ASSERT_TRUE(corvane_test::WriteWholeFile(a, "x", 1));
    GridInWindow main(400, 300, 0);
    main.grid.SetFolderPath(folder.Path().c_str());
    ASSERT_NE(main.grid.AddFileItem(a.c_str(), FALSE), nullptr);
    GridInWindow collection(400, 300, 0, 0, 2);
    ASSERT_NE(collection.grid.AddFileItem(a.c_str(), FALSE), nullptr);
    CBCT_SetClipboardGrid(&main.grid);
    ThumbTestApp& app = TestApp();
    // The shortcut list is shared application state; its old length is kept so that the entry
    // added here can be cut off again at the end.
    const size_t shortcuts = app.m_ShortCuts.size();
    app.m_ShortCuts.push_back(CBCT_FolderShortcut{a.c_str(), "a"});
    // A pair holds the full old path and only the new name, without a folder.
    CBCT_ThumbnailWnd::RenamePair pair{a.c_str(), "b.jpg"};
    CPtrArray pairs;
    // CPtrArray stores just the pointer, so the pair has to stay alive until ChangeFileName
    // returns.
    pairs.Add(&pair);
    app.ChangeFileName(&pairs, 1);
    EXPECT_EQ(app.IsFileNameChanging(), 0);
    EXPECT_TRUE(corvane_test::PathExists(folder.File("b.jpg")));
    EXPECT_FALSE(corvane_test::PathExists(a));
    EXPECT_STREQ(main.grid.GetItemName(0), "b.jpg");
    EXPECT_STREQ(collection.grid.GetItemName(0), "b.jpg");
    CBCT_FileData record;
    // The displayed name was checked above; the copied record shows that the stored full path
    // followed too.
    ASSERT_EQ(collection.grid.GetBCTFileData(&record, 0), 1);
    EXPECT_EQ(record.GetPath().CompareNoCase(folder.File("b.jpg").c_str()), 0);
    EXPECT_EQ(app.m_ShortCuts.back().m_strPath.CompareNoCase(folder.File("b.jpg").c_str()), 0);
    app.m_ShortCuts.resize(shortcuts);
}

// A renamed shortcut keeps its own folder's spelling, whatever letter case
// the rename request names it in; the other shortcuts stay as they were.
TEST_F(ClipboardTest, RenamedShortcutKeepsItsFoldersSpelling)
{
    ThumbTestApp& app = TestApp();
    const size_t shortcuts = app.m_ShortCuts.size();
    app.m_ShortCuts.push_back(CBCT_FolderShortcut{"C:\\Pics\\Tour\\Old", "Old"});
    app.m_ShortCuts.push_back(CBCT_FolderShortcut{"C:\\Pics\\Tour\\Other", "Other"});
    // The request is in lower case while the shortcut is not. The match ignores case, and only the
    // last part of the shortcut's own path is replaced, giving "C:\Pics\Tour\New" and not
    // "c:\pics\tour\New".
    CBCT_ThumbnailWnd::RenamePair pair{"c:\\pics\\tour\\old", "New"};
    CPtrArray pairs;
    pairs.Add(&pair);
    app.ChangeFileName(&pairs, 1);
    EXPECT_STREQ(app.m_ShortCuts[shortcuts].m_strPath, "C:\\Pics\\Tour\\New");
    EXPECT_STREQ(app.m_ShortCuts[shortcuts + 1].m_strPath, "C:\\Pics\\Tour\\Other");
    // Without the shortcut flag the shortcuts are left alone.
    CBCT_ThumbnailWnd::RenamePair again{"C:\\PICS\\TOUR\\NEW", "Third"};
    CPtrArray second;
    second.Add(&again);
    app.ChangeFileName(&second, 0);
    EXPECT_STREQ(app.m_ShortCuts[shortcuts].m_strPath, "C:\\Pics\\Tour\\New");
    // The same request now takes effect, which shows that the flag, and not a failed match, held
    // it back before.
    app.ChangeFileName(&second, 1);
    EXPECT_STREQ(app.m_ShortCuts[shortcuts].m_strPath, "C:\\Pics\\Tour\\Third");
    app.m_ShortCuts.resize(shortcuts);
}
