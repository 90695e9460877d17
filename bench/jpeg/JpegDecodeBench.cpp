// Decoding a 24-megapixel JPEG (6000 x 4000, quality 90, 4:2:0; the first two
// arguments change the size), side by side with djpeg on the same file in
// the same run:
//   1. baseline: Decode into an image buffer, and ReadLine row by row, from
//      the file read as a byte stream (8 KB reads, as djpeg reads it), and
//      Decode through the file reader over a mapped file; djpeg with its
//      SIMD code and with JSIMD_FORCENONE=1;
//   2. progressive: Decode into an image buffer; djpeg.
// Under the row decode's row, the stages of three row decodes (entropy
// decoding, transform, colour conversion; a clock around each block); with
// "stages" after the size only those.
// djpeg writes its PPM to /dev/null; its times are taken inside the shell
// around each run, ours around each decode, the two run alternately (median
// and range printed; goal: the baseline decode no slower than djpeg with
// SIMD). Before any timing our pixels are checked against djpeg -nosmooth's,
// so a fast wrong path cannot pass. The peak memory is the
// largest resident memory above what the process held before a decode,
// beside the picture's size and the image buffer's.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>
#include <windows.h>
#include <psapi.h>

#include "OvkBHJImageWriter.h"
#include "OvkBHJPEGDecoder.h"
#include "OvkZStorage.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"

#include "BenchPeer.h"
#include "BenchSupport.h"
#include "JpegBenchSupport.h"
#include "TestSupport.h"

using bench::CheckAgainstPpm;
using bench::Fail;
using bench::MakePhoto;
using bench::Now;
using bench::WritePpm;

namespace {
namespace jpeg_decode_bench {

// The resident memory of the process (its working set: under Wine the
// private-memory counters follow the pages touched as well, and the peak
// counters are not kept between decodes).
double ResidentMB()
{
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return 0;
    return static_cast<double>(counters.WorkingSetSize) / (1 << 20);
}

// The largest resident memory seen while it runs, sampled every millisecond
// by a thread of its own (the system's peak counter cannot be reset between
// the decodes).
class PeakSampler {
public:
    PeakSampler() : m_peak(ResidentMB()) { m_thread = CreateThread(nullptr, 0, &PeakSampler::Run, this, 0, nullptr); }
    ~PeakSampler()
    {
        InterlockedExchange(&m_stop, 1);
        if (m_thread != nullptr) {
            WaitForSingleObject(m_thread, INFINITE);
            CloseHandle(m_thread);
        }
    }
    double Peak() const { return m_peak; }

private:
    static DWORD WINAPI Run(void* self)
    {
        PeakSampler* p = static_cast<PeakSampler*>(self);
        while (InterlockedCompareExchange(&p->m_stop, 0, 0) == 0) {
            const double v = ResidentMB();
            if (v > p->m_peak)
                p->m_peak = v;
            Sleep(1);
        }
        return 0;
    }

