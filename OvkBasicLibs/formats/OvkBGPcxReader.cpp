// PCX and DCX reader: LoadImage decodes one page through the PCX codec into
// a DIB; the rows are then delivered from it as the BMP reader delivers its
// own (OvkBGDibRows.cpp).
#include "OvkBGPcx.h"

#include "OvkBGNativeLocal.h"
#include "OvkBMDevice.h"
#include "OvkZDIB.h"

#include <new>
#include <string.h>

// Decodes a PCX file, or one page of a DCX file, whole into a DIB and answers sizes, header and
// rows from it. For DCX, GetImageCount must run before LoadImage, because it reads the page table
// that PageSpan takes the offsets from. The size, header and row methods treat the DIB as absent
// until m_pcxLoaded is set, since the object itself outlives an unloaded page. Close drops both
// the page and the table.
OvkBResult OvkBGPcxAttribute(bool dcx, uint32_t key, OvkBGAttrValue* value)
{
    if (value && key == kOvkBGAttrPixelFormats)
        return value->SetULong(23, key) == 0 ? kOvkBOk : kOvkBFailed;  // 1, 4, 8 and 24 bits per pixel
    return OvkBGTextAttribute(key, value, dcx ? "dcx" : "pcx",
                              dcx ? "PC PaintBrush Format[*.dcx]" : "PC PaintBrush Format[*.pcx]");
}

OvkBResult OvkBGPcxInfoText(bool dcx, int index, OvkBGAttrValue* value)
{
    // The order of the table is the order of the info texts; index 2 answers with the number 23
    // instead of a text.
    static const uint32_t kKeys[] = {kOvkBGAttrExtension, kOvkBGAttrFilterText, kOvkBGAttrPixelFormats};
    return OvkBGPcxAttribute(dcx, OvkBGInfoTextKey(index, kKeys, 3), value);
}

OvkBGIOR_PCX::~OvkBGIOR_PCX()
{
    delete m_dib;
}

OvkBResult OvkBGIOR_PCX::GetName(char* buffer)
{
    if (!buffer)
        return kOvkBBadArgument;
    strcpy(buffer, m_dcx ? "OvkBGIOR_DCX" : "OvkBGIOR_PCX");
    return kOvkBOk;
}

int OvkBGIOR_PCX::GetImageCount()
{
    if (!m_dcx)
        return 1;
    // The table is read once and kept until Close. A failed read answers -1 and leaves
    // m_tableLoaded unset, so the next call tries again.
    if (!m_tableLoaded) {
        OvkBMRead* stream = GetStream();
        unsigned char bytes[OvkBGDcxTable::kBytes];
        int got = 0;
        short status = 0;
        if (!stream || stream->SeekTo(0) != kOvkBOk || !stream->Read(OvkBGDcxTable::kBytes, &got, bytes, &status) ||
            got != OvkBGDcxTable::kBytes || !m_table.Load(bytes))
            return -1;
        m_tableLoaded = true;
    }
    return m_table.GetPageCount();
}

bool OvkBGIOR_PCX::PageSpan(int index, int fileSize, int* offset, int* length) const
{
    // A page runs to the next page's offset, the last one to the end of the
    // file; offsets must lie after the table, grow and stay inside the file.
    const long long start = m_table.GetOffset(index);
    // With offsets 5000 and 9000 in a file of 20000 bytes, page 0 is 4000 bytes long and page 1 is
    // 11000.
    const long long end = index + 1 < m_table.GetPageCount() ? m_table.GetOffset(index + 1) : fileSize;
    // An offset equal to or below the one before it fails as well, so a page is never empty. Both
    // results fit an int because they lie within fileSize.
    if (start < OvkBGDcxTable::kBytes || end <= start || end > fileSize)
        return false;
    *offset = static_cast<int>(start);
    *length = static_cast<int>(end - start);
    return true;
}

