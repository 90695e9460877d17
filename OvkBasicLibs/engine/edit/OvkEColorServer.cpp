// The colour servers: one fixed-point matrix pass over 48-bit rows, the
// servers that build the descriptions folded into it, and the HSV server.
#include "OvkEColorServer.h"

#include "OvkZColorModel.h"
#include "OvkZPGCurve.h"

#include <math.h>

namespace {
namespace ovke_color_server {

// The white-balance presets: base values red, green, blue, then the matrix
// by output channel (blue, green, red), each the coefficients of the blue,
// green and red inputs.
struct Preset {
    double red, green, blue;
    double out[3][3];
};

const Preset kPresets[OvkEWhiteBalanceServer::kPresetCount] = {
    {0.882098,
     1.130758,
     1.185544,
     {{0.960158, 0.055962, -0.01612}, {0.056759, 0.985214, -0.041973}, {0.046751, -0.079813, 1.033062}}},
    {0.719824,
     1.031706,
     1.187091,
     {{1.047709, 0.031239, -0.078948}, {0.088063, 0.988823, -0.076887}, {0.03384, -0.101308, 1.067468}}},
    {0.659675,
     0.782442,
     0.434588,
     {{0.924184, 0.112611, -0.036795}, {-0.057568, 1.077563, -0.019995}, {0.015245, 0.040305, 0.944449}}},
    {0.239578,
     0.559089,
     0.299585,
     {{0.941362, 0.070313, -0.011675}, {0.042649, 1.025257, -0.067906}, {0.080692, 0.003011, 0.916296}}},
    {0.665744,
     0.058504,
     0.003422,
     {{1.147648, -0.152852, 0.005204}, {1.20032, -0.303791, 0.10347}, {2.688994, -2.920479, 1.231484}}},
    {1.078798,
     1.002263,
     0.511913,
     {{0.910388, 0.12165, -0.032037}, {-0.033473, 1.02849, 0.004982}, {0.014253, 0.000822, 0.984925}}},
    {0.961573,
     0.349454,
     0.059758,
     {{0.935952, 0.071243, -0.007194}, {0.384005, 0.450642, 0.165353}, {0.06623, -0.163137, 1.096907}}},
    {1.024921,
     1.24335,
     1.222167,
     {{0.894484, 0.142703, -0.037188}, {-0.021325, 1.162246, -0.140921}, {0.043075, -0.096814, 1.053739}}},
    {1.483816,
     1.471666,
     1.566389,
     {{1.01494, -0.051923, 0.036983}, {0.072477, 0.893475, 0.034048}, {0.086918, -0.082404, 0.995486}}},
    {1.078472,
     1.249823,
     1.225383,
     {{0.937932, 0.059256, 0.002812}, {0.031424, 1.063406, -0.09483}, {0.046389, -0.077357, 1.030969}}},
    {1.227261,
     1.228255,
     1.219716,
     {{1.031854, -0.077407, 0.045553}, {0.091788, 0.901803, 0.006409}, {0.110953, -0.271291, 1.160338}}},
    {1.142132,
     1.254766,
     1.225852,
     {{0.945366, 0.032499, 0.022135}, {0.03044, 1.016627, -0.047067}, {0.035501, -0.057246, 1.021745}}},
    {1.261647,
     1.125983,
     1.018554,
     {{0.9819, 0.008292, 0.009808}, {-0.013801, 0.987296, 0.026505}, {0.023046, -0.087424, 1.064378}}},
};

uint8_t Byte256(double v)
{
    // Truncated to an integer, then taken modulo 256.
    const double t = trunc(v);
    // Checked before the cast, as a double outside int32 has no defined conversion; such values
    // and NaN give 0. Inside the range the byte wraps and does not clamp: 300 gives 44 and -1
    // gives 255.
    if (!(t >= -2147483648.0 && t <= 2147483647.0))
        return 0;
    return static_cast<uint8_t>(static_cast<int32_t>(t) & 255);
}

bool Is48(OvkEImageServer* server)
{
    return server == nullptr || server->GetBitsPerPixel() == 48;
}

}  // namespace ovke_color_server
}  // namespace

// ---------------------------------------------------------------------------
// OvkEColorServer

OvkZResult OvkEColorServer::AttachSource(OvkEImageServer* server)
{
    // The passes here step over three 16-bit values per pixel, so any other depth is refused and
    // the former source stays.
    if (!ovke_color_server::Is48(server))
        return kOvkFailed;
    m_source = server;
    return kOvkOk;
}

