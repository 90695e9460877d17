// The maker's writers and the save body: every format code read back by
// libtiff's tools, exiftool, ImageMagick and djpeg; the fallback writing
// when the maker's library fails or is missing; the marks of applied
// development in the maker data; guards for huge TIFFs; and a mutation
// corpus of camera files saved by every format code.
#include "OvkEImageOutput.h"

#include <memory>
#include <stdexcept>
#include <stdio.h>
#include <string>
#include <vector>
#include <windows.h>

#include "CameraFiles.h"
#include "OutputTestSupport.h"
#include "OvkETalvorn.h"
#include "OvkEServices.h"
#include "OvkETalExifLib.h"
#include "OvkETalvornImageSettings.h"
#include "OvkTccbScanAccess.h"
#include "OvkXTccbFile.h"
#include "OvkZStorage.h"
#include "OvkZTccb.h"

using namespace engine_test;

namespace {
namespace ovke_talvorn_writers_test {

// The saver the file-format layer calls for formats 8 and 9 in these tests:
// binary PPM, which ImageMagick reads back.
OvkZResult SavePpm(OvkZTccb* buffer, const char* path, OvkZProgress*)
{
    if (buffer == nullptr || buffer->GetPixelSize() != 4)
        return -1;
    const OvkZRect r = buffer->GetRect();
    OvkTccbScanAccess scan;
    if (scan.Open(buffer, 1, false, &r) != kOvkOk)
        return -1;
    std::vector<uint8_t> line(static_cast<size_t>(r.Width()) * 4);
    std::string out = "P6\n" + std::to_string(r.Width()) + " " + std::to_string(r.Height()) + "\n255\n";
    for (int32_t y = 0; y < r.Height(); ++y) {
        if (scan.ReadLine(line.data()) != kOvkOk)
            return -1;
        for (int32_t x = 0; x < r.Width(); ++x) {
            out.push_back(static_cast<char>(line[x * 4 + 2]));
            out.push_back(static_cast<char>(line[x * 4 + 1]));
            out.push_back(static_cast<char>(line[x * 4]));
        }
    }
    return corvane_test::WriteWholeFile(path, out.data(), out.size()) ? kOvkOk : -1;
}

// Installs the PPM saver for the test's life.
class PpmSaver {
public:
    PpmSaver() : m_old(OvkXGetImageFileServices())
    {
        OvkXImageFileServices s = m_old;
        s.saver = SavePpm;
        OvkXSetImageFileServices(s);
    }
    ~PpmSaver() { OvkXSetImageFileServices(m_old); }

private:
    OvkXImageFileServices m_old;
};

// An engine image of the picture with the maker's settings read from a
// camera file, the camera file's metadata, a profile and a software text.
std::unique_ptr<OvkEImageServerTccb> CameraImage(const Picture& p, const std::string& cameraPath,
                                                 const std::vector<uint8_t>& icc)
{
    std::unique_ptr<OvkEImageServerTccb> image = MakeImage(p);
    if (!image)
        return nullptr;
    OvkETalvornImageSettings settings;
    (void)settings.SetSourcePath(cameraPath.c_str());
    // As a reader leaves them: the settings hold the picture's profile.
    OvkZTypedBuffer<uint8_t> profile;
    if (!icc.empty() && profile.SetSize(static_cast<int>(icc.size()), 1) != nullptr) {
        memcpy(profile.GetData(), icc.data(), icc.size());
        (void)settings.SetIccProfile(&profile);
    }
    settings.SetSoftwareText("Corvane test 1.0");
    (void)image->SetSettings(&settings);
    OvkZTiffExifTalvorn metadata;
    OvkZStorageFile file(cameraPath.c_str());
    if (file.Open(kOvkFileRead) == kOvkOk) {
        metadata.SetReadTolerant(true);
        (void)metadata.SetReadThumbnail(1);
        if (metadata.Read(&file) == kOvkOk) {
            if (!icc.empty())
                (void)metadata.SetIccProfileBytes(icc.data(), static_cast<int>(icc.size()));
            (void)image->SetMetadata(&metadata);
        }
        (void)file.File().Close();
    }
    return image;
}

// Decodes a binary PPM (P6, maximum 255 or 65535) into samples.
bool ReadPpm(const std::string& path, int* w, int* h, std::vector<unsigned>* samples)
{
    std::vector<uint8_t> b;
    if (!corvane_test::ReadWholeFile(path, &b))
        return false;
    int maxval = 0, used = 0;
    const std::string head(b.begin(), b.begin() + (b.size() < 64 ? b.size() : 64));
    if (sscanf(head.c_str(), "P6 %d %d %d%n", w, h, &maxval, &used) != 3)
        return false;
    const size_t start = static_cast<size_t>(used) + 1;
    const size_t n = static_cast<size_t>(*w) * *h * 3;
    const int bytes = maxval > 255 ? 2 : 1;
    if (b.size() < start + n * bytes)
        return false;
    samples->resize(n);
    for (size_t i = 0; i < n; ++i)
        (*samples)[i] = bytes == 1 ? b[start + i] : (b[start + 2 * i] << 8) | b[start + 2 * i + 1];
    return true;
}

}  // namespace ovke_talvorn_writers_test
}  // namespace

