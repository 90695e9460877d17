// The application object's file clipboard (Cut, Copy and Paste of files in
// the shell's own format, Copy of a picture as a device-independent
// bitmap), the hand-over of pictures to the outside editor, the recent-file
// lists and the spreading of new file names to every grid.
//
// Clipboard blocks of other programs are outside input: every read stays
// within the block's global size.
#include "CBCT_AppClipboard.h"

#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"
#include "CBCT_EditData.h"
#include "CBCT_FileData.h"
#include "CBCT_ThumbnailWnd.h"
#include "CommandRes.h"
#include "OvkEExport.h"
#include "OvkEImageServer.h"
#include "OvkETalvornParams.h"
#include "OvkYTccb.h"
#include "OvkZTccb.h"

#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {
namespace cbct_app_clipboard {

// While this is null the commands fall back to the application's default grid.
CWnd* g_clipboardGrid = nullptr;  // not owned
CBCT_EditorRunner g_editorRunner = nullptr;

// The grid the commands act on: roles 0 and 1 only.
CBCT_ThumbnailWnd* CommandGrid(CBCT_ApplicationApp* app)
{
    // The cast turns a window of another class into null, so callers have one null test for no
    // grid, a wrong window and a wrong role.
    CWnd* window = g_clipboardGrid != nullptr ? g_clipboardGrid : app->GetDefaultThumbWnd();
    CBCT_ThumbnailWnd* grid = dynamic_cast<CBCT_ThumbnailWnd*>(window);
    if (grid == nullptr || (grid->GetThumbFeather() != 0 && grid->GetThumbFeather() != 1))
        return nullptr;
    return grid;
}

bool IsFolder(const CString& path)
{
    // A path that cannot be queried counts as no folder.
    const DWORD attributes = ::GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

CString WithSlash(CString folder)
{
    // An empty path stays empty instead of becoming a lone backslash, which lets the paste
    // recognise that there is no target.
    if (!folder.IsEmpty() && !CBCT_Calc::CheckBackSlash(folder))
        folder += "\\";
    return folder;
}

HGLOBAL MakeDropBlock(const CStringArray& paths)
{
    // 20 bytes of DROPFILES and two zeros to end the list; each path adds its length and its own
    // zero. One path of 8 characters gives 31 bytes.
    SIZE_T size = 22;
    for (INT_PTR i = 0; i < paths.GetSize(); ++i)
        size += static_cast<SIZE_T>(paths[i].GetLength()) + 1;
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (block == nullptr)
        return nullptr;
    BYTE* bytes = static_cast<BYTE*>(::GlobalLock(block));
    if (bytes == nullptr) {
        ::GlobalFree(block);
        return nullptr;
    }
    DROPFILES* header = reinterpret_cast<DROPFILES*>(bytes);
    // fWide stays 0 from the zeroed allocation, which marks the names as single-byte text.
    header->pFiles = sizeof(DROPFILES);
    char* list = reinterpret_cast<char*>(bytes + sizeof(DROPFILES));
    for (INT_PTR i = 0; i < paths.GetSize(); ++i) {
        memcpy(list, static_cast<const char*>(paths[i]), paths[i].GetLength());
        // The byte stepped over is already zero and ends the name.
        list += paths[i].GetLength() + 1;
    }
    ::GlobalUnlock(block);
    return block;
}

HGLOBAL MakeEffectBlock(DWORD effect)
{
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 4);
    if (block == nullptr)
        return nullptr;
    if (void* bytes = ::GlobalLock(block)) {
        memcpy(bytes, &effect, 4);
        ::GlobalUnlock(block);
    }
    return block;
}

UINT EffectFormat()
{
    // Registering the same name again returns the same format number, in other programs too, so
    // calling this for each use is fine.
    return ::RegisterClipboardFormatA("Preferred DropEffect");
}

void RunEditor(const CString& editor, const CString& parameters)
{
    // An installed runner takes the place of the real program start and gets the same two strings.
    if (g_editorRunner != nullptr) {
        g_editorRunner(editor, parameters);
        return;
    }
    ::ShellExecuteA(nullptr, parameters.IsEmpty() ? nullptr : "open", editor,
                    parameters.IsEmpty() ? nullptr : static_cast<const char*>(parameters), nullptr, SW_SHOWNORMAL);
}

}  // namespace cbct_app_clipboard
}  // namespace

