// The per-file record's formatters: one camera setting read through the
// maker's metadata library and turned into its display text. Texts come
// from the text library by number; a value that cannot be read shows "---"
// unless a formatter says otherwise.
#include "CBCT_FileData.h"

#include <math.h>
#include <stdint.h>
#include <string.h>

#include "CBCT_Calc.h"
#include "CBCT_FileDataInternal.h"
#include "OvkETalExifLib.h"
#include "OvkETalRawLib.h"

namespace {
namespace cbct_file_data_format {

using namespace CBCT_FileDataInternal;

// Standard Exif numbers. The two Ifd values name a directory and are pushed onto a lookup path
// first; the others name a tag inside a directory. kTagInteropIndex is plain 1, so it identifies
// the index only when it is looked up behind kTagInteropIfd.
enum : uint16_t {
    kTagExifIfd = 34665,
    kTagInteropIfd = 40965,
    kTagInteropIndex = 1,
    kTagColorSpace = 40961,
    kTagMaxAperture = 37381,
};

// Bits of the edited-settings mask.
enum : int {
    // Takes bits 0 and 1 together, so the single-bit flags start at bit 2.
    kMaskWhiteBalance = 3,
    kMaskSaturation = 1 << 2,
    kMaskContrast = 1 << 3,
    kMaskSharpness = 1 << 4,
    kMaskColorSpace = 1 << 5,
};

// A string the library hands out, released after use; empty when the query
// fails.
template <class Query> bool TakeString(Query query, CString* out)
{
    // Starts as null so that a query which fails without writing leaves a pointer that can be
    // tested. The release below runs on success and failure alike, because a query may return an
    // error and still have set the pointer. The text has to be copied into out before that
    // release; on failure out keeps its old value.
    ITalString* s = nullptr;
    const bool ok = query(&s) == 0 && s != nullptr;
    if (ok) {
        // The bytes up to the first zero, as "%s" formatting gave them.
        const char* text = s->GetText();
        *out = text != nullptr ? text : "";
    }
    OvkETalRelease(s);
    return ok;
}

// The edited-settings mask; 0 (the settings as shot) when it cannot be read.
int EditedMask(ITalImgProperty2* p2)
{
    int32_t mask = 0;
    if (p2 == nullptr || p2->GetMakerValue(kTalMakerEditedMask, &mask) != 0)
        return 0;
    return mask;
}

// Folds a null p2 and a library error into one false, so callers can pass p2 on unchecked. The
// library reports success as 0.
bool MakerValue(ITalImgProperty2* p2, int32_t item, int32_t* value)
{
    return p2 != nullptr && p2->GetMakerValue(item, value) == 0;
}

// Reads a tag through a path of the Exif directory and a tag; the path is
// cleared afterwards.
bool FindDirectoryPath(ITalTiffOperator* op, ITalStackExifID* path, uint16_t directory, uint16_t tag, int64_t* handle)
{
    if (op == nullptr || path == nullptr)
        return false;
    // The caller's path object is shared by successive lookups, so leftovers from an earlier one
    // would become part of this path. The directory must be pushed before the tag, and the search
    // runs only if both pushes succeed.
    path->Clear();
    const bool found = path->Push(directory) == 0 && path->Push(tag) == 0 && op->FindPath(path, handle) == 0;
    path->Clear();
    return found;
}

// Shortcut for tags that sit directly in the Exif directory; the handle it yields is then read
// with the operator's typed getters.
bool FindExifPath(ITalTiffOperator* op, ITalStackExifID* path, uint16_t tag, int64_t* handle)
{
    return FindDirectoryPath(op, path, kTagExifIfd, tag, handle);
}

// The description of an ICC profile: the first tag whose data is of type
// "desc", its ASCII text 12 bytes in. Every count, offset and size is
// checked against the profile's length.
CString ProfileDescription(const uint8_t* icc, int32_t length)
{
    // An ICC profile starts with a 128-byte header followed by a 4-byte tag count, so anything
    // under 132 bytes has no tag table to read.
    if (icc == nullptr || length < 132)
        return CString();
    // ICC numbers are big-endian. The top bytes are widened to unsigned before shifting, since a
    // byte of 0x80 or more moved up 24 places would not fit a signed int. The caller must ensure
    // that four bytes are available at the given position.
    auto be32 = [icc](int32_t at) {
        return (static_cast<uint32_t>(icc[at]) << 24) | (static_cast<uint32_t>(icc[at + 1]) << 16) |
               (static_cast<uint32_t>(icc[at + 2]) << 8) | icc[at + 3];
    };
    const uint32_t count = be32(128);
    // Number of whole 12-byte table entries that fit after the count. With a length of 160 it is
    // 28 / 12 = 2, so a count of 500 in the profile still reads just two entries.
    const uint32_t room = static_cast<uint32_t>(length - 132) / 12;
    for (uint32_t i = 0; i < count && i < room; ++i) {
        const int32_t entry = 132 + static_cast<int32_t>(i) * 12;
        const uint32_t offset = be32(entry + 4), size = be32(entry + 8);
        // The order of these tests matters. Once offset is known to be within length, length -
        // offset cannot wrap, whereas offset + size could. A size of at least 12 then covers the
        // type mark, the reserved bytes and the text length read below.
        if (offset > static_cast<uint32_t>(length) || size > static_cast<uint32_t>(length) - offset || size < 12 ||
            memcmp(icc + offset, "desc", 4) != 0)
            continue;
        // The stored text length is cut to what the tag's own size leaves after its 12 leading
        // bytes, so neither the search for a zero nor the formatting runs past the tag.
        uint32_t n = be32(static_cast<int32_t>(offset) + 8);
        if (n > size - 12)
            n = size - 12;
        const char* text = reinterpret_cast<const char*>(icc + offset + 12);
        const void* end = memchr(text, 0, n);
        // The stored length normally counts the closing zero: for "sRGB" it is 5, and the zero
        // found at position 4 makes n 4. Without a zero, n stays as it was and the precision in
        // the format stops the copy there.
        if (end != nullptr)
            n = static_cast<uint32_t>(static_cast<const char*>(end) - text);
        CString out;
        out.Format("%.*s", static_cast<int>(n), text);
        return out;
    }
    return CString();
}

// The texts of a bit depth; empty for another depth.
CString DepthText(long bits)
{
    // Depths of 24 bits and above share one text.
    static const TextOf kDepth[] = {{1, 10522},  {2, 10521},  {4, 10520},  {8, 10516}, {16, 10515},
                                    {24, 10514}, {32, 10514}, {48, 10514}, {64, 10514}};
    return Lookup(kDepth, static_cast<int>(bits));
}

// Reads the low 16 bits as a signed number and marks positive values with a plus: 3 gives "+3", 0
// gives "0" and 0xFFFE gives "-2".
CString SignedSetting(int32_t raw)
{
    const int v = static_cast<int16_t>(raw & 0xFFFF);
    CString s;
    s.Format(v > 0 ? "+%d" : "%d", v);
    return s;
}

}  // namespace cbct_file_data_format
}  // namespace

