#ifndef CORVANE_MAPPEDDRIVE_H
#define CORVANE_MAPPEDDRIVE_H
// A drive letter of the Wine prefix mapped to a temporary folder, for the
// card import's tests and benchmark.
#include "TestSupport.h"
#include "WindowTestSupport.h"

#include <windows.h>

#include <cctype>
#include <string>

namespace dialogs_test {

// The prefix's dosdevices folder (Unix path, no trailing slash): where Wine
// keeps its drive letters as links; empty when not under Wine.
inline std::string DosDevicesFolder()
{
    char prefix[MAX_PATH] = "";
    const DWORD n = GetEnvironmentVariableA("WINEPREFIX", prefix, sizeof prefix);
    if (n > 0 && n < sizeof prefix)
        return std::string(prefix) + "/dosdevices";
    // The default prefix: C: is a link in that folder.
    const std::string c = corvane_test::UnixPath("C:\\");
    const size_t at = c.find("/dosdevices/");
    return at == std::string::npos ? std::string() : c.substr(0, at + 11);
}

// A drive letter of the Wine prefix pointing at a temporary folder, removed
// again with the object; letter is 0 when no free letter could be mapped.
// Wine needs two things for a letter made while a program runs. The files
// are found through a link in the prefix's dosdevices folder: a letter made
// with DefineDosDeviceA alone reaches no files (its root answers
// DRIVE_NO_ROOT_DIR, so no DCIM is found). The logical-drive mask
// (GetLogicalDrives, which the card scan walks) lists only the letters of
// the object namespace: a link made after the program started is missing
// from it until DefineDosDeviceA names the letter there too.
struct MappedDrive {
    MappedDrive()
    {
        const std::string devices = DosDevicesFolder();
        if (devices.empty() || !corvane_test::PathExists(temp.Path()))
            return;
        const std::string folder = corvane_test::UnixPath(temp.Path());
        for (char c : std::string("qponmlkj")) {
            const std::string device = std::string(1, static_cast<char>(toupper(c))) + ":";
            const std::string root = device + "\\";
            const DWORD bit = 1u << (c - 'a');
            if ((GetLogicalDrives() & bit) != 0 || GetDriveTypeA(root.c_str()) != DRIVE_NO_ROOT_DIR)
                continue;
            const std::string link = devices + "/" + c + ":";
            if (corvane_test::RunHostCommand("test ! -e '" + link + "' && test ! -L '" + link + "' && ln -s '" +
                                             folder + "' '" + link + "'") != 0)
                continue;
            made = link;
            if (DefineDosDeviceA(0, device.c_str(), temp.Path().c_str()))
                defined = device;
            if (!defined.empty() && corvane_test::PumpUntil(
                                        [&] {
                                            return (GetLogicalDrives() & bit) != 0 &&
                                                   GetFileAttributesA((root + ".").c_str()) != INVALID_FILE_ATTRIBUTES;
                                        },
                                        2000)) {
                letter = c;
                break;
            }
            Unmap();
        }
    }
    ~MappedDrive() { Unmap(); }
    MappedDrive(const MappedDrive&) = delete;
    MappedDrive& operator=(const MappedDrive&) = delete;
    void Unmap()
    {
        if (!defined.empty())
            DefineDosDeviceA(DDD_REMOVE_DEFINITION, defined.c_str(), nullptr);
        if (!made.empty())
            corvane_test::RunHostCommand("rm -f '" + made + "'");
        defined.clear();
        made.clear();
    }
    std::string Root() const { return std::string(1, static_cast<char>(toupper(letter))) + ":\\"; }
    corvane_test::TempFolder temp;
    char letter = 0;
    std::string made;     // the link's Unix path
    std::string defined;  // the name given to DefineDosDeviceA
};

}  // namespace dialogs_test

#endif
