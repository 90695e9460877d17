/*
 * Works out where the cells of a photo, index or contact page lie, in printer pixels, and which
 * pictures of a job fall on a page. Layout first settles the sheet and its printable area, then
 * takes off header and footer lines and fills picture and text cells row by row, so equal indexes
 * belong together. It also writes to the record it is given: a precut sheet sets the photo rows
 * and columns, an accepted photo size the print size. PageCount and PagePictures both count each
 * picture once per copy in consecutive cells.
 */
#include "CBCT_PrintGeometry.h"

#include "CBCT_Calc.h"
#include "CBCT_PrintLayoutData.h"

#include <algorithm>

namespace {
namespace cbct_print_geometry {

// Cell size and gaps in abstract units that FitGrid scales to pixels. Each gap is a twentieth of
// the side, 80 to 4 and 60 to 3, like the 0.05 used for chosen photo sizes.
struct CellShape {
    int w, h, gx, gy;
};
const CellShape kShapes[3] = {{80, 60, 4, 3}, {60, 80, 3, 4}, {20, 20, 1, 1}};

// Precut sheets are laid out at a fixed 314 pixels per inch.
constexpr int kPrecutDpi = 314;
// Cells are absolute positions on the sheet, and left, top, width and height give its printable
// area. Only the first rows * columns cells are filled; a two-cell sheet leaves the other two
// zero.
struct PrecutTemplate {
    int rows, columns;
    int left, top, width, height;
    RECT cells[4];
};
// [type != 0][landscape]
const PrecutTemplate kPrecut[2][2] = {
    {{2, 1, 336, 398, 1920, 2871, {{336, 398, 2256, 1726}, {336, 1941, 2256, 3269}}},
     {1, 2, 398, 336, 2871, 1920, {{398, 336, 1726, 2256}, {1941, 336, 3269, 2256}}}},
    {{2,
      2,
      106,
      166,
      2380,
      3166,
      {{106, 166, 1296, 1728}, {1297, 166, 2487, 1728}, {106, 1771, 1296, 3333}, {1297, 1771, 2487, 3333}}},
     {2,
      2,
      333,
      106,
      3166,
      2380,
      {{333, 106, 1895, 1296}, {1938, 106, 3500, 1296}, {333, 1297, 1895, 2487}, {1938, 1297, 3500, 2487}}}}};

// A type outside 0 to 2 falls back to the square shape.
const CellShape& Shape(int areaType)
{
    return kShapes[areaType >= 0 && areaType <= 2 ? areaType : 2];
}

// The grid of rows x columns cells of the shape, fitted into the frame;
// answers the fitted rectangle and the scale (printer pixels per unit).
CRect FitGrid(CRect frame, const CellShape& shape, int rows, int columns, double* scale)
{
    // There is one gap fewer than cells: 3 columns of 80 with gaps of 4 make 248 units.
    int gw = columns * shape.w + (columns - 1) * shape.gx;
    int gh = rows * shape.h + (rows - 1) * shape.gy;
    CRect g = CBCT_Calc::CalcFittingRect(frame, CRect(0, 0, gw, gh));
    *scale = gw > 0 ? static_cast<double>(g.Width()) / gw : 0.0;
    return g;
}

// Each position is computed from the grid's corner, so truncation does not add up from cell to
// cell. rowExtra makes room for text under the rows above: with 20 by 20 cells, gap 1, scale 10
// and rowExtra 30, row 2 starts 420 + 60 = 480 below the top.
void GridCells(CRect g, const CellShape& shape, double s, int rows, int columns, int rowExtra,
               std::vector<CRect>* cells)
{
    int cw = static_cast<int>(shape.w * s);
    int ch = static_cast<int>(shape.h * s);
    for (int r = 0; r < rows; ++r) {
        int top = g.top + static_cast<int>(r * (shape.gy + shape.h) * s) + r * rowExtra;
        for (int c = 0; c < columns; ++c) {
            int left = g.left + static_cast<int>(c * (shape.gx + shape.w) * s);
            cells->push_back(CRect(left, top, left + cw, top + ch));
        }
    }
}

void ReduceForHeaderFooter(const CBCT_PrintLayoutData& record, int kind, int lineHeight, CRect* area)
{
    if (record.HasHeader(kind))
        area->top += lineHeight;
    if (record.HasFooter(kind))
        area->bottom -= lineHeight;
}

}  // namespace cbct_print_geometry
}  // namespace

