// The maker's filter pipeline. Every stage is switched by the parameter
// set and the order is fixed:
//   zoom (resize, quarter turns) -> range input (12-bit working range,
//   48-bit rows) -> colour (monochrome, white balance and sepia folded into
//   one matrix) -> noise cut -> brightness and colour balance -> sharpening
//   -> HSV -> lens (distortion, shading) -> tone output (contrast, tone
//   tables, gamma; back to the picture's format) -> trimming, built into the
//   new engine image.
// The servers live on this function's stack and are pulled row by row once;
// they are destroyed in reverse order of creation when it returns.
#include "OvkEFilterPipeline.h"

#include "OvkEColorServer.h"
#include "OvkEFilterServers.h"
#include "OvkEImageServer.h"
#include "OvkEImageSettings.h"
#include "OvkELensServer.h"
#include "OvkERangeToneServer.h"
#include "OvkETalvornImageSettings.h"
#include "OvkETalvornParams.h"
#include "OvkETransformServer.h"

#include <math.h>

#include <memory>
#include <new>

namespace {
namespace ovke_filter_pipeline {

const uint16_t kWorkingWhite = 4087;  // the pipeline's 12-bit white

// The maker's settings say which shading model their lens data gives; other
// settings of the maker's kind are taken as built (model 1).
uint8_t DefaultShadingModel(const OvkEImageSettings* settings)
{
    if (settings == nullptr || settings->GetKind() != 1)
        return 0;
    const auto* maker = dynamic_cast<const OvkETalvornImageSettings*>(settings);
    return maker != nullptr ? maker->GetShadingModel() : 1;
}

OvkEShadingModelQuery g_shadingModelQuery = DefaultShadingModel;

// v x factor truncated, held in the 32-bit range.
int Scaled(int v, double factor)
{
    const double d = v * factor;
    if (!(d > -2147483648.0))
        return INT32_MIN;
    if (d > 2147483647.0)
        return INT32_MAX;
    return static_cast<int>(d);
}

double Percent(int32_t offset)
{
    return (offset + 100) * 0.01;
}

// The groups of the parameter set, read all at the start.
struct Groups {
    uint8_t resizeOn = 0;
    int longSide = 0;
    uint8_t rotationOn = 0;
    int angle = 0, flip = 0;
    uint8_t noiseOn = 0, noiseAuto = 0;
    int noiseLevel = 0;
    uint8_t monochromeOn = 0;
    uint8_t whiteBalanceOn = 0;
    int preset = 0;
    uint8_t sepiaOn = 0;
    int sepiaHue = 0;
    uint8_t brightnessOn = 0;
    int brightness = 0;
    uint8_t balanceOn = 0;
    int balance[3] = {0, 0, 0};
    uint8_t keepLuminance = 0;
    uint8_t sharpnessOn = 0;
    int sharpness = 0;
    uint8_t hsvOn = 0;
    int hsv[3] = {0, 0, 0};
    uint8_t distortionOn = 0, distortionAuto = 0;
    double distortion = 0.0;
    uint8_t shadingOn = 0, shadingAuto = 0;
    double shading = 0.0;
    uint8_t toneOn = 0;
    unsigned char tables[3][256] = {};
    uint8_t contrastOn = 0;
    int contrast = 0;
    uint8_t gammaOn = 0;
    double gamma = 1.0;
    uint8_t trimmingOn = 0;
    OvkZRect trimming;

    void Read(const OvkETalvornFilterParameter& p)
    {
        (void)p.GetResize(&resizeOn, &longSide);
        (void)p.GetRotation(&rotationOn, &angle, &flip);
        (void)p.GetNoiseCut(&noiseOn, &noiseAuto, &noiseLevel);
        (void)p.GetMonochrome(&monochromeOn);
        (void)p.GetWhiteBalancePreset(&whiteBalanceOn, &preset);
        (void)p.GetSepia(&sepiaOn, &sepiaHue);
        (void)p.GetBrightness(&brightnessOn, &brightness);
        (void)p.GetColorBalance(&balanceOn, &balance[0], &balance[1], &balance[2], &keepLuminance);
        (void)p.GetSharpnessLevel(&sharpnessOn, &sharpness);
        (void)p.GetHsv(&hsvOn, &hsv[0], &hsv[1], &hsv[2]);
        (void)p.GetDistortion(&distortionOn, &distortionAuto, &distortion);
        (void)p.GetShadingCorrection(&shadingOn, &shadingAuto, &shading);
        (void)p.GetToneTables(&toneOn, tables[0], tables[1], tables[2]);
        (void)p.GetContrastOffset(&contrastOn, &contrast);
        (void)p.GetGamma(&gammaOn, &gamma);
        (void)p.GetTrimming(&trimmingOn, &trimming);
    }

