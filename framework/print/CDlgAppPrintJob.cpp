// Print: the copy limit, the settings written from the controls, the fit of
// index and contact texts, the hand-over to the print job; and the reading
// of pictures for the preview and the job.
#include "CDlgAppPrint.h"

#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"
#include "CBCT_FileData.h"
#include "CBCT_PrintText.h"
#include "CBCT_View.h"
#include "OvkYTccb.h"
#include "PrintPageSupport.h"
#include "PrintRes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {
namespace cdlg_app_print_job {

// The 25 item keys of the contact page, in item order.
const char* const kItemKeys[25] = {
    "FILE_NAME", "MODEL_NAME", "CAMERAID", "LENS",      "FOCAL",    "SHUTTER",   "APERTURE",   "EXPOSURE", "FLUSH",
    "WB",        "SATURATION", "CONTRAST", "SHARPNESS", "COLOR",    "SHOOTMODE", "PHOTOMETRY", "ISO",      "FOCUS",
    "MACRO",     "DRIVE",      "FORMAT",   "PIXELS",    "DATETIME", "DATEONLY",  "COMMENT"};

// The text is never used as a printf format, so a loaded string with other percent signs cannot
// ask for arguments that are not there. The number replaces %d only when that is the sole percent
// sign: "At most %d copies" with 5 gives "At most 5 copies". Other texts get the number appended
// after a space.
CString FormatWithNumber(const CString& format, int number)
{
    // The longest int, -2147483648, takes 11 characters and the terminator, so 16 are enough.
    char digits[16];
    snprintf(digits, sizeof digits, "%d", number);
    const int at = format.Find("%d");
    if (at >= 0 && format.Find('%') == at && format.Find('%', at + 2) < 0)
        return format.Left(at) + digits + format.Mid(at + 2);
    return format + " " + digits;
}

void WriteNumber(LPCSTR ini, LPCSTR section, LPCSTR key, int value)
{
    char buffer[16];
    snprintf(buffer, sizeof buffer, "%d", value);
    ::WritePrivateProfileStringA(section, key, buffer, ini);
}

// Reads the position the spin holds, not the text of its field. The last argument is 0, so no
// error is reported back to the caller.
int SpinPos(HWND dialog, int id)
{
    return static_cast<int>(::SendDlgItemMessageA(dialog, id, UDM_GETPOS32, 0, 0));
}

// With nothing selected the answer is CB_ERR, so callers can get -1, and SavePrintSetting writes
// it as it is.
int Selection(HWND dialog, int id)
{
    return static_cast<int>(::SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0));
}

// The stored lfHeight is taken as points and turned into printer dots: 10 points at 600 dots per
// inch give 10 * 600 / 72, rounded to 83. The minus sign makes the font mapper match the character
// height instead of the cell height.
LOGFONTA PrinterFont(CDC* printer, const LOGFONTA& font)
{
    LOGFONTA copy = font;
    copy.lfHeight = -::MulDiv(font.lfHeight, printer->GetDeviceCaps(LOGPIXELSY), 72);
    return copy;
}

// Returns the extension in lower case with its dot, so callers compare with ".jpg" and the like. A
// dot inside a folder name does not count: in "C:\a.b\photo" the dot is at 4 and the last slash at
// 6, which gives an empty string.
CString Extension(const CString& path)
{
    const int dot = path.ReverseFind('.');
    const int slash = std::max(path.ReverseFind('\\'), path.ReverseFind('/'));
    if (dot < 0 || dot < slash)
        return CString();
    CString extension = path.Mid(dot);
    extension.MakeLower();
    return extension;
}

}  // namespace cdlg_app_print_job
}  // namespace

