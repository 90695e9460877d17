#ifndef CORVANE_TESTSUPPORT_H
#define CORVANE_TESTSUPPORT_H
// Helpers shared by the test programs: temporary folders, whole-file I/O,
// the Linux tools that judge our output (ImageMagick, exiftool, libtiff's and
// libjpeg's tools), and mutation corpora for readers of outside files.
#include <stddef.h>
#include <stdint.h>
#include <functional>
#include <string>
#include <vector>

namespace corvane_test {

// Path of a file in the checkout's tests/data folder.
std::string DataPath(const std::string& name);

// The checkout's root (under Wine as Z:/..., with '/' between the names).
std::string SourceFolder();

// The build folder, where the test programs, Corvane.dll and the stand-in
// libraries lie (under Wine as Z:/..., with '/' between the configured
// folder's names). A function rather than a definition on every file's
// command line, so that the compiler cache serves another checkout's build.
std::string BuildFolder();

// A fresh folder under /tmp (seen by Wine as Z:\tmp), removed with its
// contents when the object goes.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    // Windows path of the folder or of a name inside it.
    const std::string& Path() const { return m_path; }
#ifdef _WIN32
    static constexpr const char* kSeparator = "\\";
#else
    static constexpr const char* kSeparator = "/";  // the native build's Linux paths
#endif
    std::string File(const std::string& name) const
    {
        return m_path + kSeparator + name;
    }

private:
    std::string m_path;
};

// Whether a file or folder of that name is there.
bool PathExists(const std::string& path);

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* out);
bool WriteWholeFile(const std::string& path, const void* data, size_t size);
inline bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& data)
{
    return WriteWholeFile(path, data.data(), data.size());
}

// The Unix path of a Windows path (through Wine's own mapping).
std::string UnixPath(const std::string& windowsPath);

// Runs a shell command line on the Linux side (Wine starts Unix programs but
// gives no exit code, so the command runs from a script that leaves its
// status in a file, which is polled). Answers the exit status, or -1 when the
// command could not be started or did not finish within the time limit.
// Standard output and error are collected into *output when given.
int RunHostCommand(const std::string& command, std::string* output = nullptr, unsigned timeoutMs = 300000);
// The milliseconds this program has waited in RunHostCommand so far, all
// threads together (the test reports give each test's share).
unsigned long long HostCommandMilliseconds();

// Whether a Linux program is on the PATH.
bool HostToolAvailable(const std::string& program);

// Reads the file's first bytes through the header parsers' file stream
// until a second stream answers from the head the process keeps of it (its
// times must have settled first); false when that has not come after ten
// seconds. Tests of readers that follow one another over a picture start
// from there.
bool WaitUntilHeadKept(const std::string& path);

// Whether an X server answers at the DISPLAY this program was started with
// (asked through xdpyinfo when it is installed; without it a set DISPLAY
// counts as reachable). *why says what is missing when it does not.
bool XDisplayReachable(std::string* why = nullptr);

// The process's private committed memory now, in bytes (its address space
// walked with VirtualQuery).
size_t CommittedMemory();

// The peak of that memory over a stretch of a test, sampled every
// millisecond or so by a thread of the watch's own from its making on: an
// allocation that lives for a few milliseconds is seen. (Wine's process
// memory counters give no peak: PeakPagefileUsage is the current use.)
class MemoryPeakWatch {
public:
    MemoryPeakWatch();
    ~MemoryPeakWatch();
    MemoryPeakWatch(const MemoryPeakWatch&) = delete;
    MemoryPeakWatch& operator=(const MemoryPeakWatch&) = delete;
    // How far the peak so far rose above the memory committed at the start.
    size_t Growth() const;

private:
    struct Sampler;
    Sampler* m_sampler;  // owned
};

// The processor time the calling thread spent since the watch was made, in
// seconds (user and kernel time: unlike the clock, not stretched by other
// programs on a busy machine).
class ThreadTimeWatch {
public:
    ThreadTimeWatch();
    double Seconds() const;

private:
    uint64_t m_start = 0;
};

// A mutation corpus of a good file: copies truncated at many lengths, copies
// with bytes changed at pseudo-random offsets (fixed seed), and the copies of
// MakeHostileHeaderCorpus over the first kHostileHeaderBytes bytes.
std::vector<std::vector<uint8_t>> MakeMutationCorpus(const std::vector<uint8_t>& good, size_t truncations, size_t flips,
                                                     uint32_t seed = 20261212u);
// The same copies in the same order, made one at a time in one working buffer
// (for large files, where the whole corpus would not fit in memory at once).
void ForEachMutation(const std::vector<uint8_t>& good, size_t truncations, size_t flips,
                     const std::function<void(const std::vector<uint8_t>&)>& visit, uint32_t seed = 20261212u);

// The values that break header arithmetic: 0, 1, -1, 0x7FFFFFFF,
// 0x80000000, a length near 2^31 (0x7FFFFFF0), a 16-bit field at its
// largest (0xFFFF) and two 16-bit sizes of 16,384 (0x40004000).
const size_t kHostileValueCount = 8;
extern const uint32_t kHostileValues[kHostileValueCount];
const size_t kHostileHeaderBytes = 64;

// Copies of a good file with a header field set to each hostile value: a
// 32-bit field at every second byte of [begin, end), little- and big-endian
// (so 16-bit fields meet 0, 1, 0x7FFF, 0x8000, 0xFFFF and 0x4000 too), and
// two 32-bit sizes of 16,384 there in each byte order. Copies equal to the
// good file or to an earlier copy of the same value are left out.
std::vector<std::vector<uint8_t>> MakeHostileHeaderCorpus(const std::vector<uint8_t>& good, size_t begin, size_t end);
// The same copies, one at a time in one working buffer.
void ForEachHostileHeader(const std::vector<uint8_t>& good, size_t begin, size_t end,
                          const std::function<void(const std::vector<uint8_t>&)>& visit);

}  // namespace corvane_test

#endif
