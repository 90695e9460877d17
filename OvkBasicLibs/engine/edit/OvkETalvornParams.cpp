/*
 * Holds three separate sets of image editing settings and moves each of them to and from an
 * OvkZStorage. Setters store values as given, with no range check, and getters copy them out
 * through Put. Write emits the fields in a fixed order with no names or tags, so the matching Read
 * has to consume them in the same order and with the same widths. Both stop at the first storage
 * call that fails and pass its result on, which means a failed Read leaves the object partly
 * updated. The filter and application sets can also be copied field by field with Assign.
 */
#include "OvkETalvornParams.h"

#include <initializer_list>
#include <string.h>

namespace {
namespace ovke_talvorn_params {

// Stops a Write or Read sequence at the first failing step.
#define OVK_STEP(expr)                                                                                                 \
    do {                                                                                                               \
        const OvkZResult step_ = (expr);                                                                               \
        if (step_ != kOvkOk)                                                                                           \
            return step_;                                                                                              \
    } while (0)

// Writes value through out, when the caller asked for it.
template <class T> void Put(T* out, const T& value)
{
    // A null pointer means the caller does not want this value, so the getters built on Put accept
    // null for the outputs that are not needed. Both parameters deduce the same T, so the pointer
    // type has to match the member type exactly; an int member with a double pointer does not
    // compile.
    if (out != nullptr)
        *out = value;
}

}  // namespace ovke_talvorn_params
}  // namespace

// ---- develop set ----------------------------------------------------------

OvkZResult OvkETalvornDevelopParameter::Reset()
{
    // The defaults go through the setters, so a default and a later change take the same path. The
    // setters called here return kOvkOk unconditionally, which is why their results are not
    // checked.
    SetExposure(0, 0.0);
    ResetWhiteBalance();
    SetSaturation(0);
    SetContrast(0, 0);
    SetSharpness(0, 0);
    SetColorSpace(0);
    SetOutputMode(0);
    SetShading(1, 0.0);
    SetNoiseReduction(0);
    // Reduction, the noise cut switch and the shading mode are the settings that start at 1; the
    // remaining modes and amounts start at 0.
    SetReduction(1);
    SetNoiseCutSwitch(1);
    return kOvkOk;
}

// The order of these calls is the stored format. Moving, adding or removing a line without the
// same change in Read shifts the values that follow, and data saved earlier no longer loads
// correctly. m_noiseCutSwitch is not written.
OvkZResult OvkETalvornDevelopParameter::Write(OvkZStorage* s) const
{
    OVK_STEP(s->WriteInt32(m_exposureMode));
    OVK_STEP(s->WriteDouble(m_exposureBias));
    OVK_STEP(s->WriteInt32(m_whiteBalanceMode));
    OVK_STEP(s->WriteDouble(m_whiteBalanceRed));
    OVK_STEP(s->WriteDouble(m_whiteBalanceBlue));
    OVK_STEP(s->WriteDouble(m_colorTemperature));
    OVK_STEP(s->WriteInt32(m_colorTemperatureStep));
    OVK_STEP(s->WriteInt32(m_saturationMode));
    OVK_STEP(s->WriteInt32(m_contrastMode));
    OVK_STEP(s->WriteInt32(m_contrast));
    OVK_STEP(s->WriteInt32(m_sharpnessMode));
    OVK_STEP(s->WriteInt32(m_sharpness));
    OVK_STEP(s->WriteInt32(m_colorSpace));
    OVK_STEP(s->WriteInt32(m_outputMode));
    OVK_STEP(s->WriteInt32(m_shadingMode));
    OVK_STEP(s->WriteDouble(m_shading));
    OVK_STEP(s->WriteInt32(m_noiseMode));
    // The last call is returned directly because nothing follows it. A field added after it needs
    // this line turned into an OVK_STEP first, or the new line is never reached.
    return s->WriteInt32(m_reduction);
}

// Mirrors Write field by field, reading straight into the members. If the fifth call fails, the
// first four members already hold stored values while the later ones keep what they had, so a
// caller that wants a known state after an error has to call Reset. m_noiseCutSwitch keeps its
// current value, since the stream does not carry it.
OvkZResult OvkETalvornDevelopParameter::Read(OvkZStorage* s)
{
    OVK_STEP(s->ReadInt32(&m_exposureMode));
    OVK_STEP(s->ReadDouble(&m_exposureBias));
    OVK_STEP(s->ReadInt32(&m_whiteBalanceMode));
    OVK_STEP(s->ReadDouble(&m_whiteBalanceRed));
    OVK_STEP(s->ReadDouble(&m_whiteBalanceBlue));
    OVK_STEP(s->ReadDouble(&m_colorTemperature));
    OVK_STEP(s->ReadInt32(&m_colorTemperatureStep));
    OVK_STEP(s->ReadInt32(&m_saturationMode));
    OVK_STEP(s->ReadInt32(&m_contrastMode));
    OVK_STEP(s->ReadInt32(&m_contrast));
    OVK_STEP(s->ReadInt32(&m_sharpnessMode));
    OVK_STEP(s->ReadInt32(&m_sharpness));
    OVK_STEP(s->ReadInt32(&m_colorSpace));
    OVK_STEP(s->ReadInt32(&m_outputMode));
    OVK_STEP(s->ReadInt32(&m_shadingMode));
    OVK_STEP(s->ReadDouble(&m_shading));
    OVK_STEP(s->ReadInt32(&m_noiseMode));
    return s->ReadInt32(&m_reduction);
}

