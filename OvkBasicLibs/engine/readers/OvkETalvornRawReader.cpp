// The maker's raw source reader: opening through the maker's metadata and
// raw libraries, the settings sent to the raw library, the engine's or the
// library's development, and rows served from the library in bands of four.
#include "OvkETalvornRawReader.h"

#include <math.h>
#include <string.h>

#include <new>

#include "OvkERawReader.h"
#include "OvkETalExifLib.h"
#include "OvkETalRawLib.h"
#include "OvkETalvornEmbedded.h"
#include "OvkETalvornImageSettings.h"
#include "OvkRawDevelopParams.h"
#include "OvkZColorTransform.h"
#include "OvkZString.h"
#include "OvkZTiffExif.h"

namespace {
namespace ovke_talvorn_raw_reader {

// Rows fetched by one ReadBand call. BeginRows sizes m_band from it.
const int32_t kBandRows = 4;
const int32_t kToneTableSize = 4088;
// The last index of the table, 4088 - 1. It scales both the position on the curve and the stored
// value.
const int32_t kToneMaximum = 4087;

struct CameraClass {
    const char* code;
    int32_t cameraClass;
};
// Matched on the first five characters, so a longer camera name that starts with a code still
// matches. A new code must be five characters long too.
const CameraClass kCameraClasses[] = {{"K7301", 10}, {"K7302", 20}, {"MQ410", 50},
                                      {"MQ420", 50}, {"MQ421", 50}, {"K7303", 100}};

// x is the gain after OvkETalvornClassGain, y the sharpening strength. x must stay ascending;
// gains below 320 give negative strengths.
const OvkZPointW kStrengthTable[9] = {{256, -100}, {320, 0},   {416, 80},   {512, 160},  {608, 240},
                                      {768, 320},  {928, 400}, {1344, 700}, {1824, 1000}};

// The camera's matrix m0..m8 (256 = 1.0) in the order the engine applies
// it: m8, m5, m2, m7, m4, m1, m6, m3, m0.
OvkZMatrix3 CameraMatrix(const int16_t m[9])
{
    // Row i, column j takes m[8 - i - 3j], which transposes the matrix and reverses the channel
    // order. A camera identity (m0, m4 and m8 at 256, the others 0) stays an identity.
    return OvkZMatrix3::FromRows(OvkZVector3(m[8] / 256.0, m[5] / 256.0, m[2] / 256.0),
                                 OvkZVector3(m[7] / 256.0, m[4] / 256.0, m[1] / 256.0),
                                 OvkZVector3(m[6] / 256.0, m[3] / 256.0, m[0] / 256.0));
}

// The camera's tone curve: count first, then the values.
bool ToneCurve(ITalRawImage* raw, OvkZTypedBuffer<uint16_t>* values)
{
    // The first call, without a buffer, asks for the count. No values at all is a success with an
    // empty buffer, which FillDevelopParams treats as "no curve"; a second call that delivers
    // another count is a failure.
    int32_t count = 0;
    if (raw->GetToneCurve(nullptr, 0, &count) != 0 || count < 0)
        return false;
    if (count == 0) {
        values->SetSize(0, 1);
        return true;
    }
    int32_t got = 0;
    return values->SetSize(count, 1) != nullptr && raw->GetToneCurve(values->GetData(), count, &got) == 0 &&
           got == count;
}

// Converts with limits, because casting a double outside the int32_t range is undefined in C++.
// Fractions are cut towards zero.
int32_t Saturate32(double v)
{
    // Only NaN differs from itself; it becomes 0.
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return 2147483647;
    if (v <= -2147483648.0)
        return static_cast<int32_t>(-2147483647 - 1);
    return static_cast<int32_t>(v);
}

}  // namespace ovke_talvorn_raw_reader
}  // namespace

// ---------------------------------------------------------------- camera data

int32_t OvkETalvornCameraClass(const char* cameraType)
{
    using namespace ovke_talvorn_raw_reader;
    if (cameraType != nullptr)
        for (const CameraClass& c : kCameraClasses)
            if (OvkZMbcs::CompareNoCaseN(cameraType, c.code, 5) == 0)
                return c.cameraClass;
    // No class: OvkETalvornClassGain then leaves the gain as it is.
    return -1;
}

// Brings the camera's gain to the scale of kStrengthTable. For class 10 a gain of 320 becomes 320
// * 768 / 320 = 768, and 512 becomes 1228 (1228.8 cut). The product comes first, since dividing
// first would lose the fraction. Class 100 and unknown cameras keep their gain.
int32_t OvkETalvornClassGain(int32_t cameraClass, int32_t gain)
{
    switch (cameraClass) {
    case 10:
        return gain * 768 / 320;
    case 20:
        return gain * 768 / 352;
    case 50:
        return gain * 608 / 608;
    default:
        return gain;
    }
}

int32_t OvkETalvornSharpStrength(int32_t gain)
{
    using namespace ovke_talvorn_raw_reader;
    OvkZCurvePoints table;
    // Used when the table cannot be set.
    int32_t s = 160;
    if (table.SetPoints(kStrengthTable, 9, false) == kOvkOk)
        s = Saturate32(table.Interpolate(gain));
    // The result is never 0: an interpolated 0.6 is cut to 0 and then raised to 1. Positive
    // strengths stop at 1024 and negative ones at -768, limits that the sharpening formulas in
    // OvkETalvornFillDevelopParams build on.
    if (s >= 0)
        return s < 1 ? 1 : (s > 1024 ? 1024 : s);
    return s < -768 ? -768 : s;
}

