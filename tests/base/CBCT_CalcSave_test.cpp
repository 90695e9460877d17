// Saving pictures through a temporary file and turning picture files in
// place: the target replaced only from a complete copy (a full disk, a
// failing write, a read-only or locked target leave it whole and no
// temporary file), the rotation question answered from a CBT hook, turned
// JPEGs judged by jpegtran, djpeg and exiftool, saved files by ImageMagick.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "BaseTestApp.h"
#include "EngineHost.h"
#include "CBCT_Calc.h"
#include "CBCT_EditData.h"
#include "CBCT_FileData.h"
#include "DialogsRes.h"
#include "OvkEExport.h"
#include "OvkEImageOutput.h"
#include "OvkEImageServer.h"
#include "OvkETalvornEditFile.h"
#include "OvkETalvornParams.h"
#include "OvkYTccb.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"

namespace {
namespace cbct_calc_save_test {

using corvane_test::DialogAnswerer;
using corvane_test::TempFolder;

// The tests that judge files with these programs skip themselves when one of them is missing, so a
// machine without them reports a skip and not a failure.
bool Tools()
{
    for (const char* t : {"convert", "identify", "djpeg", "jpegtran", "exiftool"})
        if (!corvane_test::HostToolAvailable(t))
            return false;
    return true;
}

// Runs a shell script inside the folder and returns what it prints. The braces make the cd and the
// redirection apply to the whole script, so file names in it can be relative. The exit status is
// handed out only when a caller asks for it.
std::string Tool(const TempFolder& folder, const std::string& script, int* status = nullptr)
{
    std::string out;
    // Warnings of the tools go to standard error, which is not compared.
    const int s = corvane_test::RunHostCommand(
        "cd '" + corvane_test::UnixPath(folder.Path()) + "' && { " + script + " ; } 2>/dev/null", &out);
    if (status != nullptr)
        *status = s;
    // Line breaks at the end go, so results compare with plain strings such as "64 48". Spaces
    // stay, because one test prints a space after each file.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// Names in the folder that start with the temporary prefix.
std::vector<std::string> TempFiles(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA entry;
    // The dollar signs are ordinary characters to Windows; only the star is a wildcard. With no
    // match the call gives INVALID_HANDLE_VALUE, which means an empty list here and must not reach
    // FindClose.
    HANDLE find = FindFirstFileA((folder + "\\$$$*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    // FindFirstFileA has already filled the entry with the first match, so the name is taken
    // before the next one is asked for.
    do
        names.push_back(entry.cFileName);
    while (FindNextFileA(find, &entry));
    FindClose(find);
    return names;
}

std::vector<uint8_t> Bytes(const std::string& path)
{
    std::vector<uint8_t> b;
    corvane_test::ReadWholeFile(path, &b);
    return b;
}

// Prepares the application object and an engine host for the saving tests. The application object
// is shared between tests, so the two settings changed here are set before each test and put back
// after it, or one test's full disk would reach the next.
class SaveFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The full-disk test puts 0 here; -1 is the value under which the other tests save.
        TestApp().freeSpace = -1;
        // With 1 the turning tests get their pictures really turned; the Exif test sets 0 to have
        // the orientation tag rewritten instead.
        TestApp().GetOptionData().m_nExifRotate = 1;
        ASSERT_TRUE(m_host.Ready());
    }
    void TearDown() override
    {
        TestApp().freeSpace = -1;
        TestApp().GetOptionData().m_nExifRotate = 0;
    }
    // An engine image of w x h with a horizontal ramp; the caller owns it.
    OvkEImageServerTccb* Picture(int w, int h)
    {
        // The buffer has four bytes a pixel, matching the rows built below and the offsets that
        // RedAt reads.
        OvkZTccb* buffer = CBCT_Calc::CreateWhiteTccb(4);
        if (buffer == nullptr)
            return nullptr;
        std::vector<uint8_t> row(static_cast<size_t>(w) * 4);
        for (int x = 0; x < w; ++x) {
            // Red runs from 0 to 255 over the width: for w = 40, x = 0 gives 0, x = 20 gives 130
            // and x = 39 gives 255. A width of 1 divides by 1 and not by 0.
            row[x * 4] = static_cast<uint8_t>(x * 255 / (w > 1 ? w - 1 : 1));
            row[x * 4 + 1] = 128;
            // Blue runs against red, so it is 125 where red is 130.
            row[x * 4 + 2] = static_cast<uint8_t>(255 - row[x * 4]);
            row[x * 4 + 3] = 255;
        }
        std::vector<uint8_t> all;
        for (int y = 0; y < h; ++y)
            all.insert(all.end(), row.begin(), row.end());
        OvkZArraySize size;
        size.width = w;
        size.height = h;
        if (buffer->WriteRect(OvkZRect(0, 0, w, h), OvkZRect(0, 0, w, h), all.data(), size) != kOvkOk)
            return nullptr;
        OvkEImageServerTccb* image = new OvkEImageServerTccb;
        const bool ok = image->SetBuffer(buffer, nullptr, nullptr, nullptr) == kOvkOk;
        // The creator's hold on the buffer is given up whether or not SetBuffer worked. The
        // returned image is used after this, so it must not depend on this pointer.
        CBCT_Calc::DeleteTccb(buffer);
        if (!ok) {
            delete image;
            return nullptr;
        }
        return image;
    }

    // As a member it outlives the images made in a test body, which are destroyed before the
    // fixture is.
    EngineHost m_host;
};

TEST_F(SaveFixture, SavedFormatsAreWhatImageMagickSees)
{
    if (!Tools())
        GTEST_SKIP() << "ImageMagick, libjpeg's tools or exiftool are missing";
    TempFolder folder;
    std::unique_ptr<OvkEImageServerTccb> image(Picture(40, 30));
    ASSERT_TRUE(image);
    // Pairs a format number with the name ImageMagick prints for it. Number and extension agree in
    // each case, so this test does not tell which of them decides.
    struct Case {
        DWORD format;
        const char* name;
        const char* kind;
    } cases[] = {{1, "a.jpg", "JPEG"}, {3, "b.tif", "TIFF"}, {6, "c.bmp", "BMP3"}};
    // Answers message boxes with OK while it lives and collects their texts, so an unexpected box
    // becomes a failed comparison and does not stop the run.
    DialogAnswerer answer(IDOK);
    for (const Case& c : cases) {
        EXPECT_EQ(CBCT_Calc::Write(folder.File(c.name).c_str(), image.get(), 0, c.format, 0), 1) << c.name;
        // The first image of the file (a TIFF carries its thumbnail as a
        // second, reduced-size directory).
        EXPECT_EQ(Tool(folder, std::string("identify -format '%m %w %h' ") + c.name + "'[0]'"),
                  std::string(c.kind) + " 40 30")
            << c.name;
    }
    EXPECT_TRUE(answer.Texts().empty());
    // Format numbers outside 1 .. 6 write nothing.
    EXPECT_EQ(CBCT_Calc::Write(folder.File("d.jpg").c_str(), image.get(), 0, 7, 0), 0);
    EXPECT_EQ(CBCT_Calc::Write(folder.File("d.jpg").c_str(), image.get(), 0, 0, 0), 0);
    EXPECT_FALSE(corvane_test::PathExists(folder.File("d.jpg")));
    EXPECT_TRUE(TempFiles(folder.Path()).empty());
}

TEST_F(SaveFixture, FullDiskShowsOnlyItsMessageAndLeavesTheTargetAndNoTemporaryFile)
{
    TempFolder folder;
    std::unique_ptr<OvkEImageServerTccb> image(Picture(16, 8));
    ASSERT_TRUE(image);
    const std::string target = folder.File("a.bmp");
    // Three bytes that are no picture: any write to the target, even a partial one, changes them.
    ASSERT_TRUE(corvane_test::WriteWholeFile(target, std::vector<uint8_t>{'o', 'l', 'd'}));
    const std::string tempFolder = std::string(TestApp().GetTempFolderPath());
    // The last character of the path is its separator, cut because TempFiles adds a backslash
    // itself. The temporary folder is shared with other programs, so the number of files before
    // and after is compared instead of expecting none.
    const size_t before = TempFiles(tempFolder.substr(0, tempFolder.size() - 1)).size();
    TestApp().freeSpace = 0;
    DialogAnswerer answer(IDOK);
    EXPECT_FALSE(g_fnSaveFile(target.c_str(), image.get(), kOvkEWriteByExtension, 0, 0, 75));
    // Exactly one box: the full-disk text 40033 must not be followed by the general failure text
    // 40011.
    ASSERT_EQ(answer.Texts().size(), 1u);
    EXPECT_EQ(answer.Texts()[0], std::string(CBCT_ApplicationApp::LoadStringData(40033)));
    EXPECT_EQ(Bytes(target), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_TRUE(TempFiles(folder.Path()).empty());
    EXPECT_EQ(TempFiles(tempFolder.substr(0, tempFolder.size() - 1)).size(), before);
}

TEST_F(SaveFixture, FailingWriteShowsItsMessage)
{
    TempFolder folder;
    OvkEImageServerTccb empty;  // no picture: the writer fails
    const std::string target = folder.File("a.jpg");
    DialogAnswerer answer(IDOK);
    // The target does not exist beforehand, so the later check also shows that a failed write does
    // not leave an empty or partial file under that name.
    EXPECT_FALSE(g_fnSaveFile(target.c_str(), &empty, kOvkEWriteJpeg, 0, 1, 90));
    ASSERT_EQ(answer.Texts().size(), 1u);
    EXPECT_EQ(answer.Texts()[0], std::string(CBCT_ApplicationApp::LoadStringData(40011)));
    EXPECT_FALSE(corvane_test::PathExists(target));
    // The edit-file twin also reports a failed replacement.
    OvkETalvornDevelopParameter develop;
    const std::string locked = folder.File("b.tef");
    ASSERT_TRUE(corvane_test::WriteWholeFile(locked, std::vector<uint8_t>{1, 2, 3}));
    // Share mode 0 refuses other opens of the file, even for reading or deleting, so the finished
    // copy cannot take its place.
    HANDLE hold = CreateFileA(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(hold, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(g_fnSaveEditFile(locked.c_str(), &develop, nullptr, nullptr, "", nullptr, nullptr));
    // Must come before the bytes are compared, since the open handle would keep this test from
    // reading the file too.
    CloseHandle(hold);
    // The answerer keeps collecting over the whole test, so the edit file's message is the second
    // text.
    ASSERT_EQ(answer.Texts().size(), 2u);
    EXPECT_EQ(answer.Texts()[1], std::string(CBCT_ApplicationApp::LoadStringData(40011)));
    EXPECT_EQ(Bytes(locked), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_TRUE(TempFiles(folder.Path()).empty());
}

// Two ways to make the replacement fail after the picture itself could be written: the read-only
// attribute and a handle that shares nothing. In both, the old bytes must remain and the temporary
// copy must go.
TEST_F(SaveFixture, ReadOnlyAndLockedTargetsStayWhole)
{
    TempFolder folder;
    std::unique_ptr<OvkEImageServerTccb> image(Picture(16, 8));
    ASSERT_TRUE(image);
    const std::string readOnly = folder.File("r.bmp");
    const std::string locked = folder.File("l.bmp");
    const std::vector<uint8_t> old = {'o', 'l', 'd', '!'};
    ASSERT_TRUE(corvane_test::WriteWholeFile(readOnly, old));
    ASSERT_TRUE(corvane_test::WriteWholeFile(locked, old));
    ASSERT_TRUE(SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    DialogAnswerer answer(IDOK);
    EXPECT_FALSE(g_fnSaveFile(readOnly.c_str(), image.get(), kOvkEWriteByExtension, 0, 0, 75));
    HANDLE hold = CreateFileA(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(hold, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(g_fnSaveFile(locked.c_str(), image.get(), kOvkEWriteByExtension, 0, 0, 75));
    CloseHandle(hold);
    // Windows refuses to delete a read-only file, so the attribute is cleared before the folder
    // goes out of scope.
    SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(Bytes(readOnly), old);
    EXPECT_EQ(Bytes(locked), old);
    EXPECT_TRUE(answer.Texts().empty());  // a failed replacement shows nothing
    EXPECT_TRUE(TempFiles(folder.Path()).empty());
    // Once free, the same target is replaced.
    EXPECT_TRUE(g_fnSaveFile(locked.c_str(), image.get(), kOvkEWriteByExtension, 0, 0, 75));
    // The headers of a BMP alone are longer than the four old bytes, so a larger file means that
    // the new picture arrived.
    EXPECT_GT(Bytes(locked).size(), old.size());
}

TEST_F(SaveFixture, EditParameterFilesByExtension)
{
    TempFolder folder;
    OvkETalvornDevelopParameter develop;
    const std::string jpg = folder.File("a.jpg");
    ASSERT_TRUE(corvane_test::WriteWholeFile(jpg, std::vector<uint8_t>{1}));
    (void)develop.SetContrast(1, 2);
    OvkETalvornDevelopParameter before = develop;
    // -1 says that the extension is not that of an edit file, which differs from the 0 for an edit
    // file that cannot be found. The contrast set above must survive both.
    EXPECT_EQ(CBCT_Calc::Load_TEF_TSF(jpg.c_str(), nullptr, &develop, nullptr, nullptr), -1);
    int mode = 0, value = 0;
    (void)develop.GetContrast(&mode, &value);
    EXPECT_EQ(value, 2);
    // A missing edit file reads nothing and still answers 0.
    EXPECT_EQ(CBCT_Calc::Load_TEF_TSF(folder.File("none.TEF").c_str(), nullptr, &develop, nullptr, nullptr), 0);
    (void)develop.GetContrast(&mode, &value);
    EXPECT_EQ(value, 2);
    static_cast<void>(before);
    // Save_TEF_TSF: another extension answers false without a message; a
    // ".tef" without a record or picture shows text 40086.
    DialogAnswerer answer(IDOK);
    // The file a.jpg exists, so its extension is the reason for the refusal and not a missing
    // file.
    EXPECT_FALSE(CBCT_Calc::Save_TEF_TSF(jpg.c_str(), nullptr, nullptr, nullptr));
    EXPECT_TRUE(answer.Texts().empty());
    EXPECT_FALSE(CBCT_Calc::Save_TEF_TSF(folder.File("b.tef").c_str(), nullptr, nullptr, nullptr));
    ASSERT_EQ(answer.Texts().size(), 1u);
    EXPECT_EQ(answer.Texts()[0], std::string(CBCT_ApplicationApp::LoadStringData(40086)));
}

// ---------------------------------------------------------------------------
// Turning files

class RotateFixture : public SaveFixture {
protected:
    // With 2x2 sampling a JPEG is built of units of 16 x 16 pixels, and only whole units can be
    // moved without loss. 64 x 48 and 1024 x 768 consist of whole units; 1023 x 768 does not.
    // Switching interlacing off keeps the file baseline, not progressive.
    bool MakeJpeg(const std::string& name, int w, int h)
    {
        int status = -1;
        Tool(m_folder,
             "convert -size " + std::to_string(w) + "x" + std::to_string(h) +
                 " gradient:red-blue -quality 90 -sampling-factor 2x2 -interlace none '" + name + "'",
             &status);
        return status == 0;
    }
    std::string Path(const std::string& name) const { return m_folder.File(name); }
    // Turns the files in one call and returns its results in the order of the names. 1 means that
    // the picture was turned; 0 covers refused, skipped and failed files, and also a file whose
    // orientation tag alone was rewritten.
    std::vector<int> Turn(const std::vector<std::string>& names, int angle)
    {
        CStringArray files;
        for (const std::string& n : names)
            files.Add(Path(n).c_str());
        CArray<int, int> results;
        CBCT_Calc::RotateFile(&files, angle, &results, nullptr);
        std::vector<int> out;
        for (INT_PTR i = 0; i < results.GetSize(); ++i)
            out.push_back(results[i]);
        return out;
    }

    TempFolder m_folder;
};

TEST_F(RotateFixture, APngInTheListTurnsNothing)
{
    if (!Tools())
        GTEST_SKIP() << "ImageMagick, libjpeg's tools or exiftool are missing";
    ASSERT_TRUE(MakeJpeg("a.jpg", 64, 48));
    Tool(m_folder, "convert -size 8x8 xc:red b.png");
    const std::vector<uint8_t> before = Bytes(Path("a.jpg"));
    DialogAnswerer answer(IDOK);
    // The list is judged before work starts: the JPEG could be turned by itself, yet it stays as
    // it was because the PNG beside it cannot.
    EXPECT_EQ(Turn({"a.jpg", "b.png"}, 90), (std::vector<int>{0, 0}));
    ASSERT_EQ(answer.Texts().size(), 1u);
    EXPECT_EQ(answer.Texts()[0], std::string(CBCT_ApplicationApp::LoadStringData(40053)));
    EXPECT_EQ(Bytes(Path("a.jpg")), before);
}

TEST_F(RotateFixture, ExifRotateRewritesTheOrientationOnly)
{
    if (!Tools())
        GTEST_SKIP() << "ImageMagick, libjpeg's tools or exiftool are missing";
    ASSERT_TRUE(MakeJpeg("a.jpg", 64, 48));
    // Gives the file an orientation tag to rewrite, with 1 for upright.
    Tool(m_folder, "exiftool -q -overwrite_original -n -Orientation=1 a.jpg");
    TestApp().GetOptionData().m_nExifRotate = 0;
    DialogAnswerer answer(IDOK);
    // The answer is 0 although the file changes, since the pixels are not turned.
    EXPECT_EQ(Turn({"a.jpg"}, 90), (std::vector<int>{0}));
    // Orientation 6 asks a viewer to turn the picture 90 degrees clockwise, so tag 1 and a turn by
    // 90 give 6 while the stored size below stays 64 x 48.
    EXPECT_EQ(Tool(m_folder, "exiftool -s3 -n -Orientation a.jpg"), "6");
    EXPECT_EQ(Tool(m_folder, "identify -format '%w %h' a.jpg"), "64 48");
    EXPECT_TRUE(answer.Texts().empty());
    EXPECT_TRUE(TempFiles(m_folder.Path()).empty());
}

TEST_F(RotateFixture, AlignedBaselineJpegTurnsLosslesslyWithoutAQuestion)
{
    if (!Tools())
        GTEST_SKIP() << "ImageMagick, libjpeg's tools or exiftool are missing";
    ASSERT_TRUE(MakeJpeg("a.jpg", 1024, 768));
    // The reference has to be made first, because the turn overwrites a.jpg.
    Tool(m_folder, "jpegtran -rotate 90 a.jpg > ref.jpg");
    DialogAnswerer answer(IDOK);
    EXPECT_EQ(Turn({"a.jpg"}, 90), (std::vector<int>{1}));
    EXPECT_TRUE(answer.Captions().empty());
    int status = -1;
    // Compares decoded pixels and not the files, which may differ in headers or coding tables. The
    // status is 0 only if both files decode and the results are equal byte for byte.
    Tool(m_folder, "djpeg -pnm a.jpg > a.pnm && djpeg -pnm ref.jpg > r.pnm && cmp -s a.pnm r.pnm", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Tool(m_folder, "identify -format '%w %h' a.jpg"), "768 1024");
    EXPECT_TRUE(TempFiles(m_folder.Path()).empty());
}

TEST_F(RotateFixture, UnalignedBaselineJpegsAskTheQuestion)
{
    if (!Tools())
        GTEST_SKIP() << "ImageMagick, libjpeg's tools or exiftool are missing";
    // The width 1023 is 63 units of 16 and a rest of 15, which is enough to bring up the question.
    // A width of 6 is less than one unit, so trimming would leave nothing and that choice is
    // expected to be disabled.
    struct Case {
        int w, h;
        int choice;  // the radio clicked before OK
        bool firstOffered;
        int result;
        const char* size;  // after the turn; null: as jpegtran -trim turns it
    } cases[] = {
        {1023, 768, IDC_RD_ROTATE_TRIM, true, 1, nullptr},
        {1023, 768, IDC_RD_ROTATE_RECODE, true, 1, "768 1023"},  // re-encoded whole
        {1023, 768, IDC_RD_ROTATE_CANCEL, true, 0, "1023 768"},  // nothing turned
        {6, 768, IDC_RD_ROTATE_RECODE, false, 1, "768 6"},
    };
    for (const Case& c : cases) {
        // Made anew for each case, as the case before may have turned it in place.
        ASSERT_TRUE(MakeJpeg("a.jpg", c.w, c.h));
        // Worked out before the turn, since jpegtran has to start from the unturned file.
        const std::string expected =
            c.size != nullptr
                ? std::string(c.size)
                : Tool(m_folder, "jpegtran -rotate 90 -trim a.jpg > ref.jpg && identify -format '%w %h' ref.jpg");
        // Starts as true, so in the case that expects a disabled choice a callback that never ran
        // would be noticed.
        bool firstEnabled = true;
        // The answerer's own command (id 0) does nothing; the choice is
        // clicked and OK pressed once the dialog runs its loop.
        DialogAnswerer answer(0, [&](HWND dialog) {
            // The window handle is captured by value because the hook's parameter is gone when the
            // delayed call runs. The locals captured by reference still exist then, as Turn does
            // not return before the dialog closes.
            corvane_test::RunLater(30, [&, dialog] {
                firstEnabled = IsWindowEnabled(GetDlgItem(dialog, IDC_RD_ROTATE_TRIM)) != FALSE;
                SendDlgItemMessageA(dialog, c.choice, BM_CLICK, 0, 0);
                // Posted and not sent, so this callback returns before the dialog handles OK and
                // ends.
                PostMessageA(dialog, WM_COMMAND, IDOK, 0);
            });
        });
        EXPECT_EQ(Turn({"a.jpg"}, 90), (std::vector<int>{c.result})) << c.w << " " << c.choice;
        // One caption means that the question came once and no message box followed it.
        EXPECT_EQ(answer.Captions().size(), 1u);
        EXPECT_EQ(firstEnabled, c.firstOffered) << c.w;
        EXPECT_EQ(Tool(m_folder, "identify -format '%w %h' a.jpg"), expected) << c.w << " " << c.choice;
    }
    EXPECT_TRUE(TempFiles(m_folder.Path()).empty());
}

TEST_F(RotateFixture, ReadOnlyFileIsToldAndSkippedWhileTheOthersTurn)
{
    if (!Tools())
        GTEST_SKIP() << "ImageMagick, libjpeg's tools or exiftool are missing";
    ASSERT_TRUE(MakeJpeg("a.jpg", 64, 48));
    ASSERT_TRUE(MakeJpeg("b.jpg", 64, 48));
    ASSERT_TRUE(MakeJpeg("c.jpg", 64, 48));
    ASSERT_TRUE(SetFileAttributesA(Path("b.jpg").c_str(), FILE_ATTRIBUTE_READONLY));
    const std::vector<uint8_t> before = Bytes(Path("b.jpg"));
    DialogAnswerer answer(IDOK);
    // Unlike an unsupported format, a read-only file does not stop the list: it keeps its place in
    // the results with 0, and the file after it is still turned.
    EXPECT_EQ(Turn({"a.jpg", "b.jpg", "c.jpg"}, 270), (std::vector<int>{1, 0, 1}));
    SetFileAttributesA(Path("b.jpg").c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_EQ(answer.Texts().size(), 1u);
    EXPECT_EQ(answer.Texts()[0], std::string(CBCT_ApplicationApp::LoadStringData(40038)));
    EXPECT_EQ(Bytes(Path("b.jpg")), before);
    // The format ends in a space and is printed once for each file, giving "48 64 " twice. Both
    // files went from 64 x 48 to 48 x 64.
    EXPECT_EQ(Tool(m_folder, "identify -format '%w %h ' a.jpg c.jpg"), "48 64 48 64 ");
}

TEST_F(RotateFixture, LockedFileKeepsItsPicturesAndAnswersZero)
{
    if (!Tools())
        GTEST_SKIP() << "ImageMagick, libjpeg's tools or exiftool are missing";
    ASSERT_TRUE(MakeJpeg("a.jpg", 64, 48));
    const std::vector<uint8_t> before = Bytes(Path("a.jpg"));
    // Sharing for reading lets the turn read the picture, but writing, deleting or replacing the
    // file is refused while the handle is open. The failure therefore comes late, when a temporary
    // copy could already exist.
    HANDLE hold = CreateFileA(Path("a.jpg").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(hold, INVALID_HANDLE_VALUE);
    DialogAnswerer answer(IDOK);
    EXPECT_EQ(Turn({"a.jpg"}, 90), (std::vector<int>{0}));
    CloseHandle(hold);
    EXPECT_EQ(Bytes(Path("a.jpg")), before);
    EXPECT_TRUE(TempFiles(m_folder.Path()).empty());
}

TEST_F(RotateFixture, TiffGoesThroughTheEnginesTestUnderBothExtensions)
{
    if (!Tools())
        GTEST_SKIP() << "ImageMagick, libjpeg's tools or exiftool are missing";
    // The files a.tif and b.tiff have the same bytes, so a different answer for them could only
    // come from the extension. The third differs in its compression.
    Tool(m_folder, "convert -size 20x10 gradient:red-blue -compress none a.tif && cp a.tif b.tiff && "
                   "convert -size 20x10 gradient:red-blue -compress lzw c.tiff");
    EXPECT_EQ(CBCT_Calc::IsRotateEnabledFile(Path("a.tif").c_str()), 1);
    EXPECT_EQ(CBCT_Calc::IsRotateEnabledFile(Path("b.tiff").c_str()), 1);
    EXPECT_EQ(CBCT_Calc::IsRotateEnabledFile(Path("c.tiff").c_str()), 0);  // LZW: the engine refuses it
    DialogAnswerer answer(IDOK);
    EXPECT_EQ(Turn({"b.tiff"}, 90), (std::vector<int>{1}));
    // The index takes the first image of the file, as a saved TIFF can hold a thumbnail after it.
    EXPECT_EQ(Tool(m_folder, "identify -format '%w %h' 'b.tiff[0]'"), "10 20");
    // The uncompressed a.tif could be turned alone, but the LZW file refuses the whole list with
    // the same text as a PNG does.
    EXPECT_EQ(Turn({"a.tif", "c.tiff"}, 90), (std::vector<int>{0, 0}));
    ASSERT_EQ(answer.Texts().size(), 1u);
    EXPECT_EQ(answer.Texts()[0], std::string(CBCT_ApplicationApp::LoadStringData(40053)));
    EXPECT_EQ(Tool(m_folder, "identify -format '%w %h' a.tif"), "20 10");
}

TEST_F(RotateFixture, OtherAnglesTurnNothing)
{
    if (!Tools())
        GTEST_SKIP() << "ImageMagick, libjpeg's tools or exiftool are missing";
    ASSERT_TRUE(MakeJpeg("a.jpg", 64, 48));
    const std::vector<uint8_t> before = Bytes(Path("a.jpg"));
    // No answerer is set up here: the call is expected to give 0 without opening a dialog, which
    // would otherwise wait for an answer.
    EXPECT_EQ(Turn({"a.jpg"}, 45), (std::vector<int>{0}));
    EXPECT_EQ(Bytes(Path("a.jpg")), before);
}

}  // namespace cbct_calc_save_test
}  // namespace

namespace {
namespace cbct_calc_save_test {

// The trimming of the upright picture is stored in the coordinates of the
// unturned one, by the record's orientation and the turn's kind.
TEST_F(SaveFixture, EditFileStoresTheTrimmingOfTheUnturnedPicture)
{
    TempFolder folder;
    // Orientation 3 is a half turn: left 400 - 110 = 290, top 300 - 70 = 230, right 400 - 10 =
    // 390, bottom 300 - 20 = 280. The kind matters as well: orientation 6 with angle 90 gives
    // (230, 10, 280, 110) for kind 1 but (20, 290, 70, 390) for kind 0. The mirrored orientation 5
    // gives an empty rectangle.
    struct Case {
        int orientation, angle, kind;
        OvkZRect expected;
    } cases[] = {
        // W 400, H 300 (exchanged for 90 and 270); trim (10, 20, 110, 70).
        {1, 0, 0, OvkZRect(10, 20, 110, 70)},
        {3, 0, 0, OvkZRect(290, 230, 390, 280)},
        {6, 90, 1, OvkZRect(300 - 70, 10, 300 - 20, 110)},
        {6, 90, 0, OvkZRect(20, 400 - 110, 70, 400 - 10)},
        {8, 270, 2, OvkZRect(20, 400 - 110, 70, 400 - 10)},
        {8, 0, 0, OvkZRect(400 - 70, 10, 400 - 20, 110)},
        {5, 0, 0, OvkZRect(0, 0, 0, 0)},
    };
    DialogAnswerer answer(IDOK);
    for (const Case& c : cases) {
        // src.jpg is never created; the orientation and size that the conversion needs are put
        // into the record by hand below.
        CBCT_FileData record(folder.File("src.jpg").c_str());
        record.m_nOrientation = c.orientation;
        record.m_nWidth = 400;
        record.m_nHeight = 300;
        CBCT_EditData edit;
        (void)edit.m_Filter.SetTrimming(1, OvkZRect(10, 20, 110, 70));
        (void)edit.m_Filter.SetRotation(1, c.angle, c.kind);
        // The name is the same for each case, so from the second case on the save also replaces an
        // existing file. This kind is saved with a null picture.
        const std::string path = folder.File("e.trf");
        ASSERT_TRUE(CBCT_Calc::Save_TEF_TSF(path.c_str(), &record, nullptr, &edit)) << c.orientation;
        OvkETalvornFilterParameter stored;
        ASSERT_EQ(OvkETalvornEditFile::ReadFilter(path.c_str(), &stored), kOvkOk);
        unsigned char on = 0;
        OvkZRect r;
        (void)stored.GetTrimming(&on, &r);
        EXPECT_EQ(r.left, c.expected.left) << c.orientation << " " << c.kind;
        EXPECT_EQ(r.top, c.expected.top) << c.orientation << " " << c.kind;
        EXPECT_EQ(r.right, c.expected.right) << c.orientation << " " << c.kind;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.orientation << " " << c.kind;
        // The edit data's own trimming is left alone.
        (void)edit.m_Filter.GetTrimming(&on, &r);
        // A conversion written back into the edit data would show here: for orientation 3 the left
        // edge would read 290. Saving twice would then convert twice.
        EXPECT_EQ(r.left, 10);
    }
    EXPECT_TRUE(answer.Texts().empty());
    EXPECT_TRUE(TempFiles(folder.Path()).empty());
}

}  // namespace cbct_calc_save_test
}  // namespace

namespace {
namespace cbct_calc_save_test {

// Red of the pixel at (x, y) of a 4-byte buffer.
int RedAt(OvkZTccb* buffer, int x, int y)
{
    // Reads one pixel, the right and bottom edges being exclusive, and takes byte 0, where Picture
    // puts red. A failed read gives -1, which no pixel can have, so callers can tell it from
    // black.
    uint8_t pixel[4] = {};
    if (buffer->ReadRect(OvkZRect(x, y, x + 1, y + 1), OvkZRect(0, 0, 1, 1), pixel, OvkZArraySize{1, 1}) != kOvkOk)
        return -1;
    return pixel[0];
}

// A ".tef" stores its preview and thumbnail upright: the stored picture
// (a ramp growing to the right) turned by the record's orientation.
TEST_F(SaveFixture, EditFilePicturesAreStoredUpright)
{
    TempFolder folder;
    std::unique_ptr<OvkEImageServerTccb> image(Picture(40, 20));
    ASSERT_NE(image, nullptr);
    // The 40 x 20 picture lies on its side for orientations 6 and 8, so its upright form is 20
    // wide and 40 high in shape. Orientation 3 keeps the shape and only reverses the ramp.
    struct Case {
        int orientation;
        bool tall;       // the upright picture is higher than wide
        bool downwards;  // the ramp runs down the picture, not across it
        bool growing;    // red grows along the ramp's direction
    } cases[] = {
        {1, false, false, true},
        {3, false, false, false},
        {6, true, true, true},   // turned clockwise: the left column comes on top
        {8, true, true, false},  // turned counter-clockwise
    };
    DialogAnswerer answer(IDOK);
    for (const Case& c : cases) {
        CBCT_FileData record(folder.File("src.jpg").c_str());
        record.m_nOrientation = c.orientation;
        record.m_nWidth = 40;
        record.m_nHeight = 20;
        CBCT_EditData edit;
        const std::string path = folder.File("e.tef");
        ASSERT_TRUE(CBCT_Calc::Save_TEF_TSF(path.c_str(), &record, image.get(), &edit)) << c.orientation;
        // The first pass reads the preview, the second the thumbnail; both must satisfy the same
        // checks.
        for (int which = 0; which < 2; ++which) {
            OvkZTccb* stored = CBCT_Calc::CreateWhiteTccb(4);
            ASSERT_NE(stored, nullptr);
            const OvkZResult read = which == 0 ? OvkETalvornEditFile::ReadPreview(path.c_str(), stored)
                                               : OvkETalvornEditFile::ReadThumbnail(path.c_str(), stored);
            ASSERT_EQ(read, kOvkOk) << c.orientation << " " << which;
            const OvkZRect r = stored->GetRect();
            const int w = r.right - r.left, h = r.bottom - r.top;
            EXPECT_EQ(h > w, c.tall) << c.orientation << " " << which;
            // The stored size may differ from 40 x 20, so the proportion of 2 to 1 is checked and
            // not the pixels.
            EXPECT_EQ(std::max(w, h), 2 * std::min(w, h)) << c.orientation << " " << which;
            // Red at the ramp's first and last pixel (JPEG-stored: compare with a margin).
            const int first = RedAt(stored, 1, 1);
            // The samples lie one pixel inside the edges. At the size of 40, red is 6 at pixel 1
            // and 248 at pixel 38, a difference of 242, which leaves ample room above the 150
            // asked for below.
            const int last = c.downwards ? RedAt(stored, 1, h - 2) : RedAt(stored, w - 2, 1);
            // Needed before the comparisons: a failed read gives -1, which would make one of them
            // easier to pass.
            ASSERT_GE(first, 0);
            ASSERT_GE(last, 0);
            if (c.growing)
                EXPECT_GT(last, first + 150) << c.orientation << " " << which;
            else
                EXPECT_LT(last + 150, first) << c.orientation << " " << which;
            // Across the ramp the red stays.
            const int across = c.downwards ? RedAt(stored, w - 2, 1) : RedAt(stored, 1, h - 2);
            EXPECT_NEAR(across, first, 40) << c.orientation << " " << which;
            CBCT_Calc::DeleteTccb(stored);
        }
    }
    EXPECT_TRUE(answer.Texts().empty());
}

}  // namespace cbct_calc_save_test
}  // namespace
