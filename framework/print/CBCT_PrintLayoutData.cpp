/*
 * Keeps the print layout record in step with four sections of an INI file and answers questions
 * about its grids and header or footer items. One table of plain keys drives both reading and
 * writing; the five fonts and the slot texts have loops of their own, whose arrays must list their
 * entries in the same order on both sides. SetDefault has to run before ReadSettings, because a
 * pair of choice keys that are both zero, or an unusable font height, leaves the member as it was.
 * ReadSettings brings the plain values into range before it goes on to the fonts, and falls back
 * to SetDefault when a font has no face name.
 */
#include "CBCT_PrintLayoutData.h"

#include "CBCT_ApplicationApp.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
namespace cbct_print_layout_data {

// Every value is read into a buffer of this size, as the settings have
// always been read.
constexpr int kValueSize = 260;
// A text count beyond this is taken as damage, not as a list.
constexpr int kMaxSlotTexts = 256;
// Stands for a key that is not in the file at all.
const char kMissing[] = "\x01missing";

// These names and the keys below are the file format: changing a string makes values already
// stored under it read as missing.
const char kPrinter[] = "PRINTER";
const char kPhoto[] = "PRINTER-PHOTO";
const char kIndex[] = "PRINTER-INDEX";
const char kContact[] = "PRINTER-CONTACT";
// Starts key names inside the index and contact sections; it is not a section itself.
const char kSlotPrefix[] = "HEADERDATA-";

// Returns at most 259 characters, since the buffer also holds the closing zero. `missing` comes
// back only when the key is absent; a key with nothing after its equals sign gives an empty text.
CString ReadText(LPCSTR ini, LPCSTR section, LPCSTR key, LPCSTR missing)
{
    char buffer[kValueSize] = {};
    ::GetPrivateProfileStringA(section, key, missing, buffer, kValueSize, ini);
    return CString(buffer);
}

// Text without a leading number counts as 0, so an empty "COPIES=" gives 0 and not the missing
// value "1"; ClampValues then raises it to 1.
int ReadInt(LPCSTR ini, LPCSTR section, LPCSTR key, LPCSTR missing)
{
    return atoi(ReadText(ini, section, key, missing));
}

// The key's value, or `missing` when the file has no such key.
int ReadIntOr(LPCSTR ini, LPCSTR section, LPCSTR key, int missing)
{
    // The marker starts with a control character, which keeps it apart from ordinary stored text.
    // A key that is present but empty therefore gives 0, not `missing`.
    CString text = ReadText(ini, section, key, kMissing);
    return text == kMissing ? missing : atoi(text);
}

void WriteInt(LPCSTR ini, LPCSTR section, LPCSTR key, long value)
{
    char buffer[32];
    snprintf(buffer, sizeof buffer, "%ld", value);
    ::WritePrivateProfileStringA(section, key, buffer, ini);
}

// Needs low <= high. With the range 1 to 4, a 0 becomes 1 and a 9 becomes 4.
int Clamp(int value, int low, int high)
{
    return std::min(std::max(value, low), high);
}

// Where one font lives in the file. The section is needed as well as the prefix, since the photo
// and index fonts both use "DATE-".
struct FontRef {
    const char* section;
    const char* prefix;
};
// The order is photo date, index text, index header, contact text, contact header. The font and
// colour arrays in ReadSettings and WriteSettings are indexed in parallel with this one, so all
// must change together.
const FontRef kFonts[5] = {
    {kPhoto, "DATE-"}, {kIndex, "DATE-"}, {kIndex, "HEADER-"}, {kContact, "INFO-"}, {kContact, "HEADER-"}};
// Position k here is value[k] in both ReadSettings and WriteSettings: 0 is the colour, 1 to 13
// follow the LOGFONT members. The face name is text and is handled apart.
const char* const kFontKeys[14] = {
    "%sFONT-COLOR",        "%sFONT-HEIGHT",        "%sFONT-WIDTH",     "%sFONT-ESCAPEMENT",    "%sFONT-ORIENTATION",
    "%sFONT-WEIGHT",       "%sFONT-ITALIC",        "%sFONT-UNDERLINE", "%sFONT-STRIKEOUT",     "%sFONT-CHARSET",
    "%sFONT-OUTPRECISION", "%sFONT-CLIPPRECISION", "%sFONT-QUALITY",   "%sFONT-PITCHANDFAMILY"};

// The format must hold exactly one %s: "%sFONT-HEIGHT" with "INFO-" gives "INFO-FONT-HEIGHT".
CString Key(const char* format, const char* prefix)
{
    CString key;
    key.Format(format, prefix);
    return key;
}

// Fonts keep their height in tenths of a point; a stored height outside
// this range cannot be a real font and takes the font's default.
constexpr long kMaxFontHeight = 7200;

// The record's plain keys, read and written by one loop in file order.
// A number takes the key's value (`missing` when the file lacks it; "1"
// for the values the record defaults to 1). A choice is one of a pair of
// keys that share a member: the key reads non-zero to select its value,
// and is written as 1 when the member holds it. Bits are an unsigned word.
enum class KeyKind { Number, Choice, Bits };
// One row of the key table. Members are named by pointer to member, so the same constant row
// serves any record, for reading and for writing.
struct RecordKey {
    const char* section;
    const char* key;
    KeyKind kind;
    const char* missing;
    // Used by Number and Choice rows; a Bits row leaves it null and sets `bits` instead, so the
    // kind must be tested before either is followed.
    int CBCT_PrintLayoutData::*number;
    int choice = 0;
    DWORD CBCT_PrintLayoutData::*bits = nullptr;
};
using R = CBCT_PrintLayoutData;
// Rows of a choice pair are read in turn, so when both keys are non-zero the later row wins. With
// neither orientation key in the file, portrait reads "0" and landscape "1", which selects 1. The
// missing values agree with SetDefault and should be changed together with it.
const RecordKey kRecordKeys[] = {
    {kPrinter, "AREA_TYPE", KeyKind::Number, "0", &R::m_nAreaType},
    {kPrinter, "MAKE_MARGINS_UNIFORM", KeyKind::Number, "0", &R::m_nMakeMarginsUniform},
    {kPrinter, "COPIES", KeyKind::Number, "1", &R::m_nCopies},
    {kPrinter, "ORIENTATION_PORTRAIT", KeyKind::Choice, "0", &R::m_nOrientation, 0},
    {kPrinter, "ORIENTATION_LANDSCAPE", KeyKind::Choice, "1", &R::m_nOrientation, 1},

    {kPhoto, "PLAIN_PAPER", KeyKind::Choice, "1", &R::m_nPaper, 0},
    {kPhoto, "PRECUT_PAPER", KeyKind::Choice, "0", &R::m_nPaper, 1},
    {kPhoto, "ROWS", KeyKind::Number, "1", &R::m_nPhotoRows},
    {kPhoto, "COLUMNS", KeyKind::Number, "1", &R::m_nPhotoColumns},
    {kPhoto, "SELECT_PRINT_SIZE", KeyKind::Number, "0", &R::m_nSelectPrintSize},
    {kPhoto, "PRINT_SIZE_PORTRAIT", KeyKind::Number, "", &R::m_nPrintSizePortrait},
    {kPhoto, "PRINT_SIZE_LANDSCAPE", KeyKind::Number, "", &R::m_nPrintSizeLandscape},
    {kPhoto, "PRECUT_PAPER_TYPE", KeyKind::Number, "0", &R::m_nPrecutType},
    {kPhoto, "UNIT", KeyKind::Number, "0", &R::m_nUnit},
    {kPhoto, "NUMBER_OF_PRINTED_COPIES", KeyKind::Number, "1", &R::m_nCopiesPerPicture},
    {kPhoto, "AUTO_RATATE", KeyKind::Number, "0", &R::m_nAutoRotate},
    {kPhoto, "AUTO_RATATE_TYPE", KeyKind::Number, "0", &R::m_nAutoRotateType},
    {kPhoto, "PRINT_ENTIRE_AREA", KeyKind::Number, "0", &R::m_nPrintEntireArea},
    {kPhoto, "ARRANGE_WITHOUT_MARGINS", KeyKind::Number, "0", &R::m_nArrangeWithoutMargins},
    {kPhoto, "PRINT_DATE", KeyKind::Number, "0", &R::m_nPrintDate},
    {kPhoto, "DATE", KeyKind::Choice, "1", &R::m_nDateFormat, 0},
    {kPhoto, "DATE_TIME", KeyKind::Choice, "0", &R::m_nDateFormat, 1},
    {kPhoto, "ADD_SHADOW", KeyKind::Number, "1", &R::m_nDateShadow},
    {kPhoto, "MAINTAIN_ASPECT_RATIO", KeyKind::Number, "1", &R::m_nMaintainAspect},

    {kIndex, "ROWS", KeyKind::Number, "1", &R::m_nIndexRows},
    {kIndex, "COLUMNS", KeyKind::Number, "1", &R::m_nIndexColumns},
    {kIndex, "FILE_NAME", KeyKind::Number, "0", &R::m_nIndexFileName},
    {kIndex, "SHOOTING_DATE", KeyKind::Number, "0", &R::m_nIndexShootingDate},
    {kIndex, "HEADER_FOOTER", KeyKind::Number, "0", &R::m_nIndexHeaderFooter},

    {kContact, "ROWS", KeyKind::Number, "1", &R::m_nContactRows},
    {kContact, "COLUMNS", KeyKind::Number, "1", &R::m_nContactColumns},
    {kContact, "PRINT_ITEM", KeyKind::Bits, "0", nullptr, 0, &R::m_dwContactItems},
    {kContact, "RIGHT_OF_IMAGE", KeyKind::Choice, "1", &R::m_nTextPlacement, 0},
    {kContact, "BELOW_OF_IMAGE", KeyKind::Choice, "0", &R::m_nTextPlacement, 1},
    {kContact, "HEADER_FOOTER", KeyKind::Number, "0", &R::m_nContactHeaderFooter},
};

}  // namespace cbct_print_layout_data
}  // namespace

