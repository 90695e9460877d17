/*
 * Packs file names, shell ID lists, drop effects, rectangles, drag images and named user data into
 * global memory blocks for the clipboard and drag and drop, and reads them back from a data
 * object. The writers build the bytes in a vector, and Offer copies them into a block cached in a
 * data source. The readers lock a block with LockFormat and check its counts and offsets against
 * its real size before following them. Readers that return an HGLOBAL hand over the block still
 * locked, with pointers into it, to be ended with OvkNFreeDropBlock; the others free it
 * themselves.
 */
#include "OvkNDrop.h"

#include "OvkNShellItem.h"

#include "afxarchive.h"
#include "afxfile.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
namespace ovkn_drop_formats {

// Whether file-drop names are written as UTF-16; set by every writer.
BOOL g_wideNames = TRUE;

// Registering the same name again gives the same number, so the callers register on each use and
// keep nothing.
CLIPFORMAT RegisterFormat(const char* name)
{
    // A registration answering 0 in its low 16 bits means the format is
    // unavailable.
    return static_cast<CLIPFORMAT>(::RegisterClipboardFormatA(name) & 0xFFFF);
}

// Put together byte by byte, lowest first, so the position needs no alignment: 14 00 00 00 in
// hexadecimal reads as 20.
DWORD Read32(const BYTE* p)
{
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
           (static_cast<DWORD>(p[3]) << 24);
}

// The counterpart of Read32, with the lowest byte first.
void Write32(BYTE* p, DWORD v)
{
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
    p[2] = static_cast<BYTE>(v >> 16);
    p[3] = static_cast<BYTE>(v >> 24);
}

// Gives an unlocked block that the caller owns, or null.
HGLOBAL NewBlock(UINT flags, const std::vector<BYTE>& bytes)
{
    // At least one byte is asked for, because a movable block of size 0 has no memory that could
    // be locked.
    HGLOBAL block = ::GlobalAlloc(flags, bytes.empty() ? 1 : bytes.size());
    if (block == nullptr)
        return nullptr;
    void* p = ::GlobalLock(block);
    if (p == nullptr) {
        ::GlobalFree(block);
        return nullptr;
    }
    if (!bytes.empty())
        std::memcpy(p, bytes.data(), bytes.size());
    ::GlobalUnlock(block);
    return block;
}

// Caches the bytes under the format in the given source or a new one.
OvkNOleDataSource* Offer(CLIPFORMAT format, UINT flags, const std::vector<BYTE>& bytes, OvkNOleDataSource* source)
{
    // On any failure the answer is null and a source passed in is left as it was. A caller
    // chaining several formats must therefore keep its own pointer to the source.
    if (format == 0)
        return nullptr;
    HGLOBAL block = NewBlock(flags, bytes);
    if (block == nullptr)
        return nullptr;
    // Made only once the block exists, so a failed allocation leaves no new source behind. The
    // source takes over the block when it is cached, and a new source belongs to the caller.
    OvkNOleDataSource* target = source != nullptr ? source : new OvkNOleDataSource;
    target->CacheGlobalData(format, block);
    return target;
}

// A format's block locked, with its true size; empty when absent.
struct Block {
    // Null means that the format was missing or refused; the callers test this field.
    HGLOBAL global = nullptr;
    // Valid only while the block stays locked.
    BYTE* bytes = nullptr;
    // The size the system reports, which can be a little more than the writer asked for. Checks
    // against it keep reads inside the block but do not give the exact length of the data.
    SIZE_T size = 0;
};

// Gives either a locked block with its three fields set or an empty one. The caller owns the
// memory and ends it with Drop, or passes it on to its own caller.
Block LockFormat(COleDataObject* data, CLIPFORMAT format)
{
    Block b;
    if (data == nullptr || format == 0 || !data->IsDataAvailable(format))
        return b;
    b.global = data->GetGlobalData(format);
    if (b.global == nullptr)
        return b;
    b.size = ::GlobalSize(b.global);
    b.bytes = static_cast<BYTE*>(::GlobalLock(b.global));
    if (b.bytes == nullptr) {
        ::GlobalFree(b.global);
        return Block();
    }
    return b;
}

void Drop(Block& b)
{
    if (b.global != nullptr) {
        ::GlobalUnlock(b.global);
        ::GlobalFree(b.global);
    }
    // Cleared so that a second Drop of the same block does nothing.
    b = Block();
}

// Size of an ID list that lies whole (terminator included) inside
// [offset, size); 0 when it runs past the end.
SIZE_T ListSizeWithin(const BYTE* bytes, SIZE_T size, SIZE_T offset)
{
    SIZE_T at = offset;
    for (;;) {
        // The first test comes before the subtraction because the sizes are unsigned and would
        // wrap round for an offset past the end.
        if (at > size || size - at < 2)
            return 0;
        WORD cb = static_cast<WORD>(bytes[at] | (bytes[at + 1] << 8));
        // An empty list gives 2, so 0 is free to mean failure. A list at offset 12 with one 4-byte
        // item has its terminator at 16 and gives 16 + 2 - 12 = 6.
        if (cb == 0)
            return at + 2 - offset;
        // An item's size counts its own two size bytes, so 1 is refused. Each step therefore moves
        // on by at least 2 and the loop ends.
        if (cb < 2 || size - at < cb)
            return 0;
        at += cb;
    }
}

// Checks an ID-list array: cidl + 1 offsets inside the block, each list
// whole and terminated in it.
BOOL IdListArraySound(const Block& b)
{
    if (b.size < 4)
        return FALSE;
    // The count leaves out the parent list, whose offset comes first, so there are cidl + 1
    // offsets to check.
    DWORD cidl = Read32(b.bytes);
    // A block of 20 bytes has room for (20 - 4) / 4 = 4 offsets, which allows a count of 3 at
    // most. Dividing the size avoids the overflow that multiplying a huge count could cause.
    if (cidl >= (b.size - 4) / 4)
        return FALSE;
    for (DWORD i = 0; i <= cidl; ++i) {
        DWORD offset = Read32(b.bytes + 4 + 4 * i);
        if (ListSizeWithin(b.bytes, b.size, offset) == 0)
            return FALSE;
    }
    return TRUE;
}

// Prefers the shell's own format and tries the private one only when the first is absent. An array
// that fails the check is dropped and comes back empty, so the callers can follow its offsets
// without further tests.
Block LockIdListArray(COleDataObject* data)
{
    Block b = LockFormat(data, RegisterFormat(CFSTR_SHELLIDLIST));
    if (b.global == nullptr)
        b = LockFormat(data, RegisterFormat(OVKN_CF_ITEMIDLIST));
    if (b.global != nullptr && !IdListArraySound(b))
        Drop(b);
    return b;
}

// The folder of the array's parent list (the desktop for an empty one).
IShellFolder* BindParent(const BYTE* bytes)
{
    IShellFolder* desktop = nullptr;
    if (FAILED(::SHGetDesktopFolder(&desktop)) || desktop == nullptr)
        return nullptr;
    // The first offset, right after the count, is that of the parent list.
    LPCITEMIDLIST parent = reinterpret_cast<LPCITEMIDLIST>(bytes + Read32(bytes + 4));
    // The desktop's reference passes to the caller, who releases the result in the same way as a
    // bound folder.
    if (parent->mkid.cb == 0)
        return desktop;
    IShellFolder* folder = nullptr;
    HRESULT hr = desktop->BindToObject(parent, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&folder));
    desktop->Release();
    return SUCCEEDED(hr) ? folder : nullptr;
}

