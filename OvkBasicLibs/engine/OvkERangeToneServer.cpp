/*
 * Row servers that pull pixels from an attached source, apply a colour transform record if they
 * hold one, and deliver rows in their own format and white levels. The range input converts a row
 * first and transforms the result; the tone output transforms the source row first and converts
 * afterwards. Calls run AttachSource, BeginRows, NextRow for each row, then EndRows, sharing the
 * rectangle and a one-row buffer. The two depth conversions at the end set up such a server and
 * build a new image through it.
 */
#include "OvkERangeToneServer.h"

#include "OvkEImageSettings.h"
#include "OvkEPixelRowConvert.h"
#include "OvkZColorTransform.h"

#include <stdlib.h>

#include <new>

// ---------------------------------------------------------------------------
// The shared part

OvkERangeServerBase::~OvkERangeServerBase()
{
    // The record is the server's own copy; the attached source is borrowed and not deleted here.
    delete m_record;
    FreeRow();
}

void OvkERangeServerBase::FreeRow()
{
    free(m_row);
    // Lets FreeRow run twice without harm, and makes ReadSourceRow fail until BeginCommon
    // allocates again.
    m_row = nullptr;
}

OvkZResult OvkERangeServerBase::SetLevels(const OvkELevels& levels)
{
    const OvkELevels& l = m_levels;
    if (l.c[0] != l.c[1] || l.c[0] != l.c[2] || l.c[0] != l.c[3])
        return kOvkFailed;
    m_levels = levels;
    return kOvkOk;
}

// Keeps a copy, so the caller retains its record. Passing null removes the current one. An
// explicit call also ends the following of sources, and after a failed allocation the server holds
// no record.
OvkZResult OvkERangeServerBase::SetColorTransform(const OvkZColorTransform* record)
{
    delete m_record;
    m_record = nullptr;
    m_followSource = 0;
    if (record == nullptr)
        return kOvkOk;
    m_record = new (std::nothrow) OvkZColorTransform(*record);
    if (m_record == nullptr)
        return kOvkFailed;
    m_record->SetHighlightFlag(m_highlight != 0);
    return kOvkOk;
}

OvkZResult OvkERangeServerBase::SetFirstSwitch(uint8_t value)
{
    m_followSource = value;
    return kOvkOk;
}

OvkZResult OvkERangeServerBase::SetSecondSwitch(uint8_t value)
{
    // Reaches the record when SetColorTransform makes its copy, so set this switch before the
    // record.
    m_highlight = value;
    return kOvkOk;
}

OvkZResult OvkERangeServerBase::AttachSource(OvkEImageServer* server)
{
    m_source = server;
    if (m_followSource != 0 && server != nullptr && server->GetSettings() != nullptr) {
        const OvkZResult status = SetColorTransform(server->GetSettings()->GetColorTransform());
        // SetColorTransform has just cleared the switch, so it is set again here.
        m_followSource = 1;  // keeps following each new source
        return status;
    }
    return kOvkOk;
}

OvkZResult OvkERangeServerBase::BeginCommon(const OvkZRect* rect, OvkZProgress* progress)
{
    if (rect != nullptr)
        m_process = *rect;
    else
        GetBounds(&m_process);
    if (m_record != nullptr)
        m_record->SetMaxValue(static_cast<double>(m_levels.c[0]));
    const int32_t width = m_process.right - m_process.left;
    if (width < 1 || m_source == nullptr)
        return kOvkFailed;
    const int32_t bytes = m_source->GetBytesPerPixel();
    if (bytes < 1)
        return kOvkFailed;
    FreeRow();
    // Sized by the source's bytes per pixel, because the buffer holds rows before conversion to
    // the output format.
    m_row = static_cast<uint8_t*>(malloc(static_cast<size_t>(width) * static_cast<size_t>(bytes)));
    if (m_row == nullptr)
        return kOvkFailed;
    m_request = m_process;
    return m_source->BeginRows(&m_request, progress);
}

// The row argument is merely checked for null; the pixels land in m_row, and the caller's NextRow
// fills the output.
OvkZResult OvkERangeServerBase::ReadSourceRow(const void* row)
{
    if (m_process.right - m_process.left < 1 || m_process.bottom - m_process.top < 1 || m_row == nullptr ||
        row == nullptr || m_source == nullptr)
        return kOvkFailed;
    return m_source->NextRow(m_row);
}

OvkZResult OvkERangeServerBase::EndRows()
{
    FreeRow();
    m_process = OvkZRect();
    return m_source != nullptr ? m_source->EndRows() : kOvkFailed;
}

// ---------------------------------------------------------------------------
// Range input

OvkZResult OvkERangeInputServer::SetOutputFormat(int32_t format)
{
    if (format != 48 && format != 64)
        return kOvkFailed;
    m_outputFormat = format;
    return kOvkOk;
}

OvkZResult OvkERangeInputServer::BeginRows(const OvkZRect* rect, OvkZProgress* progress)
{
    return BeginCommon(rect, progress);
}

// The transform works in place on the caller's row after conversion, which is why the output
// formats are limited to 16-bit samples: the record's tables are indexed at the output levels.
OvkZResult OvkERangeInputServer::NextRow(void* row)
{
    const int32_t width = m_process.right - m_process.left;
    OvkZResult status = ReadSourceRow(row);
    if (status != kOvkOk)
        return status;
    OvkELevels sourceWhite;
    m_source->GetWhiteLevels(&sourceWhite);
    const int32_t from = m_source->GetPixelFormat();
    if (from != 32 && from != 64)
        return kOvkFailed;
    status = OvkEPixelRowConvert::Convert(m_row, from, row, m_outputFormat, width, sourceWhite, m_levels);
    if (status != kOvkOk || m_record == nullptr)
        return status;
    return OvkEApplyTransformRow(m_record, static_cast<uint16_t*>(row), width, m_outputFormat == 64 ? 4 : 3,
                                 m_record->IsColorMatrixActive(), m_record->IsCurveSetAInUse());
}

