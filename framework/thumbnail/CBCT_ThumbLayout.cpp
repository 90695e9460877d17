// The grid's construction, bitmaps, cell geometry, virtual area and
// scrolling.
#include "CBCT_ApplicationApp.h"
#include "CBCT_Button.h"
#include "CBCT_Calc.h"
#include "CBCT_FileData.h"
#include "CBCT_ThumbLoadThread.h"
#include "CBCT_ThumbPaintCache.h"
#include "CBCT_ThumbnailWnd.h"
#include "OvkNFileData.h"
#include "OvkNThread.h"
#include "OvkXTccbFile.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"

#include <shlwapi.h>

#include <vector>

namespace {
namespace cbct_thumb_layout {

// Scroll bars run over a fixed range with a ratio to pixels, so that they
// work for any number of items.
const int kScrollRange = 30000;
// Picture edge in pixels for size values 0 to 4. The constructor builds the cell tables and the
// frame file names from it, so its order must match the size values that TableIndex accepts.
const int kSizes[5] = {80, 120, 160, 200, 240};
const char kStyleLetters[] = "ABCDEF";

// Rounds up, so a part-filled last row still counts: 10 items in 4 columns give (10 + 3) / 4 = 3
// rows. A divisor of zero or less gives 0 instead of a division fault.
int CeilDiv(int a, int b)
{
    return b > 0 ? (a + b - 1) / b : 0;
}

// The library's notification message, as registered for this process.
UINT g_BCT_ThumbNotifyMessage = OvkNGetNotifyMessage();

// Set while CheckSize runs (interface thread only): the size message a
// scroll bar shown or hidden by it sends is already allowed for.
int g_checkingSize = 0;

}  // namespace cbct_thumb_layout
}  // namespace

// The registered message needs a variable and not a constant, because the map keeps the address of
// the UINT and reads the number when a message arrives.
BEGIN_MESSAGE_MAP(CBCT_ThumbnailWnd, OvkNThumbnailWnd2)
ON_REGISTERED_MESSAGE(cbct_thumb_layout::g_BCT_ThumbNotifyMessage, OnRDNotify)
ON_WM_PAINT()
ON_WM_DESTROY()
ON_WM_ERASEBKGND()
ON_WM_VSCROLL()
ON_WM_HSCROLL()
ON_WM_SIZE()
ON_WM_SETFOCUS()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_RBUTTONDOWN()
ON_WM_RBUTTONUP()
ON_WM_MOUSEMOVE()
ON_MESSAGE(WM_BCT_KEYDOWN, OnBCT_KEYDOWN)
ON_MESSAGE(WM_BCT_KEYUP, OnBCT_KEYUP)
ON_MESSAGE(CBCT_ThumbnailWnd::kDrawFrameMessage, OnDrawFrame)
END_MESSAGE_MAP()

CBCT_ThumbnailWnd::CBCT_ThumbnailWnd() : m_pApp(CBCT_ApplicationApp::GetApp())
{
    using namespace cbct_thumb_layout;
    // Wide 80-pixel cells (entries 0..2, styles A..C).
    for (int style = 0; style < 3; ++style) {
        // Heights are 150, 140 and 130 for A, B and C: each text line the style drops takes 10
        // pixels off the cell.
        m_sizeCell[style] = CSize(140, 150 - 10 * style);
        m_rectThumb[style] = CRect(30, 30, 109, 109);
        // Style B's one line serves whichever line is shown.
        m_rectFileName[style] = style == 0 ? CRect(10, 115, 130, 127) : style == 1 ? CRect(10, 120, 130, 132) : CRect();
        m_rectDate[style] = style == 0 ? CRect(10, 132, 130, 144) : style == 1 ? CRect(10, 120, 130, 132) : CRect();
        m_strFrameFile[style].Format("bmp\\thumb080W_%c.bmp", kStyleLetters[style]);
        m_strFrameFileSel[style].Format("bmp\\thumb080WS_%c.bmp", kStyleLetters[style]);
    }
    // Entries 3 to 32 hold six styles for each of the five sizes. TableIndex repeats the formula 3
    // + size * 6 + style, so both must change together. Size 2 with style 1 is entry 3 + 12 + 1 =
    // 16, a cell of 200 by 220 pixels.
    for (int s = 0; s < 5; ++s) {
        const int px = kSizes[s];
        for (int style = 0; style < 6; ++style) {
            const int i = 3 + s * 6 + style;
            const int lines = style % 3;  // A, D: two lines; B, E: one; C, F: none
            m_sizeCell[i] = CSize(px + 40, px + 70 - 10 * lines);
            // Styles A to C start the picture at y = 30 and D to F at y = 20. The extra 10 pixels
            // leave room for the marks, which GetBCTIconRect puts between y = 7 and 23.
            m_rectThumb[i] = style < 3 ? CRect(20, 30, px + 19, px + 29) : CRect(20, 20, px + 19, px + 19);
            const CRect oneLine(10, px + 40, px + 30, px + 52);
            m_rectFileName[i] = lines == 0 ? CRect(10, px + 35, px + 30, px + 47) : lines == 1 ? oneLine : CRect();
            m_rectDate[i] = lines == 0 ? CRect(10, px + 52, px + 30, px + 64) : lines == 1 ? oneLine : CRect();
            // The size is padded to three digits, so 80 with style D gives thumb080_D.bmp, the
            // same file CreateFrameTCCB names directly for size 5.
            m_strFrameFile[i].Format("bmp\\thumb%03d_%c.bmp", px, kStyleLetters[style]);
            m_strFrameFileSel[i].Format("bmp\\thumb%03dS_%c.bmp", px, kStyleLetters[style]);
        }
    }
    // The framework's worker; the records share its lock.
    m_pLoadThread = new CBCT_ThumbLoadThread;
    m_pLoadThread->SetOwner(this);
    m_pLoadThread->m_bServerCache = 1;
    // It replaces the grid's own worker (which the grid stops and deletes).
    InstallThumbThread(m_pLoadThread);
    // Its reports come gathered (code 81), handled a batch at a time.
    m_pLoadThread->SetReportsInBatches(TRUE);
    // From here the file list is guarded by the worker's lock, so the list depends on the worker.
    // The destructor has to point m_pListLock back at m_lockFiles before it deletes the worker.
    m_pListLock = m_pLoadThread->GetRecordLock();
    // Its decoding threads read and reduce the next queued pictures while
    // it makes the current one, below normal priority like the worker.
    m_pLoadThread->SetDecoderCount(CBCT_ThumbLoadThread::DefaultDecoderCount());
    m_nGapX = m_nGapY = 2;
    m_nNameWidth = m_nNameHeight = 0;
    m_nThumbWidth = 120;
    m_nThumbHeight = 140;
    // The base's click-timer double click and forced toggle stay off: the
    // system's double click and the keys decide.
    m_dwStyle = 0;
    m_bToggleClicks = 0;
    // Drops reach DropFiles (copy or move with the files' classes) rather
    // than the shell folder's own drop.
    m_bDropCallback = 1;
    TrackGrid(this, true);
}