    bool AnyBeyondZoom() const
    {
        return noiseOn || monochromeOn || whiteBalanceOn || sepiaOn || brightnessOn || balanceOn || sharpnessOn ||
               hsvOn || distortionOn || shadingOn || toneOn || contrastOn || gammaOn || trimmingOn;
    }
};

OvkEImageServerTccb* BuildImage(OvkEImageServer* source, const OvkZRect& rect)
{
    std::unique_ptr<OvkEImageServerTccb> image(new (std::nothrow) OvkEImageServerTccb);
    if (image == nullptr)
        return nullptr;
    if (image->Build(source, &rect, true, nullptr, false, 1, false) != kOvkOk)
        return nullptr;
    return image.release();
}

// Curve set of three channel curves at the pipeline's levels.
OvkZRgbCurves MakeCurveSet()
{
    OvkZRgbCurves set;
    set.SetLevels(65535.0, 100.0, 1.0, 1.0, 1.0);
    return set;
}

OvkZResult SetTableCurve(OvkZCurvePoints* curve, const unsigned char* table)
{
    OvkZPointW points[256];
    for (int i = 0; i < 256; ++i)
        points[i] = OvkZPointW(i / 255.0, table[i] / 255.0);
    return curve->SetPoints(points, 256, false);
}

}  // namespace ovke_filter_pipeline
}  // namespace

void OvkESetShadingModelQuery(OvkEShadingModelQuery query)
{
    using namespace ovke_filter_pipeline;
    g_shadingModelQuery = query != nullptr ? query : DefaultShadingModel;
}

uint8_t OvkEGetShadingModel(const OvkEImageSettings* settings)
{
    using namespace ovke_filter_pipeline;
    return g_shadingModelQuery(settings);
}

double OvkEResizeFactor(int32_t width, int32_t height, int32_t longSide)
{
    // A long side below 1 would give a zero or negative factor, and the zoom
    // server inverted bounds: it means no resize.
    if (longSide < 1)
        return 1.0;
    if (width < height && height != 0)
        return static_cast<double>(longSide) / height;
    if (width != 0)
        return static_cast<double>(longSide) / width;
    return 1.0;
}

