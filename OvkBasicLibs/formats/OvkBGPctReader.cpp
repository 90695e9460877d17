// PICT reader: LoadImage has the engine find the picture's size and makes
// the output DIB; BeginDecode plays the picture into it; ReadLines copies
// its rows, top row first.
#include "OvkBGPict.h"

#include "OvkBGNativeLocal.h"
#include "OvkBMDevice.h"
#include "OvkZDIB.h"

#include <string.h>

namespace {
namespace ovkbg_pct_reader {

// Plays a PICT picture through the engine into an output DIB and hands out rows from there.
// LoadImage only measures the frame and creates the output; the pixels are drawn in BeginDecode,
// which must therefore come before ReadLines. The header and row-byte methods ask the engine's
// output, while the dimensions come from m_width and m_height, which a failed load sets back to 0
// if the frame or output is refused.
const char* const kPctExtensions[] = {"pic", "pct"};
const char* const kPctFilterTexts[] = {"PICT Images [*.pic]", "PICT Images [*.pct]"};

// A picture whose pixels could not come from a file of fileSize bytes is
// refused before its memory is taken: packed rows code at most 128 pixels
// (of up to 3 bytes) in 3 bytes.
const long long kMostPixelBytesPerFileByte = 256;

}  // namespace ovkbg_pct_reader
}  // namespace

OvkBResult OvkBGIOR_PCT::SetExtensionIndex(int index)
{
    // The index is used unchecked in both text tables later, so this test keeps those lookups in
    // range.
    if (index != 0 && index != 1)
        return kOvkBFailed;
    m_extension = index;
    return kOvkBOk;
}

OvkBResult OvkBGIOR_PCT::GetName(char* buffer)
{
    using namespace ovkbg_pct_reader;
    if (!buffer)
        return kOvkBNullDestination;
    // The name given is the filter text of the chosen extension; with its final null it takes 20
    // bytes of the buffer.
    strcpy(buffer, kPctFilterTexts[m_extension]);
    return kOvkBOk;
}

OvkBResult OvkBGIOR_PCT::LoadImage(int index)
{
    using namespace ovkbg_pct_reader;
    const OvkBResult checked = OvkBGIOR::LoadImage(index);
    if (checked != kOvkBOk)
        return checked;
    OvkBMRead* stream = GetStream();
    CMacPictDecoder::Rect frame;
    m_engine.SetStream(stream);
    // The null test comes first, so the engine isn't asked for a frame without a stream. Failures
    // from here on clear the loaded flag, because the base LoadImage has already succeeded.
    if (!stream || m_engine.GetFrame(&frame) != CMacPictDecoder::kOk || m_engine.IsIndexed()) {
        // Indexed pictures are never decoded.
        SetLoadedFlag(false);
        return kOvkBFailed;
    }
    m_width = frame.right - frame.left;
    m_height = frame.bottom - frame.top;
    const int fileSize = stream->GetSize();
    // The product is taken in 64 bits, as the sides come from the file. A 100 by 100 picture needs
    // 30000 bytes, so a file under 118 bytes is refused. Packed rows give at most 384 bytes from
    // 3, or 128 per file byte, so the limit of 256 leaves a factor of two.
    if (m_width < 1 || m_height < 1 || fileSize < 0 ||
        static_cast<long long>(m_width) * m_height * 3 > kMostPixelBytesPerFileByte * fileSize ||
        !m_engine.CreateOutput(m_width, GetRowOrder() == 1 ? -m_height : m_height)) {
        m_width = m_height = 0;
        SetLoadedFlag(false);
        return kOvkBFailed;
    }
    SetCurrentRow(0);
    return kOvkBOk;
}

OvkBResult OvkBGIOR_PCT::UnloadImage()
{
    if (!GetLoadedFlag())
        return kOvkBNotOpen;
    m_engine.FreeOutput();
    m_width = m_height = 0;
    return OvkBGIOR::UnloadImage();
}

OvkBResult OvkBGIOR_PCT::GetImageDimensions(int* width, int* height, int selector)
{
    // Only the upper end is checked: negative selectors all give the one size.
    if (selector >= GetSizeCount())
        return kOvkBBadArgument;
    if (!width || !height)
        return kOvkBBadArgument;
    *width = m_width;
    *height = m_height;
    return kOvkBOk;
}

