/*
 * Runs CBCT_BatchJob on real files in temporary folders, with picture coding replaced by plain
 * byte copying, so a saved file can be compared with its source as text. A test that runs a job
 * writes source files, fills in the settings, sets any hooks and only then calls Run. It then
 * checks the outcome codes, the output list, the messages or what the folder holds. CopyIO makes a
 * chosen save fail, and SeamJob lets a test act just before an output file is created. The last
 * test checks the format and quality lookups without a job.
 */
#include "CBCT_BatchJob.h"

#include "BatchTestApp.h"
#include "BytesPictureIO.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using corvane_test::TempFolder;

namespace {
namespace cbct_batch_job_test {

// The source's bytes as the picture; a save can be made to fail like a
// full disk.
class CopyIO : public batch_test::BytesPictureIO {
public:
    // The default of -1 never matches, because the count is at least 1 by the time it is compared.
    int failSaveAt = -1;  // 1-based save that fails with ERROR_DISK_FULL
    int saves = 0;
    std::vector<std::string> comments;

    // The picture pointer must really be a byte vector, since the cast is unchecked. The file
    // arrives already open and is left open on both paths, so closing it, and removing a
    // half-written one, stays with the caller.
    bool Save(void* picture, const CString&, HANDLE& file, const CBCT_BatchFormat&, int, DWORD* error) override
    {
        ++saves;
        auto* bytes = static_cast<std::vector<uint8_t>*>(picture);
        DWORD written = 0;
        // Half the bytes reach the disk before it is full.
        DWORD first = static_cast<DWORD>(bytes->size() / 2);
        WriteFile(file, bytes->data(), first, &written, nullptr);
        if (saves == failSaveAt) {
            *error = ERROR_DISK_FULL;
            return false;
        }
        // Writes the rest after the integer half: "picture 2" has 9 bytes, so 4 go out first and 5
        // here.
        WriteFile(file, bytes->data() + first, static_cast<DWORD>(bytes->size()) - first, &written, nullptr);
        return true;
    }
    bool WriteComment(const CString& path, const CString& comment) override
    {
        // Recorded as "path=comment", so a call with an empty comment still adds an entry and can
        // be counted.
        comments.push_back(std::string(static_cast<const char*>(path)) + "=" + static_cast<const char*>(comment));
        return true;
    }
};

// A run whose folder listing lets the test add files after it was made.
class SeamJob : public CBCT_BatchJob {
public:
    using CBCT_BatchJob::CBCT_BatchJob;
    // Gets the full path about to be created. It may stay unset, and must be set before Run to
    // have an effect.
    std::function<void(const CString&)> beforeCreate;

protected:
    class Names : public CBCT_FolderNames {
    public:
        Names(const CString& folder, SeamJob* job) : CBCT_FolderNames(folder), m_job(job) { }

    protected:
        // The hook runs before the base class tries the name, so a file the hook makes is already
        // there when creation is attempted.
        HANDLE CreateNew(const CString& path) override
        {
            // Calling an empty std::function throws, hence the check.
            if (m_job->beforeCreate)
                m_job->beforeCreate(path);
            return CBCT_FolderNames::CreateNew(path);
        }