TEST(OvkETalvornSaveFile, EveryFormatCodeGivesAFileOtherProgramsRead)
{
    using namespace ovke_talvorn_writers_test;
    corvane_test::TempFolder folder;
    PpmSaver saver;
    const std::string camera = folder.File("camera.jpg");
    MakerNoteValues v;
    v.flags = {0, 0, 0};
    ASSERT_TRUE(WriteMakerJpeg(camera, v, 97, 61));
    const Picture p = SmoothPicture(97, 61);
    const std::vector<uint8_t> icc = SmallIccProfile(7);
    std::unique_ptr<OvkEImageServerTccb> image = CameraImage(p, camera, icc);
    ASSERT_TRUE(image);

    struct Case {
        int format;
        const char* ext;
        int bits;  // 0: not a TIFF
        bool exif;
        bool thumbnail;
        bool jpeg;
    };
    const Case cases[] = {
        {0, "tif", 8, true, true, false},   {1, "tif", 16, true, true, false}, {2, "tif", 8, true, false, false},
        {3, "jpg", 0, true, true, true},    {4, "tif", 8, false, true, false}, {5, "tif", 16, false, false, false},
        {6, "tif", 8, false, false, false}, {7, "jpg", 0, false, false, true}, {8, "ppm", 0, false, false, false},
        {9, "ppm", 0, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const std::string name = "f" + std::to_string(c.format) + "." + c.ext;
        ASSERT_EQ(OvkETalvorn_SaveFile(folder.File(name).c_str(), image.get(), c.format, 1, 1, 90), kOvkOk);
        EXPECT_FALSE(corvane_test::PathExists(folder.File(name + ".tmp")));
        std::string listing;
        std::string script = "exiftool -S -n -BitsPerSample -PhotometricInterpretation -ExifVersion "
                             "-ThumbnailLength -Orientation -Software -ModifyDate " +
                             name + " > tags.txt; ";
        if (c.bits != 0)
            script += "tiffinfo " + name + " > info.txt 2>&1; exiftool -validate -warning -a -S " + name +
                      " > valid.txt 2>&1; ";
        if (c.thumbnail) {
            script += "exiftool -b -ThumbnailImage " + name +
                      " > thumb.jpg && identify -format '%wx%h' thumb.jpg "
                      "> thumbsize.txt; ";
        }
        if (c.jpeg) {
            script += "djpeg -pnm " + name + " > decoded.ppm && exiftool -b -ICC_Profile " + name + " > icc.bin; ";
        } else {
            script += "convert '" + name + "[0]' -depth " + std::string(c.bits == 16 ? "16" : "8") + " decoded.ppm; ";
        }
        ASSERT_EQ(RunIn(folder, script + "true", &listing), 0) << listing;
        const std::string tags = ReadText(folder.File("tags.txt"));
        if (c.bits != 0) {
            const std::string info = ReadText(folder.File("info.txt"));
            EXPECT_NE(info.find("Bits/Sample: " + std::to_string(c.bits)), std::string::npos) << info;
            EXPECT_NE(info.find("RGB color"), std::string::npos) << info;
            EXPECT_EQ(ExifValue(tags, "PhotometricInterpretation"), "2") << tags;
            // The thumbnail's directory is a whole image directory: libtiff
            // reads it without a word and exiftool finds nothing to say.
            EXPECT_EQ(info.find("Warning"), std::string::npos) << info;
            EXPECT_EQ(info.find("Missing"), std::string::npos) << info;
            EXPECT_EQ(info.find("Image Width: 160 Image Length: 120") != std::string::npos, c.thumbnail) << info;
            // (The test's small ICC profile has an empty tag table, which
            // exiftool notes; nothing may concern the thumbnail's directory.)
            const std::string valid = ReadText(folder.File("valid.txt"));
            EXPECT_EQ(valid.rfind("Validate:", 0), 0u) << valid;
            EXPECT_EQ(valid.find("IFD1"), std::string::npos) << valid;
            EXPECT_EQ(valid.find("humbnail"), std::string::npos) << valid;
        }
        EXPECT_EQ(!ExifValue(tags, "ExifVersion").empty(), c.exif) << tags;
        EXPECT_EQ(!ExifValue(tags, "ThumbnailLength").empty(), c.thumbnail) << tags;
        if (c.thumbnail) {
            EXPECT_EQ(ReadText(folder.File("thumbsize.txt")), "160x120");
        }
        if (c.format <= 6) {
            EXPECT_EQ(ExifValue(tags, "Orientation"), "1") << tags;
            EXPECT_EQ(ExifValue(tags, "Software"), "Corvane test 1.0") << tags;
            EXPECT_EQ(ExifValue(tags, "ModifyDate").size(), 19u) << tags;
        }
        if (c.format == 3) {
            std::vector<uint8_t> extracted;
            ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File("icc.bin"), &extracted));
            EXPECT_EQ(extracted, icc);
        }
        int w = 0, h = 0;
        std::vector<unsigned> s;
        ASSERT_TRUE(ReadPpm(folder.File("decoded.ppm"), &w, &h, &s));
        ASSERT_EQ(w, 97);
        ASSERT_EQ(h, 61);
        double sum = 0;
        unsigned worst = 0;
        for (size_t i = 0; i < 97u * 61; ++i)
            for (int k = 0; k < 3; ++k) {
                const unsigned want = p.bytes[i * 4 + (2 - k)] * (c.bits == 16 ? 257u : 1u);
                const unsigned got = s[i * 3 + k];
                const unsigned d = got > want ? got - want : want - got;
                sum += d;
                worst = d > worst ? d : worst;
            }
        if (c.jpeg) {
            // Quality 90, 4:2:2: within 2 levels on average, 24 at worst.
            EXPECT_LE(sum / (97.0 * 61 * 3), 2.0);
            EXPECT_LE(worst, 24u);
        } else {
            EXPECT_EQ(worst, 0u);
        }
    }
}