    volatile double m_peak;
    volatile LONG m_stop = 0;
    HANDLE m_thread = nullptr;
};

// The two readers: a byte stream over the file (8 KB reads, as djpeg's
// stdio), or the file reader over the codec library's file source (mapped).
class Reader {
public:
    Reader(const std::string& path, bool mapped) : m_file(path.c_str())
    {
        if (mapped) {
            m_decoder = &m_mapped;
            if (!m_mapped.Open(path.c_str()))
                Fail("open");
        } else {
            m_decoder = &m_stream;
            if (m_file.Open(kOvkFileRead) != kOvkOk || !m_stream.Open(&m_file))
                Fail("open");
        }
    }
    OvkBHJPEGDecoder* operator->() { return m_decoder; }
    void Rewind()
    {
        if (m_decoder == &m_mapped)
            m_mapped.Rewind();
        else
            m_stream.Rewind();
    }

private:
    OvkZStorageFile m_file;
    OvkBHJpegReadStorage m_stream;
    OvkBHJpegRead m_mapped;
    OvkBHJPEGDecoder* m_decoder = nullptr;
};

// The row writer with a clock on its blocks: the row decode's stages apart.
// In line mode each MCU row is entropy decoded, then its MCU columns are
// transformed (dequantisation, inverse DCT, chroma replication) one at a
// time, each handed to PutBlock (colour conversion into the band) at once;
// ReadLine then copies the band's rows out. So the time inside PutBlock is
// the colour conversion, the time before a block of a row's later columns
// its transform, and the time before a row's first block the entropy
// decoding of the row (less one column's transform, taken as the row's
// mean) together with the previous row's copies out.
class StageWriter : public OvkBHJDIBWriter {
public:
    // Ticks of the processor's time-stamp counter: the system's clock costs
    // about a microsecond a call under Wine, more than a block's transform.
    explicit StageWriter(OvkBHJHeaderInfo* header) : OvkBHJDIBWriter(header) { m_last = __builtin_ia32_rdtsc(); }
    void PutBlock(int32_t x, int32_t y, int32_t w, int32_t h, const int32_t* const* rows) override
    {
        const uint64_t enter = __builtin_ia32_rdtsc();
        if (x == 0) {
            m_rowStart += enter - m_last;
            ++m_rowCount;
        } else {
            m_transform += enter - m_last;
            ++m_transformCount;
        }
        OvkBHJDIBWriter::PutBlock(x, y, w, h, rows);
        m_last = __builtin_ia32_rdtsc();
        m_colour += m_last - enter;
    }
    // Seconds of the stages over the whole decode of the given seconds and
    // ticks (the ticks' rate).
    void Print(double total, uint64_t ticks) const
    {
        const double second = ticks > 0 ? total / static_cast<double>(ticks) : 0;
        const double perColumn = m_transformCount > 0 ? static_cast<double>(m_transform) / m_transformCount : 0;
        const double transform = (static_cast<double>(m_transform) + perColumn * m_rowCount) * second;
        const double entropy = (static_cast<double>(m_rowStart) - perColumn * m_rowCount) * second;
        const double colour = static_cast<double>(m_colour) * second;
        printf("    stages of the row decode (a clock around each block): entropy decoding and rows out %.3f s, "
               "dequantisation + inverse DCT + chroma replication %.3f s, colour conversion %.3f s, "
               "the rest %.3f s (total %.3f s)\n",
               entropy, transform, colour, total - entropy - transform - colour, total);
    }

private:
    uint64_t m_last = 0;
    uint64_t m_rowStart = 0, m_transform = 0, m_colour = 0;
    int64_t m_rowCount = 0, m_transformCount = 0;
};

class Decoder {
public:
    Decoder(const std::string& path, bool mapped) : m_path(path), m_mapped(mapped) { }

    // ReadHeader, Rewind, Decode into a new buffer from the file; answers the
    // seconds and leaves the buffer to the caller.
    double DecodeToBuffer(OvkZTccbSection* section, OvkZTccb** out, OvkBHJHeaderInfo* header)
    {
        const double start = Now();
        Reader reader(m_path, m_mapped);
        if (!reader->ReadHeader(header, false))
            Fail("header");
        reader.Rewind();
        const uint32_t fill = 0;
        OvkZTccb* b = section->CreateTccb(4, &fill, 4);
        if (b == nullptr)
            Fail("buffer");
        {
            OvkBHJTccbWriter writer(header, b, nullptr);
            if (!reader->Decode(&writer, false, false))
                Fail("decode");
            (void)writer.Finish();
        }
        *out = b;
        return Now() - start;
    }

