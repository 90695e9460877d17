#ifndef CORVANE_CBCT_APPCLIPBOARD_H
#define CORVANE_CBCT_APPCLIPBOARD_H
// The application object's file clipboard and hand-over helpers that
// other framework code and the tests reach without the application class.
#include "afxcoll.h"
#include "afxwin.h"

// The grid the clipboard commands act on in place of the browse window's
// default grid (null: the default grid). For hosts without a browse frame
// and for tests.
void CBCT_SetClipboardGrid(CWnd* grid);

// The file list of a CF_HDROP block of size bytes (read within the block:
// a header shorter than 20 bytes or a list offset beyond the block gives
// no paths; ANSI and wide lists). Paths longer than 260 characters are
// left out.
void CBCT_ReadDropList(const void* block, SIZE_T size, CStringArray* paths);

// The size of a 32-bit CF_DIB block (header and pixels) for a picture of
// width x height, worked out in 64 bits. FALSE, with *bytes 0, when the
// picture is empty, when the block would not fit 32 bits, or on version 4
// of the system when the pixels pass 0xFE0000 bytes.
BOOL CBCT_DibBlockBytes(long long width, long long height, BOOL winNT4, SIZE_T* bytes);

// The folder hand-overs go to, and the command line the outside editor is
// started with, for tests: the editor runner (null: ShellExecute).
typedef void (*CBCT_EditorRunner)(const CString& editor, const CString& parameters);
void CBCT_SetEditorRunner(CBCT_EditorRunner runner);

#endif
