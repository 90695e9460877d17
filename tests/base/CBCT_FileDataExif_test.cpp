// The per-file record read through the maker's metadata library from
// pictures exiftool tagged, its IPTC sub-record, the rewrites read back by
// exiftool, adjusted settings written back and read again, and mutated
// Exif JPEGs and TIFFs through both reads.
#include <gtest/gtest.h>

#include <windows.h>

#include <stdlib.h>
#include <string>
#include <vector>

#include "BufferHost.h"
#include "CBCT_ApplicationApp.h"
#include "CBCT_FileData.h"
#include "OvkETalExifLib.h"
#include "OvkZTiffExif.h"
#include "TestSupport.h"

namespace {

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
    // No temporary file is left beside it.
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA(folder.File("ovk*").c_str(), &found);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    if (h != INVALID_HANDLE_VALUE)
        FindClose(h);

    CBCT_FileData none;
    EXPECT_FALSE(none.ChangeExifComment("x"));
    none.m_path = folder.File("none.jpg").c_str();
    EXPECT_FALSE(none.ChangeExifComment("x"));
    EXPECT_FALSE(none.ChnageExifRotational(90));
    EXPECT_EQ(std::string(none.GetExifInfo(24)), "---");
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

}  // namespace