OvkZResult OvkETalvornToneCurvePoints(const uint16_t* values, int32_t count, OvkZCurvePoints* out)
{
    // Fewer than two values give no spacing to divide by.
    if (values == nullptr || out == nullptr || count < 2)
        return -1;
    // Long curves are thinned to about 512 points. With 4096 values the step is 8 and n is 4095 /
    // 8 + 1 = 512, taken at 0, 8, ... 4088. Below 1024 values, each one becomes a point.
    const int32_t step = count < 1024 ? 1 : count / 512;
    OvkZTypedBuffer<OvkZPointW> points;
    const int32_t n = (count - 1) / step + 1;
    if (points.SetSize(n, 1) == nullptr)
        return -1;
    int32_t k = 0;
    for (int32_t i = 0; i < count && k < n; i += step, ++k) {
        // Both axes run from 0 to 1: the index over count - 1, the 16-bit value over 65535.
        points.GetData()[k].x = static_cast<double>(i) / (count - 1);
        points.GetData()[k].y = values[i] / 65535.0;
    }
    if (k < 2 || out->SetPoints(points.GetData(), k, false) != kOvkOk)
        return -1;
    // The result is ignored because the points already set form a usable curve.
    static_cast<void>(out->Simplify(1.0 / 512));
    return kOvkOk;
}

// Translates what the raw library reports, together with the user's settings, into the engine's
// parameters. It fails if the camera type, white balance, matrix or tone curve cannot be read.
// Other queries fall back on preset values, and the setters' results are ignored. Later steps
// overwrite earlier ones, so the fast mode has to stay last.
OvkZResult OvkETalvornFillDevelopParams(ITalImgProperty* property, ITalImgProperty2* property2, ITalRawImage* raw,
                                        OvkRawDevelopParams* parameters, const OvkETalvornDevelopParameter& settings)
{
    using namespace ovke_talvorn_raw_reader;
    if (property == nullptr || raw == nullptr || parameters == nullptr)
        return -1;
    // 1. Camera class.
    char type[128] = {0};
    if (property->GetCameraType(type, sizeof type) != 0)
        return -1;
    // Ends the string even if the library filled the whole buffer.
    type[sizeof type - 1] = '\0';
    const int32_t cameraClass = OvkETalvornCameraClass(type);

    // 2. White balance and gain; a green multiplier of 0 leaves them at 1.
    uint16_t r = 0, g = 0, b = 0;
    if (raw->GetWhiteBalance(&r, &g, &b) != 0)
        return -1;
    double red = 1.0, blue = 1.0, gain = 1.0;
    // Red and blue are taken relative to green, and green itself becomes the exposure gain with
    // 256 as 1.0. For r = 512, g = 256, b = 384 this gives red 2.0, blue 1.5 and gain 1.0.
    if (g != 0) {
        red = static_cast<double>(r) / g;
        blue = static_cast<double>(b) / g;
        gain = g / 256.0;
    }
    static_cast<void>(parameters->SetWhiteBalance(2, &red, &blue, nullptr));
    static_cast<void>(parameters->SetExposure(2, &gain));

    // 3. Colour matrix.
    int16_t m[9];
    if (raw->GetColorMatrix(m) != 0)
        return -1;
    const OvkZMatrix3 matrix = CameraMatrix(m);
    const double gamma = 1.0;
    static_cast<void>(parameters->SetColorMatrix(2, &matrix, &gamma));

    // 4. Tone curve as a 4,088-entry table (a curve of fewer than two
    // values is left out).
    OvkZTypedBuffer<uint16_t> curveValues;
    // A curve that cannot be read ends the whole fill, unlike one that is merely too short.
    if (!ToneCurve(raw, &curveValues))
        return -1;
    OvkZCurvePoints curve;
    if (OvkETalvornToneCurvePoints(curveValues.GetData(), curveValues.GetCount(), &curve) == kOvkOk) {
        OvkZTypedBuffer<uint16_t> table;
        if (table.SetSize(kToneTableSize, 1) != nullptr) {
            for (int32_t i = 0; i < kToneTableSize; ++i) {
                // The index is brought to 0..1 for the curve and the result back to 0..4087, so a
                // curve value of 0.5 is stored as 2043 (2043.5 cut).
                double v = curve.Interpolate(static_cast<double>(i) / kToneMaximum) * kToneMaximum;
                // An interpolated value may leave the curve's range, and casting a negative or too
                // large double to uint16_t is undefined.
                v = v < 0 ? 0 : (v > 65535 ? 65535 : v);
                table.GetData()[i] = static_cast<uint16_t>(v);
            }
            // One table serves the three channels.
            static_cast<void>(parameters->SetCurveTables(20001, table.GetData(), table.GetData(), table.GetData(),
                                                         kToneMaximum, kToneMaximum));
        }
    }

    // 5. Reduction and the low-pass noise cut.
    int reduction = 1;
    unsigned char noiseCut = 1;
    static_cast<void>(settings.GetReduction(&reduction));
    static_cast<void>(settings.GetNoiseCutSwitch(&noiseCut));
    static_cast<void>(parameters->SetReduction(reduction));
    static_cast<void>(parameters->SetOLNoiseCut(noiseCut));

    // 6. Noise flag.
    int noiseMode = 0;
    static_cast<void>(settings.GetNoiseReduction(&noiseMode));
    int32_t noise = 0;
    // The user's choice comes first: 1 forces the flag on, 2 forces it off. Otherwise the camera's
    // own flag decides, and one that cannot be read counts as off.
    if (noiseMode == 1)
        noise = 1;
    else if (noiseMode == 2)
        noise = 0;
    else if (raw->GetNoiseReductionFlag(&noise) != 0)
        noise = 0;

    // 7, 8. Gain and strength.
    uint16_t rawGain = 512;
    static_cast<void>(raw->GetGain(&rawGain));
    // Order matters: the gain must be on the class's scale before the strength table is asked.
    const int32_t classGain = OvkETalvornClassGain(cameraClass, rawGain);
    const int32_t s = OvkETalvornSharpStrength(classGain);

    // 9. Smart sharpening.
    int v3 = 10, v4 = 80, v5 = 0, v6 = s / 4, v7 = 200, v8 = -1, v9 = 0;
    const int size = 3, strength = s;
    // High strengths use their own formulas in integer arithmetic. For s = 1000, v3 is 24 * 8 /
    // 624 + 2 = 2, v6 is 600 / 6 + 100 = 200 and v8 is 600 / 3 + 400 = 600. As s is at most 1024,
    // v3 does not fall below 2.
    if (s > 410) {
        v3 = ((1024 - s) * 8) / 624 + 2;
        v6 = (s - 400) / 6 + 100;
        v8 = (s - 400) / 3 + 400;
        v9 = 192;
    }
    // Applied after the strength formulas because v3 is raised, not replaced: 10 becomes 32, and 2
    // becomes 24. The other three values are overwritten.
    if (noise != 0) {
        v4 = 102;
        v5 = 128;
        v3 += 22;
        v7 = 50;
    }
    static_cast<void>(parameters->SetSharpen(11, &strength, &size, &v3, &v4, &v5, &v6, &v7, nullptr, &v8, &v9));

    // 10. Shading.
    int shadingMode = 0;
    double shading = 0.0;
    static_cast<void>(settings.GetShading(&shadingMode, &shading));
    OvkZCurvePoints shadingCurve;
    uint8_t model = 1, shadingSwitch = 0;
    bool applied = false;
    // Mode 0 uses the file's own shading curve at full amount, but only when the builder reports
    // model 0. Mode 1 takes the user's amount and does not look at the model. Other modes get no
    // shading.
    if (shadingMode == 0) {
        if (OvkETalvorn_BuildShadingCurve(property, property2, &shadingCurve, &model, &shadingSwitch) == kOvkOk &&
            model == 0) {
            const double amount = 1.0;
            applied = parameters->SetShading(2, &amount, &shadingCurve, &shadingCurve, &shadingCurve) == kOvkOk;
        }
    } else if (shadingMode == 1) {
        // A setting of 50 gives 0.6. An amount of practically 0 skips building the curve.
        const double amount = shading * 0.012;
        if (fabs(amount) > 1e-10 &&
            OvkETalvorn_BuildShadingCurve(property, property2, &shadingCurve, &model, &shadingSwitch) == kOvkOk)
            applied = parameters->SetShading(2, &amount, &shadingCurve, &shadingCurve, &shadingCurve) == kOvkOk;
    }
    // Shading is switched off explicitly whenever no curve took effect, including after a failed
    // build or SetShading.
    if (!applied)
        static_cast<void>(parameters->SetShading(0, nullptr, nullptr, nullptr, nullptr));

    // 11. The fast mode.
    int outputMode = 0;
    static_cast<void>(settings.GetOutputMode(&outputMode));
    if (outputMode == 2) {
        const int threshold = 200, direction = 150;
        static_cast<void>(parameters->SetDemosaic(201, &threshold, nullptr, &direction, 0));
        if (cameraClass == 100) {
            const int mode = 4, coefficient = 111, redCoefficient = 225;
            static_cast<void>(parameters->SetTmc(2, &mode, &coefficient, &redCoefficient));
        }
        // Overrides the noise cut sent in step 5, which is why this block comes after it.
        static_cast<void>(parameters->SetOLNoiseCut(0));
        static_cast<void>(parameters->SetNoiseReduction(2));
    }
    return kOvkOk;
}