CBCT_PrintMetrics CBCT_PrintMetrics::FromDC(HDC dc)
{
    CBCT_PrintMetrics m;
    m.physicalWidth = ::GetDeviceCaps(dc, PHYSICALWIDTH);
    m.physicalHeight = ::GetDeviceCaps(dc, PHYSICALHEIGHT);
    m.physicalOffsetX = ::GetDeviceCaps(dc, PHYSICALOFFSETX);
    m.physicalOffsetY = ::GetDeviceCaps(dc, PHYSICALOFFSETY);
    m.horzRes = ::GetDeviceCaps(dc, HORZRES);
    m.vertRes = ::GetDeviceCaps(dc, VERTRES);
    m.logPixelsX = ::GetDeviceCaps(dc, LOGPIXELSX);
    m.logPixelsY = ::GetDeviceCaps(dc, LOGPIXELSY);
    return m;
}

void CBCT_PrintGeometry::Layout(const CBCT_PrintMetrics& metrics, CBCT_PrintLayoutData& record,
                                const CBCT_PrintLineHeights& lines, int requestX, int requestY,
                                CBCT_PrintLayoutResult* out)
{
    using namespace cbct_print_geometry;
    *out = CBCT_PrintLayoutResult();
    const int kind = record.m_nPrintKind;
    int w = metrics.physicalWidth, h = metrics.physicalHeight;
    int x0 = metrics.physicalOffsetX, y0 = metrics.physicalOffsetY;
    int hr = metrics.horzRes, vr = metrics.vertRes;
    int dpi = metrics.logPixelsX;
    const bool precut = kind == kPrintKindPhoto && record.m_nPaper == 1;
    const PrecutTemplate& tpl = kPrecut[record.m_nPrecutType != 0][record.m_nOrientation != 0];
    if (precut) {
        w = record.m_nOrientation != 0 ? 3666 : 2592;
        h = record.m_nOrientation != 0 ? 2592 : 3666;
        x0 = tpl.left;
        y0 = tpl.top;
        hr = tpl.width;
        vr = tpl.height;
        dpi = kPrecutDpi;
        // This overwrites the record's own grid, so the earlier row and column counts are gone
        // after a precut layout.
        record.m_nPhotoRows = tpl.rows;
        record.m_nPhotoColumns = tpl.columns;
    }
    out->page = CRect(0, 0, w, h);
    out->dpi = dpi;
    // The wider of two opposite margins is used on both sides: width 2480, offset 50 and printable
    // width 2330 leave 100 on the right, so the area runs from 100 to 2380. Precut sheets are
    // exempt because their cells are fixed.
    if (record.m_nMakeMarginsUniform && !precut) {
        int m = std::max(x0, w - hr - x0);
        int t = std::max(y0, h - vr - y0);
        out->printable = CRect(m, t, w - m, h - t);
    } else {
        out->printable = CRect(x0, y0, x0 + hr, y0 + vr);
    }
    CRect area = out->printable;
    const CellShape& shape = Shape(record.m_nAreaType);

    if (kind == kPrintKindPhoto) {
        const int rows = std::max(record.m_nPhotoRows, 1), columns = std::max(record.m_nPhotoColumns, 1);
        if (precut) {
            for (int i = 0; i < tpl.rows * tpl.columns; ++i)
                out->pictureCells.push_back(CRect(tpl.cells[i]));
        } else if (record.m_nArrangeWithoutMargins) {
            // Cells touch and ignore the shape. Pixels left over by the division stay unused at
            // the right and bottom: width 1000 in 3 columns gives 333 each.
            int cw = area.Width() / columns, ch = area.Height() / rows;
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < columns; ++c)
                    out->pictureCells.push_back(CRect(area.left + c * cw, area.top + r * ch, area.left + (c + 1) * cw,
                                                      area.top + (r + 1) * ch));
            out->photoCellSize = CSize(area.Width(), area.Height());
        } else {
            double s = 0;
            CRect g = FitGrid(area, shape, rows, columns, &s);
            out->photoCellSize = CSize(static_cast<int>(shape.w * s), static_cast<int>(shape.h * s));
            // A request is used only if its block with 5 percent gaps is smaller than the shape's
            // fitted grid: 2 columns of 600 need 1230. Otherwise the shape decides and the
            // record's print size stays unchanged.
            bool fits = record.m_nSelectPrintSize && requestY != 0 &&
                        static_cast<int>((columns - 1) * requestX * 0.05 + requestX * columns) < g.Width() &&
                        static_cast<int>((rows - 1) * requestY * 0.05 + requestY * rows) < g.Height();
            if (fits) {
                out->pictureCells = CalcPhotoCells(area, rows, columns, requestX, requestY);
                record.m_nPrintSizePortrait = requestX;
                record.m_nPrintSizeLandscape = requestY;
                out->chosenSizeUsed = true;
            } else {
                GridCells(g, shape, s, rows, columns, 0, &out->pictureCells);
            }
        }
    } else if (kind == kPrintKindIndex) {
        const int rows = std::max(record.m_nIndexRows, 1), columns = std::max(record.m_nIndexColumns, 1);
        ReduceForHeaderFooter(record, kind, lines.indexHeader, &area);
        int t = 0;
        if (record.m_nIndexFileName && record.m_nIndexShootingDate)
            t = 2 * lines.indexText + 2;
        else if (record.m_nIndexFileName || record.m_nIndexShootingDate)
            t = lines.indexText + 1;
        // The text band gives way so that each row keeps 50 pixels for its picture: height 1000 in
        // 5 rows allows at most 150.
        t = std::min(t, area.Height() / rows - 50);
        CRect work = area;
        // All text bands are taken off before fitting, and GridCells then spreads the rows by t.
        // With 3 rows and t = 40, 120 goes; rows move down 0, 40 and 80, and the last 40 lies
        // under the last row.
        work.bottom -= rows * t;
        double s = 0;
        CRect g = FitGrid(work, shape, rows, columns, &s);
        GridCells(g, shape, s, rows, columns, t, &out->pictureCells);
        if (t != 0)
            for (const CRect& cell : out->pictureCells)
                out->textCells.push_back(CRect(cell.left, cell.bottom + 1, cell.right, cell.bottom + 1 + t));
    } else {
        const int rows = std::max(record.m_nContactRows, 1), columns = std::max(record.m_nContactColumns, 1);
        ReduceForHeaderFooter(record, kPrintKindContact, lines.contactHeader, &area);
        const int n = ContactLineCount(record.m_dwContactItems);
        out->contactLineHeight = lines.contactText;
        int t = lines.contactText * n;
        // A cell is 20 units and a gap 1, so n cells take 21n - 1 units. Three columns in 1240
        // pixels make 62 units of 20 pixels: cells 400 wide, 20 apart.
        double u = static_cast<double>(area.Width()) / (21 * columns - 1);
        double v = static_cast<double>(area.Height()) / (21 * rows - 1);
        // Text that would crowd out the picture is cut: in a cell 400 high, 360 becomes 345, which
        // leaves 5 for the picture after the gap of 50.
        if (t >= static_cast<int>(20 * v) - 50)
            t = static_cast<int>(20 * v) - 55;
        CRect shapeRect = record.m_nAreaType == 0   ? CRect(0, 0, 400, 300)
                          : record.m_nAreaType == 1 ? CRect(0, 0, 300, 400)
                                                    : CRect(0, 0, 100, 100);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                int left = static_cast<int>(c * 21 * u + area.left);
                int top = static_cast<int>(area.top + 21 * v * r);
                int right = static_cast<int>(left + 20 * u);
                int bottom = static_cast<int>(top + 20 * v);
                if (t == 0) {
                    out->pictureCells.push_back(CBCT_Calc::CalcFittingRect(CRect(left, top, right, bottom), shapeRect));
                } else if (record.m_nTextPlacement == 0) {
                    // Text beside the picture: a cell 400 wide gives the picture 0 to 175 and the
                    // text 225 to 400.
                    int k = (right - left) / 2;
                    out->pictureCells.push_back(
                        CBCT_Calc::CalcFittingRect(CRect(left, top, left + k - 25, bottom), shapeRect));
                    out->textCells.push_back(CRect(left + k + 25, top, left + 2 * k, bottom));
                } else {
                    // The text follows the fitted picture's bottom edge, not the foot of the cell.
                    CRect pic = CBCT_Calc::CalcFittingRect(CRect(left, top, right, bottom - 50 - t), shapeRect);
                    out->pictureCells.push_back(pic);
                    out->textCells.push_back(CRect(left, pic.bottom + 50, right, pic.bottom + 50 + t));
                }
            }
        }
    }
    out->layoutArea = area;
}

