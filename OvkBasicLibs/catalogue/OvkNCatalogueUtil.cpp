/*
 * Answers what a catalogue asks about image files and drives: which extensions a reader handles,
 * how a path splits, how text is measured or converted, how an image is turned. The
 * supported-image questions all end in one sorted extension table, filled from the readers at the
 * first question that brings a reader access and then searched by later ones, whichever access
 * they pass. Drive types are remembered for a short time per letter under a separate lock. Paths
 * and text are byte strings in the ANSI code page. Failures come back as an empty string, zero,
 * false or null, so callers test the result.
 */
#include "OvkNCatalogueUtil.h"

#include <algorithm>
#include <atomic>
#include <math.h>
#include <memory>
#include <mutex>
#include <new>
#include <string.h>

#include "CatalogueFiles.h"
#include "OvkBDLLAccess.h"
#include "OvkBGAttr.h"
#include "OvkBGIO.h"
#include "OvkNWholeImage.h"
#include "OvkZString.h"
#include "OvkZTccb.h"
#include "OvkZTccbSequential.h"

namespace {
namespace ovkn_catalogue_util {

// The extension table: lower-cased extensions with their reader's index,
// sorted by unsigned bytes. Built once under its lock and published through
// an atomic pointer, so that thumbnail workers may ask at any time; it is
// never rebuilt and lives until the process ends.
struct ExtensionTable {
    OvkNShellStringArray entries;
};
std::atomic<ExtensionTable*> g_table{nullptr};
char g_tableLock = 0;  // guards the building of g_table

// Sort order of the table. FindInTable compares with strcmp too; if the two orders differed, the
// binary search would miss entries that are present.
int CompareBytes(const OvkNShellStringArray::Entry* a, const OvkNShellStringArray::Entry* b, void*)
{
    return strcmp(a->text.c_str(), b->text.c_str());  // strcmp compares as unsigned char
}

using ovkn_files::LoweredCopy;

// Creates the reader for the index, copies one attribute as text and releases the reader again. A
// missing access, a negative index, an unknown index or an absent attribute gives an empty string.
std::string ReaderAttribute(int index, OvkBGIORAccess* readers, uint32_t key)
{
    if (readers == nullptr || index < 0)
        return std::string();
    OvkBGIOR* reader = readers->CreateReader(index);
    if (reader == nullptr)
        return std::string();
    std::string text;
    OvkBGAttrValue value;
    // The value is raw bytes with a length and may lack an end mark, so strnlen keeps the copy
    // inside the value and stops at an earlier zero if there is one.
    if (reader->GetAttribute(key, &value) == kOvkBOk && value.GetLength() > 0 && value.Bytes() != nullptr)
        text.assign(reinterpret_cast<const char*>(value.Bytes()),
                    strnlen(reinterpret_cast<const char*>(value.Bytes()), static_cast<size_t>(value.GetLength())));
    (void)readers->ReleaseReader(reader);
    // The text is a copy of its own, so it stays valid after the reader has been released.
    return text;
}

// Returns the table, building it if need be. Once it exists, readers is no longer looked at, so a
// null access still gets the table; before that, null gets null and builds nothing.
ExtensionTable* BuildTable(OvkBGIORAccess* readers)
{
    ExtensionTable* table = g_table.load(std::memory_order_acquire);
    if (table != nullptr || readers == nullptr)
        return table;
    OvkZSemaphoreLock lock(&g_tableLock);
    // Looked at again under the lock, since another thread may have finished the table while this
    // one waited. Without this a second table would replace the first.
    table = g_table.load(std::memory_order_acquire);
    if (table != nullptr)
        return table;
    std::unique_ptr<ExtensionTable> made(new (std::nothrow) ExtensionTable);
    if (!made)
        return nullptr;
    const int count = OvkNGetReaderCount(readers);
    // The reader's index is stored beside its extension. Extensions are lowered here and the key
    // is lowered in FindInTable, which makes the match independent of case.
    for (int i = 0; i < count; ++i)
        made->entries.AddEntry(LoweredCopy(OvkNGetReaderExtension(i, readers).c_str()).c_str(), i);
    made->entries.Sort(CompareBytes, nullptr);
    table = made.release();
    // Stored after filling and sorting. The release store pairs with the acquire load above, so a
    // thread that sees the pointer also sees the finished entries.
    g_table.store(table, std::memory_order_release);
    return table;
}

// Binary search. With an empty table hi starts at -1 and the loop is skipped. Several readers may
// share an extension; any of their entries will do, as just a yes or no is wanted.
bool FindInTable(const ExtensionTable* table, const char* extension)
{
    const std::string key = LoweredCopy(extension);
    int lo = 0, hi = table->entries.GetSize() - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const OvkNShellStringArray::Entry* e = table->entries.GetEntry(mid);
        const int c = strcmp(key.c_str(), e->text.c_str());
        if (c == 0)
            return e->index >= 0;
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return false;
}

// The string's character pointer may be null, which std::string must not be built from; that case
// becomes an empty string.
std::string ToStd(const OvkZString& s)
{
    const char* text = s;
    return text != nullptr ? std::string(text) : std::string();
}

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

}  // namespace ovkn_catalogue_util
}  // namespace

