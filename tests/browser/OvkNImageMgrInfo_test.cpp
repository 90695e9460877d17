// A picture's recorded settings as a flat record, its rotation, the
// image-information file as a whole and the shortcuts to folders holding one.
#include <gtest/gtest.h>
#include <objbase.h>
#include <string.h>
#include <windows.h>

#include <memory>
#include <string>

#include "../catalogue/CatalogueTestSupport.h"
#include "OvkBGIOAccessAll.h"
#include "OvkFEffectParamClass.h"
#include "OvkFNxN.h"
#include "OvkFPGE7.h"
#include "OvkFPackage.h"
#include "OvkNFileData.h"
#include "OvkNImageMgr.h"
#include "OvkNWholeImage.h"
#include "OvkXShellLink.h"
#include "OvkYFile.h"
#include "WindowTestSupport.h"

using namespace catalogue_test;

namespace {
namespace ovkn_image_mgr_info_test {

// The size of the picture that SetUp writes. Tests that record 640 by 480 instead can tell by it
// whether a size came from the record or from the file.
const OvkZRect kPicture(0, 0, 20, 12);
// Expected between the folder's name and ".lnk" in the name of a shortcut. Byte escapes keep it
// independent of the encoding of this source.
const std::string kShortcutTo = "\x82\xd6\x82\xcc\xbc\xae\xb0\xc4\xb6\xaf\xc4";

// The record is zeroed before the reset, so a field that the reset does not touch holds 0 and not
// leftover stack bytes.
OvkNImageInfo Fresh()
{
    OvkNImageInfo info;
    memset(&info, 0, sizeof info);
    OvkNResetImageInfo(&info);
    return info;
}

// Finds the entry with this filter id, counting matches from 0, or gives null. The id is compared
// first, so nth goes down on matches only: with nth = 1 the first match makes it 0 and is passed
// over, and the second is returned. The pointer belongs to the element's package and must not be
// deleted by the caller.
OvkFBaseParamClass* FindFilter(OvkFImageElement* e, int32_t id, int nth = 0)
{
    for (int32_t i = 0; i < e->GetPackageCount(); ++i) {
        OvkFBaseParamClass* p = const_cast<OvkFPackage&>(e->GetPackage()).GetAt(i);
        if (p->GetFilterId() == id && nth-- == 0)
            return p;
    }
    return nullptr;
}

// A fault hook that reports failure for the step named "replace" and lets every other step go on,
// so a save gets as far as putting the file in place.
int FailReplace(const char* step)
{
    return strcmp(step, "replace") == 0 ? 1 : 0;
}

// Gives each test its own picture, COM and a dialog answerer. The default accesses, the fault hook
// and the shortcut folder are static state that outlives a test, so TearDown resets them even when
// a failed ASSERT has ended the test early.
class ImageMgrInfoTest : public ServicesFixture {
protected:
    void SetUp() override
    {
        ServicesFixture::SetUp();
        OvkFRegisterEffectParamClasses();  // as the library does when it loads
        OvkNSetDefaultAccesses(nullptr, nullptr, nullptr);
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        // A dialog shown by the library would wait for a user and hang the run; this answers it
        // with IDCANCEL.
        answerer.reset(new corvane_test::DialogAnswerer(IDCANCEL));
        picture = folder.File("a.iif");
        WriteIif(picture, 5, kPicture);
    }
    void TearDown() override
    {
        answerer.reset();
        // The rotation test registers readers, writers and devices, which are members of this
        // fixture. They are destroyed after TearDown, so the registered pointers would dangle in
        // the next test.
        OvkNSetDefaultAccesses(nullptr, nullptr, nullptr);
        OvkXImageManagerIO::SetFaultHook(nullptr);
        OvkNImageMgr::SetShortcutFolder(nullptr);
        CoUninitialize();
        ServicesFixture::TearDown();
    }
    std::unique_ptr<corvane_test::DialogAnswerer> answerer;
    std::string picture;
    OvkBMDeviceAccess devices;
    OvkBGIORAccessAllNoExifDLL readers;
    OvkBGIOWAccessAllNoExifDLL writers;
};

TEST_F(ImageMgrInfoTest, SharpnessSkinAndEffectMapBothWays)
{
    // The sign of the sharpness selects the mode and the factor. Positive values are halved with
    // mode 1, so 10 gives 5 and 256 gives 128; negative ones are tripled with mode 0, so -10 gives
    // 30 and -256 gives 768. The positive cases are even, so halving loses nothing and the way
    // back is exact.
    struct Case {
        int sharpness;
        uint8_t mode;
        int32_t amount;
    } cases[] = {{10, 1, 5}, {-10, 0, 30}, {256, 1, 128}, {-256, 0, 768}};
    for (const Case& c : cases) {
        std::unique_ptr<OvkXImageElement> e(OvkXNewImageElement());
        OvkNImageInfo info = Fresh();
        info.sharpness = c.sharpness;
        ASSERT_EQ(OvkNImageMgr::InfoToElement(e.get(), &info), 1);
        OvkFBaseParamClass* p = FindFilter(e.get(), 2500);
        ASSERT_NE(p, nullptr) << c.sharpness;
        OvkFSharpBlock b;
        ASSERT_EQ(p->EnsureParam(&b), kOvkOk);
        EXPECT_EQ(b.sharpen, c.mode) << c.sharpness;
        EXPECT_EQ(b.amount, c.amount) << c.sharpness;
        OvkNImageInfo back = Fresh();
        EXPECT_EQ(OvkNImageMgr::ElementToInfo(&back, e.get()), 1);
        EXPECT_EQ(back.sharpness, c.sharpness);
    }
    // The default skin block and no sharpness add neither filter; both colour
    // blocks are always there.
    std::unique_ptr<OvkXImageElement> e(OvkXNewImageElement());
    OvkNImageInfo info = Fresh();
    ASSERT_EQ(OvkNImageMgr::InfoToElement(e.get(), &info), 1);
    EXPECT_EQ(e->GetPackageCount(), 2);
    EXPECT_EQ(FindFilter(e.get(), 2600), nullptr);
    EXPECT_EQ(FindFilter(e.get(), 2500), nullptr);
    // An effect per value.
    const int32_t ids[3] = {1600, 2401, 1500};
    // The effect value is the index into ids: 0 looks for 1600, 1 for 2401 and 2 for 1500. The
    // same element is used in each round, so reading back the current effect also shows that the
    // filter of the round before no longer decides the result.
    for (int effect = 0; effect < 3; ++effect) {
        info.effect = effect;
        ASSERT_EQ(OvkNImageMgr::InfoToElement(e.get(), &info), 1);
        EXPECT_NE(FindFilter(e.get(), ids[effect]), nullptr);
        OvkNImageInfo back = Fresh();
        EXPECT_EQ(OvkNImageMgr::ElementToInfo(&back, e.get()), 1);
        EXPECT_EQ(back.effect, effect);
    }
}

TEST_F(ImageMgrInfoTest, ARecordSurvivesTheElement)
{
    OvkNImageInfo info = Fresh();
    // Negative values and values above 255 show up any narrowing on the way: 300 cut to a byte
    // would come back as 44. The two arrays differ at each index, so mixing them up is noticed
    // too.
    const int32_t colour[5] = {1, -2, 3, 40, 300};
    const int32_t measured[5] = {-5, 6, -7, 280, 9};
    memcpy(info.colour, colour, sizeof colour);
    memcpy(info.autoColour, measured, sizeof measured);
    info.colourCenter = 1900;
    info.brightOffset = 12;
    info.autoEnabled = 1;
    info.autoPresent = 1;
    info.rotation = 90;
    info.effect = 1;
    info.width = 640;
    info.height = 480;
    info.skin[0] = 3;
    info.skin[1] = 4;
    info.skin[2] = 60;
    info.skinEnabled = 1;
    // The values are copied and compared as raw bytes, so the element type must match that of the
    // record's field: seven int16_t, 14 bytes.
    const int16_t brightness[7] = {-1, 2, 300, 0, 5, 6, 7};
    memcpy(info.brightness, brightness, sizeof brightness);
    info.brightnessEnabled = 1;
    info.brightnessPresent = 1;
    info.sharpness = -20;

    std::unique_ptr<OvkFImageElement> e(OvkXCreateImageElement(picture.c_str(), nullptr, false));
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(OvkNImageMgr::InfoToElement(e.get(), &info), 1);
    OvkNImageInfo back = Fresh();
    ASSERT_EQ(OvkNImageMgr::ElementToInfo(&back, e.get()), 1);
    EXPECT_EQ(memcmp(back.colour, colour, sizeof colour), 0);
    EXPECT_EQ(memcmp(back.autoColour, measured, sizeof measured), 0);
    EXPECT_EQ(back.colourCenter, 1900);
    EXPECT_EQ(back.brightOffset, 12);
    EXPECT_EQ(back.autoEnabled, 1);
    EXPECT_EQ(back.autoPresent, 1);
    EXPECT_EQ(back.rotation, 90);
    // The test sets only rotation, so this value is worked out from the element's rotation on the
    // way back.
    EXPECT_EQ(back.rawRotation, 90.0);
    EXPECT_EQ(back.effect, 1);
    // The picture is 20 by 12, so this size can only have come from the record through the
    // element.
    EXPECT_EQ(back.width, 640);
    EXPECT_EQ(back.height, 480);
    EXPECT_EQ(back.skin[0], 3);
    EXPECT_EQ(back.skin[1], 4);
    EXPECT_EQ(back.skin[2], 60);
    EXPECT_EQ(back.skinEnabled, 1);
    EXPECT_EQ(memcmp(back.brightness, brightness, sizeof brightness), 0);
    EXPECT_EQ(back.brightnessEnabled, 1);
    EXPECT_EQ(back.brightnessPresent, 1);
    // By the factors in the test above, -20 is held as mode 0 with amount 60, and 60 / 3 with the
    // sign restored gives -20.
    EXPECT_EQ(back.sharpness, -20);

    // A filter the record has no place for makes the mapping incomplete.
    OvkFPackage package(e->GetPackage());
    package.Add(new OvkFKaigaParamClass());
    // The filter was added to a copy of the package; the element sees it only once the copy is
    // set.
    ASSERT_EQ(e->SetPackage(package), kOvkOk);
    EXPECT_EQ(OvkNImageMgr::ElementToInfo(&back, e.get()), 0);
    // So does an empty package; null gives 0 too.
    ASSERT_EQ(e->SetPackage(OvkFPackage()), kOvkOk);
    EXPECT_EQ(OvkNImageMgr::ElementToInfo(&back, e.get()), 0);
    EXPECT_EQ(OvkNImageMgr::ElementToInfo(nullptr, e.get()), 0);
    EXPECT_EQ(OvkNImageMgr::InfoToElement(nullptr, &info), 0);
}

// The steps build on one another through the information file: nothing recorded, then settings
// stored, then a brightness block added to the stored settings.
TEST_F(ImageMgrInfoTest, SettingsAreRecordedAndReadBackThroughTheFile)
{
    OvkNImageInfo info = Fresh();
    // Nothing recorded: the size comes from the picture, nothing maps.
    EXPECT_EQ(OvkNImageMgr::GetImageInfo(picture.c_str(), &info, nullptr, nullptr, nullptr, false, false, false), 0);
    // A result of 0 does not mean that the record was left alone: the size is filled in even when
    // no settings are found.
    EXPECT_EQ(info.width, 20);
    EXPECT_EQ(info.height, 12);
    // Reading must not create the information file as a side effect.
    EXPECT_FALSE(OvkNHasImageInfoFile(folder.Path().c_str(), false));

    info.rotation = 180;
    info.effect = 2;
    ASSERT_EQ(OvkNImageMgr::SetImageInfo(picture.c_str(), &info, nullptr, nullptr), 1);
    OvkNImageInfo back = Fresh();
    // Receives an element that the caller owns and has to delete.
    OvkFImageElement* element = nullptr;
    EXPECT_EQ(OvkNImageMgr::GetImageInfo(picture.c_str(), &back, nullptr, &element, nullptr, false, false, false), 1);
    ASSERT_NE(element, nullptr);
    EXPECT_NE(element->GetTimeStamp(), -1);  // the picture's modification time
    delete element;
    EXPECT_EQ(back.rotation, 180);
    EXPECT_EQ(back.effect, 2);
    EXPECT_EQ(back.width, 20);
    EXPECT_EQ(back.autoPresent, 1);  // both colour blocks are always recorded

    // With an image the missing brightness block is filled, enabled as
    // asked, and saved.
    OvkZTccb* image = fx.section->CreateTccb(4, nullptr, 0);
    ASSERT_EQ(tccb_test::WritePicture(image, 9, OvkZRect(0, 0, 64, 48)), kOvkOk);
    EXPECT_EQ(OvkNImageMgr::GetImageInfo(picture.c_str(), &back, nullptr, nullptr, image, true, true, true), 1);
    EXPECT_EQ(back.brightnessPresent, 1);
    EXPECT_EQ(back.brightnessEnabled, 1);
    // A fresh record, no image and all flags off: the brightness block seen here can only have
    // been read from the file, which shows that the call before saved it.
    OvkNImageInfo again = Fresh();
    EXPECT_EQ(OvkNImageMgr::GetImageInfo(picture.c_str(), &again, nullptr, nullptr, nullptr, false, false, false), 1);
    EXPECT_EQ(again.brightnessPresent, 1);
    EXPECT_EQ(again.brightness[0], 255);
    // Saving the brightness block has kept the settings recorded earlier.
    EXPECT_EQ(again.rotation, 180);
    Delete(image);
}

// An element carries the modification time of the picture it was recorded for. When the file's
// time differs, the settings belong to older contents and are dropped; the cases are an equal
// time, a later one and an unknown one.
TEST_F(ImageMgrInfoTest, AnElementOfAnotherFileTimeIsReset)
{
    OvkNImageInfo info = Fresh();
    info.rotation = 90;
    info.sharpness = 10;
    info.width = 640;
    info.height = 480;
    ASSERT_EQ(OvkNImageMgr::SetImageInfo(picture.c_str(), &info, nullptr, nullptr), 1);
    std::unique_ptr<OvkFImageElement> recorded(OvkXGetImageElement(picture.c_str(), nullptr));
    ASSERT_NE(recorded, nullptr);
    // Taken from the record itself, so the equal case below matches to the second.
    const int32_t stamp = recorded->GetTimeStamp();
    ASSERT_NE(stamp, -1);

    OvkNFileData file;
    file.m_timeModified = stamp;
    std::unique_ptr<OvkFImageElement> same(OvkNImageMgr::GetElementForFile(&file, picture.c_str(), nullptr));
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->GetRotation(), 90.0);
    EXPECT_GT(same->GetPackageCount(), 0);

