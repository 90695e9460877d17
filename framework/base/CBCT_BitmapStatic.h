#ifndef CORVANE_CBCT_BITMAPSTATIC_H
#define CORVANE_CBCT_BITMAPSTATIC_H
// A static control showing a Windows bitmap file read whole from disk, with
// the application's version text over it and, for the edition that shows
// the registered user, the user's two lines. The About box and the splash
// window place one over their picture area.
#include "afx.h"

class CBCT_ApplicationApp;

class CBCT_BitmapStatic : public CStatic {
    DECLARE_DYNAMIC(CBCT_BitmapStatic)
    DECLARE_MESSAGE_MAP()
public:
    CBCT_BitmapStatic();
    ~CBCT_BitmapStatic() override;

    // 1 when the file was read and is a drawable bitmap ("BM", headers, colour
    // table and pixel rows inside the file, a non-zero size and a depth the
    // system draws); the control then shows it. 0 otherwise: a file that
    // cannot be opened keeps the current picture, any other failure leaves
    // the control without one.
    int LoadBitmapFile(CString path);

protected:
    afx_msg void OnPaint();

    // The whole file and pointers into it; all null while no bitmap is loaded.
    BYTE* m_pFileImage = nullptr;  // owned
    BITMAPFILEHEADER* m_pFileHeader = nullptr;
    BITMAPINFOHEADER* m_pInfoHeader = nullptr;
    BITMAPINFO* m_pInfo = nullptr;
    BYTE* m_pBits = nullptr;
    CBCT_ApplicationApp* m_pApp;  // not owned; null without an application object

private:
    void FreeImage();
};

#endif
