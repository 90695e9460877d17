// FlashPix through the toolkit of platform/fpx: the wrapper that serialises
// every toolkit call, the decoder and the writer adapter.
//
// Decoder stages: Open opens the image and a world and lists the levels
// (each half the previous); BeginRead at level 0 reads rows one at a time
// from the file (ReadRectangle at the full resolution); at another level it
// renders the whole level once into a 32-bit buffer through a window on the
// world and ReadLine copies rows out of it.
#include "OvkBGCodecFpx.h"

#include <atomic>
#include <new>
#include <string.h>

#include <windows.h>

namespace {
namespace ovkbg_dfpx {

// The toolkit lock: 0 free, 1 held. Taken by swapping 1 in, sleeping 1 ms
// while it was already held; released by storing 0.
std::atomic<unsigned char> g_lock{0};

// Holds the toolkit lock for one scope, so it is released on each return and also when a toolkit
// call throws. The lock is not recursive: a function that holds it must not call another wrapper,
// or it would wait for itself forever.
class ToolkitLock {
public:
    ToolkitLock()
    {
        // exchange returns the previous value, so seeing 0 means that this thread has just taken
        // the lock. Acquire here pairs with the release store in the destructor, which makes one
        // holder's writes visible to the next.
        while (g_lock.exchange(1, std::memory_order_acquire) == 1)
            Sleep(1);
    }
    ~ToolkitLock() { g_lock.store(0, std::memory_order_release); }
    // A copy would release the lock a second time, possibly while another thread holds it.
    ToolkitLock(const ToolkitLock&) = delete;
    ToolkitLock& operator=(const ToolkitLock&) = delete;
};

// Set by StartToolkit and cleared by StopToolkit; separate from g_moduleStarted, which the
// decoder's constructor sets and Open checks.
std::atomic<bool> g_started{false};        // the library's start sequence ran
std::atomic<bool> g_moduleStarted{false};  // the decoder module's own start ran
std::atomic<bool> g_failStart{false};      // tests: the toolkit cannot start

const unsigned long kMemoryLimit = 8000000;
// Used both for creating images and for counting levels, so the two agree on the tile size.
const unsigned int kTileSide = 64;

// Runs the toolkit's set-up calls in order and stops at the first one that fails. Each call takes
// the lock for itself, so this function must be entered without it. The two started flags are left
// to the callers, StartToolkit and the decoder's constructor.
int StartSequence()
{
    if (g_failStart)
        return kOvkBGLibraryFailure;
    try {
        if (OvkBGfpxSdk::InitSystem() != 0)
            return kOvkBGLibraryFailure;
        const unsigned long limit = kMemoryLimit;
        if (OvkBGfpxSdk::InitSystemWithLimit(&limit) != 0 || OvkBGfpxSdk::SetUnit(3) != 0 ||
            OvkBGfpxSdk::SetTileErrorMode(0) != 0)
            return kOvkBGLibraryFailure;
    } catch (...) {
        return kOvkBGException;
    }
    return kOvkBGOk;
}

// Starts the toolkit when the library loads and stops it when it unloads.
struct ToolkitLifetime {
    // Runs during static initialisation. The atomics above have constant initialisers, so they
    // already hold their values by then. The result is dropped because a constructor has nobody to
    // report it to; IsStarted tells the outcome later.
    ToolkitLifetime() { (void)OvkBGfpxSdk::StartToolkit(kMemoryLimit); }
    ~ToolkitLifetime() { (void)OvkBGfpxSdk::StopToolkit(); }
};
ToolkitLifetime g_lifetime;

const char kFpxExtension[] = "fpx";
const char kFpxFilterText[] = "FlashPix[*.fpx]";

}  // namespace ovkbg_dfpx
}  // namespace

// ---------------------------------------------------------------------------
// Wrapper

