// Listed defective pixels. Rows enter the 5-line window as 64-bit lines:
// the three channels of the raw row and a flag, 1 where the list names the
// position. A flagged centre pixel becomes the mean of the unflagged pixels
// of its colour two rows and two columns around it, reaching further along
// its row when fewer than four are found.
#include "OvkFDevelopRawStages.h"

#include <emmintrin.h>
#include <string.h>

#include "OvkFDevelopDefect.h"
#include "OvkFDevelopDemosaic.h"
#include "OvkFDevelopStageSupport.h"

namespace {
namespace ovkf_develop_defect_ovk {

// Masks of words 0 .. 2, 3 .. 5 and 4 .. 6 of a register.
inline __m128i Words012()
{
    return _mm_set_epi16(0, 0, 0, 0, 0, -1, -1, -1);
}

inline __m128i Words345()
{
    return _mm_set_epi16(0, 0, -1, -1, -1, 0, 0, 0);
}

inline __m128i Words456()
{
    return _mm_set_epi16(0, -1, -1, -1, 0, 0, 0, 0);
}

// Pixels 0 .. n - 1 of a 48-bit row into 64-bit lines with flag 0, two
// pixels per 16-byte load and store in SSE2 while the load (eight samples)
// stays inside the row; answers the pixels done. Each load holds pixels x
// and x + 1 in its words 0 .. 2 and 3 .. 5: the second moves up a word.
int32_t WidenRowVector(const uint16_t* raw, uint16_t* line, int32_t n)
{
    const __m128i first = Words012(), second = Words345();
    int32_t x = 0;
    for (; 3 * x + 8 <= 3 * n; x += 2) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + 3 * x));
        const __m128i wide = _mm_or_si128(_mm_and_si128(v, first), _mm_slli_si128(_mm_and_si128(v, second), 2));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(line + 4 * x), wide);
    }
    return x;
}

// The samples of the 64-bit centre line's pixels 0 .. n - 1 (lines[1] of
// the window rows above, at and below) into a 48-bit row, four pixels per
// step in SSE2 while the stores (eight samples from 3 x and 3 x + 6) stay
// inside the row; answers the pixels done. A pixel whose flag is 1 is
// replaced once its step is stored. A later store covers the two words an
// earlier one writes past its pixels.
int32_t NarrowRowVector(const uint16_t* const* lines, uint16_t* out, int32_t n)
{
    const uint16_t* centre = lines[1];
    const __m128i first = Words012(), second = Words456(), flagOne = _mm_set_epi16(1, 0, 0, 0, 1, 0, 0, 0);
    int32_t x = 0;
    for (; 3 * x + 14 <= 3 * n; x += 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(centre + 4 * x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(centre + 4 * x + 8));
        // Words 0 .. 2 and 4 .. 6 of a load into words 0 .. 5.
        const __m128i na = _mm_or_si128(_mm_and_si128(a, first), _mm_srli_si128(_mm_and_si128(a, second), 2));
        const __m128i nb = _mm_or_si128(_mm_and_si128(b, first), _mm_srli_si128(_mm_and_si128(b, second), 2));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * x), na);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * x + 6), nb);
        const int flags = _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(a, flagOne), _mm_cmpeq_epi16(b, flagOne)));
        if ((flags & 0x8888) != 0)
            for (int32_t i = 0; i < 4; ++i)
                if (centre[4 * (x + i) + 3] == 1)
                    OvkFDevelopDefect::ReplacePixel(out + 3 * (x + i), lines[0], lines[1], lines[2], x + i, n);
    }
    return x;
}

}  // namespace ovkf_develop_defect_ovk
}  // namespace

OvkZResult OvkFDevelopDefectOVK::GetParamInfo(int32_t* info)
{
    return OvkFDevelopStageSupport::ParamInfo(info, 0, 48);
}

OvkZResult OvkFDevelopDefectOVK::PreScan(const OvkFImageDescription*, OvkFPullFunc, void*, void*, int32_t)
{
    return kOvkFErrNotSupported;
}

OvkZResult OvkFDevelopDefectOVK::CheckBitsPerPixel(int32_t bitsPerPixel)
{
    return bitsPerPixel == 48 ? kOvkOk : kOvkFErrBitsPerPixel;
}

