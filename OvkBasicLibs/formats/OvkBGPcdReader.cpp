// Native Photo CD reader over PcdLib32.dll. The library hands out blocks of
// rows counted from the bottom of the picture, lowest row first; the reader
// fetches bands of up to 512 rows from the top of what is left (or the
// bottom, for rows bottom row first) and hands their rows out in order.
#include "OvkBGPcd.h"

#include "OvkBGAttr.h"
#include "OvkBGCodecPcd.h"
#include "OvkBGNativeLocal.h"
#include "OvkBMPathName.h"

#include <atomic>
#include <new>
#include <string.h>

namespace {
namespace ovkbg_pcd_reader {

// Reads a Photo CD picture through the library object that Open creates for the path. LoadImage
// turns the library's mask of resolutions into the list m_sizes and selects one through
// SetOutputSize, which fills the header that width, height and row bytes are taken from.
// BeginDecode must run before ReadLines, because it sets the transform and callbacks and allocates
// the band the rows are copied from. m_bandRows and m_bandNext track the place within the band,
// m_delivered the place within the picture. The default resolution is shared by all readers of the
// process.
std::atomic<int> g_defaultResolution{5};

const char kPcdExtension[] = "pcd";
const char kPcdFilterText[] = "PhotoCD Images[*.pcd]";
const uint32_t kInfoKeys[] = {kOvkBGAttrExtension, kOvkBGAttrFilterText, kOvkBGAttrPhotoCdOptions};

int SideWidth(int number)
{
    // Resolution 0 is 96 by 64 and each step doubles both sides: number 3 gives 768 by 512, number
    // 5 gives 3072 by 2048. These are the sides before rotation; callers swap them.
    return 96 << number;
}

int SideHeight(int number)
{
    return 64 << number;
}

int RowBytesOf(int width)
{
    // Rounds three bytes per pixel up to a multiple of four: width 5 needs 15 bytes and gets (15 +
    // 3) & ~3 = 16.
    return (width * 3 + 3) & ~3;
}

}  // namespace ovkbg_pcd_reader
}  // namespace

void OvkBGSetPhotoCdDefaultResolution(int number)
{
    using namespace ovkbg_pcd_reader;
    // A number out of range is ignored and the former default stays.
    if (number >= 0 && number <= 6)
        g_defaultResolution = number;
}

int OvkBGGetPhotoCdDefaultResolution()
{
    using namespace ovkbg_pcd_reader;
    return g_defaultResolution;
}

OvkBGIOR_PCD::OvkBGIOR_PCD()
{
    (void)PhotoCdLibrary::LoadModule(kPhotoCdReaderBinding);
}

OvkBGIOR_PCD::~OvkBGIOR_PCD()
{
    m_library.reset();
}

OvkBResult OvkBGIOR_PCD::GetName(char* buffer)
{
    if (!buffer)
        return kOvkBNullDestination;
    strcpy(buffer, "OvkBRPCD.dll");
    return kOvkBOk;
}

OvkBResult OvkBGIOR_PCD::Open(const OvkBMPathName* path, const void* block, int size)
{
    // The library is given the path and opens the picture itself, so the stream is switched off
    // before the base Open runs.
    SetUsesStream(false);
    if (!path || PhotoCdLibrary::LoadModule(kPhotoCdReaderBinding) != 0)
        return kOvkBFailed;
    if (OvkBGIOR::Open(path, block, size) != kOvkBOk)
        return kOvkBFailed;
    m_library.reset(new (std::nothrow) PhotoCdLibrary(kPhotoCdReaderBinding));
    // The base Open has already succeeded here, so a failure of the library has to undo it with
    // the base Close.
    if (!m_library || !m_library->Open(m_path ? m_path->GetPath(nullptr) : nullptr)) {
        m_library.reset();
        (void)OvkBGIOR::Close();
        return kOvkBFailed;
    }
    return kOvkBOk;
}

void OvkBGIOR_PCD::FreeImage()
{
    m_sizeCount = 0;
    m_sizeIndex = 0;
    m_hasHeader = false;
    m_info.reset();
    m_rows.reset();
    m_rowsBytes = 0;
}

OvkBResult OvkBGIOR_PCD::Close()
{
    // A failed close changes the result but doesn't stop the cleanup below.
    OvkBResult r = OvkBGIOR::Close();
    if (m_library && !m_library->Close())
        r = kOvkBFailed;
    m_library.reset();
    FreeImage();
    m_band.reset();
    m_bandBytes = 0;
    m_bandRows = m_bandNext = m_delivered = 0;
    m_loaded = false;
    return r;
}