// ---------------------------------------------------------------------------
// Tone output

OvkZResult OvkEToneOutputServer::SetOutputFormat(int32_t format)
{
    if (format != 32 && format != 64)
        return kOvkFailed;
    m_outputFormat = format;
    return kOvkOk;
}

OvkZResult OvkEToneOutputServer::BeginRows(const OvkZRect* rect, OvkZProgress* progress)
{
    const int32_t from = m_source != nullptr ? m_source->GetPixelFormat() : 0;
    if (from != 48 && from != 64)
        return kOvkFailed;
    const OvkZResult status = BeginCommon(rect, progress);
    // BeginCommon has set the record's maximum from the output levels, but NextRow applies the
    // record before conversion, while samples are still at the source's levels. The source's white
    // therefore has to replace it, for instance 65535 instead of 255.
    if (status == kOvkOk && m_record != nullptr) {
        OvkELevels sourceWhite;
        m_source->GetWhiteLevels(&sourceWhite);
        m_record->SetMaxValue(static_cast<double>(sourceWhite.c[0]));
    }
    return status;
}

OvkZResult OvkEToneOutputServer::NextRow(void* row)
{
    const int32_t width = m_process.right - m_process.left;
    OvkZResult status = ReadSourceRow(row);
    if (status != kOvkOk)
        return status;
    const int32_t from = m_source->GetPixelFormat();
    if (from != 48 && from != 64)
        return kOvkFailed;
    if (m_record != nullptr) {
        status = OvkEApplyToneOutputRow(m_record, reinterpret_cast<uint16_t*>(m_row), width, from == 64 ? 4 : 3,
                                        m_record->IsOutputMatrixActive(), m_record->GetHighlightFlag());
        if (status != kOvkOk)
            return status;
    }
    OvkELevels sourceWhite;
    m_source->GetWhiteLevels(&sourceWhite);
    return OvkEPixelRowConvert::Convert(m_row, from, row, m_outputFormat, width, sourceWhite, m_levels);
}

// The factor multiplies the gamma the record holds at the time of the call, rather than replacing
// it. With no curve sets, curve set C is cleared, so curves from an earlier call do not linger.
OvkZResult OvkEToneOutputServer::SetTone(double gammaFactor, const OvkZRgbCurves* curveSets, int32_t count)
{
    if (m_record == nullptr) {
        m_record = new (std::nothrow) OvkZColorTransform;
        if (m_record == nullptr)
            return kOvkFailed;
        m_record->Reset();
    }
    const double gamma = m_record->GetGamma() * gammaFactor;
    m_record->SetGamma(&gamma);
    if (curveSets == nullptr || count < 1) {
        m_record->ClearCurveSetC();
    } else if (count == 1) {
        m_record->SetCurveSetC(&curveSets[0]);
    } else {
        // The last set is applied last: each earlier set goes in front of
        // the running composition.
        OvkZRgbCurves running = curveSets[count - 1];
        // With three sets, running starts as set 2, is composed with set 1, and that result with
        // set 0.
        for (int32_t i = count - 2; i >= 0; --i) {
            OvkZRgbCurves next;
            (void)running.Compose(curveSets[i], &next);
            running = next;
        }
        m_record->SetCurveSetC(&running);
    }
    return kOvkOk;
}

// ---------------------------------------------------------------------------
// Depth conversions

namespace {
namespace ovke_range_tone_server {

OvkEImageServerTccb* BuildThrough(OvkERangeServerBase& server, OvkEImageServer* image, const OvkZRect* rect)
{
    (void)server.AttachSource(image);
    OvkEImageServerTccb* out = new (std::nothrow) OvkEImageServerTccb;
    if (out == nullptr)
        return nullptr;
    // On success the new image passes to the caller, who must delete it.
    if (out->Build(&server, rect, true, nullptr, false, 1, false) != kOvkOk) {
        delete out;
        return nullptr;
    }
    return out;
}

}  // namespace ovke_range_tone_server
}  // namespace

// With the first switch at 0, no record is taken from the image, so this is a pure depth change.
// From a white of 65535, a sample of 32768 becomes 8355840 / 65535 = 127.
OvkEImageServerTccb* OvkEConvert8(OvkEImageServer* image, const OvkZRect* rect)
{
    if (image == nullptr)
        return nullptr;
    OvkEToneOutputServer server;
    (void)server.SetOutputFormat(32);
    (void)server.SetFirstSwitch(0);
    (void)server.SetLevels(OvkELevels::All(255));
    return ovke_range_tone_server::BuildThrough(server, image, rect);
}

// Uses the range input because that server accepts 32-bit sources, which the tone output refuses.
// From a white of 255, byte 128 becomes 32896.
OvkEImageServerTccb* OvkEConvert16(OvkEImageServer* image, const OvkZRect* rect)
{
    if (image == nullptr)
        return nullptr;
    OvkERangeInputServer server;
    (void)server.SetOutputFormat(64);
    (void)server.SetFirstSwitch(0);
    (void)server.SetLevels(OvkELevels::All(65535));
    return ovke_range_tone_server::BuildThrough(server, image, rect);
}
