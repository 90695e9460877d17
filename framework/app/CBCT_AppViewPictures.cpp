// The application view's pictures: showing files in the panes, background
// read results, reloading, clearing, pins, swapping, the current pane, the
// full-screen window, stepping through pictures and the panes' context menu.
#include "CBCT_ApplicationView.h"

#include "CAppDisplay1View.h"
#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"
#include "CBCT_ThumbnailWnd.h"
#include "CDlgAppFullscreen.h"
#include "CDlgBCTProperty.h"
#include "CBrowsePanes.h"
#include "DialogsRes.h"
#include "OvkEImageServer.h"
#include "OvkXTccbHost.h"
#include "OvkYTccb.h"

#include <stdint.h>

#include <memory>
#include <vector>

namespace {
namespace cbct_app_view_pictures {

// These ids tie the menu built in OnImageContextMenu to the cases in OnCmdMsg, so an item and its
// action change together only while both use these names.
const UINT kCmdZoomIn = 50045;
const UINT kCmdZoomOut = 50046;
const UINT kCmdZoomOne = 50047;
const UINT kCmdZoomFit = 50048;
const UINT kCmdAddA = 50041;
const UINT kCmdAddB = 50042;
const UINT kCmdClear = 50049;
const UINT kCmdFullscreen = 50072;

// The largest picture the image host takes as one buffer (4-byte pixels).
const int64_t kMaxPixels = int64_t(1) << 28;
// Both limits are needed. A picture of 20000 by 20000 passes the side limit but has 400 million
// pixels, above the 268,435,456 allowed; one of 100000 by 100 has few pixels but a side that is
// too long.
const int kMaxSide = 65535;

// An empty or null path matches nothing, so an empty pane is not taken for one that shows the
// file. Case is ignored, as in Windows file names.
bool SamePath(const CString& a, const char* b)
{
    return b != nullptr && !a.IsEmpty() && a.CompareNoCase(b) == 0;
}

// Deletes the engine image at whichever return leaves OnReadImageDone. A null image needs no test,
// since delete ignores null.
struct EngineImageOwner {
    OvkEImageServerTccb* image;
    ~EngineImageOwner() { delete image; }
};

// The quick picture enlarged to the file's pixel size by the smaller of the
// two ratios (nearest pixel). The quick picture itself when the size is
// unknown or too large for the image host, or no buffer can be had; it is
// released when a copy was made.
OvkYTccb* EnlargeQuick(OvkZTccb* quick, int width, int height)
{
    OvkYTccb* asIs = static_cast<OvkYTccb*>(quick);
    // A null quick picture comes back as null, which callers treat as a failed read. The product
    // is formed in 64 bits because two sides of 65535 would overflow an int. Only 4-byte pixels
    // fit the uint32_t buffers used below.
    if (quick == nullptr || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
        int64_t(width) * int64_t(height) > kMaxPixels || quick->GetPixelSize() != 4)
        return asIs;
    const OvkZRect source = quick->GetRect();
    const int qw = source.right - source.left;
    const int qh = source.bottom - source.top;
    if (qw <= 0 || qh <= 0)
        return asIs;
    // The smaller ratio wins. For a 6000 by 4000 file and a 750 by 498 quick picture, the ratios
    // are 8 and about 8.03, so 8 is used for both directions.
    double ratio = double(width) / qw;
    if (double(height) / qh < ratio)
        ratio = double(height) / qh;
    if (ratio < 0.0)
        ratio = 0.0;
    if (ratio > 10000.0)
        ratio = 10000.0;
    if (ratio <= 0.0)
        return asIs;
    OvkYTccbSection* section = OvkXTccbHost::GetDefaultSection();
    if (section == nullptr)
        return asIs;
    // The whole quick picture is read into one buffer, while the output holds a single row that is
    // reused. The enlarged picture is therefore not held a second time in memory.
    std::vector<uint32_t> in;
    std::vector<uint32_t> out;
    try {
        in.resize(size_t(qw) * size_t(qh));
        out.resize(size_t(width));
    } catch (...) {
        return asIs;
    }
    // The source rectangle is mapped to a buffer that starts at 0, 0, so the index arithmetic
    // below holds even when the picture's own rectangle starts elsewhere.
    if (quick->ReadRect(source, OvkZRect(0, 0, qw, qh), in.data(), OvkZArraySize(qw, qh)) != kOvkOk)
        return asIs;
    const uint8_t fill[4] = {0, 0, 0, 255};
    OvkYTccb* big = section->CreateTccb(4, fill, 4);
    if (big == nullptr)
        return asIs;
    for (int y = 0; y < height; ++y) {
        int sy = int(y / ratio);
        // With the smaller ratio the other direction can run past the source. In the 6000 by 4000
        // example, y = 3984 gives row 498 of a picture whose last row is 497, so rows 3984 to 3999
        // repeat row 497.
        if (sy >= qh)
            sy = qh - 1;
        for (int x = 0; x < width; ++x) {
            int sx = int(x / ratio);
            if (sx >= qw)
                sx = qw - 1;
            out[size_t(x)] = in[size_t(sy) * qw + sx];
        }
        if (big->WriteRect(OvkZRect(0, y, width, y + 1), OvkZRect(0, 0, width, 1), out.data(),
                           OvkZArraySize(width, 1)) != kOvkOk) {
            // The quick picture is still intact here, so a failed write costs only the enlarged
            // copy and the caller still gets something to show.
            CBCT_Calc::DeleteTccb(big);
            return asIs;
        }
    }
    // Released only after all rows are written, because the earlier exits return this same
    // picture. From here on the caller owns the enlarged one instead.
    CBCT_Calc::DeleteTccb(quick);
    return big;
}

// A copy of an engine image's picture as 4-byte pixels at (0, 0).
OvkYTccb* CopyEnginePicture(OvkEImageServerTccb* image)
{
    // The caller keeps the result after the engine image has been deleted, which is why a copy is
    // made rather than handing out the engine's own picture. Null means there was nothing to copy.
    OvkZTccb* picture = image != nullptr ? image->GetPicture() : nullptr;
    if (picture == nullptr)
        return nullptr;
    if (picture->GetPixelSize() == 8)
        return CBCT_Calc::ConvertTccb(static_cast<OvkYTccb*>(picture));
    return static_cast<OvkYTccb*>(CBCT_Calc::CopyTccb(picture));
}

}  // namespace cbct_app_view_pictures
}  // namespace

