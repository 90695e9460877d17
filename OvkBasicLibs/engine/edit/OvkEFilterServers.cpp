// The noise-cut and sharpening servers: each sets its embedded filter and
// parameter block on the line-filter server when rows begin.
#include "OvkEFilterServers.h"

#include "OvkEImageSettings.h"

// ---------------------------------------------------------------------------
// OvkENoiseCutServer

OvkENoiseCutServer::OvkENoiseCutServer()
{
    (void)m_filter.GetDefaultParameter(&m_params);
}

// The server owns the settings copy made by GetSettings, so a pointer obtained there must not
// outlive the server.
OvkENoiseCutServer::~OvkENoiseCutServer()
{
    delete m_ownSettings;
}

OvkZResult OvkENoiseCutServer::BeginRows(const OvkZRect* rect, OvkZProgress* progress)
{
    // The filter goes in before the base class begins its rows; if it is refused, the base never
    // starts. As this happens at every start, values stored by SetParameters since the last run
    // are picked up here.
    const OvkZResult status = SetFilter(&m_filter, &m_params);
    if (status != kOvkOk)
        return status;
    return OvkELineFilterServer::BeginRows(rect, progress);
}

// Returns the source's settings with flag 3 set when this noise cut has an effect. A returned copy
// is valid only until the next call that makes a new one.
OvkEImageSettings* OvkENoiseCutServer::GetSettings()
{
    OvkEImageSettings* from = OvkELineFilterServer::GetSettings();
    // Settings that already carry the flag pass through uncopied, as do those of a filter whose
    // current parameters leave it inactive.
    if (from == nullptr || from->GetFlag3() != 0 || !OvkFNoiseCut::IsActive(m_params))
        return from;
    OvkEImageSettings* copy = from->Clone();
    if (copy == nullptr)
        return nullptr;
    // The flag is set on the clone, so the source's own settings stay unchanged.
    copy->SetFlag3(1);
    // The earlier copy is freed only once the new clone exists; a failed clone leaves it in place.
    delete m_ownSettings;
    m_ownSettings = copy;
    return m_ownSettings;
}

// Stores the values unchecked, so scaling is the caller's task: the pipeline turns noise level 50
// into strength 50 * 255 / 100 = 127.
OvkZResult OvkENoiseCutServer::SetParameters(int32_t strength, int32_t second, int32_t third, int32_t fourth,
                                             int32_t fifth)
{
    m_params.strength = strength;
    m_params.colourLevel = second;
    m_params.farDivisor = third;
    m_params.isolatedStrength = fourth;
    m_params.isolatedLevel = fifth;
    return kOvkOk;
}

void OvkENoiseCutServer::GetParameters(int32_t* strength, int32_t* second, int32_t* third, int32_t* fourth,
                                       int32_t* fifth) const
{
    if (strength != nullptr)
        *strength = m_params.strength;
    if (second != nullptr)
        *second = m_params.colourLevel;
    if (third != nullptr)
        *third = m_params.farDivisor;
    if (fourth != nullptr)
        *fourth = m_params.isolatedStrength;
    if (fifth != nullptr)
        *fifth = m_params.isolatedLevel;
}

// ---------------------------------------------------------------------------
// OvkESmartSharpServer

OvkESmartSharpServer::OvkESmartSharpServer()
{
    (void)m_filter.GetDefaultParameter(&m_params);
}

OvkZResult OvkESmartSharpServer::BeginRows(const OvkZRect* rect, OvkZProgress* progress)
{
    const OvkZResult status = SetFilter(&m_filter, &m_params);
    if (status != kOvkOk)
        return status;
    return OvkELineFilterServer::BeginRows(rect, progress);
}

// Takes exactly seven values in the order GetParameters writes them; null leaves the block as it
// was. The pipeline's sharpness 7 arrives as gain 7 * 1024 / 7 = 1024.
OvkZResult OvkESmartSharpServer::SetParameters(const int32_t* values)
{
    if (values == nullptr)
        return kOvkFailed;
    m_params.sharpGain = values[0];
    m_params.sharpSize = values[1];
    m_params.sharpLowLevel = values[2];
    m_params.sharpHighLevel = values[3];
    m_params.sharpSmallGain = values[4];
    m_params.sharpLargeGain = values[5];
    m_params.sharpLimitMargin = values[6];
    return kOvkOk;
}

// The array needs room for seven values.
void OvkESmartSharpServer::GetParameters(int32_t* values) const
{
    if (values == nullptr)
        return;
    values[0] = m_params.sharpGain;
    values[1] = m_params.sharpSize;
    values[2] = m_params.sharpLowLevel;
    values[3] = m_params.sharpHighLevel;
    values[4] = m_params.sharpSmallGain;
    values[5] = m_params.sharpLargeGain;
    values[6] = m_params.sharpLimitMargin;
}