void CBCT_SetClipboardGrid(CWnd* grid)
{
    using namespace cbct_app_clipboard;
    g_clipboardGrid = grid;
}

void CBCT_SetEditorRunner(CBCT_EditorRunner runner)
{
    using namespace cbct_app_clipboard;
    g_editorRunner = runner;
}

// Appends the names of a CF_HDROP block to paths. The size must be the block's real size, because
// each read is checked against it and not against what the block says of itself.
void CBCT_ReadDropList(const void* block, SIZE_T size, CStringArray* paths)
{
    if (block == nullptr || paths == nullptr || size < sizeof(DROPFILES))
        return;
    DROPFILES header;
    // Copied out, so that the block's address needs no particular alignment.
    memcpy(&header, block, sizeof header);
    if (header.pFiles < sizeof(DROPFILES) || header.pFiles >= size)
        return;  // the list would lie outside the block
    const BYTE* bytes = static_cast<const BYTE*>(block);
    SIZE_T at = header.pFiles;
    if (header.fWide) {
        // A character needs two whole bytes, so a single odd byte at the end is ignored.
        while (at + 1 < size) {
            std::vector<wchar_t> name;
            while (at + 1 < size) {
                wchar_t c;
                memcpy(&c, bytes + at, 2);
                at += 2;
                if (c == 0)
                    break;
                name.push_back(c);
            }
            // Two zeros in a row end the list: the second one reads as an empty name.
            if (name.empty())
                break;
            // The offset is already past this name, so an overlong one is skipped and the next is
            // still read.
            if (name.size() > MAX_PATH)
                continue;
            name.push_back(0);
            // Room for 260 characters of two bytes each and the zero. A name that does not fit
            // makes the conversion return 0 and is left out.
            char narrow[MAX_PATH * 2 + 1] = "";
            if (::WideCharToMultiByte(CP_ACP, 0, name.data(), -1, narrow, sizeof narrow, nullptr, nullptr) > 0)
                paths->Add(narrow);
        }
        return;
    }
    while (at < size) {
        const char* start = reinterpret_cast<const char*>(bytes + at);
        // The search stops at the end of the block, where strlen could run beyond it.
        const void* end = memchr(start, 0, size - at);
        // An unterminated last entry is cut off by the block's end.
        const SIZE_T length = end != nullptr ? static_cast<const char*>(end) - start : size - at;
        if (length == 0)
            break;
        if (length <= MAX_PATH)
            paths->Add(CString(start, static_cast<int>(length)));
        // Steps over the name and its zero: 4 characters at offset 20 lead to offset 25. After an
        // unterminated last name the offset passes the size and the loop ends.
        at += length + 1;
    }
}

// ---- Cut and Copy of files

