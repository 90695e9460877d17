#ifndef CORVANE_AFXPRINTDLG_H
#define CORVANE_AFXPRINTDLG_H
// The print dialog: a PRINTDLGA record with the program's defaults, the
// system's dialog run over it, and the chosen printer's names, settings and
// device context.
#include <windows.h>

#include <commdlg.h>

#include "afxdialog.h"
#include "afxstring.h"

class CPrintDialog : public CDialog {
public:
    // printSetupOnly: the setup form of the dialog (PD_PRINTSETUP).
    explicit CPrintDialog(BOOL printSetupOnly,
                          DWORD flags = PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOPAGENUMS | PD_HIDEPRINTTOFILE |
                                        PD_NOSELECTION,
                          CWnd* parent = nullptr);
    ~CPrintDialog() override;

    // Runs the system dialog over m_pd; IDOK or IDCANCEL.
    INT_PTR DoModal() override;
    // Fills m_pd with the system's default printer without showing
    // anything (PD_RETURNDEFAULT); FALSE when there is no printer. The
    // handles then belong to this object.
    BOOL GetDefaults();
    // A device context of the printer in m_pd (owned by the caller), null
    // when the record names none.
    HDC CreatePrinterDC();

    // The printer in m_pd; empty (or null) when none.
    CString GetDeviceName() const;
    CString GetDriverName() const;
    CString GetPortName() const;
    // The locked DEVMODE of m_pd until the next call, null when none.
    DEVMODEA* GetDevMode() const;
    int GetCopies() const;
    // Puts a printer's blocks into m_pd; the object owns and frees them.
    void TakePrinter(HGLOBAL devMode, HGLOBAL devNames);

    PRINTDLGA m_pd = {};

private:
    CString DevNamesText(int which) const;
    // Handles this object allocated (GetDefaults) and frees again.
    HGLOBAL m_hOwnDevMode = nullptr;
    HGLOBAL m_hOwnDevNames = nullptr;
};

#endif