OvkZResult OvkEColorServer::BeginRows(const OvkZRect* rect, OvkZProgress* progress)
{
    // The input settings are written anew at the start of each pass, so they override those of a
    // record installed through SetColorDescription.
    m_description.SetInput(1.0, 65535.0, nullptr, 100.0, 1.0, 1.0, 1.0);
    return OvkEProcessServer::BeginRows(rect, progress);
}

// Runs each pixel through a 3 by 3 matrix in which 1024 stands for 1.0. With b 1000, g 2000, r
// 3000 and first coefficients 512, 512, 0, the first output is 3000 * 512 / 1024 = 1500.
void OvkEColorServer::ApplyFixedMatrix(uint16_t* row, int32_t count, const int32_t* k, int32_t white)
{
    const int64_t k00 = k[0], k01 = k[1], k02 = k[2];
    const int64_t k10 = k[3], k11 = k[4], k12 = k[5];
    const int64_t k20 = k[6], k21 = k[7], k22 = k[8];
    for (int32_t x = 0; x < count; ++x, row += 3) {
        // All three inputs are read before the row is overwritten, and the 64-bit products cannot
        // overflow: each is at most 65535 times a 32-bit coefficient.
        const int64_t b = row[0], g = row[1], r = row[2];
        int64_t o[3] = {(b * k00 + g * k01 + r * k02) / 1024, (b * k10 + g * k11 + r * k12) / 1024,
                        (b * k20 + g * k21 + r * k22) / 1024};
        for (int i = 0; i < 3; ++i)
            row[i] = static_cast<uint16_t>(o[i] < 0 ? 0 : o[i] > white ? white : o[i]);
    }
}

OvkZResult OvkEColorServer::NextRow(void* row)
{
    const OvkZResult status = OvkEProcessServer::NextRow(row);
    if (status != kOvkOk || row == nullptr)
        return status;
    // The tables (and the fixed-point matrix) are baked once until the
    // description changes; an identity matrix leaves the row as it came.
    m_description.BuildTables();
    if (!m_description.IsColorMatrixActive())
        return kOvkOk;
    // An active matrix without valid tables must stop the row, as passing it on would mix
    // corrected and uncorrected rows.
    if (!m_description.AreTablesValid())
        return kOvkErrNoMemory;
    // The small subtraction keeps rounding noise from lifting the limit: 65535.00000000001 still
    // gives 65535, while 4094.5 gives 4095. The limit is then held within 0 to 65535 for the
    // 16-bit samples.
    const int32_t white = static_cast<int32_t>(ceil(m_description.GetMaxValue() - 1e-10));
    ApplyFixedMatrix(static_cast<uint16_t*>(row), m_request.right - m_request.left, m_description.GetFixedColorMatrix(),
                     white < 0       ? 0
                     : white > 65535 ? 65535
                                     : white);
    return kOvkOk;
}

OvkZResult OvkEColorServer::EndRows()
{
    const OvkZResult status = OvkEProcessServer::EndRows();
    // The tables live for one pass; the first NextRow of a later pass builds them again through
    // BuildTables.
    m_description.FreeTables();
    return status;
}

OvkZResult OvkEColorServer::SetColorDescription(const OvkZColorTransform& record)
{
    if (&record != &m_description)
        m_description = record;
    return kOvkOk;
}

OvkZResult OvkEColorServer::GetColorDescription(OvkZColorTransform* out) const
{
    if (out == nullptr)
        return kOvkFailed;
    if (out != &m_description)
        *out = m_description;
    return kOvkOk;
}

OvkZResult OvkEColorServer::FoldIn(const OvkEColorServer& effect)
{
    OvkZColorTransform combined;
    // The order of the two records matters, since matrix products do not commute; folding A then B
    // is in general not the same as B then A.
    effect.m_description.Combine(m_description, &combined);
    // The description keeps its own record, with the product as its matrix.
    const OvkZMatrix3 product = combined.GetColorMatrix();
    const double one = 1.0;
    m_description.SetMatrix(&product, &one, &one, &one);
    return kOvkOk;
}

// ---------------------------------------------------------------------------
// OvkEMonochromeServer

OvkEMonochromeServer::OvkEMonochromeServer()
{
    (void)SetMode(0);
}

OvkZResult OvkEMonochromeServer::SetMode(int32_t mode)
{
    // The change is tried on a copy and installed only at the end, so a refused mode leaves both
    // the record and m_mode as they were.
    OvkZColorTransform record(m_description);
    if (mode == 0) {
        if (record.SetMonochrome(nullptr) != kOvkOk)
            return kOvkFailed;
    } else if (mode == 1) {
        // Three equal rows of one third make every output the mean of the inputs: 300, 600 and 900
        // all become 600, apart from fixed-point rounding.
        const double third = 1.0 / 3.0;
        const OvkZVector3 row(third, third, third);
        const OvkZMatrix3 m = OvkZMatrix3::FromRows(row, row, row);
        const double one = 1.0;
        record.SetMatrix(&m, &one, &one, &one);
    } else {
        return kOvkFailed;
    }
    m_mode = mode;
    return SetColorDescription(record);
}

