// The line-filter server and the transform base. The zoom server is in
// OvkEZoomServer.cpp.
#include "OvkETransformServer.h"

#include "OvkFBase.h"
#include "OvkZTccb.h"
#include "OvkZTccbSequential.h"

#include <string.h>

namespace {
namespace ovke_transform_server {

// One value for the whole process, not one per server; the zoom server treats 1 specially in
// mirrored quarter turns and orientation codes.
int32_t g_makerMode = 0;

}  // namespace ovke_transform_server
}  // namespace

void OvkESetMakerMode(int32_t value)
{
    using namespace ovke_transform_server;
    g_makerMode = value;
}

int32_t OvkEGetMakerMode()
{
    using namespace ovke_transform_server;
    return g_makerMode;
}

// ---------------------------------------------------------------------------
// OvkELineFilterServer

OvkZResult OvkELineFilterServer::AttachSource(OvkEImageServer* server)
{
    // The filter is consulted only when both it and the new source exist, so passing null to
    // detach succeeds. A refusal leaves the former source in place.
    if (m_filter != nullptr && server != nullptr && m_filter->CheckBitsPerPixel(server->GetBitsPerPixel()) != kOvkOk)
        return kOvkFailed;
    m_source = server;
    return kOvkOk;
}

OvkZResult OvkELineFilterServer::SetFilter(OvkFBase* filter, void* userData)
{
    if (filter != nullptr && m_source != nullptr) {
        const int32_t bits = m_source->GetBitsPerPixel();
        // A source that reports no positive depth cannot be checked here, so the filter is
        // accepted as it is.
        if (bits > 0 && filter->CheckBitsPerPixel(bits) != kOvkOk)
            return kOvkFailed;
    }
    m_filter = filter;
    m_userData = userData;
    return kOvkOk;
}

// The filter fetches its input rows through this callback. The context is the server itself,
// handed over by NextRow, so the cast holds only while both use the same type.
OvkZResult OvkELineFilterServer::PullRow(void* context, void* row)
{
    OvkELineFilterServer* server = static_cast<OvkELineFilterServer*>(context);
    if (server == nullptr || server->m_source == nullptr)
        return kOvkFailed;
    return server->m_source->NextRow(row);
}

OvkZResult OvkELineFilterServer::BeginRows(const OvkZRect* rect, OvkZProgress* progress)
{
    if (m_filter == nullptr || m_source == nullptr)
        return kOvkFailed;
    OvkZRect bounds;
    GetBounds(&bounds);
    // m_request is kept for the whole pass; a null rectangle stands for the full bounds.
    m_request = rect != nullptr ? *rect : bounds;
    OvkZResult status = m_source->BeginRows(&m_request, progress);
    if (status != kOvkOk)
        return status;
    OvkFImageDescription d;
    d.Init();
    d.top = bounds.top;
    d.left = bounds.left;
    // The row size follows the request and the image size the bounds: with bounds 100 by 80 and a
    // request 50 by 30, width is 50 and imageWidth 100.
    d.width = m_request.right - m_request.left;
    d.height = m_request.bottom - m_request.top;
    d.bitsPerPixel = GetBitsPerPixel();
    d.imageWidth = bounds.right - bounds.left;
    d.imageHeight = bounds.bottom - bounds.top;
    status = m_filter->GetParamInfo(nullptr);
    if (status == kOvkOk)
        status = m_filter->Setup(&d, nullptr, PullRow, m_userData);
    // The source has already begun its rows, so a filter that fails to start must close it again;
    // the caller still gets the filter's status.
    if (status != kOvkOk) {
        (void)m_filter->End();
        (void)m_filter->Abort();
        (void)m_source->EndRows();
    }
    return status;
}

OvkZResult OvkELineFilterServer::NextRow(void* row)
{
    if (m_filter == nullptr)
        return kOvkFailed;
    return m_filter->ProcessRow(this, row);
}

OvkZResult OvkELineFilterServer::EndRows()
{
    // The source's status is the one returned; the filter is closed either way and its results are
    // dropped.
    const OvkZResult status = m_source != nullptr ? m_source->EndRows() : kOvkFailed;
    if (m_filter != nullptr) {
        (void)m_filter->End();
        (void)m_filter->Abort();
    }
    return status;
}

// ---------------------------------------------------------------------------
// OvkETransformServer

OvkETransformServer::~OvkETransformServer()
{
    // The reader goes first, since CloseReader needs the buffer that made it.
    CloseReader();
    OvkEFreeBuffer(m_transformed);
}

