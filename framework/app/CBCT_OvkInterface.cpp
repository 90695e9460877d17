#include "CBCT_OvkInterface.h"

#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"
#include "OvkBDLLAccess.h"
#include "OvkBGIOAccessAll.h"
#include "OvkBGIORDerive.h"
#include "OvkEStartup.h"
#include "OvkNGroupFile.h"
#include "OvkNImageFileIO.h"
#include "OvkNThumbnailCache.h"
#include "OvkNWholeImage.h"
#include "OvkXTccbDisp.h"
#include "OvkXTccbHost.h"

#include <atomic>

namespace {
namespace cbct_ovki_nterface {

std::atomic<CBCT_OvkInterface::FreeSpaceProbe> g_freeSpaceProbe{nullptr};

const int32_t kBufferBudget = 0xA00000;
const uint32_t kSwapSize = 0xA00000;
const uint32_t kAddressLimit = 0x20000000;
const int32_t kThumbnailEntries = 2000;
const int32_t kThumbnailQuality = 80;
// The buffer host's display: background mode 1 in dark grey.
const int kDisplayMode = 1;
const COLORREF kDisplayColour = 0x696969;
// The blocks made ready in the background after the start: those of one
// 24-megapixel picture and its edges (the pool keeps at most this much).
const int64_t kPreparedBytes = int64_t(128) << 20;
// The start's word when the swap file cannot be made in the temporary
// folder (a folder that takes no files).
const UINT kSwapRefusedText = 40039;
// The engine's three files beside the program, by their text numbers.
const UINT kEngineFileTexts[3] = {38009, 38010, 38011};

}  // namespace cbct_ovki_nterface
}  // namespace

CBCT_OvkInterface::~CBCT_OvkInterface()
{
    // The adapters go before the accesses they point at.
    delete m_pReadIO;
    m_pReadIO = nullptr;
    delete m_pWriteIO;
    m_pWriteIO = nullptr;
    delete m_pDeviceAccess;
    m_pDeviceAccess = nullptr;
    delete m_pReaderAccess;
    m_pReaderAccess = nullptr;
    delete m_pWriterAccess;
    m_pWriterAccess = nullptr;
}

void CBCT_OvkInterface::SetFreeSpaceProbeForTest(FreeSpaceProbe probe)
{
    using namespace cbct_ovki_nterface;
    g_freeSpaceProbe = probe;
}

int CBCT_OvkInterface::CheckFreeSpace()
{
    using namespace cbct_ovki_nterface;
    CBCT_ApplicationApp* app = CBCT_ApplicationApp::GetApp();
    CString program;
    if (app == nullptr || !app->GetCommonFolderPath(5, program))
        return -1;
    if (!CBCT_Calc::CheckBackSlash(program))
        program += "\\";
    ULARGE_INTEGER available = {};
    FreeSpaceProbe probe = g_freeSpaceProbe.load();
    BOOL asked = probe ? probe(program, &available) : GetDiskFreeSpaceExA(program, &available, nullptr, nullptr);
    if (!asked)
        return -1;
    if (available.QuadPart >= kRequiredFreeSpace)
        return 1;
    ShowStartFailure(40033);
    return 0;
}

void CBCT_OvkInterface::ShowStartFailure(UINT text)
{
    CBCT_ApplicationApp* app = CBCT_ApplicationApp::GetApp();
    if (app == nullptr)
        return;
    app->CloseSplash();
    CString title = CBCT_ApplicationApp::LoadStringData(app->GetEditionType() != 0 ? 11000 : 11001);
    MessageBoxA(nullptr, CBCT_ApplicationApp::LoadStringData(text), title, MB_OK | MB_ICONEXCLAMATION);
}

