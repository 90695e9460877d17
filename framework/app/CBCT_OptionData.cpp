/*
 * Fills the program's options with defaults and answers questions that depend on them. SetDefault
 * sets the plain values, builds the colour and bitmap lists of each class and calls
 * DetectPhotoshop, which reads the registry and the version resources of the programs named there
 * to build the editor list. The getters then turn a stored selection into a path or colour and
 * check each index first, so a selection outside its list gives an empty result.
 */
#include "CBCT_OptionData.h"

#include "CBCT_ApplicationApp.h"

#include <shlwapi.h>
#include <string.h>

#include <vector>

namespace {
namespace cbct_option_data {

const COLORREF kDefaultColors[CBCT_OptionData::kDefaultColorCount] = {255,   65535,    16711680, 16711935,
                                                                      65280, 16776960, 0};
const char* const kDefaultBitmaps[CBCT_OptionData::kDefaultBitmapCount] = {
    "A01.bmp", "A02.bmp", "A03.bmp", "B01.bmp", "B02.bmp", "B03.bmp", "B04.bmp", "C01.bmp", "C02.bmp", "C03.bmp",
    "D01.bmp", "D02.bmp", "D03.bmp", "E01.bmp", "E02.bmp", "E03.bmp", "F01.bmp", "F02.bmp", "F03.bmp"};

const WORD kCodePages[] = {0, 932, 949, 950, 1200, 1250, 1251, 1252, 1253, 1254, 1255, 1256};

// The default value of a key under HKEY_CLASSES_ROOT (at most 255 bytes).
bool ReadClassesValue(const char* subkey, CString& text)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, subkey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    char value[256] = "";
    // One byte is held back for the terminator, as registry strings need not have one. A longer
    // value makes the query fail and counts as not found.
    DWORD size = sizeof(value) - 1, type = 0;
    LONG r = RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    // Expandable strings are accepted too, but their variables are left as they stand.
    if (r != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    value[size < sizeof(value) ? size : sizeof(value) - 1] = 0;
    text = value;
    return true;
}

bool QueryString(CString& text, const BYTE* block, WORD language, WORD codePage, const char* name)
{
    char path[128];
    // Language 1033 and code page 1252 with the name ProductVersion give
    // "\StringFileInfo\040904e4\ProductVersion".
    snprintf(path, sizeof(path), "\\StringFileInfo\\%04x%04x\\%s", language, codePage, name);
    char* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block, path, reinterpret_cast<void**>(&value), &length) || value == nullptr)
        return false;
    // The value points into the version block; the copy lets the caller delete the block. Texts
    // are cut at 255 characters.
    char copy[256];
    lstrcpynA(copy, value, sizeof(copy));
    text = copy;
    return true;
}

}  // namespace cbct_option_data
}  // namespace

CBCT_OptionData::~CBCT_OptionData()
{
    RemoveAllEditors();
}

void CBCT_OptionData::SetDefault()
{
    using namespace cbct_option_data;
    m_nSelectDir = 0;
    m_strStartupDir = "c:\\";
    m_nDisplayFileType = 1023;
    m_nExifRotate = 0;
    m_nRotateDirection = 1;
    m_nExtApp = 0;
    m_strOtherApp.Empty();
    // Rebuilds the editor list that m_nPsVersion indexes, so 0 below means the first editor found.
    DetectPhotoshop();
    m_nPsVersion = 0;
    m_nMarginColor = 0;
    m_nDispMargin = 0;
    m_nAutoRotate = 0;
    m_nAutoDirection = 0;
    m_nPlayInterval = 5;
    m_nLoop = 1;
    m_nSelectMonitor = 0;
    m_nMonitorNumber = 2;
    m_nClassType = 0;
    CString program;
    CBCT_ApplicationApp* app = CBCT_ApplicationApp::GetApp();
    // Without the folder the bitmap paths simply begin with "\bmp\".
    if (app == nullptr || !app->GetCommonFolderPath(5, program))
        program.Empty();
    for (int c = 0; c < kClassCount; ++c) {
        // Emptied first, so that calling SetDefault again does not double the lists.
        m_ClassColors[c].RemoveAll();
        for (COLORREF colour : kDefaultColors)
            m_ClassColors[c].Add(colour);
        // The class names have consecutive string numbers: class 0 takes 10263, class 2 takes
        // 10265.
        m_strClassText[c] = CBCT_ApplicationApp::LoadStringData(10263 + c);
        m_ClassBitmaps[c].RemoveAll();
        for (const char* name : kDefaultBitmaps) {
            CString path;
            path.Format("%s\\bmp\\%s", static_cast<const char*>(program), name);
            m_ClassBitmaps[c].Add(path);
        }
        // Class c starts with entry c, so the classes differ from one another in colour and
        // bitmap.
        m_nColorSelected[c] = c;
        m_nBmpSelected[c] = c;
    }
    LOGFONTA font = {};
    if (GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof(font), &font))
        m_strFontName = font.lfFaceName;
    else
        m_strFontName.Empty();
    m_nSelectDay = 0;
    m_strSpare.Empty();
    m_nSelectColorSpace = 0;
    m_nUseColorSpace = 1;
    m_nMonitorProfile = 1;
    m_nPrinterProfile = 1;
}

// The array holds plain pointers that it owns; emptying it without the deletes would leak the
// entries.
void CBCT_OptionData::RemoveAllEditors()
{
    for (INT_PTR i = 0; i < m_Editors.GetSize(); ++i)
        delete m_Editors[i];
    m_Editors.RemoveAll();
}

