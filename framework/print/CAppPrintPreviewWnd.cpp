/*
 * Draws one page of a print job at screen scale and turns a drag between two picture cells into an
 * exchange request. Set the scale first, because print area and cells are stored already scaled,
 * and the picture cells before the pictures, because auto-rotation compares each picture with the
 * first cell. A paint lays down the outlines, then the pictures with their text, then header and
 * footer. Painting, hit testing and dragging share Cell and CellEntry, so the mouse finds what was
 * drawn. An exchange goes to the dialog; the window does not reorder its own list.
 */
#include "CAppPrintPreviewWnd.h"

#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"
#include "CDlgAppPrint.h"

#include <algorithm>

BEGIN_MESSAGE_MAP(CAppPrintPreviewWnd, CWnd)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

namespace {
namespace capp_print_preview_wnd {

void Outline(CDC* dc, CRect rect, COLORREF colour)
{
    auto* pen = new CPen(PS_SOLID, 1, colour);
    CBCT_Calc::DrawRectangle(dc, pen, rect);
    delete pen;
}

}  // namespace capp_print_preview_wnd
}  // namespace

CAppPrintPreviewWnd::~CAppPrintPreviewWnd()
{
    ClearPictures();
}

UINT CAppPrintPreviewWnd::ClipboardFormat()
{
    static const UINT format = ::RegisterClipboardFormatA(PRINT_PREVIEW_CLIPBOARD_FORMAT);
    return format;
}

// Only the widths count: a page 2600 wide in a view 260 wide gives 0.1. A page without width gives
// 0, and then outlines, pictures and texts are not drawn. Rectangles stored earlier are not
// rescaled, so set them again after a change.
void CAppPrintPreviewWnd::SetScale(CRect page, CRect view)
{
    m_rcPage = page;
    m_dScale = page.Width() > 0 ? static_cast<double>(view.Width()) / page.Width() : 0.0;
}

void CAppPrintPreviewWnd::SetPrintArea(int left, int top, int right, int bottom)
{
    m_rcPrintArea = CRect(static_cast<int>(left * m_dScale), static_cast<int>(top * m_dScale),
                          static_cast<int>(right * m_dScale), static_cast<int>(bottom * m_dScale));
}

namespace {
namespace capp_print_preview_wnd {
// Each edge is truncated on its own, so cells that share an edge in printer pixels still share it
// on screen. The output is cleared before the null test, so a null list removes the old cells.
void ScaleInto(CArray<CRect>* cells, double scale, std::vector<CRect>* out)
{
    out->clear();
    if (cells == nullptr)
        return;
    for (INT_PTR i = 0; i < cells->GetSize(); ++i) {
        const CRect& r = (*cells)[i];
        out->push_back(CRect(static_cast<int>(r.left * scale), static_cast<int>(r.top * scale),
                             static_cast<int>(r.right * scale), static_cast<int>(r.bottom * scale)));
    }
}
}  // namespace capp_print_preview_wnd
}  // namespace

void CAppPrintPreviewWnd::SetPictureRects(CArray<CRect>* cells)
{
    capp_print_preview_wnd::ScaleInto(cells, m_dScale, &m_aPictureCells);
}

void CAppPrintPreviewWnd::SetTextRects(CArray<CRect>* cells)
{
    capp_print_preview_wnd::ScaleInto(cells, m_dScale, &m_aTextCells);
}

void CAppPrintPreviewWnd::ClearPictures()
{
    m_aPictures.clear();
}

// The page is zero-based and must belong to this list, because CellEntry derives the list index
// from it. A null array empties the list but still stores the page.
void CAppPrintPreviewWnd::SetPictures(CPtrArray* pictures, CPtrArray* /*records*/, int page, int pages)
{
    ClearPictures();
    for (INT_PTR k = 0; pictures != nullptr && k < pictures->GetSize(); ++k) {
        const auto* source = static_cast<const CBCT_PrintPicture*>((*pictures)[k]);
        // A null source still gets an entry, so later pictures keep their index.
        auto copy = std::make_unique<CBCT_PrintPicture>();
        if (source != nullptr) {
            *copy = *source;
            const bool turn = m_pRecord->m_nPrintKind == kPrintKindPhoto && m_pRecord->m_nAutoRotate &&
                              !m_aPictureCells.empty() && source->Width() > 0 && source->Height() > 0 &&
                              m_aPictureCells[0].Width() > 0;
            if (turn) {
                double cellRatio = static_cast<double>(m_aPictureCells[0].Height()) / m_aPictureCells[0].Width();
                double pictureRatio = static_cast<double>(source->Height()) / source->Width();
                // Turns only when cell and picture lie opposite ways: a 60 by 80 cell has ratio
                // 1.33 and a 400 by 300 picture 0.75, so it is turned. A square has ratio 1 and
                // causes no turn.
                if ((cellRatio > 1 && pictureRatio < 1) || (cellRatio < 1 && pictureRatio > 1))
                    PrintTurnPicture(copy.get(), m_pRecord->m_nAutoRotateType != 0);
            }
        }
        m_aPictures.push_back(std::move(copy));
    }
    m_nPage = page;
    m_nPageCount = pages;
    if (GetSafeHwnd())
        Invalidate(TRUE);
}