// Mode and bias are stored together, and the bias is kept whatever the mode is. The result is
// kOvkOk for any input, so range checks belong to the caller.
OvkZResult OvkETalvornDevelopParameter::SetExposure(int mode, double bias)
{
    m_exposureMode = mode;
    m_exposureBias = bias;
    return kOvkOk;
}
OvkZResult OvkETalvornDevelopParameter::GetExposure(int* mode, double* bias) const
{
    using namespace ovke_talvorn_params;
    Put(mode, m_exposureMode);
    Put(bias, m_exposureBias);
    return kOvkOk;
}
// Clears the mode and the stored operands of both manual methods. This is the way to drop old
// gains and temperatures, because the other white balance setters leave the operands they do not
// use in place.
OvkZResult OvkETalvornDevelopParameter::ResetWhiteBalance()
{
    m_whiteBalanceMode = 0;
    m_whiteBalanceRed = 0.0;
    m_whiteBalanceBlue = 0.0;
    m_colorTemperature = 0.0;
    m_colorTemperatureStep = 0;
    return kOvkOk;
}
// Only the mode changes here. Gains and temperature from earlier calls stay stored, and
// GetWhiteBalance and Write still hand them out next to mode 10.
OvkZResult OvkETalvornDevelopParameter::SetWhiteBalanceAuto()
{
    m_whiteBalanceMode = 10;
    return kOvkOk;
}
// Selects mode 1 and leaves the temperature and its step untouched, so a reader has to look at the
// mode to know which operands apply.
OvkZResult OvkETalvornDevelopParameter::SetWhiteBalanceGains(double red, double blue)
{
    m_whiteBalanceMode = 1;
    m_whiteBalanceRed = red;
    m_whiteBalanceBlue = blue;
    return kOvkOk;
}
// Selects mode 11 and leaves the gains untouched. For example, gains of 2.0 and 1.5 followed by a
// temperature of 5000.0 with step 3 make GetWhiteBalance report mode 11, red 2.0, blue 1.5,
// temperature 5000.0 and step 3.
OvkZResult OvkETalvornDevelopParameter::SetWhiteBalanceTemperature(double temperature, int step)
{
    m_whiteBalanceMode = 11;
    m_colorTemperature = temperature;
    m_colorTemperatureStep = step;
    return kOvkOk;
}
// Reports the raw state, including operands that the current mode does not select. The mode has to
// be read along with them to tell which ones are in effect.
OvkZResult OvkETalvornDevelopParameter::GetWhiteBalance(int* mode, double* red, double* blue, double* temperature,
                                                        int* step) const
{
    using namespace ovke_talvorn_params;
    Put(mode, m_whiteBalanceMode);
    Put(red, m_whiteBalanceRed);
    Put(blue, m_whiteBalanceBlue);
    Put(temperature, m_colorTemperature);
    Put(step, m_colorTemperatureStep);
    return kOvkOk;
}
OvkZResult OvkETalvornDevelopParameter::SetSaturation(int mode)
{
    m_saturationMode = mode;
    return kOvkOk;
}
OvkZResult OvkETalvornDevelopParameter::GetSaturation(int* mode) const
{
    using namespace ovke_talvorn_params;
    Put(mode, m_saturationMode);
    return kOvkOk;
}
// The value is stored even when the mode is 0, so a caller can switch modes and still find the
// number it passed.
OvkZResult OvkETalvornDevelopParameter::SetContrast(int mode, int value)
{
    m_contrastMode = mode;
    m_contrast = value;
    return kOvkOk;
}
OvkZResult OvkETalvornDevelopParameter::GetContrast(int* mode, int* value) const
{
    using namespace ovke_talvorn_params;
    Put(mode, m_contrastMode);
    Put(value, m_contrast);
    return kOvkOk;
}
OvkZResult OvkETalvornDevelopParameter::SetSharpness(int mode, int value)
{
    m_sharpnessMode = mode;
    m_sharpness = value;
    return kOvkOk;
}
OvkZResult OvkETalvornDevelopParameter::GetSharpness(int* mode, int* value) const
{
    using namespace ovke_talvorn_params;
    Put(mode, m_sharpnessMode);
    Put(value, m_sharpness);
    return kOvkOk;
}
OvkZResult OvkETalvornDevelopParameter::SetColorSpace(int value)
{
    m_colorSpace = value;
    return kOvkOk;
}
OvkZResult OvkETalvornDevelopParameter::GetColorSpace(int* value) const
{
    using namespace ovke_talvorn_params;
    Put(value, m_colorSpace);
    return kOvkOk;
}
OvkZResult OvkETalvornDevelopParameter::SetOutputMode(int value)
{
    m_outputMode = value;
    return kOvkOk;
}
OvkZResult OvkETalvornDevelopParameter::GetOutputMode(int* value) const
{
    using namespace ovke_talvorn_params;
    Put(value, m_outputMode);
    return kOvkOk;
}
OvkZResult OvkETalvornDevelopParameter::SetShading(int mode, double amount)
{
    m_shadingMode = mode;
    m_shading = amount;
    return kOvkOk;
}
// The outputs are independent: passing null for the mode and a valid pointer for the amount
// fetches the amount alone.
OvkZResult OvkETalvornDevelopParameter::GetShading(int* mode, double* amount) const
{
    using namespace ovke_talvorn_params;
    Put(mode, m_shadingMode);
    Put(amount, m_shading);
    return kOvkOk;
}
OvkZResult OvkETalvornDevelopParameter::SetNoiseReduction(int mode)
{
    m_noiseMode = mode;
    return kOvkOk;
}
OvkZResult OvkETalvornDevelopParameter::GetNoiseReduction(int* mode) const
{
    using namespace ovke_talvorn_params;
    Put(mode, m_noiseMode);
    return kOvkOk;
}
OvkZResult OvkETalvornDevelopParameter::SetReduction(int value)
{
    m_reduction = value;
    return kOvkOk;
}
OvkZResult OvkETalvornDevelopParameter::GetReduction(int* value) const
{
    using namespace ovke_talvorn_params;
    Put(value, m_reduction);
    return kOvkOk;
}
// This switch lives only in memory. Write and Read skip it, so after loading into a freshly reset
// object it is still 1, and a caller that needs another value has to set it again.
OvkZResult OvkETalvornDevelopParameter::SetNoiseCutSwitch(unsigned char value)
{
    m_noiseCutSwitch = value;
    return kOvkOk;
}
OvkZResult OvkETalvornDevelopParameter::GetNoiseCutSwitch(unsigned char* value) const
{
    using namespace ovke_talvorn_params;
    Put(value, m_noiseCutSwitch);
    return kOvkOk;
}

