// Stand-in for the text library: answers the user-interface text of a
// number. The texts whose wording the program relies on (captions, copy-name
// prefixes that match the shell's, message texts, formats) are listed; any
// other number from 1 to 99999 answers "Text <number>", so a caller's choice
// of number can be seen; 0 and larger numbers are unknown and leave the
// buffer as it was.
//
// Entries: ordinal 1 starts the library with a language text, ordinal 2
// shuts it down, TalGetString (number, buffer, size) fills the buffer with a
// zero-terminated text of at most size - 1 bytes and answers its length, or
// -1 for an unknown number or an unusable buffer.
#include <windows.h>

#include <stdio.h>
#include <string.h>

namespace {

struct Text {
    unsigned number;
    const char* text;
};

const Text kTexts[] = {
    {10380, "Copy of "},
    {10381, "Copy (%d) of "},
    {11000, "TALVORN Studio"},
    {11001, "TALVORN Viewer"},
    {16000, "YYYYMMDD"},
    {16001, "MMDDYYYY"},
    {16002, "DDMMYYYY"},
    {16005, "YYMMDD"},
    {16006, "MMDDYY"},
    {16007, "DDMMYY"},
    {16008, "Date and time"},
    {16009, "Date only"},
    {16010, "Time only"},
    {16011, "Date_time"},
    {16012, "Date/time"},
    {16013, "Time (hhmmss)"},
    {35000, "%s:"},
    {40011, "The disk cannot be read."},
    {40033, "There is not enough free space on the disk."},
    {50009, "Version %s"},
};

char g_language[32] = "";

}  // namespace

extern "C" __declspec(dllexport) BOOL WINAPI TalGlossStart(const char* language)
{
    lstrcpynA(g_language, language ? language : "", sizeof(g_language));
    return TRUE;
}

extern "C" __declspec(dllexport) void WINAPI TalGlossEnd()
{
    g_language[0] = 0;
}

extern "C" __declspec(dllexport) int WINAPI TalGetString(unsigned number, char* buffer, int size)
{
    if (buffer == nullptr || size <= 0 || number == 0 || number > 99999)
        return -1;
    char made[32];
    const char* text = nullptr;
    for (const Text& t : kTexts) {
        if (t.number == number)
            text = t.text;
    }
    if (text == nullptr) {
        snprintf(made, sizeof(made), "Text %u", number);
        text = made;
    }
    lstrcpynA(buffer, text, size);
    return (int)strlen(buffer);
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}
