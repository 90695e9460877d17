// The catalogue's window-layer image model on real files: elements made for
// pictures, reading and saving through link bodies, remembered
// availability, links that name no plain file, shortcuts, and a catalogue
// written in one folder and read after the folder moved.
#include "OvkXImage.h"

#include <gtest/gtest.h>
#include <objbase.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "CatalogueTestSupport.h"
#include "OvkXShellLink.h"
#include "OvkZFileFormat.h"
#include "OvkZTime.h"

using namespace catalogue_test;
using namespace tccb_test;

namespace {
namespace ovkx_image_model_test {

// The tests write small pictures whose pixels depend on a number, read them back through link
// bodies, and compare number and rectangle to learn which file was really read. A body is reached
// either through an element's primary body or built directly and given a descriptor with SetLink.
// Pictures handed out by GetTccb, ReadImage or LoadPicture belong to the test and go to Delete,
// while elements and cloned bodies sit in a unique_ptr. Availability is state kept in the body, so
// the order of writing a file, linking it and first touching it decides the results.
const OvkZRect kPicture(0, 0, 48, 32);

class XImageModelTest : public ServicesFixture {
protected:
    // Gives null both for an element without a primary body and for a body of another class, so
    // one assertion covers both. The element keeps the body; callers must not delete it.
    OvkXImageBodyLink* PrimaryLink(OvkFImageElement* e)
    {
        OvkFImageBody* body = e->GetPrimaryBody();
        return body != nullptr ? dynamic_cast<OvkXImageBodyLink*>(body) : nullptr;
    }
};

// Returns by value: callers keep the result in a local when they need its address for SetLink or
// FindByLink.
OvkFImageLinkDescriptor Link(const std::string& path)
{
    OvkFImageLinkDescriptor d;
    d.SetPath(path.c_str(), false);
    return d;
}

}  // namespace ovkx_image_model_test
using ovkx_image_model_test::XImageModelTest;
}  // namespace

TEST_F(XImageModelTest, ElementForAPicture)
{
    using namespace ovkx_image_model_test;
    const std::string path = folder.File("p.iif");
    WriteIif(path, 3, kPicture);
    std::unique_ptr<OvkFImageElement> e(OvkXCreateImageElement(path.c_str(), nullptr, false));
    ASSERT_NE(e, nullptr);
    EXPECT_NE(dynamic_cast<OvkXImageElement*>(e.get()), nullptr);
    OvkXImageBodyLink* link = PrimaryLink(e.get());
    ASSERT_NE(link, nullptr);
    // The target is the bare file name, while GetPath(true) puts the folder in front of it.
    EXPECT_EQ(std::string(link->GetLink().GetTarget(false)), "p.iif");
    EXPECT_EQ(std::string(link->GetLink().GetPath(true)), path);
    OvkZRect r;
    ASSERT_EQ(e->GetImageRect(&r, false, 0), kOvkOk);
    EXPECT_EQ(r, kPicture);
    // The expected stamp is taken from the file itself, so the comparison does not depend on the
    // clock.
    OvkZFileTime stamp;
    ASSERT_EQ(stamp.GetFromFile(path.c_str()), 0);
    EXPECT_EQ(e->GetTimeStamp(), stamp.Get());
    EXPECT_GT(link->GetStoredFileSize(), 0);
    EXPECT_TRUE(link->IsAvailabilityKnown());
    EXPECT_TRUE(link->IsFileAvailable());

    OvkZTccb* picture = link->GetTccb(true, true, 0, false, nullptr);
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(ReadsPicture(picture, 3, kPicture));
    Delete(picture);

    // Rotated by the element, read through the window layer's rotation.
    ASSERT_EQ(e->SetRotation(270), kOvkOk);
    // The third argument was 0 for the unrotated read and is 3 here. 270 degrees is three quarter
    // turns, and an odd number of them swaps the sides, so 48 by 32 comes back as 32 by 48.
    picture = link->GetTccb(true, true, 3, false, nullptr);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetRect(), OvkZRect(0, 0, 32, 48));
    Delete(picture);

    // The body takes the link's folder and full path: the form is its own.
    std::unique_ptr<OvkFImageElement> absolute(OvkXCreateImageElement(path.c_str(), nullptr, true));
    EXPECT_EQ(std::string(PrimaryLink(absolute.get())->GetLink().GetPath(true)), path);
    // An empty path gives null, not an element with an empty link.
    EXPECT_EQ(OvkXCreateImageElement("", nullptr, false), nullptr);
}