// ---------------------------------------------------------------------------
// Showing a file

OvkYTccb* CBCT_ApplicationView::ReadForPane(int, const CString& path, CBCT_FileData* record, int fileType,
                                            bool* quick)
{
    // Counted before the read, so failed attempts count too. A quick read that falls through to
    // the full one counts once.
    ++m_nReadCount;
    *quick = false;
    // Either bit selects the raw reader. All other types are read complete at once, and the quick
    // flag stays false, so no background read follows.
    const bool raw = (fileType & (0x40 | 0x200)) != 0;
    if (!raw)
        return CBCT_Calc::ReadImageFile(path, 0, 0, -1, -1);
    // Type 0x200 and records with m_nRedevelop set skip the quick picture and wait for the full
    // read.
    const bool noQuick = fileType == 0x200 || (record != nullptr && record->m_nRedevelop != 0);
    if (!noQuick) {
        // When no quick picture can be had, control falls through to the full read below instead
        // of failing.
        OvkZTccb* reduced = CBCT_Calc::ReadRawImage(path, 8, 0, 1, nullptr, nullptr);
        if (reduced != nullptr) {
            *quick = true;
            // ReadExifData runs before the record's width and height are passed on as the target
            // size. Without a record the size is 0 by 0, and EnlargeQuick returns the quick
            // picture unchanged.
            if (record != nullptr)
                (void)record->ReadExifData(1);
            return cbct_app_view_pictures::EnlargeQuick(reduced, record != nullptr ? record->m_nWidth : 0,
                                                        record != nullptr ? record->m_nHeight : 0);
        }
    }
    // The full read runs on the calling thread, so the cursor is changed just for its duration and
    // then put back.
    HCURSOR old = ::SetCursor(::LoadCursorA(nullptr, MAKEINTRESOURCEA(32514)));
    OvkZTccb* full = CBCT_Calc::ReadRawImage(path, 1, 0, 0, nullptr, nullptr);
    ::SetCursor(old);
    return static_cast<OvkYTccb*>(full);
}

// Settles which pane gets the file, reads it through ReadForPane, stores the record and passes the
// picture to ShowInPane. The work is done on a local record, so the pane's own record is
// overwritten only after a successful read.
void CBCT_ApplicationView::DisplayImage(int pane, const char* pathArg, CBCT_FileData* record)
{
    if (pane < 0)
        return;
    // Numbers from 6 upward address the same panes again: 7 becomes pane 1. The other methods that
    // take a pane number fold it in the same way.
    if (pane >= 6)
        pane -= 6;
    if (pane > 5 || pathArg == nullptr || *pathArg == 0)
        return;
    // The text is copied so that the caller's pointer need not stay valid while pane records are
    // overwritten further down.
    const CString path = pathArg;
    CBCT_FileData data;
    if (record != nullptr)
        data.CopyData(record);
    data.SetPath(path);
    // A stored type of 0 counts as unknown and makes CheckFileType look at the file.
    const int fileType = data.m_nFileType != 0 ? data.m_nFileType : CBCT_Calc::CheckFileType(path);
    if (pane < 4) {
        // Among panes 0 to 3 a file is shown once. If it is asked for in pane 0 but already sits
        // in pane 2, pane 2 is refreshed instead, or left alone when its record is equal.
        for (int other = 0; other < 4; ++other)
            if (cbct_app_view_pictures::SamePath(m_PaneData[other].GetPath(), path)) {
                pane = other;
                if (m_PaneData[other].IsEqual(&data))
                    return;
                break;
            }
    } else if (pane == 4 && cbct_app_view_pictures::SamePath(m_PaneData[4].GetPath(), path) &&
               m_PaneData[4].IsEqual(&data)) {
        // Same file and equal record: the picture is not read again, and the display view just
        // gets the record.
        if (CAppDisplay1View* display = Display())
            display->DisplayThumbData(&data);
        return;
    }
    // No record is stored for pane 5 below. Its path lives in the full-screen window, where
    // OnReadImageDone looks for it when a background result arrives.
    if (pane == 5 && IsFullscreenVisible())
        m_pFullscreen->SetFilePath(path);

    bool quick = false;
    OvkYTccb* image = ReadForPane(pane, path, &data, fileType, &quick);
    // A failed read changes nothing: the pane keeps its record and picture.
    if (image == nullptr)
        return;
    // The quick picture is followed by the full one, read in the background.
    const bool background = quick;

    // Strip marks are found by path, so the old file's mark has to go before the record below is
    // overwritten. ShowInPane then sets the mark for the new file.
    if (pane < 4 && m_pStripGrid != nullptr && m_pStripGrid->GetSafeHwnd() != nullptr &&
        !m_PaneData[pane].GetPath().IsEmpty()) {
        m_pStripGrid->SetImageNum(m_PaneData[pane].GetPath(), -1, -1);
        m_pStripGrid->Invalidate(FALSE);
    }
    // The record is stored (and published for the read threads) before the
    // background read for it starts.
    if (pane < 5) {
        m_PaneData[pane].CopyData(&data);
        m_PaneData[pane].SetPath(path);
    }
    Publish(pane);
    if (background && m_pApp != nullptr)
        m_pApp->SetThreadRead(path, this, pane);
    ShowInPane(pane, image);
}

