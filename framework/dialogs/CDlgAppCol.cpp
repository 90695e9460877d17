/*
 * Keeps a collection as a list of paths without duplicates, compared without regard to case, and
 * finds the dialog object of a collection pane from its window at run time.
 */
#include "CDlgAppCol.h"

IMPLEMENT_DYNAMIC(CDlgAppColA, CDialog)
IMPLEMENT_DYNAMIC(CDlgAppColB, CDlgAppColA)

void CDlgAppColA::AddThumbnails(CStringArray* paths)
{
    if (!paths)
        return;
    for (int i = 0; i < paths->GetSize(); ++i) {
        const CString& path = paths->GetAt(i);
        BOOL known = FALSE;
        for (int j = 0; j < m_arrFiles.GetSize() && !known; ++j)
            known = m_arrFiles[j].CompareNoCase(path) == 0;
        if (!known)
            m_arrFiles.Add(path);
    }
}

namespace {

CObject* FindInPane(CWnd* pane, CRuntimeClass* cls)
{
    if (!pane || !pane->GetSafeHwnd())
        return nullptr;
    // FromHandlePermanent answers with objects already bound to the handle; a temporary CWnd would
    // not carry the dialog's class, and IsKindOf would fail on it.
    CWnd* self = CWnd::FromHandlePermanent(pane->GetSafeHwnd());
    if (self && self->IsKindOf(cls))
        return self;
    for (HWND child = ::GetWindow(pane->GetSafeHwnd(), GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        CWnd* wnd = CWnd::FromHandlePermanent(child);
        if (wnd && wnd->IsKindOf(cls))
            return wnd;
    }
    return nullptr;
}

}  // namespace

CDlgAppColA* CDlgAppColA::FromPane(CWnd* pane)
{
    return static_cast<CDlgAppColA*>(FindInPane(pane, RUNTIME_CLASS(CDlgAppColA)));
}

CDlgAppColB* CDlgAppColB::FromPane(CWnd* pane)
{
    return static_cast<CDlgAppColB*>(FindInPane(pane, RUNTIME_CLASS(CDlgAppColB)));
}
