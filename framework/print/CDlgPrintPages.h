#ifndef CORVANE_CDLGPRINTPAGES_H
#define CORVANE_CDLGPRINTPAGES_H
// The print dialog's three layout pages (child dialogs shown under its tab)
// and the header and footer item dialog of index and contact sheets. Each
// page edits the print layout record, mostly through the print dialog's
// setters; every call to the print dialog is skipped while a page has none.
#include "CBCT_PrintLayoutData.h"

#include "afx.h"
#include "afxext.h"

class CDlgAppPrint;
class CBCT_ApplicationApp;

// Size units of the photo page.
enum { kPrintUnitMillimetre = 0, kPrintUnitInch = 1 };

// Printer pixels of a size in the unit at the resolution (pixels per inch):
// inches trunc(resolution x value), millimetres rounded from
// resolution x value / 25.4. A value that is not a finite positive number
// answers 0; huge values answer INT_MAX.
int PrintSizeToPixels(double value, int unit, int resolution);
// The size in the unit of printer pixels (inches at least 0.01).
double PrintPixelsToSize(int pixels, int unit, int resolution);
// The text a size shows in the unit ("%.1f" millimetres, "%.2f" inches).
CString FormatPrintSize(double value, int unit);
// The finest digit of `last` kept on v: millimetres keep the tenths of
// `last`, inches its hundredths (see the photo page's size display).
double KeepStepFraction(double v, double last, int unit);
// Pixels of one unit step: 0.1 inch, or 1 mm rounded.
int PrintUnitStep(int unit, int resolution);

// Fonts of the pages: the record's LOGFONT (height in tenths of a point)
// opened in the font dialog on the page; TRUE on OK with the chosen font
// (height again in tenths of a point) and colour.
BOOL ChoosePrintFont(CWnd* owner, LOGFONTA* font, COLORREF* colour);

// Photo prints: paper, grid, chosen print size, copies per picture,
// rotation, filling, margins and the date (template 166).
class CDlgPrintPhoto : public CDialog {
    DECLARE_MESSAGE_MAP()
public:
    CDlgPrintPhoto();
    ~CDlgPrintPhoto() override = default;

    // From the layout engine after a photo layout on plain paper: the cell
    // size it proposes (printer pixels) and the printer's resolution.
    void SetPrintSizeLimits(int width, int height, int resolution);
    // Shows a size (printer pixels) in the two size fields in the unit.
    void ShowPrintSize(int width, int height);
    // Stops the two typed-size timers (the print dialog changes tabs).
    void KillTimers();
    // The typed width (height) committed now: timer, Enter or lost focus.
    void CommitWidth();
    void CommitHeight();
    // One click of a size spin (0 width, 1 height) from the position it had.
    void OnSpinStep(int which, int before);
    // Printer pixels of a value in the page's unit and resolution.
    int ToPrinterPixels(double value) const { return PrintSizeToPixels(value, Unit(), m_nResolution); }
    int Unit() const;
    int Step() const { return Unit() == kPrintUnitInch ? m_nInchStep : m_nMillimetreStep; }
    void LoadFromRecord();

    CDlgAppPrint* m_pPrintDlg = nullptr;        // not owned
    CBCT_ApplicationApp* m_pApp = nullptr;      // not owned
    CBCT_PrintLayoutData* m_pRecord = nullptr;  // not owned
    int m_nDateFormat = -1;
    int m_nPaper = -1;
    int m_nResolution = 96;
    double m_dSizeRatio = 0.0;
    int m_nInchStep = 9;
    int m_nMillimetreStep = 4;
    int m_nSpinBefore = 0;
    int m_nSavedRows = 1;
    int m_nSavedColumns = 1;
    double m_dLastWidth = 0.0;
    double m_dLastHeight = 0.0;

protected:
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnOK() override { }
    void OnCancel() override { }
    afx_msg void OnRadioPaper();
    afx_msg void OnSelChangePrecut();
    afx_msg void OnChangeGrid();
    afx_msg void OnChangeCopies();
    afx_msg void OnChkPrintSize();
    afx_msg void OnChkNoMargin();
    afx_msg void OnChkKeepAspect();
    afx_msg void OnSelchangeUnit();
    afx_msg void OnChkRotate();
    afx_msg void OnChkFill();
    afx_msg void OnChkDate();
    afx_msg void OnChkShadow();
    afx_msg void OnBtnFont();
    afx_msg void OnChangeWidth();
    afx_msg void OnChangeHeight();
    afx_msg void OnKillFocusWidth();
    afx_msg void OnKillFocusHeight();
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnDeltaPosWidth(NMHDR* header, LRESULT* result);
    afx_msg void OnDeltaPosHeight(NMHDR* header, LRESULT* result);
    afx_msg LRESULT OnSpinStepMessage(WPARAM wParam, LPARAM lParam);

private:
    void LayoutButtons();
    void SetText(int id, UINT text, bool label = false);
    void EnableSizeControls(BOOL enable);
    void Commit(int which);
    void ApplySize(int which, int pixels, int other, double shown);
    int Pos(int spin) const;
    void SetPos(int spin, int pos);
    void Range(int spin, int* low, int* high) const;
    bool Checked(int id) const;
    void SetChecked(int id, bool on);
    void Enable(int id, BOOL on);
    // The text shown for one side (ShowPrintSize's rule), *pixels updated
    // when the kept digit moved it.
    CString SideText(int* pixels, int spin, double* last);