std::string OvkNTrimPathSeparator(const char* path)
{
    return ovkn_catalogue_util::ToStd(OvkZPath::RemoveTrailingSeparator(OvkZString(path != nullptr ? path : "")));
}

std::string OvkNGetFileTitle(const char* path, bool withoutExtension)
{
    return ovkn_catalogue_util::ToStd(OvkZPath::GetFileName(OvkZString(path != nullptr ? path : ""), withoutExtension));
}

std::string OvkNGetFileExt(const char* path, bool withDot)
{
    return ovkn_catalogue_util::ToStd(OvkZPath::GetFileExt(OvkZString(path != nullptr ? path : ""), withDot));
}

bool OvkNIsShortcutFile(const char* path)
{
    return OvkZPath::GetFileExt(OvkZString(path != nullptr ? path : ""), false).CompareNoCase("lnk") == 0;
}

// Cuts at the start of the file name, so the separator before it stays: "C:\a\b.jpg" gives
// "C:\a\". A caller can append a name directly.
std::string OvkNGetFolder(const char* path)
{
    if (path == nullptr)
        return std::string();
    const char* name = OvkZPath::FindFileName(path);
    return std::string(path, static_cast<size_t>(name - path));
}

// Gives the drive or share without a trailing separator: "C:\x" gives "C:" and "\\srv\share\dir"
// gives "\\srv\share". A relative path, or one with a single leading separator, has no root and
// gives an empty string.
std::string OvkNGetRoot(const char* path)
{
    using namespace ovkn_catalogue_util;
    if (path == nullptr)
        return std::string();
    const size_t n = strlen(path);
    if (n >= 2 && path[1] == ':')
        return std::string(path, 2);
    if (n >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        // "\\server\share": up to the separator after the share.
        size_t i = 2;
        int parts = 0;
        for (; i < n; ++i) {
            // In double-byte code pages the second byte of a character can equal a backslash, so
            // it is stepped over. The length test keeps a lone lead byte at the end from moving i
            // past n.
            if (OvkZMbcs::IsLeadByteValue(static_cast<unsigned char>(path[i])) && i + 1 < n) {
                ++i;
                continue;
            }
            // The first separator ends the server, the second ends the share. If the second is not
            // there, i reaches n and the whole path is returned.
            if (IsSeparator(path[i]) && ++parts == 2)
                break;
        }
        return std::string(path, i);
    }
    return std::string();
}

bool OvkNIsSupportedExtension(const char* extension, OvkBGIORAccess* readers)
{
    using namespace ovkn_catalogue_util;
    // An empty extension is refused here because a reader without an extension attribute puts an
    // empty entry in the table, which would otherwise match.
    if (extension == nullptr || *extension == '\0')
        return false;
    const ExtensionTable* table = BuildTable(readers);
    return table != nullptr && FindInTable(table, extension);
}

// Judges by the extension alone; the file is not opened. On success the extension is handed out
// without its dot and in the path's own case; on failure the caller's string is left as it was.
bool OvkNIsSupportedImage(const char* path, OvkBGIORAccess* readers, std::string* extension)
{
    if (path == nullptr)
        return false;
    const std::string ext = OvkNGetFileExt(path, false);
    if (ext.empty() || !OvkNIsSupportedExtension(ext.c_str(), readers))
        return false;
    if (extension != nullptr)
        *extension = ext;
    return true;
}