// Takes one body through its states: unknown after linking, known as missing after the first
// failed access, available after Refresh, and known as unavailable once the link is removed.
TEST_F(XImageModelTest, AFailedAccessIsRememberedUntilRelinked)
{
    using namespace ovkx_image_model_test;
    const std::string path = folder.File("later.iif");
    OvkXImageBodyLink body;
    const OvkFImageLinkDescriptor d = Link(path);
    ASSERT_EQ(body.SetLink(&d, false, false), kOvkOk);
    // SetLink with both flags false leaves the question open; the first access, here GetFileSize,
    // settles it even though it fails.
    EXPECT_FALSE(body.IsAvailabilityKnown());
    EXPECT_EQ(body.GetFileSize(body.GetLink()), kOvkFailed);
    EXPECT_TRUE(body.IsAvailabilityKnown());

    // The file appears: the body does not look until told.
    WriteIif(path, 4, kPicture);
    int32_t time = 0;
    // Time, existence, pixels and rectangle all depend on the remembered answer, so each call
    // fails although the file is now on disk.
    EXPECT_EQ(body.GetFileTime(&time, body.GetLink()), kOvkFailed);
    EXPECT_FALSE(body.FileExists(body.GetLink()));
    EXPECT_EQ(body.ReadImage(body.GetLink(), nullptr), nullptr);
    OvkZRect r;
    EXPECT_EQ(body.ReadImageRect(&r, body.GetLink()), kOvkFailed);

    // Refresh drops the remembered answer without a new SetLink: the same calls on the same link
    // now succeed.
    ASSERT_EQ(body.Refresh(true), kOvkOk);
    EXPECT_TRUE(body.FileExists(body.GetLink()));
    EXPECT_EQ(body.GetFileTime(&time, body.GetLink()), kOvkOk);
    OvkZTccb* picture = body.ReadImage(body.GetLink(), nullptr);
    ASSERT_NE(picture, nullptr);
    Delete(picture);

    // A null descriptor clears the link. With nothing left to look for, the answer is settled at
    // once, without any access to a file.
    ASSERT_EQ(body.SetLink(nullptr, false, false), kOvkOk);
    EXPECT_TRUE(body.IsAvailabilityKnown());
    EXPECT_FALSE(body.IsFileAvailable());

    // Clones keep the class and what is known.
    std::unique_ptr<OvkFImageBody> clone(body.Clone());
    auto* x = dynamic_cast<OvkXImageBodyLink*>(clone.get());
    ASSERT_NE(x, nullptr);
    EXPECT_TRUE(x->IsAvailabilityKnown());
    OvkXImageBodyThumbnail thumbnail;
    std::unique_ptr<OvkFImageBody> t(thumbnail.Clone());
    EXPECT_NE(dynamic_cast<OvkXImageBodyThumbnail*>(t.get()), nullptr);
    EXPECT_EQ(t->GetKind(), OvkFImageTypes::kBodyThumbnail);
    EXPECT_EQ(OvkXImageBodyCache().GetKind(), OvkFImageTypes::kBodyCache);
}

TEST_F(XImageModelTest, LinksThatNameNoPlainFileAreNeverOpened)
{
    using namespace ovkx_image_model_test;
    const std::string kTargets[] = {
        folder.File("x.iif:stream"),
        folder.File("nul.iif"),
        "\\\\.\\" + folder.File("x.iif"),
        "PCD123456789012:\\x.iif",
    };
    OvkZTccb* picture = OvkXCreateImageBuffer(0, 0);
    ASSERT_EQ(WritePicture(picture, 9, kPicture), kOvkOk);
    for (const std::string& target : kTargets) {
        OvkXImageBodyLink body;
        const OvkFImageLinkDescriptor d = Link(target);
        ASSERT_EQ(body.SetLink(&d, true, true), kOvkOk);
        EXPECT_FALSE(body.FileExists(body.GetLink())) << target;
        // The same picture goes to every body and is deleted once after the loop, so SetImage must
        // leave the caller's ownership alone.
        ASSERT_EQ(body.SetImage(picture), kOvkOk);
        EXPECT_EQ(body.SaveImage(), kOvkXErrCannotSave) << target;
        // A refused save keeps the picture in the body, so the edit is not lost. After a
        // successful save the body lets go of it, as the saving test checks.
        EXPECT_TRUE(body.IsHeldInMemory());
    }
    Delete(picture);
    WIN32_FIND_DATAA data;
    // Counts the entries whose name does not start with a dot, which leaves out "." and "..". Zero
    // shows that no refused save created a file, not even x.iif as the host of the stream.
    HANDLE h = FindFirstFileA(folder.File("*.*").c_str(), &data);
    int files = 0;
    if (h != INVALID_HANDLE_VALUE) {
        do
            files += data.cFileName[0] != '.';
        while (FindNextFileA(h, &data));
        FindClose(h);
    }
    EXPECT_EQ(files, 0);
    EXPECT_EQ(OvkXResolveLinkPath(Link("PCD123456789012:\\x.iif"), true, false), OvkZString());
}

