#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppTestApp.h"
#include "TestSupport.h"

TEST(AppClassFolders, ListFileRoundTripsWithLineFeedsOnly)
{
    AppTestApp& app = TestApp();
    const std::string path = std::string(app.GetClassFolderFilePath());
    ASSERT_FALSE(path.empty());
    app.m_ClassFolders.RemoveAll();
    app.AddClassFolder("C:\\Pictures\\2026\\");
    app.AddClassFolder("c:\\pictures\\2026");  // the same folder
    app.AddClassFolder("D:\\Trip");
    ASSERT_EQ(app.m_ClassFolders.GetSize(), 2);
    app.CreateClassFolderFile();
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(corvane_test::ReadWholeFile(path, &bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "C:\\Pictures\\2026\nD:\\Trip\n");

    // CR LF line ends and empty lines read as the same folders.
    const std::string windows = "C:\\A\r\n\r\nD:\\B\r\n\n";
    ASSERT_TRUE(corvane_test::WriteWholeFile(path, windows.data(), windows.size()));
    app.ReadClassFolderFile();
    ASSERT_EQ(app.m_ClassFolders.GetSize(), 2);
    EXPECT_STREQ(app.m_ClassFolders[0], "C:\\A");
    EXPECT_STREQ(app.m_ClassFolders[1], "D:\\B");

    // An empty list leaves no file; a missing file an empty list.
    app.m_ClassFolders.RemoveAll();
    app.CreateClassFolderFile();
    EXPECT_FALSE(corvane_test::PathExists(path));
    app.AddClassFolder("C:\\kept");
    app.ReadClassFolderFile();
    EXPECT_EQ(app.m_ClassFolders.GetSize(), 0);
}
