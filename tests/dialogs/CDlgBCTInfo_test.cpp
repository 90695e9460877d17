// The Exif information page over files written by the container's writer:
// every value rule through the maker's library stand-in, exiftool reading
// the same rationals, the directory kinds, the rows never listed, hostile
// values, camera-like files against exiftool's directories, a mutation
// corpus, and both panels' texts of three camera-like files pinned.
#include "CDlgBCTInfo.h"
#include "DialogsTestApp.h"
#include "ExifJpegFixture.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"

#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

using namespace dialogs_test;

namespace {
namespace cdlg_bct_info_test {

bool ToolsMissing()
{
    return !corvane_test::HostToolAvailable("exiftool") || !corvane_test::HostToolAvailable("convert");
}

// exiftool's stored value of each tag of the file: "Name" -> the text in
// parentheses of its verbose line (the raw rationals), else the value.
std::map<std::string, std::string> ToolRaw(const std::string& path)
{
    std::string out;
    corvane_test::RunHostCommand("exiftool -v2 '" + corvane_test::UnixPath(path) + "'", &out);
    if (getenv("CORVANE_SHOW_TOOL"))
        printf("%s\n", out.c_str());
    std::map<std::string, std::string> raw;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        const size_t close = line.find(") ");
        const size_t eq = line.find(" = ");
        if (close == std::string::npos || eq == std::string::npos || eq < close)
            continue;
        std::string name = line.substr(close + 2, eq - close - 2);
        name.erase(0, name.find_first_not_of(' '));
        std::string value = line.substr(eq + 3);
        const size_t open = value.rfind(" (");
        if (open != std::string::npos && value.back() == ')')
            value = value.substr(open + 2, value.size() - open - 3);
        raw[name] = value;
    }
    return raw;
}

struct ValueCase {
    int variant;  // the file it goes into (one value per tag and file)
    FixtureTag tag;
    int name;              // the row's name text
    std::string expected;  // the listed value
    std::string tool;      // exiftool's tag name ("" not checked)
    std::string toolRaw;   // its stored value
};

const std::string kSec = " Text 30078";

std::vector<ValueCase> ValueCases()
{
    const uint32_t m1 = 0xFFFFFFFFu;  // -1 as stored
    return {
        {0, R(kIfd0, 0x0112, 3, {6}), 10300, "Text 10309", "Orientation", "6"},
        {1, R(kIfd0, 0x0112, 3, {9}), 10300, "9", "Orientation", "9"},
        {0, R(kExif, 0x829A, 5, {1, 250}), 10302, "1/250" + kSec, "ExposureTime", "1/250"},
        {1, R(kExif, 0x829A, 5, {25, 10}), 10302, "2.5" + kSec, "ExposureTime", "25/10"},
        {2, R(kExif, 0x829A, 5, {30, 1}), 10302, "30" + kSec, "ExposureTime", "30/1"},
        {0, R(kExif, 0x829D, 5, {28, 10}), 10303, "F2.8", "FNumber", "28/10"},
        {1, R(kExif, 0x829D, 5, {71, 10}), 10303, "F7", "FNumber", "71/10"},
        {2, R(kExif, 0x829D, 5, {0, 1}), 10303, "Text 10542", "FNumber", "0/1"},
        {0, R(kExif, 0x9201, 10, {8, 1}), 10349, "1/256" + kSec, "ShutterSpeedValue", "8/1"},
        {1, R(kExif, 0x9201, 10, {m1, 1}), 10349, "2" + kSec, "ShutterSpeedValue", "-1/1"},
        {0, R(kExif, 0x9204, 10, {0, 3}), 10352, "0 EV", "ExposureCompensation", "0/3"},
        {1, R(kExif, 0x9204, 10, {2, 3}), 10352, "+0.67 EV", "ExposureCompensation", "2/3"},
        {2, R(kExif, 0x9204, 10, {m1, 2}), 10352, "-0.5 EV", "ExposureCompensation", "-1/2"},
        {3, R(kExif, 0x9204, 10, {1, 1}), 10352, "+1 EV", "ExposureCompensation", "1/1"},
        {0, R(kExif, 0x9202, 5, {3, 1}), 10350, "F2.8", "ApertureValue", "3/1"},
        {1, R(kExif, 0x9202, 5, {4, 1}), 10350, "F4", "ApertureValue", "4/1"},
        {0, R(kExif, 0x9209, 3, {0x09}), 10357, "Text 10454", "Flash", "9"},
        {1, R(kExif, 0x9209, 3, {0x19}), 10357, "Text 10458", "Flash", "25"},
        {2, R(kExif, 0x9209, 3, {0x10}), 10357, "Text 10453", "Flash", "16"},
        {0, R(kExif, 0x9208, 3, {24}), 10356, "Text 10553", "LightSource", "24"},
        {1, R(kExif, 0x9208, 3, {25}), 10356, "25", "LightSource", "25"},
        {0, R(kIfd0, 0x0212, 3, {2, 1}), 10336, "Text 10426", "YCbCrSubSampling", "2 1"},
        {0, B(kExif, 0x9000, 7, "0220"), 10344, "2.2", "ExifVersion", "0220"},
        {1, B(kExif, 0x9000, 7, "0221"), 10344, "2.21", "ExifVersion", "0221"},
        {2, B(kExif, 0x9000, 7, "0100"), 10344, "1.0", "ExifVersion", "0100"},
        {0, B(kExif, 0xA000, 7, "0100"), 10364, "1.0", "FlashpixVersion", "0100"},
        {0, B(kInterop, 0x0002, 7, "0100"), 10611, "1.00", "InteropVersion", "0100"},
        {0, R(kGps, 0x0002, 5, {35, 1, 40, 1, 12, 1}), 10396, "35Text 1058640Text 1058712Text 10588", "GPSLatitude",
         "35/1 40/1 12/1"},
        {1, R(kGps, 0x0002, 5, {35, 1, 40, 1, 125, 10}), 10396, "35Text 1058640Text 1058712.5Text 10588", "GPSLatitude",
         "35/1 40/1 125/10"},
        {0, B(kGps, 0x0001, 2, std::string("N\0", 2)), 10395, "Text 10584", "GPSLatitudeRef", "N"},
        {0, R(kGps, 0x0007, 5, {9, 1, 5, 1, 30, 1}), 10401, "09:05:30", "GPSTimeStamp", ""},
        {0, B(kGps, 0x0000, 1, std::string("\2\2\0\0", 4)), 10394, "2.2.0.0", "GPSVersionID", ""},
        {0, R(kExif, 0xA405, 3, {0}), 10619, "Text 10542", "FocalLengthIn35mmFormat", "0"},
        {1, R(kExif, 0xA405, 3, {50}), 10619, "50 Text 10511", "FocalLengthIn35mmFormat", "50"},
        {0, R(kExif, 0x920A, 5, {50, 1}), 10358, "50 Text 10511", "FocalLength", "50/1"},
        {0, B(kExif, 0x9101, 7, std::string("\1\2\3\0", 4)), 10347, "Text 10313", "", ""},
        {0, R(kExif, 0xA001, 3, {0xFFFF}), 10365, "Text 10433", "ColorSpace", "65535"},
        {0, R(kExif, 0x9206, 5, {m1, 1}), 10354, "Text 10543", "", ""},
        // Hostile rationals go to the default formatter.
        {2, R(kExif, 0x9201, 10, {0x7FFFFFFF, 1}), 10349, "2147483647/1", "", ""},
        {3, R(kExif, 0x9201, 10, {0x80000000u, 1}), 10349, "-2147483648/1", "", ""},
        {2, R(kExif, 0x9202, 5, {0x7FFFFFFF, 1}), 10350, "2147483647/1", "", ""},
        {1, R(kExif, 0x9203, 10, {0x7FFFFFFF, 1}), 10351, "2147483647/1", "", ""},
        {0, R(kExif, 0x9203, 10, {m1, 1}), 10351, "Text 10542", "", ""},
        {3, R(kIfd0, 0x0128, 3, {1}), 10328, "Text 10633", "ResolutionUnit", "1"},
        {3, B(kExif, 0xA434, 2, std::string("EF16-35mm f/2.8L II USM\0", 24)), 10634, "EF16-35mm f/2.8L II USM",
         "LensModel", "EF16-35mm f/2.8L II USM"},
    };
}

}  // namespace cdlg_bct_info_test
}  // namespace

