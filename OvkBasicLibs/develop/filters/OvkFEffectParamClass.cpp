/*
 * Ties each effect's parameter class to the filter that uses its block, and gives some of those
 * classes setters for single fields. A setter goes through ChangeBlock, which reads the object's
 * whole block into a copy, edits bytes at fixed offsets and hands it back through SetParam, so
 * bytes it does not touch keep their values. Registration passes RegisterClass a factory per id,
 * which builds a default object or a copy of an existing one.
 */
#include "OvkFEffectParamClass.h"

#include <string.h>

#include <new>

#include "OvkFCMY3.h"
#include "OvkFKaiga.h"
#include "OvkFNxN.h"
#include "OvkFPGE7.h"
#include "OvkFPointFilter.h"
#include "OvkZByteOrder.h"

// Builds a new filter on each call and keeps no pointer to it; the result is null when memory runs
// out, as nothrow new does not throw.
template <int32_t Id, int32_t Size, class Filter> OvkFBase* OvkFEffectParamClass<Id, Size, Filter>::CreateFilter() const
{
    return new (std::nothrow) Filter;
}

// The member body above is defined in this source file, so a combination used elsewhere needs its
// explicit instantiation here or it will not link.
template class OvkFEffectParamClass<1002, 280, OvkFCMY3>;
template class OvkFEffectParamClass<1300, 272, OvkFKaiga>;
template class OvkFEffectParamClass<1500, 260, OvkFMetal>;
template class OvkFEffectParamClass<1600, 260, OvkFMono>;
template class OvkFEffectParamClass<2300, 2062, OvkFPGE7>;
template class OvkFEffectParamClass<2401, 268, OvkFSepia2>;
template class OvkFEffectParamClass<2500, 256, OvkFSharp>;
template class OvkFEffectParamClass<2600, 260, OvkFSkin>;

// The sizes above are plain literals, so a filter block that changes size stops the build here;
// both lists then have to change together.
static_assert(sizeof(OvkFCMY3Block) == 280 && sizeof(OvkFKaigaBlock) == 272 && OvkFMetal::kBlockSize == 260 &&
                  OvkFMono::kBlockSize == 260 && OvkFPGE7::kBlockSize == 2062 && OvkFSepia::kBlockSize == 268 &&
                  OvkFSharp::kBlockSize == 256 && OvkFSkin::kBlockSize == 260,
              "each class's size is its filter's block");

namespace {
namespace ovkf_effect_param_class {

// The block read into a copy, changed by change(copy), written back.
template <class Change> OvkZResult ChangeBlock(OvkFBaseParamClass* object, int32_t size, Change change)
{
    OvkZTypedBuffer<uint8_t> copy;
    if (copy.SetSize(size, 1) == nullptr)
        return kOvkErrNoMemory;
    // A failed read returns before change runs, so SetParam is not called with an unfilled copy.
    OvkZResult r = object->EnsureParam(copy.GetData());
    if (r != kOvkOk)
        return r;
    change(copy.GetData());
    return object->SetParam(copy.GetData());
}

void PutInt32(uint8_t* block, int offset, int32_t value)
{
    OvkZByteOrder::PutUInt32(block + offset, static_cast<uint32_t>(value), false);
}

template <class Class> OvkFBaseParamClass* Make(OvkFBaseParamClass* source)
{
    return source != nullptr ? new (std::nothrow) Class(*source) : new (std::nothrow) Class;
}

}  // namespace ovkf_effect_param_class
}  // namespace

OvkZResult OvkFCMY3ParamClass::SetColorBalance(int32_t cyan, int32_t magenta, int32_t yellow)
{
    using namespace ovkf_effect_param_class;
    return ChangeBlock(this, GetParamSize(), [&](uint8_t* b) {
        PutInt32(b, 0, cyan);
        PutInt32(b, 4, magenta);
        PutInt32(b, 8, yellow);
    });
}

OvkZResult OvkFCMY3ParamClass::SetBrightnessContrast(int32_t brightness, int32_t contrast, int32_t contrastCenter)
{
    using namespace ovkf_effect_param_class;
    return ChangeBlock(this, GetParamSize(), [&](uint8_t* b) {
        PutInt32(b, 12, brightness);
        PutInt32(b, 16, contrast);
        PutInt32(b, 20, contrastCenter);
    });
}

OvkZResult OvkFPGE7ParamClass::SetStrengths(int32_t s0, int32_t s1, int32_t s2, int32_t s3, int32_t s4, int32_t s5,
                                            int32_t s6)
{
    const int32_t s[7] = {s0, s1, s2, s3, s4, s5, s6};
    return ovkf_effect_param_class::ChangeBlock(this, GetParamSize(), [&](uint8_t* b) {
        // The seven values fill bytes 0 to 13, and the cast keeps only the low 16 bits: 65537 is
        // stored as 1 and -1 as 65535.
        for (int i = 0; i < 7; ++i)
            OvkZByteOrder::PutUInt16(b + 2 * i, static_cast<uint16_t>(s[i]), false);
    });
}

OvkZResult OvkFSharpParamClass::SetBlur(int32_t amount, int32_t strength, int32_t fixedSize, int32_t alphaOp)
{
    using namespace ovkf_effect_param_class;
    return ChangeBlock(this, GetParamSize(), [&](uint8_t* b) {
        PutInt32(b, 0, amount);
        PutInt32(b, 4, strength);
        PutInt32(b, 24, fixedSize);
        b[28] = static_cast<uint8_t>(alphaOp);
        // Byte 8 is cleared on each call whatever the arguments are; bytes 9 to 23 stay as they
        // were read.
        b[8] = 0;
    });
}

void OvkFRegisterEffectParamClasses()
{
    using namespace ovkf_effect_param_class;
    // Each id has to equal the Id in the matching instantiation above.
    OvkFBaseParamClass::RegisterClass(1002, Make<OvkFCMY3ParamClass>);
    OvkFBaseParamClass::RegisterClass(1300, Make<OvkFKaigaParamClass>);
    OvkFBaseParamClass::RegisterClass(1500, Make<OvkFMetalParamClass>);
    OvkFBaseParamClass::RegisterClass(1600, Make<OvkFMonoParamClass>);
    OvkFBaseParamClass::RegisterClass(2300, Make<OvkFPGE7ParamClass>);
    OvkFBaseParamClass::RegisterClass(2401, Make<OvkFSepia2ParamClass>);
    OvkFBaseParamClass::RegisterClass(2500, Make<OvkFSharpParamClass>);
    OvkFBaseParamClass::RegisterClass(2600, Make<OvkFSkinParamClass>);
}