    // Every row through ReadLine; answers the seconds.
    double DecodeLines(std::vector<uint8_t>* last)
    {
        const double start = Now();
        Reader reader(m_path, m_mapped);
        OvkBHJHeaderInfo header;
        if (!reader->ReadHeader(&header, false))
            Fail("header");
        reader.Rewind();
        OvkBHJDIBWriter writer(&header);
        reader->lineWriter = &writer;
        last->resize(static_cast<size_t>(header.width) * 3);
        for (int32_t y = 0; y < header.height; ++y)
            if (!reader->ReadLine(last->data()))
                Fail("line");
        return Now() - start;
    }

    // Every row through ReadLine with the stage clock, printed.
    void DecodeLineStages()
    {
        const double start = Now();
        const uint64_t ticks = __builtin_ia32_rdtsc();
        Reader reader(m_path, m_mapped);
        OvkBHJHeaderInfo header;
        if (!reader->ReadHeader(&header, false))
            Fail("header");
        reader.Rewind();
        StageWriter writer(&header);
        reader->lineWriter = &writer;
        std::vector<uint8_t> row(static_cast<size_t>(header.width) * 3);
        for (int32_t y = 0; y < header.height; ++y)
            if (!reader->ReadLine(row.data()))
                Fail("line");
        writer.Print(Now() - start, __builtin_ia32_rdtsc() - ticks);
    }

private:
    std::string m_path;
    bool m_mapped;
};

}  // namespace jpeg_decode_bench
}  // namespace

