/*
 * Fills a two-column list with the metadata tags of one file. DisplayFileData clears the list,
 * opens the file through the library's function table and starts a walk that calls AddListingRow
 * for the entries. Each entry goes through AddRow to g_fnDescribeExifEntry, which makes the name
 * and value texts, and AddTagItem appends them as a row. FitColumns sets the widths once the rows
 * are in. The list must have been attached in OnInitDialog; until then the methods that use it do
 * nothing.
 */
#include "CDlgBCTInfo.h"

#include <algorithm>

#include "CBCT_ApplicationApp.h"
#include "CBCT_ExifFormatter.h"
#include "CBCT_ExifInternal.h"
#include "CBCT_FileData.h"
#include "CDlgBCTProperty.h"
#include "DialogsRes.h"

#include <commctrl.h>

// The page opens the file through the metadata library and lists each
// entry of the directory kinds it knows, in the library's order.

BEGIN_MESSAGE_MAP(CDlgBCTInfo, CDialog)
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
ON_NOTIFY(NM_CLICK, IDC_LST_EXIF, OnClickList)
END_MESSAGE_MAP()

int g_fnGetExifDirectoryKind(ITalStackExifID* path)
{
    if (path == nullptr)
        return 0;
    int32_t position = path->GetFirstPosition();
    if (path->IsAtEnd(position))
        return 1;
    // GetNextTag moves the position on, so the IsAtEnd test after it asks whether this tag was the
    // last. 0x8825 alone gives 4, but 0x8825 followed by another tag gives 0.
    const uint16_t first = path->GetNextTag(&position);
    if (first == 0x8825)
        return path->IsAtEnd(position) ? 4 : 0;
    if (first != 0x8769)
        return 0;
    if (path->IsAtEnd(position))
        return 2;
    const uint16_t second = path->GetNextTag(&position);
    return second == 0xA005 && path->IsAtEnd(position) ? 3 : 0;
}

bool g_fnDescribeExifEntry(ITalTiffOperator* op, const TalEntry& entry, ITalStackExifID* path, CString& name,
                           CString& value)
{
    if (op == nullptr)
        return false;
    CBCT_ExifFormatter formatter(op, entry);
    uint8_t header[12];
    if (op->GetEntryHeader(entry, header) != 0)
        return false;
    const int kind = g_fnGetExifDirectoryKind(path);
    if (kind == 0)
        return false;
    const bool intel = op->IsIntelOrder();
    // A TIFF entry holds its tag in bytes 0-1 and its count in bytes 4-7, both in the file's byte
    // order. The bytes 12 01 are tag 0x0112 in Intel order, and 01 12 are the same tag in the
    // other order.
    const uint16_t tag = cbct_exif::Load16(header, intel);
    const uint32_t count = cbct_exif::Load32(header + 4, intel);
    if (count == 0)
        return false;
    uint32_t size = 0;
    // With no buffer the call only asks for the size; an entry whose value has no bytes is not
    // listed.
    if (op->GetRawValue(entry, nullptr, &size) < 0 || size == 0)
        return false;
    // The directory kind is part of the lookup because tag numbers repeat: tag 1 means one thing
    // in the GPS directory and another in the interoperability directory. A row with name text -1
    // is known but not listed.
    const CBCT_ExifTagRow* row = g_fnFindExifTagRow(kind, tag);
    if (row == nullptr || row->nameText == -1)
        return false;
    cbct_exif::SetText(name, static_cast<UINT>(row->nameText));
    // The string may still hold the previous row's value, since one walk reuses the same buffers.
    value.Empty();
    return row->formatter != nullptr ? (formatter.*(row->formatter))(value) : formatter.FormatDefault(value);
}

