/*
 * Holds the clock, the failure exit, the command runners, the statistics and the printing that
 * benchmarks build on. Times are in seconds and a negative one means a failed run; the alternating
 * loops gather them into Spreads, and Report prints the medians and their ratio. RunCommand and
 * TimeCommand first look for a current PeerHelper and do the work from this process when there is
 * none.
 */
#include "BenchSupport.h"

#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>

#include "BenchPeer.h"
#include "TestSupport.h"

namespace bench {

double Now()
{
    // The frequency is fixed while the system runs, so it is asked for once.
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

void Fail(const char* what)
{
    fprintf(stderr, "FAILED: %s\n", what);
    // exit does not destroy local objects: a PeerHelper on the stack sends no quit request, and
    // its child ends by noticing that this process has gone.
    exit(1);
}

const char* Verdict(bool met)
{
    return met ? "met" : "NOT MET";
}

std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (!corvane_test::ReadWholeFile(path, &bytes))
        Fail(("cannot read " + path).c_str());
    return bytes;
}

void CheckSameFile(const std::string& path, const std::vector<uint8_t>& checked)
{
    if (FileBytes(path) != checked)
        Fail((path + " differs from the file checked before timing").c_str());
}

int RunCommand(const std::string& command, std::string* output, unsigned timeoutMs)
{
    if (PeerHelper* helper = PeerHelper::Current())
        return helper->Run(command, output, timeoutMs);
    return corvane_test::RunHostCommand(command, output, timeoutMs);
}

bool ToolAvailable(const std::string& program)
{
    return RunCommand("command -v " + program) == 0;
}

double TimeCommand(const std::string& command, int runs)
{
    if (PeerHelper* helper = PeerHelper::Current())
        return helper->Best(command, runs);
    // The shell takes nanoseconds before and after each run and keeps the least difference in
    // microseconds; best at 0 means no time yet. A failing run leaves with status 3, which becomes
    // -1.0 below.
    const std::string script = "best=0; for i in $(seq " + std::to_string(runs < 1 ? 1 : runs) +
                               "); do s=$(date +%s%N); " + command +
                               " >/dev/null 2>&1 || exit 3; e=$(date +%s%N); t=$(( (e - s) / 1000 )); "
                               "if [ $best -eq 0 ] || [ $t -lt $best ]; then best=$t; fi; done; echo $best";
    std::string output;
    // Five runs of a reference tool over a large folder can take far longer
    // than a test's host command is allowed on a busy machine: an hour.
    if (RunCommand(script, &output, 3600u * 1000u) != 0)
        return -1.0;
    // The script prints microseconds: 2500000 gives 2.5.
    return atof(output.c_str()) / 1.0e6;
}

// With tag "gz", the lines "gz 1500000000" and "gz 1200000000" give 1.2. The tag is found anywhere
// in the text, so it must not also end another word that a space follows. Without a match the
// answer stays 1e30.
double BestTime(const std::string& output, const std::string& tag)
{
    double best = 1e30;
    size_t at = 0;
    while ((at = output.find(tag + " ", at)) != std::string::npos) {
        const double ns = atof(output.c_str() + at + tag.size() + 1);
        best = ns / 1e9 < best ? ns / 1e9 : best;
        at += tag.size();
    }
    return best;
}

// Takes a copy, so sorting leaves the caller's runs in the order run. 3, 1, 2 give 2; 4, 1, 3, 2
// give the mean of the middle two, 2.5.
double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 != 0 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Spread::Median() const
{
    return bench::Median(runs);
}

double Spread::Low() const
{
    return runs.empty() ? 0 : *std::min_element(runs.begin(), runs.end());
}

double Spread::High() const
{
    return runs.empty() ? 0 : *std::max_element(runs.begin(), runs.end());
}

double Comparison::Ratio() const
{
    const double peerTime = peer.Median();
    // A peer without runs has a median of 0; the ratio is then 0 instead of a division by zero.
    return peerTime > 0 ? ours.Median() / peerTime : 0;
}

Comparison Alternate(const std::function<double()>& ours, const std::function<double()>& peer, int pairs)
{
    return AlternateWithPeers(ours, {peer}, pairs)[0];
}

std::vector<Comparison> AlternateWithPeers(const std::function<double()>& ours,
                                           const std::vector<std::function<double()>>& peers, int rounds)
{
    std::vector<Comparison> c(peers.size());
    for (int i = 0; i < std::max(rounds, kPairs); ++i) {
        // Run once a round and stored in every peer's comparison, so all ratios rest on the same
        // times of ours.
        const double a = ours();
        if (a < 0)
            Fail("a run of ours");
        for (size_t k = 0; k < peers.size(); ++k) {
            c[k].ours.runs.push_back(a);
            const double b = peers[k]();
            if (b < 0)
                Fail("a run of a peer");
            c[k].peer.runs.push_back(b);
        }
    }
    return c;
}

void Report(const std::string& title, const std::string& oursName, const std::string& peerName, const Comparison& c,
            double goal)
{
    const size_t width = std::max(oursName.size(), peerName.size());
    printf("%s\n", title.c_str());
    // Pads both names to the longer one so that the figures line up; the width that * takes must
    // be an int.
    const auto line = [width](const std::string& name, const Spread& s) {
        printf("  %-*s median %9.4f s  range %.4f-%.4f s  (%zu runs)\n", static_cast<int>(width), name.c_str(),
               s.Median(), s.Low(), s.High(), s.runs.size());
    };
    line(oursName, c.ours);
    line(peerName, c.peer);
    if (!c.conditions.empty())
        printf("  %s\n", c.conditions.c_str());
    const double ratio = c.Ratio();
    if (goal > 0)
        printf("  ratio ours / %s %.2f, goal at most %.2f: %s  (load %s)\n", peerName.c_str(), ratio, goal,
               ratio <= goal ? "met" : "NOT MET", Load().c_str());
    else
        printf("  ratio ours / %s %.2f  (load %s)\n", peerName.c_str(), ratio, Load().c_str());
    fflush(stdout);
}

std::string Load()
{
    // Wine shows the Linux root as drive Z:; /proc reports no file size, so
    // the line is read, not the file by its length.
    std::string text;
    char line[256] = "";
    if (FILE* f = fopen("Z:\\proc\\loadavg", "r")) {
        if (fgets(line, sizeof line, f) != nullptr)
            text = line;
        fclose(f);
    }
    if (text.empty() && RunCommand("cat /proc/loadavg", &text, 10000) != 0)
        return "?";
    // The first three fields: the averages over 1, 5 and 15 minutes.
    size_t end = 0;
    // Each step finds the space after one more field. In "0.52 0.58 0.59 1/467 99" the spaces
    // found are at 4, 9 and 14, and the first 14 characters remain. With fewer spaces the text is
    // cut at its line end instead.
    for (int field = 0; field < 3 && end != std::string::npos; ++field)
        end = text.find(' ', end + (field > 0 ? 1 : 0));
    return text.substr(0, end == std::string::npos ? text.find('\n') : end);
}

void FillTopDownHeader(BITMAPINFOHEADER* header, int32_t width, int32_t height, int bitCount)
{
    *header = BITMAPINFOHEADER();
    header->biSize = sizeof(*header);
    header->biWidth = width;
    // A negative height marks a DIB whose first row in memory is the top one; callers pass the
    // positive height.
    header->biHeight = -height;
    header->biPlanes = 1;
    header->biBitCount = static_cast<WORD>(bitCount);
    header->biCompression = BI_RGB;
    // Pixels per metre: 72 / 0.0254 is 2834.6, rounded up.
    header->biXPelsPerMeter = header->biYPelsPerMeter = 2835;
}

}  // namespace bench
