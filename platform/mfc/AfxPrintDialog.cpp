/*
 * Runs the system print dialog and keeps the application's chosen printer between uses. A printer
 * is a pair of global blocks, DEVMODE and DEVNAMES; the dialog and the application each hold their
 * own pair, and CopyBlock carries the choice across. DoPrintDialog loads the application's pair,
 * fetching the default printer on first use, gives copies to the dialog, and after OK stores
 * copies of the result. The m_hOwn... handles tell which blocks the dialog object must free.
 */
#include "afxprintdlg.h"

#include "afx.h"

#include <string.h>

namespace {
namespace afx_print_dialog {

// Takes the handle by reference and clears it, so a second call on the same variable does nothing.
void FreeBlock(HGLOBAL& block)
{
    if (block != nullptr)
        ::GlobalFree(block);
    block = nullptr;
}

// A movable copy of a global block (null for null or an empty block).
HGLOBAL CopyBlock(HGLOBAL source)
{
    if (source == nullptr)
        return nullptr;
    const SIZE_T size = ::GlobalSize(source);
    if (size == 0)
        return nullptr;
    HGLOBAL copy = ::GlobalAlloc(GMEM_MOVEABLE, size);
    if (copy == nullptr)
        return nullptr;
    const void* from = ::GlobalLock(source);
    void* to = ::GlobalLock(copy);
    if (from != nullptr && to != nullptr)
        memcpy(to, from, size);
    if (to != nullptr)
        ::GlobalUnlock(copy);
    if (from != nullptr)
        ::GlobalUnlock(source);
    // A copy that could not be filled is freed and reported as null, so callers never see
    // uninitialised contents.
    if (from == nullptr || to == nullptr) {
        ::GlobalFree(copy);
        return nullptr;
    }
    return copy;
}

}  // namespace afx_print_dialog
}  // namespace

CPrintDialog::CPrintDialog(BOOL printSetupOnly, DWORD flags, CWnd* parent)
{
    m_pParentWnd = parent;
    m_pd.lStructSize = sizeof(m_pd);
    m_pd.Flags = flags | (printSetupOnly ? PD_PRINTSETUP : 0);
    m_pd.nCopies = 1;
    m_pd.nMinPage = 1;
    m_pd.nMaxPage = 0xFFFF;
    m_pd.nFromPage = 1;
    m_pd.nToPage = 0xFFFF;
}

CPrintDialog::~CPrintDialog()
{
    using namespace afx_print_dialog;
    // Only what this object allocated; handles a caller put into m_pd (the
    // application's, say) stay theirs.
    if (m_pd.hDevMode == m_hOwnDevMode)
        m_pd.hDevMode = nullptr;
    if (m_pd.hDevNames == m_hOwnDevNames)
        m_pd.hDevNames = nullptr;
    FreeBlock(m_hOwnDevMode);
    FreeBlock(m_hOwnDevNames);
}

INT_PTR CPrintDialog::DoModal()
{
    // Without a parent, the active window becomes the owner.
    CWnd* owner = m_pParentWnd != nullptr ? m_pParentWnd : CWnd::GetActiveWindow();
    m_pd.hwndOwner = owner != nullptr ? owner->GetSafeHwnd() : nullptr;
    const BOOL ok = ::PrintDlgA(&m_pd);
    // The system may hand back other blocks than it got (it let the old
    // ones go): the new ones are this object's.
    if (m_pd.hDevMode != nullptr && m_pd.hDevMode != m_hOwnDevMode)
        m_hOwnDevMode = m_pd.hDevMode;
    if (m_pd.hDevNames != nullptr && m_pd.hDevNames != m_hOwnDevNames)
        m_hOwnDevNames = m_pd.hDevNames;
    // IDCANCEL stands for a failed call as well as for the user's cancel.
    return ok ? IDOK : IDCANCEL;
}

// Takes ownership of both blocks; either may be null. They must not be the ones already held,
// since those are freed first.
void CPrintDialog::TakePrinter(HGLOBAL devMode, HGLOBAL devNames)
{
    using namespace afx_print_dialog;
    FreeBlock(m_hOwnDevMode);
    FreeBlock(m_hOwnDevNames);
    m_pd.hDevMode = m_hOwnDevMode = devMode;
    m_pd.hDevNames = m_hOwnDevNames = devNames;
}

BOOL CPrintDialog::GetDefaults()
{
    using namespace afx_print_dialog;
    // PD_RETURNDEFAULT wants both handles null and shows nothing.
    m_pd.hDevMode = nullptr;
    m_pd.hDevNames = nullptr;
    FreeBlock(m_hOwnDevMode);
    FreeBlock(m_hOwnDevNames);
    const DWORD flags = m_pd.Flags;
    // PD_RETURNDC is masked out because the call would otherwise create a device context that
    // nothing here deletes. The caller's flags are put back afterwards for a later DoModal.
    m_pd.Flags = (flags & ~(PD_RETURNDC | PD_PRINTSETUP)) | PD_RETURNDEFAULT;
    m_pd.hwndOwner = nullptr;
    const BOOL ok = ::PrintDlgA(&m_pd);
    m_pd.Flags = flags;
    m_hOwnDevMode = m_pd.hDevMode;
    m_hOwnDevNames = m_pd.hDevNames;
    return ok && m_pd.hDevNames != nullptr;
}

