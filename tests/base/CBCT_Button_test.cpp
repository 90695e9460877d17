// The framework's buttons under the virtual display: class-button faces read
// back (picture, ticked colours, push mode, disabled frame), hostile picture
// files, the mouse-over button's auto-repeat with the release posted from
// another thread, and a screenshot of a window holding all the controls.
#include "CBCT_Button.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "BaseTestApp.h"
#include "BmpFiles.h"
#include "EngineHost.h"
#include "CBCT_ComboBox.h"
#include "ControlPaint.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"

namespace {
namespace cbct_button_test {

using corvane_test::TempFolder;

// Colour of pixel (x, y) of the test pictures: never pure white or black.
unsigned PictureColour(int x, int y)
{
    return static_cast<unsigned>(0x20 + x * 8) << 16 | static_cast<unsigned>(0x20 + y * 8) << 8 | 0x40;
}

// A 24-bit BMP of PictureColour.
std::vector<uint8_t> PictureBmp(int width, int height)
{
    return MakeBmp(width, height, PictureColour);
}

class ButtonWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_host.Ready());
        ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "buttons", WS_POPUP | WS_VISIBLE, 10, 10, 360, 220,
                                    nullptr, nullptr));
        ASSERT_TRUE(klass.Create("BUTTON", "", BS_OWNERDRAW | WS_VISIBLE, CRect(10, 10, 34, 34), &parent, 1301));
    }
    void TearDown() override
    {
        klass.DestroyWindow();
        parent.DestroyWindow();
    }
    // The class button's item painted 24 x 24 (face from (3, 3)).
    ControlPaint Paint(UINT state = 0)
    {
        return PaintItem(klass.m_hWnd, ODT_BUTTON, 0, ODA_DRAWENTIRE, state, 24, 24,
                         [&](DRAWITEMSTRUCT* item) { klass.DrawItem(item); });
    }

    EngineHost m_host;
    CWnd parent;
    CBCT_ClassButton klass;
    TempFolder dir;
};

TEST_F(ButtonWindow, PictureFaceShowsTheTopLeftElevenPixels)
{
    const std::string path = dir.File("p.bmp");
    ASSERT_TRUE(corvane_test::WriteWholeFile(path, PictureBmp(20, 14)));
    klass.ChangeBMPButton(path.c_str());
    ASSERT_EQ(klass.GetButtonType(), CBCT_ClassButton::kPicture);
    ASSERT_NE(klass.m_pFaceChecked, nullptr);
    EXPECT_EQ(klass.m_pInfoHeader->biWidth, 16);
    EXPECT_EQ(klass.m_pInfoHeader->biHeight, 16);
    const unsigned face = Rgb(GetSysColor(COLOR_3DFACE));
    const ControlPaint p = Paint();
    // Face origin (3, 3): picture pixel (x, y) at (3 + 2 + x, 3 + 3 + y).
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 11; ++x)
            ASSERT_EQ(p.At(5 + x, 6 + y), PictureColour(x, y)) << x << "," << y;
    EXPECT_EQ(p.At(3, 3), face);    // white around the picture became the face colour
    EXPECT_EQ(p.At(16, 10), face);  // column 13 of the face
    EXPECT_EQ(p.At(8, 17), face);   // row 14 of the face
    klass.SetBCTCheck(TRUE);
    const ControlPaint t = Paint();
    EXPECT_EQ(t.At(3, 3), 0x0A246Au);
    EXPECT_EQ(t.At(5, 6), PictureColour(0, 0));
}

TEST_F(ButtonWindow, SmallPictureFillsOnlyItsOwnPart)
{
    const std::string path = dir.File("s.bmp");
    ASSERT_TRUE(corvane_test::WriteWholeFile(path, PictureBmp(4, 3)));
    klass.ChangeBMPButton(path.c_str());
    const ControlPaint p = Paint();
    const unsigned face = Rgb(GetSysColor(COLOR_3DFACE));
    EXPECT_EQ(p.At(5, 6), PictureColour(0, 0));
    EXPECT_EQ(p.At(8, 8), PictureColour(3, 2));
    EXPECT_EQ(p.At(9, 8), face);
    EXPECT_EQ(p.At(5, 9), face);
}

