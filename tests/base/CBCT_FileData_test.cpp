// The per-file metadata record and the text-layer placeholders: captions
// of the 24 items, and values read from a file that exiftool tagged.
#include <gtest/gtest.h>

#include <string>

#include "CBCT_Calc.h"
#include "CBCT_FileData.h"
#include "TestSupport.h"

namespace {
namespace cbct_file_data_test {

TEST(CBCT_FileData, CaptionsOfTheItems)
{
    for (int i = 0; i < 24; ++i)
        EXPECT_GT(CBCT_Calc::GetPopupMenuString(i).GetLength(), 0) << i;
    // Valid items run from 0 to 23; the neighbours on both sides, 24 and -1, give an empty
    // caption.
    EXPECT_EQ(CBCT_Calc::GetPopupMenuString(24).GetLength(), 0);
    EXPECT_EQ(CBCT_Calc::GetPopupMenuString(-1).GetLength(), 0);
    // These two items show the same date with and without the time, so their captions must differ
    // for a user to tell them apart.
    EXPECT_NE(std::string(CBCT_Calc::GetPopupMenuString(21)), std::string(CBCT_Calc::GetPopupMenuString(22)));
}

TEST(CBCT_FileData, ValuesOfATaggedFile)
{
    if (!corvane_test::HostToolAvailable("exiftool") || !corvane_test::HostToolAvailable("convert"))
        GTEST_SKIP() << "exiftool or ImageMagick is missing";
    corvane_test::TempFolder folder;
    // The steps are joined with &&, so a failure in any of them gives a nonzero result and stops
    // the test here. The -n switch makes exiftool take Orientation=6 as the raw number instead of
    // a description.
    ASSERT_EQ(corvane_test::RunHostCommand("cd '" + corvane_test::UnixPath(folder.Path()) +
                                           "' && convert -size 8x6 xc:gray a.jpg && exiftool -q -overwrite_original "
                                           "-n -Make=Talvorn -Model=K7301 -Orientation=6 -FNumber=2.8 -ISO=400 "
                                           "-DateTimeOriginal='2024:01:02 03:04:05' a.jpg"),
              0);
    const std::string path = folder.File("a.jpg");
    CBCT_FileData data(path.c_str());
    ASSERT_TRUE(data.ReadTextLayerValues());
    EXPECT_EQ(data.orientation, 6);
    EXPECT_EQ(std::string(data.maker), "Talvorn");
    EXPECT_EQ(std::string(data.model), "K7301");
    EXPECT_EQ(std::string(data.dateTime), "2024:01:02 03:04:05");
    // The placeholders show the record's display items, and the shooting
    // date in readable forms.
    CBCT_FileData full(path.c_str());
    ASSERT_TRUE(full.ReadExifData(1));
    // Placeholder numbers are one lower than the record's display items: placeholder 0 shows item
    // 1, and 15 shows item 16.
    for (int item : {0, 1, 4, 15})
        EXPECT_EQ(std::string(CBCT_Calc::GetExifString_Ex(item, path.c_str(), &full)),
                  std::string(full.GetExifInfo(item + 1)))
            << item;
    // The tag's date colons become slashes: 2024:01:02 03:04:05 is shown in full by 21 and as the
    // date alone by 22.
    EXPECT_EQ(std::string(CBCT_Calc::GetExifString_Ex(21, path.c_str(), &full)), "2024/01/02 03:04:05");
    EXPECT_EQ(std::string(CBCT_Calc::GetExifString_Ex(22, path.c_str(), &full)), "2024/01/02");
    // Called without a record, the function gets the same date from the path alone.
    EXPECT_EQ(std::string(CBCT_Calc::GetExifString(22, path.c_str())), "2024/01/02");
    // A null record gives an empty text, even though the path names a readable file.
    EXPECT_EQ(CBCT_Calc::GetExifString_Ex(2, path.c_str(), nullptr).GetLength(), 0);

    CBCT_FileData missing(folder.File("none.jpg").c_str());
    EXPECT_FALSE(missing.ReadTextLayerValues());
    // After a failed read orientation is 1, the EXIF value for an upright image, so a caller would
    // not turn the picture.
    EXPECT_EQ(missing.orientation, 1);
}

}  // namespace cbct_file_data_test
}  // namespace