// All five fonts start from one base: the system's GUI font, with the face from string 16014 when
// that is not empty, and Arial when no face was found at all.
void CBCT_PrintLayoutData::SetDefault()
{
    // Zeroed first, so that a failed GetObjectA leaves an empty face name for the Arial fallback
    // to catch.
    LOGFONTA base{};
    ::GetObjectA(::GetStockObject(DEFAULT_GUI_FONT), sizeof base, &base);
    CString face = CBCT_ApplicationApp::LoadStringData(16014);
    if (!face.IsEmpty())
        lstrcpynA(base.lfFaceName, face, LF_FACESIZE);
    if (base.lfFaceName[0] == 0)
        lstrcpynA(base.lfFaceName, "Arial", LF_FACESIZE);

    // The dialog pointer and the print kind are not stored in the file, yet they are reset too. As
    // ReadSettings can end here, a caller that needs them has to set them after reading.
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
    // Replaces the stock font's height, which is in device units, with tenths of a point: 200 is
    // 20 points, and the 120 of the other four fonts is 12.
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

    // Code 0 means an empty slot, so no header or footer is reported after a reset.
    for (int s = 0; s < kPrintSlotCount; ++s) {
        m_nIndexSlot[s] = m_nContactSlot[s] = 0;
        m_aIndexSlotText[s].RemoveAll();
        m_aContactSlotText[s].RemoveAll();
    }
}

