// The area base: measuring source and target, and the ring of source rows.
//
// The ring holds ring-rows source rows. Consumers address it by offsets from
// the ring position: after every fill the newest row sits at offset
// centre - 1, the rows before it at smaller offsets (wrapping around the
// ring), so a window of ring-rows consecutive source rows is always in order.
// Above the picture the first row repeats, below it the last one.
#include "OvkFAreaBase.h"

#include <limits.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "OvkCpuFeatures.h"
#include "OvkFGamma.h"

namespace {
namespace ovkf_area_base {

// Output sizes and row lengths stay well inside 32 bits so that byte counts of
// 16-byte pixels and the tables of the subclasses cannot overflow.
const int64_t kMaxPixels = INT32_MAX / 16;

int32_t Min32(int64_t a, int64_t b)
{
    return static_cast<int32_t>(a < b ? a : b);
}

int ChannelsOf(int32_t bits)
{
    switch (bits) {
    case 8:
    case 16:
        return 1;
    case 24:
    case 48:
        return 3;
    case 32:
    case 64:
        return 4;
    default:
        return 0;
    }
}

// Source per target along one axis from the sizes: the plain ratio when the
// source is at least as large (or 1 pixel), else the ratio of the pixel
// distances, so that the first and last pixels meet.
double StepFromSizes(int32_t source, int32_t target)
{
    if (source >= target || source == 1 || target == 1)
        return static_cast<double>(source) / target;
    return static_cast<double>(source - 1) / (target - 1);
}

bool IsUsableStep(double step)
{
    return step > 0.0 && step < 1.0e9;  // false for NaN as well
}

}  // namespace ovkf_area_base
}  // namespace

OvkFAreaBase::OvkFAreaBase()
{
    const uint32_t features = OvkCpuFeatures::Get();
    m_hasMmx = (features & kOvkCpuHasMmx) != 0;
    m_hasSse = (features & kOvkCpuHasSse) != 0;
}

OvkFAreaBase::~OvkFAreaBase()
{
    FreeBuffers();
}

// ---------------------------------------------------------------- protocol

OvkZResult OvkFAreaBase::GetParamInfo(int32_t* info)
{
    FreeBuffers();
    if (info != nullptr) {
        info[0] = kParamVersion;
        info[1] = static_cast<int32_t>(sizeof(OvkFAreaParamBlock));
    }
    return kOvkOk;
}

OvkZResult OvkFAreaBase::PreScan(const OvkFImageDescription*, OvkFPullFunc, void*, void*, int32_t)
{
    return kOvkFErrNotSupported;
}

OvkZResult OvkFAreaBase::GetDefaultParameter(void* block)
{
    if (block == nullptr)
        return kOvkFErrGeneral;
    OvkFAreaParamBlock* b = static_cast<OvkFAreaParamBlock*>(block);
    memset(b, 0, sizeof *b);
    b->outputWidth = -1;
    b->outputBitsPerPixel = -1;
    b->scale = 1.0;
    b->fillColor[0] = b->fillColor[1] = b->fillColor[2] = 255;
    b->subclassValue = 1;
    b->xStep = -1.0;
    b->yStep = -1.0;
    b->fillColor16[0] = b->fillColor16[1] = b->fillColor16[2] = 4087;
    b->gamma = 1.8;
    return kOvkOk;
}

void OvkFAreaBase::ResetState()
{
    m_pull = nullptr;
    m_reset = nullptr;
    m_skip = nullptr;
    m_sourceDescription = nullptr;
    m_outputDescription = nullptr;
    m_sourceObject = nullptr;
    m_yPos = 0.0;
    m_yStart = 0.0;
    m_rowsRead = 0;
    m_rowsDone = 0;
    m_ringPos = 0;
    m_firstFill = 1;
    m_sourceNarrow = 1;
    m_outputNarrow = 1;
}