namespace OvkBGfpxSdk {

// Opaque black if read in the order red, green, blue, alpha.
const unsigned char kReadingBackground[4] = {0, 0, 0, 255};

// This wrapper and those after it follow one pattern: take the lock, make a single toolkit call
// and pass its result on unchanged, with 0 as success. Sequences of calls, such as RenderImage,
// are therefore not atomic; another thread can use the toolkit between two steps.
int InitSystem()
{
    using namespace ovkbg_dfpx;
    ToolkitLock lock;
    return FpxInitSystem();
}

int InitSystemWithLimit(const unsigned long* bytes)
{
    using namespace ovkbg_dfpx;
    ToolkitLock lock;
    return FpxInitSystemWithLimit(bytes);
}

int ClearSystem()
{
    using namespace ovkbg_dfpx;
    ToolkitLock lock;
    return FpxClearSystem();
}

int SetUnit(int unit)
{
    using namespace ovkbg_dfpx;
    ToolkitLock lock;
    return FpxSetUnit(unit);
}

int SetTileErrorMode(int mode)
{
    using namespace ovkbg_dfpx;
    ToolkitLock lock;
    return FpxSetTileErrorMode(mode);
}

int IsFlashPixFile(const char* path)
{
    using namespace ovkbg_dfpx;
    ToolkitLock lock;
    return FpxIsFlashPixFile(path);
}

int OpenImage(const char* path, unsigned int* width, unsigned int* height, unsigned int* tileWidth,
              unsigned int* tileHeight, FpxColourSpace* colourSpace, FpxImage** image)
{
    using namespace ovkbg_dfpx;
    ToolkitLock lock;
    return FpxOpenImage(path, nullptr, width, height, tileWidth, tileHeight, colourSpace, image);
}

int CreateImage(const char* path, unsigned int width, unsigned int height, const FpxColourSpace* colourSpace,
                const unsigned char* background, int compression, FpxImage** image)
{
    using namespace ovkbg_dfpx;
    ToolkitLock lock;
    return FpxCreateImage(path, width, height, kTileSide, kTileSide, colourSpace, background, compression, image);
}

int CloseImage(FpxImage* image)
{
    using namespace ovkbg_dfpx;
    ToolkitLock lock;
    return FpxCloseImage(image);
}

int SetImageOption(FpxImage* image, int option)
{
    using namespace ovkbg_dfpx;
    ToolkitLock lock;
    return FpxSetImageOption(image, option);
}

int GetResolutionCount(FpxImage* image, unsigned short* count)
{
    using namespace ovkbg_dfpx;
    ToolkitLock lock;
    return FpxGetResolutionCount(image, count);
}

int CountLevels(unsigned int width, unsigned int height, unsigned int* count)
{
    using namespace ovkbg_dfpx;
    ToolkitLock lock;
    return FpxCountLevels(width, height, kTileSide, count);
}

int ReadRectangle(FpxImage* image, unsigned int x0, unsigned int y0, unsigned int x1, unsigned int y1,
                  unsigned int resolution, const FpxImageDesc* desc)
{
    using namespace ovkbg_dfpx;
    ToolkitLock lock;
    return FpxReadRectangle(image, x0, y0, x1, y1, resolution, desc);
}

int WriteLine(FpxImage* image, const FpxImageDesc* line)
{
    using namespace ovkbg_dfpx;
    ToolkitLock lock;
    return FpxWriteLine(image, line);
}

int SetQuality(FpxImage* image, int quality)
{
    using namespace ovkbg_dfpx;
    ToolkitLock lock;
    return FpxSetQuality(image, quality);
}

int GetThumbnail(FpxImage* image, unsigned int* width, unsigned int* height, const FpxImageDesc* desc)
{
    using namespace ovkbg_dfpx;
    ToolkitLock lock;
    return FpxGetThumbnail(image, width, height, desc);
}

int CreateWorld(const FpxColourSpace* colourSpace, const unsigned char* background, FpxWorld** world)
{
    using namespace ovkbg_dfpx;
    ToolkitLock lock;
    // The world has a fixed size of 1000 by 1000. RenderImage does not depend on that number,
    // since it asks for the image's rectangle after adding it.
    return FpxCreateWorld(1000.0f, 1000.0f, colourSpace, background, world);
}

int DeleteWorld(FpxWorld* world)
{
    using namespace ovkbg_dfpx;
    ToolkitLock lock;
    return FpxDeleteWorld(world);
}

int AddImage(FpxWorld* world, FpxImage* image, int* layer)
{
    using namespace ovkbg_dfpx;
    ToolkitLock lock;
    return FpxAddImage(world, image, layer);
}

int GetImageInWorld(FpxWorld* world, int layer, float placement[8])
{
    using namespace ovkbg_dfpx;
    ToolkitLock lock;
    return FpxGetImageInWorld(world, layer, placement);
}

int GetImageRect(FpxWorld* world, int layer, float* x0, float* y0, float* x1, float* y1)
{
    using namespace ovkbg_dfpx;
    ToolkitLock lock;
    return FpxGetImageRect(world, layer, x0, y0, x1, y1);
}

int CreateViewWindow(FpxWorld* world, float x0, float y0, float width, float height, unsigned int pixelWidth,
                     unsigned int pixelHeight, FpxWindow** window)
{
    using namespace ovkbg_dfpx;
    ToolkitLock lock;
    return FpxCreateWindow(world, x0, y0, width, height, pixelWidth, pixelHeight, window);
}

int SetViewBackground(FpxWorld* world, const FpxColourSpace* colourSpace, const unsigned char* background)
{
    using namespace ovkbg_dfpx;
    ToolkitLock lock;
    return FpxSetViewBackground(world, colourSpace, background);
}

int ReadWindow(FpxWindow* window, const FpxImageDesc* desc)
{
    using namespace ovkbg_dfpx;
    ToolkitLock lock;
    return FpxReadWindow(window, desc);
}

int DeleteWindow(FpxWindow* window)
{
    using namespace ovkbg_dfpx;
    ToolkitLock lock;
    return FpxDeleteWindow(window);
}

int StartToolkit(unsigned long)
{
    using namespace ovkbg_dfpx;
    // Repeated calls succeed without running the sequence again. After a failure the flag stays
    // false, so a later call tries again.
    if (g_started)
        return kOvkBGOk;
    const int r = StartSequence();
    if (r == kOvkBGOk)
        g_started = true;
    return r;
}

int StopToolkit()
{
    using namespace ovkbg_dfpx;
    if (!g_started)
        return kOvkBGOk;
    try {
        // An exception leaves both flags set, so the toolkit still counts as started and
        // StopToolkit can be called again.
        ClearSystem();
    } catch (...) {
        return kOvkBGException;
    }
    g_started = false;
    // Decoders depend on the same toolkit: once it is cleared, Open must refuse until a new
    // decoder has run the start sequence again.
    g_moduleStarted = false;
    return kOvkBGOk;
}

bool IsStarted()
{
    using namespace ovkbg_dfpx;
    return g_started;
}

void SimulateStartFailure(bool fail)
{
    using namespace ovkbg_dfpx;
    // Makes later start sequences fail. Clearing g_moduleStarted as well has the next decoder's
    // constructor run the sequence and fail, after which Open answers kOvkBGNoSource. Turning the
    // failure off restores no flag; the next constructor does that.
    g_failStart = fail;
    if (fail)
        g_moduleStarted = false;
}

// Describes pixels stored as blue, green, red and, at 32 bits, alpha, without copying them. The
// description points into row, so row must outlive every call that uses it.
FpxImageDesc RowDescription(unsigned char* row, int width, int bits, int lines)
{
    (void)lines;
    FpxImageDesc d = {};
    // Any depth other than 32 is treated as three bytes a pixel. At 32 bits and a width of 10,
    // neighbouring pixels are 4 bytes apart and rows 40.
    const int step = bits == 32 ? 4 : 3;
    d.components = step;
    d.component[0] = {row + 2, kFpxRed, step, width * step};
    d.component[1] = {row + 1, kFpxGreen, step, width * step};
    d.component[2] = {row, kFpxBlue, step, width * step};
    if (step == 4)
        d.component[3] = {row + 3, kFpxAlpha, step, width * step};
    return d;
}

FpxColourSpace ReadingColourSpace()
{
    FpxColourSpace c = {};
    c.components = 4;
    c.colours[0] = kFpxAlpha;
    c.colours[1] = kFpxRed;
    c.colours[2] = kFpxGreen;
    c.colours[3] = kFpxBlue;
    c.uncalibrated = 0;
    return c;
}

// Draws the whole image scaled to width by height, through a world and window made for this call
// alone. pixels must hold width * height * 4 bytes. The image still belongs to the caller; the
// world and the window are deleted here.
int RenderImage(FpxImage* image, int width, int height, unsigned char* pixels)
{
    const FpxColourSpace space = ReadingColourSpace();
    FpxWorld* world = nullptr;
    if (CreateWorld(&space, kReadingBackground, &world) != 0)
        return kOvkBGLibraryFailure;
    int layer = 0;
    float placement[8] = {};
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    FpxWindow* window = nullptr;
    // Every step is checked: a world without the image or a window that was
    // never made would render nothing, or garbage, as a picture.
    bool ok = AddImage(world, image, &layer) == 0 && GetImageInWorld(world, layer, placement) == 0 &&
              GetImageRect(world, layer, &x0, &y0, &x1, &y1) == 0 &&
              CreateViewWindow(world, x0, y0, x1 - x0, y1 - y0, static_cast<unsigned int>(width),
                               static_cast<unsigned int>(height), &window) == 0 &&
              SetViewBackground(world, &space, kReadingBackground) == 0;
    if (ok) {
        const FpxImageDesc desc = RowDescription(pixels, width, 32);
        ok = ReadWindow(window, &desc) == 0;
    }
    // The window goes before the world it was made from. A failed deletion also fails the
    // rendering, even though the pixels have been read.
    if (window && DeleteWindow(window) != 0)
        ok = false;
    DeleteWorld(world);
    return ok ? kOvkBGOk : kOvkBGLibraryFailure;
}

}  // namespace OvkBGfpxSdk

