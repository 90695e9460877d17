// The per-file record read through the maker's metadata library from
// pictures exiftool tagged, its IPTC sub-record, the rewrites read back by
// exiftool, adjusted settings written back and read again, and mutated
// Exif JPEGs and TIFFs through both reads.
#include <gtest/gtest.h>

#include <windows.h>

#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

#include "BufferHost.h"
#include "CBCT_ApplicationApp.h"
#include "CBCT_FileData.h"
#include "CBCT_JpegHead.h"
#include "OvkETalExifLib.h"
#include "OvkZTiffExif.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"

namespace {
namespace cbct_file_data_exif_test {

std::string T(UINT n)
{
    return std::string(CBCT_ApplicationApp::LoadStringData(n));
}

bool ToolsMissing()
{
    return !corvane_test::HostToolAvailable("exiftool") || !corvane_test::HostToolAvailable("convert");
}

// Runs a command in the folder; its output into *out when given.
bool Shell(const corvane_test::TempFolder& folder, const std::string& command, std::string* out = nullptr)
{
    return corvane_test::RunHostCommand("cd '" + corvane_test::UnixPath(folder.Path()) + "' && " + command, out) == 0;
}

std::string Trimmed(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

// exiftool's value of one tag.
std::string ExifTool(const corvane_test::TempFolder& folder, const std::string& file, const std::string& tag)
{
    std::string out;
    if (!Shell(folder, "exiftool -s3 -n -" + tag + " '" + file + "'", &out))
        return "?";
    return Trimmed(out);
}

// Whether a rewrite left a temporary file beside its picture.
bool TemporaryLeft(const corvane_test::TempFolder& folder)
{
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA(folder.File("ovk*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    FindClose(h);
    return true;
}

// An ICC profile of one description tag, header fields as exiftool wants.
std::vector<uint8_t> Profile(const std::string& text)
{
    std::vector<uint8_t> p(144, 0);
    auto put = [&p](size_t at, uint32_t v) {
        p[at] = static_cast<uint8_t>(v >> 24);
        p[at + 1] = static_cast<uint8_t>(v >> 16);
        p[at + 2] = static_cast<uint8_t>(v >> 8);
        p[at + 3] = static_cast<uint8_t>(v);
    };
    memcpy(&p[12], "mntrRGB XYZ ", 12);
    p[8] = 2;
    p[9] = 0x10;
    memcpy(&p[36], "acsp", 4);
    put(128, 1);
    memcpy(&p[132], "desc", 4);
    put(136, 144);
    put(140, static_cast<uint32_t>(12 + text.size() + 1));
    p.insert(p.end(), {'d', 'e', 's', 'c', 0, 0, 0, 0});
    p.insert(p.end(), 4, 0);
    put(152, static_cast<uint32_t>(text.size() + 1));
    p.insert(p.end(), text.begin(), text.end());
    p.push_back(0);
    put(0, static_cast<uint32_t>(p.size()));
    return p;
}

const char kTags[] = "-Model='K7301  ' -ExposureTime=1/250 -FNumber=2.8 -ExposureCompensation=-0.7 -ISO=400 "
                     "-Orientation#=6 -DateTimeOriginal='2024:01:02 03:04:05' -UserComment='hello there' "
                     "-ColorSpace#=1 -City=Kyoto -Urgency=3 -Headline=Spring";

std::string Keywords()
{
    std::string k;
    for (int i = 1; i <= 12; ++i)
        k += " -Keywords=k" + std::to_string(i);
    return k;
}

TEST(CBCT_FileDataExif, ReadsWhatExiftoolWrote)
{
    if (ToolsMissing())
        GTEST_SKIP() << "exiftool or ImageMagick is missing";
    corvane_test::TempFolder folder;
    ASSERT_TRUE(Shell(folder, std::string("convert -size 64x48 xc:gray a.jpg && exiftool -q -overwrite_original ") +
                                  kTags + Keywords() + " a.jpg"));
    const std::string path = folder.File("a.jpg");
    CBCT_FileData full;
    full.m_path = path.c_str();
    ASSERT_TRUE(full.ReadExifData(1));
    CBCT_FileData quick;
    quick.m_path = path.c_str();
    ASSERT_TRUE(quick.ReadExifData(0));
    for (CBCT_FileData* d : {&full, &quick}) {
        EXPECT_EQ(std::string(d->GetExifInfo(1)), "K7301");
        EXPECT_EQ(std::string(d->GetExifInfo(5)), "1/250 " + T(30078));
        EXPECT_EQ(std::string(d->GetExifInfo(6)), T(10505) + "2.8");
        EXPECT_EQ(std::string(d->GetExifInfo(7)), "-0.7 " + T(30264));
        EXPECT_EQ(std::string(d->GetExifInfo(16)), "400");
        EXPECT_EQ(std::string(d->GetExifInfo(20)), T(15034));
        EXPECT_EQ(std::string(d->GetExifInfo(13)), T(20041));
        EXPECT_EQ(d->m_nFileType, 1);
        EXPECT_EQ(d->m_nOrientation, 6);
        EXPECT_EQ(d->m_nHasShootDate, 1);
        EXPECT_EQ(d->m_ShootDate.GetYear(), 2024);
        EXPECT_EQ(d->m_ShootDate.GetMonth(), 1);
        EXPECT_EQ(d->m_ShootDate.GetMinute(), 4);
        EXPECT_NE(std::string(d->GetExifInfo(23)), "---");
        EXPECT_EQ(std::string(d->m_strIso), "400");
    }
    EXPECT_EQ(std::string(full.GetExifInfo(24)), "hello there");
    EXPECT_EQ(std::string(quick.GetExifInfo(24)), "---");
    EXPECT_EQ(std::string(full.GetExifInfo(21)), "64 x 48");
    EXPECT_EQ(std::string(full.GetExifInfo(25)), T(10516));  // a grey picture
    EXPECT_EQ(quick.m_nQuickWidth, 64);
    EXPECT_EQ(quick.m_nQuickHeight, 48);
    EXPECT_EQ(std::string(full.GetExifInfo(8)), "---");

    // exiftool reads the same values.
    EXPECT_EQ(ExifTool(folder, "a.jpg", "ISO"), "400");
    EXPECT_EQ(ExifTool(folder, "a.jpg", "Orientation"), "6");
    EXPECT_NEAR(atof(ExifTool(folder, "a.jpg", "ExposureTime").c_str()), 1.0 / 250, 1e-9);
    EXPECT_EQ(ExifTool(folder, "a.jpg", "DateTimeOriginal"), "2024:01:02 03:04:05");

    OvkZTiffExif exif;
    ASSERT_EQ(exif.ReadFile(path.c_str()), kOvkOk);
    full.ReadIPTCInfo(&exif);
    ASSERT_EQ(full.m_IPTC.m_Keywords.GetSize(), 10);
    EXPECT_EQ(std::string(full.m_IPTC.m_Keywords[0]), "k1");
    EXPECT_EQ(std::string(full.m_IPTC.m_Keywords[9]), "k10");
    EXPECT_EQ(std::string(full.m_IPTC.m_strCity), "Kyoto");
    EXPECT_EQ(std::string(full.m_IPTC.m_strHeadline), "Spring");
    EXPECT_EQ(full.m_IPTC.m_nUrgency, 3);
    full.ReadIPTCInfo(nullptr);
    EXPECT_EQ(full.m_IPTC.m_Keywords.GetSize(), 0);
}

TEST(CBCT_FileDataExif, ExposureTimesAperturesAndProfile)
{
    if (ToolsMissing())
        GTEST_SKIP() << "exiftool or ImageMagick is missing";
    corvane_test::TempFolder folder;
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("p.icc"), Profile("Fixture RGB")));
    struct Case {
        const char* time;
        const char* fnumber;
        std::string text, aperture;
    } cases[] = {{"1/250", "2.8", "1/250", "2.8"}, {"10/4", "8", "2.5", "8"},     {"2", "2.8", "2", "2.8"},
                 {"1", "2.8", "1", "2.8"},         {"10/3", "2.8", "3.3", "2.8"}, {"3/10", "2.8", "1/3.3", "2.8"}};
    std::string script = "convert -size 8x8 xc:gray base.jpg";
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        script += " && exiftool -q -o t" + std::to_string(i) + ".jpg -ExposureTime=" + cases[i].time +
                  " -FNumber=" + cases[i].fnumber + " '-ICC_Profile<=p.icc' base.jpg";
    ASSERT_TRUE(Shell(folder, script));
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        CBCT_FileData d;
        d.m_path = folder.File("t" + std::to_string(i) + ".jpg").c_str();
        ASSERT_TRUE(d.ReadExifData(0));
        EXPECT_EQ(std::string(d.GetExifInfo(5)), cases[i].text + " " + T(30078)) << cases[i].time;
        EXPECT_EQ(std::string(d.GetExifInfo(6)), T(10505) + cases[i].aperture);
        EXPECT_EQ(std::string(d.GetExifInfo(13)), "Fixture RGB");
    }
}

TEST(CBCT_FileDataExif, JpegWithoutExifAsksTheEngine)
{
    if (ToolsMissing())
        GTEST_SKIP() << "exiftool or ImageMagick is missing";
    corvane_test::TempFolder folder;
    BufferHost host;
    ASSERT_TRUE(host.Ready());
    ASSERT_TRUE(Shell(folder, "convert -size 40x30 xc:white -strip -type TrueColor b.jpg"));
    CBCT_FileData d;
    d.m_path = folder.File("b.jpg").c_str();
    ASSERT_TRUE(d.ReadExifData(1));
    EXPECT_EQ(d.m_nFileType, 4);
    EXPECT_EQ(std::string(d.GetExifInfo(20)), T(15002));
    EXPECT_EQ(std::string(d.GetExifInfo(21)), "40 x 30");
    EXPECT_EQ(std::string(d.GetExifInfo(25)), T(10514));
    for (int n : {1, 2, 5, 6, 7, 9, 16, 23, 24})
        EXPECT_EQ(std::string(d.GetExifInfo(n)), "---") << n;

    CBCT_FileData missing;
    missing.m_path = folder.File("none.jpg").c_str();
    EXPECT_FALSE(missing.ReadExifData(1));
    EXPECT_EQ(std::string(missing.GetExifInfo(21)), "---");
    CBCT_FileData empty;
    EXPECT_FALSE(empty.ReadExifData(0));
}

TEST(CBCT_FileDataExif, RewritesReadBackByExiftool)
{
    if (ToolsMissing())
        GTEST_SKIP() << "exiftool or ImageMagick is missing";
    corvane_test::TempFolder folder;
    ASSERT_TRUE(Shell(folder, "convert -size 64x48 xc:gray c.jpg && exiftool -q -overwrite_original -Orientation#=1 "
                              "-UserComment=old -Model=K7301 c.jpg && exiftool -q -o m.jpg -Orientation#=2 c.jpg"));
    CBCT_FileData d;
    d.m_path = folder.File("c.jpg").c_str();
    ASSERT_TRUE(d.ReadExifData(1));
    ASSERT_EQ(d.m_nOrientation, 1);

    std::string comment;
    for (int i = 0; i < 118; ++i)
        comment += static_cast<char>('a' + i % 26);
    EXPECT_TRUE(d.ChangeExifComment(comment.substr(0, 117).c_str()));
    EXPECT_EQ(ExifTool(folder, "c.jpg", "UserComment"), comment.substr(0, 117));
    EXPECT_TRUE(d.ChangeExifComment(comment.c_str()));
    EXPECT_EQ(ExifTool(folder, "c.jpg", "UserComment"), comment.substr(0, 117));
    EXPECT_EQ(std::string(d.GetExifInfo(24)), comment.substr(0, 117));

    COleDateTime when(2023, 5, 6, 7, 8, 9);
    EXPECT_TRUE(d.ChangeExifShootDate(&when));
    EXPECT_EQ(ExifTool(folder, "c.jpg", "DateTimeOriginal"), "2023:05:06 07:08:09");
    EXPECT_EQ(d.m_ShootDate.GetMonth(), 5);
    EXPECT_NE(std::string(d.GetExifInfo(23)), "---");

    EXPECT_TRUE(d.ChnageExifRotational(90));
    EXPECT_EQ(ExifTool(folder, "c.jpg", "Orientation"), "6");
    EXPECT_EQ(d.m_nOrientation, 6);
    EXPECT_TRUE(d.ChnageExifRotational(-90));
    EXPECT_EQ(ExifTool(folder, "c.jpg", "Orientation"), "1");
    EXPECT_FALSE(d.ChnageExifRotational(45));
    // The picture and the rest of its Exif data survive.
    EXPECT_EQ(ExifTool(folder, "c.jpg", "ImageWidth"), "64");
    EXPECT_EQ(ExifTool(folder, "c.jpg", "Model"), "K7301");

    CBCT_FileData mirrored;
    mirrored.m_path = folder.File("m.jpg").c_str();
    ASSERT_TRUE(mirrored.ReadExifData(0));
    EXPECT_TRUE(mirrored.ChnageExifRotational(90));
    EXPECT_EQ(ExifTool(folder, "m.jpg", "Orientation"), "2");
    EXPECT_EQ(mirrored.m_nOrientation, 2);
}

// A record that never read the file (only its path set) takes the file's
// orientation from the turn: the turned one, or the one kept (a mirrored
// orientation, or an angle outside the table); the file keeps a kept one.
TEST(CBCT_FileDataExif, TurnLeavesTheRecordWithTheFilesOrientation)
{
    if (ToolsMissing())
        GTEST_SKIP() << "exiftool or ImageMagick is missing";
    corvane_test::TempFolder folder;
    struct Case {
        int orientation, angle;
        BOOL answer;
        int after;
    };
    const Case cases[] = {
        {5, 90, TRUE, 5},  {7, 180, TRUE, 7}, {2, -90, TRUE, 2}, {4, 270, TRUE, 4},  // mirrored: kept
        {6, 45, FALSE, 6}, {3, 0, FALSE, 3},                                         // no such turn
        {6, 90, TRUE, 3},  {8, 90, TRUE, 1},                                         // turned
    };
    std::string make = "convert -size 32x24 xc:gray plain.jpg";
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; ++k)
        make += " && exiftool -q -o r" + std::to_string(k) +
                ".jpg -Orientation#=" + std::to_string(cases[k].orientation) + " plain.jpg";
    ASSERT_TRUE(Shell(folder, make));
    std::string expected;
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
        const Case& c = cases[k];
        const std::string name = "r" + std::to_string(k) + ".jpg";
        CBCT_FileData d;
        d.InitData();
        d.m_path = folder.File(name).c_str();
        ASSERT_EQ(d.m_nOrientation, 0);
        EXPECT_EQ(d.ChnageExifRotational(c.angle), c.answer) << name;
        EXPECT_EQ(d.m_nOrientation, c.after) << name;
        expected += name + "\t" + std::to_string(c.after) + "\n";
    }
    std::string written;
    ASSERT_TRUE(
        Shell(folder, "for k in 0 1 2 3 4 5 6 7; do exiftool -T -n -FileName -Orientation r$k.jpg; done", &written));
    EXPECT_EQ(written, expected);
}

