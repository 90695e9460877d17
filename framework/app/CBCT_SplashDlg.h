#ifndef CORVANE_CBCT_SPLASHDLG_H
#define CORVANE_CBCT_SPLASHDLG_H
// The splash screen: a picture dialog that runs in a thread of its own while
// start-up works, and closes no earlier than 2,000 ms after it started (at
// once on a click). One splash at a time for the whole library.
#include "CBCT_BitmapStatic.h"

#include "afx.h"

#include "AppRes.h"

class CBCT_SplashDlg : public CDialog {
    DECLARE_MESSAGE_MAP()
public:
    enum { kMinimumShowMs = 2000, kSize = 400 };

    CBCT_SplashDlg();

    // Starts a splash unless one runs; FALSE when its thread cannot start.
    static BOOL Start();
    // Closes the splash 2,000 ms after its start, or at once when that has
    // passed. A close that comes before the splash window exists is kept and
    // applied when the window appears.
    static void Close();
    // TRUE from Start until the splash thread has ended.
    static BOOL IsRunning();
    // The splash window (null while none is shown); for tests.
    static HWND GetWindow();
    // Waits (at most limitMs) for the splash thread to end; TRUE when it has.
    static BOOL WaitForEnd(DWORD limitMs);
    // The edition's picture in the bmp folder of the start-up directory
    // (the splash and the About box show the same one).
    static CString GetPicturePath();

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg LRESULT OnArmClose(WPARAM delay, LPARAM);

private:
    static DWORD WINAPI ThreadMain(LPVOID callerThread);
    CBCT_BitmapStatic m_picture;
};

#endif
