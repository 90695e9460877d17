#ifndef CORVANE_TESTS_FORMATS_NATIVEREADERTESTSUPPORT_H
#define CORVANE_TESTS_FORMATS_NATIVEREADERTESTSUPPORT_H
// Helpers of the native readers' tests (Targa, PCX, PICT, collage,
// Photoshop): a reader driven through the reader facade over a file held
// in memory, sample files made by the Linux tools, and the mutation run
// every reader faces.
#include "BmpTestSupport.h"
#include "OvkBDLLAccess.h"
#include "OvkBGIORDerive.h"
#include "TestSupport.h"

#include <functional>
#include <new>
#include <stdint.h>
#include <string>
#include <vector>

namespace native_reader_test {

using bmp_test::Picture;

// A reader access whose readers all come from one factory.
class OneReaderAccess : public OvkBGIORAccess {
public:
    explicit OneReaderAccess(std::function<OvkBGIOR*()> make) : m_make(std::move(make)) { }
    OvkBGIOR* CreateReaderByType(int) override { return m_make(); }

private:
    std::function<OvkBGIOR*()> m_make;
};

template <class R> std::function<OvkBGIOR*()> Maker()
{
    return [] { return new (std::nothrow) R; };
}

// Reads image index of a file held in memory through the facade, as
// callers do: load, full size, bitmap information, every row top row first.
inline int ReadThroughFacade(const std::vector<uint8_t>& file, const std::function<OvkBGIOR*()>& make, Picture* out,
                             int index = 0)
{
    if (file.empty())
        return -300;
    OneReaderAccess readers(make);
    OvkBGIORDerive f;
    int r = f.OpenMemory(file.data(), static_cast<int>(file.size()), 0, &readers);
    if (r == 0 && index != 0)
        r = f.LoadImage(index);
    if (r == 0)
        r = bmp_test::ReadOpenFacade(f, out);
    f.Close();
    return r;
}

// Runs a shell script inside the folder; 0 on success.
inline int RunIn(const corvane_test::TempFolder& folder, const std::string& script, std::string* output = nullptr)
{
    return corvane_test::RunHostCommand("cd '" + corvane_test::UnixPath(folder.Path()) + "' && " + script, output);
}

// The swirled gradient the sample files are made from, as "in.ppm".
inline std::string SampleSource(int width = 37, int height = 13)
{
    return "convert -size " + std::to_string(width) + "x" + std::to_string(height) +
           " gradient:red-blue -swirl 90 in.ppm || exit 1; ";
}

// What ImageMagick reads from a file of the folder, as 8-bit RGB (options
// go between the file and the output, such as "-auto-orient").
inline std::vector<uint8_t> ImageMagickRgb(const corvane_test::TempFolder& folder, const std::string& name,
                                           const std::string& options = "")
{
    std::vector<uint8_t> rgb;
    if (RunIn(folder, "convert '" + name + "' " + options + " -depth 8 rgb:'" + name + ".rgb'") != 0)
        return {};
    corvane_test::ReadWholeFile(folder.File(name + ".rgb"), &rgb);
    return rgb;
}

// Script lines that have ImageMagick turn each file into "<name>.rgb" (8-bit
// RGB), with options between the file and the output; read them back with
// JudgedRgb. One script for all files saves a host command per file. With a
// reader command (such as netpbm's "pcxtoppm") that command reads the file
// and ImageMagick only turns its output into RGB.
inline std::string JudgeScript(const std::vector<std::string>& names, const std::string& options = "",
                               const std::string& reader = "")
{
    std::string script;
    for (const std::string& n : names) {
        const std::string in = reader.empty() ? "'" + n + "'" : "-";
        if (!reader.empty())
            script += reader + " '" + n + "' 2>/dev/null | ";
        script += "convert " + in + " " + options + " -depth 8 rgb:'" + n + ".rgb' || exit 1; ";
    }
    return script;
}

inline std::vector<uint8_t> JudgedRgb(const corvane_test::TempFolder& folder, const std::string& name)
{
    std::vector<uint8_t> rgb;
    corvane_test::ReadWholeFile(folder.File(name + ".rgb"), &rgb);
    return rgb;
}

// Reads every copy of a mutation corpus (and the hostile header values of
// its first headerBytes bytes) through the facade: each may fail, none may
// crash or hang. Answers how many were read to the last row.
inline int ReadMutations(const std::vector<uint8_t>& good, size_t headerBytes, const std::function<OvkBGIOR*()>& make,
                         size_t truncations = 200, size_t flips = 1500, int index = 0)
{
    // The mutation corpus holds the hostile values of the first
    // corvane_test::kHostileHeaderBytes bytes already.
    std::vector<std::vector<uint8_t>> corpus = corvane_test::MakeMutationCorpus(good, truncations, flips);
    for (auto& hostile : corvane_test::MakeHostileHeaderCorpus(good, corvane_test::kHostileHeaderBytes, headerBytes))
        corpus.push_back(std::move(hostile));
    int read = 0;
    for (const auto& bad : corpus) {
        Picture p;
        if (ReadThroughFacade(bad, make, &p, index) == 0)
            ++read;
    }
    return read;
}

}  // namespace native_reader_test

#endif
