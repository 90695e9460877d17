#ifndef CORVANE_JOURNEYS_SCREENTESTSUPPORT_H
#define CORVANE_JOURNEYS_SCREENTESTSUPPORT_H
// What a person sees and does at the display the journeys share with the
// program: pictures of the whole screen read back as pixels (and kept as PNG
// files in <build>/shots), and the mouse and the keyboard as XTest events on
// the display (xdotool), which reach the program through the X server and
// Wine's X11 driver as a person's input does: never as messages handed to a
// window. Wine's screen coordinates are the X screen's.
#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "WindowTestSupport.h"

namespace journeys_test {

// The X display this program was started on (scripts/wine-test.sh gives
// every test program one of its own).
inline std::string DisplayName()
{
    char value[64] = "";
    const DWORD length = GetEnvironmentVariableA("DISPLAY", value, sizeof(value));
    return length > 0 && length < sizeof(value) ? std::string(value) : std::string(":0");
}

// A text in single quotes for the shell.
inline std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs a shell command on the Linux side with this program's display; the
// exit status, -1 when it did not end within the limit.
inline int OnDisplay(const std::string& command, std::string* output = nullptr, unsigned limitMs = 60000)
{
    return corvane_test::RunHostCommand("export DISPLAY=" + Quoted(DisplayName()) + "; " + command, output, limitMs);
}

inline std::string Decimal(long value)
{
    return std::to_string(value);
}

// ---- input

// The pointer to a point of the screen.
inline bool MoveTo(POINT at)
{
    return OnDisplay("xdotool mousemove --sync " + Decimal(at.x) + " " + Decimal(at.y)) == 0;
}

// A click of a mouse button (1 left, 3 right) at a point; count 2 is a
// double-click.
inline bool Click(POINT at, int count = 1, int button = 1)
{
    return OnDisplay("xdotool mousemove --sync " + Decimal(at.x) + " " + Decimal(at.y) + " click --repeat " +
                     Decimal(count) + " --delay 80 " + Decimal(button)) == 0;
}

// Keys pressed and released one after another, by their X names: "alt"
// alone, "alt+v", "Down", "Return", "Escape", "F5", "1".
inline bool Keys(const std::string& keys, int delayMs = 60)
{
    return OnDisplay("xdotool key --delay " + Decimal(delayMs) + " " + keys) == 0;
}

// ---- the screen

// A picture of the whole screen: 0xRRGGBB pixels, rows from the top.
struct Shot {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    bool Valid() const { return width > 0 && height > 0; }
    uint32_t At(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return 0;
        return pixels[static_cast<size_t>(y) * width + x];
    }
};

namespace screen_detail {

// Skips white space and comments of a PPM header.
inline size_t SkipBlank(const std::vector<uint8_t>& bytes, size_t at)
{
    while (at < bytes.size()) {
        if (bytes[at] == '#') {
            while (at < bytes.size() && bytes[at] != '\n')
                ++at;
        } else if (bytes[at] == ' ' || bytes[at] == '\n' || bytes[at] == '\r' || bytes[at] == '\t') {
            ++at;
        } else {
            break;
        }
    }
    return at;
}

inline size_t ReadNumber(const std::vector<uint8_t>& bytes, size_t at, int* value)
{
    at = SkipBlank(bytes, at);
    *value = 0;
    const size_t start = at;
    while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9' && *value < 100000)
        *value = *value * 10 + (bytes[at++] - '0');
    return at > start ? at : 0;
}

// A binary PPM file (P6, 8 bits) as a shot; an invalid shot when it is not one.
inline Shot ParsePpm(const std::vector<uint8_t>& bytes)
{
    Shot shot;
    if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != '6')
        return shot;
    int width = 0, height = 0, maximum = 0;
    size_t at = 2;
    if (!(at = ReadNumber(bytes, at, &width)) || !(at = ReadNumber(bytes, at, &height)) ||
        !(at = ReadNumber(bytes, at, &maximum)) || maximum != 255 || width <= 0 || height <= 0)
        return shot;
    ++at;  // the one white-space byte before the pixels
    const size_t count = static_cast<size_t>(width) * height;
    if (bytes.size() < at + count * 3)
        return shot;
    shot.width = width;
    shot.height = height;
    shot.pixels.resize(count);
    for (size_t i = 0; i < count; ++i, at += 3)
        shot.pixels[i] = static_cast<uint32_t>(bytes[at]) << 16 | static_cast<uint32_t>(bytes[at + 1]) << 8 |
                         bytes[at + 2];
    return shot;
}

}  // namespace screen_detail

// The screen as it stands (an invalid shot when it cannot be taken).
inline Shot TakeShot()
{
    corvane_test::TempFolder temp;
    const std::string ppm = corvane_test::UnixPath(temp.File("screen.ppm"));
    if (OnDisplay("import -silent -window root -depth 8 " + Quoted("ppm:" + ppm)) != 0)
        return Shot();
    std::vector<uint8_t> bytes;
    if (!corvane_test::ReadWholeFile(temp.File("screen.ppm"), &bytes))
        return Shot();
    return screen_detail::ParsePpm(bytes);
}

