// Maker notes of every maker and CRW files, truncated, with bytes flipped
// and with hostile numbers (0, 1, -1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF) in
// place of every 32-bit field, read through their classes (fixed seeds): no
// crash, no hang, and whatever a reading that succeeds holds can be listed,
// mapped, asked for its camera values and written again.
#include <gtest/gtest.h>
#include <stdio.h>

#include <memory>

#include "MakerNoteTestSupport.h"
#include "OvkZCiff.h"
#include "OvkZPixelDefectList.h"
#include "OvkZStorage.h"
#include "OvkZTiffExifMakerNote.h"
#include "TestSupport.h"

namespace {
namespace maker_note_mutation_test {

using maker_note_test::Bytes;

void Ignore(const char*, void*) { }

// Copies with each hostile number written over the 32-bit word at every
// step-th byte of [begin, end), in the given byte order.
std::vector<Bytes> HostileWords(const Bytes& good, size_t begin, size_t end, bool big, size_t step)
{
    static const uint32_t kValues[] = {0, 1, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u};
    std::vector<Bytes> corpus;
    for (size_t at = begin; at + 4 <= end && at + 4 <= good.size(); at += step) {
        for (uint32_t v : kValues) {
            Bytes copy = good;
            OvkZByteOrder::PutUInt32(&copy[at], v, big);
            corpus.push_back(std::move(copy));
        }
    }
    return corpus;
}

// Uses what a reading left the way callers do.
void Exercise(OvkZTiffExifWithMakerNote* exif, OvkZStorage* stream)
{
    (void)maker_note_test::NoteTags(*exif);
    EXPECT_EQ(exif->DumpContents(Ignore, nullptr), kOvkOk);
    (void)exif->DumpStructure(Ignore, nullptr, stream);
    switch (exif->GetKind()) {
    case OvkZTiffExifWithMakerNote::kKindTalvorn: {
        auto* t = static_cast<OvkZTiffExifTalvorn*>(exif);
        double m[9], a[6], b[6];
        int na = 0, nb = 0, x = 0;
        int16_t s = 0;
        uint16_t u[4];
        OvkZString text;
        OvkZTypedBuffer<uint8_t> bytes;
        OvkZCurvePoints curve;
        (void)t->GetColorMatrix(m);
        (void)t->GetWhiteBalance(&m[0], &m[1]);
        (void)t->GetDistortion(a, &na, b, &nb);
        (void)t->GetDistortionCurve(&curve);
        (void)t->GetCameraId(&text);
        (void)t->GetThumbnailFile(&bytes);
        (void)t->GetSpecialFunction(&x, &x, &x);
        (void)t->GetMacroMode(&s);
        (void)t->GetObCorrect(u);
        (void)t->GetOutputImageWidth();
        break;
    }
    case OvkZTiffExifWithMakerNote::kKindPentax: {
        auto* p = static_cast<OvkZTiffExifPentax*>(exif);
        OvkZPixelDefectList list;
        double m[9], n[9], r, b, g;
        uint8_t tone[4096];
        int iso = 0;
        (void)p->GetPixelDefects(&list);
        (void)p->GetColorMatrices(m, n);
        (void)p->GetColorMatrix(m);
        (void)p->GetWbGain(&r, &b, &g);
        (void)p->GetToneTbl(tone);
        (void)p->GetIsoSpeed(&iso);
        (void)p->GetColorSpaceKind();
        break;
    }
    case OvkZTiffExifWithMakerNote::kKindNikon: {
        auto* n = static_cast<OvkZTiffExifNikon*>(exif);
        double r, b, g;
        int v = 0;
        (void)n->GetVersion();
        (void)n->GetWhiteBalance(&r, &b, &g);
        (void)n->GetSubImageIfd(&v, 0);
        (void)n->GetSubImageInteger(&v, 0, 0x0201);
        break;
    }
    case OvkZTiffExifWithMakerNote::kKindMinolta: {
        auto* m = static_cast<OvkZTiffExifMinolta*>(exif);
        OvkZTypedBuffer<uint8_t> nail;
        (void)m->ReadJpegScreenNail(&nail, stream);
        (void)m->GetRawWidth();
        break;
    }
    case OvkZTiffExifWithMakerNote::kKindCanon: {
        auto* c = static_cast<OvkZTiffExifCanon*>(exif);
        OvkZTypedBuffer<uint8_t> table;
        (void)c->GetDecoderTable(&table);
        (void)c->GetRawWidth();
        (void)c->GetMakerNoteModel();
        break;
    }
    default:
        break;
    }
    std::unique_ptr<OvkZTiffExif> clone(exif->Clone());
    EXPECT_TRUE(clone);
    // Writing either succeeds and reads back, or fails cleanly.
    OvkZTypedBuffer<uint8_t> written;
    if (exif->WriteToMemory(&written) == kOvkOk) {
        OvkZStorageMemBrowse back(written.GetData(), written.GetCount());
        std::unique_ptr<OvkZTiffExif> again(exif->Clone());
        ASSERT_TRUE(again);
        EXPECT_EQ(again->Read(&back), kOvkOk);
    }
}

TEST(MakerNoteMutation, NotesOfEveryMaker)
{
    size_t tried = 0, read = 0, withNote = 0;
    uint32_t seed = 31031u;
    for (const maker_note_test::MakerCase& c : maker_note_test::Cases()) {
        const maker_note_test::Built built = maker_note_test::BuildTiff(c.plan);
        const Bytes jpeg = maker_note_test::JpegOf(built.tiff);
        std::vector<Bytes> corpus = corvane_test::MakeMutationCorpus(jpeg, 30, 90, seed++);
        // The note's header, directory and values lie 12 bytes further in the
        // JPEG. Every fourth byte, from the first byte in one byte order and
        // from the third in the other: each maker's note meets both.
        const size_t from = 12 + built.noteOffset + (c.plan.big ? 2 : 0);
        const std::vector<Bytes> hostile = HostileWords(jpeg, from, 12 + built.noteOffset + built.noteLength,
                                                        c.plan.big, 4);
        corpus.insert(corpus.end(), hostile.begin(), hostile.end());
        for (const Bytes& bytes : corpus) {
            std::unique_ptr<OvkZTiffExifWithMakerNote> exif(c.make());
            OvkZStorageMemBrowse stream(bytes.data(), static_cast<int>(bytes.size()));
            ++tried;
            if (exif->Read(&stream) != kOvkOk)
                continue;
            ++read;
            if (exif->GetMakerNoteTagCount() > 0)
                ++withNote;
            Exercise(exif.get(), &stream);
            if (HasFatalFailure()) {
                ADD_FAILURE() << c.name;
                return;
            }
        }
    }
    printf("[ mutation ] %zu maker-note cases tried, %zu read, %zu with a note\n", tried, read, withNote);
    EXPECT_GT(tried, 2500u);
}

TEST(MakerNoteMutation, CrwFiles)
{
    size_t tried = 0, read = 0;
    uint32_t seed = 5113u;
    for (bool big : {false, true}) {
        const Bytes good = maker_note_test::SampleCrw(big);
        std::vector<Bytes> corpus = corvane_test::MakeMutationCorpus(good, 100, 400, seed++);
        const std::vector<Bytes> hostile = HostileWords(good, 0, good.size(), big, 2);
        corpus.insert(corpus.end(), hostile.begin(), hostile.end());
        for (const Bytes& bytes : corpus) {
            OvkZStorageMemBrowse stream(bytes.data(), static_cast<int>(bytes.size()));
            OvkZCRW crw;
            ++tried;
            if (crw.Read(&stream) == kOvkOk) {
                ++read;
                EXPECT_EQ(crw.DumpContents(Ignore, nullptr), kOvkOk);
                OvkZTypedBuffer<uint8_t> table;
                (void)crw.GetDecoderTable(&table);
                (void)crw.GetRawWidth();
                (void)crw.GetRawHeight();
                (void)crw.GetMake();
                (void)crw.GetModel();
                (void)crw.GetRawDataOffset();
                std::unique_ptr<OvkZCRW> clone(crw.Clone());
                EXPECT_TRUE(clone);
            }
            // The Canon class falls back to TIFF and JPEG reading.
            OvkZTiffExifCanon canon;
            OvkZStorageMemBrowse again(bytes.data(), static_cast<int>(bytes.size()));
            if (canon.Read(&again) == kOvkOk)
                Exercise(&canon, &again);
        }
    }
    printf("[ mutation ] %zu CRW cases tried, %zu read\n", tried, read);
    EXPECT_GT(tried, 1500u);
}

TEST(MakerNoteMutation, FileStreamsSeekPastTheEnd)
{
    // File streams move past their end without complaint: a few cases of
    // each raw wrapper through a file.
    corvane_test::TempFolder folder;
    const std::string path = folder.File("case.bin");
    maker_note_test::MakerCase nikon = maker_note_test::Cases()[7];  // Nikon header form
    const Bytes jpeg = maker_note_test::JpegOf(maker_note_test::BuildTiff(nikon.plan).tiff);
    size_t tried = 0;
    for (const Bytes& bytes : corvane_test::MakeMutationCorpus(jpeg, 20, 60, 77u)) {
        ASSERT_TRUE(corvane_test::WriteWholeFile(path, bytes));
        for (int k = 0; k < 3; ++k) {
            std::unique_ptr<OvkZTiffExifWithMakerNote> exif;
            if (k == 0)
                exif.reset(new OvkZTiffExifNikon());
            else if (k == 1)
                exif.reset(new OvkZTiffExifFuji());
            else
                exif.reset(new OvkZTiffExifMinolta());
            if (exif->ReadFile(path.c_str()) == kOvkOk)
                Exercise(exif.get(), nullptr);
            ++tried;
        }
    }
    for (const Bytes& bytes : corvane_test::MakeMutationCorpus(maker_note_test::SampleCrw(false), 20, 60, 78u)) {
        ASSERT_TRUE(corvane_test::WriteWholeFile(path, bytes));
        OvkZTiffExifCanon canon;
        if (canon.ReadFile(path.c_str()) == kOvkOk)
            Exercise(&canon, nullptr);
        ++tried;
    }
    printf("[ mutation ] %zu cases read through file streams\n", tried);
}

}  // namespace maker_note_mutation_test
}  // namespace