// The order matters: thumbnails are stopped and the records removed while the worker's lock still
// exists, then the list gets its own lock back, and only then is the worker stopped and deleted.
// The bitmaps, menus and window follow.
CBCT_ThumbnailWnd::~CBCT_ThumbnailWnd()
{
    TrackGrid(this, false);
    DestroyContextMenus();
    if (m_pApp != nullptr) {
        const int status = m_pApp->GetBrowseStatus(0);
        // Which grid writes the class data depends on the browse status: with bit 0x2 or 0x4 set
        // it is the one whose m_nThumbFeather is 1, with both clear the one whose value is 0.
        // Other values write nothing here.
        if (((status & 0x6) && m_nThumbFeather == 1) || (!(status & 0x6) && m_nThumbFeather == 0))
            CreateClassDataFile(GetFolderPath());
    }
    StopThumbnails();
    RemoveAllFiles();
    // The base's destructor still locks the (now empty) list.
    m_pListLock = &m_lockFiles;
    m_pThumbThread = nullptr;
    if (m_pLoadThread != nullptr) {
        m_pLoadThread->Stop();
        delete m_pLoadThread;
        m_pLoadThread = nullptr;
    }
    ReleaseTccb(m_pFrameTccb);
    ReleaseTccb(m_pFrameTccbSel);
    ReleaseTccb(m_pRawTccb);
    ReleaseTccb(m_pRawSelTccb);
    ReleaseTccb(m_pRotateRTccb);
    ReleaseTccb(m_pRotateRSelTccb);
    ReleaseTccb(m_pRotateLTccb);
    ReleaseTccb(m_pRotateLSelTccb);
    ReleaseTccb(m_pCollectionATccb);
    ReleaseTccb(m_pCollectionBTccb);
    ReleaseTccb(m_pCellBackTccb);
    ClearClassList();
    for (HMENU* menu : {&m_hPopupMenu, &m_hSubMenu1, &m_hSubMenu2, &m_hSubMenu3, &m_hSubMenu4}) {
        if (*menu != nullptr)
            DestroyMenu(*menu);
        *menu = nullptr;
    }
    // Messages sent while the window is destroyed can still reach this class's handlers. By now
    // the worker and bitmap pointers are null, so a handler must check them before use.
    if (m_hWnd != nullptr)
        DestroyWindow();
}

// The buffer is deleted through the section that holds it, and the caller's pointer is set to
// null. A null pointer is accepted, so callers release without checking and may release twice.
void CBCT_ThumbnailWnd::ReleaseTccb(OvkZTccb*& tccb)
{
    // Its stamp goes too: the buffer's address may come back for another.
    if (tccb != nullptr && m_pPaintCache != nullptr)
        m_pPaintCache->Forget(tccb);
    if (tccb != nullptr && tccb->GetSection() != nullptr)
        (void)tccb->GetSection()->DeleteTccb(tccb);
    tccb = nullptr;
}

BOOL CBCT_ThumbnailWnd::CreateGrid(CWnd* parent, UINT id, BOOL strip)
{
    DWORD style = WS_CHILD | WS_VISIBLE | WS_VSCROLL;
    if (strip)
        style |= WS_HSCROLL;
    if (!Create(nullptr, nullptr, style, CRect(0, 0, 0, 0), parent, id))
        return FALSE;
    SetScrollLayout(TRUE, strip);
    // Both bars start hidden although the window is created with their styles.
    // CalcVirtualDisplayArea shows one when the items no longer fit.
    ShowScrollBar(SB_BOTH, FALSE);
    return TRUE;
}

