#ifndef CORVANE_CDLGAPPPRINT_H
#define CORVANE_CDLGAPPPRINT_H
// The print dialog's layout engine: from the print layout record and the
// default printer it lays out one page (CBCT_PrintGeometry), measures the
// record's fonts on the printer, keeps the rectangles the print job receives
// and decides which pictures the preview shows. The dialog's window and its
// controls are built over these members.
#include "CBCT_PrintGeometry.h"
#include "CBCT_PrintLayoutData.h"

#include "afx.h"

class CAppPrintPreviewWnd;

// Creates a device context for the default printer in the record's
// orientation (0 portrait, 1 landscape); FALSE without a default printer.
BOOL CreateDefaultPrinterDC(CDC* dc, int orientation);

class CDlgAppPrint {
public:
    explicit CDlgAppPrint(CBCT_PrintLayoutData* record) : m_pRecord(record) { }
    virtual ~CDlgAppPrint() = default;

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
    // Exchanges pictures a and b in the three lists and lays out again.
    void ExchangePictures(int a, int b);

    CBCT_PrintLayoutData* m_pRecord;            // not owned (the application's)
    CAppPrintPreviewWnd* m_pPreview = nullptr;  // not owned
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
    // The job's pictures: entry k of each list belongs to picture k.
    CStringArray m_aPaths;
    CPtrArray m_aFileData;  // per-file records; not owned
    CPtrArray m_aImages;    // preview image buffers; not owned
    // The distinct pictures of the shown page, as handed to the preview.
    std::vector<int> m_aShownPictures;

private:
    void MeasureFonts(CDC* printer, CBCT_PrintLineHeights* lines);
};

#endif
