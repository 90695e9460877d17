/*
 * Puts bitmap files into a picture control, paints it and checks the result by reading pixels back
 * from the screen. The fixture owns a black popup window and a temporary folder; each case writes
 * a file there, loads it into a control on that window and compares single pixels or counts of a
 * colour. The texts drawn over the picture come from the shared application object, so its strings
 * and edition have to be set before a control paints. The last case runs a real modal dialog
 * instead, which photographs and closes itself while the test waits.
 */
#include "CBCT_BitmapStatic.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "AppRes.h"
#include "BaseTestApp.h"
#include "BmpFiles.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"

using corvane_test::CaptureWindow;
using corvane_test::PumpUntil;
using corvane_test::TempFolder;
using corvane_test::WindowPicture;

namespace {
namespace cbct_bitmap_static_test {

const COLORREF kGreen = 0x00A000;  // as 0xRRGGBB
const COLORREF kRed = 0xC00000;

// An 8-bit BMP with a 4-colour palette.
std::vector<uint8_t> MakePaletteBmp(int width, int height)
{
    // BMP rows are padded to a multiple of 4 bytes: a width of 9 gives (9 + 3) / 4 * 4 = 12.
    int stride = (width + 3) / 4 * 4;
    // The two headers take 14 + 40 = 54 bytes and the palette 4 entries of 4 bytes, so the pixels
    // start at byte 70.
    size_t offBits = 54 + 4 * 4;
    std::vector<uint8_t> file(offBits + static_cast<size_t>(stride) * height, 0);
    file[0] = 'B';
    file[1] = 'M';
    Put(file, 2, static_cast<unsigned>(file.size()), 4);
    Put(file, 10, static_cast<unsigned>(offBits), 4);
    Put(file, 14, 40, 4);
    Put(file, 18, static_cast<unsigned>(width), 4);
    Put(file, 22, static_cast<unsigned>(height), 4);
    Put(file, 26, 1, 2);
    Put(file, 28, 8, 2);
    Put(file, 46, 4, 4);
    // Four greys in even steps: 0x000000, 0x3F3F3F, 0x7E7E7E and 0xBDBDBD.
    for (int i = 0; i < 4; ++i)
        Put(file, 54 + 4 * i, 0x3F3F3Fu * static_cast<unsigned>(i), 4);
    // The remainder by 4 keeps each pixel index inside the 4-entry palette; the row padding gets
    // such values too.
    for (size_t i = offBits; i < file.size(); ++i)
        file[i] = static_cast<uint8_t>(i % 4);
    return file;
}

// Right and bottom are exclusive, and the area is clipped to the picture, so a capture that is too
// small lowers the count instead of being read beyond its edge.
int CountColour(const WindowPicture& p, int left, int top, int right, int bottom, unsigned colour)
{
    int n = 0;
    for (int y = top; y < bottom && y < p.height; ++y)
        for (int x = left; x < right && x < p.width; ++x)
            n += p.At(x, y) == colour;
    return n;
}

class BitmapStaticWindow : public ::testing::Test {
protected:
    // The application object outlives each test, so its texts and edition are set anew here; one
    // of the cases below leaves the edition at 0.
    void SetUp() override
    {
        TestApp().m_strVersion = "Version 1.2.3";
        TestApp().m_strUserName1 = "First user line";
        TestApp().m_strUserName2 = "Second user line";
        TestApp().edition = 2;
        // A black background: the white texts stand out where no picture is.
        const char* black = AfxRegisterWndClass(0, nullptr, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        ASSERT_TRUE(
            parent.CreateEx(0, black, "bitmap static", WS_POPUP | WS_VISIBLE, 20, 20, 660, 360, nullptr, nullptr));
    }
    void TearDown() override { parent.DestroyWindow(); }
    // A control of the given size at (10, 10) showing the file; answers its picture.
    WindowPicture Show(CBCT_BitmapStatic& control, int width, int height, const std::string& file, int* loaded)
    {
        control.Create("", SS_LEFT | WS_VISIBLE, CRect(10, 10, 10 + width, 10 + height), &parent, 2556);
        *loaded = control.LoadBitmapFile(file.c_str());
        return Repaint(control);
    }
    // Paints the parent's background and the control again.
    WindowPicture Repaint(CWnd& control)
    {
        // Erasing the parent as well removes what an earlier paint left, so a dropped picture
        // cannot be counted from stale pixels. The condition of the wait below is never true,
        // which leaves it to its time limit.
        parent.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        PumpUntil([] { return false; }, 30);
        return CaptureWindow(control.m_hWnd);
    }
    CWnd parent;
    TempFolder dir;
};

}  // namespace cbct_bitmap_static_test
using cbct_bitmap_static_test::BitmapStaticWindow;
}  // namespace

TEST_F(BitmapStaticWindow, ALargerPictureCoversTheControlAndIsCut)
{
    using namespace cbct_bitmap_static_test;
    std::string file = dir.File("wide.bmp");
    corvane_test::WriteWholeFile(file, MakeBmp(400, 300, [](int x, int) { return x < 300 ? kGreen : kRed; }));
    CBCT_BitmapStatic control;
    int loaded = 0;
    WindowPicture p = Show(control, 300, 300, file, &loaded);
    ASSERT_EQ(loaded, 1);
    ASSERT_EQ(p.width, 300);
    // Drawn 400 x 300 from the corner: the red quarter lies beyond the edge.
    EXPECT_EQ(CountColour(p, 0, 0, 300, 300, kRed), 0);
    // This pixel tells cutting from shrinking: squeezed into 300 pixels, the picture would turn
    // red at x = 300 * 300 / 400 = 225.
    EXPECT_EQ(p.At(299, 5), kGreen);
    EXPECT_EQ(p.At(0, 299), kGreen);
    // The version text: white, right-aligned from x = 200, y = 210.
    EXPECT_GT(CountColour(p, 200, 210, 300, 230, 0xFFFFFF), 10);
    EXPECT_EQ(CountColour(p, 0, 0, 300, 200, 0xFFFFFF), 0);
    corvane_test::SaveWindowPng(parent.m_hWnd, "bitmap_static_wide");
}

TEST_F(BitmapStaticWindow, ASmallerPictureShowsAtItsOwnSize)
{
    using namespace cbct_bitmap_static_test;
    std::string file = dir.File("small.bmp");
    corvane_test::WriteWholeFile(file, MakeBmp(200, 100, [](int, int) { return kGreen; }));
    for (int edition : {1, 2, 0}) {
        SCOPED_TRACE(edition);
        // Set before Show, because Show already paints the control.
        TestApp().edition = edition;
        CBCT_BitmapStatic control;
        int loaded = 0;
        WindowPicture p = Show(control, 400, 300, file, &loaded);
        ASSERT_EQ(loaded, 1);
        EXPECT_EQ(p.At(199, 99), kGreen);
        EXPECT_EQ(p.At(0, 0), kGreen);
        // Column 199 and row 99 are the picture's last; one pixel further must no longer be green,
        // which rules out stretching to the 400 x 300 control.
        EXPECT_NE(p.At(200, 99), kGreen);
        EXPECT_NE(p.At(199, 100), kGreen);
        // Version at (100, 70); the user lines at y = 80 and 100 only for edition 1.
        EXPECT_GT(CountColour(p, 100, 70, 255, 90, 0xFFFFFF), 10);
        // Columns 8 to 98 end before the version text's left edge at 100, so white found here
        // belongs to the user lines.
        int userPixels = CountColour(p, 8, 91, 99, 115, 0xFFFFFF);  // left of the version text
        if (edition == 1)
            EXPECT_GT(userPixels, 10);
        else
            EXPECT_EQ(userPixels, 0);
        if (edition == 1)
            corvane_test::SaveWindowPng(parent.m_hWnd, "bitmap_static_small");
        control.DestroyWindow();
    }
}

TEST_F(BitmapStaticWindow, AFileThatIsNoBitmapDrawsTextsOnly)
{
    using namespace cbct_bitmap_static_test;
    std::vector<uint8_t> bytes = MakeBmp(50, 50, [](int, int) { return kRed; });
    std::string good = dir.File("good.bmp");
    corvane_test::WriteWholeFile(good, bytes);
    // Just the second signature byte changes from 'M' to 'A'; headers and pixels stay valid, so a
    // refusal can come from the signature alone.
    bytes[1] = 'A';
    std::string ba = dir.File("ba.bmp");
    corvane_test::WriteWholeFile(ba, bytes);

    CBCT_BitmapStatic control;
    int loaded = 0;
    WindowPicture p = Show(control, 300, 200, ba, &loaded);
    EXPECT_EQ(loaded, 0);
    EXPECT_EQ(CountColour(p, 0, 0, 300, 200, kRed), 0);
    // With nothing drawn the version text sits at the top-left, right-aligned in 155 pixels.
    EXPECT_GT(CountColour(p, 0, 0, 155, 20, 0xFFFFFF), 10);

    // A missing file keeps the picture; a bad one drops it.
    ASSERT_EQ(control.LoadBitmapFile(good.c_str()), 1);
    EXPECT_EQ(control.LoadBitmapFile(dir.File("missing.bmp").c_str()), 0);
    // The picture has 50 * 50 = 2500 pixels; the lower limit leaves room for the white text drawn
    // over it.
    EXPECT_GT(CountColour(Repaint(control), 0, 0, 50, 50, kRed), 2000);
    EXPECT_EQ(control.LoadBitmapFile(ba.c_str()), 0);
    EXPECT_EQ(CountColour(Repaint(control), 0, 0, 50, 50, kRed), 0);
}

TEST_F(BitmapStaticWindow, HostileFilesAreRefusedAndNothingReadsPastThem)
{
    using namespace cbct_bitmap_static_test;
    std::vector<std::vector<uint8_t>> corpus;
    // Two valid files serve as seeds, one from MakeBmp and one with a palette. In the first, green
    // reaches 15 * 16 = 240 and blue 7 * 32 = 224, so both fit their byte.
    for (const std::vector<uint8_t>&good :
         {MakeBmp(16, 8, [](int x, int y) { return static_cast<unsigned>(x * 16 << 8 | y * 32); }),
          MakePaletteBmp(9, 5)}) {
        for (auto& m : corvane_test::MakeMutationCorpus(good, 30, 150))
            corpus.push_back(m);
        // Hostile header values in the offset, header size, sizes, depth and palette count.
        const struct {
            // Position of the field in the file; the next member is its width in bytes. Eight
            // fields with ten values each add 80 files per seed.
            size_t at;
            int bytes;
        } kFields[] = {{10, 4}, {14, 4}, {18, 4}, {22, 4}, {26, 2}, {28, 2}, {30, 4}, {46, 4}};
        for (const auto& f : kFields) {
            for (unsigned value : {0u, 1u, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 40u, 54u, 4u, 8u, 32u}) {
                std::vector<uint8_t> hostile = good;
                Put(hostile, f.at, value, f.bytes);
                corpus.push_back(hostile);
            }
        }
    }
    CBCT_BitmapStatic control;
    control.Create("", SS_LEFT | WS_VISIBLE, CRect(0, 0, 64, 48), &parent, 1);
    std::string file = dir.File("m.bmp");
    int accepted = 0;
    for (const std::vector<uint8_t>& bytes : corpus) {
        corvane_test::WriteWholeFile(file, bytes);
        accepted += control.LoadBitmapFile(file.c_str());
        // Painting at once, before the next file replaces this one, also exercises the drawing of
        // each accepted picture, not just its loading.
        control.RedrawWindow();
    }
    // Some files must pass, since a few of the values equal the original ones, such as 40 for the
    // palette seed's header size. Others must fail, or the loader would be checking nothing.
    EXPECT_GT(accepted, 0);
    EXPECT_LT(accepted, static_cast<int>(corpus.size()));

    // A control of no size paints no picture.
    corvane_test::WriteWholeFile(file, MakeBmp(8, 8, [](int, int) { return kRed; }));
    CBCT_BitmapStatic empty;
    empty.Create("", SS_LEFT | WS_VISIBLE, CRect(0, 0, 0, 0), &parent, 2);
    ASSERT_EQ(empty.LoadBitmapFile(file.c_str()), 1);
    // Windows has no area to repaint in a window of no size, so the message is sent directly to
    // make the paint handler run.
    empty.SendMessage(WM_PAINT);
    empty.RedrawWindow();
}

namespace {
namespace cbct_bitmap_static_test {

// A dialog on the about template that closes itself. The test sets splash before DoModal;
// buttonFont and shot are filled while it runs and are read after it has closed.
class AboutDialog : public CDialog {
public:
    AboutDialog() : CDialog(IDD_BCT_ABOUT) { }
    CBCT_BitmapStatic picture;
    std::string splash;
    LOGFONTA buttonFont = {};
    std::string shot;

protected:
    void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, IDC_BCT_ABOUT_PICTURE, picture); }
    BOOL OnInitDialog() override
    {
        // Must come first: the base class runs DoDataExchange, which attaches picture to the
        // template's control.
        CDialog::OnInitDialog();
        CBCT_Calc::SetDialogGDIFont(this);
        // Read after the font call above, so that it describes the font the button ends up with.
        GetObjectA(reinterpret_cast<HFONT>(GetDlgItem(IDOK)->SendMessage(WM_GETFONT)), sizeof(buttonFont), &buttonFont);
        SetWindowText(CBCT_ApplicationApp::LoadStringData(11000));
        picture.LoadBitmapFile(splash.c_str());
        // The dialog is not on screen yet during initialisation, so the shot is put off until the
        // modal loop runs. EndDialog then lets DoModal return without a user.
        corvane_test::RunLater(80, [this] {
            picture.UpdateWindow();
            shot = corvane_test::SaveWindowPng(m_hWnd, "about_dialog");
            EndDialog(IDOK);
        });
        return TRUE;
    }
};

}  // namespace cbct_bitmap_static_test
}  // namespace

