/*
 * Serves a picture row by row. The base server keeps its own clones of the settings and metadata,
 * and Render fills a result buffer by driving the BeginRows, NextRow and EndRows of the derived
 * class, in that order; in the base class these three only fail. The process server passes the row
 * calls and the questions about bounds, format and levels on to a source server, so that servers
 * can be chained. Image buffers are deleted through the section they came from.
 */
#include "OvkEImageServer.h"

#include "OvkEImageSettings.h"
#include "OvkTccbScanAccess.h"
#include "OvkXTccbHost.h"
#include "OvkYTccb.h"
#include "OvkZProgress.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"
#include "OvkZTiffExif.h"

#include <stdlib.h>
#include <string.h>

#include <memory>

// Format 17 takes 16 bits, and the other accepted formats are their own bit count. The result is 0
// for an unknown format, which makes its byte count 0 too.
int32_t OvkEBitsOfFormat(int32_t format)
{
    switch (format) {
    case 17:
        return 16;
    case 24:
    case 32:
    case 48:
    case 64:
        return format;
    default:
        return 0;
    }
}

// Whole bytes per pixel: format 17 gives 16 / 8 = 2, format 48 gives 6.
int32_t OvkEBytesOfFormat(int32_t format)
{
    return OvkEBitsOfFormat(format) / 8;
}

// The pointer is taken by reference and set to null, so freeing the same variable again does
// nothing.
void OvkEFreeBuffer(OvkZTccb*& buffer)
{
    if (buffer != nullptr) {
        OvkZTccbSection* section = buffer->GetSection();
        if (section != nullptr)
            (void)section->DeleteTccb(buffer);
    }
    buffer = nullptr;
}

OvkZTccbSection* OvkEGetDefaultSection()
{
    return OvkXTccbHost::GetDefaultSection();
}

// ---------------------------------------------------------------------------
// OvkEImageServer

OvkEImageServer::OvkEImageServer()
{
    // The server gets a clone, so later changes to the engine-wide defaults do not reach it.
    if (const OvkEImageSettings* defaults = OvkEGetDefaultSettings())
        m_settings = defaults->Clone();
    if (const OvkZTiffExif* defaults = OvkEGetDefaultMetadata())
        m_metadata = defaults->Clone();
}

// Gives the result back early; the destructor may still run afterwards, because the pointer is
// null by then.
bool OvkEImageServer::Dispose()
{
    OvkEFreeBuffer(m_result);
    return true;
}

OvkEImageServer::~OvkEImageServer()
{
    delete m_metadata;
    delete m_settings;
    OvkEFreeBuffer(m_result);
    m_attached.Release();
}

void OvkEImageServer::Hook(intptr_t) { }

OvkZResult OvkEImageServer::ClearPixels(void* pixels, int32_t format, int32_t count)
{
    const int32_t bytes = format == 17 || format == 24 || format == 32 || format == 48 || format == 64
                              ? OvkEBytesOfFormat(format)
                              : 0;
    // An unsupported format fails before a byte is written. The count below is in pixels, so the
    // pointer moves by a whole pixel each time, 6 bytes for format 48.
    if (bytes == 0)
        return kOvkFailed;
    uint8_t* p = static_cast<uint8_t*>(pixels);
    for (int32_t i = 0; i < count; ++i, p += bytes)
        (void)ClearPixel(p, format);
    return kOvkOk;
}

OvkZResult OvkEImageServer::ClearPixel(void* pixel, int32_t format)
{
    if (pixel != nullptr && (format == 24 || format == 32 || format == 48 || format == 64))
        memset(pixel, 0, static_cast<size_t>(OvkEBytesOfFormat(format)));
    return kOvkOk;
}