TEST(CBCT_FileDataExif, RewritesOfTiffsAndReadOnlyFiles)
{
    if (ToolsMissing())
        GTEST_SKIP() << "exiftool or ImageMagick is missing";
    corvane_test::TempFolder folder;
    ASSERT_TRUE(Shell(folder, "convert -size 16x12 xc:gray t.tif && cp t.tif ref.tif && cp t.tif n.tif && "
                              "exiftool -q -overwrite_original -Orientation#=1 "
                              "-DateTimeOriginal='2020:01:01 00:00:00' t.tif && convert -size 8x8 xc:gray r0.jpg "
                              "&& exiftool -q -overwrite_original -Orientation#=1 -UserComment=kept r0.jpg"));
    CBCT_FileData t;
    t.m_path = folder.File("t.tif").c_str();
    ASSERT_TRUE(t.ReadExifData(1));
    EXPECT_EQ(t.m_nFileType, 2);
    EXPECT_TRUE(t.ChnageExifRotational(180));
    EXPECT_EQ(ExifTool(folder, "t.tif", "Orientation"), "3");
    COleDateTime when(2021, 2, 3, 4, 5, 6);
    EXPECT_TRUE(t.ChangeExifShootDate(&when));
    EXPECT_EQ(ExifTool(folder, "t.tif", "DateTimeOriginal"), "2021:02:03 04:05:06");
    // A comment the TIFF has no entry for: the Exif directory is copied to
    // the end with it; a longer one goes to the end too, a shorter one into
    // the place the last one had. The rest of the file keeps its bytes.
    std::string longer;
    for (int i = 0; i < 117; ++i)
        longer += static_cast<char>('A' + i % 26);
    for (const std::string& comment : {std::string("a comment"), longer, std::string("short")}) {
        EXPECT_TRUE(t.ChangeExifComment(comment.c_str())) << comment;
        EXPECT_EQ(ExifTool(folder, "t.tif", "UserComment"), comment);
        EXPECT_EQ(std::string(t.GetExifInfo(24)), comment);
    }
    EXPECT_EQ(ExifTool(folder, "t.tif", "DateTimeOriginal"), "2021:02:03 04:05:06");
    EXPECT_EQ(ExifTool(folder, "t.tif", "Orientation"), "3");
    EXPECT_EQ(ExifTool(folder, "t.tif", "ImageWidth"), "16");
    std::string same;
    ASSERT_TRUE(Shell(folder, "tiffinfo t.tif > /dev/null && compare -metric AE t.tif ref.tif null: 2>&1", &same));
    EXPECT_EQ(same.substr(0, 1), "0");

    // A TIFF without an Exif directory gets one, IFD0 copied with its pointer.
    CBCT_FileData plain;
    plain.m_path = folder.File("n.tif").c_str();
    ASSERT_TRUE(plain.ReadExifData(1));
    EXPECT_TRUE(plain.ChangeExifComment("first words"));
    EXPECT_EQ(ExifTool(folder, "n.tif", "UserComment"), "first words");
    EXPECT_TRUE(plain.ChangeExifShootDate(&when));
    EXPECT_EQ(ExifTool(folder, "n.tif", "DateTimeOriginal"), "2021:02:03 04:05:06");
    ASSERT_TRUE(Shell(folder, "tiffinfo n.tif > /dev/null && compare -metric AE n.tif ref.tif null: 2>&1", &same));
    EXPECT_EQ(same.substr(0, 1), "0");

    const std::string path = folder.File("r0.jpg");
    std::vector<uint8_t> before, after;
    ASSERT_TRUE(corvane_test::ReadWholeFile(path, &before));
    CBCT_FileData r;
    r.m_path = path.c_str();
    ASSERT_TRUE(r.ReadExifData(1));
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(r.ChangeExifComment("new"));
    COleDateTime date(2022, 1, 1, 0, 0, 0);
    const std::string shot(r.m_strShootDate);
    EXPECT_FALSE(r.ChangeExifShootDate(&date));
    EXPECT_FALSE(r.ChnageExifRotational(90));
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL));
    ASSERT_TRUE(corvane_test::ReadWholeFile(path, &after));
    EXPECT_EQ(before, after);
    EXPECT_EQ(std::string(r.GetExifInfo(24)), "kept");
    EXPECT_EQ(std::string(r.m_strShootDate), shot);
    EXPECT_EQ(r.m_nOrientation, 1);
    EXPECT_FALSE(TemporaryLeft(folder));

    CBCT_FileData none;
    EXPECT_FALSE(none.ChangeExifComment("x"));
    none.m_path = folder.File("none.jpg").c_str();
    EXPECT_FALSE(none.ChangeExifComment("x"));
    EXPECT_FALSE(none.ChnageExifRotational(90));
    EXPECT_EQ(std::string(none.GetExifInfo(24)), "---");
}

