// The display pane's commands: the information text and its menu, the
// class and collection marks, rotation, the image windows' messages with
// their context menus, and the notifications of the pane's grid.
#include "CAppDisplay1View.h"

#include "BrowseRes.h"
#include "CBCT_ApplicationApp.h"
#include "CBCT_ApplicationView.h"
#include "CBCT_Calc.h"
#include "CBCT_View.h"
#include "CDlgAppCol.h"
#include "CDlgAppFullscreen.h"

#include <algorithm>

namespace {
namespace capp_display1_view_cmds {

// These ids come back through OnCmdMsg from the popup menus built below. The information kinds
// 50000 and 50026 to 50028 of the header go through the same switch, so a new id must not equal
// one of them.
enum : UINT {
    kCmdPrev = 50035,
    kCmdNext = 50036,
    kCmdClassR = 50038,
    kCmdClassY = 50039,
    kCmdClassB = 50040,
    kCmdClassNone = 50078,
    kCmdColA = 50041,
    kCmdColB = 50042,
    kCmdRotate90 = 50043,
    kCmdRotate270 = 50044,
    kCmdRotate180 = 50080,
    kCmdZoomIn = 50045,
    kCmdZoomOut = 50046,
    kCmdReal = 50047,
    kCmdFit = 50048,
    kCmdClear = 50049,
    kCmdFullscreen = 50072,
};

CString Text(UINT number)
{
    return CBCT_ApplicationApp::LoadStringData(number);
}

// AppendMenu keeps its own copy of the string, so the temporary returned by Text may end with the
// statement.
void AppendText(HMENU menu, UINT flags, UINT_PTR id, UINT text)
{
    ::AppendMenuA(menu, flags, id, Text(text));
}

}  // namespace capp_display1_view_cmds
}  // namespace

// ---- information texts

CString CAppDisplay1View::CalcThumbData(int kind)
{
    using namespace capp_display1_view_cmds;
    UINT label = 0;
    CString value;
    switch (kind) {
    case kInfoName: {
        label = 10092;
        // Only the part after the last backslash is shown: "C:\pics\a.jpg" gives "a.jpg". A path
        // without a backslash is shown whole, and an empty one gives an empty value.
        const CString& path = m_FileData.GetPath();
        const int slash = path.ReverseFind('\\');
        value = slash >= 0 ? path.Mid(slash + 1) : path;
        break;
    }
    case kInfoDate:
        label = 10113;
        value = m_FileData.GetExifInfo(23);
        break;
    case kInfoPosition:
        label = 10244;
        // Both numbers are the ones DisplayThumbData stored last, nothing is asked of the grid
        // here. A caller that wants fresh numbers has to go through DisplayThumbData.
        value.Format("%d / %d", m_nPictPos, m_nPictCount);
        break;
    case kInfoZoom:
        label = 10389;
        // Adding 0.5 before the cast rounds to the nearest percent: a zoom of 0.666 makes 66.6 +
        // 0.5 = 67.1 and shows 67%. Without a main pane the text is 100%.
        value.Format("%d%%", static_cast<int>((m_pMainWnd != nullptr ? m_pMainWnd->GetDispZoom() : 1.0) * 100 + 0.5));
        break;
    default:
        return CString();
    }
    CString head;
    const CString format = Text(35000);
    // The loaded text serves as a format only if it holds a %s with no further percent sign behind
    // it, because a later specifier would read an argument that is not passed. Otherwise the plain
    // label is used.
    if (format.Find("%s") >= 0 && format.Find('%', format.Find("%s") + 2) < 0)
        head.Format(format, static_cast<const char*>(Text(label)));
    else
        head = Text(label);
    CString text;
    text.Format("%s %s", static_cast<const char*>(head), static_cast<const char*>(value));
    return text;
}

