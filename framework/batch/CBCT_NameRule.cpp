/*
 * Turns naming rules into file names, stores a rule's choices in an INI-style settings file, and
 * reserves output names in a folder without replacing what is there. BuildStem makes each slot's
 * text through ItemText and glues the three with Join; callers that want separator tokens expanded
 * pass them through ResolveSeparator first. Items and separators end in the same SourceDate and
 * NumberText helpers, so both format alike. CBCT_FolderNames lists its folder once on
 * construction; PickFree then works on that set in memory, and Reserve lets the exclusive create
 * decide.
 */
#include "CBCT_NameRule.h"

#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"

#include <windows.h>

namespace CBCT_NameRule {

// These strings are stored in settings files. After a rename LoadSection would find no keys under
// the old section and answer defaults, still with TRUE.
const char* const kSectionRename = "CONVERT_NAME_CHANGE";
const char* const kSectionBatch = "CONVERT_NAME_CHANGE_BAT";
const char* const kSectionRaw = "CONVERT_NAME_CHANGE_RAW";

namespace {
namespace cbct_name_rule {

// Date layout names, layouts 0-5; the date-and-time tokens add "_HHMMSS".
const char* const kLayoutTokens[6] = {"YYYYMMDD", "YYMMDD", "MMDDYYYY", "MMDDYY", "DDMMYYYY", "DDMMYY"};
// Texts of the date and the date-and-time lists, in layout order.
const UINT kDateTexts[6] = {16005, 16000, 16006, 16001, 16007, 16002};
// The three tables share one index: layout 2 is MMDDYYYY, text 16006 and text 16010. Reordering
// one alone would show a layout under another's name.
const UINT kDateTimeTexts[6] = {16008, 16009, 16010, 16011, 16012, 16013};

// The layout a token names and whether it carries the time; -1 for no token.
int TokenLayout(const CString& text, int* withTime)
{
    // Whole texts are compared, so "yymmdd_hhmmss" gives layout 1 with time and never matches as a
    // part of the longer YYYYMMDD form. On -1 *withTime is left untouched, which is why callers
    // initialise it.
    for (int layout = 0; layout < 6; ++layout) {
        CString date = kLayoutTokens[layout];
        if (text.CompareNoCase(date) == 0) {
            *withTime = 0;
            return layout;
        }
        if (text.CompareNoCase(date + "_HHMMSS") == 0) {
            *withTime = 1;
            return layout;
        }
    }
    return -1;
}

}  // namespace cbct_name_rule
}  // namespace

int EffectiveKind(int kind)
{
    return kind >= 1 && kind <= 5 ? kind : 0;
}

CString LayoutName(int kind, int layout)
{
    using namespace cbct_name_rule;
    // Guards the six-entry tables indexed below.
    if (layout < 0 || layout > 5)
        return CString();
    if (kind == kNameItemDate)
        return CBCT_ApplicationApp::LoadStringData(kDateTexts[layout]);
    if (kind == kNameItemDateTime)
        return CBCT_ApplicationApp::LoadStringData(kDateTimeTexts[layout]);
    return CString();
}

CString SourceDate(const CBCT_NameSource& source, int withTime, int layout)
{
    COleDateTime date = source.m_bHasShootDate ? source.m_shootDate : source.m_fileDate;
    // The flag is inverted for GetTimeString: 0 is passed when the time is wanted, 1 for the date
    // alone.
    return CBCT_Calc::GetTimeString(&date, withTime ? 0 : 1, layout);
}

CString NumberText(int start, int index, int figures)
{
    // Widened before the addition so that a large start plus index cannot overflow an int. A
    // negative sum becomes 0, since the unsigned cast below would turn it into a huge number.
    // Start 8 at index 3 with 4 figures gives "0011".
    long long value = static_cast<long long>(start) + index;
    if (value < 0)
        value = 0;
    return CBCT_Calc::GetSequentialNumber(static_cast<unsigned __int64>(value), figures);
}

CString ItemText(int kind, int selection, int figures, int start, int index, const CBCT_NameSource& source,
                 const CStringArray* history)
{
    switch (EffectiveKind(kind)) {
    case kNameItemOriginal:
        return CBCT_Calc::GetFileName(source.m_strPath);
    case kNameItemText:
        // A selection can outlive the history entry it pointed to; it then gives an empty item
        // instead of an out-of-range GetAt.
        if (history == nullptr || selection < 0 || selection >= history->GetSize())
            return CString();
        return history->GetAt(selection);
    case kNameItemDate:
    case kNameItemDateTime:
        if (selection < 0 || selection > 5)
            return CString();
        if (!source.m_bHasRecord)
            return LayoutName(kind, selection);
        return SourceDate(source, kind == kNameItemDateTime, selection);
    case kNameItemNumber:
        return NumberText(start, index, figures);
    default:
        return CString();
    }
}

CString Join(const CString& t1, const CString& s1, const CString& t2, const CString& s2, const CString& t3)
{
    return t1 + s1 + t2 + s2 + t3;
}

CString BuildStem(const NameConvertionRule& rule, int index, const CBCT_NameSource& source,
                  const CStringArray* histories, const CString& sep1, const CString& sep2)
{
    // Names follow m_nEffectiveKind, not m_nKind. A rule whose effective kinds were left at 0
    // yields nothing but its separators.
    CString items[3];
    for (int slot = 0; slot < 3; ++slot)
        items[slot] = ItemText(rule.m_nEffectiveKind[slot], rule.m_nSelect[slot], rule.m_nFigures[slot],
                               rule.m_nStartNumber[slot], index, source,
                               histories != nullptr ? &histories[slot] : nullptr);
    // An empty item does not drop its separators: "A", "" and "7" with "_" and "-" give "A_-7".
    return Join(items[0], sep1, items[1], sep2, items[2]);
}

CString CheckDataString(const CString& text)
{
    int withTime = 0;
    if (cbct_name_rule::TokenLayout(text, &withTime) < 0)
        return text;
    // The placeholder keeps only whether there is a time; which of the six layouts was named is
    // lost.
    return withTime ? CString("<PHOTO_TIME>") : CString("<PHOTO_DATE>");
}

CString ConvertDateString(int withTime, const CString& token, const CBCT_NameSource* source)
{
    int tokenTime = 0;
    int layout = cbct_name_rule::TokenLayout(token, &tokenTime);
    if (source == nullptr || layout < 0)
        return CString();
    // The caller's withTime decides, not the token's own suffix: "YYMMDD_HHMMSS" with withTime 0
    // gives the date alone.
    return SourceDate(*source, withTime, layout);
}

CString ResolveSeparator(const CString& separator, int index, int sepNo, const NameConvertionRule& rule,
                         const CBCT_NameSource* source)
{
    // The bracketed tokens are matched before the check for forbidden characters, because < and >
    // are themselves not allowed in Windows file names.
    if (separator.IsEmpty() || separator.CompareNoCase("<FILENAME_NONE>") == 0)
        return CString();
    if (separator.CompareNoCase("<ORIGINAL_FILENAME>") == 0)
        return source != nullptr ? CBCT_Calc::GetFileName(source->m_strPath) : CString("ORIGINAL");
    if (separator.CompareNoCase("<NUMBER_DIGIT>") == 0) {
        // The number comes from the slot's start and figures whatever that slot's kind is, and any
        // sepNo but 1 uses slot 0.
        int slot = sepNo == 1 ? 1 : 0;
        return NumberText(rule.m_nStartNumber[slot], index, rule.m_nFigures[slot]);
    }
    if (!CBCT_Calc::NoUseString(separator, 0))
        return CString();
    // A date layout name (possible from a hand-edited settings file) becomes
    // the source's date, never the literal placeholder text.
    int withTime = 0;
    if (cbct_name_rule::TokenLayout(separator, &withTime) >= 0)
        return ConvertDateString(withTime, separator, source);
    return separator;
}

bool IsOneCharacter(const CString& text)
{
    int length = text.GetLength();
    if (length == 0)
        return true;
    const BYTE first = static_cast<BYTE>(text[0]);
    // Two bytes count as one character only when the first is a lead byte in the system's ANSI
    // code page, so "ab" fails there.
    return IsDBCSLeadByte(first) ? length <= 2 : length <= 1;
}

CString SettingsFilePath()
{
    CBCT_ApplicationApp* app = CBCT_ApplicationApp::GetApp();
    CString folder;
    // Both LoadSection and SaveSection answer FALSE for the empty path returned here.
    if (app == nullptr || !app->GetCommonFolderPath(1, folder))
        return CString();
    CString path;
    path.Format("%s\\%s", static_cast<const char*>(folder),
                static_cast<const char*>(CBCT_ApplicationApp::LoadStringData(38000)));
    return path;
}

BOOL LoadSection(const CString& file, const char* section, int kinds[3], CString separators[2],
                 CStringArray histories[3])
{
    // Everything is reset before the file is looked at, so a FALSE answer never leaves a previous
    // rule's values behind.
    for (int slot = 0; slot < 3; ++slot) {
        kinds[slot] = 0;
        histories[slot].RemoveAll();
    }
    separators[0].Empty();
    separators[1].Empty();
    DWORD attributes = file.IsEmpty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesA(file);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return FALSE;
    // Room for 260 bytes and the terminator; the profile call cuts longer values to fit.
    char buffer[261];
    for (int slot = 0; slot < 3; ++slot) {
        CString key;
        // SelectItem_ and Division keys count from 1, OptionalName_ keys from 0. SaveSection must
        // use the same numbering or saved values are not found.
        key.Format("SelectItem_%d", slot + 1);
        GetPrivateProfileStringA(section, key, "0", buffer, sizeof(buffer), file);
        // Text that is no number reads as 0. The value is not range-checked here; EffectiveKind
        // maps anything outside 1-5 to 0.
        kinds[slot] = atoi(buffer);
    }
    for (int i = 0; i < 2; ++i) {
        CString key;
        key.Format("Division%d", i + 1);
        GetPrivateProfileStringA(section, key, "", buffer, sizeof(buffer), file);
        separators[i] = buffer;
    }
    for (int slot = 0; slot < 3; ++slot) {
        for (int position = 0; position < kHistoryMax; ++position) {
            CString key;
            key.Format("OptionalName_%d_%d", slot, position);
            GetPrivateProfileStringA(section, key, "", buffer, sizeof(buffer), file);
            // The first gap ends the history: with positions 0, 1 and 3 present, only two texts
            // are loaded.
            if (buffer[0] == '\0')
                break;
            histories[slot].Add(CString(buffer));
        }
    }
    return TRUE;
}

BOOL SaveSection(const CString& file, const char* section, const int kinds[3], const CString separators[2],
                 const CStringArray histories[3])
{
    if (file.IsEmpty())
        return FALSE;
    BOOL ok = TRUE;
    for (int slot = 0; slot < 3; ++slot) {
        CString key;
        CString value;
        key.Format("SelectItem_%d", slot + 1);
        value.Format("%d", kinds[slot]);
        // A failed write does not stop the others. The result is reduced to TRUE or FALSE because
        // &= works on bits: a nonzero answer of 2 would otherwise clear ok.
        ok &= WritePrivateProfileStringA(section, key, value, file) ? TRUE : FALSE;
    }
    for (int i = 0; i < 2; ++i) {
        CString key;
        key.Format("Division%d", i + 1);
        ok &= WritePrivateProfileStringA(section, key, separators[i], file) ? TRUE : FALSE;
    }
    for (int slot = 0; slot < 3; ++slot) {
        // Positions past the history are removed, so a shorter history does
        // not leave older texts behind it.
        for (int position = 0; position < kHistoryMax; ++position) {
            CString key;
            key.Format("OptionalName_%d_%d", slot, position);
            // A null value makes the profile call delete the key. With two texts, positions 0 and
            // 1 are written and 2 to 4 removed.
            const char* value = position < histories[slot].GetSize()
                                    ? static_cast<const char*>(histories[slot].GetAt(position))
                                    : nullptr;
            ok &= WritePrivateProfileStringA(section, key, value, file) ? TRUE : FALSE;
        }
    }
    return ok;
}

}  // namespace CBCT_NameRule