// Adjusted contrast written back through a file opened with mode 8 (the
// write-back runs when the file object goes): whether the library took it.
bool TakeAdjustedContrast(const std::string& path, int contrast)
{
    const OvkETalExifApi* api = OvkEGetTalExifLib();
    ITalUnknown* file = nullptr;
    if (api == nullptr || api->openFile(&file, path.c_str(), 8) != 0)
        return false;
    ITalImgProperty* p = nullptr;
    bool taken = api->getProperty(&p, file, 0, 0, 0, 0, 0) == 0;
    if (taken) {
        ITalImgProperty2* p2 = static_cast<ITalImgProperty2*>(p);
        taken = p2->SetMakerValue(kTalMakerEditedMask, 1 | (1 << 3)) == 0 &&
                p2->SetMakerValue(kTalMakerAdjContrast, contrast) == 0;
        OvkETalRelease(p);
    }
    OvkETalRelease(file);
    return taken;
}

// The strip or tile table tiffinfo prints (offset and size of each).
std::string DataLayout(const corvane_test::TempFolder& folder, const std::string& file)
{
    std::string out;
    if (!Shell(folder, "tiffinfo -s '" + file + "' 2>/dev/null | grep -E '^ +[0-9]+: \\['", &out))
        return "?";
    return out;
}