void CBCT_ApplicationApp::ThumbFileCopyToClipBoard(int cut)
{
    using namespace cbct_app_clipboard;
    HCURSOR old = ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
    m_bClipCut = cut;
    // The records belong to one Cut or Copy only, so those of the previous one go before new ones
    // are collected.
    RemoveClipFileData();
    CStringArray paths;
    CBCT_ThumbnailWnd* grid = nullptr;
    // In view 0 the current folder itself is what gets copied. There is no grid then, and no
    // records are kept.
    const bool fromTree = GetBCTCurrentView() == 0;
    if (fromTree) {
        if (!m_strLastDir.IsEmpty())
            paths.Add(m_strLastDir);
    } else {
        grid = CommandGrid(this);
        if (grid == nullptr) {
            ::SetCursor(old);
            return;
        }
        (void)grid->GetSelectedFiles(&paths);
    }
    if (paths.GetSize() > 0) {
        HGLOBAL drop = MakeDropBlock(paths);
        // Folders get no record, so an index in m_ClipFileData can differ from the index in paths;
        // the paste compares file names for that reason.
        for (INT_PTR i = 0; i < paths.GetSize() && grid != nullptr; ++i) {
            if (IsFolder(paths[i]))
                continue;
            CBCT_FileData* record = new (std::nothrow) CBCT_FileData;
            if (record == nullptr)
                continue;
            // When the grid has no data for the file, the record carries just the path.
            if (!grid->GetBCTFileData(record, paths[i]))
                record->SetPath(paths[i]);
            m_ClipFileData.Add(record);
        }
        HGLOBAL effect = MakeEffectBlock(cut ? DROPEFFECT_MOVE : DROPEFFECT_COPY);
        // Both blocks must exist before the clipboard is emptied, so a failed allocation leaves
        // its old content in place.
        if (drop != nullptr && effect != nullptr && ::OpenClipboard(::GetDesktopWindow())) {
            ::EmptyClipboard();
            if (::SetClipboardData(CF_HDROP, drop) != nullptr)
                drop = nullptr;  // the clipboard owns it now
            if (::SetClipboardData(EffectFormat(), effect) != nullptr)
                effect = nullptr;
            ::CloseClipboard();
        }
        // A handle that is still set was not taken by the clipboard and has to be freed here.
        if (drop != nullptr)
            ::GlobalFree(drop);
        if (effect != nullptr)
            ::GlobalFree(effect);
        // Holds the folder in which the copied items lie, for the paste's same-folder test. For a
        // folder copied from the tree that is its parent.
        m_strClipSourceDir = fromTree ? CBCT_Calc::GetFolderPath(m_strLastDir) : m_strLastDir;
    }
    ::SetCursor(old);
}

// ---- Copy of a picture

BOOL CBCT_DibBlockBytes(long long width, long long height, BOOL winNT4, SIZE_T* bytes)
{
    *bytes = 0;
    // Each side is bounded first, so that the product itself cannot wrap.
    const long long kLimit = 0xFFFFFFFFLL;
    if (width <= 0 || height <= 0 || width > kLimit || height > kLimit)
        return FALSE;
    // Divides instead of multiplying, so no oversized product is ever formed. At height 30000 the
    // widest picture allowed is 35791 pixels, so 40000 by 30000 is refused.
    if (width > kLimit / 4 / height)
        return FALSE;
    const long long pixelBytes = width * height * 4;  // below 2^32 now
    // The 40 bytes of the header can still push a size just under the limit over it.
    if (pixelBytes + static_cast<long long>(sizeof(BITMAPINFOHEADER)) > kLimit)
        return FALSE;
    // This bound is 16646144 bytes: 2048 by 2032 pixels just fit, 2048 by 2048 do not.
    if (winNT4 && pixelBytes > 0xFE0000)
        return FALSE;
    *bytes = static_cast<SIZE_T>(pixelBytes) + sizeof(BITMAPINFOHEADER);
    return TRUE;
}