// Drops trailing spaces only; leading and inner ones stay. Empty text, or text made up of spaces
// alone, comes back as "---", so a caller that must tell a missing value apart has to test for it
// before calling.
CString CBCT_FileData::RemoveSpace(CString text)
{
    using namespace cbct_file_data_format;
    int n = text.GetLength();
    while (n > 0 && text[n - 1] == ' ')
        --n;
    return n == 0 ? CString(kNone) : text.Left(n);
}

CString CBCT_FileData::GetModelName(ITalImgProperty* p, ITalTiffOperator* op)
{
    using namespace cbct_file_data_format;
    CString model;
    if (p == nullptr || !TakeString([p](ITalString** s) { return p->GetModelText(s); }, &model) || model.IsEmpty())
        return CString(kNone);
    model = RemoveSpace(model);
    // The model version is taken from byte 6 of the record, and only after the model text was
    // read. In every other case m_nModelVersion keeps its previous value.
    uint8_t record[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    if (op != nullptr && op->GetVersionRecord(record, 8) == 0)
        m_nModelVersion = record[6];
    return model;
}

CString CBCT_FileData::GetCameraID(ITalImgProperty* p)
{
    using namespace cbct_file_data_format;
    CString id;
    // The second query is tried only when the first one fails. A first query that succeeds with
    // empty text counts as an answer, and RemoveSpace turns it into "---".
    if (p == nullptr || (!TakeString([p](ITalString** s) { return p->GetCameraId(s); }, &id) &&
                         !TakeString([p](ITalString** s) { return p->GetCameraId2(s); }, &id)))
        return CString(kNone);
    return RemoveSpace(id);
}

// A missing name is reported through ok and an empty string instead of "---", so that GetLensInfo
// can leave it out of the joined text. ok may be null, as in the two methods that follow.
CString CBCT_FileData::GetLensName(ITalImgProperty2* p2, int* ok)
{
    CString name;
    if (ok != nullptr)
        *ok = 1;
    if (p2 == nullptr ||
        !cbct_file_data_format::TakeString([p2](ITalString** s) { return p2->GetLensName(s); }, &name) ||
        name.IsEmpty()) {
        if (ok != nullptr)
            *ok = 0;
        return CString();
    }
    return RemoveSpace(name);
}

CString CBCT_FileData::GetFocalLength(ITalImgProperty2* p2, int* ok)
{
    using namespace cbct_file_data_format;
    if (ok != nullptr)
        *ok = 1;
    const CString unit = Text(10511);
    int32_t a = 0, b = 0;
    const bool hasA = p2 != nullptr && p2->GetLensFocalLength(0, &a) == 0;
    const bool hasB = p2 != nullptr && p2->GetLensFocalLength(1, &b) == 0;
    // Only the low 16 bits of each answer hold the length, so both are masked before they are
    // compared or printed.
    a &= 0xFFFF;
    b &= 0xFFFF;
    CString s;
    // One length is printed alone when only one end was read or both are equal: 50 and 50 give
    // "50" plus the unit, while 24 and 70 give "24-70" plus the unit. If index 1 was read as 0, no
    // branch applies and ok becomes 0.
    if (hasA && !hasB)
        s.Format("%d%s", a, static_cast<const char*>(unit));
    else if (hasB && b != 0 && (!hasA || a == b))
        s.Format("%d%s", b, static_cast<const char*>(unit));
    else if (hasA && hasB && b != 0)
        s.Format("%d-%d%s ", a, b, static_cast<const char*>(unit));
    if (s.IsEmpty() && ok != nullptr)
        *ok = 0;
    return s;
}

CString CBCT_FileData::GetLensAperture(ITalImgProperty2* p2, ITalImgProperty*, ITalTiffOperator* op,
                                       ITalStackExifID* path, int* ok)
{
    using namespace cbct_file_data_format;
    if (ok != nullptr)
        *ok = 1;
    const CString prefix = Text(10505);
    int32_t wide = 0, tele = 0;
    double f = 0.0;
    bool knownF = false;
    if (p2 != nullptr && p2->GetLensAperture(0, &wide) == 0) {
        // The word holds the aperture as an APEX value in steps of 1/256, and the f-number is 2 to
        // the power of half that value, hence the division by 512. A word of 1024 gives 2^2, shown
        // as 4.0.
        f = pow(2.0, (wide & 0xFFFF) / 512.0);
        knownF = true;
    } else {
        int64_t handle = 0;
        uint32_t n = 0, d = 0;
        // Fallback to the Exif maximum aperture, an APEX value stored as a fraction. 3/1 gives
        // 2^1.5, shown as 2.8. A zero denominator would divide by zero, and a zero numerator is
        // treated as not known.
        if (FindExifPath(op, path, kTagMaxAperture, &handle) && op->GetRationalAt(handle, &n, &d) == 0 && d != 0 &&
            n != 0) {
            f = pow(2.0, n / (2.0 * d));
            knownF = true;
        }
    }
    CString s;
    // The text is built only when index 1 can be read. Differing values give a range and equal
    // ones a single number. A zero word would come out as 1.0, so it is shown only if the first
    // value is known as well.
    if (p2 != nullptr && p2->GetLensAperture(1, &tele) == 0) {
        const double c = pow(2.0, (tele & 0xFFFF) / 512.0);
        if (knownF && f != c)
            s.Format("%s%.1f-%.1f", static_cast<const char*>(prefix), f, c);
        else if (knownF || (tele & 0xFFFF) != 0)
            s.Format("%s%.1f", static_cast<const char*>(prefix), c);
    }
    if (s.IsEmpty() && ok != nullptr)
        *ok = 0;
    return s;
}

CString CBCT_FileData::GetLensInfo(ITalImgProperty2* p2, ITalImgProperty* p, ITalTiffOperator* op,
                                   ITalStackExifID* path)
{
    using namespace cbct_file_data_format;
    // The parts are joined according to these flags, in the order name, focal length, aperture,
    // with a space before each part after the first.
    int hasName = 0, hasFocal = 0, hasAperture = 0;
    const CString name = GetLensName(p2, &hasName);
    const CString focal = GetFocalLength(p2, &hasFocal);
    const CString aperture = GetLensAperture(p2, p, op, path, &hasAperture);
    CString s;
    if (hasName) {
        s = name;
        if (hasFocal)
            s += " " + focal;
        if (hasAperture)
            s += " " + aperture;
    } else if (hasFocal) {
        s = focal;
        if (hasAperture)
            s += " " + aperture;
    } else if (hasAperture) {
        s = aperture;
    } else {
        // With nothing known about the lens, the file type chooses between a text and "---".
        // m_nFileType must therefore have been set by GetFileFormat before this runs.
        s = m_nFileType != 0 && m_nFileType != 32 ? Text(10542) : CString(kNone);
    }
    return s;
}

// Besides returning the text, this sets m_nFileType, which GetLensInfo, GetColorSpace,
// GetColorDepth and GetPixels test, so it has to run before them. If the kind cannot be read it
// returns early with empty text and leaves the member as it was.
CString CBCT_FileData::GetFileFormat(ITalImgProperty* p)
{
    using namespace cbct_file_data_format;
    int32_t kind = 0;
    if (p == nullptr || p->GetFileKind(&kind) != 0)
        return CString();
    switch (kind) {
    case 1:
        m_nFileType = 16;
        return Text(15036);
    case 2:
        m_nFileType = 4;
        return Text(15037);
    case 4:
        m_nFileType = 32;
        return Text(15039);
    case 5:
        m_nFileType = 0;
        return Text(10518);
    case 65537:
        m_nFileType = 2;
        return Text(15033);
    case 65538:
        m_nFileType = 1;
        return Text(15034);
    // One kind covers two file types, told apart by the path's extension: "tef" selects 512 and
    // anything else, including no extension, selects 64. Later methods treat the two alike.
    case 65539: {
        const int dot = m_path.ReverseFind('.');
        const bool edit = dot >= 0 && m_path.Mid(dot + 1) == "tef";
        m_nFileType = edit ? 512 : 64;
        return Text(edit ? 15030 : 15038);
    }
    case 131074:
        m_nFileType = 8;
        return Text(15037);
    default:
        break;
    }
    // For a kind not listed above, the decision is left to a check on the path. Only results 128
    // and 256 are accepted; any other resets the type to 0 and returns empty text.
    const int type = CBCT_Calc::CheckFileType(m_path);
    if (type == 128 || type == 256) {
        m_nFileType = type;
        return Text(type == 128 ? 15040 : 15041);
    }
    m_nFileType = 0;
    return CString();
}

CString CBCT_FileData::GetFlashMode(ITalImgProperty2* p2, ITalImgProperty* p)
{
    using namespace cbct_file_data_format;
    int32_t word = 0;
    if (MakerValue(p2, kTalMakerFlash, &word)) {
        const int h = word & 0xFFFF;
        // A zero word is a valid answer, meaning off, so the Exif flash value is not consulted.
        if (h == 0)
            return Text(10453);
        UINT detail = 0;
        // The tests run from most to least specific, because bit 0 is part of each pattern and
        // several can match at once. For 0x29, bits 0, 3 and 5, the second test fails, the third
        // matches, bit 2 is clear and bit 5 is set, which gives 30114. A word matching no pattern
        // shows the plain text without brackets.
        if (h == 1)
            detail = 30286;
        else if ((h & 3) == 3)
            detail = (h & 0x20) ? 30117 : ((h & 5) == 5 ? 30116 : 30115);
        else if ((h & 9) == 9)
            // With bits 0, 2 and 3 the word names the same mode whether bit 5
            // is set or not.
            detail = (h & 5) != 5 ? ((h & 0x20) ? 30114 : 30113) : 30112;
        else if ((h & 5) == 5)
            detail = 30111;
        CString s = Text(10018);
        if (detail != 0)
            s += "(" + Text(detail) + ")";
        return s;
    }
    int32_t g = 0;
    if (p == nullptr || p->GetExifFlash(&g) != 0)
        return CString(kNone);
    // Bit 0 of the Exif value says whether the flash fired; the remaining bits matter only if it
    // did.
    if ((g & 1) == 0)
        return Text(10453);
    static const UINT kFired[8] = {10458, 10460, 10459, 10461, 10454, 10456, 10455, 10457};
    // Packs three facts into an index from 0 to 7: red-eye reduction (bit 6) adds 2, forced firing
    // (bits 3 and 4 equal to 01) adds 4, and detected return light (bits 1 and 2 both set) adds 1.
    // 0x4F has all three, so the index is 7 and the text 10457. The order of kFired depends on
    // these weights.
    const int index = 2 * ((g >> 6) & 1) + 4 * ((g & 0x18) == 8 ? 1 : 0) + ((g & 6) == 6 ? 1 : 0);
    return Text(kFired[index]);
}

CString CBCT_FileData::GetContrast(ITalImgProperty2* p2, ITalTiffOperator*, ITalStackExifID*)
{
    using namespace cbct_file_data_format;
    int32_t v = 0, neutral = 0, maximum = 0;
    if (p2 == nullptr)
        return CString(kNone);
    // The mask decides which source counts: the edited value if its bit is set, otherwise the
    // value as shot. There is no fallback between them, so an edited value that cannot be read
    // shows "---". neutral and maximum are only there because the query fills them.
    const bool read = (EditedMask(p2) & kMaskContrast)
                          ? MakerValue(p2, kTalMakerAdjContrast, &v)
                          : p2->GetShotSetting(kTalShotContrast, &v, &neutral, &maximum) == 0;
    return read ? SignedSetting(v) : CString(kNone);
}

CString CBCT_FileData::GetSharpness(ITalImgProperty2* p2, ITalTiffOperator*, ITalStackExifID*)
{
    using namespace cbct_file_data_format;
    int32_t v = 0, neutral = 0, maximum = 0;
    if (p2 == nullptr)
        return CString(kNone);
    // Same choice of source as in GetContrast, with the sharpness bit and items.
    const bool read = (EditedMask(p2) & kMaskSharpness)
                          ? MakerValue(p2, kTalMakerAdjSharpness, &v)
                          : p2->GetShotSetting(kTalShotSharpness, &v, &neutral, &maximum) == 0;
    return read ? SignedSetting(v) : CString(kNone);
}

CString CBCT_FileData::GetSaturation(ITalImgProperty2* p2, ITalTiffOperator*, ITalStackExifID*)
{
    using namespace cbct_file_data_format;
    const bool adjusted = (EditedMask(p2) & kMaskSaturation) != 0;
    int32_t setting = 0;
    // This also ends the method when p2 is null, which is why p2 can be used further down without
    // another test.
    if (!MakerValue(p2, adjusted ? kTalMakerAdjSaturationSet : kTalMakerShotSaturationSet, &setting))
        return CString(kNone);
    setting &= 0xFFFF;
    // Settings 1 to 4 map onto the consecutive texts 30214 to 30217, so those numbers must stay
    // together and in order.
    if (setting >= 1 && setting <= 4)
        return Text(30213 + static_cast<UINT>(setting));
    if (setting != 0)
        return CString(kNone);
    CString s = Text(30250);
    int32_t value = 0, neutral = 0, maximum = 0, adjustedValue = 0;
    // Setting 0 carries a number, shown as its distance from neutral: a value of 130 with a
    // neutral of 128 appends 2. The shot query is needed even for an edited picture because it
    // supplies neutral. If a read fails, the text stands without a number.
    if (p2->GetShotSetting(kTalShotSaturation, &value, &neutral, &maximum) == 0 &&
        (!adjusted || MakerValue(p2, kTalMakerAdjSaturation, &adjustedValue)))
        s.AppendFormat("%d", (adjusted ? adjustedValue : value) - neutral);
    return s;
}

CString CBCT_FileData::GetExposureMode(ITalImgProperty2* p2, ITalImgProperty* p)
{
    using namespace cbct_file_data_format;
    static const TextOf kModes[] = {{1, 30104}, {2, 30102}, {3, 30101}, {4, 30103}, {5, 10519}};
    int32_t mode = 0, second = 0;
    const bool shifted = MakerValue(p2, kTalMakerExposureSecond, &second) && second == 1;
    CString s;
    if (MakerValue(p2, kTalMakerExposureMode, &mode))
        s = Lookup(kModes, mode);
    int32_t program = 0;
    // The Exif program is used when the maker's mode is missing or not in the table. The texts for
    // 0 to 8 are numbered in sequence from 10462, so the range check keeps other values from
    // picking an unrelated text.
    if (s.IsEmpty() && p != nullptr && p->GetExposureProgram(&program) == 0 && program >= 0 && program <= 8)
        s = Text(10462 + static_cast<UINT>(program));
    if (s.IsEmpty())
        return CString(kNone);
    if (shifted)
        s.Format("%s+%s", static_cast<const char*>(CString(s)), static_cast<const char*>(Text(10497)));
    return s;
}

CString CBCT_FileData::GetMeteringMode(ITalImgProperty2* p2, ITalTiffOperator*, ITalStackExifID*)
{
    using namespace cbct_file_data_format;
    static const TextOf kModes[] = {{2, 10498}, {3, 10499}, {5, 10500}};
    int32_t mode = 0;
    // A failed read and a mode missing from the table both end as "---".
    return OrNone(MakerValue(p2, kTalMakerMetering, &mode) ? Lookup(kModes, mode) : CString());
}

CString CBCT_FileData::GetColorSpace(ITalImgProperty2* p2, ITalImgProperty* p, ITalTiffOperator* op,
                                     ITalStackExifID* path)
{
    using namespace cbct_file_data_format;
    CString s;
    ITalMemory* icc = nullptr;
    // Sources are tried in order: the embedded ICC profile, the maker's values, then the Exif tag.
    // A profile description is also stored as Exif entry 13, which the later sources do not do.
    if (p != nullptr && p->GetIccProfile(&icc) == 0 && icc != nullptr) {
        s = ProfileDescription(icc->GetData(), icc->GetSize());
        if (!s.IsEmpty())
            SetExifInfo(13, s);
    }
    OvkETalRelease(icc);
    if (s.IsEmpty()) {
        static const TextOf kSpaces[] = {{0, 20041}, {1, 20042}, {2, 20043}};
        int32_t space = 0;
        bool read = false;
        if (EditedMask(p2) & kMaskColorSpace)
            read = MakerValue(p2, kTalMakerAdjColorSpace, &space);
        // Unlike contrast and sharpness, an edited value that cannot be read falls back to the one
        // as shot.
        if (!read)
            read = MakerValue(p2, kTalMakerShotColorSpace, &space);
        if (read)
            s = Lookup(kSpaces, space);
    }
    int64_t handle = 0;
    uint16_t value = 0;
    // Reached also when the maker's value was read but is not in the table. Only file types 1 and
    // 2, as set by GetFileFormat, have the tag looked up.
    if (s.IsEmpty() && (m_nFileType == 1 || m_nFileType == 2) && FindExifPath(op, path, kTagColorSpace, &handle) &&
        op->GetShortAt(handle, &value) == 0) {
        if (value == 1) {
            s = Text(20041);
        } else if (value == 0xFFFF) {
            // Uncalibrated: the interoperability index "R03" marks the
            // Adobe RGB option file; without it the space is not known and
            // the panel says what the Exif page says for the tag. The index
            // is tag 1 of the interoperability directory (the library's
            // path names that directory's pointer first).
            uint8_t index[8] = {0, 0, 0, 0, 0, 0, 0, 0};
            int32_t count = 0;
            if (FindDirectoryPath(op, path, kTagInteropIfd, kTagInteropIndex, &handle))
                static_cast<void>(op->GetBytesAt(handle, index, 4, &count));
            // Comparing four bytes includes the closing zero, so a longer index starting with
            // "R03" does not match. The buffer starts as zeros, so if the directory path is not
            // found the result is text 10433.
            s = memcmp(index, "R03", 4) == 0 ? Text(20042) : Text(10433);
        }
    }
    return OrNone(s);
}

CString CBCT_FileData::GetFocusMode(ITalImgProperty2* p2)
{
    using namespace cbct_file_data_format;
    static const TextOf kModes[] = {{0, 10272}, {1, 10273}, {2, 10274}, {3, 10275}, {10, 10276}};
    int32_t mode = 0;
    return OrNone(MakerValue(p2, kTalMakerFocus, &mode) ? Lookup(kModes, mode) : CString());
}

CString CBCT_FileData::GetMacroMode(ITalImgProperty* p)
{
    using namespace cbct_file_data_format;
    static const TextOf kModes[] = {{0, 10453}, {1, 10018}, {2, 10018}};
    int32_t mode = 0;
    // Values 1 and 2 share one text.
    return OrNone(p != nullptr && p->GetMacroMode(&mode) == 0 ? Lookup(kModes, mode) : CString());
}

CString CBCT_FileData::GetDriveMode(ITalImgProperty2* p2)
{
    using namespace cbct_file_data_format;
    static const TextOf kModes[] = {{0, 30122}, {1, 30123}, {2, 30041}, {3, 30042}, {4, 10501}};
    int32_t mode = 0, count = 0;
    if (p2 == nullptr || p2->GetDriveMode(&mode, &count) != 0)
        return CString(kNone);
    CString s = Lookup(kModes, mode);
    // A nonzero count in the low 16 bits is added in brackets, but only to a known mode; an
    // unknown mode shows "---" whatever the count. The copy of s is needed because Format writes
    // into s itself.
    if (!s.IsEmpty() && (count & 0xFFFF) != 0)
        s.Format("%s (%d%s)", static_cast<const char*>(CString(s)), count & 0xFFFF,
                 static_cast<const char*>(Text(10502)));
    return OrNone(s);
}

// Returns empty text, not "---", when there is no comment or it cannot be read.
CString CBCT_FileData::GetUserComment(ITalImgProperty* p)
{
    CString comment;
    if (p != nullptr)
        cbct_file_data_format::TakeString([p](ITalString** s) { return p->GetUserComment(s); }, &comment);
    return comment;
}

CString CBCT_FileData::GetNoiseReductionMode(ITalImgProperty2* p2)
{
    using namespace cbct_file_data_format;
    int32_t word = 0;
    CString s;
    // Only bit 0 decides between on and off; higher bits are ignored. The result, "---" included,
    // is also kept in m_strNoiseReduction.
    if (MakerValue(p2, kTalMakerNoise, &word))
        s = Text((word & 1) != 0 ? 10018 : 10453);
    m_strNoiseReduction = OrNone(s);
    return m_strNoiseReduction;
}

CString CBCT_FileData::GetColorDepth(ITalImgProperty* p, long bitDepth)
{
    using namespace cbct_file_data_format;
    // These two file types get a fixed text without asking the library, whatever bitDepth says.
    if (m_nFileType == 64 || m_nFileType == 512)
        return Text(10514);
    int32_t bits = 0;
    // The caller's bitDepth is used only if the library gives no answer. A depth of 48 or 64 in a
    // file of type 16 additionally sets Exif entry 20.
    const long depth = p != nullptr && p->GetBitsPerPixel(&bits) == 0 ? bits : bitDepth;
    if ((depth == 48 || depth == 64) && m_nFileType == 16)
        SetExifInfo(20, Text(15042));
    return OrNone(DepthText(depth));
}

CString CBCT_FileData::GetPixels(ITalImgProperty* p)
{
    using namespace cbct_file_data_format;
    int32_t w = 0, h = 0;
    bool read = false;
    // For these two file types the size comes from the raw library's output dimensions instead of
    // the size query on p.
    if (p != nullptr && (m_nFileType == 64 || m_nFileType == 512)) {
        ITalRawImage* raw = nullptr;
        const OvkETalRawOpen open = OvkEGetTalRawOpen();
        if (open != nullptr)
            static_cast<void>(open(&raw, p, 0));
        // The result of open is ignored, so success is judged by the pointer, which must start as
        // null for that. The object is released after both dimensions are read.
        read = raw != nullptr && raw->GetOutputWidth(&w) == 0 && raw->GetOutputHeight(&h) == 0;
        OvkETalRelease(raw);
    } else if (p != nullptr) {
        read = p->GetImageSize(&w, &h) == 0;
    }
    if (!read)
        return CString(kNone);
    // The members change only after a successful read; on failure they keep their earlier values
    // while the caller gets "---".
    m_nWidth = w;
    m_nHeight = h;
    CString s;
    s.Format("%d x %d", w, h);
    return s;
}
