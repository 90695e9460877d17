#ifndef OVKZREALZOOM_H
#define OVKZREALZOOM_H
// Sampling an image buffer at real positions: bilinear over 2 x 2 pixels, or
// over 6 x 6 pixels with a fixed-point natural cubic spline where the samples
// are not smooth. Colour is weighted by alpha where the alpha varies.
#include <stdint.h>

class OvkZTccb;

// The six-point spline through samples at the positions -2 .. 3; the
// interval evaluated runs from sample 2 (fraction 0) to sample 3 (fraction
// 1,024). Integer arithmetic with a scale of 128. Owns its two arrays; the
// samples are the caller's.
class OvkZRealZoom {
public:
    OvkZRealZoom() { }
    virtual ~OvkZRealZoom();
    OvkZRealZoom(const OvkZRealZoom&) = delete;
    OvkZRealZoom& operator=(const OvkZRealZoom&) = delete;

    // Keeps the pointer to six samples (not owned) and computes the
    // coefficients; makes the arrays on first use. False when they cannot be
    // made (nothing is computed then).
    bool SetSource(const int32_t* points);
    // Recomputes the coefficients from the kept samples (arrays must exist).
    void UpdateCoefficients();
    // The value at fraction 0 .. 1,023 (1/1,024 pixel) in 32-bit arithmetic;
    // Evaluate64 with 64-bit products, for 16-bit samples.
    int32_t Evaluate(int32_t fraction) const;
    int32_t Evaluate64(int32_t fraction) const;
    // Whether six samples are smooth: no neighbour and no second neighbour
    // differs by more than threshold (32 for 8-bit samples, 512 for 16-bit).
    static bool IsSmooth(const int32_t* samples, int32_t threshold);
    // Frees the arrays and forgets the samples.
    void FreeTables();

    int32_t GetCubic() const { return m_c3; }
    int32_t GetQuadratic() const { return m_c2; }
    int32_t GetLinear() const { return m_c1; }

    // One output pixel for the position (x, y) of the buffer: four bytes for
    // a buffer of 4-byte pixels, four 16-bit values (at most 4,095) for 8-byte
    // pixels. Mode 1 interpolates over 6 x 6 pixels, any other mode is
    // bilinear. 0 done, 1 when the neighbourhood cannot be read (no output).
    // Keeps no state between calls, so threads may sample at once.
    static int ZoomTccb(double x, double y, void* out, OvkZTccb* buffer, int mode);
    static int ZoomTccb16(double x, double y, void* out, OvkZTccb* buffer, int mode);

    // The interpolation over a block already read: size 6 (six-point) or 2
    // (bilinear) pixels a side, rows of size pixels; fx and fy in 1/1,024.
    static void SampleBlock32(const uint8_t* block, int size, int32_t fx, int32_t fy, uint8_t out[4]);
    static void SampleBlock64(const uint16_t* block, int size, int32_t fx, int32_t fy, uint16_t out[4]);

private:
    int32_t* m_differences = nullptr;   // six entries, 0 unused: (p_k - p_k-1) x 128; owned
    int32_t* m_elimination = nullptr;   // six entries, 0 unused: intermediate values; owned
    const int32_t* m_points = nullptr;  // six samples; not owned
    int32_t m_c3 = 0;
    int32_t m_c2 = 0;
    int32_t m_c1 = 0;
    int32_t m_allocated = 0;
};

// The base of the library's area operations (zoom and rotation of the image
// model); holds one spline.
class OvkZAreaBase {
public:
    OvkZAreaBase() { }
    virtual ~OvkZAreaBase();

    OvkZRealZoom& GetSpline() { return m_spline; }

protected:
    OvkZRealZoom m_spline;
};

#endif
