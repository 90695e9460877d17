/*
 * Answers the print dialog's questions about the default printer from the Windows spooler, through
 * one replaceable process-wide object. GetDefaults asks the system for the default printer's name
 * each time, but reads port and settings only when nothing is kept or the name has changed.
 * CreatePrinterDC goes through GetDefaults first, so that the kept bytes it copies are filled.
 * SetDefaults overwrites the same kept state.
 */
#include "CBCT_PrinterAccess.h"

#include <winspool.h>

namespace {
namespace cbct_printer_access {

CBCT_PrinterAccess g_spooler;
// Null stands for g_spooler; the object set here must outlive its use, as nothing deletes it.
CBCT_PrinterAccess* g_access = nullptr;

}  // namespace cbct_printer_access
}  // namespace

CBCT_PrinterAccess* CBCT_PrinterAccess::Get()
{
    using namespace cbct_printer_access;
    return g_access ? g_access : &g_spooler;
}

CBCT_PrinterAccess* CBCT_PrinterAccess::Set(CBCT_PrinterAccess* access)
{
    using namespace cbct_printer_access;
    // Read through Get, so the answer is never null and can be handed back to Set later to restore
    // it.
    CBCT_PrinterAccess* previous = Get();
    g_access = access;
    return previous;
}

BOOL CBCT_PrinterAccess::GetDefaults(CString* device, CString* port, DEVMODEA** mode)
{
    char name[512] = {};
    DWORD size = sizeof name;
    if (!::GetDefaultPrinterA(name, &size) || name[0] == 0)
        return FALSE;
    // The kept settings belong to one printer: another default starts anew.
    if (m_mode.empty() || m_strDevice != name) {
        m_mode.clear();
        // Set before the printer is opened: if a later step fails, m_mode is still empty, and that
        // alone makes the next call try again.
        m_strDevice = name;
        m_strPort.Empty();
        HANDLE printer = nullptr;
        if (!::OpenPrinterA(name, &printer, nullptr))
            return FALSE;
        DWORD needed = 0;
        ::GetPrinterA(printer, 2, nullptr, 0, &needed);
        // A port that can't be read is no failure; it stays empty.
        if (needed > 0) {
            std::vector<BYTE> info(needed);
            if (::GetPrinterA(printer, 2, info.data(), needed, &needed)) {
                auto* p2 = reinterpret_cast<PRINTER_INFO_2A*>(info.data());
                m_strPort = p2->pPortName ? p2->pPortName : "";
            }
        }
        LONG bytes = ::DocumentPropertiesA(nullptr, printer, name, nullptr, nullptr, 0);
        // Compared as signed, so an error answer of -1 fails the test instead of turning into a
        // huge size.
        if (bytes >= static_cast<LONG>(sizeof(DEVMODEA))) {
            m_mode.resize(static_cast<size_t>(bytes));
            if (::DocumentPropertiesA(nullptr, printer, name, reinterpret_cast<DEVMODEA*>(m_mode.data()), nullptr,
                                      DM_OUT_BUFFER) != IDOK)
                m_mode.clear();
        }
        ::ClosePrinter(printer);
        if (m_mode.empty())
            return FALSE;
    }
    if (device)
        *device = m_strDevice;
    if (port)
        *port = m_strPort;
    // Points into m_mode: writes through it change the kept settings, and a refill or SetDefaults
    // can leave it dangling.
    if (mode)
        *mode = reinterpret_cast<DEVMODEA*>(m_mode.data());
    return TRUE;
}

int CBCT_PrinterAccess::QueryCopyLimit(const CString& device, const CString& port)
{
    return static_cast<int>(::DeviceCapabilitiesA(device, port, DC_COPIES, nullptr, nullptr));
}

BOOL CBCT_PrinterAccess::CreatePrinterDC(CDC* dc, int orientation)
{
    DEVMODEA* mode = nullptr;
    CString device, port;
    if (!GetDefaults(&device, &port, &mode))
        return FALSE;
    // The context takes the orientation asked for; the kept settings keep theirs.
    std::vector<BYTE> copy(m_mode);
    auto* init = reinterpret_cast<DEVMODEA*>(copy.data());
    init->dmOrientation = static_cast<short>(orientation ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT);
    // The driver heeds dmOrientation only when this bit is set.
    init->dmFields |= DM_ORIENTATION;
    return dc->CreateDC("WINSPOOL", device, nullptr, init);
}

void CBCT_PrinterAccess::SetDefaults(const DEVMODEA* mode, const CString& device, const CString& port)
{
    if (mode == nullptr)
        return;
    // The driver's private data follows the public part: 156 and 1000 bytes keep 1156.
    const size_t bytes = static_cast<size_t>(mode->dmSize) + mode->dmDriverExtra;
    m_mode.assign(reinterpret_cast<const BYTE*>(mode), reinterpret_cast<const BYTE*>(mode) + bytes);
    m_strDevice = device;
    m_strPort = port;
}
