#ifndef CORVANE_BASETESTAPP_H
#define CORVANE_BASETESTAPP_H
// The application object of the framework-base tests (one per test
// program, constructed on the main thread), its frames and a probe of the
// modal lock's state.
#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"

#include <mutex>
#include <vector>

class BaseTestApp : public CBCT_ApplicationApp {
public:
    int edition = 2;
    // The free-space check's answer: -1 asks the disk; 0 answers as for a
    // full disk (text 40033 shown, FALSE); 1 answers TRUE.
    int freeSpace = -1;
    int GetEditionType() override { return edition; }
    int PreInitInstance() override { return 1; }
    BOOL m_fnCheckFreeSpace(CString folder, CString source) override
    {
        if (freeSpace < 0)
            return CBCT_ApplicationApp::m_fnCheckFreeSpace(folder, source);
        if (freeSpace == 0)
            CBCT_Calc::BCT_MessageBox(nullptr, LoadStringData(40033), MB_OK | MB_ICONEXCLAMATION);
        return freeSpace != 0;
    }
};

BaseTestApp& TestApp();

// Reads the modal lock's private state.
class CBCT_CalcProbe {
public:
    static HHOOK Hook() { return CBCT_Calc::m_hModalLockHook; }
    static CWnd* Active() { return CBCT_Calc::m_pActiveModal; }
    static LONG Count() { return CBCT_Calc::m_lModalCount; }
    static CRITICAL_SECTION* Section() { return &CBCT_Calc::m_ModalSection.m_sect; }
};

// A top-level frame that records the WM_ENABLE values it receives (from
// any thread's point of view).
class EnableLogFrame : public CWnd {
public:
    std::vector<int> Enables()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_enables;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_enables.clear();
    }

protected:
    afx_msg void OnEnable(BOOL enable)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_enables.push_back(enable ? 1 : 0);
    }
    DECLARE_MESSAGE_MAP()

private:
    std::mutex m_lock;  // guards m_enables
    std::vector<int> m_enables;
};

#endif