TEST(CDlgBCTInfo, ValueRulesThroughTheLibraryAndExiftool)
{
    using namespace cdlg_bct_info_test;
    corvane_test::TextNumbers numbers;  // the test checks which texts were chosen
    if (ToolsMissing())
        GTEST_SKIP() << "exiftool or ImageMagick is missing";
    corvane_test::TempFolder folder;
    const std::vector<ValueCase> cases = ValueCases();
    for (int variant = 0; variant < 4; ++variant) {
        std::vector<FixtureTag> tags;
        for (const ValueCase& c : cases)
            if (c.variant == variant)
                tags.push_back(c.tag);
        // Rows that are never listed ride along in every file.
        tags.push_back(B(kIfd0, 0x0131, 2, std::string("Writer\0", 7)));
        tags.push_back(B(kIfd0, 0x013C, 2, std::string("Host\0", 5)));
        for (bool big : {false, true}) {
            const std::string path = folder.Path() + "\\v" + std::to_string(variant) + (big ? "mm" : "ii") + ".jpg";
            ASSERT_TRUE(WriteExifJpeg(path, tags, big)) << path;
            const Rows rows = ListRows(path);
            const std::map<std::string, std::string> tool = ToolRaw(path);
            for (const ValueCase& c : cases) {
                if (c.variant != variant)
                    continue;
                SCOPED_TRACE(path + " tag " + std::to_string(c.tag.tag));
                EXPECT_EQ(Value(rows, Name(c.name)), c.expected);
                if (!c.tool.empty() && !c.toolRaw.empty()) {
                    auto it = tool.find(c.tool);
                    if (it == tool.end())
                        ADD_FAILURE() << "exiftool does not report " << c.tool;
                    else
                        EXPECT_EQ(it->second, c.toolRaw) << c.tool;
                }
            }
            EXPECT_EQ(Value(rows, Name(10330)), "(absent)");  // Software
            for (const auto& r : rows)
                EXPECT_NE(r.first, "Text -1");
            EXPECT_EQ(tool.count("Software"), 1u);
        }
    }
}

