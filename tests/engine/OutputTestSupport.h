#ifndef CORVANE_OUTPUTTESTSUPPORT_H
#define CORVANE_OUTPUTTESTSUPPORT_H
// Helpers of the engine's output tests: smooth test pictures, camera-like
// JPEG files with Exif and the maker's note written by the library's own
// encoder, a small ICC profile, and the Linux tools run over a folder.
#include <stdint.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "OvkBHJpegTools.h"
#include "OvkETalExifLib.h"
#include "OvkZStorage.h"
#include "OvkZTiffExifMakerNote.h"

namespace engine_test {

// A gradient with a little texture: JPEG-friendly, every channel different.
inline Picture SmoothPicture(int32_t w, int32_t h)
{
    Picture p;
    p.rect = OvkZRect(0, 0, w, h);
    p.pixelSize = 4;
    p.bytes.resize(static_cast<size_t>(w) * h * 4);
    size_t i = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            p.bytes[i++] = static_cast<uint8_t>(40 + 150 * x / (w > 1 ? w - 1 : 1));  // blue
            p.bytes[i++] = static_cast<uint8_t>(30 + 180 * y / (h > 1 ? h - 1 : 1));  // green
            p.bytes[i++] = static_cast<uint8_t>(200 - 100 * (x + y) / (w + h));       // red
            p.bytes[i++] = 255;
        }
    return p;
}

// A minimal ICC profile: a 128-byte header with the "acsp" signature and an
// empty tag table; the bytes after it vary with seed.
inline std::vector<uint8_t> SmallIccProfile(uint8_t seed)
{
    std::vector<uint8_t> icc(200, 0);
    icc[2] = 0;
    icc[3] = 200;  // big-endian size
    memcpy(&icc[4], "none", 4);
    icc[8] = 2;
    icc[9] = 0x10;
    memcpy(&icc[12], "mntr", 4);
    memcpy(&icc[16], "RGB ", 4);
    memcpy(&icc[20], "XYZ ", 4);
    memcpy(&icc[36], "acsp", 4);
    for (size_t i = 132; i < icc.size(); ++i)
        icc[i] = static_cast<uint8_t>(seed + i);
    return icc;
}

inline void SetShort(OvkZTiffExifTag* tag, uint16_t number, std::vector<uint16_t> values)
{
    ASSERT_EQ(
        tag->SetValues(number, OvkZTiffExifTypeDefine::kTypeShort, values.data(), static_cast<int>(values.size())),
        kOvkOk);
}

// What a camera-like file carries in its maker's note.
struct MakerNoteValues {
    int orientation = 1;            // IFD0
    int noteOrientation = 0;        // 0: none
    std::vector<uint16_t> flags;    // the three flag queries; empty: none
    std::vector<uint16_t> shading;  // fall-off values; empty: none
    int32_t stepP = 0, stepQ = 0;
    std::vector<int32_t> coefficients;  // tenths of thousandths (x / 10000)
    int distortionVersion = 0;          // 0: none
    std::vector<int16_t> distortion;    // six values; empty: none
    int macro = -1;                     // -1: none
    int colorSpace = -1, colorSpaceEx = -1, flagBits = -1;
    uint32_t focalNum = 0, focalDen = 1;  // 0: none
    uint32_t diagonalNum = 0, diagonalDen = 1;
    int makerFlag = -1;
};