// Null asks for a copy of the default metadata, not for having none. Passing the held object
// changes nothing, so pointers to it stay valid.
OvkZResult OvkEImageServer::SetMetadata(const OvkZTiffExif* metadata)
{
    if (metadata != nullptr && metadata == m_metadata)
        return kOvkOk;
    const OvkZTiffExif* from = metadata != nullptr ? metadata : OvkEGetDefaultMetadata();
    if (from == nullptr)
        return kOvkFailed;  // the held object stays
    // Cloned before the old object is deleted, so that a failed clone leaves the held metadata in
    // place.
    OvkZTiffExif* copy = from->Clone();
    if (copy == nullptr)
        return kOvkFailed;
    delete m_metadata;
    m_metadata = copy;
    return kOvkOk;
}

// The progress object is not owned. It is used until EndProgress, so it must outlive the rows.
void OvkEImageServer::BeginProgress(OvkZProgress* progress, int32_t range)
{
    m_progress = progress;
    if (progress != nullptr)
        (void)progress->Begin(range);
}

OvkZResult OvkEImageServer::StepProgress(int32_t position)
{
    if (m_progress == nullptr)
        return kOvkOk;
    (void)m_progress->SetPos(position, false);
    // A cancel comes back as 1. Loops that compare with kOvkOk stop on it just as on a failure.
    return m_progress->IsCancelled() ? 1 : kOvkOk;
}

OvkZResult OvkEImageServer::EndProgress()
{
    if (m_progress != nullptr)
        (void)m_progress->End();
    // Forgotten here, so that a second EndProgress or a late StepProgress does not touch a
    // progress object the caller may have deleted.
    m_progress = nullptr;
    return kOvkOk;
}

OvkZRect OvkEImageServer::QueryBounds(OvkZRect* out)
{
    OvkZRect r;
    GetBounds(&r);
    if (out != nullptr)
        *out = r;
    return r;
}

// Null does not remove the settings: it resets the held object in place. Other settings are
// cloned, and the caller keeps its own object.
OvkZResult OvkEImageServer::SetSettings(const OvkEImageSettings* settings)
{
    if (settings == nullptr) {
        if (m_settings != nullptr)
            (void)m_settings->Reset();
        return kOvkOk;
    }
    if (settings == m_settings)
        return kOvkOk;
    OvkEImageSettings* copy = settings->Clone();
    delete m_settings;
    m_settings = copy;
    return kOvkOk;
}

OvkZResult OvkEImageServer::BeginRows(const OvkZRect*, OvkZProgress*)
{
    return kOvkFailed;
}

OvkZResult OvkEImageServer::NextRow(void*)
{
    return kOvkFailed;
}

OvkZResult OvkEImageServer::EndRows()
{
    return kOvkFailed;
}