TEST(CDlgBCTInfo, TagsAreNamedByTheTableOfTheirDirectory)
{
    corvane_test::TextNumbers numbers;  // the test checks which texts were chosen
    if (cdlg_bct_info_test::ToolsMissing())
        GTEST_SKIP() << "exiftool or ImageMagick is missing";
    corvane_test::TempFolder folder;
    const std::string path = folder.Path() + "\\dirs.jpg";
    // 0x0001 is InteropIndex in the interoperability directory and
    // GPSLatitudeRef in the GPS directory; 0x8298 (Copyright) is listed in
    // IFD0 only.
    ASSERT_TRUE(
        WriteExifJpeg(path, {B(kInterop, 0x0001, 2, std::string("R98\0", 4)), B(kGps, 0x0001, 2, std::string("S\0", 2)),
                             B(kIfd0, 0x8298, 2, std::string("Me  \0", 5)),
                             B(kExif, 0x8298, 2, std::string("Other\0", 6)), R(kExif, 0x9999, 3, {1})}));
    const Rows rows = ListRows(path);
    EXPECT_EQ(Value(rows, Name(10610)), "R98");
    EXPECT_EQ(Value(rows, Name(10395)), "Text 10585");
    EXPECT_EQ(Value(rows, Name(10339)), "Me");  // trailing blanks go
    int copyright = 0;
    for (const auto& r : rows)
        copyright += r.first == Name(10339);
    EXPECT_EQ(copyright, 1);
    // The pointer tags themselves are IFD0 and Exif rows with the default text.
    EXPECT_NE(Value(rows, Name(10604)), "(absent)");
    EXPECT_NE(Value(rows, Name(10606)), "(absent)");
}

TEST(CDlgBCTInfo, MakerNoteShowsItsLeadingName)
{
    corvane_test::TextNumbers numbers;  // the test checks which texts were chosen
    if (cdlg_bct_info_test::ToolsMissing())
        GTEST_SKIP() << "exiftool or ImageMagick is missing";
    corvane_test::TempFolder folder;
    struct Case {
        std::string bytes;
        std::string expected;
    };
    const Case cases[] = {{std::string("Talvorn\0\1\2\3", 11), "Talvorn"},
                          {std::string("\0abc", 4), ""},
                          {std::string("Tal vorn\0", 9), "(absent)"},
                          {std::string("NoTerminator", 12), "(absent)"}};
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = folder.Path() + "\\mn" + std::to_string(n++) + ".jpg";
        ASSERT_TRUE(WriteExifJpeg(path, {B(kExif, 0x927C, 7, c.bytes)}));
        EXPECT_EQ(Value(ListRows(path), Name(10359)), c.expected) << n;
    }
}

TEST(CDlgBCTInfo, CfaPatternInBothByteOrders)
{
    corvane_test::TextNumbers numbers;  // the test checks which texts were chosen
    if (cdlg_bct_info_test::ToolsMissing())
        GTEST_SKIP() << "exiftool or ImageMagick is missing";
    corvane_test::TempFolder folder;
    const std::string ii = folder.Path() + "\\ii.jpg", mm = folder.Path() + "\\mm.jpg";
    ASSERT_TRUE(WriteExifJpeg(ii, {B(kExif, 0xA302, 7, std::string("\2\0\3\0\0\1\1\2\7\11", 10))}, false));
    ASSERT_TRUE(WriteExifJpeg(mm, {B(kExif, 0xA302, 7, std::string("\0\2\0\3\0\1\1\2\7\11", 10))}, true));
    EXPECT_EQ(Value(ListRows(ii), Name(10379)), "2 x 3 : R G G B 7 9");
    EXPECT_EQ(Value(ListRows(mm), Name(10379)), "2 x 3 : R G G B 7 9");
    const std::string tiny = folder.Path() + "\\tiny.jpg";
    ASSERT_TRUE(WriteExifJpeg(tiny, {B(kExif, 0xA302, 7, std::string("\2\0\2", 3))}));
    EXPECT_EQ(Value(ListRows(tiny), Name(10379)), "2 0 2");
}

TEST(CDlgBCTInfo, PageWithoutFileOrLibraryListsNothing)
{
    corvane_test::TempFolder folder;
    EXPECT_TRUE(ListRows(folder.Path() + "\\missing.jpg").empty());
    EXPECT_TRUE(ListRows("").empty());
    const std::string junk = folder.Path() + "\\junk.jpg";
    ASSERT_TRUE(corvane_test::WriteWholeFile(junk, std::vector<uint8_t>(100, 0x41)));
    EXPECT_TRUE(ListRows(junk).empty());
}