    bool m_bInit = false;
    bool m_bShowing = false;  // the page writes the size fields itself
};

// Index sheets: grid, file name and shooting date with their font, header
// and footer (template 167).
class CDlgPrintIndex : public CDialog {
    DECLARE_MESSAGE_MAP()
public:
    CDlgPrintIndex();
    ~CDlgPrintIndex() override = default;

    CDlgAppPrint* m_pPrintDlg = nullptr;        // not owned
    CBCT_ApplicationApp* m_pApp = nullptr;      // not owned
    CBCT_PrintLayoutData* m_pRecord = nullptr;  // not owned

protected:
    BOOL OnInitDialog() override;
    void OnOK() override { }
    void OnCancel() override { }
    afx_msg void OnChangeGrid();
    afx_msg void OnChkTexts();
    afx_msg void OnChkHeader();
    afx_msg void OnBtnItems();
    afx_msg void OnBtnFont();
    afx_msg void OnBtnHeaderFont();
    afx_msg void OnSize(UINT type, int cx, int cy);
};

// Contact sheets: grid, the 25 information items, their placement and
// font, header and footer (template 168).
class CDlgPrintContact : public CDialog {
    DECLARE_MESSAGE_MAP()
public:
    CDlgPrintContact();
    ~CDlgPrintContact() override = default;

    // Check marks of the 25 items from the mask (bit k, item k).
    void SetItemChecks(DWORD mask);
    // The mask of the 25 check marks.
    DWORD GetItemMask() const;

    CDlgAppPrint* m_pPrintDlg = nullptr;        // not owned
    CBCT_ApplicationApp* m_pApp = nullptr;      // not owned
    CBCT_PrintLayoutData* m_pRecord = nullptr;  // not owned
    int m_nPlacement = -1;
    CCheckListBox m_lstItems;

    static constexpr int kItemCount = 25;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override { }
    void OnCancel() override { }
    afx_msg void OnChangeGrid();
    afx_msg void OnRadioPlacement();
    afx_msg void OnChkHeader();
    afx_msg void OnBtnItems();
    afx_msg void OnBtnFont();
    afx_msg void OnBtnHeaderFont();
    afx_msg void OnSize(UINT type, int cx, int cy);

private:
    void PlaceList();
};

// The six header and footer places of index (kind 1) or contact sheets
// (any other kind): nothing, today's date, page number, page number with
// count, or a text of the user's own; OK writes the record (template 296).
class CDlgPrintHeaderFooter : public CDialog {
    DECLARE_MESSAGE_MAP()
public:
    explicit CDlgPrintHeaderFooter(CWnd* parent = nullptr);
    ~CDlgPrintHeaderFooter() override = default;

    INT_PTR DoModal() override;
    // Takes the text typed in slot s's list: an equal entry is selected,
    // else it becomes entry 4 (newest first), the list keeping at most five
    // texts of its own.
    void CommitSlotText(int slot);

    int m_nKind = -1;
    CBCT_ApplicationApp* m_pApp = nullptr;      // not owned
    CBCT_PrintLayoutData* m_pRecord = nullptr;  // not owned

    static const int kSlotLists[6];

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnPaint();
    afx_msg void OnBtnHelp();
    afx_msg LRESULT OnHelpInfo(WPARAM, LPARAM);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

#endif