// Every layout the tools make (strips in both byte orders, compressed
// big-endian tiles with partial tiles at the edges, 16-bit samples, a file
// with no Exif directory): each grown value lands at the end of the file,
// exiftool and libtiff read the result, and the strips or tiles keep their
// bytes and places.
TEST(CBCT_FileDataExif, GrownValuesInTiffsOfEveryLayout)
{
    if (ToolsMissing() || !corvane_test::HostToolAvailable("tiffcp") || !corvane_test::HostToolAvailable("tiffinfo"))
        GTEST_SKIP() << "exiftool, ImageMagick or libtiff's tools are missing";
    corvane_test::TempFolder folder;
    ASSERT_TRUE(Shell(folder, "convert -size 41x29 gradient:red-blue -swirl 90 -depth 8 src.ppm && "
                              "convert src.ppm -compress none -define tiff:rows-per-strip=4 lsb.tif && "
                              "convert src.ppm -compress none -endian MSB -define tiff:rows-per-strip=5 msb.tif && "
                              "tiffcp -B -c lzw -t -w 16 -l 16 lsb.tif tiles.tif && "
                              "convert src.ppm -depth 16 -compress zip deep.tif && cp lsb.tif bare.tif && "
                              "exiftool -q -overwrite_original -Model=K7301 -Orientation#=1 "
                              "'-DateTimeOriginal=2020:01:01 00:00:00' -UserComment=hi lsb.tif msb.tif tiles.tif "
                              "deep.tif && for f in *.tif; do cp $f ref-$f; done"));
    std::string comment;
    for (int i = 0; i < 117; ++i)
        comment += static_cast<char>('a' + i % 26);
    COleDateTime when(2021, 2, 3, 4, 5, 6);
    for (const std::string name : {"lsb.tif", "msb.tif", "tiles.tif", "deep.tif", "bare.tif"}) {
        SCOPED_TRACE(name);
        const std::string path = folder.File(name);
        const std::string layout = DataLayout(folder, name);
        ASSERT_NE(layout, "?");
        ASSERT_FALSE(layout.empty());
        std::vector<uint8_t> before, after;
        ASSERT_TRUE(corvane_test::ReadWholeFile(path, &before));

        CBCT_FileData d;
        d.m_path = path.c_str();
        ASSERT_TRUE(d.ReadExifData(1));
        ASSERT_EQ(d.m_nOrientation, 1);
        EXPECT_TRUE(d.ChangeExifComment(comment.c_str()));
        EXPECT_TRUE(d.ChangeExifShootDate(&when));
        EXPECT_TRUE(d.ChnageExifRotational(90));
        EXPECT_TRUE(TakeAdjustedContrast(path, 2));
        // The file grew: the values went to its end.
        ASSERT_TRUE(corvane_test::ReadWholeFile(path, &after));
        EXPECT_GT(after.size(), before.size());

        CBCT_FileData again;
        again.m_path = path.c_str();
        ASSERT_TRUE(again.ReadExifData(1));
        EXPECT_EQ(std::string(again.GetExifInfo(24)), comment);
        EXPECT_EQ(again.m_ShootDate.GetYear(), 2021);
        EXPECT_EQ(again.m_nOrientation, 6);
        EXPECT_EQ(std::string(again.GetExifInfo(11)), "+2");
        EXPECT_EQ(again.m_nEdited, 1);

        EXPECT_EQ(ExifTool(folder, name, "UserComment"), comment);
        EXPECT_EQ(ExifTool(folder, name, "DateTimeOriginal"), "2021:02:03 04:05:06");
        EXPECT_EQ(ExifTool(folder, name, "Orientation"), "6");
        EXPECT_EQ(ExifTool(folder, name, "ImageWidth"), "41");
        if (name != "bare.tif") {
            EXPECT_EQ(ExifTool(folder, name, "Model"), "K7301");
        }
        // exiftool's check of the structure (odd offsets, overlapping or
        // misplaced values, bad counts) finds nothing the tools' own file
        // did not have. (An Exif directory made new holds only the values
        // written, not the version entries the standard asks for.)
        const std::string made = name == "bare.tif" ? " -e 'Missing required TIFF ExifIFD tag'" : "";
        std::string warnings;
        EXPECT_TRUE(Shell(folder,
                          "exiftool -q -q -validate -warning -a -s3 'ref-" + name + "' > w0.txt; exiftool -q -q " +
                              "-validate -warning -a -s3 '" + name + "' | grep -v -x -F -f w0.txt | " +
                              "grep -v -e 'Warnings'" + made + " || true",
                          &warnings));
        EXPECT_EQ(Trimmed(warnings), "");
        // libtiff reads it without a complaint; the strips or tiles stay
        // where they were and decode to the same picture.
        std::string complaints;
        EXPECT_TRUE(Shell(folder, "tiffinfo -D '" + name + "' 2>&1 > /dev/null", &complaints));
        EXPECT_EQ(complaints, "");
        EXPECT_EQ(DataLayout(folder, name), layout);
        std::string same;
        ASSERT_TRUE(Shell(folder, "compare -metric AE 'ref-" + name + "' '" + name + "' null: 2>&1", &same));
        EXPECT_EQ(same.substr(0, 1), "0");
    }
}

