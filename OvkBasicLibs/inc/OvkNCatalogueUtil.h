#ifndef OVKNCATALOGUEUTIL_H
#define OVKNCATALOGUEUTIL_H
// Small helpers the catalogue, the thumbnail and folder windows and the
// framework share: path parts, the table of readable extensions and the
// file-dialog filter built from the readers, quarter turns of an image
// buffer, text widths, bitmap headers, free disk space and sorted text
// arrays.
#include <windows.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "OvkZObject.h"

class OvkBGIORAccess;
class OvkZTccb;

// Path parts (no trailing separator; file name with or without extension;
// extension after the last '.', with or without the dot, empty without
// one; the folder part; the drive "X:" or "\\server\share").
std::string OvkNTrimPathSeparator(const char* path);
std::string OvkNGetFileTitle(const char* path, bool withoutExtension);
std::string OvkNGetFileExt(const char* path, bool withDot);
std::string OvkNGetFolder(const char* path);
std::string OvkNGetRoot(const char* path);
// Whether the path names a shell shortcut (extension "lnk", any case).
bool OvkNIsShortcutFile(const char* path);

// Readable extensions. The table is built once, from the reader access of
// the first call that has one, and is then shared by every thread: later
// calls use it whatever access they pass. The extension is given without
// its dot, in any case.
bool OvkNIsSupportedExtension(const char* extension, OvkBGIORAccess* readers);
// Whether the path's extension is readable; on success the extension
// (without dot) goes to extension when it is given.
bool OvkNIsSupportedImage(const char* path, OvkBGIORAccess* readers, std::string* extension);
// The same with the remembered default reader access (OvkNWholeImage.h).
// The image form answers false without a default unless useDefault is set;
// then it goes on without an access, which is enough once the table exists.
bool OvkNIsSupportedImageDefault(const char* path, bool useDefault, std::string* extension);
// The given access, else the default; false when neither exists.
bool OvkNIsSupportedExtensionDefault(const char* extension, OvkBGIORAccess* readers);

// Reader texts. Readers are made by index until the access makes none; each
// is given back at once. Empty texts for a missing reader or attribute.
int OvkNGetReaderCount(OvkBGIORAccess* readers);
std::string OvkNGetReaderExtension(int index, OvkBGIORAccess* readers);
std::string OvkNGetReaderFilterText(int index, OvkBGIORAccess* readers);
// "AllFiles (*.a;*.b)|*.a;*.b|" then "<filter text>|*.<ext>|" per reader
// with an extension.
std::string OvkNMakeFileDialogFilter(OvkBGIORAccess* readers);

// Called before each source row r (top first); non-zero stops.
typedef int (*OvkNRotateProgress)(void* user, int row);
// Turns the source's written area by 90, 180 or 270 degrees clockwise into
// destination (pixels whole, in the source's pixel size). The angle is
// folded into 1..360 first (-90 is 270, 450 is 90); any other result, a
// null buffer, a stop from the callback or a failed row answers false.
bool OvkNRotateTccb(int angle, OvkZTccb* source, OvkZTccb* destination, OvkNRotateProgress progress, void* user);

// The font OvkNCalcTextWidth measures with: the DC's current font in the
// given face (none: the current one), height, normal weight, proof quality.
bool OvkNTextMeasureFont(HDC dc, int height, const char* face, LOGFONTA* font);
// The width DrawText's DT_CALCRECT gives text in font on dc (0 without a font).
int OvkNTextWidthIn(HDC dc, HFONT font, const char* text, int height);
// Width in pixels of text drawn in dc with the DC's font changed to the
// face and height (width 0, weight 400, proof quality).
int OvkNCalcTextWidth(HDC dc, const char* text, int height, const char* face);

// Fills a 40-byte header (biSize 40, the rest in order).
void OvkNSetBitmapInfoHeader(BITMAPINFOHEADER* header, int32_t width, int32_t height, uint16_t planes,
                             uint16_t bitCount, uint32_t compression, uint32_t imageSize, int32_t xPelsPerMeter,
                             int32_t yPelsPerMeter, uint32_t coloursUsed, uint32_t coloursImportant);

// Free bytes of the drive of root; 0xFFFFFFFF when the number does not fit
// in 32 bits; 0 when the drive cannot be asked.
uint32_t OvkNGetDiskFreeBytes(const char* root);

// GetDriveTypeA of a drive's root ("X:\"), remembered per letter while the
// letter stands for the same device, for at most 10 seconds. Under Wine a
// drive's type is a request to the mount manager (about 10 ms, and one at a
// time for the whole process) while thumbnail work asks per picture. Other
// roots are asked each time. Any thread.
UINT OvkNGetDriveType(const char* root);

