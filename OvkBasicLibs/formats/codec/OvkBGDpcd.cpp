// Photo CD: the binding to PcdLib32.dll (two sets of entry points, the
// decoder's and the native reader's, each loaded once and kept) and the
// codec library's decoder, which reads one row per library block.
#include "OvkBGCodecPcd.h"

#include <mutex>
#include <new>
#include <string.h>

#include <windows.h>

namespace {
namespace ovkbg_dpcd {

// One binding: its module and entry points. Filled under g_loadLock; read
// by any thread once loaded is set.
struct Binding {
    // Stays loaded once the binding succeeds, since the entries point into it.
    HMODULE module = nullptr;
    PhotoCdEntries entries;
    bool loaded = false;
};

std::mutex g_loadLock;  // guards both bindings while they are loaded
// Indexed by PhotoCdBinding. The two slots load independently, so one can be ready while the other
// has failed or was not asked for.
Binding g_bindings[2];

// Stores the result even when the name is missing, so the output is then null. The return value is
// what lets Resolve chain the lookups and stop at the first gap.
template <class Fn> bool Get(HMODULE module, const char* name, Fn* out)
{
    const FARPROC p = GetProcAddress(module, name);
    *out = reinterpret_cast<Fn>(reinterpret_cast<void*>(p));
    return p != nullptr;
}

const char kPcdExtension[] = "pcd";
const char kPcdFilterText[] = "PhotoCD[*.pcd]";

}  // namespace ovkbg_dpcd
}  // namespace

// ---------------------------------------------------------------------------
// Binding

bool PhotoCdLibrary::Resolve(PhotoCdBinding binding, void* module)
{
    using namespace ovkbg_dpcd;
    // Runs under the lock held by LoadModule and fills a local set first, so a failed lookup
    // cannot leave a mixture of entries in the shared binding.
    HMODULE m = static_cast<HMODULE>(module);
    PhotoCdEntries e;
    bool all = Get(m, "PCDopen", &e.open) && Get(m, "PCDclose", &e.close) && Get(m, "PCDgetRotation", &e.getRotation) &&
               Get(m, "PCDsetResolution", &e.setResolution) && Get(m, "PCDsetTransform", &e.setTransform) &&
               Get(m, "PCDgetBytesPerRow", &e.getBytesPerRow) && Get(m, "PCDgetBlock", &e.getBlock) &&
               Get(m, "PCDloadImage", &e.loadImage) && Get(m, "PCDsetProgress", &e.setProgress) &&
               Get(m, "PCDsetAbort", &e.setAbort) && Get(m, "PCDreadImageInfo", &e.readImageInfo) &&
               Get(m, "PCDgetSize", &e.getSize) && Get(m, "PCDsetFormat", &e.setFormat) &&
               Get(m, "PCDgetCount", &e.getCount);
    // Only the reader binding needs this entry. A library without it can still serve the decoder
    // binding.
    if (all && binding == kPhotoCdReaderBinding)
        all = Get(m, "PCDreadInfoFile", &e.readInfoFile);
    g_bindings[binding].entries = all ? e : PhotoCdEntries();
    return all;
}

int PhotoCdLibrary::LoadModule(PhotoCdBinding binding)
{
    using namespace ovkbg_dpcd;
    // Held from the check to the final flag, so each binding is filled by one thread at a time. A
    // missing library gives -1, a library lacking an entry gives kOvkBGLibraryFailure, and either
    // way a later call tries again.
    std::lock_guard<std::mutex> guard(g_loadLock);
    Binding& b = g_bindings[binding];
    if (b.loaded)
        return kOvkBGOk;
    // Windows counts loads of the same module, so each binding holds its own reference, and the
    // FreeLibrary on failure does not unload it under the other binding.
    HMODULE module = LoadLibraryA("PcdLib32.dll");
    if (!module)
        return -1;
    if (!Resolve(binding, module)) {
        FreeLibrary(module);
        return kOvkBGLibraryFailure;
    }
    b.module = module;
    // Set last, after the entries are in place, because IsLoaded is the gate that Open relies on.
    b.loaded = true;
    return kOvkBGOk;
}

bool PhotoCdLibrary::IsLoaded(PhotoCdBinding binding)
{
    using namespace ovkbg_dpcd;
    std::lock_guard<std::mutex> guard(g_loadLock);
    return g_bindings[binding].loaded;
}

PhotoCdLibrary::~PhotoCdLibrary()
{
    Close();
}

// Reads without the lock, which holds only once the binding is loaded. Open checks that first, and
// the other methods call through here only with an image open.
const PhotoCdEntries& PhotoCdLibrary::Entries() const
{
    using namespace ovkbg_dpcd;
    return g_bindings[m_binding].entries;
}

