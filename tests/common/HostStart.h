#ifndef CORVANE_TESTS_HOSTSTART_H
#define CORVANE_TESTS_HOSTSTART_H
// The start of the host program as the tests run it: TalvornHost.exe from
// a folder of the test's own, its settings, temporary files and registry
// keys under a root and a maker's key of the test's own (the host reads
// them from its environment), and the count of the colour-class marks a
// picture of its browse window shows.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace corvane_test {

// What the host reads from its environment at start; an empty value is
// left out (the host then takes its own default).
struct HostSettings {
    std::string root;     // CORVANE_TEST_ROOT: settings, temporary files
    std::string maker;    // CORVANE_TEST_MAKER: the maker's registry key
    int edition = 2;      // CORVANE_HOST_EDITION: 0 viewer, 1 and 2 full
    bool gate = true;     // CORVANE_HOST_GATE=0 refuses the start
    std::string shots;    // CORVANE_HOST_SHOTS: screenshots, then it ends
    std::string folder;   // CORVANE_HOST_FOLDER: the folder shown first
    std::string log;      // CORVANE_HOST_LOG: the engine's state
};

// Starts the host (the program's path, with arguments) in its own folder
// with those settings; creationFlags as CreateProcess takes them. The
// environment of the test is as before when it returns. False when it did
// not start (*info untouched).
inline bool StartHost(const std::string& program, const std::string& arguments, const HostSettings& settings,
                      DWORD creationFlags, PROCESS_INFORMATION* info)
{
    const std::string edition = std::to_string(settings.edition);
    const std::pair<const char*, std::string> values[] = {
        {"CORVANE_TEST_ROOT", settings.root},      {"CORVANE_TEST_MAKER", settings.maker},
        {"CORVANE_HOST_EDITION", edition},         {"CORVANE_HOST_GATE", settings.gate ? "" : "0"},
        {"CORVANE_HOST_SHOTS", settings.shots},    {"CORVANE_HOST_FOLDER", settings.folder},
        {"CORVANE_HOST_LOG", settings.log}};
    for (const auto& v : values)
        SetEnvironmentVariableA(v.first, v.second.empty() ? nullptr : v.second.c_str());
    std::string line = "\"" + program + "\"" + (arguments.empty() ? "" : " " + arguments);
    std::vector<char> buffer(line.begin(), line.end());
    buffer.push_back(0);
    const std::string folder = program.substr(0, program.find_last_of("\\/"));
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION started = {};
    const bool ok = CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, FALSE, creationFlags, nullptr,
                                   folder.c_str(), &startup, &started) != FALSE;
    const DWORD error = GetLastError();
    for (const auto& v : values)
        SetEnvironmentVariableA(v.first, nullptr);
    if (ok)
        *info = started;
    SetLastError(error);
    return ok;
}

// The rows of an area of a picture (anything with width, height and
// At(x, y) as 0xRRGGBB) that hold the three colour-class marks side by
// side: a run of red, then of yellow, then of blue (12 pixels or more
// each, each within 40 pixels of the one before), as the grid draws them
// by default; tolerance: how far a pixel may be from the colour in each
// channel.
template <class Picture> int ClassMarkRows(const Picture& picture, const RECT& area, int tolerance)
{
    const unsigned colours[3] = {0xFF0000, 0xFFFF00, 0x0000FF};
    const auto alike = [tolerance](unsigned a, unsigned b) {
        for (int shift : {0, 8, 16})
            if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance)
                return false;
        return true;
    };
    const int right = std::min<int>(area.right, picture.width);
    int rows = 0;
    for (int y = std::max<int>(area.top, 0); y < std::min<int>(area.bottom, picture.height); ++y) {
        int found = 0, lastEnd = -1;
        for (int x = std::max<int>(area.left, 0); x < right && found < 3;) {
            int run = 0;
            while (x + run < right && alike(picture.At(x + run, y), colours[found]))
                ++run;
            if (run >= 12 && (found == 0 || x - lastEnd <= 40)) {
                ++found;
                lastEnd = x + run;
                x += run;
            } else {
                if (found > 0 && x - lastEnd > 40)
                    found = 0;
                x += run > 0 ? run : 1;
            }
        }
        rows += found == 3 ? 1 : 0;
    }
    return rows;
}

}  // namespace corvane_test

#endif