// A file-drop block is sound when its list starts inside it and ends with
// the double terminator inside it.
BOOL FileDropSound(const Block& b)
{
    // The file-drop header takes 20 bytes: the offset of the list first and the wide-character
    // flag at byte 16.
    if (b.size < 20)
        return FALSE;
    DWORD offset = Read32(b.bytes);
    BOOL wide = Read32(b.bytes + 16) != 0;
    // The list may not start inside the header or at the end of the block.
    if (offset < 20 || offset >= b.size)
        return FALSE;
    SIZE_T unit = wide ? 2 : 1;
    SIZE_T at = offset;
    BOOL previousZero = FALSE;
    BOOL first = TRUE;
    // The position moves on only by units that fit, so it never passes the size and the
    // subtraction cannot wrap.
    while (b.size - at >= unit) {
        // For the single-byte list "a", 0, "b", 0, 0 the zero at index 4 follows the one at index
        // 3, and the list is complete.
        BOOL zero = unit == 2 ? (b.bytes[at] == 0 && b.bytes[at + 1] == 0) : b.bytes[at] == 0;
        // An empty list is one terminator on its own.
        if (zero && (previousZero || first))
            return TRUE;
        previousZero = zero;
        first = FALSE;
        at += unit;
    }
    return FALSE;
}

}  // namespace ovkn_drop_formats
}  // namespace