// Fills out with a top-down 32-bit picture and the bare file name. With maxSide above 0 neither
// side of the copied picture exceeds it; 0 or less keeps the full size. On false the contents of
// out must not be relied on.
bool ReadPrintPicture(const CString& path, int maxSide, CBCT_PrintPicture* out)
{
    if (::GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES)
        return false;
    const CString extension = cdlg_app_print_job::Extension(path);
    // A reduced camera JPEG never needs its full-size picture.
    if (maxSide > 0 && (extension == ".jpg" || extension == ".jpeg") && ReadPrintJpegFitted(path, maxSide, out))
        return true;
    // A JPEG whose reduced reading failed also arrives here and gets a second try through the
    // general reader.
    OvkZTccb* buffer = nullptr;
    if (extension == ".trf" || extension == ".tef")
        buffer = CBCT_Calc::ReadRawImage(path, extension == ".trf" ? 8 : 1, 0, 0, nullptr, nullptr);
    else
        buffer = CBCT_Calc::ReadImageFile(path, 0, 0, -1, -1);
    if (buffer == nullptr)
        return false;
    // Both blocks are used after the image buffer is deleted, so they must not point into it. The
    // smart pointers release them on each early return below.
    std::unique_ptr<BYTE[]> info(reinterpret_cast<BYTE*>(CBCT_Calc::GetBMPInfo(buffer, 1)));
    std::unique_ptr<BYTE[]> bits(CBCT_Calc::GetDIBData(buffer, 1));
    CBCT_Calc::DeleteTccb(buffer);
    if (!info || !bits)
        return false;
    const BITMAPINFOHEADER& header = reinterpret_cast<BITMAPINFO*>(info.get())->bmiHeader;
    const int w = header.biWidth;
    // A negative biHeight marks a picture stored top row first. The sign is dropped for the size
    // and remembered in bottomUp for the row lookup.
    const int h = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    if (w < 1 || h < 1)
        return false;
    const bool bottomUp = header.biHeight > 0;
    // Nearest pixel into the target rectangle of a width x height picture.
    int width = w, height = h;
    CRect target(0, 0, w, h);
    if (maxSide > 0 && (w > maxSide || h > maxSide)) {
        // The picture keeps its shape: a square with white bands would be
        // fitted into its cell smaller than the page prints it, and would
        // never be turned by the automatic rotation.
        target = CBCT_Calc::CalcFittingRect(CRect(0, 0, maxSide, maxSide), CRect(0, 0, w, h));
        // The fitted rectangle may lie away from the origin of the square. Moving it to 0,0 makes
        // its size the size of the whole output, without bands around it.
        target.OffsetRect(-target.left, -target.top);
        // A very long, thin picture can shrink to less than one pixel on its short side; it counts
        // as unreadable instead of giving an empty bitmap.
        if (target.Width() < 1 || target.Height() < 1)
            return false;
        width = target.Width();
        height = target.Height();
    }
    // Casting the first factor makes the whole product size_t, so a large picture does not
    // overflow int. At four bytes a pixel the rows need no padding.
    out->pixels.assign(static_cast<size_t>(width) * height * 4, 0xFF);
    for (int y = 0; y < target.Height(); ++y) {
        // Nearest source row, computed in 64 bits because y * h can exceed an int. With h 3000 and
        // a target height of 750, row 10 reads source row 40.
        int sy = static_cast<int>(static_cast<long long>(y) * h / target.Height());
        // A bottom-up source holds its last row first, so row 40 of 3000 is found at 2999 - 40 =
        // 2959.
        if (bottomUp)
            sy = h - 1 - sy;
        BYTE* row = &out->pixels[(static_cast<size_t>(y + target.top) * width + target.left) * 4];
        // The source is stepped as 32-bit pixels without row padding, which is the layout this
        // copy depends on.
        const BYTE* source = bits.get() + static_cast<size_t>(sy) * w * 4;
        for (int x = 0; x < target.Width(); ++x) {
            const int sx = static_cast<int>(static_cast<long long>(x) * w / target.Width());
            memcpy(row + static_cast<size_t>(x) * 4, source + static_cast<size_t>(sx) * 4, 4);
        }
    }
    out->info = BITMAPINFO{};
    out->info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    out->info.bmiHeader.biWidth = width;
    // The negative height tells GDI that the rows run from the top, as the loop above wrote them;
    // a positive one would print the picture upside down.
    out->info.bmiHeader.biHeight = -height;
    out->info.bmiHeader.biPlanes = 1;
    out->info.bmiHeader.biBitCount = 32;
    out->info.bmiHeader.biCompression = BI_RGB;
    // Without a slash both searches give -1, and Mid(0) then keeps the whole path as the name.
    const int slash = std::max(path.ReverseFind('\\'), path.ReverseFind('/'));
    out->fileName = path.Mid(slash + 1);
    return true;
}