TEST(CDlgBCTInfo, CameraLikeFilesListWhatExiftoolReports)
{
    corvane_test::TextNumbers numbers;  // the test checks which texts were chosen
    if (cdlg_bct_info_test::ToolsMissing())
        GTEST_SKIP() << "exiftool or ImageMagick is missing";
    corvane_test::TempFolder folder;
    const std::string path = folder.Path() + "\\camera.jpg";
    ASSERT_EQ(corvane_test::RunHostCommand(
                  "cd '" + corvane_test::UnixPath(folder.Path()) +
                  "' && convert -size 16x16 xc:gray camera.jpg && exiftool -q -overwrite_original "
                  "-Make=Talvorn -Model=T1 -Orientation#=6 -XResolution=72 -YResolution=72 -ResolutionUnit#=2 "
                  "-ExposureTime=0.004 -FNumber=2.8 -ISO=200 -ExifVersion=0230 -DateTimeOriginal='2024:05:06 07:08:09' "
                  "-ExposureCompensation=0.67 -Flash#=9 -FocalLength=50 -ColorSpace#=1 -ExifImageWidth=16 "
                  "-ExifImageHeight=16 -WhiteBalance#=0 -SceneCaptureType#=0 -InteropIndex=R98 "
                  "-GPSLatitude=35.67 -GPSLatitudeRef=N -GPSLongitude=139.7 -GPSLongitudeRef=E camera.jpg"),
              0);
    std::string out;
    corvane_test::RunHostCommand("exiftool -s -G1 -a -IFD0:all -ExifIFD:all -InteropIFD:all -GPS:all '" +
                                     corvane_test::UnixPath(path) + "'",
                                 &out);
    int reported = 0;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line))
        reported += line.find('[') == 0;
    const Rows rows = ListRows(path);
    // Everything exiftool reports in those directories is listed, apart
    // from the pointer rows it does not show and nothing else.
    int pointers = 0;
    for (const auto& r : rows)
        pointers += r.first == Name(10604) || r.first == Name(10605) || r.first == Name(10606);
    EXPECT_EQ(static_cast<int>(rows.size()) - pointers, reported) << out;
    EXPECT_EQ(Value(rows, Name(10320)), "Talvorn");
    EXPECT_EQ(Value(rows, Name(10344)), "2.3");
    EXPECT_EQ(Value(rows, Name(10300)), "Text 10309");
}

TEST(CDlgBCTInfo, MutatedExifFilesListWithoutCrashing)
{
    using namespace cdlg_bct_info_test;
    if (ToolsMissing())
        GTEST_SKIP() << "exiftool or ImageMagick is missing";
    corvane_test::TempFolder folder;
    std::vector<FixtureTag> tags;
    for (const ValueCase& c : ValueCases())
        if (c.variant == 0)
            tags.push_back(c.tag);
    tags.push_back(B(kExif, 0x927C, 7, std::string("Talvorn\0", 8)));
    const std::string good = folder.Path() + "\\good.jpg";
    ASSERT_TRUE(WriteExifJpeg(good, tags, true));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(corvane_test::ReadWholeFile(good, &bytes));
    // The corpus cuts and flips the Exif block only (the picture behind it
    // adds nothing to the listing).
    const size_t exifEnd = 4 + (static_cast<size_t>(bytes[4]) << 8 | bytes[5]);
    const std::vector<uint8_t> head(bytes.begin(), bytes.begin() + static_cast<long>(exifEnd));
    const auto corpus = corvane_test::MakeMutationCorpus(head, 20, 60);
    const std::vector<uint8_t> tail(bytes.begin() + static_cast<long>(exifEnd), bytes.end());
    const std::string path = folder.Path() + "\\m.jpg";
    size_t listed = 0;
    for (const auto& m : corpus) {
        std::vector<uint8_t> file = m;
        file.insert(file.end(), tail.begin(), tail.end());
        ASSERT_TRUE(corvane_test::WriteWholeFile(path, file));
        listed += ListRows(path).size();
    }
    printf("mutation corpus: %u files, %u rows listed\n", static_cast<unsigned>(corpus.size()),
           static_cast<unsigned>(listed));
    EXPECT_GT(corpus.size(), 75u);
}

namespace {
namespace cdlg_bct_info_test {

// FNV-1a over texts, each ended by a zero byte.
uint64_t Fnv(const std::vector<std::string>& texts)
{
    uint64_t h = 1469598103934665603ull;
    for (const std::string& t : texts)
        for (size_t i = 0; i <= t.size(); ++i)
            h = (h ^ static_cast<uint8_t>(i < t.size() ? t[i] : 0)) * 1099511628211ull;
    return h;
}

}  // namespace cdlg_bct_info_test
}  // namespace

