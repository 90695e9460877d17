/*
 * Turns pixels of four 16-bit channels into four bytes through optional stages: input curves, a
 * 3x3 matrix and output curves for the three colours, and a separate curve for alpha. ConvertRow
 * calls ConvertPixel, which runs Apply in doubles and then cuts each result to a byte. Each stage
 * has its own switch, kept apart from the curve pointers, so a curve can exist while its stage is
 * off. The converter owns its curves, and each curve owns its table, so copies are deep. No step
 * scales 16 bits down to 8 by itself; a curve or the matrix has to bring values into 0 .. 255.
 */
#include "OvkZConvertParam64to32.h"

#include <math.h>
#include <memory>
#include <new>
#include <stdlib.h>
#include <string.h>

namespace {
namespace ovkz_convert_param64to32 {

// A fresh curve that maps 0 .. 65535 onto itself (inactive, no table).
OvkZCurveTable* NewIdentityCurve()
{
    OvkZCurveTable* c = new (std::nothrow) OvkZCurveTable;
    // With gamma 1.0 SetParameters returns before it looks at the size or allocates, so the result
    // can be ignored.
    if (c != nullptr)
        (void)c->SetParameters(1.0, 0.0, 65535.0, 0.0, 65535.0, 65536);
    return c;
}

OvkZCurveTable* EnsureCurve(OvkZCurveTable** slot)
{
    if (*slot == nullptr)
        *slot = NewIdentityCurve();
    return *slot;
}

// A curve copy; null when the source is null or memory is short (also when
// its table could not be copied).
OvkZCurveTable* CopyCurve(const OvkZCurveTable* src, bool* ok)
{
    // A null source is a valid "no curve" and leaves ok untouched; ok is only ever cleared, so one
    // flag can gather the outcome of several copies.
    if (src == nullptr)
        return nullptr;
    std::unique_ptr<OvkZCurveTable> c(new (std::nothrow) OvkZCurveTable(*src));
    // The assignment reports a failed table allocation only by leaving tableSize at 0, which shows
    // here as a size mismatch.
    if (c == nullptr || c->tableSize != src->tableSize) {
        *ok = false;
        return nullptr;
    }
    return c.release();
}

uint8_t ToByte(double v)
{
    if (!(v >= 0.0))  // below 0, or not a number
        return 0;
    if (v > 255.0)
        return 255;
    // The fraction is dropped, not rounded: 155.6 becomes 155.
    return static_cast<uint8_t>(v);
}

// With one set, curve 0 serves all three channels and the other slots are ignored. A channel whose
// curve is null passes through without clamping.
void MapColours(const OvkZCurveTable* const curves[3], bool one, double c[3])
{
    for (int i = 0; i < 3; ++i) {
        const OvkZCurveTable* curve = curves[one ? 0 : i];
        if (curve != nullptr)
            c[i] = curve->Map(c[i]);
    }
}

}  // namespace ovkz_convert_param64to32
}  // namespace

// ---- OvkZCurveTable ----

OvkZCurveTable::OvkZCurveTable(const OvkZCurveTable& other)
{
    *this = other;
}

// A copy never shares a table; when the table cannot be copied the copy has
// none (tableSize 0), which callers that must have it check.
OvkZCurveTable& OvkZCurveTable::operator=(const OvkZCurveTable& other)
{
    if (this == &other)
        return *this;
    // FreeTable reads ownsTable, so the copy constructor, which runs this on a new object, relies
    // on that member already being false.
    FreeTable();
    active = other.active;
    gamma = other.gamma;
    inputMin = other.inputMin;
    inputMax = other.inputMax;
    outputMin = other.outputMin;
    outputMax = other.outputMax;
    inputSpan = other.inputSpan;
    outputSpan = other.outputSpan;
    indexScale = other.indexScale;
    tableScale = other.tableScale;
    slope = other.slope;
    if (other.table != nullptr && other.tableSize > 0) {
        table = static_cast<uint16_t*>(malloc(static_cast<size_t>(other.tableSize) * sizeof(uint16_t)));
        if (table != nullptr) {
            memcpy(table, other.table, static_cast<size_t>(other.tableSize) * sizeof(uint16_t));
            tableSize = other.tableSize;
            ownsTable = true;
        }
    }
    return *this;
}

OvkZCurveTable::~OvkZCurveTable()
{
    FreeTable();
}

void OvkZCurveTable::FreeTable()
{
    if (ownsTable)
        free(table);
    table = nullptr;
    tableSize = 0;
    ownsTable = false;
}