// The container of such a file (owned by the caller).
inline OvkZTiffExifTalvorn* MakeMakerMetadata(const MakerNoteValues& v, int32_t w, int32_t h)
{
    std::unique_ptr<OvkZTiffExifTalvorn> m(new OvkZTiffExifTalvorn);
    EXPECT_EQ(m->InsertIfd(OvkZTiffExifIFD(), -1), kOvkOk);
    EXPECT_EQ(m->InsertExifIfd(OvkZTiffExifIFD(), -1), kOvkOk);
    EXPECT_EQ(m->SetMake("TALVORN", 0), kOvkOk);
    EXPECT_EQ(m->SetModel("TALVORN T-1", 0), kOvkOk);
    OvkZTiffExifTag tag;
    const uint16_t o = static_cast<uint16_t>(v.orientation);
    EXPECT_EQ(tag.SetValues(274, OvkZTiffExifTypeDefine::kTypeShort, &o, 1), kOvkOk);
    EXPECT_EQ(m->SetTag(tag, 0), kOvkOk);
    const uint32_t dims[2] = {static_cast<uint32_t>(w), static_cast<uint32_t>(h)};
    EXPECT_EQ(tag.SetValues(40962, OvkZTiffExifTypeDefine::kTypeLong, &dims[0], 1), kOvkOk);
    EXPECT_EQ(m->SetExifTag(tag, 0), kOvkOk);
    EXPECT_EQ(tag.SetValues(40963, OvkZTiffExifTypeDefine::kTypeLong, &dims[1], 1), kOvkOk);
    EXPECT_EQ(m->SetExifTag(tag, 0), kOvkOk);
    if (v.focalNum != 0) {
        const uint32_t f[2] = {v.focalNum, v.focalDen};
        EXPECT_EQ(tag.SetValues(37386, OvkZTiffExifTypeDefine::kTypeRational, f, 1), kOvkOk);
        EXPECT_EQ(m->SetExifTag(tag, 0), kOvkOk);
    }
    auto note = [&](uint16_t number, uint32_t type, const void* values, int n) {
        OvkZTiffExifTag t;
        EXPECT_EQ(t.SetValues(number, type, values, n), kOvkOk);
        EXPECT_EQ(m->SetMakerNoteTag(t, 0), kOvkOk);
    };
    auto noteShort = [&](uint16_t number, int value) {
        if (value < 0)
            return;
        const uint16_t s = static_cast<uint16_t>(value);
        note(number, OvkZTiffExifTypeDefine::kTypeShort, &s, 1);
    };
    // Every note carries at least one entry so that it is written.
    noteShort(kTalNoteNoiseReduction, 0);
    noteShort(kTalNoteOrientation, v.noteOrientation > 0 ? v.noteOrientation : -1);
    if (!v.flags.empty())
        note(kTalNoteLensFlags, OvkZTiffExifTypeDefine::kTypeShort, v.flags.data(), static_cast<int>(v.flags.size()));
    if (!v.shading.empty()) {
        note(kTalNoteShadingTable, OvkZTiffExifTypeDefine::kTypeShort, v.shading.data(),
             static_cast<int>(v.shading.size()));
        const int32_t step[2] = {v.stepP, v.stepQ};
        note(kTalNoteShadingStep, OvkZTiffExifTypeDefine::kTypeSLong, step, 2);
    }
    if (!v.coefficients.empty()) {
        std::vector<int32_t> r;
        for (int32_t c : v.coefficients) {
            r.push_back(c);
            r.push_back(10000);
        }
        note(kTalNoteCoefficients, OvkZTiffExifTypeDefine::kTypeSRational, r.data(),
             static_cast<int>(v.coefficients.size()));
    }
    noteShort(kTalNoteDistortionVersion, v.distortionVersion > 0 ? v.distortionVersion : -1);
    if (!v.distortion.empty())
        note(kTalNoteDistortion, OvkZTiffExifTypeDefine::kTypeSShort, v.distortion.data(),
             static_cast<int>(v.distortion.size()));
    noteShort(kTalNoteMacroMode, v.macro);
    noteShort(kTalNoteColorSpace, v.colorSpace);
    noteShort(kTalNoteColorSpaceEx, v.colorSpaceEx);
    if (v.flagBits >= 0) {
        const uint32_t bits = static_cast<uint32_t>(v.flagBits);
        note(kTalNoteFlags, OvkZTiffExifTypeDefine::kTypeLong, &bits, 1);
    }
    if (v.diagonalNum != 0) {
        const uint32_t d[2] = {v.diagonalNum, v.diagonalDen};
        note(kTalNoteLensDiagonal, OvkZTiffExifTypeDefine::kTypeRational, d, 1);
    }
    noteShort(kTalNoteMakerFlag, v.makerFlag);
    return m.release();
}

// Writes the picture as a JPEG with the container's Exif block (APP1).
inline bool WriteJpegWithExif(const std::string& path, const Picture& p, OvkZTiffExif* exif, int quality = 90)
{
    OvkZTccb* b = MakeBuffer(p);
    if (b == nullptr)
        return false;
    OvkZStorageFile file(path.c_str());
    bool ok = file.Create(kOvkFileWrite) == kOvkOk;
    ok = ok && OvkBHJpegTools::EncodeTccbToStorage(b, &file, quality, exif != nullptr ? 4 : 1, exif, nullptr, 1, 0,
                                                   true, true) == 0;
    (void)file.File().Close();
    OvkEFreeBuffer(b);
    return ok;
}

// A camera-like JPEG file of the maker.
inline bool WriteMakerJpeg(const std::string& path, const MakerNoteValues& v, int32_t w = 64, int32_t h = 48)
{
    std::unique_ptr<OvkZTiffExifTalvorn> m(MakeMakerMetadata(v, w, h));
    return WriteJpegWithExif(path, SmoothPicture(w, h), m.get());
}

// Runs a script in the folder; its output in *output.
inline int RunIn(const corvane_test::TempFolder& folder, const std::string& script, std::string* output = nullptr)
{
    return corvane_test::RunHostCommand("cd '" + corvane_test::UnixPath(folder.Path()) + "' && " + script, output);
}

inline std::string ReadText(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (!corvane_test::ReadWholeFile(path, &bytes))
        return std::string();
    return std::string(bytes.begin(), bytes.end());
}

// The value after "Name: " on its own line of exiftool -S output, or "".
inline std::string ExifValue(const std::string& listing, const std::string& name)
{
    const std::string key = name + ": ";
    size_t at = 0;
    while ((at = listing.find(key, at)) != std::string::npos) {
        if (at == 0 || listing[at - 1] == '\n') {
            const size_t end = listing.find('\n', at);
            std::string v = listing.substr(at + key.size(),
                                           end == std::string::npos ? std::string::npos : end - at - key.size());
            while (!v.empty() && (v.back() == '\r' || v.back() == ' '))
                v.pop_back();
            return v;
        }
        at += key.size();
    }
    return std::string();
}

}  // namespace engine_test

#endif