    // Any known time other than the stamp would do; this one must also become the element's new
    // stamp.
    file.m_timeModified = stamp + 100;
    std::unique_ptr<OvkFImageElement> stale(OvkNImageMgr::GetElementForFile(&file, picture.c_str(), nullptr));
    ASSERT_NE(stale, nullptr);
    EXPECT_EQ(stale->GetTimeStamp(), stamp + 100);
    EXPECT_EQ(stale->GetRotation(), 0.0);
    // The recorded sharpness of 10 had put a filter here, so 0 shows that the filters went along
    // with the rotation.
    EXPECT_EQ(stale->GetPackageCount(), 0);
    EXPECT_EQ(stale->GetLinkAttribute1(), -1);
    OvkZRect rect;
    ASSERT_EQ(same->GetImageRect(&rect, false, 0), kOvkOk);
    EXPECT_EQ(rect, OvkZRect(0, 0, 640, 480));
    ASSERT_EQ(stale->GetImageRect(&rect, false, 0), kOvkOk);
    EXPECT_EQ(rect, kPicture);  // the recorded size is gone: the file's

    // An unknown file time leaves the element as recorded.
    file.m_timeModified = -1;
    // -1 differs from the stamp as well, yet nothing is reset, so it has to be told apart before
    // the times are compared.
    std::unique_ptr<OvkFImageElement> unknown(OvkNImageMgr::GetElementForFile(&file, picture.c_str(), nullptr));
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->GetRotation(), 90.0);
    // A picture that does not exist gives null and not an empty element, so callers have to check.
    EXPECT_EQ(OvkNImageMgr::GetElementForFile(&file, folder.File("none.iif").c_str(), nullptr), nullptr);
}