OvkZResult OvkFAreaBase::Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                               void* block)
{
    using namespace ovkf_area_base;
    if (block == nullptr || description == nullptr)
        return kOvkFErrGeneral;
    OvkFAreaParamBlock* b = static_cast<OvkFAreaParamBlock*>(block);
    ResetState();
    m_block = b;

    m_sourceBits = description->bitsPerPixel;
    m_outputBits = b->outputBitsPerPixel == -1 ? m_sourceBits : b->outputBitsPerPixel;
    OvkZResult r = CheckBitsPerPixel(m_sourceBits);
    if (r != kOvkOk)
        return r;
    // Depth may change, the channel count may not; an 8-bit grey source
    // becomes 8- or 16-bit grey only.
    const int channels = ChannelsOf(m_sourceBits);
    if (ChannelsOf(m_outputBits) != channels)
        return kOvkFErrBitsPerPixel;
    m_sourceNarrow = m_sourceBits < 48 && m_sourceBits != 16;
    m_outputNarrow = m_outputBits < 48 && m_outputBits != 16;

    m_width = description->width;
    m_height = description->height;
    if (m_width < 1 || m_height < 1 || m_width > kMaxPixels || m_height > kMaxPixels)
        return kOvkFErrGeneral;
    m_bytesPerPixel = m_sourceBits / 8;
    m_rowBytes = m_width * m_bytesPerPixel;
    m_stride = (m_rowBytes + 3) & ~3;
    m_lastPixelOffset = m_bytesPerPixel * (m_width - 1);
    m_samplesPerPixel = channels;
    m_outputBytesPerPixel = m_outputBits / 8;
    m_pull = pull;
    m_reset = b->reset;
    m_skip = b->skip;
    m_context = b->context;
    m_sourceObject = b->sourceObject;
    m_sourceDescription = description;

    // Output size and steps. With the size derived from the scale the steps
    // follow that size (the scale is an output factor there, not a step).
    int64_t ow, oh;
    if (b->outputWidth == -1) {
        const double w = ceil(b->scale * m_width), h = ceil(b->scale * m_height);
        if (!(w >= 1.0 && w <= kMaxPixels && h >= 1.0 && h <= kMaxPixels))
            return kOvkFErrGeneral;
        ow = static_cast<int64_t>(w);
        oh = static_cast<int64_t>(h);
        m_xStep = StepFromSizes(m_width, static_cast<int32_t>(ow));
        m_yStep = StepFromSizes(m_height, static_cast<int32_t>(oh));
    } else {
        ow = b->outputWidth;
        oh = b->outputHeight;
        if (ow < 1 || oh < 1 || ow > kMaxPixels || oh > kMaxPixels)
            return kOvkFErrGeneral;
        if (b->xStep != -1.0 && b->yStep != -1.0) {
            m_xStep = b->xStep;
            m_yStep = b->yStep;
        } else if (b->scale != 1.0) {
            m_xStep = m_yStep = b->scale;
        } else {
            m_xStep = StepFromSizes(m_width, static_cast<int32_t>(ow));
            m_yStep = StepFromSizes(m_height, static_cast<int32_t>(oh));
        }
    }
    if (!IsUsableStep(m_xStep) || !IsUsableStep(m_yStep))
        return kOvkFErrGeneral;
    m_outputWidth = static_cast<int32_t>(ow);
    m_outputHeight = static_cast<int32_t>(oh);
    m_yStep1024 = static_cast<int64_t>(m_yStep * 1024.0);
    m_xStep1024 = static_cast<int64_t>(m_xStep * 1024.0);
    m_yStep20 = static_cast<int64_t>(m_yStep * 1048576.0);
    m_xStep20 = static_cast<int64_t>(m_xStep * 1048576.0);
    m_xStep16 = static_cast<int64_t>(m_xStep * 65536.0);

    // Offset table and row buffer.
    free(m_offsets);
    free(m_rowBuffer);
    m_offsetCount = m_width > 1024 ? m_width : 1024;
    m_offsets = static_cast<int32_t*>(malloc(sizeof(int32_t) * static_cast<size_t>(m_offsetCount)));
    m_rowBuffer = static_cast<uint8_t*>(malloc(static_cast<size_t>(m_stride)));
    if (m_offsets == nullptr || m_rowBuffer == nullptr) {
        FreeBuffers();
        ResetState();
        return kOvkFErrGeneral;
    }
    for (int32_t i = 0; i < m_offsetCount; ++i)
        m_offsets[i] = i * m_bytesPerPixel;

    // Fill colour in both precisions.
    memcpy(m_fill, b->fillColor, 4);
    if (b->fillColorMode == 1) {
        OvkFGamma8to12 table;
        table.Set(b->gamma, b->gamma, b->gamma, 255, 255, 255, true);
        // Byte 0 is blue, 1 green, 2 red; the tables run red, green, blue.
        for (int c = 0; c < 3; ++c)
            m_fill16[c] = table.Lookup(2 - c, m_fill[c]);
        m_fill16[3] = static_cast<uint16_t>(m_fill[3] * 16 + 7);
    } else if (b->fillColorMode == 2) {
        memcpy(m_fill16, b->fillColor16, sizeof m_fill16);
    } else {
        for (int c = 0; c < 3; ++c)
            m_fill16[c] = static_cast<uint16_t>(m_fill[c] * 16 + 7);
        m_fill16[3] = static_cast<uint16_t>(m_fill[3] * 16);
    }

    m_outputDescription = out;
    if (out != nullptr)
        FillOutputDescription(out);
    return kOvkOk;
}