// ---------------------------------------------------------------------------
// Decoder

bool OvkBGDfpx::ModuleStarted()
{
    using namespace ovkbg_dfpx;
    return g_moduleStarted;
}

OvkBGDfpx::OvkBGDfpx(const char* path) : OvkBGDecodeCommon(ovkbg_dfpx::kFpxExtension, ovkbg_dfpx::kFpxFilterText)
{
    using namespace ovkbg_dfpx;
    // The sequence runs until one decoder has succeeded; later ones skip it. A failure is not
    // reported here but shows up as kOvkBGNoSource from Open.
    if (!g_moduleStarted && StartSequence() == kOvkBGOk)
        g_moduleStarted = true;
    if (path) {
        const size_t n = strlen(path) + 1;
        // The decoder keeps its own copy, so the caller's string need not outlive this call. If
        // the allocation fails, m_path stays null and Open reports that there is no source.
        m_path.reset(new (std::nothrow) char[n]);
        if (m_path)
            memcpy(m_path.get(), path, n);
    }
}

// Releases the world and the image even if the caller never called Close.
OvkBGDfpx::~OvkBGDfpx()
{
    Reset();
}

// Ends a pass over the rows: drops the rendered level and its size, then lets the base clear the
// reading flag and the row. The image and the level list stay, so another BeginRead can follow.
int OvkBGDfpx::ResetRead()
{
    m_direct = false;
    m_outWidth = m_outHeight = 0;
    m_render.reset();
    return OvkBGDecodeCommon::ResetRead();
}