bool OvkNIsSupportedImageDefault(const char* path, bool useDefault, std::string* extension)
{
    OvkBGIORAccess* readers = OvkNGetDefaultReaderAccess();
    // With useDefault set, a missing default access is passed on as null: the answer then comes
    // from a table built earlier, or is false if there is none.
    if (readers == nullptr && !useDefault)
        return false;
    return OvkNIsSupportedImage(path, readers, extension);
}

bool OvkNIsSupportedExtensionDefault(const char* extension, OvkBGIORAccess* readers)
{
    // The default access stands in for a null one. If that is missing too the answer is false,
    // even when a table already exists.
    if (readers == nullptr)
        readers = OvkNGetDefaultReaderAccess();
    return readers != nullptr && OvkNIsSupportedExtension(extension, readers);
}

// Counts by creating readers from index 0 until one fails, so indexes must run without gaps. Each
// call creates and releases every reader; keep the result rather than calling it as a loop
// condition.
int OvkNGetReaderCount(OvkBGIORAccess* readers)
{
    if (readers == nullptr)
        return 0;
    int count = 0;
    for (;; ++count) {
        OvkBGIOR* reader = readers->CreateReader(count);
        if (reader == nullptr)
            break;
        (void)readers->ReleaseReader(reader);
    }
    return count;
}

std::string OvkNGetReaderExtension(int index, OvkBGIORAccess* readers)
{
    return ovkn_catalogue_util::ReaderAttribute(index, readers, kOvkBGAttrExtension);
}

std::string OvkNGetReaderFilterText(int index, OvkBGIORAccess* readers)
{
    return ovkn_catalogue_util::ReaderAttribute(index, readers, kOvkBGAttrFilterText);
}

// Builds a filter with '|' between its parts, the combined entry first. For readers "jpg" and
// "png" with texts J and P: "AllFiles (*.jpg;*.png)|*.jpg;*.png|J|*.jpg|P|*.png||". A reader
// without an extension is left out.
std::string OvkNMakeFileDialogFilter(OvkBGIORAccess* readers)
{
    std::string patterns, entries;
    const int count = OvkNGetReaderCount(readers);
    for (int i = 0; i < count; ++i) {
        const std::string ext = OvkNGetReaderExtension(i, readers);
        if (ext.empty())
            continue;
        patterns += (i != 0 ? ";*." : "*.") + ext;
        entries += OvkNGetReaderFilterText(i, readers) + "|*." + ext + "|";
    }
    return "AllFiles (" + patterns + ")|" + patterns + "|" + entries + "|";
}