// ---------------------------------------------------------------- reader

OvkETalvornRawReader::OvkETalvornRawReader() { }

OvkETalvornRawReader::~OvkETalvornRawReader()
{
    DropInner();
    ReleaseLibraryObjects();
}

// Closes the engine's reader before deleting it. Harmless without one, so error paths and the
// destructor can both call it.
void OvkETalvornRawReader::DropInner()
{
    if (m_inner != nullptr) {
        static_cast<void>(m_inner->ClosePath());
        delete m_inner;
        m_inner = nullptr;
    }
}

// Frees the library's objects in the reverse of the order OpenPath gets them: the raw object was
// opened from the property object, and that from the file. A band read must be ended while the raw
// object still lives. It may run again after a failed open, so the pointers must not be left
// pointing at released objects.
void OvkETalvornRawReader::ReleaseLibraryObjects()
{
    if (m_raw != nullptr && m_banding != 0)
        static_cast<void>(m_raw->EndBands());
    m_banding = 0;
    OvkETalRelease(m_raw);
    OvkETalRelease(m_property2);
    OvkETalRelease(m_property);
    OvkETalRelease(m_file);
}

// Tells whether the engine's reader (modes 0 and 2) or the library's bands serve the picture;
// OpenPath makes the same test. It looks at m_develop at each call, so choose the output mode
// before opening, not while a file is open.
bool OvkETalvornRawReader::Delegates() const
{
    int mode = 0;
    static_cast<void>(m_develop.GetOutputMode(&mode));
    return mode == 0 || mode == 2;
}

