// The settings file: read once at start, written back in full at exit.
// The print sections belong to the print layout record, which reads and
// writes them itself; everything else is here.
#include "CBCT_ApplicationApp.h"

#include "CBCT_Calc.h"
#include "OvkEExport.h"
#include "OvkNFileReplace.h"

#include <limits.h>
#include <stdio.h>

namespace {
namespace cbct_app_settings {

// A stored text keeps at most 259 characters, because the terminating null takes the last place;
// longer values come back cut, not refused.
const int kTextSize = 260;
const char kBrowse[] = "BROWSE";
const char kOptionBrowse[] = "OPTION_BROWSE";
const char kOptionFullScreen[] = "OPTION_FULLSCREEN";
const char kOptionClass[] = "OPTION_CLASS";
const char kOptionColor[] = "OPTION_COLOR";
// The index is the class number used throughout the option data: 0 for R, 1 for Y, 2 for B. The
// loops run up to kClassCount, so that count must not exceed the three letters here.
const char kClassLetters[3] = {'R', 'Y', 'B'};

// The leading number of a text as the C library's atol reads it (blanks,
// an optional sign, digits), held within the 32-bit range rather than
// overflowing.
long ParseNumber(const char* text)
{
    // Text without a leading number, the empty text included, gives 0, and reading stops at the
    // first character that is not a digit: " -12ab" gives -12.
    while (*text == ' ' || *text == '\t')
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    long long value = 0;
    while (*text >= '0' && *text <= '9') {
        value = value * 10 + (*text++ - '0');
        // Holding the value at 2147483648 after each digit keeps the next multiplication by ten
        // far inside 64 bits, however long the digit run. The limit is one above INT_MAX so that
        // "-2147483648" still comes out exact after the sign is applied; the check after the
        // negation brings a positive value down to 2147483647.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        value = INT_MAX;
    return static_cast<long>(value);
}

// Typed reads from one profile file. The numeric methods all pass through Text and ParseNumber, so
// a malformed number becomes 0 or its leading digits and never an error.
class Reader {
public:
    explicit Reader(const CString& path) : m_path(path) { }
    CString Text(const char* section, const char* key, const char* fallback) const
    {
        char text[kTextSize] = "";
        // The fallback is used only when the key is absent. A key that is present with nothing
        // after the equals sign gives an empty text, which the numeric methods turn into 0.
        GetPrivateProfileStringA(section, key, fallback, text, sizeof(text), m_path);
        return CString(text);
    }
    long Number(const char* section, const char* key, const char* fallback) const
    {
        return ParseNumber(Text(section, key, fallback));
    }
    // A missing key leaves the value as it is.
    void Keep(const char* section, const char* key, int& value) const
    {
        // The present value is passed as the fallback text, so it makes the round trip through
        // ParseNumber unchanged. The longest int, "-2147483648", needs 12 bytes with its null and
        // fits.
        char current[16];
        snprintf(current, sizeof(current), "%d", value);
        value = static_cast<int>(Number(section, key, current));
    }
    void Int(const char* section, const char* key, const char* fallback, int& value) const
    {
        value = static_cast<int>(Number(section, key, fallback));
    }
    // A list's size: at most the cap, never below 0.
    int Size(const char* section, const char* key, const char* fallback) const
    {
        // The size comes from an editable file and drives loops that do a profile read for each
        // entry, so it is bounded before use: "-3" gives 0, and a huge number gives kMaxListSize.
        long size = Number(section, key, fallback);
        return size < 0                               ? 0
               : size > CBCT_OptionData::kMaxListSize ? CBCT_OptionData::kMaxListSize
                                                      : static_cast<int>(size);
    }

private:
    CString m_path;
};

// Writes to one profile file and remembers failure instead of reporting it call by call, so a long
// run of writes can be judged once at the end through Ok.
class Writer {
public:
    explicit Writer(const CString& path) : m_path(path) { }
    void Text(const char* section, const char* key, const char* value)
    {
        // One failed write clears the flag for good; later successes do not set it again.
        if (!WritePrivateProfileStringA(section, key, value, m_path))
            m_ok = false;
    }
    void Int(const char* section, const char* key, long value)
    {
        char text[16];
        snprintf(text, sizeof(text), "%ld", value);
        Text(section, key, text);
    }
    bool Ok() const { return m_ok; }

private:
    CString m_path;
    bool m_ok = true;
};

// Builds the per-class key names: "ColorSize%c" with 'R' gives "ColorSizeR". The overload with a
// number serves list entries: "COLOR_%c_%d" with 'B' and 2 gives "COLOR_B_2".
CString Key(const char* format, char letter)
{
    CString key;
    key.Format(format, letter);
    return key;
}

CString Key(const char* format, char letter, int n)
{
    CString key;
    key.Format(format, letter, n);
    return key;
}

}  // namespace cbct_app_settings
}  // namespace

// Joins the common folder and the file name. An empty result means the folder could not be found;
// loading and writing both take it as a reason to leave the file alone.
CString CBCT_ApplicationApp::GetINIFilePath()
{
    CString folder;
    if (!GetCommonFolderPath(1, folder))
        return CString();
    CString name = LoadStringData(38000);
    if (name.IsEmpty())
        name = "Talvorn.ini";
    CString path;
    path.Format("%s\\%s", static_cast<const char*>(folder), static_cast<const char*>(name));
    return path;
}

// Defaults come first, then the file's values over them. Once a file exists, an option whose key
// is missing takes the fallback given in its call here, not the value from SetDefault, so a
// changed default has to be changed in both places.
void CBCT_ApplicationApp::LoadINIFile()
{
    using namespace cbct_app_settings;
    m_OptionData.SetDefault();
    const CString path = GetINIFilePath();
    // Without a file the options stay as SetDefault left them and the other members keep the
    // values they already had.
    if (path.IsEmpty() || GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES)
        return;
    const Reader r(path);

    // A folder beginning with two backslashes, a network path, is not taken over, and m_strLastDir
    // stays as it was. A missing key yields the text "0".
    CString lastDir = r.Text(kBrowse, "LastDir", "0");
    if (lastDir.Left(2) != "\\\\")
        m_strLastDir = lastDir;
    // These are the extra bits SetBrowseStatus adds when the plain status 4 is asked for. With 256
    // stored here, a request for 4 becomes 0x104.
    r.Keep(kBrowse, "VLBMode", m_nVLBSubBits);
    // The three slots follow ModeIndex: 0 for browse, 1 for view, 2 for VLB. GetModeStatus and
    // SetModeStatus pick the word by that index, so the keys must keep this order.
    r.Keep(kBrowse, "ThumbItem_Browse", m_nModeStatus[0]);
    r.Keep(kBrowse, "ThumbItem_View", m_nModeStatus[1]);
    r.Keep(kBrowse, "ThumbItem_VLB", m_nModeStatus[2]);
    r.Keep(kBrowse, "ThumbSize_Browse", m_nThumbSize[0]);
    r.Keep(kBrowse, "ThumbSize_View", m_nThumbSize[1]);
    r.Keep(kBrowse, "ThumbSize_VLB", m_nThumbSize[2]);
    r.Keep(kBrowse, "ClassPallet", m_bClassPallet);
    r.Keep(kBrowse, "ClassPalletStatus", m_nClassStatus);
    // Unlike the numbers read with Keep, a missing path key empties the member.
    m_strSavePath_CollectionA = r.Text(kBrowse, "SavePath_CollectionA", "");
    m_strSavePath_CollectionB = r.Text(kBrowse, "SavePath_CollectionB", "");
    m_strSavePath_RawDevelop = r.Text(kBrowse, "SavePath_RawDevelop", "");
    m_strSavePath_BatBase = r.Text(kBrowse, "SavePath_BatBase", "");
    m_strSavePath_BatSave = r.Text(kBrowse, "SavePath_BatSave", "");
    m_strSavePath_FreezePict = r.Text(kBrowse, "SavePath_FreezePictSave", "");
    r.Keep(kBrowse, "SortType", m_nSortType);
    r.Keep(kBrowse, "SortWay", m_nSortWay);
    r.Keep(kBrowse, "PropWidth_Browse", m_nPropWidth[0]);
    r.Keep(kBrowse, "PropWidth_View", m_nPropWidth[1]);
    r.Keep(kBrowse, "PropWidth_VLB", m_nPropWidth[2]);

    CBCT_OptionData& o = m_OptionData;
    r.Int(kOptionBrowse, "SelectDir", "0", o.m_nSelectDir);
    o.m_strStartupDir = r.Text(kOptionBrowse, "StartupDir", "c:\\");
    r.Int(kOptionBrowse, "DisplayFileType", "0", o.m_nDisplayFileType);
    r.Int(kOptionBrowse, "ExifRotate", "0", o.m_nExifRotate);
    r.Int(kOptionBrowse, "RotateDirection", "0", o.m_nRotateDirection);
    r.Int(kOptionBrowse, "ExtApp", "0", o.m_nExtApp);
    // The empty fallback is parsed as 0.
    r.Int(kOptionBrowse, "PsVersion", "", o.m_nPsVersion);
    o.m_strOtherApp = r.Text(kOptionBrowse, "OtherApp", "");

    r.Int(kOptionFullScreen, "MarginColor", "0", o.m_nMarginColor);
    r.Int(kOptionFullScreen, "DispMargin", "0", o.m_nDispMargin);
    r.Int(kOptionFullScreen, "AutoRotate", "0", o.m_nAutoRotate);
    r.Int(kOptionFullScreen, "AutoDirection", "0", o.m_nAutoDirection);
    r.Int(kOptionFullScreen, "PlayInterval", "5", o.m_nPlayInterval);
    r.Int(kOptionFullScreen, "Loop", "1", o.m_nLoop);
    r.Int(kOptionFullScreen, "SelectMonitor", "0", o.m_nSelectMonitor);
    r.Int(kOptionFullScreen, "MONITOR_NUML", "2", o.m_nMonitorNumber);

    r.Int(kOptionClass, "ClassType", "0", o.m_nClassType);
    for (int c = 0; c < CBCT_OptionData::kClassCount; ++c) {
        // A missing size counts as 1, so a file without the list still yields one entry, colour 0.
        // A stored 0 gives an empty list.
        const int size = r.Size(kOptionClass, Key("ColorSize%c", kClassLetters[c]), "1");
        // Add appends, so entries already in the list would otherwise stay in front of those read.
        o.m_ClassColors[c].RemoveAll();
        for (int n = 0; n < size; ++n)
            o.m_ClassColors[c].Add(
                static_cast<DWORD>(r.Number(kOptionClass, Key("COLOR_%c_%d", kClassLetters[c], n), "0")));
    }
    // The third key does not follow the pattern of the other two, so these are spelled out instead
    // of built with Key. WriteINIFile uses the same three names.
    r.Int(kOptionClass, "ColorSelectedR", "1", o.m_nColorSelected[0]);
    r.Int(kOptionClass, "ColorSelectedY", "1", o.m_nColorSelected[1]);
    r.Int(kOptionClass, "COLOR_B_SELECTED", "1", o.m_nColorSelected[2]);
    for (int c = 0; c < CBCT_OptionData::kClassCount; ++c)
        o.m_strClassText[c] = r.Text(kOptionClass, Key("Text%c", kClassLetters[c]), "");
    o.m_strFontName = r.Text(kOptionClass, "FontName", "");
    for (int c = 0; c < CBCT_OptionData::kClassCount; ++c) {
        // As with the colours, a missing size gives one entry, here an empty text.
        const int size = r.Size(kOptionClass, Key("BMPSize%c", kClassLetters[c]), "1");
        o.m_ClassBitmaps[c].RemoveAll();
        for (int n = 0; n < size; ++n)
            o.m_ClassBitmaps[c].Add(r.Text(kOptionClass, Key("BMP_%c_%d", kClassLetters[c], n), ""));
    }
    for (int c = 0; c < CBCT_OptionData::kClassCount; ++c)
        r.Int(kOptionClass, Key("BMPSelected%c", kClassLetters[c]), "1", o.m_nBmpSelected[c]);
    r.Int(kOptionClass, "SelectDay", "0", o.m_nSelectDay);

    r.Int(kOptionColor, "SelectColorSpace", "0", o.m_nSelectColorSpace);
    r.Int(kOptionColor, "UseColorSpace", "0", o.m_nUseColorSpace);
    // The engine's output profile method follows the setting at once.
    Tal_SetOutputICCMethod(o.m_nUseColorSpace);
    r.Int(kOptionColor, "MonitorProfile", "0", o.m_nMonitorProfile);
    r.Int(kOptionColor, "PrinterProfile", "0", o.m_nPrinterProfile);

    r.Int("RAW_DISP", "Enable", "0", m_bRawDisp);
    r.Int("SHORCUT", "Enable", "0", m_bShortCutEnable);
    // The section name must stay spelled as it is in WriteINIFile, or stored shortcuts are no
    // longer found. The entries are appended to m_ShortCuts without clearing it, which relies on
    // the file being read only once.
    const int shortcuts = r.Size("SHORCUT", "Size", "0");
    for (int n = 0; n < shortcuts; ++n) {
        CBCT_FolderShortcut shortcut;
        CString key;
        key.Format("Path%d", n);
        shortcut.m_strPath = r.Text("SHORCUT", key, "");
        key.Format("Name%d", n);
        shortcut.m_strName = r.Text("SHORCUT", key, "");
        m_ShortCuts.push_back(shortcut);
    }
    // A monitor chosen while several were attached cannot apply when just one is left. This has to
    // follow the read of SelectMonitor, and the 0 is what the next write stores.
    if (GetSystemMetrics(SM_CMONITORS) == 1)
        o.m_nSelectMonitor = 0;

    m_PrintLayoutData.ReadSettings(path);
}

// Mirrors LoadINIFile key by key: a section or key name changed in one must be changed in the
// other, or the setting falls back at the next start.
void CBCT_ApplicationApp::WriteINIFile()
{
    using namespace cbct_app_settings;
    const CString path = GetINIFilePath();
    if (path.IsEmpty())
        return;
    // The settings go into a copy beside the file, which replaces it only
    // when every write went through: a full disk or a locked file leaves the
    // old settings whole. (A replacement dropped early deletes its copy; a
    // copy left by a program killed while it wrote goes first.)
    OvkNFileReplace::RemoveLeftovers(path);
    OvkNFileReplace replacement(path);
    const char* work = replacement.TempPath();
    // Starting from the old contents keeps keys that are not written here. It also keeps entries
    // of a list that has since become shorter: if five colours shrink to three, COLOR_R_3 and
    // COLOR_R_4 remain, but ColorSizeR says 3 and the load stops there. With no old file there is
    // nothing to copy.
    if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES && !CopyFileA(path, work, FALSE))
        return;
    Writer w(work);

