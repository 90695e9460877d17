/*
 * Builds the sample files on the first request and hands the same set to every later caller.
 * GetSamples runs one shell script in a temp folder, then makes one more picture in C++ by
 * splicing a thumbnail segment into a finished JPEG. Callers must check ok before using a file,
 * since a failed build is still returned.
 */
#ifndef CORVANE_BROWSERPICTURETESTSUPPORT_H
#define CORVANE_BROWSERPICTURETESTSUPPORT_H
// Sample pictures of the browser tests, made once per test program in one
// folder by the Linux tools: cjpeg with each chroma sampling and
// progressive, exiftool for Exif blocks, orientations and an embedded
// thumbnail, and the Shift-JIS bytes of the kind words by iconv.
#include <stdint.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace browser_test {

struct Samples {
    corvane_test::TempFolder folder;
    // True only once the script has exited with 0 and jfxx.jpg has been written as well.
    bool ok = false;
    std::string log;
    std::string File(const char* name) const { return folder.File(name); }
    // The bytes iconv wrote into a file of the folder.
    std::string Word(const char* name) const
    {
        // The script writes the words with printf and no newline, so these are exactly the word's
        // bytes, including the leading '+' of w_thumb and the leading space of w_file.
        std::vector<uint8_t> bytes;
        corvane_test::ReadWholeFile(folder.File(name), &bytes);
        return std::string(bytes.begin(), bytes.end());
    }
};

// A JPEG's bytes with a JFXX thumbnail (a whole JPEG) after its JFIF segment.
inline std::vector<uint8_t> WithJfxxThumbnail(const std::vector<uint8_t>& jpeg, const std::vector<uint8_t>& thumb)
{
    // Input that doesn't have an APP0 marker right after the two SOI bytes comes back unchanged.
    if (jpeg.size() < 6 || jpeg[2] != 0xFF || jpeg[3] != 0xE0)
        return jpeg;
    // The stored length counts its own two bytes but not the marker, hence 4 + length: a length of
    // 16 puts the new segment at offset 20.
    const size_t after = 4 + (size_t(jpeg[4]) << 8 | jpeg[5]);
    std::vector<uint8_t> segment = {0xFF, 0xE0, 0, 0, 'J', 'F', 'X', 'X', 0, 0x10};
    segment.insert(segment.end(), thumb.begin(), thumb.end());
    // The marker is left out here too: a 1000-byte thumb gives 1010 - 2 = 1008, stored high byte
    // first as 03 F0. The field has 16 bits, so thumb may have at most 65527 bytes.
    const size_t length = segment.size() - 2;
    segment[2] = uint8_t(length >> 8);
    segment[3] = uint8_t(length);
    std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + after);
    out.insert(out.end(), segment.begin(), segment.end());
    out.insert(out.end(), jpeg.begin() + after, jpeg.end());
    return out;
}

inline const Samples& GetSamples()
{
    static std::unique_ptr<Samples> samples;
    if (samples != nullptr)
        return *samples;
    // Set before the build runs, so a failure is kept and not tried again.
    samples.reset(new Samples);
    // set -e ends the script at the first failing step. Order matters, as later steps copy or
    // embed earlier results: camera.jpg needs thumb.jpg, and side.THM is a copy of exif.jpg with
    // its Exif block.
    const std::string script =
        "set -e; "
        "convert -size 320x240 gradient:red-blue -depth 8 p.ppm; "
        "convert -size 64x48 gradient:green-yellow -depth 8 t.ppm; "
        "convert -size 1x300 gradient:white-black -depth 8 thin.ppm; "
        "cjpeg -quality 85 p.ppm > s420.jpg; "
        "cjpeg -quality 85 -sample 2x1 p.ppm > s422.jpg; "
        "cjpeg -quality 85 -sample 1x1 p.ppm > s444.jpg; "
        "cjpeg -quality 85 -progressive p.ppm > prog.jpg; "
        "cjpeg -quality 85 t.ppm > thumb.jpg; "
        "cjpeg -quality 85 thin.ppm > thin.jpg; "
        "cp s420.jpg exif.jpg; exiftool -q -overwrite_original -Make=Corvane -Orientation#=6 exif.jpg; "
        "cp prog.jpg exifprog.jpg; exiftool -q -overwrite_original -Make=Corvane exifprog.jpg; "
        "cp s420.jpg camera.jpg; "
        "exiftool -q -overwrite_original -Make=Corvane '-ThumbnailImage<=thumb.jpg' camera.jpg; "
        "cp s420.jpg rot270.jpg; exiftool -q -overwrite_original -Orientation#=8 rot270.jpg; "
        "cp exif.jpg side.THM; printf x > side.xyz; printf 'plain text' > readme.xyz; "
        "convert -seed 7 -size 1200x900 plasma: -quality 97 big.jpg; "
        "exiftool -q -overwrite_original -Make=Corvane big.jpg; "
        "convert p.ppm pic.bmp; convert p.ppm -compress none pic.tif; "
        "printf '\uFF8C\uFF9F\uFF9B\uFF78\uFF9E\uFF9A\uFF6F\uFF7C\uFF8C\uFF9E' | iconv -t CP932 > w_prog; "
        "printf '+\uFF7B\uFF91\uFF88\uFF72\uFF99' | iconv -t CP932 > w_thumb; "
        "printf '\uFF84\uFF9E\uFF97\uFF72\uFF8C\uFF9E' | iconv -t CP932 > w_drive; "
        "printf '\uFF8C\uFF6B\uFF99\uFF80\uFF9E' | iconv -t CP932 > w_folder; "
        "printf ' \uFF8C\uFF67\uFF72\uFF99' | iconv -t CP932 > w_file";
    samples->ok = corvane_test::RunHostCommand(
                      "cd '" + corvane_test::UnixPath(samples->folder.Path()) + "' && " + script, &samples->log) == 0;
    if (samples->ok) {
        std::vector<uint8_t> jpeg, thumb;
        samples->ok = corvane_test::ReadWholeFile(samples->File("s420.jpg"), &jpeg) &&
                      corvane_test::ReadWholeFile(samples->File("thumb.jpg"), &thumb) &&
                      corvane_test::WriteWholeFile(samples->File("jfxx.jpg"), WithJfxxThumbnail(jpeg, thumb));
    }
    return *samples;
}

}  // namespace browser_test

#endif
