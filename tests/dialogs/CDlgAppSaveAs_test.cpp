// The save-and-convert dialog run modally over a temporary folder of JPEGs
// written by ImageMagick: numbered new names and the second run's "_1",
// the digit count's 40058, the raw refusal, TIFF at 16 bits (tiffinfo), the
// JPEG thumbnail or its absence (exiftool), the length check of both name
// modes, unreadable pictures named at the end, the CD-ROM folder and the
// numbered new folders; a camera's tags kept by the entries with Exif
// (exiftool), the JPEG quality judged by cjpeg's tables and sizes, and the
// list entries whole in their fields.
#include "../base/EngineHost.h"
#include "CDlgAppSaveAs.h"
#include "CameraFiles.h"
#include "DialogDriving.h"
#include "DialogsRes.h"
#include "DialogsTestApp.h"
#include "OvkNFileTree.h"
#include "TestSupport.h"
#include "WindowTextCheck.h"

#include <algorithm>
#include <map>

using namespace dialogs_test;

namespace {
namespace cdlg_app_save_as_test {

UINT CdromZ(const char* root, BOOL* medium)
{
    if (medium != nullptr)
        *medium = TRUE;
    if (root != nullptr && (root[0] == 'z' || root[0] == 'Z'))
        return DRIVE_CDROM;
    return root != nullptr ? GetDriveTypeA(root) : DRIVE_UNKNOWN;
}

struct CdromScope {
    CdromScope() { OvkNSetDriveProbe(&CdromZ); }
    ~CdromScope() { OvkNSetDriveProbe(nullptr); }
};

// A source folder of n small JPEGs (s0.jpg ...) and an empty target folder.
struct Pictures {
    explicit Pictures(int n)
    {
        source = temp.File("src");
        target = temp.File("out");
        CreateDirectoryA(source.c_str(), nullptr);
        CreateDirectoryA(target.c_str(), nullptr);
        std::string cmd = "true";
        for (int i = 0; i < n; ++i) {
            const std::string path = source + "\\s" + std::to_string(i) + ".jpg";
            cmd += " && convert -size 40x30 gradient:red-blue " + Q(path);
            paths.Add(path.c_str());
        }
        ready = corvane_test::HostToolAvailable("convert") && corvane_test::RunHostCommand(cmd) == 0;
        CDlgAppSaveAs::SetSelectionForTest(&paths);
    }
    ~Pictures() { CDlgAppSaveAs::SetSelectionForTest(nullptr); }
    corvane_test::TempFolder temp;
    std::string source, target;
    CStringArray paths;
    bool ready = false;
};

bool WaitTreeOn(CDlgAppSaveAs& dialog, const std::string& folder)
{
    return corvane_test::PumpUntil(
        [&] { return SameNoCase(static_cast<const char*>(dialog.GetTree().m_strCurrentPath), folder); }, 5000);
}

void SelectCombo(HWND dialog, int id, int entry)
{
    SendDlgItemMessageA(dialog, id, CB_SETCURSEL, entry, 0);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

void NewNameMode(HWND dialog, const char* name, const char* digits)
{
    SendDlgItemMessageA(dialog, IDC_RD_SAVEAS_OWN, BM_SETCHECK, BST_UNCHECKED, 0);
    SendDlgItemMessageA(dialog, IDC_RD_SAVEAS_NEW, BM_SETCHECK, BST_CHECKED, 0);
    ClickItem(dialog, IDC_RD_SAVEAS_NEW);
    SetDlgItemTextA(dialog, IDC_ED_SAVEAS_NEWNAME, name);
    SetDlgItemTextA(dialog, IDC_ED_SAVEAS_DIGITS, digits);
}

std::string Tool(const std::string& command)
{
    std::string out;
    corvane_test::RunHostCommand(command, &out);
    return out;
}

// One run of the dialog over the selection with own names into the target:
// the format and quality entries chosen, then OK.
INT_PTR Convert(Pictures& pictures, int format, int quality)
{
    CDlgAppSaveAs dialog;
    dialog.SetSaveFolder(pictures.target.c_str());
    return RunModal(dialog, [&](HWND h) {
        ASSERT_TRUE(WaitTreeOn(dialog, pictures.target));
        SelectCombo(h, IDC_CMB_SAVEAS_FORMAT, format);
        SelectCombo(h, IDC_CMB_SAVEAS_QUALITY, quality);
        ClickItem(h, IDOK);
    });
}

// The bytes of a JPEG file without its application and comment segments
// (the Exif block with its thumbnail, JFIF): what the picture itself takes.
size_t PictureBytes(const std::string& path)
{
    std::vector<uint8_t> b;
    if (!corvane_test::ReadWholeFile(path, &b) || b.size() < 4)
        return 0;
    size_t size = b.size(), at = 2;
    while (at + 4 <= b.size() && b[at] == 0xFF && b[at + 1] != 0xDA) {
        const size_t length = static_cast<size_t>(b[at + 2]) << 8 | b[at + 3];
        if ((b[at + 1] >= 0xE0 && b[at + 1] <= 0xEF) || b[at + 1] == 0xFE)
            size -= 2 + length;
        at += 2 + length;
    }
    return size;
}

// The quantisation tables of a JPEG file by table number, each as stored
// (64 values in zigzag order); empty when the file cannot be read.
std::map<int, std::vector<int>> QuantTables(const std::string& path)
{
    std::map<int, std::vector<int>> tables;
    std::vector<uint8_t> b;
    if (!corvane_test::ReadWholeFile(path, &b) || b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8)
        return tables;
    size_t at = 2;
    while (at + 4 <= b.size() && b[at] == 0xFF) {
        const int marker = b[at + 1];
        const size_t length = static_cast<size_t>(b[at + 2]) << 8 | b[at + 3];
        if (marker == 0xDA || length < 2 || at + 2 + length > b.size())
            break;
        if (marker == 0xDB) {
            size_t p = at + 4;
            const size_t end = at + 2 + length;
            while (p < end) {
                const int precision = b[p] >> 4, id = b[p] & 15;
                ++p;
                std::vector<int> values;
                for (int k = 0; k < 64 && p < end; ++k) {
                    values.push_back(precision != 0 ? (b[p] << 8 | b[p + 1]) : b[p]);
                    p += precision != 0 ? 2 : 1;
                }
                tables[id] = values;
            }
        }
        at += 2 + length;
    }
    return tables;
}

}  // namespace cdlg_app_save_as_test
}  // namespace

TEST(CDlgAppSaveAs, NewNamesAreNumberedAndASecondRunAddsUnderscoreOne)
{
    using namespace cdlg_app_save_as_test;
    CORVANE_REQUIRE_DISPLAY();
    EngineHost engine;
    ASSERT_TRUE(engine.Ready());
    Pictures pictures(3);
    if (!pictures.ready)
        GTEST_SKIP() << "ImageMagick missing";
    for (int run = 0; run < 2; ++run) {
        CDlgAppSaveAs dialog;
        CStringArray opener;
        dialog.SetSaveFolder(pictures.target.c_str());
        dialog.SetPathArray(&opener);
        bool nameEnabledBefore = true, nameEnabledAfter = false;
        const INT_PTR result = RunModal(dialog, [&](HWND h) {
            ASSERT_TRUE(WaitTreeOn(dialog, pictures.target));
            nameEnabledBefore = ItemEnabled(h, IDC_ED_SAVEAS_NEWNAME);
            NewNameMode(h, "Trip", "3");
            nameEnabledAfter = ItemEnabled(h, IDC_ED_SAVEAS_NEWNAME);
            SelectCombo(h, IDC_CMB_SAVEAS_FORMAT, run == 0 ? 0 : 1);
            if (run == 0) {
                EXPECT_FALSE(Shot(h, "save_convert_dialog").empty());
            }
            ClickItem(h, IDOK);
        });
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(opener.GetSize(), 3);
        EXPECT_FALSE(nameEnabledBefore);
        EXPECT_TRUE(nameEnabledAfter);
    }
    const char* kFirst[] = {"Trip001.jpg", "Trip002.jpg", "Trip003.jpg"};
    const char* kSecond[] = {"Trip001_1.jpg", "Trip002_1.jpg", "Trip003_1.jpg"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(corvane_test::PathExists(pictures.target + "\\" + kFirst[i])) << kFirst[i];
        EXPECT_TRUE(corvane_test::PathExists(pictures.target + "\\" + kSecond[i])) << kSecond[i];
    }
    if (corvane_test::HostToolAvailable("exiftool")) {
        // Entry 0 carries the 160 x 120 thumbnail, entry 1 none.
        const std::string with = Tool("exiftool -s3 -ThumbnailImage -b " + Q(pictures.target + "\\Trip001.jpg") +
                                      " | wc -c");
        const std::string without = Tool("exiftool -s3 -ThumbnailImage -b " + Q(pictures.target + "\\Trip001_1.jpg") +
                                         " | wc -c");
        EXPECT_GT(std::atoi(with.c_str()), 100) << with;
        EXPECT_EQ(std::atoi(without.c_str()), 0) << without;
        EXPECT_EQ(Tool("identify -format '%w %h' " + Q(pictures.target + "\\Trip002.jpg")), "40 30");
    }
}

TEST(CDlgAppSaveAs, OneDigitForTwelvePicturesGives40058AndTwoDigits)
{
    using namespace cdlg_app_save_as_test;
    CORVANE_REQUIRE_DISPLAY();
    corvane_test::TextNumbers numbers;  // the test checks which texts were chosen
    Pictures pictures(0);
    for (int i = 0; i < 12; ++i)
        pictures.paths.Add((pictures.source + "\\p" + std::to_string(i) + ".jpg").c_str());
    CDlgAppSaveAs dialog;
    dialog.SetSaveFolder(pictures.target.c_str());
    std::vector<std::string> texts;
    std::string digits;
    RunModal(dialog, [&](HWND h) {
        NewNameMode(h, "Trip", "3");
        {
            corvane_test::DialogAnswerer answer(IDOK);
            SetDlgItemTextA(h, IDC_ED_SAVEAS_DIGITS, "1");
            texts = answer.Texts();
        }
        digits = ItemText(h, IDC_ED_SAVEAS_DIGITS);
        ClickItem(h, IDCANCEL);
    });
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Text 40058"), texts.end());
    EXPECT_EQ(digits, "2");
}

TEST(CDlgAppSaveAs, ARawFileClosesTheDialogAtOnce)
{
    using namespace cdlg_app_save_as_test;
    CORVANE_REQUIRE_DISPLAY();
    corvane_test::TextNumbers numbers;  // the test checks which texts were chosen
    Pictures pictures(0);
    pictures.paths.Add((pictures.source + "\\a.jpg").c_str());
    pictures.paths.Add((pictures.source + "\\b.TRF").c_str());
    CDlgAppSaveAs dialog;
    dialog.SetSaveFolder(pictures.target.c_str());
    corvane_test::DialogAnswerer answer(IDOK);
    const INT_PTR result = CBCT_Calc::DoModal(&dialog);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_NE(std::find(answer.Texts().begin(), answer.Texts().end(), "Text 40083"), answer.Texts().end());
}

TEST(CDlgAppSaveAs, TiffEntryFourIsSixteenBitsAndUnreadablePicturesAreNamed)
{
    using namespace cdlg_app_save_as_test;
    CORVANE_REQUIRE_DISPLAY();
    corvane_test::TextNumbers numbers;  // the test checks which texts were chosen
    EngineHost engine;
    ASSERT_TRUE(engine.Ready());
    Pictures pictures(1);
    if (!pictures.ready || !corvane_test::HostToolAvailable("tiffinfo"))
        GTEST_SKIP() << "ImageMagick or tiffinfo missing";
    const std::string broken = pictures.source + "\\broken.jpg";
    corvane_test::WriteWholeFile(broken, "not a picture", 13);
    pictures.paths.Add(broken.c_str());
    CDlgAppSaveAs dialog;
    dialog.SetSaveFolder(pictures.target.c_str());
    std::vector<std::string> texts;
    const INT_PTR result = RunModal(dialog, [&](HWND h) {
        ASSERT_TRUE(WaitTreeOn(dialog, pictures.target));
        SelectCombo(h, IDC_CMB_SAVEAS_FORMAT, 4);
        EXPECT_FALSE(ItemEnabled(h, IDC_CMB_SAVEAS_QUALITY));
        corvane_test::DialogAnswerer answer(IDOK);
        ClickItem(h, IDOK);
        texts = answer.Texts();
    });
    EXPECT_EQ(result, IDOK);
    const std::string tiff = pictures.target + "\\s0.tif";
    ASSERT_TRUE(corvane_test::PathExists(tiff));
    EXPECT_NE(Tool("tiffinfo " + Q(tiff)).find("Bits/Sample: 16"), std::string::npos);
    EXPECT_FALSE(corvane_test::PathExists(pictures.target + "\\broken.tif"));
    bool named = false;
    for (const std::string& t : texts)
        named = named || (t.find("Text 40016") != std::string::npos && t.find("broken.jpg") != std::string::npos);
    EXPECT_TRUE(named);
}

TEST(CDlgAppSaveAs, LengthCheckCoversTheLongestPathInBothModes)
{
    using namespace cdlg_app_save_as_test;
    CORVANE_REQUIRE_DISPLAY();
    corvane_test::TextNumbers numbers;  // the test checks which texts were chosen
    Pictures pictures(0);
    // folder + "\\" + name + "_9998" + ".jpg" just over 256 in own-name mode.
    const int room = 256 - static_cast<int>(pictures.target.size()) - 1 - 5 - 4;
    pictures.paths.Add((pictures.source + "\\" + std::string(room + 1, 'n') + ".jpg").c_str());
    CDlgAppSaveAs dialog;
    dialog.SetSaveFolder(pictures.target.c_str());
    std::vector<std::string> ownTexts, newTexts;
    bool stayed = false;
    RunModal(dialog, [&](HWND h) {
        ASSERT_TRUE(WaitTreeOn(dialog, pictures.target));
        {
            corvane_test::DialogAnswerer answer(IDOK);
            ClickItem(h, IDOK);
            ownTexts = answer.Texts();
        }
        NewNameMode(h, "bad*name", "4");
        {
            corvane_test::DialogAnswerer answer(IDOK);
            ClickItem(h, IDOK);
            newTexts = answer.Texts();
        }
        stayed = IsWindow(h) != FALSE;
        ClickItem(h, IDCANCEL);
    });
    EXPECT_NE(std::find(ownTexts.begin(), ownTexts.end(), "Text 40008"), ownTexts.end());
    EXPECT_NE(std::find(newTexts.begin(), newTexts.end(), "Text 40012"), newTexts.end());
    EXPECT_TRUE(stayed);
}

TEST(CDlgAppSaveAs, CdromFolderLeavesOkDisabledAndNewFoldersAreNumbered)
{
    using namespace cdlg_app_save_as_test;
    CORVANE_REQUIRE_DISPLAY();
    corvane_test::TextNumbers numbers;  // the test checks which texts were chosen
    Pictures pictures(0);
    pictures.paths.Add((pictures.source + "\\a.jpg").c_str());
    {
        CdromScope cdrom;
        CDlgAppSaveAs dialog;
        dialog.SetSaveFolder(pictures.target.c_str());
        bool okEnabled = true;
        RunModal(dialog, [&](HWND h) {
            WaitTreeOn(dialog, pictures.target);
            okEnabled = ItemEnabled(h, IDOK);
            ClickItem(h, IDCANCEL);
        });
        EXPECT_FALSE(okEnabled);
    }
    CDlgAppSaveAs dialog;
    dialog.SetSaveFolder(pictures.target.c_str());
    bool okEnabled = false;
    RunModal(dialog, [&](HWND h) {
        ASSERT_TRUE(WaitTreeOn(dialog, pictures.target));
        okEnabled = ItemEnabled(h, IDOK);
        ClickItem(h, IDC_BTN_SAVEAS_NEW);
        Settle(200);
        dialog.GetTree().SetDispFolder(pictures.target.c_str(), nullptr);
        WaitTreeOn(dialog, pictures.target);
        ClickItem(h, IDC_BTN_SAVEAS_NEW);
        Settle(200);
        ClickItem(h, IDCANCEL);
    });
    EXPECT_TRUE(okEnabled);
    EXPECT_TRUE(corvane_test::PathExists(pictures.target + "\\Text 16004"));
    EXPECT_TRUE(corvane_test::PathExists(pictures.target + "\\Text 16004 (2)"));
}

// A camera's JPEG converted by every format entry: "JPEG (Exif)" and the
// first TIFF entry (both written with the camera's Exif) keep every camera
// tag and both shooting dates as exiftool reads them and set only DateTime
// to the time of writing, with a thumbnail; the entries written without Exif
// carry none of them.
TEST(CDlgAppSaveAs, FormatsWithExifKeepTheCamerasTags)
{
    using namespace cdlg_app_save_as_test;
    CORVANE_REQUIRE_DISPLAY();
    EngineHost engine;
    ASSERT_TRUE(engine.Ready());
    Pictures pictures(0);
    const std::string camera = pictures.source + "\\cam.jpg";
    if (!corvane_test::MakeCameraJpeg(camera, 320, 240, 1))
        GTEST_SKIP() << "ImageMagick or exiftool missing";
    pictures.paths.Add(camera.c_str());
    struct Case {
        int entry;
        const char* output;
        bool exif;
    };
    const Case kCases[] = {{0, "cam.jpg", true},    {1, "cam_1.jpg", false}, {2, "cam.tif", true},
                           {3, "cam_1.tif", false}, {4, "cam_2.tif", false}, {5, "cam.bmp", false}};
    for (const Case& c : kCases)
        ASSERT_EQ(Convert(pictures, c.entry, 1), IDOK) << c.entry;
    std::vector<std::string> names = corvane_test::CameraTagNames();
    names.push_back("ModifyDate");
    names.push_back("Orientation");
    names.push_back("ThumbnailLength");
    const std::map<std::string, std::string> source = corvane_test::ExifToolTags(camera, names);
    ASSERT_EQ(source.at("Model"), "TV-12 Mark II");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.output);
        const std::string path = pictures.target + "\\" + c.output;
        ASSERT_TRUE(corvane_test::PathExists(path));
        const std::map<std::string, std::string> tags = corvane_test::ExifToolTags(path, names);
        ASSERT_EQ(tags.size(), names.size());
        for (const std::string& n : corvane_test::CameraTagNames())
            EXPECT_EQ(tags.at(n), c.exif ? source.at(n) : std::string("-")) << n;
        if (c.exif) {
            EXPECT_NE(tags.at("ModifyDate"), source.at("ModifyDate"));
            EXPECT_EQ(tags.at("ModifyDate").size(), 19u);
            EXPECT_EQ(tags.at("Orientation"), "1");
            EXPECT_GT(std::atoi(tags.at("ThumbnailLength").c_str()), 100);
        }
    }
}