// Takes ownership of the picture, and expects m_PaneData to describe it already for panes 0 to 4.
// In each branch the windows receive the new picture before the old one is released, since they
// may still be drawing from the old one.
void CBCT_ApplicationView::ShowInPane(int pane, OvkYTccb* image)
{
    if (pane < 4) {
        if (m_pStripGrid != nullptr && m_pStripGrid->GetSafeHwnd() != nullptr) {
            m_pStripGrid->SetImageNum(m_PaneData[pane].GetPath(), pane, -1);
            m_pStripGrid->Invalidate(FALSE);
        }
        OvkYTccb* old = m_pPaneImage[pane];
        m_pPaneImage[pane] = image;
        if (m_ImageWnd[pane].GetSafeHwnd() != nullptr)
            m_ImageWnd[pane].LoadTccbImage(image, 1.0);
        if (CAppImageWnd* mirror = Mirror(pane)) {
            if (image != nullptr)
                mirror->LoadTccbImage(image, 1.0);
            else
                mirror->InitDisplay();
        }
        ReleaseTccb(old);
        // m_PropData is the copy that UpdatePropertyData reads for panes 0 to 3, so it has to
        // follow each newly shown file.
        m_PropData[pane].CopyData(&m_PaneData[pane]);
        return;
    }
    if (pane == 4) {
        OvkYTccb* old = m_pPaneImage[4];
        m_pPaneImage[4] = image;
        // Takes over the strip's selection as the stepping position, so next and previous start
        // from the file now in the display pane.
        if (m_pStripGrid != nullptr)
            m_nViewPos = SelectedIndex(m_pStripGrid);
        // A visible full screen follows pane 4. It borrows the pane's picture, so its own one is
        // released once the window has been given the new picture.
        if (IsFullscreenVisible()) {
            m_pFullscreen->SetImageTCCB(static_cast<OvkZTccb*>(image), &m_PaneData[4], m_PaneData[4].GetPath());
            ReleaseTccb(m_pFullImage);
            Publish(5);
        }
        if (CAppDisplay1View* display = Display())
            display->DisplayViewInage(image, &m_PaneData[4]);
        ReleaseTccb(old);
        return;
    }
    // Pane 5.
    if (IsFullscreenVisible()) {
        OvkYTccb* old = m_pFullImage;
        m_pFullImage = image;
        m_pFullscreen->SetImageTCCB(static_cast<OvkZTccb*>(image), m_pFullscreen->GetFileData(), m_pFullscreen->GetFilePath());
        ReleaseTccb(old);
    } else {
        // The full screen may have closed while the file was being read. Nobody else owns the
        // picture then, so it is released here.
        ReleaseTccb(image);
    }
}

// Receives the engine image in wParam and the CBCT_ReadResult in lParam. Both belong to this
// handler and are freed on every return. The picture is replaced only if the pane still shows the
// file that was read, and pane records stay as DisplayImage stored them.
LRESULT CBCT_ApplicationView::OnReadImageDone(WPARAM wParam, LPARAM lParam)
{
    using namespace cbct_app_view_pictures;
    EngineImageOwner engine{reinterpret_cast<OvkEImageServerTccb*>(wParam)};
    std::unique_ptr<CBCT_ReadResult> result(reinterpret_cast<CBCT_ReadResult*>(lParam));
    // With a close request pending the result is not shown. The frame is sent WM_CLOSE instead,
    // and the two owners free their objects when the handler returns.
    if (m_pApp != nullptr && m_pApp->m_bCloseRequest) {
        if (CWnd* frame = m_pApp->GetBrowseWnd())
            if (::IsWindow(frame->GetSafeHwnd()))
                frame->SendMessage(WM_CLOSE);
        return 0;
    }
    if (engine.image == nullptr || result == nullptr)
        return 0;
    const int pane = result->m_nPane;
    // A reference into the result object, valid until the handler returns.
    const CString& path = result->m_strPath;
    OvkYTccb* copy = nullptr;
    if (pane == 4 && SamePath(m_PaneData[4].GetPath(), path)) {
        copy = CopyEnginePicture(engine.image);
        // When no copy can be made, the pane keeps the picture it already shows.
        if (copy == nullptr)
            return 0;
        OvkYTccb* old = m_pPaneImage[4];
        m_pPaneImage[4] = copy;
        if (m_pStripGrid != nullptr)
            m_nViewPos = SelectedIndex(m_pStripGrid);
        if (IsFullscreenVisible()) {
            // The full screen is switched to the pane's copy first, and only then is its own
            // picture released.
            m_pFullscreen->GetPictureWnd().LoadOverTccbImage(copy);
            ReleaseTccb(m_pFullImage);
        }
        // The display pane's window holds the old picture too, also while the
        // full screen covers it: it takes the copy before the old one goes.
        if (CAppDisplay1View* display = Display()) {
            CAppImageWnd* viewWnd = display->GetMainPane();
            if (viewWnd != nullptr && viewWnd->GetSafeHwnd() != nullptr)
                viewWnd->LoadOverTccbImage(copy);
            else
                display->DisplayViewInage(copy, &m_PaneData[4]);
        }
        ReleaseTccb(old);
        return 0;
    }
    // The full screen's file is compared too, because the user may have stepped to another picture
    // while this one was being read.
    if (pane == 5 && IsFullscreenVisible() && SamePath(m_pFullscreen->GetFilePath(), path)) {
        copy = CopyEnginePicture(engine.image);
        if (copy == nullptr)
            return 0;
        OvkYTccb* old = m_pFullImage;
        m_pFullImage = copy;
        m_pFullscreen->GetPictureWnd().LoadOverTccbImage(copy);
        ReleaseTccb(old);
        return 0;
    }
    if (pane >= 0 && pane < 4 && SamePath(m_PaneData[pane].GetPath(), path)) {
        copy = CopyEnginePicture(engine.image);
        if (copy == nullptr)
            return 0;
        OvkYTccb* old = m_pPaneImage[pane];
        m_pPaneImage[pane] = copy;
        // The pane's window and its mirror show the same picture object, so both must take the
        // copy before the old picture is released.
        if (m_ImageWnd[pane].GetSafeHwnd() != nullptr)
            m_ImageWnd[pane].LoadOverTccbImage(copy);
        if (CAppImageWnd* mirror = Mirror(pane))
            mirror->LoadOverTccbImage(copy);
        ReleaseTccb(old);
        return 0;
    }
    // A result for a file the pane no longer shows is dropped.
    return 0;
}

void CBCT_ApplicationView::UpdatePropertyData(int pane)
{
    if (m_pApp == nullptr || pane < 0 || pane > 4)
        return;
    // The property dialog serves panes 0 to 3 only while view 6 is current. Pane 4 is not bound to
    // that.
    if (pane < 4 && m_pApp->GetBCTCurrentView() != 6)
        return;
    CAppPropertyView* property = dynamic_cast<CAppPropertyView*>(m_pApp->GetPropertyView());
    CDlgBCTProperty* dialog = property != nullptr ? property->GetDialog() : nullptr;
    if (dialog == nullptr || !::IsWindow(dialog->GetSafeHwnd()))
        return;
    CAppDisplay1View* display = pane == 4 ? Display() : nullptr;
    // Panes 0 to 3 use their property copy, while pane 4 takes the record from the display view. A
    // missing view gives null, which resets the dialog below.
    CBCT_FileData* record = pane < 4 ? &m_PropData[pane] : display != nullptr ? display->GetFileData() : nullptr;
    if (record == nullptr || record->GetPath().IsEmpty()) {
        dialog->InitPropertyData(1);
        return;
    }
    CBCT_FileData copy;
    copy.CopyData(record);
    dialog->SetPropertyData(m_pPaneImage[pane], &copy, 1);
}