// Brings the buttons and the information text in line with the pane's record. A null record means
// the present one is kept and only its display is refreshed, which the grid notifications use when
// just the count or position may have moved.
void CAppDisplay1View::DisplayThumbData(CBCT_FileData* record)
{
    // Callers may pass the pane's own record, which then needs no copy onto itself.
    if (record != nullptr && record != &m_FileData)
        m_FileData = *record;
    const CBCT_FileData& marks = m_FileData;
    const int cls = marks.m_nColorClass;
    struct Mark {
        CBCT_ClassButton* button;
        int value;
    };
    const Mark classes[3] = {{&m_chkClassR, 2}, {&m_chkClassY, 4}, {&m_chkClassB, 8}};
    for (const Mark& m : classes)
        if (m.button->GetSafeHwnd() != nullptr) {
            // The class is one value and not a set of bits, so at most one button is checked. With
            // 128, no class, none of the three matches and all are cleared.
            m.button->SetBCTCheck(cls == m.value);
            m.button->Invalidate();
        }
    if (m_chkColA.GetSafeHwnd() != nullptr) {
        // The collections are bits and independent of each other: 1 is A, 2 is B, and 3 checks
        // both buttons.
        m_chkColA.SetCheck((marks.m_nCollection & 1) != 0);
        m_chkColA.Invalidate();
    }
    if (m_chkColB.GetSafeHwnd() != nullptr) {
        m_chkColB.SetCheck((marks.m_nCollection & 2) != 0);
        m_chkColB.Invalidate();
    }
    // Count and position from the grid the picture came from.
    CAppImagePaneHost* host = AppViewHost();
    CBCT_ThumbnailWnd* grid = host != nullptr ? host->GetMainGrid() : nullptr;
    // This has to come before the information text is set further down, since CalcThumbData reads
    // these two members.
    if (grid != nullptr && grid->GetSafeHwnd() != nullptr) {
        CStringArray files;
        grid->GetSelectedFiles(&files);
        m_nPictCount = grid->GetFileCount();
        // The grid counts items from 0 and the text from 1, so item 4 of 20 reads "5 / 20".
        m_nPictPos = grid->GetCurrentItem() + 1;
    }
    if (m_cmbInfo.GetSafeHwnd() != nullptr)
        m_cmbInfo.SetWindowText(CalcThumbData(m_nInfoKind));
    // The controls are enabled or disabled only while the large picture is shown. In other states
    // they keep what they had.
    if (m_pApp != nullptr && (m_pApp->GetBrowseStatus() & 2)) {
        const bool has = !m_FileData.GetPath().IsEmpty();
        CWnd* buttons[4] = {&m_chkClassR, &m_chkClassY, &m_chkClassB, &m_btnRotate};
        for (CWnd* b : buttons)
            if (b->GetSafeHwnd() != nullptr)
                b->EnableWindow(has);
        // A picture opened from a collection cannot be moved in or out of that same collection
        // here: 0x100 locks A and 0x200 locks B. CollectionClicked tests the same bits.
        const int status = m_pApp->GetBrowseStatus();
        if (m_chkColA.GetSafeHwnd() != nullptr)
            m_chkColA.EnableWindow(has && !(status & 0x100));
        if (m_chkColB.GetSafeHwnd() != nullptr)
            m_chkColB.EnableWindow(has && !(status & 0x200));
    }
}

// Hands the changed record to the host first and then to the pane's own grid, with the path
// telling which picture is meant. Callers must have updated m_FileData before, as nothing else is
// passed on.
void CAppDisplay1View::ChangeThumbData()
{
    if (CAppImagePaneHost* host = AppViewHost())
        host->ChangeThumbData(m_FileData.GetPath(), &m_FileData);
    if (m_ThumbWnd.GetSafeHwnd() != nullptr && !m_FileData.GetPath().IsEmpty())
        m_ThumbWnd.SetBCTFileData(m_FileData.GetPath(), &m_FileData, 1);
}

// ---- classes and collections

BOOL CAppDisplay1View::MainGridReadOnly()
{
    CAppImagePaneHost* host = AppViewHost();
    CBCT_ThumbnailWnd* grid = host != nullptr ? host->GetMainGrid() : nullptr;
    // Without a host or a main grid the answer is no, so class changes are then let through.
    return grid != nullptr && grid->IsReadOnly();
}

void CAppDisplay1View::ShowClassMessage()
{
    using namespace capp_display1_view_cmds;
    CBCT_Calc::BCT_MessageBox(this, Text(40032), MB_ICONEXCLAMATION);
}

// Makes the three class buttons exclude each other and takes the new class from the state the
// clicked button has now. With class 4 set, a click on the button for 2 clears the one for 4 and
// stores 2; a second click on it stores 128.
void CAppDisplay1View::ClassClicked(int classNumber, CBCT_ClassButton* button)
{
    // The button has toggled its own check already.
    if (MainGridReadOnly()) {
        // The toggle is undone before the message appears, so the button shows the record's class
        // again, which has not changed.
        button->SetBCTCheck(!button->GetBCTCheck());
        ShowClassMessage();
        return;
    }
    CBCT_ClassButton* all[3] = {&m_chkClassR, &m_chkClassY, &m_chkClassB};
    for (CBCT_ClassButton* other : all)
        if (other != button && other->GetSafeHwnd() != nullptr)
            other->SetBCTCheck(FALSE);
    // An unchecked button means no class, and that is stored as 128, not as 0.
    m_FileData.m_nColorClass = button->GetBCTCheck() ? classNumber : 128;
    ChangeThumbData();
}

void CAppDisplay1View::OnChkClassR()
{
    ClassClicked(2, &m_chkClassR);
}