TEST_F(ImageMgrInfoTest, RotationIsRecordedAndFallsBackToTheExifOrientation)
{
    // With nothing recorded and no orientation to fall back to, the answer is 0 even when the
    // fallback is asked for.
    EXPECT_EQ(OvkNImageMgr::GetRotation(picture.c_str(), nullptr, true), 0);
    ASSERT_TRUE(OvkNImageMgr::SetRotation(picture.c_str(), 270, nullptr));
    EXPECT_EQ(OvkNImageMgr::GetRotation(picture.c_str(), nullptr, false), 270);
    std::unique_ptr<OvkFImageElement> e(OvkXGetImageElement(picture.c_str(), nullptr));
    ASSERT_NE(e, nullptr);
    // Setting only the rotation also stamps the element; without a time, a later change of the
    // picture could not be noticed.
    EXPECT_NE(e->GetTimeStamp(), -1);

    // Only the JPEG part needs these tools. The skip ends the test here, after the recorded
    // rotation has been checked, and TearDown still runs.
    if (!corvane_test::HostToolAvailable("exiftool") || !corvane_test::HostToolAvailable("convert") ||
        !corvane_test::HostToolAvailable("cjpeg"))
        GTEST_SKIP() << "exiftool, ImageMagick or cjpeg missing";
    const std::string jpeg = folder.File("turned.jpg");
    // The host tools need the Unix form of the path, while the library is given the Windows form.
    const std::string unix = corvane_test::UnixPath(jpeg);
    ASSERT_EQ(corvane_test::RunHostCommand("convert -size 16x8 xc:gray ppm:- | cjpeg > '" + unix + "'"), 0);
    // The "#" makes exiftool take 6 as the raw number. In Exif, orientation 6 means that the
    // picture has to be turned 90 degrees clockwise to stand upright, hence the 90 expected below.
    ASSERT_EQ(
        corvane_test::RunHostCommand("exiftool -q -overwrite_original -Make=Corvane -Orientation#=6 '" + unix + "'"),
        0);
    // The calls below pass no access of their own, so the defaults must be in place for the JPEG
    // to be read.
    OvkNSetDefaultAccesses(&readers, &writers, &devices);
    // Nothing is recorded for this picture, and the orientation in the file counts only when the
    // last argument asks for it.
    EXPECT_EQ(OvkNImageMgr::GetRotation(jpeg.c_str(), nullptr, false), 0);
    EXPECT_EQ(OvkNImageMgr::GetRotation(jpeg.c_str(), nullptr, true), 90);
}

