/*
 * Runs the property window: a brightness graph and tone bar above a tab with a general page and a
 * metadata page. The SetPropertyData family takes a record into m_FileData, shows it on both pages
 * and counts the picture's brightness levels into m_nHist, from which DisplayHistgram feeds the
 * graph. Changes to the comment or date go through m_FileData into the file and then to the
 * thumbnail grid. The pages and controls come into being at different stages of creation, so most
 * methods test for them first.
 */
#include "CDlgBCTProperty.h"

#include "CAppDisplay1View.h"
#include "CBCTGeneralView.h"
#include "CBCT_ThumbnailWnd.h"
#include "CBrowsePanes.h"
#include "CBCT_ApplicationApp.h"
#include "CBCT_ApplicationView.h"
#include "CBCT_Calc.h"
#include "DialogsRes.h"
#include "OvkYTccb.h"
#include "OvkZTccb.h"
#include "OvkZTccbSequential.h"

#include <commctrl.h>
#include <string.h>

BEGIN_MESSAGE_MAP(CDlgBCTProperty, CDialog)
ON_WM_CREATE()
ON_WM_SIZE()
ON_NOTIFY(TCN_SELCHANGE, IDC_TAB_INFO, OnSelchangeTabInfo)
ON_WM_CLOSE()
ON_WM_HSCROLL()
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CDlgBCTProperty::CDlgBCTProperty(CWnd* parent)
    : CDialog(IDD_BCT_PROPERTY, parent), m_pApp(CBCT_ApplicationApp::GetApp()), m_InfoDlg(nullptr)
{
    memset(m_nHist, 0, sizeof(m_nHist));
}

CDlgBCTProperty::~CDlgBCTProperty() { }

// Mode 0 is the browse layout. A parent that is no property pane, or no parent at all, fails the
// cast and counts as mode 1, so the calls that make view 4 current are skipped.
int CDlgBCTProperty::GetParentPropertyMode()
{
    CBCT_PropertyPaneLink* pane = dynamic_cast<CBCT_PropertyPaneLink*>(m_pParentView);
    return pane != nullptr ? pane->GetPropertyMode() : 1;
}

void CDlgBCTProperty::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_ST_HISTOGRAM, m_ToneBar);
    DDX_Control(dx, IDC_ST_GRAPH, m_Graph);
    DDX_Control(dx, IDC_TAB_INFO, m_Tab);
}

int CDlgBCTProperty::OnCreate(LPCREATESTRUCTA cs)
{
    if (CDialog::OnCreate(cs) == -1)
        return -1;
    // WM_CREATE comes before OnInitDialog, so the general page exists by the time that handler
    // fills it. If its creation fails, the pointer goes back to null and the window still opens
    // without the page.
    m_pGeneralView = new CBCTGeneralView;
    if (!m_pGeneralView->CreateView(this, IDD_BCT_GENERAL)) {
        delete m_pGeneralView;
        m_pGeneralView = nullptr;
    } else {
        m_pGeneralView->SetDlgProperty(this);
    }
    return 0;
}

BOOL CDlgBCTProperty::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (m_InfoDlg.Create(IDD_BCT_INFO, this))
        m_InfoDlg.SetDlgProperty(this);
    if (m_pGeneralView != nullptr)
        m_pGeneralView->InitPropertyItems();

    // The order matters: ChangeTabSheet takes index 0 as the general page and anything else as the
    // metadata page.
    const UINT tabs[2] = {10090, 10262};
    for (int i = 0; i < 2; ++i) {
        CString text = CBCT_ApplicationApp::LoadStringData(tabs[i]);
        TCITEMA item = {};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<char*>(static_cast<const char*>(text));
        m_Tab.SendMessage(TCM_INSERTITEMA, i, reinterpret_cast<LPARAM>(&item));
    }
    // Selecting a tab by message sends no TCN_SELCHANGE, so the pages have to be switched by hand.
    m_Tab.SendMessage(TCM_SETCURSEL, 0);
    ChangeTabSheet();
    InitPosition();
    SetWindowText(CBCT_ApplicationApp::LoadStringData(10022));

    // One point for each of the 256 levels in m_nHist. This call comes first because it resets the
    // colours and marker settings made by the next three.
    m_Graph.SetPointCount(256);
    m_Graph.SetColors(RGB(0, 0, 0), RGB(255, 255, 255), RGB(0, 0, 0));
    m_Graph.SetMarkers(15, 240, RGB(255, 0, 0));
    m_Graph.SetMarkerSwitch(1);

    // The margin counts only at the next rebuild, so it is set first. SetMode builds nothing yet
    // because the colours are still unset; SetColor then builds the bitmap, and black in mode 1
    // gives a grey ramp from black towards white.
    m_ToneBar.SetMargin(1);
    m_ToneBar.SetMode(1);
    m_ToneBar.SetColor(0, 0, 0, 255);

    m_Tab.ShowWindow(SW_SHOW);
    m_Graph.ShowWindow(SW_SHOW);
    m_ToneBar.ShowWindow(SW_SHOW);
    m_ToneBar.Invalidate();
    return TRUE;
}