    // A network folder is written like any other; it is the load that passes over it.
    w.Text(kBrowse, "LastDir", m_strLastDir);
    w.Int(kBrowse, "VLBMode", m_nVLBSubBits);
    w.Int(kBrowse, "ThumbItem_Browse", m_nModeStatus[0]);
    w.Int(kBrowse, "ThumbItem_View", m_nModeStatus[1]);
    w.Int(kBrowse, "ThumbItem_VLB", m_nModeStatus[2]);
    w.Int(kBrowse, "ThumbSize_Browse", m_nThumbSize[0]);
    w.Int(kBrowse, "ThumbSize_View", m_nThumbSize[1]);
    w.Int(kBrowse, "ThumbSize_VLB", m_nThumbSize[2]);
    w.Int(kBrowse, "ClassPallet", m_bClassPallet);
    w.Int(kBrowse, "ClassPalletStatus", m_nClassStatus);
    w.Text(kBrowse, "SavePath_CollectionA", m_strSavePath_CollectionA);
    w.Text(kBrowse, "SavePath_CollectionB", m_strSavePath_CollectionB);
    w.Text(kBrowse, "SavePath_RawDevelop", m_strSavePath_RawDevelop);
    w.Text(kBrowse, "SavePath_BatBase", m_strSavePath_BatBase);
    w.Text(kBrowse, "SavePath_BatSave", m_strSavePath_BatSave);
    w.Text(kBrowse, "SavePath_FreezePictSave", m_strSavePath_FreezePict);
    w.Int(kBrowse, "SortType", m_nSortType);
    w.Int(kBrowse, "SortWay", m_nSortWay);
    w.Int(kBrowse, "PropWidth_Browse", m_nPropWidth[0]);
    w.Int(kBrowse, "PropWidth_View", m_nPropWidth[1]);
    w.Int(kBrowse, "PropWidth_VLB", m_nPropWidth[2]);

