#ifndef CORVANE_AFXDOC_H
#define CORVANE_AFXDOC_H
// The document of a document/view pair: a command target with a title and
// a path, made by its run-time class. The framework's documents hold no
// data of their own; what a document template would add is not needed.
// A container document keeps its embedded items (COleDocument), so that
// menus can find the one active in place.
#include "afxwin.h"

#include <algorithm>
#include <vector>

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

class COleDocument;

// An embedded item of a container document. The item is active in place
// while a server shows it in a window of its own inside a frame of the
// container; the activation reports that window and frame here.
class COleClientItem : public CCmdTarget {
public:
    // Joins the container's items (none for null).
    explicit COleClientItem(COleDocument* container = nullptr);
    ~COleClientItem() override;
    COleClientItem(const COleClientItem&) = delete;
    COleClientItem& operator=(const COleClientItem&) = delete;

    COleDocument* GetDocument() const { return m_pDocument; }
    // The window the item is active in (not owned); null when it is not
    // active in place.
    CWnd* GetInPlaceWindow() const { return m_pInPlaceWnd; }
    BOOL IsInPlaceActive() const { return m_pInPlaceWnd != nullptr; }
    // The frame of the container the item is active in (not owned).
    CWnd* GetInPlaceFrame() const { return m_pInPlaceFrame; }
    // Activation in place begins (a window and the container's frame) or,
    // with nulls, ends.
    void SetInPlaceActive(CWnd* window, CWnd* frame);

private:
    friend class COleDocument;
    COleDocument* m_pDocument = nullptr;  // not owned
    CWnd* m_pInPlaceWnd = nullptr;        // not owned
    CWnd* m_pInPlaceFrame = nullptr;      // not owned
};

// A document that contains embedded items (it does not own them: an item
// leaves the list when it is destroyed, and the document lets go of those
// left when it goes).
class COleDocument : public CDocument {
public:
    COleDocument() = default;
    ~COleDocument() override;

    void AddItem(COleClientItem* item);
    void RemoveItem(COleClientItem* item);
    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    // The item active in place in the frame (any frame for null); null
    // when none is.
    COleClientItem* GetInPlaceActiveItem(CWnd* frame);

private:
    std::vector<COleClientItem*> m_items;  // not owned
};

#endif
