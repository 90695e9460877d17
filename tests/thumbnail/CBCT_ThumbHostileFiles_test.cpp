// A folder of hostile picture files, each the smallest of its kind that
// costs a crash, gigabytes or a picture of rows never decoded wherever a
// reader trusts it, opened every way the program opens a picture: the
// thumbnail worker (its making step at a small and a large size), the
// engine's read by extension with and without its thumbnail and preview
// requests, the image-buffer loader and the codec registry. Each entry
// answers a refusal or the file's own picture within a second of processor
// time, its peak of committed memory less than 256 MB above where it
// started.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../engine/readers/ReaderTestSupport.h"
#include "../formats/HostileFiles.h"
#include "../formats/codec/CodecTestSupport.h"
#include "OvkBGCodecRegistry.h"
#include "OvkEExport.h"
#include "OvkETalvorn.h"
#include "OvkXTccbFile.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"
#include "ThumbTestSupport.h"

namespace {
namespace cbct_thumb_hostile_files_test {

const size_t kMostCommitted = size_t(256) << 20;
// Our JPEG transforms and libjpeg's round apart by a few levels; rows that
// were never decoded are far off.
const int kMostDifference = 24;

typedef std::vector<uint8_t> Bytes;

// What a file must give where it gives a picture: refusal only, or the
// picture of these RGB bytes (within kMostDifference, or exactly).
struct HostileFile {
    std::string name;
    Bytes bytes;
    int width = 0, height = 0;
    Bytes rgb;  // empty: every entry must refuse the file
    bool exact = false;
};

std::vector<HostileFile> Files()
{
    std::vector<HostileFile> files;
    files.push_back({"nochannels.psd", hostile_files::PsdWithoutChannels()});
    files.push_back({"longchunk.png", hostile_files::PngWithLongChunk()});
    files.push_back({"hugeruns.trp", hostile_files::TrpOfHugeRuns()});

    HostileFile strips{"strips.tif", hostile_files::OjpegTiff(false), hostile_files::kOjpegWidth,
                       hostile_files::kOjpegHeight};
    EXPECT_TRUE(hostile_files::LibjpegDecode(hostile_files::OjpegStream(false), &strips.rgb));
    files.push_back(strips);

    const Bytes whole = hostile_files::LibjpegStream(hostile_files::PatternRgb(48, 40), 48, 40);
    HostileFile cut{"cut.jpg", hostile_files::JpegCutByTwo(), 48, 40};
    EXPECT_TRUE(hostile_files::LibjpegDecode(whole, &cut.rgb));
    files.push_back(cut);

    // A palette whose map values are not v x 257.
    std::vector<uint16_t> map(768);
    for (int i = 0; i < 768; ++i)
        map[size_t(i)] = static_cast<uint16_t>((i * 97 % 256) << 8 | (255 - i % 256));
    HostileFile palette{"palette.tif", hostile_files::PaletteTiff(map), 4, 2};
    for (uint8_t index : hostile_files::kPaletteIndices)
        for (int part = 0; part < 3; ++part)
            palette.rgb.push_back(static_cast<uint8_t>(map[size_t(256 * part + index)] >> 8));
    palette.exact = true;
    files.push_back(palette);
    return files;
}

// A picture an entry gave: refused (no size), or its size and RGB bytes.
struct Answer {
    bool picture = false;
    int width = 0, height = 0;
    Bytes rgb;
};

Answer FromTccb(OvkZTccb* image)
{
    OvkZTccbHolder holder(image);
    Answer a;
    if (image == nullptr)
        return a;
    const OvkZRect r = image->GetRect();
    a.picture = true;
    a.width = r.Width();
    a.height = r.Height();
    std::vector<uint8_t> bgra(size_t(a.width) * a.height * 4);
    if (a.width > 0 && a.height > 0 && a.width * a.height <= 4096 &&
        image->ReadRect(r, OvkZRect(0, 0, a.width, a.height), bgra.data(), OvkZArraySize(a.width, a.height)) == kOvkOk)
        for (size_t i = 0; i < bgra.size(); i += 4)
            a.rgb.insert(a.rgb.end(), {bgra[i + 2], bgra[i + 1], bgra[i]});
    return a;
}

Answer FromEngine(OvkEImageServerTccb* image)
{
    std::unique_ptr<OvkEImageServerTccb> held(image);
    Answer a;
    if (image == nullptr)
        return a;
    engine_test::Picture p;
    a.picture = true;
    image->GetBounds(&p.rect);
    a.width = p.Width();
    a.height = p.Height();
    if (image->GetPixelFormat() == 32 && a.width * a.height <= 4096 && engine_test::ReadRows(image, &p))
        for (size_t i = 0; i + 3 < p.bytes.size(); i += 4)
            a.rgb.insert(a.rgb.end(), {p.bytes[i + 2], p.bytes[i + 1], p.bytes[i]});
    return a;
}

// The registry's decoder of the file's extension or content, every row.
Answer FromRegistry(const std::string& path)
{
    Answer a;
    OvkBGDecodeNoExifDLL d;
    if (d.Open(path.c_str(), 0) != 0)
        return a;
    bmp_test::Picture p;
    int width = 0, height = 0, rowBytes = 0;
    const int size = d.GetBitmapInfoSize(0, -1);
    p.info.assign(size_t(size < 40 ? 40 : size), 0);
    bool ok = d.GetBitmapInfo(p.info.data(), 0, -1) == 0 &&
              d.GetImageInfo(&width, &height, &rowBytes, nullptr, nullptr, 0, -1) == 0 && d.BeginRead(0, -1) == 0;
    for (int y = 0; ok && y < height; ++y) {
        p.rows.emplace_back(size_t(rowBytes), 0);
        ok = d.ReadLine(p.rows.back().data()) == 0;
    }
    ok = ok && d.EndRead() == 0;
    d.Close();
    if (!ok)
        return a;
    a.picture = true;
    a.width = width;
    a.height = height;
    a.rgb = bmp_test::RgbOf(p.info, p.rows);
    return a;
}

class HostileFolder : public ThumbSectionFixture {
protected:
    void SetUp() override
    {
        ThumbSectionFixture::SetUp();
        worker.SetSource(&cache);
        worker.SetJob(folder.Path().c_str(), RECT{0, 0, 160, 160}, nullptr, nullptr, nullptr);
    }
    void TearDown() override
    {
        worker.Stop();
        ThumbSectionFixture::TearDown();
    }
    Answer Worker(const std::string& path, int size)
    {
        thumb_test::ProducingWorker::Job job;
        job.path = path.c_str();
        job.isImage = 1;
        job.target = RECT{0, 0, 160, 160};
        job.own[2] = size;
        thumb_test::ProducingWorker::Result result;
        worker.Make(job, &result);
        return FromTccb(result.image);
    }
    // Every entry on the file: the answers by entry name.
    std::vector<std::pair<std::string, Answer>> OpenEveryWay(const std::string& path)
    {
        static const uint8_t kWhite[4] = {255, 255, 255, 0};
        std::vector<std::pair<std::string, Answer>> answers;
        auto timed = [&answers](const std::string& entry, const std::function<Answer()>& open) {
            const corvane_test::MemoryPeakWatch memory;
            const corvane_test::ThreadTimeWatch spent;
            answers.emplace_back(entry, open());
            EXPECT_LT(spent.Seconds(), 1.0) << entry;
            EXPECT_LT(memory.Growth(), kMostCommitted) << entry;
        };
        timed("thumbnail worker, small", [&] { return Worker(path, 0); });
        timed("thumbnail worker, large", [&] { return Worker(path, 4); });
        for (uint8_t thumbnail : {0, 1})
            for (uint8_t preview : {0, 1})
                timed("engine read " + std::to_string(thumbnail) + std::to_string(preview), [&] {
                    return FromEngine(Tal_OvkETalvorn_Read(path.c_str(), nullptr, thumbnail, 0, -2, preview, nullptr));
                });
        timed("image-buffer loader", [&] {
            return FromTccb(OvkXLoadTccbFile(path.c_str(), 1, 255, 4, kWhite, 4, 0, nullptr, 0, 0, nullptr));
        });
        timed("codec registry", [&] { return FromRegistry(path); });
        return answers;
    }

