// JPEG decoder over the Intel JPEG library loaded at run time. The library
// decodes a region of interest into a caller's DIB buffer: the decoder asks
// for 32 rows at a time into its band and hands rows out of the band.
#include "OvkBGCodecIntel.h"

#include <mutex>
#include <new>
#include <string.h>

#include <mmintrin.h>
#include <windows.h>

namespace {
namespace ovkbg_djpg_intel {

// Each entry returns an int status. The header, probe and Init calls below count only 0 as
// success, while the band read in ReadLine rejects only negative values.
typedef int (*IjlInitFn)(OvkBGIjlProperties*);
typedef int (*IjlFreeFn)(OvkBGIjlProperties*);
typedef int (*IjlReadFn)(OvkBGIjlProperties*, int);

// The process's binding. Guarded by g_bindLock while it is being made;
// decoders on any thread read it once g_bound is set.
std::mutex g_bindLock;
// Kept for the life of the process. Once Bind succeeds the module is not freed here, so the three
// entry pointers stay valid.
HMODULE g_module = nullptr;
IjlInitFn g_init = nullptr;
IjlFreeFn g_free = nullptr;
IjlReadFn g_read = nullptr;
bool g_bound = false;

// Resolves the three entries; the whole binding stays clear unless all are
// found.
bool Bind(HMODULE module)
{
    // Each lookup runs only if the one before it succeeded, so testing the last pointer covers all
    // three. Nothing global is written until then, and a failed bind leaves no half-filled set.
    const FARPROC init = GetProcAddress(module, "ijlInit");
    const FARPROC free = init ? GetProcAddress(module, "ijlFree") : nullptr;
    const FARPROC read = free ? GetProcAddress(module, "ijlRead") : nullptr;
    if (!read)
        return false;
    g_init = reinterpret_cast<IjlInitFn>(reinterpret_cast<void*>(init));
    g_free = reinterpret_cast<IjlFreeFn>(reinterpret_cast<void*>(free));
    g_read = reinterpret_cast<IjlReadFn>(reinterpret_cast<void*>(read));
    g_module = module;
    return true;
}

// The two arrays run in parallel: one index picks an extension and its filter text. Entry 0 of
// each goes to the base class, and GetAttribute accepts exactly the indices 0 and 1.
const char* const kExtensions[2] = {"jpg", "jpeg"};
const char* const kFilterTexts[2] = {"JPEG [*.jpg]", "JPEG [*.jpeg]"};

}  // namespace ovkbg_djpg_intel
}  // namespace

// ---------------------------------------------------------------------------
// Library binding

int IntelJpegLibrary::Load()
{
    using namespace ovkbg_djpg_intel;
    // The lock spans the whole load, so two threads constructing decoders at once cannot both
    // bind. A failure is not remembered: g_bound stays false and the next call tries the library
    // again.
    std::lock_guard<std::mutex> guard(g_bindLock);
    if (g_bound)
        return kOvkBGOk;
    HMODULE module = LoadLibraryA("ijl11.dll");
    if (!module)
        return kOvkBGLibraryFailure;
    if (!Bind(module)) {
        // Bind has stored nothing at this point, so the module can be dropped without leaving
        // pointers into it.
        FreeLibrary(module);
        return kOvkBGLibraryFailure;
    }
    g_bound = true;
    return kOvkBGOk;
}

// Taking the lock also orders memory: a caller that sees true sees the entry pointers written
// before the flag was set. The flag is not cleared afterwards, so the wrappers below may use the
// pointers after the lock is released.
bool IntelJpegLibrary::IsBound()
{
    using namespace ovkbg_djpg_intel;
    std::lock_guard<std::mutex> guard(g_bindLock);
    return g_bound;
}

// Without a binding the wrappers answer -2, which counts as a failure both for callers that test
// for non-zero and for those that test for a negative value.
int IntelJpegLibrary::Init(OvkBGIjlProperties* properties)
{
    using namespace ovkbg_djpg_intel;
    return IsBound() ? g_init(properties) : -2;
}

int IntelJpegLibrary::Free(OvkBGIjlProperties* properties)
{
    using namespace ovkbg_djpg_intel;
    return IsBound() ? g_free(properties) : -2;
}

int IntelJpegLibrary::Read(OvkBGIjlProperties* properties, int mode)
{
    using namespace ovkbg_djpg_intel;
    return IsBound() ? g_read(properties, mode) : -2;
}

// ---------------------------------------------------------------------------
// Decoder

