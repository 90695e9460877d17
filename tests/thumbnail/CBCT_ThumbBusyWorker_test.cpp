// File operations on pictures while the grid's worker makes their
// thumbnails: a batch rename of the whole folder, a drop of two files on a
// folder item and a deletion of the folder's pictures, each started right
// after the folder is listed (the worker mid-folder, reading the pictures
// the operation names), twenty times; every file is renamed, moved or
// deleted. A file another program holds open is left as it was, its pair
// set back, and the rest of the batch goes on.
#include <windows.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CBCT_Calc.h"
#include "CBCT_FileData.h"
#include "OvkNFileData.h"
#include "ThumbTestSupport.h"
#include "ThumbnailPictures.h"

namespace {
namespace cbct_thumb_busy_worker_test {

// The pictures of every round, made once: large enough that reading one
// takes the worker a while, of the kinds its routes read differently.
class Pictures {
public:
    static const Pictures& Get()
    {
        static Pictures pictures;
        return pictures;
    }
    const std::vector<std::string>& Names() const { return m_names; }
    std::string Path(const std::string& name) const { return m_folder.File(name); }

private:
    Pictures()
    {
        for (int i = 0; i < 6; ++i) {
            const std::string name = "b" + std::to_string(i) + ".bmp";
            if (thumb_test::WriteBmp(m_folder.File(name), 1200, 900, 0x204080u + 0x111111u * i))
                m_names.push_back(name);
        }
        const std::string made = "cd '" + corvane_test::UnixPath(m_folder.Path()) +
                                 "' && convert -size 1600x1200 gradient:orange-navy -quality 92 j.jpg && "
                                 "convert -size 900x700 gradient:teal-white -depth 8 p.png && "
                                 "convert -size 900x700 gradient:red-black -depth 8 -compress none t.tif";
        if (corvane_test::RunHostCommand(made) == 0) {
            for (int i = 0; i < 6; ++i) {
                const std::string name = "j" + std::to_string(i) + ".jpg";
                if (CopyFileA(m_folder.File("j.jpg").c_str(), m_folder.File(name).c_str(), FALSE))
                    m_names.push_back(name);
            }
            for (int i = 0; i < 3; ++i)
                for (const char* kind : {"p", "t"}) {
                    const std::string ext = std::string(kind) == "p" ? ".png" : ".tif";
                    const std::string name = std::string(kind) + std::to_string(i) + ext;
                    if (CopyFileA(m_folder.File(std::string(kind) + ext).c_str(), m_folder.File(name).c_str(), FALSE))
                        m_names.push_back(name);
                }
        }
    }