// ---- filter set -----------------------------------------------------------

OvkZResult OvkETalvornFilterParameter::Assign(const OvkETalvornFilterParameter& other)
{
    // Besides saving work, this keeps the memcpy calls below from getting the same source and
    // destination, which memcpy does not allow.
    if (this == &other)
        return kOvkOk;
    // The copy is spelled out member by member, so a new field has to be added here as well as in
    // Reset, Write and Read. If it is missed here, the target silently keeps its old value.
    m_resizeOn = other.m_resizeOn;
    m_longSide = other.m_longSide;
    m_rotationOn = other.m_rotationOn;
    m_angle = other.m_angle;
    m_flip = other.m_flip;
    m_distortionOn = other.m_distortionOn;
    m_distortionAuto = other.m_distortionAuto;
    m_distortion = other.m_distortion;
    m_shadingOn = other.m_shadingOn;
    m_shadingAuto = other.m_shadingAuto;
    m_shading = other.m_shading;
    m_noiseOn = other.m_noiseOn;
    m_noiseAuto = other.m_noiseAuto;
    m_noiseLevel = other.m_noiseLevel;
    m_whiteBalanceOn = other.m_whiteBalanceOn;
    m_whiteBalancePreset = other.m_whiteBalancePreset;
    m_monochromeOn = other.m_monochromeOn;
    m_sepiaOn = other.m_sepiaOn;
    m_sepiaHue = other.m_sepiaHue;
    m_toneOn = other.m_toneOn;
    // sizeof covers the whole table block because m_tables is an array inside the object. If it
    // became a pointer, this would copy only the address; the same holds for m_balance and m_hsv
    // below.
    memcpy(m_tables, other.m_tables, sizeof m_tables);
    m_brightnessOn = other.m_brightnessOn;
    m_brightness = other.m_brightness;
    m_contrastOn = other.m_contrastOn;
    m_contrast = other.m_contrast;
    m_gammaOn = other.m_gammaOn;
    m_gamma = other.m_gamma;
    m_balanceOn = other.m_balanceOn;
    memcpy(m_balance, other.m_balance, sizeof m_balance);
    m_keepLuminance = other.m_keepLuminance;
    m_sharpnessOn = other.m_sharpnessOn;
    m_sharpness = other.m_sharpness;
    m_hsvOn = other.m_hsvOn;
    memcpy(m_hsv, other.m_hsv, sizeof m_hsv);
    m_trimmingOn = other.m_trimmingOn;
    m_trimming = other.m_trimming;
    return kOvkOk;
}

OvkZResult OvkETalvornFilterParameter::Reset()
{
    // The switches of the individual filters start at 0, while the values beside them get usable
    // defaults. Turning resizing on later with the stored long side therefore starts from 1024 and
    // not from 0.
    m_resizeOn = 0;
    m_longSide = 1024;
    m_rotationOn = 0;
    m_angle = 0;
    m_flip = 0;
    m_distortionOn = 0;
    // The automatic flags for distortion, shading and noise start at 1, but they sit beside on
    // switches that are 0.
    m_distortionAuto = 1;
    m_distortion = 100.0;
    m_shadingOn = 0;
    m_shadingAuto = 1;
    m_shading = 100.0;
    m_noiseOn = 0;
    m_noiseAuto = 1;
    m_noiseLevel = 0;
    m_whiteBalanceOn = 0;
    m_whiteBalancePreset = 0;
    m_monochromeOn = 0;
    m_sepiaOn = 0;
    m_sepiaHue = 22;
    m_toneOn = 0;
    // Fills the three channels with the identity curve, where entry i holds i: 0 maps to 0, 128 to
    // 128 and 255 to 255. Looking a pixel value up in such a table leaves it unchanged. The index
    // stops at 255, so the cast to unsigned char loses nothing.
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i)
            m_tables[c][i] = static_cast<unsigned char>(i);
    m_brightnessOn = 0;
    m_brightness = 0;
    m_contrastOn = 0;
    m_contrast = 0;
    m_gammaOn = 0;
    // 1.0 is the neutral exponent for a gamma curve, so unlike the offsets around it this value
    // must not default to 0.
    m_gamma = 1.0;
    m_balanceOn = 0;
    m_balance[0] = m_balance[1] = m_balance[2] = 0;
    m_keepLuminance = 0;
    m_sharpnessOn = 0;
    m_sharpness = 0;
    m_hsvOn = 0;
    m_hsv[0] = m_hsv[1] = m_hsv[2] = 0;
    m_trimmingOn = 0;
    m_trimming = OvkZRect(0, 0, 0, 0);
    return kOvkOk;
}