void CDlgBCTProperty::InitPosition()
{
    if (m_Tab.GetSafeHwnd() == nullptr)
        return;
    // Hidden before the client area is measured, since a visible scroll bar takes part of its
    // height.
    ShowScrollBar(SB_HORZ, FALSE);
    CRect client;
    GetClientRect(&client);
    // Leaves 10 pixels on each side. In a client area of 300 by 600 the controls are 280 wide, the
    // graph covers 35 to 135, the tone bar 152 to 162, and the tab runs from 165 to 590.
    const int width = client.Width() - 20;
    if (m_Graph.GetSafeHwnd() != nullptr)
        m_Graph.MoveWindow(client.left + 10, client.top + 35, width, 100);
    if (m_ToneBar.GetSafeHwnd() != nullptr)
        m_ToneBar.MoveWindow(client.left + 10, client.top + 152, width, 10);
    m_Tab.MoveWindow(client.left + 10, client.top + 165, width, client.Height() - 175);
    CRect display;
    m_Tab.GetWindowRect(&display);
    ScreenToClient(&display);
    // Reduces the tab's rectangle to the area below its labels. The rectangle is already in this
    // dialog's coordinates, as the pages are children of the dialog and not of the tab.
    m_Tab.SendMessage(TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(static_cast<RECT*>(&display)));
    if (m_pGeneralView != nullptr && m_pGeneralView->GetSafeHwnd() != nullptr)
        m_pGeneralView->MoveWindow(&display);
    if (m_InfoDlg.GetSafeHwnd() != nullptr)
        m_InfoDlg.MoveWindow(&display);
}

void CDlgBCTProperty::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    InitPosition();
}

void CDlgBCTProperty::ChangeTabSheet()
{
    const bool general = m_Tab.GetSafeHwnd() != nullptr && m_Tab.SendMessage(TCM_GETCURSEL) == 0;
    if (m_pGeneralView != nullptr && m_pGeneralView->GetSafeHwnd() != nullptr)
        m_pGeneralView->ShowWindow(general ? SW_SHOW : SW_HIDE);
    if (m_InfoDlg.GetSafeHwnd() != nullptr)
        m_InfoDlg.ShowWindow(general ? SW_HIDE : SW_SHOW);
}

void CDlgBCTProperty::ActivatePane()
{
    if (GetParentPropertyMode() == 0 && m_pApp != nullptr)
        m_pApp->SetBCTCurrentView(4);
}

void CDlgBCTProperty::OnSelchangeTabInfo(NMHDR*, LRESULT* result)
{
    ChangeTabSheet();
    *result = 0;
    ActivatePane();
}

void CDlgBCTProperty::OnLButtonDown(UINT flags, CPoint point)
{
    ActivatePane();
    CDialog::OnLButtonDown(flags, point);
}

BOOL CDlgBCTProperty::OnEraseBkgnd(CDC* dc)
{
    return CDialog::OnEraseBkgnd(dc);
}

