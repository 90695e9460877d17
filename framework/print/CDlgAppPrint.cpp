/*
 * Turns the print record and a printer context into the rectangles of one sheet and feeds the
 * preview with them. A pass runs from UpdatePrintLayout, which opens the default printer, through
 * DrawPrintLayout, which measures the fonts, to ApplyLayout, which stores the cells and calls
 * ShowPreviewPage to pick the pictures of the current page. These four return early while
 * m_nLayoutLock is above zero, so code that fills controls can raise it to hold back nested
 * passes. Paths, file records and images are parallel lists, and a picture is known by its index
 * in them.
 */
#include "CDlgAppPrint.h"

#include "CAppPrintPreviewWnd.h"
#include "PrintRes.h"
#include "CBCT_Calc.h"
#include "CBCT_PrinterAccess.h"

#include <vector>

namespace {
namespace cdlg_app_print {

// Every font is measured with this one sample of 68 characters.
const char kSample[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!\"\\@~ ";

// Gives the height of the sample line on the printer's attribute context, or 0 when the font
// cannot be created; MeasureFonts relies on that 0 to avoid a division.
int SampleHeight(CDC* printer, const LOGFONTA& font)
{
    CFont created;
    if (!created.CreatePointFontIndirect(&font, nullptr))
        return 0;
    // GDI does not delete a font that is still selected, so the previous one goes back before
    // `created` is destroyed on return.
    HGDIOBJ previous = ::SelectObject(printer->m_hAttribDC, created.GetSafeHandle());
    SIZE size{};
    ::GetTextExtentPoint32A(printer->m_hAttribDC, kSample, static_cast<int>(sizeof kSample - 1), &size);
    ::SelectObject(printer->m_hAttribDC, previous);
    return size.cy;
}

}  // namespace cdlg_app_print
}  // namespace

BOOL CreateDefaultPrinterDC(CDC* dc, int orientation)
{
    return CBCT_PrinterAccess::Get()->CreatePrinterDC(dc, orientation);
}

// The lock is tested before the context is made, so a locked call does not open the printer. The
// answer 1 does not tell whether a pass ran.
int CDlgAppPrint::UpdatePrintLayout(BOOL resetPage)
{
    CDC printer;
    if (m_nLayoutLock || !CreateDefaultPrinterDC(&printer, m_pRecord->m_nOrientation))
        return 1;
    DrawPrintLayout(&printer, resetPage);
    return 1;
}

// The two arrays and m_dFontFactor share one index, so a font has to stand at the same position in
// each of them; the preview receives the factors in this order.
void CDlgAppPrint::MeasureFonts(CDC* printer, CBCT_PrintLineHeights* lines)
{
    const LOGFONTA* fonts[5] = {&m_pRecord->m_lfPhotoDate, &m_pRecord->m_lfIndexText, &m_pRecord->m_lfIndexHeader,
                                &m_pRecord->m_lfContactText, &m_pRecord->m_lfContactHeader};
    int* heights[5] = {&lines->photoDate, &lines->indexText, &lines->indexHeader, &lines->contactText,
                       &lines->contactHeader};
    const int dpi = printer->GetDeviceCaps(LOGPIXELSY);
    for (int f = 0; f < 5; ++f) {
        int a = cdlg_app_print::SampleHeight(printer, *fonts[f]);
        LOGFONTA printed = *fonts[f];
        // A stored height of 100 at 600 dots per inch gives -833 here.
        printed.lfHeight = -::MulDiv(fonts[f]->lfHeight, dpi, 72);
        int b = cdlg_app_print::SampleHeight(printer, printed);
        *heights[f] = b;
        // A first measurement of 0 yields the neutral factor 1.0 instead of a division by zero.
        m_dFontFactor[f] = a > 0 ? static_cast<double>(b) / a : 1.0;
    }
}

int CDlgAppPrint::DrawPrintLayout(CDC* printer, BOOL resetPage)
{
    if (m_nLayoutLock)
        return 1;
    CBCT_PrintLineHeights lines;
    MeasureFonts(printer, &lines);
    ApplyLayout(CBCT_PrinterAccess::Get()->Metrics(printer), lines, resetPage);
    return 1;
}

// Stores a layout result and passes it on. Page scale and print area go to the preview before the
// cells, and the page is shown last because it needs the new cells and line height.
void CDlgAppPrint::ApplyLayout(const CBCT_PrintMetrics& metrics, const CBCT_PrintLineHeights& lines, BOOL resetPage)
{
    if (m_nLayoutLock)
        return;
    ++m_nLayoutPasses;
    // The cell shape list is what the layout uses.
    if (GetSafeHwnd()) {
        // CB_GETCURSEL answers -1 when nothing is selected; the record then keeps its shape.
        const int shape = static_cast<int>(SendDlgItemMessage(IDC_CMB_PRINT_CELL_SHAPE, CB_GETCURSEL));
        if (shape >= 0)
            m_pRecord->m_nAreaType = shape;
        m_pRecord->m_nMakeMarginsUniform = ::IsDlgButtonChecked(m_hWnd, IDC_CHK_PRINT_UNIFORM) == BST_CHECKED;
    }
    CBCT_PrintLayoutResult result;
    CBCT_PrintGeometry::Layout(metrics, *m_pRecord, lines, m_nRequestWidth, m_nRequestHeight, &result);
    // The fit is recomputed when the page rectangle changes. The margin of 10 on each side leaves
    // 380 x 280 of the default 400 x 300 preview area.
    if (result.page != m_rcPage) {
        CRect frame = m_rcPreviewArea;
        frame.DeflateRect(10, 10);
        CRect fitted = CBCT_Calc::CalcFittingRect(frame, result.page);
        m_rcPage = result.page;
        if (m_pPreview) {
            m_pPreview->SetScale(m_rcPage, fitted);
            if (m_pPreview->GetSafeHwnd())
                m_pPreview->MoveWindow(fitted, TRUE);
        }
    }
    m_rcPrintable = result.printable;
    // With a preview this branch runs on each pass, so a printable area that changed alone still
    // reaches it.
    if (result.layoutArea != m_rcLayoutArea || m_pPreview) {
        m_rcLayoutArea = result.layoutArea;
        if (m_pPreview)
            m_pPreview->SetPrintArea(m_rcPrintable.left, m_rcPrintable.top, m_rcPrintable.right, m_rcPrintable.bottom);
    }
    m_aPictureCells.RemoveAll();
    m_aTextCells.RemoveAll();
    for (const CRect& cell : result.pictureCells)
        m_aPictureCells.Add(cell);
    for (const CRect& cell : result.textCells)
        m_aTextCells.Add(cell);
    m_nContactLineHeight = result.contactLineHeight;
    m_szPhotoCell = result.photoCellSize;
    m_nPhotoDpi = result.dpi;
    if (m_pPreview) {
        for (int f = 0; f < 5; ++f)
            m_pPreview->m_dFontFactor[f] = m_dFontFactor[f];
        m_pPreview->SetPictureRects(&m_aPictureCells);
        m_pPreview->SetTextRects(&m_aTextCells);
    }
    if (resetPage)
        m_nCurrentPage = 0;
    ShowPreviewPage(m_nCurrentPage);
    if (m_pPreview && m_pPreview->GetSafeHwnd())
        m_pPreview->Invalidate(TRUE);
    // Photo prints on plain paper tell the photo page the proposed cell
    // and, when the chosen size was placed, that size.
    if (m_pRecord->m_nPrintKind == kPrintKindPhoto && m_pRecord->m_nPaper == 0 && m_dlgPhoto.GetSafeHwnd()) {
        // While the lock is up, a call from the photo page back into UpdatePrintLayout returns at
        // once instead of starting a second pass inside this one.
        ++m_nLayoutLock;
        m_dlgPhoto.SetPrintSizeLimits(result.photoCellSize.cx, result.photoCellSize.cy, result.dpi);
        if (result.chosenSizeUsed)
            m_dlgPhoto.ShowPrintSize(m_pRecord->m_nPrintSizePortrait, m_pRecord->m_nPrintSizeLandscape);
        --m_nLayoutLock;
    }
}

// Replaces the picture cells without a full pass, using the layout area of the last one.
void CDlgAppPrint::CalcPhotoCells(int width, int height)
{
    std::vector<CRect> cells = CBCT_PrintGeometry::CalcPhotoCells(m_rcLayoutArea, m_pRecord->m_nPhotoRows,
                                                                  m_pRecord->m_nPhotoColumns, width, height);
    m_aPictureCells.RemoveAll();
    for (const CRect& cell : cells)
        m_aPictureCells.Add(cell);
    // The portrait field takes the width and the landscape field the height. The request fields
    // get the same pair, which the next ApplyLayout hands to Layout.
    m_pRecord->m_nPrintSizePortrait = width;
    m_pRecord->m_nPrintSizeLandscape = height;
    m_nRequestWidth = width;
    m_nRequestHeight = height;
    if (m_pPreview)
        m_pPreview->SetPictureRects(&m_aPictureCells);
    ShowPreviewPage(m_nCurrentPage);
    if (m_pPreview && m_pPreview->GetSafeHwnd())
        m_pPreview->Invalidate(TRUE);
}

void CDlgAppPrint::GetMaxPhotoSize(SIZE* out)
{
    *out = CBCT_PrintGeometry::GetMaxPhotoSize(m_rcLayoutArea, m_pRecord->m_nPhotoRows, m_pRecord->m_nPhotoColumns);
}

void CDlgAppPrint::ShowPreviewPage(int page)
{
    if (m_nLayoutLock)
        return;
    const int kind = m_pRecord->m_nPrintKind;
    // Cells on one page: 2 rows of 3 columns give n = 6.
    const int n = m_pRecord->GridRows(kind) * m_pRecord->GridColumns(kind);
    const int copies = kind == kPrintKindPhoto ? m_pRecord->m_nCopiesPerPicture : 1;
    if (m_pPreview && kind == kPrintKindContact)
        m_pPreview->m_nContactLineHeight = m_nContactLineHeight;
    const int pictures = static_cast<int>(m_aPaths.GetSize());
    m_nPageCount = CBCT_PrintGeometry::PageCount(pictures, copies, n);
    // Cleared before the range test, so a page outside the range leaves no shown pictures while
    // m_nCurrentPage keeps its value.
    m_aShownPictures.clear();
    if (page < 0 || page >= m_nPageCount) {
        if (m_nPageCount == 0)
            m_strPageCounter.Format("%d / %d", 0, 0);
        SetPageCounterText();
        return;
    }
    // Pages count from 0 inside and from 1 in the text: page 0 of 3 reads "1 / 3".
    m_strPageCounter.Format("%d / %d", page + 1, m_nPageCount);
    SetPageCounterText();
    m_nCurrentPage = page;
    m_aShownPictures = CBCT_PrintGeometry::PagePictures(page, pictures, copies, n);
    if (!m_aShownPictures.empty() && m_pPreview) {
        CPtrArray images, records;
        for (int g : m_aShownPictures) {
            // A missing entry is passed as null so that images and records stay aligned with the
            // shown pictures.
            images.Add(g < m_aImages.GetSize() ? m_aImages[g] : nullptr);
            records.Add(g < m_aFileData.GetSize() ? m_aFileData[g] : nullptr);
        }
        m_pPreview->SetPictures(&images, &records, page, m_nPageCount);
    }
}

void CDlgAppPrint::ExchangePictures(int a, int b)
{
    const int count = static_cast<int>(m_aPaths.GetSize());
    // Indexes are checked against the three lists before the first write, so a swap cannot leave a
    // path beside another picture's record.
    if (a < 0 || b < 0 || a >= count || b >= count || a >= m_aFileData.GetSize() || b >= m_aFileData.GetSize() ||
        a >= m_aImages.GetSize() || b >= m_aImages.GetSize() || a == b)
        return;
    CString path = m_aPaths[a];
    m_aPaths[a] = m_aPaths[b];
    m_aPaths[b] = path;
    if (a < m_aFileData.GetSize() && b < m_aFileData.GetSize()) {
        void* p = m_aFileData[a];
        m_aFileData[a] = m_aFileData[b];
        m_aFileData[b] = p;
    }
    if (a < m_aImages.GetSize() && b < m_aImages.GetSize()) {
        void* p = m_aImages[a];
        m_aImages[a] = m_aImages[b];
        m_aImages[b] = p;
    }
    if (GetSafeHwnd())
        UpdatePrintLayout(FALSE);
    else
        ShowPreviewPage(m_nCurrentPage);
}