OvkBResult OvkBGIOR_PCX::LoadImage(int index)
{
    OvkBMRead* stream = GetStream();
    // A page still loaded has to be unloaded before another is read.
    if (m_pcxLoaded || !stream)
        return kOvkBFailed;
    const int fileSize = stream->GetSize();
    // These values stand for a plain PCX file, whose one image fills the whole file; PageSpan
    // replaces them for DCX.
    int offset = 0, length = fileSize;
    if (m_dcx) {
        // The page table is the one the first GetImageCount read.
        if (!m_tableLoaded || index < 0 || index >= m_table.GetPageCount() ||
            !PageSpan(index, fileSize, &offset, &length))
            return kOvkBFailed;
    } else if (index != 0) {
        return kOvkBFailed;
    }
    if (fileSize < 0 || stream->SeekTo(offset) != kOvkBOk)
        return kOvkBFailed;
    // The DIB object is made once and reused for later pages; unloading frees only what it holds.
    if (!m_dib)
        m_dib = new (std::nothrow) OvkZDIB;
    if (!m_dib)
        return kOvkBFailed;
    OvkBGPcxCodec codec;
    codec.SetStream(stream);
    if (!codec.ReadImage(m_dib, length)) {
        // A failed decode may have filled part of the DIB, so it is emptied, and m_pcxLoaded stays
        // false.
        m_dib->FreeOwned();
        return kOvkBFailed;
    }
    GetProgress()->SetRange(0, m_dib->GetAbsHeight());
    m_pcxLoaded = true;
    SetCurrentRow(0);
    return kOvkBOk;
}

OvkBResult OvkBGIOR_PCX::UnloadImage()
{
    if (m_dib)
        m_dib->FreeOwned();
    m_pcxLoaded = false;
    return kOvkBOk;
}

OvkBResult OvkBGIOR_PCX::Close()
{
    // The offsets belong to the file being closed and would be wrong for the next one.
    m_table.Clear();
    m_tableLoaded = false;
    // An image still loaded is unloaded, and the stream is closed as well.
    const bool loaded = m_pcxLoaded;
    const OvkBResult unloaded = loaded ? UnloadImage() : kOvkBOk;
    const OvkBResult closed = OvkBGIOR::Close();
    // The base Close runs either way, but its result is returned only when no image was loaded.
    return loaded ? unloaded : closed;
}

OvkBResult OvkBGIOR_PCX::SetOutputSize(int, int)
{
    return kOvkBOk;  // the full size is always delivered
}

OvkBResult OvkBGIOR_PCX::GetImageDimensions(int* width, int* height, int selector)
{
    // Selectors -3 to 0 all mean the single full size.
    if (selector < -3 || selector > 0 || !m_pcxLoaded || !width || !height)
        return kOvkBFailed;
    *width = m_dib->GetWidth();
    *height = m_dib->GetAbsHeight();
    return kOvkBOk;
}

int OvkBGIOR_PCX::GetBitmapInfoSize()
{
    // Passing null for an unloaded page makes the shared helper answer -1, even though the emptied
    // DIB object may still exist.
    return OvkBGDibInfoSize(m_pcxLoaded ? m_dib : nullptr);
}

OvkBResult OvkBGIOR_PCX::CopyBitmapInfo(void* destination)
{
    return OvkBGCopyDibInfo(m_pcxLoaded ? m_dib : nullptr, m_order, destination);
}

OvkBResult OvkBGIOR_PCX::SetRowOrder(int order)
{
    if (order != 1 && order != 2)
        return kOvkBBadArgument;
    // The order is kept here too because CopyBitmapInfo and ReadLines hand it to the shared
    // helpers at each call. A change after loading therefore takes effect without decoding again.
    m_order = static_cast<unsigned char>(order);
    return OvkBGIOR::SetRowOrder(order);
}

OvkBResult OvkBGIOR_PCX::StartRead()
{
    if (!m_pcxLoaded)
        return kOvkBFailed;
    SetCurrentRow(0);
    return kOvkBOk;
}

void* OvkBGIOR_PCX::ReadLines(int count, int* done, void* destination)
{
    // The helper moves this reader's current row and steps its progress object, whose range
    // LoadImage set to the number of rows.
    return OvkBGReadDibRows(this, m_pcxLoaded ? m_dib : nullptr, m_order, count, done, destination);
}

int OvkBGIOR_PCX::GetHeight()
{
    return m_pcxLoaded ? m_dib->GetAbsHeight() : 0;
}

int OvkBGIOR_PCX::GetWidth()
{
    return m_pcxLoaded ? m_dib->GetWidth() : 0;
}

int OvkBGIOR_PCX::GetBytesPerLine()
{
    return OvkBGDibRowBytes(m_pcxLoaded ? m_dib : nullptr);
}

int OvkBGIOR_PCX::GetImageBytes()
{
    return GetHeight() * GetBytesPerLine();  // bounded when the page was loaded
}

OvkBResult OvkBGIOR_PCX::GetInfoText(int index, OvkBGAttrValue* value)
{
    return OvkBGPcxInfoText(m_dcx, index, value);
}

OvkBResult OvkBGIOR_PCX::GetAttribute(uint32_t key, OvkBGAttrValue* value)
{
    return OvkBGPcxAttribute(m_dcx, key, value);
}