// A TIFF the rewrite cannot replace: read-only, or held open by another
// program so that it cannot be moved over. Each rewrite is refused, the file
// keeps its bytes, the record its values, and no temporary file is left.
TEST(CBCT_FileDataExif, TiffsThatCannotBeReplacedKeepTheirBytes)
{
    if (ToolsMissing())
        GTEST_SKIP() << "exiftool or ImageMagick is missing";
    corvane_test::TempFolder folder;
    ASSERT_TRUE(Shell(folder, "convert -size 12x9 xc:gray -compress none t.tif && exiftool -q -overwrite_original "
                              "-Orientation#=1 '-DateTimeOriginal=2020:01:01 00:00:00' -UserComment=kept t.tif"));
    const std::string path = folder.File("t.tif");
    std::vector<uint8_t> before, after;
    ASSERT_TRUE(corvane_test::ReadWholeFile(path, &before));
    const std::string longer(80, 'L');
    COleDateTime when(2022, 3, 4, 5, 6, 7);
    for (const char* how : {"read-only", "held open"}) {
        SCOPED_TRACE(how);
        CBCT_FileData d;
        d.m_path = path.c_str();
        ASSERT_TRUE(d.ReadExifData(1));
        HANDLE held = INVALID_HANDLE_VALUE;
        if (how[0] == 'r') {
            ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
        } else {
            held = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(held, INVALID_HANDLE_VALUE);
        }
        EXPECT_FALSE(d.ChangeExifComment(longer.c_str()));
        EXPECT_FALSE(d.ChangeExifComment("in"));  // one that fits its place
        EXPECT_FALSE(d.ChangeExifShootDate(&when));
        EXPECT_FALSE(d.ChnageExifRotational(90));
        (void)TakeAdjustedContrast(path, 2);
        if (held != INVALID_HANDLE_VALUE)
            CloseHandle(held);
        ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL));
        ASSERT_TRUE(corvane_test::ReadWholeFile(path, &after));
        EXPECT_EQ(before, after);
        EXPECT_EQ(std::string(d.GetExifInfo(24)), "kept");
        EXPECT_EQ(d.m_ShootDate.GetYear(), 2020);
        EXPECT_EQ(d.m_nOrientation, 1);
        EXPECT_FALSE(TemporaryLeft(folder));
    }
}

// Mutated copies of a big-endian tiled TIFF given a later date and adjusted
// settings: each is refused and keeps its bytes, or takes the value and
// reads back with it. Never a crash.
TEST(CBCT_FileDataExif, MutatedTiffsTakeGrownValuesWholeOrNotAtAll)
{
    if (ToolsMissing() || !corvane_test::HostToolAvailable("tiffcp"))
        GTEST_SKIP() << "exiftool, ImageMagick or libtiff's tools are missing";
    corvane_test::TempFolder folder;
    ASSERT_TRUE(Shell(folder, "convert -size 20x18 gradient:red-blue -depth 8 -compress none s.tif && "
                              "tiffcp -B -t -w 16 -l 16 s.tif g.tif && exiftool -q -overwrite_original -Model=K7301 "
                              "-Orientation#=1 '-DateTimeOriginal=2020:01:01 00:00:00' g.tif"));
    std::vector<uint8_t> good;
    ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File("g.tif"), &good));
    const std::string target = folder.File("m.tif");
    COleDateTime when(2023, 6, 7, 8, 9, 10);
    int count = 0, taken = 0;
    auto visit = [&](const std::vector<uint8_t>& bytes) {
        ++count;
        ASSERT_TRUE(corvane_test::WriteWholeFile(target, bytes));
        CBCT_FileData d;
        d.m_path = target.c_str();
        (void)d.ReadExifData(1);
        std::vector<uint8_t> after;
        if (!d.ChangeExifShootDate(&when)) {
            ASSERT_TRUE(corvane_test::ReadWholeFile(target, &after));
            EXPECT_EQ(after, bytes);
        } else {
            ++taken;
            CBCT_FileData again;
            again.m_path = target.c_str();
            EXPECT_TRUE(again.ReadExifData(1));
            EXPECT_EQ(again.m_ShootDate.GetYear(), 2023);
        }
        ASSERT_TRUE(corvane_test::ReadWholeFile(target, &after));
        const std::vector<uint8_t> held = after;
        (void)TakeAdjustedContrast(target, 3);
        ASSERT_TRUE(corvane_test::ReadWholeFile(target, &after));
        if (after != held) {
            CBCT_FileData again;
            again.m_path = target.c_str();
            EXPECT_TRUE(again.ReadExifData(1));
            EXPECT_EQ(std::string(again.GetExifInfo(11)), "+3");
        }
    };
    for (const std::vector<uint8_t>& m : corvane_test::MakeMutationCorpus(good, 30, 60))
        visit(m);
    corvane_test::ForEachHostileHeader(good, 0, 48, visit);
    EXPECT_GT(count, 150);
    EXPECT_GT(taken, 0);
}

// Settings written back through a file opened with mode 8 are what the
// record reads next.
TEST(CBCT_FileDataExif, AdjustedSettingsWrittenBackAreRead)
{
    if (ToolsMissing())
        GTEST_SKIP() << "exiftool or ImageMagick is missing";
    corvane_test::TempFolder folder;
    ASSERT_TRUE(Shell(folder, "convert -size 24x16 xc:gray s.jpg && convert -size 24x16 xc:gray s.tif && "
                              "cp s.tif ref.tif && exiftool -q -overwrite_original -Model=K7301 s.jpg s.tif"));
    const OvkETalExifApi* api = OvkEGetTalExifLib();
    ASSERT_NE(api, nullptr);
    // A TIFF's note goes to the end of the file the first time, then back
    // into its place while it fits.
    for (const char* name : {"s.jpg", "s.tif", "s.tif"}) {
        SCOPED_TRACE(name);
        const std::string path = folder.File(name);
        ITalUnknown* file = nullptr;
        ITalImgProperty* p = nullptr;
        ASSERT_EQ(api->openFile(&file, path.c_str(), 8), 0);
        ASSERT_EQ(api->getProperty(&p, file, 0, 0, 0, 0, 0), 0);
        ITalImgProperty2* p2 = static_cast<ITalImgProperty2*>(p);
        EXPECT_EQ(p2->SetMakerValue(kTalMakerEditedMask, 1 | (1 << 3)), 0);
        EXPECT_EQ(p2->SetMakerValue(kTalMakerAdjContrast, 2), 0);
        EXPECT_EQ(p2->SetAdjustedWhiteBalance(5500, 0, 1), 0);
        EXPECT_NE(p2->SetMakerValue(kTalMakerFlash, 1), 0);  // not an adjusted setting
        OvkETalRelease(p);
        OvkETalRelease(file);

        CBCT_FileData d;
        d.m_path = path.c_str();
        ASSERT_TRUE(d.ReadExifData(1));
        EXPECT_EQ(std::string(d.GetExifInfo(11)), "+2");
        EXPECT_EQ(std::string(d.GetExifInfo(9)), T(20256) + " +1" + T(10512));
        EXPECT_EQ(d.m_nEdited, 1);
        EXPECT_EQ(ExifTool(folder, name, "Model"), "K7301");

        // Mode 7 takes nothing back.
        ASSERT_EQ(api->openFile(&file, path.c_str(), 7), 0);
        ASSERT_EQ(api->getProperty(&p, file, 0, 0, 0, 0, 0), 0);
        EXPECT_NE(static_cast<ITalImgProperty2*>(p)->SetMakerValue(kTalMakerAdjContrast, 1), 0);
        OvkETalRelease(p);
        OvkETalRelease(file);
    }
    std::string same;
    ASSERT_TRUE(Shell(folder, "tiffinfo s.tif > /dev/null && compare -metric AE s.tif ref.tif null: 2>&1", &same));
    EXPECT_EQ(same.substr(0, 1), "0");
}