void OvkFAreaBase::FillOutputDescription(OvkFImageDescription* out) const
{
    if (out == nullptr)
        return;
    if (m_sourceDescription != nullptr && m_sourceDescription != out)
        *out = *m_sourceDescription;
    else if (m_sourceDescription == nullptr)
        out->reserved[0] = out->reserved[1] = 0;
    out->left = 0;
    out->top = 0;
    out->width = out->imageWidth = m_outputWidth;
    out->height = out->imageHeight = m_outputHeight;
    out->bitsPerPixel = m_outputBits;
}

void OvkFAreaBase::SetModeBits(OvkFAreaParamBlock* block, int32_t mask, int32_t bits)
{
    if (block != nullptr)
        block->mode = bits | (block->mode & ~mask);
}

OvkZResult OvkFAreaBase::ProcessRow(void* context, void* row)
{
    if (context != nullptr)
        m_context = context;
    m_rowArgument = row;
    return kOvkOk;
}

OvkZResult OvkFAreaBase::End()
{
    ResetState();
    return kOvkOk;
}

OvkZResult OvkFAreaBase::Abort()
{
    FreeBuffers();
    return kOvkOk;
}

OvkZResult OvkFAreaBase::CheckBitsPerPixel(int32_t bitsPerPixel)
{
    switch (bitsPerPixel) {
    case 8:
    case 24:
    case 32:
    case 48:
    case 64:
        return kOvkOk;
    default:
        return kOvkFErrBitsPerPixel;
    }
}

// ---------------------------------------------------------------- output rows

bool OvkFAreaBase::SeekRow(int32_t row)
{
    if (row == m_rowsDone)
        return true;
    if (row < 0 || row >= m_outputHeight)
        return false;
    if (row > m_rowsDone) {
        const int32_t n = row - m_rowsDone;
        return SkipOutputRows(n) == n;
    }
    if (!Rewind())
        return false;
    return row == 0 || SkipOutputRows(row) == row;
}

int32_t OvkFAreaBase::SkipOutputRows(int32_t count)
{
    const int32_t left = m_outputHeight - m_rowsDone;
    if (count > left)
        count = left;
    if (count < 0)
        count = 0;
    m_rowsDone += count;
    m_yPos += count * m_yStep;
    return count;
}

const void* OvkFAreaBase::GetPixelAt(int32_t, int32_t)
{
    return nullptr;
}

bool OvkFAreaBase::HasPixelAccess()
{
    return GetPixelAt(0, 0) != nullptr;
}

// ---------------------------------------------------------------- source window

