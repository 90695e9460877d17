#ifndef OVKFNXN_H
#define OVKFNXN_H
// Neighbourhood filters: an n x n integer convolution over 16-bit rows that
// computes the first pixel of a row from the whole kernel and every further
// pixel by updating the previous sums with the kernel's column differences;
// the sharpen/smooth filter and the skin smoothing filter build their kernels
// on it. One thread per filter object.
#include <stdint.h>

#include "OvkFBase.h"
#include "OvkFGamma.h"

// Parameter block of OvkFNxN, layout version 0, 16,136 bytes.
struct OvkFNxNBlock {
    enum { kMaxSize = 63 };
    int32_t size;                         // kernel size n: max(3, min(size, maxSize))
    int32_t kernel[kMaxSize * kMaxSize];  // row-major with a stride of 63; top-left n x n used
    int32_t divisor;                      // the sums are divided by this (0 counts as 1)
    int32_t offset;                       // added to colour results after the division
    int32_t maxSize;                      // upper limit of n, clamped to 3 .. 63
    int32_t multiplier;                   // the sums are multiplied by this before the division
    uint8_t alphaOp;                      // alpha only: 0 replace, 1 keep the smaller, 2 keep the larger
    uint8_t reserved[239];
};
static_assert(sizeof(OvkFNxNBlock) == 16136, "the neighbourhood block is 16,136 bytes");

// Exact division by a fixed divisor through a multiply and a shift: the
// quotient truncates toward zero for every 64-bit numerator (magnitudes
// from 2^31 on are divided directly).
class OvkFNxNDivider {
public:
    // d of 0 counts as 1.
    void Set(int32_t d);
    int64_t Divide(int64_t x) const
    {
        const bool negative = x < 0;
        const uint64_t a = negative ? 0 - static_cast<uint64_t>(x) : static_cast<uint64_t>(x);
        const uint64_t q = a < (UINT64_C(1) << 31) ? (a * m_magic) >> m_shift : a / m_magnitude;
        const int64_t s = static_cast<int64_t>(q);
        return negative != m_negative ? -s : s;
    }
    int32_t GetDivisor() const { return m_divisor; }
    // Divide's multiplier (below 2^32) and shift for sizes below 2^31.
    uint64_t GetMagic() const { return m_magic; }
    int GetShift() const { return m_shift; }

private:
    int32_t m_divisor = 1;
    uint64_t m_magnitude = 1;
    uint64_t m_magic = UINT64_C(1) << 31;
    int m_shift = 31;
    bool m_negative = false;
};

// One entry of a difference-kernel list: tap t (0 .. n), line y, value.
struct OvkFNxNEntry {
    int32_t t;
    int32_t y;
    int32_t value;
};

class OvkFNxN : public OvkFBuffer {
public:
    static const int32_t kBlockSize = 16136;
    static const int32_t kListCapacity = 252;

    OvkFNxN();

    // Version 0, size 16,136; makes sure of the shared tone tables. 0.
    OvkZResult GetParamInfo(int32_t* info) override;
    OvkZResult PreScan(const OvkFImageDescription* description, OvkFPullFunc pull, void* context, void* block,
                       int32_t reserved) override;
    // A 3 x 3 identity kernel, divisor 1, multiplier 1, maxSize 21. 0; -1 for null.
    OvkZResult GetDefaultParameter(void* block) override;
    // Checks the format, copies the block (null: the defaults) with size and
    // maxSize clamped, prepares the kernel and opens an n-line window. 0,
    // 35535, or the window's code.
    OvkZResult Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                     void* block) override;
    // The next output row from the window; a pull failure is answered.
    OvkZResult ProcessRow(void* context, void* row) override;
    OvkZResult Abort() override { return End(); }
    // 0 for 48 and 64, else 35535.
    OvkZResult CheckBitsPerPixel(int32_t bitsPerPixel) override;
    // -(n/2), -(n/2), n - n/2, n - n/2 for the block's clamped size (3 without a block).
    OvkZResult GetMargins(OvkZRect* out, const OvkFImageDescription* description, const void* block) override;

    // The difference kernel, the lists and the divider of the current block.
    virtual void PrepareKernel();

    // The SSE2 form of 3 x 3 kernels over 48-bit rows (the default) or the
    // portable one; both give the same rows.
    void UseVectorPath(bool on) { m_vector = on; }
    // Whether the block's kernel runs in the SSE2 form (3 x 3, multiplier 1,
    // coefficients whose sizes sum to at most 32767).
    bool HasVectorKernel() const { return m_vectorKernel; }

    const OvkFNxNBlock& GetBlock() const { return m_block; }
    int32_t GetKernelSize() const { return m_block.size; }
    bool HasSparseList() const { return m_sparseOn; }
    bool HasSplitLists() const { return m_splitOn; }
    int32_t GetSparseCount() const { return m_sparseCount; }
    // The difference kernel's value at line y, tap t (0 .. n).
    int32_t GetDifference(int32_t y, int32_t t) const { return m_difference[y * (OvkFNxNBlock::kMaxSize + 1) + t]; }

    // The list a row is updated with: split lists when they exist (48-bit
    // rows only), the sparse list, else every entry of the difference kernel.
    enum class Path { Split, Sparse, Whole };
    Path ChoosePath(bool splitAllowed) const;

