// The image-edit module: a small frame that implements the frame interface
// and reports itself to the application object while it lives.
#include "CBCT_ApplicationApp.h"
#include "CTalFrame.h"

namespace {
namespace vantole {

class VantoleFrame : public CFrameWnd, public CTalFrame {
public:
    explicit VantoleFrame(CBCT_ApplicationApp* app) : m_pApp(app) { }
    BOOL PrePreTranslateMessage(MSG*, BOOL* handled) override
    {
        *handled = FALSE;
        return FALSE;
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_DESTROY && m_pApp && m_pApp->GetEditWnd() == this) {
            LRESULT result = CFrameWnd::WindowProc(message, wParam, lParam);
            m_pApp->SetEditWnd(nullptr, 1);
            return result;
        }
        return CFrameWnd::WindowProc(message, wParam, lParam);
    }

private:
    CBCT_ApplicationApp* m_pApp;  // not owned
};

}  // namespace vantole
}  // namespace

// Called as a member function of the application object: on x86-64 the
// object comes first.
extern "C" __declspec(dllexport) int CreateEditFrameWnd(CBCT_ApplicationApp* app)
{
    if (app == nullptr)
        return 0;
    if (CWnd* open = app->GetEditWnd()) {
        if (::IsWindow(open->GetSafeHwnd())) {
            ::SetForegroundWindow(open->GetSafeHwnd());
            return 1;
        }
    }
    vantole::VantoleFrame* frame = new vantole::VantoleFrame(app);
    if (!frame->CreateEx(0, nullptr, "Vantole", WS_OVERLAPPEDWINDOW, 40, 40, 480, 320, nullptr, nullptr)) {
        if (frame->GetSafeHwnd() == nullptr)
            delete frame;
        return 0;
    }
    app->SetEditWnd(frame, 0);
    frame->ShowWindow(SW_SHOWNORMAL);
    frame->UpdateWindow();
    return 1;
}
