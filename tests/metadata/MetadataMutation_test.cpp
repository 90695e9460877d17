// Truncated and bit-flipped copies of the fixtures (fixed seed) read by the
// container and the Photoshop reader: no crash, no hang, and a reading that
// answers success holds only complete tags.
#include <gtest/gtest.h>
#include <stdio.h>

#include <memory>

#include "MetadataTestSupport.h"
#include "OvkZIptc.h"
#include "OvkZPSFile.h"
#include "OvkZTiffExif.h"
#include "TestSupport.h"

namespace {
namespace metadata_mutation_test {

using metadata_test::FixtureBytes;
using metadata_test::GetFixtures;

// Walks everything a successful reading left and uses it the way callers do.
void CheckDirectory(const OvkZTiffExifIFD* ifd, int order, const char* family)
{
    // A fatal assertion leaves only this helper, not the test that called it. The failure stays
    // recorded, and a caller that wants to stop has to ask HasFatalFailure().
    ASSERT_NE(ifd, nullptr);
    for (int i = 0; i < ifd->GetTagCount(); ++i) {
        const OvkZTiffExifTag* tag = ifd->GetTagPointer(i);
        ASSERT_NE(tag, nullptr);
        if (tag->GetCount() > 0) {
            // A tag of a directory that was read completely has all its bytes.
            ASSERT_TRUE(tag->HasValues()) << family << " tag " << tag->GetTag();
            ASSERT_EQ(tag->GetValueDataSize(), tag->GetValueByteSize()) << family << " tag " << tag->GetTag();
        }
        // Damaged tags may hold a type or count that does not convert, so the results of these
        // calls are ignored. What is tested is that they return without a crash.
        int integer = 0;
        double real = 0;
        (void)tag->GetInteger(&integer);
        (void)tag->GetReal(&real);
        OvkZString line;
        (void)tag->Dump(&line, nullptr);
    }
    // Writing goes through a copy because the directory is const here. Its result is dropped, as a
    // mutated directory may be refused by the writer.
    OvkZTypedBuffer<uint8_t> written;
    OvkZTiffExifIFD copy(*ifd);
    (void)copy.WriteToMemory(&written, order, 0, false, 0);
}

// Main, sub and GPS directories are checked in place through pointers, while Exif and
// interoperability directories are fetched into one local object that is reused for each of them.
// A fatal failure in one directory does not end these loops.
void CheckContainer(const OvkZTiffExif& exif)
{
    const int order = exif.GetByteOrder();
    for (int d = 0; d < exif.GetIfdCount(); ++d)
        CheckDirectory(exif.GetIfdPointer(nullptr, d), order, "main");
    for (int d = 0; d < exif.GetSubIfdCount(); ++d)
        CheckDirectory(exif.GetSubIfdPointer(nullptr, d), order, "sub");
    for (int d = 0; d < exif.GetGpsIfdCount(); ++d)
        CheckDirectory(exif.GetGpsIfdPointer(nullptr, d), order, "GPS");
    OvkZTiffExifIFD ifd;
    for (int d = 0; d < exif.GetExifIfdCount(); ++d) {
        ASSERT_EQ(exif.GetExifIfd(&ifd, d), kOvkOk);
        CheckDirectory(&ifd, order, "Exif");
    }
    for (int d = 0; d < exif.GetInteropIfdCount(); ++d) {
        ASSERT_EQ(exif.GetInteropIfd(&ifd, d), kOvkOk);
        CheckDirectory(&ifd, order, "interoperability");
    }
    // The caller owns the returned record, and null means there is none to check. A record that
    // was parsed must also be writable.
    std::unique_ptr<OvkZIptcRecord> records(exif.GetIptc());
    if (records) {
        OvkZTypedBuffer<uint8_t> bytes;
        EXPECT_EQ(records->WriteBytes(&bytes), kOvkOk);
    }
    OvkZTypedBuffer<uint8_t> thumb;
    int w = 0, h = 0;
    if (exif.HasJpegThumbnail()) {
        EXPECT_EQ(exif.GetThumbnail(&thumb), kOvkOk);
    }
    if (exif.HasRgbThumbnail()) {
        // Fatal, unlike the JPEG case above, because the size check below needs w and h to be
        // filled in.
        ASSERT_EQ(exif.GetRgbThumbnail(&thumb, &w, &h), kOvkOk);
        // The product is taken in 64 bits because damaged dimensions can overflow an int: 30000 x
        // 30000 x 3 is 2,700,000,000, above 2,147,483,647.
        EXPECT_EQ(static_cast<int64_t>(thumb.GetCount()), static_cast<int64_t>(w) * h * 3);
    }
}

// The TIFF block of a JPEG's APP1 Exif segment, as the JPEG decoder hands it over.
std::vector<uint8_t> App1Payload(const std::vector<uint8_t>& jpeg)
{
    OvkZTiffExif exif;
    // The sign has to be tested before the cast to size_t below, where a negative position would
    // become a huge one.
    if (metadata_test::ReadFromBytes(&exif, jpeg) != kOvkOk || exif.GetApp1Position() < 0)
        return {};
    const size_t begin = exif.GetTiffHeaderPosition();
    const size_t end = static_cast<size_t>(exif.GetApp1Position()) + exif.GetApp1Length();
    // Both bounds are checked before they become iterators. An empty result is the failure answer,
    // which the corpus test catches with its check for empty bytes.
    if (end > jpeg.size() || begin >= end)
        return {};
    return std::vector<uint8_t>(jpeg.begin() + begin, jpeg.begin() + end);
}

// Skipping in SetUp keeps the test body from running, so the tests need no check of their own that
// the fixtures exist.
class MutationCorpus : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!GetFixtures().ok)
            GTEST_SKIP() << GetFixtures().error;
    }
};

