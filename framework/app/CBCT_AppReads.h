#ifndef CORVANE_CBCT_APPREADS_H
#define CORVANE_CBCT_APPREADS_H
// Background picture reads of the application object: one read thread per
// pane (0-3 the light-box panes, 4 the view image, 5 the full screen), at the
// lowest priority, through the image-processing engine. The result travels to
// the requesting window by a posted message; nothing else crosses threads.
#include "afx.h"

#include <stdint.h>

class CBCT_ApplicationApp;
class OvkEImageServerTccb;
class OvkZProgress;
class OvkZString;

// Posted by a read thread to its target window: wParam the engine image
// (null when the read failed or was stopped), lParam a new CBCT_ReadResult.
// The receiver owns both: it deletes the image and the pair.
#define WM_BCT_READIMAGEDONE (WM_USER + 148)

// The number of read slots (panes 0 to 5).
const int kBCT_ReadSlots = 6;

// One read; made by SetThreadRead, deleted by its own thread at its end.
struct CBCT_ReadRecord {
    CString m_strPath;
    HANDLE m_hThread = nullptr;  // owned; closed by the thread with the record
    CWnd* m_pWnd = nullptr;      // not owned; the window that gets the result
    HWND m_hWnd = nullptr;       // the same window's handle, checked before posting
    int32_t m_nPane = -1;
    volatile LONG m_nStop = 0;  // 1 asks the read to stop; set by the interface thread
    CBCT_ApplicationApp* m_pApp = nullptr;  // not owned
};

// The pair posted with the result.
struct CBCT_ReadResult {
    int32_t m_nPane = -1;
    CString m_strPath;
};

// What a read thread calls to read a file: the engine by the file's kind
// (".trf" developed, ".tef" rebuilt, others read plainly). Tests put a
// stand-in here (slow, failing or aborted reads).
typedef OvkEImageServerTccb* (*CBCT_ReadEntry)(const char* path, OvkZProgress* progress);

#endif