protected:
    // The longer side of the picture (the processed area's when the whole
    // buffer's size is not stated); 0 without a description.
    static double LongerSide(const OvkFImageDescription* description);
    // The size of a disc kernel over the picture: r = amount x longer side /
    // 16384 (at least 1) into radius; l = trunc(r / 2 + 1) when half, else
    // trunc(2 r + 1); 3 below 3, else min(l, maxSize clamped to 3 .. 63);
    // made odd.
    static int32_t DiscSize(int32_t amount, int32_t maxSize, bool half, const OvkFImageDescription* description,
                            double* radius);
    // -(n/2), -(n/2), n - n/2, n - n/2 into out (may be null). 0.
    static OvkZResult SquareMargins(OvkZRect* out, int32_t n);
    // The defaults of GetDefaultParameter.
    static void FillDefaults(OvkFNxNBlock* block);
    // The size Setup takes from a block: maxSize clamped to 3 .. 63, then
    // 3 below 3, else min(size, maxSize).
    static int32_t ClampedSize(int32_t size, int32_t maxSize, int32_t* clampedMax);
    // Runs the sums of one output row over the window's lines: emit(x, sums)
    // for x = 0 .. width - 1, the sums of Px's values (OvkFNxNSlide.h).
    template <class Px, class Emit>
    void Slide(uint8_t* const* lines, int32_t width, bool splitAllowed, Emit& emit) const;

    OvkFNxNBlock m_block;
    OvkFImageDescription m_input = {};
    int32_t m_difference[OvkFNxNBlock::kMaxSize * (OvkFNxNBlock::kMaxSize + 1)] = {};
    OvkFNxNEntry m_sparse[kListCapacity] = {};
    int32_t m_sparseCount = 0;
    bool m_sparseOn = false;
    OvkFNxNEntry m_plus[kListCapacity] = {};
    OvkFNxNEntry m_minus[kListCapacity] = {};
    OvkFNxNEntry m_other[kListCapacity] = {};
    int32_t m_plusCount = 0;
    int32_t m_minusCount = 0;
    int32_t m_otherCount = 0;
    bool m_splitOn = false;
    OvkFNxNEntry m_whole[OvkFNxNBlock::kMaxSize * (OvkFNxNBlock::kMaxSize + 1)] = {};
    int32_t m_wholeCount = 0;
    OvkFNxNDivider m_divider;
    int64_t m_kernelSum = 0;  // the sum of all coefficients
    bool m_vector = true;
    bool m_vectorKernel = false;  // set by PrepareKernel
    // The SSE2 form's window lines seen by the last row and whether each
    // held samples at most 16383 only.
    const void* m_smallLine[3] = {};
    bool m_small[3] = {};
};

// Sharpen or smooth with a disc whose radius follows the picture's size.
// Block of 256 bytes, layout version 0.
struct OvkFSharpBlock {
    int32_t amount;    // disc radius in pixels per 16,384 pixels of the longer side; below 0 passes through
    int32_t strength;  // sets the centre weight; 0 passes through; below 0 makes it 1
    uint8_t sharpen;   // 1 neighbours weigh -1, 0 they weigh +1 (smooth)
    uint8_t thinSmooth;
    uint8_t thinSharpen;
    uint8_t reserved0;
    int32_t thinSmoothSize;   // from this kernel size on the even rows are left out when smoothing
    int32_t thinSharpenSize;  // ... when sharpening
    int32_t maxSize;          // largest kernel size, clamped to 3 .. 63
    int32_t fixedSize;        // the kernel size when 1 or more
    uint8_t alphaOp;          // handed to the neighbourhood base
    uint8_t reserved[227];
};
static_assert(sizeof(OvkFSharpBlock) == 256, "the sharpen block is 256 bytes");

class OvkFSharp : public OvkFNxN {
public:
    static const int32_t kBlockSize = 256;

    // Version 0, size 256. 0.
    OvkZResult GetParamInfo(int32_t* info) override;
    // amount 96, strength 85, sharpen 1, thinSmooth 1, thinSharpen 0, both
    // thin sizes 7, maxSize 21, fixedSize 0, alphaOp 0. 0; -1 for null.
    OvkZResult GetDefaultParameter(void* block) override;
    // Builds the disc kernel into a neighbourhood block and sets the base up
    // with it; strength 0 or a negative amount pass pixels through unchanged.
    OvkZResult Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                     void* block) override;
    OvkZResult GetMargins(OvkZRect* out, const OvkFImageDescription* description, const void* block) override;

    // The kernel size for a block over a picture and the radius r behind it.
    static int32_t KernelSize(const OvkFSharpBlock& block, const OvkFImageDescription* description, double* radius);
    // Fills nb (from the base's defaults) with the disc kernel of block.
    static void BuildKernel(const OvkFSharpBlock& block, const OvkFImageDescription* description, OvkFNxNBlock* nb);

    const OvkFSharpBlock& GetParams() const { return m_params; }