void CAppDisplay1View::OnChkClassY()
{
    ClassClicked(4, &m_chkClassY);
}

void CAppDisplay1View::OnChkClassB()
{
    ClassClicked(8, &m_chkClassB);
}

// Sets a class outright, where ClassClicked follows a toggle: choosing the class that is already
// set from the menu keeps it. The read-only test comes first, so its message appears before the
// number is even looked at.
void CAppDisplay1View::SetClassState(int classNumber, int write)
{
    if (MainGridReadOnly()) {
        ShowClassMessage();
        return;
    }
    // Other numbers are dropped before anything changes, which keeps the record to the four values
    // the buttons and the class menu know.
    if (classNumber != 2 && classNumber != 4 && classNumber != 8 && classNumber != 128)
        return;
    m_chkClassR.SetBCTCheck(classNumber == 2);
    m_chkClassY.SetBCTCheck(classNumber == 4);
    m_chkClassB.SetBCTCheck(classNumber == 8);
    m_FileData.m_nColorClass = classNumber;
    ChangeThumbData();
    if (write) {
        CAppImagePaneHost* host = AppViewHost();
        CBCT_ThumbnailWnd* grid = host != nullptr ? host->GetMainGrid() : nullptr;
        if (grid != nullptr && !m_FileData.GetPath().IsEmpty())
            grid->SetBCTFileData(m_FileData.GetPath(), &m_FileData, 1);
    }
}

// Toggles membership in a collection, 0 for A and 1 for B. SetCollection counts differently, there
// 1 is A.
void CAppDisplay1View::CollectionClicked(int which)
{
    const int status = m_pApp != nullptr ? m_pApp->GetBrowseStatus() : 0;
    if ((which == 0 && (status & 0x100)) || (which == 1 && (status & 0x200)))
        return;  // the picture came from this collection's own grid
    CBCT_MouseOverButton& button = which == 0 ? m_chkColA : m_chkColB;
    const int bit = which == 0 ? 1 : 2;
    // The record decides the old state, not the button, whose own check may already have been
    // changed by the click. The button is then set to match.
    const BOOL wasChecked = (m_FileData.m_nCollection & bit) != 0;
    button.SetCheck(!wasChecked);
    if (wasChecked)
        m_FileData.m_nCollection &= ~bit;
    else
        m_FileData.m_nCollection |= bit;
    // The collection itself takes in or drops the picture here. ChangeThumbData below then spreads
    // the new marks to the grids.
    if (CAppImagePaneHost* host = AppViewHost())
        host->SetInCollection(which, m_FileData.GetPath(), !wasChecked);
    ChangeThumbData();
}

void CAppDisplay1View::OnChkA()
{
    CollectionClicked(0);
}

void CAppDisplay1View::OnChkB()
{
    CollectionClicked(1);
}

// Only adds and never removes. The argument is 1 for A and anything else for B, and is turned into
// the host's index 0 or 1.
void CAppDisplay1View::SetCollection(int which)
{
    const int index = which == 1 ? 0 : 1;
    const int bit = index == 0 ? 1 : 2;
    CBCT_MouseOverButton& button = index == 0 ? m_chkColA : m_chkColB;
    // Either sign of membership is enough to stop, so the host is not asked to add the same
    // picture twice.
    if (button.GetCheck() || (m_FileData.m_nCollection & bit))
        return;
    if (CAppImagePaneHost* host = AppViewHost())
        host->SetInCollection(index, m_FileData.GetPath(), TRUE);
    m_FileData.m_nCollection |= bit;
    button.SetCheck(TRUE);
}

void CAppDisplay1View::OnBtnRotate()
{
    const CString path = m_FileData.GetPath();
    // An empty path, a file that no longer exists and a folder are all turned away before the
    // rotation.
    const DWORD a = path.IsEmpty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesA(path);
    if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY))
        return;
    // The high bit tells that the key is down at this moment. The low bit has another meaning and
    // is masked off.
    const bool shift = (::GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0;
    const int direction = m_pApp != nullptr ? m_pApp->GetOptionData().m_nRotateDirection : 1;
    // Shift reverses the direction set in the options. A nonzero option gives 270 and with Shift
    // 90; zero gives 90 and with Shift 270. Without an application object the option counts as 1.
    const int angle = direction ? (shift ? 90 : 270) : (shift ? 270 : 90);
    CStringArray files;
    files.Add(path);
    CArray<int, int> results;
    CBCT_Calc::RotateFile(&files, angle, &results, this);
    HCURSOR old = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
    // The main pane is read again only after RotateFile has returned, as it would otherwise show
    // the file from before the turn.
    if (CAppImagePaneHost* host = AppViewHost())
        host->ReloadImage(4);
    // An empty result array has no first element to point at, so null is passed instead.
    if (m_ThumbWnd.GetSafeHwnd() != nullptr)
        m_ThumbWnd.UpdateThumbnails(&files, results.GetSize() > 0 ? &results[0] : nullptr);
    ::SetCursor(old);
}

