// The 24/32-bit row reader.
//
// Preparation copies the underlying reader's bitmap information, attaches it
// to a pixel reader (OvkZDIB) and builds the output header. Rows either pass
// through unchanged (the source already has the output depth) or are read
// one at a time from the facade and converted pixel by pixel.
#include "OvkBGIOR24.h"

#include "OvkBGAttr.h"
#include "OvkBGIO.h"
#include "OvkZDIB.h"

#include <new>
#include <stdlib.h>
#include <string.h>

namespace {
namespace ovkb_gior24 {

// Compression code by which readers mark inverted CMYK pixels (C, M, Y, K;
// 255 meaning no ink).
const DWORD kInvertedCmyk = 4;

// Combines one ink with black. As 255 means no ink, the sum less 255 takes both amounts off: 200
// and 155 give 100, while 100 and 100 give -55, which becomes 0.
unsigned char Ink(int x, int k)
{
    const int v = x + k - 255;
    return static_cast<unsigned char>(v < 0 ? 0 : v);
}

}  // namespace ovkb_gior24
}  // namespace

OvkBGIOR24::OvkBGIOR24() : m_pixels(new OvkZDIB) { }

// The two header copies are released differently because m_sourceInfo comes from malloc and
// m_outputInfo from OvkZDIB::NewPacked.
OvkBGIOR24::~OvkBGIOR24()
{
    free(m_rows);
    delete m_pixels;  // attached only: it frees nothing of ours
    free(m_sourceInfo);
    OvkZDIB::FreePacked(m_outputInfo);
}

// The kOvkBGNoMasks flag is put aside for the check but stored with the depth. Row size, output
// header and m_direct follow only when Prepare runs again, so choose the depth before reading
// rows.
OvkBResult OvkBGIOR24::SetOutputBits(int bits)
{
    const int plain = bits & ~kOvkBGNoMasks;
    if (plain != 24 && plain != 32)
        return kOvkBBadArgument;
    m_outputBits = bits;
    return kOvkBOk;
}

int OvkBGIOR24::GetOutputBits()
{
    return m_outputBits;
}

// Rebuilds all that depends on the source header or output depth. The base class methods are
// called by their qualified names because this class's own versions call Prepare and would
// recurse.
OvkBResult OvkBGIOR24::Prepare()
{
    using namespace ovkb_gior24;
    const int size = OvkBGIORDerive::GetBitmapInfoSize();
    // 40 bytes is the size of a BITMAPINFOHEADER, whose fields are read below.
    if (size < 40)
        return kOvkBFailed;
    unsigned char* info = static_cast<unsigned char*>(malloc(static_cast<size_t>(size)));
    if (!info)
        return kOvkBNoMemory;
    const OvkBResult r = OvkBGIORDerive::CopyBitmapInfo(info);
    if (r != kOvkBOk) {
        free(info);
        return r;
    }
    free(m_sourceInfo);
    m_sourceInfo = info;
    m_sourceInfoSize = size;
    // Cleared until the last step, so a failure in between leaves the reader unprepared and the
    // next ReadLines tries again.
    m_prepared = 0;
    BITMAPINFOHEADER* h = reinterpret_cast<BITMAPINFOHEADER*>(info);
    // The pixel reader only reads single pixels: a CMYK marker, which it
    // does not know, is hidden from it.
    const DWORD compression = h->biCompression;
    if (compression == kInvertedCmyk)
        h->biCompression = BI_RGB;
    const bool attached = m_pixels->Attach(info);
    // Put back before the result is tested, because ReadLines and ConvertRow look for the marker
    // in m_sourceInfo.
    h->biCompression = compression;
    if (!attached)
        return kOvkBFailed;
    m_sourceWidth = h->biWidth;
    m_sourceHeight = h->biHeight;
    m_sourceBits = h->biBitCount;

    const int plain = m_outputBits & ~kOvkBGNoMasks;
    void* out = OvkZDIB::NewPacked(m_sourceWidth, m_sourceHeight, m_outputBits, OvkZDIB::kHeaderOnly, -1);
    if (!out)
        return kOvkBNoMemory;
    // The old header is released only once the new one exists, so m_outputInfo does not dangle
    // when the allocation fails.
    OvkZDIB::FreePacked(m_outputInfo);
    m_outputInfo = out;
    BITMAPINFOHEADER* o = static_cast<BITMAPINFOHEADER*>(out);
    o->biXPelsPerMeter = h->biXPelsPerMeter;
    o->biYPelsPerMeter = h->biYPelsPerMeter;
    m_outputRowBytes = OvkZDIB::CalcRowBytes(m_sourceWidth, plain);
    // Compares depths only: 24 to 24 bits is direct, 16 to 24 is not. A 32-bit CMYK source also
    // counts as direct here, so ReadLines tests for the marker again.
    m_direct = m_sourceBits == plain ? 1 : 0;
    m_prepared = 1;
    return kOvkBOk;
}