OvkBResult OvkBGIOR_PCD::LoadImage(int index)
{
    const OvkBResult base = OvkBGIOR::LoadImage(index);
    if (base != kOvkBOk)
        return base;
    unsigned int mask = 0;
    unsigned short count = 0;
    if (!m_library || !m_library->GetCount(&mask, &count)) {
        m_sizeCount = 0;
        m_loaded = false;
        return kOvkBFailed;
    }
    m_rotation = m_library->GetRotation();
    m_sizeCount = 0;
    // Bit n of the mask stands for resolution n, and bits at or above count are passed over. Mask
    // 0x1F with count 5 gives the list 0, 1, 2, 3, 4. Because n rises, the list runs from smallest
    // to largest, which GetImageDimensions relies on for its selectors.
    for (int n = 0; n < 7 && n < count; ++n)
        if (mask & (1u << n))
            m_sizes[m_sizeCount++] = n;
    if (m_sizeCount == 0) {
        m_loaded = false;
        return kOvkBFailed;
    }
    m_sizeIndex = 0;
    int w = 0, h = 0;
    // Selector -1 asks for the default resolution, and its size is then chosen as the output size,
    // so a loaded picture has a header even if the caller never calls SetOutputSize.
    if (GetImageDimensions(&w, &h, -1) != kOvkBOk || SetOutputSize(w, h) != kOvkBOk) {
        FreeImage();
        m_loaded = false;
        return kOvkBFailed;
    }
    StartRead();
    // The image information is optional: loading succeeds without it when memory is short.
    m_info.reset(new (std::nothrow) unsigned char[kPcdInfoBytes]());
    if (m_info)
        m_library->ReadImageInfo(m_info.get());
    return kOvkBOk;
}

OvkBResult OvkBGIOR_PCD::UnloadImage()
{
    if (!m_loaded)
        return kOvkBNotOpen;
    // Only the picture's own state is dropped; the library object and the band stay until Close.
    m_loaded = false;
    FreeImage();
    return kOvkBOk;
}

OvkBResult OvkBGIOR_PCD::GetImageDimensions(int* width, int* height, int selector)
{
    using namespace ovkbg_pcd_reader;
    if (m_sizeCount == 0)
        return kOvkBFailed;
    if (!width || !height)
        return kOvkBNullDestination;
    // Selector -3 takes the largest size, -2 the smallest and 0 upwards an entry of the list.
    // Selector -1 takes the default resolution, or the largest when the picture lacks it: with the
    // list 0 to 4 and default 5 the answer is entry 4.
    int entry = -1;
    if (selector == -3) {
        entry = m_sizeCount - 1;
    } else if (selector == -2) {
        entry = 0;
    } else if (selector == -1) {
        entry = m_sizeCount - 1;
        for (int i = 0; i < m_sizeCount; ++i)
            if (m_sizes[i] == g_defaultResolution)
                entry = i;
    } else if (selector >= 0 && selector < m_sizeCount) {
        entry = selector;
    } else {
        return kOvkBBadArgument;
    }
    const int number = m_sizes[entry];
    *width = Rotated() ? SideHeight(number) : SideWidth(number);
    *height = Rotated() ? SideWidth(number) : SideHeight(number);
    return kOvkBOk;
}

OvkBResult OvkBGIOR_PCD::SetOutputSize(int width, int height)
{
    using namespace ovkbg_pcd_reader;
    for (int i = 0; i < m_sizeCount; ++i) {
        const int w = SideWidth(m_sizes[i]), h = SideHeight(m_sizes[i]);
        // Either orientation of a size is accepted, but the header follows the rotation and not
        // the caller's order. Asking a rotated picture for 768 by 512 picks number 3 and gives a
        // header 512 wide and 768 high.
        if (!((width == w && height == h) || (width == h && height == w)))
            continue;
        m_sizeIndex = i;
        m_header = BITMAPINFOHEADER();
        m_header.biSize = 40;
        m_header.biWidth = Rotated() ? h : w;
        const int rows = Rotated() ? w : h;
        // A negative height marks a bitmap whose top row comes first, which is row order 1.
        m_header.biHeight = m_rowOrder == 1 ? -rows : rows;
        m_header.biPlanes = 1;
        m_header.biBitCount = 24;
        m_header.biSizeImage = static_cast<DWORD>(RowBytesOf(m_header.biWidth) * rows);
        m_hasHeader = true;
        return m_library && m_library->SetResolution(m_sizes[i]) ? kOvkBOk : kOvkBFailed;
    }
    return kOvkBBadArgument;
}