OvkEImageServerTccb* OvkEFilterPipeline(OvkEImageServer* source, const OvkETalvornFilterParameter& parameters,
                                        uint8_t trimUnresized)
{
    using namespace ovke_filter_pipeline;
    if (source == nullptr)
        return nullptr;
    Groups g;
    g.Read(parameters);

    // 1. Resize and rotation.
    OvkEImageServer* start = source;
    OvkEZoomServer zoom;
    double factor = 1.0;
    if (g.resizeOn || g.rotationOn) {
        OvkZRect b;
        source->GetBounds(&b);
        if (g.resizeOn)
            factor = OvkEResizeFactor(b.right - b.left, b.bottom - b.top, g.longSide);
        const int angle = g.rotationOn ? g.angle : 0;
        (void)zoom.SetScale(factor);
        // Angles that are not quarter turns are refused by the zoom server:
        // the picture stays unrotated.
        (void)zoom.SetRotation(angle);
        (void)zoom.SetFlip(g.flip == 1 ? 1 : 0);
        (void)zoom.SetMirror(g.flip == 2 ? 1 : 0);
        (void)zoom.AttachSource(source);
        start = &zoom;
        if (!g.AnyBeyondZoom()) {
            // Only the picture's geometry changes: it keeps its own format.
            OvkZRect bounds;
            zoom.GetBounds(&bounds);
            return BuildImage(&zoom, bounds);
        }
    }

    // 2. The 12-bit working range, 48-bit rows.
    OvkERangeInputServer range;
    (void)range.SetLevels(OvkELevels::All(kWorkingWhite));
    (void)range.SetFirstSwitch(1);
    (void)range.AttachSource(start);

    // 3. Colour and noise reduction.
    OvkEColorServer color;
    if (color.AttachSource(&range) != kOvkOk)
        return nullptr;
    OvkEProcessServer* end = &color;
    OvkENoiseCutServer noise;
    if (g.noiseOn) {
        const int32_t strength = g.noiseAuto ? 128 : g.noiseLevel * 255 / 100;
        (void)noise.SetParameters(strength, 30, 128, 0, 30);
        (void)noise.AttachSource(end);
        end = &noise;
    }

    // Folded colour effects: they never enter the chain.
    if (g.monochromeOn) {
        OvkEMonochromeServer mono;
        (void)mono.SetMode(0);
        (void)color.FoldIn(mono);
    }
    if (g.whiteBalanceOn) {
        // An index outside 0 .. 12 is refused; the server keeps preset 0.
        OvkEWhiteBalanceServer balance;
        (void)balance.SetPreset(g.preset);
        (void)color.FoldIn(balance);
    }
    if (g.sepiaOn) {
        OvkESepiaServer sepia;
        const int hue = g.sepiaHue - 10 < 0 ? 0 : g.sepiaHue - 10;
        const double hsv[3] = {static_cast<double>(hue), 100.0, 230.0};
        (void)sepia.SetHsv(hsv);
        (void)color.FoldIn(sepia);
    }

    // 4. Brightness and colour balance.
    OvkEColorBalanceServer balance;
    if (g.brightnessOn || g.balanceOn) {
        const double red = g.balanceOn ? Percent(g.balance[0]) : 1.0;
        const double green = g.balanceOn ? Percent(g.balance[1]) : 1.0;
        const double blue = g.balanceOn ? Percent(g.balance[2]) : 1.0;
        const double bright = g.brightnessOn ? Percent(g.brightness) : 1.0;
        (void)balance.SetBalance(red, green, blue, bright, g.balanceOn ? g.keepLuminance : 0);
        if (balance.AttachSource(end) == kOvkOk)
            end = &balance;
    }

    // 5. Sharpness.
    OvkESmartSharpServer sharp;
    if (g.sharpnessOn) {
        const int32_t values[7] = {
            static_cast<int32_t>(static_cast<int64_t>(g.sharpness) * 1024 / 7), 3, 32, 112, 128, 64, 200};
        (void)sharp.SetParameters(values);
        if (sharp.AttachSource(end) == kOvkOk)
            end = &sharp;
    }

    // 6. Hue, saturation, value.
    OvkEHsvServer hsv;
    if (g.hsvOn) {
        (void)hsv.SetAdjust(g.hsv[0], Percent(g.hsv[1]), Percent(g.hsv[2]));
        if (hsv.AttachSource(end) == kOvkOk)
            end = &hsv;
    }

    // 7. Lens corrections.
    OvkELensServer lens;
    if (g.distortionOn || g.shadingOn) {
        (void)lens.SetInterpolation(2);
        (void)lens.SetAutoDistortion(0, 1.0);
        (void)lens.SetAutoShading(0, 1.0);
        OvkEImageSettings* settings = source->GetSettings();
        if (g.distortionOn) {
            if (g.distortionAuto) {
                (void)lens.SetAutoDistortion(1, 1.0);
            } else if (settings != nullptr) {
                (void)lens.SetDistortionCurve(settings->GetDistortionCurve((g.distortion + 100.0) * 0.005), 1.0);
            }
        }
        if (g.shadingOn) {
            double shadingFactor = 1.0;
            if (g.shadingAuto) {
                // The maker's settings say through their shading model
                // whether the curve was measured (maker note, model 0) or
                // is only the lens-geometry model (1): automatic shading
                // runs with a measured fall-off only.
                if (settings != nullptr && settings->GetKind() == 1 && OvkEGetShadingModel(settings) != 0)
                    shadingFactor = 0.0;
            } else {
                shadingFactor = g.shading * 0.012;
            }
            if (fabs(shadingFactor) > 1e-10)
                (void)lens.SetAutoShading(1, shadingFactor);
            else
                (void)lens.SetAutoShading(0, 0.0);
        }
        (void)lens.AttachSource(end);
        end = &lens;
    }

    // 8. Output tone.
    OvkEToneOutputServer tone;
    (void)tone.SetSecondSwitch(1);
    (void)tone.SetOutputFormat(start->GetBitsPerPixel());
    OvkELevels white;
    start->GetWhiteLevels(&white);
    (void)tone.SetLevels(white);
    (void)tone.SetFirstSwitch(1);
    if (tone.AttachSource(end) != kOvkOk)
        return nullptr;
    if (g.toneOn || g.contrastOn || g.gammaOn) {
        const double gamma = g.gammaOn ? g.gamma : 1.0;
        OvkZRgbCurves sets[2];
        int count = 0;
        if (g.contrastOn) {
            OvkZRgbCurves set = MakeCurveSet();
            OvkZCurvePoints curve;
            if (curve.SetPowerCurve(256, Percent(g.contrast), 0.5, 1.0) == kOvkOk) {
                for (OvkZCurvePoints& c : set.curve)
                    c = curve;
                sets[count++] = set;
            }
        }
        if (g.toneOn) {
            OvkZRgbCurves set = MakeCurveSet();
            // The stored tables are red, green, blue; the set holds blue,
            // green, red.
            if (SetTableCurve(&set.curve[2], g.tables[0]) == kOvkOk &&
                SetTableCurve(&set.curve[1], g.tables[1]) == kOvkOk &&
                SetTableCurve(&set.curve[0], g.tables[2]) == kOvkOk)
                sets[count++] = set;
        }
        if (tone.SetTone(gamma, count > 0 ? sets : nullptr, count) != kOvkOk)
            return nullptr;
    }

    // 9. Trimming and the result.
    OvkZRect rect;
    tone.GetBounds(&rect);
    if (g.trimmingOn) {
        OvkZRect trim = g.trimming;
        if (trimUnresized != 0 && g.resizeOn) {
            trim.Set(Scaled(trim.left, factor), Scaled(trim.top, factor), Scaled(trim.right, factor),
                     Scaled(trim.bottom, factor));
        }
        rect.Intersect(trim);
    }
    if (rect.IsEmpty())
        return nullptr;
    return BuildImage(&tone, rect);
}