// Texts between the system's multi-byte code page and UTF-16. OvkNToWide
// answers a new copy with composed characters preferred and puts its unit
// count, the end mark included, in count (0 on failure); null for a null
// text or a failed conversion. OvkNFromWide checks composites (a base
// letter and its accent become the accented letter where the code page has
// it); empty for a null text or a failed conversion.
std::unique_ptr<wchar_t[]> OvkNToWide(const char* text, int* count);
std::string OvkNFromWide(const wchar_t* text);

// The shell's verbs, in the order the shell menus index them.
enum OvkNShellVerb : int {
    kOvkNVerbProperties,
    kOvkNVerbCut,
    kOvkNVerbCopy,
    kOvkNVerbPaste,
    kOvkNVerbLink,
    kOvkNVerbDelete,
    kOvkNVerbOpen,
    kOvkNVerbDefault,
    kOvkNVerbExplore,
    kOvkNVerbFind,
    kOvkNShellVerbCount
};
// The verb's name as the shell knows it ("properties" ... "find"); null
// outside the table. The table is constant: any thread may read it.
const char* OvkNGetShellVerb(int verb);
// The verb of a name, without regard to case; -1 for a name not in the table.
int OvkNFindShellVerb(const char* name);

// A text that is either owned, and deleted by Free, or borrowed. Free clears
// both the text and the flag; the destructor frees as well.
class OvkNStringHolder {
public:
    OvkNStringHolder() = default;
    OvkNStringHolder(std::string* text, bool owned) : m_text(text), m_owned(text != nullptr && owned) { }
    OvkNStringHolder(const OvkNStringHolder&) = delete;
    OvkNStringHolder& operator=(const OvkNStringHolder&) = delete;
    OvkNStringHolder(OvkNStringHolder&& other) noexcept : m_text(other.m_text), m_owned(other.m_owned)
    {
        other.m_text = nullptr;
        other.m_owned = false;
    }
    OvkNStringHolder& operator=(OvkNStringHolder&& other) noexcept;
    ~OvkNStringHolder() { Free(); }

    // Holds text from now on, freeing the text held before (unless it is the
    // same text, whose flag is then replaced).
    void Set(std::string* text, bool owned);
    void Free();
    std::string* Get() const { return m_text; }  // not owned by the caller
    bool IsOwned() const { return m_owned; }

private:
    std::string* m_text = nullptr;
    bool m_owned = false;  // m_text is deleted by Free
};

// A pointer array with a spin lock that whoever shares it takes; the
// elements belong to the code that fills it.
class OvkNPtrArray {
public:
    OvkNPtrArray() = default;
    OvkNPtrArray(const OvkNPtrArray&) = delete;
    OvkNPtrArray& operator=(const OvkNPtrArray&) = delete;
    virtual ~OvkNPtrArray() = default;

    int GetSize() const { return static_cast<int>(m_items.size()); }
    void* GetAt(int index) const { return index >= 0 && index < GetSize() ? m_items[index] : nullptr; }
    void Add(void* item) { m_items.push_back(item); }
    // Inserts before index (appends for an index at or past the end).
    void InsertAt(int index, void* item)
    {
        if (index < 0 || index >= GetSize())
            m_items.push_back(item);
        else
            m_items.insert(m_items.begin() + index, item);
    }
    void RemoveAt(int index)
    {
        if (index >= 0 && index < GetSize())
            m_items.erase(m_items.begin() + index);
    }
    // Index of the first entry equal to item, or -1.
    int Find(const void* item) const
    {
        for (int i = 0; i < GetSize(); ++i)
            if (m_items[size_t(i)] == item)
                return i;
        return -1;
    }
    void RemoveAll() { m_items.clear(); }
    // Empties the array and gives its storage back.
    void FreeAll() { std::vector<void*>().swap(m_items); }
    // A copy of the text the entry at index points to (a char array), empty
    // for a null or missing entry.
    virtual std::string GetStringAt(int index) const;
    OvkZSemaphore& GetLock() { return m_lock; }

protected:
    std::vector<void*> m_items;
    OvkZSemaphore m_lock;
};

// Texts with an index each; owns its entries.
class OvkNShellStringArray : public OvkNPtrArray {
public:
    struct Entry {
        std::string text;
        int index = 0;
    };
    typedef int (*Compare)(const Entry* a, const Entry* b, void* context);

    ~OvkNShellStringArray() override;
    void AddEntry(const char* text, int index);
    const Entry* GetEntry(int i) const { return static_cast<const Entry*>(GetAt(i)); }
    std::string GetStringAt(int index) const override
    {
        const Entry* e = GetEntry(index);
        return e != nullptr ? e->text : std::string();
    }
    // Orders the entries by compare (below 0, 0, above 0) and remembers it
    // with its context; answers true.
    bool Sort(Compare compare, void* context);

private:
    Compare m_compare = nullptr;
    void* m_context = nullptr;
};

#endif
