/*
 * Identifies the processor and packs its vendor, feature flags and class into one word. The first
 * query reads the CPUID values, classifies them and publishes the word in process-wide atomics;
 * later queries are answered from there. Reading and classifying are separate steps, so the
 * classification depends on its argument alone and also covers processors that the x86-64 reading
 * code cannot meet.
 */
#include "OvkCpuFeatures.h"

#include <atomic>
#include <string.h>

#include <cpuid.h>

namespace {
namespace ovkc_pu_features {

// The cache. Every thread that races through the first Get computes the same
// word, so plain atomic stores are enough.
std::atomic<uint32_t> g_word{0};
std::atomic<bool> g_detected{false};
std::atomic<int> g_detections{0};

// Leaf 1 EDX bits and the extended leaf's 3DNow! bit.
const uint32_t kEdxFpu = 1u << 0;
const uint32_t kEdxCmpxchg8b = 1u << 8;
const uint32_t kEdxCmov = 1u << 15;
const uint32_t kEdxMmx = 1u << 23;
const uint32_t kEdxSse = 1u << 25;
const uint32_t kExtEdx3DNow = 1u << 31;

// Exactly twelve bytes are compared, so id needs that many readable bytes but no terminator.
uint32_t VendorOf(const char* id)
{
    struct Name {
        const char* id;
        uint32_t vendor;
    };
    static const Name kNames[] = {
        {"GenuineIntel", kOvkCpuVendorIntel}, {"AuthenticAMD", kOvkCpuVendorAmd},
        {"CyrixInstead", kOvkCpuVendorCyrix}, {"CentaurHauls", kOvkCpuVendorCentaur},
        {"RiseRiseRise", kOvkCpuVendorRise},
    };
    for (const Name& n : kNames)
        if (memcmp(id, n.id, 12) == 0)
            return n.vendor;
    return kOvkCpuVendorOther;
}

// Class of a processor with CPUID. The family is bits 8 to 11 of the
// signature; the vendor tables match on type, family and model (mask 0x3FF0).
uint32_t ClassOf(uint32_t vendor, uint32_t signature)
{
    const uint32_t family = (signature >> 8) & 0xF;
    // The mask removes the stepping in the low four bits and everything above bit 13. An AMD
    // signature of 0x58C becomes 0x580, which lies between 0x560 and 0x590 and so gives the K6
    // class.
    const uint32_t sig = signature & 0x3FF0;
    // Answer for signatures that the vendor's ranges do not list: families below 6 are unknown, 6
    // and above count as later.
    const uint32_t otherwise = family < 6 ? kOvkCpuClassUnknown : kOvkCpuClassLater;
    switch (vendor) {
    case kOvkCpuVendorIntel:
        switch (family) {
        case 4:
            return kOvkCpuClass486;
        case 5:
            return kOvkCpuClassPentium;
        case 6:
            return kOvkCpuClassP6;
        default:
            return family >= 7 ? kOvkCpuClassLater : kOvkCpuClassUnknown;
        }
    case kOvkCpuVendorAmd:
        if (family == 4)
            return kOvkCpuClassAmd486;
        if (sig >= 0x500 && sig <= 0x530)
            return kOvkCpuClassAmdK5;
        if (sig >= 0x560 && sig <= 0x590)
            return kOvkCpuClassAmdK6;
        if (sig == 0x610 || sig == 0x620)
            return kOvkCpuClassAmdK7;
        return otherwise;
    case kOvkCpuVendorCyrix:
        switch (family) {
        case 4:
            return kOvkCpuClassCyrix486;
        case 5:
            return kOvkCpuClassCyrix5;
        case 6:
            return kOvkCpuClassCyrix6;
        default:
            return family >= 7 ? kOvkCpuClassLater : kOvkCpuClassUnknown;
        }
    case kOvkCpuVendorCentaur:
        if (sig == 0x540 || sig == 0x580)
            return kOvkCpuClassCentaurC6;
        return otherwise;
    case kOvkCpuVendorRise:
        if (sig == 0x500)
            return kOvkCpuClassRiseMp6;
        return otherwise;
    default:
        return kOvkCpuClassUnknown;
    }
}

}  // namespace ovkc_pu_features
}  // namespace

