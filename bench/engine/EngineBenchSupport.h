#ifndef CORVANE_ENGINEBENCHSUPPORT_H
#define CORVANE_ENGINEBENCHSUPPORT_H
// What the engine benchmarks share: the computed test picture in an image
// buffer, and the same pixels written for ImageMagick.
#include <stdint.h>

#include <functional>
#include <string>

class OvkEImageSettings;
class OvkZTccb;

namespace bench {

// Starts the image host with 512 MiB of memory and its swap file in the
// folder, and makes the settings the engine's default (the engine owns
// them). Fails the benchmark when the host cannot start.
void StartEngineHost(const std::string& swapFolder, OvkEImageSettings* defaults);

// The value of channel c (0 blue, 1 green, 2 red) of pixel (x, y).
typedef uint8_t (*ChannelFunc)(int32_t x, int32_t y, int c);

// A new 4-byte buffer of the engine's default section holding width x
// height pixels of the channel function, the fourth byte 255. Fails the
// benchmark when it cannot be made.
OvkZTccb* MakeEnginePicture(int32_t width, int32_t height, ChannelFunc channel);

// Writes the pixels as raw RGB into the folder and has ImageMagick turn them
// into its pixel cache at the given depth; answers the cache's Unix path.
// Fails the benchmark when ImageMagick cannot.
std::string WriteImageMagickCache(const std::string& rawWindowsPath, const std::string& cacheWindowsPath, int32_t width,
                                  int32_t height, ChannelFunc channel, int depth);

// One run of ImageMagick for a comparison: the loading alone (load followed
// by null:), then load with the operation printing the result's width,
// height and depth into the file at printedWindowsPath; answers the
// difference of the two times (at least a microsecond) after checking that
// the printed text begins with expected. Fails the benchmark otherwise.
std::function<double()> ImageMagickRun(const std::string& load, const std::string& operation,
                                       const std::string& expected, const std::string& printedWindowsPath);

}  // namespace bench

#endif