// Values are written even when their switch is 0, so the layout has the same sequence of fields
// whatever is turned on, and Read needs no branches. Settings of a disabled filter also survive a
// save and load.
OvkZResult OvkETalvornFilterParameter::Write(OvkZStorage* s) const
{
    OVK_STEP(s->WriteByte(m_resizeOn));
    OVK_STEP(s->WriteInt32(m_longSide));
    OVK_STEP(s->WriteByte(m_rotationOn));
    OVK_STEP(s->WriteInt32(m_angle));
    OVK_STEP(s->WriteInt32(m_flip));
    OVK_STEP(s->WriteByte(m_distortionOn));
    OVK_STEP(s->WriteByte(m_distortionAuto));
    OVK_STEP(s->WriteDouble(m_distortion));
    OVK_STEP(s->WriteByte(m_shadingOn));
    OVK_STEP(s->WriteByte(m_shadingAuto));
    OVK_STEP(s->WriteDouble(m_shading));
    OVK_STEP(s->WriteByte(m_noiseOn));
    OVK_STEP(s->WriteByte(m_noiseAuto));
    OVK_STEP(s->WriteInt32(m_noiseLevel));
    OVK_STEP(s->WriteByte(m_whiteBalanceOn));
    OVK_STEP(s->WriteInt32(m_whiteBalancePreset));
    OVK_STEP(s->WriteByte(m_monochromeOn));
    OVK_STEP(s->WriteByte(m_sepiaOn));
    OVK_STEP(s->WriteInt32(m_sepiaHue));
    OVK_STEP(s->WriteByte(m_toneOn));
    // The tables go out as three raw runs of 256 bytes, 768 in all, with no count in front. Read
    // depends on that fixed size.
    for (int c = 0; c < 3; ++c)
        OVK_STEP(s->WriteExact(m_tables[c], 256));
    OVK_STEP(s->WriteByte(m_brightnessOn));
    OVK_STEP(s->WriteInt32(m_brightness));
    OVK_STEP(s->WriteByte(m_contrastOn));
    OVK_STEP(s->WriteInt32(m_contrast));
    OVK_STEP(s->WriteByte(m_gammaOn));
    OVK_STEP(s->WriteDouble(m_gamma));
    OVK_STEP(s->WriteByte(m_balanceOn));
    for (int c = 0; c < 3; ++c)
        OVK_STEP(s->WriteInt32(m_balance[c]));
    OVK_STEP(s->WriteByte(m_keepLuminance));
    OVK_STEP(s->WriteByte(m_sharpnessOn));
    OVK_STEP(s->WriteInt32(m_sharpness));
    OVK_STEP(s->WriteByte(m_hsvOn));
    for (int c = 0; c < 3; ++c)
        OVK_STEP(s->WriteInt32(m_hsv[c]));
    OVK_STEP(s->WriteByte(m_trimmingOn));
    // The edges are written one by one in the order left, top, right, bottom, so the stored form
    // does not depend on how OvkZRect is laid out in memory.
    OVK_STEP(s->WriteInt32(m_trimming.left));
    OVK_STEP(s->WriteInt32(m_trimming.top));
    OVK_STEP(s->WriteInt32(m_trimming.right));
    return s->WriteInt32(m_trimming.bottom);
}

// Must stay in step with Write, call for call. Switches and numbers are taken as they come,
// without a range check, and an error part way leaves the earlier members already replaced.
OvkZResult OvkETalvornFilterParameter::Read(OvkZStorage* s)
{
    OVK_STEP(s->ReadByte(&m_resizeOn));
    OVK_STEP(s->ReadInt32(&m_longSide));
    OVK_STEP(s->ReadByte(&m_rotationOn));
    OVK_STEP(s->ReadInt32(&m_angle));
    OVK_STEP(s->ReadInt32(&m_flip));
    OVK_STEP(s->ReadByte(&m_distortionOn));
    OVK_STEP(s->ReadByte(&m_distortionAuto));
    OVK_STEP(s->ReadDouble(&m_distortion));
    OVK_STEP(s->ReadByte(&m_shadingOn));
    OVK_STEP(s->ReadByte(&m_shadingAuto));
    OVK_STEP(s->ReadDouble(&m_shading));
    OVK_STEP(s->ReadByte(&m_noiseOn));
    OVK_STEP(s->ReadByte(&m_noiseAuto));
    OVK_STEP(s->ReadInt32(&m_noiseLevel));
    OVK_STEP(s->ReadByte(&m_whiteBalanceOn));
    OVK_STEP(s->ReadInt32(&m_whiteBalancePreset));
    OVK_STEP(s->ReadByte(&m_monochromeOn));
    OVK_STEP(s->ReadByte(&m_sepiaOn));
    OVK_STEP(s->ReadInt32(&m_sepiaHue));
    OVK_STEP(s->ReadByte(&m_toneOn));
    // Each pass fills one channel table in place. OVK_STEP returns from the whole method, not just
    // from the loop, so a short table ends the load at once.
    for (int c = 0; c < 3; ++c)
        OVK_STEP(s->ReadExact(m_tables[c], 256));
    OVK_STEP(s->ReadByte(&m_brightnessOn));
    OVK_STEP(s->ReadInt32(&m_brightness));
    OVK_STEP(s->ReadByte(&m_contrastOn));
    OVK_STEP(s->ReadInt32(&m_contrast));
    OVK_STEP(s->ReadByte(&m_gammaOn));
    OVK_STEP(s->ReadDouble(&m_gamma));
    OVK_STEP(s->ReadByte(&m_balanceOn));
    for (int c = 0; c < 3; ++c)
        OVK_STEP(s->ReadInt32(&m_balance[c]));
    OVK_STEP(s->ReadByte(&m_keepLuminance));
    OVK_STEP(s->ReadByte(&m_sharpnessOn));
    OVK_STEP(s->ReadInt32(&m_sharpness));
    OVK_STEP(s->ReadByte(&m_hsvOn));
    for (int c = 0; c < 3; ++c)
        OVK_STEP(s->ReadInt32(&m_hsv[c]));
    OVK_STEP(s->ReadByte(&m_trimmingOn));
    OVK_STEP(s->ReadInt32(&m_trimming.left));
    OVK_STEP(s->ReadInt32(&m_trimming.top));
    OVK_STEP(s->ReadInt32(&m_trimming.right));
    return s->ReadInt32(&m_trimming.bottom);
}