private:
    OvkFSharpBlock m_params = {};
};

// Skin smoothing. Block of 260 bytes, layout version 0.
struct OvkFSkinBlock {
    int32_t amount;    // disc radius in pixels per 16,384 pixels of the longer side
    int32_t tone;      // tone step: saturation lift and value shift (0 none)
    int32_t hueShift;  // tone step: hue shift on the 0 .. 255 circle (0 none)
    int32_t smooth;    // steepness of the smoothing; above 50 edges stop it
    uint8_t thin;      // leave out the even kernel rows from thinSize on
    uint8_t reserved0[3];
    int32_t thinSize;
    int32_t maxSize;      // clamped to 3 .. 63
    uint8_t layerOutput;  // 64-bit rows: the fourth channel says how strongly a pixel changed
    uint8_t reserved[231];
};
static_assert(sizeof(OvkFSkinBlock) == 260, "the skin block is 260 bytes");

// What the skin filter's line window holds for one pixel, 18 bytes.
#pragma pack(push, 1)
struct OvkFSkinRecord {
    uint16_t channel[3];   // the pixel's channels 0, 1, 2
    uint16_t fourth;       // the fourth channel of 64-bit rows
    uint16_t weighted[3];  // channel x weight / 256
    uint16_t edge;         // |d c0| + |d c1| + |d c2| against the pixel to the left
    uint8_t weight;        // smoothing weight 0 .. 255
    uint8_t toneWeight;    // weight of the tone step 0 .. 255
};
#pragma pack(pop)
static_assert(sizeof(OvkFSkinRecord) == 18, "a skin record is 18 bytes");

// The two skin-likeness tables, indexed by vBand x 512 + sBand x 32 +
// sector (vBand = v / 16, sBand = s / 18, sector = h / 8 of the pixel's
// 8-bit hue, saturation and value).
struct OvkSkinWeightTable {
    static const uint8_t* Smoothing();
    static const uint8_t* Tone();
    static int Index(uint8_t h, uint8_t s, uint8_t v) { return (v / 16) * 512 + (s / 18) * 32 + h / 8; }
};

class OvkFSkin : public OvkFNxN {
public:
    static const int32_t kBlockSize = 260;

    ~OvkFSkin() override;
    // Version 0, size 260; sets the gamma tables (1.8, white 255). 0.
    OvkZResult GetParamInfo(int32_t* info) override;
    // amount 96, tone 0, hueShift 0, smooth 25, thin 1, thinSize 7, maxSize
    // 21, layerOutput 0. 0; -1 for null.
    OvkZResult GetDefaultParameter(void* block) override;
    // 0; 35535 for a format other than 48 or 64; 55533 when the input row
    // cannot be had; the window's code.
    OvkZResult Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                     void* block) override;
    OvkZResult ProcessRow(void* context, void* row) override;
    OvkZResult End() override;
    OvkZResult GetMargins(OvkZRect* out, const OvkFImageDescription* description, const void* block) override;

    // table[0 .. 255]: a power curve of exponent 1 + p x 0.02 through the
    // knee (knee + shift, clamped) in each half, shifted by shift.
    static void BuildCurve(int32_t* table, int32_t knee, int32_t p, int32_t shift);
    // The line window's pull: the next input row as records (the caller's
    // pull failure is not reported; the records come from what the input
    // row holds).
    static OvkZResult PullRecords(void* filter, void* records);
    // The output row from the window of record lines.
    void SmoothRow(OvkFSkinRecord** lines, uint16_t* out);

    int32_t GetWeightCount() const { return m_block.divisor; }  // K
    const int32_t* GetBlendTable() const { return m_blendTable; }

private:
    static int32_t KernelSize(const OvkFSkinBlock& block, const OvkFImageDescription* description, double* radius);
    void MakeRecords(OvkFSkinRecord* records);
    // The step after the sums: smoothing, then the tone step.
    void FinishPixel(const OvkFSkinRecord& centre, const int64_t* sums, uint16_t* out) const;

    OvkFSkinBlock m_params = {};
    OvkFImageDescription m_skinInput = {};
    OvkFPullFunc m_callerPull = nullptr;
    void* m_callerContext = nullptr;
    OvkZTypedBuffer<uint64_t> m_inputRow;
    OvkFGamma12to8 m_gamma;
    int32_t m_hueTable[256] = {};
    int32_t m_saturationTable[256] = {};
    int32_t m_valueTable[256] = {};
    int32_t m_blendTable[256] = {};
    uint8_t m_toneOn = 0;
};

#endif