// The texts both panels show for three camera-like files (every value rule's
// cases, the default formatter over each TIFF type, both byte orders), as
// the pane's values and the Exif list showed them when pinned: a faster
// path through either panel must show the same, byte for byte.
TEST(CDlgBCTInfo, PanelTextsOfCameraLikeFilesArePinned)
{
    using namespace cdlg_bct_info_test;
    corvane_test::TextNumbers numbers;
    if (ToolsMissing())
        GTEST_SKIP() << "exiftool or ImageMagick is missing";
    struct Pin {
        int variant;
        bool big;
        uint64_t list, values;
    };
    // (File 0's colour space is uncalibrated without the "R03" index: the
    // panel says Uncalibrated, as the list does, where it said Adobe RGB.)
    const Pin pins[] = {{0, false, 15888530915005299318ull, 1922492834456831338ull},
                        {1, true, 9012360519325035316ull, 17029732026261969948ull},
                        {2, false, 5153350023488024690ull, 14866170043563400674ull}};
    corvane_test::TempFolder folder;
    for (const Pin& pin : pins) {
        std::vector<FixtureTag> tags;
        for (const ValueCase& c : ValueCases())
            if (c.variant == pin.variant)
                tags.push_back(c.tag);
        const uint32_t m2 = 0xFFFFFFFEu;  // -2 as stored
        const std::vector<FixtureTag> more = {
            B(kIfd0, 0x010F, 2, std::string("Talvorn\0", 8)),
            B(kIfd0, 0x0110, 2, "T-" + std::to_string(pin.variant) + std::string("   \0", 4)),
            B(kIfd0, 0x0132, 2, std::string("2024:05:06 07:08:09\0", 20)),
            B(kIfd0, 0x8298, 2, std::string("Me  \0", 5)),
            R(kIfd0, 0x0100, 9, {m2, 7}),                   // SLONG
            R(kIfd0, 0x0101, 8, {m2, 3}),                   // SSHORT
            R(kIfd0, 0x0102, 3, {8, 8, 8}),                 // SHORT
            R(kIfd0, 0x0111, 4, {4000000000u}),             // LONG
            R(kIfd0, 0x011A, 12, {0, 0x40520000u}),         // DOUBLE (72 as two words)
            R(kIfd0, 0x011B, 11, {0x3FC00000u}),            // FLOAT
            R(kIfd0, 0x013E, 5, {313, 1000, 329, 1000}),    // RATIONAL pair
            R(kIfd0, 0x0214, 10, {m2, 1, 255, 1}),          // SRATIONAL
            B(kIfd0, 0x0201, 1, std::string("\1\2\3", 3)),  // BYTE
            B(kIfd0, 0x0202, 6, std::string("\xFF\1", 2)),  // SBYTE
            R(kExif, 0x8827, 3, {static_cast<uint32_t>(100 + 100 * pin.variant)}),
            B(kExif, 0x9003, 2, std::string("2024:05:06 07:08:09\0", 20)),
            B(kExif, 0x927C, 7, std::string("Talvorn\0\0\0", 10)),
            R(kExif, 0xA002, 4, {8}),
            R(kExif, 0xA003, 4, {8}),
            B(kGps, 0x0003, 2, std::string("E\0", 2)),
            R(kGps, 0x0004, 5, {139, 1, 41, 1, 30, 1}),
        };
        for (const FixtureTag& t : more) {
            bool taken = false;
            for (const FixtureTag& have : tags)
                taken |= have.dir == t.dir && have.tag == t.tag;
            if (!taken)
                tags.push_back(t);
        }
        const std::string path = folder.Path() + "\\pin" + std::to_string(pin.variant) + ".jpg";
        ASSERT_TRUE(WriteExifJpeg(path, tags, pin.big));
        std::vector<std::string> list, values;
        for (const auto& r : ListRows(path)) {
            list.push_back(r.first);
            list.push_back(r.second);
        }
        CBCT_FileData record(path.c_str());
        ASSERT_TRUE(record.ReadExifData(1));
        for (int k = 0; k < CBCT_FileData::kDisplayItems; ++k)
            values.push_back(std::string(record.m_strDisplay[k]));
        values.push_back(std::string(record.m_strIso));
        values.push_back(std::to_string(record.m_nOrientation));
        values.push_back(std::to_string(record.m_nHasShootDate));
        std::string shown;
        for (size_t i = 0; i + 1 < list.size(); i += 2)
            shown += "  " + list[i] + " = " + list[i + 1] + "\n";
        for (size_t k = 0; k < values.size(); ++k)
            shown += "  value " + std::to_string(k) + " = " + values[k] + "\n";
        EXPECT_EQ(Fnv(list), pin.list) << "file " << pin.variant << ", the list:\n" << shown;
        EXPECT_EQ(Fnv(values), pin.values) << "file " << pin.variant << ", the values:\n" << shown;
    }
}

