// The raw development dialog as a window under the virtual display, with
// the real engine developing raw fixtures: the preview's first zoom and
// its zoom kept across pictures, the counter, a vanished picture, Enter,
// the minimum size and the layout when growing, the grey point, the save
// dialog's Cancel, and a screenshot of a developed preview.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BatchDialogSupport.h"
#include "CBCT_ApplicationApp.h"
#include "CDlgRawDevelop.h"
#include "OvkEImageServer.h"
#include "OvkYTccb.h"
#include "RawDevelopTestSupport.h"
#include "RawRes.h"
#include "WindowTestSupport.h"

namespace {
namespace cdlg_raw_develop_test {

using batch_test::Command;
using batch_test::Text;

// Opens the dialog modeless and visible over a number of raw fixtures and keeps their paths. Tests
// send it commands or hand-built messages, then compare the preview, the texts and the recorded
// developments.
class Developer {
public:
    // The files are named by a single letter counted up from 'a', which suits the one or two
    // pictures used here.
    explicit Developer(int pictures)
    {
        engine.modelFlag = -1;
        CStringArray files;
        for (int i = 0; i < pictures; ++i) {
            // Index 0 becomes a.trf and index 1 becomes b.trf, so paths[i] belongs to the dialog's
            // picture i.
            std::string path = folder.File(std::string(1, static_cast<char>('a' + i)) + ".trf");
            EXPECT_TRUE(raw_test::WriteTrf(path));
            files.Add(path.c_str());
            paths.push_back(path);
        }
        // The list is set before Create, because the first picture is developed from it as the
        // window opens.
        dialog.SetRawFileList(files);
        EXPECT_TRUE(dialog.Create(CDlgRawDevelop::IDD, nullptr));
        hwnd = dialog.GetSafeHwnd();
        ShowWindow(hwnd, SW_SHOW);
        // The condition never holds, so messages are pumped for the full time and the window can
        // settle before a test looks at it.
        corvane_test::PumpUntil([] { return false; }, 50);
    }
    ~Developer()
    {
        // Closes the window while the engine and the host are still there. A test may already have
        // destroyed it, hence the check.
        if (dialog.GetSafeHwnd() != nullptr)
            dialog.DestroyWindow();
    }
    RECT Rect(int id)
    {
        // Screen coordinates, so two results can be compared only while the dialog itself stays
        // where it is.
        RECT r = {};
        GetWindowRect(GetDlgItem(hwnd, id), &r);
        return r;
    }
    bool Pick(int x, int y)
    {
        // Stands in for the message the preview sends on a pick. The point is packed into lParam
        // with x in the low word and y in the high word.
        MSG msg = {hwnd, WM_BCT_IMAGEWND_PIXELPICK, 0, MAKELPARAM(x, y), 0, {0, 0}};
        return dialog.PreTranslateMessage(&msg) != FALSE;
    }

    corvane_test::TempFolder folder;
    EngineHost host;
    raw_test::RecordingEngine engine;
    // Declared before the dialog, so it is ready for a box that opens during creation and lasts
    // until the dialog is gone.
    batch_test::MessageBoxAnswerer answerer;
    std::vector<std::string> paths;
    // Comes after everything it uses, so it is the first of these objects to be destroyed.
    CDlgRawDevelop dialog;
    HWND hwnd = nullptr;
};

TEST(CDlgRawDevelop, ListKeepsRawPicturesOnly)
{
    CDlgRawDevelop dialog;
    CStringArray files;
    // The last extension decides, in upper or lower case: .trf and .tef stay, while "e.trf.jpg"
    // and a name without an extension drop out. The files need not exist for this.
    for (const char* path : {"C:\\a.TRF", "C:\\b.jpg", "C:\\c.tef", "C:\\d", "C:\\e.trf.jpg", "C:\\f.Tef"})
        files.Add(path);
    dialog.SetRawFileList(files);
    // Stops the test on a wrong count, as the lines below index the list. Order and spelling of
    // the kept paths are preserved.
    ASSERT_EQ(dialog.Files().GetSize(), 3);
    EXPECT_EQ(std::string(dialog.Files()[0]), "C:\\a.TRF");
    EXPECT_EQ(std::string(dialog.Files()[1]), "C:\\c.tef");
    EXPECT_EQ(std::string(dialog.Files()[2]), "C:\\f.Tef");
}

TEST(CDlgRawDevelop, EmptyListDisablesOk)
{
    EngineHost host;
    CDlgRawDevelop dialog;
    // Without a list the dialog still opens. It just has no current picture and nothing that OK
    // could save.
    ASSERT_TRUE(dialog.Create(CDlgRawDevelop::IDD, nullptr));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog.GetSafeHwnd(), IDOK)));
    EXPECT_EQ(dialog.CurrentPicture(), nullptr);
    dialog.DestroyWindow();
}