namespace {
namespace cdlg_bct_info {

// The page and the name and value texts that every row is made in, so that
// a row takes their buffers instead of making its own.
struct Listing {
    CDlgBCTInfo* page;  // not owned
    CString name, value;
};

// Answers false only without an operator or when the header cannot be read. An entry that is
// merely not listed still answers true, so the answer does not tell whether a row was added.
bool AddRow(ITalTiffOperator* op, TalEntry entry, ITalStackExifID* path, CDlgBCTInfo* page, CString& name,
            CString& value)
{
    uint8_t header[12];
    if (op == nullptr || op->GetEntryHeader(entry, header) != 0)
        return false;
    if (g_fnDescribeExifEntry(op, entry, path, name, value) && page != nullptr)
        page->AddTagItem(name, value);
    return true;
}

bool AddListingRow(ITalTiffOperator* op, TalEntry entry, ITalStackExifID* path, void* context)
{
    // The context is the Listing on DisplayFileData's stack, so it is valid only while that walk
    // runs.
    Listing* listing = static_cast<Listing*>(context);
    return AddRow(op, entry, path, listing->page, listing->name, listing->value);
}

}  // namespace cdlg_bct_info
}  // namespace

// Does the work of AddListingRow with the page itself as context, at the price of new strings for
// each entry.
bool g_fnAddExifTagItem(ITalTiffOperator* op, TalEntry entry, ITalStackExifID* path, void* context)
{
    CString name, value;
    return cdlg_bct_info::AddRow(op, entry, path, static_cast<CDlgBCTInfo*>(context), name, value);
}

// ---------------------------------------------------------------------------

CDlgBCTInfo::CDlgBCTInfo(CWnd* parent) : CDialog(IDD_BCT_INFO, parent), m_pDlgProperty(nullptr) { }

BOOL CDlgBCTInfo::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Attaches the list once; the handle test keeps a second initialisation from subclassing it
    // again.
    if (m_List.GetSafeHwnd() == nullptr)
        (void)m_List.SubclassDlgItem(IDC_LST_EXIF, this);
    if (m_List.GetSafeHwnd() != nullptr) {
        m_List.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), TRUE);
        const UINT headers[2] = {10298, 10299};
        for (int i = 0; i < 2; ++i) {
            CString text = CBCT_ApplicationApp::LoadStringData(headers[i]);
            LVCOLUMNA column = {};
            column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
            column.fmt = LVCFMT_LEFT;
            column.cx = 150;
            // The control copies the text while handling the message, so a string local to the
            // loop is enough.
            column.pszText = const_cast<char*>(static_cast<const char*>(text));
            column.iSubItem = i;
            m_List.SendMessage(LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&column));
        }
    }
    InitPosition();
    return TRUE;
}

void CDlgBCTInfo::InitPosition()
{
    // Size messages can arrive before OnInitDialog has attached the list.
    if (GetSafeHwnd() == nullptr || m_List.GetSafeHwnd() == nullptr)
        return;
    CRect rect;
    GetClientRect(&rect);
    rect.DeflateRect(5, 5);
    m_List.MoveWindow(&rect, FALSE);
    FitColumns();
}

// The columns start 150 pixels wide; in the property window's narrow pane
// that put the value column's end past the list's edge, so a lens name or
// a date was seen cut unless the list was scrolled sideways. Once filled
// or resized, the names take the width they need and the values the rest
// (more when a value needs it: then the list scrolls).
void CDlgBCTInfo::FitColumns()
{
    const int count = m_List.GetSafeHwnd() != nullptr ? static_cast<int>(m_List.SendMessage(LVM_GETITEMCOUNT)) : 0;
    if (count == 0)
        return;
    // The name column is sized first because the width left for the values is worked out from it
    // below.
    m_List.SendMessage(LVM_SETCOLUMNWIDTH, 0, MAKELPARAM(LVSCW_AUTOSIZE_USEHEADER, 0));
    // The widest value with the margins the list draws a sub-item's text in.
    const int kMargins = 12;
    int values = 0;
    for (int i = 0; i < count; ++i) {
        const CString value = GetItemText(i, 1);
        values = std::max(
            values, static_cast<int>(m_List.SendMessage(LVM_GETSTRINGWIDTHA, 0,
                                                        reinterpret_cast<LPARAM>(static_cast<const char*>(value)))) +
                        kMargins);
    }
    RECT client;
    ::GetClientRect(m_List.GetSafeHwnd(), &client);
    const int names = static_cast<int>(m_List.SendMessage(LVM_GETCOLUMNWIDTH, 0));
    // With a client width of 300 and names of 140, a widest value of 112 gets the remaining 160,
    // while one of 212 gets 212 and the list scrolls.
    m_List.SendMessage(LVM_SETCOLUMNWIDTH, 1, MAKELPARAM(std::max<int>(values, client.right - names), 0));
}