// The type is set before the bitmaps are made, because CreateFrameTCCB sizes the cell background
// from GetCellSize. CheckSize comes last and lays out the grid with the final values.
void CBCT_ThumbnailWnd::InitBCTThumb()
{
    m_bNormalThumb = 0;
    InitRenameAndSort();
    const int mode = m_pApp != nullptr ? m_pApp->GetModeStatus(1) : 0;
    m_bShowFolders = (mode & 0x40) ? 1 : 0;
    ChangeThumbnailType(6, 1);
    SetThumbnailMode(1);
    m_crBack = 0xFFFFFF;
    ResetToolTips();
    CreateFrameTCCB(m_nBCTThumbSize);
    CreateIconTCCB(0);
    CheckSize();
}

void CBCT_ThumbnailWnd::InitNormalThumb()
{
    m_bNormalThumb = 1;
    InitRenameAndSort();
    // Only the grid with m_nThumbFeather 1 reads a mode word here. The others get 0, so bit 0x40
    // is clear and their folders stay hidden.
    const int mode = m_nThumbFeather == 1 && m_pApp != nullptr ? m_pApp->GetModeStatus(2) : 0;
    m_bShowFolders = (mode & 0x40) ? 1 : 0;
    ChangeThumbnailType(6, 1);
    SetThumbnailMode(1);
    m_crBack = 0xFFFFFF;
    ResetToolTips();
    CreateFrameTCCB(m_nBCTThumbSize);
    // A grid with m_nThumbFeather 5 loads only the raw icons, without the rotation and collection
    // marks.
    CreateIconTCCB(m_nThumbFeather == 5 ? 1 : 0);
    CheckSize();
}

void CBCT_ThumbnailWnd::InitRenameAndSort()
{
    // The in-place name edit shows its text centred under the picture, and
    // names order by the library's weight table.
    if (m_editRename.GetSafeHwnd() != nullptr)
        m_editRename.ModifyStyle(0, ES_CENTER, 0);
    SetSortNatural(TRUE);
}

void CBCT_ThumbnailWnd::ResetToolTips()
{
    if (GetSafeHwnd() == nullptr)
        return;
    // Off and on again: a tip left over from before is dropped and tips
    // are on whatever the window was made with.
    EnableToolTips(FALSE);
    EnableToolTips(TRUE);
}

void CBCT_ThumbnailWnd::BCTLock()
{
    LockList();
    m_bBCTLocked = 1;
}

void CBCT_ThumbnailWnd::BCTUnlock()
{
    UnlockList();
    m_bBCTLocked = 0;
    // The worker's reports gathered meanwhile were left waiting (a batch
    // message while locked is not handled): they are taken now.
    std::vector<OvkNThumbThread::ThumbReport> none;
    // The batch message is posted and not handled here, so the reports are dealt with from the
    // message loop, after the caller that held the lock has returned.
    if (m_pLoadThread != nullptr && m_hWnd != nullptr && m_pLoadThread->TakeReports(&none, 0))
        PostMessage(OvkNGetNotifyMessage(), kOvkNNotifyThumbBatch, 0);
}

// The grid with m_nThumbFeather 0 gets status 1 whatever the application is browsing, and so does
// a grid without an application object. GetModeWord uses the result to choose which mode word to
// read.
int CBCT_ThumbnailWnd::GetBrowseStatusForLayout(int collection) const
{
    if (m_nThumbFeather == 0)
        return 1;
    return m_pApp != nullptr ? m_pApp->GetBrowseStatus(collection) : 1;
}

int CBCT_ThumbnailWnd::GetModeWord() const
{
    // The capture frame keeps no mode word of its own yet: role 4 reads the
    // application's word like the others.
    return m_pApp != nullptr ? m_pApp->GetModeStatus(GetBrowseStatusForLayout(1)) : 0;
}

// Extra room in each cell for the image number: 23 pixels at the left with bit 0x100, otherwise 18
// at the top. SetBCTThumbSize adds it to the cell size and CellOrigin skips it, so the two must
// use the same value. It is zero unless m_nThumbFeather is 1 and bit 0x4 is set.
CSize CBCT_ThumbnailWnd::GetViewModeShift() const
{
    if (m_nThumbFeather != 1)
        return CSize(0, 0);
    const int status = GetBrowseStatusForLayout(1);
    if (!(status & 0x4))
        return CSize(0, 0);
    return (status & 0x100) ? CSize(23, 0) : CSize(0, 18);
}

// Bits 0x2 and 0x4 each ask for one text line, and the number of lines picks the frame: 0x6 gives
// A, 0x4 alone gives B, neither gives C. Bit 0x100 forces A whatever the other two say.
int CBCT_ThumbnailWnd::GetThumbFrameVisibleType(int mode)
{
    if (mode & 0x100)
        return kBCTFrameA;
    const int lines = ((mode & 0x2) ? 1 : 0) + ((mode & 0x4) ? 1 : 0);
    return lines == 2 ? kBCTFrameA : lines == 1 ? kBCTFrameB : kBCTFrameC;
}

// Gives the entry in the constructor's tables, or -1 for a size outside 0 to 4, which callers must
// test before indexing. There is one wide set, for styles 0 to 2; a wide request with a higher
// style falls back to the normal entries. Size 1 with style 4 is 3 + 6 + 4 = 13.
int CBCT_ThumbnailWnd::TableIndex(int style, BOOL wide) const
{
    if (m_nBCTThumbSize < 0 || m_nBCTThumbSize > 4)
        return -1;
    if (wide && style < 3)
        return style;
    return 3 + m_nBCTThumbSize * 6 + style;
}

int CBCT_ThumbnailWnd::GetScrollPosition() const
{
    return m_nScrollBarPos;
}

