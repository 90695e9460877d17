// The folder side files at scale: 5,000 small pictures with a 5,000-entry
// image-information file, a 500-group group file and a 5,000-section album.
// - lookups: every picture looked up through one open reader, per lookup,
//   with 500 and with 5,000 entries (the goal: flat);
// - carry-over: 1,000 pictures renamed one by one with their entries carried
//   (each opens, changes and saves the file), against the floor: the same
//   file's bytes written once beside it and moved into place;
// - group file: every group's member list read, then the groups cleaned,
//   against the system's private-profile functions reading the same keys;
// - album: every picture's value read, then one value changed and saved,
//   against GetPrivateProfileStringA / WritePrivateProfileStringA on the same
//   text.
// Each case runs ours and its reference alternately (at least five pairs)
// and prints the medians, ranges, ratio and load; every run's result is
// checked (entries where they belong, bytes written, values read).
// The first argument changes the number of renames (spread over the pairs);
// a second argument "carry" stops after the carry-over (for profiling it
// alone).
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "BenchRepeat.h"
#include "BenchSupport.h"
#include "OvkNAlbum.h"
#include "OvkNGroupFile.h"
#include "OvkNImageMgr.h"
#include "OvkXImageInfo.h"
#include "TestSupport.h"

namespace {
namespace side_file_bench {

const int kPictures = 5000;
const int kGroups = 500;

std::string Name(int i)
{
    char n[32];
    snprintf(n, sizeof n, "P%06d.iif", i);
    return n;
}

// A catalogue of the first count pictures of a folder.
void BuildInfo(const std::string& folder, int count)
{
    OvkXImageManagerIO* m = OvkXImageManagerIO::OpenForWriting(folder.c_str());
    if (m == nullptr)
        bench::Fail("cannot open the image-information file");
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<OvkFImageElement> e(OvkXCreateImageElement((folder + "\\" + Name(i)).c_str(), m, false));
        if (!e || e->SetRotation(90) != kOvkOk || m->InsertAt(e.release(), -1) != kOvkOk)
            bench::Fail("cannot make an element");
    }
    if (OvkXImageManagerIO::Close(m, true, true) != 0)
        bench::Fail("cannot save the image-information file");
}

// Lookups of every picture through one reader: the seconds of 500 of them
// (so files of different sizes compare).
double LookupEach(const std::string& folder, int count)
{
    OvkXImageManagerIO* m = OvkXImageManagerIO::OpenForReading(folder.c_str());
    if (m == nullptr)
        bench::Fail("cannot read the image-information file");
    const double t0 = bench::Now();
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<OvkFImageElement> e(OvkXGetImageElement((folder + "\\" + Name(i)).c_str(), m));
        if (!e || e->GetRotation() != 90)
            bench::Fail("a lookup missed");
    }
    const double seconds = (bench::Now() - t0) / count * 500;
    (void)OvkXImageManagerIO::Close(m, false, true);
    return seconds;
}

std::string ReadAll(const std::string& path)
{
    std::vector<uint8_t> b;
    corvane_test::ReadWholeFile(path, &b);
    return std::string(b.begin(), b.end());
}

}  // namespace side_file_bench
}  // namespace