TEST(BitmapStaticDialog, TheAboutTemplateShowsThePictureUnderTheDialogFont)
{
    using namespace cbct_bitmap_static_test;
    TempFolder dir;
    AboutDialog dialog;
    dialog.splash = dir.File("Splash_s.bmp");
    corvane_test::WriteWholeFile(dialog.splash, MakeBmp(420, 360, [](int x, int y) {
                                     // Red grows from left to right and green from top to bottom;
                                     // at x = 210 red is 210 * 255 / 420 = 127.
                                     return static_cast<unsigned>((x * 255 / 420) << 16 | (y * 255 / 360) << 8 | 0x60);
                                 }));
    TestApp().edition = 1;
    EXPECT_EQ(CBCT_Calc::DoModal(&dialog), IDOK);
    LOGFONTA stock;
    GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof(stock), &stock);
    // The expected height is derived from the stock font by the same scaling function, so the
    // check does not depend on one fixed screen resolution.
    EXPECT_EQ(dialog.buttonFont.lfHeight, static_cast<LONG>(CBCT_Calc::GetProofSize(nullptr, stock.lfHeight, true)));
    EXPECT_STREQ(dialog.buttonFont.lfFaceName, stock.lfFaceName);
    EXPECT_FALSE(dialog.shot.empty());
    EXPECT_TRUE(corvane_test::PathExists(dialog.shot));
    // No fixture resets the edition here, so it is put back by hand; the checks above are EXPECTs,
    // which do not leave the test early.
    TestApp().edition = 2;
}
