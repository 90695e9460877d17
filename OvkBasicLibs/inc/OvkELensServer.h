#ifndef OVKELENSSERVER_H
#define OVKELENSSERVER_H
// Lens correction: radial distortion and shading (fall-off toward the
// corners) curves of the distance from the optical centre, evaluated per
// destination pixel with resampling of the source. OvkELensTransform holds
// the curves and does the arithmetic; OvkELensServer is the transform
// server of the filter pipeline that owns one.
#include <stdint.h>

#include "OvkETransformServer.h"
#include "OvkZCurve.h"

class OvkZTccb;

// Curves are given in distance r relative to half the picture diagonal:
// distortion points (r, d) with d the relative displacement, shading points
// (r, g) with g the relative brightness. A pass prepares them in squared
// pixel distance (factor 1 + d, gain 1 / g), so no square root is taken per
// pixel. Used by one thread at a time.
class OvkELensTransform {
public:
    // Where a pass stands: the curves in squared pixel distance and the
    // centre, for one source rectangle.
    struct Pass {
        OvkZCurvePoints distortion[2];  // x, y: factor k at rho
        OvkZCurvePoints shading[3];     // blue, green, red: gain at rho
        OvkZPointW centre;
        bool distortionOn = false;
        bool equalXY = true;
        bool shadingOn = false;
        bool equalShading = true;
        bool channelScaling = false;
    };

    // Interpolation 2 (bilinear), no curves, channel factors 1.0, centre
    // fractions 0.5, fit mode 2, inner rectangle on.
    OvkELensTransform() { }

    // The centre of a rectangle by the centre fractions.
    OvkZPointW GetCentre(const OvkZRect& rect) const;
    // The curves of a pass over the source rectangle; fit (modes 1 and 2)
    // applied when fit is set. -1 when a curve cannot be stored.
    OvkZResult Prepare(const OvkZRect& source, bool fit, Pass* out) const;
    // The area of the corrected picture of the source rectangle under the
    // pass's curves, re-centred in fit mode 2 when recentre is set.
    OvkZRect CoveredRect(const OvkZRect& source, const Pass& pass, bool recentre) const;
    // The covered rectangle of a source rectangle with freshly prepared curves.
    OvkZRect GetCoveredRect(const OvkZRect& source) const;
    // Writes the corrected picture over destination (null: the covered
    // rectangle) into target, sampled from source whose picture covers
    // sourceRect. Without a target, a new buffer of source's section and
    // pixel size is made and handed over through made (the caller frees it
    // through its section). -1 when the pixel sizes differ or are not 4 or
    // 8; the tile access's code (nothing handed over then).
    OvkZResult Fill(OvkZTccb* source, const OvkZRect& sourceRect, OvkZTccb* target, const OvkZRect* destination,
                    OvkZTccb** made = nullptr);

    int32_t interpolation = 2;
    OvkZCurvePoints distortionX;
    OvkZCurvePoints distortionY;
    // Blue x, blue y, red x, red y; no operation changes them after
    // construction.
    double channelScale[4] = {1.0, 1.0, 1.0, 1.0};
    OvkZCurvePoints shading[3];  // blue, green, red
    double centreLong = 0.5;
    double centreShort = 0.5;
    int32_t fitMode = 2;
    uint8_t innerRect = 1;
};

class OvkELensServer : public OvkETransformServer {
public:
    OvkELensServer();
    ~OvkELensServer() override;

    int32_t GetTypeId() const override { return kOvkETypeLensServer; }
    // The base's attach; then the automatic curves from the source's
    // settings when those switches are on.
    OvkZResult AttachSource(OvkEImageServer* server) override;
    // The source's settings, or a private copy (owned here) marked shading
    // and/or distortion corrected while those corrections are active and the
    // settings do not say so yet.
    OvkEImageSettings* GetSettings() override;

    OvkZTccb* TransformBuffer(OvkZTccb* source, const OvkZRect& rect, const OvkZRect& sourceBounds) override;
    // The covered rectangle of the source rectangle.
    void MapRect(OvkZRect* out, const OvkZRect& rect, const OvkZRect& sourceBounds) override;
    // The destination rectangle unchanged: the filling reads any source
    // pixel through tile access.
    void UnmapRect(OvkZRect* out, const OvkZRect& rect, const OvkZRect& sourceBounds) override;

    virtual OvkZResult SetInterpolation(int32_t mode);
    virtual int32_t GetInterpolation() const { return m_interpolation; }
    virtual OvkZResult SetAutoDistortion(uint8_t on, double factor);
    virtual void GetAutoDistortion(uint8_t* on, double* factor) const;
    virtual OvkZResult SetAutoShading(uint8_t on, double factor);
    virtual void GetAutoShading(uint8_t* on, double* factor) const;
    // The curve (null: none) with its displacements times factor becomes
    // the x and y distortion curve; automatic distortion goes off. -1 (and
    // distortion off) when 1 + d is 0 or below anywhere on the curve.
    virtual OvkZResult SetDistortionCurve(const OvkZCurvePoints* curve, double factor);
    // The curves (missing second and third: the first) with their excess
    // gains times factor become the shading curves; automatic shading goes
    // off. -1 (and shading off) for a brightness of 0 or below.
    virtual OvkZResult SetShadingCurves(const OvkZCurvePoints* blue, const OvkZCurvePoints* green,
                                        const OvkZCurvePoints* red, double factor);
    virtual OvkZResult SetShadingCurve(const OvkZCurvePoints* curve, double factor);

    OvkELensTransform* GetTransform() const { return m_transform; }
    bool IsDistortionActive() const { return m_distortionActive != 0; }
    bool IsShadingActive() const { return m_shadingActive != 0; }

private:
    OvkELensTransform* m_transform = nullptr;  // owned
    int32_t m_interpolation = 2;
    int32_t m_further = 1;
    uint8_t m_autoDistortion = 0;
    double m_autoDistortionFactor = 1.0;
    uint8_t m_autoShading = 0;
    double m_autoShadingFactor = 1.0;
    uint8_t m_distortionActive = 0;
    uint8_t m_shadingActive = 0;
    OvkEImageSettings* m_ownSettings = nullptr;  // owned
};

#endif
