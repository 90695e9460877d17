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
// The first argument changes the number of renames; a second argument
// "carry" stops after the carry-over (for profiling it alone).
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "OvkNAlbum.h"
#include "OvkNGroupFile.h"
#include "OvkNImageMgr.h"
#include "OvkXImageInfo.h"
#include "TestSupport.h"

namespace {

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

// Seconds per lookup of every picture through one reader.
double LookupEach(const std::string& folder, int count)
{
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        OvkXImageManagerIO* m = OvkXImageManagerIO::OpenForReading(folder.c_str());
        if (m == nullptr)
            bench::Fail("cannot read the image-information file");
        const double t0 = bench::Now();
        for (int i = 0; i < count; ++i) {
            std::unique_ptr<OvkFImageElement> e(OvkXGetImageElement((folder + "\\" + Name(i)).c_str(), m));
            if (!e || e->GetRotation() != 90)
                bench::Fail("a lookup missed");
        }
        best = std::min(best, (bench::Now() - t0) / count);
        (void)OvkXImageManagerIO::Close(m, false, true);
    }
    return best;
}

std::string ReadAll(const std::string& path)
{
    std::vector<uint8_t> b;
    corvane_test::ReadWholeFile(path, &b);
    return std::string(b.begin(), b.end());
}

}  // namespace