// Accepts types 0 to 6. Setting the current type again does nothing, not even a redraw. The cell
// size is worked out first with redraw off, so that the layout runs once, on the final values.
void CBCT_ThumbnailWnd::ChangeThumbnailType(int type, int redraw)
{
    if (type == m_nThumbnailType || type < 0 || type > 6)
        return;
    m_nThumbnailType = type;
    m_nGapX = m_nGapY = 2;
    m_nNameWidth = m_nNameHeight = 0;
    SetBCTThumbSize(m_nBCTThumbSize, 0);
    if (redraw) {
        CheckSize();
        if (m_hWnd != nullptr)
            Invalidate(TRUE);
    }
}

// Stores the size and derives the cell from it. With redraw 0 only the fields change: the caller
// must then rebuild the frame bitmaps and the layout itself, as the Init methods do.
void CBCT_ThumbnailWnd::SetBCTThumbSize(int size, int redraw)
{
    const int old = m_nBCTThumbSize;
    m_nBCTThumbSize = size;
    if (m_pLoadThread != nullptr)
        m_pLoadThread->m_nThumbSize = size;
    // The member already holds the new size here, which TableIndex depends on. A size without a
    // table entry keeps 120 by 140; with the number strip at the top that becomes 120 by 158.
    const int mode = GetModeWord();
    CSize cell(120, 140);
    const int index = TableIndex(GetThumbFrameVisibleType(mode), IsWideMode(mode));
    if (index >= 0)
        cell = m_sizeCell[index];
    const CSize shift = GetViewModeShift();
    m_nThumbWidth = cell.cx + shift.cx;
    m_nThumbHeight = cell.cy + shift.cy;
    if (!redraw)
        return;
    HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    CreateFrameTCCB(size);
    // A full reload is needed only when the change crosses the boundary tested by IsLargeSize and
    // a folder is open. Otherwise the thumbnails at hand still serve and a new layout is enough.
    if (!GetFolderPath().IsEmpty() &&
        CBCT_ThumbLoadThread::IsLargeSize(old) != CBCT_ThumbLoadThread::IsLargeSize(size)) {
        // Thumbnails are made again at the other resolution.
        UpdateFiles(1);
    } else {
        CheckSize();
        if (m_hWnd != nullptr)
            Invalidate(TRUE);
    }
    SetCursor(previous);
}

// Top left of the cell's contents, past the strip for the image number. The picture, name and date
// rectangles are stored relative to this point.
CPoint CBCT_ThumbnailWnd::CellOrigin(int index) const
{
    const CRect cell = GetItemRect(index);
    const CSize shift = GetViewModeShift();
    return CPoint(cell.left + shift.cx, cell.top + shift.cy);
}

CRect CBCT_ThumbnailWnd::GetThumbnailRect(int index, int, int) const
{
    const CPoint origin = CellOrigin(index);
    CRect r(20, 20, 99, 99);
    if (m_nBCTThumbSize != 5) {
        const int mode = GetModeWord();
        const int lines = ((mode & 0x2) ? 1 : 0) + ((mode & 0x4) ? 1 : 0);
        const BOOL marks = (mode & 0x38) != 0;
        // Unlike the frame choice, the picture position depends on the marks: a bit of 0x38
        // selects styles 0 to 2, none selects 3 to 5. At size 0, not wide, mode 0x12 gives style 1
        // and a picture top of 30, while mode 0x2 gives style 4 and a top of 20.
        const int style = (marks ? 0 : 3) + (lines == 2 ? 0 : lines == 1 ? 1 : 2);
        const int i = TableIndex(style, IsWideMode(mode));
        if (i >= 0)
            r = m_rectThumb[i];
    }
    r.OffsetRect(origin);
    return r;
}

// The empty rectangle means that this mode has no name line. It is returned before the offset is
// added, so it stays all zero and callers can test for it.
CRect CBCT_ThumbnailWnd::GetFilenameRect(int index)
{
    const CPoint origin = CellOrigin(index);
    CRect r(10, 105, 110, 117);
    if (m_nBCTThumbSize != 5) {
        const int mode = GetModeWord();
        const int i = TableIndex(GetThumbFrameVisibleType(mode), IsWideMode(mode));
        r = i >= 0 ? m_rectFileName[i] : CRect();
        if (r.IsRectEmpty())
            return CRect();
    }
    r.OffsetRect(origin);
    return r;
}

// With a single text line the table gives the date the same rectangle as the name, so a caller
// must draw only one of them there.
CRect CBCT_ThumbnailWnd::GetDateRect(int index)
{
    const CPoint origin = CellOrigin(index);
    CRect r(10, 122, 110, 134);
    if (m_nBCTThumbSize != 5) {
        const int mode = GetModeWord();
        const int i = TableIndex(GetThumbFrameVisibleType(mode), IsWideMode(mode));
        r = i >= 0 ? m_rectDate[i] : CRect();
        if (r.IsRectEmpty())
            return CRect();
    }
    r.OffsetRect(origin);
    return r;
}

// Starts from the whole cell and not from CellOrigin, because the number sits in the strip that
// CellOrigin skips. Its 15-pixel band fits the 23-pixel strip at the left or the 18-pixel one at
// the top.
CRect CBCT_ThumbnailWnd::GetImageNumRect(int index)
{
    const CRect cell = GetItemRect(index);
    const int status = m_pApp != nullptr ? m_pApp->GetBrowseStatus(0) : 0;
    CRect r = (status & 0x100) ? CRect(5, 5, 20, cell.Height() - 5) : CRect(5, 0, cell.Width() - 5, 15);
    r.OffsetRect(cell.TopLeft());
    return r;
}