TEST(CDlgRawDevelop, FirstPictureAtRealSizeAndNextKeepsZoomAndArea)
{
    Developer d(2);
    ASSERT_NE(d.dialog.CurrentPicture(), nullptr);
    EXPECT_EQ(d.dialog.Preview()->GetDispZoom(), 1.0);
    // The cast brings both pointers to the same base type. The preview must show the picture's
    // result buffer itself, not a copy.
    EXPECT_EQ(static_cast<OvkZTccb*>(d.dialog.Preview()->GetShownTccb()), d.dialog.CurrentPicture()->GetResultBuffer());
    EXPECT_EQ(Text(d.hwnd, IDC_RAW_ST_COUNTER), "1 / 2");
    // Opening the dialog develops the first picture exactly once, and without a progress display.
    ASSERT_EQ(d.engine.developments.size(), 1u);
    EXPECT_FALSE(d.engine.developments[0].withProgress);

    d.dialog.Preview()->ZoomPicture(18, CPoint(10, 10), 1);  // 4 x
    // Zoom and visible area are noted before moving on, because both must survive the change of
    // picture.
    const double zoom = d.dialog.Preview()->GetDispZoom();
    const OvkZRectW area = d.dialog.Preview()->GetDispRealAreaW();
    EXPECT_EQ(zoom, 4.0);
    Command(d.hwnd, IDC_RAW_BTN_NEXT, BN_CLICKED);
    EXPECT_EQ(Text(d.hwnd, IDC_RAW_ST_COUNTER), "2 / 2");
    EXPECT_EQ(d.dialog.CurrentIndex(), 1);
    EXPECT_EQ(d.dialog.Preview()->GetDispZoom(), zoom);
    const OvkZRectW after = d.dialog.Preview()->GetDispRealAreaW();
    // The corner of the visible area must not move, so the same detail can be compared from
    // picture to picture.
    EXPECT_EQ(after.left, area.left);
    EXPECT_EQ(after.top, area.top);
    // The last development must be of the second file, which shows that the picture changed and
    // not just the counter.
    EXPECT_EQ(d.engine.developments.back().path, d.paths[1]);
    // Past the end nothing happens.
    const size_t developed = d.engine.developments.size();
    // The second of two pictures is the last one, so Next must not develop anything.
    Command(d.hwnd, IDC_RAW_BTN_NEXT, BN_CLICKED);
    EXPECT_EQ(d.engine.developments.size(), developed);
    Command(d.hwnd, IDC_RAW_BTN_PREV, BN_CLICKED);
    EXPECT_EQ(Text(d.hwnd, IDC_RAW_ST_COUNTER), "1 / 2");
    // Real size and fit.
    Command(d.hwnd, IDC_RAW_BTN_ZOOM_REAL, BN_CLICKED);
    // The zoom was still 4 before this, so 1.0 can only come from the button.
    EXPECT_EQ(d.dialog.Preview()->GetDispZoom(), 1.0);
}