// Turns the source clockwise by 90, 180 or 270 degrees, reading it row by row and writing each as
// a column or row of the destination. The destination needs room for h by w pixels, or w by h at
// 180. A false result may leave it partly written.
bool OvkNRotateTccb(int angle, OvkZTccb* source, OvkZTccb* destination, OvkNRotateProgress progress, void* user)
{
    if (source == nullptr || destination == nullptr)
        return false;
    // Brings the angle into range: 450 becomes 449 % 360 + 1 = 90, and -90 becomes 359 - 449 % 360
    // = 270. Multiples of 360 end as 0 or 360 and are refused below, as is any angle that is not a
    // quarter turn.
    if (angle > 360)
        angle = (angle - 1) % 360 + 1;
    else if (angle < 0)
        angle = 359 - (359 - angle) % 360;
    if (angle != 90 && angle != 180 && angle != 270)
        return false;
    const OvkZRect area = source->GetRect();
    const int w = area.Width(), h = area.Height();
    if (w < 1 || h < 1)
        return false;
    const int pixel = source->GetPixelSize();
    OvkZTccbSequentialHolder rows(source,
                                  source->CreateSequential(area, false, 0, false, kOvkChannelAll, nullptr, nullptr));
    if (!rows)
        return false;
    std::unique_ptr<uint8_t[]> turned(new (std::nothrow) uint8_t[size_t(w) * pixel]);
    if (!turned)
        return false;
    for (int r = 0; r < h; ++r) {
        // Called before each row with its number; a nonzero return stops the turn.
        if (progress != nullptr && progress(user, r) != 0)
            return false;
        const uint8_t* row = rows->ReadLine();
        if (row == nullptr)
            return false;
        const uint8_t* out = row;
        // At 90 degrees a row read left to right becomes a column read top to bottom, so its
        // pixels can be used as they are. The other two angles need them in reverse order, moved
        // as whole pixels.
        if (angle != 90) {  // reversed
            for (int i = 0; i < w; ++i)
                memcpy(&turned[size_t(i) * pixel], row + size_t(w - 1 - i) * pixel, pixel);
            out = turned.get();
        }
        OvkZRect target;
        // Describes the same run of w pixels as one wide and w high, so the row's bytes can be
        // written as a column without rearranging them.
        OvkZArraySize size(1, w);
        // For h = 3, source row 0 goes to column 2 at 90 degrees, to column 0 at 270 and to row 2
        // at 180.
        if (angle == 90)
            target = OvkZRect(h - 1 - r, 0, h - r, w);
        else if (angle == 270)
            target = OvkZRect(r, 0, r + 1, w);
        else {
            target = OvkZRect(0, h - 1 - r, w, h - r);
            size = OvkZArraySize(w, 1);
        }
        const OvkZRect caller(0, 0, target.Width(), target.Height());
        if (destination->WriteRect(target, caller, out, size) != kOvkOk)
            return false;
    }
    return true;
}

// Starts from the font selected in the DC, so that character set, italics and the like carry over,
// then sets size, weight and quality. A null face keeps the current one.
bool OvkNTextMeasureFont(HDC dc, int height, const char* face, LOGFONTA* font)
{
    if (dc == nullptr || font == nullptr)
        return false;
    *font = LOGFONTA();
    HGDIOBJ current = GetCurrentObject(dc, OBJ_FONT);
    if (current == nullptr || GetObjectA(current, sizeof *font, font) == 0)
        return false;
    // Cuts the name to LF_FACESIZE - 1 characters and always ends it.
    if (face != nullptr)
        lstrcpynA(font->lfFaceName, face, LF_FACESIZE);
    font->lfHeight = height;
    // Zero lets GDI pick the width that suits the height; the old width belonged to the old size.
    font->lfWidth = 0;
    font->lfWeight = FW_NORMAL;
    font->lfQuality = PROOF_QUALITY;
    return true;
}

// Measures with DT_CALCRECT, which adjusts the rectangle to the text and draws nothing. The font
// stays the caller's.
int OvkNTextWidthIn(HDC dc, HFONT font, const char* text, int height)
{
    if (dc == nullptr || font == nullptr || text == nullptr)
        return 0;
    HGDIOBJ old = SelectObject(dc, font);
    RECT r = {0, 0, 4, height + 4};
    DrawTextA(dc, text, -1, &r, DT_CALCRECT);
    // The earlier font goes back before returning, because OvkNCalcTextWidth deletes its font next
    // and a font must not be deleted while selected in a DC.
    SelectObject(dc, old);
    return r.right - r.left;
}

int OvkNCalcTextWidth(HDC dc, const char* text, int height, const char* face)
{
    LOGFONTA lf;
    if (text == nullptr || !OvkNTextMeasureFont(dc, height, face, &lf))
        return 0;
    HFONT font = CreateFontIndirectA(&lf);
    // A font that could not be created is null here, and OvkNTextWidthIn turns that into a width
    // of 0.
    const int width = OvkNTextWidthIn(dc, font, text, height);
    if (font != nullptr)
        DeleteObject(font);
    return width;
}