// Mutated copies of an Exif JPEG (with an ICC profile and IPTC data) and
// of a TIFF through the full and the quick read: a clear answer, never a
// crash.
TEST(CBCT_FileDataExif, MutatedFilesThroughBothReads)
{
    if (ToolsMissing())
        GTEST_SKIP() << "exiftool or ImageMagick is missing";
    corvane_test::TempFolder folder;
    BufferHost host;
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("p.icc"), Profile("Fixture RGB")));
    ASSERT_TRUE(Shell(folder, std::string("convert -size 24x16 xc:gray g.jpg && convert -size 12x8 xc:gray g.tif && "
                                          "exiftool -q -overwrite_original '-ICC_Profile<=p.icc' ") +
                                  kTags + Keywords() + " g.jpg g.tif"));
    const std::string target = folder.File("m.bin");
    int count = 0;
    for (const char* name : {"g.jpg", "g.tif"}) {
        std::vector<uint8_t> good;
        ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File(name), &good));
        auto visit = [&](const std::vector<uint8_t>& bytes) {
            ASSERT_TRUE(corvane_test::WriteWholeFile(target, bytes));
            CBCT_FileData full, quick;
            full.m_path = quick.m_path = target.c_str();
            EXPECT_TRUE(full.ReadExifData(1));
            EXPECT_TRUE(quick.ReadExifData(0));
            ++count;
            if (name[2] != 't')
                return;
            // A comment too long for its place: either the file takes it and
            // reads back with it, or it is refused and keeps its bytes.
            const std::string comment(60, 'w');
            const bool taken = full.ChangeExifComment(comment.c_str());
            std::vector<uint8_t> after;
            ASSERT_TRUE(corvane_test::ReadWholeFile(target, &after));
            if (!taken) {
                EXPECT_EQ(after, bytes);
                return;
            }
            CBCT_FileData again;
            again.m_path = target.c_str();
            EXPECT_TRUE(again.ReadExifData(1));
            EXPECT_EQ(std::string(again.GetExifInfo(24)), comment);
        };
        for (const std::vector<uint8_t>& m : corvane_test::MakeMutationCorpus(good, 40, 80))
            visit(m);
        corvane_test::ForEachHostileHeader(good, 0, 48, visit);
    }
    EXPECT_GT(count, 200);
}

// The date-only read gives the date members exactly as the quick read
// does: DateTimeOriginal, IFD0's DateTime alone, a date of year 0, no Exif
// at all, a TIFF, a missing file, and mutated copies of a dated JPEG.
TEST(CBCT_FileDataExif, ShootDateAloneAsTheQuickReadGivesIt)
{
    if (ToolsMissing())
        GTEST_SKIP() << "exiftool or ImageMagick is missing";
    corvane_test::TempFolder folder;
    ASSERT_TRUE(Shell(folder,
                      "convert -size 24x16 xc:gray plain.jpg && cp plain.jpg original.jpg && "
                      "cp plain.jpg modified.jpg && cp plain.jpg zero.jpg && cp plain.jpg early.jpg && "
                      "convert -size 12x8 xc:gray t.tif && "
                      "exiftool -q -overwrite_original '-DateTimeOriginal=1500:06:07 08:09:10' early.jpg && "
                      "exiftool -q -overwrite_original '-DateTimeOriginal=2024:05:01 10:11:12' original.jpg t.tif && "
                      "exiftool -q -overwrite_original '-ModifyDate=2023:02:03 04:05:06' modified.jpg && "
                      "exiftool -q -n -overwrite_original '-DateTimeOriginal=0000:00:00 00:00:00' zero.jpg"));
    const auto same = [](const std::string& path, const char* what) -> int {
        CBCT_FileData quick, dateOnly;
        quick.m_path = dateOnly.m_path = path.c_str();
        (void)quick.ReadExifData(0);
        (void)dateOnly.ReadShootDate();
        EXPECT_EQ(dateOnly.m_nHasShootDate, quick.m_nHasShootDate) << what;
        EXPECT_EQ(std::string(dateOnly.m_strShootDate), std::string(quick.m_strShootDate)) << what;
        EXPECT_EQ(std::string(dateOnly.GetExifInfo(23)), std::string(quick.GetExifInfo(23))) << what;
        // The same date without a record, from the head the date-only read takes.
        std::vector<uint8_t> head;
        CBCT_FileData::ReadHead(path.c_str(), &head);
        SYSTEMTIME a = {}, b = {}, c = {};
        EXPECT_EQ(CBCT_FileData::ReadShootTime(path.c_str(), head, &c), quick.m_nHasShootDate != 0) << what;
        if (quick.m_nHasShootDate) {
            EXPECT_TRUE(quick.m_ShootDate.GetAsSystemTime(a)) << what;
            EXPECT_TRUE(dateOnly.m_ShootDate.GetAsSystemTime(b)) << what;
            EXPECT_EQ(memcmp(&a, &b, sizeof a), 0) << what;
            EXPECT_EQ(memcmp(&a, &c, sizeof a), 0) << what;
        }
        return quick.m_nHasShootDate;
    };
    struct Case {
        const char* name;
        int hasDate;
    };
    const Case kCases[] = {{"original.jpg", 1}, {"modified.jpg", 1}, {"zero.jpg", 0},   {"early.jpg", 0},
                           {"plain.jpg", 0},    {"t.tif", 1},        {"missing.jpg", 0}};
    for (const Case& c : kCases)
        EXPECT_EQ(same(folder.File(c.name), c.name), c.hasDate) << c.name;
    CBCT_FileData modified;
    modified.m_path = folder.File("modified.jpg").c_str();
    ASSERT_TRUE(modified.ReadShootDate());
    EXPECT_EQ(modified.m_ShootDate.GetYear(), 2023);
    EXPECT_EQ(modified.m_ShootDate.GetSecond(), 6);

    std::vector<uint8_t> good;
    ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File("original.jpg"), &good));
    const std::string target = folder.File("m.jpg");
    for (const std::vector<uint8_t>& m : corvane_test::MakeMutationCorpus(good, 40, 81)) {
        ASSERT_TRUE(corvane_test::WriteWholeFile(target, m));
        (void)same(target, "a mutated copy");
    }
}