// ---- commands

BOOL CAppDisplay1View::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo)
{
    using namespace capp_display1_view_cmds;
    // Menu commands and button clicks carry code 0. Other codes, such as the framework's requests
    // to update a control's state, use the same ids and would carry out the command if they got
    // into the switch.
    if (code != 0)
        return CFormView::OnCmdMsg(id, code, extra, handlerInfo);
    CAppImagePaneHost* host = AppViewHost();
    // The zoom commands act on the pane whose context menu was opened last. While m_nMenuPane is
    // -1 there is no such pane and they do nothing.
    CAppImageWnd* pane = m_nMenuPane == 4   ? m_pMainWnd
                         : m_nMenuPane == 6 ? &m_SmallWnd1
                         : m_nMenuPane == 7 ? &m_SmallWnd2
                                            : nullptr;
    switch (id) {
    case kInfoPosition:
    case kInfoName:
    case kInfoDate:
    case kInfoZoom:
        // The information kinds are the command ids themselves, so the id is stored without
        // translation. TRUE ends the routing here, while the cases that leave by break are also
        // passed on to the base class.
        m_nInfoKind = static_cast<int>(id);
        if (m_cmbInfo.GetSafeHwnd() != nullptr)
            m_cmbInfo.SetWindowText(CalcThumbData(m_nInfoKind));
        return TRUE;
    case kCmdPrev:
        if (host != nullptr)
            host->SelectPrevPicture();
        break;
    case kCmdNext:
        if (host != nullptr)
            host->SelectNextPicture(1);
        break;
    case kCmdClassR:
        SetClassState(2, 1);
        break;
    case kCmdClassY:
        SetClassState(4, 1);
        break;
    case kCmdClassB:
        SetClassState(8, 1);
        break;
    case kCmdClassNone:
        SetClassState(128, 1);
        break;
    case kCmdColA:
    case kCmdColB: {
        const int which = id == kCmdColA ? 0 : 1;
        // For the main pane the click of the collection button is posted, so the menu takes the
        // same way as the button and toggles. A small pane has no such button; its picture is only
        // ever added, with the last argument TRUE.
        if (m_nMenuPane == 4) {
            ::PostMessageA(m_hWnd, WM_COMMAND, MAKEWPARAM(which == 0 ? IDC_DISP_COL_A : IDC_DISP_COL_B, BN_CLICKED),
                           reinterpret_cast<LPARAM>((which == 0 ? m_chkColA : m_chkColB).GetSafeHwnd()));
        } else if ((m_nMenuPane == 6 || m_nMenuPane == 7) && host != nullptr) {
            // Panes 6 and 7 are the host's images 0 and 1.
            const CString path = host->GetPanePath(m_nMenuPane - 6);
            if (!path.IsEmpty())
                host->SetInCollection(which, path, TRUE);
        }
        break;
    }
    case kCmdRotate90:
    case kCmdRotate270:
    case kCmdRotate180: {
        const CString path = m_FileData.GetPath();
        // The record may outlive its file, so the file is looked up again before it is rotated.
        if (!path.IsEmpty() && ::GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) {
            CStringArray files;
            files.Add(path);
            CArray<int, int> results;
            const int angle = id == kCmdRotate90 ? 90 : id == kCmdRotate270 ? 270 : 180;
            CBCT_Calc::RotateFile(&files, angle, &results, this);
            if (host != nullptr)
                host->ReloadImage(4);
            // The file's thumbnail is made again where it is listed, the
            // selection kept.
            const int* swaps = angle != 180 && results.GetSize() == 1 ? results.GetData() : nullptr;
            CBCT_ThumbnailWnd* grid = host != nullptr ? host->GetMainGrid() : nullptr;
            if (grid != nullptr && grid->GetSafeHwnd() != nullptr)
                grid->UpdateThumbnails(&files, swaps);
            // The host's main grid may be this pane's own grid. The comparison keeps the thumbnail
            // from being made twice.
            if (grid != &m_ThumbWnd && m_ThumbWnd.GetSafeHwnd() != nullptr)
                m_ThumbWnd.UpdateThumbnails(&files, swaps);
        }
        break;
    }
    case kCmdZoomIn:
    case kCmdZoomOut:
        if (pane != nullptr) {
            if (id == kCmdZoomIn)
                pane->ZoomInPicture(CPoint(-1, -1));
            else
                pane->ZoomOutPicture(CPoint(-1, -1));
        }
        return TRUE;
    case kCmdReal:
    case kCmdFit:
        if (pane != nullptr)
            pane->ZoomPicture(id == kCmdReal ? 14 : -1, CPoint(-1, -1), 1);
        return TRUE;
    case kCmdClear:
        // The host gets the pane number as it is here, 6 or 7 for the small panes. ShowFullscreen
        // below wants the image index instead.
        if (host != nullptr && m_nMenuPane >= 0)
            host->ClearImage(m_nMenuPane, 1);
        break;
    case kCmdFullscreen:
        // The main pane stays 4, while 6 becomes 0 and 7 becomes 1.
        if (host != nullptr && m_nMenuPane >= 0)
            host->ShowFullscreen(m_nMenuPane == 4 ? 4 : m_nMenuPane - 6);
        break;
    default:
        break;
    }
    return CFormView::OnCmdMsg(id, code, extra, handlerInfo);
}