BOOL CBCT_PrintLayoutData::HasHeader(int kind) const
{
    // For a photo sheet this points at the contact slots, but the next test returns before they
    // are looked at.
    const int* slots = kind == kPrintKindIndex ? m_nIndexSlot : m_nContactSlot;
    // An index sheet depends on its own switch alone; any other kind must be a contact sheet with
    // its switch on.
    if (kind == kPrintKindIndex ? !m_nIndexHeaderFooter : kind != kPrintKindContact || !m_nContactHeaderFooter)
        return FALSE;
    return slots[0] != 0 || slots[1] != 0 || slots[2] != 0;
}

// Applies the same kind and switch test as HasHeader, to slots 3 to 5; a change to one test
// belongs in both.
BOOL CBCT_PrintLayoutData::HasFooter(int kind) const
{
    const int* slots = kind == kPrintKindIndex ? m_nIndexSlot : m_nContactSlot;
    if (kind == kPrintKindIndex ? !m_nIndexHeaderFooter : kind != kPrintKindContact || !m_nContactHeaderFooter)
        return FALSE;
    return slots[3] != 0 || slots[4] != 0 || slots[5] != 0;
}

// The pointer leads into the record's own list, so it holds only until that list is changed, as
// SetDefault and ReadSettings do.
const CString* CBCT_PrintLayoutData::SlotText(int kind, int slot) const
{
    if (slot < 0 || slot >= kPrintSlotCount || (kind != kPrintKindIndex && kind != kPrintKindContact))
        return nullptr;
    int code = kind == kPrintKindIndex ? m_nIndexSlot[slot] : m_nContactSlot[slot];
    const CStringArray& list = kind == kPrintKindIndex ? m_aIndexSlotText[slot] : m_aContactSlotText[slot];
    // Codes from 4 up count into the list: code 4 is entry 0, and code 6 needs at least three
    // entries. A code past the end gives null, which covers a stored code whose texts were not
    // read.
    if (code < 4 || code - 4 >= list.GetSize())
        return nullptr;
    return &list[code - 4];
}