bool PhotoCdLibrary::Open(const char* path)
{
    // One object holds one image at a time. A second Open is refused rather than replacing the
    // handle, which would lose the first image.
    if (m_image || !path || !IsLoaded(m_binding))
        return false;
    void* image = nullptr;
    // A success status with a null handle also counts as failure, because a non-null m_image is
    // what marks the object as open.
    if (Entries().open(path, &image) != 0 || !image)
        return false;
    m_image = image;
    return true;
}

// False means that nothing was open; the status of the library's own close is not reported.
// Clearing the handle makes a repeated call harmless, including the one from the destructor.
bool PhotoCdLibrary::Close()
{
    if (!m_image)
        return false;
    Entries().close(m_image);
    m_image = nullptr;
    return true;
}

bool PhotoCdLibrary::SetResolution(int resolution)
{
    return m_image && Entries().setResolution(m_image, resolution) == 0;
}

int PhotoCdLibrary::GetRotation()
{
    // Stays 0 when no image is open, so the caller cannot tell that case from an unrotated
    // picture.
    int rotation = 0;
    if (m_image)
        Entries().getRotation(m_image, &rotation);
    return rotation;
}

bool PhotoCdLibrary::SetTransform(int transform)
{
    return m_image && Entries().setTransform(m_image, transform) == 0;
}

bool PhotoCdLibrary::ReadImageInfo(void* buffer)
{
    return buffer && m_image && Entries().readImageInfo(m_image, buffer) == 0;
}

bool PhotoCdLibrary::GetCount(unsigned int* mask, unsigned short* count)
{
    return m_image && Entries().getCount(m_image, mask, count) == 0;
}

int PhotoCdLibrary::GetBytesPerRow(int right)
{
    // Zero stands for failure here, which is why BeginRead refuses any value below 1.
    int bytesPerRow = 0;
    if (!m_image || Entries().getBytesPerRow(m_image, right, &bytesPerRow) != 0)
        return 0;
    return bytesPerRow;
}

int PhotoCdLibrary::GetBlock(int top, int left, int bottom, int right, void* destination)
{
    // The two bindings keep different contracts. The reader accepts corners in either order and
    // returns 0, -1 or, for an abort, -4. The decoder passes the corners as given and returns 0 or
    // -10001, with no separate code for an abort.
    const bool reader = m_binding == kPhotoCdReaderBinding;
    if (reader) {
        if (top > bottom)
            std::swap(top, bottom);
        if (left > right)
            std::swap(left, right);
    }
    const int failed = reader ? -1 : -10001;
    if (!m_image || !destination)
        return failed;
    // The library takes the corners in the order top, left, bottom, right, as 16-bit values.
    const short rectangle[4] = {static_cast<short>(top), static_cast<short>(left), static_cast<short>(bottom),
                                static_cast<short>(right)};
    // The row size is asked for the right edge alone, so the destination must have room for rows
    // of that size, whatever the left edge is.
    int bytesPerRow = 0;
    if (Entries().getBytesPerRow(m_image, right, &bytesPerRow) != 0)
        return failed;
    // ForwardAbort writes this field while the library decodes. Without clearing it, a 1 left from
    // an earlier block would make a good block look aborted.
    m_abortAnswer = 0;
    const int status = Entries().getBlock(m_image, rectangle, destination, bytesPerRow);
    if (reader) {
        // The callback's own answer is checked beside the status, so an abort is noticed even if
        // the library reports success.
        if (status == kPcdAborted || m_abortAnswer == 1)
            return -4;
        return status != 0 ? -1 : 0;
    }
    return status != 0 || m_abortAnswer == 1 ? -10001 : 0;
}

// The library calls a plain function, so the object travels as the user pointer and is cast back
// here. Without a callback the answer is 0.
int PhotoCdLibrary::ForwardProgress(int done, int total, void* self)
{
    PhotoCdLibrary* library = static_cast<PhotoCdLibrary*>(self);
    if (library && library->m_progress)
        return library->m_progress(done, total, library->m_progressUser);
    return 0;
}

int PhotoCdLibrary::ForwardAbort(void* self)
{
    PhotoCdLibrary* library = static_cast<PhotoCdLibrary*>(self);
    if (!library)
        return 0;
    // The answer is stored as well as returned, so that GetBlock can look at it once the library
    // call is over.
    library->m_abortAnswer = library->m_abort ? library->m_abort(library->m_abortUser) : 0;
    return library->m_abortAnswer;
}

bool PhotoCdLibrary::SetProgress(PcdProgressFn progress, void* user)
{
    m_progress = progress;
    m_progressUser = user;
    // The library is told only when an image is open, so call this after Open. It receives the
    // address of this object, which must therefore not move or go away while the image is open.
    if (m_image)
        Entries().setProgress(m_image, &PhotoCdLibrary::ForwardProgress, this);
    return true;
}

