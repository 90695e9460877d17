#ifndef CORVANE_PRINTDIALOGTESTSUPPORT_H
#define CORVANE_PRINTDIALOGTESTSUPPORT_H
// Helpers of the print dialog's tests: a printer that answers as the test
// says (installed for the life of the object), picture files written as
// BMPs, and an answerer of message boxes and common dialogs that leaves the
// print dialog itself alone.
#include "CBCT_PrinterAccess.h"
#include "OvkEImageServer.h"
#include "OvkEStartup.h"
#include "OvkXTccbHost.h"

#include <windows.h>

#include <string>
#include <vector>

namespace print_test {

class FakePrinter : public CBCT_PrinterAccess {
public:
    FakePrinter();
    ~FakePrinter() override;
    FakePrinter(const FakePrinter&) = delete;
    FakePrinter& operator=(const FakePrinter&) = delete;

    BOOL GetDefaults(CString* device, CString* port, DEVMODEA** mode) override;
    int QueryCopyLimit(const CString& device, const CString& port) override;
    BOOL CreatePrinterDC(CDC* dc, int orientation) override;
    CBCT_PrintMetrics Metrics(CDC* dc) override;

    bool present = true;
    int copyLimit = 0;
    int dpi = 600;
    int lastOrientation = -1;
    DEVMODEA mode{};

private:
    CBCT_PrinterAccess* m_previous = nullptr;
};

// The image engine for a test that reads pictures, started when nothing
// else started it and ended with the object.
class EngineScope {
public:
    EngineScope()
    {
        if (!OvkXTccbHost::IsStarted())
            m_started = OvkETalvorn_Startup(1, nullptr, nullptr, nullptr, nullptr) == kOvkOk;
    }
    ~EngineScope()
    {
        if (m_started)
            (void)OvkETalvorn_Shutdown();
    }
    EngineScope(const EngineScope&) = delete;
    EngineScope& operator=(const EngineScope&) = delete;

private:
    bool m_started = false;
};

// A 24-bit BMP of w x h in one colour (0xRRGGBB); false when not written.
bool WriteBmp(const std::string& path, int w, int h, unsigned colour);

// While it lives, every "#32770" window activated on this thread except
// the ones given is answered once with the command; captions and static
// texts are recorded.
class BoxAnswerer {
public:
    BoxAnswerer(int answer, std::vector<HWND> spare);
    ~BoxAnswerer();
    BoxAnswerer(const BoxAnswerer&) = delete;
    BoxAnswerer& operator=(const BoxAnswerer&) = delete;
    const std::vector<std::string>& Texts() const { return m_texts; }
    int Count() const { return static_cast<int>(m_texts.size()); }

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam);
    HHOOK m_hook = nullptr;
    int m_answer;
    std::vector<HWND> m_spare;
    std::vector<HWND> m_seen;
    std::vector<std::string> m_texts;
};

}  // namespace print_test

#endif
