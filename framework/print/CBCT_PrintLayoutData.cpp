#include "CBCT_PrintLayoutData.h"

#include "CBCT_ApplicationApp.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Every value is read into a buffer of this size, as the settings have
// always been read.
constexpr int kValueSize = 260;
// A text count beyond this is taken as damage, not as a list.
constexpr int kMaxSlotTexts = 256;
// Stands for a key that is not in the file at all.
const char kMissing[] = "\x01missing";

const char kPrinter[] = "PRINTER";
const char kPhoto[] = "PRINTER-PHOTO";
const char kIndex[] = "PRINTER-INDEX";
const char kContact[] = "PRINTER-CONTACT";
const char kSlotPrefix[] = "HEADERDATA-";

CString ReadText(LPCSTR ini, LPCSTR section, LPCSTR key, LPCSTR missing)
{
    char buffer[kValueSize] = {};
    ::GetPrivateProfileStringA(section, key, missing, buffer, kValueSize, ini);
    return CString(buffer);
}

int ReadInt(LPCSTR ini, LPCSTR section, LPCSTR key, LPCSTR missing)
{
    return atoi(ReadText(ini, section, key, missing));
}

// The key's value, or `missing` when the file has no such key.
int ReadIntOr(LPCSTR ini, LPCSTR section, LPCSTR key, int missing)
{
    CString text = ReadText(ini, section, key, kMissing);
    return text == kMissing ? missing : atoi(text);
}

void WriteInt(LPCSTR ini, LPCSTR section, LPCSTR key, long value)
{
    char buffer[32];
    snprintf(buffer, sizeof buffer, "%ld", value);
    ::WritePrivateProfileStringA(section, key, buffer, ini);
}

int Clamp(int value, int low, int high)
{
    return std::min(std::max(value, low), high);
}

struct FontRef {
    const char* section;
    const char* prefix;
};
const FontRef kFonts[5] = {
    {kPhoto, "DATE-"}, {kIndex, "DATE-"}, {kIndex, "HEADER-"}, {kContact, "INFO-"}, {kContact, "HEADER-"}};
const char* const kFontKeys[14] = {
    "%sFONT-COLOR",        "%sFONT-HEIGHT",        "%sFONT-WIDTH",     "%sFONT-ESCAPEMENT",    "%sFONT-ORIENTATION",
    "%sFONT-WEIGHT",       "%sFONT-ITALIC",        "%sFONT-UNDERLINE", "%sFONT-STRIKEOUT",     "%sFONT-CHARSET",
    "%sFONT-OUTPRECISION", "%sFONT-CLIPPRECISION", "%sFONT-QUALITY",   "%sFONT-PITCHANDFAMILY"};

CString Key(const char* format, const char* prefix)
{
    CString key;
    key.Format(format, prefix);
    return key;
}

// Fonts keep their height in tenths of a point; a stored height outside
// this range cannot be a real font and takes the font's default.
constexpr long kMaxFontHeight = 7200;

}  // namespace

void CBCT_PrintLayoutData::SetDefault()
{
    LOGFONTA base{};
    ::GetObjectA(::GetStockObject(DEFAULT_GUI_FONT), sizeof base, &base);
    CString face = CBCT_ApplicationApp::LoadStringData(16014);
    if (!face.IsEmpty())
        lstrcpynA(base.lfFaceName, face, LF_FACESIZE);
    if (base.lfFaceName[0] == 0)
        lstrcpynA(base.lfFaceName, "Arial", LF_FACESIZE);

    m_pPrintDlg = nullptr;
    m_nPrintKind = kPrintKindPhoto;
    m_nAreaType = 0;
    m_nMakeMarginsUniform = 0;
    m_nCopies = 1;
    m_nOrientation = 1;
    m_nPaper = 0;
    m_nPhotoRows = m_nPhotoColumns = 1;
    m_nPrecutType = 0;
    m_nSelectPrintSize = 0;
    m_nPrintSizePortrait = m_nPrintSizeLandscape = 0;
    m_nMaintainAspect = 1;
    m_nUnit = 0;
    m_nCopiesPerPicture = 1;
    m_nAutoRotate = m_nAutoRotateType = 0;
    m_nPrintEntireArea = 0;
    m_nArrangeWithoutMargins = 0;
    m_nPrintDate = 0;
    m_nDateFormat = 0;
    m_lfPhotoDate = base;
    m_lfPhotoDate.lfHeight = 200;
    m_crPhotoDate = RGB(255, 255, 255);
    m_nDateShadow = 1;

    m_nIndexRows = m_nIndexColumns = 1;
    m_nIndexFileName = m_nIndexShootingDate = 0;
    m_lfIndexText = m_lfIndexHeader = base;
    m_lfIndexText.lfHeight = m_lfIndexHeader.lfHeight = 120;
    m_crIndexText = m_crIndexHeader = 0;
    m_nIndexHeaderFooter = 0;

    m_nContactRows = m_nContactColumns = 1;
    m_dwContactItems = 0;
    m_nTextPlacement = 0;
    m_lfContactText = m_lfContactHeader = base;
    m_lfContactText.lfHeight = m_lfContactHeader.lfHeight = 120;
    m_crContactText = m_crContactHeader = 0;
    m_nContactHeaderFooter = 0;

    for (int s = 0; s < kPrintSlotCount; ++s) {
        m_nIndexSlot[s] = m_nContactSlot[s] = 0;
        m_aIndexSlotText[s].RemoveAll();
        m_aContactSlotText[s].RemoveAll();
    }
}

