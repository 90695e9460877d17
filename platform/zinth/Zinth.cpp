// The camera-communication library: nothing is called in it; it only has to
// load and unload.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}
