// CImageList over a real HIMAGELIST, with the common controls' image-list
// stream carried through a CArchive.
#include "afxarchive.h"
#include "afxcmn.h"

#include <objidl.h>
#include <shlwapi.h>

#include <climits>
#include <vector>

#include <cstring>

IMPLEMENT_DYNCREATE(CImageList, CObject)

namespace {
namespace afx_image_list {

// The image-list stream's fixed header: magic "IL", version, current and
// most images, growth, image width and height, background colour, flags
// and four overlay indices (28 bytes, little-endian words).
const UINT kHeaderBytes = 28;
const WORD kMagic = 0x4C49;
const UINT kMaxSide = 4096;
const unsigned long long kMaxPixels = 64ull << 20;

WORD Word(const BYTE* p)
{
    return static_cast<WORD>(p[0] | p[1] << 8);
}

// Whether a header describes an image list of sane size: a hostile stream
// must not make the common controls allocate without bound.
bool SoundHeader(const BYTE* h)
{
    const UINT version = Word(h + 2), current = Word(h + 4), most = Word(h + 6), cx = Word(h + 10), cy = Word(h + 12);
    if (Word(h) != kMagic || version != 0x101 || cx == 0 || cy == 0 || cx > kMaxSide || cy > kMaxSide || current > most)
        return false;
    return static_cast<unsigned long long>(cx) * cy * (most + 1ull) <= kMaxPixels;
}

LONG Long(const BYTE* p)
{
    return static_cast<LONG>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<DWORD>(p[3]) << 24);
}

// The bytes after the file and info headers of one stored bitmap (palette
// and pixels), or 0 when the headers are unsound or the bitmap cannot hold
// `images` images of cx x cy laid four to a row. The common controls index
// the pixels by the list header's counts, so a bitmap smaller than they say
// must never reach them.
ULONGLONG BitmapPayload(const BYTE* b, UINT cx, UINT cy, UINT images, bool mask)
{
    const BYTE* info = b + 14;
    const LONG width = Long(info + 4), height = Long(info + 8);
    const UINT planes = Word(info + 12), bits = Word(info + 14);
    const DWORD compression = static_cast<DWORD>(Long(info + 16));
    if (Word(b) != 0x4D42 || Long(info) != 40 || planes != 1 || compression != BI_RGB || width <= 0 || height == 0 ||
        height == LONG_MIN)
        return 0;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return 0;
    if (mask && bits != 1)
        return 0;
    const ULONGLONG rows = height < 0 ? static_cast<ULONGLONG>(-static_cast<LONGLONG>(height)) : height;
    const UINT across = images < 4 ? (images == 0 ? 1 : images) : 4;
    const ULONGLONG down = (images + 3ull) / 4;
    if (static_cast<ULONGLONG>(width) > kMaxSide * 4ull || rows > kMaxPixels ||
        width < static_cast<LONG>(cx * across) || rows < cy * down)
        return 0;
    const ULONGLONG stride = (static_cast<ULONGLONG>(width) * bits + 31) / 32 * 4;
    const ULONGLONG palette = bits <= 8 ? (1ull << bits) * 4 : 0;
    const ULONGLONG payload = palette + stride * rows;
    return payload <= kMaxPixels * 4 ? payload : 0;
}

// Reads exactly n bytes from the archive onto the end of out.
bool ReadExactly(CArchive* archive, ULONGLONG n, std::vector<BYTE>* out)
{
    const size_t at = out->size();
    out->resize(at + static_cast<size_t>(n));
    UINT got = 0;
    try {
        got = archive->Read(out->data() + at, static_cast<UINT>(n));
    } catch (CException* e) {
        e->Delete();
        return false;
    }
    return got == n;
}

// A write-only IStream over an archive; archive errors become failed
// calls (nothing unwinds into the common controls).
class ArchiveStream : public IStream {
public:
    explicit ArchiveStream(CArchive* archive) : m_archive(archive) { }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (out == nullptr)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_ISequentialStream || iid == IID_IStream) {
            *out = static_cast<IStream*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --m_refs; }  // lives on the caller's stack