namespace {
namespace cdlg_bct_info_test {

// The folder of the metadata tool's sample images (scripts/setup.sh unpacks
// them into the cache), as Wine sees it; empty when they are not there.
std::string SampleFolder()
{
    const char* cache = getenv("CORVANE_CACHE");
    const std::string unix = std::string(cache != nullptr && *cache != 0 ? cache : "/var/cache/corvane") +
                             "/exiftool-samples";
    std::string windows = "Z:" + unix;
    for (char& c : windows)
        if (c == '/')
            c = '\\';
    return corvane_test::PathExists(windows + "\\.done") ? windows : std::string();
}

// exiftool's stored values of files by file name, then by directory depth
// and name ("1:Make" for IFD0, "2:..." for the Exif and GPS directories,
// "3:..." below them), the first entry of each; a rational as "n/d". One
// run of the tool for all the files of a folder.
std::map<std::string, std::map<std::string, std::string>> StoredValues(const std::string& folder,
                                                                       const std::string& files)
{
    std::string out;
    corvane_test::RunHostCommand("cd '" + corvane_test::UnixPath(folder) + "' && exiftool -v2 " + files, &out);
    std::map<std::string, std::map<std::string, std::string>> all;
    std::map<std::string, std::string>* values = nullptr;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 9, "======== ") == 0) {
            values = &all[line.substr(9)];
            continue;
        }
        size_t at = 0;
        int depth = 0;
        while (line.compare(at, 4, "  | ") == 0 || line.compare(at, 2, "| ") == 0) {
            at += line.compare(at, 4, "  | ") == 0 ? 4 : 2;
            ++depth;
        }
        const size_t close = line.find(") ", at), eq = line.find(" = ", at);
        if (values == nullptr || depth == 0 || close == std::string::npos || eq == std::string::npos || eq < close)
            continue;
        std::string name = line.substr(close + 2, eq - close - 2);
        name.erase(0, name.find_first_not_of(' '));
        std::string value = line.substr(eq + 3);
        const size_t open = value.rfind(" (");
        if (open != std::string::npos && value.back() == ')' && value.find('/', open) != std::string::npos)
            value = value.substr(open + 2, value.size() - open - 3);
        values->emplace(std::to_string(depth) + ":" + name, value);
    }
    return all;
}

std::string Trimmed(std::string s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
        s.pop_back();
    return s;
}

bool Rational(const std::string& text, uint32_t* n, uint32_t* d)
{
    return sscanf(text.c_str(), "%u/%u", n, d) == 2 && *d != 0;
}

// The list's rule for exposure time, F-number and focal length: at most one
// decimal, none when the remainder is 0 or 1.
std::string ListRule(uint32_t n, uint32_t d, bool fNumber, const std::string& unit)
{
    auto decimals = [](uint32_t r) { return r == 0 ? 0 : std::min(1, static_cast<int>(ceil(log10(r)))); };
    char text[64];
    if (fNumber) {
        if (n == 0)
            return "Text 10542";
        snprintf(text, sizeof(text), "F%.*f", decimals(n % d), static_cast<double>(n) / d);
        return text;
    }
    if (n == 0 || n >= d)
        snprintf(text, sizeof(text), "%.*f", decimals(n % d), static_cast<double>(n) / d);
    else
        snprintf(text, sizeof(text), "1/%.*f", decimals(d % n), static_cast<double>(d) / n);
    return std::string(text) + " " + unit;
}

// The general panel's exposure time and aperture.
std::string PanelExposure(uint32_t n, uint32_t d)
{
    char text[64];
    if (n == 0 || d == 0)
        return "---";
    if (n >= d) {
        const double v = static_cast<double>(n) / d;
        snprintf(text, sizeof(text), n % d == 0 ? "%.0f %s" : "%.1f %s", v, "Text 30078");
    } else {
        const double v = static_cast<double>(d) / n;
        snprintf(text, sizeof(text), d % n == 0 ? "1/%.0f %s" : "1/%.1f %s", v, "Text 30078");
    }
    return text;
}

std::string PanelAperture(uint32_t n, uint32_t d)
{
    char text[64];
    if (n == 0 || d == 0)
        return "Text 10542";
    snprintf(text, sizeof(text), n % d == 0 ? "Text 10505%.0f" : "Text 10505%.1f", static_cast<double>(n) / d);
    return text;
}

}  // namespace cdlg_bct_info_test
}  // namespace