// ---------------------------------------------------------------------------
// OvkEWhiteBalanceServer

OvkEWhiteBalanceServer::OvkEWhiteBalanceServer()
{
    (void)SetPreset(0);
}

bool OvkEWhiteBalanceServer::GetPresetValues(int32_t preset, double base[3], OvkZMatrix3* matrix)
{
    using namespace ovke_color_server;
    if (preset < 0 || preset >= kPresetCount)
        return false;
    const Preset& p = kPresets[preset];
    // The base values go out as red, green, blue, while the matrix counts its channels blue,
    // green, red; SetPreset has to reorder them. In preset 0 the blue output's green coefficient,
    // 0.055962, lands in row[1][0].
    base[0] = p.red;
    base[1] = p.green;
    base[2] = p.blue;
    // The table lists the coefficients per output channel: column i of the
    // matrix (row = input channel) is output i's row of the table.
    for (int out = 0; out < 3; ++out)
        for (int in = 0; in < 3; ++in)
            matrix->row[in][out] = p.out[out][in];
    return true;
}

OvkZResult OvkEWhiteBalanceServer::SetPreset(int32_t preset)
{
    double base[3];
    OvkZMatrix3 m;
    if (!GetPresetValues(preset, base, &m))
        return kOvkFailed;
    const double red = base[0], green = base[1], blue = base[2];
    const OvkZVector3 w = m.MultiplyVector(OvkZVector3(blue, green, red));
    // The weights 6, 3 and 1 for green, red and blue add up to 10, which the factor 10 below
    // cancels. So k is green divided by the weighted mean: with w of 1, 1, 2 and green 1, the sum
    // is 13 and k is about 0.77.
    const double weighted = 3.0 * w[2] + 6.0 * w[1] + w[0];
    // Both values are divisors below; the negated tests also stop a NaN.
    if (!(fabs(weighted) > 1e-10) || !(fabs(green) > 1e-10))
        return kOvkFailed;
    const double k = 10.0 * green / weighted;
    const double ratioRed = red / green;
    const double ratioBlue = blue / green;
    OvkZColorTransform record(m_description);
    record.SetMatrix(&m, &ratioRed, &ratioBlue, &k);
    m_preset = preset;
    return SetColorDescription(record);
}

// ---------------------------------------------------------------------------
// OvkESepiaServer

OvkESepiaServer::OvkESepiaServer()
{
    (void)SetColor(nullptr);
}

OvkZResult OvkESepiaServer::SetColor(const double* color)
{
    // The tone is ordered blue, green, red, which is also how SetHsv fills it.
    const double defaults[3] = {56.0, 146.0, 230.0};
    const double* c = color != nullptr ? color : defaults;
    const OvkZVector3 tone(c[0], c[1], c[2]);
    OvkZColorTransform record(m_description);
    if (record.SetToned(nullptr, &tone) != kOvkOk)
        return kOvkFailed;
    for (int i = 0; i < 3; ++i)
        m_color[i] = c[i];
    return SetColorDescription(record);
}

OvkZResult OvkESepiaServer::SetHsv(const double* hsv)
{
    using namespace ovke_color_server;
    if (hsv == nullptr)
        return SetColor(nullptr);
    uint8_t b = 0, g = 0, r = 0;
    // The components pass as bytes, so hue too runs from 0 to 255 and not in degrees; Byte256
    // wraps larger ones, and a hue of 300 acts as 44.
    OvkHsvToRgb(Byte256(hsv[0]), Byte256(hsv[1]), Byte256(hsv[2]), &b, &g, &r);
    const double color[3] = {static_cast<double>(b), static_cast<double>(g), static_cast<double>(r)};
    return SetColor(color);
}

void OvkESepiaServer::GetColor(double* color) const
{
    if (color == nullptr)
        return;
    for (int i = 0; i < 3; ++i)
        color[i] = m_color[i];
}

void OvkESepiaServer::GetHsv(double* hsv) const
{
    if (hsv == nullptr)
        return;
    uint8_t c[3];
    for (int i = 0; i < 3; ++i) {
        const double v = m_color[i];
        // Unlike SetHsv this clamps: 300 gives 255 and -5 gives 0. The test is written so that a
        // NaN falls to 0 before the cast. Since colours pass through bytes, GetHsv need not return
        // exactly what SetHsv was given.
        c[i] = static_cast<uint8_t>(!(v > 0.0) ? 0 : v > 255.0 ? 255 : static_cast<int32_t>(v));
    }
    uint8_t h = 0, s = 0, v = 0;
    OvkRgbToHsv(c[0], c[1], c[2], &h, &s, &v);
    hsv[0] = h;
    hsv[1] = s;
    hsv[2] = v;
}