// Fills every field, so the header needs no clearing first; it must not be null. The values are
// stored unchecked, and a negative height means a top-down bitmap as usual.
void OvkNSetBitmapInfoHeader(BITMAPINFOHEADER* header, int32_t width, int32_t height, uint16_t planes,
                             uint16_t bitCount, uint32_t compression, uint32_t imageSize, int32_t xPelsPerMeter,
                             int32_t yPelsPerMeter, uint32_t coloursUsed, uint32_t coloursImportant)
{
    header->biSize = 40;
    header->biWidth = width;
    header->biHeight = height;
    header->biPlanes = planes;
    header->biBitCount = bitCount;
    header->biCompression = compression;
    header->biSizeImage = imageSize;
    header->biXPelsPerMeter = xPelsPerMeter;
    header->biYPelsPerMeter = yPelsPerMeter;
    header->biClrUsed = coloursUsed;
    header->biClrImportant = coloursImportant;
}

// Gives 0 on failure as well as for a full disk. Larger amounts are capped at the 32-bit maximum.
uint32_t OvkNGetDiskFreeBytes(const char* root)
{
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
    if (!GetDiskFreeSpaceA(root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters))
        return 0;
    // Multiplied as doubles because the product can exceed 32 bits: 8 sectors of 512 bytes with
    // 1048576 free clusters make 4294967296, which is returned as 0xFFFFFFFF.
    const double bytes = double(sectorsPerCluster) * double(bytesPerSector) * double(freeClusters);
    return bytes > 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
}

namespace {
namespace ovkn_catalogue_util {

// A drive letter's type as last asked, with the device its name stood for
// then. Guarded by g_driveLock; no system call is made under it.
struct DriveMemo {
    std::string device;
    UINT type = DRIVE_UNKNOWN;
    ULONGLONG asked = 0;  // GetTickCount64 of the question; 0 never asked
};
std::mutex g_driveLock;
DriveMemo g_drives[26];
// A type is asked again after this long even when the name stands for the
// same device.
const ULONGLONG kDriveMemoMs = 10000;

}  // namespace ovkn_catalogue_util
}  // namespace

// Remembers the type for plain drive roots such as "D:\" or "d:/". A null root, a share, or a
// drive without its separator goes straight to the system and is not remembered.
UINT OvkNGetDriveType(const char* root)
{
    using namespace ovkn_catalogue_util;
    // Setting bit 0x20 lowers an ASCII letter, so "D:\" and "d:\" share one memo. Null gives 0,
    // which fails the range test before root is read.
    const char letter = root != nullptr ? static_cast<char>(root[0] | 0x20) : 0;
    if (letter < 'a' || letter > 'z' || root[1] != ':' || (root[2] != '\\' && root[2] != '/') || root[3] != 0)
        return GetDriveTypeA(root);
    // The device the drive's name stands for changes whenever the drive is
    // defined again (another kind of drive is another device); asking for
    // it is a plain name lookup.
    const char name[3] = {root[0], ':', 0};
    char device[MAX_PATH] = {};
    // If the lookup fails, the empty name is compared and stored like any other.
    if (QueryDosDeviceA(name, device, sizeof device) == 0)
        device[0] = 0;
    const ULONGLONG now = GetTickCount64();
    DriveMemo& memo = g_drives[letter - 'a'];
    {
        std::lock_guard<std::mutex> guard(g_driveLock);
        // All three must hold: asked before, less than kDriveMemoMs ago, and still the same
        // device.
        if (memo.asked != 0 && now - memo.asked < kDriveMemoMs && memo.device == device)
            return memo.type;
    }
    // Asked without the lock, so a slow drive does not hold up questions about others. Two threads
    // may both ask about one drive; the later one to finish overwrites the memo.
    const UINT type = GetDriveTypeA(root);
    std::lock_guard<std::mutex> guard(g_driveLock);
    // The device name was read before the type. If the drive was redefined in between, the next
    // call finds another name and asks again.
    memo.device = device;
    memo.type = type;
    // Zero is kept for "never asked", so a tick count of 0 is stored as 1.
    memo.asked = now != 0 ? now : 1;
    return type;
}

// Converts from the ANSI code page in two calls, one for the size and one for the text. The count
// includes the end mark, so "ab" gives 3. On failure the result is null and the count 0.
std::unique_ptr<wchar_t[]> OvkNToWide(const char* text, int* count)
{
    if (count != nullptr)
        *count = 0;
    if (text == nullptr)
        return nullptr;
    const int units = MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, text, -1, nullptr, 0);
    if (units <= 0)
        return nullptr;
    std::unique_ptr<wchar_t[]> wide(new (std::nothrow) wchar_t[units]);
    if (wide == nullptr || MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, text, -1, wide.get(), units) != units)
        return nullptr;
    if (count != nullptr)
        *count = units;
    return wide;
}

