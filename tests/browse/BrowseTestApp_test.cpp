// The application object of the browse tests, the image host and the
// light-box parent window.
#include "BrowseTestSupport.h"

#include "../app/AppTestFolders.h"

#include "CBrowseFrame.h"
#include "PictureReaders.h"
#include "OvkZTccbSection.h"

#include <memory>

BrowseTestApp g_app;

namespace {
namespace browse_test_app_test {

// The comma expression calls Folders() during static initialization, before main and, by the order
// of definition here, after g_app is constructed.
const bool g_foldersReady = (app_test::Folders(), true);

class HostEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_EQ(OvkXTccbHost::Init(256 << 20, 64 << 20, 0, swap.Path().c_str(), 0, true, 1u << 30), kOvkOk);
        // The picture readers, so that grids make real thumbnails.
        pictureIO.Start();
    }
    void TearDown() override
    {
        // The readers were started on a running host, so they stop before Exit; their Release
        // comes after it.
        pictureIO.Stop();
        (void)OvkXTccbHost::Exit();
        pictureIO.Release();
    }

    // Outlives the host's use of the path, since members last until the environment object is
    // deleted, after TearDown.
    corvane_test::TempFolder swap;
    corvane_test::PictureReaders pictureIO;
};

::testing::Environment* const g_host = ::testing::AddGlobalTestEnvironment(new HostEnvironment);

}  // namespace browse_test_app_test
}  // namespace

BrowseTestApp& TestApp()
{
    return g_app;
}

// Fetches the key names with the application's edition set to 0 and then 2, and puts the caller's
// edition back. An empty name is skipped, because the delete would then aim at HKEY_CURRENT_USER
// itself.
void ClearBrowseFrameKeys()
{
    const int edition = g_app.edition;
    for (int root : {0, 2}) {
        g_app.edition = root;
        for (const CString& key : {CBrowseFrame::GetPositionKey(), CBrowseFrame::GetToolBarKey()})
            if (!key.IsEmpty())
                ::RegDeleteTreeA(HKEY_CURRENT_USER, key);
    }
    g_app.edition = edition;
}