// ---------------------------------------------------------------------------
// Names taken in a folder

CBCT_FolderNames::CBCT_FolderNames(const CString& folder) : m_strFolder(folder)
{
    // The search pattern and Reserve append names directly, so the backslash must be there. An
    // empty folder stays empty and means the current directory.
    if (!m_strFolder.IsEmpty() && !CBCT_Calc::CheckBackSlash(m_strFolder))
        m_strFolder += '\\';
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(m_strFolder + "*", &data);
    ++m_nListings;
    // A failed listing leaves the set empty; Reserve then learns of taken names one by one from
    // failed creates.
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        // Subfolders are recorded as well, since a folder's name also blocks a file of that name.
        if (strcmp(data.cFileName, ".") != 0 && strcmp(data.cFileName, "..") != 0)
            m_taken.insert(Key(data.cFileName));
    } while (FindNextFileA(find, &data));
    FindClose(find);
}

std::string CBCT_FolderNames::Key(const CString& name)
{
    // Each access to the set goes through this key, so "IMG.JPG" and "img.jpg" are one entry.
    // Inserting a raw name would break the lookup.
    std::string key(static_cast<const char*>(name), name.GetLength());
    if (!key.empty())
        CharLowerBuffA(&key[0], static_cast<DWORD>(key.size()));
    return key;
}