// Can be called in any state, including halfway through a failed Open, because each handle is
// tested before it is released. Both handles are set to null afterwards, so a second call releases
// nothing twice.
int OvkBGDfpx::Reset()
{
    ResetRead();
    if (m_world)
        OvkBGfpxSdk::DeleteWorld(m_world);
    m_world = nullptr;
    if (m_image)
        OvkBGfpxSdk::CloseImage(m_image);
    m_image = nullptr;
    m_open = false;
    m_width = m_height = 0;
    m_levelCount = 1;
    m_levelWidth.reset();
    m_levelHeight.reset();
    return kOvkBGOk;
}

int OvkBGDfpx::Open()
{
    using namespace ovkbg_dfpx;
    // The source is checked before the open state, so a decoder without a path or a started
    // toolkit answers kOvkBGNoSource.
    if (!m_path || !g_moduleStarted)
        return kOvkBGNoSource;
    if (m_open)
        return kOvkBGAlreadyOpen;
    // Each way out of this block other than success goes through Reset, so a failed Open leaves no
    // world, image or level list behind.
    try {
        Reset();
        const FpxColourSpace space = OvkBGfpxSdk::ReadingColourSpace();
        if (OvkBGfpxSdk::CreateWorld(&space, OvkBGfpxSdk::kReadingBackground, &m_world) != 0) {
            Reset();
            return -1;
        }
        FpxColourSpace fileSpace = {};
        unsigned int tw = 0, th = 0;
        if (OvkBGfpxSdk::OpenImage(m_path.get(), &m_width, &m_height, &tw, &th, &fileSpace, &m_image) != 0) {
            Reset();
            return kOvkBGCannotOpen;
        }
        const int r = ReadHeader();
        if (r != kOvkBGOk) {
            Reset();
            return r;
        }
        m_open = true;
        return kOvkBGOk;
    } catch (...) {
        Reset();
        return kOvkBGException;
    }
}