    const CBCT_OptionData& o = m_OptionData;
    w.Int(kOptionBrowse, "SelectDir", o.m_nSelectDir);
    w.Text(kOptionBrowse, "StartupDir", o.m_strStartupDir);
    w.Int(kOptionBrowse, "DisplayFileType", o.m_nDisplayFileType);
    w.Int(kOptionBrowse, "ExifRotate", o.m_nExifRotate);
    w.Int(kOptionBrowse, "RotateDirection", o.m_nRotateDirection);
    w.Int(kOptionBrowse, "ExtApp", o.m_nExtApp);
    w.Int(kOptionBrowse, "PsVersion", o.m_nPsVersion);
    w.Text(kOptionBrowse, "OtherApp", o.m_strOtherApp);

    w.Int(kOptionFullScreen, "MarginColor", o.m_nMarginColor);
    w.Int(kOptionFullScreen, "DispMargin", o.m_nDispMargin);
    w.Int(kOptionFullScreen, "AutoRotate", o.m_nAutoRotate);
    w.Int(kOptionFullScreen, "AutoDirection", o.m_nAutoDirection);
    w.Int(kOptionFullScreen, "PlayInterval", o.m_nPlayInterval);
    w.Int(kOptionFullScreen, "Loop", o.m_nLoop);
    w.Int(kOptionFullScreen, "SelectMonitor", o.m_nSelectMonitor);
    w.Int(kOptionFullScreen, "MONITOR_NUML", o.m_nMonitorNumber);