// The header is rebuilt at once, because its width, height and row size come from the source
// information.
OvkBResult OvkBGIOR24::SetOutputSize(int width, int height)
{
    const OvkBResult r = OvkBGIORDerive::SetOutputSize(width, height);
    return r != kOvkBOk ? r : Prepare();
}

// Runs Prepare on each call, even when already prepared. A 32-bit header without the flag takes 52
// bytes: the 40 of the plain header and 12 for three colour masks.
int OvkBGIOR24::GetBitmapInfoSize()
{
    if (Prepare() != kOvkBOk)
        return 0;
    return (m_outputBits & ~kOvkBGNoMasks) == 24 || (m_outputBits & kOvkBGNoMasks) ? 40 : 52;
}

// The header stays the reader's property, and the next successful Prepare replaces it, so callers
// should not keep the pointer across other header queries.
void* OvkBGIOR24::GetBitmapInfo()
{
    return Prepare() == kOvkBOk ? m_outputInfo : nullptr;
}

OvkBResult OvkBGIOR24::CopyBitmapInfo(void* destination)
{
    if (!destination)
        return kOvkBNullDestination;
    // Asking for the size also runs Prepare, so m_outputInfo is current when it is copied.
    const int size = GetBitmapInfoSize();
    if (size < 1)
        return kOvkBFailed;
    memcpy(destination, m_outputInfo, static_cast<size_t>(size));
    return kOvkBOk;
}

int OvkBGIOR24::GetImageBytes()
{
    if (!m_prepared && Prepare() != kOvkBOk)
        return 0;
    return static_cast<int>(static_cast<BITMAPINFOHEADER*>(m_outputInfo)->biSizeImage);
}

int OvkBGIOR24::GetBytesPerLine()
{
    if (!m_prepared && Prepare() != kOvkBOk)
        return 0;
    return m_outputRowBytes;
}

// Fetches the transparency settings before the base starts decoding. An attribute that is missing
// or not a number leaves its 0, and a 0 in m_transparent means no pixel is made transparent.
OvkBResult OvkBGIOR24::BeginDecode()
{
    m_transparent = 0;
    m_transparentIndex = 0;
    try {
        OvkBGAttrValue value;
        int32_t v = 0;
        if (m_reader && m_reader->GetAttribute(kOvkBGAttrTransparent, &value) == kOvkBOk && value.GetLong(&v) == 0)
            m_transparent = v;
        if (m_reader && m_reader->GetAttribute(kOvkBGAttrTransparentColour, &value) == kOvkBOk &&
            value.GetLong(&v) == 0)
            m_transparentIndex = v;
    } catch (...) {
        return kOvkBException;
    }
    return OvkBGIORDerive::BeginDecode();
}

// Each new buffer frees the last one, so rows handed out earlier from it become invalid. Rows and
// row size count as at least 1, which keeps the request above zero. A request past the int range
// returns null and keeps the old buffer.
unsigned char* OvkBGIOR24::RowBuffer(int rows)
{
    const long long bytes = static_cast<long long>(rows < 1 ? 1 : rows) * (m_outputRowBytes < 1 ? 1 : m_outputRowBytes);
    if (bytes > 0x7FFFFFFF)
        return nullptr;
    free(m_rows);
    m_rowsCapacity = 0;
    m_rows = static_cast<unsigned char*>(malloc(static_cast<size_t>(bytes)));
    if (m_rows)
        m_rowsCapacity = rows;
    return m_rows;
}

