// The per-file record's life cycle: reset, copy and comparison, the display
// items, the file-system values and renaming; and the IPTC sub-record.
#include "CBCT_FileData.h"

#include <shellapi.h>
#include <string.h>

#include <vector>

#include "CBCT_Calc.h"
#include "CBCT_FileDataInternal.h"
#include "afxwin.h"

namespace {
namespace cbct_file_data_record {

using CBCT_FileDataInternal::kNone;

// Empties the target first, so the two must be different arrays: given the same one twice, it
// would clear it and copy nothing. CBCT_IPTCData::CopyData rules that out by returning early when
// the source is the record itself.
void CopyArray(CStringArray& to, const CStringArray& from)
{
    to.RemoveAll();
    for (INT_PTR i = 0; i < from.GetSize(); ++i)
        to.Add(from[i]);
}

// The status is compared as well as the number, so an invalid date does not equal a valid one that
// happens to hold the same value.
bool SameDate(const COleDateTime& a, const COleDateTime& b)
{
    return a.GetStatus() == b.GetStatus() && static_cast<DATE>(a) == static_cast<DATE>(b);
}

// A path as the shell's file operation takes it: a list of one entry,
// ended by two zero bytes.
std::vector<char> OneEntryList(const CString& path)
{
    // The vector starts zero-filled and the copy leaves its last two bytes alone, which gives the
    // double ending: "C:\a.jpg" has 8 characters and makes a list of 10 bytes.
    std::vector<char> list(static_cast<size_t>(path.GetLength()) + 2, '\0');
    memcpy(list.data(), static_cast<const char*>(path), static_cast<size_t>(path.GetLength()));
    return list;
}

}  // namespace cbct_file_data_record
}  // namespace

// A text field added to the sub-record needs an entry in this table and a line in CopyData. The
// two lists and the urgency are reset apart because they are not single strings.
void CBCT_IPTCData::ClearData()
{
    CString* texts[] = {&m_strObjectName,
                        &m_strByLine,
                        &m_strByLineTitle,
                        &m_strCaption,
                        &m_strWriter,
                        &m_strCopyright,
                        &m_strCategory,
                        &m_strDateCreated,
                        &m_strCity,
                        &m_strProvinceState,
                        &m_strCountry,
                        &m_strCredit,
                        &m_strSource,
                        &m_strHeadline,
                        &m_strSpecialInstructions,
                        &m_strTransmissionReference};
    for (CString* t : texts)
        t->Empty();
    m_Keywords.RemoveAll();
    m_SupplementalCategories.RemoveAll();
    m_nUrgency = 0;
}

void CBCT_IPTCData::CopyData(const CBCT_IPTCData* s)
{
    // Without the test for itself, ClearData below would wipe the source before it is read. A null
    // source leaves the record as it is.
    if (s == nullptr || s == this)
        return;
    ClearData();
    m_strObjectName = s->m_strObjectName;
    m_strByLine = s->m_strByLine;
    m_strByLineTitle = s->m_strByLineTitle;
    m_strCaption = s->m_strCaption;
    m_strWriter = s->m_strWriter;
    m_strCopyright = s->m_strCopyright;
    cbct_file_data_record::CopyArray(m_Keywords, s->m_Keywords);
    m_strCategory = s->m_strCategory;
    cbct_file_data_record::CopyArray(m_SupplementalCategories, s->m_SupplementalCategories);
    m_strDateCreated = s->m_strDateCreated;
    m_strCity = s->m_strCity;
    m_strProvinceState = s->m_strProvinceState;
    m_strCountry = s->m_strCountry;
    m_strCredit = s->m_strCredit;
    m_strSource = s->m_strSource;
    m_strHeadline = s->m_strHeadline;
    m_strSpecialInstructions = s->m_strSpecialInstructions;
    m_strTransmissionReference = s->m_strTransmissionReference;
    m_nUrgency = s->m_nUrgency;
}