// The combo box reports the drop before its list is open, so there is nothing to close yet. The
// posted message arrives afterwards, and its handler closes the list and puts the menu in its
// place.
void CAppDisplay1View::OnDropDownInfo()
{
    ::PostMessageA(m_hWnd, WM_BCT_POPUPTHUMBDATA, 0, 0);
}

LRESULT CAppDisplay1View::OnPopupThumbData(WPARAM, LPARAM)
{
    using namespace capp_display1_view_cmds;
    // The menu is built anew each time so that the check mark follows the current kind. The
    // previous one has to go first, or its handle would be lost.
    if (m_hInfoMenu != nullptr)
        ::DestroyMenu(m_hInfoMenu);
    m_hInfoMenu = ::CreatePopupMenu();
    // Kinds and labels belong together by position. The label numbers are the same as in
    // CalcThumbData, and a new kind has to be added in both places.
    const int kinds[4] = {kInfoName, kInfoDate, kInfoPosition, kInfoZoom};
    const UINT labels[4] = {10092, 10113, 10244, 10389};
    for (int i = 0; i < 4; ++i)
        AppendText(m_hInfoMenu, MF_STRING | (m_nInfoKind == kinds[i] ? MF_CHECKED : 0), kinds[i], labels[i]);
    if (m_cmbInfo.GetSafeHwnd() != nullptr) {
        m_cmbInfo.SendMessage(CB_SHOWDROPDOWN, FALSE);
        CRect r;
        m_cmbInfo.GetWindowRect(&r);
        ::TrackPopupMenu(m_hInfoMenu, TPM_RIGHTBUTTON, r.right, r.top, 0, m_hWnd, nullptr);
    }
    return 0;
}

// ---- the image windows' messages

LRESULT CAppDisplay1View::OnImageWndLButtonDown(WPARAM pane, LPARAM)
{
    if (m_pApp == nullptr)
        return 0;
    // Pane numbers and view numbers are different things: pane 4 is view 7, while panes 6 and 7
    // together are view 6. The result is 1 only when the click made the main pane current, and 0
    // when it already was.
    if (pane == 4) {
        if (m_pApp->GetBCTCurrentView() != 7) {
            m_pApp->SetBCTCurrentView(7);
            return 1;
        }
        return 0;
    }
    if (pane == 6 || pane == 7) {
        CAppImagePaneHost* host = AppViewHost();
        const int image = host != nullptr ? host->GetCurrentImage() : -1;
        const int twin = static_cast<int>(pane) - 6;
        // Only a change from one small pane to the other needs repainting. A current image other
        // than 0 or 1 is left as it is.
        if (host != nullptr && (image == 0 || image == 1) && image != twin) {
            CAppImageWnd* old = image == 0 ? &m_SmallWnd1 : &m_SmallWnd2;
            CAppImageWnd* now = twin == 0 ? &m_SmallWnd1 : &m_SmallWnd2;
            // The 3 pixels around a small window belong to this view, so both the old and the new
            // surroundings are invalidated. A window of 100 by 80 marks 106 by 86. The rectangles
            // come in screen coordinates and must be converted first.
            CRect r;
            old->GetWindowRect(&r);
            ScreenToClient(&r);
            r.InflateRect(3, 3);
            InvalidateRect(&r);
            host->SetCurrentImage(twin);
            now->GetWindowRect(&r);
            ScreenToClient(&r);
            r.InflateRect(3, 3);
            InvalidateRect(&r);
        }
        if (m_pApp->GetBCTCurrentView() != 6)
            m_pApp->SetBCTCurrentView(6);
    }
    return 0;
}