bool CBCT_FolderNames::IsTaken(const CString& fileName) const
{
    return m_taken.count(Key(fileName)) != 0;
}

void CBCT_FolderNames::Add(const CString& fileName)
{
    m_taken.insert(Key(fileName));
}

// Changes only the set, not the disk; the name can be picked again afterwards.
void CBCT_FolderNames::Remove(const CString& fileName)
{
    m_taken.erase(Key(fileName));
}

CString CBCT_FolderNames::PickFree(const CString& fileName, int maxNumber) const
{
    if (!IsTaken(fileName))
        return fileName;
    CString stem = CBCT_Calc::GetFilePathResolveExt(fileName);
    CString ext = CBCT_Calc::GetEXT(fileName);
    // Without this fallback a dotless name with an empty stem would give candidates such as "_1.".
    if (stem.IsEmpty() && fileName.Find('.') < 0)
        stem = fileName;
    // With "a.jpg" and "a_1.jpg" taken, the answer is "a_2.jpg".
    for (int k = 1; k <= maxNumber; ++k) {
        CString candidate;
        candidate.Format("%s_%d.%s", static_cast<const char*>(stem), k, static_cast<const char*>(ext));
        if (!IsTaken(candidate))
            return candidate;
    }
    return CString();
}

HANDLE CBCT_FolderNames::CreateNew(const CString& path)
{
    // CREATE_NEW tests and creates in one step, so two programs cannot both get the name. Share
    // mode 0 keeps others from opening the file until the handle is closed.
    return CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
}