    thumb_test::EmptyCache cache;
    thumb_test::ProducingWorker worker;
};

TEST_F(HostileFolder, EveryEntryRefusesOrGivesTheFilesOwnPicture)
{
    for (const HostileFile& f : Files()) {
        SCOPED_TRACE(f.name);
        const std::string path = folder.File(f.name);
        ASSERT_LT(f.bytes.size(), 64u << 10);
        ASSERT_TRUE(corvane_test::WriteWholeFile(path, f.bytes));
        int pictures = 0;
        std::string from;
        for (const auto& entry : OpenEveryWay(path)) {
            SCOPED_TRACE(entry.first);
            const Answer& a = entry.second;
            if (!a.picture)
                continue;
            ++pictures;
            from += "; " + entry.first + " " + std::to_string(a.width) + " x " + std::to_string(a.height);
            if (f.rgb.empty()) {
                ADD_FAILURE() << "a picture of " << a.width << " x " << a.height;
                continue;
            }
            // A thumbnail of its own size or smaller: the whole picture is
            // judged where it came whole.
            if (a.width != f.width || a.height != f.height) {
                EXPECT_LE(a.width, f.width);
                EXPECT_LE(a.height, f.height);
                continue;
            }
            if (f.exact) {
                EXPECT_EQ(a.rgb, f.rgb);
            } else {
                EXPECT_LE(reader_test::MaxDifference(a.rgb, f.rgb), kMostDifference);
            }
        }
        if (f.exact) {
            EXPECT_GE(pictures, 3);  // a sound file is read where it can be
        }
        printf("[ hostile  ] %s: %d pictures%s\n", f.name.c_str(), pictures, from.c_str());
    }
}

}  // namespace cbct_thumb_hostile_files_test
}  // namespace