uint32_t OvkCpuFeatures::Get()
{
    using namespace ovkc_pu_features;
    if (g_detected.load(std::memory_order_acquire))
        return g_word.load(std::memory_order_relaxed);
    return Detect();
}

// Probes anew on each call and stores the result again; Get is the way to the cached word.
uint32_t OvkCpuFeatures::Detect()
{
    using namespace ovkc_pu_features;
    const uint32_t word = Classify(ReadProcessor());
    g_word.store(word, std::memory_order_relaxed);
    // Must come after the store of the word. The release pairs with the acquire load in Get, so a
    // thread that sees true also sees the word and not its initial zero.
    g_detected.store(true, std::memory_order_release);
    g_detections.fetch_add(1, std::memory_order_relaxed);
    return word;
}

uint32_t OvkCpuFeatures::Classify(const OvkCpuIdValues& v)
{
    using namespace ovkc_pu_features;
    // The probes run from the oldest processor upwards: a 386 cannot toggle the alignment-check
    // flag, and a processor whose ID flag is fixed has no CPUID. These early returns ignore the
    // CPUID fields of v and leave kOvkCpuHasCpuid unset.
    if (!v.alignmentCheckToggles)
        return kOvkCpuClass386;
    if (!v.idFlagToggles) {
        if (v.divideKeepsFlags)
            return (kOvkCpuVendorCyrix << kOvkCpuVendorShift) | kOvkCpuClassCyrix486;
        return kOvkCpuClass486;
    }

    const uint32_t vendor = VendorOf(v.vendor);
    uint32_t word = kOvkCpuHasCpuid;
    if (v.featureEdx & kEdxFpu)
        word |= kOvkCpuHasFpu;
    if (v.featureEdx & kEdxCmov)
        word |= kOvkCpuHasCmov;
    if (v.featureEdx & kEdxMmx)
        word |= kOvkCpuHasMmx;
    if (v.featureEdx & kEdxSse)
        word |= kOvkCpuHasSse;
    if (v.featureEdx & kEdxCmpxchg8b)
        word |= kOvkCpuHasCmpxchg8b;
    // 3DNow! is only trusted from the two vendors that defined it.
    if ((vendor == kOvkCpuVendorAmd || vendor == kOvkCpuVendorCentaur) && v.maxExtendedLeaf >= 0x80000001u &&
        (v.extendedEdx & kExtEdx3DNow))
        word |= kOvkCpuHas3DNow;
    return (vendor << kOvkCpuVendorShift) | word | ClassOf(vendor, v.signature);
}

OvkCpuIdValues OvkCpuFeatures::ReadProcessor()
{
    OvkCpuIdValues v;
#if defined(__x86_64__)
    // Every x86-64 processor can toggle the alignment-check and ID flags and
    // has CPUID, so the flag probes for the 386, the 486 and the early Cyrix
    // parts have a fixed answer here.
    v.alignmentCheckToggles = true;
    v.idFlagToggles = true;
    unsigned a = 0, b = 0, c = 0, d = 0;
    __cpuid(0, a, b, c, d);
    const unsigned maxLeaf = a;
    // CPUID returns the vendor name in the order EBX, EDX, ECX, so d is copied ahead of c.
    memcpy(v.vendor + 0, &b, 4);
    memcpy(v.vendor + 4, &d, 4);
    memcpy(v.vendor + 8, &c, 4);
    v.vendor[12] = '\0';
    // A leaf above the reported maximum has no dependable contents, so the maximum is checked
    // before the leaf is read; the extended leaves below are treated the same way.
    if (maxLeaf >= 1) {
        __cpuid(1, a, b, c, d);
        v.signature = a;
        v.featureEdx = d;
    }
    __cpuid(0x80000000u, a, b, c, d);
    v.maxExtendedLeaf = a;
    if (a >= 0x80000001u) {
        __cpuid(0x80000001u, a, b, c, d);
        v.extendedEdx = d;
    }
#else
#error "Corvane is built for x86-64 only"
#endif
    return v;
}

// Counts completed runs of Detect. It can exceed one when threads race through the first Get or
// when Detect is called directly.
int OvkCpuFeatures::DetectionCount()
{
    using namespace ovkc_pu_features;
    return g_detections.load(std::memory_order_relaxed);
}
