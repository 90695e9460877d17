#include "CBCT_ApplicationApp.h"
#include "CBCT_SmallCtrls.h"
#include "CDlgAppCol.h"

#include <shellapi.h>

BEGIN_MESSAGE_MAP(CBCT_Static, CStatic)
ON_WM_DROPFILES()
END_MESSAGE_MAP()

void CBCT_Static::PreSubclassWindow()
{
    SetFont(CFont::FromHandle(static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT))));
    CStatic::PreSubclassWindow();
}

void CBCT_Static::SetStaticType(int type)
{
    m_nStaticType = type;
    if (type == 0 || type == 1)
        DragAcceptFiles(TRUE);
}

void CBCT_Static::OnDropFiles(HDROP drop)
{
    // Every name is read at its own length, however long: a name is never cut.
    CStringArray paths;
    UINT count = ::DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        UINT length = ::DragQueryFileA(drop, i, nullptr, 0);
        if (length == 0)
            continue;
        CString path;
        char* buffer = path.GetBuffer(static_cast<int>(length) + 1);
        UINT got = ::DragQueryFileA(drop, i, buffer, length + 1);
        path.ReleaseBuffer(static_cast<int>(got));
        if (got == length)
            paths.Add(path);
    }
    CBCT_ApplicationApp* app = CBCT_ApplicationApp::GetApp();
    // The collection's pane window; the pane views are asked when no pane
    // window has registered itself.
    if (app && (m_nStaticType == 0 || m_nStaticType == 1)) {
        CDlgAppColA* dialog = CDlgAppColA::GetPaneWindow(m_nStaticType);
        if (dialog == nullptr)
            dialog = m_nStaticType == 0 ? CDlgAppColA::FromPane(app->GetColAView())
                                        : CDlgAppColB::FromPane(app->GetColBView());
        if (dialog != nullptr)
            dialog->AddThumbnails(&paths);
    }
    if (app)
        app->m_nDragSource = -1;
    Default();
    // The drop handle is the receiver's to free.
    ::DragFinish(drop);
}