bool PhotoCdLibrary::SetAbort(PcdAbortFn abort, void* user)
{
    // Passing null removes the caller's callback but leaves ForwardAbort registered; it then
    // answers 0.
    m_abort = abort;
    m_abortUser = user;
    if (m_image)
        Entries().setAbort(m_image, &PhotoCdLibrary::ForwardAbort, this);
    return true;
}

// ---------------------------------------------------------------------------
// Decoder

OvkBGDpcd::OvkBGDpcd(const char* path) : OvkBGDecodeCommon(ovkbg_dpcd::kPcdExtension, ovkbg_dpcd::kPcdFilterText)
{
    (void)PhotoCdLibrary::LoadModule(kPhotoCdDecoderBinding);
    // Optional: if the allocation fails, ReadHeader skips the image information and opening still
    // succeeds.
    m_info.reset(new (std::nothrow) unsigned char[kPcdInfoBytes]());
    if (path) {
        const size_t n = strlen(path) + 1;
        m_path.reset(new (std::nothrow) char[n]);
        if (m_path)
            memcpy(m_path.get(), path, n);
    }
    Reset();
}

OvkBGDpcd::~OvkBGDpcd()
{
    if (m_open)
        Close();
}

int OvkBGDpcd::Reset()
{
    // Destroying the library object closes its image, so Reset alone is enough to drop an open
    // picture.
    m_library.reset();
    m_open = false;
    m_levelCount = 0;
    m_defaultLevel = 0;
    m_rotation = 0;
    return ResetRead();
}

int OvkBGDpcd::ResetRead()
{
    m_outWidth = m_outHeight = 0;
    return OvkBGDecodeCommon::ResetRead();
}

int OvkBGDpcd::Open()
{
    if (m_open)
        return kOvkBGAlreadyOpen;
    // A library that did not load is reported as a missing source too, so this code does not tell
    // the two apart.
    if (!m_path || !PhotoCdLibrary::IsLoaded(kPhotoCdDecoderBinding))
        return kOvkBGNoSource;
    try {
        Reset();
        m_library.reset(new (std::nothrow) PhotoCdLibrary(kPhotoCdDecoderBinding));
        if (!m_library)
            return kOvkBGNoMemory;
        if (!m_library->Open(m_path.get())) {
            Reset();
            return kOvkBGCannotOpen;
        }
        // Set before the header is read; on failure the Reset below clears it again.
        m_open = true;
        const int r = ReadHeader();
        if (r != kOvkBGOk) {
            m_library->Close();
            Reset();
        }
        return r;
    } catch (...) {
        Reset();
        return kOvkBGException;
    }
}

int OvkBGDpcd::ReadHeader()
{
    unsigned int mask = 0;
    unsigned short count = 0;
    if (!m_library->GetCount(&mask, &count))
        return kOvkBGLibraryFailure;
    m_rotation = m_library->GetRotation();
    m_defaultLevel = 0;
    m_levelCount = 0;
    for (int code = 0; code < count && code < kResolutions; ++code) {
        // Levels are numbered without gaps, while codes may have them. With count 3 and mask 6,
        // code 0 is skipped, code 1 becomes level 0 and code 2 becomes level 1. m_levelCode maps a
        // level back to the code that SetResolution wants.
        if (!(mask & (1u << code)))
            continue;
        // The default is the 768 × 512 level, numbered among the levels
        // present (the level numbers are what callers pass).
        if (code == kDefaultResolution)
            m_defaultLevel = m_levelCount;
        m_levelCode[m_levelCount] = code;
        m_levelWidth[m_levelCount] = ResolutionWidth(code);
        m_levelHeight[m_levelCount] = ResolutionHeight(code);
        ++m_levelCount;
    }
    // If only the default resolution is absent, m_defaultLevel stays 0 and the first level present
    // serves instead.
    if (m_levelCount == 0)
        return kOvkBGUnsupported;
    // The result is ignored because the information is an extra; a picture without it can still be
    // decoded.
    if (m_info)
        m_library->ReadImageInfo(m_info.get());
    return kOvkBGOk;
}

int OvkBGDpcd::Close()
{
    if (!m_open)
        return kOvkBGNotOpen;
    try {
        // The first error is the one returned, but a failing EndRead does not stop the image from
        // being closed and the state from being reset.
        int r = kOvkBGOk;
        if (m_reading)
            r = EndRead();
        if (!m_library->Close() && r == kOvkBGOk)
            r = kOvkBGLibraryFailure;
        Reset();
        return r;
    } catch (...) {
        Reset();
        return kOvkBGException;
    }
}