    HRESULT STDMETHODCALLTYPE Read(void*, ULONG, ULONG* read) override
    {
        if (read != nullptr)
            *read = 0;
        return STG_E_ACCESSDENIED;
    }
    HRESULT STDMETHODCALLTYPE Write(const void* buffer, ULONG count, ULONG* written) override
    {
        try {
            m_archive->Write(buffer, count);
        } catch (CException* e) {
            e->Delete();
            if (written != nullptr)
                *written = 0;
            return STG_E_WRITEFAULT;
        }
        if (written != nullptr)
            *written = count;
        return S_OK;
    }
    // The stream only goes forward; a seek that stays in place is answered.
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override
    {
        if (move.QuadPart != 0 || origin != STREAM_SEEK_CUR)
            return STG_E_INVALIDFUNCTION;
        if (position != nullptr)
            position->QuadPart = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

private:
    CArchive* m_archive;  // not owned
    ULONG m_refs = 1;
};

}  // namespace afx_image_list
}  // namespace

CImageList::~CImageList()
{
    DeleteImageList();
}

BOOL CImageList::Create(int cx, int cy, UINT flags, int initial, int grow)
{
    return Attach(::ImageList_Create(cx, cy, flags, initial, grow));
}

BOOL CImageList::Attach(HIMAGELIST list)
{
    if (list == nullptr)
        return FALSE;
    DeleteImageList();
    m_hImageList = list;
    return TRUE;
}

HIMAGELIST CImageList::Detach()
{
    HIMAGELIST list = m_hImageList;
    m_hImageList = nullptr;
    return list;
}

BOOL CImageList::DeleteImageList()
{
    if (m_hImageList == nullptr)
        return FALSE;
    BOOL done = ::ImageList_Destroy(m_hImageList);
    m_hImageList = nullptr;
    return done;
}

int CImageList::Add(CBitmap* image, CBitmap* mask)
{
    return ::ImageList_Add(m_hImageList, static_cast<HBITMAP>(image->GetSafeHandle()),
                           mask != nullptr ? static_cast<HBITMAP>(mask->GetSafeHandle()) : nullptr);
}

int CImageList::Add(CBitmap* image, COLORREF maskColor)
{
    return ::ImageList_AddMasked(m_hImageList, static_cast<HBITMAP>(image->GetSafeHandle()), maskColor);
}

BOOL CImageList::Draw(CDC* dc, int image, POINT point, UINT style)
{
    return ::ImageList_Draw(m_hImageList, image, dc->GetSafeHdc(), point.x, point.y, style);
}

BOOL CImageList::Read(CArchive* archive)
{
    using namespace afx_image_list;
    if (archive == nullptr)
        return FALSE;
    DeleteImageList();
    // The stream is taken from the archive piece by piece and checked
    // before the common controls see any of it: the list header, then the
    // image bitmap and (with a mask) the mask bitmap, each a file header,
    // an info header, a palette and its pixels.
    std::vector<BYTE> bytes;
    if (!ReadExactly(archive, kHeaderBytes, &bytes) || !SoundHeader(bytes.data()))
        return FALSE;
    const UINT cx = Word(bytes.data() + 10), cy = Word(bytes.data() + 12), current = Word(bytes.data() + 4);
    const bool masked = (Word(bytes.data() + 22) & ILC_MASK) != 0;
    for (int part = 0; part < (masked ? 2 : 1); ++part) {
        const size_t at = bytes.size();
        if (!ReadExactly(archive, 54, &bytes))
            return FALSE;
        const ULONGLONG payload = BitmapPayload(bytes.data() + at, cx, cy, current, part == 1);
        if (payload == 0 || !ReadExactly(archive, payload, &bytes))
            return FALSE;
    }
    IStream* stream = ::SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size()));
    if (stream == nullptr)
        return FALSE;
    HIMAGELIST list = ::ImageList_Read(stream);
    stream->Release();
    return Attach(list);
}

BOOL CImageList::Write(CArchive* archive)
{
    if (archive == nullptr || m_hImageList == nullptr)
        return FALSE;
    afx_image_list::ArchiveStream stream(archive);
    return ::ImageList_Write(m_hImageList, &stream);
}