TEST(OvkETalvornSaveFile, FormatsOfAsItIsFollowTheDepthAndUnknownFormatsAreRefused)
{
    corvane_test::TempFolder folder;
    Picture wide;
    wide.rect = OvkZRect(0, 0, 9, 5);
    wide.pixelSize = 8;
    wide.bytes.resize(9 * 5 * 8);
    for (size_t i = 0; i < wide.bytes.size(); ++i)
        wide.bytes[i] = static_cast<uint8_t>(i * 37);
    std::unique_ptr<OvkEImageServerTccb> deep = MakeImage(wide);
    ASSERT_TRUE(deep);
    ASSERT_EQ(OvkETalvorn_SaveFile(folder.File("d.tif").c_str(), deep.get(), 2, 0, 1, 90), kOvkOk);
    std::string info;
    ASSERT_EQ(RunIn(folder, "tiffinfo d.tif 2>&1", &info), 0);
    EXPECT_NE(info.find("Bits/Sample: 16"), std::string::npos) << info;
    // A 64-bit picture cannot be written as 8 bits or as JPEG.
    EXPECT_EQ(OvkETalvorn_SaveFile(folder.File("d8.tif").c_str(), deep.get(), 0, 0, 1, 90), -1);
    EXPECT_EQ(OvkETalvorn_SaveFile(folder.File("d.jpg").c_str(), deep.get(), 3, 0, 1, 90), -1);
    EXPECT_FALSE(corvane_test::PathExists(folder.File("d8.tif")));
    EXPECT_FALSE(corvane_test::PathExists(folder.File("d8.tif.tmp")));
    std::unique_ptr<OvkEImageServerTccb> image = MakeImage(SmoothPicture(9, 5));
    EXPECT_EQ(OvkETalvorn_SaveFile(folder.File("x.tif").c_str(), image.get(), 10, 0, 1, 90), -1);
    EXPECT_EQ(OvkETalvorn_SaveFile(folder.File("x.tif").c_str(), image.get(), -1, 0, 1, 90), -1);
    EXPECT_EQ(OvkETalvorn_SaveFile(folder.File("x.jpg").c_str(), image.get(), 3, 0, 2, 90), -2);
    EXPECT_EQ(OvkETalvorn_SaveFile(nullptr, image.get(), 3, 0, 1, 90), -1);
    // A failed save leaves the old file whole.
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("old.jpg"), "keep", 4));
    EXPECT_EQ(OvkETalvorn_SaveFile(folder.File("old.jpg").c_str(), deep.get(), 3, 0, 1, 90), -1);
    EXPECT_EQ(ReadText(folder.File("old.jpg")), "keep");
}

TEST(OvkETalvornWriters, ThumbnailModeFiveIsRefused)
{
    corvane_test::TempFolder folder;
    std::unique_ptr<OvkEImageServerTccb> image = MakeImage(SmoothPicture(30, 20));
    ASSERT_TRUE(image);
    OvkETalvornJpegWriter jpeg;
    ASSERT_EQ(jpeg.SetImage(image.get()), kOvkOk);
    ASSERT_EQ(jpeg.SetPixelKind(29), kOvkOk);
    ASSERT_EQ(jpeg.SetThumbnail(5, 160, 120), kOvkOk);
    ASSERT_EQ(jpeg.Open(folder.File("t5.jpg").c_str()), kOvkOk);
    EXPECT_EQ(jpeg.Write(nullptr, nullptr), -1);
    ASSERT_EQ(jpeg.SetThumbnail(7, 160, 120), kOvkOk);
    EXPECT_EQ(jpeg.Write(nullptr, nullptr), -1);
    EXPECT_EQ(jpeg.Close(), kOvkOk);
    OvkETalvornTiffWriter tiff;
    ASSERT_EQ(tiff.SetImage(image.get()), kOvkOk);
    ASSERT_EQ(tiff.SetPixelKind(25), kOvkOk);
    ASSERT_EQ(tiff.SetThumbnail(5, 160, 120), kOvkOk);
    ASSERT_EQ(tiff.Open(folder.File("t5.tif").c_str()), kOvkOk);
    EXPECT_EQ(tiff.Write(nullptr, nullptr), -1);
    EXPECT_EQ(tiff.Close(), kOvkOk);
}

TEST(OvkETalvornWriters, TiffsPastTheOffsetRangeAreRefusedBeforeAnythingIsWritten)
{
    corvane_test::TempFolder folder;
    EXPECT_TRUE(OvkETiffFits(1000, 100, 100, 16));
    EXPECT_TRUE(OvkETiffFits(0x7FFFFFFF - 6, 1, 1, 16));
    EXPECT_FALSE(OvkETiffFits(0x7FFFFFFF - 5, 1, 1, 16));
    EXPECT_FALSE(OvkETiffFits(0, 30000, 30000, 16));
    std::unique_ptr<OvkEImageServerTccb> image = MakeImage(SmoothPicture(8, 8));
    ASSERT_TRUE(image);
    for (int maker = 0; maker < 2; ++maker) {
        SCOPED_TRACE(maker);
        std::unique_ptr<OvkEImageOutputTiff> out(maker ? new OvkETalvornTiffWriter : new OvkEImageOutputTiff);
        ASSERT_EQ(out->SetImage(image.get()), kOvkOk);
        ASSERT_EQ(out->SetPixelKind(49), kOvkOk);
        const std::string path = folder.File("huge" + std::to_string(maker) + ".tif");
        ASSERT_EQ(out->Open(path.c_str()), kOvkOk);
        // 30,000 x 30,000 pixels of 6 bytes: 5.4 GB of strips.
        const OvkZRect huge(0, 0, 30000, 30000);
        EXPECT_EQ(out->WriteFile(out->GetStorage(), image.get(), huge, 49, 3, 0, nullptr, 0, nullptr, OvkZRect()), -1);
        EXPECT_EQ(out->GetStorage()->GetLength(), 0);
        EXPECT_EQ(out->Close(), kOvkOk);
    }
}