// Keeps the shot as <build>/shots/journey_<name>.png for a person to look
// at (an area of it when given).
inline void SaveShot(const Shot& shot, const std::string& name, RECT area = RECT{0, 0, 0, 0})
{
    if (!shot.Valid())
        return;
    if (area.right <= area.left || area.bottom <= area.top)
        area = RECT{0, 0, shot.width, shot.height};
    area.left = std::max<LONG>(area.left, 0);
    area.top = std::max<LONG>(area.top, 0);
    area.right = std::min<LONG>(area.right, shot.width);
    area.bottom = std::min<LONG>(area.bottom, shot.height);
    corvane_test::WindowPicture picture;
    picture.width = area.right - area.left;
    picture.height = area.bottom - area.top;
    if (picture.width <= 0 || picture.height <= 0)
        return;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            picture.pixels.push_back(shot.At(x, y));
    corvane_test::SavePicturePng(picture, "journey_" + name);
}

// Whether two colours differ by no more than the tolerance in any channel.
inline bool Near(uint32_t a, uint32_t b, int tolerance)
{
    for (int shift = 0; shift <= 16; shift += 8) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d > tolerance || d < -tolerance)
            return false;
    }
    return true;
}

// A patch of one colour on the screen: its bounding box.
struct Blob {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
    int pixels = 0;
    bool Found() const { return pixels > 0; }
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    POINT Centre() const { return POINT{(left + right) / 2, (top + bottom) / 2}; }
};

// The patches of a colour inside an area: the pixels that lie in a
// horizontal run of at least minRun pixels near the colour, joined where runs
// of neighbouring rows overlap; biggest first. Runs keep text, icons and
// edges that happen to share a colour out.
inline std::vector<Blob> FindBlobs(const Shot& shot, uint32_t colour, RECT area, int tolerance = 24, int minRun = 12)
{
    struct Run {
        int y, x0, x1;  // x1 exclusive
        int parent;
    };
    std::vector<Run> runs;
    area.left = std::max<LONG>(area.left, 0);
    area.top = std::max<LONG>(area.top, 0);
    area.right = std::min<LONG>(area.right, shot.width);
    area.bottom = std::min<LONG>(area.bottom, shot.height);
    auto root = [&](int i) {
        while (runs[i].parent != i)
            i = runs[i].parent = runs[runs[i].parent].parent;
        return i;
    };
    size_t previousStart = 0, previousEnd = 0;
    for (int y = area.top; y < area.bottom; ++y) {
        const size_t rowStart = runs.size();
        for (int x = area.left; x < area.right;) {
            if (!Near(shot.At(x, y), colour, tolerance)) {
                ++x;
                continue;
            }
            int end = x;
            while (end < area.right && Near(shot.At(end, y), colour, tolerance))
                ++end;
            if (end - x >= minRun) {
                const int index = static_cast<int>(runs.size());
                runs.push_back(Run{y, x, end, index});
                for (size_t p = previousStart; p < previousEnd; ++p)
                    if (runs[p].x0 < end && x < runs[p].x1) {
                        const int a = root(static_cast<int>(p)), b = root(index);
                        if (a != b)
                            runs[b].parent = a;
                    }
            }
            x = end;
        }
        previousStart = rowStart;
        previousEnd = runs.size();
    }
    std::vector<Blob> blobs;
    std::vector<int> blobOf(runs.size(), -1);
    for (size_t i = 0; i < runs.size(); ++i) {
        const int r = root(static_cast<int>(i));
        if (blobOf[r] < 0) {
            blobOf[r] = static_cast<int>(blobs.size());
            Blob b;
            b.left = runs[i].x0;
            b.top = runs[i].y;
            b.right = runs[i].x1;
            b.bottom = runs[i].y + 1;
            blobs.push_back(b);
        }
        Blob& b = blobs[blobOf[r]];
        b.left = std::min(b.left, runs[i].x0);
        b.right = std::max(b.right, runs[i].x1);
        b.top = std::min(b.top, runs[i].y);
        b.bottom = std::max(b.bottom, runs[i].y + 1);
        b.pixels += runs[i].x1 - runs[i].x0;
    }
    std::sort(blobs.begin(), blobs.end(), [](const Blob& a, const Blob& b) { return a.pixels > b.pixels; });
    return blobs;
}

// The biggest patch of the colour, or none.
inline Blob FindColour(const Shot& shot, uint32_t colour, const RECT& area, int tolerance = 24, int minRun = 12)
{
    std::vector<Blob> blobs = FindBlobs(shot, colour, area, tolerance, minRun);
    return blobs.empty() ? Blob() : blobs.front();
}

// The number of pixels of an area that are darker than the level in every
// channel (text drawn in a window's text colour).
inline int CountDark(const Shot& shot, const RECT& area, int level = 0x50)
{
    int count = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) {
            const uint32_t p = shot.At(x, y);
            if (static_cast<int>(p >> 16 & 0xFF) < level && static_cast<int>(p >> 8 & 0xFF) < level &&
                static_cast<int>(p & 0xFF) < level)
                ++count;
        }
    return count;
}

// The number of pixels of an area near a colour.
inline int CountNear(const Shot& shot, const RECT& area, uint32_t colour, int tolerance = 8)
{
    int count = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            if (Near(shot.At(x, y), colour, tolerance))
                ++count;
    return count;
}

// A window's colour of the system's scheme as 0xRRGGBB (a COLORREF is
// 0xBBGGRR).
inline uint32_t SystemColour(int index)
{
    const COLORREF c = GetSysColor(index);
    return static_cast<uint32_t>(GetRValue(c)) << 16 | static_cast<uint32_t>(GetGValue(c)) << 8 | GetBValue(c);
}

}  // namespace journeys_test

#endif