LRESULT CAppDisplay1View::OnImageWndLButtonDblClick(WPARAM pane, LPARAM)
{
    if (m_pApp == nullptr)
        return 0;
    CAppImagePaneHost* host = AppViewHost();
    if (pane == 4) {
        const int status = m_pApp->GetBrowseStatus();
        // A double click leaves the large picture. From the plain state 2 it returns to the
        // thumbnail list, state 1; from a collection it returns to the status the host gives for
        // that collection, with A going before B if both bits are set.
        if (status == 2)
            m_pApp->SetBrowseStatus(1);
        else if ((status & 2) && (status & 0x100) && host != nullptr)
            m_pApp->SetBrowseStatus(host->GetCollectionStatus(0));
        else if ((status & 2) && (status & 0x200) && host != nullptr)
            m_pApp->SetBrowseStatus(host->GetCollectionStatus(1));
    } else if (host != nullptr && static_cast<int>(pane) >= 0 && pane <= 7) {
        // Panes 6 and 7 become images 0 and 1, lower numbers pass unchanged. An image without a
        // path opens nothing.
        const int twin = pane >= 6 ? static_cast<int>(pane) - 6 : static_cast<int>(pane);
        if (!host->GetPanePath(twin).IsEmpty())
            host->ShowFullscreen(twin);
    }
    return 0;
}

LRESULT CAppDisplay1View::OnShiftDblClickImage(WPARAM pane, LPARAM)
{
    // Pane 4 goes to the full screen here too, whereas its plain double click returns to the list.
    if (CAppImagePaneHost* host = AppViewHost())
        host->ShowFullscreen(pane < 6 ? static_cast<int>(pane) : static_cast<int>(pane) - 6);
    return 0;
}

LRESULT CAppDisplay1View::OnImageWndZoomChange(WPARAM, LPARAM)
{
    // The text is touched only if it is showing the zoom; a name or date would otherwise be
    // overwritten.
    if (m_pApp != nullptr && (m_pApp->GetBrowseStatus() & 2) && m_nInfoKind == kInfoZoom &&
        m_cmbInfo.GetSafeHwnd() != nullptr)
        m_cmbInfo.SetWindowText(CalcThumbData(kInfoZoom));
    return 0;
}

void CAppDisplay1View::DestroyMenus()
{
    if (m_hContextMenu != nullptr)
        ::DestroyMenu(m_hContextMenu);  // with its submenus
    else {
        // Submenus are destroyed by themselves only if there is no context menu, as an attached
        // submenu goes with its parent and must not be destroyed a second time.
        if (m_hClassMenu != nullptr)
            ::DestroyMenu(m_hClassMenu);
        if (m_hRotateMenu != nullptr)
            ::DestroyMenu(m_hRotateMenu);
    }
    m_hContextMenu = m_hClassMenu = m_hRotateMenu = nullptr;
}