// The long side is stored even when the switch is 0. A caller that only wants to turn resizing off
// should pass the current long side again, or the old one is lost.
OvkZResult OvkETalvornFilterParameter::SetResize(const unsigned char& on, const int& longSide)
{
    m_resizeOn = on;
    m_longSide = longSide;
    return kOvkOk;
}
OvkZResult OvkETalvornFilterParameter::GetResize(unsigned char* on, int* longSide) const
{
    using namespace ovke_talvorn_params;
    Put(on, m_resizeOn);
    Put(longSide, m_longSide);
    return kOvkOk;
}
OvkZResult OvkETalvornFilterParameter::SetRotation(const unsigned char& on, const int& angle, const int& flip)
{
    m_rotationOn = on;
    m_angle = angle;
    m_flip = flip;
    return kOvkOk;
}
OvkZResult OvkETalvornFilterParameter::GetRotation(unsigned char* on, int* angle, int* flip) const
{
    using namespace ovke_talvorn_params;
    Put(on, m_rotationOn);
    Put(angle, m_angle);
    Put(flip, m_flip);
    return kOvkOk;
}
// The switch, the automatic flag and the amount are stored independently. Setting the automatic
// flag does not clear the amount, so a manual amount of 80.0 is still reported after a call that
// passes automatic 1 with 80.0.
OvkZResult OvkETalvornFilterParameter::SetDistortion(const unsigned char& on, const unsigned char& automatic,
                                                     const double& amount)
{
    m_distortionOn = on;
    m_distortionAuto = automatic;
    m_distortion = amount;
    return kOvkOk;
}
OvkZResult OvkETalvornFilterParameter::GetDistortion(unsigned char* on, unsigned char* automatic, double* amount) const
{
    using namespace ovke_talvorn_params;
    Put(on, m_distortionOn);
    Put(automatic, m_distortionAuto);
    Put(amount, m_distortion);
    return kOvkOk;
}
OvkZResult OvkETalvornFilterParameter::SetShadingCorrection(const unsigned char& on, const unsigned char& automatic,
                                                            const double& amount)
{
    m_shadingOn = on;
    m_shadingAuto = automatic;
    m_shading = amount;
    return kOvkOk;
}
OvkZResult OvkETalvornFilterParameter::GetShadingCorrection(unsigned char* on, unsigned char* automatic,
                                                            double* amount) const
{
    using namespace ovke_talvorn_params;
    Put(on, m_shadingOn);
    Put(automatic, m_shadingAuto);
    Put(amount, m_shading);
    return kOvkOk;
}
OvkZResult OvkETalvornFilterParameter::SetNoiseCut(const unsigned char& on, const unsigned char& automatic,
                                                   const int& level)
{
    m_noiseOn = on;
    m_noiseAuto = automatic;
    m_noiseLevel = level;
    return kOvkOk;
}
OvkZResult OvkETalvornFilterParameter::GetNoiseCut(unsigned char* on, unsigned char* automatic, int* level) const
{
    using namespace ovke_talvorn_params;
    Put(on, m_noiseOn);
    Put(automatic, m_noiseAuto);
    Put(level, m_noiseLevel);
    return kOvkOk;
}
OvkZResult OvkETalvornFilterParameter::SetWhiteBalancePreset(const unsigned char& on, const int& preset)
{
    m_whiteBalanceOn = on;
    m_whiteBalancePreset = preset;
    return kOvkOk;
}
OvkZResult OvkETalvornFilterParameter::GetWhiteBalancePreset(unsigned char* on, int* preset) const
{
    using namespace ovke_talvorn_params;
    Put(on, m_whiteBalanceOn);
    Put(preset, m_whiteBalancePreset);
    return kOvkOk;
}
OvkZResult OvkETalvornFilterParameter::SetMonochrome(const unsigned char& on)
{
    m_monochromeOn = on;
    return kOvkOk;
}
OvkZResult OvkETalvornFilterParameter::GetMonochrome(unsigned char* on) const
{
    using namespace ovke_talvorn_params;
    Put(on, m_monochromeOn);
    return kOvkOk;
}
OvkZResult OvkETalvornFilterParameter::SetSepia(const unsigned char& on, const int& hue)
{
    m_sepiaOn = on;
    m_sepiaHue = hue;
    return kOvkOk;
}
OvkZResult OvkETalvornFilterParameter::GetSepia(unsigned char* on, int* hue) const
{
    using namespace ovke_talvorn_params;
    Put(on, m_sepiaOn);
    Put(hue, m_sepiaHue);
    return kOvkOk;
}
OvkZResult OvkETalvornFilterParameter::SetToneTables(const unsigned char& on, const unsigned char* red,
                                                     const unsigned char* green, const unsigned char* blue)
{
    // The switch is updated even if no table is passed, so calling with three null pointers turns
    // the tone tables on or off and keeps their contents.
    m_toneOn = on;
    const unsigned char* from[3] = {red, green, blue};
    // A null pointer leaves that channel as it was, which allows one channel to be replaced alone.
    // A pointer that is not null has to offer 256 readable bytes. A table passed back onto itself
    // is skipped, and memmove copes with a source that overlaps the destination in part.
    for (int c = 0; c < 3; ++c)
        if (from[c] != nullptr && from[c] != m_tables[c])
            memmove(m_tables[c], from[c], 256);
    return kOvkOk;
}
OvkZResult OvkETalvornFilterParameter::GetToneTables(unsigned char* on, unsigned char* red, unsigned char* green,
                                                     unsigned char* blue) const
{
    using namespace ovke_talvorn_params;
    Put(on, m_toneOn);
    // The caller supplies the buffers, and each one that is not null needs room for 256 bytes. The
    // tables are copied out, so later changes to the buffers do not reach this object.
    unsigned char* to[3] = {red, green, blue};
    for (int c = 0; c < 3; ++c)
        if (to[c] != nullptr)
            memmove(to[c], m_tables[c], 256);
    return kOvkOk;
}
OvkZResult OvkETalvornFilterParameter::SetBrightness(const unsigned char& on, const int& offset)
{
    m_brightnessOn = on;
    m_brightness = offset;
    return kOvkOk;
}
OvkZResult OvkETalvornFilterParameter::GetBrightness(unsigned char* on, int* offset) const
{
    using namespace ovke_talvorn_params;
    Put(on, m_brightnessOn);
    Put(offset, m_brightness);
    return kOvkOk;
}
OvkZResult OvkETalvornFilterParameter::SetContrastOffset(const unsigned char& on, const int& offset)
{
    m_contrastOn = on;
    m_contrast = offset;
    return kOvkOk;
}
OvkZResult OvkETalvornFilterParameter::GetContrastOffset(unsigned char* on, int* offset) const
{
    using namespace ovke_talvorn_params;
    Put(on, m_contrastOn);
    Put(offset, m_contrast);
    return kOvkOk;
}
OvkZResult OvkETalvornFilterParameter::SetGamma(const unsigned char& on, const double& factor)
{
    m_gammaOn = on;
    m_gamma = factor;
    return kOvkOk;
}
OvkZResult OvkETalvornFilterParameter::GetGamma(unsigned char* on, double* factor) const
{
    using namespace ovke_talvorn_params;
    Put(on, m_gammaOn);
    Put(factor, m_gamma);
    return kOvkOk;
}
OvkZResult OvkETalvornFilterParameter::SetColorBalance(const unsigned char& on, const int& red, const int& green,
                                                       const int& blue, const unsigned char& keepLuminance)
{
    // Index 0 is red, 1 is green and 2 is blue. GetColorBalance uses the same mapping, and Write
    // stores the array in index order, so changing it here would swap colors in the other places.
    m_balanceOn = on;
    m_balance[0] = red;
    m_balance[1] = green;
    m_balance[2] = blue;
    m_keepLuminance = keepLuminance;
    return kOvkOk;
}
OvkZResult OvkETalvornFilterParameter::GetColorBalance(unsigned char* on, int* red, int* green, int* blue,
                                                       unsigned char* keepLuminance) const
{
    using namespace ovke_talvorn_params;
    Put(on, m_balanceOn);
    Put(red, m_balance[0]);
    Put(green, m_balance[1]);
    Put(blue, m_balance[2]);
    Put(keepLuminance, m_keepLuminance);
    return kOvkOk;
}
OvkZResult OvkETalvornFilterParameter::SetSharpnessLevel(const unsigned char& on, const int& level)
{
    m_sharpnessOn = on;
    m_sharpness = level;
    return kOvkOk;
}
OvkZResult OvkETalvornFilterParameter::GetSharpnessLevel(unsigned char* on, int* level) const
{
    using namespace ovke_talvorn_params;
    Put(on, m_sharpnessOn);
    Put(level, m_sharpness);
    return kOvkOk;
}
OvkZResult OvkETalvornFilterParameter::SetHsv(const unsigned char& on, const int& hue, const int& saturation,
                                              const int& value)
{
    // The slots are hue, saturation and value in that order, shared with GetHsv and with the
    // stream.
    m_hsvOn = on;
    m_hsv[0] = hue;
    m_hsv[1] = saturation;
    m_hsv[2] = value;
    return kOvkOk;
}
OvkZResult OvkETalvornFilterParameter::GetHsv(unsigned char* on, int* hue, int* saturation, int* value) const
{
    using namespace ovke_talvorn_params;
    Put(on, m_hsvOn);
    Put(hue, m_hsv[0]);
    Put(saturation, m_hsv[1]);
    Put(value, m_hsv[2]);
    return kOvkOk;
}
OvkZResult OvkETalvornFilterParameter::SetTrimming(const unsigned char& on, const OvkZRect& rect)
{
    // The rectangle is stored as given. It is not sorted or compared with an image size, so a
    // caller that needs left below right has to ensure that itself.
    m_trimmingOn = on;
    m_trimming = rect;
    return kOvkOk;
}
OvkZResult OvkETalvornFilterParameter::GetTrimming(unsigned char* on, OvkZRect* rect) const
{
    using namespace ovke_talvorn_params;
    Put(on, m_trimmingOn);
    Put(rect, m_trimming);
    return kOvkOk;
}

