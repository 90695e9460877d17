/*
 * Shows the system's open or save dialog and reads back the chosen paths. The constructor fills in
 * the OPENFILENAME record, DoModal runs the dialog, and HookProc ties its window to the object.
 * The path methods then read the result buffer.
 */
#include "afxfiledlg.h"

CFileDialog::CFileDialog(BOOL openFileDialog, const char* defaultExt, const char* fileName, DWORD flags,
                         const char* filter, CWnd* parent)
    : m_bOpenFileDialog(openFileDialog), m_strDefExt(defaultExt)
{
    m_pParentWnd = parent;
    m_ofn.lStructSize = sizeof(m_ofn);
    m_ofn.lpstrFile = m_szFileName;
    m_ofn.nMaxFile = sizeof(m_szFileName);
    m_ofn.Flags = flags | OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLESIZING;
    m_ofn.lpfnHook = &CFileDialog::HookProc;
    m_ofn.lCustData = reinterpret_cast<LPARAM>(this);
    if (defaultExt != nullptr)
        m_ofn.lpstrDefExt = m_strDefExt;
    if (fileName != nullptr)
        lstrcpynA(m_szFileName, fileName, sizeof(m_szFileName));
    if (filter != nullptr) {
        m_strFilter = filter;
        // "|" separates the pairs; the system wants NULs.
        int length = m_strFilter.GetLength();
        char* p = m_strFilter.GetBuffer(length + 1);
        for (int i = 0; i < length; ++i) {
            if (IsDBCSLeadByte(static_cast<BYTE>(p[i])) && i + 1 < length)
                ++i;  // a trail byte is never a separator
            else if (p[i] == '|')
                p[i] = '\0';
        }
        // The length is given because the text now holds NULs and would otherwise be cut at the
        // first. "Text|*.txt|" has become two NUL-ended strings.
        m_strFilter.ReleaseBuffer(length);
        m_ofn.lpstrFilter = m_strFilter;
    }
}

INT_PTR CFileDialog::DoModal()
{
    CWnd* owner = m_pParentWnd != nullptr ? m_pParentWnd : CWnd::GetActiveWindow();
    m_ofn.hwndOwner = owner != nullptr ? owner->GetSafeHwnd() : nullptr;
    // Taken again in case a string's buffer has moved since the constructor.
    if (m_ofn.lpstrDefExt != nullptr)
        m_ofn.lpstrDefExt = m_strDefExt;
    if (m_ofn.lpstrFilter != nullptr)
        m_ofn.lpstrFilter = m_strFilter;
    BOOL ok = m_bOpenFileDialog ? GetOpenFileNameA(&m_ofn) : GetSaveFileNameA(&m_ofn);
    if (m_hWnd != nullptr)
        Detach();
    // A failure to show the dialog also returns IDCANCEL.
    return ok ? IDOK : IDCANCEL;
}

// The record passed with WM_INITDIALOG carries the object in lCustData. Returning 0 leaves other
// messages to the dialog.
UINT_PTR CALLBACK CFileDialog::HookProc(HWND child, UINT message, WPARAM, LPARAM lParam)
{
    if (message != WM_INITDIALOG)
        return 0;
    auto* ofn = reinterpret_cast<OPENFILENAMEA*>(lParam);
    auto* dialog = reinterpret_cast<CFileDialog*>(ofn->lCustData);
    if (dialog == nullptr || !dialog->SubclassWindow(child))
        return 0;
    return dialog->OnInitDialog();
}

CString CFileDialog::GetPathName() const
{
    return CString(m_ofn.lpstrFile);
}

// A position is a pointer into the result buffer, so another DoModal makes it stale.
POSITION CFileDialog::GetStartPosition() const
{
    return m_ofn.lpstrFile[0] != '\0' ? reinterpret_cast<POSITION>(m_ofn.lpstrFile) : nullptr;
}

// For "C:\dir", "a.txt", "b.txt" the first call skips the folder and returns "C:\dir\a.txt"; the
// second returns "C:\dir\b.txt" and sets position to null.
CString CFileDialog::GetNextPathName(POSITION& position) const
{
    // One path, or a folder followed by names, each ended by a NUL.
    const char* base = m_ofn.lpstrFile;
    const char* at = reinterpret_cast<const char*>(position);
    size_t folderLength = strlen(base);
    bool multiple = base[folderLength + 1] != '\0';
    if (!multiple) {
        position = nullptr;
        return CString(base);
    }
    if (at == base)
        at = base + folderLength + 1;
    CString path = base;
    if (!path.IsEmpty() && path[path.GetLength() - 1] != '\\')
        path += '\\';
    path += at;
    const char* next = at + strlen(at) + 1;
    position = *next != '\0' ? reinterpret_cast<POSITION>(const_cast<char*>(next)) : nullptr;
    return path;
}