void CDlgBCTProperty::OnHScroll(UINT code, UINT pos, CScrollBar* bar)
{
    SCROLLINFO info = {};
    info.cbSize = sizeof(info);
    info.fMask = SIF_ALL;
    ::GetScrollInfo(GetSafeHwnd(), SB_HORZ, &info);
    const int old = m_nHScroll;
    int position = old;
    // Line steps move by 1, page steps by 10, and the thumb gives its position directly. Other
    // codes leave the position alone, so the window scrolls by 0 unless the limits below change
    // it.
    switch (code) {
    case SB_LINELEFT:
        position -= 1;
        break;
    case SB_LINERIGHT:
        position += 1;
        break;
    case SB_PAGELEFT:
        position -= 10;
        break;
    case SB_PAGERIGHT:
        position += 10;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        position = static_cast<int>(pos);
        break;
    default:
        break;
    }
    if (position < info.nMin)
        position = info.nMin;
    if (position > info.nMax)
        position = info.nMax;
    // The content moves against the scroll position: going from 0 to 10 shifts it by -10, to the
    // left. m_nHScroll must take the clamped value, or the next shift would start from the wrong
    // place.
    ScrollWindow(old - position, 0);
    ::SetScrollPos(GetSafeHwnd(), SB_HORZ, position, TRUE);
    m_nHScroll = position;
    (void)bar;
}

void CDlgBCTProperty::OnPaint()
{
    CPaintDC dc(this);
    // A blue frame marks this pane while view 4 is the current one. The rectangle is drawn in by 3
    // pixels to make room for the pen's width.
    if (m_pApp != nullptr && m_pApp->GetBCTCurrentView() == 4) {
        CRect rect;
        GetWindowRect(&rect);
        ScreenToClient(&rect);
        rect.DeflateRect(3, 3);
        CPen pen(PS_SOLID, 3, RGB(0, 0, 255));
        CBCT_Calc::DrawRectangle(&dc, &pen, rect);
    }
    if (m_ToneBar.GetSafeHwnd() != nullptr)
        m_ToneBar.Invalidate();
}

void CDlgBCTProperty::OnClose()
{
    CDialog::OnClose();
    // Posted, not sent, so the parent handles it after this handler has finished.
    if (m_pParentView != nullptr && m_pParentView->GetSafeHwnd() != nullptr)
        m_pParentView->PostMessage(kClosedMessage, 0, 0);
    // Closing ends the window in either mode; a floating window deletes
    // itself once its window is gone.
    m_bClosing = true;
    // Destroying the window leads to PostNcDestroy, which deletes a floating object, so no member
    // may be touched after this call. m_bClosing has to be set before it so that the parent is not
    // told twice.
    DestroyWindow();
}

void CDlgBCTProperty::PostNcDestroy()
{
    if (m_nDialogMode == 0)
        return;  // docked: the pane owns the object
    // Covers a floating window that is destroyed without going through OnClose; the parent still
    // learns of it.
    if (!m_bClosing && m_pParentView != nullptr && m_pParentView->GetSafeHwnd() != nullptr)
        m_pParentView->PostMessage(kClosedMessage, 0, 0);
    delete this;
}

// ---------------------------------------------------------------------------
// Records

void CDlgBCTProperty::InitPropertyData(int redisplay)
{
    if (m_Graph.GetSafeHwnd() == nullptr)
        return;
    memset(m_nHist, 0, sizeof(m_nHist));
    m_nHistMax = 0;
    m_nHistTotal = 0;
    m_FileData.InitData();
    // With 0 the screen is left alone, for callers that load a new record straight afterwards.
    if (redisplay != 0) {
        DisplayHistgram();
        if (m_pGeneralView != nullptr)
            m_pGeneralView->SetPropertyData(&m_FileData);
        m_InfoDlg.DisplayFileData(&m_FileData);
    }
}

void CDlgBCTProperty::DisplayFileData(CBCT_FileData* data)
{
    // Null means "show the current record again", as the change methods ask after an edit. A
    // record equal to the one shown is skipped, so callers that must reload clear m_FileData first
    // through InitPropertyData.
    if (data != nullptr) {
        if (data->IsEqual(&m_FileData))
            return;
        m_FileData.CopyData(data);
    }
    ++m_nDisplayCount;
    // Development values of an edit-parameter file are shown only in the
    // browse layout.
    if (CBCT_Calc::GetEXT(m_FileData.GetPath()).CompareNoCase("TEF") == 0 && GetParentPropertyMode() == 0)
        (void)CBCT_Calc::GetRawTagParam(m_FileData.GetPath(), &m_FileData);
    if (m_pGeneralView != nullptr)
        m_pGeneralView->SetPropertyData(&m_FileData);
    m_InfoDlg.DisplayFileData(&m_FileData);
}