void CBCT_ApplicationApp::ThumbFileDataCopyToClipBoard()
{
    using namespace cbct_app_clipboard;
    HCURSOR old = ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
    // The clipboard is about to hold a picture and no files, so records of an earlier file copy
    // must not reach a later paste.
    RemoveClipFileData();
    CBCT_ThumbnailWnd* grid = CommandGrid(this);
    CStringArray selected;
    if (grid != nullptr)
        (void)grid->GetSelectedFiles(&selected);
    CString path;
    // Stops at the first selected entry that is no folder; a larger selection still copies one
    // picture.
    for (INT_PTR i = 0; i < selected.GetSize() && path.IsEmpty(); ++i)
        if (!IsFolder(selected[i]))
            path = selected[i];
    if (path.IsEmpty()) {
        ::SetCursor(old);
        return;
    }
    OvkZTccb* picture = nullptr;
    if (CBCT_Calc::GetEXT(path).CompareNoCase("trf") == 0)
        picture = CBCT_Calc::ReadRawImage(path, 1, 0, 0, nullptr, nullptr);
    else
        picture = CBCT_Calc::ReadImageFile(path, 0, 0, 0, 0);
    if (picture == nullptr) {
        ::SetCursor(old);
        return;
    }
    const OvkZRect r = picture->GetRect();
    const int64_t width = r.right - r.left, height = r.bottom - r.top;
    // A picture whose block would not fit 32 bits, or that the system of
    // version 4 cannot take, is refused with text 40042 instead of copying
    // a wrapped size.
    SIZE_T blockBytes = 0;
    const bool tooLarge = !CBCT_DibBlockBytes(width, height, m_bWinNT4, &blockBytes);
    // Only meaningful for an accepted size. After a refusal blockBytes is 0 and this wraps, but
    // block is then null and the function returns before using it.
    const SIZE_T pixelBytes = blockBytes - sizeof(BITMAPINFOHEADER);
    HGLOBAL block = nullptr;
    BYTE* pixels = nullptr;
    if (!tooLarge) {
        block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, blockBytes);
        if (block != nullptr)
            pixels = CBCT_Calc::GetDIBData(picture, 1);
    }
    // Picture too large, no memory and no pixels all end here. pixels needs no delete: it is null
    // in each of these cases, as it is only requested once the block exists.
    if (block == nullptr || pixels == nullptr) {
        if (block != nullptr)
            ::GlobalFree(block);
        CBCT_Calc::DeleteTccb(picture);
        (void)CBCT_Calc::BCT_MessageBox(nullptr, LoadStringData(40042), MB_ICONEXCLAMATION);
        ::SetCursor(old);
        return;
    }
    BYTE* bytes = static_cast<BYTE*>(::GlobalLock(block));
    if (bytes != nullptr) {
        BITMAPINFOHEADER header = {};
        header.biSize = sizeof header;
        header.biWidth = static_cast<LONG>(width);
        // A positive height declares the rows as running from bottom to top, so the pixels must
        // come in that order. Rows of 32-bit pixels need no padding, which is why width times
        // height times 4 is the exact size.
        header.biHeight = static_cast<LONG>(height);
        header.biPlanes = 1;
        header.biBitCount = 32;
        memcpy(bytes, &header, sizeof header);
        // The array from GetDIBData must hold at least pixelBytes bytes.
        memcpy(bytes + sizeof header, pixels, pixelBytes);
        ::GlobalUnlock(block);
        // With no owner EmptyClipboard leaves the clipboard ownerless and
        // SetClipboardData then fails: the desktop window owns it, as for
        // files.
        if (::OpenClipboard(::GetDesktopWindow())) {
            ::EmptyClipboard();
            if (::SetClipboardData(CF_DIB, block) != nullptr)
                block = nullptr;
            ::CloseClipboard();
        }
    }
    if (block != nullptr)
        ::GlobalFree(block);
    // The array belongs to this function even after a successful copy, since the clipboard got the
    // block and not this memory.
    delete[] pixels;
    CBCT_Calc::DeleteTccb(picture);
    ::SetCursor(old);
}

// ---- Paste

