#ifndef OVKZLOOKUPTABLE_H
#define OVKZLOOKUPTABLE_H
// Look-up tables and layer blending: a drawing layer (text, shapes, a pasted
// picture) is composited over an image row by row through the tables of an
// OvkZLookUpTableSet. Pixels are 4 bytes: blue, green, red, alpha (0
// transparent, 255 opaque); as a 32-bit value blue is the low byte.
#include <stdint.h>

#include "OvkZError.h"

class OvkZFileFormat;

// A byte table that owns its storage or borrows another table's. A borrower
// keeps the lender's pointer: the lender must outlive it (within a set, all
// borrowing is between tables of the same set).
class OvkZLookUpTable {
public:
    OvkZLookUpTable() = default;
    OvkZLookUpTable(const OvkZLookUpTable&) = delete;
    OvkZLookUpTable& operator=(const OvkZLookUpTable&) = delete;
    virtual ~OvkZLookUpTable();

    // Frees the own storage and allocates bytes (contents undefined); false
    // for 0 bytes or when the allocation fails (the table is then empty).
    bool Allocate(uint32_t bytes);
    // True at once when the table owns data of that size, else Allocate.
    bool EnsureSize(uint32_t bytes);
    void FreeTable();
    // Frees the own storage and takes the other table's data and size.
    void BorrowFrom(const OvkZLookUpTable& lender);
    // Copies the other table's bytes into own storage; frees this table when
    // the other is empty. False when the allocation fails.
    bool CopyFrom(const OvkZLookUpTable& other);
    // Both have data of the same size and the same bytes.
    bool IsSameAs(const OvkZLookUpTable& other) const;

    bool HasData() const { return m_data != nullptr; }
    bool OwnsData() const { return m_data != nullptr && m_data == m_owned; }
    uint32_t GetSize() const { return m_size; }
    const unsigned char* GetData() const { return m_data; }
    unsigned char* GetMutableData() { return m_owned; }  // null when borrowing

private:
    unsigned char* m_owned = nullptr;  // owned storage, null when borrowing or empty
    unsigned char* m_data = nullptr;   // bytes in use: m_owned or a lender's storage
    uint32_t m_size = 0;
};

// Mode word of a table set.
enum : uint32_t {
    kOvkLutAlphaShift = 12,  // bits 12..15: how the alpha weight applies
    kOvkLutAlphaMask = 0xF000,
    kOvkLutAlphaNormal = 1,
    kOvkLutAlphaScaleSource = 2,
    kOvkLutAlphaScaleInverted = 3,
    kOvkLutAlphaLighten = 4,
    kOvkLutAlphaDissolve = 5,
    kOvkLutPerPixel = 0x800,     // bit 11: BlendPixel path, no blend tables
    kOvkLutKindMask = 0xFF,      // bits 0..7: the blend kind
    kOvkLutNoBlend = 0x1000,     // no blending at all
    kOvkLutCompositeA = 0x1001,  // true alpha compositing
    kOvkLutCompositeB = 0x1002,  // the default that owners select first
};

// Blend kinds (bits 0..7); every other value is normal (the source value).
enum OvkZBlendKind : uint32_t {
    kOvkBlendNormal = 0,
    kOvkBlendMultiply = 3,
    kOvkBlendScreen = 4,
    kOvkBlendOverlay = 5,
    kOvkBlendSoftLight = 6,
    kOvkBlendHardLight = 7,
    kOvkBlendColorDodge = 8,
    kOvkBlendColorBurn = 9,
    kOvkBlendDarken = 10,
    kOvkBlendLighten = 11,
    kOvkBlendDifference = 12,
    kOvkBlendExclusion = 13,
    kOvkBlendAdd = 14,
    kOvkBlendSubtract = 15,
    kOvkBlendDivide = 17,
};

// A full alpha weight: 255 * 32,897, just above 2^23; a weight w stands for w / 2^23.
const uint32_t kOvkAlphaWeightFull = 8388735u;
const uint32_t kOvkAlphaWeightUnit = 32897u;

// Everything one layer composite needs: the mode, a 256x256 blend table per
// channel (entry [d * 256 + s]), the alpha weights by source alpha, per-channel
// first and opacity tables, and the two curves of the colour-range path.
// Owned by the drawing object or the engine's layer record; no lock: it must
// not be rebuilt while another thread blends with it.
class OvkZLookUpTableSet {
public:
    OvkZLookUpTableSet();
    OvkZLookUpTableSet(const OvkZLookUpTableSet& other);
    OvkZLookUpTableSet& operator=(const OvkZLookUpTableSet& other);
    ~OvkZLookUpTableSet();

