/*
 * Keeps what goes with a picture besides its pixels: output options, orientation, colour
 * transform, distortion and shading curves, profile and texts. ReadMetadata takes such values from
 * the metadata copy the settings own, and WriteMetadata puts software, date and profile into
 * another metadata object. Beside the class stand engine-wide values: the software text, the
 * profile slots, and the default settings and metadata that new servers clone. Defaults belong to
 * the engine once handed over, whereas the setters for metadata, curves and profile copy what they
 * are given.
 */
#include "OvkEImageSettings.h"

#include "OvkZTiffExif.h"
#include "OvkZTiffExifMakerNote.h"

#include <string.h>

#include <new>

namespace {
namespace ovke_image_settings {

const char kBanner[] = "Brenholt Soft Laboratory TORVIXEL(TM) Image Processor Version 1.10";
// The TIFF tag number of the software text, needed to remove the tag when there is no text.
const uint16_t kTagSoftware = 305;
const int kIccSlots = 3;

// Made on first use, so that settings made while other files' statics are
// built find it ready; freed when the library is unloaded.
OvkZString& SoftwareText()
{
    static OvkZString text(kBanner);
    return text;
}

// A slot without data counts as absent for OvkEGetIccProfile, while OvkEGetIccProfileSlot still
// hands it out to be filled.
OvkZTypedBuffer<uint8_t> g_iccSlots[kIccSlots];
OvkEImageSettings* g_defaultSettings = nullptr;  // owned
OvkZTiffExif* g_defaultMetadata = nullptr;       // owned

// The other's bytes into own storage; -1 (to empty) when memory runs out.
OvkZResult CopyBlock(const OvkZTypedBuffer<uint8_t>* from, OvkZTypedBuffer<uint8_t>* to)
{
    // Copying a block onto itself must stop here, as resizing the target would disturb the bytes
    // still to be read.
    if (from == to)
        return kOvkOk;
    // Null, no data and a count of 0 mean the same: the target is emptied, and that is a success.
    if (from == nullptr || from->GetData() == nullptr || from->GetCount() <= 0) {
        to->SetSize(0, 1);
        return kOvkOk;
    }
    if (to->SetSize(from->GetCount(), 1) == nullptr)
        return kOvkFailed;
    memcpy(to->GetData(), from->GetData(), static_cast<size_t>(from->GetCount()));
    return kOvkOk;
}

void CopyCurve(const OvkZCurvePoints* from, OvkZCurvePoints* to)
{
    if (from == nullptr)
        to->RemoveAll();
    else if (from != to)
        *to = *from;
}

}  // namespace ovke_image_settings
}  // namespace

// ---------------------------------------------------------------------------
// Engine-wide values

void OvkESetSoftwareName(const char* text)
{
    // Settings that exist already keep the text they copied; new ones and those being reset pick
    // this one up.
    ovke_image_settings::SoftwareText() = text;
}

const char* OvkEGetSoftwareName()
{
    const OvkZString& text = ovke_image_settings::SoftwareText();
    return text.IsEmpty() ? nullptr : static_cast<const char*>(text);
}

const OvkZTypedBuffer<uint8_t>* OvkEGetIccProfile(int index)
{
    using namespace ovke_image_settings;
    if (index < 0 || index >= kIccSlots || g_iccSlots[index].GetData() == nullptr)
        return nullptr;
    return &g_iccSlots[index];
}

OvkZTypedBuffer<uint8_t>* OvkEGetIccProfileSlot(int index)
{
    using namespace ovke_image_settings;
    return index >= 0 && index < kIccSlots ? &g_iccSlots[index] : nullptr;
}

OvkEImageSettings* OvkEGetDefaultSettings()
{
    using namespace ovke_image_settings;
    return g_defaultSettings;
}

OvkZTiffExif* OvkEGetDefaultMetadata()
{
    using namespace ovke_image_settings;
    return g_defaultMetadata;
}

// Takes ownership and deletes the previous default, so pointers from OvkEGetDefaultSettings must
// not be kept across this call. Null leaves the engine without defaults.
void OvkESetDefaultSettings(OvkEImageSettings* settings)
{
    using namespace ovke_image_settings;
    if (settings == g_defaultSettings)
        return;
    delete g_defaultSettings;
    g_defaultSettings = settings;
}

void OvkESetDefaultMetadata(OvkZTiffExif* metadata)
{
    using namespace ovke_image_settings;
    // Without this test, setting the same object again would delete it and then keep the dead
    // pointer.
    if (metadata == g_defaultMetadata)
        return;
    delete g_defaultMetadata;
    g_defaultMetadata = metadata;
}

