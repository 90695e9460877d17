// Damaged and hostile picture files through the factory and the preview
// requests: cuts, bit flips and hostile header values (fixed seed) of TIFFs
// (strips, 1-bit, 16-bit in both byte orders, a JPEG inside), JPEGs, PSDs and
// raw files with previews. Every case gives an engine image or null.
#include <gtest/gtest.h>

#include <stdio.h>

#include "../OutputTestSupport.h"
#include "OvkESourceReaderFactory.h"
#include "RawReaderTestSupport.h"
#include "ReaderTestSupport.h"

namespace {

using namespace reader_test;
namespace reader_mutation_test {

struct Kind {
    std::string name;
    std::string extension;
    Bytes good;
    size_t hostileBegin = 0, hostileEnd = 0;  // a second hostile range (a TIFF's directory)
};

// The offset of IFD0 of a little- or big-endian TIFF.
size_t IfdOffset(const Bytes& tiff)
{
    if (tiff.size() < 8)
        return 0;
    return tiff[0] == 'M' ? (size_t(tiff[4]) << 24 | size_t(tiff[5]) << 16 | size_t(tiff[6]) << 8 | tiff[7])
                          : (size_t(tiff[7]) << 24 | size_t(tiff[6]) << 16 | size_t(tiff[5]) << 8 | tiff[4]);
}

Kind TiffKind(const std::string& name, const TiffPlan& p)
{
    Kind k;
    k.name = name;
    k.extension = ".tif";
    k.good = BuildTiff(p);
    k.hostileBegin = IfdOffset(k.good);
    k.hostileEnd = k.good.size();
    return k;
}

TEST(ReaderMutation, DamagedFilesGiveAnImageOrNothing)
{
    LoaderInstalled loader;  // the fallback reads what no reader claims
    corvane_test::TempFolder folder;
    std::vector<Kind> kinds;
    {
        TiffPlan grey;
        grey.width = 13;
        grey.height = 7;
        grey.pixels = Bytes(13 * 7, 90);
        kinds.push_back(TiffKind("tiff grey strips", grey));
        TiffPlan bilevel = grey;
        bilevel.bits = 1;
        bilevel.photometric = 0;
        bilevel.pixels = Bytes(2 * 7, 0x5A);
        kinds.push_back(TiffKind("tiff 1-bit", bilevel));
        TiffPlan rgb16 = grey;
        rgb16.bits = 16;
        rgb16.samples = 3;
        rgb16.photometric = 2;
        rgb16.pixels = Bytes(13 * 7 * 6, 0x33);
        kinds.push_back(TiffKind("tiff 16-bit little-endian", rgb16));
        rgb16.big = true;
        kinds.push_back(TiffKind("tiff 16-bit big-endian", rgb16));
    }
    // A JPEG of the library's encoder with Exif and a JPEG inside a TIFF.
    engine_test::MakerNoteValues values;
    values.orientation = 6;
    ASSERT_TRUE(engine_test::WriteMakerJpeg(folder.File("good.jpg"), values, 24, 16));
    Kind jpeg;
    jpeg.name = "jpeg";
    jpeg.extension = ".jpg";
    ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File("good.jpg"), &jpeg.good));
    kinds.push_back(jpeg);
    {
        TiffPlan p;
        p.width = 24;
        p.height = 16;
        p.photometric = 6;
        p.jpegInterchange = {0};
        p.trailer = jpeg.good;
        kinds.push_back(TiffKind("jpeg in tiff", p));
    }
    if (corvane_test::HostToolAvailable("convert")) {
        ASSERT_TRUE(WritePpm(folder.File("in.ppm"), RgbPattern(11, 6), 11, 6));
        ASSERT_EQ(RunTool(folder, "convert in.ppm good.psd && convert in.ppm -colorspace cmyk -depth 8 cmyk.psd"), 0);
        for (const char* name : {"good.psd", "cmyk.psd"}) {
            Kind psd;
            psd.name = name;
            psd.extension = ".psd";
            ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File(name), &psd.good));
            kinds.push_back(psd);
        }
    }
    {
        raw_reader_test::TrfPlan trf;
        trf.width = 24;
        trf.height = 16;
        trf.visibleWidth = 20;
        trf.visibleHeight = 12;
        Kind k;
        k.name = "trf";
        k.extension = ".trf";
        k.good = raw_reader_test::TrfFile(trf);
        kinds.push_back(k);
        raw_reader_test::PefPlan pef;
        pef.width = 24;
        pef.height = 16;
        k.name = "pef";
        k.extension = ".pef";
        k.good = raw_reader_test::PefFile(pef);
        kinds.push_back(k);
        k.name = "raf with preview";
        k.extension = ".raf";
        k.good = raw_reader_test::RafFile(jpeg.good);
        kinds.push_back(k);
    }

    const int32_t kModes[] = {0, 0xF1, 0x700, 0x1000};
    for (const Kind& kind : kinds) {
        std::vector<Bytes> corpus = corvane_test::MakeMutationCorpus(kind.good, 16, 32);
        if (kind.hostileEnd > kind.hostileBegin) {
            // Hostile values in the directory's entries (every fourth copy,
            // which still meets each entry's count and value fields).
            const std::vector<Bytes> more = corvane_test::MakeHostileHeaderCorpus(kind.good, kind.hostileBegin,
                                                                                  kind.hostileEnd);
            for (size_t i = 0; i < more.size(); i += 4)
                corpus.push_back(more[i]);
        }
        const std::string path = folder.File("case" + kind.extension);
        int images = 0, tried = 0;
        // Every second copy (the run stays short; the cuts, flips and
        // hostile values still come at every kind of place), the previews
        // for every eighth.
        size_t copies = 0;
        for (size_t i = 0; i < corpus.size(); i += 2) {
            ++copies;
            ASSERT_TRUE(corvane_test::WriteWholeFile(path, corpus[i]));
            for (int32_t mode : kModes) {
                if (mode != 0 && i % 8 != 0)
                    continue;
                ++tried;
                std::unique_ptr<OvkEImageServerTccb> image(
                    OvkESourceReaderFactory::Read(path.c_str(), nullptr, mode, 1, -2, true, nullptr, nullptr));
                if (image != nullptr)
                    ++images;
            }
        }
        printf("[ mutation ] %-26s %4zu copies, %4d reads, %4d images\n", kind.name.c_str(), copies, tried, images);
        // The good file itself reads.
        ASSERT_TRUE(corvane_test::WriteWholeFile(path, kind.good));
        std::unique_ptr<OvkEImageServerTccb> good(OvkESourceReaderFactory::Read(
            path.c_str(), nullptr, kind.extension == ".raf" ? 0x700 : 0, 0, -2, true, nullptr, nullptr));
        EXPECT_NE(good, nullptr) << kind.name;
    }
}

}  // namespace reader_mutation_test
}  // namespace