// Centres the block in the area without testing that it fits. In a width of 2000, two columns of
// 600 make 1230, so the cells start at 385 and 1015.
std::vector<CRect> CBCT_PrintGeometry::CalcPhotoCells(CRect area, int rows, int columns, int x, int y)
{
    std::vector<CRect> cells;
    int tw = static_cast<int>((columns - 1) * x * 0.05 + x * columns);
    int th = static_cast<int>((rows - 1) * y * 0.05 + y * rows);
    int left0 = area.left + (area.Width() - tw) / 2;
    int top0 = area.top + (area.Height() - th) / 2;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            int left = left0 + static_cast<int>(c * x * 1.05);
            int top = top0 + static_cast<int>(r * y * 1.05);
            cells.push_back(CRect(left, top, left + x, top + y));
        }
    return cells;
}

// Solves the block width of CalcPhotoCells for the cell: 2000 over two columns is 2000 / 2.05, cut
// to 975.
CSize CBCT_PrintGeometry::GetMaxPhotoSize(CRect area, int rows, int columns)
{
    rows = std::max(rows, 1);
    columns = std::max(columns, 1);
    return CSize(static_cast<int>(area.Width() / (0.05 * (columns - 1) + columns)),
                 static_cast<int>(area.Height() / (0.05 * (rows - 1) + rows)));
}

