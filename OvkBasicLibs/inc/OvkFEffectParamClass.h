#ifndef OVKFEFFECTPARAMCLASS_H
#define OVKFEFFECTPARAMCLASS_H
// Parameter classes of the effect filters: each fixes its filter id, block
// size and filter class, so that the factory, operation packages and stored
// records can carry the filter's settings. Three add setters that change a
// few fields of the block (a missing block starts from the filter's
// defaults; EnsureParam's failure is answered and nothing changes).
#include <stdint.h>

#include "OvkFBaseParamClass.h"

// Puts the eight classes into the factory's table (ids 1002, 1300, 1500,
// 1600, 2300, 2401, 2500, 2600); the library does it when it loads.
void OvkFRegisterEffectParamClasses();

// A parameter class of filter id Id, block Size, creating Filter.
template <int32_t Id, int32_t Size, class Filter> class OvkFEffectParamClass : public OvkFBaseParamClass {
public:
    OvkFEffectParamClass() { }
    explicit OvkFEffectParamClass(const OvkFBaseParamClass& other) : OvkFBaseParamClass(other) { }
    ~OvkFEffectParamClass() override { }

    int32_t GetFilterId() const override { return Id; }
    OvkFBase* CreateFilter() const override;
    int32_t GetParamSize() const override { return Size; }
};

class OvkFCMY3;
class OvkFKaiga;
class OvkFMetal;
class OvkFMono;
class OvkFPGE7;
class OvkFSepia2;
class OvkFSharp;
class OvkFSkin;

class OvkFCMY3ParamClass : public OvkFEffectParamClass<1002, 280, OvkFCMY3> {
public:
    using OvkFEffectParamClass::OvkFEffectParamClass;
    // int32 fields at offsets 0, 4, 8.
    virtual OvkZResult SetColorBalance(int32_t cyan, int32_t magenta, int32_t yellow);
    // int32 fields at offsets 12, 16, 20.
    virtual OvkZResult SetBrightnessContrast(int32_t brightness, int32_t contrast, int32_t contrastCenter);
};

class OvkFKaigaParamClass : public OvkFEffectParamClass<1300, 272, OvkFKaiga> {
public:
    using OvkFEffectParamClass::OvkFEffectParamClass;
};

class OvkFMetalParamClass : public OvkFEffectParamClass<1500, 260, OvkFMetal> {
public:
    using OvkFEffectParamClass::OvkFEffectParamClass;
};

class OvkFMonoParamClass : public OvkFEffectParamClass<1600, 260, OvkFMono> {
public:
    using OvkFEffectParamClass::OvkFEffectParamClass;
};

class OvkFPGE7ParamClass : public OvkFEffectParamClass<2300, 2062, OvkFPGE7> {
public:
    using OvkFEffectParamClass::OvkFEffectParamClass;
    // The low 16 bits of each into the seven strengths; file names stay.
    virtual OvkZResult SetStrengths(int32_t s0, int32_t s1, int32_t s2, int32_t s3, int32_t s4, int32_t s5, int32_t s6);
};

class OvkFSepia2ParamClass : public OvkFEffectParamClass<2401, 268, OvkFSepia2> {
public:
    using OvkFEffectParamClass::OvkFEffectParamClass;
};

class OvkFSharpParamClass : public OvkFEffectParamClass<2500, 256, OvkFSharp> {
public:
    using OvkFEffectParamClass::OvkFEffectParamClass;
    // amount, strength, fixedSize, the low byte of alphaOp, and sharpen 0:
    // the filter smooths.
    virtual OvkZResult SetBlur(int32_t amount, int32_t strength, int32_t fixedSize, int32_t alphaOp);
};

class OvkFSkinParamClass : public OvkFEffectParamClass<2600, 260, OvkFSkin> {
public:
    using OvkFEffectParamClass::OvkFEffectParamClass;
};

#endif