CRect CBCT_ThumbnailWnd::GetBCTIconRect(int which) const
{
    const int mode = GetModeWord();
    const BOOL rotate = (mode & 0x8) != 0, raw = (mode & 0x10) != 0;
    const CRect slots[4] = {CRect(5, 7, 21, 23), CRect(23, 7, 39, 23), CRect(41, 7, 57, 23), CRect(59, 7, 75, 23)};
    // Marks close up to the left when earlier ones are off. With rotation and raw both on, icons 2
    // and 3 take slots 2 and 3; with both off they take slots 0 and 1.
    const int before = (rotate ? 1 : 0) + (raw ? 1 : 0);
    switch (which) {
    case 0:
        return rotate ? slots[0] : CRect();
    case 1:
        return raw ? slots[rotate ? 1 : 0] : CRect();
    case 2:
        return slots[before];
    case 3:
        return slots[before + 1];
    case 4:
    case 5:
    case 6:
        if (!(mode & 0x20))
            return CRect();
        // These rectangles have negative x values: -58 to -42, -40 to -24 and -22 to -6 for 4, 5
        // and 6. They cannot be placed from the cell's left edge like the slots above.
        return CRect(-58 + 18 * (which - 4), 7, -42 + 18 * (which - 4), 23);
    default:
        return CRect();
    }
}

// Replaces both frame bitmaps and the white cell background. A size outside 0 to 5 loads no frames
// but still makes the background.
void CBCT_ThumbnailWnd::CreateFrameTCCB(int size)
{
    ReleaseTccb(m_pFrameTccb);
    ReleaseTccb(m_pFrameTccbSel);
    ReleaseTccb(m_pCellBackTccb);
    const int mode = GetModeWord();
    CString name, nameSel;
    if (size == 5) {
        name = "bmp\\thumb080_D.bmp";
        nameSel = "bmp\\thumb080S_D.bmp";
    } else if (size >= 0 && size <= 4) {
        // TableIndex reads the size from the member, so the requested one is put there for the
        // call and the old one restored. The range test above keeps the index from being -1.
        const int saved = m_nBCTThumbSize;
        m_nBCTThumbSize = size;
        const int i = TableIndex(GetThumbFrameVisibleType(mode), IsWideMode(mode));
        m_nBCTThumbSize = saved;
        name = m_strFrameFile[i];
        nameSel = m_strFrameFileSel[i];
    }
    CString folder = m_pApp != nullptr ? m_pApp->GetStartUpCurrentDirectory() : CString();
    if (!CBCT_Calc::CheckBackSlash(folder))
        folder += "\\";
    if (!name.IsEmpty()) {
        m_pFrameTccb = OvkXLoadTccbFile(folder + name, 1, 255, 4, nullptr, 0, 0, nullptr, 0, 0, nullptr);
        m_pFrameTccbSel = OvkXLoadTccbFile(folder + nameSel, 1, 255, 4, nullptr, 0, 0, nullptr, 0, 0, nullptr);
    }
    const CSize cell = GetCellSize();
    if (cell.cx > 0 && cell.cy > 0) {
        m_pCellBackTccb = OvkXCreateImageBuffer(cell.cx, cell.cy);
        if (m_pCellBackTccb != nullptr) {
            std::vector<uint32_t> white(static_cast<size_t>(cell.cx) * cell.cy, 0xFFFFFFFFu);
            const OvkZRect r(0, 0, cell.cx, cell.cy);
            // If the fill fails the buffer is dropped, so m_pCellBackTccb is either a fully white
            // cell or null.
            if (m_pCellBackTccb->WriteRect(r, r, white.data(), OvkZArraySize(cell.cx, cell.cy)) != 0)
                ReleaseTccb(m_pCellBackTccb);
        }
    }
}