// The three JPEG qualities of both JPEG entries: the written quantisation
// tables are the ones cjpeg writes at the quality the table gives (99, 95,
// 91), and the file is as large as cjpeg makes it from the same pixels at
// that quality and the same chroma sampling.
TEST(CDlgAppSaveAs, JpegQualityAndSizeAreTheTablesQuality)
{
    using namespace cdlg_app_save_as_test;
    CORVANE_REQUIRE_DISPLAY();
    EngineHost engine;
    ASSERT_TRUE(engine.Ready());
    Pictures pictures(0);
    if (!corvane_test::HostToolAvailable("convert") || !corvane_test::HostToolAvailable("cjpeg"))
        GTEST_SKIP() << "ImageMagick or cjpeg missing";
    // A photograph-like picture without loss, so that both encoders start
    // from the same pixels.
    const std::string tiff = pictures.source + "\\shot.tif";
    ASSERT_EQ(corvane_test::RunHostCommand("cd " + corvane_test::ShellPath(pictures.source) +
                                           " && convert -size 800x600 -seed 7 plasma:fractal -blur 0x0.7 "
                                           "-depth 8 shot.ppm && convert shot.ppm -compress none shot.tif"),
              0);
    pictures.paths.Add(tiff.c_str());
    const int kQualities[] = {99, 95, 91};
    std::vector<std::string> outputs;
    for (int format = 0; format < 2; ++format)
        for (int entry = 0; entry < 3; ++entry) {
            ASSERT_EQ(Convert(pictures, format, entry), IDOK);
            outputs.push_back(outputs.empty() ? "shot.jpg" : "shot_" + std::to_string(outputs.size()) + ".jpg");
        }
    for (size_t i = 0; i < outputs.size(); ++i) {
        const int quality = kQualities[i % 3];
        SCOPED_TRACE(outputs[i] + " quality " + std::to_string(quality));
        const std::string ours = pictures.target + "\\" + outputs[i];
        std::string sampling = Tool("identify -format '%[jpeg:sampling-factor]' " + corvane_test::ShellPath(ours));
        ASSERT_EQ(sampling.compare(0, 3, "2x1") == 0 || sampling.compare(0, 3, "2x2") == 0 ||
                      sampling.compare(0, 3, "1x1") == 0,
                  true)
            << sampling;
        const std::string judge = pictures.source + "\\judge" + std::to_string(i) + ".jpg";
        ASSERT_EQ(corvane_test::RunHostCommand(
                      "cjpeg -quality " + std::to_string(quality) + " -sample " + sampling.substr(0, 3) + " " +
                      corvane_test::ShellPath(pictures.source + "\\shot.ppm") + " > " + corvane_test::ShellPath(judge)),
                  0);
        const std::map<int, std::vector<int>> mine = QuantTables(ours), theirs = QuantTables(judge);
        ASSERT_EQ(theirs.size(), 2u);
        EXPECT_EQ(mine, theirs);
        // Same tables and pixels: the pictures' sizes differ only by the
        // transform's rounding and the Huffman tables.
        const size_t a = PictureBytes(ours), b = PictureBytes(judge);
        ASSERT_GT(b, 0u);
        const double ratio = static_cast<double>(a) / static_cast<double>(b);
        EXPECT_GE(ratio, 0.9) << a << " against " << b;
        EXPECT_LE(ratio, 1.05) << a << " against " << b;
    }
}

