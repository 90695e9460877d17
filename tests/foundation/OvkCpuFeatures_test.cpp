/*
 * Checks how raw processor identification values become one 32-bit word, first with made-up values
 * and then with the processor that runs the test. The tables build a value record, hand it to
 * Classify and compare the whole word or just its class bits. In the expected words the top byte
 * stands for the vendor, the bits from 0x100 up for features and the low byte for the processor
 * class. The last test ties Get, Detect, ReadProcessor and the detection counter together, and its
 * order matters because Detect raises the counter.
 */
#include "OvkCpuFeatures.h"

#include <gtest/gtest.h>
#include <string.h>

namespace {
namespace ovk_cpu_features_test {

// Leaf 1 EDX feature sets of a few well-known parts.
const uint32_t kFpu = 1u << 0, kCx8 = 1u << 8, kCmov = 1u << 15, kMmx = 1u << 23, kSse = 1u << 25;
// Unlike the bits above, this one is passed in extendedEdx, not in the leaf 1 word. The AMD and
// Centaur rows expect it to count only when the highest extended leaf is at least 0x80000001.
const uint32_t k3DNow = 1u << 31;

OvkCpuIdValues WithCpuid(const char* vendor, uint32_t signature, uint32_t edx, uint32_t maxExt = 0, uint32_t extEdx = 0)
{
    // The toggle and divide fields keep their defaults here, and the rows built this way expect
    // the CPUID bit 0x100. Exactly 12 vendor bytes are copied, without a terminator, so a shorter
    // name would read past its end.
    OvkCpuIdValues v;
    memcpy(v.vendor, vendor, 12);
    v.signature = signature;
    v.featureEdx = edx;
    v.maxExtendedLeaf = maxExt;
    v.extendedEdx = extEdx;
    return v;
}

}  // namespace ovk_cpu_features_test
}  // namespace