// infoLines ends up with one entry for each item number, 0 to 24, so an entry's index is its item.
// The list is cleared first, which lets a picture be filled again.
void SetPrintPictureTexts(const CBCT_FileData& record, CBCT_PrintPicture* picture)
{
    picture->infoLines.clear();
    for (int item = 0; item < 25; ++item)
        picture->infoLines.push_back(record.GetExifInfo(item));
    const COleDateTime& date = record.m_ShootDate;
    // CTime counts from 1970 and does not go past the year 3000, so dates outside this window are
    // not converted. shootingDate then keeps its former value: readers must look at
    // hasShootingDate first.
    picture->hasShootingDate = record.m_nHasShootDate != 0 && date.GetStatus() == COleDateTime::valid &&
                               date.GetYear() >= 1971 && date.GetYear() < 3000;
    if (picture->hasShootingDate)
        picture->shootingDate = CTime(date.GetYear(), date.GetMonth(), date.GetDay(), date.GetHour(), date.GetMinute(),
                                      date.GetSecond());
}

// Checks the job, stores the settings and then hands over to one of three printing routes. The
// base class OnOK is not called, so this handler itself does not close the dialog.
void CDlgAppPrint::OnOK()
{
    CString device, port;
    DEVMODEA* mode = nullptr;
    if (!CBCT_PrinterAccess::Get()->GetDefaults(&device, &port, &mode))
        return;
    const int copies = CopiesFromSpin();
    // A driver without an answer (0 or an error) sets no limit: taken
    // literally it would refuse every print.
    const int limit = CBCT_PrinterAccess::Get()->QueryCopyLimit(device, port);
    // With a limit of 10 and 12 copies wanted, the message names 10, the spin goes back to 10 and
    // nothing is printed or saved; the user has to confirm again.
    if (limit > 0 && limit < copies) {
        CBCT_Calc::BCT_MessageBox(
            this, cdlg_app_print_job::FormatWithNumber(CBCT_ApplicationApp::LoadStringData(40091), limit),
            MB_OK | MB_ICONEXCLAMATION);
        SendDlgItemMessage(IDC_SPN_PRINT_COPIES, UDM_SETPOS32, 0, limit);
        return;
    }
    // Saved before the text checks, so the settings are kept even when one of those checks stops
    // the print.
    SavePrintSetting();
    const int kind = m_pRecord->m_nPrintKind;
    if (kind == kPrintKindContact && m_aTextCells.GetSize() > 0) {
        const int lines = CBCT_PrintGeometry::ContactLineCount(m_pRecord->m_dwContactItems);
        // Five lines of 40 need a cell at least 200 high: 200 passes, 199 is refused. Only the
        // first cell is measured, so it stands for the others.
        if (m_aTextCells[0].Height() < lines * m_nContactLineHeight) {
            CBCT_Calc::BCT_MessageBox(this, CBCT_ApplicationApp::LoadStringData(40027), MB_OK | MB_ICONEXCLAMATION);
            return;
        }
    }
    // The size test must come first, because CheckTextWidths reads cell 0 without asking whether
    // it exists.
    if ((kind == kPrintKindIndex || kind == kPrintKindContact) && m_aTextCells.GetSize() > 0 && !CheckTextWidths())
        return;

    // The record takes the copy count only now, after the last point where the print can be
    // refused.
    m_pRecord->m_nCopies = copies;
    m_pRecord->m_pPrintDlg = this;
    // Keeps the user from changing the layout or starting a second print during the hand-over.
    EnableWindow(FALSE);
    // The view reads each picture reduced to its cell and prints the texts
    // of its own copies of the records. The browse form view takes the job
    // as a window (its print command enables this dialog again); without
    // one, or when this dialog lays out another record than the view
    // prints with, a view of this record prints it here.
    CBCT_View* browse = m_pApp != nullptr ? dynamic_cast<CBCT_View*>(m_pApp->GetBCTView()) : nullptr;
    if (browse != nullptr && (!::IsWindow(browse->GetSafeHwnd()) || browse->GetRecord() != m_pRecord))
        browse = nullptr;
    // A set hand-over function takes precedence over both views.
    if (m_fnHandOver) {
        m_fnHandOver(this);
    } else if (browse != nullptr) {
        // The view needs the paths, cells and records before the print command reaches it, so this
        // call has to precede the message.
        browse->SetPrintPath(&m_aPaths, &m_aPictureCells, m_rcPrintable, &m_aFileData, m_nContactLineHeight,
                             &m_aTextCells);
        browse->SetAppPringDlg(this);
        // SendMessage returns only after the command has been handled, so the code below does not
        // run ahead of it.
        browse->SendMessage(WM_COMMAND, ID_FILE_PRINT, 0);
    } else {
        // This view lives only to the end of the block, so its printing has to be over when
        // OnFilePrint returns.
        CBCT_View view(m_pRecord);
        view.SetPrintPath(&m_aPaths, &m_aPictureCells, m_rcPrintable, &m_aFileData, m_nContactLineHeight,
                          &m_aTextCells);
        view.OnFilePrint();
    }
    EnableWindow(TRUE);
}