OvkZResult OvkFDevelopDefectOVK::Setup(const OvkFImageDescription* description, OvkFImageDescription* out,
                                       OvkFPullFunc pull, void* block)
{
    const OvkZResult check = OvkFDevelopStageSupport::CheckInput(this, description, true);
    if (check != kOvkOk)
        return check;
    if (block == nullptr)
        return kOvkFErrGeneral;
    m_list = static_cast<const OvkZPixelDefectList*>(block);
    m_input = *description;
    m_upstream = pull;
    if (out != nullptr)
        *out = *description;
    if (description->height < 1)
        return kOvkFErrGeneral;
    OvkFImageDescription lines = *description;
    lines.bitsPerPixel = 64;
    OvkZResult r = SetLineWindow(&lines, PullStep, kWindowLines);
    if (r == kOvkOk) {
        // A list row may name more columns than the picture is wide
        // (repeated points, points beyond the right edge).
        uint32_t longest = 0;
        for (const OvkZPixelDefectList::Row& listRow : m_list->GetRows())
            if (listRow.count > longest)
                longest = listRow.count;
        const int64_t columns = longest > uint32_t(description->width) ? int64_t(longest) : description->width;
        if (columns > INT32_MAX / 4 || m_row.SetSize(description->width * 3, 1) == nullptr ||
            m_columns.SetSize(static_cast<int>(columns), 1) == nullptr)
            r = kOvkFErrGeneral;
    }
    m_pulledRows = 0;
    m_rowIndex = 0;
    return r;
}

OvkZResult OvkFDevelopDefectOVK::PullStep(void* self, void* row)
{
    OvkFDevelopDefectOVK* s = static_cast<OvkFDevelopDefectOVK*>(self);
    const uint16_t* raw = s->m_row.GetData();
    if (raw == nullptr || s->m_upstream == nullptr)
        return kOvkFErrGeneral;
    const OvkZResult r = s->m_upstream(s->m_context, s->m_row.GetData());
    if (r != kOvkOk)
        return r;
    const int64_t imageRow = int64_t(s->m_input.top) + s->m_pulledRows++;
    int32_t* columns = s->m_columns.GetData();
    if (columns == nullptr)
        return kOvkFErrGeneral;
    int32_t found = 0;
    const std::vector<OvkZPixelDefectList::Row>& rows = s->m_list->GetRows();
    if (imageRow >= 0 && imageRow < int64_t(rows.size())) {
        const OvkZPixelDefectList::Row& listRow = rows[size_t(imageRow)];
        const int capacity = s->m_columns.GetCount();
        for (uint32_t i = 0; i < listRow.count && int(i) < capacity; ++i) {
            const int index = int(listRow.first + i);
            if (index < 0 || index >= s->m_list->GetCount())
                break;
            columns[found++] = s->m_list->GetAt(index).x;
        }
    }
    const int32_t width = s->m_input.width;
    uint16_t* line = static_cast<uint16_t*>(row);
    for (int32_t x = s->m_vector ? ovkf_develop_defect_ovk::WidenRowVector(raw, line, width) : 0; x < width; ++x) {
        line[4 * x] = raw[3 * x];
        line[4 * x + 1] = raw[3 * x + 1];
        line[4 * x + 2] = raw[3 * x + 2];
        line[4 * x + 3] = 0;
    }
    for (int32_t i = 0; i < found; ++i) {
        const int64_t j = int64_t(columns[i]) - s->m_input.left;
        if (j >= 0 && j < width)
            line[4 * j + 3] = 1;
    }
    return kOvkOk;
}

OvkZResult OvkFDevelopDefectOVK::ProcessRow(void* context, void* row)
{
    m_context = context;
    void* window[kWindowLines];
    const OvkZResult result = NextLine(this, window);
    if (result != kOvkOk)
        return result;
    OvkFDevelopDemosaic::SubstituteBorders(window, kWindowLines, m_rowIndex, m_input.height);
    ++m_rowIndex;
    if (row == nullptr)
        return kOvkOk;
    const int32_t width = m_input.width;
    const uint16_t* lines[3] = {static_cast<const uint16_t*>(window[0]), static_cast<const uint16_t*>(window[2]),
                                static_cast<const uint16_t*>(window[4])};
    uint16_t* out = static_cast<uint16_t*>(row);
    const int32_t from = m_vector ? ovkf_develop_defect_ovk::NarrowRowVector(lines, out, width) : 0;
    for (int32_t x = from; x < width; ++x) {
        const uint16_t* centre = lines[1] + 4 * x;
        out[3 * x] = centre[0];
        out[3 * x + 1] = centre[1];
        out[3 * x + 2] = centre[2];
        if (centre[3] == 1)
            OvkFDevelopDefect::ReplacePixel(out + 3 * x, lines[0], lines[1], lines[2], x, width);
    }
    return kOvkOk;
}

OvkZResult OvkFDevelopDefectOVK::End()
{
    m_row.Free();
    m_columns.Free();
    return OvkFBuffer::End();
}

OvkZResult OvkFDevelopDefectOVK::Abort()
{
    m_row.Free();
    return kOvkOk;
}