// The head read for the date takes a JPEG's head whole, its start of scan
// wherever it lies up to 128 KB (comment blocks put before it; the frame
// header stays in the first 16 KB), and the date is the same from it; a
// longer head leaves the date to the library's own read, and a file that is
// no JPEG is read no further than the first piece.
TEST(CBCT_FileDataExif, TheDateHeadEndsAtTheStartOfScan)
{
    if (ToolsMissing())
        GTEST_SKIP() << "exiftool or ImageMagick is missing";
    corvane_test::TempFolder folder;
    ASSERT_TRUE(Shell(folder, "convert -size 24x16 xc:gray d.jpg && convert -size 200x200 xc:gray t.tif && "
                              "exiftool -q -overwrite_original '-DateTimeOriginal=2024:05:01 10:11:12' d.jpg t.tif"));
    std::vector<uint8_t> good;
    ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File("d.jpg"), &good));
    // The start of scan: the blocks walked from the start of the picture.
    size_t sos = 2;
    while (sos + 4 <= good.size() && good[sos + 1] != 0xDA)
        sos += 2 + (size_t(good[sos + 2]) << 8 | good[sos + 3]);
    ASSERT_LT(sos + 4, good.size());
    const int64_t plainHead = CBCT_JpegHead::Length(good.data(), good.size());
    ASSERT_GT(plainHead, int64_t(sos));
    struct Case {
        size_t head;  // where the head is to end; 0 for the picture as made
        bool whole;   // whether the date's head holds it whole
    };
    const Case kCases[] = {{0, true},          {16 * 1024, true},       {16 * 1024 + 1, true}, {16 * 1024 + 700, true},
                           {128 * 1024, true}, {128 * 1024 + 1, false}, {200 * 1024, false}};
    const std::string target = folder.File("c.jpg");
    for (const Case& c : kCases) {
        std::vector<uint8_t> bytes(good.begin(), good.begin() + static_cast<ptrdiff_t>(sos));
        size_t left = c.head == 0 ? 0 : c.head - size_t(plainHead);
        while (left > 0) {
            // A comment block is 4 bytes and up to 65,533 of text.
            size_t text = left - 4 < 65533 ? left - 4 : 65533;
            if (left - (text + 4) > 0 && left - (text + 4) < 5)
                text -= 5;  // the rest must make a block of its own
            bytes.insert(bytes.end(), {0xFF, 0xFE, uint8_t((text + 2) >> 8), uint8_t((text + 2) & 0xFF)});
            bytes.insert(bytes.end(), text, 'c');
            left -= text + 4;
        }
        bytes.insert(bytes.end(), good.begin() + static_cast<ptrdiff_t>(sos), good.end());
        ASSERT_TRUE(corvane_test::WriteWholeFile(target, bytes));
        const int64_t length = CBCT_JpegHead::Length(bytes.data(), bytes.size());
        if (c.head != 0) {
            ASSERT_EQ(length, int64_t(c.head)) << c.head;
        }
        std::vector<uint8_t> head;
        CBCT_FileData::ReadHead(target.c_str(), &head);
        EXPECT_EQ(CBCT_JpegHead::Length(head.data(), head.size()), c.whole ? length : 0) << c.head;
        EXPECT_LE(head.size(), size_t(128 * 1024)) << c.head;
        SYSTEMTIME shot = {};
        ASSERT_TRUE(CBCT_FileData::ReadShootTime(target.c_str(), head, &shot)) << c.head;
        EXPECT_EQ(shot.wYear * 10000 + shot.wMonth * 100 + shot.wDay, 20240501) << c.head;
        EXPECT_EQ(shot.wHour * 10000 + shot.wMinute * 100 + shot.wSecond, 101112) << c.head;
    }
    std::vector<uint8_t> head;
    CBCT_FileData::ReadHead(folder.File("t.tif").c_str(), &head);
    EXPECT_EQ(head.size(), size_t(16 * 1024));
    SYSTEMTIME shot = {};
    EXPECT_TRUE(CBCT_FileData::ReadShootTime(folder.File("t.tif").c_str(), head, &shot));
    EXPECT_EQ(shot.wYear, 2024);
}

// The library's read, the pane's values and the maker's library read one
// picture after another from one open (the head kept of the file read
// last); the picture rewritten between two rounds gives its new values in
// each, also when the rewrite keeps its size and last-write time.
TEST(CBCT_FileDataExif, APictureRewrittenBetweenTwoReadsGivesItsNewValues)
{
    if (ToolsMissing())
        GTEST_SKIP() << "exiftool or ImageMagick is missing";
    corvane_test::TempFolder folder;
    ASSERT_TRUE(Shell(folder, "convert -size 64x48 xc:gray r.jpg && exiftool -q -overwrite_original "
                              "-Orientation#=6 -ISO=400 -Model=K7301 r.jpg && touch -d '2020-01-02 03:04:05' r.jpg"));
    const std::string path = folder.File("r.jpg");
    struct Round {
        int libraryIso = 0, iso = 0, orientation = 0;
        std::string paneIso;
    };
    const auto read = [&path]() {
        Round r;
        OvkZTiffExif exif;
        EXPECT_EQ(exif.ReadFile(path.c_str()), kOvkOk);
        r.libraryIso = exif.GetIsoSpeed();
        CBCT_FileData record;
        record.m_path = path.c_str();
        EXPECT_TRUE(record.ReadExifData(1));
        r.paneIso = static_cast<const char*>(record.m_strIso);
        r.orientation = record.m_nOrientation;
        const OvkETalExifApi* api = OvkEGetTalExifLib();
        ITalUnknown* file = nullptr;
        ITalImgProperty* property = nullptr;
        int32_t iso = 0;
        if (api != nullptr && api->openFile(&file, path.c_str(), 7) >= 0 && file != nullptr &&
            api->getProperty(&property, file, 0, 0, 0, 0, 0) >= 0 && property != nullptr &&
            property->GetIsoSpeed(&iso) == 0)
            r.iso = iso & 0xFFFF;
        OvkETalRelease(property);
        OvkETalRelease(file);
        return r;
    };
    const auto state = [&path]() {
        WIN32_FILE_ATTRIBUTE_DATA a = {};
        EXPECT_TRUE(GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &a));
        return std::to_string(a.nFileSizeLow) + " " + std::to_string(a.ftLastWriteTime.dwLowDateTime) + " " +
               std::to_string(a.ftLastWriteTime.dwHighDateTime);
    };
    ASSERT_TRUE(corvane_test::WaitUntilHeadKept(path));
    Round before = read();
    EXPECT_EQ(before.libraryIso, 400);
    EXPECT_EQ(before.paneIso, "400");
    EXPECT_EQ(before.iso, 400);
    EXPECT_EQ(before.orientation, 6);

    // exiftool keeping the file's time (-P): the same size, the same
    // last-write time, other values.
    const std::string was = state();
    ASSERT_TRUE(Shell(folder, "exiftool -q -P -overwrite_original -ISO=800 -Orientation#=3 r.jpg"));
    EXPECT_EQ(state(), was);
    Round after = read();
    EXPECT_EQ(after.libraryIso, 800);
    EXPECT_EQ(after.paneIso, "800");
    EXPECT_EQ(after.iso, 800);
    EXPECT_EQ(after.orientation, 3);

    // Settled and read again, then turned by the program itself.
    ASSERT_TRUE(Shell(folder, "touch -d '2020-01-02 03:04:05' r.jpg"));
    ASSERT_TRUE(corvane_test::WaitUntilHeadKept(path));
    EXPECT_EQ(read().orientation, 3);
    CBCT_FileData record;
    record.m_path = path.c_str();
    ASSERT_TRUE(record.ReadExifData(1));
    ASSERT_TRUE(record.ChnageExifRotational(90));
    Round turned = read();
    EXPECT_EQ(turned.orientation, record.m_nOrientation);
    EXPECT_NE(turned.orientation, 3);
    EXPECT_EQ(turned.libraryIso, 800);
}

}  // namespace cbct_file_data_exif_test
}  // namespace