// The caller must delete the returned DC. Null comes back if there is no device name or CreateDC
// fails; a missing DEVMODE only means the driver's default settings.
HDC CPrintDialog::CreatePrinterDC()
{
    const CString driver = GetDriverName(), device = GetDeviceName(), port = GetPortName();
    if (device.IsEmpty())
        return nullptr;
    DEVMODEA* mode = GetDevMode();
    HDC dc = ::CreateDCA(driver.IsEmpty() ? nullptr : static_cast<const char*>(driver), device,
                         port.IsEmpty() ? nullptr : static_cast<const char*>(port), mode);
    // Balances the lock taken in GetDevMode, once CreateDC has read the settings.
    if (mode != nullptr)
        ::GlobalUnlock(m_pd.hDevMode);
    return dc;
}

// Picks the driver for 0, the device for 1 and the port for other values. No block, a bad offset
// or a text without an end gives an empty string.
CString CPrintDialog::DevNamesText(int which) const
{
    if (m_pd.hDevNames == nullptr)
        return CString();
    const SIZE_T size = ::GlobalSize(m_pd.hDevNames);
    const DEVNAMES* names = static_cast<const DEVNAMES*>(::GlobalLock(m_pd.hDevNames));
    if (names == nullptr)
        return CString();
    const WORD offset = which == 0 ? names->wDriverOffset : which == 1 ? names->wDeviceOffset : names->wOutputOffset;
    CString text;
    // The offsets come from the block itself: a text that would run past
    // its end is not read.
    if (offset >= sizeof(DEVNAMES) && offset < size) {
        const char* start = reinterpret_cast<const char*>(names) + offset;
        // In a 40-byte block a text at offset 8 has 32 bytes left. A length of 32 means no
        // terminating null was found, and the text is dropped.
        const size_t length = strnlen(start, size - offset);
        if (length < size - offset)
            text = CString(start, static_cast<int>(length));
    }
    ::GlobalUnlock(m_pd.hDevNames);
    return text;
}

CString CPrintDialog::GetDriverName() const
{
    return DevNamesText(0);
}

CString CPrintDialog::GetDeviceName() const
{
    return DevNamesText(1);
}

CString CPrintDialog::GetPortName() const
{
    return DevNamesText(2);
}

// Leaves the block locked: after a non-null result the caller must call GlobalUnlock on
// m_pd.hDevMode.
DEVMODEA* CPrintDialog::GetDevMode() const
{
    return m_pd.hDevMode != nullptr ? static_cast<DEVMODEA*>(::GlobalLock(m_pd.hDevMode)) : nullptr;
}

int CPrintDialog::GetCopies() const
{
    // With this flag the count is read from the DEVMODE; without a usable one, nCopies serves.
    if (m_pd.Flags & PD_USEDEVMODECOPIES) {
        if (DEVMODEA* mode = GetDevMode()) {
            const int copies = mode->dmCopies;
            ::GlobalUnlock(m_pd.hDevMode);
            return copies;
        }
    }
    return m_pd.nCopies;
}

// ---- the application's printer

BOOL CWinApp::GetPrinterDeviceDefaults(tagPDA* printDialog)
{
    using namespace afx_print_dialog;
    if (printDialog == nullptr)
        return FALSE;
    if (m_hDevNames == nullptr) {
        // First use: the system's default printer becomes the application's.
        CPrintDialog defaults(FALSE);
        if (defaults.GetDefaults()) {
            // Copies are needed because the local dialog frees its own blocks when it goes out of
            // scope.
            m_hDevMode = CopyBlock(defaults.m_pd.hDevMode);
            m_hDevNames = CopyBlock(defaults.m_pd.hDevNames);
        }
    }
    if (m_hDevNames == nullptr)
        return FALSE;
    // The handles are only lent: the application still owns them, and a later DoPrintDialog may
    // free them. On success hDevMode can still be null, as only the names are checked.
    printDialog->hDevMode = m_hDevMode;
    printDialog->hDevNames = m_hDevNames;
    return TRUE;
}

INT_PTR CWinApp::DoPrintDialog(CPrintDialog* dialog)
{
    using namespace afx_print_dialog;
    if (dialog == nullptr)
        return IDCANCEL;
    PRINTDLGA probe = {};
    (void)GetPrinterDeviceDefaults(&probe);
    // The dialog works on copies; on OK the application takes copies of
    // what was chosen.
    dialog->TakePrinter(CopyBlock(m_hDevMode), CopyBlock(m_hDevNames));
    const INT_PTR result = dialog->DoModal();
    if (result == IDOK) {
        HGLOBAL names = CopyBlock(dialog->m_pd.hDevNames);
        // The old pair is freed only once the new names are safely copied, so a failed copy leaves
        // the earlier printer in place.
        if (names != nullptr) {
            FreeBlock(m_hDevMode);
            FreeBlock(m_hDevNames);
            m_hDevMode = CopyBlock(dialog->m_pd.hDevMode);
            m_hDevNames = names;
        }
    }
    return result;
}