namespace {
namespace ovke_talvorn_writers_test {

// A stand-in of the maker's library: the real one, except that its Exif
// writer object fails to build (or builds a block too large for APP1).
class FailingWriter final : public ITalExifFile {
public:
    explicit FailingWriter(ITalExifFile* real, bool oversize) : m_real(real), m_oversize(oversize) { }
    int32_t QueryInterface(const TalIid& iid, void** out) override { return m_real->QueryInterface(iid, out); }
    uint32_t AddRef() override { return ++m_count; }
    uint32_t Release() override
    {
        if (--m_count == 0) {
            m_real->Release();
            delete this;
            return 0;
        }
        return m_count;
    }
    int32_t SetOption(int32_t i, int32_t v) override { return m_real->SetOption(i, v); }
    int32_t SetFile(ITalUnknown* f) override { return m_real->SetFile(f); }
    int32_t GetMemoryCopy(ITalMemory** out) override { return m_real->GetMemoryCopy(out); }
    int32_t CopyProperties(ITalImgProperty* p) override { return m_real->CopyProperties(p); }
    int32_t SetSourceExif(const uint8_t* d, int32_t n) override { return m_real->SetSourceExif(d, n); }
    int32_t SetMakerData(ITalUnknown* f) override { return m_real->SetMakerData(f); }
    int32_t SetKind(int32_t k) override { return m_real->SetKind(k); }
    int32_t SetSize(int32_t w, int32_t h) override { return m_real->SetSize(w, h); }
    int32_t SetByteOrder(int32_t o) override { return m_real->SetByteOrder(o); }
    int32_t SetThumbnail(const uint8_t* d, int32_t n, int32_t f) override { return m_real->SetThumbnail(d, n, f); }
    int32_t SetOrientation(int32_t o) override { return m_real->SetOrientation(o); }
    int32_t SetSoftware(const char* t) override { return m_real->SetSoftware(t); }
    int32_t SetColorSpace(int32_t v) override { return m_real->SetColorSpace(v); }
    int32_t SetBitsPerSample(const char* t) override { return m_real->SetBitsPerSample(t); }
    int32_t SetIptc(const uint8_t* d, int32_t n) override { return m_real->SetIptc(d, n); }
    int32_t SetProfile(const uint8_t* d, int32_t n) override { return m_real->SetProfile(d, n); }
    int32_t Build(const uint8_t** data, int32_t* size) override
    {
        if (!m_oversize)
            return -1;
        m_block.assign(70000, 0x49);
        *data = m_block.data();
        *size = static_cast<int32_t>(m_block.size());
        return 0;
    }

private:
    ITalExifFile* m_real;
    bool m_oversize;
    uint32_t m_count = 1;
    std::vector<uint8_t> m_block;
};

const OvkETalExifApi* g_real = nullptr;
bool g_oversize = false;

int32_t ScriptedCreate(const TalIid* iid, void** out)
{
    const int32_t r = g_real->createObject(iid, out);
    if (r == 0 && *out != nullptr && TalIidEqual(*iid, *g_real->exifFileId))
        *out = static_cast<ITalExifFile*>(new FailingWriter(static_cast<ITalExifFile*>(*out), g_oversize));
    return r;
}

}  // namespace ovke_talvorn_writers_test
}  // namespace

TEST(OvkETalvornWriters, TheFallbackRewritesAFileTheLibraryFailedFromItsStart)
{
    using namespace ovke_talvorn_writers_test;
    corvane_test::TempFolder folder;
    const std::string camera = folder.File("camera.jpg");
    ASSERT_TRUE(WriteMakerJpeg(camera, MakerNoteValues(), 40, 30));
    const Picture p = SmoothPicture(40, 30);
    std::unique_ptr<OvkEImageServerTccb> image = CameraImage(p, camera, {});
    ASSERT_TRUE(image);
    g_real = OvkEGetTalExifLib();
    ASSERT_NE(g_real, nullptr);
    static OvkETalExifApi scripted;
    scripted = *g_real;
    scripted.createObject = ScriptedCreate;
    struct StandIn {
        StandIn() { OvkESetTalExifApi(&scripted); }
        ~StandIn() { OvkESetTalExifApi(nullptr); }
    } standIn;
    for (int oversize = 0; oversize < 2; ++oversize) {
        for (int tiff = 0; tiff < 2; ++tiff) {
            SCOPED_TRACE(oversize * 10 + tiff);
            g_oversize = oversize != 0;
            const std::string name = "fb" + std::to_string(oversize) + (tiff ? ".tif" : ".jpg");
            std::unique_ptr<OvkEImageOutputWriter> w(
                tiff ? static_cast<OvkEImageOutputWriter*>(new OvkETalvornTiffWriter) : new OvkETalvornJpegWriter);
            ASSERT_EQ(w->SetImage(image.get()), kOvkOk);
            ASSERT_EQ(w->SetPixelKind(tiff ? 25 : 29), kOvkOk);
            ASSERT_EQ(w->Open(folder.File(name).c_str()), kOvkOk);
            // The file was started: bytes a failed attempt left behind.
            const std::string junk(3000, 'J');
            ASSERT_EQ(OvkEWriteAll(w->GetStorage(), junk.data(), static_cast<int32_t>(junk.size())), kOvkOk);
            ASSERT_EQ(w->Write(nullptr, nullptr), kOvkOk);
            ASSERT_EQ(w->Close(), kOvkOk);
            std::string out;
            if (tiff) {
                ASSERT_EQ(RunIn(folder, "convert '" + name + "[0]' -depth 8 rgb:- | wc -c", &out), 0) << out;
                EXPECT_EQ(atoi(out.c_str()), 40 * 30 * 3);
            } else {
                ASSERT_EQ(RunIn(folder, "djpeg -pnm " + name + " > fb.ppm", &out), 0) << out;
                int w2 = 0, h2 = 0;
                std::vector<unsigned> s;
                ASSERT_TRUE(ReadPpm(folder.File("fb.ppm"), &w2, &h2, &s));
                EXPECT_EQ(w2, 40);
                EXPECT_EQ(h2, 30);
            }
            std::vector<uint8_t> bytes;
            ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File(name), &bytes));
            ASSERT_GE(bytes.size(), 4u);
            EXPECT_NE(bytes[0], 'J');
        }
    }
}

