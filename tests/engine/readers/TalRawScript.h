/*
 * Stands in for a raw-image library by answering an engine's open call with an object whose
 * replies come from one shared script. A test first constructs the installer, which resets the
 * script and registers the open function, and then edits the script. The getters read the script
 * at the moment of each call, so later edits reach an image that is already open. Setter calls and
 * band reads append to the same script, where the test inspects them afterwards.
 */
#ifndef CORVANE_TALRAWSCRIPT_H
#define CORVANE_TALRAWSCRIPT_H
// A scripted raw-image library for the engine tests: chosen camera values,
// ranges and failures; every setter call logged in order; bands filled
// with a computed picture and their first rows recorded.
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "OvkETalRawLib.h"

namespace tal_raw_script {

struct Script {
    // The width also fixes how many pixels each band row receives; the height is only reported and
    // does not limit the rows filled.
    int32_t width = 16, height = 10, x = 0, y = 0;
    uint16_t wb[3] = {512, 256, 384};
    int16_t matrix[9] = {256, 0, 0, 0, 256, 0, 0, 0, 256};
    bool hasGain = false;
    uint16_t gain = 512;
    std::vector<uint16_t> curve = {0, 65535};
    bool rangeOk = true;
    // One pair serves contrast, sharpness and saturation alike, and rangeOk makes all three range
    // queries fail together.
    int32_t minimum = -2, maximum = 2;
    int32_t noiseFlag = 0;
    bool openFails = false;
    std::vector<std::string> log;
    std::vector<int32_t> bandRows;
};

inline Script& S()
{
    // Being a static inside an inline function, this is one object for the whole program, so state
    // survives until the next Installed resets it.
    static Script script;
    return script;
}

// The value of channel k of pixel (x, y): 65,535 and 32,768 at the first
// two pixels of row 0, a computed value elsewhere.
inline uint16_t Value(int32_t x, int32_t y, int k)
{
    if (y == 0 && x == 0)
        return 65535;
    if (y == 0 && x == 1)
        return 32768;
    // Pixel (2, 1) of channel 1 gives 1000 + 20 + 1 = 1021. The mask wraps large sums: x = 54, y =
    // 65, k = 0 gives 65540, stored as 4.
    return static_cast<uint16_t>((y * 1000 + x * 10 + k) & 0xFFFF);
}

class Raw final : public ITalRawImage {
public:
    int32_t QueryInterface(const TalIid&, void** out) override
    {
        *out = nullptr;
        return -1;
    }
    uint32_t AddRef() override { return ++m_count; }
    uint32_t Release() override
    {
        const uint32_t left = --m_count;
        // Deletion happens here when the last reference goes; the private destructor keeps callers
        // from deleting the object directly.
        if (left == 0)
            delete this;
        return left;
    }
    int32_t GetOutputWidth(int32_t* w) override { return *w = S().width, 0; }
    int32_t GetOutputHeight(int32_t* h) override { return *h = S().height, 0; }
    int32_t GetAreaOffset(int32_t* x, int32_t* y) override
    {
        *x = S().x;
        *y = S().y;
        return 0;
    }
    int32_t GetNoiseReductionFlag(int32_t* f) override { return *f = S().noiseFlag, 0; }
    int32_t GetWhiteBalance(uint16_t* r, uint16_t* g, uint16_t* b) override
    {
        *r = S().wb[0];
        *g = S().wb[1];
        *b = S().wb[2];
        return 0;
    }
    int32_t GetColorMatrix(int16_t v[9]) override
    {
        for (int i = 0; i < 9; ++i)
            v[i] = S().matrix[i];
        return 0;
    }
    int32_t GetGain(uint16_t* g) override
    {
        // On failure the caller's value is left untouched.
        if (!S().hasGain)
            return -1;
        *g = S().gain;
        return 0;
    }
    int32_t GetToneCurve(uint16_t* values, int32_t capacity, int32_t* count) override
    {
        *count = static_cast<int32_t>(S().curve.size());
        for (int32_t i = 0; values != nullptr && i < capacity && i < *count; ++i)
            values[i] = S().curve[i];
        return 0;
    }
    int32_t GetContrastRange(int32_t* a, int32_t* b) override { return Range(a, b); }
    int32_t GetSharpnessRange(int32_t* a, int32_t* b) override { return Range(a, b); }
    int32_t GetSaturationRange(int32_t* a, int32_t* b) override { return Range(a, b); }
    int32_t SetExposureBias(int32_t v, int32_t d) override { return Log("exposure", v, d); }
    int32_t SetColorTemperature(int32_t v) override { return Log("temperature", v); }
    int32_t SetTemperatureStep(int32_t v) override { return Log("step", v); }
    int32_t SetWhiteBalanceGains(uint8_t r, uint8_t g, uint8_t b) override { return Log("gains", r, g, b); }
    int32_t SetOutputColorSpace(int32_t v) override { return Log("space", v); }
    int32_t SetContrast(int32_t v) override { return Log("contrast", v); }
    int32_t SetSharpness(int32_t v) override { return Log("sharpness", v); }
    int32_t SetSaturation(int32_t v) override { return Log("saturation", v); }
    int32_t SetSaturationPreset(int32_t v) override { return Log("preset", v); }
    int32_t SetWhiteBalanceMode(int32_t v) override { return Log("wbmode", v); }
    int32_t SetColorConversion(int32_t v) override { return Log("conversion", v); }
    int32_t SetContrastSwitch(int32_t v) override { return Log("contrastswitch", v); }
    int32_t SetSharpnessSwitch(int32_t v) override { return Log("sharpnessswitch", v); }
    int32_t SetSaturationMode(int32_t v) override { return Log("saturationmode", v); }
    int32_t SetNoiseMode(int32_t v) override { return Log("noise", v); }
    int32_t BeginBands(int32_t rows, int32_t bytes, int32_t) override
    {
        // ReadBand depends on these two values; without this call m_rows is 0 and a band is left
        // unwritten.
        m_rows = rows;
        m_bytes = bytes;
        return 0;
    }
    int32_t ReadBand(int32_t row, void* band) override
    {
        S().bandRows.push_back(row);
        for (int32_t r = 0; r < m_rows; ++r) {
            // Rows lie m_bytes apart, which must cover width * 3 samples of two bytes: 96 bytes at
            // the default width of 16. The buffer needs room for all m_rows rows, even in a last
            // band that runs past the height.
            uint16_t* out = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(band) + r * m_bytes);
            for (int32_t x = 0; x < S().width; ++x)
                for (int k = 0; k < 3; ++k)
                    out[x * 3 + k] = Value(x, row + r, k);
        }
        return 0;
    }
    int32_t EndBands() override { return 0; }

private:
    ~Raw() { }
    int32_t Range(int32_t* a, int32_t* b)
    {
        if (!S().rangeOk)
            return -1;
        *a = S().minimum;
        *b = S().maximum;
        return 0;
    }
    // 0x7FFFFFFF marks an absent argument, so a real argument of that value would be missing from
    // the text. SetExposureBias(-1, 3) logs "exposure -1 3".
    int32_t Log(const char* name, int32_t a, int32_t b = 0x7FFFFFFF, int32_t c = 0x7FFFFFFF)
    {
        char text[96];
        if (c != 0x7FFFFFFF)
            snprintf(text, sizeof text, "%s %d %d %d", name, static_cast<int>(a), static_cast<int>(b),
                     static_cast<int>(c));
        else if (b != 0x7FFFFFFF)
            snprintf(text, sizeof text, "%s %d %d", name, static_cast<int>(a), static_cast<int>(b));
        else
            snprintf(text, sizeof text, "%s %d", name, static_cast<int>(a));
        S().log.push_back(text);
        return 0;
    }
    // Starts at 1 because Open hands this first reference to its caller, who must release it.
    uint32_t m_count = 1;
    int32_t m_rows = 0, m_bytes = 0;
};

inline int32_t Open(ITalRawImage** out, ITalImgProperty*, intptr_t)
{
    *out = nullptr;
    if (S().openFails)
        return -1;
    *out = new Raw;
    return 0;
}

// Installs the scripted library with a fresh script for one test.
class Installed {
public:
    Installed()
    {
        // Resetting comes before the test's own edits, so script changes made earlier are lost.
        // The destructor leaves the script alone, and the log stays readable afterwards.
        S() = Script();
        OvkESetTalRawOpen(Open);
    }
    ~Installed() { OvkESetTalRawOpen(nullptr); }
};

// The log entries that begin with one of the names, in order.
inline std::vector<std::string> Calls(const std::string& prefix)
{
    // Matching is by plain prefix: "contrast" also picks up "contrastswitch 1", while "contrast "
    // with a trailing space does not. An empty prefix returns the whole log.
    std::vector<std::string> out;
    for (const std::string& s : S().log)
        if (s.compare(0, prefix.size(), prefix) == 0)
            out.push_back(s);
    return out;
}

}  // namespace tal_raw_script

#endif