TEST_F(ImageMgrInfoTest, TheFileAsAWhole)
{
    const std::string info = folder.File("$ImgInfo.iaf");
    // A folder that is missing or null gives 0. This is kept apart from a failed save, which below
    // gives neither 0 nor 1, and from 1 for a file that was made or was already there.
    EXPECT_EQ(OvkNImageMgr::CreateImageInfoFile(folder.File("missing").c_str()), 0);
    EXPECT_EQ(OvkNImageMgr::CreateImageInfoFile(nullptr), 0);

    // A failed save is answered and leaves no file.
    OvkXImageManagerIO::SetFaultHook(FailReplace);
    // The result is kept so that the hook can be removed straight after this one call; left in
    // place, it would make the later creation fail too.
    const int failed = OvkNImageMgr::CreateImageInfoFile(folder.Path().c_str());
    OvkXImageManagerIO::SetFaultHook(nullptr);
    EXPECT_NE(failed, 1);
    EXPECT_NE(failed, 0);
    EXPECT_FALSE(corvane_test::PathExists(info));

    EXPECT_EQ(OvkNImageMgr::CreateImageInfoFile(folder.Path().c_str()), 1);
    ASSERT_TRUE(corvane_test::PathExists(info));
    OvkXImageManagerIO* reader = OvkXImageManagerIO::OpenForReading(folder.Path().c_str());
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->GetCount(), 0);
    // The reader is closed before the same file is asked for again and deleted further down.
    EXPECT_EQ(OvkXImageManagerIO::Close(reader, false, false), 0);
    EXPECT_EQ(OvkNImageMgr::CreateImageInfoFile(folder.Path().c_str()), 1);  // already there

    int32_t modified = 0, created = 0;
    ASSERT_TRUE(OvkNImageMgr::GetImageInfoFileTime(folder.Path().c_str(), &modified, &created));
    const int32_t now = static_cast<int32_t>(time(nullptr));
    // The file was made moments ago, so both times must lie near the present in seconds since
    // 1970. The ten seconds allow for a slow run, and abs for a file time slightly ahead of the
    // clock.
    EXPECT_LE(abs(modified - now), 10);
    EXPECT_LE(abs(created - now), 10);
    // The file exists and created is valid, so the missing first pointer alone makes this fail.
    EXPECT_FALSE(OvkNImageMgr::GetImageInfoFileTime(folder.Path().c_str(), nullptr, &created));

    // The flag decides only whether the path ends in a slash, which matters to callers that append
    // a file name.
    EXPECT_EQ(std::string(OvkNImageMgr::GetInfoFolder(folder.Path().c_str(), false)), folder.Path());
    EXPECT_EQ(std::string(OvkNImageMgr::GetInfoFolder(folder.Path().c_str(), true)), folder.Path() + "/");

    // The result 1 says that no information file is left, not that one was deleted: the second
    // call finds none and gives 1 as well.
    EXPECT_EQ(OvkNImageMgr::DeleteImageInfoFile(nullptr, folder.Path().c_str()), 1);
    EXPECT_FALSE(corvane_test::PathExists(info));
    EXPECT_EQ(OvkNImageMgr::DeleteImageInfoFile(nullptr, folder.Path().c_str()), 1);  // none
    EXPECT_FALSE(OvkNImageMgr::GetImageInfoFileTime(folder.Path().c_str(), &modified, &created));
}