void CBCT_ApplicationApp::ThumbFilePasteForClipBoard()
{
    using namespace cbct_app_clipboard;
    HCURSOR old = ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
    // In the folder tree a paste needs no grid; in the other views it does.
    if (GetBCTCurrentView() != 0 && CommandGrid(this) == nullptr) {
        ::SetCursor(old);
        return;
    }
    const CString target = WithSlash(m_strLastDir);
    // Opening the clipboard is the last test, so this return never leaves it open.
    if (target.IsEmpty() || !::OpenClipboard(::GetDesktopWindow())) {
        ::SetCursor(old);
        return;
    }
    CStringArray dropped;
    int copy = 1;
    if (::IsClipboardFormatAvailable(CF_HDROP)) {
        // Without a "Preferred DropEffect" of at least 4 bytes the paste
        // copies: nothing is taken from where it lies on a guess.
        if (HGLOBAL effect = ::GetClipboardData(EffectFormat())) {
            if (::GlobalSize(effect) >= 4) {
                if (const void* bytes = ::GlobalLock(effect)) {
                    DWORD value = 0;
                    memcpy(&value, bytes, 4);
                    // The copy bit decides even when others are set: 5, copy and link, copies,
                    // while 2, move alone, moves.
                    copy = (value & DROPEFFECT_COPY) ? 1 : 0;
                    ::GlobalUnlock(effect);
                }
            }
        }
        if (HGLOBAL drop = ::GetClipboardData(CF_HDROP)) {
            const SIZE_T size = ::GlobalSize(drop);
            if (const void* bytes = ::GlobalLock(drop)) {
                // The names are copied out, so the clipboard can be closed before the files are
                // copied and other programs are not kept waiting for it.
                CBCT_ReadDropList(bytes, size, &dropped);
                ::GlobalUnlock(drop);
            }
        }
    }
    ::CloseClipboard();
    CStringArray collected;
    int sameFolder = 0;
    for (INT_PTR i = 0; i < dropped.GetSize(); ++i) {
        const CString& path = dropped[i];
        // Files that were deleted or moved since the copy are dropped from the list.
        if (::GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES)
            continue;
        // Pasting a copy into the folder it came from: the remembered source folder must be the
        // current one and the file must lie there. One such file sets the flag for the whole
        // batch.
        if (WithSlash(m_strLastDir).CompareNoCase(WithSlash(m_strClipSourceDir)) == 0 &&
            WithSlash(CBCT_Calc::GetFolderPath(path)).CompareNoCase(target) == 0 && copy)
            sameFolder = 1;
        collected.Add(path);
    }
    CPtrArray pairs;
    CStringArray newPaths;
    if (collected.GetSize() > 0) {
        CBCT_Calc::CopyFiles(&collected, target, copy, 0, sameFolder, &pairs);
        // CopyFiles leaves the pair objects to this function, which deletes each one after taking
        // its new name. The target already ends in a backslash, so \"D:\\b\\\" and \"x.jpg\" join
        // directly.
        for (INT_PTR i = 0; i < pairs.GetSize(); ++i) {
            CBCT_CopyFilePair* pair = static_cast<CBCT_CopyFilePair*>(pairs[i]);
            newPaths.Add(target + pair->m_strDestName);
            delete pair;
        }
    }
    CBCT_ThumbnailWnd* grids[2] = {CBCT_ThumbnailWnd::FindGrid(1), CBCT_ThumbnailWnd::FindGrid(0)};
    for (CBCT_ThumbnailWnd* grid : grids)
        if (grid != nullptr && newPaths.GetSize() > 0)
            grid->UpdateFiles(1);
    // Records and new files are paired by position, and the file names must agree as well. Files
    // from another program, or files that got a new name on the way, therefore receive no foreign
    // data.
    for (INT_PTR i = 0; i < m_ClipFileData.GetSize() && i < newPaths.GetSize(); ++i) {
        CBCT_FileData* record = static_cast<CBCT_FileData*>(m_ClipFileData[i]);
        if (CBCT_Calc::GetFileNameExt(record->GetPath()).CompareNoCase(CBCT_Calc::GetFileNameExt(newPaths[i])) != 0)
            continue;
        // Works on a copy that takes the new path, so the same data can go to both grids.
        CBCT_FileData moved(*record);
        moved.SetPath(newPaths[i]);
        moved.m_strFileName = CBCT_Calc::GetFileNameExt(newPaths[i]);
        for (CBCT_ThumbnailWnd* grid : grids)
            if (grid != nullptr)
                grid->SetBCTFileData(newPaths[i], &moved, 1);
    }
    // The records serve one paste; pasting the same files again brings them in without this data.
    RemoveClipFileData();
    // Posted, not sent: the refresh runs after this function has returned. It is requested even
    // when nothing was pasted.
    if (CWnd* frame = GetBrowseWnd())
        if (frame->m_hWnd != nullptr)
            ::PostMessageA(frame->m_hWnd, WM_COMMAND, ID_VIEW_REFRESH, 0);
    ::SetCursor(old);
}