// The camera files of dozens of makers that come with the metadata tool:
// the Exif list and the general panel show what exiftool reads from each
// (its stored values), formatted by the program's rules: maker, model,
// orientation, exposure time, F-number, focal length, the shooting date,
// the colour space (Adobe RGB only with the "R03" index, else the list's
// Uncalibrated), ISO and the lens (its Exif name, else Unknown).
TEST(CDlgBCTInfo, CameraFilesOfManyMakersShowWhatExiftoolReads)
{
    using namespace cdlg_bct_info_test;
    corvane_test::TextNumbers numbers;  // the test checks which texts were chosen
    if (!corvane_test::HostToolAvailable("exiftool"))
        GTEST_SKIP() << "exiftool is missing";
    const std::string folder = SampleFolder();
    if (folder.empty())
        GTEST_SKIP() << "the metadata tool's sample images are not in the cache (scripts/setup.sh fetches them)";
    std::string listing;
    ASSERT_EQ(corvane_test::RunHostCommand("cd '" + corvane_test::UnixPath(folder) +
                                               "' && exiftool -q -q -if '$Make' -p '$FileName' *.jpg",
                                           &listing),
              0);
    std::vector<std::string> names;
    std::string quoted;
    {
        std::istringstream in(listing);
        std::string name;
        while (std::getline(in, name))
            if (!name.empty()) {
                names.push_back(name);
                quoted += " '" + name + "'";
            }
    }
    const auto storedValues = StoredValues(folder, quoted);
    int files = 0, lenses = 0, adobe = 0, uncalibrated = 0;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        ++files;
        const std::string path = folder + "\\" + name;
        ASSERT_EQ(storedValues.count(name), 1u);
        const std::map<std::string, std::string>& v = storedValues.at(name);
        auto stored = [&](const std::string& key) {
            const auto it = v.find(key);
            return it != v.end() ? it->second : std::string();
        };
        const Rows rows = ListRows(path);
        CBCT_FileData record(path.c_str());
        ASSERT_TRUE(record.ReadExifData(1));
        // Exif list.
        EXPECT_EQ(Value(rows, Name(10320)), Trimmed(stored("1:Make")));
        const std::string model = Trimmed(stored("1:Model"));
        if (!model.empty()) {
            EXPECT_EQ(Value(rows, Name(10321)), model);
        }
        const int orientation = atoi(stored("1:Orientation").c_str());
        if (orientation >= 1 && orientation <= 8) {
            EXPECT_EQ(Value(rows, Name(10300)), Name(10303 + orientation));
        }
        uint32_t n = 0, d = 0;
        if (Rational(stored("2:ExposureTime"), &n, &d)) {
            EXPECT_EQ(Value(rows, Name(10302)), ListRule(n, d, false, "Text 30078"));
            EXPECT_EQ(record.GetExifInfo(5), CString(PanelExposure(n, d).c_str()));
        }
        if (Rational(stored("2:FNumber"), &n, &d)) {
            EXPECT_EQ(Value(rows, Name(10303)), ListRule(n, d, true, ""));
            EXPECT_EQ(record.GetExifInfo(6), CString(PanelAperture(n, d).c_str()));
        }
        if (Rational(stored("2:FocalLength"), &n, &d)) {
            EXPECT_EQ(Value(rows, Name(10358)), ListRule(n, d, false, "Text 10511"));
        }
        const std::string shot = stored("2:DateTimeOriginal");
        if (!shot.empty()) {
            EXPECT_EQ(Value(rows, Name(10345)), Trimmed(shot));
        }
        // The general panel: model, date, ISO, colour space and lens.
        if (!model.empty()) {
            EXPECT_EQ(std::string(record.GetExifInfo(1)), model);
        }
        const std::string date = !shot.empty() ? shot : stored("1:ModifyDate");
        if (date.size() >= 19 && atoi(date.c_str()) > 0) {
            std::string want = date.substr(0, 19);
            want[4] = want[7] = '/';
            EXPECT_EQ(std::string(record.GetExifInfo(23)), want);
        }
        const std::string iso = stored("2:ISO");
        if (!iso.empty()) {
            EXPECT_EQ(std::string(record.GetExifInfo(16)), std::to_string(atoi(iso.c_str()) & 0xFFFF));
        }
        const std::string space = stored("2:ColorSpace");
        const bool r03 = stored("3:InteropIndex").compare(0, 3, "R03") == 0;
        if (space == "1") {
            EXPECT_EQ(Value(rows, Name(10365)), Name(20041));
        } else if (space == "65535") {
            EXPECT_EQ(Value(rows, Name(10365)), Name(10433));
            if (stored("1:ICC_Profile").empty() && stored("0:ICC_Profile").empty()) {
                EXPECT_EQ(std::string(record.GetExifInfo(13)), Name(r03 ? 20042 : 10433));
                adobe += r03;
                uncalibrated += !r03;
            }
        }
        const std::string lens = Trimmed(stored("2:LensModel"));
        if (!lens.empty()) {
            EXPECT_EQ(Value(rows, Name(10634)), lens);
            EXPECT_EQ(std::string(record.GetExifInfo(3)), lens);
            ++lenses;
        }
    }
    // The table holds dozens of makers, among them a file with a lens model
    // in its Exif and both kinds of an uncalibrated colour space.
    EXPECT_GE(files, 30);
    EXPECT_GE(lenses, 1);
    EXPECT_GE(adobe, 1);
    EXPECT_GE(uncalibrated, 1);
}