int main(int argc, char** argv)
{
    using namespace jpeg_decode_bench;
    int exitCode = 0;
    if (bench::PeerHelperChild(argc, argv, &exitCode))
        return exitCode;
    // The peers are started by a helper process: a process started from this
    // one would make our next run pay a page fault for every page it writes
    // again (see BenchPeer.h).
    bench::PeerHelper helper;
    const int32_t w = argc > 1 ? atoi(argv[1]) : 6000;
    const int32_t h = argc > 2 ? atoi(argv[2]) : 4000;
    corvane_test::TempFolder folder;
    const std::string unixFolder = corvane_test::UnixPath(folder.Path());
    printf("picture %d x %d, quality 90, 4:2:0\n", w, h);
    if (!WritePpm(folder.File("photo.ppm"), w, h, MakePhoto(w, h)))
        Fail("ppm");
    std::string output;
    if (helper.Run("cd '" + unixFolder +
                                         "' && cjpeg -quality 90 -outfile base.jpg photo.ppm && "
                                         "cjpeg -quality 90 -progressive -outfile prog.jpg photo.ppm && "
                                         "djpeg -nosmooth -outfile base.ppm base.jpg && "
                                         "djpeg -nosmooth -outfile prog.ppm prog.jpg && rm photo.ppm && ls -l *.jpg",
                                     &output) != 0)
        Fail(("cjpeg: " + output).c_str());
    printf("%s", output.c_str());
    if (argc > 3 && strcmp(argv[3], "stages") == 0) {
        // Only the row decode's stages (three decodes).
        Decoder decoder(folder.File("base.jpg"), false);
        for (int i = 0; i < 3; ++i)
            decoder.DecodeLineStages();
        return 0;
    }

    OvkZTccbManager manager;
    const int64_t picture = static_cast<int64_t>(w) * h * 4;
    if (manager.InitRealMem(picture + picture / 4 + (int64_t(16) << 20), nullptr) != kOvkOk)
        Fail("real memory");
    OvkZTccbSection* section = manager.CreateSection(4096 * 16, "JpegBench", folder.Path().c_str(), nullptr,
                                                     static_cast<uint64_t>(picture) * 3);
    if (section == nullptr)
        Fail("section");

    struct Peaks {
        double firstMB, secondMB;
    };
    std::vector<Peaks> peaks;
    for (const char* kind : {"base", "prog"}) {
        const bool baseline = strcmp(kind, "base") == 0;
        const std::string path = folder.File(std::string(kind) + ".jpg");
        Decoder decoder(path, false);
        OvkBHJHeaderInfo header;
        OvkZTccb* b = nullptr;
        // The first decode into a new image buffer; then, with the buffer's
        // memory back in the pool and the code in, a second one shows what
        // the decoder itself holds.
        Peaks peak;
        {
            const double before = ResidentMB();
            PeakSampler sampler;
            (void)decoder.DecodeToBuffer(section, &b, &header);
            peak.firstMB = sampler.Peak() - before;
        }
        if (header.width != w || header.height != h)
            Fail("size");
        CheckAgainstPpm(b, folder.File(std::string(kind) + ".ppm"), w, h, "djpeg -nosmooth", 12, 1.5);
        (void)section->DeleteTccb(b);
        {
            const double before = ResidentMB();
            PeakSampler sampler;
            (void)decoder.DecodeToBuffer(section, &b, &header);
            peak.secondMB = sampler.Peak() - before;
        }
        (void)section->DeleteTccb(b);
        peaks.push_back(peak);

        // Every timed decode's pixels are checked against djpeg's (untimed).
        const std::string ppm = folder.File(std::string(kind) + ".ppm");
        const auto intoBuffer = [section, &header, &ppm, w, h](Decoder& from) {
            OvkZTccb* made = nullptr;
            const double t = from.DecodeToBuffer(section, &made, &header);
            if (header.width != w || header.height != h)
                Fail("size");
            CheckAgainstPpm(made, ppm, w, h, "djpeg -nosmooth", 12, 1.5);
            (void)section->DeleteTccb(made);
            return t;
        };
        const auto djpeg = [&unixFolder, &helper, kind](bool simd) {
            return [&unixFolder, &helper, kind, simd]() {
                return helper.Time("cd '" + unixFolder + "' && " + (simd ? "" : "JSIMD_FORCENONE=1 ") +
                                   "djpeg -outfile /dev/null " + kind + ".jpg");
            };
        };
        const std::string what = baseline ? "baseline" : "progressive";
        // The goal is the baseline decode's; the other decodes are shown against it.
        const double goal = 1.0;
        bench::Report(what + " decode into an image buffer, byte stream", "ours", "djpeg",
                      bench::Alternate([&] { return intoBuffer(decoder); }, djpeg(true)), goal);
        bench::Report(what + " decode into an image buffer, beside djpeg without SIMD", "ours",
                      "djpeg JSIMD_FORCENONE=1", bench::Alternate([&] { return intoBuffer(decoder); }, djpeg(false)),
                      goal);
        if (baseline) {
            std::vector<uint8_t> row;
            bench::Report("baseline decode row by row (ReadLine)", "ours", "djpeg",
                          bench::Alternate([&] { return decoder.DecodeLines(&row); }, djpeg(true)), goal);
            for (int i = 0; i < 3; ++i)
                decoder.DecodeLineStages();
            Decoder fromMapping(path, true);
            bench::Report("baseline decode into an image buffer, mapped file", "ours", "djpeg",
                          bench::Alternate([&] { return intoBuffer(fromMapping); }, djpeg(true)), goal);
        }
    }

    // The image buffer holds whole tiles of 32 x 32 pixels.
    const double tilesMB = static_cast<double>((w + 31) / 32) * ((h + 31) / 32) * 4096 / (1 << 20);
    const double mcuRowMB = static_cast<double>(w) * 16 * 4 / (1 << 20);
    printf("\npeak memory above the start of a decode: first decode (new image buffer) baseline %.1f MB, "
           "progressive %.1f MB;\nsecond decode (buffer memory back from the pool) baseline %.2f MB, progressive "
           "%.1f MB\n(picture %.1f MB; the image buffer's tiles %.1f MB; one MCU row of pixels %.2f MB)\n",
           peaks[0].firstMB, peaks[1].firstMB, peaks[0].secondMB, peaks[1].secondMB,
           static_cast<double>(picture) / (1 << 20), tilesMB, mcuRowMB);
    return 0;
}
