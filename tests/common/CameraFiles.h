#ifndef CORVANE_CAMERAFILES_H
#define CORVANE_CAMERAFILES_H
// Camera-like JPEG files made at run time by ImageMagick and exiftool: a
// picture of chosen size with the Exif a camera writes (maker, model, the
// exposure, ISO, lens, artist, both shooting dates, an orientation and an
// Exif thumbnail), and the tags of a written file read back by exiftool
// for comparison. Header only; the tools run through RunHostCommand.
#include <stdlib.h>

#include <map>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace corvane_test {

// The values the camera files carry, by exiftool's tag name as "-s -n"
// prints them.
inline const std::vector<std::pair<std::string, std::string>>& CameraTagValues()
{
    static const std::vector<std::pair<std::string, std::string>> kValues = {
        {"Make", "Brenholt"},
        {"Model", "TV-12 Mark II"},
        {"ExposureTime", "0.004"},
        {"FNumber", "5.6"},
        {"ISO", "400"},
        {"LensModel", "TV 14-42mm F3.5-5.6"},
        {"Artist", "Ana Lopes"},
        {"DateTimeOriginal", "2024:06:15 10:20:30"},
        {"CreateDate", "2024:06:15 10:20:31"},
    };
    return kValues;
}

// The camera's own DateTime (IFD0's ModifyDate to exiftool), which a saved
// file replaces by the time it was written.
constexpr const char* kCameraModifyDate = "2024:06:15 18:00:00";

// The tags that a writer with Exif keeps; the orientation and the thumbnail
// are judged apart.
inline std::vector<std::string> CameraTagNames()
{
    std::vector<std::string> names;
    for (const auto& v : CameraTagValues())
        names.push_back(v.first);
    return names;
}

// Quotes a path for the shell (Windows paths become Unix ones).
inline std::string ShellPath(const std::string& path)
{
    std::string unix = path.find('\\') != std::string::npos || path.find(':') == 1 ? UnixPath(path) : path;
    return "'" + unix + "'";
}

// Writes a camera-like JPEG of width x height (a gradient with a plasma so
// that it compresses like a photograph, or plain gradients when smooth)
// with the tags above, the orientation and a 160 x 120 Exif thumbnail.
// Answers false when the tools are missing or fail.
inline bool MakeCameraJpeg(const std::string& path, int width, int height, int orientation, int quality = 92,
                           bool smooth = false)
{
    if (!HostToolAvailable("convert") || !HostToolAvailable("exiftool"))
        return false;
    const std::string p = ShellPath(path);
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    std::string cmd = "set -e; t=$(mktemp -d); ";
    if (smooth)
        cmd += "convert -size " + size + " gradient:'#c04020'-'#2060d0' ";
    else
        cmd += "convert -size " + size + " -seed 113 plasma:fractal -blur 0x1 ";
    cmd += "-quality " + std::to_string(quality) + " -sampling-factor 2x2 " + p + "; ";
    cmd += "convert " + p + " -resize 160x120! -quality 80 \"$t/thumb.jpg\"; ";
    cmd += "exiftool -q -overwrite_original";
    for (const auto& v : CameraTagValues())
        cmd += " '-" + v.first + "=" + v.second + "'";
    cmd += " '-ModifyDate=" + std::string(kCameraModifyDate) + "' '-Orientation#=" + std::to_string(orientation) +
           "' '-ExifImageWidth=" + std::to_string(width) + "' '-ExifImageHeight=" + std::to_string(height) +
           "' \"-ThumbnailImage<=$t/thumb.jpg\" " + p + "; ";
    cmd += "rm -rf \"$t\"";
    return RunHostCommand(cmd) == 0;
}

// The tags exiftool reads from a file ("-s -n" values, every group), by
// name; an empty map when the tool fails.
inline std::map<std::string, std::string> ExifToolTags(const std::string& path, const std::vector<std::string>& names)
{
    std::map<std::string, std::string> tags;
    std::string cmd = "exiftool -s -s -n -f";
    for (const std::string& n : names)
        cmd += " -" + n;
    cmd += " " + ShellPath(path);
    std::string out;
    if (RunHostCommand(cmd, &out) != 0)
        return tags;
    size_t at = 0;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos)
            end = out.size();
        const std::string line = out.substr(at, end - at);
        const size_t colon = line.find(": ");
        if (colon != std::string::npos)
            tags[line.substr(0, colon)] = line.substr(colon + 2);
        at = end + 1;
    }
    return tags;
}

}  // namespace corvane_test

#endif