BOOL CBCT_PrintLayoutData::HasHeader(int kind) const
{
    const int* slots = kind == kPrintKindIndex ? m_nIndexSlot : m_nContactSlot;
    if (kind == kPrintKindIndex ? !m_nIndexHeaderFooter : kind != kPrintKindContact || !m_nContactHeaderFooter)
        return FALSE;
    return slots[0] != 0 || slots[1] != 0 || slots[2] != 0;
}

BOOL CBCT_PrintLayoutData::HasFooter(int kind) const
{
    const int* slots = kind == kPrintKindIndex ? m_nIndexSlot : m_nContactSlot;
    if (kind == kPrintKindIndex ? !m_nIndexHeaderFooter : kind != kPrintKindContact || !m_nContactHeaderFooter)
        return FALSE;
    return slots[3] != 0 || slots[4] != 0 || slots[5] != 0;
}

const CString* CBCT_PrintLayoutData::SlotText(int kind, int slot) const
{
    if (slot < 0 || slot >= kPrintSlotCount || (kind != kPrintKindIndex && kind != kPrintKindContact))
        return nullptr;
    int code = kind == kPrintKindIndex ? m_nIndexSlot[slot] : m_nContactSlot[slot];
    const CStringArray& list = kind == kPrintKindIndex ? m_aIndexSlotText[slot] : m_aContactSlotText[slot];
    if (code < 4 || code - 4 >= list.GetSize())
        return nullptr;
    return &list[code - 4];
}

int CBCT_PrintLayoutData::GridRows(int kind) const
{
    return kind == kPrintKindIndex ? m_nIndexRows : kind == kPrintKindContact ? m_nContactRows : m_nPhotoRows;
}

int CBCT_PrintLayoutData::GridColumns(int kind) const
{
    return kind == kPrintKindIndex ? m_nIndexColumns : kind == kPrintKindContact ? m_nContactColumns : m_nPhotoColumns;
}

void CBCT_PrintLayoutData::ClampValues()
{
    // The layout divides by the grids and the copies per picture.
    m_nAreaType = Clamp(m_nAreaType, 0, 2);
    m_nCopies = Clamp(m_nCopies, 1, 9999);
    m_nPhotoRows = Clamp(m_nPhotoRows, 1, kPrintMaxPhotoGrid);
    m_nPhotoColumns = Clamp(m_nPhotoColumns, 1, kPrintMaxPhotoGrid);
    m_nIndexRows = Clamp(m_nIndexRows, 1, kPrintMaxSheetGrid);
    m_nIndexColumns = Clamp(m_nIndexColumns, 1, kPrintMaxSheetGrid);
    m_nContactRows = Clamp(m_nContactRows, 1, kPrintMaxSheetGrid);
    m_nContactColumns = Clamp(m_nContactColumns, 1, kPrintMaxSheetGrid);
    m_nCopiesPerPicture = Clamp(m_nCopiesPerPicture, 1, kPrintMaxCopiesPerPicture);
    m_nPrintSizePortrait = std::max(m_nPrintSizePortrait, 0);
    m_nPrintSizeLandscape = std::max(m_nPrintSizeLandscape, 0);
    m_nUnit = std::max(m_nUnit, 0);
}