OvkBResult OvkBGIOR_PCT::SetOutputSize(int width, int height)
{
    return width == m_width && height == m_height ? kOvkBOk : kOvkBBadArgument;
}

void* OvkBGIOR_PCT::GetBitmapInfo()
{
    const OvkZDIB* dib = m_engine.GetOutput();
    if (!dib || !dib->IsValid())
        return nullptr;
    // The caller gets a copy held in the reader, so changing it doesn't touch the DIB, and the
    // next call overwrites it.
    memcpy(&m_infoCopy, dib->GetHeader(), sizeof m_infoCopy);
    return &m_infoCopy;
}

OvkBResult OvkBGIOR_PCT::CopyBitmapInfo(void* destination)
{
    if (!destination)
        return kOvkBNullDestination;
    const OvkZDIB* dib = m_engine.GetOutput();
    if (!dib || !dib->IsValid())
        return kOvkBFailed;
    memcpy(destination, dib->GetHeader(), sizeof(BITMAPINFOHEADER));
    return kOvkBOk;
}

int OvkBGIOR_PCT::GetBytesPerLine()
{
    const OvkZDIB* dib = m_engine.GetOutput();
    return dib && dib->IsValid() ? dib->GetRowBytes() : 0;
}

OvkBResult OvkBGIOR_PCT::BeginDecode()
{
    if (!GetLoadedFlag() || !GetStream())
        return kOvkBFailed;
    OvkZDIB* dib = m_engine.GetOutput();
    // The sign of the height carries the row order, so the output made anew here keeps the order
    // of the one it replaces.
    const int signedHeight = dib ? dib->GetHeight() : 0;
    if (!m_engine.CreateOutput(m_width, signedHeight))
        return kOvkBFailed;
    OvkBGIOR::BeginDecode();
    GetProgress()->SetRange(0, m_height + 100);
    m_engine.SetProgress(GetProgress());
    m_engine.SetStream(GetStream());
    return m_engine.Decode() == CMacPictDecoder::kOk ? kOvkBOk : kOvkBFailed;
}

OvkBResult OvkBGIOR_PCT::EndDecode()
{
    GetProgress()->Step(m_height + 100);
    return kOvkBOk;
}

OvkBResult OvkBGIOR_PCT::StartRead()
{
    // Going back costs nothing: the decoded rows stay in the DIB and can be read again without
    // another BeginDecode.
    SetCurrentRow(0);
    return kOvkBOk;
}

void* OvkBGIOR_PCT::ReadLines(int count, int* done, void* destination)
{
    const OvkZDIB* dib = m_engine.GetOutput();
    if (done)
        *done = 0;
    if (!dib || !dib->IsValid())
        return nullptr;
    const int first = GetCurrentRow();
    if (first < 0 || first >= m_height || count < 1)
        return nullptr;
    if (count > m_height - first)
        count = m_height - first;
    // Without a destination nothing is copied: the answer points into the DIB and is good only
    // until the output is freed or made anew.
    if (!destination) {
        SetCurrentRow(first + count);
        if (done)
            *done = count;
        return dib->GetRowPtr(first);
    }
    const int rowBytes = dib->GetRowBytes();
    unsigned char* out = static_cast<unsigned char*>(destination);
    int copied = 0;
    // Rows are laid out at the DIB's row bytes, so the destination needs count times that. A row
    // that can't be fetched ends the loop early; the destination is still returned, so done must
    // be checked.
    while (copied < count && dib->GetRow(first + copied, out + static_cast<size_t>(copied) * rowBytes)) {
        ++copied;
        GetProgress()->Step(first + 100);
    }
    SetCurrentRow(first + copied);
    if (done)
        *done = copied;
    return destination;
}

OvkBResult OvkBGIOR_PCT::GetInfoText(int index, OvkBGAttrValue* value)
{
    using namespace ovkbg_pct_reader;
    return OvkBGTextInfo(index, value, kPctExtensions[m_extension], kPctFilterTexts[m_extension]);
}

OvkBResult OvkBGIOR_PCT::GetAttribute(uint32_t key, OvkBGAttrValue* value)
{
    using namespace ovkbg_pct_reader;
    return OvkBGTextAttribute(key, value, kPctExtensions[m_extension], kPctFilterTexts[m_extension]);
}