    private:
        SeamJob* m_job;
    };
    // The job keeps no pointer to the new listing, so freeing it falls to the caller. The listing
    // points back to this job, which must outlive it.
    CBCT_FolderNames* CreateFolderNames(const CString& folder) override { return new Names(folder, this); }
};

// A missing file gives "<missing>" and an empty one gives "", so tests can tell them apart.
std::string Content(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (!corvane_test::ReadWholeFile(path, &bytes))
        return "<missing>";
    return std::string(bytes.begin(), bytes.end());
}

void Make(const std::string& path, const std::string& content)
{
    corvane_test::WriteWholeFile(path, content.data(), content.size());
}

// Sorted, because Windows promises no order for found files. Names starting with a dot are left
// out, which drops the "." and ".." entries.
std::vector<std::string> Listing(const TempFolder& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((folder.Path() + "\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (data.cFileName[0] != '.')
            names.push_back(data.cFileName);
    } while (FindNextFileA(find, &data));
    FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
}

using Names = std::vector<std::string>;

}  // namespace cbct_batch_job_test
}  // namespace

TEST(BatchJob, CollisionsNeverReplaceAFile)
{
    using namespace cbct_batch_job_test;
    TempFolder one, two, out;
    Make(one.File("a.jpg"), "source jpg");
    Make(two.File("a.tif"), "source tif");
    Make(out.File("a.jpg"), "kept");
    SetFileAttributesA(out.File("a.jpg").c_str(), FILE_ATTRIBUTE_READONLY);
    CStringArray sources;
    sources.Add(one.File("a.jpg").c_str());
    sources.Add(two.File("a.tif").c_str());
    CBCT_BatchSettings settings;
    settings.m_strSaveFolder = out.Path().c_str();
    // Format 0 saves as .jpg, so a.jpg and a.tif both ask for a.jpg and collide.
    settings.m_nFormat = 0;
    settings.m_strComment = "";
    CopyIO io;
    SeamJob job(&io);
    // a_2.jpg is written by someone else between the listing and the save.
    job.beforeCreate = [&](const CString& path) {
        // Seven characters is the length of "a_2.jpg", so the test ignores the folder part.
        if (path.Right(7) == "a_2.jpg")
            Make(out.File("a_2.jpg"), "someone else");
    };
    std::vector<int> outcomes = job.Run(sources, settings);
    ASSERT_EQ(2u, outcomes.size());
    EXPECT_EQ(CBCT_BatchJob::kSaved, outcomes[0]);
    EXPECT_EQ(CBCT_BatchJob::kSaved, outcomes[1]);
    // a.jpg is taken, so the first source becomes a_1.jpg. The second finds both taken, loses
    // a_2.jpg to the hook's file and ends as a_3.jpg.
    EXPECT_EQ((Names{"a.jpg", "a_1.jpg", "a_2.jpg", "a_3.jpg"}), Listing(out));
    EXPECT_EQ("kept", Content(out.File("a.jpg")));
    EXPECT_EQ("source jpg", Content(out.File("a_1.jpg")));
    EXPECT_EQ("someone else", Content(out.File("a_2.jpg")));
    EXPECT_EQ("source tif", Content(out.File("a_3.jpg")));
    ASSERT_EQ(2, job.Outputs().GetSize());
    // The output list must hold the name finally used, not the one first composed.
    EXPECT_EQ(out.File("a_3.jpg"), std::string(job.Outputs()[1]));
    // Format 0 writes the (empty) comment; sources are only read.
    EXPECT_EQ(2u, io.comments.size());
    EXPECT_EQ("source jpg", Content(one.File("a.jpg")));
    SetFileAttributesA(out.File("a.jpg").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(BatchJob, EveryNumberTakenSkipsThatPictureOnly)
{
    using namespace cbct_batch_job_test;
    TempFolder in, out;
    Make(in.File("a.jpg"), "new a");
    Make(in.File("b.jpg"), "new b");
    // The plain name and suffixes 1 to 9998 are all occupied. The expected skip shows that 9998 is
    // the last suffix tried.
    ASSERT_EQ(0, corvane_test::RunHostCommand("cd '" + corvane_test::UnixPath(out.Path()) +
                                              "' && printf old > a.jpg && touch $(seq -f 'a_%g.jpg' 1 9998)"));
    CStringArray sources;
    sources.Add(in.File("a.jpg").c_str());
    sources.Add(in.File("b.jpg").c_str());
    CBCT_BatchSettings settings;
    settings.m_strSaveFolder = out.Path().c_str();
    settings.m_nFormat = 1;
    CopyIO io;
    CBCT_BatchJob job(&io);
    std::vector<UINT> messages;
    job.m_fnMessage = [&](UINT text, const CString&) { messages.push_back(text); };
    std::vector<int> outcomes = job.Run(sources, settings);
    ASSERT_EQ(2u, outcomes.size());
    EXPECT_EQ(CBCT_BatchJob::kSkippedTaken, outcomes[0]);
    EXPECT_EQ(CBCT_BatchJob::kSaved, outcomes[1]);
    EXPECT_EQ("old", Content(out.File("a.jpg")));
    // touch made this file empty, so any content would mean it had been overwritten.
    EXPECT_EQ("", Content(out.File("a_9998.jpg")));
    EXPECT_EQ("new b", Content(out.File("b.jpg")));
    EXPECT_EQ(std::vector<UINT>{40016}, messages);
    EXPECT_TRUE(io.comments.empty());  // format 1 writes no comment
}

TEST(BatchJob, FullDiskStopsTheRunAndLeavesNoPartialFile)
{
    using namespace cbct_batch_job_test;
    TempFolder in, out;
    CStringArray sources;
    for (int i = 0; i < 5; ++i) {
        std::string name = "p" + std::to_string(i) + ".jpg";
        Make(in.File(name), "picture " + std::to_string(i));
        sources.Add(in.File(name).c_str());
    }
    Make(in.File("gone.jpg"), "");  // empty: cannot be read
    sources.InsertAt(1, in.File("gone.jpg").c_str());
    CBCT_BatchSettings settings;
    settings.m_strSaveFolder = out.Path().c_str();
    CopyIO io;
    // Only calls to Save are counted, so the unreadable gone.jpg does not use up a number: p0 is
    // save 1, p1 is save 2 and p2 fails as save 3.
    io.failSaveAt = 3;
    CBCT_BatchJob job(&io);
    std::vector<UINT> messages;
    job.m_fnMessage = [&](UINT text, const CString&) { messages.push_back(text); };
    std::vector<int> outcomes = job.Run(sources, settings);
    // The outcomes are p0 saved, gone.jpg skipped, p1 saved and p2 failed. p3 and p4 get no entry
    // because the run stopped.
    ASSERT_EQ(4u, outcomes.size());
    EXPECT_EQ(CBCT_BatchJob::kSkippedRead, outcomes[1]);
    EXPECT_EQ(CBCT_BatchJob::kFailedSave, outcomes[3]);
    EXPECT_EQ((Names{"p0.jpg", "p1.jpg"}), Listing(out));
    EXPECT_EQ("picture 1", Content(out.File("p1.jpg")));
    EXPECT_EQ((std::vector<UINT>{40016, 40016}), messages);
    EXPECT_EQ(2, job.Outputs().GetSize());
}

TEST(BatchJob, CancelStartsNothingNew)
{
    using namespace cbct_batch_job_test;
    TempFolder in, out;
    CStringArray sources;
    for (int i = 0; i < 6; ++i) {
        std::string name = "c" + std::to_string(i) + ".jpg";
        Make(in.File(name), "cancel " + std::to_string(i));
        sources.Add(in.File(name).c_str());
    }
    CBCT_BatchSettings settings;
    settings.m_strSaveFolder = out.Path().c_str();
    CopyIO io;
    CBCT_BatchJob job(&io);
    std::vector<int> seen;
    job.m_fnProgress = [&](int position, int count) {
        // Packs both arguments into one number: 16 is position 1 of 6.
        seen.push_back(position * 10 + count);
        return position < 3;
    };
    job.Run(sources, settings);
    EXPECT_EQ((std::vector<int>{16, 26, 36}), seen);
    // Progress is reported before the picture is saved, so refusing at position 3 leaves c2.jpg
    // unwritten.
    EXPECT_EQ((Names{"c0.jpg", "c1.jpg"}), Listing(out));
}

TEST(BatchJob, NamesByRuleWithTokensAndLongPaths)
{
    using namespace cbct_batch_job_test;
    TempFolder in, out;
    Make(in.File("sunset.jpg"), "s");
    Make(in.File("beach.png"), "b");
    CStringArray sources;
    sources.Add(in.File("sunset.jpg").c_str());
    sources.Add(in.File("beach.png").c_str());
    CBCT_BatchSettings settings;
    settings.m_strSaveFolder = out.Path().c_str();
    settings.m_nFormat = 2;
    settings.m_nSaveNameMode = 1;
    settings.m_rule.m_nEffectiveKind[0] = 5;
    settings.m_rule.m_nFigures[0] = 4;
    settings.m_rule.m_nStartNumber[0] = 0;
    settings.m_rule.m_nEffectiveKind[1] = 1;
    settings.m_rule.m_strSeparator[0] = "-";
    settings.m_rule.m_strSeparator[1] = "<NUMBER_DIGIT>";
    settings.m_rule.m_nFigures[1] = 2;
    settings.m_rule.m_nStartNumber[1] = 5;
    CopyIO io;
    CBCT_BatchJob job(&io);
    job.Run(sources, settings);
    // The first name is counter 0 in four figures, "-", the source name without its extension,
    // then 5 in two figures. Both counters go up by one for the second picture.
    EXPECT_EQ((Names{"0000-sunset05.tif", "0001-beach06.tif"}), Listing(out));

    // A date layout name as separator becomes the source's date.
    CBCT_NameSource record;
    record.m_strPath = "C:\\x\\y.jpg";
    record.m_bHasRecord = TRUE;
    record.m_fileDate = COleDateTime(2024, 2, 29, 1, 2, 3);
    settings.m_rule.m_strSeparator[0] = "YYMMDD";
    // The parts are 0000, 240229, y and 05.
    EXPECT_STREQ("0000240229y05.tif", CBCT_BatchJob::ComposeName(settings, 0, record));
    settings.m_nSaveNameMode = 0;
    EXPECT_STREQ("y.tif", CBCT_BatchJob::ComposeName(settings, 0, record));

    // A composed path past 251 characters is skipped with 40094.
    settings.m_nSaveNameMode = 1;
    settings.m_rule.m_nEffectiveKind[0] = 2;
    CStringArray histories[3];
    // 240 characters plus "sunset", "05" and ".tif" make 252, past the limit even before the
    // folder is added.
    histories[0].Add(CString(std::string(240, 'n').c_str()));
    // The settings hold only a pointer, so the array must live until Run returns.
    settings.m_pHistories = histories;
    std::vector<UINT> messages;
    job.m_fnMessage = [&](UINT text, const CString&) { messages.push_back(text); };
    std::vector<int> outcomes = job.Run(sources, settings);
    ASSERT_EQ(2u, outcomes.size());
    EXPECT_EQ(CBCT_BatchJob::kSkippedPath, outcomes[0]);
    EXPECT_EQ((std::vector<UINT>{40094, 40094}), messages);
    // The same job saved two files earlier, so zero here shows that Run starts a fresh output
    // list.
    EXPECT_EQ(0, job.Outputs().GetSize());
}

TEST(BatchJob, FormatsAndQualities)
{
    struct Case {
        int entry;
        const char* extension;
        int writeFormat;
    };
    const Case cases[] = {{0, ".jpg", 3}, {1, ".jpg", 7}, {2, ".tif", 0},  {3, ".tif", 4},
                          {4, ".tif", 5}, {5, ".bmp", 8}, {6, ".trf", -1}, {7, ".tef", -1}};
    for (const Case& c : cases) {
        const CBCT_BatchFormat* format = CBCT_GetBatchFormat(c.entry);
        // Ends the test here on null, before the pointer is used below.
        ASSERT_NE(nullptr, format);
        EXPECT_STREQ(c.extension, format->extension);
        EXPECT_EQ(c.writeFormat, format->writeFormat);
    }
    // Entries run from 0 to 7, and the first index past them gives null.
    EXPECT_EQ(nullptr, CBCT_GetBatchFormat(8));
    EXPECT_EQ(99, CBCT_GetBatchQuality(0));
    EXPECT_EQ(91, CBCT_GetBatchQuality(2));
    // An index of -1 still yields a usable quality, 75.
    EXPECT_EQ(75, CBCT_GetBatchQuality(-1));
}