TEST(OvkCpuFeatures, ClassifiesKnownProcessors)
{
    using namespace ovk_cpu_features_test;
    struct Case {
        const char* name;
        OvkCpuIdValues values;
        uint32_t word;
    };
    // The signature holds stepping, model, family and type from the low bits up, so 0x58C is
    // family 5, model 8, stepping 12. For the Pentium III row, 0x5F04 is 0x4000 (compare-exchange)
    // + 0x1000 (SSE) + 0x800 (MMX) + 0x400 (conditional moves) + 0x200 (FPU) + 0x100 (CPUID) +
    // class 4. The type bits count too: 0x1580 has the family and model of a K6-2 but gets class
    // 0.
    const Case kCases[] = {
        {"Pentium III", WithCpuid("GenuineIntel", 0x672, kFpu | kCx8 | kCmov | kMmx | kSse), 0x01005F04u},
        {"Pentium II", WithCpuid("GenuineIntel", 0x652, kFpu | kCx8 | kCmov | kMmx), 0x01004F04u},
        {"Pentium MMX", WithCpuid("GenuineIntel", 0x543, kFpu | kCx8 | kMmx), 0x01004B03u},
        {"Intel 486 with CPUID", WithCpuid("GenuineIntel", 0x480, kFpu), 0x01000302u},
        {"Intel family 3", WithCpuid("GenuineIntel", 0x300, 0), 0x01000100u},
        {"AMD K6-2", WithCpuid("AuthenticAMD", 0x58C, kFpu | kCx8 | kMmx, 0x80000001u, k3DNow), 0x02006B60u},
        {"AMD K6 without extended leaves", WithCpuid("AuthenticAMD", 0x562, kMmx, 0x80000000u, k3DNow), 0x02000960u},
        {"AMD K5", WithCpuid("AuthenticAMD", 0x531, kFpu), 0x02000350u},
        {"AMD 5x86", WithCpuid("AuthenticAMD", 0x4F4, kFpu), 0x02000340u},
        {"AMD family 5 model 4", WithCpuid("AuthenticAMD", 0x540, kFpu), 0x02000300u},
        {"AMD Athlon", WithCpuid("AuthenticAMD", 0x612, kFpu | kCmov | kMmx, 0x80000008u, k3DNow), 0x02002FA0u},
        {"AMD Athlon model 3", WithCpuid("AuthenticAMD", 0x630, kFpu), 0x0200030Fu},
        {"AMD K6 of processor type 1", WithCpuid("AuthenticAMD", 0x1580, 0), 0x02000100u},
        {"Cyrix 6x86", WithCpuid("CyrixInstead", 0x520, kFpu), 0x03000320u},
        {"Cyrix MII", WithCpuid("CyrixInstead", 0x600, kFpu | kCmov | kMmx), 0x03000F30u},
        {"Cyrix 3DNow! not trusted", WithCpuid("CyrixInstead", 0x600, 0, 0x80000001u, k3DNow), 0x03000130u},
        {"Centaur C6", WithCpuid("CentaurHauls", 0x541, kFpu | kMmx), 0x04000B70u},
        {"Centaur WinChip 2", WithCpuid("CentaurHauls", 0x585, kMmx, 0x80000001u, k3DNow), 0x04002970u},
        {"Centaur family 5 other", WithCpuid("CentaurHauls", 0x590, 0), 0x04000100u},
        {"Centaur family 6", WithCpuid("CentaurHauls", 0x670, 0), 0x0400010Fu},
        {"Rise mP6", WithCpuid("RiseRiseRise", 0x502, kFpu | kMmx), 0x05000B90u},
        {"Rise other", WithCpuid("RiseRiseRise", 0x520, 0), 0x05000100u},
        {"Unknown vendor", WithCpuid("SomeoneElse!", 0x600, kFpu | kMmx, 0x80000001u, k3DNow), 0x00000B00u},
        {"386",
         [] {
             // Without CPUID the class comes from flag behaviour alone: no alignment-check toggle
             // gives 1, no ID toggle gives 2, and flags that survive a divide turn the latter into
             // a Cyrix word.
             OvkCpuIdValues v;
             v.alignmentCheckToggles = false;
             return v;
         }(),
         0x00000001u},
        {"486 without CPUID",
         [] {
             OvkCpuIdValues v;
             v.idFlagToggles = false;
             return v;
         }(),
         0x00000002u},
        {"Cyrix without CPUID",
         [] {
             OvkCpuIdValues v;
             v.idFlagToggles = false;
             v.divideKeepsFlags = true;
             return v;
         }(),
         0x03000010u},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(OvkCpuFeatures::Classify(c.values), c.word)
            << c.name << ": 0x" << std::hex << OvkCpuFeatures::Classify(c.values);
}

TEST(OvkCpuFeatures, FamilyFifteenIsClassFifteenForNamedVendorsOnly)
{
    struct Case {
        const char* vendor;
        uint32_t cls;
    };
    const Case kCases[] = {
        {"GenuineIntel", 15}, {"AuthenticAMD", 15}, {"CyrixInstead", 15},
        {"CentaurHauls", 15}, {"RiseRiseRise", 15}, {"HygonGenuine", 0},
    };
    // 0x00870F10 has base family 15 and extended family 8. Adding the two would give 23, but the
    // expected class stays 15.
    for (const Case& c : kCases)
        for (uint32_t signature : {0xF00u, 0xF29u, 0x00870F10u})  // extended family ignored
            EXPECT_EQ(OvkCpuFeatures::Classify(ovk_cpu_features_test::WithCpuid(c.vendor, signature, 0)) &
                          kOvkCpuClassMask,
                      c.cls)
                << c.vendor << " 0x" << std::hex << signature;
}

TEST(OvkCpuFeatures, GetDetectsOnceAndMatchesThisProcessor)
{
    const uint32_t first = OvkCpuFeatures::Get();
    // The count is taken after the first Get, since an earlier caller in the same process may
    // already have run the detection. Only the difference from here on is compared.
    const int runs = OvkCpuFeatures::DetectionCount();
    EXPECT_EQ(OvkCpuFeatures::Get(), first);
    EXPECT_EQ(OvkCpuFeatures::DetectionCount(), runs);
    EXPECT_GE(runs, 1);

    // Every x86-64 processor has CPUID, a floating-point unit, MMX, SSE,
    // conditional moves and the 8-byte compare-exchange.
    const uint32_t all = kOvkCpuHasCpuid | kOvkCpuHasFpu | kOvkCpuHasCmov | kOvkCpuHasMmx | kOvkCpuHasSse |
                         kOvkCpuHasCmpxchg8b;
    EXPECT_EQ(first & all, all) << std::hex << first;
    EXPECT_EQ(first, OvkCpuFeatures::Classify(OvkCpuFeatures::ReadProcessor()));

    // Detect runs again on each call, unlike Get. The exact runs + 1 also shows that the
    // ReadProcessor and Classify calls above did not count as detections.
    EXPECT_EQ(OvkCpuFeatures::Detect(), first);
    EXPECT_EQ(OvkCpuFeatures::DetectionCount(), runs + 1);
}