// Cells count from the window's outer corner, mouse points and the paint DC from the client
// corner. The result is the outer corner in client coordinates, (-1, -1) for a border one pixel
// wide.
CPoint CAppPrintPreviewWnd::Origin() const
{
    if (GetSafeHwnd() == nullptr)
        return CPoint(0, 0);
    CRect window;
    GetWindowRect(&window);
    ScreenToClient(&window);
    return window.TopLeft();
}

// Expects an index inside the picture cells. A side that scaled down to nothing is widened to one
// pixel, so the cell can still be hit and drawn.
CRect CAppPrintPreviewWnd::Cell(int i) const
{
    CRect r = m_aPictureCells[static_cast<size_t>(i)];
    r.OffsetRect(Origin());
    if (r.right <= r.left)
        r.right = r.left + 1;
    if (r.bottom <= r.top)
        r.bottom = r.top + 1;
    return r;
}

// Only photo pages repeat a picture. The floor of 1 also keeps CellEntry from dividing by zero.
int CAppPrintPreviewWnd::Copies() const
{
    return m_pRecord->m_nPrintKind == kPrintKindPhoto ? std::max(m_pRecord->m_nCopiesPerPicture, 1) : 1;
}

// Cells are numbered through the whole job, and that number divided by the copies gives the
// picture. Subtracting the picture of the page's first cell makes it a list index. With 4 cells, 3
// copies and page 1, cell 2 is number 6: picture 2, less 4 / 3 = 1, gives entry 1. The global
// index is written even when the answer is -1.
int CAppPrintPreviewWnd::CellEntry(int i, int* global) const
{
    const int n = static_cast<int>(m_aPictureCells.size());
    const int c = Copies();
    const long long g = (static_cast<long long>(m_nPage) * n + i) / c;
    const long long entry = g - (static_cast<long long>(m_nPage) * n) / c;
    if (global)
        *global = static_cast<int>(g);
    if (entry < 0 || entry >= static_cast<long long>(m_aPictures.size()))
        return -1;
    return static_cast<int>(entry);
}

// Factor slots: 0 photo date, 1 index text, 2 index header, 3 contact text, 4 contact header. A
// stored 120 at factor 1 and scale 0.25 gives 30; a stored 20 gives 5 and is raised to 8.
int CAppPrintPreviewWnd::PreviewFontHeight(int stored, int factorIndex) const
{
    int height = static_cast<int>(stored * m_dFontFactor[factorIndex] * m_dScale);
    return std::max(height, 8);
}

bool CAppPrintPreviewWnd::HitTestPicture(int x, int y) const
{
    for (int i = 0; i < static_cast<int>(m_aPictureCells.size()); ++i)
        if (Cell(i).PtInRect(CPoint(x, y)))
            return true;
    return false;
}

void CAppPrintPreviewWnd::OnPaint()
{
    CPaintDC dc(this);
    // The monitor-profile option switches colour management on for the paint.
    CBCT_ApplicationApp* app = CBCT_ApplicationApp::GetApp();
    const bool icm = app != nullptr && app->GetOptionData().m_nMonitorProfile != 0;
    if (icm)
        ::SetICMMode(dc.GetSafeHdc(), ICM_ON);
    DrawPage(&dc);
    if (icm)
        ::SetICMMode(dc.GetSafeHdc(), ICM_OFF);
}