int OvkBGDfpx::ReadHeader()
{
    if (OvkBGfpxSdk::SetImageOption(m_image, 1) != 0)
        return kOvkBGLibraryFailure;
    unsigned short count = 0;
    // An image whose level count cannot be read, or is 0, is treated as having just the full-size
    // level.
    m_levelCount = OvkBGfpxSdk::GetResolutionCount(m_image, &count) == 0 && count > 0 ? count : 1;
    m_levelWidth.reset(new (std::nothrow) int[static_cast<size_t>(m_levelCount)]);
    m_levelHeight.reset(new (std::nothrow) int[static_cast<size_t>(m_levelCount)]);
    if (!m_levelWidth || !m_levelHeight)
        return kOvkBGNoMemory;
    int w = static_cast<int>(m_width), h = static_cast<int>(m_height);
    // An image of 1000 by 600 with 3 levels gives 1000 by 600, 500 by 300 and 250 by 150. Odd
    // sizes round down, and a narrow image can reach 0: 5, 2, 1, 0. GetImageInfo and BeginRead
    // refuse such an empty level.
    for (int i = 0; i < m_levelCount; ++i) {
        m_levelWidth[i] = w;
        m_levelHeight[i] = h;
        w /= 2;
        h /= 2;
    }
    return kOvkBGOk;
}

bool OvkBGDfpx::IsFormat()
{
    // Works on the path alone, so it can be asked before Open. The toolkit answers 0 for a
    // FlashPix file.
    return m_path && OvkBGfpxSdk::IsFlashPixFile(m_path.get()) == 0;
}

int OvkBGDfpx::LevelIndex(int level) const
{
    // With 0 as the current level, a request of -1 means the full size. Before Open the list is
    // null, and the answer is -1.
    return OvkBGPickLevel(level, m_levelWidth.get(), m_levelCount, 0);  // level 0 is the current level
}

int OvkBGDfpx::GetImageInfo(int* width, int* height, int* rowBytes, int* bitCount, int* pixelKind, int image, int level)
{
    if (!m_open)
        return kOvkBGNotOpen;
    // Only image 0 exists; any other image is turned into the same -1 as an unknown level, so one
    // test below refuses both.
    const int index = image == 0 ? LevelIndex(level) : -1;
    if (index < 0 || m_levelWidth[index] < 1 || m_levelHeight[index] < 1)
        return kOvkBGBadArgument;
    // Four bytes a pixel make each row a multiple of four already, so no padding is added: a width
    // of 500 gives 2000 bytes.
    OvkBGFillImageInfo(width, height, rowBytes, bitCount, pixelKind, m_levelWidth[index], m_levelHeight[index],
                       m_levelWidth[index] * 4, 32, kOvkBGBitFieldPixels);
    return kOvkBGOk;
}

int OvkBGDfpx::GetLevelCount(int image)
{
    if (!m_open)
        return kOvkBGNotOpen;
    return image == 0 ? m_levelCount : kOvkBGBadArgument;
}

int OvkBGDfpx::GetBitmapInfoSize(int image, int level)
{
    int w = 0;
    // The size is the same for each valid level: 40 header bytes and 12 for the masks.
    // GetImageInfo is called just to check the state, image and level.
    return GetImageInfo(&w, nullptr, nullptr, nullptr, nullptr, image, level) == kOvkBGOk ? 40 + 12 : 0;
}

int OvkBGDfpx::GetBitmapInfo(void* header, int image, int level)
{
    int w = 0, h = 0;
    if (!header)
        return kOvkBGBadArgument;
    const int r = GetImageInfo(&w, &h, nullptr, nullptr, nullptr, image, level);
    if (r != kOvkBGOk)
        return r;
    // Built in a local header and copied as bytes, so the caller's buffer needs 52 bytes but no
    // particular alignment.
    BITMAPINFOHEADER bh = {};
    bh.biSize = 40;
    bh.biWidth = w;
    // Negative because ReadLine delivers the top row first.
    bh.biHeight = -h;
    bh.biPlanes = 1;
    bh.biBitCount = 32;
    bh.biCompression = BI_BITFIELDS;
    bh.biSizeImage = static_cast<DWORD>(w) * 4 * static_cast<DWORD>(h);
    memcpy(header, &bh, 40);
    const unsigned int masks[3] = {0xFF0000, 0x00FF00, 0x0000FF};
    memcpy(static_cast<unsigned char*>(header) + 40, masks, 12);
    return kOvkBGOk;
}