TEST_F(ButtonWindow, HostilePictureFilesLeaveNoPicture)
{
    const std::vector<uint8_t> good = PictureBmp(12, 12);
    const std::string path = dir.File("m.bmp");
    for (const std::vector<uint8_t>& m : corvane_test::MakeMutationCorpus(good, 25, 80)) {
        ASSERT_TRUE(corvane_test::WriteWholeFile(path, m));
        klass.ChangeBMPButton(path.c_str());
        EXPECT_EQ(Paint().width, 24);
        if (klass.m_pFaceChecked == nullptr) {
            EXPECT_EQ(klass.m_pBitmapInfo, nullptr);
        }
    }
    // Not a bitmap at all, and a file that is missing.
    ASSERT_TRUE(corvane_test::WriteWholeFile(path, std::vector<uint8_t>{'B', 'A', 0, 0}));
    klass.ChangeBMPButton(path.c_str());
    EXPECT_EQ(klass.m_pFaceChecked, nullptr);
    klass.ChangeBMPButton(dir.File("none.png").c_str());
    EXPECT_EQ(klass.m_pFaceChecked, nullptr);
    EXPECT_EQ(Paint().width, 24);
}

TEST_F(ButtonWindow, ColourFacesAndTheDisabledFrame)
{
    klass.ChangeColorButton(RGB(200, 30, 60));
    const unsigned colour = 0xC81E3C;
    // Unticked: only the top quarter of the 18 x 18 face (4 rows).
    ControlPaint p = Paint();
    EXPECT_EQ(p.Count(colour), 18 * 4);
    klass.SetBCTCheck(TRUE);
    p = Paint();
    EXPECT_EQ(p.Count(colour), 18 * 18);
    EXPECT_EQ(p.At(0, 0), Rgb(GetSysColor(COLOR_3DDKSHADOW)));  // pressed-looking outer ring
    klass.SetBCTPush(TRUE);
    EXPECT_FALSE(klass.GetBCTCheck());
    EXPECT_EQ(Paint().Count(colour), 18 * 18);  // push mode shows the whole face
    // Disabled: the frame only.
    p = Paint(ODS_DISABLED);
    EXPECT_EQ(p.Count(colour), 0);
    EXPECT_EQ(p.At(12, 12), Rgb(GetSysColor(COLOR_3DFACE)));
}

TEST_F(ButtonWindow, ClicksToggleUnlessInPushMode)
{
    klass.ChangeTextButton("A");
    klass.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    klass.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_TRUE(klass.GetBCTCheck());
    klass.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    klass.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_FALSE(klass.GetBCTCheck());
    klass.SetBCTPush(TRUE);
    klass.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    klass.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_FALSE(klass.GetBCTCheck());
    // Ticked text: white on dark blue.
    klass.SetBCTPush(FALSE);
    klass.SetBCTCheck(TRUE);
    const ControlPaint p = Paint();
    EXPECT_GT(p.Count(0x0A246A), 100);
    EXPECT_GT(p.Count(0xFFFFFF), 3);
}

// ---------------------------------------------------------------------------
// Auto-repeat