// ---- hand-over to the outside editor

void CBCT_ApplicationApp::SendApplication(CStringArray* paths, CPtrArray* developParams)
{
    using namespace cbct_app_clipboard;
    const CString editor = GetApplicationPath();
    // Tested before the list, so a missing editor is reported even when there are no files.
    if (editor.IsEmpty() || ::GetFileAttributesA(editor) == INVALID_FILE_ATTRIBUTES) {
        (void)CBCT_Calc::BCT_MessageBox(nullptr, LoadStringData(40010), MB_ICONEXCLAMATION);
        return;
    }
    if (paths == nullptr)
        return;
    // An empty list starts the editor without a file, whereas a null list does nothing.
    if (paths->GetSize() == 0) {
        RunEditor(editor, CString());
        return;
    }
    HCURSOR old = ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
    CString folder;
    (void)GetCommonFolderPath(3, folder);
    ::CreateDirectoryA(folder, nullptr);
    CStringArray handed;
    bool firstHadNoName = false;
    for (INT_PTR i = 0; i < paths->GetSize(); ++i) {
        const CString source = paths->GetAt(i);
        CBCT_FileData record(source);
        (void)record.ReadExifData(1);
        const CString ext = CBCT_Calc::GetEXT(source);
        // Kinds 1 and 2 are developed into a TIFF, so \"x.trf\" is handed over as \"x.tif\"; kind
        // 0 goes as a copy or as itself.
        const int kind = ext.CompareNoCase("trf") == 0 ? 1 : ext.CompareNoCase("tef") == 0 ? 2 : 0;
        CString name = CBCT_Calc::GetFileNameExt(source);
        if (kind != 0)
            name = CBCT_Calc::GetFileName(source) + ".tif";
        char combined[MAX_PATH * 2] = "";
        ::PathCombineA(combined, folder, LoadStringData(10380) + name);
        CString target = combined;
        // An existing file is not reused: the plain prefix is tried first, then numbered prefixes
        // from 0 to 9999. The search runs for each file, even one that is later handed over under
        // its own path.
        bool free = ::GetFileAttributesA(target) == INVALID_FILE_ATTRIBUTES;
        for (int n = 0; !free && n < 10000; ++n) {
            CString prefix;
            prefix.Format(LoadStringData(10381), n);
            ::PathCombineA(combined, folder, prefix + name);
            target = combined;
            free = ::GetFileAttributesA(target) == INVALID_FILE_ATTRIBUTES;
        }
        if (!free) {
            // Every name is taken: this file and the ones after it stay.
            firstHadNoName = i == 0;
            // Files prepared so far are still handed over after the loop.
            break;
        }
        if (kind != 0) {
            // The caller's settings for this path, or the defaults filled
            // from the file's own tags.
            CBCT_EditData fromFile;
            // develop is borrowed, either from the caller or from fromFile, which is declared
            // outside the inner block because the read below still uses it. Nothing here frees it.
            OvkETalvornDevelopParameter* develop = nullptr;
            // The settings match the paths by index; a shorter list or a null entry means the
            // defaults.
            if (developParams != nullptr && i < developParams->GetSize())
                develop = static_cast<OvkETalvornDevelopParameter*>(developParams->GetAt(i));
            if (develop == nullptr) {
                (void)CBCT_Calc::GetRawTagParam(source, &fromFile);
                develop = &fromFile.m_Develop;
                // A file without the adjusted output-mode tag leaves the mode
                // unset, which the engine refuses: full size, as the
                // picture reads take it.
                int mode = 0;
                if (develop->GetOutputMode(&mode) != 0 || mode == 0)
                    (void)develop->SetOutputMode(1);
            }
            OvkEImageServerTccb* image = kind == 1 ? Tal_OvkETalvorn_ReadTRF(static_cast<const char*>(source), develop,
                                                                             0, 1, -2, 0, nullptr)
                                                   : Tal_OvkETalvorn_ReadTEF(static_cast<const char*>(source), develop,
                                                                             nullptr, nullptr, 0, 1, -2, 0, nullptr, 1);
            // One unreadable file is left out and the rest go on.
            if (image == nullptr)
                continue;
            const bool saved = g_fnSaveFile(target, image, 1, 1, 0, 75);
            delete image;  // the engine's image object, not a buffer of a section
            if (!saved)
                continue;
            ::SetFileAttributesA(target, FILE_ATTRIBUTE_READONLY);
        } else if (record.m_nOrientation != 0 && record.m_nOrientation != 1) {
            // TRUE makes the copy fail if the target has appeared since the name was checked, so
            // nothing is overwritten.
            if (!::CopyFileA(source, target, TRUE))
                continue;
            ::SetFileAttributesA(target, FILE_ATTRIBUTE_READONLY);
        } else {
            // Orientation 0 or 1 needs no copy, so the editor opens the original file.
            target = source;
        }
        handed.Add(target);
        // The list holds originals as well as temporary copies, so an entry in it is not
        // necessarily a file made here.
        m_HandOverList.Add(target);
    }
    for (INT_PTR i = 0; i < handed.GetSize(); ++i) {
        CString parameters;
        // The quotes keep a path with spaces together as one argument; the editor is started once
        // for each file.
        parameters.Format("\"%s\"", static_cast<const char*>(handed[i]));
        RunEditor(editor, parameters);
    }
    // When no file could be prepared the editor still starts empty, unless the very first file
    // found no free name; then only the message appears.
    if (handed.GetSize() == 0 && !firstHadNoName)
        RunEditor(editor, CString());
    if (firstHadNoName)
        (void)CBCT_Calc::BCT_MessageBox(nullptr, LoadStringData(40010), MB_ICONEXCLAMATION);
    ::SetCursor(old);
}

