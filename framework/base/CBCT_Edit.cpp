/*
 * Gives an edit control the stock DEFAULT_GUI_FONT when it is subclassed.
 */
#include "CBCT_SmallCtrls.h"

BEGIN_MESSAGE_MAP(CBCT_Edit, CEdit)
END_MESSAGE_MAP()

void CBCT_Edit::PreSubclassWindow()
{
    SetFont(CFont::FromHandle(static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT))));
    CEdit::PreSubclassWindow();
}