// The attachment base is copied by its own constructor; the rest goes through the assignment, so a
// field added to operator= reaches both kinds of copy.
CBCT_FileData::CBCT_FileData(const CBCT_FileData& other) : OvkNFileAttachment(other)
{
    *this = other;
}

CBCT_FileData& CBCT_FileData::operator=(const CBCT_FileData& o)
{
    if (this == &o)
        return *this;
    // Assignment copies more than CopyData alone: m_nVersion, m_strNoiseReduction, m_nModelVersion
    // and the fields from orientation to xResolution are taken over only here, so a record filled
    // by CopyData keeps its own values of them.
    CopyData(&o);
    m_nVersion = o.m_nVersion;
    m_strNoiseReduction = o.m_strNoiseReduction;
    m_nModelVersion = o.m_nModelVersion;
    m_nRedevelop = o.m_nRedevelop;
    orientation = o.orientation;
    maker = o.maker;
    model = o.model;
    dateTime = o.dateTime;
    software = o.software;
    artist = o.artist;
    copyright = o.copyright;
    description = o.description;
    exposureTime = o.exposureTime;
    fNumber = o.fNumber;
    focalLength = o.focalLength;
    exposureBias = o.exposureBias;
    iso = o.iso;
    flash = o.flash;
    whiteBalance = o.whiteBalance;
    meteringMode = o.meteringMode;
    exposureProgram = o.exposureProgram;
    width = o.width;
    height = o.height;
    colorSpace = o.colorSpace;
    xResolution = o.xResolution;
    return *this;
}

// The texts and display items become kNone while the path becomes empty; operator== takes either
// as no path. m_nVersion is left alone.
void CBCT_FileData::InitData()
{
    using namespace cbct_file_data_record;
    m_nColorClass = -1;
    m_nLightBoxSlot = -1;
    m_nCollection = 0;
    m_nFileType = 0;
    m_nEdited = 0;
    m_nHasShootDate = 0;
    m_nModelVersion = 0;
    m_nRedevelop = 0;
    m_nWidth = m_nHeight = m_nQuickWidth = m_nQuickHeight = 0;
    m_nOrientation = 0;
    m_FileDate.SetDateTime(2000, 1, 1, 0, 0, 0);
    const COleDateTime now = COleDateTime::GetCurrentTime();
    // The time of day is dropped, so records reset on the same day hold the same shoot date.
    // m_nHasShootDate is 0 beside it.
    m_ShootDate.SetDateTime(now.GetYear(), now.GetMonth(), now.GetDay(), 0, 0, 0);
    CString* texts[] = {&m_strFileName, &m_strFileDate,     &m_strExposureTime, &m_strAperture,      &m_strExposureBias,
                        &m_strIso,      &m_strWhiteBalance, &m_strShootDate,    &m_strNoiseReduction};
    for (CString* t : texts)
        *t = kNone;
    m_path.Empty();
    for (CString& item : m_strDisplay)
        item = kNone;
    m_IPTC.ClearData();
}

// Lighter than InitData: the texts become empty instead of kNone, and the dates, sizes, noise
// reduction text and IPTC data keep their values. The display items still become kNone.
void CBCT_FileData::InitDataNull()
{
    using namespace cbct_file_data_record;
    m_nColorClass = -1;
    CString* texts[] = {&m_strFileName,     &m_path,   &m_strFileDate,     &m_strExposureTime, &m_strAperture,
                        &m_strExposureBias, &m_strIso, &m_strWhiteBalance, &m_strShootDate};
    for (CString* t : texts)
        t->Empty();
    for (CString& item : m_strDisplay)
        item = kNone;
}