// Works in two passes: the first makes an entry for each registered version whose program file has
// version data, the second fills in the paths. An entry without a matching server keeps an empty
// path.
void CBCT_OptionData::DetectPhotoshop()
{
    using namespace cbct_option_data;
    RemoveAllEditors();
    // The class number each entry came from: its server path is looked up
    // under that same number.
    std::vector<int> numbers;
    // Counts down, so the highest registered number becomes entry 0, the default choice.
    for (int n = 10; n >= 1; --n) {
        CString subkey, icon;
        subkey.Format("Photoshop.Image.%d\\DefaultIcon", n);
        if (!ReadClassesValue(subkey, icon))
            continue;
        // The icon value has the form "program,index"; the part before the comma is the program
        // file. Without a comma the version is skipped.
        int comma = icon.Find(',');
        if (comma < 0)
            continue;
        CString program = icon.Left(comma);
        DWORD translation = 0;
        BYTE* block = GetVersionBlock(program, &translation);
        if (block == nullptr)
            continue;
        CString version;
        // When no version text is found the string is empty and the entry is named just "Photoshop
        // ".
        GetVersionString(version, block, translation, "ProductVersion");
        delete[] block;
        CBCT_EditorEntry* entry = new CBCT_EditorEntry;
        entry->m_strName.Format("Photoshop %s", static_cast<const char*>(version));
        m_Editors.Add(entry);
        // Added together with the entry, so numbers[i] belongs to m_Editors[i]. Skipped versions
        // leave no gap in either.
        numbers.push_back(n);
    }
    for (size_t i = 0; i < numbers.size(); ++i) {
        CString subkey, clsid, server;
        subkey.Format("Photoshop.Image.%d\\Clsid", numbers[i]);
        if (!ReadClassesValue(subkey, clsid))
            continue;
        // The class id read above leads to the program registered as its local server.
        subkey.Format("CLSID\\%s\\LocalServer32", static_cast<const char*>(clsid));
        if (!ReadClassesValue(subkey, server))
            continue;
        const char* name = PathFindFileNameA(server);
        // Only these two file names count, in upper or lower case; any other server leaves the
        // path empty.
        if (_stricmp(name, "Photoshop.exe") == 0 || _stricmp(name, "Photoshp.exe") == 0)
            m_Editors[static_cast<INT_PTR>(i)]->m_strPath = server;
    }
}

CString CBCT_OptionData::GetApplicationPath() const
{
    // The user's other program goes before the detected ones, even when its path is empty.
    if (m_nExtApp)
        return m_strOtherApp;
    if (m_nPsVersion >= 0 && m_nPsVersion < m_Editors.GetSize())
        return m_Editors[m_nPsVersion]->m_strPath;
    return CString();
}

CString CBCT_OptionData::GetClassIconFile(int classNumber) const
{
    if (classNumber < 0 || classNumber >= kClassCount)
        return CString();
    // The stored selection is checked against the list, as the two can change separately.
    int index = m_nBmpSelected[classNumber];
    if (index < 0 || index >= m_ClassBitmaps[classNumber].GetSize())
        return CString();
    return m_ClassBitmaps[classNumber][index];
}

BOOL CBCT_OptionData::GetClassColor(int classNumber, COLORREF* colour) const
{
    if (classNumber < 0 || classNumber >= kClassCount)
        return FALSE;
    int index = m_nColorSelected[classNumber];
    if (index < 0 || index >= m_ClassColors[classNumber].GetSize())
        return FALSE;
    *colour = m_ClassColors[classNumber][index];
    // On FALSE the caller's colour is left untouched.
    return TRUE;
}

// Returns the version resource of a file and its first language and code page pair, or null when
// either is absent. The caller frees the block with delete[].
BYTE* CBCT_OptionData::GetVersionBlock(const char* path, DWORD* translation)
{
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(path, &handle);
    if (size == 0)
        return nullptr;
    BYTE* block = new BYTE[size];
    DWORD* pair = nullptr;
    UINT length = 0;
    // The pair points into the block, so it is copied out before the return. At least four bytes
    // are needed for one pair; further pairs are ignored.
    if (!GetFileVersionInfoA(path, 0, size, block) ||
        !VerQueryValueA(block, "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&pair), &length) ||
        pair == nullptr || length < sizeof(DWORD)) {
        delete[] block;
        return nullptr;
    }
    *translation = *pair;
    return block;
}

// Asks first for the pair the file itself declares, then tries known pairs until one has the
// string. Returns 1 with the text, or 0 with an empty text.
int CBCT_OptionData::GetVersionString(CString& text, const BYTE* block, DWORD translation, const char* name)
{
    using namespace cbct_option_data;
    text.Empty();
    if (block == nullptr || name == nullptr)
        return 0;
    // The low word is the language and the high word the code page: 0x04e40409 stands for 1033 and
    // 1252.
    if (QueryString(text, block, LOWORD(translation), HIWORD(translation), name))
        return 1;
    std::vector<WORD> languages;
    // These 33 languages and the 12 below, tried with 12 code pages, make at most 540 lookups.
    for (WORD l = 1025; l <= 1057; ++l)
        languages.push_back(l);
    for (WORD l : {2052, 2055, 2057, 2058, 2060, 2064, 2067, 2068, 2070, 2074, 3084, 4108})
        languages.push_back(l);
    // The code page is the outer loop, so all languages are tried with one code page before the
    // next; the first match wins.
    for (WORD codePage : kCodePages) {
        for (WORD language : languages) {
            if (QueryString(text, block, language, codePage, name))
                return 1;
        }
    }
    text.Empty();
    return 0;
}