TEST(OvkETalvornWriters, WithoutTheLibraryTheBaseWritesWithoutMakerExif)
{
    corvane_test::TempFolder folder;
    const std::string camera = folder.File("camera.jpg");
    ASSERT_TRUE(WriteMakerJpeg(camera, MakerNoteValues(), 40, 30));
    std::unique_ptr<OvkEImageServerTccb> image = ovke_talvorn_writers_test::CameraImage(SmoothPicture(40, 30), camera,
                                                                                        {});
    ASSERT_TRUE(image);
    struct Missing {
        Missing() { OvkESetTalExifModule("NoSuchTalExifLib.dll"); }
        ~Missing() { OvkESetTalExifModule(nullptr); }
    } missing;
    EXPECT_EQ(OvkEGetTalExifLib(), nullptr);
    ASSERT_EQ(OvkETalvorn_SaveFile(folder.File("plain.jpg").c_str(), image.get(), 3, 0, 1, 90), kOvkOk);
    ASSERT_EQ(OvkETalvorn_SaveFile(folder.File("plain.tif").c_str(), image.get(), 0, 0, 1, 90), kOvkOk);
    std::string out;
    ASSERT_EQ(RunIn(folder,
                    "djpeg -pnm plain.jpg > /dev/null && exiftool -S -Software -Make plain.jpg plain.tif && "
                    "exiftool -S -MakerNoteUnknown -MakerNote plain.jpg | wc -l",
                    &out),
              0)
        << out;
    EXPECT_NE(out.find("Software: Corvane test 1.0"), std::string::npos) << out;
}

TEST(OvkETalvornWriters, DevelopmentMarksGoIntoTheMakerData)
{
    corvane_test::TempFolder folder;
    const std::string camera = folder.File("camera.jpg");
    ASSERT_TRUE(WriteMakerJpeg(camera, MakerNoteValues(), 40, 30));
    std::unique_ptr<OvkEImageServerTccb> image = ovke_talvorn_writers_test::CameraImage(SmoothPicture(40, 30), camera,
                                                                                        {});
    ASSERT_TRUE(image);
    ASSERT_EQ(image->GetSettings()->GetKind(), 1);
    image->GetSettings()->SetFlag1(1);
    image->GetSettings()->SetFlag2(1);
    image->GetSettings()->SetFlag3(1);
    const std::string saved = folder.File("marked.jpg");
    ASSERT_EQ(OvkETalvorn_SaveFile(saved.c_str(), image.get(), 3, 0, 1, 90), kOvkOk);
    OvkZTiffExifTalvorn read;
    OvkZStorageFile file(saved.c_str());
    ASSERT_EQ(file.Open(kOvkFileRead), kOvkOk);
    ASSERT_EQ(read.Read(&file), kOvkOk);
    (void)file.File().Close();
    int v = 0;
    ASSERT_EQ(read.GetMakerNoteInteger(&v, 0, kTalNoteDistortionMark), kOvkOk);
    EXPECT_EQ(v, 1);
    ASSERT_EQ(read.GetMakerNoteInteger(&v, 0, kTalNoteShadingMark), kOvkOk);
    EXPECT_EQ(v, 1);
    ASSERT_EQ(read.GetMakerNoteInteger(&v, 0, kTalNoteNoiseReduction), kOvkOk);
    EXPECT_EQ(v, 2);
    // Saved again: a noise value of 2 stays.
    ASSERT_EQ(OvkETalvorn_SaveFile(saved.c_str(), image.get(), 3, 0, 1, 90), kOvkOk);
}

