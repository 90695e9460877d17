#ifndef CORVANE_CATALOGUETESTSUPPORT_H
#define CORVANE_CATALOGUETESTSUPPORT_H
// Helpers of the catalogue tests: a buffer section installed as the picture
// files' section for the length of a test (the services go back to none
// afterwards), pictures written as ".iif" files, and a simple raw format
// (".raw": width, height, then 4-byte pixels) that the tests install as the
// loader and saver of other formats.
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../buffer/StoreTestSupport.h"
#include "../buffer/TccbTestSupport.h"
#include "OvkXTccbFile.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"
#include "TestSupport.h"

namespace catalogue_test {

// The file names of a folder, sorted.
inline std::vector<std::string> FolderNames(const corvane_test::TempFolder& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA(folder.File("*").c_str(), &data);
    if (h == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (strcmp(data.cFileName, ".") != 0 && strcmp(data.cFileName, "..") != 0)
            names.push_back(data.cFileName);
    } while (FindNextFileA(h, &data));
    FindClose(h);
    std::sort(names.begin(), names.end());
    return names;
}

// A hook for a writer's fault seam that fails one call (failAt: 1 the
// first, 0 none) and keeps the name of the step it failed.
struct CountingFault {
    static inline int failAt = 0;
    static inline int calls = 0;
    static inline std::string failed;

    // Fails the n-th call from now on.
    static void Arm(int n)
    {
        failAt = n;
        calls = 0;
        failed.clear();
    }
    static int Hook(const char* step)
    {
        if (++calls == failAt) {
            failed = step;
            return 1;
        }
        return 0;
    }
};

class ServicesFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The stand-in colour coding of the buffer tests for the previews of
        // ".iif" files.
        fx.section->SetCodecCallbacks(store_test::DecodeColour, store_test::EncodeColour);
        OvkXImageFileServices s;
        s.section = fx.section;
        OvkXSetImageFileServices(s);
    }
    void TearDown() override { OvkXSetImageFileServices(OvkXImageFileServices()); }

    // A picture of the seed over rect written as an ".iif" file.
    void WriteIif(const std::string& path, uint32_t seed, const OvkZRect& rect)
    {
        OvkZTccb* b = fx.section->CreateTccb(4, nullptr, 0);
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(tccb_test::WritePicture(b, seed, rect), kOvkOk);
        ASSERT_EQ(fx.section->WriteTccbFile(b, path.c_str(), 3, nullptr, nullptr), kOvkOk);
        ASSERT_EQ(fx.section->DeleteTccb(b), kOvkOk);
    }
    void Delete(OvkZTccb* b)
    {
        if (b != nullptr) {
            ASSERT_EQ(fx.section->DeleteTccb(b), kOvkOk);
        }
    }

    tccb_test::SectionFixture fx;
    corvane_test::TempFolder folder;
};

// The ".raw" format of the tests.
inline OvkZResult LoadRaw(OvkZTccb* target, const char* path, int32_t, uint8_t, int32_t, int32_t, OvkZProgress*)
{
    std::vector<uint8_t> bytes;
    if (!corvane_test::ReadWholeFile(path, &bytes) || bytes.size() < 8)
        return -1;
    int32_t w = 0, h = 0;
    memcpy(&w, bytes.data(), 4);
    memcpy(&h, bytes.data() + 4, 4);
    if (w <= 0 || h <= 0 || bytes.size() != 8 + size_t(w) * h * 4)
        return -1;
    return target->WriteRect(OvkZRect(0, 0, w, h), OvkZRect(0, 0, w, h), bytes.data() + 8, OvkZArraySize(w, h));
}

// A picture file in a new 4-byte buffer, white where the file gives no
// pixel and raw pixels opaque, as the catalogue's bodies read them.
inline OvkZTccb* LoadPicture(const std::string& path, OvkZProgress* progress = nullptr)
{
    static const uint8_t kWhite[4] = {255, 255, 255, 0};
    return OvkXLoadTccbFile(path.c_str(), 1, 255, 4, kWhite, 4, 0, nullptr, 0, 0, progress);
}

inline OvkZResult SaveRaw(OvkZTccb* buffer, const char* path, OvkZProgress*)
{
    const OvkZRect r = buffer->GetRect();
    std::vector<uint8_t> bytes(8 + size_t(r.Width()) * r.Height() * 4);
    const int32_t w = r.Width(), h = r.Height();
    memcpy(bytes.data(), &w, 4);
    memcpy(bytes.data() + 4, &h, 4);
    if (w > 0 && h > 0 && buffer->ReadRect(r, OvkZRect(0, 0, w, h), bytes.data() + 8, OvkZArraySize(w, h)) != kOvkOk)
        return -1;
    return corvane_test::WriteWholeFile(path, bytes) ? kOvkOk : -1;
}

// A saver that writes half a file and fails.
inline OvkZResult SaveHalfAndFail(OvkZTccb*, const char* path, OvkZProgress*)
{
    const char partial[] = "partial";
    corvane_test::WriteWholeFile(path, partial, sizeof partial);
    return -5;
}

inline std::string ReadText(const std::string& path)
{
    std::vector<uint8_t> bytes;
    corvane_test::ReadWholeFile(path, &bytes);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace catalogue_test

#endif