OvkZResult OvkZCurveTable::SetParameters(double gammaValue, double inMin, double inMax, double outMin, double outMax,
                                         int32_t size)
{
    inputMin = inMin;
    inputMax = inMax;
    outputMin = outMin;
    outputMax = outMax;
    inputSpan = inMax - inMin;
    outputSpan = outMax - outMin;
    // An empty input range makes this division meaningless, but Map then returns outputMin or
    // outputMax before it uses slope or indexScale.
    slope = outputSpan / inputSpan;
    // Equal ranges with gamma 1.0 need no arithmetic. For 0 .. 65535 onto 0 .. 255 the curve is
    // active and slope is 1/257, so 40000 maps to about 155.6.
    active = inMin != outMin || inMax != outMax;
    gamma = gammaValue;
    // A straight line is computed directly in Map, so a table left from an earlier gamma is
    // dropped.
    if (gammaValue == 1.0) {
        FreeTable();
        return kOvkOk;
    }

    active = true;
    // Entry i stands for i / (size - 1): a table needs two entries at least.
    if (size < 2)
        return kOvkErrBadArgument;
    uint16_t* t = static_cast<uint16_t*>(malloc(static_cast<size_t>(size) * sizeof(uint16_t)));
    if (t == nullptr)
        return kOvkErrNoMemory;
    FreeTable();
    table = t;
    tableSize = size;
    ownsTable = true;
    // Scales an offset into the input range to a table index; with 65536 entries over 0 .. 65535
    // it is exactly 1, one entry per input value.
    indexScale = (size - 1) / inputSpan;
    tableScale = outputSpan / 65535.0;
    const double last = size - 1;
    for (int32_t i = 0; i < size; ++i) {
        const double v = pow(i / last, gammaValue) * 65535.0;
        // The first test also turns a NaN into 0. With size 5 and gamma 2, entry 2 is 0.5 squared
        // times 65535, stored as 16383.
        t[i] = !(v > 0.0) ? 0 : v >= 65535.0 ? 65535 : static_cast<uint16_t>(v);
    }
    return kOvkOk;
}

double OvkZCurveTable::Map(double value) const
{
    // An inactive curve still clamps to the output range; a NaN fails both tests and is returned
    // unchanged.
    if (!active)
        return value < outputMin ? outputMin : value > outputMax ? outputMax : value;
    const double r = value - inputMin;
    // Written as a negation so that a NaN gives outputMin and never reaches the index conversion
    // below.
    if (!(r > 0.0))
        return outputMin;
    if (r >= inputSpan)
        return outputMax;
    if (table == nullptr || tableSize < 1)
        return outputMin + r * slope;
    // r lies inside the span here, so the index is below tableSize - 1; the
    // clamp only guards against rounding of extreme ranges.
    int64_t i = static_cast<int64_t>(r * indexScale);
    if (i < 0)
        i = 0;
    if (i >= tableSize)
        i = tableSize - 1;
    // The entry is used without interpolation. With 5 entries over 0 .. 65535, input 40000 gives
    // 2.44 and so entry 2. A negative outputSpan makes tableScale negative, which inverts the
    // channel.
    return outputMin + table[i] * tableScale;
}

// ---- OvkZConvertParam64to32 ----

OvkZConvertParam64to32::OvkZConvertParam64to32() : matrix(OvkZMatrix3::Identity()) { }

OvkZConvertParam64to32::OvkZConvertParam64to32(const OvkZConvertParam64to32& other)
{
    *this = other;
}

OvkZConvertParam64to32& OvkZConvertParam64to32::operator=(const OvkZConvertParam64to32& other)
{
    // The self check is essential, because CopyCurvesFrom frees this object's curves before it
    // reads the other's. Its result is dropped here; Clone is the way to learn of a failed copy.
    if (this != &other)
        (void)CopyCurvesFrom(other);
    return *this;
}

OvkZConvertParam64to32::~OvkZConvertParam64to32()
{
    FreeCurves();
}

void OvkZConvertParam64to32::FreeCurves()
{
    for (int i = 0; i < 3; ++i) {
        delete inputCurves[i];
        inputCurves[i] = nullptr;
        delete outputCurves[i];
        outputCurves[i] = nullptr;
    }
    delete alphaCurve;
    alphaCurve = nullptr;
}

bool OvkZConvertParam64to32::CopyCurvesFrom(const OvkZConvertParam64to32& other)
{
    using namespace ovkz_convert_param64to32;
    // A failed curve does not stop the copy: its slot stays null, the rest is still copied, and
    // false is returned at the end.
    FreeCurves();
    bool ok = true;
    inputCurvesOn = other.inputCurvesOn;
    oneInputCurve = other.oneInputCurve;
    outputCurvesOn = other.outputCurvesOn;
    oneOutputCurve = other.oneOutputCurve;
    alphaCurveOn = other.alphaCurveOn;
    matrixOn = other.matrixOn;
    matrix = other.matrix;
    for (int i = 0; i < 3; ++i) {
        inputCurves[i] = CopyCurve(other.inputCurves[i], &ok);
        outputCurves[i] = CopyCurve(other.outputCurves[i], &ok);
    }
    alphaCurve = CopyCurve(other.alphaCurve, &ok);
    return ok;
}

