// The develop parameter block: its defaults, its checked deep copy and its
// matrices as OvkZMatrix3.
#include "OvkFDevelop.h"

#include <new>
#include <utility>

OvkZMatrix3 OvkFDevelopParamBlock::ToMatrix(const double (&m)[3][3])
{
    return OvkZMatrix3::FromRows(OvkZVector3(m[0][0], m[0][1], m[0][2]), OvkZVector3(m[1][0], m[1][1], m[1][2]),
                                 OvkZVector3(m[2][0], m[2][1], m[2][2]));
}

void OvkFDevelopParamBlock::FromMatrix(const OvkZMatrix3& m, double (&out)[3][3])
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out[i][j] = m.row[i][j];
}

void OvkFDevelop::SetDefaultParamBlock(OvkFDevelopParamBlock* block)
{
    if (block == nullptr)
        return;
    // The member initialisers are the defaults. Copying empty curves and an
    // empty list allocates nothing; the block's own list is put back.
    static const OvkFDevelopParamBlock defaults;
    OvkZPixelDefectList list(std::move(block->defectList));
    *block = defaults;
    block->defectList = std::move(list);
}

OvkZResult OvkFDevelop::CopyParamBlock(OvkFDevelopParamBlock* target, const OvkFDevelopParamBlock* source)
{
    if (target == nullptr || source == nullptr)
        return kOvkFErrGeneral;
    if (target == source)
        return kOvkOk;
    try {
        *target = *source;
        // A list whose row index was never built gets one (entries sorted by row).
        if (target->defectList.GetCount() > 0 && target->defectList.GetRows().empty())
            target->defectList.Finish();
    } catch (const std::bad_alloc&) {
        return kOvkErrNoMemory;
    }
    // A curve copy that found no memory leaves the target's curve as it was.
    for (int c = 0; c < 3; ++c) {
        const OvkZCurvePoints& from = source->curves.curve[c];
        if (from.GetCount() >= 2 && !(target->curves.curve[c] == from))
            return kOvkErrNoMemory;
        if (from.GetCount() < 2)
            target->curves.curve[c].RemoveAll();
    }
    return kOvkOk;
}