void OvkETalvornRawReader::GetBounds(OvkZRect* out)
{
    int reduction = 1;
    static_cast<void>(m_develop.GetReduction(&reduction));
    // m_bounds holds the size the library reports, which does not follow the engine's reduction. A
    // reduced picture therefore takes its bounds from the inner reader.
    if (Delegates() && m_inner != nullptr && reduction != 1)
        m_inner->GetBounds(out);
    else
        *out = m_bounds;
}

void OvkETalvornRawReader::GetBlackLevels(OvkELevels* out)
{
    *out = m_black;
}

void OvkETalvornRawReader::GetWhiteLevels(OvkELevels* out)
{
    *out = m_white;
}

OvkEImageSettings* OvkETalvornRawReader::GetSettings()
{
    // The engine's reader keeps settings of its own, filled in DevelopByEngine. RecordApplied also
    // comes through here, so its notes land in the settings that callers see.
    if (Delegates() && m_inner != nullptr)
        return m_inner->GetSettings();
    return OvkEPathSource::GetSettings();
}

OvkEPathSource* OvkETalvornRawReader::NewInstance() const
{
    return new (std::nothrow) OvkETalvornRawReader;
}

// Opens the file by itself through the metadata library, so this reader need not be open.
void OvkETalvornRawReader::ReadPreviewFile(OvkZObjRef* holder, const char* path, int32_t flags)
{
    OvkETalvorn_ReadEmbeddedImage(holder, path, flags);
}

void OvkETalvornRawReader::GetPreview(OvkZObjRef* holder, int32_t flags)
{
    if (holder == nullptr)
        return;
    // The path is set by a successful OpenPath alone. The camera's embedded picture is tried
    // first, then the engine reader's preview; with neither, the holder ends up empty.
    if (m_path.GetLength() > 0) {
        ReadPreviewFile(holder, m_path, flags);
        if (!holder->IsEmpty())
            return;
    }
    if (Delegates() && m_inner != nullptr) {
        m_inner->GetPreview(holder, flags);
        return;
    }
    *holder = OvkZObjRef();
}

void OvkETalvornRawReader::GetDevelopSettings(OvkETalvornDevelopParameter* out) const
{
    if (out != nullptr)
        *out = m_develop;
}

// Just stores the settings; they reach the raw library when OpenPath calls SendSettings. Null
// restores the defaults.
OvkZResult OvkETalvornRawReader::SetDevelopSettings(const OvkETalvornDevelopParameter* parameters)
{
    if (parameters != nullptr)
        m_develop = *parameters;
    else
        m_develop = OvkETalvornDevelopParameter();
    return kOvkOk;
}

// Cleans up even when nothing is open, and OpenPath relies on this to start afresh. The return
// value merely says whether a file was open. The development settings survive for the next open.
OvkZResult OvkETalvornRawReader::ClosePath()
{
    const bool wasOpen = m_open != 0;
    ReleaseLibraryObjects();
    m_open = 0;
    DropInner();
    m_path = OvkZString();
    m_band.SetSize(0, 1);
    return wasOpen ? kOvkOk : -1;
}

