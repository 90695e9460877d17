// The maker's camera-detection library, as the program sees it: cameras that
// are mounted as drives. This stand-in has no camera bus to ask; its cameras
// come from the registry, value "CameraDrives" (a text of drive letters, one
// camera each) under HKEY_CURRENT_USER\Software\TALVORN\TalCamDetect. No
// value means no camera. A DWORD value "InitFails" set to 1 makes
// TalInitDetectLib fail, as when the camera driver is missing.
#include <windows.h>

#include <ctype.h>
#include <string.h>

namespace {
namespace tal_cam_detect {

const char kKey[] = "Software\\TALVORN\\TalCamDetect";

// Drive numbers (0 = A) of the configured cameras, read at initialisation.
WORD g_drives[26];
int g_count = 0;
bool g_ready = false;

void ReadCameras()
{
    g_count = 0;
    char text[64] = "";
    DWORD size = sizeof(text);
    if (RegGetValueA(HKEY_CURRENT_USER, kKey, "CameraDrives", RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS)
        return;
    for (const char* p = text; *p != '\0' && g_count < 26; ++p) {
        const int c = toupper(static_cast<unsigned char>(*p));
        if (c >= 'A' && c <= 'Z')
            g_drives[g_count++] = static_cast<WORD>(c - 'A');
    }
}

}  // namespace tal_cam_detect
}  // namespace

// Nonzero when the library is ready.
extern "C" __declspec(dllexport) int TalInitDetectLib()
{
    using namespace tal_cam_detect;
    DWORD fails = 0, size = sizeof(fails);
    if (RegGetValueA(HKEY_CURRENT_USER, kKey, "InitFails", RRF_RT_REG_DWORD, nullptr, &fails, &size) == ERROR_SUCCESS &&
        fails != 0)
        return 0;
    ReadCameras();
    g_ready = true;
    return 1;
}

// The number of cameras; the flag (1 the folder chooser, 0 the card import)
// does not change the answer here.
extern "C" __declspec(dllexport) int TalGetCameraCount(int flag)
{
    using namespace tal_cam_detect;
    (void)flag;
    return g_ready ? g_count : 0;
}

// Nonzero with the camera's drive number (0 = A) when the camera is mounted
// as a drive.
extern "C" __declspec(dllexport) int TalGetCamVolNum(int index, WORD* drive, int flag)
{
    using namespace tal_cam_detect;
    (void)flag;
    if (!g_ready || drive == nullptr || index < 0 || index >= g_count)
        return 0;
    *drive = g_drives[index];
    return 1;
}

extern "C" __declspec(dllexport) void TalCloseDetectLib()
{
    using namespace tal_cam_detect;
    g_ready = false;
    g_count = 0;
}
