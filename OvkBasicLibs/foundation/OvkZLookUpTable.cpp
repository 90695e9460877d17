// Look-up tables and the building of a layer's blend tables. The row and
// pixel operations are in OvkZLayerBlend.cpp.
#include "OvkZLookUpTable.h"

#include <math.h>
#include <string.h>

#include <new>

namespace {
namespace ovkz_look_up_table {

const uint32_t kBlendBytes = 65536;
const uint32_t kSmallBytes = 256;

int Clamp255(int x)
{
    return x < 0 ? 0 : (x > 255 ? 255 : x);
}

// The blended value of destination d and source s by the blend kind; all
// integer divisions truncate toward zero, the result is clamped to 0..255.
int BlendValue(uint32_t kind, int d, int s)
{
    int f;
    switch (kind) {
    case kOvkBlendMultiply:
        f = s * d / 255;
        break;
    case kOvkBlendScreen:
        f = 255 - (255 - s) * (255 - d) / 255;
        break;
    case kOvkBlendOverlay:
        f = d < 128 ? s * d / 127 : (d - 128) * (255 - s) / 127 + s;
        break;
    case kOvkBlendHardLight:
        f = s < 128 ? s * d / 127 : (d - 128) * (255 - s) / 127 + s;
        break;
    case kOvkBlendSoftLight: {
        double q = s <= 128 ? pow(2.0, (128 - s) / 128.0) : pow(2.0, (128 - s) / 127.0);
        f = static_cast<int>(pow(d / 255.0, q) * 255.0);
        break;
    }
    case kOvkBlendColorDodge:
        f = s == 255 ? (d > 0 ? 255 : 0) : d * 255 / (255 - s);
        break;
    case kOvkBlendColorBurn:
        f = s == 0 ? (d == 255 ? 255 : 0) : (d + s - 255) * 255 / s;
        break;
    case kOvkBlendDarken:
        f = s < d ? s : d;
        break;
    case kOvkBlendLighten:
        f = s > d ? s : d;
        break;
    case kOvkBlendDifference:
        f = s > d ? s - d : d - s;
        break;
    case kOvkBlendExclusion:
        f = (255 - 2 * d) * s / 255 + d;
        break;
    case kOvkBlendAdd:
        f = s + d;
        break;
    case kOvkBlendSubtract:
        f = d > s ? d - s : 0;
        break;
    case kOvkBlendDivide:
        f = s == 0 ? 255 : d * 255 / s;
        break;
    default:
        f = s;
        break;  // normal: 0, 1, 2, 16 and everything above 17
    }
    return Clamp255(f);
}

// True when a 256-byte table holds 255 everywhere (the same as no table).
bool AllOpaque(const unsigned char* t)
{
    for (uint32_t i = 0; i < kSmallBytes; ++i)
        if (t[i] != 255)
            return false;
    return true;
}

}  // namespace ovkz_look_up_table
}  // namespace

// ---------------------------------------------------------------------------
// OvkZLookUpTable

OvkZLookUpTable::~OvkZLookUpTable()
{
    FreeTable();
}

bool OvkZLookUpTable::Allocate(uint32_t bytes)
{
    if (bytes == 0)
        return false;
    FreeTable();
    m_owned = new (std::nothrow) unsigned char[bytes];
    if (!m_owned)
        return false;
    m_data = m_owned;
    m_size = bytes;
    return true;
}

bool OvkZLookUpTable::EnsureSize(uint32_t bytes)
{
    if (OwnsData() && m_size == bytes)
        return true;
    return Allocate(bytes);
}

void OvkZLookUpTable::FreeTable()
{
    delete[] m_owned;
    m_owned = nullptr;
    m_data = nullptr;
    m_size = 0;
}

void OvkZLookUpTable::BorrowFrom(const OvkZLookUpTable& lender)
{
    if (&lender == this)
        return;
    FreeTable();
    m_data = lender.m_data;
    m_size = lender.m_data ? lender.m_size : 0;
}

bool OvkZLookUpTable::CopyFrom(const OvkZLookUpTable& other)
{
    if (&other == this)
        return true;
    if (!other.m_data) {
        FreeTable();
        return true;
    }
    // The source may be a table that this one lends to: keep its bytes alive
    // until they are copied.
    if (!EnsureSize(other.m_size))
        return false;
    memmove(m_owned, other.m_data, m_size);
    return true;
}

bool OvkZLookUpTable::IsSameAs(const OvkZLookUpTable& other) const
{
    return m_data && other.m_data && m_size == other.m_size &&
           (m_data == other.m_data || memcmp(m_data, other.m_data, m_size) == 0);
}

// ---------------------------------------------------------------------------
// OvkZLookUpTableSet

OvkZLookUpTableSet::OvkZLookUpTableSet()
{
    // The colour-range curves start as the identity so that the per-pixel
    // path never reads unset values; the first SetKind fills them again.
    OvkBuildKneeCurve(m_saturationCurve, 82, 0);
    OvkBuildKneeCurveEx(m_valueCurve, 160, 0, 0);
}