    w.Int(kOptionClass, "ClassType", o.m_nClassType);
    for (int c = 0; c < CBCT_OptionData::kClassCount; ++c) {
        // The count and the numbered entries come from the same list, so the load finds keys 0 to
        // size - 1 without gaps.
        const int size = static_cast<int>(o.m_ClassColors[c].GetSize());
        // Colours are written as signed 32-bit numbers, since long has 32 bits on Windows.
        // 0xFF000000 is stored as -16777216, and the load's cast to DWORD restores it; written
        // unsigned, it would be cut to 2147483647 by ParseNumber.
        w.Int(kOptionClass, Key("ColorSize%c", kClassLetters[c]), size);
        for (int n = 0; n < size; ++n)
            w.Int(kOptionClass, Key("COLOR_%c_%d", kClassLetters[c], n), static_cast<long>(o.m_ClassColors[c][n]));
    }
    w.Int(kOptionClass, "ColorSelectedR", o.m_nColorSelected[0]);
    w.Int(kOptionClass, "ColorSelectedY", o.m_nColorSelected[1]);
    w.Int(kOptionClass, "COLOR_B_SELECTED", o.m_nColorSelected[2]);
    for (int c = 0; c < CBCT_OptionData::kClassCount; ++c)
        w.Text(kOptionClass, Key("Text%c", kClassLetters[c]), o.m_strClassText[c]);
    w.Text(kOptionClass, "FontName", o.m_strFontName);
    for (int c = 0; c < CBCT_OptionData::kClassCount; ++c) {
        const int size = static_cast<int>(o.m_ClassBitmaps[c].GetSize());
        w.Int(kOptionClass, Key("BMPSize%c", kClassLetters[c]), size);
        for (int n = 0; n < size; ++n)
            w.Text(kOptionClass, Key("BMP_%c_%d", kClassLetters[c], n), o.m_ClassBitmaps[c][n]);
    }
    for (int c = 0; c < CBCT_OptionData::kClassCount; ++c)
        w.Int(kOptionClass, Key("BMPSelected%c", kClassLetters[c]), o.m_nBmpSelected[c]);
    w.Int(kOptionClass, "SelectDay", o.m_nSelectDay);