int main(int argc, char** argv)
{
    using namespace side_file_bench;
    const int renames = argc > 1 ? atoi(argv[1]) : 1000;
    corvane_test::TempFolder small, big, groups, album;
    for (int i = 0; i < kPictures; ++i) {
        if (i < 500)
            corvane_test::WriteWholeFile(small.File(Name(i)), "x", 1);
        corvane_test::WriteWholeFile(big.File(Name(i)), "x", 1);
    }
    BuildInfo(small.Path(), 500);
    BuildInfo(big.Path(), kPictures);
    const std::string infoPath = big.File("$ImgInfo.iaf");
    const std::string infoBytes = ReadAll(infoPath);
    printf("image-information file: %d entries, %zu bytes\n", kPictures, infoBytes.size());

    // Lookups.
    const bench::Comparison lookups = bench::Alternate([&]() { return LookupEach(big.Path(), kPictures); },
                                                       [&]() { return LookupEach(small.Path(), 500); });
    // Flat: a lookup among 5,000 entries within 1.5 times one among 500.
    bench::Report("lookup, seconds of 500", "5,000 entries", "500 entries", lookups, 1.5);

    // Carry-over on rename against the floor, a batch of renames a run and
    // as many of the floor's writes. The picture's own move (the shell's
    // part of a rename, the same with or without side files) is timed apart
    // from the carry-over that follows it.
    const int batch = std::max(1, renames / bench::kPairs);
    int renamed = 0;
    bench::Series moves;
    const auto carry = [&]() {
        double moved = 0, carried = 0;
        const int first = renamed;
        for (int k = 0; k < batch; ++k, ++renamed) {
            const std::string from = big.File(Name(renamed)), to = big.File("R" + Name(renamed));
            const double t0 = bench::Now();
            const bool ok = MoveFileA(from.c_str(), to.c_str()) != 0;
            const double t1 = bench::Now();
            if (!ok || !OvkNImageMgr::RenameImageInfo(nullptr, from.c_str(), to.c_str()))
                bench::Fail("a rename was not carried");
            carried += bench::Now() - t1;
            moved += t1 - t0;
        }
        moves.Add(moved);
        for (int i : {first, renamed - 1}) {
            std::unique_ptr<OvkFImageElement> e(OvkXGetImageElement(big.File("R" + Name(i)).c_str(), nullptr));
            if (!e || e->GetRotation() != 90 || OvkXGetImageElement(big.File(Name(i)).c_str(), nullptr) != nullptr)
                bench::Fail("the carried entry is not where it belongs");
        }
        return carried;
    };
    const std::string temp = infoPath + ".floor", copy = infoPath + ".copy";
    const auto copied = [&copy, &infoBytes]() {
        if (ReadAll(copy) != infoBytes)
            bench::Fail("the floor's file is not the bytes written");
    };
    // The floor: the file's bytes written once and moved into place.
    const auto floor = [&]() {
        const double t0 = bench::Now();
        for (int i = 0; i < batch; ++i)
            if (!corvane_test::WriteWholeFile(temp, infoBytes.data(), infoBytes.size()) ||
                !MoveFileExA(temp.c_str(), copy.c_str(), MOVEFILE_REPLACE_EXISTING))
                bench::Fail("the floor's write failed");
        const double seconds = bench::Now() - t0;
        copied();
        return seconds;
    };
    // The same with the bytes flushed before the move, as every save of a
    // side file flushes its temporary file; with lock, the file steps a
    // save of the image-information file takes without its model: the lock
    // file made (every other opening denied) and removed when closed, the
    // temporary written, flushed and moved over the file (for reference
    // only: what the save's lock and order cost alone).
    const auto flushed = [&](bool lock) {
        return [&, lock]() {
            const double t0 = bench::Now();
            for (int i = 0; i < batch; ++i) {
                HANDLE locked = lock ? CreateFileA(big.File("$ImgInfo.lck").c_str(), GENERIC_WRITE | DELETE, 0, nullptr,
                                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE,
                                                   nullptr)
                                     : nullptr;
                HANDLE h = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                       nullptr);
                DWORD put = 0;
                const bool ok = locked != INVALID_HANDLE_VALUE && h != INVALID_HANDLE_VALUE &&
                                WriteFile(h, infoBytes.data(), static_cast<DWORD>(infoBytes.size()), &put, nullptr) &&
                                put == infoBytes.size() && FlushFileBuffers(h);
                if (h != INVALID_HANDLE_VALUE)
                    CloseHandle(h);
                const bool moved = ok && MoveFileExA(temp.c_str(), copy.c_str(), MOVEFILE_REPLACE_EXISTING);
                if (locked != nullptr && locked != INVALID_HANDLE_VALUE)
                    CloseHandle(locked);
                if (!moved)
                    bench::Fail("the flushed floor's write failed");
            }
            const double seconds = bench::Now() - t0;
            copied();
            return seconds;
        };
    };
    const std::vector<bench::Comparison> carries = bench::AlternateWithPeers(carry,
                                                                             {floor, flushed(false), flushed(true)});
    const std::string title = "carry-over, " + std::to_string(batch) + " renames a run";
    bench::Report(title, "ours", "floor (write once and move)", carries[0], 3.0);
    bench::Report(title, "ours", "floor flushed before the move", carries[1], 0);
    bench::Report(title, "ours", "the save's file steps alone", carries[2], 0);
    printf("  the pictures' own moves before it: median %.4f s; move and carry-over against the floor: ratio %.2f "
           "(flushed %.2f); the save's file steps against the floor %.2f\n",
           moves.Median(), (moves.Median() + carries[0].ours.Median()) / carries[0].peer.Median(),
           (moves.Median() + carries[0].ours.Median()) / carries[1].peer.Median(),
           carries[2].peer.Median() / carries[0].peer.Median());
    if (getenv("CORVANE_BENCH_STEPS") != nullptr) {
        // The steps of one rename's carry-over: opening the file for
        // writing, carrying the entry in memory, saving and closing.
        const int n = std::min(renamed, 100);
        double open = 0, move = 0, save = 0;
        for (int i = 0; i < n; ++i) {
            const std::string from = big.File("R" + Name(i)), to = big.File("S" + Name(i));
            if (!MoveFileA(from.c_str(), to.c_str()))
                bench::Fail("a rename failed");
            double t = bench::Now();
            OvkXImageManagerIO* m = OvkXImageManagerIO::OpenForWriting(big.Path().c_str());
            open += bench::Now() - t;
            t = bench::Now();
            const bool carried = m != nullptr &&
                                 OvkNImageMgr::CarryImageInfo(m, m, from.c_str(), nullptr, true, to.c_str(), false);
            move += bench::Now() - t;
            t = bench::Now();
            if (OvkXImageManagerIO::Close(m, carried, true) != 0 || !carried)
                bench::Fail("a stepped carry-over failed");
            save += bench::Now() - t;
        }
        printf("  steps per rename: open %.3f ms, carry %.3f ms, save and close %.3f ms\n", open / n * 1e3,
               move / n * 1e3, save / n * 1e3);
    }
    if (argc > 2 && strcmp(argv[2], "carry") == 0)
        return 0;

    // Group file: 500 groups of ten.
    {
        OvkNGroupFile f;
        if (f.Open(groups.Path().c_str(), 0) != 0)
            bench::Fail("cannot open the group file");
        for (int g = 0; g < kGroups; ++g) {
            CStringArray names;
            for (int k = 0; k < kPictures / kGroups; ++k) {
                const std::string n = Name(g * (kPictures / kGroups) + k);
                names.Add(n.c_str());
                if (k < 9)  // one picture of each group is gone
                    corvane_test::WriteWholeFile(groups.File(n), "x", 1);
            }
            if (f.MakeGroup(names, -1) != 0)
                bench::Fail("cannot make a group");
        }
        if (f.Close() != 0)
            bench::Fail("cannot save the group file");
    }
    const std::string groupPath = groups.File("$ovkfldr.fld\\$ovkgrp.dat");
    const bench::Comparison groupRead = bench::Alternate(
        [&]() {
            const double t0 = bench::Now();
            size_t ours = 0;
            {
                OvkNGroupFile f;
                (void)f.Open(groups.Path().c_str(), 0);
                for (int g = 0; g < kGroups; ++g) {
                    CStringArray list;
                    (void)f.ReadGroupList(g, list);
                    ours += static_cast<size_t>(list.GetSize());
                }
            }
            const double seconds = bench::Now() - t0;
            if (ours != static_cast<size_t>(kPictures))
                bench::Fail("the group lists are not every picture");
            return seconds;
        },
        [&]() {
            const double t0 = bench::Now();
            size_t theirs = 0;
            for (int g = 0; g < kGroups; ++g) {
                char section[32], value[MAX_PATH];
                snprintf(section, sizeof section, "*GROUP%05d", g);
                const int n = GetPrivateProfileIntA(section, "N_FILES", 0, groupPath.c_str());
                for (int k = 0; k < n; ++k) {
                    char key[16];
                    snprintf(key, sizeof key, "FILE%05d", k);
                    theirs += GetPrivateProfileStringA(section, key, "", value, sizeof value, groupPath.c_str()) > 0;
                }
            }
            const double seconds = bench::Now() - t0;
            if (theirs != static_cast<size_t>(kPictures))
                bench::Fail("the private-profile reading is not every picture");
            return seconds;
        });
    // Cleaning changes the file: each run starts from the same bytes.
    const std::string groupBytes = ReadAll(groupPath);
    const bench::Spread clean = bench::Repeat([&]() {
        if (!corvane_test::WriteWholeFile(groupPath, groupBytes.data(), groupBytes.size()))
            bench::Fail("cannot restore the group file");
        const double t0 = bench::Now();
        if (OvkNCleanGroupFile(groups.Path().c_str()) != 1)
            bench::Fail("cleaning failed");
        const double seconds = bench::Now() - t0;
        if (GetPrivateProfileIntA("*GROUP00000", "N_FILES", 0, groupPath.c_str()) != 9)
            bench::Fail("cleaning left the wrong members");
        return seconds;
    });
    bench::Report("group file: " + std::to_string(kGroups) + " groups' lists read", "ours", "private profile",
                  groupRead, 1.0);
    bench::ReportAlone("group file: cleaned", "ours", clean);

    // Album: 5,000 sections.
    {
        OvkNAlbumAccess a(album.Path().c_str());
        if (a.Lock() != 0)
            bench::Fail("cannot lock the album");
        for (int i = 0; i < kPictures; ++i) {
            (void)a.SetInt(Name(i).c_str(), "DEGREE", i % 4 * 90);
            (void)a.SetString(Name(i).c_str(), "COMMENT", "a comment");
        }
        if (a.Unlock() != 0)
            bench::Fail("cannot save the album");
    }
    const std::string albumPath = album.File("$album.ovk");
    long expected = 0;
    for (int i = 0; i < kPictures; ++i)
        expected += i % 4 * 90;
    const bench::Comparison albumRead = bench::Alternate(
        [&]() {
            const double t0 = bench::Now();
            long sum = 0;
            {
                OvkNAlbumAccess a(album.Path().c_str());
                for (int i = 0; i < kPictures; ++i)
                    sum += a.GetInt(Name(i).c_str(), "DEGREE", 0);
            }
            const double seconds = bench::Now() - t0;
            if (sum != expected)
                bench::Fail("the album's values");
            return seconds;
        },
        [&]() {
            const double t0 = bench::Now();
            long sum = 0;
            for (int i = 0; i < kPictures; ++i)
                sum += GetPrivateProfileIntA(Name(i).c_str(), "DEGREE", 0, albumPath.c_str());
            const double seconds = bench::Now() - t0;
            if (sum != expected)
                bench::Fail("the private-profile reading of the album's values");
            return seconds;
        });
    // One value changed and saved a run (picture 7 by us, 8 by the private
    // profile), each run another value, read back.
    int run = 0;
    const auto readBack = [&albumPath](int picture, int degree) {
        if (static_cast<int>(GetPrivateProfileIntA(Name(picture).c_str(), "DEGREE", -1, albumPath.c_str())) != degree)
            bench::Fail("a saved value does not read back");
    };
    const bench::Comparison albumSave = bench::Alternate(
        [&]() {
            const int degree = ++run % 2 == 0 ? 180 : 270;
            const double t0 = bench::Now();
            {
                OvkNAlbumAccess a(album.Path().c_str());
                if (a.Lock() != 0 || a.SetInt(Name(7).c_str(), "DEGREE", degree) != 0 || a.Unlock() != 0)
                    bench::Fail("cannot change the album");
            }
            const double seconds = bench::Now() - t0;
            readBack(7, degree);
            return seconds;
        },
        [&]() {
            const int degree = run % 2 == 0 ? 180 : 270;
            const double t0 = bench::Now();
            if (!WritePrivateProfileStringA(Name(8).c_str(), "DEGREE", std::to_string(degree).c_str(),
                                            albumPath.c_str()))
                bench::Fail("the private-profile write failed");
            const double seconds = bench::Now() - t0;
            readBack(8, degree);
            return seconds;
        });
    const std::string values = "album: " + std::to_string(kPictures) + " values ";
    bench::Report(values + "read", "ours", "private profile", albumRead, 1.0);
    bench::Report("album: one value changed and saved", "ours", "private-profile write", albumSave, 0);
    return 0;
}