// ---- application settings -------------------------------------------------

namespace {
namespace ovke_talvorn_params {

// Stream order of the application settings: runs of bytes and integers
// between the lists, the face string and the line list.
const OvkETalvornAppSettingParam::ByteField kBytesA[] = {
    OvkETalvornAppSettingParam::kGreyRed,           OvkETalvornAppSettingParam::kGreyGreen,
    OvkETalvornAppSettingParam::kGreyBlue,          OvkETalvornAppSettingParam::kRawApply,
    OvkETalvornAppSettingParam::kRawBatchFilter,    OvkETalvornAppSettingParam::kSizeBatchFilter,
    OvkETalvornAppSettingParam::kStrainBatchFilter, OvkETalvornAppSettingParam::kShadeBatchFilter,
    OvkETalvornAppSettingParam::kNoiseBatchFilter,  OvkETalvornAppSettingParam::kFilterApply,
    OvkETalvornAppSettingParam::kFilterBatchFilter};

}  // namespace ovke_talvorn_params
}  // namespace

OvkZResult OvkETalvornAppSettingParam::Assign(const OvkETalvornAppSettingParam& other)
{
    if (this == &other)
        return kOvkOk;
    // The byte and integer settings are plain arrays indexed by enum values, so one memcpy each
    // covers them, and a new enum entry inside the array needs no change here.
    memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
    memcpy(m_ints, other.m_ints, sizeof m_ints);
    // Curves and lines are class objects with contents of varying length, so they are copied
    // through their setters and not with memcpy.
    for (int c = 0; c < kCurveCount; ++c)
        SetCurve(static_cast<Curve>(c), other.m_curves[c]);
    m_fontFace = other.m_fontFace;
    SetTextLines(other.m_lines);
    memcpy(m_reserved, other.m_reserved, sizeof m_reserved);
    return kOvkOk;
}