void CDlgBCTProperty::SetPropertyData(OvkZTccb* picture, CBCT_FileData* file, int readFlag)
{
    // The order matters: the reset empties the old record and counts, the metadata is read into
    // the caller's record, and only then does DisplayFileData copy it. Without a picture the graph
    // shows the zeroed counts.
    InitPropertyData(0);
    if (file != nullptr && !file->GetPath().IsEmpty())
        (void)file->ReadExifData(readFlag);
    DisplayFileData(file);
    if (picture != nullptr)
        CreateHistData(picture);
    else
        DisplayHistgram();
}

void CDlgBCTProperty::SetMainHistPropertyData(OvkZTccb* picture, CBCT_FileData* file, int readFlag)
{
    // Follows the steps of SetPropertyData, but leaves the choice of picture for the levels to
    // SetMainHist.
    InitPropertyData(0);
    if (file != nullptr && !file->GetPath().IsEmpty())
        (void)file->ReadExifData(readFlag);
    DisplayFileData(file);
    SetMainHist(picture, file);
}

void CDlgBCTProperty::SetPropertyDataForReadFileParameter(OvkZTccb* picture, CBCT_FileData* file, int)
{
    // Reads no metadata from the file here: the record is shown with the values the caller has put
    // into it. The last parameter is not used.
    InitPropertyData(0);
    DisplayFileData(file);
    if (picture != nullptr)
        CreateHistData(picture);
    else
        DisplayHistgram();
}

void CDlgBCTProperty::SetPropertyDataForCEditRaw(OvkZTccb* picture, CBCT_FileData* file, int)
{
    // Unlike its siblings this resets nothing first. Without a picture the previous counts are
    // drawn again, and without a file the current record stays. A given record is copied and shown
    // even if it equals the one on display.
    if (picture != nullptr)
        CreateHistData(picture);
    else
        DisplayHistgram();
    if (file != nullptr)
        m_FileData.CopyData(file);
    if (m_pGeneralView != nullptr)
        m_pGeneralView->SetPropertyData(&m_FileData);
    m_InfoDlg.DisplayFileData(&m_FileData);
}

void CDlgBCTProperty::SetMainHist(OvkZTccb* picture, CBCT_FileData* data)
{
    if (picture == nullptr || data == nullptr) {
        DisplayHistgram();
        return;
    }
    // Outside the thumbnail list an image pane that shows the record's file
    // holds the picture at full size: its levels are preferred to the
    // thumbnail's.
    if (m_pApp != nullptr && !(m_pApp->GetBrowseStatus(0) & 1))
        if (CBCT_ApplicationView* view = dynamic_cast<CBCT_ApplicationView*>(m_pApp->GetAppView()))
            if (OvkYTccb* own = view->GetPaneImage(data->GetPath()))
                picture = own;
    CreateHistData(picture);
}

// ---------------------------------------------------------------------------
// Histogram

void CDlgBCTProperty::CreateHistData(OvkZTccb* picture)
{
    if (m_Graph.GetSafeHwnd() == nullptr || picture == nullptr)
        return;
    const OvkZRect rect = picture->GetRect();
    const int64_t w = static_cast<int64_t>(rect.right) - rect.left;
    const int64_t h = static_cast<int64_t>(rect.bottom) - rect.top;
    // If either side is over 1024, every fourth pixel of every fourth row is taken. A picture of
    // 4096 by 3072 then gives 786432 samples, while one of 1000 by 800 is counted in full.
    const int step = (w > 1024 || h > 1024) ? 4 : 1;
    // The sample count in 64 bits: a large region overflowed 32.
    const int64_t samples = w > 0 && h > 0 ? h * w / (step * step) : 0;
    m_nHistTotal = samples > INT32_MAX ? INT32_MAX : static_cast<int>(samples);
    memset(m_nHist, 0, sizeof(m_nHist));
    m_nHistMax = 0;
    OvkZTccbSequential* rows = w > 0 && h > 0 ? picture->CreateSequential(rect, false, 0, false, 17, nullptr, nullptr)
                                              : nullptr;
    if (rows != nullptr) {
        for (int64_t y = 0; y < h; ++y) {
            const uint8_t* line = rows->ReadLine();
            // A row that cannot be read ends the count; the levels gathered so far are still
            // shown.
            if (line == nullptr)
                break;
            // Skipped rows are still read, because the reader only moves forward one row per
            // ReadLine.
            if (y % step != 0)
                continue;
            for (int64_t x = 0; x < w; x += step) {
                const uint8_t* p = line + 4 * x;
                // Weighted sum of red, green and blue by the usual luma weights. The values 100,
                // 150, 50 give 123.6, so level 123 is counted. White gives 255, and the modulo
                // keeps the index inside the 256 counters.
                const int level = static_cast<int>(0.298912 * p[0] + 0.586611 * p[1] + 0.114478 * p[2]) % 256;
                const uint32_t count = ++m_nHist[level];
                if (count > m_nHistMax)
                    m_nHistMax = count;
            }
        }
        (void)picture->DeleteSequential(rows);
    }
    // Also reached when no rows could be made, so the graph then shows empty counts instead of the
    // previous picture's.
    DisplayHistgram();
}