// Loads the raw icons, then, unless the argument is nonzero, the rotation and collection marks.
// Without the common folder it returns at once and leaves the present icons in place.
void CBCT_ThumbnailWnd::CreateIconTCCB(int noRotateOrCollection)
{
    CString folder;
    if (m_pApp == nullptr || !m_pApp->GetCommonFolderPath(5, folder))
        return;
    if (!CBCT_Calc::CheckBackSlash(folder))
        folder += "\\";
    auto load = [&](const char* name) {
        return OvkXLoadTccbFile(folder + name, 1, 255, 4, nullptr, 0, 0, nullptr, 0, 0, nullptr);
    };
    ReleaseTccb(m_pRawTccb);
    ReleaseTccb(m_pRawSelTccb);
    m_pRawTccb = load("bmp\\Raw.bmp");
    m_pRawSelTccb = load("bmp\\RawS.bmp");
    if (noRotateOrCollection)
        return;
    // A chain: the first file that cannot be read stops the rest.
    OvkZTccb** chain[4] = {&m_pRotateRTccb, &m_pRotateLTccb, &m_pRotateRSelTccb, &m_pRotateLSelTccb};
    const char* names[4] = {"bmp\\RotateR.bmp", "bmp\\RotateL.bmp", "bmp\\RotateRS.bmp", "bmp\\RotateLS.bmp"};
    // Each new icon is loaded before the old one is released, so a failed file leaves the old icon
    // in use. The early return also skips the collection marks below.
    for (int i = 0; i < 4; ++i) {
        OvkZTccb* loaded = load(names[i]);
        if (loaded == nullptr)
            return;
        ReleaseTccb(*chain[i]);
        *chain[i] = loaded;
    }
    // Collection marks: white pixels become transparent.
    auto keyed = [&](const char* name) -> OvkZTccb* {
        OvkZTccb* loaded = load(name);
        if (loaded == nullptr)
            return nullptr;
        const OvkZRect r = loaded->GetRect();
        OvkZTccb* out = OvkXCreateImageBuffer(r.Width(), r.Height());
        std::vector<uint32_t> px(static_cast<size_t>(r.Width()) * r.Height());
        const OvkZRect at(0, 0, r.Width(), r.Height());
        if (out != nullptr && loaded->ReadRect(r, at, px.data(), OvkZArraySize(r.Width(), r.Height())) == 0) {
            // Only exact white gets alpha 0; every other colour is made fully opaque whatever
            // alpha the file had. A near white such as 0xFEFFFF therefore stays visible.
            for (uint32_t& p : px)
                p = (p & 0xFFFFFF) == 0xFFFFFF ? 0x00FFFFFFu : (p | 0xFF000000u);
            if (out->WriteRect(at, at, px.data(), OvkZArraySize(r.Width(), r.Height())) != 0)
                ReleaseTccb(out);
        } else {
            ReleaseTccb(out);
        }
        ReleaseTccb(loaded);
        return out;
    };
    ReleaseTccb(m_pCollectionATccb);
    m_pCollectionATccb = keyed("bmp\\000519.bmp");
    // The second mark is replaced only when the first could be made.
    if (m_pCollectionATccb != nullptr) {
        ReleaseTccb(m_pCollectionBTccb);
        m_pCollectionBTccb = keyed("bmp\\000520.bmp");
    }
}

// Compares the wanted bars with the window's actual style and tells the caller whether either
// changed. ShowScrollBar can send a size message from inside this call; CheckSize ignores it
// through g_checkingSize.
BOOL CBCT_ThumbnailWnd::ApplyScrollbarVisibility()
{
    if (m_hWnd == nullptr)
        return FALSE;
    // Only a change: showing a shown bar still re-lays the window.
    const LONG style = ::GetWindowLongA(m_hWnd, GWL_STYLE);
    BOOL changed = FALSE;
    if (((style & WS_VSCROLL) != 0) != (m_bVScroll != FALSE)) {
        ShowScrollBar(SB_VERT, m_bVScroll);
        changed = TRUE;
    }
    if (((style & WS_HSCROLL) != 0) != (m_bHScroll != FALSE)) {
        ShowScrollBar(SB_HORZ, m_bHScroll);
        changed = TRUE;
    }
    return changed;
}

