// Stand-in Simple MAPI send entry that records its calls (see README.md).
#include <windows.h>

#include <mapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
namespace test_mapi32 {

// Sends no mail: each MAPISendMail call appends its details to the file named by one environment
// variable and answers the next code from a list in another. This counter ties the two together,
// as it numbers the log record and picks the code.
int g_calls = 0;

std::string Env(const char* name)
{
    char buffer[4096];
    DWORD n = GetEnvironmentVariableA(name, buffer, sizeof(buffer));
    // For a value that does not fit, n is the size needed, so it reads as empty, just like an
    // unset variable.
    return n > 0 && n < sizeof(buffer) ? std::string(buffer, n) : std::string();
}

ULONG CodeForCall(int call)
{
    std::string codes = Env("CORVANE_MAPI_CODES");
    ULONG code = 0;
    size_t at = 0;
    // The last code repeats once the list runs out: with "0,2", call 0 answers 0 and every later
    // call 2. An unset list answers 0.
    for (int i = 0; i <= call && at <= codes.size(); ++i) {
        size_t comma = codes.find(',', at);
        code = std::strtoul(codes.substr(at, comma == std::string::npos ? std::string::npos : comma - at).c_str(),
                            nullptr, 10);
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    return code;
}

}  // namespace test_mapi32
}  // namespace

extern "C" __declspec(dllexport) ULONG WINAPI
    MAPISendMail(LHANDLE, ULONG_PTR uiParam, lpMapiMessage message, FLAGS flags, ULONG)
{
    using namespace test_mapi32;
    std::string log = Env("CORVANE_MAPI_LOG");
    if (FILE* f = log.empty() ? nullptr : std::fopen(log.c_str(), "ab")) {
        std::fprintf(f, "call %d flags %lu owner-enabled %d files %lu\n", g_calls, static_cast<unsigned long>(flags),
                     IsWindowEnabled(reinterpret_cast<HWND>(uiParam)) ? 1 : 0,
                     static_cast<unsigned long>(message != nullptr ? message->nFileCount : 0));
        for (ULONG i = 0; message != nullptr && i < message->nFileCount; ++i) {
            const MapiFileDesc& d = message->lpFiles[i];
            std::fprintf(f, "%lu|%s|%s\n", static_cast<unsigned long>(d.nPosition),
                         d.lpszFileName ? d.lpszFileName : "", d.lpszPathName ? d.lpszPathName : "");
        }
        std::fclose(f);
    }
    // Counted even when nothing is logged, and only after the record above has used the number.
    return CodeForCall(g_calls++);
}