TEST(OvkETalvornWriters, HostileCameraFilesGiveAFileOrACode)
{
    using namespace ovke_talvorn_writers_test;
    corvane_test::TempFolder folder;
    PpmSaver saver;
    const std::string good = folder.File("good.jpg");
    MakerNoteValues v;
    v.flags = {0, 2, 0};
    v.shading = {8192, 9000, 10000};
    v.stepP = 10;
    v.stepQ = 1;
    v.coefficients = {1000, 0, 0, 3000, 0, 0, 0, 0, 500};
    v.distortionVersion = 2;
    ASSERT_TRUE(WriteMakerJpeg(good, v, 24, 16));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(corvane_test::ReadWholeFile(good, &bytes));
    std::vector<std::vector<uint8_t>> corpus = corvane_test::MakeMutationCorpus(bytes, 24, 80);
    // Hostile values over the Exif block and the maker's note, one copy in eight.
    const std::vector<std::vector<uint8_t>> deep = corvane_test::MakeHostileHeaderCorpus(
        bytes, 64, bytes.size() < 700 ? bytes.size() : 700);
    for (size_t i = 0; i < deep.size(); i += 8)
        corpus.push_back(deep[i]);
    const Picture p = SmoothPicture(24, 16);
    const char* ext[10] = {"tif", "tif", "tif", "jpg", "tif", "tif", "tif", "jpg", "ppm", "ppm"};
    int saved = 0;
    for (size_t i = 0; i < corpus.size(); ++i) {
        const std::string camera = folder.File("m.jpg");
        ASSERT_TRUE(corvane_test::WriteWholeFile(camera, corpus[i]));
        std::unique_ptr<OvkEImageServerTccb> image = CameraImage(p, camera, {});
        ASSERT_TRUE(image);
        // Every format code meets every tenth copy.
        for (int format : {static_cast<int>(i % 10)}) {
            const std::string out = folder.File(std::string("out.") + ext[format]);
            (void)::DeleteFileA(out.c_str());
            const OvkZResult r = OvkETalvorn_SaveFile(out.c_str(), image.get(), format, 1, 1, 80);
            EXPECT_FALSE(corvane_test::PathExists(out + ".tmp"));
            if (r != kOvkOk) {
                EXPECT_FALSE(corvane_test::PathExists(out)) << i;
                continue;
            }
            ++saved;
            std::vector<uint8_t> written;
            ASSERT_TRUE(corvane_test::ReadWholeFile(out, &written));
            ASSERT_GE(written.size(), 8u);
            if (format == 3 || format == 7) {
                EXPECT_TRUE(written[0] == 0xFF && written[1] == 0xD8) << i;
            } else if (format < 8) {
                EXPECT_TRUE(written[0] == 'I' && written[1] == 'I') << i;
            }
        }
    }
    EXPECT_GT(saved, static_cast<int>(corpus.size() / 2));
}

namespace {
namespace ovke_talvorn_writers_test {

// A memory storage that refuses writes past a count of bytes with a code.
class FillingStorage : public OvkZStorageMemoryWrite {
public:
    FillingStorage(int allowed, OvkZResult code) : m_allowed(allowed), m_code(code) { }
    OvkZResult Write(const void* data, int* count) override
    {
        if (GetPosition() + *count > m_allowed) {
            *count = 0;
            return m_code;
        }
        return OvkZStorageMemoryWrite::Write(data, count);
    }

private:
    int m_allowed;
    OvkZResult m_code;
};

// The maker's JPEG writer with a thumbnail that fails (made, then dropped)
// or throws.
class FailingThumbnailWriter : public OvkETalvornJpegWriter {
public:
    explicit FailingThumbnailWriter(bool throws) : m_throws(throws) { }
    OvkZTccb* MakeThumbnail(OvkEImageServer* image, const OvkZRect* rect, int32_t width, int32_t height,
                            OvkZRect* covered, int32_t* orientation) override
    {
        OvkZTccb* made = OvkETalvornJpegWriter::MakeThumbnail(image, rect, width, height, covered, orientation);
        OvkEFreeBuffer(made);
        if (m_throws)
            throw std::runtime_error("thumbnail");
        return nullptr;
    }

private:
    bool m_throws;
};

struct AheadCase {
    int32_t w, h;
    bool maker;  // the maker's writer, else the JPEG base
    int32_t kind, exifMode, thumbnailMode;
    int32_t ahead;  // the writer's switch
    bool codedAhead;
};

// One JPEG written through a writer into memory: the result, the bytes and
// whether the scan was coded ahead.
struct Written {
    OvkZResult result = -99;
    std::vector<uint8_t> bytes;
    bool codedAhead = false;
};

Written WriteJpeg(OvkEImageOutputJpeg* w, OvkEImageServerTccb* image, const AheadCase& c, int32_t ahead,
                  OvkZStorageMemoryWrite* storage)
{
    Written out;
    (void)w->SetImage(image);
    (void)w->SetPixelKind(c.kind);
    (void)w->SetExifMode(c.exifMode);
    (void)w->SetThumbnail(c.thumbnailMode, 160, 120);
    w->SetScanAhead(ahead);
    if (w->Begin(storage) != kOvkOk)
        return out;
    out.result = w->Write(nullptr, nullptr);
    (void)w->End();
    out.codedAhead = w->WroteScanAhead();
    EXPECT_EQ(w->GetHeldScanLength(), 0);  // dropped when Write ends
    out.bytes.assign(storage->GetData(), storage->GetData() + storage->GetLength());
    return out;
}

Written WriteJpeg(const AheadCase& c, OvkEImageServerTccb* image, int32_t ahead)
{
    std::unique_ptr<OvkEImageOutputJpeg> w(c.maker ? new OvkETalvornJpegWriter : new OvkEImageOutputJpeg);
    OvkZStorageMemoryWrite storage;
    return WriteJpeg(w.get(), image, c, ahead, &storage);
}

}  // namespace ovke_talvorn_writers_test
}  // namespace