// Writes one row as blue, green, red and, for 32-bit output, alpha. CMYK pixels are computed here;
// other formats go through the pixel reader.
void OvkBGIOR24::ConvertRow(const unsigned char* source, unsigned char* out)
{
    using namespace ovkb_gior24;
    const int plain = m_outputBits & ~kOvkBGNoMasks;
    const BITMAPINFOHEADER* h = reinterpret_cast<const BITMAPINFOHEADER*>(m_sourceInfo);
    const int step = plain / 8;
    if (h->biCompression == kInvertedCmyk && m_sourceBits >= 32) {
        const int in = m_sourceBits / 8;
        for (int x = 0; x < m_sourceWidth; ++x) {
            const unsigned char* p = source + static_cast<size_t>(x) * in;
            unsigned char* q = out + static_cast<size_t>(x) * step;
            // Yellow gives blue, magenta green and cyan red, hence the reversed order. C, M, Y, K
            // of 255, 200, 55, 255 become the bytes 55, 200, 255.
            q[0] = Ink(p[2], p[3]);
            q[1] = Ink(p[1], p[3]);
            q[2] = Ink(p[0], p[3]);
            if (step == 4)
                q[3] = 255;
        }
        return;
    }
    // The pixel reader addresses rows from the top: the row it is pointed
    // at is row 0 of a top-down picture and the last row of a bottom-up one.
    m_pixels->SetBits(const_cast<unsigned char*>(source));
    const int y = m_sourceHeight < 0 ? 0 : m_pixels->GetAbsHeight() - 1;
    const bool indexed = m_sourceBits <= 8;
    for (int x = 0; x < m_sourceWidth; ++x) {
        const unsigned int c = m_pixels->GetPixelRGB(x, y);
        unsigned char* q = out + static_cast<size_t>(x) * step;
        // The lowest byte goes first: 0x112233 is stored as 0x33, 0x22, 0x11.
        q[0] = static_cast<unsigned char>(c);
        q[1] = static_cast<unsigned char>(c >> 8);
        q[2] = static_cast<unsigned char>(c >> 16);
        if (step < 4)
            continue;
        // Only 32-bit sources carry alpha; a 16-bit picture's spare bit is no
        // transparency.
        q[3] = m_sourceBits == 32 ? static_cast<unsigned char>(c >> 24) : 255;
        // The palette index is compared, not the colour, because two entries may share a colour
        // and only one of them be transparent.
        if (m_transparent && indexed) {
            unsigned char index = 0;
            if (m_pixels->GetPixelRaw(x, y, &index) && index == m_transparentIndex)
                q[3] = 0;
        }
    }
}

// Without a destination the converted rows land in m_rows, which holds them until the next
// RowBuffer call. On failure null is returned and done holds an error code or the number of rows
// finished.
void* OvkBGIOR24::ReadLines(int count, int* done, void* destination)
{
    using namespace ovkb_gior24;
    int own = 0;
    if (!done)
        done = &own;
    try {
        if (!m_reader) {
            *done = kOvkBNotOpen;
            return nullptr;
        }
        // Goes through this class's BeginDecode, so the transparency settings are loaded before
        // the first row is converted.
        if (!m_reader->IsDecoding()) {
            const OvkBResult r = BeginDecode();
            if (r != kOvkBOk) {
                *done = r;
                return nullptr;
            }
        }
        if (!m_prepared) {
            const OvkBResult r = Prepare();
            if (r != kOvkBOk) {
                *done = r;
                return nullptr;
            }
        }
        const BITMAPINFOHEADER* h = reinterpret_cast<const BITMAPINFOHEADER*>(m_sourceInfo);
        // Equal depth is not enough for a 32-bit CMYK source, whose pixels still have to be turned
        // into colours.
        if (m_direct && !(h->biCompression == kInvertedCmyk && m_sourceBits == 32))
            return OvkBGIORDerive::ReadLines(count, done, destination);

        // Limits the request to the rows that remain: height 100 at row 95 turns a count of 10
        // into 5. At the end the count is 0, which is no error: done is 0 and the returned pointer
        // is not null.
        const int left = m_pixels->GetAbsHeight() - OvkBGIORDerive::GetCurrentRow();
        if (count > left)
            count = left;
        if (count < 0)
            count = 0;
        unsigned char* out = static_cast<unsigned char*>(destination);
        if (!out) {
            out = RowBuffer(count);
            if (!out) {
                *done = 0;
                return nullptr;
            }
        }
        for (int r = 0; r < count; ++r) {
            int one = 0;
            // The source row is fetched without a destination because its size differs from an
            // output row. If the third row fails, done is 2 and those two rows are already in the
            // output.
            const void* row = OvkBGIORDerive::ReadLines(1, &one, nullptr);
            if (!row || one != 1) {
                *done = r;
                return nullptr;
            }
            // Rows are stored in the order they are read, m_outputRowBytes apart: with 32 bytes
            // per row, the third starts at byte 64.
            ConvertRow(static_cast<const unsigned char*>(row), out + static_cast<size_t>(r) * m_outputRowBytes);
        }
        *done = count;
        return out;
    } catch (...) {
        *done = kOvkBException;
        return nullptr;
    }
}