namespace {
namespace cbct_file_data_exif_test {

const char kRewriteChild[] = "CORVANE_EXIF_REWRITE_CHILD";
const char kRewriteParent[] = "CORVANE_EXIF_REWRITE_PARENT";

// How a wait for the child's first new copy ended.
enum class ChildWait { kCopySeen, kChildEnded, kTimedOut };

// Waits until a new copy shows in the folder, the child ends, or the time is
// up: woken by the folder's changes, and every few milliseconds besides in
// case a change notice is late.
ChildWait WaitForCopy(const corvane_test::TempFolder& folder, HANDLE child, DWORD timeoutMs)
{
    HANDLE change = FindFirstChangeNotificationA(folder.Path().c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME);
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    ChildWait result = ChildWait::kTimedOut;
    for (;;) {
        if (TemporaryLeft(folder)) {
            result = ChildWait::kCopySeen;
            break;
        }
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline)
            break;
        const DWORD slice = static_cast<DWORD>(deadline - now < 5 ? deadline - now : 5);
        if (change == INVALID_HANDLE_VALUE) {
            if (WaitForSingleObject(child, slice) == WAIT_OBJECT_0 && !TemporaryLeft(folder)) {
                result = ChildWait::kChildEnded;
                break;
            }
            continue;
        }
        HANDLE waits[2] = {change, child};
        const DWORD woken = WaitForMultipleObjects(2, waits, FALSE, slice);
        if (woken == WAIT_OBJECT_0) {
            FindNextChangeNotification(change);
        } else if (woken == WAIT_OBJECT_0 + 1) {
            result = TemporaryLeft(folder) ? ChildWait::kCopySeen : ChildWait::kChildEnded;
            break;
        }
    }
    if (change != INVALID_HANDLE_VALUE)
        FindCloseChangeNotification(change);
    return result;
}

}  // namespace cbct_file_data_exif_test
}  // namespace

// The other half of AKilledRewriteLeavesNothingAfterTheNextOne: changes the
// date and the comment of the picture it is given in turn until killed, or
// until the program that started it is gone (never left running on its own).
TEST(CBCT_FileDataExifChild, DISABLED_RewritesUntilKilled)
{
    using namespace cbct_file_data_exif_test;
    char path[MAX_PATH] = {};
    char parentId[32] = {};
    ASSERT_GT(GetEnvironmentVariableA(kRewriteChild, path, sizeof path), 0u);
    ASSERT_GT(GetEnvironmentVariableA(kRewriteParent, parentId, sizeof parentId), 0u);
    HANDLE parent = OpenProcess(SYNCHRONIZE, FALSE, strtoul(parentId, nullptr, 10));
    ASSERT_NE(parent, nullptr);
    for (int i = 0; WaitForSingleObject(parent, 0) == WAIT_TIMEOUT; ++i) {
        CBCT_FileData d;
        d.m_path = path;
        if (!d.ReadExifData(1))
            continue;
        COleDateTime when(2020 + i % 4, 1 + i % 12, 1 + i % 28, 10, 20, 30);
        if (i % 2 == 0)
            (void)d.ChangeExifShootDate(&when);
        else
            (void)d.ChangeExifComment(("comment " + std::to_string(i)).c_str());
    }
    CloseHandle(parent);
}

// A program killed while it changes a picture's date or comment leaves the
// new copy it was writing beside the picture; the next change of the same
// picture removes it, and the picture reads its new values.
TEST(CBCT_FileDataExif, AKilledRewriteLeavesNothingAfterTheNextOne)
{
    using namespace cbct_file_data_exif_test;
    if (ToolsMissing())
        GTEST_SKIP() << "exiftool or ImageMagick is missing";
    corvane_test::TempFolder folder;
    // Some 500 kB, as a camera's picture.
    ASSERT_EQ(corvane_test::RunHostCommand("cd '" + corvane_test::UnixPath(folder.Path()) +
                                           "' && convert -size 900x650 plasma:fractal -quality 97 p.jpg && exiftool "
                                           "-q -overwrite_original -Model=K7301 "
                                           "'-DateTimeOriginal=2019:01:01 00:00:00' p.jpg"),
              0);
    const std::string picture = folder.File("p.jpg");
    bool left = false;
    for (int round = 0; round < 20 && !left; ++round) {
        PROCESS_INFORMATION pi = {};
        ASSERT_TRUE(corvane_test::StartChildTest(
            "CBCT_FileDataExifChild.DISABLED_RewritesUntilKilled",
            {std::string(kRewriteChild) + "=" + picture,
             std::string(kRewriteParent) + "=" + std::to_string(GetCurrentProcessId())},
            &pi));
        // Killed as soon as a new copy is seen being written.
        const ChildWait waited = WaitForCopy(folder, pi.hProcess, 60000);
        TerminateProcess(pi.hProcess, 9);
        const DWORD ended = WaitForSingleObject(pi.hProcess, 30000);
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        ASSERT_NE(waited, ChildWait::kChildEnded) << "the child ended on its own, exit code " << code;
        ASSERT_NE(waited, ChildWait::kTimedOut) << "the child wrote no new copy within a minute";
        ASSERT_EQ(ended, WAIT_OBJECT_0) << "the killed child did not end";
        left = TemporaryLeft(folder);
    }
    ASSERT_TRUE(left) << "no kill fell within a write";

    CBCT_FileData d;
    d.m_path = picture.c_str();
    ASSERT_TRUE(d.ReadExifData(1));
    COleDateTime when(2025, 6, 7, 8, 9, 10);
    EXPECT_TRUE(d.ChangeExifShootDate(&when));
    EXPECT_FALSE(TemporaryLeft(folder));
    EXPECT_EQ(ExifTool(folder, "p.jpg", "DateTimeOriginal"), "2025:06:07 08:09:10");
    EXPECT_TRUE(d.ChangeExifComment("after the kill"));
    EXPECT_FALSE(TemporaryLeft(folder));
    EXPECT_EQ(ExifTool(folder, "p.jpg", "UserComment"), "after the kill");
    EXPECT_EQ(ExifTool(folder, "p.jpg", "Model"), "K7301");
}