bool OvkFAreaBase::AllocateRing(int32_t rows, int32_t centre)
{
    FreeRing();
    if (rows < 1 || m_stride < 1)
        return false;
    m_ringStore = static_cast<uint8_t*>(malloc(static_cast<size_t>(m_stride) * static_cast<size_t>(rows)));
    m_rows = static_cast<uint8_t**>(malloc(sizeof(uint8_t*) * static_cast<size_t>(rows)));
    if (m_ringStore == nullptr || m_rows == nullptr) {
        FreeRing();
        return false;
    }
    for (int32_t i = 0; i < rows; ++i)
        m_rows[i] = m_ringStore + static_cast<size_t>(i) * m_stride;
    m_ringRows = rows;
    m_ringCentre = centre;
    m_ringPos = 0;
    m_firstFill = 1;
    return true;
}

void OvkFAreaBase::BorrowRows(uint8_t** rows, int32_t count)
{
    FreeRing();
    m_rows = rows;
    m_rowsBorrowed = rows != nullptr;
    if (count > 0)
        m_ringRows = count;
}

void OvkFAreaBase::FreeRing()
{
    if (!m_rowsBorrowed)
        free(m_rows);
    free(m_ringStore);
    m_rows = nullptr;
    m_ringStore = nullptr;
    m_rowsBorrowed = false;
}

void OvkFAreaBase::FreeBuffers()
{
    free(m_rowBuffer);
    free(m_offsets);
    m_rowBuffer = nullptr;
    m_offsets = nullptr;
    m_offsetCount = 0;
    FreeRing();
}

void OvkFAreaBase::CopyRingRow(int32_t from, int32_t to)
{
    if (from != to)
        memcpy(m_rows[to], m_rows[from], static_cast<size_t>(m_stride));
}

// The window moves down by n source rows: afterwards its newest row is source
// row (rows read - 1), clamped to the picture, at offset centre - 1.
//  1. Rows that would leave the window at once are passed over, except that
//     the last source row is always read so that rows below it can repeat it.
//  2. Of the rest, those still in the source are read, the others (below the
//     picture) repeat the last row read.
//  3. On the first fill the ring rows that remain hold the first row (the
//     rows above the picture).
bool OvkFAreaBase::AdvanceWindow(int32_t n)
{
    if (n <= 0)
        return true;
    if (m_rows == nullptr)
        return false;
    const int32_t R = m_ringRows, C = m_ringCentre;
    int64_t beyond = 0;  // rows below the picture that leave the window at once
    if (n > R) {
        int64_t skip = static_cast<int64_t>(n) - R;
        const int64_t skippable = static_cast<int64_t>(m_height) - 1 - m_rowsRead;
        if (skip > skippable) {
            beyond = skip - (skippable > 0 ? skippable : 0);
            skip = skippable > 0 ? skippable : 0;
        }
        if (skip > 0 && SkipSourceRows(static_cast<int32_t>(skip)) < skip)
            return false;
        n = R;
    }
    const int64_t available = static_cast<int64_t>(m_height) - m_rowsRead;
    const int32_t toRead = ovkf_area_base::Min32(n, available > 0 ? available : 0);
    const int32_t toRepeat = n - toRead;

    if (m_firstFill) {
        if (toRead == 0)
            return false;  // nothing to repeat yet
        for (int32_t i = 0; i < toRead; ++i) {
            if (ReadSourceRow(m_context, m_rows[i]) != kOvkOk)
                return false;
            ++m_rowsRead;
        }
        for (int32_t i = toRead; i < n; ++i)
            CopyRingRow(toRead - 1, i);
        m_rowsRead += toRepeat;
        for (int32_t i = n; i < R; ++i)
            CopyRingRow(0, i);
        m_ringPos = WrapRing(n - C);
        m_firstFill = 0;
    } else if (toRead > 0) {
        int32_t w;
        if (toRead == R) {
            w = 0;
            m_ringPos = R - C;
        } else {
            w = WrapRing(C + m_ringPos);
            m_ringPos = WrapRing(m_ringPos + toRepeat + toRead);
        }
        for (int32_t i = 0; i < toRead; ++i) {
            if (ReadSourceRow(m_context, m_rows[WrapRing(w + i)]) != kOvkOk)
                return false;
            ++m_rowsRead;
        }
        const int32_t last = WrapRing(w + toRead - 1);
        for (int32_t i = 0; i < toRepeat; ++i)
            CopyRingRow(last, WrapRing(w + toRead + i));
        m_rowsRead += toRepeat;
    } else {
        const int32_t start = WrapRing(C + m_ringPos);
        const int32_t last = WrapRing(start - 1);
        for (int32_t i = 0; i < toRepeat; ++i)
            CopyRingRow(last, WrapRing(start + i));
        m_ringPos = WrapRing(m_ringPos + toRepeat);
        m_rowsRead += toRepeat;
    }
    m_rowsRead = static_cast<int32_t>(m_rowsRead + beyond);
    return true;
}