void OvkNInitDropFiles()
{
    using namespace ovkn_drop_formats;
    // The top bit of the version number is clear on Windows NT and its successors, which take
    // file-drop names as UTF-16.
    g_wideNames = (::GetVersion() & 0x80000000u) == 0;
}

BOOL OvkNDropFilesWide()
{
    using namespace ovkn_drop_formats;
    return g_wideNames;
}

// Adds the names to the array without emptying it first. The size is in bytes for both widths, and
// an empty name ends the list.
void OvkNSplitFileList(const void* list, SIZE_T size, CStringArray* out, BOOL wide)
{
    if (list == nullptr || out == nullptr)
        return;
    const BYTE* bytes = static_cast<const BYTE*>(list);
    if (wide) {
        // An odd byte at the end is left out, so no half character is read.
        SIZE_T units = size / 2;
        const WCHAR* text = static_cast<const WCHAR*>(list);
        SIZE_T at = 0;
        while (at < units && text[at] != 0) {
            SIZE_T end = at;
            while (end < units && text[end] != 0)
                ++end;
            if (end == units)
                break;  // unterminated: nothing past the block
            // Converted whole: a long name is never cut into another path.
            const int units = static_cast<int>(end - at);
            // The length is passed explicitly, so the count that comes back has no terminator in
            // it and the string is built from exactly that many bytes.
            int n = ::WideCharToMultiByte(CP_ACP, 0, text + at, units, nullptr, 0, nullptr, nullptr);
            if (n > 0) {
                std::vector<char> name(static_cast<size_t>(n));
                n = ::WideCharToMultiByte(CP_ACP, 0, text + at, units, name.data(), n, nullptr, nullptr);
                if (n > 0)
                    out->Add(CString(name.data(), n));
            }
            // Steps over the terminator; if another zero follows, the outer loop ends.
            at = end + 1;
        }
        return;
    }
    SIZE_T at = 0;
    while (at < size && bytes[at] != 0) {
        SIZE_T end = at;
        while (end < size && bytes[end] != 0)
            ++end;
        // A last name without a terminator inside the block is left out, as in the wide branch.
        if (end == size)
            break;
        out->Add(CString(reinterpret_cast<const char*>(bytes + at), static_cast<int>(end - at)));
        at = end + 1;
    }
}

OvkNOleDataSource* OvkNDropFilename::CreateFileDropSource(const CStringArray& files, BOOL privateFormat)
{
    using namespace ovkn_drop_formats;
    CLIPFORMAT format = privateFormat ? RegisterFormat(OVKN_CF_HDROP) : static_cast<CLIPFORMAT>(CF_HDROP);
    if (format == 0)
        return nullptr;
    // The width must be settled before the list is made, because the same flag chooses the
    // characters and is written to the header.
    OvkNInitDropFiles();
    int listSize = 0;
    char* list = OvkNMakeFileList(files, g_wideNames != FALSE, &listSize);
    // The zero fill also sets the header fields that are not written below, the drop point and its
    // client-area flag.
    std::vector<BYTE> block(20 + listSize, 0);
    Write32(block.data(), 20);
    Write32(block.data() + 16, g_wideNames ? 1 : 0);
    if (list != nullptr)
        std::memcpy(block.data() + 20, list, listSize);
    delete[] list;
    return Offer(format, GMEM_DDESHARE | GMEM_FIXED, block, nullptr);
}

