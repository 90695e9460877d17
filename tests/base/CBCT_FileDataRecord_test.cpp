// The per-file record's life cycle: reset, copy, comparison, display items,
// file-system values and renaming through the shell.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "CBCT_FileData.h"
#include "TestSupport.h"
#include "windows.h"

namespace {
namespace cbct_file_data_record_test {

// Writes a file of exactly the given number of 'x' characters. The stream is a temporary, so it is
// flushed and closed when the statement ends, and callers can read the final size straight away. A
// failed open is not reported here.
void MakeFile(const std::string& path, size_t bytes)
{
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
}

TEST(CBCT_FileDataRecord, ResetValues)
{
    CBCT_FileData data;
    EXPECT_EQ(data.m_nVersion, 1);
    EXPECT_EQ(data.m_nColorClass, -1);
    EXPECT_EQ(data.m_nLightBoxSlot, -1);
    EXPECT_EQ(data.m_nOrientation, 0);
    EXPECT_EQ(data.m_FileDate.GetYear(), 2000);
    EXPECT_EQ(data.m_ShootDate.GetHour(), 0);
    EXPECT_EQ(std::string(data.m_strExposureTime), "---");
    // Two kinds of empty answer are told apart: items 27 and 29 give the "---" placeholder, while
    // 28 and -1 give a string of length zero.
    EXPECT_EQ(std::string(data.GetExifInfo(27)), "---");
    EXPECT_EQ(std::string(data.GetExifInfo(29)), "---");
    EXPECT_EQ(data.GetExifInfo(28).GetLength(), 0);
    EXPECT_EQ(data.GetExifInfo(-1).GetLength(), 0);
    data.SetExifInfo(26, "x");
    data.SetExifInfo(27, "y");  // ignored
    EXPECT_EQ(std::string(data.GetExifInfo(26)), "x");
    EXPECT_EQ(std::string(data.GetExifInfo(27)), "---");
    // Orientation is set before the reset because InitDataNull must leave it alone: 6 survives,
    // while the file name is emptied and item 26 falls back from "x" to "---".
    data.m_nOrientation = 6;
    data.InitDataNull();
    EXPECT_EQ(data.m_nOrientation, 6);
    EXPECT_EQ(data.m_strFileName.GetLength(), 0);
    EXPECT_EQ(std::string(data.GetExifInfo(26)), "---");
}

TEST(CBCT_FileDataRecord, Comparison)
{
    CBCT_FileData a, b;
    EXPECT_FALSE(a == a);  // no path: equal to nothing, itself included
    a.m_path = "C:\\Pics\\A.JPG";
    a.m_strFileName = "A.JPG";
    b.CopyData(&a);
    // Path and name now differ from a's in letter case only, so the equality below holds only if
    // both are compared without regard to case.
    b.m_path = "c:\\pics\\a.jpg";
    b.m_strFileName = "a.jpg";
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a == a);
    EXPECT_TRUE(a.IsEqual(&b));
    EXPECT_FALSE(a.IsEqual(nullptr));
    b.m_strIso = "---x";
    EXPECT_TRUE(a != b);
    // The ISO text is put back first, so that orientation is the only difference left to make the
    // records unequal.
    b.m_strIso = a.m_strIso;
    b.m_nOrientation = 3;
    EXPECT_FALSE(a == b);
    CBCT_FileData c;
    // A record whose path is the "---" placeholder is expected to differ even from the record
    // filled from it, much like the pathless one above.
    c.m_path = "---";
    c.m_strFileName = a.m_strFileName;
    CBCT_FileData d;
    d.CopyData(&c);
    EXPECT_FALSE(c == d);
}

TEST(CBCT_FileDataRecord, CopyLeavesVersionNoiseAndModel)
{
    CBCT_FileData a, b;
    // Model version and noise reduction are the two values CopyData must not carry over: b keeps
    // its reset values 0 and "---", while collection, IPTC data and display items arrive.
    a.m_nModelVersion = 5;
    a.m_strNoiseReduction = "On";
    a.m_nCollection = 3;
    a.m_IPTC.m_Keywords.Add("one");
    a.m_IPTC.m_nUrgency = 4;
    a.SetExifInfo(5, "1/250");
    b.CopyData(&a);
    EXPECT_EQ(b.m_nModelVersion, 0);
    EXPECT_EQ(std::string(b.m_strNoiseReduction), "---");
    EXPECT_EQ(b.m_nCollection, 3);
    ASSERT_EQ(b.m_IPTC.m_Keywords.GetSize(), 1);
    EXPECT_EQ(b.m_IPTC.m_nUrgency, 4);
    EXPECT_EQ(std::string(b.GetExifInfo(5)), "1/250");
}

TEST(CBCT_FileDataRecord, LinesOfAMask)
{
    CBCT_FileData a;
    a.SetExifInfo(1, "Model");
    a.SetExifInfo(24, "Comment");
    CStringArray lines;
    EXPECT_EQ(a.GetExifInfo(0, &lines), 0);
    // Bits 1, 22 (unknown date shows "---"), 24 and 30 (ignored).
    EXPECT_EQ(a.GetExifInfo((1u << 1) | (1u << 22) | (1u << 24) | (1u << 30), &lines), 3);
    // Lines follow ascending bit order, and bit n selects item n: bit 1 gives "Model", bit 24
    // "Comment". Four bits were set but only three lines counted, since bit 30 adds none.
    EXPECT_EQ(std::string(lines[0]), "Model");
    EXPECT_EQ(std::string(lines[1]), "---");
    EXPECT_EQ(std::string(lines[2]), "Comment");
    a.SetExifInfo(23, "2024/01/02");
    EXPECT_EQ(a.GetExifInfo(1u << 22, &lines), 1);
    EXPECT_GT(lines[0].GetLength(), 0);
}

TEST(CBCT_FileDataRecord, SizeTexts)
{
    corvane_test::TempFolder folder;
    // The sizes sit around the rounding and unit limits. 300 / 1024 is 0.29 and rounds to 0 KB,
    // 600 / 1024 is 0.59 and rounds to 1 KB. 1023999 bytes still round to 1000 KB; just past
    // 1024000 the unit changes, and one MB counts as 1000 KB, since division by 1024 * 1024 would
    // give 0.98.
    struct Case {
        size_t bytes;
        const char* text;
    } cases[] = {{300, "0 KB"}, {600, "1 KB"}, {1023999, "1000 KB"}, {1024001, "1.00 MB"}};
    for (const Case& c : cases) {
        const std::string path = folder.Path() + "\\s" + std::to_string(c.bytes) + ".bin";
        MakeFile(path, c.bytes);
        CBCT_FileData data;
        data.m_path = path.c_str();
        data.ReadNoExifData();
        EXPECT_EQ(std::string(data.GetExifInfo(26)), c.text) << c.bytes;
        EXPECT_EQ(std::string(data.GetExifInfo(0)), "s" + std::to_string(c.bytes) + ".bin");
        // 2000 is the year of a reset record, so any other year shows that the date was taken from
        // the file just made.
        EXPECT_NE(data.m_FileDate.GetYear(), 2000);
        EXPECT_EQ(data.m_strFileDate, data.GetExifInfo(22));
    }
    CBCT_FileData missing;
    // With no file on disk the name is still cut from the path, but size and date keep their reset
    // values.
    missing.m_path = (folder.Path() + "\\none.jpg").c_str();
    missing.ReadNoExifData();
    EXPECT_EQ(std::string(missing.m_strFileName), "none.jpg");
    EXPECT_EQ(std::string(missing.GetExifInfo(26)), "---");
    EXPECT_EQ(missing.m_FileDate.GetYear(), 2000);
}

TEST(CBCT_FileDataRecord, RenameThroughTheShell)
{
    corvane_test::TempFolder folder;
    const std::string from = folder.Path() + "\\old.jpg";
    MakeFile(from, 10);
    CBCT_FileData data;
    data.m_path = from.c_str();
    // Only the last part of the new name counts: the folder C:\elsewhere is dropped and the file
    // stays in its own folder.
    ASSERT_TRUE(data.ChangeFileName("C:\\elsewhere\\new.jpg", true));
    EXPECT_EQ(std::string(data.m_path), folder.Path() + "\\new.jpg");
    EXPECT_EQ(std::string(data.m_strFileName), "new.jpg");
    // The disk is checked as well as the record: the new name must exist and the old one must be
    // gone.
    EXPECT_NE(GetFileAttributesA((folder.Path() + "\\new.jpg").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesA(from.c_str()), INVALID_FILE_ATTRIBUTES);
    // Without renaming only the record moves.
    ASSERT_TRUE(data.ChangeFileName("other.jpg", false));
    EXPECT_EQ(std::string(data.m_strFileName), "other.jpg");
}

}  // namespace cbct_file_data_record_test
}  // namespace