void CBCT_PrintLayoutData::ReadSettings(LPCSTR ini)
{
    m_nAreaType = ReadInt(ini, kPrinter, "AREA_TYPE", "0");
    m_nMakeMarginsUniform = ReadInt(ini, kPrinter, "MAKE_MARGINS_UNIFORM", "0");
    m_nCopies = ReadInt(ini, kPrinter, "COPIES", "1");
    if (ReadInt(ini, kPrinter, "ORIENTATION_PORTRAIT", "0"))
        m_nOrientation = 0;
    if (ReadInt(ini, kPrinter, "ORIENTATION_LANDSCAPE", "1"))
        m_nOrientation = 1;

    if (ReadInt(ini, kPhoto, "PLAIN_PAPER", "1"))
        m_nPaper = 0;
    if (ReadInt(ini, kPhoto, "PRECUT_PAPER", "0"))
        m_nPaper = 1;
    m_nPhotoRows = ReadInt(ini, kPhoto, "ROWS", "1");
    m_nPhotoColumns = ReadInt(ini, kPhoto, "COLUMNS", "1");
    m_nSelectPrintSize = ReadInt(ini, kPhoto, "SELECT_PRINT_SIZE", "0");
    m_nPrintSizePortrait = ReadInt(ini, kPhoto, "PRINT_SIZE_PORTRAIT", "");
    m_nPrintSizeLandscape = ReadInt(ini, kPhoto, "PRINT_SIZE_LANDSCAPE", "");
    m_nPrecutType = ReadInt(ini, kPhoto, "PRECUT_PAPER_TYPE", "0");
    m_nUnit = ReadInt(ini, kPhoto, "UNIT", "0");
    // These three default to 1 in the record; a missing key keeps that.
    m_nCopiesPerPicture = ReadIntOr(ini, kPhoto, "NUMBER_OF_PRINTED_COPIES", 1);
    m_nAutoRotate = ReadInt(ini, kPhoto, "AUTO_RATATE", "0");
    m_nAutoRotateType = ReadInt(ini, kPhoto, "AUTO_RATATE_TYPE", "0");
    m_nPrintEntireArea = ReadInt(ini, kPhoto, "PRINT_ENTIRE_AREA", "0");
    m_nArrangeWithoutMargins = ReadInt(ini, kPhoto, "ARRANGE_WITHOUT_MARGINS", "0");
    m_nPrintDate = ReadInt(ini, kPhoto, "PRINT_DATE", "0");
    if (ReadInt(ini, kPhoto, "DATE", "1"))
        m_nDateFormat = 0;
    if (ReadInt(ini, kPhoto, "DATE_TIME", "0"))
        m_nDateFormat = 1;
    m_nDateShadow = ReadIntOr(ini, kPhoto, "ADD_SHADOW", 1);
    m_nMaintainAspect = ReadIntOr(ini, kPhoto, "MAINTAIN_ASPECT_RATIO", 1);

    m_nIndexRows = ReadInt(ini, kIndex, "ROWS", "1");
    m_nIndexColumns = ReadInt(ini, kIndex, "COLUMNS", "1");
    m_nIndexFileName = ReadInt(ini, kIndex, "FILE_NAME", "0");
    m_nIndexShootingDate = ReadInt(ini, kIndex, "SHOOTING_DATE", "0");
    m_nIndexHeaderFooter = ReadInt(ini, kIndex, "HEADER_FOOTER", "0");

    m_nContactRows = ReadInt(ini, kContact, "ROWS", "1");
    m_nContactColumns = ReadInt(ini, kContact, "COLUMNS", "1");
    m_dwContactItems = static_cast<DWORD>(atol(ReadText(ini, kContact, "PRINT_ITEM", "0")));
    if (ReadInt(ini, kContact, "RIGHT_OF_IMAGE", "1"))
        m_nTextPlacement = 0;
    if (ReadInt(ini, kContact, "BELOW_OF_IMAGE", "0"))
        m_nTextPlacement = 1;
    m_nContactHeaderFooter = ReadInt(ini, kContact, "HEADER_FOOTER", "0");
    ClampValues();

    LOGFONTA* fonts[5] = {&m_lfPhotoDate, &m_lfIndexText, &m_lfIndexHeader, &m_lfContactText, &m_lfContactHeader};
    COLORREF* colours[5] = {&m_crPhotoDate, &m_crIndexText, &m_crIndexHeader, &m_crContactText, &m_crContactHeader};
    for (int f = 0; f < 5; ++f) {
        const char* section = kFonts[f].section;
        const char* prefix = kFonts[f].prefix;
        long value[14];
        for (int k = 0; k < 14; ++k)
            value[k] = atol(ReadText(ini, section, Key(kFontKeys[k], prefix), "0"));
        CString face = ReadText(ini, section, Key("%sFONT-FACENAME", prefix), "");
        if (face.IsEmpty()) {
            // A font without a face name means the print settings were never
            // stored whole: everything goes back to the defaults.
            SetDefault();
            return;
        }
        LOGFONTA& font = *fonts[f];
        *colours[f] = static_cast<COLORREF>(value[0]);
        if (value[1] > 0 && value[1] <= kMaxFontHeight)
            font.lfHeight = value[1];
        font.lfWidth = Clamp(value[2], 0, kMaxFontHeight);
        font.lfEscapement = value[3];
        font.lfOrientation = value[4];
        font.lfWeight = Clamp(value[5], 0, 1000);
        font.lfItalic = static_cast<BYTE>(value[6]);
        font.lfUnderline = static_cast<BYTE>(value[7]);
        font.lfStrikeOut = static_cast<BYTE>(value[8]);
        font.lfCharSet = static_cast<BYTE>(value[9]);
        font.lfOutPrecision = static_cast<BYTE>(value[10]);
        font.lfClipPrecision = static_cast<BYTE>(value[11]);
        font.lfQuality = static_cast<BYTE>(value[12]);
        font.lfPitchAndFamily = static_cast<BYTE>(value[13]);
        // The face name field holds 31 characters and the zero; longer
        // stored names are cut.
        lstrcpynA(font.lfFaceName, face, LF_FACESIZE);
    }

    for (int kind = kPrintKindIndex; kind <= kPrintKindContact; ++kind) {
        const char* section = kind == kPrintKindIndex ? kIndex : kContact;
        int* codes = kind == kPrintKindIndex ? m_nIndexSlot : m_nContactSlot;
        CStringArray* lists = kind == kPrintKindIndex ? m_aIndexSlotText : m_aContactSlotText;
        for (int s = 0; s < kPrintSlotCount; ++s) {
            CString key;
            key.Format("%sDATAINDEX-%d", kSlotPrefix, s);
            codes[s] = std::max(ReadInt(ini, section, key, "0"), 0);
            // Each slot has a count of its own; older files have only the
            // section's one count, written last for slot 5.
            int count = ReadInt(ini, section, Key("%sSNAPSIZE", kSlotPrefix), "0");
            key.Format("%sSNAPSIZE-%d", kSlotPrefix, s);
            count = ReadIntOr(ini, section, key, count);
            count = Clamp(count, 0, kMaxSlotTexts);
            lists[s].RemoveAll();
            for (int j = 0; j < count; ++j) {
                key.Format("%sSNAP%d-%d", kSlotPrefix, s, j);
                CString text = ReadText(ini, section, key, kMissing);
                if (text != kMissing)
                    lists[s].Add(text);
            }
        }
    }
}

