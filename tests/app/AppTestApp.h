#ifndef CORVANE_APPTESTAPP_H
#define CORVANE_APPTESTAPP_H
// The application object of the application-core tests (one per test
// program, made on the main thread before main). Its folders and registry
// keys lie under a temporary root of this program's own, so parallel test
// programs share no settings or cache.
#include "CBCT_ApplicationApp.h"

#include <string>

class AppTestApp : public CBCT_ApplicationApp {
public:
    int edition = 2;
    int gate = 1;
    // A folder kind answered with a given path (-1: none).
    int fakeKind = -1;
    CString fakePath;
    int GetEditionType() override { return edition; }
    int PreInitInstance() override { return gate; }
    int GetCommonFolderPath(int kind, CString& path) override
    {
        if (kind == fakeKind) {
            path = fakePath;
            return fakePath.IsEmpty() ? 0 : 1;
        }
        return CBCT_ApplicationApp::GetCommonFolderPath(kind, path);
    }
    // The entry points of the edit and capture modules (tests set them).
    void SetFrameEntries(BCT_CreateFrameWndProc edit, BCT_CreateFrameWndProc capture)
    {
        m_pfnCreateEditFrameWnd = edit;
        m_pfnCreateCaptureFrameWnd = capture;
    }
    void SetStatusForTest(int status, int last)
    {
        m_nBrowseStatus = status;
        m_nLastBrowseStatus = last;
    }
    void SetCurrentViewForTest(int pane) { m_nCurrentView = pane; }
    // The imaging-library interface the application ends (not owned by the
    // test's call: the test keeps and deletes it), and the two steps of the
    // end that touch the library's buffers: ExitInstance's end of the
    // library and the destructor's release of the class icons.
    void SetOvkInterfaceForTest(CBCT_OvkInterface* object)
    {
        m_pOvkInterface = object;
        m_bOvkExited = 0;
    }
    void EndImagingLibraryForTest() { EndImagingLibrary(); }
    void ReleaseClassIconsAtEndForTest() { ReleaseClassIconsAtEnd(); }
    void SetModeForTest(int index, int mode) { m_nModeStatus[index] = mode; }
    // The words and values the settings file keeps, as a first start has them.
    void ResetSettingsForTest()
    {
        m_nBrowseStatus = m_nLastBrowseStatus = 0x201;
        m_nBrowseSubBits = m_nVLBSubBits = 0x200;
        m_nModeStatus[0] = 0xFE;
        m_nModeStatus[1] = 0x16;
        m_nModeStatus[2] = 0x12;
        m_nSortType = 0;
        m_nSortWay = 1;
        for (int i = 0; i < 3; ++i) {
            m_nThumbSize[i] = 0;
            m_nPropWidth[i] = 320;
        }
        m_bClassPallet = 1;
        m_nClassStatus = 1;
        m_bRawDisp = 0;
        m_bShortCutEnable = 0;
        m_strSavePath_CollectionA.Empty();
        m_strSavePath_CollectionB.Empty();
        m_strSavePath_RawDevelop.Empty();
        m_strSavePath_BatBase.Empty();
        m_strSavePath_BatSave.Empty();
        m_strSavePath_FreezePict.Empty();
    }
};

AppTestApp& TestApp();
// The temporary root of this test program's folders (Windows path).
const std::string& TestRoot();
// The registry maker key of this test program.
const std::string& TestMakerKey();
// A file of the program folder (where the test program and the modules it
// loads lie).
std::string BesideTests(const char* name);

#endif
