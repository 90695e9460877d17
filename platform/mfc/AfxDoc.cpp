/*
 * Resets documents and keeps the two-way link between a container document and its embedded items.
 * AddItem and RemoveItem change the item list and the item's back pointer together, and each
 * destructor clears the link from its side, so either may die first.
 */
#include "afxdoc.h"

IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)

BEGIN_MESSAGE_MAP(CDocument, CCmdTarget)
END_MESSAGE_MAP()

BOOL CDocument::OnNewDocument()
{
    DeleteContents();
    m_strPathName.Empty();
    m_bModified = FALSE;
    return TRUE;
}

// ---- embedded items

COleClientItem::COleClientItem(COleDocument* container)
{
    if (container != nullptr)
        container->AddItem(this);
}

COleClientItem::~COleClientItem()
{
    if (m_pDocument != nullptr)
        m_pDocument->RemoveItem(this);
}

void COleClientItem::SetInPlaceActive(CWnd* window, CWnd* frame)
{
    m_pInPlaceWnd = window;
    // Without a window the item is no longer active in place, so the frame is dropped too.
    m_pInPlaceFrame = window != nullptr ? frame : nullptr;
}

COleDocument::~COleDocument()
{
    // The items are not deleted here. Clearing the pointer keeps their destructors from calling
    // into a dead document.
    for (COleClientItem* item : m_items)
        item->m_pDocument = nullptr;
}

void COleDocument::AddItem(COleClientItem* item)
{
    // An item already in this document is not listed twice.
    if (item == nullptr || item->m_pDocument == this)
        return;
    // Leaving the old document first keeps an item in one list at most.
    if (item->m_pDocument != nullptr)
        item->m_pDocument->RemoveItem(item);
    m_items.push_back(item);
    item->m_pDocument = this;
}

void COleDocument::RemoveItem(COleClientItem* item)
{
    auto at = std::find(m_items.begin(), m_items.end(), item);
    // An item not in this list keeps its pointer, which may name another document.
    if (at == m_items.end())
        return;
    m_items.erase(at);
    item->m_pDocument = nullptr;
}

COleClientItem* COleDocument::GetInPlaceActiveItem(CWnd* frame)
{
    for (COleClientItem* item : m_items) {
        CWnd* window = item->GetInPlaceWindow();
        // The stored window may have been destroyed since activation, so its handle is checked as
        // well.
        if (window == nullptr || !::IsWindow(window->GetSafeHwnd()))
            continue;
        // A null frame accepts any; the item added earliest wins.
        if (frame == nullptr || item->GetInPlaceFrame() == frame)
            return item;
    }
    return nullptr;
}
