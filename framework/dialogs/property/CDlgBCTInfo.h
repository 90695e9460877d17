#ifndef CORVANE_CDLGBCTINFO_H
#define CORVANE_CDLGBCTINFO_H
// The Exif information page of the property window: a two-column list of
// every IFD0, Exif, interoperability and GPS tag of a file that the tag
// tables know, with its name and its value as text. The file is read
// through the maker's metadata library, whose TIFF operator walks every
// directory entry with g_fnAddExifTagItem.
#include "afx.h"

#include "OvkETalExifLib.h"

class CBCT_FileData;
class CDlgBCTProperty;

class CDlgBCTInfo : public CDialog {
    DECLARE_MESSAGE_MAP()
public:
    explicit CDlgBCTInfo(CWnd* parent = nullptr);

    void SetDlgProperty(CDlgBCTProperty* owner) { m_pDlgProperty = owner; }
    // Clears the list and lists the tags of the record's file (nothing for
    // a null record or an empty path).
    void DisplayFileData(CBCT_FileData* data);
    // Appends one row at the end of the list.
    void AddTagItem(const CString& name, const CString& value);

    // The list's rows as they stand (name, value), for readers of the page.
    int GetItemCount() const;
    CString GetItemText(int item, int column) const;

    CWnd m_List;                      // the list view, control 1868
    CDlgBCTProperty* m_pDlgProperty;  // not owned

protected:
    BOOL OnInitDialog() override;
    // Enter and Escape do not end a page of a modeless window.
    void OnOK() override { }
    void OnCancel() override { }
    void InitPosition();
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnClickList(NMHDR* header, LRESULT* result);

private:
    void ActivatePane();
    // The tag column as wide as its longest name, the value column as wide
    // as its longest value and at least to the list's right edge.
    void FitColumns();
};

// The directory kind of a chain of pointer tags from the first directory:
// 1 IFD0 (empty chain), 2 Exif (34665), 3 interoperability (34665, 40965),
// 4 GPS (34853), 0 any other.
int g_fnGetExifDirectoryKind(ITalStackExifID* path);
// The name and value texts of one entry; false when the entry is not
// listed (unreadable header, unknown directory or tag, empty value, a
// formatter refusing it).
bool g_fnDescribeExifEntry(ITalTiffOperator* op, const TalEntry& entry, ITalStackExifID* path, CString& name,
                           CString& value);
// The walk's callback: context is the CDlgBCTInfo page.
bool g_fnAddExifTagItem(ITalTiffOperator* op, TalEntry entry, ITalStackExifID* path, void* context);

#endif