std::string OvkNFromWide(const wchar_t* text)
{
    if (text == nullptr)
        return std::string();
    const int bytes = WideCharToMultiByte(CP_ACP, WC_COMPOSITECHECK, text, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return std::string();
    // Room for the end mark is included, since a length of -1 makes the conversion write it; "ab"
    // takes 3 bytes here and is cut to 2 below.
    std::string out(static_cast<size_t>(bytes), '\0');
    const int written = WideCharToMultiByte(CP_ACP, WC_COMPOSITECHECK, text, -1, &out[0], bytes, nullptr, nullptr);
    if (written <= 0)
        return std::string();
    out.resize(strnlen(out.c_str(), static_cast<size_t>(written)));  // without the end mark
    return out;
}

const char* OvkNGetShellVerb(int verb)
{
    // The position in this list is the verb's number, so the order must match the numbers callers
    // use.
    static const char* const kVerbs[kOvkNShellVerbCount] = {"properties", "cut",  "copy",    "paste",   "link",
                                                            "delete",     "open", "default", "explore", "find"};
    return verb >= 0 && verb < kOvkNShellVerbCount ? kVerbs[verb] : nullptr;
}

// The reverse of OvkNGetShellVerb, ignoring case; -1 for null or an unknown name.
int OvkNFindShellVerb(const char* name)
{
    if (name == nullptr)
        return -1;
    for (int verb = 0; verb < kOvkNShellVerbCount; ++verb)
        if (lstrcmpiA(name, OvkNGetShellVerb(verb)) == 0)
            return verb;
    return -1;
}

// Frees the string held so far, then takes over the other's pointer and ownership and empties it,
// so that one holder deletes the string. Moving onto itself must change nothing, or Free would
// destroy the string being moved.
OvkNStringHolder& OvkNStringHolder::operator=(OvkNStringHolder&& other) noexcept
{
    if (this != &other) {
        Free();
        m_text = other.m_text;
        m_owned = other.m_owned;
        other.m_text = nullptr;
        other.m_owned = false;
    }
    return *this;
}

void OvkNStringHolder::Set(std::string* text, bool owned)
{
    // Setting the pointer already held just changes who owns it; freeing first would leave m_text
    // pointing at a deleted string.
    if (text != m_text)
        Free();
    m_text = text;
    m_owned = text != nullptr && owned;
}

void OvkNStringHolder::Free()
{
    if (m_owned)
        delete m_text;
    m_text = nullptr;
    m_owned = false;
}

// Reads the stored pointer as zero-ended text, so this suits just arrays whose items are such
// strings. A null item gives an empty string.
std::string OvkNPtrArray::GetStringAt(int index) const
{
    const char* text = static_cast<const char*>(GetAt(index));
    return text != nullptr ? std::string(text) : std::string();
}

OvkNShellStringArray::~OvkNShellStringArray()
{
    // The items are void pointers to entries made by AddEntry; the cast is needed for each entry's
    // text to be destroyed as well.
    for (void* item : m_items)
        delete static_cast<Entry*>(item);
}

// Appends a copy of the text, with null stored as empty. If no memory can be had for the entry, it
// is left out without notice.
void OvkNShellStringArray::AddEntry(const char* text, int index)
{
    Entry* e = new (std::nothrow) Entry;
    if (e == nullptr)
        return;
    e->text = text != nullptr ? text : "";
    e->index = index;
    m_items.push_back(e);
}

bool OvkNShellStringArray::Sort(Compare compare, void* context)
{
    m_compare = compare;
    m_context = context;
    // The stable sort keeps equal entries in the order they were added. With a null compare the
    // order is unchanged, though compare and context are still remembered.
    if (compare != nullptr)
        std::stable_sort(m_items.begin(), m_items.end(), [&](void* a, void* b) {
            return compare(static_cast<Entry*>(a), static_cast<Entry*>(b), context) < 0;
        });
    return true;
}