// Reads the file again at full size on the calling thread, with no quick picture and no background
// read. The new EXIF data goes into a local record, so a failed read leaves the pane's record and
// picture as they were.
void CBCT_ApplicationView::ReloadImage(int pane)
{
    if (pane >= 6)
        pane -= 6;
    if (pane < 0 || pane > 5)
        return;
    CBCT_FileData data;
    if (pane < 5) {
        if (m_PaneData[pane].GetPath().IsEmpty())
            return;
        data.CopyData(&m_PaneData[pane]);
    } else {
        if (!IsFullscreenVisible())
            return;
        // The full screen keeps its record and path in its own window, so both are fetched from
        // there.
        data.CopyData(m_pFullscreen->GetFileData());
        data.SetPath(m_pFullscreen->GetFilePath());
    }
    const CString path = data.GetPath();
    (void)data.ReadExifData(1);
    const int type = data.m_nFileType != 0 ? data.m_nFileType : CBCT_Calc::CheckFileType(path);
    ++m_nReadCount;
    OvkYTccb* image = (type & 0x40) ? static_cast<OvkYTccb*>(CBCT_Calc::ReadRawImage(path, 1, 0, 0, nullptr, nullptr))
                                    : CBCT_Calc::ReadImageFile(path, 0, 0, -1, -1);
    if (image == nullptr)
        return;
    // Stored before the picture is shown, because ShowInPane and the display view take the record
    // from m_PaneData.
    if (pane < 5)
        m_PaneData[pane].CopyData(&data);
    // If m_pFullImage is null and the paths match, the full screen is borrowing pane 4's picture
    // and must get the new one through ShowInPane. In all other cases only the pane's picture is
    // replaced.
    if (pane == 4 && IsFullscreenVisible() &&
        !(m_pFullImage == nullptr && cbct_app_view_pictures::SamePath(m_pFullscreen->GetFilePath(), path))) {
        // The full screen keeps its own picture.
        OvkYTccb* old = m_pPaneImage[4];
        m_pPaneImage[4] = image;
        if (CAppDisplay1View* display = Display())
            display->DisplayViewInage(image, &m_PaneData[4]);
        ReleaseTccb(old);
        return;
    }
    ShowInPane(pane, image);
}

// Refreshes the file wherever it is shown. One file can be in one of panes 0 to 3, in pane 4 and
// on the full screen at once, so the search does not stop at the first match.
void CBCT_ApplicationView::ReloadFile(const char* path)
{
    if (path == nullptr || *path == 0)
        return;
    for (int pane = 0; pane < 5; ++pane)
        if (cbct_app_view_pictures::SamePath(m_PaneData[pane].GetPath(), path))
            ReloadImage(pane);
    // Comes after the panes. A full screen that borrowed pane 4's picture gets one of its own
    // here, at the price of a second read of the file.
    if (IsFullscreenVisible() && cbct_app_view_pictures::SamePath(m_pFullscreen->GetFilePath(), path))
        ReloadImage(5);
}

BOOL CBCT_ApplicationView::IsViewImageFile(const char* path)
{
    return path != nullptr && *path != 0 && cbct_app_view_pictures::SamePath(m_PaneData[4].GetPath(), path);
}

// Empties a pane: its windows, picture, records and strip mark. For panes 0 to 3 a nonzero
// keepPinned leaves a pinned pane untouched, while 0 clears it and removes the pin. Panes 4 and 5
// ignore the argument.
void CBCT_ApplicationView::ClearImage(int pane, int keepPinned)
{
    if (pane >= 6)
        pane -= 6;
    if (pane == 4) {
        // The display pane resets itself and hands back to ResetViewImage.
        if (CAppDisplay1View* display = Display())
            display->InitViewImage();
        // Needed also when there is no display view, since nothing else here would then drop pane
        // 4's picture and record.
        ResetViewImage();
        return;
    }
    if (pane == 5) {
        if (IsFullscreenVisible())
            m_pFullscreen->InitDisplay();
        ReleaseTccb(m_pFullImage);
        Publish(5);
        return;
    }
    if (pane < 0 || pane > 3 || m_ImageWnd[pane].GetSafeHwnd() == nullptr)
        return;
    CAppImageWnd* mirror = Mirror(pane);
    // A pane may be on screen in its own window or in the mirror. The pin is read from the mirror
    // only when the pane's own window is hidden.
    const bool hidden = !::IsWindowVisible(m_ImageWnd[pane].GetSafeHwnd());
    const bool pinned = (hidden && mirror != nullptr) ? mirror->GetBtnVisible() : m_ImageWnd[pane].GetBtnVisible();
    if (pinned && keepPinned)
        return;
    m_ImageWnd[pane].SetBtnVisible(0);
    if (mirror != nullptr) {
        mirror->SetBtnVisible(0);
        mirror->InitDisplay();
    }
    // The windows let go of the picture before it is released on the next line.
    m_ImageWnd[pane].InitDisplay();
    ReleaseTccb(m_pPaneImage[pane]);
    m_PropData[pane].InitData();
    // The path is saved before InitData, because the strip mark below is removed by path.
    const CString old = m_PaneData[pane].GetPath();
    m_PaneData[pane].InitData();
    m_PaneData[pane].SetPath("");
    Publish(pane);
    if (!old.IsEmpty() && m_pStripGrid != nullptr && m_pStripGrid->GetSafeHwnd() != nullptr) {
        m_pStripGrid->SetImageNum(old, -1, -1);
        m_pStripGrid->Invalidate(FALSE);
    }
}

void CBCT_ApplicationView::ResetViewImage()
{
    ReleaseTccb(m_pPaneImage[4]);
    m_PaneData[4].InitData();
    Publish(4);
}

// ---------------------------------------------------------------------------
// Current pane, pins, swapping

void CBCT_ApplicationView::SetCurrentImage(int pane)
{
    // The number is stored as given, so it may still carry the offset of 6. MoveCurrentImage and
    // PaneRect fold it back before use.
    m_nCurrentImage = pane;
    UpdatePinControls();
}

