/*
 * Turns numeric result codes into short English text and passes failed assertions on. The text
 * lookup tests the wide code ranges first and sorts the remaining codes by hundreds. Assertions go
 * to a hook held in one process-wide atomic pointer; with no hook set, a message goes to the
 * debugger and to stderr, and either way control returns to the caller.
 */
#include "OvkZError.h"

#include <windows.h>
#include <stdio.h>

#include <atomic>

const char* OvkZResultText(int code)
{
    if (code == 0)
        return "success";
    if (code <= -26000 && code >= -26006)
        return "image host failure";
    if (code <= -25000 && code > -25100)
        return "layer display failure";
    if (code <= -21000 && code > -21100)
        return "working-set call failed or layer position out of range";
    if (code <= -15000 && code > -15100)
        return "typed attribute failure";
    // Integer division truncates toward zero, so a negative code lands in its own hundred: -10203
    // / 100 is -102.
    switch (code / 100) {
    case -100:
        switch (code) {
        case kOvkErrBadArgument:
            return "bad argument";
        case kOvkErrNoMemory:
            return "out of memory";
        case kOvkErrNoStream:
            return "missing stream or failed creation";
        case kOvkErrBadPixelSize:
            return "unsupported pixel size";
        case kOvkErrNotSupported:
            return "not supported";
        default:
            return "failure";
        }
    case -101:
        return "singular matrix";
    case -102:
        return "list failure";
    case -103:
        return "virtual memory failure";
    case -104:
        return "image buffer failure";
    case -105:
        return "file failure";
    case -106:
        return "byte stream failure";
    case -107:
        return "container file failure";
    case -108:
        return "colour reduction failure";
    default:
        return "unknown result";
    }
}

namespace {
namespace ovkz_error {

std::atomic<OvkZAssertHook> g_assertHook{nullptr};

}  // namespace ovkz_error
}  // namespace

OvkZAssertHook OvkZSetAssertHook(OvkZAssertHook hook)
{
    using namespace ovkz_error;
    return g_assertHook.exchange(hook);
}

void OvkZAssertFailed(const char* expression, const char* file, int line)
{
    using namespace ovkz_error;
    // Loaded once into a local, so a hook exchanged on another thread cannot become null between
    // the test and the call.
    if (OvkZAssertHook hook = g_assertHook.load()) {
        hook(expression, file, line);
        return;
    }
    char text[512];
    // snprintf cuts a long expression or path to fit and still terminates the text.
    snprintf(text, sizeof text, "Corvane assertion failed: %s (%s:%d)\n", expression, file, line);
    OutputDebugStringA(text);
    fputs(text, stderr);
}