// Renders the part of the rectangle that lies within the bounds into m_result. After a successful
// BeginRows each way out goes through EndRows, so the derived class can close what it opened.
OvkZResult OvkEImageServer::Render(const OvkZRect* rect, OvkZProgress* progress)
{
    OvkZRect area;
    GetBounds(&area);
    if (rect != nullptr)
        area.Intersect(*rect);
    OvkZResult status = BeginRows(&area, progress);
    if (status != kOvkOk)
        return status;
    const int32_t bits = GetBitsPerPixel();
    // The buffer knows pixels of 4 or 8 bytes only, so 48-bit rows are stored as 8-byte pixels.
    // Other depths give 0 and are refused below.
    const int32_t pixelSize = bits == 32 ? 4 : bits == 48 || bits == 64 ? 8 : 0;
    OvkZTccbSection* section = OvkEGetDefaultSection();
    const int32_t width = area.right - area.left;
    if (pixelSize == 0 || section == nullptr || width < 1) {
        (void)EndRows();
        return kOvkFailed;
    }
    // The previous result goes only now; a refusal above leaves it untouched.
    OvkEFreeBuffer(m_result);
    m_result = section->CreateTccb(pixelSize, nullptr, 0);
    if (m_result == nullptr) {
        (void)EndRows();
        return kOvkFailed;
    }
    OvkTccbScanAccess writer;
    status = writer.Open(m_result, 1, true, &area);
    const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(GetBytesPerPixel());
    std::unique_ptr<uint8_t[]> row(status == kOvkOk ? new (std::nothrow) uint8_t[rowBytes] : nullptr);
    // Only 48-bit rows need this second line. The empty parentheses zero it, which sets the fourth
    // value of each pixel for good, as the loop below never writes there.
    std::unique_ptr<uint16_t[]> wide(
        status == kOvkOk && bits == 48 ? new (std::nothrow) uint16_t[static_cast<size_t>(width) * 4]() : nullptr);
    if (status == kOvkOk && (row == nullptr || (bits == 48 && wide == nullptr)))
        status = kOvkFailed;
    for (int32_t y = area.top; y < area.bottom && status == kOvkOk; ++y) {
        status = NextRow(row.get());
        if (status != kOvkOk)
            break;
        const void* line = row.get();
        if (bits == 48) {
            // The fourth value of the 8-byte pixel is left at 0: nothing
            // reads it as colour.
            const uint16_t* s = reinterpret_cast<const uint16_t*>(row.get());
            // For x = 2 the source values 6 to 8 go to places 8 to 10, and place 11 stays 0.
            for (int32_t x = 0; x < width; ++x)
                memcpy(&wide[static_cast<size_t>(x) * 4], s + static_cast<size_t>(x) * 3, 6);
            line = wide.get();
        }
        status = writer.WriteLine(line);
    }
    // Flushed after a failed row too, but the first error is the one returned.
    const OvkZResult flushed = writer.Flush();
    if (status == kOvkOk && flushed != kOvkOk)
        status = flushed;
    // A failed or cancelled run leaves no half-filled picture behind.
    if (status != kOvkOk)
        OvkEFreeBuffer(m_result);
    (void)EndRows();
    return status;
}

OvkZResult OvkEImageServer::FreeResult()
{
    OvkEFreeBuffer(m_result);
    return kOvkOk;
}

// The list ends with 0, which SetScaleFactor relies on to stop. The base class offers full size
// only.
const int32_t* OvkEImageServer::GetScaleFactors() const
{
    static const int32_t kFactors[] = {1, 0};
    return kFactors;
}

OvkZResult OvkEImageServer::SetScaleFactor(int32_t factor)
{
    for (const int32_t* f = GetScaleFactors(); f != nullptr && *f != 0; ++f)
        if (*f == factor) {
            m_scaleFactor = factor;
            return kOvkOk;
        }
    // A factor outside the list leaves the old one in force. 0 can never be chosen, since it ends
    // the list.
    return kOvkFailed;
}

void OvkEImageServer::GetPlacement(OvkZZoomTransform* out) const
{
    // A placement set by hand wins over the one derived from the scale factor.
    if (m_placementSet != 0) {
        *out = m_placement;
        return;
    }
    *out = OvkZZoomTransform();
    if (m_scaleFactor > 0)
        *out = OvkZZoomTransform().Compose(static_cast<double>(m_scaleFactor), 0.0, 0.0);
}

void OvkEImageServer::SetPlacement(const OvkZZoomTransform& transform)
{
    m_placement = transform;
    m_placementSet = 1;
}

OvkZResult OvkEImageServer::SetUserFlag(uint8_t value)
{
    m_userFlag = value;
    return kOvkOk;
}

OvkZResult OvkEImageServer::GetAttachedBuffer(OvkZObjRef* holder)
{
    if (holder == nullptr)
        return kOvkFailed;
    // The caller's holder is emptied as well, so it does not go on holding a buffer from an
    // earlier call.
    if (m_attached.IsEmpty()) {
        holder->Release();
        return kOvkFailed;
    }
    holder->AddRef(m_attached.Get());
    return kOvkOk;
}

OvkZResult OvkEImageServer::DetachBuffer()
{
    m_attached.Release();
    return kOvkOk;
}

