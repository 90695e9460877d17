/*
 * Stores an image list in an archive over a memory file and loads it again, then tries input that
 * must be refused. The stored data is followed by a marker value, which can be read correctly only
 * if loading the list consumed exactly the list's own bytes.
 */
#include "afxarchive.h"
#include "afxcmn.h"
#include "afxfile.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
namespace afx_image_list_test {

// Writes a list with two icons, then more bytes, into one archive; reads
// both back and checks the archive stands right after the list.
TEST(CImageList, ArchiveRoundTripLeavesTheArchiveAfterTheList)
{
    CImageList list;
    ASSERT_TRUE(list.Create(16, 16, ILC_COLOR32 | ILC_MASK, 2, 2));
    HICON icon = LoadIconA(nullptr, IDI_APPLICATION);
    EXPECT_EQ(list.Add(icon), 0);
    // Adding the same icon again makes a second image with its own index.
    EXPECT_EQ(list.Add(icon), 1);
    CMemFile file(1024);
    {
        CArchive archive(&file, CArchive::store);
        ASSERT_TRUE(list.Write(&archive));
        DWORD tail = 0xC0FFEE;
        archive.Write(&tail, 4);
        // Flushes the archive's buffer into the file, which must happen before the file is rewound
        // and read.
        archive.Close();
    }
    file.SeekToBegin();
    CArchive archive(&file, CArchive::load);
    CImageList back;
    ASSERT_TRUE(back.Read(&archive));
    EXPECT_EQ(back.GetImageCount(), 2);
    IMAGEINFO info = {};
    ASSERT_TRUE(back.GetImageInfo(1, &info));
    EXPECT_EQ(info.rcImage.right - info.rcImage.left, 16);
    DWORD tail = 0;
    EXPECT_EQ(archive.Read(&tail, 4), 4u);
    EXPECT_EQ(tail, 0xC0FFEEu);
    archive.Close();
}

TEST(CImageList, ReadRefusesWhatIsNotAnImageList)
{
    BYTE junk[64] = {'I', 'L', 1, 1};
    CMemFile file(junk, sizeof(junk));
    CArchive archive(&file, CArchive::load);
    CImageList list;
    EXPECT_FALSE(list.Read(&archive));
    // A refused read must leave the object without a handle.
    EXPECT_EQ(list.GetSafeHandle(), nullptr);
    EXPECT_FALSE(list.Read(nullptr));
    // Never created, so it has no images to write and Write must answer FALSE.
    CImageList empty;
    CMemFile out(1024);
    CArchive store(&out, CArchive::store);
    EXPECT_FALSE(empty.Write(&store));
    store.Abort();
}

}  // namespace afx_image_list_test
}  // namespace