int OvkBGDfpx::GetAttribute(int type, void* data, int index, int image, int level)
{
    // The masks, and the extension count at any index; the names as every
    // one-picture decoder answers them.
    if (type != kOvkBGCodecMasks && type != kOvkBGCodecExtensionCount)
        return OvkBGDecodeCommon::GetAttribute(type, data, index, image, level);
    if (!data || !ValidImageLevel(image, level))
        return kOvkBGBadArgument;
    // The count is answered here because the base accepts index 0 alone, while this decoder
    // accepts any index.
    if (type == kOvkBGCodecExtensionCount) {
        *static_cast<int*>(data) = 1;
        return kOvkBGOk;
    }
    // The pixel layout is fixed, so the masks can be asked for before Open. They match
    // RowDescription: blue in the lowest byte, red in the third. data needs 12 bytes.
    const unsigned int masks[3] = {0xFF0000, 0x00FF00, 0x0000FF};
    memcpy(data, masks, 12);
    return kOvkBGOk;
}

int OvkBGDfpx::BeginRead(int image, int level)
{
    if (!m_open)
        return kOvkBGNotOpen;
    if (m_reading)
        return kOvkBGAlreadyReading;
    const int index = image == 0 ? LevelIndex(level) : -1;
    if (index < 0 || m_levelWidth[index] < 1 || m_levelHeight[index] < 1)
        return kOvkBGBadArgument;
    ResetRead();
    // The number of resolutions in the file's pyramid, from which ReadLine takes the index of the
    // full size. If it cannot be found, 1 is used, which makes that index 0.
    if (OvkBGfpxSdk::CountLevels(m_width, m_height, &m_resolutions) != 0 || m_resolutions < 1)
        m_resolutions = 1;
    // At full size nothing is read yet; ReadLine fetches each row from the file, so toolkit errors
    // appear there and no picture-sized buffer is needed.
    if (index == 0) {
        m_direct = true;
        m_outWidth = static_cast<int>(m_width);
        m_outHeight = static_cast<int>(m_height);
        m_reading = true;
        return kOvkBGOk;
    }
    m_outWidth = m_levelWidth[index];
    m_outHeight = m_levelHeight[index];
    // The first factor is widened so that the product is not computed in int. A level of 500 by
    // 300 takes 600000 bytes.
    const size_t bytes = static_cast<size_t>(m_outWidth) * m_outHeight * 4;
    m_render.reset(new (std::nothrow) unsigned char[bytes]);
    if (!m_render) {
        ResetRead();
        return -1;
    }
    // The whole level is drawn now, so for these levels a toolkit failure is reported here, and
    // ReadLine then only copies memory.
    if (OvkBGfpxSdk::RenderImage(m_image, m_outWidth, m_outHeight, m_render.get()) != kOvkBGOk) {
        ResetRead();
        return kOvkBGLibraryFailure;
    }
    m_reading = true;
    return kOvkBGOk;
}

// Goes through ResetRead, so unlike the base version it also frees the rendered level.
int OvkBGDfpx::EndRead()
{
    const int r = ReadingState();
    return r != kOvkBGOk ? r : ResetRead();
}

int OvkBGDfpx::ReadLine(void* destination)
{
    // Checks the state, the destination and the row together, so neither branch below can be
    // reached with a row outside the picture.
    const int state = RowReadState(destination, m_outHeight);
    if (state != kOvkBGOk)
        return state;
    unsigned char* out = static_cast<unsigned char*>(destination);
    if (m_direct) {
        try {
            const FpxImageDesc desc = OvkBGfpxSdk::RowDescription(out, m_outWidth, 32);
            const unsigned int y = static_cast<unsigned int>(m_row);
            // Both corners are included: a width of 1000 reads columns 0 to 999 of the single row
            // y. The last resolution index is the full size, so a count of 5 reads at index 4.
            if (OvkBGfpxSdk::ReadRectangle(m_image, 0, y, static_cast<unsigned int>(m_outWidth) - 1, y,
                                           m_resolutions - 1, &desc) != 0)
                return kOvkBGLibraryFailure;
        } catch (...) {
            return kOvkBGException;
        }
    } else {
        // Rows lie one after another without gaps: at a width of 500, row 2 starts at byte 2 * 500
        // * 4 = 4000.
        memcpy(out, m_render.get() + static_cast<size_t>(m_row) * m_outWidth * 4, static_cast<size_t>(m_outWidth) * 4);
    }
    // Advanced only after success, so calling again after a failure retries the same row.
    ++m_row;
    return kOvkBGOk;
}