// A window that records the stepped values it is sent, with their times.
struct StepTarget {
    HWND hwnd = nullptr;
    std::vector<int> values;
    std::vector<DWORD> times;
    std::function<void(int)> onStep;

    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        StepTarget* self = reinterpret_cast<StepTarget*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        if (message == WM_BCT_STEPVALUE && self != nullptr) {
            self->values.push_back(static_cast<int>(lParam));
            self->times.push_back(GetTickCount());
            if (self->onStep)
                self->onStep(static_cast<int>(self->values.size()));
            return 0;
        }
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    StepTarget()
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = "CorvaneStepTarget";
        RegisterClassA(&wc);
        hwnd = CreateWindowExA(0, "CorvaneStepTarget", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~StepTarget() { DestroyWindow(hwnd); }
};

TEST_F(ButtonWindow, AutoRepeatStepsClampsAndEndsOnTheRelease)
{
    StepTarget target;
    CBCT_MouseOverButton button;
    ASSERT_TRUE(button.Create("BUTTON", "", BS_OWNERDRAW | WS_VISIBLE, CRect(50, 10, 74, 34), &parent, 1302));
    EXPECT_EQ(button.m_nMin, -10000);
    EXPECT_EQ(button.m_nMax, 10000);
    EXPECT_EQ(button.m_nStep, 1);
    button.SetParameters(target.hwnd, 0, 0, 5, -12, 12);
    const HWND hwnd = button.m_hWnd;

    // A quick click: the release is already queued, one step 300 ms on.
    PostMessageA(hwnd, WM_LBUTTONUP, 0, 0);
    DWORD start = GetTickCount();
    button.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, 0);
    ASSERT_EQ(target.values, std::vector<int>{5});
    EXPECT_GE(target.times[0] - start, 280u);  // the tick count is coarse

    // Held: the release comes from another thread after about 1 s.
    target.values.clear();
    target.times.clear();
    std::thread release([hwnd] {
        Sleep(1000);
        PostMessageA(hwnd, WM_LBUTTONUP, 0, 0);
    });
    start = GetTickCount();
    button.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, 0);
    release.join();
    ASSERT_GE(target.values.size(), 3u);
    EXPECT_EQ(target.values[0], 10);
    EXPECT_EQ(target.values[1], 12);  // clamped
    for (size_t i = 1; i < target.values.size(); ++i)
        EXPECT_EQ(target.values[i], 12) << i;
    EXPECT_GE(target.times[0] - start, 280u);  // no step before 300 ms (coarse ticks)
    EXPECT_EQ(GetCapture(), nullptr);

    // Decrementing to the minimum.
    button.SetParameters(target.hwnd, 0, 1, 7, -12, 12);
    target.values.clear();
    PostMessageA(hwnd, WM_LBUTTONUP, 0, 0);
    button.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, 0);
    EXPECT_EQ(target.values, std::vector<int>{-7});
}

TEST_F(ButtonWindow, AutoRepeatEndsWhenTheCaptureGoes)
{
    StepTarget target;
    CBCT_MouseOverButton button;
    ASSERT_TRUE(button.Create("BUTTON", "", BS_OWNERDRAW | WS_VISIBLE, CRect(50, 10, 74, 34), &parent, 1303));
    button.SetParameters(target.hwnd, 0, 0, 1, -100, 100);
    const HWND hwnd = button.m_hWnd;
    // The second step's handler takes the capture away (as a window that
    // opens over the button would); the release never reaches the button.
    // A safety release after many steps keeps a faulty loop from hanging.
    target.onStep = [hwnd](int count) {
        if (count == 2)
            ReleaseCapture();
        if (count == 40)
            PostMessageA(hwnd, WM_LBUTTONUP, 0, 0);
    };
    button.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, 0);
    EXPECT_EQ(target.values, (std::vector<int>{1, 2}));
}

TEST_F(ButtonWindow, MouseOverLightsUpUntilTheMouseLeaves)
{
    CBCT_MouseOverButton button;
    ASSERT_TRUE(button.Create("BUTTON", "", BS_OWNERDRAW | WS_VISIBLE, CRect(50, 10, 74, 34), &parent, 1304));
    button.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
    EXPECT_TRUE(button.m_bHot);
    button.SendMessage(WM_MOUSELEAVE);
    EXPECT_FALSE(button.m_bHot);
    button.SetNotMouseOver(TRUE);
    button.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
    EXPECT_FALSE(button.m_bHot);
    // Forwarded keys: only Shift is taken.
    EXPECT_EQ(button.SendMessage(WM_BCT_KEYDOWN, VK_SHIFT), 1);
    EXPECT_EQ(button.SendMessage(WM_BCT_KEYUP, VK_SHIFT), 1);
    EXPECT_EQ(button.SendMessage(WM_BCT_KEYDOWN, 'A'), 0);
}