void CBCT_FileData::CopyData(const CBCT_FileData* s)
{
    if (s == nullptr || s == this)
        return;
    m_nColorClass = s->m_nColorClass;
    m_nLightBoxSlot = s->m_nLightBoxSlot;
    m_nCollection = s->m_nCollection;
    m_nFileType = s->m_nFileType;
    m_nRedevelop = s->m_nRedevelop;
    m_FileDate = s->m_FileDate;
    m_strFileName = s->m_strFileName;
    m_path = s->m_path;
    m_strFileDate = s->m_strFileDate;
    m_strExposureTime = s->m_strExposureTime;
    m_strAperture = s->m_strAperture;
    m_strExposureBias = s->m_strExposureBias;
    m_strIso = s->m_strIso;
    m_strWhiteBalance = s->m_strWhiteBalance;
    m_strShootDate = s->m_strShootDate;
    m_ShootDate = s->m_ShootDate;
    m_nWidth = s->m_nWidth;
    m_nHeight = s->m_nHeight;
    m_nQuickWidth = s->m_nQuickWidth;
    m_nQuickHeight = s->m_nQuickHeight;
    m_nOrientation = s->m_nOrientation;
    m_nEdited = s->m_nEdited;
    m_nHasShootDate = s->m_nHasShootDate;
    for (int i = 0; i < kDisplayItems; ++i)
        m_strDisplay[i] = s->m_strDisplay[i];
    m_IPTC.CopyData(&s->m_IPTC);
}

// Colour class, picture sizes, display items and IPTC data do not count, so records that differ
// only in these are equal. File name and path are compared without regard to case, the other texts
// exactly.
bool CBCT_FileData::operator==(const CBCT_FileData& o) const
{
    using namespace cbct_file_data_record;
    if (m_nVersion != o.m_nVersion || !SameDate(m_FileDate, o.m_FileDate))
        return false;
    if (m_strFileName.CompareNoCase(o.m_strFileName) != 0)
        return false;
    // A record without a path equals no record, itself included. Testing this side is enough: when
    // the other path is empty or kNone, the comparison with a real path fails anyway.
    if (m_path.IsEmpty() || m_path.CompareNoCase(kNone) == 0 || m_path.CompareNoCase(o.m_path) != 0)
        return false;
    if (m_strFileDate != o.m_strFileDate || m_strExposureTime != o.m_strExposureTime ||
        m_strAperture != o.m_strAperture || m_strExposureBias != o.m_strExposureBias || m_strIso != o.m_strIso ||
        m_strWhiteBalance != o.m_strWhiteBalance || m_strShootDate != o.m_strShootDate)
        return false;
    return SameDate(m_ShootDate, o.m_ShootDate) && m_nOrientation == o.m_nOrientation;
}

BOOL CBCT_FileData::IsEqual(const CBCT_FileData* other) const
{
    return other != nullptr && *this == *other;
}

CString CBCT_FileData::GetExifInfo(int n) const
{
    if (n >= 0 && n < kDisplayItems)
        return m_strDisplay[n];
    // The noise reduction text lives outside m_strDisplay under a number of its own. A number that
    // fits neither gives an empty string, not kNone.
    if (n == kNoiseReductionItem)
        return m_strNoiseReduction;
    return CString();
}

// Collects the items whose bits are set, lowest bit first and without gaps, so a caller matches
// entries to bits by counting: mask 0x400001 gives two entries, item 0 and then the one for bit
// 22. Bits above 24 are ignored, and the array loses its earlier contents.
int CBCT_FileData::GetExifInfo(DWORD mask, CStringArray* out) const
{
    using namespace cbct_file_data_record;
    if (out == nullptr)
        return 0;
    out->RemoveAll();
    for (int bit = 0; bit <= 24; ++bit) {
        if ((mask & (1u << bit)) == 0)
            continue;
        if (bit <= 21) {
            out->Add(m_strDisplay[bit]);
        } else if (bit == 22 || bit == 23) {
            // Bits 22 and 23 are both built from m_ShootDate and differ only in the format
            // argument, 0 or 1. Item 23 decides for both: while it is kNone, kNone is returned.
            // Item 22 itself, where ReadNoExifData puts the file's time, is not read here.
            if (m_strDisplay[23] == kNone) {
                out->Add(m_strDisplay[23]);
            } else {
                COleDateTime date = m_ShootDate;
                out->Add(CBCT_Calc::GetSystemFormatTime(&date, bit == 22 ? 0 : 1, 0));
            }
        } else {
            out->Add(m_strDisplay[24]);
        }
    }
    return static_cast<int>(out->GetSize());
}