void* OvkBGIOR_PCD::GetBitmapInfo()
{
    return m_hasHeader ? &m_header : nullptr;
}

OvkBResult OvkBGIOR_PCD::CopyBitmapInfo(void* destination)
{
    if (!destination)
        return kOvkBNullDestination;
    if (!m_hasHeader)
        return kOvkBFailed;
    BITMAPINFOHEADER h = m_header;
    // The sign is worked out afresh, since the row order may have changed after SetOutputSize
    // filled the header.
    const int rows = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    h.biHeight = m_rowOrder == 1 ? -rows : rows;
    memcpy(destination, &h, 40);
    return kOvkBOk;
}

int OvkBGIOR_PCD::GetHeight()
{
    return m_hasHeader ? (m_header.biHeight < 0 ? -m_header.biHeight : m_header.biHeight) : 0;
}

int OvkBGIOR_PCD::GetWidth()
{
    return m_hasHeader ? m_header.biWidth : 0;
}

int OvkBGIOR_PCD::GetBytesPerLine()
{
    return m_hasHeader ? ovkbg_pcd_reader::RowBytesOf(m_header.biWidth) : 0;
}

int OvkBGIOR_PCD::OnProgress(int done, int total, void* self)
{
    OvkBGIOR_PCD* reader = static_cast<OvkBGIOR_PCD*>(self);
    if (!reader || total <= 0)
        return 0;
    // Progress counts hundredths of a row over the whole picture. With 1024 rows delivered and the
    // library at 50 of 100 in a band of 512, this is (256 + 1024) * 100 = 128000.
    const long long step = (static_cast<long long>(done) * reader->m_bandRows / total + reader->m_delivered) * 100;
    // A stop request is only noted here; the library learns of it when it calls OnAbort.
    if (reader->m_progress->Step(static_cast<int>(step)) != 0)
        reader->m_cancel = true;
    return 0;
}

int OvkBGIOR_PCD::OnAbort(void* self)
{
    OvkBGIOR_PCD* reader = static_cast<OvkBGIOR_PCD*>(self);
    return reader && reader->m_cancel ? 1 : 0;
}

OvkBResult OvkBGIOR_PCD::BeginDecode()
{
    if (!m_library || !m_hasHeader)
        return kOvkBFailed;
    m_progress->SetRange(0, GetHeight() * 100);
    // A stop left over from an earlier decode would otherwise abort this one at once.
    m_cancel = false;
    m_library->SetProgress(&OvkBGIOR_PCD::OnProgress, this);
    m_library->SetAbort(&OvkBGIOR_PCD::OnAbort, this);
    // Only the low three bits of the rotation reach the library, and row order 1 flips bit 0:
    // rotation 0 becomes transform 1, rotation 3 becomes 2. The band order that ReadLines assumes
    // depends on this setting.
    int transform = m_rotation & 7;
    if (m_rowOrder == 1)
        transform ^= 1;
    if (!m_library->SetTransform(transform))
        return kOvkBFailed;
    // Band rows are copied at our row bytes: a library with another row
    // layout would be read wrongly or past the band.
    if (m_library->GetBytesPerRow(GetWidth()) != GetBytesPerLine())
        return kOvkBFailed;
    // The band holds 513 rows of the chosen size; a larger size chosen
    // later makes a larger band.
    const size_t bytes = static_cast<size_t>(GetBytesPerLine()) * (kBandRows + 1);
    if (!m_band || m_bandBytes < bytes) {
        m_band.reset(new (std::nothrow) unsigned char[bytes]());
        if (!m_band) {
            m_bandBytes = 0;
            return kOvkBFailed;
        }
        m_bandBytes = bytes;
    }
    m_bandRows = m_bandNext = 0;
    m_delivered = 0;
    m_currentRow = 0;
    m_decoding = true;
    return kOvkBOk;
}

OvkBResult OvkBGIOR_PCD::EndDecode()
{
    m_progress->Step(GetHeight() * 100);
    if (m_library) {
        // The callbacks carry a pointer to this reader, so they are taken back when decoding ends.
        m_library->SetProgress(nullptr, nullptr);
        m_library->SetAbort(nullptr, nullptr);
    }
    m_decoding = false;
    return kOvkBOk;
}