// Every entry of the two lists shows whole in the closed list when chosen
// (the quality list first, while the JPEG entry enables it).
TEST(CDlgAppSaveAs, EveryListEntryFitsItsField)
{
    using namespace cdlg_app_save_as_test;
    CORVANE_REQUIRE_DISPLAY();
    Pictures pictures(1);
    CDlgAppSaveAs dialog;
    dialog.SetSaveFolder(pictures.target.c_str());
    std::vector<std::string> problems;
    RunModal(dialog, [&](HWND h) {
        EXPECT_FALSE(Shot(h, "save_convert_dialog_lists").empty());  // shown: only shown windows are judged
        for (const int id : {IDC_CMB_SAVEAS_QUALITY, IDC_CMB_SAVEAS_FORMAT}) {
            const int count = static_cast<int>(SendDlgItemMessageA(h, id, CB_GETCOUNT, 0, 0));
            EXPECT_GE(count, 3) << id;
            for (int i = 0; i < count; ++i) {
                SelectCombo(h, id, i);
                for (const std::string& p :
                     corvane_test::WindowTextProblems(GetDlgItem(h, id), "save as " + std::to_string(id)))
                    problems.push_back(p);
            }
        }
        SelectCombo(h, IDC_CMB_SAVEAS_FORMAT, 0);
        SelectCombo(h, IDC_CMB_SAVEAS_QUALITY, 2);
        EXPECT_FALSE(Shot(h, "save_convert_high_compression").empty());
        ClickItem(h, IDCANCEL);
    });
    EXPECT_TRUE(problems.empty()) << problems.front();
}