// Measures the texts with the printer's own font metrics and stops at the first one wider than its
// cell. True means that all fit, that the user accepts the overflow, or that no printer context
// could be made to measure with.
bool CDlgAppPrint::CheckTextWidths()
{
    CDC printer;
    if (!CreateDefaultPrinterDC(&printer, m_pRecord->m_nOrientation))
        return true;
    const int kind = m_pRecord->m_nPrintKind;
    const LOGFONTA& font = kind == kPrintKindIndex ? m_pRecord->m_lfIndexText : m_pRecord->m_lfContactText;
    // Must stay alive through the loop, since the measuring below relies on the font set up on
    // this printer context.
    CBCT_PrintTextScope scope(&printer, cdlg_app_print_job::PrinterFont(&printer, font), 0);
    const int cellWidth = m_aTextCells[0].Width();
    bool fits = true;
    for (INT_PTR k = 0; k < m_aPaths.GetSize() && fits; ++k) {
        // There can be fewer records than paths. A picture without one is checked by its file name
        // alone on an index page and not at all on a contact page.
        const auto* record = k < m_aFileData.GetSize() ? static_cast<const CBCT_FileData*>(m_aFileData[k]) : nullptr;
        std::vector<CString> texts;
        if (kind == kPrintKindIndex) {
            if (m_pRecord->m_nIndexFileName) {
                const CString& path = m_aPaths[k];
                texts.push_back(path.Mid(std::max(path.ReverseFind('\\'), path.ReverseFind('/')) + 1));
            }
            // Item 23 is the date without the time, DATEONLY in kItemKeys.
            if (m_pRecord->m_nIndexShootingDate && record)
                texts.push_back(record->GetExifInfo(23));
        } else if (record) {
            CStringArray lines;
            record->GetExifInfo(m_pRecord->m_dwContactItems, &lines);
            for (INT_PTR i = 0; i < lines.GetSize(); ++i)
                texts.push_back(lines[i]);
        }
        for (const CString& text : texts) {
            if (g_fnCalcTextRect(&printer, text).Width() > cellWidth) {
                fits = false;
                break;
            }
        }
    }
    if (fits)
        return true;
    return CBCT_Calc::BCT_MessageBox(this, CBCT_ApplicationApp::LoadStringData(40026), MB_YESNO | MB_ICONQUESTION) ==
           IDYES;
}

