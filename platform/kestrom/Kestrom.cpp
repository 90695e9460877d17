// The camera-capture module: a small frame that implements the frame interface
// and reports itself to the application object while it lives.
#include "CBCT_ApplicationApp.h"
#include "CTalFrame.h"

namespace {
namespace kestrom {

class KestromFrame : public CFrameWnd, public CTalFrame {
public:
    explicit KestromFrame(CBCT_ApplicationApp* app) : m_pApp(app) { }
    BOOL PrePreTranslateMessage(MSG*, BOOL* handled) override
    {
        *handled = FALSE;
        return FALSE;
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_DESTROY && m_pApp && m_pApp->GetCaptureWnd() == this) {
            LRESULT result = CFrameWnd::WindowProc(message, wParam, lParam);
            m_pApp->SetCaptureWnd(nullptr, 1);
            return result;
        }
        return CFrameWnd::WindowProc(message, wParam, lParam);
    }

private:
    CBCT_ApplicationApp* m_pApp;  // not owned
};

}  // namespace kestrom
}  // namespace

// Called as a member function of the application object: on x86-64 the
// object comes first.
extern "C" __declspec(dllexport) int CreateCaptureFrameWnd(CBCT_ApplicationApp* app)
{
    if (app == nullptr)
        return 0;
    if (CWnd* open = app->GetCaptureWnd()) {
        if (::IsWindow(open->GetSafeHwnd())) {
            ::SetForegroundWindow(open->GetSafeHwnd());
            return 1;
        }
    }
    kestrom::KestromFrame* frame = new kestrom::KestromFrame(app);
    if (!frame->CreateEx(0, nullptr, "Kestrom", WS_OVERLAPPEDWINDOW, 40, 40, 480, 320, nullptr, nullptr)) {
        if (frame->GetSafeHwnd() == nullptr)
            delete frame;
        return 0;
    }
    app->SetCaptureWnd(frame, 0);
    frame->ShowWindow(SW_SHOWNORMAL);
    frame->UpdateWindow();
    return 1;
}
