/*
 * Fills a folder update record with real shell objects and checks what Assign does with another
 * record, with itself and with null. The folder interface is shared, while the item lists are
 * equal but separately held.
 */
#include "OvkNFolderUpdate.h"

#include <gtest/gtest.h>

TEST(OvkNMFolderUpdate, CopiesClonesAndReleases)
{
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    OvkNMFolderUpdate source;
    ASSERT_TRUE(SUCCEEDED(SHGetDesktopFolder(&source.m_pParentFolder)));
    ASSERT_TRUE(SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_PERSONAL, &source.m_pidlFull)));
    // Cloning gives the two list fields separate allocations, so that each can be freed on its
    // own.
    source.m_pidlRelative = ILClone(source.m_pidlFull);
    source.m_strPath = "C:\\users\\me\\Documents";

    OvkNMFolderUpdate copy;
    EXPECT_EQ(copy.Assign(&source), S_OK);
    EXPECT_STREQ(copy.m_strPath, source.m_strPath);
    EXPECT_EQ(copy.m_pParentFolder, source.m_pParentFolder);
    EXPECT_NE(copy.m_pidlFull, source.m_pidlFull);
    EXPECT_TRUE(ILIsEqual(copy.m_pidlFull, source.m_pidlFull));
    EXPECT_TRUE(ILIsEqual(copy.m_pidlRelative, source.m_pidlRelative));

    // Assigning itself changes nothing; assigning null clears.
    EXPECT_EQ(copy.Assign(&copy), S_OK);
    EXPECT_STREQ(copy.m_strPath, source.m_strPath);
    EXPECT_EQ(copy.Assign(nullptr), S_OK);
    EXPECT_STREQ(copy.m_strPath, "");
    EXPECT_EQ(copy.m_pParentFolder, nullptr);
    EXPECT_EQ(copy.m_pidlRelative, nullptr);
    EXPECT_EQ(copy.m_pidlFull, nullptr);

    // A record without lists or folder copies as such.
    OvkNMFolderUpdate bare;
    bare.m_strPath = "x";
    EXPECT_EQ(copy.Assign(&bare), S_OK);
    EXPECT_STREQ(copy.m_strPath, "x");
    EXPECT_EQ(copy.m_pidlFull, nullptr);
    // The desktop folder interface has to be let go while COM is still up; the destructors run
    // only after CoUninitialize.
    source.Clear();
    CoUninitialize();
}