int32_t OvkFAreaBase::SkipSourceRows(int32_t count)
{
    if (count <= 0)
        return 0;
    int32_t skipped = 0;
    if (m_skip != nullptr) {
        skipped = m_skip(m_context, count);
    } else if (m_sourceObject != nullptr) {
        skipped = m_sourceObject->SkipOutputRows(count);
    } else {
        if (m_rowBuffer == nullptr)
            return 0;
        while (skipped < count && ReadSourceRow(m_context, m_rowBuffer) == kOvkOk)
            ++skipped;
    }
    // A callback cannot make the count run backwards or past the request.
    skipped = skipped < 0 ? 0 : skipped > count ? count : skipped;
    m_rowsRead += skipped;
    return skipped;
}

bool OvkFAreaBase::Rewind()
{
    if (m_reset == nullptr || m_reset(m_context) != kOvkOk)
        return false;
    m_yPos = m_yStart;
    m_rowsRead = 0;
    m_rowsDone = 0;
    m_firstFill = 1;
    return true;
}

int32_t OvkFAreaBase::WrapRing(int32_t index) const
{
    const int32_t R = m_ringRows > 0 ? m_ringRows : 1;
    index %= R;
    return index < 0 ? index + R : index;
}

uint8_t* OvkFAreaBase::GetRingRow(int32_t ringIndex) const
{
    if (m_rows == nullptr || ringIndex < 0 || ringIndex >= m_ringRows)
        return nullptr;
    return m_rows[ringIndex];
}

uint8_t* OvkFAreaBase::GetPixel(int32_t pixelIndex, int32_t offset) const
{
    uint8_t* row = GetRingRow(WrapRing(offset + m_ringPos));
    if (row == nullptr || m_offsets == nullptr)
        return nullptr;
    pixelIndex = pixelIndex < 0 ? 0 : pixelIndex >= m_width ? m_width - 1 : pixelIndex;
    return row + m_offsets[pixelIndex];
}

int32_t OvkFAreaBase::GetSample(int32_t pixelIndex, int32_t offset, int32_t channel) const
{
    const uint8_t* p = GetPixel(pixelIndex, offset);
    if (p == nullptr || channel < 0 || channel >= m_samplesPerPixel)
        return 0;
    if (m_sourceNarrow)
        return p[channel];
    uint16_t v;
    memcpy(&v, p + 2 * channel, 2);
    return v;
}

int32_t OvkFAreaBase::GetSampleNarrow(int32_t pixelIndex, int32_t offset, int32_t channel) const
{
    const int32_t v = GetSample(pixelIndex, offset, channel);
    return m_sourceNarrow ? v : v >> 4;
}

void OvkFAreaBase::GetPixelSamples(int32_t pixelIndex, int32_t offset, int32_t* out) const
{
    if (out == nullptr)
        return;
    for (int32_t c = 0; c < m_samplesPerPixel; ++c)
        out[c] = GetSample(pixelIndex, offset, c);
}

OvkZResult OvkFAreaBase::ReadSourceRow(void* context, void* buffer)
{
    if (m_pull != nullptr)
        return m_pull(context, buffer);
    if (m_sourceObject != nullptr)
        return m_sourceObject->ProcessRow(context, buffer);
    return kOvkFErrGeneral;
}