int OvkBGDfpx::SetLine(int row)
{
    if (!m_open)
        return kOvkBGNotOpen;
    if (!m_reading)
        return kOvkBGNotReading;
    m_row = row;  // ReadLine refuses rows outside the picture
    return kOvkBGOk;
}

// ---------------------------------------------------------------------------
// Writer adapter

OvkBGIOW_FPXDepend::~OvkBGIOW_FPXDepend()
{
    // Closes a file left open, which also fills in missing rows where Close does so. The result is
    // lost here; call Close directly to see a failure.
    if (m_open)
        (void)Close();
}

void OvkBGIOW_FPXDepend::StartToolkit()
{
    using namespace ovkbg_dfpx;
    // One attempt per object: the flag is set before the call, so a second call does nothing
    // whatever the first one gave.
    if (m_started)
        return;
    m_started = 1;
    (void)OvkBGfpxSdk::StartToolkit(kMemoryLimit);
}

int OvkBGIOW_FPXDepend::Create(const char* path, int width, int height, int bits)
{
    // An object writes one file at a time, so Close must come before another Create. The depth is
    // not checked here; WriteLine refuses anything but 24 and 32.
    if (m_open || !path || width < 1 || height < 1)
        return -1;
    try {
        FpxColourSpace space = {};
        space.components = 3;
        space.colours[0] = kFpxRed;
        space.colours[1] = kFpxGreen;
        space.colours[2] = kFpxBlue;
        const unsigned char background[4] = {0, 0, 0, 0};
        FpxImage* image = nullptr;
        if (OvkBGfpxSdk::CreateImage(path, static_cast<unsigned int>(width), static_cast<unsigned int>(height), &space,
                                     background, kFpxCompressionJpeg, &image) != 0)
            return -1;
        // The members change only after the toolkit has created the file, so a failed Create
        // leaves the object closed and ready for another try.
        m_image = image;
        m_width = width;
        m_height = height;
        m_bits = bits;
        m_open = 1;
        m_rows = 0;
        return 0;
    } catch (...) {
        return -1;
    }
}

int OvkBGIOW_FPXDepend::WriteLine(const void* row)
{
    if (!m_open || (m_bits != 24 && m_bits != 32) || !row)
        return -1;
    try {
        // The description holds non-const pointers because reading uses it too, hence the cast.
        // The row must hold m_width pixels of 3 or 4 bytes, blue first.
        const FpxImageDesc desc = OvkBGfpxSdk::RowDescription(static_cast<unsigned char*>(const_cast<void*>(row)),
                                                              m_width, m_bits);
        if (OvkBGfpxSdk::WriteLine(m_image, &desc) != 0)
            return -1;
    } catch (...) {
        return -1;
    }
    // Counts the rows that were accepted; Close compares this with the height to see whether any
    // are missing.
    ++m_rows;
    return 0;
}

int OvkBGIOW_FPXDepend::SetQuality(int quality)
{
    // Needs an open image, so the quality can be set only between Create and Close.
    if (!m_open)
        return -1;
    return OvkBGfpxSdk::SetQuality(m_image, quality) == 0 ? 0 : -1;
}

int OvkBGIOW_FPXDepend::Close()
{
    if (!m_open)
        return -1;
    int r = 0;
    try {
        // For pictures wider than 4096, rows the caller did not write are added as zero bytes
        // before closing. With a height of 100 and 90 rows written, that is 10 more. This must
        // happen while m_open is still set, since WriteLine refuses a closed file.
        if (m_width > 4096 && m_rows < m_height && (m_bits == 24 || m_bits == 32)) {
            // Four bytes a pixel is enough for either depth. The trailing parentheses clear the
            // block, which is what makes the rows black.
            std::unique_ptr<unsigned char[]> black(
                new (std::nothrow) unsigned char[static_cast<size_t>(m_width) * 4]());
            // Ends when the picture is complete or when a row fails, and is skipped if the block
            // could not be allocated. The file is closed in each case.
            while (black && m_rows < m_height && WriteLine(black.get()) == 0) {
            }
        }
        // Cleared before the toolkit call, so that a failure or an exception there does not make
        // the destructor close the same image again.
        m_open = 0;
        if (OvkBGfpxSdk::CloseImage(m_image) != 0)
            r = -1;
    } catch (...) {
        r = -1;
    }
    m_image = nullptr;
    return r;
}