TEST(CDlgRawDevelop, OnePicture)
{
    Developer d(1);
    EXPECT_EQ(Text(d.hwnd, IDC_RAW_ST_COUNTER), "1 / 1");
    // A single picture is first and last at once: both buttons leave the counter alone, and the
    // one development from opening stays the only one.
    Command(d.hwnd, IDC_RAW_BTN_NEXT, BN_CLICKED);
    Command(d.hwnd, IDC_RAW_BTN_PREV, BN_CLICKED);
    EXPECT_EQ(Text(d.hwnd, IDC_RAW_ST_COUNTER), "1 / 1");
    EXPECT_EQ(d.engine.developments.size(), 1u);
}

TEST(CDlgRawDevelop, VanishedPictureShowsWhiteAndMovesTheCounter)
{
    // Has to exist before the message is chosen, so that the answerer sees a text number and not a
    // wording.
    corvane_test::TextNumbers numbers;  // the test checks which texts were chosen
    Developer d(2);
    OvkEImageServerTccb* first = d.dialog.CurrentPicture();
    // The second picture is deleted after the list was made but before it is first shown, so the
    // dialog finds out only on Next.
    ASSERT_TRUE(DeleteFileA(d.paths[1].c_str()));
    Command(d.hwnd, IDC_RAW_BTN_NEXT, BN_CLICKED);
    EXPECT_EQ(d.answerer.Texts(), std::vector<std::string>{"Text 40067"});
    // The counter moves on although the picture could not be loaded, so the user can step past it.
    EXPECT_EQ(Text(d.hwnd, IDC_RAW_ST_COUNTER), "2 / 2");
    ASSERT_NE(d.dialog.BlankImage(), nullptr);
    EXPECT_EQ(static_cast<OvkZTccb*>(d.dialog.Preview()->GetShownTccb()), d.dialog.BlankImage());
    // The current picture remains the first one while the counter reads "2 / 2". Code using
    // CurrentPicture cannot assume that it is the picture on display.
    EXPECT_EQ(d.dialog.CurrentPicture(), first);
    // The preview paints white.
    HWND preview = d.dialog.Preview()->GetSafeHwnd();
    // Paints at once, since reading the pixel before a pending repaint would give the old content.
    RedrawWindow(preview, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    HDC dc = GetDC(preview);
    const COLORREF pixel = GetPixel(dc, 3, 3);
    ReleaseDC(preview, dc);
    EXPECT_EQ(pixel, RGB(255, 255, 255));
}

TEST(CDlgRawDevelop, EnterNeverCloses)
{
    Developer d(1);
    // Covers both closing buttons, a check box and the edit box, because Enter must be consumed
    // wherever the focus is.
    for (int id : {IDOK, IDCANCEL, IDC_RAW_CHK_WB_DEFAULT, IDC_RAW_ED_EXPOSURE}) {
        SetFocus(GetDlgItem(d.hwnd, id));
        MSG msg = {GetDlgItem(d.hwnd, id), WM_KEYDOWN, VK_RETURN, 0, 0, {0, 0}};
        EXPECT_TRUE(d.dialog.PreTranslateMessage(&msg)) << id;
        // With Alt held down, Enter arrives as WM_SYSKEYDOWN, so it is tested separately.
        MSG system = {GetDlgItem(d.hwnd, id), WM_SYSKEYDOWN, VK_RETURN, 0, 0, {0, 0}};
        EXPECT_TRUE(d.dialog.PreTranslateMessage(&system)) << id;
    }
    EXPECT_TRUE(IsWindow(d.hwnd));
}

TEST(CDlgRawDevelop, MinimumSizeAndGrowing)
{
    Developer d(1);
    const RECT initial = d.dialog.InitialWindowRect();
    MINMAXINFO info = {};
    // Asks the way Windows does while a window is being resized. The smallest size must equal the
    // size at creation.
    SendMessageA(d.hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, initial.right - initial.left);
    EXPECT_EQ(info.ptMinTrackSize.y, initial.bottom - initial.top);

    // Positions before growing. Below, the differences are compared and not absolute places.
    const RECT ok = d.Rect(IDOK), exposure = d.Rect(IDC_RAW_GRP_EXPOSURE), noise = d.Rect(IDC_RAW_GRP_NOISE);
    RECT preview = {};
    GetWindowRect(d.dialog.Preview()->GetSafeHwnd(), &preview);
    // Grows by 120 by 60 with SWP_NOMOVE. The upper left corner stays put, so a shift in screen
    // coordinates is a shift inside the dialog.
    SetWindowPos(d.hwnd, nullptr, 0, 0, initial.right - initial.left + 120, initial.bottom - initial.top + 60,
                 SWP_NOMOVE | SWP_NOZORDER);
    const RECT ok2 = d.Rect(IDOK), exposure2 = d.Rect(IDC_RAW_GRP_EXPOSURE), noise2 = d.Rect(IDC_RAW_GRP_NOISE);
    RECT preview2 = {};
    GetWindowRect(d.dialog.Preview()->GetSafeHwnd(), &preview2);
    // OK and the noise group follow the lower right corner by the full 120 and 60. The exposure
    // group follows the right edge alone, and the preview takes up the growth in both directions.
    EXPECT_EQ(ok2.left - ok.left, 120);
    EXPECT_EQ(ok2.top - ok.top, 60);
    EXPECT_EQ(noise2.left - noise.left, 120);
    EXPECT_EQ(noise2.top - noise.top, 60);
    EXPECT_EQ(exposure2.left - exposure.left, 120);
    EXPECT_EQ(exposure2.top - exposure.top, 0);
    EXPECT_EQ((preview2.right - preview2.left) - (preview.right - preview.left), 120);
    EXPECT_EQ((preview2.bottom - preview2.top) - (preview.bottom - preview.top), 60);
    // The counter follows the preview's middle and bottom.
    const RECT counter = d.Rect(IDC_RAW_ST_COUNTER);
    // Placed from the preview's new position. With a preview from 10 to 410, the middle is 210 and
    // the counter starts at 185.
    EXPECT_EQ(counter.left, (preview2.left + preview2.right) / 2 - 25);
    EXPECT_EQ(counter.top, preview2.bottom + 10);
}

TEST(CDlgRawDevelop, GreyPoint)
{
    Developer d(1);
    // The engine answers pixel queries with the values below, which makes the ratios predictable.
    d.engine.scriptedPixel = true;
    // 0x1C8 is 456. Its low byte is 456 - 256 = 200, the red value expected further down.
    d.engine.pixel[0] = 0x1C8;  // only the low 8 bits count: 200
    d.engine.pixel[1] = 100;
    d.engine.pixel[2] = 50;
    // A reference to the live settings, so the later checks see each change without fetching them
    // again.
    CBCT_EditData& settings = d.dialog.Settings();

    // Not picking: the message changes nothing.
    d.engine.developments.clear();
    // The message is consumed even when no picking is under way. It just has no effect on
    // settings, text or preview.
    EXPECT_TRUE(d.Pick(5, 5));
    EXPECT_TRUE(d.engine.developments.empty());
    EXPECT_EQ(raw_fields::GreyFlag(settings), 0);
    EXPECT_EQ(Text(d.hwnd, IDC_RAW_ST_RGB), "R :    G :    B :    ");

    Command(d.hwnd, IDC_RAW_BTN_GRAYPOINT, BN_CLICKED);
    // 5 is the preview's mouse mode while picking. Without it the same message is ignored, as
    // shown above.
    EXPECT_EQ(d.dialog.Preview()->GetMouseMode(), 5);
    d.Pick(5, 7);
    // Red and blue are divided by green: 200 / 100 = 2.0 and 50 / 100 = 0.5.
    EXPECT_EQ(raw_fields::GreyRatio1(settings), 2.0);
    EXPECT_EQ(raw_fields::GreyRatio2(settings), 0.5);
    EXPECT_EQ(raw_fields::GreyFlag(settings), 1);
    EXPECT_EQ(raw_fields::PickX(settings), 5);
    EXPECT_EQ(raw_fields::PickY(settings), 7);
    EXPECT_EQ(settings.m_Setting.GetGreyRed(), 200);
    EXPECT_EQ(settings.m_Setting.GetGreyGreen(), 100);
    EXPECT_EQ(settings.m_Setting.GetGreyBlue(), 50);
    EXPECT_EQ(Text(d.hwnd, IDC_RAW_ST_RGB), "R : 200 G : 100 B : 50");
    ASSERT_EQ(d.engine.developments.size(), 1u);
    // The signature is that of the parameters used for developing, so this proves that the new
    // ratios were in place before the preview was developed.
    EXPECT_NE(d.engine.developments[0].signature.find("wb1:2.0000:0.5000"), std::string::npos)
        << d.engine.developments[0].signature;
    // The re-development ended the picking: the previous mode is back.
    EXPECT_EQ(d.dialog.Preview()->GetMouseMode(), 1);

    // A green of 0 gives no ratio; the white balance stays.
    Command(d.hwnd, IDC_RAW_BTN_GRAYPOINT, BN_CLICKED);
    d.engine.pixel[0] = 10;
    // Green is the divisor, so 0 cannot give a ratio. The colour is still displayed, but the
    // ratios of the pick before stay.
    d.engine.pixel[1] = 0;
    d.engine.pixel[2] = 5;
    d.Pick(1, 1);
    EXPECT_EQ(raw_fields::GreyRatio1(settings), 2.0);
    EXPECT_EQ(raw_fields::GreyRatio2(settings), 0.5);
    EXPECT_EQ(Text(d.hwnd, IDC_RAW_ST_RGB), "R : 10 G : 0 B : 5");

    // A failed query leaves the colour bytes and shows no values.
    Command(d.hwnd, IDC_RAW_BTN_GRAYPOINT, BN_CLICKED);
    // Makes the pixel query fail. Red stays at the 10 of the pick before, while the text goes back
    // to its form without values.
    d.engine.pixelAnswer = -1;
    d.Pick(2, 2);
    EXPECT_EQ(settings.m_Setting.GetGreyRed(), 10);
    EXPECT_EQ(Text(d.hwnd, IDC_RAW_ST_RGB), "R :    G :    B :    ");
    EXPECT_EQ(raw_fields::GreyRatio1(settings), 2.0);

    // Through the maker's libraries on the fixture.
    d.engine.scriptedPixel = false;
    Command(d.hwnd, IDC_RAW_BTN_GRAYPOINT, BN_CLICKED);
    // The real colours depend on the libraries, so the checks ask only that some values are
    // displayed.
    d.Pick(10, 10);
    EXPECT_EQ(Text(d.hwnd, IDC_RAW_ST_RGB).substr(0, 4), "R : ");
    EXPECT_NE(Text(d.hwnd, IDC_RAW_ST_RGB), "R :    G :    B :    ");
}

// The 16 x 16 square at the centre of a w x h picture (moved by shift),
// each pixel 0x00RRGGBB.
std::vector<uint32_t> IconSquare(const std::vector<uint32_t>& pixels, int w, int h, int shift)
{
    std::vector<uint32_t> square;
    // For a 40 x 20 button without shift the square starts at (12, 2). With shift 1 it starts at
    // (13, 3), as the icon moves when the button is down.
    const int x0 = (w - 16) / 2 + shift, y0 = (h - 16) / 2 + shift;
    // Pixels outside the picture count as 0 instead of being skipped. The result always has 256
    // entries, so two squares line up pixel by pixel.
    for (int y = y0; y < y0 + 16; ++y)
        for (int x = x0; x < x0 + 16; ++x)
            square.push_back(x >= 0 && y >= 0 && x < w && y < h ? pixels[size_t(y) * w + x] & 0xFFFFFF : 0);
    return square;
}

// Copies w x h pixels of a DC into a top-down 32-bit DIB, or, without a
// source, draws icon (16 x 16, resource of the module) over a face colour
// as the button draws it.
std::vector<uint32_t> Grab(HDC source, int w, int h, int face = 0, UINT icon = 0, int shift = 0)
{
    // With a source, the other arguments beyond the size play no part.
    if (source != nullptr) {
        const corvane_test::WindowPicture picture = corvane_test::CaptureDC(source, RECT{0, 0, w, h});
        return std::vector<uint32_t>(picture.pixels.begin(), picture.pixels.end());
    }
    HDC memory = CreateCompatibleDC(nullptr);
    unsigned* bits = nullptr;
    HBITMAP bitmap = corvane_test::CreateTopDownDib(memory, w, h, &bits);
    // The previous bitmap is kept, because the new one has to be deselected before it can be
    // deleted.
    HGDIOBJ old = SelectObject(memory, bitmap);
    RECT all = {0, 0, w, h};
    FillRect(memory, &all, GetSysColorBrush(face));
    // Loaded with LR_SHARED, so the system owns the icon and it must not be destroyed here. The
    // same goes for the brush above.
    HICON picture = static_cast<HICON>(
        LoadImageA(AfxGetResourceHandle(), MAKEINTRESOURCEA(icon), IMAGE_ICON, 16, 16, LR_SHARED));
    // Uses the same centring and shift as IconSquare, so cutting with the same shift gives exactly
    // the icon's area.
    DrawIconEx(memory, (w - 16) / 2 + shift, (h - 16) / 2 + shift, picture, 16, 16, 0, nullptr, DI_NORMAL);
    // GDI may hold back drawing calls. They must be finished before the bitmap's memory is read
    // directly.
    GdiFlush();
    // Copied out now, since the memory behind bits goes away with the bitmap.
    std::vector<uint32_t> pixels(bits, bits + w * h);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    return pixels;
}

// Pixels further apart than a screen's rounding in some channel.
int Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    // Counts pixels, not channels. A difference of 8 in a channel is tolerated, 9 is not, and a
    // pixel off in all three channels still counts once. If the lengths differ, the shorter one
    // sets the limit.
    int n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        for (int shift : {0, 8, 16})
            if (std::abs(int((a[i] >> shift) & 255) - int((b[i] >> shift) & 255)) > 8) {
                ++n;
                break;
            }
    return n;
}