OvkZConvertParam64to32* OvkZConvertParam64to32::Clone() const
{
    std::unique_ptr<OvkZConvertParam64to32> copy(new (std::nothrow) OvkZConvertParam64to32);
    // A partial copy is destroyed by the unique_ptr; on success the caller owns the returned
    // object.
    if (copy != nullptr && !copy->CopyCurvesFrom(*this))
        return nullptr;
    return copy.release();
}

OvkZCurveTable* OvkZConvertParam64to32::EnsureInputCurve(int index)
{
    // Creates the curve on first use, as an identity. The converter keeps ownership, and the
    // stage's switch is not touched. An index outside 0 .. 2 gives null.
    return index >= 0 && index < 3 ? ovkz_convert_param64to32::EnsureCurve(&inputCurves[index]) : nullptr;
}

OvkZCurveTable* OvkZConvertParam64to32::EnsureOutputCurve(int index)
{
    return index >= 0 && index < 3 ? ovkz_convert_param64to32::EnsureCurve(&outputCurves[index]) : nullptr;
}

OvkZCurveTable* OvkZConvertParam64to32::EnsureAlphaCurve()
{
    return ovkz_convert_param64to32::EnsureCurve(&alphaCurve);
}

OvkZResult OvkZConvertParam64to32::SetInputCurve(double gammaValue, double inMin, double inMax, double outMin,
                                                 double outMax)
{
    // The stage is switched on before the curve is known to exist; if memory is short, slot 0
    // stays null and colours pass this stage unchanged.
    inputCurvesOn = true;
    oneInputCurve = true;
    OvkZCurveTable* c = EnsureInputCurve(0);
    if (c == nullptr)
        return kOvkErrNoMemory;
    return c->SetParameters(gammaValue, inMin, inMax, outMin, outMax, 65536);
}

OvkZResult OvkZConvertParam64to32::SetAlphaCurve(double inMin, double inMax, double outMin, double outMax)
{
    alphaCurveOn = true;
    OvkZCurveTable* c = EnsureAlphaCurve();
    if (c == nullptr)
        return kOvkErrNoMemory;
    // Gamma is fixed at 1.0, so alpha is mapped linearly and no table is built.
    return c->SetParameters(1.0, inMin, inMax, outMin, outMax, 65536);
}

void OvkZConvertParam64to32::Apply(const double in[4], double out[4]) const
{
    // Working on a copy lets in and out be the same array; in[3] is still intact when alpha is
    // read last.
    double c[3] = {in[0], in[1], in[2]};
    if (inputCurvesOn)
        ovkz_convert_param64to32::MapColours(inputCurves, oneInputCurve, c);
    if (matrixOn) {
        // Each result needs all three old channels, so they are gathered in m before c is
        // overwritten. Rows stand for input channels and columns for output: a row[0] of 0, 1, 0
        // sends channel 0 to output 1.
        double m[3];
        for (int i = 0; i < 3; ++i)
            m[i] = matrix.row[0][i] * c[0] + matrix.row[1][i] * c[1] + matrix.row[2][i] * c[2];
        c[0] = m[0];
        c[1] = m[1];
        c[2] = m[2];
    }
    if (outputCurvesOn)
        ovkz_convert_param64to32::MapColours(outputCurves, oneOutputCurve, c);
    out[0] = c[0];
    out[1] = c[1];
    out[2] = c[2];
    out[3] = alphaCurveOn && alphaCurve != nullptr ? alphaCurve->Map(in[3]) : in[3];
}

OvkZPixel32 OvkZConvertParam64to32::ConvertPixel(const uint16_t src[4]) const
{
    const double in[4] = {double(src[0]), double(src[1]), double(src[2]), double(src[3])};
    double out[4];
    Apply(in, out);
    OvkZPixel32 p;
    for (int k = 0; k < 4; ++k)
        p.b[k] = ovkz_convert_param64to32::ToByte(out[k]);
    return p;
}

int OvkZConvertParam64to32::ConvertRow(uint8_t* dst, const uint16_t* src, int count) const
{
    // count is in pixels: each step reads four 16-bit values and writes four bytes. A count of
    // zero or less writes nothing.
    for (int i = 0; i < count; ++i, dst += 4, src += 4) {
        const OvkZPixel32 p = ConvertPixel(src);
        memcpy(dst, p.b, 4);
    }
    return 0;
}