CString CBCT_FolderNames::Reserve(const CString& fileName, HANDLE* file, DWORD* error, int maxNumber)
{
    *file = INVALID_HANDLE_VALUE;
    *error = ERROR_FILE_EXISTS;
    // The loop ends because each further pass follows an Add of the name that failed, which
    // PickFree then skips, and the candidates are limited by maxNumber. If "a.jpg" appeared after
    // the listing, its create fails and the next pass tries "a_1.jpg".
    for (;;) {
        CString name = PickFree(fileName, maxNumber);
        if (name.IsEmpty()) {
            *error = ERROR_FILE_EXISTS;
            return CString();
        }
        CString path = m_strFolder + name;
        HANDLE handle = CreateNew(path);
        if (handle != INVALID_HANDLE_VALUE) {
            // Marked at once, so a later Reserve on this object passes over it without trying the
            // disk.
            Add(name);
            *file = handle;
            *error = ERROR_SUCCESS;
            return path;
        }
        // Read before GetFileAttributesA below, which can overwrite the thread's last error.
        DWORD reason = GetLastError();
        // A folder of that name answers access denied; a refusing folder too,
        // but there the name does not exist.
        bool exists = reason == ERROR_FILE_EXISTS || reason == ERROR_ALREADY_EXISTS ||
                      (reason == ERROR_ACCESS_DENIED && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES);
        // Any other reason, such as a missing folder, is not about this name, so further numbers
        // are not tried.
        if (!exists) {
            *error = reason;
            return CString();
        }
        // Someone took the name since the listing (or a folder of that name
        // refuses the create): never replace it, try the next number.
        Add(name);
    }
}
