// The firmware-update module: records what it was called with (the owner
// window, the registry sub-key, whether Zinth.dll was loaded and the
// "OptionMode" value meanwhile) in "FirmUpDunt.txt" beside itself, and
// answers 7.
#include <windows.h>
#include <stdio.h>
#include <string.h>

namespace {
namespace firm_up_dunt {

HINSTANCE g_module = nullptr;

}  // namespace firm_up_dunt
}  // namespace

extern "C" __declspec(dllexport) int FirmUpExe(HWND owner, const char* subkey)
{
    using namespace firm_up_dunt;
    char path[MAX_PATH] = "";
    GetModuleFileNameA(g_module, path, sizeof(path));
    char* slash = strrchr(path, '\\');
    if (slash == nullptr)
        return 0;
    strcpy(slash + 1, "FirmUpDunt.txt");
    DWORD optionMode = 0xFFFFFFFF, size = sizeof(optionMode);
    char resident[512];
    snprintf(resident, sizeof(resident), "%s\\Resident", subkey ? subkey : "");
    RegGetValueA(HKEY_CURRENT_USER, resident, "OptionMode", RRF_RT_REG_DWORD, nullptr, &optionMode, &size);
    FILE* file = fopen(path, "w");
    if (file == nullptr)
        return 0;
    fprintf(file, "owner=%llu\nsubkey=%s\nzinth=%d\noptionmode=%lu\n",
            static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(owner)), subkey ? subkey : "(null)",
            GetModuleHandleA("Zinth.dll") != nullptr ? 1 : 0, static_cast<unsigned long>(optionMode));
    fclose(file);
    return 7;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    using namespace firm_up_dunt;
    if (reason == DLL_PROCESS_ATTACH)
        g_module = instance;
    return TRUE;
}