TEST(CDlgRawDevelop, GreyPointButtonShowsItsIcons)
{
    Developer d(1);
    SetCursorPos(0, 0);  // the mouse away: the button is not hot
    HWND button = GetDlgItem(d.hwnd, IDC_RAW_BTN_GRAYPOINT);
    ASSERT_NE(button, nullptr);
    // The button draws itself, so its look has to be checked by pixels. Its text must be set all
    // the same.
    EXPECT_NE(GetWindowLongA(button, GWL_STYLE) & BS_OWNERDRAW, 0);
    EXPECT_EQ(Text(d.hwnd, IDC_RAW_BTN_GRAYPOINT), std::string(CBCT_ApplicationApp::LoadStringData(20180)));
    RECT client = {};
    GetClientRect(button, &client);
    const int w = client.right, h = client.bottom;
    // The 16 x 16 icon must fit, otherwise part of the compared square would lie outside the
    // button.
    ASSERT_GE(w, 16);
    ASSERT_GE(h, 16);
    // Forces a repaint and reads the button as it is on screen, so each check sees the current
    // state.
    auto shown = [&] {
        RedrawWindow(button, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        HDC dc = GetDC(button);
        std::vector<uint32_t> pixels = Grab(dc, w, h);
        ReleaseDC(button, dc);
        return pixels;
    };
    const std::vector<uint32_t> normal = IconSquare(Grab(nullptr, w, h, COLOR_3DFACE, 973), w, h, 0);
    // While picking, the expected look differs in three ways: another icon, a lighter face, and a
    // shift of one pixel down and to the right.
    const std::vector<uint32_t> hot = IconSquare(Grab(nullptr, w, h, COLOR_3DLIGHT, 904, 1), w, h, 1);
    // The two icons differ, so the comparisons below tell them apart.
    ASSERT_GT(Differing(normal, IconSquare(Grab(nullptr, w, h, COLOR_3DFACE, 904), w, h, 0)), 10);

    EXPECT_EQ(Differing(IconSquare(shown(), w, h, 0), normal), 0) << "icon 973 at rest";
    // Picking: the button stays down with the hot icon.
    Command(d.hwnd, IDC_RAW_BTN_GRAYPOINT, BN_CLICKED);
    EXPECT_TRUE(d.dialog.GrayPointButton().GetCheck());
    // Cut with shift 1 to match the reference. With shift 0 even the right icon would be off by a
    // pixel.
    EXPECT_EQ(Differing(IconSquare(shown(), w, h, 1), hot), 0) << "icon 904 while picking";
    // Another mouse mode ends the picking: the normal icon again.
    Command(d.hwnd, IDC_RAW_BTN_MODE_MOVE, BN_CLICKED);
    EXPECT_FALSE(d.dialog.GrayPointButton().GetCheck());
    EXPECT_EQ(Differing(IconSquare(shown(), w, h, 0), normal), 0) << "icon 973 after picking";
}

TEST(CDlgRawDevelop, CancelInTheSaveDialogKeepsThisDialog)
{
    corvane_test::TextNumbers numbers;  // the test checks which texts were chosen
    Developer d(1);
    (void)d.dialog.Settings().m_Develop.SetContrast(1, 2);
    // Taken after the contrast was changed to 2, so a dialog that falls back to defaults on Cancel
    // would be noticed.
    const std::string before = raw_test::Signature(d.dialog.Settings().m_Develop, 1);
    bool sawSave = false;
    // Scheduled before the command, because the save dialog is modal and Command does not return
    // until it is closed. The callback runs inside that dialog's message loop.
    corvane_test::RunLater(100, [&] {
        // GetLastActivePopup returns the owner itself when no popup is open, hence the comparison
        // with d.hwnd below.
        HWND save = GetLastActivePopup(d.hwnd);
        char title[64] = "";
        GetWindowTextA(save, title, sizeof(title));
        sawSave = save != d.hwnd && std::string(title) == "Text 10527";
        // Posted rather than sent, so the callback can return before the save dialog closes.
        PostMessageA(save, WM_COMMAND, IDCANCEL, 0);
    });
    Command(d.hwnd, IDOK, BN_CLICKED);
    // Without this the checks below would also pass if the save dialog had never opened.
    EXPECT_TRUE(sawSave);
    EXPECT_TRUE(IsWindow(d.hwnd));
    EXPECT_EQ(raw_test::Signature(d.dialog.Settings().m_Develop, 1), before);
    EXPECT_EQ(d.dialog.CurrentIndex(), 0);
}

TEST(CDlgRawDevelop, Screenshot)
{
    Developer d(2);
    // Fitted to the window, the picture is certain to cover the centre, where the pixel is read.
    Command(d.hwnd, IDC_RAW_BTN_ZOOM_FIT, BN_CLICKED);
    const std::string png = batch_test::Shot(d.hwnd, "raw_develop_dialog");
    EXPECT_FALSE(png.empty());
    // The preview shows the developed picture, not the empty grey.
    HWND preview = d.dialog.Preview()->GetSafeHwnd();
    // A fitted picture sits in the middle of the window.
    RECT client = {};
    GetClientRect(preview, &client);
    HDC dc = GetDC(preview);
    const COLORREF pixel = GetPixel(dc, client.right / 2, client.bottom / 2);
    ReleaseDC(preview, dc);
    // 105, 105, 105 is the grey of an empty preview. Any other colour at the centre means that a
    // picture was drawn.
    EXPECT_NE(pixel, RGB(105, 105, 105));
}

}  // namespace cdlg_raw_develop_test
}  // namespace