OvkBResult OvkBGIOR_PCD::StartRead()
{
    m_delivered = 0;
    // An empty band makes the next ReadLines fetch from the first row again.
    m_bandRows = m_bandNext = 0;
    m_currentRow = 0;
    return kOvkBOk;
}

void* OvkBGIOR_PCD::ReadLines(int count, int* done, void* destination)
{
    if (done)
        *done = 0;
    const int height = GetHeight(), width = GetWidth(), rowBytes = GetBytesPerLine();
    if (!m_library || !m_band || count < 1 || m_delivered >= height)
        return nullptr;
    if (count > height - m_delivered)
        count = height - m_delivered;
    unsigned char* out = static_cast<unsigned char*>(destination);
    // Without a destination the rows go to a buffer the reader owns, which grows when needed and
    // is overwritten by the next such call.
    if (!out) {
        const size_t bytes = static_cast<size_t>(count) * rowBytes;
        if (m_rowsBytes < bytes) {
            m_rows.reset(new (std::nothrow) unsigned char[bytes]);
            m_rowsBytes = m_rows ? bytes : 0;
        }
        if (!m_rows)
            return nullptr;
        out = m_rows.get();
    }
    for (int i = 0; i < count; ++i) {
        // A call may span several bands, so the band is refilled in the middle of the loop
        // whenever its rows are used up.
        if (m_bandNext >= m_bandRows) {
            const int left = height - m_delivered;
            const int rows = left < kBandRows ? left : kBandRows;
            if (rows <= 0)
                return nullptr;
            m_bandRows = rows;
            m_bandNext = 0;
            // Top row first: the highest rows left; else the lowest.
            const int top = m_rowOrder == 1 ? height - m_delivered - rows : m_delivered;
            // Rows are counted from the bottom. For height 768 in row order 1 the first block is
            // rows 256 to 768 and the second, of only 256 rows, is 0 to 256; in the other order
            // they are 0 to 512 and 512 to 768.
            const int r = m_library->GetBlock(top, 0, top + rows, width, m_band.get());
            if (r != 0) {
                // Marking the band empty keeps a later call from handing out rows of the failed
                // block.
                m_bandRows = 0;
                if (done)
                    *done = 0;
                return nullptr;
            }
        }
        // The band holds its lowest row first, so top-first delivery walks it backwards: in a band
        // of 512 the first row out is 511.
        const int bandRow = m_rowOrder == 1 ? m_bandRows - 1 - m_bandNext : m_bandNext;
        memcpy(out + static_cast<size_t>(i) * rowBytes, m_band.get() + static_cast<size_t>(bandRow) * rowBytes,
               static_cast<size_t>(rowBytes));
        ++m_bandNext;
        ++m_delivered;
        m_currentRow = m_delivered;
    }
    // A stop requested here gives null and done -4, which tells it apart from the 0 of a failure
    // or the end.
    if (m_progress->Step(m_delivered * 100) != 0) {
        if (done)
            *done = -4;
        return nullptr;
    }
    if (done)
        *done = count;
    return out;
}

OvkBResult OvkBGIOR_PCD::GetInfoText(int index, OvkBGAttrValue* value)
{
    using namespace ovkbg_pcd_reader;
    const uint32_t key = OvkBGInfoTextKey(index, kInfoKeys, 3);
    return key ? GetAttribute(key, value) : kOvkBFailed;
}

OvkBResult OvkBGIOR_PCD::GetAttribute(uint32_t key, OvkBGAttrValue* value)
{
    using namespace ovkbg_pcd_reader;
    if (!value)
        return kOvkBFailed;
    if (key == kOvkBGAttrPhotoCdOptions)
        return value->SetLong(m_rotation, key) == 0 ? kOvkBOk : kOvkBFailed;
    return OvkBGTextAttribute(key, value, kPcdExtension, kPcdFilterText);
}

OvkBResult OvkBGIOR_PCD::SetAttribute(uint32_t key, const OvkBGAttrValue* value)
{
    if (!value)
        return kOvkBNullDestination;
    if (key != kOvkBGAttrPhotoCdOptions)
        return -10;
    int32_t rotation = 0;
    // The value must be exactly four bytes long. LoadImage overwrites the rotation with the
    // library's, so a caller's own value has to be set after loading and before BeginDecode.
    if (value->GetLength() != 4 || value->GetLong(&rotation) != 0)
        return kOvkBFailed;
    m_rotation = rotation;
    return kOvkBOk;
}