// ---- recent files

namespace {
namespace cbct_app_clipboard {

// The short form of a path, empty when the system gives none that fits 260
// characters. One wide call: a drive path goes in its unparsed form ("\\?\"),
// which takes any length; other paths go as they are.
CString ShortPathOf(const char* path)
{
    // The count includes the closing zero, so 1 means an empty path and 0 a failed conversion.
    const int wideLength = ::MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
    if (wideLength <= 1)
        return CString();
    // The tests run left to right, so path[2] is read only when path[1] is a colon and not the end
    // of the text.
    const bool drive = path[1] == ':' && path[2] == '\\';
    std::wstring wide(drive ? L"\\\\?\\" : L"");
    const size_t prefix = wide.size();
    wide.resize(prefix + static_cast<size_t>(wideLength));
    ::MultiByteToWideChar(CP_ACP, 0, path, -1, &wide[prefix], wideLength);
    wchar_t shortWide[MAX_PATH + 8] = L"";
    const DWORD length = ::GetShortPathNameW(wide.c_str(), shortWide, MAX_PATH + 8);
    // When the buffer is too small the call returns the size it needs instead, which this test
    // catches. A file that does not exist gives 0.
    if (length == 0 || length >= MAX_PATH + 8)
        return CString();
    // The prefix comes back with the result and is removed, so the lists show an ordinary path.
    const wchar_t* start = wcsncmp(shortWide, L"\\\\?\\", 4) == 0 ? shortWide + 4 : shortWide;
    char shortPath[MAX_PATH] = "";
    // A result longer than the 260 bytes, closing zero included, gives 0 and so an empty string.
    const int narrow = ::WideCharToMultiByte(CP_ACP, 0, start, -1, shortPath, sizeof shortPath, nullptr, nullptr);
    return narrow > 0 ? CString(shortPath) : CString();
}

}  // namespace cbct_app_clipboard
}  // namespace

