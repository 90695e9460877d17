/*
 * Puts the same computed pixels into an engine buffer and into an ImageMagick pixel cache, and
 * builds the closure that times ImageMagick's side of a comparison. The benchmarks start the host
 * first, then make the engine picture, and write the cache before timing anything that loads it.
 * Errors go to Fail, and the code after each check relies on it not returning.
 */
#include "EngineBenchSupport.h"

#include "BenchSupport.h"
#include "OvkEImageServer.h"
#include "OvkEImageSettings.h"
#include "OvkTccbScanAccess.h"
#include "OvkXTccbHost.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"
#include "TestSupport.h"

#include <algorithm>
#include <vector>

namespace bench {

void StartEngineHost(const std::string& swapFolder, OvkEImageSettings* defaults)
{
    // The u suffix matters in the last size: 3 << 30 is 3,221,225,472, too large for a signed
    // 32-bit int.
    if (OvkXTccbHost::Init(512 << 20, 512u << 20, 0, swapFolder.c_str(), 0, true, 3u << 30) != 0)
        Fail("image host");
    OvkESetDefaultSettings(defaults);
}

OvkZTccb* MakeEnginePicture(int32_t width, int32_t height, ChannelFunc channel)
{
    OvkZTccbSection* section = OvkEGetDefaultSection();
    OvkZTccb* b = section != nullptr ? section->CreateTccb(4, nullptr, 0) : nullptr;
    if (b == nullptr)
        Fail("picture buffer");
    OvkTccbScanAccess writer;
    const OvkZRect rect(0, 0, width, height);
    if (writer.Open(b, 1, true, &rect) != 0)
        Fail("picture writer");
    std::vector<uint8_t> row(static_cast<size_t>(width) * 4);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
                row[static_cast<size_t>(x) * 4 + c] = c == 3 ? 255 : channel(x, y, c);
        if (writer.WriteLine(row.data()) != 0)
            Fail("picture row");
    }
    (void)writer.Flush();
    // The benchmarks pass this buffer to SetBuffer and then call OvkEFreeBuffer on it themselves.
    return b;
}

std::string WriteImageMagickCache(const std::string& rawWindowsPath, const std::string& cacheWindowsPath, int32_t width,
                                  int32_t height, ChannelFunc channel, int depth)
{
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    size_t i = 0;
    // Channels are numbered blue, green, red, so c counts down from 2 to give the red, green, blue
    // order that rgb: reads.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (int c = 2; c >= 0; --c)
                rgb[i++] = channel(x, y, c);
    const std::string raw = corvane_test::UnixPath(rawWindowsPath);
    const std::string cache = corvane_test::UnixPath(cacheWindowsPath);
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    // Raw RGB has no header, so the size and the 8-bit depth must stand before the input name.
    if (!corvane_test::WriteWholeFile(rawWindowsPath, rgb) ||
        bench::RunCommand("convert -size " + size + " -depth 8 'rgb:" + raw + "' -depth " + std::to_string(depth) +
                          " '" + cache + "'") != 0)
        Fail("writing the picture for ImageMagick");
    return cache;
}

std::function<double()> ImageMagickRun(const std::string& load, const std::string& operation,
                                       const std::string& expected, const std::string& printedWindowsPath)
{
    // Captured by value, since callers pass temporary strings and run the closure later.
    return [load, operation, expected, printedWindowsPath]() {
        const std::string printed = corvane_test::UnixPath(printedWindowsPath);
        const double base = TimeCommand(load + " null:", 1);
        const double whole = TimeCommand(
            "{ " + load + " " + operation + " -format '%w %h %z' info: > '" + printed + "'; }", 1);
        std::vector<uint8_t> text;
        if (base < 0 || whole < 0 || !corvane_test::ReadWholeFile(printedWindowsPath, &text) ||
            std::string(text.begin(), text.end()).compare(0, expected.size(), expected) != 0)
            Fail(("ImageMagick " + operation).c_str());
        // Timing noise can make the difference negative: 0.50 s loading and 0.49 s whole give
        // 0.000001, not -0.01.
        return std::max(whole - base, 1e-6);
    };
}

}  // namespace bench