// ---------------------------------------------------------------------------
// OvkEImageSettings

OvkEImageSettings::OvkEImageSettings() : m_software(ovke_image_settings::SoftwareText())
{
    // The same 95 that Reset sets as the quality.
    m_outputOptions.Init(95);
    m_colorTransform.Reset();
    m_colorTransform.SetInput(2.2, 255.0, nullptr, 100.0, 1.0, 1.0, 1.0);
}

// m_metadata has to be null before Assign runs, because SetMetadata compares it and then deletes
// it.
OvkEImageSettings::OvkEImageSettings(const OvkEImageSettings& other)
{
    m_outputOptions.Init(95);
    Assign(other);
}

OvkEImageSettings::~OvkEImageSettings()
{
    delete m_metadata;
}

// The metadata is cloned and the profile bytes are duplicated, so either object can be deleted
// without harming the other. Clone depends on this list: a new member has to be added here, or
// clones will lack its value.
void OvkEImageSettings::Assign(const OvkEImageSettings& other)
{
    using namespace ovke_image_settings;
    if (&other == this)
        return;
    (void)SetMetadata(other.m_metadata);
    m_formatRequest = other.m_formatRequest;
    m_outputOptions = other.m_outputOptions;
    m_orientation = other.m_orientation;
    m_fileOrientation = other.m_fileOrientation;
    m_factor1 = other.m_factor1;
    m_factor2 = other.m_factor2;
    m_factor3 = other.m_factor3;
    m_colorTransform = other.m_colorTransform;
    m_autoDistortion = other.m_autoDistortion;
    m_manualDistortion = other.m_manualDistortion;
    for (int i = 0; i < 3; ++i)
        m_shading[i] = other.m_shading[i];
    m_colorSpace = other.m_colorSpace;
    (void)CopyBlock(&other.m_iccProfile, &m_iccProfile);
    m_attached = other.m_attached;
    m_appliedOrientation = other.m_appliedOrientation;
    memcpy(m_flags, other.m_flags, sizeof(m_flags));
    m_software = other.m_software;
    m_date = other.m_date;
}

OvkEImageSettings* OvkEImageSettings::Clone() const
{
    return new (std::nothrow) OvkEImageSettings(*this);
}

OvkZResult OvkEImageSettings::SetMetadata(const OvkZTiffExif* metadata)
{
    if (metadata == m_metadata)
        return kOvkOk;
    // Cloned before the old object goes, since the given metadata might be part of what is
    // deleted.
    OvkZTiffExif* copy = metadata != nullptr ? metadata->Clone() : nullptr;
    delete m_metadata;
    m_metadata = copy;
    return kOvkOk;
}

// A value outside 0 to 100 is refused and changes nothing. An accepted one also switches the
// options to mode 1.
OvkZResult OvkEImageSettings::SetQuality(int32_t quality)
{
    if (quality < 0 || quality > 100)
        return -1;
    m_outputOptions.mode = 1;
    m_outputOptions.quality = quality;
    return kOvkOk;
}

void OvkEImageSettings::GetFactors(double* first, double* second) const
{
    if (first != nullptr)
        *first = m_factor1;
    if (second != nullptr)
        *second = m_factor2;
}

void OvkEImageSettings::SetFactors(double first, double second)
{
    m_factor1 = first;
    m_factor2 = second;
}

void OvkEImageSettings::SetColorTransform(const OvkZColorTransform* record)
{
    if (record == nullptr)
        m_colorTransform.Reset();
    else if (record != &m_colorTransform)
        m_colorTransform = *record;
}

// A negative strength selects the automatic curve; from 0 upwards a curve is computed into
// m_manualDistortion. The result points to a member: it must not be deleted, and the next call
// with a strength of 0 or more overwrites the computed curve.
const OvkZCurvePoints* OvkEImageSettings::GetDistortionCurve(double strength)
{
    if (strength < 0.0)
        return &m_autoDistortion;
    // Strength 0.5 is neutral and gives 0; 0 gives -0.2 and 1 gives 0.2, so the sign decides which
    // way the curve bends.
    const double a = (strength - 0.5) * 0.4;
    OvkZPointW points[10];
    // Ten points at x = 0.1 to 1.0 with y = a * x * x. For strength 1 the point at x = 0.5 gets
    // 0.2 * 0.25 = 0.05, and the last one gets 0.2.
    for (int k = 1; k <= 10; ++k) {
        const double x = k * 0.1;
        points[k - 1] = OvkZPointW(x, a * x * x);
    }
    // Emptied on failure, so that no curve from an earlier strength is returned for this one.
    if (m_manualDistortion.SetPoints(points, 10, true) != kOvkOk)
        m_manualDistortion.RemoveAll();
    return &m_manualDistortion;
}