// The first list is the parent folder and the others are items in it. The block holds the count,
// the table of offsets and then the lists one after another.
OvkNOleDataSource* OvkNDropFilename::AddItemIDListData(LPCITEMIDLIST* lists, int count, OvkNOleDataSource* source,
                                                       BOOL privateFormat)
{
    using namespace ovkn_drop_formats;
    CLIPFORMAT format = RegisterFormat(privateFormat ? OVKN_CF_ITEMIDLIST : CFSTR_SHELLIDLIST);
    if (format == 0 || lists == nullptr || count < 1)
        return nullptr;
    std::vector<BYTE> block(4 + 4 * static_cast<SIZE_T>(count), 0);
    // The parent is not counted: three lists are stored as 2, and with a table of 4 + 4 * 3 bytes
    // the first list starts at offset 16.
    Write32(block.data(), static_cast<DWORD>(count - 1));
    for (int i = 0; i < count; ++i) {
        // The current end of the block is where the next list will start, so the offset is written
        // before the list is added. The data pointer is fetched anew each time because growing the
        // vector can move it.
        Write32(block.data() + 4 + 4 * i, static_cast<DWORD>(block.size()));
        // The list's items, then its two-byte terminator (a missing list is
        // the terminator alone).
        const BYTE* p = reinterpret_cast<const BYTE*>(lists[i]);
        SIZE_T size = 0;
        if (p != nullptr) {
            // There is no length to check against here, so each list passed in must end with a
            // zero size.
            while (true) {
                WORD cb = static_cast<WORD>(p[size] | (p[size + 1] << 8));
                if (cb == 0)
                    break;
                size += cb;
            }
            block.insert(block.end(), p, p + size);
        }
        block.push_back(0);
        block.push_back(0);
    }
    return Offer(format, GMEM_DDESHARE | GMEM_FIXED, block, source);
}

// Writes one x and y pair for each point. OvkNGetDropObjectOffsets wants at least as many points
// as the ID-list array has lists, the parent included, so the two counts have to agree.
OvkNOleDataSource* OvkNDropFilename::AddObjectOffsetsData(const POINT* points, int count, OvkNOleDataSource* source)
{
    using namespace ovkn_drop_formats;
    CLIPFORMAT format = RegisterFormat(CFSTR_SHELLIDLISTOFFSET);
    if (format == 0 || count < 0 || (count > 0 && points == nullptr))
        return nullptr;
    std::vector<BYTE> block(8 * static_cast<SIZE_T>(count));
    for (int i = 0; i < count; ++i) {
        Write32(block.data() + 8 * i, static_cast<DWORD>(points[i].x));
        Write32(block.data() + 8 * i + 4, static_cast<DWORD>(points[i].y));
    }
    return Offer(format, GMEM_DDESHARE | GMEM_FIXED, block, source);
}

// Stores two 32-bit values, the item effects first, in the order OvkNGetDropEffectData reads them.
OvkNOleDataSource* OvkNDropFilename::AddDropEffectData(DWORD itemEffects, DWORD extraEffects, OvkNOleDataSource* source)
{
    using namespace ovkn_drop_formats;
    std::vector<BYTE> block(8);
    Write32(block.data(), itemEffects);
    Write32(block.data() + 4, extraEffects);
    return Offer(RegisterFormat(OVKN_CF_DROPEFFECT), GMEM_MOVEABLE | GMEM_DDESHARE, block, source);
}

OvkNOleDataSource* OvkNDropFilename::AddRectArrayData(const RECT* rects, int count, OvkNOleDataSource* source)
{
    using namespace ovkn_drop_formats;
    if (count < 0 || (count > 0 && rects == nullptr))
        return nullptr;
    // The count comes first, then 16 bytes for each rectangle in the field order of RECT, so that
    // OvkNGetDropRectArray can hand out a pointer straight into the block.
    std::vector<BYTE> block(4 + 16 * static_cast<SIZE_T>(count));
    Write32(block.data(), static_cast<DWORD>(count));
    for (int i = 0; i < count; ++i) {
        BYTE* p = block.data() + 4 + 16 * i;
        Write32(p, static_cast<DWORD>(rects[i].left));
        Write32(p + 4, static_cast<DWORD>(rects[i].top));
        Write32(p + 8, static_cast<DWORD>(rects[i].right));
        Write32(p + 12, static_cast<DWORD>(rects[i].bottom));
    }
    return Offer(RegisterFormat(OVKN_CF_RECTARRAY), GMEM_MOVEABLE | GMEM_DDESHARE, block, source);
}