void CBCT_PrintLayoutData::WriteSettings(LPCSTR ini) const
{
    WriteInt(ini, kPrinter, "AREA_TYPE", m_nAreaType);
    WriteInt(ini, kPrinter, "MAKE_MARGINS_UNIFORM", m_nMakeMarginsUniform);
    WriteInt(ini, kPrinter, "COPIES", m_nCopies);
    WriteInt(ini, kPrinter, "ORIENTATION_PORTRAIT", m_nOrientation == 0);
    WriteInt(ini, kPrinter, "ORIENTATION_LANDSCAPE", m_nOrientation == 1);

    WriteInt(ini, kPhoto, "PLAIN_PAPER", m_nPaper == 0);
    WriteInt(ini, kPhoto, "PRECUT_PAPER", m_nPaper == 1);
    WriteInt(ini, kPhoto, "ROWS", m_nPhotoRows);
    WriteInt(ini, kPhoto, "COLUMNS", m_nPhotoColumns);
    WriteInt(ini, kPhoto, "SELECT_PRINT_SIZE", m_nSelectPrintSize);
    WriteInt(ini, kPhoto, "PRINT_SIZE_PORTRAIT", m_nPrintSizePortrait);
    WriteInt(ini, kPhoto, "PRINT_SIZE_LANDSCAPE", m_nPrintSizeLandscape);
    WriteInt(ini, kPhoto, "PRECUT_PAPER_TYPE", m_nPrecutType);
    WriteInt(ini, kPhoto, "UNIT", m_nUnit);
    WriteInt(ini, kPhoto, "NUMBER_OF_PRINTED_COPIES", m_nCopiesPerPicture);
    WriteInt(ini, kPhoto, "AUTO_RATATE", m_nAutoRotate);
    WriteInt(ini, kPhoto, "AUTO_RATATE_TYPE", m_nAutoRotateType);
    WriteInt(ini, kPhoto, "PRINT_ENTIRE_AREA", m_nPrintEntireArea);
    WriteInt(ini, kPhoto, "ARRANGE_WITHOUT_MARGINS", m_nArrangeWithoutMargins);
    WriteInt(ini, kPhoto, "PRINT_DATE", m_nPrintDate);
    WriteInt(ini, kPhoto, "DATE", m_nDateFormat == 0);
    WriteInt(ini, kPhoto, "DATE_TIME", m_nDateFormat == 1);
    WriteInt(ini, kPhoto, "ADD_SHADOW", m_nDateShadow);
    WriteInt(ini, kPhoto, "MAINTAIN_ASPECT_RATIO", m_nMaintainAspect);

    WriteInt(ini, kIndex, "ROWS", m_nIndexRows);
    WriteInt(ini, kIndex, "COLUMNS", m_nIndexColumns);
    WriteInt(ini, kIndex, "FILE_NAME", m_nIndexFileName);
    WriteInt(ini, kIndex, "SHOOTING_DATE", m_nIndexShootingDate);
    WriteInt(ini, kIndex, "HEADER_FOOTER", m_nIndexHeaderFooter);

    WriteInt(ini, kContact, "ROWS", m_nContactRows);
    WriteInt(ini, kContact, "COLUMNS", m_nContactColumns);
    WriteInt(ini, kContact, "PRINT_ITEM", static_cast<long>(m_dwContactItems));
    WriteInt(ini, kContact, "RIGHT_OF_IMAGE", m_nTextPlacement == 0);
    WriteInt(ini, kContact, "BELOW_OF_IMAGE", m_nTextPlacement == 1);
    WriteInt(ini, kContact, "HEADER_FOOTER", m_nContactHeaderFooter);

    const LOGFONTA* fonts[5] = {&m_lfPhotoDate, &m_lfIndexText, &m_lfIndexHeader, &m_lfContactText, &m_lfContactHeader};
    const COLORREF colours[5] = {m_crPhotoDate, m_crIndexText, m_crIndexHeader, m_crContactText, m_crContactHeader};
    for (int f = 0; f < 5; ++f) {
        const LOGFONTA& font = *fonts[f];
        const long value[14] = {static_cast<long>(colours[f]),
                                font.lfHeight,
                                font.lfWidth,
                                font.lfEscapement,
                                font.lfOrientation,
                                font.lfWeight,
                                font.lfItalic,
                                font.lfUnderline,
                                font.lfStrikeOut,
                                font.lfCharSet,
                                font.lfOutPrecision,
                                font.lfClipPrecision,
                                font.lfQuality,
                                font.lfPitchAndFamily};
        for (int k = 0; k < 14; ++k)
            WriteInt(ini, kFonts[f].section, Key(kFontKeys[k], kFonts[f].prefix), value[k]);
        ::WritePrivateProfileStringA(kFonts[f].section, Key("%sFONT-FACENAME", kFonts[f].prefix), font.lfFaceName, ini);
    }

    for (int kind = kPrintKindIndex; kind <= kPrintKindContact; ++kind) {
        const char* section = kind == kPrintKindIndex ? kIndex : kContact;
        const int* codes = kind == kPrintKindIndex ? m_nIndexSlot : m_nContactSlot;
        const CStringArray* lists = kind == kPrintKindIndex ? m_aIndexSlotText : m_aContactSlotText;
        for (int s = 0; s < kPrintSlotCount; ++s) {
            CString key;
            key.Format("%sDATAINDEX-%d", kSlotPrefix, s);
            WriteInt(ini, section, key, codes[s]);
            // The section's one count stays for older readers; the slot's
            // own count is what this reader takes.
            WriteInt(ini, section, Key("%sSNAPSIZE", kSlotPrefix), static_cast<long>(lists[s].GetSize()));
            key.Format("%sSNAPSIZE-%d", kSlotPrefix, s);
            WriteInt(ini, section, key, static_cast<long>(lists[s].GetSize()));
            for (int j = 0; j < static_cast<int>(lists[s].GetSize()); ++j) {
                key.Format("%sSNAP%d-%d", kSlotPrefix, s, j);
                ::WritePrivateProfileStringA(section, key, lists[s][j], ini);
            }
        }
    }
}