// ---- tree-view control ----

IMPLEMENT_DYNAMIC(CTreeCtrl, CWnd)

CTreeCtrl::~CTreeCtrl()
{
    DestroyWindow();
}

BOOL CTreeCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CreateEx(0, style, rect, parent, id);
}

BOOL CTreeCtrl::CreateEx(DWORD exStyle, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    INITCOMMONCONTROLSEX init = {sizeof(init), ICC_TREEVIEW_CLASSES};
    ::InitCommonControlsEx(&init);
    return CWnd::CreateEx(exStyle, WC_TREEVIEWA, nullptr, style, rect, parent, id);
}

HTREEITEM CTreeCtrl::InsertItem(const char* text, HTREEITEM parent, HTREEITEM after)
{
    TVINSERTSTRUCTA insert = {};
    insert.hParent = parent;
    insert.hInsertAfter = after;
    insert.item.mask = TVIF_TEXT;
    insert.item.pszText = const_cast<char*>(text);
    return InsertItem(&insert);
}

CString CTreeCtrl::GetItemText(HTREEITEM item) const
{
    char text[MAX_PATH + 4] = {};
    TVITEMA tv = {};
    tv.mask = TVIF_TEXT;
    tv.hItem = item;
    tv.pszText = text;
    tv.cchTextMax = sizeof(text) - 1;
    if (!GetItem(&tv))
        return CString();
    return CString(tv.pszText != nullptr ? tv.pszText : "");
}

BOOL CTreeCtrl::SetItemText(HTREEITEM item, const char* text)
{
    TVITEMA tv = {};
    tv.mask = TVIF_TEXT;
    tv.hItem = item;
    tv.pszText = const_cast<char*>(text);
    return SetItem(&tv);
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM item) const
{
    TVITEMA tv = {};
    tv.mask = TVIF_PARAM;
    tv.hItem = item;
    return GetItem(&tv) ? DWORD_PTR(tv.lParam) : 0;
}

UINT CTreeCtrl::GetItemState(HTREEITEM item, UINT mask) const
{
    return UINT(SendMessage(TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), mask));
}

BOOL CTreeCtrl::SetItemState(HTREEITEM item, UINT state, UINT mask)
{
    TVITEMA tv = {};
    tv.mask = TVIF_STATE;
    tv.hItem = item;
    tv.state = state;
    tv.stateMask = mask;
    return SetItem(&tv);
}

BOOL CTreeCtrl::GetItemImage(HTREEITEM item, int& image, int& selected) const
{
    TVITEMA tv = {};
    tv.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    tv.hItem = item;
    if (!GetItem(&tv))
        return FALSE;
    image = tv.iImage;
    selected = tv.iSelectedImage;
    return TRUE;
}

BOOL CTreeCtrl::SetItemImage(HTREEITEM item, int image, int selected)
{
    TVITEMA tv = {};
    tv.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    tv.hItem = item;
    tv.iImage = image;
    tv.iSelectedImage = selected;
    return SetItem(&tv);
}

BOOL CTreeCtrl::GetItemRect(HTREEITEM item, RECT* rect, BOOL textOnly) const
{
    // TVM_GETITEMRECT takes the item in the rectangle's first field.
    *reinterpret_cast<HTREEITEM*>(rect) = item;
    return BOOL(SendMessage(TVM_GETITEMRECT, textOnly, reinterpret_cast<LPARAM>(rect)));
}

HTREEITEM CTreeCtrl::HitTest(POINT point, UINT* flags) const
{
    TVHITTESTINFO info = {};
    info.pt = point;
    HTREEITEM item = HitTest(&info);
    if (flags != nullptr)
        *flags = info.flags;
    return item;
}

CImageList* CTreeCtrl::CreateDragImage(HTREEITEM item)
{
    HIMAGELIST list = reinterpret_cast<HIMAGELIST>(SendMessage(TVM_CREATEDRAGIMAGE, 0, reinterpret_cast<LPARAM>(item)));
    if (list == nullptr)
        return nullptr;
    CImageList* out = new CImageList;
    out->Attach(list);
    return out;
}
