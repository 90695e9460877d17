#ifndef CORVANE_CDLGVLBMODE_H
#define CORVANE_CDLGVLBMODE_H
// The view-mode panels of the single-picture and light-box states: the zoom
// palette (fit, 1:1 and four mouse-mode buttons) and the light-box mode bar
// (three layout buttons, next, pin and the light-box options, with a zoom
// palette of its own). Modeless child dialogs owned as members by the views
// that show them; the owners place them, the panels lay out their own
// controls. Interface thread only.
#include "afx.h"

#include "CBCT_Button.h"

class CBCT_ApplicationApp;
class CAppImageWnd;

class CDlgViewZoom : public CDialog {
    DECLARE_MESSAGE_MAP()
public:
    CDlgViewZoom();
    ~CDlgViewZoom() override;

    BOOL CreatePanel(CWnd* parent);
    // Checks the mode's button (0 normal, 1 in, 2 out, 3 scroll), unchecks
    // the others and sets the mode on the image windows of the state.
    void SetMouseMode(int mode);
    // Hides the normal-mode button while set.
    void SetHideNormal(int hide);
    int GetHideNormal() const { return m_bHideNormal; }
    // The image windows the palette acts on when no application view or
    // display pane answers (a window under a plain parent): (state 2) the
    // main pane, (state 4) the light-box panes.
    void SetTargetPanes(CAppImageWnd* main, CAppImageWnd* const* lightBox, int count);

    CBCT_MouseOverButton m_BtnOut;     // 2218
    CBCT_MouseOverButton m_BtnIn;      // 2219
    CBCT_MouseOverButton m_BtnNormal;  // 2134
    CBCT_MouseOverButton m_BtnScroll;  // 2555
    CBCT_MouseOverButton m_BtnFit;     // 1175
    CBCT_MouseOverButton m_BtnReal;    // 1251

protected:
    BOOL OnInitDialog() override;
    void OnOK() override { }
    void OnCancel() override { }
    afx_msg void OnBtnFit();
    afx_msg void OnBtnReal();
    afx_msg void OnBtnOut();
    afx_msg void OnBtnIn();
    afx_msg void OnBtnScroll();
    afx_msg void OnBtnNormal();

private:
    void Layout();
    // The panes a command acts on in the current state.
    int TargetPanes(CAppImageWnd** out, int capacity, BOOL allForGear);

    CBCT_ApplicationApp* m_pApp = nullptr;  // not owned
    int m_bHideNormal = 0;
    CAppImageWnd* m_pMainPane = nullptr;  // not owned
    CAppImageWnd* m_pLightPanes[6] = {};  // not owned
    int m_nLightPanes = 0;
    HICON m_hIcons[12] = {};  // shared by the panels, not owned
};

class CDlgVLBMode : public CDialog {
    DECLARE_MESSAGE_MAP()
public:
    CDlgVLBMode();
    ~CDlgVLBMode() override;

    BOOL CreatePanel(CWnd* parent);
    // 0 the browse form view, 1 the application view, 2 the display pane.
    void SetLayoutForm(int form) { m_nLayoutForm = form; }
    int GetLayoutForm() const { return m_nLayoutForm; }
    // Presses exactly the layout button of the bit (0x100, 0x200, 0x400);
    // with apply, the browse status becomes the bit with 4.
    void SetLayout(int bit, int apply);
    // The pressed layout bit (0 when none).
    int GetLayout() const;
    void SetMouseMode(int mode);
    BOOL ShowWindow(int show);
    void EnablePinControls(BOOL enable);
    void EnablePinButton(BOOL enable);
    // Lays the controls out for the layout form (state 4 only).
    void Layout();

    CBCT_NormalButton m_ChkSelect;       // 2198
    CBCT_NormalButton m_ChkOne;          // 2199
    CBCT_MouseOverButton m_BtnLayout4;   // 1997
    CBCT_MouseOverButton m_BtnLayout2V;  // 1996
    CBCT_MouseOverButton m_BtnLayout2H;  // 1995
    CBCT_NormalButton m_ChkGear;         // 1443
    CBCT_MouseOverButton m_BtnPin;       // 1442
    CBCT_NormalButton m_BtnNext;         // 1289
    CDlgViewZoom m_ViewZoom;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override { }
    void OnCancel() override { }
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnChkGear();
    afx_msg void OnChkSelect();
    afx_msg void OnChkOne();
    afx_msg void OnLayout4();
    afx_msg void OnLayout2V();
    afx_msg void OnLayout2H();

private:
    int m_nLayoutForm = 1;
    int m_nClientWidth = 0;
    int m_nClientHeight = 0;
    CBCT_ApplicationApp* m_pApp = nullptr;  // not owned
    HICON m_hIcons[12] = {};                // shared by the panels, not owned
};

#endif
