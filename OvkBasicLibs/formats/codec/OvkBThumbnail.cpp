// JFXX thumbnail scaler over the resize operation in its line-by-line mode.
//
// Rows pushed by the writer go into a ring of ceil(source / output height)
// + 1 rows. When the ring is full, the zoom is asked for output rows; it
// pulls its source rows out of the ring through NextSourceRow until the ring
// is no longer full. One output row never needs more source rows than the
// ring holds, so the ring never overflows while rows keep coming.
#include "OvkBThumbnail.h"

#include "OvkFZoom.h"

#include <new>
#include <stdlib.h>
#include <string.h>

namespace {
namespace ovkb_thumbnail {

// The zoom's quality mode for thumbnails: linear enlarging, area averages
// when reducing.
const int32_t kThumbnailMode = kOvkZoomModeLinear;

}  // namespace ovkb_thumbnail
}  // namespace

OvkB_Thumbnail::~OvkB_Thumbnail()
{
    FreeAll();
}

void OvkB_Thumbnail::FreeAll()
{
    if (m_zoom) {
        if (m_ready)
            (void)m_zoom->End();
        delete m_zoom;
        m_zoom = nullptr;
    }
    free(m_output);
    m_output = nullptr;
    free(m_ring);
    m_ring = nullptr;
    free(m_ringOffsets);
    m_ringOffsets = nullptr;
    m_ready = false;
}

OvkZResult OvkB_Thumbnail::PullRow(void* context, void* row)
{
    OvkB_Thumbnail* self = static_cast<OvkB_Thumbnail*>(context);
    return self && self->NextSourceRow(row) == 0 ? kOvkOk : kOvkFailed;
}

int OvkB_Thumbnail::Setup(int sourceWidth, int rowPixels, int sourceHeight, int outputWidth, int outputHeight)
{
    using namespace ovkb_thumbnail;
    if (m_ready) {
        m_error = kOvkBThumbSetUpTwice;
        return 0;
    }
    if (rowPixels < 1 || sourceHeight < 1 || outputWidth < 1 || outputHeight < 1) {
        m_error = kOvkBThumbBadSize;
        return 0;
    }
    FreeAll();
    const long long rowBytes = (3LL * outputWidth + 3) / 4 * 4;
    const long long size = rowBytes * outputHeight;
    const long long ringRows = (static_cast<long long>(sourceHeight) + outputHeight - 1) / outputHeight + 1;
    const long long ringBytes = ringRows * rowPixels * 3;
    if (size > 0x7FFFFFFF || ringBytes > 0x7FFFFFFF) {
        m_error = kOvkBThumbNoMemory;
        return 0;
    }
    m_outputRowBytes = static_cast<int>(rowBytes);
    m_outputSize = static_cast<int>(size);
    m_outputWidth = outputWidth;
    m_outputHeight = outputHeight;
    m_output = static_cast<unsigned char*>(calloc(static_cast<size_t>(size), 1));
    if (!m_output) {
        m_error = kOvkBThumbNoMemory;
        return 0;
    }

    m_zoom = new (std::nothrow) OvkFZoom;
    if (!m_zoom || m_zoom->CheckBitsPerPixel(24) != kOvkOk) {
        FreeAll();
        m_error = kOvkBThumbZoomFailed;
        return 0;
    }
    m_description.Init();
    m_description.width = m_description.imageWidth = rowPixels;
    m_description.height = m_description.imageHeight = sourceHeight;
    m_description.bitsPerPixel = 24;
    (void)m_zoom->GetDefaultParameter(&m_request);
    m_request.outputWidth = outputWidth;
    m_request.outputHeight = outputHeight;
    m_request.mode = kThumbnailMode;
    m_request.outputBitsPerPixel = 24;
    m_request.context = this;
    OvkFImageDescription out;
    if (m_zoom->Setup(&m_description, &out, PullRow, &m_request) != kOvkOk) {
        FreeAll();
        m_error = kOvkBThumbZoomFailed;
        return 0;
    }

    m_ringRows = static_cast<int>(ringRows);
    m_ring = static_cast<unsigned char*>(malloc(static_cast<size_t>(ringBytes)));
    m_ringOffsets = static_cast<int*>(malloc(static_cast<size_t>(ringRows) * sizeof(int)));
    if (!m_ring || !m_ringOffsets) {
        m_ready = true;  // so that FreeAll ends the zoom's set-up
        FreeAll();
        m_error = kOvkBThumbNoMemory;
        return 0;
    }
    for (int k = 0; k < m_ringRows; ++k)
        m_ringOffsets[k] = k * rowPixels * 3;
    m_ringWrite = m_ringRead = m_ringHeld = 0;
    m_writePosition = m_outputRows = 0;
    m_sourceWidth = sourceWidth;
    m_rowPixels = rowPixels;
    m_sourceHeight = sourceHeight;
    m_rowsPushed = 0;
    m_error = kOvkBThumbOk;
    m_ready = true;
    return m_outputSize;
}

int OvkB_Thumbnail::PushRow(const void* row)
{
    if (!m_ready) {
        m_error = kOvkBThumbNotSetUp;
        return -1;
    }
    if (m_ringHeld >= m_ringRows) {
        m_error = kOvkBThumbRingFull;
        return -1;
    }
    if (m_rowsPushed >= m_sourceHeight) {
        m_error = kOvkBThumbTooManyRows;
        return -1;
    }
    if (!row)
        return -1;
    memcpy(m_ring + m_ringOffsets[m_ringWrite], row, static_cast<size_t>(m_rowPixels) * 3);
    ++m_rowsPushed;
    ++m_ringHeld;
    m_ringWrite = (m_ringWrite + 1) % m_ringRows;
    int r = 0;
    while (r == 0 && m_ringHeld >= m_ringRows)
        r = ProduceRow();
    return r;
}

int OvkB_Thumbnail::ProduceRow()
{
    if (m_outputRows < m_outputHeight) {
        if (m_zoom->ProcessRow(this, m_output + m_writePosition) != kOvkOk) {
            if (m_error == kOvkBThumbOk)
                m_error = kOvkBThumbNoRow;
            return -1;
        }
        m_writePosition += m_outputRowBytes;
        ++m_outputRows;
        return 0;
    }
    // Every output row exists: what is left in the ring is not needed.
    m_ringHeld = 0;
    m_ringRead = m_ringWrite;
    return 0;
}

int OvkB_Thumbnail::NextSourceRow(void* destination)
{
    if (m_ringHeld < 1) {
        m_error = kOvkBThumbRingEmpty;
        return -1;
    }
    if (destination)
        memcpy(destination, m_ring + m_ringOffsets[m_ringRead], static_cast<size_t>(m_rowPixels) * 3);
    --m_ringHeld;
    m_ringRead = (m_ringRead + 1) % m_ringRows;
    return 0;
}

unsigned char* OvkB_Thumbnail::TakeResult()
{
    if (!m_ready) {
        m_error = kOvkBThumbNotSetUp;
        return nullptr;
    }
    bool failed = false;
    while (!failed && m_ringHeld > 0 && m_outputRows < m_outputHeight)
        failed = ProduceRow() != 0;
    while (!failed && m_outputRows < m_outputHeight)
        failed = ProduceRow() != 0;
    if (failed) {
        m_error = kOvkBThumbIncomplete;
        return nullptr;
    }
    unsigned char* result = m_output;
    m_output = nullptr;
    FreeAll();
    return result;
}