OvkBGDjpgIntel::OvkBGDjpgIntel(const void* bytes, unsigned int size, const char* path)
    : OvkBGDecodeCommon(ovkbg_djpg_intel::kExtensions[0], ovkbg_djpg_intel::kFilterTexts[0])
{
    (void)IntelJpegLibrary::Load();  // every operation checks the binding again
    // A failed allocation leaves the pointer null instead of throwing. ReadHeader and IsFormat
    // test it before use.
    m_properties.reset(new (std::nothrow) OvkBGIjlProperties);
    if (bytes) {
        // Only the pointer is kept, so the caller's buffer must stay valid for as long as this
        // decoder may read from it. The path below is copied instead.
        m_bytes = bytes;
        m_size = size;
    }
    if (path) {
        const size_t n = strlen(path) + 1;
        m_path.reset(new (std::nothrow) char[n]);
        if (m_path)
            memcpy(m_path.get(), path, n);
    }
}

OvkBGDjpgIntel::~OvkBGDjpgIntel()
{
    Reset();
}

void OvkBGDjpgIntel::SetSource()
{
    // Memory takes precedence when both sources were given, matching the mode choice in ReadHeader
    // and ReadLine. The unused side is cleared. Init must come first, as it is handed the whole
    // property block.
    if (m_bytes) {
        m_properties->jpegBytes = m_bytes;
        m_properties->jpegSizeBytes = static_cast<int>(m_size);
        m_properties->jpegFile = nullptr;
    } else {
        m_properties->jpegBytes = nullptr;
        m_properties->jpegSizeBytes = 0;
        m_properties->jpegFile = m_path.get();
    }
}

int OvkBGDjpgIntel::Open()
{
    // Keeps exceptions from leaving the decoder: whatever is thrown while opening undoes the
    // partial state and becomes a result code.
    try {
        return OvkBGDecodeCommon::Open();
    } catch (...) {
        Reset();
        return kOvkBGException;
    }
}

int OvkBGDjpgIntel::ReadHeader()
{
    // Without the library nothing can be read, whatever the source.
    if (IntelJpegLibrary::Load() != kOvkBGOk)
        return kOvkBGLibraryFailure;
    if (!m_properties || (!m_bytes && !m_path))
        return kOvkBGNoSource;
    *m_properties = OvkBGIjlProperties();
    if (IntelJpegLibrary::Init(m_properties.get()) != 0) {
        // m_initialised is still false here, so Reset would skip this block; it has to be freed on
        // the spot.
        IntelJpegLibrary::Free(m_properties.get());
        return kOvkBGLibraryFailure;
    }
    // From here on Reset owes the library a Free. The failing returns below leave the flag set so
    // that it still happens.
    m_initialised = true;
    SetSource();
    if (IntelJpegLibrary::Read(m_properties.get(), m_bytes ? kOvkBGIjlBufferParams : kOvkBGIjlFileParams) != 0)
        return kOvkBGLibraryFailure;
    // The sizes are checked in 64 bits before they are narrowed to int, so an absurd header cannot
    // wrap into a plausible row or image size.
    const long long width = m_properties->jpegWidth;
    const long long height = m_properties->jpegHeight;
    const long long bytes = OvkBGImageBytes64(width, height, 24);
    if (width < 1 || height < 1 || bytes < 0 || bytes > kOvkBGMaxImageBytes)
        return kOvkBGUnsupported;
    m_width = static_cast<int>(width);
    m_height = static_cast<int>(height);
    // Rows are padded to a multiple of four bytes: a width of 5 gives 15 bytes of pixels and (15 +
    // 3) & ~3 = 16 bytes per row.
    m_rowBytes = static_cast<int>((width * 3 + 3) & ~3LL);
    return kOvkBGOk;
}

int OvkBGDjpgIntel::Reset()
{
    // Free comes before ResetRead, while the band that dibBytes may point to still exists.
    // Clearing the flag afterwards makes a second Reset harmless.
    if (m_initialised && m_properties)
        IntelJpegLibrary::Free(m_properties.get());
    m_initialised = false;
    m_open = false;
    m_width = m_height = m_rowBytes = 0;
    return ResetRead();
}

int OvkBGDjpgIntel::ResetRead()
{
    m_band.reset();
    m_bandRows = 0;
    m_bandTop = 0;
    return OvkBGDecodeCommon::ResetRead();
}

