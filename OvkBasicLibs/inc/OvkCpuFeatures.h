#ifndef OVKCPUFEATURES_H
#define OVKCPUFEATURES_H
// The processor feature word: which x86 processor the library runs on and
// which instruction-set extensions it offers, detected once per process.
#include <stdint.h>

// Bits of the feature word.
enum OvkCpuFeatureBits : uint32_t {
    kOvkCpuClassMask = 0x000000FFu,  // processor class, see OvkCpuClass
    kOvkCpuHasCpuid = 0x00000100u,
    kOvkCpuHasFpu = 0x00000200u,
    kOvkCpuHasCmov = 0x00000400u,
    kOvkCpuHasMmx = 0x00000800u,
    kOvkCpuHasSse = 0x00001000u,
    kOvkCpuHas3DNow = 0x00002000u,
    kOvkCpuHasCmpxchg8b = 0x00004000u,
    kOvkCpuVendorMask = 0x0F000000u,  // vendor << 24, see OvkCpuVendor
    kOvkCpuVendorShift = 24,
};

// Vendor numbers (bits 24 to 27 of the word).
enum OvkCpuVendor : uint32_t {
    kOvkCpuVendorOther = 0,
    kOvkCpuVendorIntel = 1,
    kOvkCpuVendorAmd = 2,
    kOvkCpuVendorCyrix = 3,
    kOvkCpuVendorCentaur = 4,
    kOvkCpuVendorRise = 5,
};

// Processor classes (the low byte of the word).
enum OvkCpuClass : uint32_t {
    kOvkCpuClassUnknown = 0,
    kOvkCpuClass386 = 1,
    kOvkCpuClass486 = 2,        // also Intel family 4
    kOvkCpuClassPentium = 3,    // Intel family 5
    kOvkCpuClassP6 = 4,         // Intel family 6
    kOvkCpuClassLater = 15,     // family 7 or above of a named vendor
    kOvkCpuClassCyrix486 = 16,  // Cyrix family 4, or a Cyrix without CPUID
    kOvkCpuClassCyrix5 = 32,
    kOvkCpuClassCyrix6 = 48,
    kOvkCpuClassAmd486 = 64,
    kOvkCpuClassAmdK5 = 80,
    kOvkCpuClassAmdK6 = 96,
    kOvkCpuClassCentaurC6 = 112,
    kOvkCpuClassRiseMp6 = 144,
    kOvkCpuClassAmdK7 = 160,
};

// What the detection reads from the processor. Filled from the real
// processor by OvkCpuFeatures::ReadProcessor, or by hand to classify any
// processor (tests, diagnostics).
struct OvkCpuIdValues {
    bool alignmentCheckToggles = true;  // flags bit 18 can be changed (not a 386)
    bool idFlagToggles = true;          // flags bit 21 can be changed: CPUID exists
    bool divideKeepsFlags = false;      // without CPUID: the 5 / 2 test left the flags alone (Cyrix)
    char vendor[13] = {};               // leaf 0: EBX, EDX, ECX as 12 characters
    uint32_t signature = 0;             // leaf 1: EAX
    uint32_t featureEdx = 0;            // leaf 1: EDX
    uint32_t maxExtendedLeaf = 0;       // leaf 0x80000000: EAX
    uint32_t extendedEdx = 0;           // leaf 0x80000001: EDX
};

// The process-wide feature word. The first Get runs the detection; the word
// is the same whichever thread computes it, so the cache needs no lock.
class OvkCpuFeatures {
public:
    // The cached word, detected on the first call.
    static uint32_t Get();
    // Runs the detection again, stores the word and answers it.
    static uint32_t Detect();

    // The word for a set of processor answers.
    static uint32_t Classify(const OvkCpuIdValues& values);
    // The answers of the processor this code runs on.
    static OvkCpuIdValues ReadProcessor();
    // Number of detections run in this process (diagnostics).
    static int DetectionCount();
};

#endif