void CDlgBCTProperty::DisplayHistgram()
{
    if (m_Graph.GetSafeHwnd() == nullptr)
        return;
    m_Graph.SetPoints(m_nHist, m_nHistMax, static_cast<unsigned>(m_nHistTotal));
    CRect rect;
    m_Graph.GetWindowRect(&rect);
    ScreenToClient(&rect);
    InvalidateRect(&rect);
    m_Graph.Invalidate();
}

// ---------------------------------------------------------------------------
// Metadata rewrites and renames

CBCT_ThumbnailWnd* CDlgBCTProperty::GetGridView()
{
    if (m_pApp == nullptr || !m_pApp->IsEnableBrowseWnd())
        return nullptr;
    const int status = m_pApp->GetBrowseStatus(0);
    CBCT_ThumbnailWnd* grid = nullptr;
    // Bit 1 is tested first and takes the grid from the display view; bits 2 and 4 take it from
    // the folder pane. A failed cast leaves null, and a grid whose window does not exist is
    // answered as null too, so callers need only one test.
    if (status & 1) {
        if (CAppDisplay1View* display = dynamic_cast<CAppDisplay1View*>(m_pApp->GetDisplay1View()))
            grid = display->GetGrid();
    } else if (status & (2 | 4)) {
        if (CBrowseFolderPane* pane = dynamic_cast<CBrowseFolderPane*>(m_pApp->GetAppView()))
            grid = pane->GetFolderGrid();
    }
    return grid != nullptr && grid->GetSafeHwnd() != nullptr ? grid : nullptr;
}

void CDlgBCTProperty::ChangeComment(CString comment)
{
    const BOOL written = m_FileData.ChangeExifComment(comment);
    // Runs whether or not the write succeeded, so both pages show what the record holds now.
    DisplayFileData(nullptr);
    // The grid's record of the file takes the new comment too (and passes it
    // to the collections holding the file) - only when the file took it: a
    // failed write must not show a comment the file does not hold.
    if (!written)
        return;
    if (CBCT_ThumbnailWnd* grid = GetGridView()) {
        grid->SetExifComment(m_FileData.GetPath(), comment);
        grid->Invalidate();
    }
}

void CDlgBCTProperty::ChangeShootDate(COleDateTime* date)
{
    if (date == nullptr)
        return;
    const BOOL written = m_FileData.ChangeExifShootDate(date);
    // As with the comment, the pages are refreshed in either case, and the grid's record changes
    // only if the file took the date.
    DisplayFileData(nullptr);
    if (!written)
        return;
    if (CBCT_ThumbnailWnd* grid = GetGridView()) {
        grid->SetExifShootDate(m_FileData.GetPath(), date);
        grid->Invalidate();
    }
}

void CDlgBCTProperty::ChangeFilePath(CString path)
{
    // A fresh record under the new name: the caller expects name and path
    // on display; the other values come back when the file is read again.
    CBCT_FileData renamed;
    renamed.SetPath(path);
    renamed.m_strFileName = CBCT_Calc::GetFileNameExt(path);
    renamed.SetExifInfo(0, renamed.m_strFileName);
    // DisplayFileData copies the record, so the local one may go. The metadata page opens the file
    // by this path, so the file must already have its new name on disk, or that list stays empty.
    DisplayFileData(&renamed);
}

void CDlgBCTProperty::ChangeItalic(int* flags, int)
{
    // The flags go straight to the general page, and nothing is kept for a page that does not
    // exist yet.
    if (m_pGeneralView != nullptr && m_pGeneralView->GetSafeHwnd() != nullptr)
        m_pGeneralView->ChangeItalic(flags);
}
