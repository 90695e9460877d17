// Entry point of Corvane.dll. The library's static initialisers have run by
// the time the loader calls it; nothing here may load other modules.
#include <windows.h>

#include "OvkFEffectParamClass.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(instance);
        // Stored operation packages name their filters by id.
        OvkFRegisterEffectParamClasses();
    }
    return TRUE;
}
