/*
 * Times Linux thumbnail tools on a folder of generated camera pictures and restarts the thumbnail
 * cache that is measured beside them. The constructor makes the pictures first and then starts the
 * cache on the host's writers and devices. A reference run empties its output folder, builds a
 * shell command, times it through bash and accepts the time only if the output count equals the
 * picture count.
 */
#include "BrowserBenchSupport.h"

#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

#include "BenchSupport.h"
#include "OvkNThumbnailCache.h"

#include "TestSupport.h"

namespace bench {

ToolTiming RunTool(const std::string& command)
{
    std::string out;
    // bash's time keyword (the host shell may be another). The command goes
    // inside double quotes: its $, `, " and \ are escaped so that bash, not
    // the host shell, expands them (the every-core form's $(nproc) and $n).
    std::string quoted;
    for (const char c : command) {
        if (c == '$' || c == '`' || c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    // The inner redirection drops the tool's own output; bash writes its times to stderr, which
    // the outer 2>&1 passes to grep.
    const int status = bench::RunCommand("bash -c \"TIMEFORMAT='TIMES %R %U %S'; time { ( " + quoted +
                                             " ) >/dev/null 2>&1; }\" 2>&1 | grep TIMES",
                                         &out, 1800000);
    double r = 0, u = 0, s = 0;
    const size_t at = out.find("TIMES");
    if (status != 0 || at == std::string::npos || sscanf(out.c_str() + at, "TIMES %lf %lf %lf", &r, &u, &s) != 3)
        return ToolTiming{-1, -1};
    // CPU time adds up over processes: "TIMES 2.5 8.0 1.0" gives wall 2.5 and cpu 9.0.
    return ToolTiming{r, u + s};
}

int CountJpegFiles(const std::string& folder)
{
    int n = 0;
    WIN32_FIND_DATAA d;
    HANDLE h = FindFirstFileA((folder + "\\*.jpg").c_str(), &d);
    // A folder without a match also ends here, as a count of 0.
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    do {
        ++n;
    } while (FindNextFileA(h, &d));
    FindClose(h);
    return n;
}

int PictureCount(int argc, char** argv, int count)
{
    // atoi gives 0 for text that is no number, which selects the default count.
    const int given = argc > 1 ? atoi(argv[1]) : 0;
    return given > 0 ? given : count;
}

// Members are initialised in declaration order, so folder exists before the paths and host that
// use it.
CameraFolder::CameraFolder(int count_, int distinct)
    : count(count_), photos(folder.File("photos")), cache(folder.File("cache")),
      unixPath(corvane_test::UnixPath(folder.Path())), host(folder.Path())
{
    MakeCameraPictures(folder.Path(), count, distinct, true);
    OvkNThumbnailCache::Start(cache.c_str(), 10000, &host.writers, &host.devices);
}

const char* CameraFolder::ToolName(Tool tool)
{
    static const char* const names[] = {"vipsthumbnail -s 200x140", "vipsthumbnail on every core",
                                        "ImageMagick -thumbnail 200x140"};
    return names[tool];
}

ToolTiming CameraFolder::RunReferenceTool(Tool tool) const
{
    const std::string& u = unixPath;
    // Indexed by Tool, like the names in ToolName: both must keep the enum's order.
    static const char* const folders[] = {"vips", "vipsall", "im"};
    const std::string out = u + "/" + folders[tool];
    // Files left from an earlier run would be counted as this run's.
    if (bench::RunCommand("rm -rf '" + out + "' && mkdir '" + out + "'") != 0)
        Fail("the reference tool's folder");
    const std::string vips = "vipsthumbnail -s 200x140 -o '" + out + "/%s.jpg'";
    const std::string command = tool == kVips ? vips + " *.JPG"
                                : tool == kVipsEveryCore
                                    ? OnEveryCore("ls *.JPG", vips, count)
                                    : "mogrify -path '" + out + "' -define jpeg:size=400x280 -thumbnail 200x140 *.JPG";
    const ToolTiming t = RunTool("cd '" + u + "/photos' && " + command);
    if (t.wall <= 0 || CountJpegFiles(folder.File(folders[tool])) != count)
        Fail(ToolName(tool));
    return t;
}

void CameraFolder::NewCache()
{
    // The first call gives "cache1", as the constructor already used "cache".
    cache = folder.File("cache" + std::to_string(++m_caches));
    OvkNThumbnailCache::Start(cache.c_str(), 10000, &host.writers, &host.devices);
}

}  // namespace bench