    bool SetKind(uint32_t mode);
    // Each table a 256-byte array or null. False for a mode with bit 11.
    bool SetTables(uint32_t mode, const unsigned char* first0, const unsigned char* first1, const unsigned char* first2,
                   const unsigned char* opacity0, const unsigned char* opacity1, const unsigned char* opacity2);
    // kind 0 scales alpha by opacity, kind 1 thresholds it; a and b are bytes.
    bool SetOpacity(int kind, int threshold, int opacity);
    // Blend table k for k = 0..2, the alpha table for 3, else null.
    OvkZLookUpTable* GetChannel(int k);
    const OvkZLookUpTable* GetFirstTable(int k) const;
    const OvkZLookUpTable* GetOpacityTable(int k) const;

    bool BlendRow(const unsigned char* source, unsigned char* dest, int count) const;
    uint32_t BlendPixel(uint32_t source, uint32_t dest) const;
    bool CompositeRow(const unsigned char* source, unsigned char* dest, int count) const;

    // Reads the 1,540-byte stored form from the current block of a container:
    // the mode (32-bit little-endian), then per channel a first and an
    // opacity table of 256 bytes. 0, a read's failure code (the set is then
    // unchanged), or -1 when the mode has bit 11.
    [[nodiscard]] OvkZResult ReadFrom(OvkZFileFormat* file);
    static const int kStoredSize = 1540;

    void CopyFrom(const OvkZLookUpTableSet& other);

    uint32_t GetMode() const { return m_mode; }
    int32_t GetColorRangeParameter() const { return m_rangeParameter; }
    void SetColorRangeParameter(int32_t value) { m_rangeParameter = value; }
    int32_t* GetSaturationCurve() { return m_saturationCurve; }
    int32_t* GetValueCurve() { return m_valueCurve; }

    // Whether a dissolve draw r (0..RAND_MAX) lets a pixel of weight w through.
    static bool DissolveHits(int r, uint32_t weight);

private:
    void BuildBlendTable(unsigned char* table, const OvkZLookUpTable* opacity) const;
    void EnsureAlphaTable();
    uint32_t AlphaWeight(unsigned alpha) const;
    uint32_t BlendTabled(uint32_t source, uint32_t dest) const;
    uint32_t BlendColorRange(uint32_t dest) const;

    OvkZLookUpTable m_blend[3];
    OvkZLookUpTable m_alpha;       // 256 unsigned 32-bit weights
    OvkZLookUpTable m_first[3];    // kept and copied; no blend uses them
    OvkZLookUpTable m_opacity[3];  // by destination value, empty = 255
    uint32_t m_mode = 0;           // no value until SetKind or SetTables
    int32_t m_rangeParameter = INT32_MIN;
    int32_t m_saturationCurve[256];
    int32_t m_valueCurve[256];
};

// Knee curves of 256 entries (values 0..255): below the knee a power curve up
// to it, above it a mirrored one; with p and shift 0 the identity up to
// truncation. OvkBuildKneeCurve is the Ex form with p and shift both a.
void OvkBuildKneeCurve(int32_t* curve, int knee, int a);
void OvkBuildKneeCurveEx(int32_t* curve, int knee, int p, int shift);

// The two shared colour-range weight tables, 8,192 bytes each, indexed
// [value cell 0..15][saturation cell 0..15][hue cell 0..31] (cells of 16, 16
// and 8 levels of the 8-bit HSV of OvkZColorModel.h). table 0 is the first
// (a selection of red and orange), 1 the second (a smooth weight); null else.
const unsigned char* OvkColorRangeTable(int table);
// Trilinear interpolation in both tables; a null output skips that table.
void OvkColorRangeLookup(int hue, int saturation, int value, unsigned char* first, unsigned char* second);

// Masked blending of 32-bit pixels through a weight pixel: a non-zero byte of
// the mask selects its channel (bytes 0..2 colour, byte 3 alpha).
uint32_t OvkBlendMasked32(uint32_t newPixel, uint32_t oldPixel, uint32_t weight, uint32_t mask);
// Replaces each old pixel by the masked blend; false for count <= 0 or a null row.
bool OvkBlendMaskedRow32(const unsigned char* newRow, unsigned char* oldRow, const unsigned char* weightRow, int count,
                         uint32_t mask);
bool OvkMaskedBlendHasEffect(uint32_t weight, uint32_t mask);

// Selects a kind in the set an owner holds through *set: kind 4096 answers
// 1 and changes nothing; kind 4097 deletes the set, clears the pointer and
// answers 1; any other kind makes the set when there is none (a new set
// first takes kind 4098) and answers its SetKind (1 or 0). 0 for a null
// pointer or when a new set cannot be made.
int OvkZSelectLookUpKind(OvkZLookUpTableSet** set, uint32_t kind);

#endif