// ---------------------------------------------------------------------------
// OvkEColorBalanceServer

OvkEColorBalanceServer::OvkEColorBalanceServer()
{
    (void)SetBalance(1.0, 1.0, 1.0, 1.0, 0);
}

OvkZResult OvkEColorBalanceServer::SetBalance(double red, double green, double blue, double brightness,
                                              uint8_t keepLuminance)
{
    OvkZColorTransform record(m_description);
    if (record.SetChannelGains(red, green, blue, brightness, keepLuminance != 0) != kOvkOk)
        return kOvkFailed;
    // The fields follow only after SetChannelGains has accepted the gains, so GetBalance does not
    // report refused values.
    m_red = red;
    m_green = green;
    m_blue = blue;
    m_brightness = brightness;
    m_keepLuminance = keepLuminance;
    return SetColorDescription(record);
}

void OvkEColorBalanceServer::GetBalance(double* red, double* green, double* blue, double* brightness,
                                        uint8_t* keepLuminance) const
{
    if (red != nullptr)
        *red = m_red;
    if (green != nullptr)
        *green = m_green;
    if (blue != nullptr)
        *blue = m_blue;
    if (brightness != nullptr)
        *brightness = m_brightness;
    if (keepLuminance != nullptr)
        *keepLuminance = m_keepLuminance;
}

// ---------------------------------------------------------------------------
// OvkEHsvServer

OvkZResult OvkEHsvServer::AttachSource(OvkEImageServer* server)
{
    if (!ovke_color_server::Is48(server))
        return kOvkFailed;
    m_source = server;
    return kOvkOk;
}

OvkZResult OvkEHsvServer::SetAdjust(int32_t hue, double saturation, double value)
{
    // The hue is brought into 0 to 359, so -30 becomes 330. AdjustRow counts on that range;
    // saturation and value are stored unchecked and their effect is limited per pixel instead.
    int32_t h = hue % 360;
    if (h < 0)
        h += 360;
    m_hue = h;
    m_saturation = saturation;
    m_value = value;
    return kOvkOk;
}

void OvkEHsvServer::GetAdjust(int32_t* hue, double* saturation, double* value) const
{
    if (hue != nullptr)
        *hue = m_hue;
    if (saturation != nullptr)
        *saturation = m_saturation;
    if (value != nullptr)
        *value = m_value;
}

void OvkEHsvServer::AdjustRow(uint16_t* row, int32_t count, int32_t hue, double saturation, double value)
{
    // Degrees become steps of a 16-bit colour circle: 90 gives 16384. The product fits in 32 bits
    // for the 0 to 359 that SetAdjust stores.
    const int32_t d = hue * 65536 / 360;
    for (int32_t x = 0; x < count; ++x, row += 3) {
        unsigned short h = 0, s = 0, v = 0;
        OvkRgbToHsv16(row[0], row[1], row[2], &h, &s, &v);
        // The mask wraps the hue around the circle instead of stopping at the end: 60000 + 16384 =
        // 76384 becomes 10848.
        h = static_cast<unsigned short>((h + d) & 0xFFFF);
        const double ss = s * saturation;
        const double vv = v * value;
        // Saturation and value have ends, unlike the hue, so they are clamped; the negated test
        // turns a NaN into 0.
        s = static_cast<unsigned short>(!(ss > 0.0) ? 0 : ss > 65535.0 ? 65535 : static_cast<int32_t>(ss));
        v = static_cast<unsigned short>(!(vv > 0.0) ? 0 : vv > 65535.0 ? 65535 : static_cast<int32_t>(vv));
        OvkHsvToRgb16(h, s, v, &row[0], &row[1], &row[2]);
    }
}

OvkZResult OvkEHsvServer::NextRow(void* row)
{
    const OvkZResult status = OvkEProcessServer::NextRow(row);
    if (status != kOvkOk || row == nullptr)
        return status;
    // Neutral settings return the row untouched, which saves the conversion and its rounding
    // losses.
    if (m_hue == 0 && m_saturation == 1.0 && m_value == 1.0)
        return kOvkOk;
    // AdjustRow reads 6 bytes per pixel, so the depth is confirmed on every adjusted row as well
    // as on attaching.
    if (m_source == nullptr || m_source->GetBitsPerPixel() != 48)
        return kOvkFailed;
    AdjustRow(static_cast<uint16_t*>(row), m_request.right - m_request.left, m_hue, m_saturation, m_value);
    return kOvkOk;
}