OvkNOleDataSource* OvkNDropFilename::AddDragImageData(CImageList* list, int hotX, int hotY, OvkNOleDataSource* source)
{
    using namespace ovkn_drop_formats;
    if (list == nullptr || list->GetSafeHandle() == nullptr)
        return nullptr;
    CMemFile file(1024);
    BOOL written = FALSE;
    try {
        CArchive archive(&file, CArchive::store, 4096);
        written = list->Write(&archive);
        // Closing writes out what the archive still buffers. Without it the length taken below
        // could fall short.
        archive.Close();
    } catch (CException* e) {
        // MFC exceptions caught by pointer are freed with Delete.
        e->Delete();
        written = FALSE;
    }
    const ULONGLONG length = file.GetLength();
    // The upper limit leaves room for the 12 header bytes: 0x7FFFFFF0 + 12 still fits a signed
    // 32-bit number.
    if (!written || length == 0 || length > 0x7FFFFFF0u)
        return nullptr;
    std::vector<BYTE> block(12 + static_cast<SIZE_T>(length));
    Write32(block.data(), static_cast<DWORD>(hotX));
    Write32(block.data() + 4, static_cast<DWORD>(hotY));
    Write32(block.data() + 8, static_cast<DWORD>(length));
    // Writing left the position at the end of the file, from where nothing could be read.
    file.SeekToBegin();
    if (file.Read(block.data() + 12, static_cast<UINT>(length)) != length)
        return nullptr;
    return Offer(RegisterFormat(OVKN_CF_DRAGIMAGE), GMEM_MOVEABLE | GMEM_DDESHARE, block, source);
}

OvkNOleDataSource* OvkNDropFilename::AddUserDefinedData(const char* name, const void* data, int length,
                                                        OvkNOleDataSource* source)
{
    using namespace ovkn_drop_formats;
    if (length < 0 || (length > 0 && data == nullptr))
        return nullptr;
    // The header is 32 bytes of name and 4 of length, so the data starts at byte 36.
    std::vector<BYTE> block(36 + static_cast<SIZE_T>(length), 0);
    // At most 31 characters are copied into the zero-filled field, so the name always keeps a
    // terminator; a longer one is cut.
    if (name != nullptr)
        std::memcpy(block.data(), name, strnlen(name, 31));
    Write32(block.data() + 32, static_cast<DWORD>(length));
    if (length > 0)
        std::memcpy(block.data() + 36, data, length);
    return Offer(RegisterFormat(OVKN_CF_USERDEFINED), GMEM_MOVEABLE | GMEM_DDESHARE, block, source);
}

// Ends a block returned by one of the readers, undoing their lock first. Pointers the reader gave
// into the block are invalid afterwards.
void OvkNFreeDropBlock(HGLOBAL block)
{
    if (block == nullptr)
        return;
    ::GlobalUnlock(block);
    ::GlobalFree(block);
}

// Tries the ID lists first, then the standard file-drop format and last the private one. The
// output array is emptied even when nothing is found.
BOOL OvkNGetDropFiles(COleDataObject* data, CStringArray* out, DWORD* effects)
{
    using namespace ovkn_drop_formats;
    if (data == nullptr || out == nullptr)
        return FALSE;
    out->RemoveAll();
    if (effects != nullptr)
        *effects = 0;
    Block ids = LockIdListArray(data);
    if (ids.global != nullptr) {
        IShellFolder* folder = BindParent(ids.bytes);
        if (folder != nullptr) {
            DWORD cidl = Read32(ids.bytes);
            std::vector<LPCITEMIDLIST> items(cidl);
            // The count takes the first 4 bytes and the parent's offset the next 4, so item 0 has
            // its offset at byte 8.
            for (DWORD i = 0; i < cidl; ++i)
                items[i] = reinterpret_cast<LPCITEMIDLIST>(ids.bytes + Read32(ids.bytes + 8 + 4 * i));
            for (DWORD i = 0; i < cidl; ++i) {
                char name[MAX_PATH] = {};
                // An item without a parsing name is passed over, so the array can be shorter than
                // the item count, or empty, while the answer is still TRUE.
                if (OvkNGetDisplayName(folder, items[i], SHGDN_FORPARSING, name))
                    out->Add(CString(name));
            }
            SFGAOF attributes = SFGAO_CANCOPY | SFGAO_CANMOVE | SFGAO_CANLINK;
            // The shell's copy, move and link attributes have the same values, 1, 2 and 4, as the
            // drop effects, so the lowest three bits can be used as they are. Only what all the
            // items allow remains set.
            if (cidl > 0 && SUCCEEDED(folder->GetAttributesOf(cidl, items.data(), &attributes)) && effects != nullptr)
                *effects = attributes & 7;
            folder->Release();
            Drop(ids);
            return TRUE;
        }
        // When the parent folder cannot be opened, the search goes on with the file-drop formats.
        Drop(ids);
    }
    Block drop = LockFormat(data, CF_HDROP);
    if (drop.global == nullptr)
        drop = LockFormat(data, RegisterFormat(OVKN_CF_HDROP));
    if (drop.global == nullptr)
        return FALSE;
    // The check comes before the shell functions see the block, since they take no size and look
    // for the end of the list themselves.
    if (!FileDropSound(drop)) {
        Drop(drop);
        return FALSE;
    }
    ::GlobalUnlock(drop.global);
    HDROP handle = static_cast<HDROP>(drop.global);
    UINT count = ::DragQueryFileA(handle, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        // Each name whole, however long.
        UINT length = ::DragQueryFileA(handle, i, nullptr, 0);
        // The length reported leaves out the terminator, so one more character is made room for.
        std::vector<char> name(length + 1, 0);
        ::DragQueryFileA(handle, i, name.data(), length + 1);
        out->Add(CString(name.data()));
    }
    ::DragFinish(handle);
    // A plain file list says nothing about effects, so copy and move are reported.
    if (effects != nullptr)
        *effects = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    return TRUE;
}

