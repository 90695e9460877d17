// The host program: loads Corvane.dll beside it and hands over to the
// application object once the library provides one.
#include <windows.h>
#include <stdio.h>

int main()
{
    HMODULE library = LoadLibraryA("Corvane.dll");
    if (!library) {
        fprintf(stderr, "TalvornHost: Corvane.dll could not be loaded (error %lu)\n", GetLastError());
        return 1;
    }
    char path[MAX_PATH] = {};
    GetModuleFileNameA(library, path, sizeof path);
    printf("TalvornHost: loaded %s\n", path);
    printf("TalvornHost: the application object is not part of the library yet; "
           "the imaging foundation is built and tested.\n");
    FreeLibrary(library);
    return 0;
}
