#ifndef CORVANE_CDLGAPPPRINT_H
#define CORVANE_CDLGAPPPRINT_H
// The print dialog of the browse window: the pictures selected in the grid,
// a tab with the photo, index and contact-sheet pages, the live preview of
// the sheet, cell shape, orientation, uniform margins, copies and the
// printer setup. Its layout engine lays out one page from the print layout
// record and the default printer (CBCT_PrintGeometry), measures the record's
// fonts on the printer, keeps the rectangles the print job receives and
// decides which pictures the preview shows; the engine also works without
// the window (tests build it over a record alone).
#include "CAppPrintPreviewWnd.h"
#include "CBCT_Button.h"
#include "CBCT_ComboBox.h"
#include "CBCT_PrintGeometry.h"
#include "CBCT_PrinterAccess.h"
#include "CBCT_PrintLayoutData.h"
#include "CDlgPrintPages.h"

#include "afx.h"

#include <functional>
#include <memory>
#include <vector>

class CBCT_ApplicationApp;
class CBCT_FileData;
struct CBCT_PrintPicture;

// Creates a device context for the default printer in the orientation
// (0 portrait, 1 landscape); FALSE without a default printer.
BOOL CreateDefaultPrinterDC(CDC* dc, int orientation);

// Reads a picture file into a 32-bit top-down picture with its file name
// and shooting date; a picture wider or higher than maxSide (when above 0)
// is reduced, nearest pixel, to its shape fitted into maxSide x maxSide.
// FALSE when the file cannot be read.
bool ReadPrintPicture(const CString& path, int maxSide, CBCT_PrintPicture* out);

// The shooting date and the 25 information lines of a file's record on the
// picture, as the page and the preview print them.
void SetPrintPictureTexts(const CBCT_FileData& record, CBCT_PrintPicture* picture);

// Private messages of the dialog and its pages.
constexpr UINT WM_PRINT_SHORTCUT = WM_USER + 123;   // wParam: virtual-key code
constexpr UINT WM_PRINT_SPIN_STEP = WM_USER + 134;  // photo page: a size spin moved

class CDlgAppPrint : public CDialog {
    DECLARE_MESSAGE_MAP()
public:
    // The dialog over the application's record (template 165).
    explicit CDlgAppPrint(CWnd* parent);
    // The layout engine alone over a record (no window, nothing owned).
    explicit CDlgAppPrint(CBCT_PrintLayoutData* record);
    ~CDlgAppPrint() override;

    // The modal run with the application's key-motion flag cleared.
    INT_PTR DoModal() override;

    // ---- layout engine
    // Lays out with a context of the default printer; 1 (also without a
    // default printer, when nothing changes).
    int UpdatePrintLayout(BOOL resetPage);
    // The layout pass with a printer context the caller made; answers 1.
    int DrawPrintLayout(CDC* printer, BOOL resetPage);
    // Photo cells of the chosen size x by y, centred in the layout area; the
    // record keeps the size.
    void CalcPhotoCells(int width, int height);
    // The largest cell CalcPhotoCells can place with the record's grid.
    void GetMaxPhotoSize(SIZE* out);
    // Counts the pages, sets the page counter and hands page `page`'s
    // pictures to the preview.
    void ShowPreviewPage(int page);
    // The layout of a pass with the printer's values already known: what
    // DrawPrintLayout does after reading the context (tests call it).
    void ApplyLayout(const CBCT_PrintMetrics& metrics, const CBCT_PrintLineHeights& lines, BOOL resetPage);
    // Exchanges pictures a and b in the three lists and lays out again;
    // nothing unless both are valid indexes of all three lists.
    void ExchangePictures(int a, int b);
    void InvalidatePreviewArea();

    // ---- setters of the layout pages (values brought into range)
    void SetPhotoGrid(int rows, int columns);
    void SetPaper(int paper, int precutType);
    void SetArrangeWithoutMargins(int on);
    void SetCopiesPerPicture(int count);
    void SetAutoRotate(int on, int direction);
    void SetPrintDate(int on, int format);
    void SetPrintEntireArea(int on);
    void SetIndexGrid(int rows, int columns);
    void SetIndexTexts(int fileName, int shootingDate);
    void SetContactGrid(int rows, int columns);
    void SetContactItems(DWORD mask);
    void SetContactTextPlacement(int placement);
    void SetContactHeaderFont(const LOGFONTA& font, COLORREF colour);
    void SetContactInfoFont(const LOGFONTA& font, COLORREF colour);