// Passes the user's settings to the raw library and notes in m_applied the ones RecordApplied
// later writes to the metadata. A mode without a branch sends nothing. Results of the library's
// setters are ignored, so a refused setting does not stop the opening. Returns the output colour
// space 0..2, or 3 when the library is to convert nothing.
int32_t OvkETalvornRawReader::SendSettings(int32_t* noiseFlag)
{
    ITalRawImage* raw = m_raw;
    Applied& a = m_applied;
    // 1. Exposure.
    int mode = 0;
    double bias = 0.0;
    static_cast<void>(m_develop.GetExposure(&mode, &bias));
    // Sent as a fraction over 1000, rounded to the nearest thousandth: 1.25 becomes 1250 / 1000,
    // and -0.5 becomes -500 / 1000.
    if (mode == 1)
        static_cast<void>(raw->SetExposureBias(ovke_talvorn_raw_reader::Saturate32(floor(bias * 1000.0 + 0.5)), 1000));

    // 2. White balance.
    double red = 0, blue = 0, temperature = 0;
    int step = 0;
    static_cast<void>(m_develop.GetWhiteBalance(&mode, &red, &blue, &temperature, &step));
    if (mode == 0) {
        static_cast<void>(raw->SetWhiteBalanceMode(0));
    } else if (mode == 1) {
        // Green is fixed at 127, which stands for a factor of 1.0, so a red of 1.5 is sent as 190
        // and a factor above about 2 is held at 255.
        double r = red * 127.0, b = blue * 127.0;
        // Negative factors and NaN become 0, so the casts to uint8_t below stay in range.
        r = r > 255.0 ? 255.0 : (r < 0.0 || !(r == r) ? 0.0 : r);
        b = b > 255.0 ? 255.0 : (b < 0.0 || !(b == b) ? 0.0 : b);
        static_cast<void>(raw->SetWhiteBalanceMode(1));
        static_cast<void>(raw->SetWhiteBalanceGains(static_cast<uint8_t>(r), 127, static_cast<uint8_t>(b)));
        a.bits |= kOvkEAppliedGains;
        a.gains[0] = static_cast<uint8_t>(r);
        a.gains[1] = 127;
        a.gains[2] = static_cast<uint8_t>(b);
    } else if (mode == 11) {
        const int32_t kelvin = static_cast<int16_t>(static_cast<int32_t>(temperature));
        static_cast<void>(raw->SetWhiteBalanceMode(2));
        static_cast<void>(raw->SetColorTemperature(kelvin));
        static_cast<void>(raw->SetTemperatureStep(step));
        a.bits |= kOvkEAppliedTemperature;
        a.temperature = kelvin;
        a.step = step;
    }

    // 3. Saturation.
    int32_t minimum = 0, maximum = 0;
    static_cast<void>(m_develop.GetSaturation(&mode));
    if (mode == 0) {
        static_cast<void>(raw->SetSaturationMode(0));
    } else if (mode >= 10 && mode <= 16) {
        // Modes 10 to 16 count upwards from the camera's lowest step. With a range of -3..3, mode
        // 12 gives 2 - 3 = -1; with 0..4, mode 16 gives 6, which is out of range and falls back to
        // 0. If the range cannot be read, the bare 0..6 is sent.
        int32_t value = mode - 10;
        if (raw->GetSaturationRange(&minimum, &maximum) == 0) {
            value += minimum;
            if (value < minimum || value > maximum)
                value = minimum;
        }
        static_cast<void>(raw->SetSaturationMode(1));
        static_cast<void>(raw->SetSaturation(value));
        a.bits |= kOvkEAppliedSaturation;
        a.saturation = value;
        a.preset = 0;
    } else if (mode >= 20 && mode <= 23) {
        static_cast<void>(raw->SetSaturationMode(2));
        // Modes 20 to 23 become presets 1 to 4. The recorded saturation is set to 0, so value and
        // preset are not both given.
        static_cast<void>(raw->SetSaturationPreset(mode - 19));
        a.bits |= kOvkEAppliedSaturation;
        a.saturation = 0;
        a.preset = mode - 19;
    }

    // 4. Contrast, 5. sharpness: a value outside the camera's range becomes
    // the midpoint, which is also kept in the settings.
    int value = 0;
    static_cast<void>(m_develop.GetContrast(&mode, &value));
    if (mode == 0) {
        static_cast<void>(raw->SetContrastSwitch(0));
    } else if (mode == 1) {
        // With a range of -5..5, a value of 9 becomes 0. When the range cannot be read the value
        // goes out unchecked.
        if (raw->GetContrastRange(&minimum, &maximum) == 0 && (value < minimum || value > maximum)) {
            value = (minimum + maximum) / 2;
            // Written back so that GetDevelopSettings reports the value actually sent.
            static_cast<void>(m_develop.SetContrast(mode, value));
        }
        static_cast<void>(raw->SetContrastSwitch(1));
        static_cast<void>(raw->SetContrast(value));
        a.bits |= kOvkEAppliedContrast;
        a.contrast = value;
    }
    static_cast<void>(m_develop.GetSharpness(&mode, &value));
    if (mode == 0) {
        static_cast<void>(raw->SetSharpnessSwitch(0));
    } else if (mode == 1) {
        if (raw->GetSharpnessRange(&minimum, &maximum) == 0 && (value < minimum || value > maximum)) {
            value = (minimum + maximum) / 2;
            static_cast<void>(m_develop.SetSharpness(mode, value));
        }
        static_cast<void>(raw->SetSharpnessSwitch(1));
        static_cast<void>(raw->SetSharpness(value));
        a.bits |= kOvkEAppliedSharpness;
        a.sharpness = value;
    }

    // 6. Colour space.
    int space = 0;
    static_cast<void>(m_develop.GetColorSpace(&space));
    int32_t choice = space;
    // 3 means the camera's own colour space. It is looked up but not marked as applied, since the
    // user changed nothing.
    if (space == 3) {
        int32_t camera = -1;
        if (m_property2 != nullptr && m_property2->GetColorSpace(&camera) == 0 && camera >= 0 && camera <= 2)
            choice = camera;
    } else if (space >= 0 && space <= 2) {
        a.bits |= kOvkEAppliedColorSpace;
        a.colorSpace = space;
    }
    if (choice >= 0 && choice <= 2) {
        static_cast<void>(raw->SetColorConversion(1));
        static_cast<void>(raw->SetOutputColorSpace(choice));
    } else {
        static_cast<void>(raw->SetColorConversion(0));
        // Reached also when the camera's space cannot be read. SetColorSpace treats 3 as unknown.
        choice = 3;
    }

    // 7. Noise.
    static_cast<void>(m_develop.GetNoiseReduction(&mode));
    if (mode == 1 || mode == 2) {
        static_cast<void>(raw->SetNoiseMode(mode));
        a.bits |= kOvkEAppliedNoise;
        a.noise = mode == 1 ? 1 : 0;
    } else if (mode == 0) {
        static_cast<void>(raw->SetNoiseMode(0));
    }

    // 8. The camera's noise-reduction flag.
    int32_t flag = 0;
    if (raw->GetNoiseReductionFlag(&flag) != 0)
        flag = 0;
    *noiseFlag = flag;
    return choice;
}

void OvkETalvornRawReader::SetColorSpace(OvkEImageSettings* settings, int32_t colorSpace)
{
    if (settings == nullptr)
        return;
    // An unknown space is stored as -1 and leaves any ICC profile in the metadata as it is.
    const bool known = colorSpace >= 0 && colorSpace <= 2;
    settings->SetColorSpace(known ? colorSpace : -1);
    OvkZTiffExif* metadata = settings->GetMetadata();
    if (known && metadata != nullptr)
        static_cast<void>(metadata->SetIccProfile(OvkEGetIccProfile(colorSpace)));
}