    w.Int(kOptionColor, "SelectColorSpace", o.m_nSelectColorSpace);
    w.Int(kOptionColor, "UseColorSpace", o.m_nUseColorSpace);
    w.Int(kOptionColor, "MonitorProfile", o.m_nMonitorProfile);
    w.Int(kOptionColor, "PrinterProfile", o.m_nPrinterProfile);

    w.Int("RAW_DISP", "Enable", m_bRawDisp);
    w.Int("SHORCUT", "Enable", m_bShortCutEnable);
    w.Int("SHORCUT", "Size", static_cast<long>(m_ShortCuts.size()));
    for (size_t n = 0; n < m_ShortCuts.size(); ++n) {
        CString key;
        key.Format("Path%d", static_cast<int>(n));
        w.Text("SHORCUT", key, m_ShortCuts[n].m_strPath);
        key.Format("Name%d", static_cast<int>(n));
        w.Text("SHORCUT", key, m_ShortCuts[n].m_strName);
    }

    // The print sections go into the same copy, so they take effect together with the rest; this
    // must come before the commit.
    m_PrintLayoutData.WriteSettings(work);
    // Pending profile writes reach the disk before the file is moved.
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, work);
    // Ok covers the whole run of writes made through w, so a single failure among them reaches
    // Commit as false.
    replacement.Commit(w.Ok());
}