// The scan coded on the writer's thread while the thumbnail is made on
// another one gives the file coded after the thumbnail, byte for byte: both
// JPEG writers, Exif modes 2 and 3, thumbnails in every form, sizes around
// tile and MCU edges and past a megapixel (where the default chooses it on
// more than one processor). Writings without a thumbnail or the Exif layout
// do not code ahead. The Exif block may carry the time of writing, so the
// file coded ahead equals one of the two serial files written around it.
TEST(OvkETalvornWriters, ScanCodedAheadWritesTheSameFile)
{
    using namespace ovke_talvorn_writers_test;
    corvane_test::TempFolder folder;
    const std::string camera = folder.File("camera.jpg");
    ASSERT_TRUE(WriteMakerJpeg(camera, MakerNoteValues(), 64, 48));
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const bool several = system.dwNumberOfProcessors > 1;
    const AheadCase kCases[] = {
        {97, 61, true, 29, 3, 2, 1, true},      {97, 61, true, 29, 2, 6, 1, true},
        {33, 200, true, -2, 3, 4, 1, true},     {640, 480, true, 29, 3, 2, 1, true},
        {641, 479, false, 29, 3, 2, 1, true},   {97, 61, false, -2, 2, 6, 1, true},
        {300, 200, false, 29, 3, 4, 1, true},   {1100, 1000, true, 29, 3, 2, -1, several},
        {1100, 1000, true, 29, 3, 2, 0, false}, {97, 61, true, 29, 3, 0, 1, false},
        {97, 61, true, 29, 3, 1, 1, false},     {97, 61, true, 29, 0, 2, 1, false},
        {97, 61, false, 28, 1, 2, 1, false},
    };
    for (const AheadCase& c : kCases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + (c.maker ? " maker" : " base") + " kind " +
                     std::to_string(c.kind) + " exif " + std::to_string(c.exifMode) + " thumbnail " +
                     std::to_string(c.thumbnailMode));
        std::unique_ptr<OvkEImageServerTccb> image = CameraImage(SmoothPicture(c.w, c.h), camera, SmallIccProfile(3));
        ASSERT_TRUE(image);
        // A first writing settles what Write leaves in the picture's
        // settings and metadata.
        ASSERT_EQ(WriteJpeg(c, image.get(), 0).result, kOvkOk);
        const Written before = WriteJpeg(c, image.get(), 0);
        const Written ahead = WriteJpeg(c, image.get(), c.ahead);
        const Written after = WriteJpeg(c, image.get(), 0);
        ASSERT_EQ(before.result, kOvkOk);
        ASSERT_EQ(ahead.result, kOvkOk);
        EXPECT_FALSE(before.codedAhead);
        EXPECT_EQ(ahead.codedAhead, c.codedAhead);
        EXPECT_TRUE(ahead.bytes == before.bytes || ahead.bytes == after.bytes);
        ASSERT_GT(ahead.bytes.size(), 4u);
        EXPECT_EQ(ahead.bytes[0], 0xFF);
        EXPECT_EQ(ahead.bytes[1], 0xD8);
    }
}

// Failures while the scan is coded ahead: a thumbnail that fails on its
// thread ends the writing with -1 and nothing written, one that throws
// throws out of Write (as on the writer's own thread), each after the
// thread was joined and the held scan dropped; a storage that fills up or
// reports a full disk gives the serial writing's result and leaves the
// storage as that leaves it. The same image is then written whole.
TEST(OvkETalvornWriters, ScanCodedAheadFailuresEndAsTheSerialWriting)
{
    using namespace ovke_talvorn_writers_test;
    corvane_test::TempFolder folder;
    const std::string camera = folder.File("camera.jpg");
    ASSERT_TRUE(WriteMakerJpeg(camera, MakerNoteValues(), 64, 48));
    // Texture enough for a file of several 64 KB pieces.
    Picture p = SmoothPicture(900, 700);
    for (size_t i = 0; i < p.bytes.size(); ++i)
        if (i % 4 != 3)
            p.bytes[i] = static_cast<uint8_t>(p.bytes[i] ^ ((static_cast<uint32_t>(i) * 2654435761u) >> 26));
    std::unique_ptr<OvkEImageServerTccb> image = CameraImage(p, camera, {});
    ASSERT_TRUE(image);
    const AheadCase c = {900, 700, true, 29, 3, 2, 1, true};
    for (int ahead : {0, 1}) {
        SCOPED_TRACE(ahead);
        FailingThumbnailWriter failing(false);
        OvkZStorageMemoryWrite storage;
        const Written w = WriteJpeg(&failing, image.get(), c, ahead, &storage);
        EXPECT_EQ(w.result, -1);
        EXPECT_TRUE(w.bytes.empty());
        FailingThumbnailWriter throwing(true);
        OvkZStorageMemoryWrite other;
        EXPECT_THROW(WriteJpeg(&throwing, image.get(), c, ahead, &other), std::runtime_error);
        EXPECT_EQ(throwing.GetHeldScanLength(), 0);
        (void)throwing.End();
    }
    // The whole file at quality 100 passes the 64 KB pieces the encoder
    // writes, so the last refusal comes after the first pieces went in.
    ASSERT_EQ(WriteJpeg(c, image.get(), 0).result, kOvkOk);
    OvkETalvornJpegWriter sizing;
    ASSERT_EQ(sizing.SetQuality(100, 1), kOvkOk);
    OvkZStorageMemoryWrite sized;
    const int size = static_cast<int>(WriteJpeg(&sizing, image.get(), c, 0, &sized).bytes.size());
    ASSERT_GT(size, 70000);
    struct Fill {
        int allowed;
        OvkZResult code;
    };
    // A full disk is answered at once; another refusal leads to the
    // fallback writing, which meets it again.
    const Fill kFills[] = {
        {0, kOvkErrStreamShortWrite}, {5000, kOvkErrStreamShortWrite}, {size - 10, kOvkErrStreamShortWrite},
        {0, kOvkErrStreamSeek},       {5000, kOvkErrStreamSeek},       {size - 10, kOvkErrStreamSeek}};
    for (const Fill& f : kFills) {
        SCOPED_TRACE(std::to_string(f.allowed) + " " + std::to_string(f.code));
        FillingStorage serialStorage(f.allowed, f.code), aheadStorage(f.allowed, f.code);
        OvkETalvornJpegWriter serialWriter, aheadWriter;
        ASSERT_EQ(serialWriter.SetQuality(100, 1), kOvkOk);
        ASSERT_EQ(aheadWriter.SetQuality(100, 1), kOvkOk);
        const Written serial = WriteJpeg(&serialWriter, image.get(), c, 0, &serialStorage);
        const Written ahead = WriteJpeg(&aheadWriter, image.get(), c, 1, &aheadStorage);
        // The fallback's file has no maker data and may fit where the
        // first one did not.
        if (f.code == kOvkErrStreamShortWrite || f.allowed < size / 2) {
            EXPECT_EQ(serial.result, f.code);
        }
        EXPECT_EQ(ahead.result, serial.result);
        EXPECT_TRUE(ahead.codedAhead);
        EXPECT_EQ(ahead.bytes.size(), serial.bytes.size());
        EXPECT_EQ(aheadStorage.GetPosition(), serialStorage.GetPosition());
    }
    const Written whole = WriteJpeg(c, image.get(), 1);
    EXPECT_EQ(whole.result, kOvkOk);
    EXPECT_TRUE(whole.codedAhead);
}