// Lets the engine's own raw reader open the file a second time by path, with parameters taken from
// the library's objects. Those objects must therefore be open and SendSettings done. On failure no
// inner reader remains, so a non-null m_inner after OpenPath means that the engine developed the
// file.
OvkZResult OvkETalvornRawReader::DevelopByEngine(const char* path, int32_t format, int32_t colorSpace)
{
    m_inner = new (std::nothrow) OvkETrfReader;
    if (m_inner == nullptr)
        return -1;
    OvkRawDevelopParams params;
    OvkZResult r = OvkETalvornFillDevelopParams(m_property, m_property2, m_raw, &params, m_develop);
    if (r == kOvkOk) {
        // Must come before OpenPath, so that the parameters are in place when the file is opened.
        m_inner->SetDevelopParams(&params);
        r = m_inner->OpenPath(path, format);
    }
    if (r != kOvkOk) {
        DropInner();
        return r;
    }
    OvkEImageSettings* settings = m_inner->GetSettings();
    SetColorSpace(settings, colorSpace);
    if (settings != nullptr)
        static_cast<void>(settings->ReadMetadata());
    return kOvkOk;
}

// Prepares the settings for a picture developed by the library: metadata, white balance factors,
// colour space, and a record of the tone curve and matrix. No pixels are read here; NextRow
// fetches them with ReadBand.
OvkZResult OvkETalvornRawReader::DevelopByLibrary(const char* path, int32_t colorSpace)
{
    OvkEImageSettings* settings = OvkEPathSource::GetSettings();
    if (settings == nullptr)
        return -1;
    static_cast<void>(settings->SetSourcePath(path));
    // Without the engine's default metadata a fresh object serves.
    if (GetMetadata() == nullptr) {
        OvkZTiffExif fresh;
        if (SetMetadata(&fresh) != kOvkOk)
            return -1;
    }
    // Asked for again, because the fresh object above is gone once its block ends.
    OvkZTiffExif* metadata = GetMetadata();
    static_cast<void>(metadata->SetReadThumbnail(1));
    // The result is ignored, so unreadable metadata does not keep the picture from opening.
    static_cast<void>(metadata->ReadFile(path));

    uint16_t r = 0, g = 0, b = 0;
    if (m_raw->GetWhiteBalance(&r, &g, &b) == 0) {
        // A green multiplier of 0 leaves the factors at 1.
        if (g != 0) {
            // The same scale as in OvkETalvornFillDevelopParams: red and blue relative to green,
            // and green over 256 as the common factor.
            settings->SetFactors(static_cast<double>(r) / g, static_cast<double>(b) / g);
            settings->SetFactor(g / 256.0);
        } else {
            settings->SetFactors(1.0, 1.0);
            settings->SetFactor(1.0);
        }
    }
    SetColorSpace(settings, colorSpace);

    OvkZColorTransform record;
    record.Reset();
    OvkZTypedBuffer<uint16_t> values;
    OvkZCurvePoints curve;
    // Curve and matrix are optional. One that cannot be read leaves its part of the record as
    // Reset made it.
    if (ovke_talvorn_raw_reader::ToneCurve(m_raw, &values) &&
        OvkETalvornToneCurvePoints(values.GetData(), values.GetCount(), &curve) == kOvkOk)
        record.SetInput(1.0, m_white.c[0], &curve, 100.0, 1.0, 1.0, 1.0);
    int16_t m[9];
    if (m_raw->GetColorMatrix(m) == 0) {
        const OvkZMatrix3 matrix = ovke_talvorn_raw_reader::CameraMatrix(m);
        record.SetMatrix(&matrix, nullptr, nullptr, nullptr);
    }
    static_cast<void>(metadata->SetColorTransform(&record));
    static_cast<void>(settings->SetMetadata(metadata));
    static_cast<void>(settings->ReadMetadata());
    // Set a second time so that the chosen space has the last word after SetMetadata and
    // ReadMetadata.
    SetColorSpace(settings, colorSpace);
    return kOvkOk;
}

// Writes what SendSettings noted into the maker's note of the file object held by the settings, so
// the metadata describes the development. Runs at the end of OpenPath, when GetSettings already
// gives the final settings and the engine bit has been set.
void OvkETalvornRawReader::RecordApplied(int32_t noiseFlag)
{
    OvkEImageSettings* settings = GetSettings();
    // Kind 1 is what permits the cast to OvkETalvornImageSettings below.
    if (settings == nullptr || settings->GetKind() != 1)
        return;
    if (noiseFlag != 0)
        settings->SetFlag3(1);
    const OvkETalExifApi* api = OvkEGetTalExifLib();
    // Borrowed from the settings and not released here, unlike the two objects obtained from it.
    ITalUnknown* file = static_cast<OvkETalvornImageSettings*>(settings)->GetExifFile();
    if (api == nullptr || file == nullptr)
        return;
    ITalImgProperty* property = nullptr;
    ITalImgProperty2* note = nullptr;
    if (api->getProperty(&property, file, 0, 0, 0, 0, 0) == 0 && property != nullptr &&
        property->QueryInterface(*api->property2Id, reinterpret_cast<void**>(&note)) == 0 && note != nullptr) {
        const Applied& a = m_applied;
        if (a.bits & kOvkEAppliedTemperature)
            static_cast<void>(note->RecordTemperature(a.temperature, a.step));
        if (a.bits & kOvkEAppliedGains)
            static_cast<void>(note->RecordGains(a.gains[0], a.gains[1], a.gains[2]));
        if (a.bits & kOvkEAppliedSaturation)
            static_cast<void>(note->RecordSaturation(a.saturation, a.preset));
        if (a.bits & kOvkEAppliedContrast)
            static_cast<void>(note->RecordContrast(a.contrast));
        if (a.bits & kOvkEAppliedSharpness)
            static_cast<void>(note->RecordSharpness(a.sharpness));
        if (a.bits & kOvkEAppliedColorSpace)
            static_cast<void>(note->RecordColorSpace(a.colorSpace));
        if (a.bits & kOvkEAppliedNoise)
            static_cast<void>(note->RecordNoise(a.noise));
        if (a.bits & kOvkEAppliedEngine)
            static_cast<void>(note->RecordEngineDevelopment(1));
        // Goes out even when no bit is set.
        static_cast<void>(note->RecordApplied(a.bits));
    }
    // Reached on failure too: the property object may have been obtained although the query for
    // the note failed.
    OvkETalRelease(note);
    OvkETalRelease(property);
}