bool OvkBGDjpgIntel::IsFormat()
{
    // An open decoder answers false, since its property block is in use by the library.
    if (!m_properties || (!m_bytes && !m_path) || m_open || IntelJpegLibrary::Load() != kOvkBGOk)
        return false;
    OvkBGIjlProperties probe;
    bool found = false;
    if (IntelJpegLibrary::Init(&probe) == 0) {
        // SetSource writes to m_properties, so the fresh probe is swapped in for the test and
        // swapped out again. The decoder's own block comes back unchanged and the probe, now
        // holding the library's state, is the one freed.
        std::swap(*m_properties, probe);
        SetSource();
        // Parameters as for a file also for a memory source, as the library
        // has always been asked.
        found = IntelJpegLibrary::Read(m_properties.get(), kOvkBGIjlFileParams) == 0;
        std::swap(*m_properties, probe);
    }
    IntelJpegLibrary::Free(&probe);
    return found;
}

int OvkBGDjpgIntel::GetImageInfo(int* width, int* height, int* rowBytes, int* bitCount, int* pixelKind, int image,
                                 int level)
{
    return AnswerImageInfo(width, height, rowBytes, bitCount, pixelKind, image, level, m_width, m_height, m_rowBytes,
                           24, kOvkBGPlainPixels);
}

int OvkBGDjpgIntel::GetAttribute(int type, void* data, int index, int image, int level)
{
    using namespace ovkbg_djpg_intel;
    if (!data || !ValidImageLevel(image, level))
        return kOvkBGBadArgument;
    // The count is answered before the index is looked at, so any index will do for this query.
    if (type == kOvkBGCodecExtensionCount) {
        *static_cast<int*>(data) = 2;
        return kOvkBGOk;
    }
    if ((type != kOvkBGCodecExtension && type != kOvkBGCodecFilterText) || index < 0 || index > 1)
        return kOvkBGBadArgument;
    return OvkBGCopyAttributeText(data, type == kOvkBGCodecExtension ? kExtensions[index] : kFilterTexts[index]);
}

int OvkBGDjpgIntel::StartRows()
{
    const size_t bandBytes = static_cast<size_t>(m_rowBytes) * kBandRows;
    m_band.reset(new (std::nothrow) unsigned char[bandBytes]());  // zeroed: the library leaves row padding alone
    if (!m_band)
        return kOvkBGNoMemory;
    m_properties->dibBytes = m_band.get();
    m_properties->dibWidth = m_width;
    m_properties->dibHeight = kBandRows;
    // The gap between pixels and row size: for a width of 5 it is 16 - 15 = 1 byte.
    m_properties->dibPadBytes = m_rowBytes - 3 * m_width;
    m_properties->dibChannels = 3;
    m_properties->dibColour = 2;
    // No rows are valid yet, which forces the first ReadLine to decode.
    m_bandRows = 0;
    return kOvkBGOk;
}

int OvkBGDjpgIntel::ReadLine(void* destination)
{
    const int state = RowReadState(destination, m_height);
    if (state != kOvkBGOk)
        return state;
    // Decodes only when the wanted row lies outside the band. Reading from row 0, the band covers
    // rows 0 to 31; row 32 starts a new one with roiTop 32 and roiBottom 64, and row 33 is then
    // copied from one row into it.
    if (m_bandRows == 0 || m_row < m_bandTop || m_row >= m_bandTop + m_bandRows) {
        m_properties->roiLeft = 0;
        m_properties->roiTop = m_row;
        m_properties->roiRight = m_width;
        m_properties->roiBottom = m_row + kBandRows;
        const int r = IntelJpegLibrary::Read(m_properties.get(), m_bytes ? kOvkBGIjlBufferRegion : kOvkBGIjlFileRegion);
        if (r < 0) {
            _mm_empty();  // the library may leave the MMX state in use
            // The band may be partly overwritten, so it is marked empty and a repeated call
            // decodes again.
            m_bandRows = 0;
            return kOvkBGLibraryFailure;
        }
        m_bandTop = m_row;
        m_bandRows = kBandRows;
    }
    // Copies the padding too, so the destination needs m_rowBytes bytes, not just three per pixel.
    memcpy(destination, m_band.get() + static_cast<size_t>(m_row - m_bandTop) * m_rowBytes,
           static_cast<size_t>(m_rowBytes));
    ++m_row;
    return kOvkBGOk;
}

int OvkBGDjpgIntel::EndRead()
{
    // Not reading, whether open or not, is this decoder's one refusal.
    if (!m_reading)
        return kOvkBGNotReading;
    (void)ResetRead();
    return kOvkBGOk;
}

int OvkBGDjpgIntel::SetLine(int row)
{
    const int state = ReadingState();
    if (state != kOvkBGOk)
        return state;
    // The row after the last is refused as well; valid rows are 0 to m_height - 1.
    if (row < 0 || row >= m_height)
        return kOvkBGBadArgument;
    m_row = row;
    m_bandRows = 0;  // the next row decodes its band afresh
    return kOvkBGOk;
}
