#ifndef CORVANE_AFXDOC_H
#define CORVANE_AFXDOC_H
// The document of a document/view pair: a command target with a title and
// a path, made by its run-time class. The framework's documents hold no
// data of their own; what a document template would add is not needed.
#include "afxwin.h"

class CDocument : public CCmdTarget {
    DECLARE_DYNAMIC(CDocument)
public:
    CDocument() = default;
    ~CDocument() override = default;

    // A new, empty document: the path is cleared and the modified flag too.
    virtual BOOL OnNewDocument();
    virtual void DeleteContents() { }

    const CString& GetTitle() const { return m_strTitle; }
    virtual void SetTitle(const char* title) { m_strTitle = title != nullptr ? title : ""; }
    const CString& GetPathName() const { return m_strPathName; }
    virtual void SetPathName(const char* path) { m_strPathName = path != nullptr ? path : ""; }
    BOOL IsModified() const { return m_bModified; }
    void SetModifiedFlag(BOOL modified = TRUE) { m_bModified = modified; }

    DECLARE_MESSAGE_MAP()

private:
    CString m_strTitle;
    CString m_strPathName;
    BOOL m_bModified = FALSE;
};

#endif