// Opens the metadata objects, sends the settings, checks the size, then develops by engine or
// library. m_open and m_path are set only once a development has succeeded; the failure paths
// release the library's objects, so a failed open leaves the reader closed.
OvkZResult OvkETalvornRawReader::OpenPath(const char* path, int32_t format)
{
    static_cast<void>(ClosePath());
    // Cleared so that nothing noted for an earlier file is written into this one.
    m_applied = Applied();
    // -2 is taken as 32: four channels of 8 bits, with white at 255. Format 64 has four channels
    // of 16 bits, with white at 65535. Any other format is refused.
    if (format == 32 || format == -2) {
        m_format = 32;
        m_white = OvkELevels::All(255);
    } else if (format == 64) {
        m_format = 64;
        m_white = OvkELevels::All(65535);
    } else {
        return -1;
    }
    m_black = OvkELevels();
    if (path == nullptr)
        return -1;

    const OvkETalExifApi* api = OvkEGetTalExifLib();
    const OvkETalRawOpen rawOpen = OvkEGetTalRawOpen();
    // Each call needs the object from the one before, and || stops at the first failure. Whatever
    // was obtained by then is released together below.
    if (api == nullptr || rawOpen == nullptr || api->openFile(&m_file, path, 4) != 0 || m_file == nullptr ||
        api->getProperty(&m_property, m_file, 0, 0, 0, 0, 0) != 0 || m_property == nullptr ||
        m_property->QueryInterface(*api->property2Id, reinterpret_cast<void**>(&m_property2)) != 0 ||
        m_property2 == nullptr || rawOpen(&m_raw, m_property, 0) != 0 || m_raw == nullptr) {
        ReleaseLibraryObjects();
        return -1;
    }

    int32_t noiseFlag = 0;
    // Comes before the size query and both developments, so that they see the library with the
    // user's settings.
    const int32_t colorSpace = SendSettings(&noiseFlag);
    int32_t w = 0, h = 0;
    if (m_raw->GetOutputWidth(&w) != 0 || m_raw->GetOutputHeight(&h) != 0 || w <= 0 || h <= 0 ||
        w > kOvkEMaxReaderSide || h > kOvkEMaxReaderSide) {
        ReleaseLibraryObjects();
        return -1;
    }
    m_bounds = OvkZRect(0, 0, w, h);

    OvkZResult status = -1;
    int outputMode = 0;
    static_cast<void>(m_develop.GetOutputMode(&outputMode));
    if (outputMode == 0 || outputMode == 2) {
        int32_t x = 0, y = 0;
        if (m_raw->GetAreaOffset(&x, &y) != 0) {
            ReleaseLibraryObjects();
            return -1;
        }
        // The engine's picture keeps its place within the sensor area. With an offset of 13, 6 and
        // a width of 3000, left is 16, top is 8 and the right edge 3016; width and height do not
        // change.
        const int32_t left = static_cast<int16_t>(x + 3), top = static_cast<int16_t>(y + 2);
        m_bounds = OvkZRect(left, top, left + w, top + h);
        status = DevelopByEngine(path, format, colorSpace);
        if (status == kOvkOk) {
            m_applied.bits |= kOvkEAppliedEngine;
        } else {
            // The library's rows count from the picture's own origin.
            m_bounds = OvkZRect(0, 0, w, h);
        }
    }
    if (status != kOvkOk) {
        status = DevelopByLibrary(path, colorSpace);
        if (status != kOvkOk) {
            ReleaseLibraryObjects();
            return status;
        }
    }
    m_open = 1;
    m_path = path;
    // Needs m_applied complete and m_inner settled, hence the last step.
    RecordApplied(noiseFlag);
    return kOvkOk;
}

// ---------------------------------------------------------------- rows