CRect CBCT_ApplicationView::PaneRect(int pane)
{
    // An empty rectangle is the answer for a pane without a window or a number outside 0 to 3, and
    // RepaintPaneFrame then does nothing.
    CRect r(0, 0, 0, 0);
    if (pane >= 6)
        pane -= 6;
    if (pane < 0 || pane > 3 || m_ImageWnd[pane].GetSafeHwnd() == nullptr)
        return r;
    ::GetWindowRect(m_ImageWnd[pane].GetSafeHwnd(), &r);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
    // Grows the rectangle by 3 pixels on each side to take in the frame around the window: 100
    // wide becomes 106.
    r.InflateRect(3, 3);
    return r;
}

void CBCT_ApplicationView::RepaintPaneFrame(int pane)
{
    CRect r = PaneRect(pane);
    if (!r.IsRectEmpty())
        InvalidateRect(&r, FALSE);
}

LRESULT CBCT_ApplicationView::OnSelectImage(WPARAM pane, LPARAM)
{
    const int p = static_cast<int>(pane);
    if (p != m_nCurrentImage) {
        // The old pane is remembered before SetCurrentImage overwrites it, because both frames
        // have to be repainted: one loses the marking and the other gains it.
        const int old = m_nCurrentImage;
        SetCurrentImage(p);
        RepaintPaneFrame(old);
        RepaintPaneFrame(p);
    }
    if (m_pApp != nullptr && m_pApp->GetBCTCurrentView() != 6)
        m_pApp->SetBCTCurrentView(6);
    return 0;
}

BOOL CBCT_ApplicationView::IsPinned(int pane)
{
    if (pane >= 6)
        pane -= 6;
    if (pane < 0 || pane > 3)
        return FALSE;
    // Panes 0 and 1 take the answer from their mirror when there is one, and otherwise from their
    // own window like panes 2 and 3.
    if (pane < 2)
        if (CAppImageWnd* mirror = Mirror(pane))
            return mirror->GetBtnVisible();
    return m_ImageWnd[pane].GetSafeHwnd() != nullptr && m_ImageWnd[pane].GetBtnVisible();
}

// Flips the pin of the window that is on screen and sets the same state in the pane's other
// window, so the two agree. After pinning, the selection moves on to the next pane.
void CBCT_ApplicationView::TogglePin(int pane)
{
    if (pane >= 6)
        pane -= 6;
    if (pane < 0 || pane > 3 || m_ImageWnd[pane].GetSafeHwnd() == nullptr)
        return;
    CAppImageWnd* mirror = Mirror(pane);
    CAppImageWnd* visible =
        (mirror != nullptr && !::IsWindowVisible(m_ImageWnd[pane].GetSafeHwnd())) ? mirror : &m_ImageWnd[pane];
    const BOOL pin = !visible->GetBtnVisible();
    // An empty pane cannot be pinned, but a pin can be removed whether or not there is a picture.
    if (pin && m_pPaneImage[pane] == nullptr)
        return;
    m_ImageWnd[pane].SetBtnVisible(pin);
    if (mirror != nullptr)
        mirror->SetBtnVisible(pin);
    if (pin) {
        const int status = m_pApp != nullptr ? m_pApp->GetBrowseStatus() : 0;
        int next = pane + 1;
        // Moves on by one and wraps to 0. From pane 1 the next is 2, but with a 0x300 bit set only
        // panes 0 and 1 take part, so it becomes 0. From pane 3 it is always 0.
        if (((status & 0x300) && next > 1) || ((status & 0x400) && next > 3) || next > 3)
            next = 0;
        // The message is posted rather than sent, so the selection changes after this toggle has
        // finished. The display view gets the number with the offset of 6, this view the plain
        // one.
        if ((status & 0x100) && !(status & 4)) {
            if (CAppDisplay1View* display = Display())
                display->PostMessage(WM_BCT_IMAGEWND_LBUTTONDOWN, static_cast<WPARAM>(next + 6), 0);
        } else {
            PostMessage(WM_BCT_IMAGEWND_LBUTTONDOWN, static_cast<WPARAM>(next), 0);
        }
    }
    UpdatePinControls();
}

// Exchanges records, property records and pictures between two panes, then reloads both. The
// pictures only change owner: nothing is copied or released, and no file is read.
void CBCT_ApplicationView::SwapImages(int a, int b)
{
    if (a >= 6)
        a -= 6;
    if (b >= 6)
        b -= 6;
    if (a < 0 || a > 3 || b < 0 || b > 3 || a == b)
        return;
    CBCT_FileData record;
    record.CopyData(&m_PaneData[a]);
    m_PaneData[a].CopyData(&m_PaneData[b]);
    m_PaneData[b].CopyData(&record);
    record.CopyData(&m_PropData[a]);
    m_PropData[a].CopyData(&m_PropData[b]);
    m_PropData[b].CopyData(&record);
    OvkYTccb* image = m_pPaneImage[a];
    m_pPaneImage[a] = m_pPaneImage[b];
    m_pPaneImage[b] = image;
    for (int pane : {a, b}) {
        Publish(pane);
        CAppImageWnd* mirror = Mirror(pane);
        // A pane needs both a path and a picture to be shown. After a swap with an empty pane, one
        // side loads the picture and moves the strip mark to its new number, while the other is
        // reset.
        if (!m_PaneData[pane].GetPath().IsEmpty() && m_pPaneImage[pane] != nullptr) {
            if (m_ImageWnd[pane].GetSafeHwnd() != nullptr)
                m_ImageWnd[pane].LoadTccbImage(m_pPaneImage[pane], 1.0);
            if (mirror != nullptr)
                mirror->LoadTccbImage(m_pPaneImage[pane], 1.0);
            if (m_pStripGrid != nullptr && m_pStripGrid->GetSafeHwnd() != nullptr)
                m_pStripGrid->SetImageNum(m_PaneData[pane].GetPath(), pane, -1);
        } else {
            if (m_ImageWnd[pane].GetSafeHwnd() != nullptr)
                m_ImageWnd[pane].InitDisplay();
            if (mirror != nullptr)
                mirror->InitDisplay();
        }
    }
}