OvkZResult OvkETalvornAppSettingParam::Reset()
{
    memset(m_bytes, 0, sizeof m_bytes);
    memset(m_ints, 0, sizeof m_ints);
    // Shrinking a curve to size 0 drops its points, so GetCurve returns an empty buffer after a
    // reset and Write stores a count of 0 for it.
    for (int c = 0; c < kCurveCount; ++c)
        m_curves[c].SetSize(0, 1);
    m_fontFace.Empty();
    m_lines.DeleteAll();
    memset(m_reserved, 0, sizeof m_reserved);
    return kOvkOk;
}

void OvkETalvornAppSettingParam::SetCurve(Curve curve, const OvkETalvornPointBuffer& points)
{
    // The address check skips the assignment when a curve is passed back to its own slot. The
    // curve argument is used directly as an index, so it must be at least 0 and less than
    // kCurveCount.
    if (&points != &m_curves[curve])
        m_curves[curve] = points;
}

// Returns a new copy on the heap, which the caller has to delete. Editing the copy does not change
// these settings; it has to be handed back through SetCurve.
OvkETalvornPointBuffer* OvkETalvornAppSettingParam::GetCurve(Curve curve) const
{
    return new OvkETalvornPointBuffer(m_curves[curve]);
}

void OvkETalvornAppSettingParam::SetTextLines(const OvkZStringList& lines)
{
    // Without this check, passing the object's own list would empty the source in DeleteAll, and
    // the loop would then find nothing to copy.
    if (&lines == &m_lines)
        return;
    OvkZStringList& from = const_cast<OvkZStringList&>(lines);
    m_lines.DeleteAll();
    // Appending from index 0 upwards keeps the order of the lines, and duplicates or empty strings
    // are copied like the rest.
    for (int i = 0; i < from.GetCount(); ++i)
        m_lines.AddTail(from.GetAt(i));
}

// As with GetCurve, the result is a separate heap copy that the caller has to delete.
OvkZStringList* OvkETalvornAppSettingParam::GetTextLines() const
{
    return new OvkZStringList(m_lines);
}

OvkZResult OvkETalvornAppSettingParam::Write(OvkZStorage* s) const
{
    using namespace ovke_talvorn_params;
    // The byte array is written in the order of this table and not by enum value. Reordering the
    // table therefore changes the stored format, and Read walks the same table to stay aligned.
    for (ByteField f : kBytesA)
        OVK_STEP(s->WriteByte(m_bytes[f]));
    OVK_STEP(s->WriteInt32(m_ints[kFilterMode]));
    OVK_STEP(s->WriteInt32(m_ints[kColorFilter]));
    OVK_STEP(s->WriteByte(m_bytes[kMonoApplied]));
    OVK_STEP(s->WriteInt32(m_ints[kSepia]));
    OVK_STEP(s->WriteByte(m_bytes[kRotateBatchFilter]));
    OVK_STEP(s->WriteByte(m_bytes[kToneApply]));
    for (int c = 0; c < kCurveCount; ++c) {
        const OvkETalvornPointBuffer& p = m_curves[c];
        // The point count comes before the points because the length varies. A curve with 2 points
        // is stored as the count 2 and then x, y, x, y; an empty one is just the count 0.
        OVK_STEP(s->WriteInt32(p.GetCount()));
        for (int i = 0; i < p.GetCount(); ++i)
            OVK_STEP(s->WriteInt32Pair(p[i].x, p[i].y));
    }
    OVK_STEP(s->WriteByte(m_bytes[kBrightApply]));
    OVK_STEP(s->WriteInt32(m_ints[kBright]));
    OVK_STEP(s->WriteInt32(m_ints[kContrast]));
    OVK_STEP(s->WriteByte(m_bytes[kTextApply]));
    OVK_STEP(s->WriteString(m_fontFace));
    OVK_STEP(s->WriteByte(m_bytes[kTextRed]));
    OVK_STEP(s->WriteByte(m_bytes[kTextGreen]));
    OVK_STEP(s->WriteByte(m_bytes[kTextBlue]));
    // The line count is written first so that Read knows how many strings to take before the
    // integers that follow.
    OVK_STEP(s->WriteInt32(m_lines.GetCount()));
    for (int i = 0; i < m_lines.GetCount(); ++i)
        OVK_STEP(s->WriteString(m_lines.GetAt(i)));
    // The order inside the braces is the stored order, and the same lists appear in Read. A name
    // moved in one of them has to move in the other.
    for (IntField f : {kFontSize, kTextLeft, kTextTop, kTextRight, kTextBottom})
        OVK_STEP(s->WriteInt32(m_ints[f]));
    for (ByteField f : {kTextAlpha, kTextShadow, kInsertMode})
        OVK_STEP(s->WriteByte(m_bytes[f]));
    for (IntField f : {kSpaceHeight, kSpaceWidth, kFontWeight})
        OVK_STEP(s->WriteInt32(m_ints[f]));
    OVK_STEP(s->WriteByte(m_bytes[kFontItalic]));
    // The reserved block is carried along unchanged, so bytes that were loaded here are saved
    // again as they were.
    return s->WriteExact(m_reserved, kReservedSize);
}