void OvkEImageSettings::SetAutoDistortionCurve(const OvkZCurvePoints* points)
{
    ovke_image_settings::CopyCurve(points, &m_autoDistortion);
}

const OvkZCurvePoints* OvkEImageSettings::GetShadingCurve(int index) const
{
    return index >= 0 && index < 3 ? &m_shading[index] : nullptr;
}

// A null among the three empties that curve instead of keeping the old one.
void OvkEImageSettings::SetShadingCurves(const OvkZCurvePoints* first, const OvkZCurvePoints* second,
                                         const OvkZCurvePoints* third)
{
    using namespace ovke_image_settings;
    CopyCurve(first, &m_shading[0]);
    CopyCurve(second, &m_shading[1]);
    CopyCurve(third, &m_shading[2]);
}

const OvkZTypedBuffer<uint8_t>* OvkEImageSettings::GetIccProfile() const
{
    return m_iccProfile.GetData() != nullptr ? &m_iccProfile : nullptr;
}

OvkZResult OvkEImageSettings::SetIccProfile(const OvkZTypedBuffer<uint8_t>* profile)
{
    using namespace ovke_image_settings;
    return CopyBlock(profile, &m_iccProfile);
}

const char* OvkEImageSettings::GetSoftwareText() const
{
    return m_software.IsEmpty() ? nullptr : static_cast<const char*>(m_software);
}

const char* OvkEImageSettings::GetDateText() const
{
    return m_date.IsEmpty() ? nullptr : static_cast<const char*>(m_date);
}

// Resets only metadata, format request, quality and software text. Orientation, factors, curves,
// profile and date keep their values, so this does not equal a newly made object.
OvkZResult OvkEImageSettings::Reset()
{
    (void)SetMetadata(nullptr);
    SetFormatRequest(-2);
    (void)SetQuality(95);
    SetSoftwareText(OvkEGetSoftwareName());
    return kOvkOk;
}

OvkZResult OvkEImageSettings::SetSourcePath(const char* /*path*/)
{
    return kOvkOk;
}

// Takes values from the held metadata into the settings, so SetMetadata has to come first. Without
// metadata it changes nothing and still succeeds.
OvkZResult OvkEImageSettings::ReadMetadata()
{
    if (m_metadata == nullptr)
        return kOvkOk;
    const int orientation = m_metadata->GetOrientation(0);
    // An invalid orientation leaves both stored values as they were.
    if (OvkZTiffExif::IsValidOrientation(orientation)) {
        m_orientation = orientation;
        m_fileOrientation = orientation;
    }
    // Transform and profile are replaced even when the metadata has none: null resets the one and
    // empties the other, so nothing of an earlier picture stays.
    SetColorTransform(m_metadata->GetColorTransform());
    (void)SetIccProfile(m_metadata->GetIccProfile());
    // Only an undecided colour space, -1, is filled in. Kind 1 becomes 0, and any other kind
    // leaves it undecided.
    if (m_colorSpace == -1)
        m_colorSpace = m_metadata->GetColorSpaceKind() == 1 ? 0 : -1;
    // The kind is tested before the cast below, which does no check of its own.
    if (m_metadata->GetKind() == OvkZTiffExifTalvorn::kKindTalvorn) {
        OvkZCurvePoints points;
        const OvkZTiffExifTalvorn* maker = static_cast<const OvkZTiffExifTalvorn*>(m_metadata);
        // A curve needs at least two points; with fewer, the automatic curve already held stays.
        if (maker->GetDistortionCurve(&points) == kOvkOk && points.GetCount() >= 2)
            m_autoDistortion = points;
    }
    return kOvkOk;
}

// Writes into the metadata given by the caller; the copy held by these settings is not touched.
OvkZResult OvkEImageSettings::WriteMetadata(OvkZTiffExif* metadata) const
{
    using namespace ovke_image_settings;
    if (metadata == nullptr)
        return -1;
    // The texts below go into directory 0, so an empty one is added when there is none.
    if (metadata->GetIfdCount() < 1)
        (void)metadata->InsertIfd(OvkZTiffExifIFD(), -1);
    // Without a software text the tag is removed, so that the name a file brought along does not
    // remain in the output.
    if (!m_software.IsEmpty())
        (void)metadata->SetSoftware(m_software, 0);
    else
        (void)metadata->RemoveTag(0, kTagSoftware);
    // Without a date text the metadata stamps the current local time.
    (void)metadata->SetDateTime(GetDateText(), 0);
    (void)metadata->SetIccProfile(GetIccProfile());
    return kOvkOk;
}