void CBCT_ApplicationApp::AddToRecentFileList(const char* path)
{
    if (path == nullptr)
        return;
    if (m_pMyRecentFileList == nullptr) {
        CWinApp::AddToRecentFileList(path);
        return;
    }
    CString entry = path;
    // Only a path longer than the display length is shortened; if there is no short form the long
    // one is stored.
    if (entry.GetLength() > m_pMyRecentFileList->m_nMaxDisplayLength) {
        const CString shortPath = cbct_app_clipboard::ShortPathOf(path);
        if (!shortPath.IsEmpty())
            entry = shortPath;
    }
    m_pMyRecentFileList->Add(entry);
    // The base class list gets the same text, shortened or not.
    CWinApp::AddToRecentFileList(entry);
}

CString CBCT_ApplicationApp::GetRecentFile(int index)
{
    // An index past the end, a negative one or a missing list gives an empty string.
    if (m_pMyRecentFileList == nullptr || index < 0 || index >= m_pMyRecentFileList->GetSize())
        return CString();
    return (*m_pMyRecentFileList)[index];
}

// ---- new names

void CBCT_ApplicationApp::ChangeFileName(CPtrArray* pairs, int shortcuts)
{
    if (pairs == nullptr)
        return;
    if (shortcuts) {
        for (CBCT_FolderShortcut& shortcut : m_ShortCuts) {
            for (INT_PTR i = 0; i < pairs->GetSize(); ++i) {
                const auto* pair = static_cast<const CBCT_ThumbnailWnd::RenamePair*>(pairs->GetAt(i));
                // Pairs may contain null entries, which are skipped here.
                if (pair != nullptr && shortcut.m_strPath.CompareNoCase(pair->m_strOld) == 0) {
                    // The folder as the shortcut spells it: the request may
                    // name it in other letter case.
                    const CString folder = CBCT_Calc::GetFolderPath(shortcut.m_strPath);
                    // Only the last part changes: \"D:\\Pics\\Old\" with the new name
                    // \"d:\\pics\\New\" becomes \"D:\\Pics\\New\".
                    shortcut.m_strPath.Format("%s\\%s", static_cast<const char*>(folder),
                                              static_cast<const char*>(CBCT_Calc::GetFileNameExt(pair->m_strNew)));
                    // One rename for each shortcut: with the pairs A to B and B to C, a shortcut
                    // to A stops at B.
                    break;
                }
            }
        }
    }
    // Set while the grids take the new names. No return lies between here and the reset below, and
    // one added later would leave the flag on.
    m_bFileNameChanging = 1;
    if (CBCT_ThumbnailWnd* grid = cbct_app_clipboard::CommandGrid(this))
        grid->ChangeFileName(pairs);
    // The other grids follow the names; the caller keeps its pairs.
    const int status = GetBrowseStatus(0);
    CBCT_ThumbnailWnd* layout = CBCT_ThumbnailWnd::FindGrid((status & 0x1) ? 0 : 1);
    // The command grid has already taken the names above, so it must not get them a second time.
    if (layout != nullptr && layout != cbct_app_clipboard::CommandGrid(this))
        layout->ChangeDispFileName(pairs, 0);
    for (int role : {2, 3})
        if (CBCT_ThumbnailWnd* grid = CBCT_ThumbnailWnd::FindGrid(role))
            grid->ChangeDispFileName(pairs, 0);
    m_bFileNameChanging = 0;
}