// Writes the state of the controls, not of the record, to the ini file. Without an application
// object or a file path it does nothing and reports nothing.
void CDlgAppPrint::SavePrintSetting()
{
    using namespace cdlg_app_print_job;
    if (!m_pApp)
        return;
    const CString path = m_pApp->GetINIFilePath();
    if (path.IsEmpty())
        return;
    // Points into path, which therefore has to stay unchanged until the last write.
    const char* ini = path;
    using print_page::Checked;
    HWND d = m_hWnd;
    HWND photo = m_dlgPhoto.GetSafeHwnd();
    HWND index = m_dlgIndex.GetSafeHwnd();
    HWND contact = m_dlgContact.GetSafeHwnd();
    // Number fields go in as the numbers their spins accepted: a field's
    // text only stands when its spin took it.
    WriteNumber(ini, "PRINTER", "AREA_TYPE", Selection(d, IDC_CMB_PRINT_CELL_SHAPE));
    WriteNumber(ini, "PRINTER", "MAKE_MARGINS_UNIFORM", Checked(d, IDC_CHK_PRINT_UNIFORM));
    WriteNumber(ini, "PRINTER", "COPIES", SpinPos(d, IDC_SPN_PRINT_COPIES));
    WriteNumber(ini, "PRINTER", "ORIENTATION_PORTRAIT", Checked(d, IDC_RD_PRINT_PORTRAIT));
    WriteNumber(ini, "PRINTER", "ORIENTATION_LANDSCAPE", Checked(d, IDC_RD_PRINT_LANDSCAPE));
    // A page whose window does not exist is skipped, so its section keeps the values of an earlier
    // save.
    if (photo) {
        const char* s = "PRINTER-PHOTO";
        WriteNumber(ini, s, "PLAIN_PAPER", Checked(photo, IDC_RD_PRINT_PLAIN));
        WriteNumber(ini, s, "PRECUT_PAPER", Checked(photo, IDC_RD_PRINT_PRECUT));
        WriteNumber(ini, s, "ROWS", SpinPos(photo, IDC_SPN_PRINT_ROWS));
        WriteNumber(ini, s, "COLUMNS", SpinPos(photo, IDC_SPN_PRINT_COLUMNS));
        WriteNumber(ini, s, "SELECT_PRINT_SIZE", Checked(photo, IDC_CHK_PRINT_SIZE));
        // The sizes are kept in printer pixels: the fields show another unit.
        WriteNumber(ini, s, "PRINT_SIZE_PORTRAIT", SpinPos(photo, IDC_SPN_PRINT_WIDTH));
        WriteNumber(ini, s, "PRINT_SIZE_LANDSCAPE", SpinPos(photo, IDC_SPN_PRINT_HEIGHT));
        WriteNumber(ini, s, "PRECUT_PAPER_TYPE", Selection(photo, IDC_CMB_PRINT_PRECUT));
        WriteNumber(ini, s, "UNIT", Selection(photo, IDC_CMB_PRINT_UNIT));
        WriteNumber(ini, s, "NUMBER_OF_PRINTED_COPIES", SpinPos(photo, IDC_SPN_PRINT_PER_PICTURE));
        // The key text identifies the entry in the file: respelling it would leave values already
        // saved under this name behind.
        WriteNumber(ini, s, "AUTO_RATATE", Checked(photo, IDC_CHK_PRINT_ROTATE));
        WriteNumber(ini, s, "AUTO_RATATE_TYPE", Selection(photo, IDC_CMB_PRINT_ROTATE));
        WriteNumber(ini, s, "PRINT_ENTIRE_AREA", Checked(photo, IDC_CHK_PRINT_FILL));
        WriteNumber(ini, s, "ARRANGE_WITHOUT_MARGINS", Checked(photo, IDC_CHK_PRINT_NO_MARGIN));
        WriteNumber(ini, s, "PRINT_DATE", Checked(photo, IDC_CHK_PRINT_DATE));
        WriteNumber(ini, s, "DATE", Checked(photo, IDC_RD_PRINT_DATE_ONLY));
        WriteNumber(ini, s, "DATE_TIME", Checked(photo, IDC_RD_PRINT_DATE_TIME));
        WriteNumber(ini, s, "ADD_SHADOW", Checked(photo, IDC_CHK_PRINT_SHADOW));
        WriteNumber(ini, s, "MAINTAIN_ASPECT_RATIO", Checked(photo, IDC_CHK_PRINT_ASPECT));
    }
    if (index) {
        const char* s = "PRINTER-INDEX";
        WriteNumber(ini, s, "ROWS", SpinPos(index, IDC_SPN_PRINT_ROWS));
        WriteNumber(ini, s, "COLUMNS", SpinPos(index, IDC_SPN_PRINT_COLUMNS));
        WriteNumber(ini, s, "FILE_NAME", Checked(index, IDC_CHK_PRINT_FILE_NAME));
        WriteNumber(ini, s, "SHOOTING_DATE", Checked(index, IDC_CHK_PRINT_SHOOT_DATE));
        WriteNumber(ini, s, "HEADER_FOOTER", Checked(index, IDC_CHK_PRINT_HEADER));
    }
    if (contact) {
        const char* s = "PRINTER-CONTACT";
        WriteNumber(ini, s, "ROWS", SpinPos(contact, IDC_SPN_PRINT_ROWS));
        WriteNumber(ini, s, "COLUMNS", SpinPos(contact, IDC_SPN_PRINT_COLUMNS));
        // Bit k belongs to kItemKeys[k], and cleared items are written as 0 too. A mask of 5
        // stores 1 for FILE_NAME and CAMERAID and 0 for the other 23.
        const DWORD mask = m_dlgContact.GetItemMask();
        for (int k = 0; k < 25; ++k)
            WriteNumber(ini, s, kItemKeys[k], (mask >> k) & 1);
        WriteNumber(ini, s, "RIGHT_OF_IMAGE", Checked(contact, IDC_RD_PRINT_RIGHT));
        WriteNumber(ini, s, "BELOW_OF_IMAGE", Checked(contact, IDC_RD_PRINT_BELOW));
        WriteNumber(ini, s, "HEADER_FOOTER", Checked(contact, IDC_CHK_PRINT_HEADER));
    }
}