void OvkEImageServer::AttachBuffer(OvkZTccb* buffer)
{
    if (buffer == nullptr)
        m_attached.Release();
    else
        m_attached.AddRef(buffer);
}

// ---------------------------------------------------------------------------
// OvkEProcessServer

OvkEProcessServer::~OvkEProcessServer()
{
    // The plain pointer is cleared before the reference is released, as the release may delete the
    // source it points to.
    m_source = nullptr;
    m_sourceRef.Release();
}

void OvkEProcessServer::GetBounds(OvkZRect* out)
{
    if (m_source != nullptr)
        m_source->GetBounds(out);
    else
        *out = OvkZRect();
}

int32_t OvkEProcessServer::GetPixelFormat()
{
    return m_source != nullptr ? m_source->GetPixelFormat() : 0;
}

int32_t OvkEProcessServer::GetBitsPerPixel()
{
    // Without a source the sizes are -1, while the pixel format above is 0 and the bounds are
    // empty.
    return m_source != nullptr ? m_source->GetBitsPerPixel() : -1;
}

int32_t OvkEProcessServer::GetBytesPerPixel()
{
    return m_source != nullptr ? m_source->GetBytesPerPixel() : -1;
}

void OvkEProcessServer::GetBlackLevels(OvkELevels* out)
{
    if (m_source != nullptr)
        m_source->GetBlackLevels(out);
    else
        *out = OvkELevels();
}

void OvkEProcessServer::GetWhiteLevels(OvkELevels* out)
{
    if (m_source != nullptr)
        m_source->GetWhiteLevels(out);
    else
        *out = OvkELevels();
}

void* OvkEProcessServer::GetAuxObject()
{
    return m_source != nullptr ? m_source->GetAuxObject() : nullptr;
}

OvkZRect OvkEProcessServer::QueryBounds(OvkZRect* out)
{
    OvkZRect r;
    if (m_source != nullptr)
        r = m_source->QueryBounds();
    if (out != nullptr)
        *out = r;
    return r;
}

// The settings belong to the source: GetSettings hands out the source's, and replacing them
// through this server is refused.
OvkZResult OvkEProcessServer::SetSettings(const OvkEImageSettings*)
{
    return kOvkFailed;
}

OvkEImageSettings* OvkEProcessServer::GetSettings()
{
    return m_source != nullptr ? m_source->GetSettings() : nullptr;
}

OvkZResult OvkEProcessServer::BeginRows(const OvkZRect* rect, OvkZProgress* progress)
{
    if (m_source == nullptr)
        return kOvkFailed;
    // Null is replaced by the full bounds, so the source is handed a definite rectangle, kept in a
    // member that outlives this call.
    if (rect != nullptr)
        m_request = *rect;
    else
        GetBounds(&m_request);
    return m_source->BeginRows(&m_request, progress);
}

OvkZResult OvkEProcessServer::NextRow(void* row)
{
    return m_source != nullptr ? m_source->NextRow(row) : kOvkFailed;
}

OvkZResult OvkEProcessServer::EndRows()
{
    return m_source != nullptr ? m_source->EndRows() : kOvkFailed;
}

bool OvkEProcessServer::QueryMark()
{
    return m_source != nullptr && m_source->QueryMark();
}

// Only borrows the server, which must then outlive this object or be detached with null. SetSource
// also holds a reference.
OvkZResult OvkEProcessServer::AttachSource(OvkEImageServer* server)
{
    m_source = server;
    return kOvkOk;
}

OvkZResult OvkEProcessServer::SetSource(OvkZObjRef source)
{
    const OvkZResult status = AttachSource(source.GetAs<OvkEImageServer>());
    // Stored after the attach, when m_source already points to the new server; only then may the
    // old one be released. A refused attach keeps the old reference.
    if (status == kOvkOk)
        m_sourceRef = std::move(source);
    return status;
}