// The caller ends up owning three things: the folder to release, the array to delete with delete[]
// and the block to free. The array points into the block, so the block must be freed last. If the
// parent cannot be opened, the block is still returned but the outputs are not set.
HGLOBAL OvkNGetDropItemIDList(COleDataObject* data, IShellFolder** folder, LPCITEMIDLIST** items, UINT* count)
{
    using namespace ovkn_drop_formats;
    if (data == nullptr || folder == nullptr || items == nullptr || count == nullptr)
        return nullptr;
    Block ids = LockIdListArray(data);
    if (ids.global == nullptr)
        return nullptr;
    IShellFolder* parent = BindParent(ids.bytes);
    if (parent != nullptr) {
        DWORD cidl = Read32(ids.bytes);
        // One extra element, which is not filled in, keeps the array from being empty when there
        // are no items.
        LPCITEMIDLIST* list = new LPCITEMIDLIST[cidl + 1];
        for (DWORD i = 0; i < cidl; ++i)
            list[i] = reinterpret_cast<LPCITEMIDLIST>(ids.bytes + Read32(ids.bytes + 8 + 4 * i));
        *folder = parent;
        *items = list;
        *count = cidl;
    }
    return ids.global;
}

HGLOBAL OvkNGetDropObjectOffsets(COleDataObject* data, POINT** points, UINT* count)
{
    using namespace ovkn_drop_formats;
    if (data == nullptr || points == nullptr || count == nullptr)
        return nullptr;
    Block ids = LockIdListArray(data);
    if (ids.global == nullptr)
        return nullptr;
    DWORD cidl = Read32(ids.bytes);
    // Only the count was needed from the ID lists; it says how many points to expect.
    Drop(ids);
    Block b = LockFormat(data, RegisterFormat(CFSTR_SHELLIDLISTOFFSET));
    if (b.global == nullptr)
        return nullptr;
    // One point belongs to each list, the parent included: two items need three points, or 24
    // bytes. The cast comes before the addition, which is then done in the wider type on x64.
    if (b.size / 8 < static_cast<SIZE_T>(cidl) + 1) {
        Drop(b);
        return nullptr;
    }
    *points = reinterpret_cast<POINT*>(b.bytes);
    *count = cidl + 1;
    return b.global;
}

// The answer is 0xFFFF when the format is missing or its block is shorter than the 4 bytes of the
// value.
DWORD OvkNGetPreferredDropEffect(COleDataObject* data)
{
    using namespace ovkn_drop_formats;
    if (data == nullptr)
        return 0xFFFF;
    Block b = LockFormat(data, RegisterFormat(CFSTR_PREFERREDDROPEFFECT));
    if (b.global == nullptr)
        return 0xFFFF;
    DWORD effect = b.size >= 4 ? Read32(b.bytes) : 0xFFFF;
    Drop(b);
    return effect;
}