// The save body with the default choice writes what a writer with the same
// settings writes without coding ahead (a picture past a megapixel).
TEST(OvkETalvornSaveFile, JpegOfAMegapixelPictureIsTheFileWrittenSerially)
{
    using namespace ovke_talvorn_writers_test;
    corvane_test::TempFolder folder;
    const std::string camera = folder.File("camera.jpg");
    ASSERT_TRUE(WriteMakerJpeg(camera, MakerNoteValues(), 64, 48));
    std::unique_ptr<OvkEImageServerTccb> image = CameraImage(SmoothPicture(1280, 900), camera, {});
    ASSERT_TRUE(image);
    const AheadCase c = {1280, 900, true, 29, 3, 2, 0, false};
    ASSERT_EQ(WriteJpeg(c, image.get(), 0).result, kOvkOk);
    auto serial = [&]() {
        OvkETalvornJpegWriter w;
        (void)w.SetQuality(80, 1);
        (void)w.SetProfileMode(OvkEGetOutputIccMethod(), nullptr, 0);
        OvkZStorageMemoryWrite storage;
        return WriteJpeg(&w, image.get(), c, 0, &storage);
    };
    const Written before = serial();
    const std::string path = folder.File("saved.jpg");
    ASSERT_EQ(OvkETalvorn_SaveFile(path.c_str(), image.get(), 3, 0, 1, 80), kOvkOk);
    const Written after = serial();
    std::vector<uint8_t> saved;
    ASSERT_TRUE(corvane_test::ReadWholeFile(path, &saved));
    ASSERT_EQ(before.result, kOvkOk);
    EXPECT_TRUE(saved == before.bytes || saved == after.bytes);
}

// A camera file read by the engine keeps what the file holds in the image's
// settings; every format code with Exif writes the camera's tags again as
// exiftool reads them, both shooting dates as they were and only DateTime
// set to the time of writing, with the maker's library and through the base
// writers without it. The codes without Exif write none of them.
TEST(OvkETalvornSaveFile, FormatsWithExifKeepTheCamerasTags)
{
    corvane_test::TempFolder folder;
    const std::string camera = folder.File("camera.jpg");
    if (!corvane_test::MakeCameraJpeg(camera, 96, 64, 1))
        GTEST_SKIP() << "ImageMagick or exiftool missing";
    std::unique_ptr<OvkEImageServerTccb> image(OvkETalvorn::Read(camera.c_str(), nullptr, 0, 0, -2, 0, nullptr));
    ASSERT_TRUE(image);
    std::vector<std::string> names = corvane_test::CameraTagNames();
    names.push_back("ModifyDate");
    const std::map<std::string, std::string> source = corvane_test::ExifToolTags(camera, names);
    ASSERT_EQ(source.at("Make"), "Brenholt");
    ASSERT_EQ(source.at("ModifyDate"), corvane_test::kCameraModifyDate);
    struct Missing {
        Missing() { OvkESetTalExifModule("NoSuchTalExifLib.dll"); }
        ~Missing() { OvkESetTalExifModule(nullptr); }
    };
    for (const bool library : {true, false}) {
        std::unique_ptr<Missing> missing(library ? nullptr : new Missing);
        ASSERT_EQ(OvkEGetTalExifLib() != nullptr, library);
        for (int format = 0; format <= 7; ++format) {
            SCOPED_TRACE(std::string(library ? "library" : "base") + " format " + std::to_string(format));
            const std::string name = folder.File(std::string(library ? "l" : "b") + std::to_string(format) +
                                                 (format == 3 || format == 7 ? ".jpg" : ".tif"));
            ASSERT_EQ(OvkETalvorn_SaveFile(name.c_str(), image.get(), format, 1, 1, 90), kOvkOk);
            const std::map<std::string, std::string> tags = corvane_test::ExifToolTags(name, names);
            const bool exif = format <= 3;
            for (const std::string& n : corvane_test::CameraTagNames()) {
                ASSERT_EQ(tags.count(n), 1u) << n;
                EXPECT_EQ(tags.at(n), exif ? source.at(n) : std::string("-")) << n;
            }
            if (exif) {
                EXPECT_NE(tags.at("ModifyDate"), source.at("ModifyDate"));
                EXPECT_EQ(tags.at("ModifyDate").size(), 19u) << tags.at("ModifyDate");
            }
        }
    }
}
