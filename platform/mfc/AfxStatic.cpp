/*
 * Creates a child window of the Win32 STATIC class, adding WS_CHILD to the caller's style.
 */
#include "afxstatic.h"

IMPLEMENT_DYNAMIC(CStatic, CWnd)

BOOL CStatic::Create(const char* text, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create("STATIC", text, style | WS_CHILD, rect, parent, id);
}