LRESULT CAppDisplay1View::OnImageWndRButtonDown(WPARAM paneNumber, LPARAM point)
{
    using namespace capp_display1_view_cmds;
    // The menu is rebuilt for each click, because its checks and grayed items depend on the record
    // and the status of the moment.
    DestroyMenus();
    // Stays -1 until a menu is ready to be shown. After an early return the pane commands
    // therefore do not act on the pane of an earlier menu.
    m_nMenuPane = -1;
    const int pane = static_cast<int>(paneNumber);
    CAppImagePaneHost* host = AppViewHost();
    const int status = m_pApp != nullptr ? m_pApp->GetBrowseStatus() : 0;
    CAppImageWnd* wnd = pane == 4 ? m_pMainWnd : pane == 6 ? &m_SmallWnd1 : pane == 7 ? &m_SmallWnd2 : nullptr;
    if (wnd == nullptr || wnd->GetSafeHwnd() == nullptr)
        return 0;
    if (pane == 4) {
        // The submenus are made first, since their handles are needed when they are attached to
        // the context menu. From then on they belong to it.
        m_hRotateMenu = ::CreatePopupMenu();
        AppendText(m_hRotateMenu, MF_STRING, kCmdRotate90, 19056);
        AppendText(m_hRotateMenu, MF_STRING, kCmdRotate270, 19057);
        AppendText(m_hRotateMenu, MF_STRING, kCmdRotate180, 19058);
        m_hClassMenu = ::CreatePopupMenu();
        const int cls = m_FileData.m_nColorClass;
        AppendText(m_hClassMenu, MF_STRING | (cls == 2 ? MF_CHECKED : 0), kCmdClassR, 19047);
        AppendText(m_hClassMenu, MF_STRING | (cls == 4 ? MF_CHECKED : 0), kCmdClassY, 19048);
        AppendText(m_hClassMenu, MF_STRING | (cls == 8 ? MF_CHECKED : 0), kCmdClassB, 19049);
        AppendText(m_hClassMenu, MF_STRING | (cls == 128 ? MF_CHECKED : 0), kCmdClassNone, 19050);
        m_hContextMenu = ::CreatePopupMenu();
        AppendText(m_hContextMenu, MF_STRING, kCmdZoomIn, 19062);
        AppendText(m_hContextMenu, MF_STRING, kCmdZoomOut, 19063);
        AppendText(m_hContextMenu, MF_STRING, kCmdReal, 19064);
        AppendText(m_hContextMenu, MF_STRING, kCmdFit, 19065);
        ::AppendMenuA(m_hContextMenu, MF_SEPARATOR, 0, nullptr);
        ::AppendMenuA(m_hContextMenu, MF_POPUP, reinterpret_cast<UINT_PTR>(m_hRotateMenu), Text(19055));
        ::AppendMenuA(m_hContextMenu, MF_POPUP, reinterpret_cast<UINT_PTR>(m_hClassMenu), Text(19046));
        // The menu grays the collection the picture came from. The 0x200 bit counts for B only
        // while 0x100 is clear, the same precedence as in the double click.
        AppendText(m_hContextMenu, MF_STRING | ((status & 0x100) ? MF_GRAYED : 0), kCmdColA, 19051);
        AppendText(m_hContextMenu, MF_STRING | ((status & 0x200) && !(status & 0x100) ? MF_GRAYED : 0), kCmdColB,
                   19052);
        ::AppendMenuA(m_hContextMenu, MF_SEPARATOR, 0, nullptr);
        AppendText(m_hContextMenu, MF_STRING, kCmdPrev, 19066);
        AppendText(m_hContextMenu, MF_STRING, kCmdNext, 19067);
        ::AppendMenuA(m_hContextMenu, MF_SEPARATOR, 0, nullptr);
        AppendText(m_hContextMenu, MF_STRING, kCmdFullscreen, 19040);
    } else {
        if (host == nullptr || host->GetPanePath(pane - 6).IsEmpty())
            return 0;  // no menu for a small pane without a file
        m_hContextMenu = ::CreatePopupMenu();
        AppendText(m_hContextMenu, MF_STRING, kCmdZoomIn, 19062);
        AppendText(m_hContextMenu, MF_STRING, kCmdZoomOut, 19063);
        AppendText(m_hContextMenu, MF_STRING, kCmdReal, 19064);
        AppendText(m_hContextMenu, MF_STRING, kCmdFit, 19065);
        ::AppendMenuA(m_hContextMenu, MF_SEPARATOR, 0, nullptr);
        AppendText(m_hContextMenu, MF_STRING, kCmdColA, 19051);
        AppendText(m_hContextMenu, MF_STRING, kCmdColB, 19052);
        ::AppendMenuA(m_hContextMenu, MF_SEPARATOR, 0, nullptr);
        AppendText(m_hContextMenu, MF_STRING, kCmdClear, 19019);
        ::AppendMenuA(m_hContextMenu, MF_SEPARATOR, 0, nullptr);
        AppendText(m_hContextMenu, MF_STRING, kCmdFullscreen, 19040);
    }
    // Must be set before the menu is shown, as OnCmdMsg reads it when the chosen command arrives.
    m_nMenuPane = pane;
    // The words are signed: 0xFFF6 is -10, and without the cast it would become 65526 and put the
    // menu far away. The point is relative to the image window and is converted to the screen
    // below.
    POINT p = {static_cast<short>(LOWORD(point)), static_cast<short>(HIWORD(point))};
    ::ClientToScreen(wnd->GetSafeHwnd(), &p);
    ::TrackPopupMenu(m_hContextMenu, TPM_RIGHTBUTTON, p.x, p.y, 0, m_hWnd, nullptr);
    return 0;
}

// ---- the grid's notifications

void CAppDisplay1View::OnGridSelectionChanged()
{
    // A batch rename selects item after item; none of it is a choice.
    if (m_pApp->IsFileNameChanging())
        return;
    ::SetCursor(::LoadCursorA(nullptr, IDC_ARROW));
    CBCT_ApplicationView* view = dynamic_cast<CBCT_ApplicationView*>(m_pApp->GetAppView());
    // The pointer doubles as a flag: it is null unless the full screen is visible, so the block
    // below also relies on view being valid.
    CDlgAppFullscreen* full = view != nullptr && view->IsFullscreenVisible() ? view->GetFullscreen() : nullptr;
    const int selected = CBCT_ApplicationView::SelectedIndex(&m_ThumbWnd);
    // During automatic play the full screen does not follow the grid's selection.
    if (full != nullptr && !full->IsAutoPlay() && selected >= 0) {
        // The record is a local one; the pane's own record keeps the picture it had.
        CBCT_FileData record;
        if (m_ThumbWnd.GetBCTFileData(&record, selected)) {
            const CString path = record.GetPath();
            view->DisplayImage(5, path, &record);
            view->SetFullscreenPos(selected);
            int count = 0, firstFile = 0;
            CBCT_ApplicationView::GridFileRange(&m_ThumbWnd, &count, &firstFile);
            // The items before firstFile are left out of both numbers. With 12 items, firstFile 2
            // and item 5 selected, files is 10 and the position 5 + 10 - 12 = 3, which is the
            // selected item less firstFile.
            const int files = count - firstFile;
            full->SetPictNum(selected + files - count, files);
        }
    }
    if (m_pApp->GetBCTCurrentView() == 1)
        m_ThumbWnd.DisplayPropertyData();
    // Null because the selection does not replace the pane's record here; the count, the position
    // and the text are brought up to date.
    DisplayThumbData(nullptr);
}