    corvane_test::TempFolder m_folder;
    std::vector<std::string> m_names;
};

class BusyWorker : public ThumbSectionFixture {
protected:
    // A round's folder with the pictures (and a sub-folder "dest"), listed
    // by a grid whose worker has finished at least one picture and is
    // making another; false when the worker could not be caught mid-folder.
    // The worker has one decoding thread reading beside it: with one per
    // processor a loaded machine's interface thread seldom looks before
    // the whole folder is made.
    bool ListBusy(corvane_test::TempFolder& round, GridInWindow& w)
    {
        const Pictures& pictures = Pictures::Get();
        for (const std::string& name : pictures.Names())
            if (!CopyFileA(pictures.Path(name).c_str(), round.File(name).c_str(), FALSE))
                return false;
        if (!CreateDirectoryA(round.File("dest").c_str(), nullptr))
            return false;
        w.grid.SetShowFolders(TRUE);
        w.grid.GetThumbThread()->SetDecoderCount(1);
        w.grid.SetFolderInfo(round.Path().c_str(), 0);
        corvane_test::PumpUntil([&] { return w.grid.GetFinishedThumbnails() >= 1; }, 20000);
        return w.grid.GetFinishedThumbnails() >= 1 && Making(w.grid) >= 0;
    }
    // The item whose thumbnail the worker is making, -1 for none.
    static int Making(CBCT_ThumbnailWnd& grid)
    {
        int found = -1;
        grid.LockList();
        for (int i = 0; i < grid.GetFileCount() && found < 0; ++i)
            if (grid.GetFileData(i)->m_nState == kOvkNStateMaking)
                found = i;
        grid.UnlockList();
        return found;
    }
    static std::string ItemPath(CBCT_ThumbnailWnd& grid, int index)
    {
        CBCT_FileData record;
        return grid.GetBCTFileData(&record, index) ? std::string(record.GetPath()) : std::string();
    }
    static int IndexOfName(CBCT_ThumbnailWnd& grid, const char* name)
    {
        for (int i = 0; i < grid.GetFileCount(); ++i)
            if (grid.GetItemName(i).CompareNoCase(name) == 0)
                return i;
        return -1;
    }
    // The picture items in list order from the one being made on.
    static std::vector<std::string> FilesFromMaking(CBCT_ThumbnailWnd& grid)
    {
        const int count = grid.GetFileCount();
        const int making = std::max(Making(grid), 0);
        std::vector<int> pictures;
        grid.LockList();
        for (int k = 0; k < count; ++k) {
            const int i = (making + k) % count;
            if (grid.GetFileData(i)->m_nState != 11)
                pictures.push_back(i);
        }
        grid.UnlockList();
        std::vector<std::string> files;
        for (int i : pictures)
            files.push_back(ItemPath(grid, i));
        return files;
    }
    // Twenty rounds of the operation on a folder the worker is busy with,
    // each ended when the worker is idle again; at least ten of them must
    // have caught the worker mid-folder.
    void Rounds(const std::function<void(corvane_test::TempFolder&, CBCT_ThumbnailWnd&)>& operation)
    {
        ASSERT_GE(Pictures::Get().Names().size(), 18u);
        int busy = 0;
        for (int round = 0; round < 20; ++round) {
            SCOPED_TRACE(round);
            corvane_test::TempFolder folder;
            GridInWindow w(800, 600, 0);
            if (!ListBusy(folder, w))
                continue;
            ++busy;
            operation(folder, w.grid);
            WaitIdle(w.grid);
            if (HasFatalFailure())
                return;
        }
        EXPECT_GE(busy, 10) << "the worker was seldom caught mid-folder";
    }
    // Waits until no thumbnail is queued or being made.
    static void WaitIdle(CBCT_ThumbnailWnd& grid)
    {
        corvane_test::PumpUntil(
            [&] {
                bool busy = false;
                grid.LockList();
                for (int i = 0; i < grid.GetFileCount(); ++i) {
                    const int state = grid.GetFileData(i)->m_nState;
                    busy = busy || state == kOvkNStateQueued || state == kOvkNStateMaking;
                }
                grid.UnlockList();
                return !busy;
            },
            20000);
    }
};

std::string NameOf(const std::string& path)
{
    return path.substr(path.find_last_of('\\') + 1);
}

}  // namespace cbct_thumb_busy_worker_test
using cbct_thumb_busy_worker_test::BusyWorker;
}  // namespace

TEST_F(BusyWorker, BatchRenameWhileThumbnailsAreMade)
{
    Rounds([](corvane_test::TempFolder& folder, CBCT_ThumbnailWnd& grid) {
        // Every picture, the one being made first.
        const std::vector<std::string> files = FilesFromMaking(grid);
        std::vector<std::unique_ptr<CBCT_ThumbnailWnd::RenamePair>> pairs;
        CPtrArray array;
        for (const std::string& file : files) {
            pairs.emplace_back(new CBCT_ThumbnailWnd::RenamePair{
                file.c_str(), ("r_" + cbct_thumb_busy_worker_test::NameOf(file)).c_str()});
            array.Add(pairs.back().get());
        }
        {
            corvane_test::DialogAnswerer answer(IDOK);
            grid.ChangeFileName(&array);
        }
        for (size_t i = 0; i < files.size(); ++i) {
            const std::string renamed = folder.File("r_" + cbct_thumb_busy_worker_test::NameOf(files[i]));
            EXPECT_TRUE(corvane_test::PathExists(renamed)) << files[i];
            EXPECT_FALSE(corvane_test::PathExists(files[i])) << files[i];
            EXPECT_STREQ(pairs[i]->m_strNew, renamed.c_str());
        }
        // Every item ends with its thumbnail, made from the file under
        // whichever name it had.
        WaitIdle(grid);
        grid.LockList();
        for (int i = 0; i < grid.GetFileCount(); ++i) {
            const OvkNFileData* record = grid.GetFileData(i);
            if (record->m_nState != 11) {
                EXPECT_NE(record->m_pThumbnail, nullptr) << record->m_strName << " state " << record->m_nState;
            }
        }
        grid.UnlockList();
    });
}