// Pictures taken turned (orientations 3, 6 and 8) through every format
// entry: the written picture stands as ImageMagick's -auto-orient stands the
// source, and a file with Exif says so with orientation 1; the shooting
// date stays the camera's.
TEST(CDlgAppSaveAs, TurnedCameraPicturesAreWrittenUpright)
{
    using namespace cdlg_app_save_as_test;
    CORVANE_REQUIRE_DISPLAY();
    EngineHost engine;
    ASSERT_TRUE(engine.Ready());
    Pictures pictures(0);
    const int kOrientations[] = {3, 6, 8};
    for (const int o : kOrientations) {
        const std::string camera = pictures.source + "\\turned" + std::to_string(o) + ".jpg";
        if (!corvane_test::MakeCameraJpeg(camera, 96, 64, o))
            GTEST_SKIP() << "ImageMagick or exiftool missing";
        pictures.paths.Add(camera.c_str());
    }
    struct Case {
        int entry;
        const char* suffix;
        bool exif;
    };
    const Case kCases[] = {{0, ".jpg", true},    {1, "_1.jpg", false}, {2, ".tif", true},
                           {3, "_1.tif", false}, {4, "_2.tif", false}, {5, ".bmp", false}};
    for (const Case& c : kCases)
        ASSERT_EQ(Convert(pictures, c.entry, 0), IDOK) << c.entry;
    const std::vector<std::string> names = {"Orientation", "DateTimeOriginal", "ImageSize"};
    for (const int o : kOrientations) {
        const std::string stem = "turned" + std::to_string(o);
        const std::string source = pictures.source + "\\" + stem + ".jpg";
        const std::string upright = pictures.source + "\\" + stem + "-upright.ppm";
        ASSERT_EQ(corvane_test::RunHostCommand("convert " + corvane_test::ShellPath(source) + " -auto-orient " +
                                               corvane_test::ShellPath(upright)),
                  0);
        for (const Case& c : kCases) {
            const std::string path = pictures.target + "\\" + stem + c.suffix;
            SCOPED_TRACE(path);
            ASSERT_TRUE(corvane_test::PathExists(path));
            const std::map<std::string, std::string> tags = corvane_test::ExifToolTags(path, names);
            ASSERT_EQ(tags.size(), names.size());
            EXPECT_EQ(tags.at("ImageSize"), o == 3 ? "96 64" : "64 96");
            // TIFF files without Exif carry the format's own orientation tag.
            if (c.exif || std::string(c.suffix).find(".tif") != std::string::npos)
                EXPECT_EQ(tags.at("Orientation"), "1");
            else
                EXPECT_EQ(tags.at("Orientation"), "-");
            if (c.exif) {
                EXPECT_EQ(tags.at("DateTimeOriginal"), "2024:06:15 10:20:30");
            }
            // The mean difference of the pixels, in levels of 255.
            const std::string difference = Tool(
                "convert " + corvane_test::ShellPath(upright) + " " + corvane_test::ShellPath(path) +
                "[0] -depth 8 -alpha off -compose difference -composite -colorspace gray "
                "-format '%[fx:mean*255]' info:");
            ASSERT_FALSE(difference.empty());
            EXPECT_LT(std::atof(difference.c_str()), 4.0) << difference;
        }
    }
}
