/*
 * A left press posts WM_BCT_CHECKLIST_CLICK to the parent window without waiting, then gets the
 * list's normal handling.
 */
#include "CBCT_SmallCtrls.h"

BEGIN_MESSAGE_MAP(CBCT_CheckListBox, CCheckListBox)
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

void CBCT_CheckListBox::OnLButtonDown(UINT flags, CPoint point)
{
    if (m_pParentWindow && m_pParentWindow->GetSafeHwnd())
        m_pParentWindow->PostMessage(WM_BCT_CHECKLIST_CLICK, 0, 0);
    CCheckListBox::OnLButtonDown(flags, point);
}