bool OvkBGDpcd::IsFormat()
{
    if (!m_path || !PhotoCdLibrary::IsLoaded(kPhotoCdDecoderBinding))
        return false;
    // A separate object does the test, so a picture already open in this decoder is left alone.
    PhotoCdLibrary probe(kPhotoCdDecoderBinding);
    const bool found = probe.Open(m_path.get());
    probe.Close();
    return found;
}

int OvkBGDpcd::LevelIndex(int level) const
{
    // Callers treat a negative index as a level that does not exist.
    return OvkBGPickLevel(level, m_levelWidth, m_levelCount, m_defaultLevel);
}

int OvkBGDpcd::GetImageInfo(int* width, int* height, int* rowBytes, int* bitCount, int* pixelKind, int image, int level)
{
    if (!m_open)
        return kOvkBGNotOpen;
    const int index = LevelIndex(level);
    if (image != 0 || index < 0)
        return kOvkBGBadArgument;
    // Rows are padded to four bytes: 768 pixels take 2304 bytes, already a multiple of four.
    // BeginRead holds the library to this same size.
    const int w = m_levelWidth[index];
    OvkBGFillImageInfo(width, height, rowBytes, bitCount, pixelKind, w, m_levelHeight[index], (w * 3 + 3) & ~3, 24,
                       kOvkBGPlainPixels);
    return kOvkBGOk;
}

int OvkBGDpcd::GetLevelCount(int image)
{
    return m_open && image == 0 ? m_levelCount : 0;
}

int OvkBGDpcd::GetAttribute(int type, void* data, int index, int, int)
{
    using namespace ovkbg_dpcd;
    if (!data)
        return kOvkBGBadArgument;
    // Answered before the index check, so the count can be asked with any index. Image and level
    // play no part in this method.
    if (type == kOvkBGCodecExtensionCount) {
        *static_cast<int*>(data) = 1;
        return kOvkBGOk;
    }
    if (index != 0)
        return kOvkBGBadArgument;
    if (type == kOvkBGCodecExtension)
        return OvkBGCopyAttributeText(data, kPcdExtension);
    if (type == kOvkBGCodecFilterText)
        return OvkBGCopyAttributeText(data, kPcdFilterText);
    return kOvkBGBadArgument;
}

int OvkBGDpcd::BeginRead(int image, int level)
{
    if (!m_open)
        return kOvkBGNotOpen;
    if (m_reading)
        return kOvkBGAlreadyReading;
    const int index = LevelIndex(level);
    if (image != 0 || index < 0)
        return kOvkBGBadArgument;
    // Resolution and transform are set before the row size is asked, so that the check below sees
    // the settings the blocks will be read with.
    if (!m_library->SetResolution(m_levelCode[index]))
        return kOvkBGLibraryFailure;
    if (!m_library->SetTransform(TransformOf(m_rotation)))
        return kOvkBGLibraryFailure;
    // A library row wider than the caller's row would write past it.
    const int libraryRowBytes = m_library->GetBytesPerRow(m_levelWidth[index]);
    if (libraryRowBytes < 1 || libraryRowBytes > ((m_levelWidth[index] * 3 + 3) & ~3))
        return kOvkBGLibraryFailure;
    // Reading state is set only after every library call has passed, so a failed BeginRead leaves
    // the decoder open and not reading.
    m_outWidth = m_levelWidth[index];
    m_outHeight = m_levelHeight[index];
    m_reading = true;
    m_row = 0;
    return kOvkBGOk;
}

int OvkBGDpcd::ReadLine(void* destination)
{
    const int state = RowReadState(destination, m_outHeight);
    if (state != kOvkBGOk)
        return state;
    try {
        // Block rows count from the bottom: the picture's top row first.
        const int r = m_library->GetBlock(m_outHeight - m_row - 1, 0, m_outHeight - m_row, m_outWidth, destination);
        // The low 16 bits decide. GetBlock's -10001 leaves 0xD8EF there, so its failure is caught.
        // For a height of 512, row 0 asks for the block from 511 to 512 and row 511 for the block
        // from 0 to 1.
        if ((r & 0xFFFF) != 0)
            return kOvkBGLibraryFailure;
    } catch (...) {
        return kOvkBGException;
    }
    // Advances only after success, so a call repeated after a failure asks for the same row.
    ++m_row;
    return kOvkBGOk;
}

int OvkBGDpcd::SetLine(int row)
{
    // Each row is a block of its own, so moving needs no decoding. A negative row becomes 0, a
    // large one is stored unchecked and meets the height test in ReadLine, and outside a read the
    // call does nothing yet returns kOvkBGOk.
    if (m_open && m_reading)
        m_row = row < 0 ? 0 : row;
    return kOvkBGOk;
}
