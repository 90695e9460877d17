#ifndef CORVANE_CBCT_PRINTGEOMETRY_H
#define CORVANE_CBCT_PRINTGEOMETRY_H
// The geometry of printed sheets: from the printer's eight device values and
// the print layout record it answers the page, the printable area, the
// picture and text cells of one page, and which pictures fill which page.
// No device context is needed: fonts come in as measured line heights.
// Every rectangle is in printer pixels with the origin at the sheet's
// top-left corner.
#include "afx.h"

#include <vector>

class CBCT_PrintLayoutData;

// The printer's values as GetDeviceCaps answers them.
struct CBCT_PrintMetrics {
    int physicalWidth = 0;    // PHYSICALWIDTH
    int physicalHeight = 0;   // PHYSICALHEIGHT
    int physicalOffsetX = 0;  // PHYSICALOFFSETX
    int physicalOffsetY = 0;  // PHYSICALOFFSETY
    int horzRes = 0;          // HORZRES
    int vertRes = 0;          // VERTRES
    int logPixelsX = 0;       // LOGPIXELSX
    int logPixelsY = 0;       // LOGPIXELSY

    static CBCT_PrintMetrics FromDC(HDC dc);
};

// Printed heights of one text line of each of the record's five fonts, in
// printer pixels (the layout measures them on the printer).
struct CBCT_PrintLineHeights {
    int photoDate = 0;
    int indexText = 0;
    int indexHeader = 0;
    int contactText = 0;
    int contactHeader = 0;
};

struct CBCT_PrintLayoutResult {
    CRect page;        // (0, 0, width, height) of the sheet
    CRect printable;   // the sheet less its margins: the box of header and footer
    CRect layoutArea;  // the printable area less header and footer lines
    std::vector<CRect> pictureCells;
    std::vector<CRect> textCells;  // index and contact sheets; cell i's text
    int contactLineHeight = 0;
    int dpi = 0;          // pixels per inch the sheet is laid out at
    CSize photoCellSize;  // photo prints: the cell size told to the photo page
    bool chosenSizeUsed = false;
};

class CBCT_PrintGeometry {
public:
    // The layout of one page of the record's print kind. A chosen photo size
    // (requestX, requestY) is used when the record selects a print size and
    // the size fits; the record then keeps it. Precut paper writes its rows
    // and columns into the record.
    static void Layout(const CBCT_PrintMetrics& metrics, CBCT_PrintLayoutData& record,
                       const CBCT_PrintLineHeights& lines, int requestX, int requestY, CBCT_PrintLayoutResult* out);

    // Photo cells of width x and height y, 5 % of a cell apart, the block
    // centred in the layout area.
    static std::vector<CRect> CalcPhotoCells(CRect layoutArea, int rows, int columns, int x, int y);
    // The largest cell CalcPhotoCells can place in the layout area.
    static CSize GetMaxPhotoSize(CRect layoutArea, int rows, int columns);

    // Pages for `pictures` pictures at `copies` cells per picture and
    // `cellsPerPage` cells per page (0 without pictures).
    static int PageCount(int pictures, int copies, int cellsPerPage);
    // The distinct pictures page `page` shows, in order.
    static std::vector<int> PagePictures(int page, int pictures, int copies, int cellsPerPage);
    // Number of information lines of a contact item mask (one per set bit).
    static int ContactLineCount(DWORD mask);
};

#endif
