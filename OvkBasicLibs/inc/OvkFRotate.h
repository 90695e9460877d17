#ifndef OVKFROTATE_H
#define OVKFROTATE_H
// Rotation by any angle: an area operation that reads its whole source into
// memory and produces the turned picture (a square of side c) row by row with
// an adaptive-spline or a bilinear kernel, each with an alpha-aware variant;
// the rotation of one 32-bit image buffer into another (quarter turns by
// moving pixels); and the rectangles a rotation produces.
//
// Angles are doubles in degrees; a positive angle turns the picture
// counter-clockwise as displayed (rows run downwards), so 90 degrees moves
// the source's right edge to the top.
#include <stdint.h>

#include "OvkFAreaBase.h"

class OvkZTccb;

// Progress of RotateTccb: a finished band of the written rectangle; a
// nonzero answer stops the rotation.
typedef OvkZResult (*OvkFRotateProgressFunc)(void* context, const OvkZRect* band, const OvkZRect* written);

// Qualities of RotateTccb.
enum OvkFRotateQuality : int {
    kOvkRotatePreview = 0,   // nearest pixel, one in sixteen computed
    kOvkRotateBilinear = 1,  // the operation in mode 10
    kOvkRotateNearest = 3,   // nearest pixel, every pixel
    // any other value: the adaptive spline (mode 2)
};

class OvkFRotate : public OvkFAreaBase {
public:
    OvkFRotate();
    ~OvkFRotate() override;

    // The area base's defaults with mode bit 8 set (bilinear).
    OvkZResult GetDefaultParameter(void* block) override;
    // The request carries the side (outputWidth, -1: the source's diagonal),
    // the angle, the mode (0 and 2 adaptive, 8 and 10 bilinear; 2 and 10
    // alpha-aware for 4 channels; other values keep the last choice), the
    // background (fillColor) and the centre offset from the source's middle.
    // 0 or the area base's error. The target is side x side pixels.
    OvkZResult Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                     void* block) override;
    // The next target row (side pixels in the source's layout); 35532 when
    // the source cannot be read into memory, -1 past the last row.
    OvkZResult ProcessRow(void* context, void* row) override;
    OvkZResult End() override;
    // The channels of target pixel (x, y) interpolated bilinearly (bytes for
    // 8-bit samples, 16-bit words otherwise; valid until the next call), or
    // null when it maps outside the source or the source cannot be read.
    const void* GetPixelAt(int32_t x, int32_t y) override;

    int32_t GetSide() const { return m_side; }
    double GetTheta() const { return m_theta; }
    bool IsBilinear() const { return m_bilinear; }
    bool IsAlphaAware() const { return m_alphaAware; }

    // Turns the source area about (cx, cy) by angle into the target, with
    // the anchor (ax, ay) of the target where the centre lands (see the
    // .cpp). Both buffers of 4-byte pixels. False when a buffer is missing or
    // not 32-bit, the anchor lies outside the target rectangle, the rotation
    // cannot be set up, the writer cannot be opened or a row cannot be
    // written; a stopping progress answer goes to *result.
    static bool RotateTccb(OvkZTccb* source, const OvkZRect* sourceRect, double cx, double cy, OvkZTccb* target,
                           const OvkZRect* targetRect, int32_t ax, int32_t ay, double angle, int quality,
                           void* progressContext, OvkFRotateProgressFunc progress, OvkZResult* result);
    // A rectangle turned about (cx, cy) by 0, 90, 180 or 270 degrees; all
    // zero for any other angle.
    static OvkZRect RotateRect(const OvkZRect& rect, int32_t cx, int32_t cy, int32_t angle);
    // The bounds of the pixels of (left, top, right, bottom) turned about
    // (cx, cy): as doubles (the corner pixels' positions), and as the
    // integer rectangle that holds them (right and bottom exclusive).
    static OvkZRectW GetRotatedBoundsW(double left, double top, double right, double bottom, double cx, double cy,
                                       double angle);
    static OvkZRect GetRotatedBounds(double left, double top, double right, double bottom, double cx, double cy,
                                     double angle);
    // The angle in radians, normalised into -pi .. pi: |a| mod 360, less 360
    // while above 180, with the sign of a.
    static double AngleToRadians(double degrees);
    // ceil(sqrt(width^2 + height^2)).
    static int32_t DiagonalLength(int32_t width, int32_t height);

private:
    bool LoadSource();
    void FreeCache();
    template <class T> void MakeRow(T* row);
    template <class T> void MakePixel(int64_t sx, int64_t sy, int32_t fx, int32_t fy, T* out);

    uint8_t** m_cache = nullptr;  // owned: the source rows, m_cacheRows of them
    int32_t m_cacheRows = 0;
    bool m_loaded = false;
    bool m_fixed = true;   // the side is below 65,536: integer positions
    double m_angle = 0.0;  // as requested, degrees
    int32_t m_side = 0;
    double m_theta = 0.0;  // radians, -pi .. pi
    double m_sin = 0.0;    // sin(-theta)
    double m_cos = 1.0;    // cos(-theta)
    int32_t m_sin1024 = 0;
    int32_t m_cos1024 = 1024;
    int64_t m_boundX = 0;  // source width and height in position units
    int64_t m_boundY = 0;
    double m_cx = 0.0;
    double m_cy = 0.0;
    double m_half = 0.0;  // half the side
    int64_t m_cx32768 = 0;
    int64_t m_cy32768 = 0;
    int64_t m_half32 = 0;
    int32_t m_background[4] = {};  // in the sample precision
    bool m_bilinear = false;
    bool m_alphaAware = false;
    int32_t m_mode = 0;
    OvkFAreaParamBlock m_request = {};  // the request as the area base sees it
    uint16_t m_pixel[4] = {};           // GetPixelAt's answer
};

#endif