TEST(MouseOverButton, RepeatDelays)
{
    DWORD total = 0;
    for (int step = 1; step <= 20; ++step)
        total += CBCT_MouseOverButton::RepeatDelay(step);
    EXPECT_EQ(total, 5u * 300 + 5u * 60 + 10u * 40);
    EXPECT_EQ(CBCT_MouseOverButton::RepeatDelay(21), 20u);
}

// ---------------------------------------------------------------------------

TEST_F(ButtonWindow, ShotOfAWindowWithTheControls)
{
    const std::string path = dir.File("p.bmp");
    ASSERT_TRUE(corvane_test::WriteWholeFile(path, PictureBmp(20, 14)));
    klass.ChangeBMPButton(path.c_str());
    CBCT_ClassButton colour, text;
    ASSERT_TRUE(colour.Create("BUTTON", "", BS_OWNERDRAW | WS_VISIBLE, CRect(40, 10, 64, 34), &parent, 1311));
    ASSERT_TRUE(text.Create("BUTTON", "", BS_OWNERDRAW | WS_VISIBLE, CRect(70, 10, 94, 34), &parent, 1312));
    colour.ChangeColorButton(RGB(220, 40, 40));
    colour.SetBCTCheck(TRUE);
    text.ChangeTextButton("B");
    CBCT_MouseOverButton over;
    ASSERT_TRUE(over.Create("BUTTON", "", BS_OWNERDRAW | WS_VISIBLE, CRect(100, 10, 124, 34), &parent, 1313));
    HICON icon = LoadIconA(nullptr, MAKEINTRESOURCEA(32516));  // IDI_INFORMATION
    over.SetIcon(icon, CSize(16, 16));
    CBCT_StaticButton flat;
    ASSERT_TRUE(
        flat.Create("BUTTON", "Static button", BS_OWNERDRAW | WS_VISIBLE, CRect(130, 10, 240, 34), &parent, 1314));
    flat.SetBaseColor(RGB(250, 240, 200), RGB(200, 220, 250));
    CBCT_PropertyButton property;
    ASSERT_TRUE(
        property.Create("BUTTON", "Property", BS_OWNERDRAW | WS_VISIBLE, CRect(10, 50, 200, 74), &parent, 1315));
    property.SetCtrlColor(RGB(40, 40, 40), RGB(255, 255, 255));
    property.SetEnableRectangle(TRUE);
    property.SetBCTIcon(icon, CSize(12, 12), 0);
    CBCT_ComboBox combo;
    ASSERT_TRUE(combo.Create("COMBOBOX", "", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VISIBLE,
                             CRect(10, 90, 200, 200), &parent, 1316));
    combo.AddColor(RGB(30, 120, 220));
    combo.AddString("Text entry");
    combo.SelectBCTItem(0);
    CBCT_NormalButton normal;
    ASSERT_TRUE(normal.Create("BUTTON", "Normal", BS_PUSHBUTTON | WS_VISIBLE, CRect(220, 90, 300, 114), &parent, 1317));
    parent.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    corvane_test::PumpUntil([] { return false; }, 50);
    const corvane_test::WindowPicture shot = corvane_test::CaptureWindow(parent.m_hWnd);
    ASSERT_GT(shot.width, 0);
    // The ticked colour button's face and the combo's swatch show.
    EXPECT_EQ(shot.At(52, 22), 0xDC2828u);
    int swatch = 0;
    for (int y = 90; y < 120; ++y)
        for (int x = 10; x < 200; ++x)
            swatch += shot.At(x, y) == 0x1E78DCu;
    EXPECT_GT(swatch, 100);
    EXPECT_FALSE(corvane_test::SaveWindowPng(parent.m_hWnd, "framework_buttons_and_combo").empty());
}

}  // namespace cbct_button_test
}  // namespace