void CBCT_ApplicationView::MoveCurrentImage(UINT key)
{
    const int status = m_pApp != nullptr ? m_pApp->GetBrowseStatus() : 0;
    const int current = m_nCurrentImage >= 6 ? m_nCurrentImage - 6 : m_nCurrentImage;
    int next = current;
    // In this layout just panes 0 and 1 take part, so up acts like left and down like right.
    if (status & 0x300) {
        if (key == VK_LEFT || key == VK_UP)
            next = current - 1;
        else if (key == VK_RIGHT || key == VK_DOWN)
            next = current + 1;
        next = next < 0 ? 0 : next > 1 ? 1 : next;
    } else {
        // Four panes in two rows of two: left and right move by 1, up and down by 2. Down from 1
        // gives 3. Right from 1 gives 2, the start of the next row.
        if (key == VK_LEFT)
            next = current - 1;
        else if (key == VK_UP)
            next = current - 2;
        else if (key == VK_RIGHT)
            next = current + 1;
        else if (key == VK_DOWN)
            next = current + 2;
        // Moves past an end stop there: up from 1 gives -1, which becomes 0, and right from 3
        // stays at 3.
        next = next < 0 ? 0 : next > 3 ? 3 : next;
    }
    if (next == current)
        return;
    // Invalidating only marks the areas, and painting follows later, so both frames are drawn with
    // the new current pane although it is set last.
    RepaintPaneFrame(current);
    RepaintPaneFrame(next);
    SetCurrentImage(next);
}

// ---------------------------------------------------------------------------
// Full screen and stepping

int& CBCT_ApplicationView::NavigationPos()
{
    // Returns a reference to the active one of three positions, so callers can move it. They also
    // compare its address to tell which position it is and so which grid it belongs to.
    const int status = m_pApp != nullptr ? m_pApp->GetBrowseStatus() : 0;
    if (status == 2)
        return m_nViewPos;
    if (m_pApp != nullptr && m_pApp->IsEnableVBLSlideShow())
        return m_nVLBPos;
    return m_nFullPos;
}