// Rounds up: 5 pictures with 2 copies are 10 items, which take 3 pages of 4 cells.
int CBCT_PrintGeometry::PageCount(int pictures, int copies, int cellsPerPage)
{
    if (pictures <= 0 || cellsPerPage <= 0)
        return 0;
    long long items = static_cast<long long>(pictures) * std::max(copies, 1);
    return static_cast<int>((items + cellsPerPage - 1) / cellsPerPage);
}

// Lists each picture of the zero-based page once, though copies may fill several cells: page 1
// with 4 cells and 3 copies holds 1, 1, 2, 2 and gives 1 and 2. Indexes never fall, so comparing
// with the last entry is enough. CAppPrintPreviewWnd::CellEntry relies on the same division;
// change both together.
std::vector<int> CBCT_PrintGeometry::PagePictures(int page, int pictures, int copies, int cellsPerPage)
{
    std::vector<int> list;
    copies = std::max(copies, 1);
    for (int i = 0; i < cellsPerPage; ++i) {
        long long g = (static_cast<long long>(page) * cellsPerPage + i) / copies;
        if (g >= pictures || g < 0)
            break;
        if (list.empty() || list.back() != g)
            list.push_back(static_cast<int>(g));
    }
    return list;
}

// One line for each set bit, so mask 0x0B gives 3; bits from 25 up are ignored.
int CBCT_PrintGeometry::ContactLineCount(DWORD mask)
{
    // The per-file record lists 25 information items.
    int n = 0;
    for (int k = 0; k < 25; ++k)
        n += (mask >> k) & 1;
    return n;
}