HGLOBAL OvkNGetDropRectArray(COleDataObject* data, RECT** rects, int* count)
{
    using namespace ovkn_drop_formats;
    if (data == nullptr || rects == nullptr || count == nullptr)
        return nullptr;
    Block b = LockFormat(data, RegisterFormat(OVKN_CF_RECTARRAY));
    if (b.global == nullptr)
        return nullptr;
    DWORD n = b.size >= 4 ? Read32(b.bytes) : 0xFFFFFFFF;
    // Comparing against a divided size avoids overflow: a block of 36 bytes has room for (36 - 4)
    // / 16 = 2 rectangles, so a count of 3 is refused.
    if (b.size < 4 || n > 0x7FFFFFF || (b.size - 4) / 16 < n) {
        Drop(b);
        return nullptr;
    }
    *rects = reinterpret_cast<RECT*>(b.bytes + 4);
    *count = static_cast<int>(n);
    return b.global;
}

// The two values are copied out, but the block is returned locked all the same and the caller has
// to free it.
HGLOBAL OvkNGetDropEffectData(COleDataObject* data, DWORD* itemEffects, DWORD* extraEffects)
{
    using namespace ovkn_drop_formats;
    if (data == nullptr || itemEffects == nullptr || extraEffects == nullptr)
        return nullptr;
    Block b = LockFormat(data, RegisterFormat(OVKN_CF_DROPEFFECT));
    if (b.global == nullptr)
        return nullptr;
    if (b.size < 8) {
        Drop(b);
        return nullptr;
    }
    *itemEffects = Read32(b.bytes);
    *extraEffects = Read32(b.bytes + 4);
    return b.global;
}

HGLOBAL OvkNGetUserDefinedData(COleDataObject* data, BYTE** bytes, int* length, CString* name)
{
    using namespace ovkn_drop_formats;
    if (data == nullptr || bytes == nullptr || length == nullptr || name == nullptr)
        return nullptr;
    Block b = LockFormat(data, RegisterFormat(OVKN_CF_USERDEFINED));
    if (b.global == nullptr)
        return nullptr;
    DWORD n = b.size >= 36 ? Read32(b.bytes + 32) : 0xFFFFFFFF;
    // The length must fit the signed output and lie within what follows the header: in a block of
    // 40 bytes it can be 4 at most. The size test comes first so that the subtraction cannot wrap.
    if (b.size < 36 || n > 0x7FFFFFFF || b.size - 36 < n) {
        Drop(b);
        return nullptr;
    }
    *name = CString(reinterpret_cast<const char*>(b.bytes),
                    static_cast<int>(strnlen(reinterpret_cast<const char*>(b.bytes), 31)));
    *bytes = b.bytes + 36;
    *length = static_cast<int>(n);
    return b.global;
}

// Gives a new image list that the caller deletes, or null. The hot spot is written only on
// success.
CImageList* OvkNReadDragImage(COleDataObject* data, POINT* hotSpot)
{
    using namespace ovkn_drop_formats;
    if (data == nullptr || hotSpot == nullptr)
        return nullptr;
    Block b = LockFormat(data, RegisterFormat(OVKN_CF_DRAGIMAGE));
    if (b.global == nullptr)
        return nullptr;
    const DWORD n = b.size >= 12 ? Read32(b.bytes + 8) : 0xFFFFFFFF;
    // Besides a length that runs past the block, an empty stream is refused, just as
    // AddDragImageData never writes one.
    if (b.size < 12 || n == 0 || n > 0x7FFFFFFF || b.size - 12 < n) {
        Drop(b);
        return nullptr;
    }
    CImageList* list = new CImageList;
    BOOL read = FALSE;
    try {
        // The memory file covers exactly the stream's n bytes: nothing past them is read.
        CMemFile file(b.bytes + 12, static_cast<UINT>(n));
        // Declared after the memory file, so it is destroyed before the file it reads from, also
        // when an exception is thrown.
        CArchive archive(&file, CArchive::load, 4096);
        read = list->Read(&archive);
        archive.Close();
    } catch (CException* e) {
        e->Delete();
        read = FALSE;
    }
    // A list that loads without an image in it counts as a failure.
    if (read && list->GetImageCount() < 1)
        read = FALSE;
    if (read) {
        hotSpot->x = static_cast<LONG>(Read32(b.bytes));
        hotSpot->y = static_cast<LONG>(Read32(b.bytes + 4));
    }
    // The hot spot has been copied and the image list holds its own pictures by now, so the block
    // is no longer needed on either path.
    Drop(b);
    if (!read) {
        delete list;
        return nullptr;
    }
    return list;
}