// Panes 0 to 4 lend their picture to the full screen. A pane without one falls back to the strip's
// selected file, and a negative number takes the default grid's selected file; in both cases the
// file is read here into m_pFullImage.
void CBCT_ApplicationView::ShowFullscreen(int pane)
{
    if (pane >= 6)
        pane -= 6;
    ReleaseTccb(m_pFullImage);
    // All three positions start as -1, meaning no position, and at most one is set below. If the
    // pane's file is not in the grid, they stay -1.
    m_nVLBPos = m_nFullPos = m_nViewPos = -1;
    CBCT_FileData record;
    CString path;
    OvkYTccb* shown = nullptr;
    int number = -1;
    int count = 0;
    int first = 0;
    CBCT_ThumbnailWnd* grid = pane < 0 ? DefaultGrid() : m_pStripGrid;
    if (pane >= 0 && pane <= 4 && m_pPaneImage[pane] != nullptr) {
        path = m_PaneData[pane].GetPath();
        record.CopyData(&m_PaneData[pane]);
        // Borrowed, not owned: m_pFullImage stays empty, and ReloadImage relies on this to see
        // that the full screen shows the pane's picture.
        shown = m_pPaneImage[pane];
        if (grid != nullptr)
            for (int i = 0; i < grid->GetFileCount(); ++i) {
                CBCT_FileData item;
                if (grid->GetBCTFileData(&item, i) && cbct_app_view_pictures::SamePath(item.GetPath(), path)) {
                    (pane == 4 ? m_nViewPos : m_nVLBPos) = i;
                    break;
                }
            }
        count = grid != nullptr ? grid->GetFileCount() : 0;
    } else {
        if (grid == nullptr || grid->GetSafeHwnd() == nullptr)
            return;
        // Files occupy the indexes from first up to count - 1. With first = 2 and count = 12 there
        // are 10 files, and index 5 is number 3 counted from 0.
        GridFileRange(grid, &count, &first);
        if (count <= first)
            return;
        int index = SelectedIndex(grid);
        // With nothing usable selected, the first file is selected and shown.
        if (index < first || index >= count) {
            index = first;
            grid->SelectIndex(index, 1);
        }
        if (!grid->GetBCTFileData(&record, index))
            return;
        path = record.GetPath();
        const int type = record.m_nFileType != 0 ? record.m_nFileType : CBCT_Calc::CheckFileType(path);
        ++m_nReadCount;
        m_pFullImage = (type & 0x40) ? static_cast<OvkYTccb*>(CBCT_Calc::ReadRawImage(path, 1, 0, 0, nullptr, nullptr))
                                     : CBCT_Calc::ReadImageFile(path, 0, 0, -1, -1);
        if (m_pFullImage == nullptr)
            return;
        shown = m_pFullImage;
        if (pane < 0)
            m_nFullPos = index;
        else
            (pane == 4 ? m_nViewPos : m_nVLBPos) = index;
        number = index - first;
    }
    if (m_pApp != nullptr)
        if (CWnd* capture = m_pApp->GetCaptureWnd())
            if (::IsWindow(capture->GetSafeHwnd()))
                capture->SendMessage(WM_BCT_CLOSEFULLSCREEN);
    // The size of the primary monitor is the default and stays in use when no monitor is chosen or
    // none is listed.
    RECT rect = {0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    if (m_pApp != nullptr && m_pApp->GetOptionData().m_nSelectMonitor) {
        m_pApp->CalcMultiScreenRect();
        const INT_PTR monitors = m_pApp->m_MonitorRects.GetSize();
        if (monitors > 0) {
            // The option counts from 1, the list from 0, and the result is held inside the list.
            // With two monitors, number 2 gives index 1, number 5 also gives 1, and number 0 gives
            // 0.
            INT_PTR index = m_pApp->GetOptionData().m_nMonitorNumber - 1;
            if (index >= monitors)
                index = monitors - 1;
            if (index < 0)
                index = 0;
            rect = m_pApp->m_MonitorRects[index];
        }
    }
    // An existing window is reused. A new one gets its parent and source before Create, so they
    // are in place while it is being created.
    if (m_pFullscreen == nullptr || !::IsWindow(m_pFullscreen->GetSafeHwnd())) {
        m_pFullscreen = new CDlgAppFullscreen(this);
        m_pFullscreen->SetParentWnd(this);
        m_pFullscreen->SetThumbFeather(pane < 0 ? 0 : 1);
        m_pFullscreen->SetSource(this);
        if (!m_pFullscreen->Create(IDD_APP_FULLSCREEN, this)) {
            // If the window exists, destroying it also deletes the object, so a delete as well
            // would free it twice. Without a window nothing triggers that, and the object is
            // deleted directly.
            if (m_pFullscreen->GetSafeHwnd() != nullptr)
                m_pFullscreen->DestroyWindow();  // deletes itself
            else
                delete m_pFullscreen;
            m_pFullscreen = nullptr;
            return;
        }
    }
    // Position, number and picture are set before the window is shown, so it does not appear with
    // old contents.
    m_pFullscreen->MoveWindow(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, FALSE);
    m_pFullscreen->SetPictNum(number, count - first);
    m_pFullscreen->SetImageTCCB(static_cast<OvkZTccb*>(shown), &record, path);
    m_pFullscreen->ShowWindow(SW_SHOW);
    Publish(5);
}

LRESULT CBCT_ApplicationView::OnImageShiftDblClk(WPARAM pane, LPARAM)
{
    ShowFullscreen(static_cast<int>(pane));
    return 0;
}

LRESULT CBCT_ApplicationView::OnImageDblClk(WPARAM pane, LPARAM)
{
    int p = static_cast<int>(pane);
    if (p >= 6)
        p -= 6;
    // Needs a pane from 0 to 4 that has a file. OnImageShiftDblClk has no such test and leaves the
    // choice to ShowFullscreen and its fallback to the grid selection.
    if (p >= 0 && p < 5 && !m_PaneData[p].GetPath().IsEmpty())
        ShowFullscreen(p);
    return 0;
}

void CBCT_ApplicationView::CloseFullscreen()
{
    if (IsFullscreenVisible()) {
        CDlgAppFullscreen* window = m_pFullscreen;
        // The member is cleared before the window is destroyed. The object deletes itself, and
        // messages handled during the destruction must not find it through m_pFullscreen.
        m_pFullscreen = nullptr;
        window->DestroyWindow();  // deletes itself
    }
    Publish(5);
}

LRESULT CBCT_ApplicationView::OnCloseFullscreen(WPARAM, LPARAM)
{
    CloseFullscreen();
    return 0;
}

LRESULT CBCT_ApplicationView::OnFullscreenClosed(WPARAM, LPARAM)
{
    if (m_pFullscreen != nullptr && !::IsWindow(m_pFullscreen->GetSafeHwnd()))
        m_pFullscreen = nullptr;
    m_nVLBPos = m_nFullPos = m_nViewPos = -1;
    // With status bit 2 set, the last full-screen picture is carried over to pane 4 together with
    // the grid's selected record. The pane gets its own copy because m_pFullImage is released at
    // the end.
    if (m_pApp != nullptr && (m_pApp->GetBrowseStatus() & 2) && m_pFullImage != nullptr) {
        CBCT_ThumbnailWnd* grid = DefaultGrid();
        CBCT_FileData record;
        if (grid != nullptr && grid->GetSelectItemCount() > 0 && grid->GetBCTFileData(&record, -1)) {
            OvkYTccb* copy = static_cast<OvkYTccb*>(CBCT_Calc::CopyTccb(m_pFullImage));
            if (copy != nullptr) {
                OvkYTccb* old = m_pPaneImage[4];
                m_pPaneImage[4] = copy;
                m_PaneData[4].CopyData(&record);
                if (CAppDisplay1View* display = Display())
                    display->DisplayViewInage(copy, &m_PaneData[4]);
                ReleaseTccb(old);
                Publish(4);
            }
        }
    }
    ReleaseTccb(m_pFullImage);
    Publish(5);
    return 0;
}

// Common end of all steps: stores the position, selects and scrolls in the grid and updates the
// number on the full screen. It reads no picture itself. The result is FALSE when the grid has no
// window.
BOOL CBCT_ApplicationView::StepTo(int index, BOOL selectInGrid)
{
    int& pos = NavigationPos();
    // m_nFullPos indexes the default grid, the other two positions the strip. The other stepping
    // methods choose their grid by the same test.
    CBCT_ThumbnailWnd* grid = &pos == &m_nFullPos ? DefaultGrid() : m_pStripGrid;
    if (grid == nullptr || grid->GetSafeHwnd() == nullptr)
        return FALSE;
    pos = index;
    // Moving m_nVLBPos scrolls the grid but leaves its selection alone.
    if (selectInGrid && &pos != &m_nVLBPos)
        grid->SelectIndex(index, 1);
    grid->ScrollThumbWnd(index);
    if (IsFullscreenVisible()) {
        int count = 0;
        int first = 0;
        GridFileRange(grid, &count, &first);
        m_pFullscreen->SetPictNum(index - first, count - first);
    }
    return TRUE;
}

int CBCT_ApplicationView::SelectNextPicture(int wrap)
{
    int& pos = NavigationPos();
    CBCT_ThumbnailWnd* grid = &pos == &m_nFullPos ? DefaultGrid() : m_pStripGrid;
    // A negative m_nVLBPos means no starting point, so there is no step. The other positions may
    // start at -1 and reach the first file.
    if (grid == nullptr || (&pos == &m_nVLBPos && pos < 0))
        return 0;
    int count = 0;
    int first = 0;
    GridFileRange(grid, &count, &first);
    if (count == 0)
        return 0;
    // With first = 2 and count = 12, position 11 gives 12, which wraps to 2 or, without wrap,
    // returns 0 and leaves the position alone. Position -1 gives 0, which is raised to 2.
    int next = pos + 1;
    if (next >= count) {
        if (!wrap)
            return 0;
        next = first;
    }
    if (next < first)
        next = first;
    return StepTo(next, TRUE) ? 1 : 0;
}

int CBCT_ApplicationView::SelectPrevPicture()
{
    int& pos = NavigationPos();
    CBCT_ThumbnailWnd* grid = &pos == &m_nFullPos ? DefaultGrid() : m_pStripGrid;
    if (grid == nullptr || (&pos == &m_nVLBPos && pos < 0))
        return 0;
    int count = 0;
    int first = 0;
    GridFileRange(grid, &count, &first);
    if (count == 0)
        return 0;
    // Always wraps, unlike SelectNextPicture: with first = 2 and count = 12, going back from 2
    // gives 1, which becomes 11. A position of -1 also leads to the last file.
    int prev = pos - 1;
    if (prev < first)
        prev = count - 1;
    return StepTo(prev, TRUE) ? 1 : 0;
}

int CBCT_ApplicationView::SelectEndPicture(bool last)
{
    int& pos = NavigationPos();
    int count = 0;
    int first = 0;
    GridFileRange(&pos == &m_nFullPos ? DefaultGrid() : m_pStripGrid, &count, &first);
    // There is no file to go to when the range is empty, and the position stays as it was.
    if (count <= first)
        return 0;
    return StepTo(last ? count - 1 : first, TRUE) ? 1 : 0;
}

int CBCT_ApplicationView::SelectFirstPicture()
{
    return SelectEndPicture(false);
}

int CBCT_ApplicationView::SelectLastPicture()
{
    return SelectEndPicture(true);
}

// Fetches the file that comes next, ahead of its display. Each call first brings the grid and the
// full-screen number to the current position, then advances the position and returns that file's
// path. An empty path means there is nothing further.
CString CBCT_ApplicationView::GetNextFullscreenFile(CBCT_FileData* record, int wrap)
{
    int& pos = NavigationPos();
    CBCT_ThumbnailWnd* grid = &pos == &m_nFullPos ? DefaultGrid() : m_pStripGrid;
    if (grid == nullptr || (&pos == &m_nVLBPos && pos < 0))
        return CString();
    int count = 0;
    int first = 0;
    GridFileRange(grid, &count, &first);
    if (count == 0)
        return CString();
    // Uses the position before it advances, which is the file handed out by the previous call. The
    // range test leaves out -1 and the value one past the end.
    if (pos >= 0 && pos < count && &pos != &m_nVLBPos)
        grid->SelectIndex(pos, 1);
    if (IsFullscreenVisible() && &pos == &m_nFullPos && pos >= first)
        m_pFullscreen->SetPictNum(pos - first, count - first);
    int next = pos + 1;
    if (next >= count) {
        // With count = 12 and position 11, the position becomes 12 and an empty path is returned.
        // StepBack then brings it to 11 again.
        if (!wrap) {
            // One past the last file: a stop steps back onto the last.
            pos = count;
            return CString();
        }
        next = first;
    }
    if (next < first)
        next = first;
    pos = next;
    CBCT_FileData item;
    if (!grid->GetBCTFileData(&item, next))
        return CString();
    // The caller may pass null when only the path is wanted.
    if (record != nullptr)
        record->CopyData(&item);
    return item.GetPath();
}

void CBCT_ApplicationView::StepBack()
{
    int& pos = NavigationPos();
    // Takes back one advance of GetNextFullscreenFile. Positions 0 and -1 stay as they are.
    if (pos > 0)
        --pos;
}

// ---------------------------------------------------------------------------
// The panes' context menu

void CBCT_ApplicationView::DestroyContextMenu()
{
    // The menu outlives TrackPopupMenu and is destroyed here, at the latest when the next one is
    // opened. Clearing the handle keeps it from being destroyed twice.
    if (m_hContextMenu != nullptr)
        ::DestroyMenu(m_hContextMenu);
    m_hContextMenu = nullptr;
}

LRESULT CBCT_ApplicationView::OnImageContextMenu(WPARAM paneArg, LPARAM point)
{
    using namespace cbct_app_view_pictures;
    DestroyContextMenu();
    int pane = static_cast<int>(paneArg);
    if (pane >= 6)
        pane -= 6;
    if (pane < 0 || pane > 3 || m_PaneData[pane].GetPath().IsEmpty())
        return 0;
    // The chosen command reaches OnCmdMsg with an id but no pane, so the pane is remembered here.
    m_nMenuPane = pane;
    m_hContextMenu = ::CreatePopupMenu();
    struct Item {
        UINT text;
        UINT id;
    };
    // Each entry pairs a string number for LoadStringData with a command id. An id of 0 makes a
    // separator.
    const Item items[] = {{19062, kCmdZoomIn}, {19063, kCmdZoomOut}, {19064, kCmdZoomOne}, {19065, kCmdZoomFit},
                          {0, 0},          {19051, kCmdAddA},    {19052, kCmdAddB},    {0, 0},
                          {19019, kCmdClear}, {0, 0},            {19040, kCmdFullscreen}};
    for (const Item& item : items) {
        if (item.id == 0)
            ::AppendMenuA(m_hContextMenu, MF_SEPARATOR, 0, nullptr);
        else
            ::AppendMenuA(m_hContextMenu, MF_STRING, item.id, CBCT_ApplicationApp::LoadStringData(item.text));
    }
    // The casts to short keep the sign: a low word of 0xFFFF is -1, not 65535. The point is
    // relative to the pane's window and is converted to screen coordinates for the menu.
    POINT at = {static_cast<short>(LOWORD(point)), static_cast<short>(HIWORD(point))};
    ::ClientToScreen(m_ImageWnd[pane].GetSafeHwnd(), &at);
    ::TrackPopupMenu(m_hContextMenu, TPM_RIGHTBUTTON, at.x, at.y, 0, m_hWnd, nullptr);
    return 0;
}

BOOL CBCT_ApplicationView::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo)
{
    using namespace cbct_app_view_pictures;
    const int pane = m_nMenuPane;
    // Code 0 is the command itself. Other notifications, such as MFC's requests to update menu
    // items, pass on to the base class.
    if (code == 0 && pane >= 0 && pane < 4 && m_ImageWnd[pane].GetSafeHwnd() != nullptr) {
        CAppImageWnd& window = m_ImageWnd[pane];
        switch (id) {
        case kCmdZoomIn:
            window.ZoomInPicture(CPoint(-1, -1));
            return TRUE;
        case kCmdZoomOut:
            window.ZoomOutPicture(CPoint(-1, -1));
            return TRUE;
        case kCmdZoomOne:
            window.ZoomPicture(14, CPoint(-1, -1), 0);
            return TRUE;
        case kCmdZoomFit:
            window.ZoomPicture(-1, CPoint(-1, -1), 0);
            return TRUE;
        case kCmdAddA:
        case kCmdAddB:
            // The two commands differ only in the collection number, 0 or 1.
            SetInCollection(id == kCmdAddA ? 0 : 1, m_PaneData[pane].GetPath(), TRUE);
            return TRUE;
        case kCmdClear:
            // Passes keepPinned as 1, so the menu does not clear a pinned pane.
            ClearImage(pane, 1);
            return TRUE;
        case kCmdFullscreen:
            ShowFullscreen(pane);
            return TRUE;
        default:
            break;
        }
    }
    // Ids not handled above, and all commands while no pane has been chosen, take the normal MFC
    // route.
    return CFormView::OnCmdMsg(id, code, extra, handlerInfo);
}