int main(int argc, char** argv)
{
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
    const double per500 = LookupEach(small.Path(), 500), per5000 = LookupEach(big.Path(), kPictures);
    printf("lookup: %.2f us each with 500 entries, %.2f us with 5,000 (ratio %.2f, goal flat)\n", per500 * 1e6,
           per5000 * 1e6, per5000 / per500);

    // Carry-over on rename against the floor. The picture's own move (the
    // shell's part of a rename, the same with or without side files) is
    // timed apart from the carry-over that follows it.
    double moves = 0, carries = 0;
    for (int i = 0; i < renames; ++i) {
        const std::string from = big.File(Name(i)), to = big.File("R" + Name(i));
        const double t0 = bench::Now();
        const bool moved = MoveFileA(from.c_str(), to.c_str()) != 0;
        const double t1 = bench::Now();
        if (!moved || !OvkNImageMgr::RenameImageInfo(nullptr, from.c_str(), to.c_str()))
            bench::Fail("a rename was not carried");
        carries += bench::Now() - t1;
        moves += t1 - t0;
    }
    const double carry = carries / renames, move = moves / renames;
    {
        std::unique_ptr<OvkFImageElement> e(OvkXGetImageElement(big.File("R" + Name(0)).c_str(), nullptr));
        if (!e || e->GetRotation() != 90 || OvkXGetImageElement(big.File(Name(0)).c_str(), nullptr) != nullptr)
            bench::Fail("the carried entry is not where it belongs");
    }
    double t0 = bench::Now();
    const int floorRuns = std::min(renames, 200);
    for (int i = 0; i < floorRuns; ++i) {
        const std::string temp = infoPath + ".floor";
        if (!corvane_test::WriteWholeFile(temp, infoBytes.data(), infoBytes.size()) ||
            !MoveFileExA(temp.c_str(), (infoPath + ".copy").c_str(), MOVEFILE_REPLACE_EXISTING))
            bench::Fail("the floor's write failed");
    }
    const double floor = (bench::Now() - t0) / floorRuns;
    // The same floor with the bytes flushed before the move, as every save
    // of a side file flushes its temporary file (for reference only).
    t0 = bench::Now();
    for (int i = 0; i < floorRuns; ++i) {
        const std::string temp = infoPath + ".floor";
        HANDLE h = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD put = 0;
        const bool ok = h != INVALID_HANDLE_VALUE &&
                        WriteFile(h, infoBytes.data(), static_cast<DWORD>(infoBytes.size()), &put, nullptr) &&
                        put == infoBytes.size() && FlushFileBuffers(h);
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
        if (!ok || !MoveFileExA(temp.c_str(), (infoPath + ".copy").c_str(), MOVEFILE_REPLACE_EXISTING))
            bench::Fail("the flushed floor's write failed");
    }
    const double flushedFloor = (bench::Now() - t0) / floorRuns;
    // The file steps a save of the image-information file takes without
    // its model: the lock file made (every other opening denied) and
    // removed when closed, the temporary written, flushed and moved over the
    // file (for reference only: what the save's lock and order cost alone).
    t0 = bench::Now();
    for (int i = 0; i < floorRuns; ++i) {
        const std::string temp = infoPath + ".floor";
        HANDLE lock = CreateFileA(big.File("$ImgInfo.lck").c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        HANDLE h = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD put = 0;
        const bool ok = lock != INVALID_HANDLE_VALUE && h != INVALID_HANDLE_VALUE &&
                        WriteFile(h, infoBytes.data(), static_cast<DWORD>(infoBytes.size()), &put, nullptr) &&
                        put == infoBytes.size() && FlushFileBuffers(h);
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
        const bool moved = ok && MoveFileExA(temp.c_str(), (infoPath + ".copy").c_str(), MOVEFILE_REPLACE_EXISTING);
        if (lock != INVALID_HANDLE_VALUE)
            CloseHandle(lock);
        if (!moved)
            bench::Fail("the locked floor's write failed");
    }
    const double lockedFloor = (bench::Now() - t0) / floorRuns;
    printf("carry-over: %.2f ms per rename, floor (write once and move) %.2f ms: ratio %.2f (goal 3)\n", carry * 1e3,
           floor * 1e3, carry / floor);
    printf("  the picture's own move before it %.2f ms; move and carry-over %.2f ms: ratio %.2f\n", move * 1e3,
           (move + carry) * 1e3, (move + carry) / floor);
    printf("  floor with the bytes flushed before the move %.2f ms: ratio %.2f (with the move %.2f)\n",
           flushedFloor * 1e3, carry / flushedFloor, (move + carry) / flushedFloor);
    printf("  the save's file steps alone (lock file made and removed, temporary written, flushed and moved) %.2f ms: "
           "ratio %.2f; that against the floor %.2f\n",
           lockedFloor * 1e3, carry / lockedFloor, lockedFloor / floor);
    if (getenv("CORVANE_BENCH_STEPS") != nullptr) {
        // The steps of one rename's carry-over: opening the file for
        // writing, carrying the entry in memory, saving and closing.
        const int n = std::min(renames, 100);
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
    t0 = bench::Now();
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
    const double groupRead = bench::Now() - t0;
    t0 = bench::Now();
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
    const double profileGroupRead = bench::Now() - t0;
    if (ours != theirs || ours != static_cast<size_t>(kPictures))
        bench::Fail("the group lists differ from the private-profile reading");
    t0 = bench::Now();
    if (OvkNCleanGroupFile(groups.Path().c_str()) != 1)
        bench::Fail("cleaning failed");
    const double clean = bench::Now() - t0;
    if (GetPrivateProfileIntA("*GROUP00000", "N_FILES", 0, groupPath.c_str()) != 9)
        bench::Fail("cleaning left the wrong members");
    printf("group file: read %d groups in %.1f ms, private profile %.1f ms: ratio %.2f (goal below 1); clean %.1f ms\n",
           kGroups, groupRead * 1e3, profileGroupRead * 1e3, groupRead / profileGroupRead, clean * 1e3);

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
    t0 = bench::Now();
    long sum = 0;
    {
        OvkNAlbumAccess a(album.Path().c_str());
        for (int i = 0; i < kPictures; ++i)
            sum += a.GetInt(Name(i).c_str(), "DEGREE", 0);
    }
    const double albumRead = bench::Now() - t0;
    t0 = bench::Now();
    long profileSum = 0;
    for (int i = 0; i < kPictures; ++i)
        profileSum += GetPrivateProfileIntA(Name(i).c_str(), "DEGREE", 0, albumPath.c_str());
    const double profileAlbumRead = bench::Now() - t0;
    if (sum != profileSum)
        bench::Fail("the album values differ from the private-profile reading");
    t0 = bench::Now();
    {
        OvkNAlbumAccess a(album.Path().c_str());
        if (a.Lock() != 0 || a.SetInt(Name(7).c_str(), "DEGREE", 180) != 0 || a.Unlock() != 0)
            bench::Fail("cannot change the album");
    }
    const double albumSave = bench::Now() - t0;
    t0 = bench::Now();
    if (!WritePrivateProfileStringA(Name(8).c_str(), "DEGREE", "180", albumPath.c_str()))
        bench::Fail("the private-profile write failed");
    const double profileSave = bench::Now() - t0;
    printf("album: read %d values in %.1f ms, private profile %.1f ms: ratio %.3f (goal below 1); change and save "
           "%.1f ms, private-profile write %.1f ms\n",
           kPictures, albumRead * 1e3, profileAlbumRead * 1e3, albumRead / profileAlbumRead, albumSave * 1e3,
           profileSave * 1e3);
    return 0;
}