int CBCT_OvkInterface::Init()
{
    using namespace cbct_ovki_nterface;
    if (CheckFreeSpace() != 1)
        return 0;
    CBCT_ApplicationApp* app = CBCT_ApplicationApp::GetApp();
    CString temp;
    if (!app->GetCommonFolderPath(6, temp))
        return 0;
    if (!CBCT_Calc::CheckBackSlash(temp))
        temp += "\\";
    const OvkZResult started = OvkXTccbHost::Init(kBufferBudget, kSwapSize, 0, temp, 0, true, kAddressLimit);
    if (started != 0) {
        // A swap file that cannot be made ends the start with a word to the
        // user: the disk is full, or the temporary folder takes no files.
        if (started == kOvkErrHostDiskSpace)
            ShowStartFailure(40033);
        else if (started == kOvkErrHostNoSection || started == kOvkErrHostSwapDirectory)
            ShowStartFailure(kSwapRefusedText);
        return 0;
    }
    m_bBufferStarted = true;
    // The first picture the user opens finds its blocks in memory: the rest
    // of the start-up runs meanwhile.
    (void)OvkXTccbHost::PrepareBlocks(kPreparedBytes);
    (void)OvkXTccbHost::SetRealMemMode(0, 1, -1);
    OvkXTccbHost::GetDisplay().SetBackgroundMode(kDisplayMode);
    OvkXTccbHost::GetDisplay().SetBackgroundColor(kDisplayColour);

    m_pDeviceAccess = new OvkBMDeviceAccess;
    m_pReaderAccess = new OvkBGIORAccessAllNoExifDLL;
    m_pWriterAccess = new OvkBGIOWAccessAllNoExifDLL;
    m_pReadIO = new OvkNImageFileIORead(m_pDeviceAccess, m_pReaderAccess, true);
    m_pWriteIO = new OvkNImageFileIOWrite(m_pDeviceAccess, m_pWriterAccess, true);
    (void)OvkBGSetDefaultReaderAccess(m_pReaderAccess);
    (void)OvkBGSetDefaultWriterAccess(m_pWriterAccess);
    (void)OvkBGSetDefaultDeviceAccess(m_pDeviceAccess);
    // The browser's readers (thumbnail workers, picture sizes) use the same.
    OvkNSetDefaultAccesses(m_pReaderAccess, m_pWriterAccess, m_pDeviceAccess);
    OvkXTccbHost::SetImageFileIO(m_pReadIO, m_pWriteIO);

    CString local;
    if (app->GetCommonFolderPath(8, local)) {
        CString cache = local + "\\" + CBCT_ApplicationApp::LoadStringData(38008);
        OvkXThumbnailServer::Start(cache, kThumbnailEntries);
    }
    OvkXThumbnailServer::SetBaseQuality(kThumbnailQuality);
    OvkXThumbnailServer::SetAllDrives(true);
    OvkNGroupFileDisabled = 1;

    // The engine, over the buffer system and the accesses installed above.
    CString program;
    if (!app->GetCommonFolderPath(5, program))
        return 0;
    if (!CBCT_Calc::CheckBackSlash(program))
        program += "\\";
    CString files[3];
    for (int i = 0; i < 3; ++i)
        files[i] = program + CBCT_ApplicationApp::LoadStringData(kEngineFileTexts[i]);
    const CString title = CBCT_ApplicationApp::LoadStringData(app->GetEditionType() != 0 ? 11000 : 11001);
    m_bEngineStarted = true;
    return OvkETalvorn_Startup(0, title, files[0], files[1], files[2]) == 0 ? 1 : 0;
}

int CBCT_OvkInterface::Exit()
{
    if (m_bBufferStarted) {
        OvkXTccbHost::SetImageFileIO(nullptr, nullptr);
        (void)OvkBGSetDefaultReaderAccess(nullptr);
        (void)OvkBGSetDefaultWriterAccess(nullptr);
        (void)OvkBGSetDefaultDeviceAccess(nullptr);
        OvkNSetDefaultAccesses(nullptr, nullptr, nullptr);
        (void)OvkXTccbHost::Exit();
        m_bBufferStarted = false;
    }
    // The buffer system first, then the engine (whose shutdown finds it
    // stopped already).
    if (m_bEngineStarted) {
        (void)OvkETalvorn_Shutdown();
        m_bEngineStarted = false;
    }
    return 1;
}