TEST_F(BusyWorker, DropOfTwoFilesOnAFolderItemWhileThumbnailsAreMade)
{
    Rounds([](corvane_test::TempFolder& folder, CBCT_ThumbnailWnd& grid) {
        const int dest = IndexOfName(grid, "dest");
        ASSERT_GE(dest, 0);
        // The picture being made and the next one.
        const std::vector<std::string> order = FilesFromMaking(grid);
        ASSERT_GE(order.size(), 2u);
        CStringArray files;
        files.Add(order[0].c_str());
        files.Add(order[1].c_str());
        {
            corvane_test::DialogAnswerer answer(IDOK);
            grid.DropFiles(DROPEFFECT_MOVE, 0, grid.GetItemRect(dest).CenterPoint(), &files, nullptr, MK_LBUTTON);
        }
        for (int i = 0; i < 2; ++i) {
            EXPECT_TRUE(corvane_test::PathExists(folder.File("dest\\" + cbct_thumb_busy_worker_test::NameOf(order[i]))))
                << order[i];
            EXPECT_FALSE(corvane_test::PathExists(order[i])) << order[i];
        }
    });
}

TEST_F(BusyWorker, DeleteOfTheFolderWhileThumbnailsAreMade)
{
    Rounds([](corvane_test::TempFolder&, CBCT_ThumbnailWnd& grid) {
        // Every picture, the one being made first.
        const std::vector<std::string> order = FilesFromMaking(grid);
        CStringArray files;
        for (const std::string& file : order)
            files.Add(file.c_str());
        {
            corvane_test::DialogAnswerer answer(IDYES);
            EXPECT_EQ(CBCT_Calc::RemoveFiles(&files, 0, grid.GetSafeHwnd(), 0), 1);
        }
        // A file still open for reading goes when the read lets go of it.
        for (const std::string& file : order)
            EXPECT_TRUE(corvane_test::PumpUntil([&] { return !corvane_test::PathExists(file); }, 5000)) << file;
    });
}

// A picture another program holds open (sharing reading only) cannot be
// renamed: it stays with its pair set back, and the others are renamed.
TEST_F(BusyWorker, FileHeldByAnotherProgramIsLeftAndTheBatchGoesOn)
{
    using namespace cbct_thumb_busy_worker_test;
    corvane_test::TempFolder folder;
    std::vector<std::string> files;
    for (int i = 0; i < 3; ++i) {
        files.push_back(folder.File("h" + std::to_string(i) + ".bmp"));
        ASSERT_TRUE(thumb_test::WriteBmp(files.back(), 40, 30, 0x808080));
    }
    GridInWindow w(600, 400, 0);
    w.grid.SetFolderInfo(folder.Path().c_str(), 0);
    ASSERT_EQ(w.grid.GetFileCount(), 3);
    WaitIdle(w.grid);
    HANDLE held = CreateFileA(files[1].c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::vector<std::unique_ptr<CBCT_ThumbnailWnd::RenamePair>> pairs;
    CPtrArray array;
    for (const std::string& file : files) {
        pairs.emplace_back(new CBCT_ThumbnailWnd::RenamePair{file.c_str(), ("n_" + NameOf(file)).c_str()});
        array.Add(pairs.back().get());
    }
    {
        corvane_test::DialogAnswerer answer(IDOK);
        w.grid.ChangeFileName(&array);
    }
    CloseHandle(held);
    w.grid.GetRenameEdit().CancelIfOpen();
    EXPECT_TRUE(corvane_test::PathExists(files[1]));
    EXPECT_FALSE(corvane_test::PathExists(folder.File("n_h1.bmp")));
    EXPECT_STREQ(pairs[1]->m_strNew, files[1].c_str());
    for (int i : {0, 2}) {
        EXPECT_TRUE(corvane_test::PathExists(folder.File("n_" + NameOf(files[i])))) << i;
        EXPECT_FALSE(corvane_test::PathExists(files[i])) << i;
        EXPECT_STREQ(pairs[i]->m_strNew, folder.File("n_" + NameOf(files[i])).c_str());
    }
    EXPECT_GE(IndexOfName(w.grid, "h1.bmp"), 0);
}