OvkZLookUpTableSet::OvkZLookUpTableSet(const OvkZLookUpTableSet& other) : OvkZLookUpTableSet()
{
    CopyFrom(other);
}

OvkZLookUpTableSet& OvkZLookUpTableSet::operator=(const OvkZLookUpTableSet& other)
{
    CopyFrom(other);
    return *this;
}

OvkZLookUpTableSet::~OvkZLookUpTableSet() = default;

void OvkZLookUpTableSet::BuildBlendTable(unsigned char* table, const OvkZLookUpTable* opacity) const
{
    using namespace ovkz_look_up_table;
    uint32_t kind = m_mode & kOvkLutKindMask;
    const unsigned char* o = opacity && opacity->GetSize() >= kSmallBytes ? opacity->GetData() : nullptr;
    for (int d = 0; d < 256; ++d) {
        int op = o ? o[d] : 255;
        unsigned char* row = table + d * 256;
        for (int s = 0; s < 256; ++s) {
            int f = BlendValue(kind, d, s);
            row[s] = static_cast<unsigned char>(Clamp255((f * op + (255 - op) * d) / 255));
        }
    }
}

void OvkZLookUpTableSet::EnsureAlphaTable()
{
    if (m_alpha.HasData())
        return;
    if (!m_alpha.Allocate(256 * sizeof(uint32_t)))
        return;
    uint32_t weights[256];
    for (uint32_t i = 0; i < 256; ++i)
        weights[i] = i * kOvkAlphaWeightUnit;
    memcpy(m_alpha.GetMutableData(), weights, sizeof weights);
}

bool OvkZLookUpTableSet::SetKind(uint32_t mode)
{
    using namespace ovkz_look_up_table;
    m_mode = mode;
    if (mode == kOvkLutNoBlend)
        return true;

    // Opacity table 0 keeps its bytes; it may borrow a first table that is
    // about to be refilled or freed, so it takes its own copy first.
    if (m_opacity[0].HasData() && !m_opacity[0].OwnsData()) {
        OvkZLookUpTable copy;
        if (copy.CopyFrom(m_opacity[0]))
            m_opacity[0].CopyFrom(copy);
        else
            m_opacity[0].FreeTable();
    }

    // One blend table serves all three channels.
    if (m_blend[0].EnsureSize(kBlendBytes)) {
        if (mode & kOvkLutPerPixel)
            memset(m_blend[0].GetMutableData(), 0, kBlendBytes);  // not read on that path
        else
            BuildBlendTable(m_blend[0].GetMutableData(), nullptr);
    }
    m_blend[1].BorrowFrom(m_blend[0]);
    m_blend[2].BorrowFrom(m_blend[0]);

    if (m_first[0].EnsureSize(kSmallBytes))
        memset(m_first[0].GetMutableData(), 255, kSmallBytes);
    m_first[1].BorrowFrom(m_first[0]);
    m_first[2].BorrowFrom(m_first[0]);
    m_opacity[1].BorrowFrom(m_first[0]);
    m_opacity[2].BorrowFrom(m_first[0]);

    EnsureAlphaTable();

    // From construction until the first such call the parameter is non-zero.
    if (m_rangeParameter != 0) {
        m_rangeParameter = 0;
        OvkBuildKneeCurve(m_saturationCurve, 82, 0);
        OvkBuildKneeCurveEx(m_valueCurve, 160, 0, 0);
    }
    return true;
}

