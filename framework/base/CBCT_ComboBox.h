#ifndef CORVANE_CBCT_COMBOBOX_H
#define CORVANE_CBCT_COMBOBOX_H
// The framework's combo boxes: CBCT_ComboBox, an owner-drawn combo box
// (fixed item height, with strings) whose entries are texts, icons, colour
// swatches or small pictures read from files, one CBCT_ComboItem record per
// entry at the entry's index; and CBCT_NormalComboBox, a plain combo box of
// the framework's own class. Both give their control the stock
// DEFAULT_GUI_FONT when they subclass it.
#include "afx.h"
#include "afxctrls.h"

class CBCT_ComboItem {
public:
    enum Kind { kNone = -1, kString = 0, kIcon = 1, kColor = 2, kBitmapFile = 3, kPictureFile = 4 };

    CBCT_ComboItem() { }
    ~CBCT_ComboItem() { ReleasePicture(); }
    CBCT_ComboItem(const CBCT_ComboItem&) = delete;
    CBCT_ComboItem& operator=(const CBCT_ComboItem&) = delete;

    // Frees the bitmap file (kind 3) or the header and bits (kind 4) and
    // clears the five picture pointers.
    void ReleasePicture();
    // Empty strings, kind -1, colour 0, no picture.
    void Clear();
    bool HasPicture() const { return m_pBitmapInfo != nullptr && m_pBits != nullptr; }

    CString m_strText;
    int m_nKind = kNone;
    CString m_strPath;
    COLORREF m_crColor = 0;
    BYTE* m_pFileData = nullptr;  // kind 3: the whole file; owned (malloc)
    BITMAPFILEHEADER* m_pFileHeader = nullptr;
    BITMAPINFOHEADER* m_pInfoHeader = nullptr;
    BITMAPINFO* m_pBitmapInfo = nullptr;  // kind 4: owned (delete[])
    BYTE* m_pBits = nullptr;              // kind 4: owned (delete[])
};

class CBCT_ComboBox : public CComboBox {
    DECLARE_MESSAGE_MAP()
public:
    CBCT_ComboBox() { }
    ~CBCT_ComboBox() override;

    // Each answers the entry's index (CB_ERR, CB_ERRSPACE or -1 when nothing
    // was added).
    virtual int AddString(CString text);
    virtual int InsertString(int index, CString text);
    // hIcon 0 or 1 adds nothing (-1). The icon is the entry's item data; it
    // stays the caller's.
    virtual int AddIcon(HICON hIcon, CString text);
    // The first icon of the file, shown without text; the entry's string is
    // the path.
    virtual int AddIcon(CString path);
    virtual int InsertIcon(int index, HICON hIcon, CString text);
    virtual int InsertIcon(int index, CString path);
    virtual int AddColor(COLORREF color);
    virtual int InsertColor(int index, COLORREF color);
    // A Windows bitmap file, or (Tiff) any picture the image reader knows.
    virtual int AddBMP(CString path);
    virtual int InsertBMP(int index, CString path);
    virtual int AddTiff(CString path);
    virtual int InsertTiff(int index, CString path);
    virtual int SelectBCTItem(int index);
    // Removes the entry and its record; answers the remaining count.
    virtual int DeleteBCTItem(int index);
    virtual void OnOutputIcon(LPDRAWITEMSTRUCT item, int unused);

    // The record of an entry; null outside 0 .. count - 1.
    CBCT_ComboItem* GetBCTItem(int index) const;

    void MeasureItem(LPMEASUREITEMSTRUCT item) override;
    void DrawItem(LPDRAWITEMSTRUCT item) override;

    CPtrArray m_arrComboItem;  // CBCT_ComboItem*, owned, parallel to the entries
    int m_cxIcon = 16;
    int m_cyIcon = 16;

protected:
    void PreSubclassWindow() override;
    // Fill a record from a file: kind 3 from a Windows bitmap file whose
    // headers and rows lie inside it, kind 4 through the image reader; a
    // file that does not qualify leaves the record without a picture.
    void LoadBMP(CBCT_ComboItem* item, CString path);
    void LoadTiff(CBCT_ComboItem* item, CString path);
    void DrawBMP(LPDRAWITEMSTRUCT item);

private:
    // Puts a record at the index the control answered (appended for -1);
    // deletes it when the control refused the entry.
    int Place(CBCT_ComboItem* record, int answered, int insertAt);
    bool HasSelection() const { return GetCurSel() != CB_ERR && GetCount() > 0; }
};

class CBCT_NormalComboBox : public CComboBox {
    DECLARE_MESSAGE_MAP()
protected:
    void PreSubclassWindow() override;
};

#endif