// An uncalibrated colour space (0xFFFF) is Adobe RGB on the general panel
// only with the interoperability index "R03" (the Adobe RGB option file);
// otherwise the panel says Uncalibrated, as the list does. sRGB is sRGB.
TEST(CDlgBCTInfo, ColourSpaceOfBothPanelsAgrees)
{
    corvane_test::TextNumbers numbers;  // the test checks which texts were chosen
    if (cdlg_bct_info_test::ToolsMissing())
        GTEST_SKIP() << "exiftool or ImageMagick is missing";
    struct Case {
        uint32_t space;
        const char* index;  // null: no interoperability directory
        int panel, list;
    };
    const Case kCases[] = {{0xFFFF, nullptr, 10433, 10433},
                           {0xFFFF, "R98", 10433, 10433},
                           {0xFFFF, "R03", 20042, 10433},
                           {1, "R98", 20041, 20041},
                           {1, nullptr, 20041, 20041}};
    corvane_test::TempFolder folder;
    int k = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.index != nullptr ? c.index : "none") + " " + std::to_string(c.space));
        std::vector<FixtureTag> tags = {R(kExif, 0xA001, 3, {c.space})};
        if (c.index != nullptr)
            tags.push_back(B(kInterop, 0x0001, 2, std::string(c.index) + std::string("\0", 1)));
        const std::string path = folder.Path() + "\\space" + std::to_string(k++) + ".jpg";
        ASSERT_TRUE(WriteExifJpeg(path, tags));
        CBCT_FileData record(path.c_str());
        ASSERT_TRUE(record.ReadExifData(1));
        EXPECT_EQ(std::string(record.GetExifInfo(13)), Name(c.panel));
        EXPECT_EQ(Value(ListRows(path), Name(10365)), Name(c.list));
    }
}

// In the property window's narrow pane (300 pixels) and a wider one no name or value ends
// cut in its column: the columns take the widths their texts need, the
// values fill the list to its edge, and a value longer than the pane can
// show makes the list scroll sideways to its end.
TEST(CDlgBCTInfo, NoNameOrValueIsCutInItsColumn)
{
    if (cdlg_bct_info_test::ToolsMissing())
        GTEST_SKIP() << "exiftool or ImageMagick is missing";
    corvane_test::TempFolder folder;
    const std::string lens = "TALVORN 12-60mm F2.8-4";
    const std::string longModel = "TALVORN D12 Mark II Professional Edition With A Long Name";
    ASSERT_EQ(corvane_test::RunHostCommand("cd '" + corvane_test::UnixPath(folder.Path()) +
                                           "' && convert -size 16x16 xc:gray a.jpg && cp a.jpg b.jpg && "
                                           "exiftool -q -overwrite_original -Make=TALVORN -Model='TALVORN D12' "
                                           "-LensModel='" +
                                           lens +
                                           "' -DateTimeOriginal='2023:06:01 09:14:00' "
                                           "-CreateDate='2023:06:01 09:14:00' a.jpg && "
                                           "exiftool -q -overwrite_original -Model='" +
                                           longModel + "' b.jpg"),
              0);
    HWND host = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 400, 700, nullptr, nullptr, nullptr, nullptr);
    struct Case {
        const char* file;
        int width;  // the pane's
    };
    for (const Case& c : {Case{"a.jpg", 300}, Case{"b.jpg", 300}, Case{"a.jpg", 500}}) {
        const char* file = c.file;
        SCOPED_TRACE(std::string(file) + " " + std::to_string(c.width));
        CDlgBCTInfo page(CWnd::FromHandle(host));
        ASSERT_TRUE(page.Create(295, CWnd::FromHandle(host)));
        page.MoveWindow(0, 0, c.width, 600);
        CBCT_FileData data((folder.Path() + "\\" + file).c_str());
        page.DisplayFileData(&data);
        ASSERT_GT(page.GetItemCount(), 0);
        HWND list = page.m_List.GetSafeHwnd();
        RECT client;
        GetClientRect(list, &client);
        const int names = static_cast<int>(SendMessageA(list, LVM_GETCOLUMNWIDTH, 0, 0));
        const int values = static_cast<int>(SendMessageA(list, LVM_GETCOLUMNWIDTH, 1, 0));
        bool tooLong = false;
        for (int i = 0; i < page.GetItemCount(); ++i) {
            const CString name = page.GetItemText(i, 0), value = page.GetItemText(i, 1);
            const int nameWidth = static_cast<int>(
                SendMessageA(list, LVM_GETSTRINGWIDTHA, 0, reinterpret_cast<LPARAM>(static_cast<const char*>(name))));
            const int valueWidth = static_cast<int>(
                SendMessageA(list, LVM_GETSTRINGWIDTHA, 0, reinterpret_cast<LPARAM>(static_cast<const char*>(value))));
            EXPECT_GT(names, nameWidth) << name;
            EXPECT_GT(values, valueWidth) << value;
            tooLong = tooLong || names + valueWidth + 12 > client.right;
        }
        // Nothing to scroll to when every value fits; the long model makes
        // the list scroll instead.
        if (c.width == 500) {
            EXPECT_FALSE(tooLong);
        }
        EXPECT_EQ(names + values > client.right, tooLong) << names << " + " << values << " against " << client.right;
        if (!tooLong) {
            EXPECT_EQ(names + values, client.right);
        }
        page.DestroyWindow();
    }
    DestroyWindow(host);
}