bool OvkZLookUpTableSet::SetTables(uint32_t mode, const unsigned char* first0, const unsigned char* first1,
                                   const unsigned char* first2, const unsigned char* opacity0,
                                   const unsigned char* opacity1, const unsigned char* opacity2)
{
    using namespace ovkz_look_up_table;
    m_mode = mode;
    if (mode & kOvkLutPerPixel)
        return false;

    // Take copies of the given tables first: a caller may pass this set's own
    // table bytes, which the steps below free or overwrite.
    unsigned char given[6][kSmallBytes];
    const unsigned char* sources[6] = {first0, first1, first2, opacity0, opacity1, opacity2};
    bool present[6];
    for (int i = 0; i < 6; ++i) {
        present[i] = sources[i] && !AllOpaque(sources[i]);
        if (present[i])
            memcpy(given[i], sources[i], kSmallBytes);
    }

    // Every first and opacity table becomes empty (255 everywhere) or an
    // owned copy. Borrowers are emptied before any lender is reallocated.
    for (int k = 0; k < 3; ++k) {
        if (!m_first[k].OwnsData())
            m_first[k].FreeTable();
        if (!m_opacity[k].OwnsData())
            m_opacity[k].FreeTable();
    }
    OvkZLookUpTable* tables[6] = {&m_first[0], &m_first[1], &m_first[2], &m_opacity[0], &m_opacity[1], &m_opacity[2]};
    for (int i = 0; i < 6; ++i) {
        if (present[i] && tables[i]->EnsureSize(kSmallBytes))
            memcpy(tables[i]->GetMutableData(), given[i], kSmallBytes);
        else
            tables[i]->FreeTable();
    }

    // Identical tables share one buffer: an opacity table equal to a first
    // table borrows it; later first tables borrow equal earlier ones; the
    // same among the opacity tables.
    for (int k = 1; k < 3; ++k)
        for (int j = 0; j < k; ++j)
            if (m_first[j].OwnsData() && m_first[k].IsSameAs(m_first[j])) {
                m_first[k].BorrowFrom(m_first[j]);
                break;
            }
    for (int k = 0; k < 3; ++k) {
        bool shared = false;
        for (int j = 0; j < 3 && !shared; ++j)
            if (m_opacity[k].IsSameAs(m_first[j])) {
                m_opacity[k].BorrowFrom(m_first[j]);
                shared = true;
            }
        for (int j = 0; j < k && !shared; ++j)
            if (m_opacity[j].OwnsData() && m_opacity[k].IsSameAs(m_opacity[j])) {
                m_opacity[k].BorrowFrom(m_opacity[j]);
                shared = true;
            }
    }

    // Blend tables: later ones borrow from earlier ones, so they are made
    // owned from the last to the first before any is rebuilt.
    for (int k = 2; k >= 0; --k)
        if (!m_blend[k].OwnsData())
            m_blend[k].FreeTable();
    for (int k = 0; k < 3; ++k)
        if (m_blend[k].EnsureSize(kBlendBytes))
            BuildBlendTable(m_blend[k].GetMutableData(), &m_opacity[k]);
    for (int k = 1; k < 3; ++k)
        for (int j = 0; j < k; ++j)
            if (m_blend[j].OwnsData() && m_blend[k].IsSameAs(m_blend[j])) {
                m_blend[k].BorrowFrom(m_blend[j]);
                break;
            }

    EnsureAlphaTable();
    return true;
}

bool OvkZLookUpTableSet::SetOpacity(int kind, int threshold, int opacity)
{
    EnsureAlphaTable();
    if (!m_alpha.HasData())
        return true;
    uint32_t a = static_cast<unsigned char>(threshold);
    uint32_t b = static_cast<unsigned char>(opacity);
    uint32_t weights[256];
    memcpy(weights, m_alpha.GetData(), sizeof weights);
    if (kind == 0) {
        for (uint32_t i = 0; i < 256; ++i)
            weights[i] = (i * b / 255) * kOvkAlphaWeightUnit;
    } else if (kind == 1) {
        for (uint32_t i = 0; i < 256; ++i)
            weights[i] = i > a ? b * kOvkAlphaWeightUnit : 0;
    } else {
        return true;
    }
    memcpy(m_alpha.GetMutableData(), weights, sizeof weights);
    return true;
}

OvkZLookUpTable* OvkZLookUpTableSet::GetChannel(int k)
{
    if (k >= 0 && k < 3)
        return &m_blend[k];
    if (k == 3)
        return &m_alpha;
    return nullptr;
}

const OvkZLookUpTable* OvkZLookUpTableSet::GetFirstTable(int k) const
{
    return k >= 0 && k < 3 ? &m_first[k] : nullptr;
}

const OvkZLookUpTable* OvkZLookUpTableSet::GetOpacityTable(int k) const
{
    return k >= 0 && k < 3 ? &m_opacity[k] : nullptr;
}

void OvkZLookUpTableSet::CopyFrom(const OvkZLookUpTableSet& other)
{
    if (&other == this)
        return;
    SetKind(other.m_mode);
    m_blend[0].CopyFrom(other.m_blend[0]);
    for (int k = 1; k < 3; ++k) {
        if (other.m_blend[k].HasData() && other.m_blend[k].GetData() == other.m_blend[0].GetData())
            m_blend[k].BorrowFrom(m_blend[0]);
        else {
            m_blend[k].FreeTable();  // may borrow table 0, which stays
            m_blend[k].CopyFrom(other.m_blend[k]);
        }
    }
    m_alpha.CopyFrom(other.m_alpha);
    m_rangeParameter = other.m_rangeParameter;
    memcpy(m_saturationCurve, other.m_saturationCurve, sizeof m_saturationCurve);
    memcpy(m_valueCurve, other.m_valueCurve, sizeof m_valueCurve);
}

int OvkZSelectLookUpKind(OvkZLookUpTableSet** set, uint32_t kind)
{
    if (set == nullptr)
        return 0;
    if (kind == 4096)
        return 1;
    if (kind == 4097) {
        delete *set;
        *set = nullptr;
        return 1;
    }
    if (*set == nullptr) {
        *set = new (std::nothrow) OvkZLookUpTableSet;
        if (*set == nullptr)
            return 0;
        (void)(*set)->SetKind(4098);
    }
    return (*set)->SetKind(kind) ? 1 : 0;
}