void CAppPrintPreviewWnd::DrawPage(CDC* dc)
{
    HDC hdc = dc->GetSafeHdc();
    // Both modes are put back at the end, since the DC may be one the caller goes on using.
    const int previousStretch = ::SetStretchBltMode(hdc, COLORONCOLOR);
    const int previousMap = ::SetMapMode(hdc, MM_TEXT);
    CRect client;
    if (GetSafeHwnd())
        GetClientRect(&client);
    ::FillRect(hdc, &client, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    // The pictures cover the cell outlines drawn here, so DrawPageCells draws them again on top.
    // Cells without a picture keep the outline from this step.
    DrawPaper(dc);
    switch (m_pRecord->m_nPrintKind) {
    case kPrintKindPhoto:
        DrawPhotoPage(dc);
        break;
    case kPrintKindIndex:
        DrawIndexPage(dc);
        break;
    default:
        DrawContactPage(dc);
        break;
    }
    DrawHeaderFooter(dc);
    ::SetMapMode(hdc, previousMap);
    ::SetStretchBltMode(hdc, previousStretch);
}

void CAppPrintPreviewWnd::DrawPaper(CDC* dc)
{
    using namespace capp_print_preview_wnd;
    if (!(m_dScale > 0))
        return;
    CRect area = m_rcPrintArea;
    area.OffsetRect(Origin());
    Outline(dc, area, RGB(0, 0, 0));
    for (int i = 0; i < static_cast<int>(m_aPictureCells.size()); ++i)
        Outline(dc, Cell(i), RGB(255, 0, 0));
    // Index text gets no frame. The loop shifts a copy of each rectangle, so the stored cells stay
    // as they are.
    if (m_pRecord->m_nPrintKind == kPrintKindContact)
        for (CRect r : m_aTextCells) {
            r.OffsetRect(Origin());
            Outline(dc, r, RGB(0, 0, 255));
        }
}

// Trimming fills the whole cell; otherwise the picture is fitted inside, and the rectangle
// reported in drawn can be smaller than the cell. The entry must have passed Loaded, as the pixels
// are used here without a size test.
void CAppPrintPreviewWnd::DrawPicture(CDC* dc, int entry, CRect cell, bool trim, CRect* drawn)
{
    CBCT_PrintPicture& picture = *m_aPictures[static_cast<size_t>(entry)];
    if (trim) {
        CBCT_Calc::DrawPrictureTrimming(dc, cell, &picture.info, picture.pixels.data());
        *drawn = cell;
        return;
    }
    *drawn = CBCT_Calc::CalcFittingRect(cell, CRect(0, 0, picture.Width(), picture.Height()));
    ::StretchDIBits(dc->GetSafeHdc(), drawn->left, drawn->top, drawn->Width(), drawn->Height(), 0, 0, picture.Width(),
                    picture.Height(), picture.pixels.data(), &picture.info, DIB_RGB_COLORS, SRCCOPY);
}

namespace {
namespace capp_print_preview_wnd {
// The buffer must hold four bytes for each pixel, so 100 by 50 needs 20000; with less,
// StretchDIBits would read past its end.
bool Loaded(const CBCT_PrintPicture& picture)
{
    return picture.Width() > 0 && picture.Height() > 0 &&
           picture.pixels.size() >= static_cast<size_t>(picture.Width()) * picture.Height() * 4;
}
}  // namespace capp_print_preview_wnd
}  // namespace

void CAppPrintPreviewWnd::DrawPageCells(
    CDC* dc, bool trim,
    const std::function<void(int cell, const CBCT_PrintPicture& picture, const CRect& drawn)>& extra)
{
    if (!(m_dScale > 0))
        return;
    for (int i = 0; i < static_cast<int>(m_aPictureCells.size()); ++i) {
        int entry = CellEntry(i, nullptr);
        if (entry < 0 || !capp_print_preview_wnd::Loaded(*m_aPictures[static_cast<size_t>(entry)]))
            break;
        CRect cell = Cell(i), drawn;
        DrawPicture(dc, entry, cell, trim, &drawn);
        extra(i, *m_aPictures[static_cast<size_t>(entry)], drawn);
        capp_print_preview_wnd::Outline(dc, cell, RGB(255, 0, 0));
    }
}

CRect CAppPrintPreviewWnd::TextBox(int i) const
{
    CRect box = m_aTextCells[static_cast<size_t>(i)];
    box.OffsetRect(Origin());
    if (box.Height() < 2)
        box.top -= 2;
    return box;
}

// The date is placed by the rectangle the picture took, not by the cell, which matters when a
// fitted picture leaves part of the cell empty.
void CAppPrintPreviewWnd::DrawPhotoPage(CDC* dc)
{
    const CBCT_PrintLayoutData& r = *m_pRecord;
    DrawPageCells(dc, r.m_nPrintEntireArea != 0, [&](int, const CBCT_PrintPicture& picture, const CRect& drawn) {
        if (!r.m_nPrintDate || !picture.hasShootingDate)
            return;
        CTime time = picture.shootingDate;
        CString text = CBCT_Calc::GetSystemFormatTime(&time, r.m_nDateFormat == 1 ? 0 : 1, 1);
        LOGFONTA font = r.m_lfPhotoDate;
        font.lfHeight = PreviewFontHeight(font.lfHeight, 0);
        CBCT_PrintTextScope scope(dc, font, RGB(0, 0, 0));
        DrawPhotoDate(dc, text, drawn, r.m_nPaper == 1, r.m_nDateShadow != 0, 1, r.m_crPhotoDate);
    });
}

void CAppPrintPreviewWnd::DrawIndexPage(CDC* dc)
{
    const CBCT_PrintLayoutData& r = *m_pRecord;
    DrawPageCells(dc, false, [&](int i, const CBCT_PrintPicture& picture, const CRect&) {
        // Layout makes no text cells when both texts are off, so the count is tested before
        // TextBox indexes them. Returning ends only this cell's text; its outline is still drawn.
        if ((!r.m_nIndexFileName && !r.m_nIndexShootingDate) || i >= static_cast<int>(m_aTextCells.size()))
            return;
        LOGFONTA font = r.m_lfIndexText;
        font.lfHeight = PreviewFontHeight(font.lfHeight, 1);
        CBCT_PrintTextScope scope(dc, font, r.m_crIndexText);
        // Name and date share one box: the name starts at its top edge, the date sits on its
        // bottom line. DT_BOTTOM takes effect only together with DT_SINGLELINE.
        const CRect box = TextBox(i);
        if (r.m_nIndexFileName) {
            CRect b = box;
            dc->DrawText(picture.fileName, &b, DT_CENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
        }
        if (r.m_nIndexShootingDate) {
            CTime time = picture.shootingDate;
            CString text = picture.hasShootingDate ? CBCT_Calc::GetSystemFormatTime(&time, 0, 0) : CString(" ");
            CRect b = box;
            dc->DrawText(text, &b, DT_CENTER | DT_BOTTOM | DT_SINGLELINE | DT_END_ELLIPSIS);
        }
    });
}

void CAppPrintPreviewWnd::DrawContactPage(CDC* dc)
{
    const CBCT_PrintLayoutData& r = *m_pRecord;
    DrawPageCells(dc, false, [&](int i, const CBCT_PrintPicture& picture, const CRect&) {
        if (i >= static_cast<int>(m_aTextCells.size()))
            return;
        LOGFONTA font = r.m_lfContactText;
        font.lfHeight = PreviewFontHeight(font.lfHeight, 3);
        CBCT_PrintTextScope scope(dc, font, r.m_crContactText);
        DrawContactLines(dc, picture.ContactLines(r.m_dwContactItems), TextBox(i),
                         static_cast<int>(m_nContactLineHeight * m_dScale), r.m_nTextPlacement == 1);
    });
}

// Photo pages carry neither. The items are placed in the printable area, not by the cells, and use
// the page and page count stored by SetPictures.
void CAppPrintPreviewWnd::DrawHeaderFooter(CDC* dc)
{
    const int kind = m_pRecord->m_nPrintKind;
    if (!(m_dScale > 0) || kind == kPrintKindPhoto || (!m_pRecord->HasHeader(kind) && !m_pRecord->HasFooter(kind)))
        return;
    const bool index = kind == kPrintKindIndex;
    LOGFONTA font = index ? m_pRecord->m_lfIndexHeader : m_pRecord->m_lfContactHeader;
    font.lfHeight = PreviewFontHeight(font.lfHeight, index ? 2 : 4);
    CBCT_PrintTextScope scope(dc, font, index ? m_pRecord->m_crIndexHeader : m_pRecord->m_crContactHeader);
    CRect area = m_rcPrintArea;
    area.OffsetRect(Origin());
    DrawHeaderFooterItems(dc, *m_pRecord, kind, area, m_nPage, m_nPageCount);
}

// The text names the cell and the picture's index in the whole job. With 4 cells, 2 copies and
// page 1, cell 2 gives (4 + 2) / 2 = 3, so the text is RectIndex:2\PictIndex:3. OnDropPicture
// reads both numbers back, so a change of this form affects both ends.
HGLOBAL CAppPrintPreviewWnd::MakeDragBlock(CPoint point) const
{
    for (int i = 0; i < static_cast<int>(m_aPictureCells.size()); ++i) {
        if (!Cell(i).PtInRect(point))
            continue;
        int g = 0;
        if (CellEntry(i, &g) < 0)
            return nullptr;
        CString text;
        text.Format("%s:%d\\%s:%d", "RectIndex", i, "PictIndex", g);
        return g_fnCreateDropFiles(text);
    }
    return nullptr;
}

void CAppPrintPreviewWnd::OnLButtonDown(UINT flags, CPoint point)
{
    (void)flags;
    if (HGLOBAL block = MakeDragBlock(point)) {
        // The source owns the block from here. An empty start rectangle:
        // the drag starts with the first move. A drop on this window runs
        // OnDrop inside this loop.
        COleDataSource source;
        source.CacheGlobalData(static_cast<CLIPFORMAT>(ClipboardFormat()), block);
        CRect start(0, 0, 0, 0);
        source.DoDragDrop(DROPEFFECT_MOVE, &start);
        source.Empty();
    }
    Default();
}

BOOL CAppPrintPreviewWnd::RegisterDropTarget()
{
    if (!m_dropTarget.Register(this))
        return FALSE;
    m_dropTarget.SetCallBack(this, &CAppPrintPreviewWnd::OnDragOver,
                             static_cast<CBCT_DropTarget::DropCallBack>(&CAppPrintPreviewWnd::OnDrop));
    return TRUE;
}

DROPEFFECT CALLBACK CAppPrintPreviewWnd::OnDragOver(COleDataObject* data, DWORD, CPoint point, CWnd* owner)
{
    auto* preview = dynamic_cast<CAppPrintPreviewWnd*>(owner);
    if (preview == nullptr || data == nullptr)
        return DROPEFFECT_NONE;
    return data->IsDataAvailable(static_cast<CLIPFORMAT>(ClipboardFormat())) &&
                   preview->HitTestPicture(point.x, point.y)
               ? DROPEFFECT_MOVE
               : DROPEFFECT_NONE;
}

BOOL CALLBACK CAppPrintPreviewWnd::OnDrop(COleDataObject* data, DROPEFFECT dropEffect, DWORD, CPoint point, CWnd* owner)
{
    auto* preview = dynamic_cast<CAppPrintPreviewWnd*>(owner);
    const CLIPFORMAT format = static_cast<CLIPFORMAT>(ClipboardFormat());
    if (preview == nullptr || data == nullptr || !data->IsDataAvailable(format))
        return FALSE;
    // GetGlobalData hands over a block that the receiver must free. It is freed once the member
    // OnDrop has read it, so nothing there may keep the handle.
    HGLOBAL block = data->GetGlobalData(format);
    if (block == nullptr)
        return FALSE;
    const BOOL dropped = preview->OnDrop(format, block, dropEffect, point);
    ::GlobalFree(block);
    return dropped;
}

// TRUE means that the drop was accepted, not that pictures changed: OnDropPicture can still find
// nothing to exchange.
BOOL CAppPrintPreviewWnd::OnDrop(UINT format, HGLOBAL data, DWORD effect, CPoint point)
{
    if (format != ClipboardFormat() || GetSafeHwnd() == nullptr || !::IsWindow(GetSafeHwnd()) ||
        !HitTestPicture(point.x, point.y) || effect != kPreviewDropMove || data == nullptr)
        return FALSE;
    OnDropPicture(data, point.x, point.y);
    return TRUE;
}

void CAppPrintPreviewWnd::OnDropPicture(HGLOBAL data, int x, int y)
{
    CString text;
    if (!ReadDropFilesName(data, &text))
        return;
    for (int t = 0; t < static_cast<int>(m_aPictureCells.size()); ++t) {
        if (!Cell(t).PtInRect(CPoint(x, y)))
            continue;
        int target = 0;
        if (CellEntry(t, &target) < 0)
            return;
        int sourceCell = 0, sourcePicture = 0;
        if (!ParsePictureDragText(text, &sourceCell, &sourcePicture))
            return;
        // Indexes come from the block: ones outside the cells or the job's
        // pictures change nothing.
        if (sourceCell < 0 || sourceCell >= static_cast<int>(m_aPictureCells.size()) || sourcePicture < 0)
            return;
        // With several copies two cells can show the same picture, so pictures are compared as
        // well as cells. With 2 copies on page 0, dragging cell 0 onto cell 1 is picture 0 onto
        // itself and does nothing.
        if (sourceCell != t && sourcePicture != target && m_pPrintDlg != nullptr)
            m_pPrintDlg->ExchangePictures(sourcePicture, target);
        return;
    }
}
