// Stand-in for the text library: answers the user-interface text of a
// number. The texts whose wording the program relies on (captions, copy-name
// prefixes that match the shell's, message texts, formats, the texts of the
// batch, rename and file dialogs' controls) are listed; any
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
    // Buttons and captions shared by the dialogs.
    {10013, "OK"},
    {10014, "Cancel"},
    {10029, "Rename by Rule"},
    {10137, "Help"},
    {10138, "New names"},
    // Name item kinds, in kind order.
    {10140, "None"},
    {10141, "Original file name"},
    {10142, "Text"},
    {10143, "Date"},
    {10144, "Date and time"},
    {10145, "Sequential number"},
    // JPEG compression, best quality first.
    {10148, "Compression"},
    {10149, "Standard"},
    {10150, "High compression"},
    {10230, "Start"},
    {10231, "Digits"},
    {10232, "Current names"},
    {10233, "First item"},
    {10234, "Second item"},
    {10235, "Third item"},
    {10263, "Red"},
    {10264, "Yellow"},
    {10265, "Blue"},
    {10380, "Copy of "},
    {10381, "Copy (%d) of "},
    {11000, "TALVORN Studio"},
    {11001, "TALVORN Viewer"},
    // Save formats and file filters.
    {15000, "JPEG (Exif)"},
    {15001, "TIFF (Exif)"},
    {15004, "TIFF"},
    {15006, "BMP"},
    {15008, "PNG"},
    {15009, "PSD"},
    {15010, "JPEG"},
    {15018, "TIFF (8 bits per channel)"},
    {15019, "TIFF (16 bits per channel)"},
    {15020, "All files"},
    {15021, "Raw file (TRF)"},
    {15022, "Edit file (TEF)"},
    {15023, "Batch parameter files"},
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
    {16014, "Arial"},  // face name of the print fonts
    // The browse window's menu bar.
    {18000, "File"},
    {18010, "Edit"},
    {18023, "View"},
    {18068, "Tools"},
    {18077, "Help"},
    // The batch dialog.
    {20000, "Image processing"},
    {20046, "High quality"},
    {20116, "Comment"},
    {20117, "Browse..."},
    {20118, "Pictures to convert"},
    {20119, "All pictures in a folder"},
    {20120, "Pictures in the list"},
    {20121, "Pictures open in the editor"},
    {20122, "Save"},
    {20123, "Name by rule"},
    {20126, "Current settings of the editor"},
    {20127, "Keep the original name"},
    {20133, "Parameter file"},
    {20136, "Include subfolders"},
    {20153, "Batch Processing"},
    {20187, " step"},
    {20188, "Open in the editor"},
    {20189, "Insert <%s>"},
    {20190, "File name"},
    {20191, "Save folder"},
    {20192, "Save format"},
    {20213, "Add..."},
    {20214, "Remove"},
    {20232, "Name Rule..."},
    {20238, "Compression:"},
    {30166, "File Name Rule"},
    {30293, "TalvornViewer.chm"},
    // The application core: file and folder names.
    {38000, "Talvorn.ini"},
    {38003, "ClassFolders.txt"},
    {38004, "ClassData.txt"},
    {38008, "ThumbnailCache"},
    {38009, "TalvornEngine.dat"},
    {38010, "TalvornLens.dat"},
    {38011, "TalvornColor.dat"},
    {38012, "TalvornStudio.chm"},
    {38013, "TALVORN Pictures"},
    {35000, "%s:"},
    {35028, "(%s)"},
    {40011, "The disk cannot be read."},
    {40018, "The collections will be emptied. Close the window?"},
    {40022, "The file %s already exists. What should be done?"},
    {40033, "There is not enough free space on the disk."},
    {40037, "%s already exists. Please choose another name."},
    {40038, "The file is read-only and cannot be changed."},
    {40053, "This kind of file cannot be turned."},
    {40086, "The edit-parameter file cannot be made."},
    {40096, "The capture window will be closed for the firmware update. Go on?"},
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