// The file starts with picture 1 and the body receives picture 2. Reading back with LoadPicture
// goes around the body, so finding 2 proves that the disk changed and not just the memory.
TEST_F(XImageModelTest, SavingReplacesOnlyTheLinkedFile)
{
    using namespace ovkx_image_model_test;
    const std::string path = folder.File("s.iif");
    WriteIif(path, 1, kPicture);
    std::unique_ptr<OvkFImageElement> e(OvkXCreateImageElement(path.c_str(), nullptr, false));
    OvkXImageBodyLink* link = PrimaryLink(e.get());
    ASSERT_NE(link, nullptr);
    OvkZTccb* edited = OvkXCreateImageBuffer(0, 0);
    ASSERT_EQ(WritePicture(edited, 2, kPicture), kOvkOk);
    ASSERT_EQ(link->SetImage(edited), kOvkOk);
    // Deleted before the save on purpose: from SetImage on, the body has to keep the pixels alive
    // by itself.
    Delete(edited);
    ASSERT_EQ(link->SaveImage(), kOvkOk);
    EXPECT_FALSE(link->IsHeldInMemory());
    // No working file of this name may stay beside the picture once the save has succeeded.
    EXPECT_FALSE(corvane_test::PathExists(path + ".tmp"));
    OvkZTccb* back = LoadPicture(path);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(ReadsPicture(back, 2, kPicture));
    Delete(back);
}

TEST_F(XImageModelTest, ShortcutsLeadToTheirTarget)
{
    using namespace ovkx_image_model_test;
    // COM has to be running on this thread before a shell link object can be created; the
    // CoUninitialize at the end balances this call.
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    const std::string target = folder.File("real.iif");
    WriteIif(target, 6, kPicture);
    const std::string shortcut = folder.File("short.lnk");
    IShellLinkA* shell = OvkXNewShellLink();
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(OvkXSaveShellLink(shell, target.c_str(), shortcut.c_str(), "picture"), 1);
    shell->Release();
    ASSERT_TRUE(corvane_test::PathExists(shortcut));
    // The shell may return a path in different letter case, so resolved paths are compared without
    // case. The unresolved path two lines down must match exactly.
    EXPECT_EQ(OvkXGetShortcutTarget(shortcut.c_str()).CompareNoCase(target.c_str()), 0);
    EXPECT_EQ(OvkXResolveLinkPath(Link(shortcut), true).CompareNoCase(target.c_str()), 0);
    // The second argument decides whether a shortcut is followed: true gives the target, false the
    // shortcut's own path.
    EXPECT_EQ(OvkXResolveLinkPath(Link(shortcut), false), OvkZString(shortcut.c_str()));

    OvkXImageBodyLink body;
    const OvkFImageLinkDescriptor d = Link(shortcut);
    ASSERT_EQ(body.SetLink(&d, true, true), kOvkOk);
    OvkZRect r;
    // The body is linked to short.lnk, but the rectangle and picture 6 exist only in real.iif, so
    // both reads must have gone through the shortcut.
    ASSERT_EQ(body.GetRect(&r, false, 0), kOvkOk);
    EXPECT_EQ(r, kPicture);
    OvkZTccb* picture = body.GetTccb(false, false, 0, false, nullptr);
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(ReadsPicture(picture, 6, kPicture));
    Delete(picture);
    // The time is the shortcut file's own.
    OvkZFileTime own;
    ASSERT_EQ(own.GetFromFile(shortcut.c_str()), 0);
    EXPECT_EQ(body.GetTimeStamp(), own.Get());
    CoUninitialize();
}