    // Writes the four print sections from the controls.
    void SavePrintSetting();
    void ChangeTabSheet(int tab);

    // The paths the dialog prints when no thumbnail grid is there to ask
    // (the browse window's grid comes first); set before DoModal.
    CStringArray m_aSelectedPaths;
    // 1 reads the pictures on the user-interface thread alone (benchmarks
    // compare); 0 uses one worker per core.
    int m_nReadThreads = 0;
    // Hands the laid-out job to the print job; by default the browse view's
    // job on the default printer. Tests put a recorder here.
    std::function<void(CDlgAppPrint* dialog)> m_fnHandOver;

    CBCT_PrintLayoutData* m_pRecord = nullptr;  // not owned (the application's)
    CBCT_ApplicationApp* m_pApp = nullptr;      // not owned; null for the engine alone
    CAppPrintPreviewWnd* m_pPreview = nullptr;  // not owned (the member below once it subclassed 1297)
    CRect m_rcPreviewArea = CRect(0, 0, 400, 300);
    CRect m_rcPage;
    CRect m_rcPrintable;
    CRect m_rcLayoutArea;
    CArray<CRect> m_aPictureCells;
    CArray<CRect> m_aTextCells;
    int m_nContactLineHeight = 0;
    int m_nCurrentPage = 0;
    int m_nPageCount = 0;
    int m_nLayoutLock = 0;
    int m_nLayoutPasses = 0;   // layout passes made (ApplyLayout past the lock)
    CString m_strPageCounter;  // the page counter's text ("%d / %d")
    // The chosen photo cell size (the photo page's two size fields).
    int m_nRequestWidth = 0;
    int m_nRequestHeight = 0;
    // Font factors (printed height over screen height) of the last pass,
    // in the record's font order.
    double m_dFontFactor[5] = {1.0, 1.0, 1.0, 1.0, 1.0};
    // The photo page's print-size display: cell size and pixels per inch.
    CSize m_szPhotoCell;
    int m_nPhotoDpi = 0;
    // The job's pictures: entry k of each list belongs to picture k. The
    // dialog owns the records (CBCT_FileData*) and pictures
    // (CBCT_PrintPicture*) it read itself; the engine alone owns nothing.
    CStringArray m_aPaths;
    CPtrArray m_aFileData;
    CPtrArray m_aImages;
    // The distinct pictures of the shown page, as handed to the preview.
    std::vector<int> m_aShownPictures;
    int m_nOrientation = -1;  // 0 portrait, 1 landscape; -1 until the dialog opens

    CDlgPrintPhoto m_dlgPhoto;
    CDlgPrintIndex m_dlgIndex;
    CDlgPrintContact m_dlgContact;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override { CDialog::OnCancel(); }
    afx_msg void OnPaint();
    afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized);
    afx_msg void OnBtnSetting();
    afx_msg void OnOrientation();
    afx_msg void OnNextPage();
    afx_msg void OnPrevPage();
    afx_msg void OnSelChangeCellShape();
    afx_msg void OnMarginUniform();
    afx_msg void OnChangeCopies();
    afx_msg void OnBtnHelp();
    afx_msg void OnSelChangeTab(NMHDR* header, LRESULT* result);
    afx_msg LRESULT OnShortcutKey(WPARAM key, LPARAM unused);
    afx_msg LRESULT OnHelpInfo(WPARAM, LPARAM);

private:
    void MeasureFonts(CDC* printer, CBCT_PrintLineHeights* lines);
    void LoadPictures();
    void SetControlTexts();
    void LayoutControls();
    void SetOrientationIcon();
    void SetPageCounterText();
    int CopiesFromSpin() const;
    // Index and contact sheets: whether every text fits its cell (asks the
    // user when one does not); false stops the print.
    bool CheckTextWidths();
    void FreePictures();

    CAppPrintPreviewWnd m_wndPreview;
    bool m_bOwnsPictures = false;
    // The cell-shape list (an icon per shape) and the page buttons; their
    // icons are the module's shared ones.
    CBCT_ComboBox m_cmbCellShape;
    CBCT_MouseOverButton m_btnNextPage;
    CBCT_MouseOverButton m_btnPrevPage;
};

#endif
