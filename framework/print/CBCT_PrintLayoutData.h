#ifndef CORVANE_CBCT_PRINTLAYOUTDATA_H
#define CORVANE_CBCT_PRINTLAYOUTDATA_H
// The print layout record: every print setting (kind of sheet, paper,
// copies, grids, photo options, the five text fonts with their colours and
// the header and footer items of index and contact sheets), its defaults,
// and the four print sections of the settings file.
#include "afx.h"

class CDlgAppPrint;

// Kinds of sheet.
enum { kPrintKindPhoto = 0, kPrintKindIndex = 1, kPrintKindContact = 2 };

// Header and footer slots: 0..2 header left, centre, right; 3..5 footer.
constexpr int kPrintSlotCount = 6;
// Largest grids the layout accepts (stored values are brought into range).
constexpr int kPrintMaxPhotoGrid = 4;
constexpr int kPrintMaxSheetGrid = 12;
constexpr int kPrintMaxCopiesPerPicture = 999;

class CBCT_PrintLayoutData {
public:
    // Builds the twelve empty text lists; the other fields stay unset until
    // SetDefault.
    CBCT_PrintLayoutData() = default;
    virtual ~CBCT_PrintLayoutData() = default;
    virtual const char* GetClassName() const { return "CBCT_PrintLayoutData"; }

    // Every field to its default; all twelve text lists emptied.
    void SetDefault();
    // TRUE only for kinds 1 and 2 with that kind's header-and-footer switch
    // on and a nonzero code in slots 0..2 (header) or 3..5 (footer).
    BOOL HasHeader(int kind) const;
    BOOL HasFooter(int kind) const;

    // Reads the four print sections of the INI file over the current values
    // (the record holds its defaults before). Values out of range are
    // brought into range; an empty face name of any font resets the record.
    void ReadSettings(LPCSTR iniPath);
    // Writes every stored field of the record to the four sections.
    void WriteSettings(LPCSTR iniPath) const;

    // The text an item slot shows for a code of 4 or more, or null when the
    // code selects no text of the slot's list.
    const CString* SlotText(int kind, int slot) const;

    CDlgAppPrint* m_pPrintDlg = nullptr;  // not owned
    int m_nPrintKind = 0;
    int m_nAreaType = 0;
    int m_nMakeMarginsUniform = 0;
    int m_nCopies = 1;
    int m_nOrientation = 1;
    int m_nPaper = 0;
    int m_nPhotoRows = 1;
    int m_nPhotoColumns = 1;
    int m_nPrecutType = 0;
    int m_nSelectPrintSize = 0;
    int m_nPrintSizePortrait = 0;
    int m_nPrintSizeLandscape = 0;
    int m_nMaintainAspect = 1;
    int m_nUnit = 0;
    int m_nCopiesPerPicture = 1;
    int m_nAutoRotate = 0;
    int m_nAutoRotateType = 0;
    int m_nPrintEntireArea = 0;
    int m_nArrangeWithoutMargins = 0;
    int m_nPrintDate = 0;
    int m_nDateFormat = 0;
    LOGFONTA m_lfPhotoDate{};
    COLORREF m_crPhotoDate = RGB(255, 255, 255);
    int m_nDateShadow = 1;
    int m_nIndexRows = 1;
    int m_nIndexColumns = 1;
    int m_nIndexFileName = 0;
    int m_nIndexShootingDate = 0;
    LOGFONTA m_lfIndexText{};
    COLORREF m_crIndexText = 0;
    int m_nIndexHeaderFooter = 0;
    LOGFONTA m_lfIndexHeader{};
    COLORREF m_crIndexHeader = 0;
    int m_nIndexSlot[kPrintSlotCount] = {};
    CStringArray m_aIndexSlotText[kPrintSlotCount];
    int m_nContactRows = 1;
    int m_nContactColumns = 1;
    DWORD m_dwContactItems = 0;
    int m_nTextPlacement = 0;
    LOGFONTA m_lfContactText{};
    COLORREF m_crContactText = 0;
    int m_nContactHeaderFooter = 0;
    LOGFONTA m_lfContactHeader{};
    COLORREF m_crContactHeader = 0;
    int m_nContactSlot[kPrintSlotCount] = {};
    CStringArray m_aContactSlotText[kPrintSlotCount];

    // Rows and columns of the kind's grid.
    int GridRows(int kind) const;
    int GridColumns(int kind) const;

private:
    void ClampValues();
};

#endif