// Writes the display array only: named fields such as m_strFileName do not follow, and a number
// outside 0 to 26 is dropped silently.
void CBCT_FileData::SetExifInfo(int n, CString text)
{
    if (n >= 0 && n <= 26)
        m_strDisplay[n] = text;
}

// Needs m_path to be set. The name is filled in before the file is opened, so it is there even
// when opening fails; the size and date items then keep what they held.
void CBCT_FileData::ReadNoExifData()
{
    using namespace cbct_file_data_record;
    m_strFileName = CBCT_Calc::GetFileNameExt(m_path);
    m_strDisplay[0] = m_strFileName;
    // Sharing for reading only means that the open fails while another handle has the file open
    // for writing.
    HANDLE file = CreateFileA(m_path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size)) {
        m_strDisplay[26] = kNone;
    } else {
        // A megabyte here is 1,000 kilobytes of 1,024 bytes.
        const double k = static_cast<double>(size.QuadPart) / 1024.0;
        CString text;
        // The limit includes 1000: 1,024,000 bytes give 1000.0 and read "1000 KB", while 2,048,000
        // bytes give 2000.0 and read "2.00 MB".
        if (k <= 1000.0)
            text.Format("%.0f KB", k);
        else
            text.Format("%.2f MB", k * 0.001);
        m_strDisplay[26] = text;
    }
    FILETIME written;
    if (GetFileTime(file, nullptr, nullptr, &written)) {
        m_FileDate = written;  // UTC, shown in local time
        m_strDisplay[22] = CBCT_Calc::GetTimeString(&m_FileDate, 3, -1);
        m_strFileDate = m_strDisplay[22];
    }
    CloseHandle(file);
}

// Points the record at a new name in its present folder; a folder given in newName is not used.
// With rename false only the record changes. With rename true the file is renamed first, and a
// failure leaves the record with its old path and name.
BOOL CBCT_FileData::ChangeFileName(CString newName, bool rename)
{
    const CString name = CBCT_Calc::GetFileNameExt(newName);
    CString path = CBCT_Calc::GetFolderPath(m_path);
    // A folder path that already ends in a backslash, as a drive's root does, must not get a
    // second one.
    if (!CBCT_Calc::CheckBackSlash(path))
        path += "\\";
    path += name;
    if (rename) {
        std::vector<char> from = cbct_file_data_record::OneEntryList(m_path);
        std::vector<char> to = cbct_file_data_record::OneEntryList(path);
        HWND owner = ::GetActiveWindow();
        CWnd* active = owner != nullptr ? CWnd::FromHandle(owner) : nullptr;
        SHFILEOPSTRUCTA op = {};
        op.hwnd = owner;
        op.wFunc = FO_RENAME;
        op.pFrom = from.data();
        op.pTo = to.data();
        op.fFlags = FOF_ALLOWUNDO;
        // The value the lock returns goes back to the unlock, and the unlock comes before the
        // result is judged, so a failed rename releases the lock too.
        CWnd* previous = CBCT_Calc::DoModalLock(active);
        const int result = SHFileOperationA(&op);
        CBCT_Calc::DoModalUnLock(previous);
        // The shell can return 0 although the user cancelled, so the aborted flag is tested as
        // well.
        if (result != 0 || op.fAnyOperationsAborted)
            return FALSE;
    }
    m_path = path;
    m_strFileName = name;
    return TRUE;
}
