// The image manager through Wine's shell: copies into the same folder,
// update-copies of a folder tree, shortcut names, shell errors, and the
// image-information entries that follow a rename, a move or a copy.
#include "OvkNImageMgr.h"

#include <gtest/gtest.h>
#include <objbase.h>
#include <string.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "../catalogue/CatalogueTestSupport.h"
#include "OvkBGIOAccessAll.h"
#include "OvkNFileHelpers.h"
#include "OvkNWholeImage.h"
#include "OvkXShellLink.h"
#include "WindowTestSupport.h"

using namespace catalogue_test;

namespace {
namespace ovkn_image_mgr_test {

const OvkZRect kPicture(0, 0, 20, 12);
// "へのｼｮｰﾄｶｯﾄ" in the system code page.
const std::string kShortcutTo = "\x82\xd6\x82\xcc\xbc\xae\xb0\xc4\xb6\xaf\xc4";

void SetWriteTime(const std::string& path, int secondsFromNow)
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULONGLONG t = (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    t += static_cast<LONGLONG>(secondsFromNow) * 10000000LL;
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(t);
    ft.dwHighDateTime = static_cast<DWORD>(t >> 32);
    HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    SetFileTime(h, nullptr, nullptr, &ft);
    CloseHandle(h);
}

std::string Text(const std::string& path)
{
    return ReadText(path);
}

class ImageMgrTest : public ServicesFixture {
protected:
    void SetUp() override
    {
        ServicesFixture::SetUp();
        OvkNSetDefaultAccesses(nullptr, nullptr, nullptr);  // no picture readers unless a test installs them
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        // Any prompt or error box of the shell is cancelled at once.
        answerer.reset(new corvane_test::DialogAnswerer(IDCANCEL));
    }
    std::unique_ptr<corvane_test::DialogAnswerer> answerer;
    void TearDown() override
    {
        answerer.reset();
        OvkNImageInfoUpkeep = 0;
        CoUninitialize();
        ServicesFixture::TearDown();
    }
    void Write(const std::string& path, const std::string& text)
    {
        ASSERT_TRUE(corvane_test::WriteWholeFile(path, text.data(), text.size()));
    }
    // A picture with an entry of the given rotation in its folder's file.
    void Recorded(const std::string& path, double rotation)
    {
        WriteIif(path, 5, kPicture);
        std::unique_ptr<OvkFImageElement> e(OvkXCreateImageElement(path.c_str(), nullptr, false));
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(e->SetRotation(rotation), kOvkOk);
        ASSERT_EQ(OvkXPutImageElement(path.c_str(), e.get(), nullptr), 0);
    }
    double Rotation(const std::string& path)
    {
        std::unique_ptr<OvkFImageElement> e(OvkXGetImageElement(path.c_str(), nullptr));
        return e ? e->GetRotation() : -1;
    }
};

TEST_F(ImageMgrTest, CopyIntoTheSameFolderRenamesTheCopy)
{
    Write(folder.File("a.txt"), "one");
    CStringArray list;
    list.Add(folder.File("a.txt").c_str());
    BOOL aborted = TRUE;
    EXPECT_EQ(OvkNImageMgr::FileOperation(nullptr, list, folder.Path().c_str(), OvkNImageMgr::kCopy, nullptr, &aborted),
              1);
    // The shell renames the copy (Windows), or, where it does not know that
    // flag (Wine), asks; the box is cancelled and the original stays whole.
    const auto names = FolderNames(folder);
    ASSERT_GE(names.size(), 1u);
    EXPECT_TRUE(names.size() == 2u || aborted) << names.size();
    for (const std::string& n : names)
        EXPECT_EQ(Text(folder.File(n)), "one") << n;

    // An empty list never reaches the shell; an unknown kind does nothing.
    CStringArray none;
    EXPECT_EQ(OvkNImageMgr::FileOperation(nullptr, none, folder.Path().c_str(), OvkNImageMgr::kCopy, nullptr, nullptr),
              0);
    EXPECT_EQ(OvkNImageMgr::FileOperation(nullptr, list, folder.Path().c_str(), 3, nullptr, nullptr), 0);
}

TEST_F(ImageMgrTest, AShellErrorSetsTheAbortedFlag)
{
    CStringArray list;
    list.Add(folder.File("missing.txt").c_str());
    corvane_test::TempFolder to;
    // The shell answers an error (1026 under Wine) without reporting an abort.
    BOOL aborted = FALSE;
    EXPECT_EQ(OvkNImageMgr::FileOperation(nullptr, list, to.Path().c_str(), OvkNImageMgr::kCopy, nullptr, &aborted), 1);
    EXPECT_TRUE(aborted);
    EXPECT_TRUE(FolderNames(to).empty());
}

TEST_F(ImageMgrTest, UpdateCopyCopiesWhatIsMissingOrOlder)
{
    corvane_test::TempFolder to;
    CreateDirectoryA(folder.File("sub").c_str(), nullptr);
    CreateDirectoryA(to.File("sub").c_str(), nullptr);
    Write(folder.File("new.txt"), "new");
    Write(folder.File("same.txt"), "source");
    Write(to.File("same.txt"), "kept");
    Write(folder.File("sub\\older.txt"), "newer");
    Write(to.File("sub\\older.txt"), "older");
    Write(folder.File("sub\\only.txt"), "only");
    SetWriteTime(folder.File("same.txt"), -100);
    SetWriteTime(to.File("same.txt"), -100);
    SetWriteTime(to.File("sub\\older.txt"), -100);

    CStringArray list;
    for (const char* n : {"new.txt", "same.txt", "sub"})
        list.Add(folder.File(n).c_str());
    BOOL aborted = TRUE;
    EXPECT_EQ(
        OvkNImageMgr::FileOperation(nullptr, list, to.Path().c_str(), OvkNImageMgr::kUpdateCopy, nullptr, &aborted), 1);
    EXPECT_FALSE(aborted);
    EXPECT_EQ(Text(to.File("new.txt")), "new");
    EXPECT_EQ(Text(to.File("same.txt")), "kept");  // same time: nothing copied
    EXPECT_EQ(Text(to.File("sub\\older.txt")), "newer");
    EXPECT_EQ(Text(to.File("sub\\only.txt")), "only");

    // Nothing left to copy: 0.
    CStringArray same;
    same.Add(folder.File("same.txt").c_str());
    EXPECT_EQ(
        OvkNImageMgr::FileOperation(nullptr, same, to.Path().c_str(), OvkNImageMgr::kUpdateCopy, nullptr, nullptr), 0);
}

TEST_F(ImageMgrTest, ShortcutsAreNamedAndNumbered)
{
    corvane_test::TempFolder to;
    Write(folder.File("p.jpg"), "x");
    CStringArray list;
    list.Add(folder.File("p.jpg").c_str());
    EXPECT_EQ(OvkNImageMgr::FileOperation(nullptr, list, to.Path().c_str(), OvkNImageMgr::kShortcut, nullptr, nullptr),
              1);
    EXPECT_EQ(OvkNImageMgr::FileOperation(nullptr, list, to.Path().c_str(), OvkNImageMgr::kShortcut, nullptr, nullptr),
              1);
    const std::string first = to.File("p.jpg" + kShortcutTo + ".lnk");
    const std::string second = to.File("p.jpg" + kShortcutTo + " (2).lnk");
    ASSERT_TRUE(corvane_test::PathExists(first));
    ASSERT_TRUE(corvane_test::PathExists(second));
    EXPECT_EQ(OvkXGetShortcutTarget(first.c_str()).CompareNoCase(folder.File("p.jpg").c_str()), 0);

    // A shortcut to a shortcut points to the shortcut file and is named
    // after the file at the end of the chain.
    corvane_test::TempFolder third;
    CStringArray links;
    links.Add(first.c_str());
    EXPECT_EQ(
        OvkNImageMgr::FileOperation(nullptr, links, third.Path().c_str(), OvkNImageMgr::kShortcut, nullptr, nullptr),
        1);
    const std::string chained = third.File("p.jpg" + kShortcutTo + ".lnk");
    ASSERT_TRUE(corvane_test::PathExists(chained));
    EXPECT_EQ(OvkXGetShortcutTarget(chained.c_str()).CompareNoCase(first.c_str()), 0);

    // A destination the shell cannot write to leaves no file and goes on.
    EXPECT_EQ(OvkNImageMgr::FileOperation(nullptr, list, folder.File("nowhere").c_str(), OvkNImageMgr::kShortcut,
                                          nullptr, nullptr),
              1);
    EXPECT_FALSE(corvane_test::PathExists(folder.File("nowhere")));
}

TEST_F(ImageMgrTest, RenameCarriesTheEntry)
{
    const std::string a = folder.File("a.iif"), b = folder.File("b.iif");
    // Without an image-information file nothing is carried.
    WriteIif(a, 5, kPicture);
    ASSERT_TRUE(MoveFileA(a.c_str(), b.c_str()));
    EXPECT_FALSE(OvkNImageMgr::RenameImageInfo(nullptr, a.c_str(), b.c_str()));
    EXPECT_FALSE(OvkNHasImageInfoFile(folder.Path().c_str(), false));
    ASSERT_TRUE(MoveFileA(b.c_str(), a.c_str()));

    Recorded(a, 90);
    EXPECT_TRUE(OvkNHasImageInfoFile(folder.Path().c_str(), false));
    EXPECT_TRUE(OvkNHasImageInfoFile((folder.Path() + "\\").c_str(), false));
    ASSERT_TRUE(MoveFileA(a.c_str(), b.c_str()));
    EXPECT_TRUE(OvkNImageMgr::RenameImageInfo(nullptr, a.c_str(), b.c_str()));
    EXPECT_EQ(Rotation(a), -1);
    std::unique_ptr<OvkFImageElement> e(OvkXGetImageElement(b.c_str(), nullptr));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetRotation(), 90);
    OvkZRect r;
    ASSERT_EQ(e->GetImageRect(&r, false, 0), kOvkOk);
    EXPECT_EQ(r, kPicture);
    EXPECT_EQ(e->GetTimeStamp(), -1);
    EXPECT_EQ(std::string(e->GetPrimaryLink()->GetLink().GetPath(true)), b);