// Works out columns, rows, scroll steps and the size of the whole area from the item count, then
// shows or hides the bars. It puts the scroll position back to zero, so a caller that wants to
// keep the place must save it first, as CheckSize does.
CSize CBCT_ThumbnailWnd::CalcVirtualDisplayArea()
{
    using namespace cbct_thumb_layout;
    m_bVScroll = m_bHScroll = FALSE;
    const int m = m_nMargin;
    // The area is worked out from the client rectangle without scroll bars
    // and the bars are shown or hidden once at the end: hiding a bar only
    // to show it again re-lays the window twice (under Wine a wait each).
    CRect bare;
    if (m_hWnd != nullptr) {
        GetClientRect(&bare);
        const LONG style = ::GetWindowLongA(m_hWnd, GWL_STYLE);
        if (style & WS_VSCROLL)
            bare.right += ::GetSystemMetrics(SM_CXVSCROLL);
        if (style & WS_HSCROLL)
            bare.bottom += ::GetSystemMetrics(SM_CYHSCROLL);
    }
    auto area = [&]() {
        CRect client = bare;
        if (m_bVScroll)
            client.right -= ::GetSystemMetrics(SM_CXVSCROLL);
        if (m_bHScroll)
            client.bottom -= ::GetSystemMetrics(SM_CYHSCROLL);
        client.DeflateRect(m, m);
        return client;
    };
    CRect a = area();
    const CSize cell = GetCellSize();
    const int gx = m_nGapX, gy = m_nGapY;
    // The last item needs no gap after it, hence the + 1. A span of 500 with cells of 120 and gaps
    // of 2 gives 380 / 122 + 1 = 4, which takes 486 pixels. A limit of -1 means no limit.
    auto fit = [](int span, int size, int gap, int limit) {
        int n = (span - size) / (size + gap) + 1;
        if (limit != -1 && n > limit)
            n = limit;
        return n;
    };
    int columns = fit(a.Width(), cell.cx, gx, m_nMaxColumns);
    int rows = fit(a.Height(), cell.cy, gy, m_nMaxRows);
    if (columns < 1 || rows < 1)
        columns = rows = 1;
    const int count = GetFileCount();
    CSize size;
    m_nLastPageTopLeft = -1;
    m_nLineStep = m_nPageSize = 0;
    m_nScrollBarPos = 0;
    // Everything fits, so no bar is needed. An empty list still counts as one row.
    if (count <= columns * rows) {
        rows = count > 0 ? CeilDiv(count, columns) : 1;
        size = CSize(2 * m + columns * cell.cx + (columns - 1) * gx, 2 * m + rows * cell.cy + (rows - 1) * gy);
    } else if (m_bVScrollLayout) {
        // The flag must be set before the area is taken again: the bar narrows the client area,
        // and fewer columns may fit.
        m_bVScroll = TRUE;
        a = area();
        columns = fit(a.Width(), cell.cx, gx, m_nMaxColumns);
        if (columns < 1)
            columns = 1;
        const int total = CeilDiv(count, columns);
        const int height = 2 * m + total * cell.cy + (total - 1) * gy;
        // Bar units per pixel. With 100 items in 4 columns, cells 140 high, gaps of 2 and a margin
        // of 2, there are 25 rows and 3552 pixels, so the scale is about 8.45 and one line of 142
        // pixels is 1199 units.
        m_dScrollScale = double(kScrollRange) / height;
        const int line = cell.cy + gy;
        m_nLineStep = int(m_dScrollScale * line);
        // In a very long list a line can come to less than one unit. Without this minimum the line
        // and page commands would not move.
        if (m_nLineStep < 1)
            m_nLineStep = 1;
        const int visible = a.Height() / line;
        m_nPageSize = m_nLineStep * visible;
        // Index of the first item when the last page is shown. With 25 rows of 4 and 4 rows
        // visible it is (25 - 4) * 4 = 84.
        m_nLastPageTopLeft = (total - visible) * columns;
        if (m_nLastPageTopLeft < 0)
            m_nLastPageTopLeft = 0;
        rows = total;
        size = CSize(2 * m + columns * cell.cx + (columns - 1) * gx, height);
    } else if (m_bHScrollLayout) {
        // The same sums with the axes swapped. Items now run down each column, so an index is
        // divided by the row count to find its column. This branch is reached only when vertical
        // scrolling is off in the layout.
        m_bHScroll = TRUE;
        a = area();
        rows = fit(a.Height(), cell.cy, gy, m_nMaxRows);
        if (rows < 1)
            rows = 1;
        const int total = CeilDiv(count, rows);
        const int width = 2 * m + total * cell.cx + (total - 1) * gx;
        m_dScrollScale = double(kScrollRange) / width;
        const int line = cell.cx + gx;
        m_nLineStep = int(m_dScrollScale * line);
        if (m_nLineStep < 1)
            m_nLineStep = 1;
        const int visible = a.Width() / line;
        m_nPageSize = m_nLineStep * visible;
        m_nLastPageTopLeft = (total - visible) * rows;
        if (m_nLastPageTopLeft < 0)
            m_nLastPageTopLeft = 0;
        columns = total;
        size = CSize(width, 2 * m + rows * cell.cy + (rows - 1) * gy);
    } else {
        // Neither direction scrolls: the visible columns and one row.
        rows = 1;
        size = CSize(2 * m + columns * cell.cx + (columns - 1) * gx, 2 * m + cell.cy);
    }
    const BOOL shown = ApplyScrollbarVisibility();
    if ((m_bVScroll || m_bHScroll) && m_hWnd != nullptr) {
        SCROLLINFO info = {};
        info.cbSize = sizeof info;
        info.fMask = SIF_ALL;
        info.nMin = 0;
        info.nMax = kScrollRange;
        info.nPage = static_cast<UINT>(m_nPageSize);
        info.nPos = 0;
        // A bar just shown is drawn with the frame it changed, at the
        // next paint (asked for here, not left to the frame change): drawn
        // here too, it would be drawn twice.
        SetScrollInfo(m_bVScroll ? SB_VERT : SB_HORZ, &info, !shown);
        if (shown) {
            ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
            ::PostMessageA(m_hWnd, kDrawFrameMessage, 0, 0);
        }
    }
    // Scroll divides by these counts, so they are never left below 1.
    m_nColumns = columns < 1 ? 1 : columns;
    m_nRows = rows < 1 ? 1 : rows;
    m_nScrollPosX = m_nScrollPosY = 0;
    m_sizeVirtual = size;
    return size;
}

// Moves to a position in bar units, not pixels, limited to what leaves a full page. Returns 1 if
// the bar position changed, even when the pixels did not, and 0 otherwise.
int CBCT_ThumbnailWnd::Scroll(int pos)
{
    using namespace cbct_thumb_layout;
    if (!m_bVScroll && !m_bHScroll)
        return 0;
    const int top = kScrollRange - m_nPageSize;
    if (pos > top)
        pos = top;
    if (pos < 0)
        pos = 0;
    if (pos == m_nScrollBarPos)
        return 0;
    m_nScrollBarPos = pos;
    if (m_hWnd != nullptr)
        SetScrollPos(m_bVScroll ? SB_VERT : SB_HORZ, pos, TRUE);
    const CSize cell = GetCellSize();
    const int offset = int(pos / m_dScrollScale);
    int first = 0, last = 0;
    if (m_bVScroll) {
        const int old = m_nScrollPosY;
        // The raw pixel offset is stored only so that GetVisibleRange can find the first item at
        // that point. The offset is then snapped to the start of that item's row: item 8 in 4
        // columns, with cells 140 high and gaps of 2, gives 2 * 142 = 284.
        m_nScrollPosY = offset;
        GetVisibleRange(&first, &last);
        m_nScrollPosY = first >= 0 ? (first / m_nColumns) * (cell.cy + m_nGapY) : 0;
        if (m_nScrollPosY != old && m_hWnd != nullptr) {
            // The selection band is taken off before the pixels move. ScrollWindow would otherwise
            // carry its outline along, away from the place m_rcBand records.
            if (!m_rcBand.IsRectEmpty()) {
                DrawFocusRect(nullptr, m_rcBand);
                m_rcBand.SetRectEmpty();
            }
            ScrollWindow(0, old - m_nScrollPosY);
            UpdateWindow();
            GdiFlush();
            LowerInvisiblePriority();
        }
    } else {
        const int old = m_nScrollPosX;
        m_nScrollPosX = offset;
        GetVisibleRange(&first, &last);
        m_nScrollPosX = first >= 0 ? (first / m_nRows) * (cell.cx + m_nGapX) : 0;
        if (m_nScrollPosX != old && m_hWnd != nullptr) {
            if (!m_rcBand.IsRectEmpty()) {
                DrawFocusRect(nullptr, m_rcBand);
                m_rcBand.SetRectEmpty();
            }
            ScrollWindow(old - m_nScrollPosX, 0);
            UpdateWindow();
            GdiFlush();
            LowerInvisiblePriority();
        }
    }
    UpdateVisibleRange();
    return 1;
}