LRESULT CAppDisplay1View::OnRDNotify(WPARAM code, LPARAM data)
{
    // OnGridSelectionChanged uses m_pApp without a test of its own and relies on this one.
    if (m_pApp == nullptr)
        return 0;
    CAppImagePaneHost* host = AppViewHost();
    // The browse view's line of the files shown (their count or size)
    // follows the list: a folder set or refreshed, files the watcher added
    // or removed, a selection.
    CBCT_View* form = dynamic_cast<CBCT_View*>(m_pApp->GetBCTView());
    switch (code) {
    case kOvkNNotifyFolderCount:
        // With a switch pending, the browse window is told by a posted message, so its work starts
        // after the grid has finished this notification.
        if (m_pApp->m_nPendingSwitch != 0)
            if (CWnd* frame = m_pApp->GetBrowseWnd())
                ::PostMessageA(frame->GetSafeHwnd(), WM_BCT_INITIALVIEW, 0, 0);
        if (form != nullptr)
            form->DisplayThumbData();
        break;
    case kOvkNNotifySelection:
        OnGridSelectionChanged();
        if (form != nullptr)
            form->DisplayThumbData();
        break;
    case kOvkNNotifyListChanged:
        DisplayThumbData(nullptr);
        if (form != nullptr)
            form->DisplayThumbData();
        break;
    case kOvkNNotifyRotate: {
        // Unlike the rotate button, which turns the pane's one picture, this turns every file
        // selected in the grid.
        CStringArray files;
        m_ThumbWnd.GetSelectedFiles(&files);
        if (files.GetSize() == 0)
            break;
        const int direction = m_pApp->GetOptionData().m_nRotateDirection;
        // The option reverses the meaning of data: with a nonzero option 1 gives 90 and anything
        // else 270, with zero it is the other way round.
        const int angle = direction ? (data == 1 ? 90 : 270) : (data == 1 ? 270 : 90);
        HCURSOR old = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
        CArray<int, int> results;
        CBCT_Calc::RotateFile(&files, angle, &results, this);
        int* swapped = results.GetSize() > 0 ? &results[0] : nullptr;
        m_ThumbWnd.UpdateThumbnails(&files, swapped);
        // The collections show the same files; a full screen showing one
        // of them reads it again.
        for (int which = 0; which < 2; ++which) {
            CDlgAppColA* collection = CDlgAppColA::GetPaneWindow(which);
            // A collection may have no pane window, or a grid without a window yet, and is then
            // passed over.
            CBCT_ThumbnailWnd* grid = collection != nullptr ? collection->GetThumbWnd() : nullptr;
            if (grid != nullptr && grid->GetSafeHwnd() != nullptr)
                grid->UpdateThumbnails(&files, swapped);
        }
        if (CBCT_ApplicationView* view = dynamic_cast<CBCT_ApplicationView*>(m_pApp->GetAppView()))
            if (view->IsFullscreenVisible() && view->GetFullscreen() != nullptr) {
                const CString shown = view->GetFullscreen()->GetFilePath();
                // File names on Windows do not differ by case, so the comparison ignores it. The
                // full screen shows one file, so the search ends at the first match and the
                // picture is read again just once.
                for (INT_PTR i = 0; i < files.GetSize(); ++i)
                    if (shown.CompareNoCase(files[i]) == 0) {
                        view->ReloadImage(5);
                        break;
                    }
            }
        ::SetCursor(old);
        break;
    }
    case kOvkNNotifyOpenRequest:
        // A request of 1 opens the full screen and 2 switches to the large picture, the state a
        // double click on the main pane leaves again. Other values are ignored.
        if (data == 1) {
            if (host != nullptr)
                host->ShowFullscreen(-1);
        } else if (data == 2) {
            m_pApp->SetBrowseStatus(2);
        }
        break;
    default:
        break;
    }
    return 0;
}