TEST_F(ImageMgrInfoTest, ShortcutsToFoldersWithTheFile)
{
    // Two separate folders, because a folder inside the shortcut folder is treated differently, as
    // the last part shows.
    corvane_test::TempFolder links;
    corvane_test::TempFolder photos;
    // No file in the folder, or no shortcut folder: nothing is made.
    EXPECT_EQ(OvkNImageMgr::CreateShortcut(photos.Path().c_str(), links.Path().c_str(), nullptr, 0), 0);
    // From here on the photo folder has its file, so the next 0 is due to the missing shortcut
    // folder alone: none is passed and no default is set yet.
    ASSERT_EQ(OvkNImageMgr::CreateImageInfoFile(photos.Path().c_str()), 1);
    EXPECT_EQ(OvkNImageMgr::CreateShortcut(photos.Path().c_str(), nullptr, nullptr, 0), 0);
    EXPECT_TRUE(FolderNames(links).empty());

    EXPECT_EQ(OvkNImageMgr::CreateShortcut(photos.Path().c_str(), links.Path().c_str(), nullptr, 0), 1);
    const std::string name = std::string(OvkYFile::GetFileNamePart(photos.Path().c_str())) + kShortcutTo + ".lnk";
    ASSERT_EQ(FolderNames(links), std::vector<std::string>{name});
    // This goes from the link to its target; FindShortcut goes the other way and looks for the
    // link that leads to a given folder.
    EXPECT_EQ(std::string(OvkXGetShortcutTarget(links.File(name).c_str())), photos.Path());
    EXPECT_EQ(std::string(OvkNImageMgr::FindShortcut(photos.Path().c_str(), links.Path().c_str())), links.File(name));

    // A second request finds it; the set default folder serves too.
    OvkNImageMgr::SetShortcutFolder(links.Path().c_str());
    // The same null argument gave 0 before the default was set. Now the default is used, and 1 is
    // returned for the shortcut already there; the count below shows that no second one was made.
    EXPECT_EQ(OvkNImageMgr::CreateShortcut(photos.Path().c_str(), nullptr, nullptr, 0), 1);
    EXPECT_EQ(FolderNames(links).size(), 1u);
    EXPECT_EQ(std::string(OvkNImageMgr::FindShortcut(photos.Path().c_str(), nullptr)), links.File(name));

    // A folder inside the shortcut folder gets none.
    const std::string inner = links.File("inner");
    ASSERT_TRUE(CreateDirectoryA(inner.c_str(), nullptr));
    ASSERT_EQ(OvkNImageMgr::CreateImageInfoFile(inner.c_str()), 1);
    // The result is 1 although no shortcut is made, so 1 does not prove that one exists;
    // FindShortcut tells that, and it gives an empty string here.
    EXPECT_EQ(OvkNImageMgr::CreateShortcut(inner.c_str(), nullptr, nullptr, 0), 1);
    EXPECT_EQ(FolderNames(links).size(), 2u);  // the shortcut and "inner"
    EXPECT_TRUE(OvkNImageMgr::FindShortcut(inner.c_str(), nullptr).IsEmpty());
}

}  // namespace ovkn_image_mgr_info_test
}  // namespace