void CDlgBCTInfo::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    InitPosition();
}

void CDlgBCTInfo::ActivatePane()
{
    if (m_pDlgProperty != nullptr && m_pDlgProperty->GetParentPropertyMode() == 0) {
        CBCT_ApplicationApp* app = CBCT_ApplicationApp::GetApp();
        if (app != nullptr)
            app->SetBCTCurrentView(4);
    }
}

void CDlgBCTInfo::OnLButtonDown(UINT flags, CPoint point)
{
    ActivatePane();
    CDialog::OnLButtonDown(flags, point);
}

void CDlgBCTInfo::OnClickList(NMHDR*, LRESULT* result)
{
    ActivatePane();
    *result = 0;
}

void CDlgBCTInfo::AddTagItem(const CString& name, const CString& value)
{
    if (m_List.GetSafeHwnd() == nullptr)
        return;
    LVITEMA item = {};
    item.mask = LVIF_TEXT;
    // The current count as index puts the row at the end. Inserting sets column 0 only, so the
    // value follows in a second message, using the index the list answered.
    item.iItem = static_cast<int>(m_List.SendMessage(LVM_GETITEMCOUNT));
    item.pszText = const_cast<char*>(static_cast<const char*>(name));
    const int index = static_cast<int>(m_List.SendMessage(LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    if (index < 0)
        return;
    item.iItem = index;
    item.iSubItem = 1;
    item.pszText = const_cast<char*>(static_cast<const char*>(value));
    m_List.SendMessage(LVM_SETITEMTEXTA, index, reinterpret_cast<LPARAM>(&item));
}

int CDlgBCTInfo::GetItemCount() const
{
    return m_List.GetSafeHwnd() != nullptr ? static_cast<int>(m_List.SendMessage(LVM_GETITEMCOUNT)) : 0;
}

CString CDlgBCTInfo::GetItemText(int index, int column) const
{
    if (m_List.GetSafeHwnd() == nullptr)
        return CString();
    // The size includes the terminating null, so a longer text comes back cut to 1023 characters.
    char text[1024] = "";
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = sizeof(text);
    m_List.SendMessage(LVM_GETITEMTEXTA, index, reinterpret_cast<LPARAM>(&item));
    return CString(text);
}

void CDlgBCTInfo::DisplayFileData(CBCT_FileData* data)
{
    using namespace cdlg_bct_info;
    // Cleared before any check, so a null record or a file that cannot be opened leaves an empty
    // list and not the rows of the previous file.
    if (m_List.GetSafeHwnd() != nullptr)
        m_List.SendMessage(LVM_DELETEALLITEMS);
    if (data == nullptr || data->GetPath().IsEmpty())
        return;
    const OvkETalExifApi* lib = OvkEGetTalExifLib();
    if (lib == nullptr || lib->openFile == nullptr || lib->getProperty == nullptr || lib->tiffOperatorId == nullptr)
        return;
    ITalUnknown* file = nullptr;
    if (lib->openFile(&file, data->GetPath(), 7) < 0 || file == nullptr)
        return;
    ITalImgProperty* property = nullptr;
    ITalTiffOperator* op = nullptr;
    // Each step needs the result of the one before: the file gives the property object, which is
    // then asked for its TIFF operator. The walk starts only if both succeed.
    if (lib->getProperty(&property, file, 0, 0, 0, 0, 0) >= 0 && property != nullptr &&
        property->QueryInterface(*lib->tiffOperatorId, reinterpret_cast<void**>(&op)) >= 0 && op != nullptr) {
        Listing listing{this, CString(), CString()};
        (void)op->EnumerateEntries(AddListingRow, &listing);
    }
    // Released in the reverse order of getting them, and also when the walk never started.
    OvkETalRelease(op);
    OvkETalRelease(property);
    OvkETalRelease(file);
    FitColumns();
}