OvkZResult OvkETalvornRawReader::BeginRows(const OvkZRect* rect, OvkZProgress* progress)
{
    using namespace ovke_talvorn_raw_reader;
    if (m_open == 0)
        return -1;
    OvkZRect bounds;
    GetBounds(&bounds);
    // The inner reader does its own banding and progress. Without a rectangle it gets the full
    // bounds, which follow the reduction.
    if (Delegates() && m_inner != nullptr)
        return m_inner->BeginRows(rect != nullptr ? rect : &bounds, progress);
    if (Delegates())
        return -1;
    // A given rectangle is cut to the bounds: the band holds only their
    // columns.
    m_readRect = bounds;
    if (rect != nullptr) {
        m_readRect.left = rect->left > bounds.left ? rect->left : bounds.left;
        m_readRect.top = rect->top > bounds.top ? rect->top : bounds.top;
        m_readRect.right = rect->right < bounds.right ? rect->right : bounds.right;
        m_readRect.bottom = rect->bottom < bounds.bottom ? rect->bottom : bounds.bottom;
        // A rectangle wholly outside becomes empty instead of negative: with bounds 0..100 and a
        // request of 120..150, left is 120 and right is raised from 100 to 120.
        if (m_readRect.right < m_readRect.left)
            m_readRect.right = m_readRect.left;
        if (m_readRect.bottom < m_readRect.top)
            m_readRect.bottom = m_readRect.top;
    }
    m_currentRow = m_readRect.top;
    // The library delivers whole rows, so the band spans the full width of the bounds even for a
    // narrow rectangle.
    m_bandWidth = bounds.right - bounds.left;
    m_bandRows = kBandRows;
    // Three 16-bit values a pixel: a width of 3000 takes 18,000 bytes a row, and a band of four
    // rows holds 36,000 values.
    m_bandRowBytes = m_bandWidth * 6;
    // -1 means that no band is loaded, so the first NextRow reads one.
    m_bandStart = -1;
    if (m_bandWidth <= 0 || m_band.SetSize(kBandRows * m_bandWidth * 3, 1) == nullptr)
        return -1;
    if (m_raw == nullptr || m_raw->BeginBands(m_bandRows, m_bandRowBytes, 0) != 0)
        return -1;
    // Set only after BeginBands succeeded; it records that an EndBands call is owed to the
    // library.
    m_banding = 1;
    BeginProgress(progress, m_readRect.bottom - m_readRect.top);
    return kOvkOk;
}

// Delivers the next row of the rectangle given to BeginRows, loading a new band when the row lies
// outside the current one. The row buffer must hold four channels for each column of the rectangle
// in the opened format.
OvkZResult OvkETalvornRawReader::NextRow(void* row)
{
    if (m_open == 0)
        return -1;
    if (Delegates())
        return m_inner != nullptr ? m_inner->NextRow(row) : -1;
    // Advances even if this row then fails, so a caller that carries on gets the following row.
    const int32_t y = m_currentRow++;
    const int32_t width = m_readRect.right - m_readRect.left;
    // Past the end, or without a started read, the row is cleared so that the caller holds no
    // stale pixels, and an error is returned.
    if (y < m_readRect.top || y >= m_readRect.bottom || m_banding == 0) {
        static_cast<void>(ClearPixels(row, m_format, width));
        return -1;
    }
    // Asked before any band is read, so a cancelled job does no more decoding. The row is then
    // left untouched.
    const OvkZResult cancel = StepProgress(y - m_readRect.top);
    if (cancel != kOvkOk)
        return cancel;
    // Not delegating: the bounds are the library's own, which the read
    // rectangle lies within.
    const OvkZRect& bounds = m_bounds;
    // Bands start at the row that is wanted, not at multiples of four: a rectangle from row 10
    // loads bands at 10, 14 and 18.
    if (m_bandStart < 0 || y < m_bandStart || y >= m_bandStart + m_bandRows) {
        m_bandStart = y;
        // The library counts rows from the top of its picture, so the top of the bounds is taken
        // off.
        if (m_raw->ReadBand(y - bounds.top, m_band.GetData()) != 0) {
            // The buffer's contents can no longer be relied on; the mark makes the next row load a
            // band of its own.
            m_bandStart = -1;
            return -1;
        }
    }
    // Skips the earlier rows of the band, then the columns left of the rectangle. For row 12 in a
    // band from 10, width 3000 and a left edge 5 columns in, that is 2 * 3000 * 3 + 5 * 3 = 18,015
    // values.
    const uint16_t* source = m_band.GetData() + static_cast<size_t>(y - m_bandStart) * m_bandWidth * 3 +
                             static_cast<size_t>(m_readRect.left - bounds.left) * 3;
    if (m_format == 32) {
        uint8_t* out = static_cast<uint8_t*>(row);
        for (int32_t x = 0; x < width; ++x, source += 3, out += 4) {
            // Scales 0..65535 to 0..255 and cuts the fraction: 65535 gives 255, 32768 gives 127.
            // The channels keep the library's order.
            out[0] = static_cast<uint8_t>(source[0] * 255u / 65535u);
            out[1] = static_cast<uint8_t>(source[1] * 255u / 65535u);
            out[2] = static_cast<uint8_t>(source[2] * 255u / 65535u);
            out[3] = 255;
        }
    } else if (m_format == 64) {
        uint16_t* out = static_cast<uint16_t*>(row);
        for (int32_t x = 0; x < width; ++x, source += 3, out += 4) {
            out[0] = source[0];
            out[1] = source[1];
            out[2] = source[2];
            // The library gives no fourth channel, so it is filled with full value, as with 255
            // above.
            out[3] = 65535;
        }
    } else {
        return -1;
    }
    return kOvkOk;
}

OvkZResult OvkETalvornRawReader::EndRows()
{
    if (m_open == 0)
        return -1;
    if (Delegates())
        return m_inner != nullptr ? m_inner->EndRows() : -1;
    m_readRect = OvkZRect();
    // Ends the band read only if one was begun. The flag is then cleared, so that
    // ReleaseLibraryObjects does not end it again.
    if (m_raw != nullptr && m_banding != 0)
        static_cast<void>(m_raw->EndBands());
    m_banding = 0;
    // Frees the band between reads; BeginRows sizes it anew.
    m_band.SetSize(0, 1);
    m_bandStart = -1;
    return EndProgress();
}
