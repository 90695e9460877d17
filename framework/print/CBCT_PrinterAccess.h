#ifndef CORVANE_CBCT_PRINTERACCESS_H
#define CORVANE_CBCT_PRINTERACCESS_H
// What the print dialog asks of the default printer: its names and the
// application's copy of its settings (DEVMODE, kept between calls as the
// application's printer defaults), its copy limit, and device contexts to
// lay out on. One object serves the process; tests put their own in its
// place to stand for printers the machine does not have.
#include "CBCT_PrintGeometry.h"

#include "afx.h"

#include <vector>

class CBCT_PrinterAccess {
public:
    virtual ~CBCT_PrinterAccess() = default;

    // The default printer's device and port names and the settings the
    // application keeps for it (first asked of the spooler, then kept; the
    // dialog writes orientation and copies into them). FALSE without a
    // default printer; *mode then stays untouched. The mode is lent.
    virtual BOOL GetDefaults(CString* device, CString* port, DEVMODEA** mode);
    // The printer's largest copy count (DeviceCapabilities DC_COPIES), as
    // the driver answers it: 0 or negative when it has no answer.
    virtual int QueryCopyLimit(const CString& device, const CString& port);
    // A context of the default printer with the kept settings, in the
    // orientation (0 portrait, 1 landscape); FALSE without a printer.
    virtual BOOL CreatePrinterDC(CDC* dc, int orientation);
    // The printer's eight values of a context made by CreatePrinterDC.
    virtual CBCT_PrintMetrics Metrics(CDC* dc) { return CBCT_PrintMetrics::FromDC(dc->m_hAttribDC); }
    // Takes settings chosen in the print setup dialog as the kept ones.
    virtual void SetDefaults(const DEVMODEA* mode, const CString& device, const CString& port);

    // The process's access (a spooler-backed one unless replaced).
    static CBCT_PrinterAccess* Get();
    // Replaces it (null restores the spooler's); answers the previous one.
    // The object is not owned.
    static CBCT_PrinterAccess* Set(CBCT_PrinterAccess* access);

protected:
    std::vector<BYTE> m_mode;  // the kept DEVMODE with its private part
    CString m_strDevice;
    CString m_strPort;
};

#endif