// Both folders hold files of the same names, with pictures 10 to 12 in the first and 20 to 22 in
// the second. The first folder stays in place, so a link that still pointed there would open
// without an error; only the pixels and the resolved path give it away.
TEST_F(XImageModelTest, CatalogueReadAfterItsFolderMoved)
{
    using namespace ovkx_image_model_test;
    corvane_test::TempFolder second;
    ASSERT_TRUE(CreateDirectoryA(folder.File("img").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(second.File("img").c_str(), nullptr));
    OvkXImageManager written;
    for (int i = 0; i < 3; ++i) {
        const std::string name = "img\\p" + std::to_string(i) + ".iif";
        WriteIif(folder.File(name), 10 + i, kPicture);
        // The pictures of the moved folder have other pixels: which folder
        // a picture is read from shows.
        WriteIif(second.File(name), 20 + i, kPicture);
        // The new element passes to the manager, with no local owner left here. Position -1
        // appends, so element i is picture i, which the checks after reading rely on.
        ASSERT_EQ(written.InsertAt(OvkXCreateImageElement(folder.File(name).c_str(), &written, false), -1), kOvkOk);
    }
    // Only element 1 is turned, to show at the end that the rotation is stored with the right
    // element.
    ASSERT_EQ(written.GetElement(1)->SetRotation(90), kOvkOk);
    const std::string catalogue = folder.File("cat.bin");
    {
        OvkZFileFormat f;
        ASSERT_EQ(f.CreateAlways(catalogue.c_str()), kOvkOk);
        // The manager's data sits inside a block: BeginBlock comes before WriteTo, EndBlock before
        // Close. The file is closed before CopyFileA so that the copy is complete.
        ASSERT_EQ(f.BeginBlock(1, 0), kOvkOk);
        ASSERT_EQ(written.WriteTo(&f, nullptr, false), kOvkOk);
        ASSERT_EQ(f.EndBlock(), kOvkOk);
        ASSERT_EQ(f.Close(), kOvkOk);
    }
    ASSERT_TRUE(CopyFileA(catalogue.c_str(), second.File("cat.bin").c_str(), FALSE));

    OvkXImageManager read;
    {
        OvkZFileFormat f;
        int kind = 0, value = 0, length = 0;
        ASSERT_EQ(f.Open(second.File("cat.bin").c_str()), kOvkOk);
        // The reader mirrors the writer: NextBlock enters the block, and only then can ReadFrom
        // take the manager's data from it.
        ASSERT_EQ(f.NextBlock(&kind, &value, &length), kOvkOk);
        ASSERT_EQ(read.ReadFrom(&f, nullptr), kOvkOk);
    }
    ASSERT_EQ(read.GetCount(), 3);
    for (int i = 0; i < 3; ++i) {
        OvkFImageElement* e = read.GetElement(i);
        ASSERT_NE(dynamic_cast<OvkXImageElement*>(e), nullptr);
        OvkXImageBodyLink* link = PrimaryLink(e);
        ASSERT_NE(link, nullptr);
        const std::string expected = second.File("img\\p" + std::to_string(i) + ".iif");
        EXPECT_EQ(std::string(link->GetLink().GetPath(true)), expected);
        const OvkFImageLinkDescriptor query = Link(expected);
        // A query with the full path in the new folder finds the element, so the search compares
        // places as they resolve now, not as they were when written.
        EXPECT_EQ(read.FindByLink(&query), i);
        OvkZTccb* picture = link->GetTccb(false, false, 0, false, nullptr);
        ASSERT_NE(picture, nullptr);
        EXPECT_TRUE(ReadsPicture(picture, 20 + i, kPicture)) << i;
        Delete(picture);
    }
    EXPECT_DOUBLE_EQ(read.GetElement(1)->GetRotation(), 90);
}

TEST_F(XImageModelTest, BodiesOfEveryKind)
{
    OvkXImageElement e;
    // The numbers select the class: 1 link, 2 inline, 3 thumbnail, 4 cache, 0 plain. The next
    // number, 5, gives null.
    std::unique_ptr<OvkFImageBody> link(e.CreateBody(1)), inl(e.CreateBody(2)), thumb(e.CreateBody(3)),
        cache(e.CreateBody(4)), plain(e.CreateBody(0));
    EXPECT_NE(dynamic_cast<OvkXImageBodyLink*>(link.get()), nullptr);
    EXPECT_EQ(thumb->GetKind(), 3);
    EXPECT_EQ(cache->GetKind(), 4);
    EXPECT_EQ(plain->GetKind(), 0);
    EXPECT_EQ(e.CreateBody(5), nullptr);
    auto* x = dynamic_cast<OvkXImageBodyInline*>(inl.get());
    ASSERT_NE(x, nullptr);
    // An inline body made without a source carries the same placeholder name in its data link and
    // its source link.
    EXPECT_STREQ(x->GetDataFile().GetPath(false), OvkXImageBodyInline::kIdentityName);
    EXPECT_STREQ(x->GetSourceFile().GetPath(false), OvkXImageBodyInline::kIdentityName);
    EXPECT_TRUE(x->GetDataFile().IsStoredAbsolute());
    EXPECT_NE(x->GetTimeStamp(), -1);
    EXPECT_EQ(x->GetSourceTime(), x->GetTimeStamp());
    // The link body was never given a link, and an inline body is still made from it.
    std::unique_ptr<OvkFImageBody> fromLink(e.CreateInlineBody(link.get()));
    EXPECT_NE(dynamic_cast<OvkXImageBodyInline*>(fromLink.get()), nullptr);
    // Clone and CreateElement return base pointers; the casts make sure that copies and newly made
    // elements keep the window-layer class.
    std::unique_ptr<OvkFImageElement> clone(e.Clone());
    EXPECT_NE(dynamic_cast<OvkXImageElement*>(clone.get()), nullptr);
    OvkXImageManager m;
    std::unique_ptr<OvkFImageElement> made(m.CreateElement());
    EXPECT_NE(dynamic_cast<OvkXImageElement*>(made.get()), nullptr);
}
