// The effect filters' parameter classes: the factory makes each from its id
// with its filter's block size and defaults, the setters change their
// fields over the defaults, copies keep the block, unknown ids give null.
#include "OvkFEffectParamClass.h"

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <vector>

#include "OvkFCMY3.h"
#include "OvkFKaiga.h"
#include "OvkFNxN.h"
#include "OvkFPGE7.h"
#include "OvkFPointFilter.h"

namespace {
namespace ovkf_effect_param_class_test {

// Copies the four bytes out rather than casting the pointer, so any offset works whatever its
// alignment. The caller keeps offset + 4 within the block.
int32_t Int(const std::vector<uint8_t>& b, int offset)
{
    int32_t v;
    memcpy(&v, &b[size_t(offset)], 4);
    return v;
}

// Sizes the buffer from GetParamSize() and lets EnsureParam() fill it. The check is an EXPECT
// because a function that returns a value cannot use ASSERT; after a failure the test goes on with
// whatever the buffer holds.
std::vector<uint8_t> Block(OvkFBaseParamClass* p)
{
    std::vector<uint8_t> b(size_t(p->GetParamSize()));
    EXPECT_EQ(p->EnsureParam(b.data()), kOvkOk);
    return b;
}

}  // namespace ovkf_effect_param_class_test
}  // namespace

TEST(OvkFEffectParamClass, EachIdMakesItsClassAndFilter)
{
    using namespace ovkf_effect_param_class_test;
    // Each test that uses CreateById registers first, so it can run alone or in any order;
    // registering again in the same process has to be harmless.
    OvkFRegisterEffectParamClasses();
    const struct {
        int32_t id, size;
    } table[] = {{1002, 280},  {1300, 272}, {1500, 260}, {1600, 260},
                 {2300, 2062}, {2401, 268}, {2500, 256}, {2600, 260}};
    for (const auto& t : table) {
        std::unique_ptr<OvkFBaseParamClass> p(OvkFBaseParamClass::CreateById(t.id, nullptr));
        ASSERT_NE(p, nullptr) << t.id;
        EXPECT_EQ(p->GetFilterId(), t.id);
        EXPECT_EQ(p->GetParamSize(), t.size);
        std::unique_ptr<OvkFBase> f(p->CreateFilter());
        ASSERT_NE(f, nullptr);
        // The size is stated twice, by the parameter class and by the filter it creates; info[1]
        // is the filter's figure and the two must agree.
        int32_t info[2] = {};
        EXPECT_EQ(f->GetParamInfo(info), kOvkOk);
        EXPECT_EQ(info[1], t.size) << t.id;
        // The block starts as the filter's defaults; a copy keeps it.
        std::vector<uint8_t> defaults(size_t(t.size));
        ASSERT_EQ(f->GetDefaultParameter(defaults.data()), kOvkOk);
        EXPECT_EQ(Block(p.get()), defaults) << t.id;
        std::unique_ptr<OvkFBaseParamClass> copy(p->Clone());
        ASSERT_NE(copy, nullptr);
        EXPECT_TRUE(copy->IsEqual(p.get()));
    }
    // 1001 and 2400 lie one below the real ids 1002 and 2401, so a lookup that settles for the
    // nearest id would show up here.
    for (int32_t id : {0, 1001, 2400, -1})
        EXPECT_EQ(OvkFBaseParamClass::CreateById(id, nullptr), nullptr) << id;
}

TEST(OvkFEffectParamClass, SepiaTwoDefaults)
{
    using namespace ovkf_effect_param_class_test;
    OvkFRegisterEffectParamClasses();
    std::unique_ptr<OvkFBaseParamClass> p(OvkFBaseParamClass::CreateById(2401, nullptr));
    ASSERT_NE(p, nullptr);
    EXPECT_NE(dynamic_cast<OvkFSepia2ParamClass*>(p.get()), nullptr);
    // Has to come before Block(), which calls EnsureParam(): a newly made object holds no block,
    // yet the defaults can still be read from it below.
    EXPECT_FALSE(p->HasBlock());
    const std::vector<uint8_t> b = Block(p.get());
    EXPECT_EQ(Int(b, 0), 20);
    EXPECT_EQ(Int(b, 4), 80);
    EXPECT_EQ(Int(b, 8), 90);
}

TEST(OvkFEffectParamClass, SetBlurStartsFromTheSharpDefaults)
{
    using namespace ovkf_effect_param_class_test;
    OvkFSharpParamClass p;
    // The last argument is wider than the field it sets: 0x102 is 258, and only its low byte, 2,
    // is expected in alphaOp.
    ASSERT_EQ(p.SetBlur(40, 60, 5, 0x102), kOvkOk);
    const std::vector<uint8_t> b = Block(&p);
    OvkFSharpBlock s;
    memcpy(&s, b.data(), sizeof s);
    EXPECT_EQ(s.amount, 40);
    EXPECT_EQ(s.strength, 60);
    EXPECT_EQ(s.fixedSize, 5);
    EXPECT_EQ(s.alphaOp, 2);
    EXPECT_EQ(s.sharpen, 0);
    EXPECT_EQ(s.thinSmooth, 1);  // the rest stays at the defaults
    EXPECT_EQ(s.maxSize, 21);
    EXPECT_EQ(s.thinSharpenSize, 7);
}

TEST(OvkFEffectParamClass, OtherSetters)
{
    using namespace ovkf_effect_param_class_test;
    OvkFPGE7ParamClass pge;
    ASSERT_EQ(pge.SetStrengths(0, 0, 0, 0, 0, 0, 0), kOvkOk);
    EXPECT_FALSE(OvkFPGE7::HasEffect(Block(&pge).data()));
    // 0x10005 is 65541; without the bit above the low 16 it is 5, so bytes 0 and 1 read 5 and 0.
    // The seventh argument is found at byte 12, which fits two bytes per strength (6 x 2).
    ASSERT_EQ(pge.SetStrengths(0x10005, 1, 2, 3, 4, 5, 6), kOvkOk);
    const std::vector<uint8_t> b = Block(&pge);
    EXPECT_EQ(b[0], 5);
    EXPECT_EQ(b[1], 0);
    EXPECT_EQ(b[12], 6);

    OvkFCMY3ParamClass cmy;
    ASSERT_EQ(cmy.SetColorBalance(1, -2, 3), kOvkOk);
    // The second setter must build on the block the first one left, so 1, -2, 3 survive it. 300
    // and 2043 are expected back as given, with no clamping to a byte.
    ASSERT_EQ(cmy.SetBrightnessContrast(4, 300, 2043), kOvkOk);
    const std::vector<uint8_t> c = Block(&cmy);
    const int32_t expect[] = {1, -2, 3, 4, 300, 2043};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Int(c, i * 4), expect[i]) << i;
    OvkFCMY3Block defaults;
    OvkFCMY3 f;
    ASSERT_EQ(f.GetDefaultParameter(&defaults), kOvkOk);
    // The two setters cover six 4-byte fields, 24 bytes; the other 256 of the 280 must still equal
    // the filter's defaults.
    EXPECT_EQ(0, memcmp(c.data() + 24, reinterpret_cast<uint8_t*>(&defaults) + 24, 280 - 24));
}