// Any kind other than index and contact gets the photo grid, unknown values included.
int CBCT_PrintLayoutData::GridRows(int kind) const
{
    return kind == kPrintKindIndex ? m_nIndexRows : kind == kPrintKindContact ? m_nContactRows : m_nPhotoRows;
}

int CBCT_PrintLayoutData::GridColumns(int kind) const
{
    return kind == kPrintKindIndex ? m_nIndexColumns : kind == kPrintKindContact ? m_nContactColumns : m_nPhotoColumns;
}

// Covers only what ReadSettings has just taken from the file; members assigned directly elsewhere
// are not checked. The values of SetDefault already lie within these ranges.
void CBCT_PrintLayoutData::ClampValues()
{
    using namespace cbct_print_layout_data;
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
    // Only negatives are changed for the print sizes and the unit; large stored numbers pass
    // through.
    m_nPrintSizePortrait = std::max(m_nPrintSizePortrait, 0);
    m_nPrintSizeLandscape = std::max(m_nPrintSizeLandscape, 0);
    m_nUnit = std::max(m_nUnit, 0);
}

// `ini` should be a full path, because the profile functions look for a bare file name in the
// Windows folder.
void CBCT_PrintLayoutData::ReadSettings(LPCSTR ini)
{
    using namespace cbct_print_layout_data;
    for (const RecordKey& k : kRecordKeys) {
        switch (k.kind) {
        case KeyKind::Number:
            this->*k.number = ReadInt(ini, k.section, k.key, k.missing);
            break;
        case KeyKind::Choice:
            // A zero does not clear the member, it only fails to select this row's value. If both
            // keys of a pair are 0, the value from before the read stays.
            if (ReadInt(ini, k.section, k.key, k.missing))
                this->*k.number = k.choice;
            break;
        case KeyKind::Bits:
            // With a 32-bit long, a mask with its top bit set is stored as a negative number; the
            // cast restores the same bits.
            this->*k.bits = static_cast<DWORD>(atol(ReadText(ini, k.section, k.key, k.missing)));
            break;
        }
    }
    // Must follow the whole table loop, as the grids and copies are raw file values until now.
    ClampValues();

    LOGFONTA* fonts[5] = {&m_lfPhotoDate, &m_lfIndexText, &m_lfIndexHeader, &m_lfContactText, &m_lfContactHeader};
    COLORREF* colours[5] = {&m_crPhotoDate, &m_crIndexText, &m_crIndexHeader, &m_crContactText, &m_crContactHeader};
    for (int f = 0; f < 5; ++f) {
        const char* section = kFonts[f].section;
        const char* prefix = kFonts[f].prefix;
        long value[14];
        // An absent key counts as 0. For the colour that means black, even for the photo date,
        // whose default is white.
        for (int k = 0; k < 14; ++k)
            value[k] = atol(ReadText(ini, section, Key(kFontKeys[k], prefix), "0"));
        CString face = ReadText(ini, section, Key("%sFONT-FACENAME", prefix), "");
        if (face.IsEmpty()) {
            // A font without a face name means the print settings were never
            // stored whole: everything goes back to the defaults.
            SetDefault();
            // Leaving here keeps the slot lists empty as SetDefault left them; going on would mix
            // stored slots into a default record.
            return;
        }
        LOGFONTA& font = *fonts[f];
        *colours[f] = static_cast<COLORREF>(value[0]);
        // A height of 0, a negative one or one above 7200 keeps the current height, for instance
        // 120 for index text.
        if (value[1] > 0 && value[1] <= kMaxFontHeight)
            font.lfHeight = value[1];
        // Width 0 lets Windows choose the width that suits the height, so negative values end
        // there.
        font.lfWidth = Clamp(value[2], 0, kMaxFontHeight);
        font.lfEscapement = value[3];
        font.lfOrientation = value[4];
        font.lfWeight = Clamp(value[5], 0, 1000);
        // The byte members keep only the low eight bits of the stored number.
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

    // Relies on index and contact being neighbouring kind numbers; photo sheets have no slots.
    for (int kind = kPrintKindIndex; kind <= kPrintKindContact; ++kind) {
        const char* section = kind == kPrintKindIndex ? kIndex : kContact;
        int* codes = kind == kPrintKindIndex ? m_nIndexSlot : m_nContactSlot;
        CStringArray* lists = kind == kPrintKindIndex ? m_aIndexSlotText : m_aContactSlotText;
        for (int s = 0; s < kPrintSlotCount; ++s) {
            CString key;
            key.Format("%sDATAINDEX-%d", kSlotPrefix, s);
            // Left without an upper limit, since SlotText checks the code against the list each
            // time.
            codes[s] = std::max(ReadInt(ini, section, key, "0"), 0);
            // Each slot has a count of its own; older files have only the
            // section's one count, written last for slot 5.
            int count = ReadInt(ini, section, Key("%sSNAPSIZE", kSlotPrefix), "0");
            key.Format("%sSNAPSIZE-%d", kSlotPrefix, s);
            // A slot's own count of 0 is respected, as only an absent key falls back to the
            // section's count. With "HEADERDATA-SNAPSIZE" at 2 and no count for slot 0, slot 0
            // tries two texts.
            count = ReadIntOr(ini, section, key, count);
            count = Clamp(count, 0, kMaxSlotTexts);
            lists[s].RemoveAll();
            for (int j = 0; j < count; ++j) {
                key.Format("%sSNAP%d-%d", kSlotPrefix, s, j);
                CString text = ReadText(ini, section, key, kMissing);
                // An absent entry is skipped, not added as an empty text, so a shared count larger
                // than the slot's list does no more than look in vain. Stored empty texts are
                // kept.
                if (text != kMissing)
                    lists[s].Add(text);
            }
        }
    }
}

// Values go out as they are held, without range checks; the next ReadSettings applies them. The
// print kind and the dialog pointer are left out.
void CBCT_PrintLayoutData::WriteSettings(LPCSTR ini) const
{
    using namespace cbct_print_layout_data;
    for (const RecordKey& k : kRecordKeys) {
        switch (k.kind) {
        case KeyKind::Number:
            WriteInt(ini, k.section, k.key, this->*k.number);
            break;
        case KeyKind::Choice:
            // Both keys of a pair are written each time, so an old 1 cannot survive: orientation 0
            // gives portrait 1 and landscape 0.
            WriteInt(ini, k.section, k.key, this->*k.number == k.choice);
            break;
        case KeyKind::Bits:
            WriteInt(ini, k.section, k.key, static_cast<long>(this->*k.bits));
            break;
        }
    }

    const LOGFONTA* fonts[5] = {&m_lfPhotoDate, &m_lfIndexText, &m_lfIndexHeader, &m_lfContactText, &m_lfContactHeader};
    const COLORREF colours[5] = {m_crPhotoDate, m_crIndexText, m_crIndexHeader, m_crContactText, m_crContactHeader};
    for (int f = 0; f < 5; ++f) {
        // The face name must not be empty here, or the next ReadSettings resets the whole record.
        // SetDefault fills all five, whereas a newly built record has none.
        const LOGFONTA& font = *fonts[f];
        // Must keep the order of kFontKeys, because the loop below pairs the two by position.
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
            // Entries of an earlier, longer list stay in the file. After a list shrinks from five
            // texts to two, the count of 2 keeps the reader from the three old ones.
            for (int j = 0; j < static_cast<int>(lists[s].GetSize()); ++j) {
                key.Format("%sSNAP%d-%d", kSlotPrefix, s, j);
                ::WritePrivateProfileStringA(section, key, lists[s][j], ini);
            }
        }
    }
}