namespace {
namespace ovke_talvorn_params {

// Whether count elements of elementSize bytes can still follow in the stream.
bool CountFits(OvkZStorage* s, int count, int elementSize)
{
    // A negative count has to be refused first, because its product below would be negative and
    // would pass the comparison.
    if (count < 0)
        return false;
    // The length is widened before the subtraction so that the difference is taken in 64 bits. A
    // position beyond the end gives a negative remainder, which the next line rejects.
    const long long left = static_cast<long long>(s->GetLength()) - s->Tell();
    // With 20 bytes left, 2 elements of 8 bytes need 16 and fit, while 3 need 24 and do not. The
    // product is also taken in 64 bits: 536870912 times 8 is 4294967296, more than a 32-bit int
    // can hold.
    return left >= 0 && static_cast<long long>(count) * elementSize <= left;
}

}  // namespace ovke_talvorn_params
}  // namespace

// Follows Write step by step. Storage errors are passed on, while a count that cannot be right or
// a curve that cannot be sized gives -1. In both cases the settings read up to that point stay
// changed.
OvkZResult OvkETalvornAppSettingParam::Read(OvkZStorage* s)
{
    using namespace ovke_talvorn_params;
    for (ByteField f : kBytesA)
        OVK_STEP(s->ReadByte(&m_bytes[f]));
    OVK_STEP(s->ReadInt32(&m_ints[kFilterMode]));
    OVK_STEP(s->ReadInt32(&m_ints[kColorFilter]));
    OVK_STEP(s->ReadByte(&m_bytes[kMonoApplied]));
    OVK_STEP(s->ReadInt32(&m_ints[kSepia]));
    OVK_STEP(s->ReadByte(&m_bytes[kRotateBatchFilter]));
    OVK_STEP(s->ReadByte(&m_bytes[kToneApply]));
    for (int c = 0; c < kCurveCount; ++c) {
        int n = 0;
        OVK_STEP(s->ReadInt32(&n));
        // A point takes two 32-bit integers, so 8 bytes. Checking before SetSize keeps a damaged
        // count from asking for a huge buffer that the stream could never fill.
        if (!CountFits(s, n, 8))
            return -1;
        OvkETalvornPointBuffer& p = m_curves[c];
        // A null result counts as a failure only when points were requested, since an empty curve
        // may have no buffer at all.
        if (p.SetSize(n, 1) == nullptr && n > 0)
            return -1;
        // SetSize has already made room for n points, so the indices stay within the buffer. If a
        // pair fails to read, this curve keeps its new size with the remaining points unread.
        for (int i = 0; i < n; ++i)
            OVK_STEP(s->ReadInt32Pair(&p[i].x, &p[i].y));
    }
    OVK_STEP(s->ReadByte(&m_bytes[kBrightApply]));
    OVK_STEP(s->ReadInt32(&m_ints[kBright]));
    OVK_STEP(s->ReadInt32(&m_ints[kContrast]));
    OVK_STEP(s->ReadByte(&m_bytes[kTextApply]));
    OVK_STEP(s->ReadString(&m_fontFace));
    OVK_STEP(s->ReadByte(&m_bytes[kTextRed]));
    OVK_STEP(s->ReadByte(&m_bytes[kTextGreen]));
    OVK_STEP(s->ReadByte(&m_bytes[kTextBlue]));
    int lines = 0;
    OVK_STEP(s->ReadInt32(&lines));
    if (!CountFits(s, lines, 4))  // each line is at least its 4-byte length
        return -1;
    // The old lines go only after the count has passed its check, so a rejected count leaves the
    // previous list in place. Without this, loaded lines would be appended to the old ones.
    m_lines.DeleteAll();
    // The check above only bounds the number of rounds: 40 bytes left allow at most 10 lines.
    // Longer strings can still run out of data, in which case ReadString reports it and the lines
    // added so far remain.
    for (int i = 0; i < lines; ++i) {
        OvkZString line;
        OVK_STEP(s->ReadString(&line));
        m_lines.AddTail(line);
    }
    for (IntField f : {kFontSize, kTextLeft, kTextTop, kTextRight, kTextBottom})
        OVK_STEP(s->ReadInt32(&m_ints[f]));
    for (ByteField f : {kTextAlpha, kTextShadow, kInsertMode})
        OVK_STEP(s->ReadByte(&m_bytes[f]));
    for (IntField f : {kSpaceHeight, kSpaceWidth, kFontWeight})
        OVK_STEP(s->ReadInt32(&m_ints[f]));
    OVK_STEP(s->ReadByte(&m_bytes[kFontItalic]));
    // The reserved bytes close the record, so a stream that ends before them makes the whole Read
    // fail even though the named settings have been loaded.
    return s->ReadExact(m_reserved, kReservedSize);
}
