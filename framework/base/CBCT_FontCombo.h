#ifndef CBCT_FONTCOMBO_H
#define CBCT_FONTCOMBO_H
// The font combo box: the font families of the screen and of the default
// printer, sorted by the locale's collation, each with its TrueType or
// printer image, and up to six recently used fonts above a double line. A
// name typed into the edit field that is no font is undone when the control
// loses the focus. A control made from a dialog template is filled by
// calling Initialize.
#include <afxwin.h>

#include "afxcmn.h"
#include "afxcoll.h"
#include "afxctrls.h"

class CBCT_FontCombo : public CComboBox {
    DECLARE_MESSAGE_MAP()
public:
    enum : DWORD { kTrueType = 1, kPrinter = 2 };
    enum { kMostInUse = 6 };

    // One font family.
    class FontRecord : public CObject {
    public:
        BOOL m_bInUse = FALSE;  // among the recently used at the top
        DWORD m_dwType = 0;     // kTrueType, kPrinter, or 0 for other screen fonts
    };

    CBCT_FontCombo();
    ~CBCT_FontCombo() override;

    // Enumerates the fonts and fills the list.
    void Initialize();
    // Fills the map from the screen's and the default printer's fonts; FALSE
    // when the screen's enumeration fails.
    BOOL EnumerateFonts();
    // A record (not in use, of the type) unless the name has one.
    void AddFont(CString name, DWORD type);
    // Puts a font of the map at the top of the list, selected.
    void SetFontInUse(const CString& name);
    // Gives the edit field its text back when it names no font.
    void SetCurrentFont();
    // The record of a name, or null.
    FontRecord* FindFont(const CString& name) const;

    void DrawItem(LPDRAWITEMSTRUCT item) override;

    static int CALLBACK EnumFamScreenCallBackEx(const LOGFONTA* font, const TEXTMETRICA* metric, DWORD type,
                                                LPARAM self);
    static int CALLBACK EnumFamPrinterCallBackEx(const LOGFONTA* font, const TEXTMETRICA* metric, DWORD type,
                                                 LPARAM self);

protected:
    void PreSubclassWindow() override;
    int OnCreate(LPCREATESTRUCT create);
    void OnDestroy();
    void OnSetfocus();
    void OnKillfocus();
    void OnCloseUp();

private:
    void DeleteRecords();

public:
    CString m_strSaved;         // the edit field's text when the control got the focus
    CImageList m_imlFontType;   // image 0 printer font, image 1 TrueType font
    CMapStringToPtr m_mapFont;  // family name to record, owned
};

#endif