    // A failed write keeps the old entry: a lock held elsewhere.
    const std::string c = folder.File("c.iif");
    OvkXImageManagerIO* reader = OvkXImageManagerIO::OpenForReading(folder.Path().c_str());
    ASSERT_NE(reader, nullptr);
    EXPECT_FALSE(OvkNImageMgr::CarryImageInfo(reader, nullptr, b.c_str(), nullptr, true, c.c_str(), false));
    EXPECT_EQ(OvkXImageManagerIO::Close(reader, false, true), 0);
    EXPECT_EQ(Rotation(b), 90);

    // A rename within the folder saves once: a failed save keeps the old
    // entry and adds no new one.
    OvkXImageManagerIO::SetFaultHook([](const char* step) { return strcmp(step, "replace") == 0 ? 1 : 0; });
    EXPECT_FALSE(OvkNImageMgr::RenameImageInfo(nullptr, b.c_str(), c.c_str()));
    OvkXImageManagerIO::SetFaultHook(nullptr);
    EXPECT_EQ(Rotation(b), 90);
    EXPECT_EQ(Rotation(c), -1);

    // Not a picture, or nowhere to go: true and nothing done.
    EXPECT_TRUE(OvkNImageMgr::RenameImageInfo(nullptr, folder.File("x.txt").c_str(), folder.File("y.txt").c_str()));
    EXPECT_TRUE(OvkNImageMgr::CarryImageInfo(nullptr, nullptr, b.c_str(), nullptr, true, nullptr, false));
    EXPECT_EQ(Rotation(b), 90);
}

TEST_F(ImageMgrTest, UpkeepFollowsMovesAndCopiesOnlyWhenOn)
{
    // The upkeep runs for supported picture extensions only: the library's
    // readers are installed and the pictures take the extension ".bmp".
    OvkBGIORAccessAllNoExifDLL readers;
    OvkNSetDefaultAccesses(&readers, nullptr, nullptr);
    struct Restore {
        ~Restore() { OvkNSetDefaultAccesses(nullptr, nullptr, nullptr); }
    } restore;
    corvane_test::TempFolder to;
    const std::string a = folder.File("a.bmp");
    Recorded(a, 90);
    Recorded(to.File("other.bmp"), 30);
    const std::vector<uint8_t> before = [&] {
        std::vector<uint8_t> b;
        corvane_test::ReadWholeFile(to.File("$ImgInfo.iaf"), &b);
        return b;
    }();
    // Off (the state at load): a copy leaves both files alone.
    CStringArray list;
    list.Add(a.c_str());
    EXPECT_EQ(OvkNImageMgr::FileOperation(nullptr, list, to.Path().c_str(), OvkNImageMgr::kCopy, nullptr, nullptr), 1);
    EXPECT_EQ(Rotation(to.File("a.bmp")), -1);
    std::vector<uint8_t> after;
    corvane_test::ReadWholeFile(to.File("$ImgInfo.iaf"), &after);
    EXPECT_TRUE(after == before);
    ASSERT_TRUE(DeleteFileA(to.File("a.bmp").c_str()));

    // On: a copy carries the entry and keeps the source's; a move takes it.
    OvkNImageInfoUpkeep = 1;
    EXPECT_EQ(OvkNImageMgr::FileOperation(nullptr, list, to.Path().c_str(), OvkNImageMgr::kCopy, nullptr, nullptr), 1);
    EXPECT_EQ(Rotation(to.File("a.bmp")), 90);
    EXPECT_EQ(Rotation(a), 90);
    ASSERT_TRUE(DeleteFileA(to.File("a.bmp").c_str()));
    ASSERT_EQ(OvkXRemoveImageElement(to.File("a.bmp").c_str(), nullptr), 0);
    EXPECT_EQ(OvkNImageMgr::FileOperation(nullptr, list, to.Path().c_str(), OvkNImageMgr::kMove, nullptr, nullptr), 1);
    EXPECT_EQ(Rotation(to.File("a.bmp")), 90);
    EXPECT_EQ(Rotation(a), -1);
    EXPECT_EQ(Rotation(to.File("other.bmp")), 30);
}

TEST_F(ImageMgrTest, PurgeDropsEntriesOfPicturesThatLeft)
{
    Recorded(folder.File("a.iif"), 90);
    Recorded(folder.File("b.iif"), 180);
    ASSERT_TRUE(DeleteFileA(folder.File("b.iif").c_str()));
    // Within 168 hours of the file's creation nothing happens unless forced.
    EXPECT_EQ(OvkNImageMgr::PurgeImageInfo(folder.Path().c_str(), false), 0);
    EXPECT_EQ(OvkXCountLinkedImageElements(folder.File("a.iif").c_str(), nullptr), 2);
    EXPECT_EQ(OvkNImageMgr::PurgeImageInfo(folder.Path().c_str(), true), 1);
    EXPECT_EQ(OvkXCountLinkedImageElements(folder.File("a.iif").c_str(), nullptr), 1);
    EXPECT_EQ(Rotation(folder.File("a.iif")), 90);
    // A folder that cannot be listed removes nothing.
    EXPECT_EQ(OvkNImageMgr::PurgeImageInfo(folder.File("gone").c_str(), true), 0);

    // The removal of the entries of deleted pictures.
    CStringArray paths;
    paths.Add(folder.File("a.iif").c_str());
    EXPECT_TRUE(OvkNImageMgr::RemoveImageInfo(paths, true));  // still there: kept
    EXPECT_EQ(Rotation(folder.File("a.iif")), 90);
    EXPECT_TRUE(OvkNImageMgr::RemoveImageInfo(paths, false));
    EXPECT_EQ(Rotation(folder.File("a.iif")), -1);
    CStringArray none;
    EXPECT_FALSE(OvkNImageMgr::RemoveImageInfo(none, false));
}

TEST(OvkNFileHelpers, ListsAndNames)
{
    CStringArray names;
    names.Add("a");
    names.Add("bc");
    int length = 0;
    std::unique_ptr<char[]> list(OvkNMakeFileList(names, false, &length));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(std::string(list.get(), length), std::string("a\0bc\0\0", 6));
    std::unique_ptr<char[]> wide(OvkNMakeFileList(names, true, &length));
    EXPECT_EQ(length, 12);
    EXPECT_EQ(OvkNMakeFileList(CStringArray(), false, &length), nullptr);
    EXPECT_TRUE(OvkNIsInternalImageFile(".IIF"));
    EXPECT_TRUE(OvkNIsInternalImageFile("imf"));
    EXPECT_FALSE(OvkNIsInternalImageFile("jpg"));

    corvane_test::TempFolder folder;
    const std::string base = folder.File("n");
    EXPECT_EQ(std::string(OvkNMakeUniqueName(base.c_str(), ".lnk")), base + ".lnk");
    ASSERT_TRUE(corvane_test::WriteWholeFile(base + ".lnk", "x", 1));
    EXPECT_EQ(std::string(OvkNMakeUniqueName(base.c_str(), ".lnk")), base + " (2).lnk");
}

}  // namespace ovkn_image_mgr_test
}  // namespace