// Gives each pixel a value that tells its position: x in the low byte, y in the next, x + y in the
// third, 255 on top. Pixel (10, 20) becomes 0xFF1E140A, and the values repeat after 256. Returns
// null without a default section; the caller frees the result with DeletePicture.
OvkYTccb* MakePicture(int width, int height)
{
    OvkYTccbSection* section = OvkXTccbHost::GetDefaultSection();
    if (section == nullptr)
        return nullptr;
    OvkYTccb* b = section->CreateTccb(4, nullptr, 0);
    std::vector<uint32_t> v(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            v[size_t(y) * width + x] = uint32_t(x & 255) | uint32_t(y & 255) << 8 | uint32_t((x + y) & 255) << 16 |
                                       0xFF000000u;
    EXPECT_EQ(b->WriteRect(OvkZRect(0, 0, width, height), OvkZRect(0, 0, width, height), v.data(),
                           OvkZArraySize(width, height)),
              kOvkOk);
    return b;
}

// Sets only an extent and a fill value, so no pixel array of the full size is built here, unlike
// in MakePicture.
OvkYTccb* MakeSizedPicture(int width, int height)
{
    OvkYTccbSection* section = OvkXTccbHost::GetDefaultSection();
    if (section == nullptr)
        return nullptr;
    const uint8_t fill[4] = {40, 80, 120, 255};
    OvkYTccb* b = section->CreateTccb(4, fill, 4);
    b->ExtendRect(0, 0, width, height);
    return b;
}

void DeletePicture(OvkYTccb* buffer)
{
    if (buffer != nullptr && buffer->GetSection() != nullptr)
        (void)buffer->GetSection()->DeleteTccb(buffer);
}

// Takes client coordinates. The injected move has zero distance, so it adds a mouse event while
// the pointer stays where SetCursorPos put it.
void MouseTo(HWND hwnd, int x, int y)
{
    POINT p = {x, y};
    ClientToScreen(hwnd, &p);
    SetCursorPos(p.x, p.y);
    INPUT m = {};
    m.type = INPUT_MOUSE;
    m.mi.dwFlags = MOUSEEVENTF_MOVE;
    SendInput(1, &m, sizeof m);
}

void MouseButton(bool down)
{
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
    SendInput(1, &in, sizeof in);
}

void Key(WORD vk, bool down)
{
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    SendInput(1, &in, sizeof in);
}

// ---- the parent window

BEGIN_MESSAGE_MAP(PaneParent, CWnd)
END_MESSAGE_MAP()

PaneParent::PaneParent(int width, int height)
{
    RECT r = {0, 0, width, height};
    // Width and height are meant for the client area; the rectangle grows by the frame, and its
    // left and top may turn negative, hence the differences below.
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    CreateEx(0, nullptr, "browse test parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, 30, 30,
             r.right - r.left, r.bottom - r.top, nullptr, nullptr);
}

// The panes go first, while their parent window still exists.
PaneParent::~PaneParent()
{
    panes.clear();
    if (GetSafeHwnd() != nullptr)
        DestroyWindow();
}

// Number, parent and scroll bars are set before Create, so they are in place when the creation
// messages arrive. The returned pointer stays owned by panes.
ExposedPane* PaneParent::AddPane(int pane, const RECT& rect, bool ownBars)
{
    std::unique_ptr<ExposedPane> w(new ExposedPane);
    w->SetImageNum(pane);
    w->SetParentWindow(this);
    if (ownBars)
        w->EnableBCTScrollBar(1);
    EXPECT_TRUE(w->Create(nullptr, "", WS_CHILD | WS_VISIBLE, rect, this, 39320 + static_cast<UINT>(panes.size())));
    ExposedPane* raw = w.get();
    panes.push_back(std::move(w));
    Pump();  // the initial view
    return raw;
}

void PaneParent::Pump()
{
    MSG msg;
    for (int round = 0; round < 3; ++round)
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
}

int PaneParent::Count(UINT message) const
{
    int n = 0;
    for (const Posted& p : posted)
        n += p.message == message;
    return n;
}

// Logs sent messages as well as posted ones, from WM_USER up to 0x7FFE, before passing them on;
// Count reads this log.
LRESULT PaneParent::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message >= WM_USER && message < 0x7FFF)
        posted.push_back({message, wParam, lParam});
    return CWnd::WindowProc(message, wParam, lParam);
}

// Finds a pane by its image number, not its place in the list, and answers only for 0 to 3.
CAppImageWnd* PaneParent::GetLightBoxPane(int pane)
{
    for (auto& p : panes)
        if (p->GetImageNum() == pane && pane >= 0 && pane <= 3)
            return p.get();
    return nullptr;
}

CAppImageWnd* PaneParent::GetSmallPane(int index)
{
    for (auto& p : panes)
        if (p->GetImageNum() == index + 6)
            return p.get();
    return nullptr;
}

BOOL PaneParent::HasPicture(int pane)
{
    CAppImageWnd* w = GetLightBoxPane(pane);
    return w != nullptr && w->IsHaveImage();
}

void PaneParent::SwapImages(int a, int b)
{
    swaps.push_back({a, b});
}

// Loads nothing: shown keeps the calls in order, while paths holds the latest one for panes 0 to
// 3.
void PaneParent::DisplayImage(int pane, const char* path, CBCT_FileData*)
{
    shown.push_back({pane, path != nullptr ? path : ""});
    if (pane >= 0 && pane < 4)
        paths[pane] = path;
}

int PaneParent::GetGridFiles(CStringArray* files)
{
    files->RemoveAll();
    for (int i = 0; i < gridFiles.GetSize(); ++i)
        files->Add(gridFiles[i]);
    return static_cast<int>(gridFiles.GetSize());
}