void CBCT_ThumbnailWnd::UpdateCurrentItem()
{
    if (m_nCurrentItem >= 0 && m_hWnd != nullptr)
        InvalidateRect(GetUpdate4SelChangeRect(m_nCurrentItem), TRUE);
}

// Turns a scroll command into a bar position and then brings the current item along if it has left
// the view. The target may lie outside the range, since Scroll limits it; that is why TO_END can
// simply pass the full range.
void CBCT_ThumbnailWnd::ScrollThumbnail(int type)
{
    using namespace cbct_thumb_layout;
    if (!m_bVScroll && !m_bHScroll)
        return;
    int target = m_nScrollBarPos;
    switch (type) {
    case LINE_BACK:
        target -= m_nLineStep;
        break;
    case LINE_ON:
        target += m_nLineStep;
        break;
    case PAGE_BACK:
        target -= m_nPageSize;
        break;
    case PAGE_ON:
        target += m_nPageSize;
        break;
    case TO_START:
        target = 0;
        break;
    case TO_END:
        target = kScrollRange;
        break;
    default:
        return;
    }
    if (target == m_nScrollBarPos)
        return;
    Scroll(target);
    const int top = m_nTopIndex, last = m_nBottomIndex;
    if (top < 0 || (m_nCurrentItem >= top && m_nCurrentItem <= last))
        return;
    const int n = m_bVScroll ? m_nColumns : m_nRows;
    if (n < 1)
        return;
    // A current item that left the view keeps its column (row) in the
    // nearest visible row (column). -1 counts as the item before the first.
    const int lane = ((m_nCurrentItem % n) + n) % n;
    // A remainder of a negative number is negative in C++, hence the added n above. With 4
    // columns, -1 gives lane 3, so the current item becomes top + 3.
    if (m_nCurrentItem < top) {
        m_nCurrentItem = top + lane;
    } else {
        // Aims at the last visible row and steps back one row if that place holds no item in view.
        // With top 8, last 21, 4 columns and lane 3 it gives 8 + 3 + 12 = 23, past 21, so 19 is
        // taken.
        int moved = top + lane + n * ((last - top) / n);
        if (moved > last)
            moved -= n;
        m_nCurrentItem = moved;
    }
    UpdateCurrentItem();
}

void CBCT_ThumbnailWnd::CheckSize()
{
    using namespace cbct_thumb_layout;
    if (g_checkingSize)
        return;
    ++g_checkingSize;
    // Saved because the layout below resets it. The value is in bar units, so after a change of
    // columns or cell size the view returns to about the same fraction of the list, and Scroll
    // limits it to the new range.
    const int keep = m_nScrollBarPos;
    CalcVirtualDisplayArea();
    UpdateVisibleRange();
    if (keep > 0)
        Scroll(keep);
    if (m_hWnd != nullptr)
        Invalidate(FALSE);
    --g_checkingSize;
}

void CBCT_ThumbnailWnd::OnScrollCode(UINT code, int bar)
{
    switch (code) {
    case SB_LINEUP:
        ScrollThumbnail(LINE_BACK);
        break;
    case SB_LINEDOWN:
        ScrollThumbnail(LINE_ON);
        break;
    case SB_PAGEUP:
        ScrollThumbnail(PAGE_BACK);
        break;
    case SB_PAGEDOWN:
        ScrollThumbnail(PAGE_ON);
        break;
    case SB_TOP:
        ScrollThumbnail(TO_START);
        break;
    case SB_BOTTOM:
        ScrollThumbnail(TO_END);
        break;
    case SB_THUMBTRACK:
    // The position comes from the bar itself, as the one in the scroll message is not passed on to
    // this method.
    case SB_THUMBPOSITION: {
        SCROLLINFO info = {};
        info.cbSize = sizeof info;
        info.fMask = SIF_TRACKPOS;
        if (::GetScrollInfo(m_hWnd, bar, &info))
            Scroll(info.nTrackPos);
        break;
    }
    default:
        break;
    }
}

void CBCT_ThumbnailWnd::OnVScroll(UINT code, UINT, CScrollBar*)
{
    if (m_bVScroll)
        OnScrollCode(code, SB_VERT);
}

void CBCT_ThumbnailWnd::OnHScroll(UINT code, UINT, CScrollBar*)
{
    // Vertical scrolling takes precedence, as in Scroll, which moves along the vertical axis
    // whenever m_bVScroll is set. A horizontal message must not drive it then.
    if (m_bHScroll && !m_bVScroll)
        OnScrollCode(code, SB_HORZ);
}

void CBCT_ThumbnailWnd::OnSize(UINT, int, int)
{
    CheckSize();
}
