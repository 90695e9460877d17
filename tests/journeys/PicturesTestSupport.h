#ifndef CORVANE_JOURNEYS_PICTURESTESTSUPPORT_H
#define CORVANE_JOURNEYS_PICTURESTESTSUPPORT_H
// The pictures the journeys show the program: twenty camera JPEGs of 12
// megapixels with the Exif a camera writes (maker, model, exposure, ISO,
// lens, dates, artist, an Exif thumbnail; one turned by its orientation), an
// LZW TIFF, a raw file of the maker's own kind with its preview, and a PNG
// and a BMP picture as other programs export them. They are
// made once per build folder by ImageMagick, netpbm, cjpeg and exiftool
// (the raw file in code), kept in <build>/journeys/pictures-<checksum> with
// the pictures the program shows from its own folder, and each journey gets
// copies of the ones it asks for in a folder of its own.
//
// Every picture is filled above a noisy band with a colour of its own, with
// its number in white in the middle: a thumbnail, the large view or a strip
// item is found on the screen by that colour.
#include <windows.h>

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "../engine/readers/RawReaderTestSupport.h"
#include "ScreenTestSupport.h"
#include "TestSupport.h"

namespace journeys_test {

struct Picture {
    const char* name;    // file name in the folder
    uint32_t colour;     // 0xRRGGBB of its upper part
    const char* taken;   // Exif DateTimeOriginal, "" for none
    int orientation;     // Exif orientation, 0 for none
    const char* format;  // "jpeg", "tiff", "raw", "png" or "bmp"
};

// The kept set. The shooting times run in another order than the names
// (every seventh of twenty minutes), so that sorting by date is seen.
inline const std::vector<Picture>& AllPictures()
{
    static const std::vector<Picture> pictures = {
        {"DSC_0001.JPG", 0xE02020, "2023:06:01 09:14:00", 0, "jpeg"},
        {"DSC_0002.JPG", 0x20C020, "2023:06:01 09:28:00", 0, "jpeg"},
        {"DSC_0003.JPG", 0x2020E0, "2023:06:01 09:02:00", 0, "jpeg"},
        {"DSC_0004.JPG", 0xE0E020, "2023:06:01 09:16:00", 0, "jpeg"},
        {"DSC_0005.JPG", 0xE020E0, "2023:06:01 09:30:00", 6, "jpeg"},
        {"DSC_0006.JPG", 0x20E0E0, "2023:06:01 09:04:00", 0, "jpeg"},
        {"DSC_0007.JPG", 0xE08020, "2023:06:01 09:18:00", 0, "jpeg"},
        {"DSC_0008.JPG", 0xE02080, "2023:06:01 09:32:00", 0, "jpeg"},
        {"DSC_0009.JPG", 0x80E020, "2023:06:01 09:06:00", 0, "jpeg"},
        {"DSC_0010.JPG", 0x20E080, "2023:06:01 09:20:00", 0, "jpeg"},
        {"DSC_0011.JPG", 0x8020E0, "2023:06:01 09:34:00", 0, "jpeg"},
        {"DSC_0012.JPG", 0x2080E0, "2023:06:01 09:08:00", 0, "jpeg"},
        {"DSC_0013.JPG", 0xE08080, "2023:06:01 09:22:00", 0, "jpeg"},
        {"DSC_0014.JPG", 0x80E080, "2023:06:01 09:36:00", 0, "jpeg"},
        {"DSC_0015.JPG", 0x8080E0, "2023:06:01 09:10:00", 0, "jpeg"},
        {"DSC_0016.JPG", 0xE0E080, "2023:06:01 09:24:00", 0, "jpeg"},
        {"DSC_0017.JPG", 0xE080E0, "2023:06:01 09:38:00", 0, "jpeg"},
        {"DSC_0018.JPG", 0x80E0E0, "2023:06:01 09:12:00", 0, "jpeg"},
        {"DSC_0019.JPG", 0x802020, "2023:06:01 09:26:00", 0, "jpeg"},
        {"DSC_0020.JPG", 0x208020, "2023:06:01 09:00:00", 0, "jpeg"},
        {"scan_0001.tif", 0x808020, "2023:05:31 18:00:00", 0, "tiff"},
        {"RAW_0001.trf", 0x208080, "", 0, "raw"},
        {"export_0001.png", 0x202080, "", 0, "png"},
        {"export_0002.bmp", 0x802080, "", 0, "bmp"},
    };
    return pictures;
}

inline const Picture* FindPicture(const std::string& name)
{
    for (const Picture& p : AllPictures())
        if (name == p.name)
            return &p;
    return nullptr;
}

// The first count camera JPEGs, in name order.
inline std::vector<const Picture*> CameraJpegs(int count)
{
    std::vector<const Picture*> chosen;
    for (const Picture& p : AllPictures())
        if (std::string(p.format) == "jpeg" && static_cast<int>(chosen.size()) < count)
            chosen.push_back(&p);
    return chosen;
}

// A PNG and a BMP picture without Exif (pictures exported by some other
// program), the first named before the second.
inline std::vector<const Picture*> Exports()
{
    return {FindPicture("export_0001.png"), FindPicture("export_0002.bmp")};
}

inline const Picture* LzwTiff()
{
    return FindPicture("scan_0001.tif");
}

inline const Picture* RawFile()
{
    return FindPicture("RAW_0001.trf");
}

namespace pictures_detail {

inline std::string BuildWindowsFolder()
{
    std::string folder = corvane_test::BuildFolder();
    for (char& c : folder)
        if (c == '/')
            c = '\\';
    return folder;
}

inline std::string SourceWindowsFolder()
{
    std::string folder = corvane_test::SourceFolder();
    for (char& c : folder)
        if (c == '/')
            c = '\\';
    return folder;
}

inline std::string Hex(uint32_t colour)
{
    char text[16];
    snprintf(text, sizeof(text), "#%06X", static_cast<unsigned>(colour));
    return text;
}

inline uint32_t Darker(uint32_t colour)
{
    return (colour >> 1) & 0x7F7F7F;
}

// The shell script that makes the pictures in the current folder.
inline std::string MakingScript()
{
    std::string script =
        "set -e\n"
        "font=$(fc-list 2>/dev/null | grep -m1 -o '^[^:]*Sans-Bold\\.ttf' || true)\n"
        // A 1000 x 750 picture: the colour, a noisy darker band at the
        // bottom (camera pictures are not flat) and the number; scaled four
        // times to 4000 x 3000 by netpbm and encoded by cjpeg (ImageMagick
        // would take seconds a picture at that size).
        "small() { convert -size 1000x750 xc:\"$2\" \\( -size 1000x175 xc:\"$3\" -attenuate 0.6 +noise Gaussian \\) "
        "-geometry +0+575 -composite -fill white ${font:+-font \"$font\"} -pointsize 225 -gravity center "
        "-annotate +0-50 \"$4\" -depth 8 \"ppm:$1\"; }\n"
        "camera() { small \"$1.ppm\" \"$2\" \"$3\" \"$4\"; pamscale -xscale 4 -yscale 4 -nomix \"$1.ppm\" 2>/dev/null "
        "| cjpeg -quality 92 -optimize >\"$1\"; convert \"$1.ppm\" -resize 160x120 -quality 80 \"thumb_$1\"; "
        "rm -f \"$1.ppm\"; }\n";
    std::string exif;
    int number = 0;
    for (const Picture& p : AllPictures()) {
        ++number;
        char label[8];
        snprintf(label, sizeof(label), "%02d", number);
        const std::string name = p.name, format = p.format;
        if (format == "jpeg") {
            script += "camera " + Quoted(name) + " " + Quoted(Hex(p.colour)) + " " + Quoted(Hex(Darker(p.colour))) +
                      " " + label + "\n";
            exif += "-Make=TALVORN\n-Model=TALVORN D12\n-SerialNumber=4102" + std::string(label) + "\n";
            exif += "-ExposureTime=1/" + std::to_string(60 * (1 + number % 4)) + "\n";
            exif += "-FNumber=" + std::string(number % 2 ? "5.6" : "8") + "\n";
            exif += "-ISO=" + std::to_string(100 << (number % 3)) + "\n";
            exif += "-FocalLength=" + std::to_string(12 + number * 2) + "\n";
            exif += "-LensModel=TALVORN 12-60mm F2.8-4\n";
            exif += "-DateTimeOriginal=" + std::string(p.taken) + "\n-CreateDate=" + p.taken +
                    "\n-ModifyDate=" + p.taken + "\n";
            exif += "-Artist=Journey Tester\n-Copyright=Journey Tester\n";
            if (p.orientation != 0)
                exif += "-Orientation#=" + std::to_string(p.orientation) + "\n";
            exif += "-ThumbnailImage<=thumb_" + name + "\n-overwrite_original\n" + name + "\n-execute\n";
        } else if (format == "tiff") {
            script += "small tiff.ppm " + Quoted(Hex(p.colour)) + " " + Quoted(Hex(Darker(p.colour))) + " " + label +
                      "\nconvert tiff.ppm -resize 1200x900 -compress lzw " + Quoted("tiff:" + name) +
                      "\nrm -f tiff.ppm\n";
            exif += "-Make=TALVORN\n-Model=TALVORN Scan\n-DateTimeOriginal=" + std::string(p.taken) +
                    "\n-Artist=Journey Tester\n-overwrite_original\n" + name + "\n-execute\n";
        } else if (format == "png" || format == "bmp") {
            script += "small export.ppm " + Quoted(Hex(p.colour)) + " " + Quoted(Hex(Darker(p.colour))) + " " + label +
                      "\nconvert export.ppm -resize 1600x1200 " + Quoted((format == "bmp" ? "bmp3:" : "png:") + name) +
                      "\nrm -f export.ppm\n";
        } else {
            // The raw file's preview; the file itself is built in code.
            script += "small raw.ppm " + Quoted(Hex(p.colour)) + " " + Quoted(Hex(Darker(p.colour))) + " " + label +
                      "\nconvert raw.ppm -resize 640x480 -quality 90 raw_preview.jpg\nrm -f raw.ppm\n";
        }
    }
    script += "cat >exif.args <<'EXIF'\n" + exif + "EXIF\nexiftool -q -q -@ exif.args\nrm -f exif.args thumb_*\n";
    return script;
}

// The raw file of the maker's kind (.trf): a 640 x 480 mosaic with the
// preview JPEG the camera stores in its maker note.
inline bool WriteRawFile(const std::string& folder, const std::string& name)
{
    raw_reader_test::TrfPlan plan;
    plan.width = 640;
    plan.height = 480;
    plan.model = "TALVORN R1";
    if (!corvane_test::ReadWholeFile(folder + "\\raw_preview.jpg", &plan.preview) || plan.preview.empty())
        return false;
    DeleteFileA((folder + "\\raw_preview.jpg").c_str());
    return corvane_test::WriteWholeFile(folder + "\\" + name, raw_reader_test::TrfFile(plan));
}

// The scripts of the project that make the pictures the program shows from
// its own folder (splash and About, the grid's frames and marks).
const char* const kProgramPictureScripts[] = {"make-splash.sh", "make-thumb-bitmaps.sh"};

// The kept set's folder name: a checksum of everything that makes it, so
// that a change to the pictures or to the scripts makes a new set.
inline std::string SetName()
{
    std::string made = MakingScript();
    for (const char* script : kProgramPictureScripts) {
        std::vector<uint8_t> bytes;
        corvane_test::ReadWholeFile(SourceWindowsFolder() + "\\scripts\\" + script, &bytes);
        made.append(bytes.begin(), bytes.end());
    }
    uint32_t hash = 2166136261u;  // FNV-1a
    for (unsigned char c : made)
        hash = (hash ^ c) * 16777619u;
    char name[32];
    snprintf(name, sizeof(name), "pictures-%08x", static_cast<unsigned>(hash));
    return name;
}

// Makes the set (under a lock folder: the journeys run on two displays at
// once); the folder, empty on failure.
inline std::string MakeKeptPictures(std::string* why)
{
    const std::string base = BuildWindowsFolder() + "\\journeys";
    CreateDirectoryA(base.c_str(), nullptr);
    const std::string setName = SetName();
    const std::string kept = base + "\\" + setName;
    const std::string done = kept + "\\complete";
    const std::string lock = base + "\\" + setName + ".lock";
    const ULONGLONG start = GetTickCount64();
    while (!corvane_test::PathExists(done)) {
        if (GetTickCount64() - start > 15 * 60 * 1000) {
            *why = "the pictures were not made within 15 minutes (lock " + lock + ")";
            return std::string();
        }
        if (!CreateDirectoryA(lock.c_str(), nullptr)) {
            // Another run makes them; a lock older than ten minutes was left
            // by a run that ended on the way.
            WIN32_FILE_ATTRIBUTE_DATA data;
            FILETIME now;
            GetSystemTimeAsFileTime(&now);
            if (GetFileAttributesExA(lock.c_str(), GetFileExInfoStandard, &data)) {
                const ULONGLONG made = static_cast<ULONGLONG>(data.ftCreationTime.dwHighDateTime) << 32 |
                                       data.ftCreationTime.dwLowDateTime;
                const ULONGLONG current = static_cast<ULONGLONG>(now.dwHighDateTime) << 32 | now.dwLowDateTime;
                if (current > made && current - made > 10ull * 60 * 10000000)
                    RemoveDirectoryA(lock.c_str());
            }
            Sleep(200);
            continue;
        }
        const std::string staging = base + "\\" + setName + ".making";
        const std::string unixStaging = corvane_test::UnixPath(staging);
        std::string output;
        std::string command = "rm -rf " + Quoted(unixStaging) + " && mkdir -p " + Quoted(unixStaging) + " && cd " +
                              Quoted(unixStaging) + " && sh -c " + Quoted(MakingScript());
        const std::string scripts = corvane_test::UnixPath(SourceWindowsFolder() + "\\scripts");
        for (const char* script : kProgramPictureScripts)
            command += " && " + Quoted(scripts + "/" + script) + " .";
        const int status = corvane_test::RunHostCommand(command, &output, 10 * 60 * 1000);
        bool made = status == 0 && WriteRawFile(staging, RawFile()->name);
        made = made && corvane_test::WriteWholeFile(staging + "\\complete", "1", 1);
        if (made) {
            corvane_test::RunHostCommand("rm -rf " + Quoted(corvane_test::UnixPath(kept)));
            made = MoveFileA(staging.c_str(), kept.c_str()) != FALSE;
        }
        RemoveDirectoryA(lock.c_str());
        if (!made) {
            *why = "making the pictures failed (status " + std::to_string(status) + "): " + output;
            return std::string();
        }
    }
    return kept;
}

}  // namespace pictures_detail

// The folder of the kept set (made on first use): the pictures, and in its
// sub-folder "bmp" the pictures the program shows from its own folder; empty
// when it cannot be made, with the reason.
inline const std::string& KeptPictures(std::string* why = nullptr)
{
    static std::string reason;
    static const std::string folder = pictures_detail::MakeKeptPictures(&reason);
    if (why != nullptr)
        *why = reason;
    return folder;
}

// A journey's own folder with copies of the pictures it asks for (removed
// with the object). ok() is false when a copy failed.
class PictureFolder {
public:
    explicit PictureFolder(const std::vector<const Picture*>& pictures) : m_pictures(pictures)
    {
        const std::string& kept = KeptPictures(&m_why);
        if (kept.empty()) {
            m_ok = false;
            return;
        }
        for (const Picture* p : pictures)
            if (p == nullptr || !CopyFileA((kept + "\\" + p->name).c_str(), File(p->name).c_str(), FALSE)) {
                m_ok = false;
                m_why = std::string("cannot copy ") + (p != nullptr ? p->name : "(none)");
            }
    }
    bool ok() const { return m_ok; }
    const std::string& Why() const { return m_why; }
    const std::string& Path() const { return m_folder.Path(); }
    std::string File(const std::string& name) const { return m_folder.File(name); }
    const std::vector<const Picture*>& Pictures() const { return m_pictures; }

private:
    corvane_test::TempFolder m_folder;
    std::vector<const Picture*> m_pictures;
    bool m_ok = true;
    std::string m_why;
};

}  // namespace journeys_test

#endif