void OvkETransformServer::CloseReader()
{
    if (m_reader != nullptr && m_transformed != nullptr)
        (void)m_transformed->DeleteSequential(m_reader);
    m_reader = nullptr;
    m_readerWidth = 0;
}

void OvkETransformServer::GetBounds(OvkZRect* out)
{
    OvkZRect b;
    if (m_source != nullptr)
        m_source->GetBounds(&b);
    if (b.IsEmpty()) {
        *out = b;
        return;
    }
    MapRect(out, b, b);
}

OvkZRect OvkETransformServer::QueryBounds(OvkZRect* out)
{
    OvkZRect r;
    GetBounds(&r);
    if (out != nullptr)
        *out = r;
    return r;
}

void OvkETransformServer::MapRect(OvkZRect* out, const OvkZRect& rect, const OvkZRect&)
{
    *out = rect;
}

void OvkETransformServer::UnmapRect(OvkZRect* out, const OvkZRect& rect, const OvkZRect&)
{
    *out = rect;
}

// The rectangle is in output coordinates: UnmapRect turns it into the source rectangle to render,
// and TransformBuffer makes the output picture from what was rendered.
OvkZResult OvkETransformServer::Prepare(const OvkZRect* rect, OvkZProgress* progress)
{
    if (m_source == nullptr)
        return kOvkFailed;
    OvkZRect area;
    if (rect != nullptr)
        area = *rect;
    else
        GetBounds(&area);
    OvkZRect sourceBounds, sourceRect;
    m_source->GetBounds(&sourceBounds);
    UnmapRect(&sourceRect, area, sourceBounds);
    const OvkZResult status = m_source->Render(&sourceRect, progress);
    if (status != kOvkOk)
        return status;
    if (OvkZTccb* picture = m_source->GetResultBuffer()) {
        CloseReader();
        OvkEFreeBuffer(m_transformed);
        // The result must not depend on the source's picture, because that is freed just below;
        // the zoom server meets this by working on a duplicate.
        m_transformed = TransformBuffer(picture, area, sourceBounds);
    }
    (void)m_source->FreeResult();
    return m_transformed != nullptr ? kOvkOk : kOvkFailed;
}

OvkZResult OvkETransformServer::BeginRows(const OvkZRect* rect, OvkZProgress* progress)
{
    OvkZRect area;
    if (rect != nullptr)
        area = *rect;
    else
        GetBounds(&area);
    const OvkZResult status = Prepare(&area, progress);
    if (status != kOvkOk)
        return status;
    CloseReader();
    m_reader = m_transformed->CreateSequential(area, false, 0, false, 17, nullptr, nullptr);
    if (m_reader == nullptr)
        return kOvkFailed;
    m_readerWidth = area.right - area.left;
    return kOvkOk;
}

OvkZResult OvkETransformServer::NextRow(void* row)
{
    if (m_reader == nullptr)
        return kOvkFailed;
    // The line is read before row is checked, so a null row skips one line instead of leaving the
    // position unchanged.
    const uint8_t* line = m_reader->ReadLine();
    if (line == nullptr)
        return kOvkFailed;
    if (row == nullptr)
        return kOvkOk;
    const int32_t pixelSize = m_transformed->GetPixelSize();
    if (GetBitsPerPixel() == 48 && pixelSize == 8) {
        // 48-bit rows come from 8-byte pixels: the first three values.
        uint8_t* out = static_cast<uint8_t*>(row);
        for (int32_t x = 0; x < m_readerWidth; ++x)
            memcpy(out + static_cast<size_t>(x) * 6, line + static_cast<size_t>(x) * 8, 6);
    } else {
        // Here the caller's row must hold width times pixel size bytes, for example 400 bytes for
        // 100 pixels of 4 bytes.
        memcpy(row, line, static_cast<size_t>(m_readerWidth) * static_cast<size_t>(pixelSize));
    }
    return kOvkOk;
}

OvkZResult OvkETransformServer::EndRows()
{
    // Noted before CloseReader clears the pointer: ending without a reader still frees the buffer
    // but reports failure.
    const bool open = m_reader != nullptr;
    CloseReader();
    OvkEFreeBuffer(m_transformed);
    (void)FreeResult();
    return open ? kOvkOk : kOvkFailed;
}

OvkZResult OvkETransformServer::Render(const OvkZRect* rect, OvkZProgress* progress)
{
    return Prepare(rect, progress);
}

OvkZResult OvkETransformServer::FreeResult()
{
    CloseReader();
    OvkEFreeBuffer(m_transformed);
    return kOvkOk;
}