TEST_F(MutationCorpus, TiffAndJpegFiles)
{
    struct Source {
        std::string name;
        std::vector<uint8_t> bytes;
        size_t truncations, flips;
    };
    std::vector<Source> sources;
    for (const char* name : {"exif_mm.jpg", "exif_ii.jpg"}) {
        const std::vector<uint8_t> jpeg = FixtureBytes(name);
        sources.push_back({name, jpeg, 150, 600});
        // Mutating the bare block puts every change into the TIFF data, where changes to the whole
        // JPEG can also land in other segments.
        sources.push_back({std::string(name) + " APP1", App1Payload(jpeg), 150, 600});
    }
    for (const char* name : {"tiff_be.tif", "tiff_le.tif"})
        sources.push_back({name, FixtureBytes(name), 100, 300});

    size_t tried = 0, succeeded = 0;
    // Each source takes the next seed, so inserting or reordering sources changes the cases of
    // those after it.
    uint32_t seed = 20261212u;
    for (const Source& s : sources) {
        ASSERT_FALSE(s.bytes.empty()) << s.name;
        const auto corpus = corvane_test::MakeMutationCorpus(s.bytes, s.truncations, s.flips, seed++);
        for (size_t i = 0; i < corpus.size(); ++i) {
            OvkZTiffExif exif;
            // Must come before the reading, so that the thumbnail is loaded along with the
            // directories and CheckContainer can test it.
            ASSERT_EQ(exif.SetReadThumbnail(1), kOvkOk);
            const OvkZResult result = metadata_test::ReadFromBytes(&exif, corpus[i]);
            ++tried;
            if (result == kOvkOk) {
                ++succeeded;
                CheckContainer(exif);
                // Stops at the first bad case and names its source and index, which the fixed
                // seeds make repeatable.
                if (HasFatalFailure()) {
                    ADD_FAILURE() << s.name << " case " << i;
                    return;
                }
            }
        }
    }
    printf("[ mutation ] %zu TIFF/JPEG cases tried, %zu read without error\n", tried, succeeded);
    // The sources ask for 4 x 750 + 2 x 400 = 3800 cases, so this fails if the corpus shrinks
    // noticeably.
    EXPECT_GT(tried, 3000u);
}

TEST_F(MutationCorpus, FileStreamsSeekPastTheEnd)
{
    // File streams, unlike memory streams, move past their end without
    // complaint: the same corpus through files.
    corvane_test::TempFolder folder;
    const auto corpus = corvane_test::MakeMutationCorpus(FixtureBytes("exif_mm.jpg"), 40, 80, 7u);
    const std::string path = folder.File("case.jpg");
    size_t tried = 0;
    for (const auto& bytes : corpus) {
        ASSERT_TRUE(corvane_test::WriteWholeFile(path, bytes));
        // Declared inside the loop so that the reader is destroyed before the next case overwrites
        // the same file.
        OvkZTiffExif exif;
        ASSERT_EQ(exif.SetReadThumbnail(1), kOvkOk);
        if (exif.ReadFile(path.c_str()) == kOvkOk)
            CheckContainer(exif);
        ++tried;
    }
    printf("[ mutation ] %zu cases read through file streams\n", tried);
}

TEST_F(MutationCorpus, PhotoshopFiles)
{
    size_t tried = 0, rows = 0;
    uint32_t seed = 99u;
    for (const std::string& name : GetFixtures().psdFiles) {
        const auto corpus = corvane_test::MakeMutationCorpus(FixtureBytes(name), 60, 240, seed++);
        for (const auto& bytes : corpus) {
            // The stream has to outlive Read(), since ReadRow() below takes it again to fetch the
            // pixel rows.
            OvkZStorageMemBrowse stream(bytes.data(), static_cast<int>(bytes.size()));
            OvkZPSFile psd;
            ++tried;
            if (psd.Read(&stream) != kOvkOk)
                continue;
            std::unique_ptr<OvkZIptcRecord> records(psd.GetImageResources()->GetIptc());
            for (int plane = 0; plane < psd.GetChannels(); ++plane) {
                for (int y = 0; y < psd.GetHeight(); ++y) {
                    // Reset for each call, so that the delete[] below is harmless when ReadRow()
                    // fails without allocating. The caller frees the row after success and failure
                    // alike.
                    uint8_t* row = nullptr;
                    if (psd.ReadRow(&stream, plane, y, &row) == kOvkOk) {
                        ASSERT_NE(row, nullptr);
                        // Volatile keeps the compiler from dropping the load. For a width of 640
                        // it touches row[639], which a memory checker reports if the row is
                        // shorter.
                        volatile uint8_t last = row[psd.GetWidth() - 1];  // the whole row is there
                        (void)last;
                        ++rows;
                    }
                    delete[] row;
                }
            }
        }
    }
    printf("[ mutation ] %zu Photoshop cases tried, %zu rows read\n", tried, rows);
    // At 60 + 240 = 300 cases a file, this takes at least four Photoshop fixtures.
    EXPECT_GE(tried, 1200u);
}

}  // namespace metadata_mutation_test
}  // namespace
