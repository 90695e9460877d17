// The filter runner. A run takes the filter's margins (growing the read area
// around the requested rectangle until they settle), picks a row format the
// filter takes, sets it up, and then either
// - walks the buffer's tiles in place (point filters in the buffer's own
//   format): each tile locked for writing once, whole tiles in one call, the
//   masks' tiles at the same cell locked for reading; or
// - pulls rows from a duplicate of the buffer that shares its tiles (so the
//   filter always sees unfiltered rows), converts them to the buffer's
//   pixels, restores what the masks and channels keep from the unfiltered
//   rows, and writes the requested rectangle's part into the buffer.
// The automatic correction walks the tiles as the in-place path does, with
// the colour correction's byte tables and the hue-selective filter in place
// of a filter's row operation.
#include "OvkFAutoCorrect.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>
#include <new>

#include "OvkFBaseParamClass.h"
#include "OvkFCMY3.h"
#include "OvkFGamma.h"
#include "OvkFPGE7.h"
#include "OvkFPackage.h"
#include "OvkZByteOrder.h"
#include "OvkZLookUpTable.h"
#include "OvkZMemVirtual.h"
#include "OvkZString.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"
#include "OvkZTccbSequential.h"

// One request on its way through the runner. RunFilter and AutoCorrect fill it by position, so a
// new or moved field must be matched in both initialiser lists. AutoCorrect leaves filter null,
// which works because WalkTiles does not read it.
struct OvkFAutoCorrect::Run {
    OvkZTccb* buffer;
    OvkFBase* filter;
    OvkZRect area;   // the rows the filter reads
    OvkZRect rect;   // the pixels that change, inside area
    int32_t depth;   // the buffer's bits per pixel
    // Bits per pixel of the rows the filter works on. It stays 0 in RunFilter until a format is
    // picked, and differs from depth when rows are converted.
    int32_t format;  // the filter's
    int32_t channels;
    OvkZTccb* select;  // not owned; may be null
    OvkZTccb* blend;   // not owned; may be null
    void* progressContext;
    OvkFProgressFunc progress;
};

namespace {
namespace ovkf_auto_correct {

// The static row buffer; its in-use flag is all that the lock guards.
alignas(32) uint8_t g_rowBuffer[OvkFAutoCorrect::kStaticRowBytes];
bool g_rowBufferInUse = false;  // guarded by g_rowBufferLock
OvkZSemaphore g_rowBufferLock;  // guards g_rowBufferInUse

// One mask byte stands for one byte of the pixel, so this value lets the blend change all four,
// alpha included.
const uint32_t kAllChannels = 0xFFFFFFFFu;

// ---- Row format conversions ----

void Encoded32ToLinear(const uint8_t* in, uint16_t* out, int32_t n, const OvkFGamma8to12& g, bool alpha)
{
    // Samples per output pixel: four for 64-bit rows, three for 48-bit rows, where the source
    // alpha is dropped.
    const int step = alpha ? 4 : 3;
    for (int32_t i = 0; i < n; ++i, in += 4, out += step) {
        for (int c = 0; c < 3; ++c)
            out[c] = g.Lookup(c, in[c]);
        // Each alpha byte maps to the upper half of its step of 16, so dividing by 16 on the way
        // back restores it: 0 gives 7 and 7 / 16 is 0; 255 gives 4087 and 4087 / 16 is 255.
        if (alpha)
            out[3] = static_cast<uint16_t>(in[3] * 16 + 7);  // at most 4087
    }
}

// The fourth byte is lost here. RunFilter therefore picks this conversion only for colour-only
// runs, which do not write alpha back.
void Encoded32To24(const uint8_t* in, uint8_t* out, int32_t n)
{
    for (int32_t i = 0; i < n; ++i, in += 4, out += 3)
        memcpy(out, in, 3);
}

// 64 or 48 bits to 32; the alpha byte only from 64 bits.
void LinearToEncoded32(const uint16_t* in, uint8_t* out, int32_t n, const OvkFGamma12to8& g, bool alpha)
{
    const int step = alpha ? 4 : 3;
    for (int32_t i = 0; i < n; ++i, in += step, out += 4) {
        // A filter may return samples past the end of the table. These become 255 instead of
        // indexing beyond it.
        for (int c = 0; c < 3; ++c)
            out[c] = in[c] < OvkFGamma12to8::kSize ? g.Lookup(c, in[c]) : 255;
        // Without alpha the fourth output byte is left as it was, so a 48-bit row brings no alpha
        // of its own into the result.
        if (alpha)
            out[3] = static_cast<uint8_t>(in[3] / 16 > 255 ? 255 : in[3] / 16);
    }
}

// Writes three of every four output bytes; the fourth keeps what the row buffer held. That is
// enough for the colour-only runs that use 24-bit rows.
void Encoded24To32(const uint8_t* in, uint8_t* out, int32_t n)
{
    for (int32_t i = 0; i < n; ++i, in += 3, out += 4)
        memcpy(out, in, 3);
}

// A filter row of format into the buffer's pixels of depth bits.
void ToBufferPixels(const uint8_t* in, uint8_t* out, int32_t n, int32_t format, int32_t depth,
                    const OvkFGamma8to12& toLinear, const OvkFGamma12to8& toEncoded)
{
    // ProcessRows calls this only when format and depth differ. A 32-bit format here thus means a
    // 64-bit buffer, and the 64, 48 and 24-bit formats mean a 32-bit buffer.
    if (depth == 64 && format == 32)
        Encoded32ToLinear(in, reinterpret_cast<uint16_t*>(out), n, toLinear, true);
    else if (format == 64 || format == 48)
        LinearToEncoded32(reinterpret_cast<const uint16_t*>(in), out, n, toEncoded, format == 64);
    else if (format == 24)
        Encoded24To32(in, out, n);
}

// Byte k of n takes old's when the select mask's byte is 0 or the channels
// keep byte k of its pixel (keep: pixelSize flags; either may be null).
void RestoreBytes(uint8_t* row, const uint8_t* old, size_t n, const uint8_t* select, const uint8_t* keep,
                  int32_t pixelSize)
{
    // The flags repeat for each pixel: with pixelSize 4 and only keep[3] set, bytes 3, 7, 11 and
    // so on return to old. The select mask is read byte for byte beside the row, so it needs the
    // same pixel size.
    for (size_t k = 0; k < n; ++k)
        if ((select != nullptr && select[k] == 0) || (keep != nullptr && keep[k % pixelSize] != 0))
            row[k] = old[k];
}

// The bytes of a pixel that channels 1 (colour only) and 2 (alpha only)
// keep: the fourth sample, or the first three, of 4- and 8-byte pixels.
bool KeptBytes(int32_t channels, int32_t pixelSize, uint8_t* keep)
{
    // Clears eight flags whatever the pixel size, so keep must have room for eight bytes even for
    // 4-byte pixels.
    memset(keep, 0, 8);
    if ((channels != 1 && channels != 2) || (pixelSize != 4 && pixelSize != 8))
        return false;
    // Bytes per sample: 1 for 4-byte pixels, 2 for 8-byte pixels.
    const int32_t sample = pixelSize / 4;
    // With 8-byte pixels, bytes 6 and 7 give k / 2 == 3. Channels 1 flags just these two, and
    // channels 2 flags bytes 0 to 5 instead, because the comparison with false turns the test
    // round.
    for (int32_t k = 0; k < pixelSize; ++k)
        keep[k] = static_cast<uint8_t>((k / sample == 3) == (channels == 1));
    return true;
}

// R grown by the margins m (right and bottom exclusive, taken as reaching
// at least the pixel itself), within the 32-bit range.
OvkZRect GrowByMargins(const OvkZRect& r, const OvkZRect& m)
{
    // The sums are made in 64 bits and cut to the int range afterwards, so a rectangle near the
    // ends of the range cannot wrap round.
    const auto clamp = [](int64_t v) { return static_cast<int>(v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v); };
    // Left and top margins count when negative, right and bottom ones when above 1. A span of 10
    // to 20 with margins -2 and 3 becomes 8 to 22: two more pixels on each side, since the
    // exclusive 3 reaches two pixels past the pixel itself.
    return OvkZRect(clamp(static_cast<int64_t>(r.left) + (m.left < 0 ? m.left : 0)),
                    clamp(static_cast<int64_t>(r.top) + (m.top < 0 ? m.top : 0)),
                    clamp(static_cast<int64_t>(r.right) + (m.right > 1 ? m.right : 1) - 1),
                    clamp(static_cast<int64_t>(r.bottom) + (m.bottom > 1 ? m.bottom : 1) - 1));
}

// What every run starts with: -1 without a buffer or a filter, else the
// filter's GetParamInfo (which makes sure of the shared tables).
OvkZResult BeginRun(OvkZTccb* buffer, OvkFBase* filter)
{
    // Callers return at once on a failure from here, before any End or Abort, so a null filter is
    // not touched later.
    if (buffer == nullptr || filter == nullptr)
        return kOvkFErrGeneral;
    return filter->GetParamInfo(nullptr);
}

// Whether a rectangle's width and height fit 32 bits.
bool Measurable(const OvkZRect& r)
{
    // The subtraction is done in 64 bits because right minus left may overflow an int. Empty
    // rectangles pass this test; RunFilter and AutoCorrect look for them separately.
    return static_cast<int64_t>(r.right) - r.left <= INT_MAX && static_cast<int64_t>(r.bottom) - r.top <= INT_MAX;
}

// Sets position and size and leaves the other fields alone, so RunFilter can describe each grown
// area again without rebuilding the whole description.
void Describe(OvkFImageDescription* d, const OvkZRect& area)
{
    d->left = area.left;
    d->top = area.top;
    d->width = area.Width();
    d->height = area.Height();
}

// A run's description: area of a buffer whose image rectangle is bounds.
OvkFImageDescription DescribeRun(const OvkZRect& area, int32_t bits, const OvkZRect& bounds, int32_t channelMode)
{
    // The area is what the filter reads, while imageWidth and imageHeight come from the whole
    // buffer's rectangle. A filter can therefore tell an edge of the area from an edge of the
    // image.
    OvkFImageDescription d;
    d.Init();
    Describe(&d, area);
    d.bitsPerPixel = bits;
    d.imageWidth = bounds.Width();
    d.imageHeight = bounds.Height();
    d.channelMode = static_cast<uint8_t>(channelMode);
    return d;
}

// A mask tile at the buffer's cell, locked for reading (null mask: none).
struct MaskTile {
    // Holds one read lock until the end of its scope. It must not be copied, as each copy would
    // release the same lock.
    OvkZMemVirtual* vm = nullptr;
    int32_t block = -1;
    const uint8_t* pixels = nullptr;

    OvkZResult Lock(OvkZTccb* mask, int32_t column, int32_t row)
    {
        // No mask counts as success with pixels left null; the row operations take null pixels as
        // "no mask".
        if (mask == nullptr)
            return kOvkOk;
        vm = mask->GetVirtualMemory();
        block = mask->GetTileOrFill(column, row);
        // Without virtual memory or a valid block nothing is locked, pixels stays null, and the
        // result is the lock error.
        pixels = vm != nullptr && block >= 0 ? vm->LockRead(block) : nullptr;
        return pixels != nullptr ? kOvkOk : kOvkErrTccbLock;
    }
    // Runs at the end of each tile's turn in WalkTiles, also after a break. The pixels test makes
    // sure that only a lock really taken is given back.
    ~MaskTile()
    {
        if (pixels != nullptr)
            (void)vm->UnlockRead(block);
    }
};

}  // namespace ovkf_auto_correct
}  // namespace

// This constructor makes gamma tables of its own. The one used by Shared and ApplyParam borrows
// tables, which must outlive the runner.
OvkFAutoCorrect::OvkFAutoCorrect(double linearGamma0, double linearGamma1, double linearGamma2, int linearWhite0,
                                 int linearWhite1, int linearWhite2, double encodedGamma0, double encodedGamma1,
                                 double encodedGamma2, int encodedWhite0, int encodedWhite1, int encodedWhite2)
    : m_ownedLinear(new OvkFGamma8to12), m_ownedEncoded(new OvkFGamma12to8)
{
    m_ownedLinear->Set(linearGamma0, linearGamma1, linearGamma2, linearWhite0, linearWhite1, linearWhite2, false);
    m_ownedEncoded->Set(encodedGamma0, encodedGamma1, encodedGamma2, encodedWhite0, encodedWhite1, encodedWhite2,
                        false);
    // The conversions read through these plain pointers, so they work the same way whether the
    // tables are owned or borrowed.
    m_toLinear = m_ownedLinear.get();
    m_toEncoded = m_ownedEncoded.get();
}

OvkFAutoCorrect::~OvkFAutoCorrect()
{
    // WalkTiles already frees the scratch when a walk ends, so there is normally nothing left to
    // free here.
    m_work.Free();
}

// ---- Pull callbacks ----

template <OvkFAutoCorrect::Conversion kind> OvkZResult OvkFAutoCorrect::Pull(void* context, void* row)
{
    using namespace ovkf_auto_correct;
    // The context is the runner itself: ProcessRows and the PreScan calls pass this, and the
    // filter hands it back for each row it wants.
    OvkFAutoCorrect* runner = static_cast<OvkFAutoCorrect*>(context);
    // m_rowSource is set only while a run or an analysis has its reader open. A pull outside that
    // time gets an error instead of a deleted reader.
    if (runner->m_rowSource == nullptr)
        return kOvkErrTccbAccessor;
    if (kind == kCopy)
        return runner->m_rowSource->ReadLineInto(row);
    const uint8_t* in = runner->m_rowSource->ReadLine();
    if (in == nullptr)
        return kOvkErrTccbAccessor;
    // A filter may pass null to skip a row. The source line has been read by then, so the next
    // pull still gets the following line.
    if (row == nullptr)
        return kOvkOk;
    // Must equal the width of the rectangle the reader was opened on. Whoever sets m_rowSource
    // sets m_rowPixels with it.
    const int32_t n = runner->m_rowPixels;
    if (kind == k32to64 || kind == k32to48)
        Encoded32ToLinear(in, static_cast<uint16_t*>(row), n, *runner->m_toLinear, kind == k32to64);
    else if (kind == k32to24)
        Encoded32To24(in, static_cast<uint8_t*>(row), n);
    else
        LinearToEncoded32(reinterpret_cast<const uint16_t*>(in), static_cast<uint8_t*>(row), n, *runner->m_toEncoded,
                          true);
    return kOvkOk;
}

// ---- The row buffer ----

uint8_t* OvkFAutoCorrect::TakeRowBuffer(size_t size, bool* shared)
{
    using namespace ovkf_auto_correct;
    // One static buffer serves all runners of the process. The first to ask gets it; a request
    // made while it is in use, or one too large for it, goes to the heap.
    bool useStatic = false;
    if (size <= kStaticRowBytes) {
        // The lock covers the test and the setting of the flag together, so two threads cannot
        // both take the buffer. It is not held while the buffer is in use.
        OvkZSemaphoreLock lock(g_rowBufferLock);
        if (!g_rowBufferInUse) {
            g_rowBufferInUse = true;
            useStatic = true;
        }
    }
    if (shared != nullptr)
        *shared = useStatic;
    // Asking for at least one byte keeps a null result meaning "out of memory", since calloc may
    // return null for a size of 0.
    uint8_t* row = useStatic ? g_rowBuffer : static_cast<uint8_t*>(calloc(size > 0 ? size : 1, 1));
    // The static buffer still holds an earlier run's rows. Clearing it gives both kinds of buffer
    // the same zeroed start, and the flag already keeps other threads out.
    if (useStatic)
        memset(row, 0, size);
    return row;
}

void OvkFAutoCorrect::GiveRowBuffer(uint8_t* row)
{
    using namespace ovkf_auto_correct;
    // The address alone tells the two kinds apart, so a caller need not remember what
    // TakeRowBuffer reported through shared.
    if (row == g_rowBuffer) {
        OvkZSemaphoreLock lock(g_rowBufferLock);
        g_rowBufferInUse = false;
    } else {
        free(row);
    }
}

// ---- Runs ----

OvkZResult OvkFAutoCorrect::RunFilter(OvkZTccb* buffer, OvkFBase* filter, void* block, const OvkZRect* rect,
                                      void* progressContext, OvkFProgressFunc progress, int32_t channels,
                                      OvkZTccb* selectMask, bool growByMargins, OvkZTccb* blendMask)
{
    using namespace ovkf_auto_correct;
    // From here on the function has no early return: later failures are kept in r and skip the
    // remaining steps, so that End and Abort at the bottom are reached.
    OvkZResult r = BeginRun(buffer, filter);
    if (r != kOvkOk)
        return r;

    const OvkZRect bounds = buffer->GetRect();
    Run run = {buffer,
               filter,
               {},
               rect != nullptr ? *rect : bounds,
               buffer->GetPixelSize() * 8,
               0,
               channels,
               selectMask,
               blendMask,
               progressContext,
               progress};
    // The rectangle is replaced by an empty one because Width and Height are still called on it
    // below, and they could not hold the real size. The error in r survives.
    if (!Measurable(run.rect)) {
        r = kOvkFErrGeneral;  // no row or tile walk can span it
        run.rect = OvkZRect();
    }
    run.area = run.rect;
    const int32_t pixelSize = buffer->GetPixelSize();
    OvkFImageDescription d = DescribeRun(run.area, run.depth, bounds, channels == 1 ? 3 : channels == 2 ? 5 : 4);

    // Masks address 4-byte pixels at the buffer's tile cells.
    for (OvkZTccb* mask : {selectMask, blendMask})
        if (mask != nullptr &&
            (pixelSize != 4 || mask->GetPixelSize() != 4 || mask->GetTileWidth() != buffer->GetTileWidth() ||
             mask->GetTileHeight() != buffer->GetTileHeight()))
            r = kOvkFErrNotSupported;
    // An empty rectangle is not an error. The steps below are skipped and kOvkOk is returned,
    // unless the mask check above has already failed.
    const bool empty = run.rect.Width() < 1 || run.rect.Height() < 1;

    // Growing: the area takes the margins around the rectangle, within the
    // image and the rectangle, until the margins over the grown area repeat.
    OvkZRect margins;
    // The margins are asked for before a row format is chosen, so the description still carries
    // the buffer's own depth.
    if (r == kOvkOk && !empty)
        r = filter->GetMargins(&margins, &d, block);
    // Without a rectangle the area is already the whole image. Margins one pixel wide and high
    // mean that the filter reads just the pixel itself, so nothing needs to grow.
    if (r == kOvkOk && !empty && rect != nullptr && growByMargins && (margins.Width() > 1 || margins.Height() > 1)) {
        // The union keeps a requested rectangle that reaches outside the image from being cut.
        // With an image of 0 to 100 and a request of 90 to 110, the area may spread over 0 to 110.
        const OvkZRect within = bounds.UnionCopy(run.rect);
        for (int round = 0;; ++round) {
            // A filter's margins may depend on the described area, so growing could go on without
            // end. The round limit turns that into an error.
            if (round == kMaxGrowRounds) {
                r = kOvkFErrGeneral;  // margins that never settle
                break;
            }
            // Grown from the requested rectangle each time, not from the last area, so the margins
            // do not add up from round to round.
            run.area.IntersectRect(GrowByMargins(run.rect, margins), within);
            if (!Measurable(run.area)) {
                r = kOvkFErrGeneral;
                break;
            }
            Describe(&d, run.area);
            OvkZRect next;
            r = filter->GetMargins(&next, &d, block);
            // The same margins as those just used mean that another round would give the same
            // area, so the area is settled.
            if (r != kOvkOk || next == margins)
                break;
            margins = next;
        }
    }

    // The row format: the buffer's own, or a conversion the filter takes.
    OvkFPullFunc pull = nullptr;
    if (r == kOvkOk && !empty) {
        // The buffer's own format comes first because it needs no conversion and is the one that
        // allows the in-place path.
        if (filter->CheckBitsPerPixel(run.depth) == kOvkOk) {
            run.format = run.depth;
            pull = Pull<kCopy>;
        } else if (run.depth == 32) {
            // 64 bits is tried before the other formats since it carries alpha through the
            // conversion both ways.
            if ((r = filter->CheckBitsPerPixel(64)) == kOvkOk) {
                run.format = 64;
                pull = Pull<k32to64>;
            } else if (channels != 1) {
                // The formats left, 24 and 48 bits, have no alpha. They are acceptable only when
                // the run changes colour alone.
                r = kOvkFErrGeneral;
            } else if ((r = filter->CheckBitsPerPixel(24)) == kOvkOk) {
                run.format = 24;
                pull = Pull<k32to24>;
            } else if ((r = filter->CheckBitsPerPixel(48)) == kOvkOk) {
                run.format = 48;
                pull = Pull<k32to48>;
            }
        } else if (run.depth == 64) {
            run.format = 32;  // Setup answers for it
            pull = Pull<k64to32>;
        } else {
            r = kOvkFErrBitsPerPixel;  // no conversion from these pixels
        }
    }

    if (r == kOvkOk && !empty) {
        // From now on the description must state the format of the rows that the pull function
        // delivers, not the buffer's.
        d.bitsPerPixel = run.format;
        r = filter->Setup(&d, nullptr, pull, block);
        // Both paths read m_keep and m_keepAny, so they have to be set before either one starts.
        m_keepAny = KeptBytes(channels, pixelSize, m_keep);
        if (r == kOvkOk)
            r = run.format == run.depth && filter->IsPointFilter() ? ProcessTilesInPlace(run) : ProcessRows(run);
    }
    // Reached even when Setup failed or was not called, so a filter class must accept End and
    // Abort without a successful Setup.
    filter->End();
    filter->Abort();
    return r;
}

OvkZResult OvkFAutoCorrect::ProcessRows(Run& run)
{
    using namespace ovkf_auto_correct;
    OvkZTccb* buffer = run.buffer;
    const int32_t pixelSize = buffer->GetPixelSize();
    OvkZTccbSection* section = buffer->GetSection();
    // Reading from the duplicate is what lets a filter use neighbouring rows after the writer has
    // already replaced them in the buffer.
    OvkZTccb* input = section != nullptr ? section->DuplicateTccb(buffer) : nullptr;
    if (input == nullptr)
        return kOvkErrFailed;  // 55535: the buffer cannot be duplicated

    // 4-byte pixels keep their channels through the writer; other pixels are
    // written whole and take the kept samples from the unfiltered row.
    const bool keepSamples = pixelSize != 4 && m_keepAny;
    const int32_t writeMode = pixelSize != 4      ? kOvkChannelAll
                              : run.channels == 1 ? kOvkChannelColour
                              : run.channels == 2 ? kOvkChannelAlpha
                                                  : kOvkChannelAll;
    // Masks and kept samples mix filtered with original pixels. They need a second reader, because
    // the filter consumes the lines of the first one.
    const bool needUnfiltered = run.select != nullptr || run.blend != nullptr || keepSamples;
    const auto reader = [&](OvkZTccb* b, const OvkZRect& r) {
        return b->CreateSequential(r, false, 0, false, kOvkChannelAll, nullptr, nullptr);
    };
    // This reader covers the grown area, while the writer, the unfiltered reader and the mask
    // readers cover the rectangle. All are created before the one check below, and the clean-up
    // runs whichever of them failed.
    OvkZTccbSequential* rows = reader(input, run.area);
    OvkZTccbSequential* writer = buffer->CreateSequential(run.rect, true, 1, false, writeMode, nullptr, nullptr);
    OvkZTccbSequential* unfiltered = needUnfiltered ? reader(input, run.rect) : nullptr;
    OvkZTccbSequential* select = run.select != nullptr ? reader(run.select, run.rect) : nullptr;
    OvkZTccbSequential* blend = run.blend != nullptr ? reader(run.blend, run.rect) : nullptr;

    const OvkZRect& s = run.area;
    const OvkZRect& rect = run.rect;
    const int32_t width = rect.Width();
    const size_t filterBytes = static_cast<size_t>(s.Width()) * (run.format / 8);
    // Room for the converted row, placed behind the filter's row in the same allocation. For a
    // 100-pixel area of a 32-bit buffer with a 64-bit filter that is 800 + 400 = 1200 bytes. It is
    // 0 when no conversion is needed.
    const size_t outBytes = run.format == run.depth ? 0 : static_cast<size_t>(s.Width()) * pixelSize;
    OvkZTypedBuffer<uint8_t> blendRow;
    uint8_t* row = nullptr;
    OvkZResult r = kOvkOk;
    if (rows == nullptr || writer == nullptr || (needUnfiltered && unfiltered == nullptr) ||
        (run.select != nullptr && select == nullptr) || (run.blend != nullptr && blend == nullptr))
        r = kOvkFErrBufferAccess;
    else if (run.blend != nullptr && blendRow.SetSize(width * 4, 1) == nullptr)
        r = kOvkErrNoMemory;
    else if ((row = TakeRowBuffer(filterBytes + outBytes, nullptr)) == nullptr)
        r = kOvkErrNoMemory;

    // The filter pulls its rows through Pull, which finds the reader and the row width in these
    // members.
    m_rowSource = rows;
    m_rowPixels = s.Width();
    int32_t bandTop = s.top;
    // The loop covers each row of the area, also those outside the rectangle, because the filter
    // produces its rows in order from the top of the area it was set up for.
    for (int32_t y = s.top; r == kOvkOk && y < s.bottom; ++y) {
        r = run.filter->ProcessRow(this, row);
        if (r != kOvkOk)
            break;
        uint8_t* out = row;
        if (outBytes != 0) {
            out = row + filterBytes;
            ToBufferPixels(row, out, s.Width(), run.format, run.depth, *m_toLinear, *m_toEncoded);
        }
        if (y >= rect.top && y < rect.bottom) {
            // Rows above and below the rectangle, and the pixels beside it,
            // were only read: the writer covers the rectangle alone.
            uint8_t* part = out + static_cast<size_t>(rect.left - s.left) * pixelSize;
            const size_t partBytes = static_cast<size_t>(width) * pixelSize;
            // These readers start at the rectangle's top and move on only for rows inside it. That
            // keeps them level with the writer.
            const uint8_t* old = unfiltered != nullptr ? unfiltered->ReadLine() : nullptr;
            const uint8_t* selectRow = select != nullptr ? select->ReadLine() : nullptr;
            const uint8_t* blendMask = blend != nullptr ? blend->ReadLine() : nullptr;
            if ((unfiltered != nullptr && old == nullptr) || (select != nullptr && selectRow == nullptr) ||
                (blend != nullptr && blendMask == nullptr)) {
                r = kOvkErrTccbAccessor;
                break;
            }
            // Restoring comes before blending, so a byte that was masked out is blended with its
            // own old value.
            if (selectRow != nullptr || keepSamples)
                RestoreBytes(part, old, partBytes, selectRow, keepSamples ? m_keep : nullptr, pixelSize);
            if (blendMask != nullptr) {
                // The blend starts from the unfiltered pixels and mixes the filtered ones in by
                // the mask's weight, so the written row is blendRow and no longer part.
                memcpy(blendRow.GetData(), old, partBytes);
                (void)OvkBlendMaskedRow32(part, blendRow.GetData(), blendMask, width, kAllChannels);
                part = blendRow.GetData();
            }
            r = writer->WriteLine(part);
        }
        // Bands of 32 rows are reported well behind the current row. With the area starting at 0,
        // rows 0 to 32 are reported at y = 65 and rows 32 to 64 at y = 97.
        if (r == kOvkOk && run.progress != nullptr && y - bandTop > 64) {
            const OvkZRect band(s.left, bandTop, s.right, bandTop + 32);
            bandTop += 32;
            // A result other than kOvkOk from the callback ends the loop; rows written by then
            // stay in the buffer.
            r = run.progress(run.progressContext, &band, &s);
        }
    }
    // Cleared before the reader is deleted, so a late pull fails instead of reading through a
    // dangling pointer.
    m_rowSource = nullptr;
    if (row != nullptr)
        GiveRowBuffer(row);

    // Both readers belong to the duplicate and must go before the duplicate itself is deleted
    // below. The mask readers are returned to their own masks.
    for (OvkZTccbSequential* accessor : {rows, unfiltered})
        input->DeleteSequential(accessor);
    if (select != nullptr)
        run.select->DeleteSequential(select);
    if (blend != nullptr)
        run.blend->DeleteSequential(blend);
    buffer->DeleteSequential(writer);
    (void)section->DeleteTccb(input);

    if (r == kOvkOk && run.progress != nullptr) {
        // Reports what the loop held back. For 100 rows the loop got as far as row 64, so this
        // sends 64 to 96 and the last call sends 96 to 100.
        if (bandTop + 32 < s.bottom) {
            const OvkZRect band(s.left, bandTop, s.right, bandTop + 32);
            bandTop += 32;
            r = run.progress(run.progressContext, &band, &s);
        }
        if (r == kOvkOk) {
            const OvkZRect band(s.left, bandTop, s.right, s.bottom);
            r = run.progress(run.progressContext, &band, &s);
        }
    }
    return r;
}

// Shared by the in-place filter and the automatic correction, which differ in rowOp. The operation
// gets tile pixels, the matching mask pixels or null, and a pixel count that may span a whole
// tile.
template <class RowOp> OvkZResult OvkFAutoCorrect::WalkTiles(const Run& run, bool extendRect, RowOp rowOp)
{
    const OvkZRect& rect = run.rect;
    if (rect.Width() < 1 || rect.Height() < 1)
        return kOvkOk;
    OvkZTccb* buffer = run.buffer;
    OvkZTccbSection* section = buffer->GetSection();
    if (section == nullptr || buffer->GetVirtualMemory() == nullptr)
        return kOvkErrTccbLock;
    const int32_t tw = buffer->GetTileWidth(), th = buffer->GetTileHeight();
    m_pixelSize = buffer->GetPixelSize();
    // Scratch for one whole tile, the largest count a row operation is given. The operations use
    // m_work without checking it, so they may run only inside this walk.
    if (m_work.SetSize(tw * th * m_pixelSize, 1) == nullptr)
        return kOvkErrNoMemory;

    const OvkZRect tiles = buffer->GetTileRect(rect);
    // Counted in 64 bits and limited to INT_MAX, as the product of the two tile counts may not fit
    // an int.
    const int64_t tileCount = static_cast<int64_t>(tiles.Width()) * tiles.Height();
    (void)section->PrepareVirtualMemory(tileCount > INT_MAX ? INT_MAX : static_cast<int>(tileCount));
    OvkZResult r = kOvkOk;
    int32_t bandTop = rect.top;
    for (int32_t row = tiles.top; r == kOvkOk && row < tiles.bottom; ++row) {
        (void)section->PrepareVirtualMemory(tiles.Width());
        // Tile origins are computed in 64 bits, since the row number times the tile height may
        // leave the int range at the edge of the coordinates.
        const int64_t top = static_cast<int64_t>(row) * th;
        // The part of this tile row inside the rectangle, counted from the tile's top. With tiles
        // 64 high and a rectangle from 100 to 120, tile row 1 starts at 64, so y0 is 36 and y1 is
        // 56.
        const int32_t y0 = static_cast<int32_t>(rect.top - top > 0 ? rect.top - top : 0);
        const int64_t below = rect.bottom - top > 0 ? rect.bottom - top : 0;
        const int32_t y1 = static_cast<int32_t>(below < th ? below : th);
        bool touched = false;
        for (int32_t column = tiles.left; column < tiles.right; ++column) {
            const int64_t left = static_cast<int64_t>(column) * tw;
            // The same cut as for the rows, now from the tile's left edge; x1 is exclusive.
            const int32_t x0 = static_cast<int32_t>(rect.left - left > 0 ? rect.left - left : 0);
            const int64_t right = rect.right - left > 0 ? rect.right - left : 0;
            const int32_t x1 = static_cast<int32_t>(right < tw ? right : tw);

            OvkZTccbTileWrite lock;
            r = buffer->LockTileWrite(column, row, false, &lock);
            if (r != kOvkOk)
                break;
            touched = true;
            // Declared inside the loop so that the mask locks end with this tile and do not pile
            // up along the row.
            ovkf_auto_correct::MaskTile select, blend;
            r = select.Lock(run.select, column, row);
            if (r == kOvkOk)
                r = blend.Lock(run.blend, column, row);
            // Set just before the row operation is called, not after it succeeds. A tile that was
            // partly changed when an error came is then still unlocked as modified, while one
            // whose mask could not be locked is not.
            bool modified = false;
            // A tile's rows follow each other without gaps, so a fully covered tile can be handled
            // as one run of tw * th pixels.
            if (r == kOvkOk && x0 == 0 && x1 == tw && y0 == 0 && y1 == th) {
                modified = true;
                r = rowOp(lock.frame, select.pixels, blend.pixels, tw * th);
            } else if (r == kOvkOk) {
                for (int32_t y = y0; r == kOvkOk && y < y1; ++y) {
                    // Pixel index inside the tile. It is scaled by the buffer's pixel size for the
                    // frame and by 4 for the masks, which have 4-byte pixels.
                    const size_t at = static_cast<size_t>(y) * tw + x0;
                    modified = true;
                    r = rowOp(lock.frame + at * m_pixelSize,
                              select.pixels != nullptr ? select.pixels + at * 4 : nullptr,
                              blend.pixels != nullptr ? blend.pixels + at * 4 : nullptr, x1 - x0);
                }
            }
            // Must run after a failure too, or the tile would stay locked. The first error is
            // kept, and the unlock's own result counts only when there was none.
            const OvkZResult unlocked = buffer->UnlockTileWrite(&lock, modified);
            if (r == kOvkOk)
                r = unlocked;
            if (r != kOvkOk)
                break;
        }
        // The band just done (also a part-done one: what was written stays).
        const OvkZRect band(rect.left, bandTop, rect.right, static_cast<int32_t>(top + y1));
        // Set even when the row was left early; the next band then starts where this one ended.
        bandTop = band.bottom;
        // When not even the first tile of the row could be locked, nothing was changed and there
        // is nothing to extend or optimise.
        if (touched) {
            if (extendRect)
                buffer->ExtendRect(band);
            (void)section->Optimize(buffer, nullptr, &band, true, false);
        }
        // The callback's result goes into r, which the loop condition tests, so a caller can stop
        // the walk between two tile rows.
        if (r == kOvkOk && run.progress != nullptr)
            r = run.progress(run.progressContext, &band, &rect);
    }
    (void)section->Optimize(buffer, nullptr, &rect, true, false);
    m_work.Free();
    return r;
}

OvkZResult OvkFAutoCorrect::ProcessTilesInPlace(Run& run)
{
    // ProcessMaskedRow finds the filter here, as the row operation's arguments do not include it.
    // It is cleared again after the walk.
    m_currentFilter = run.filter;
    const OvkZResult r = WalkTiles(
        run, true, [this](uint8_t* pixels, const uint8_t* select, const uint8_t* blend, int32_t count) -> OvkZResult {
            return ProcessMaskedRow(pixels, select, blend, count);
        });
    m_currentFilter = nullptr;
    return r;
}

OvkZResult OvkFAutoCorrect::ProcessMaskedRow(uint8_t* pixels, const uint8_t* select, const uint8_t* blend,
                                             int32_t count)
{
    using namespace ovkf_auto_correct;
    const bool restore = select != nullptr || m_keepAny;
    // With nothing to restore or blend the filter works straight on the locked tile, which saves
    // the copy.
    if (!restore && blend == nullptr)
        return m_currentFilter->ProcessRowInPlace(pixels, count);
    const size_t bytes = static_cast<size_t>(count) * m_pixelSize;
    uint8_t* work = m_work.GetData();
    // Fits because WalkTiles sized m_work for a whole tile and passes no larger count.
    memcpy(work, pixels, bytes);
    const uint8_t* keep = m_keepAny ? m_keep : nullptr;
    // Without a blend mask the tile is filtered directly, and the copy supplies the old bytes to
    // put back.
    if (blend == nullptr) {
        const OvkZResult r = m_currentFilter->ProcessRowInPlace(pixels, count);
        if (r == kOvkOk)
            RestoreBytes(pixels, work, bytes, select, keep, m_pixelSize);
        return r;
    }
    // With a blend mask the roles change: the copy is filtered, and the tile keeps the old pixels
    // that both the restoring and the blending need. When the filter fails, the tile has not been
    // altered.
    const OvkZResult r = m_currentFilter->ProcessRowInPlace(work, count);
    if (r != kOvkOk)
        return r;
    if (restore)
        RestoreBytes(work, pixels, bytes, select, keep, m_pixelSize);
    (void)OvkBlendMaskedRow32(work, pixels, blend, count, kAllChannels);
    return kOvkOk;
}

OvkZResult OvkFAutoCorrect::PreScanFilter(OvkZTccb* buffer, OvkFBase* filter, void* block, const OvkZRect* rect)
{
    using namespace ovkf_auto_correct;
    OvkZResult r = BeginRun(buffer, filter);
    if (r != kOvkOk)
        return r;
    const OvkZRect bounds = buffer->GetRect();
    // No rectangle means the whole image. One whose size does not fit 32 bits becomes an empty
    // area instead of failing here.
    const OvkZRect area = rect != nullptr && Measurable(*rect) ? *rect : rect != nullptr ? OvkZRect() : bounds;
    const int32_t depth = buffer->GetPixelSize() * 8;
    OvkFImageDescription d = DescribeRun(area, depth, bounds, 0);
    OvkZTccbSequential* reader = buffer->CreateSequential(area, false, 0, false, kOvkChannelAll, nullptr, nullptr);
    if (reader == nullptr) {
        r = kOvkFErrBufferAccess;
    } else {
        m_rowSource = reader;
        m_rowPixels = area.Width();
        // The same order of choice as in RunFilter, but without the 24 and 48-bit formats. The
        // description has to be changed together with the pull function, since the filter reads
        // its rows by it.
        if (filter->CheckBitsPerPixel(depth) == kOvkOk) {
            r = filter->PreScan(&d, Pull<kCopy>, this, block, 0);
        } else if (depth == 32) {
            d.bitsPerPixel = 64;
            r = filter->PreScan(&d, Pull<k32to64>, this, block, 0);
        } else if (depth == 64) {
            d.bitsPerPixel = 32;
            r = filter->PreScan(&d, Pull<k64to32>, this, block, 0);
        } else {
            r = kOvkFErrBitsPerPixel;  // no conversion from these pixels
        }
        // The filter must not pull once the analysis is over, so the source is cleared before its
        // reader goes.
        m_rowSource = nullptr;
        buffer->DeleteSequential(reader);
    }
    filter->Abort();
    return r;
}

// ---- Parameter objects and packages ----

OvkFAutoCorrect& OvkFAutoCorrect::Shared()
{
    // Function-local statics: made once, by whichever thread comes first.
    static const OvkFGamma8to12 toLinear;
    static const OvkFGamma12to8 toEncoded;
    // Made after the two tables it borrows, and therefore destroyed before them when the program
    // ends.
    static OvkFAutoCorrect shared(&toLinear, &toEncoded);
    return shared;
}

OvkZResult OvkFAutoCorrect::ApplyParam(OvkZTccb* buffer, OvkFBaseParamClass* parameters, const OvkZRect* rect,
                                       void* progressContext, OvkFProgressFunc progress, int32_t channels,
                                       OvkZTccb* selectMask, bool growByMargins)
{
    // A missing or disabled parameter object counts as done, so ApplyPackage simply passes over
    // it.
    if (parameters == nullptr || !parameters->IsEnabled())
        return kOvkOk;
    std::unique_ptr<OvkFBase> filter(parameters->CreateFilter());
    OvkZTypedBuffer<uint8_t> block;
    // The block is sized by the parameter object and lives until this function returns, which
    // covers the whole run that reads it.
    if (!filter || block.SetSize(parameters->GetParamSize(), 1) == nullptr)
        return kOvkFErrGeneral;
    OvkZResult r = parameters->EnsureParam(block.GetData());
    // A runner of its own over the shared tables: the run's state is then
    // this call's, and packages may be applied on several threads at once.
    OvkFAutoCorrect runner(Shared().m_toLinear, Shared().m_toEncoded);
    if (r == kOvkOk)
        r = runner.RunFilter(buffer, filter.get(), block.GetData(), rect, progressContext, progress, channels,
                             selectMask, growByMargins, nullptr);
    return r;
}

OvkZResult OvkFAutoCorrect::ApplyPackage(OvkZTccb* buffer, OvkFPackage* package, const OvkZRect* rect,
                                         void* progressContext, OvkFProgressFunc progress, int32_t channels,
                                         OvkZTccb* selectMask, bool growByMargins)
{
    if (package == nullptr)
        return kOvkFErrGeneral;
    // Each entry works on the result of the one before, so their order matters. The first failure
    // stops the loop, and the changes of earlier entries stay in the buffer.
    for (int32_t i = 0; i < package->GetCount(); ++i) {
        const OvkZResult r = ApplyParam(buffer, package->GetAt(i), rect, progressContext, progress, channels,
                                        selectMask, growByMargins);
        if (r != kOvkOk)
            return r;
    }
    return kOvkOk;
}

// ---- Automatic correction ----

namespace {
namespace ovkf_auto_correct {

// The colour correction of count 4-byte pixels through its three byte
// tables: the colour bytes whose select byte is not 0 (all without a select
// mask), blended by the blend mask's pixel when there is one; alpha stays.
void CorrectColour(uint8_t* pixels, const uint8_t* select, const uint8_t* blend, int32_t count,
                   const uint8_t (*table)[256])
{
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* p = pixels + 4 * static_cast<size_t>(i);
        const uint8_t* s = select != nullptr ? select + 4 * static_cast<size_t>(i) : nullptr;
        // Without a blend mask each colour byte is replaced by its table entry, or left alone when
        // its select byte is 0.
        if (blend == nullptr) {
            for (int c = 0; c < 3; ++c)
                if (s == nullptr || s[c] != 0)
                    p[c] = table[c][p[c]];
            continue;
        }
        // One mask byte per colour byte that may change. Select bytes 255, 0, 255 give 0x00FF00FF;
        // the top byte stays 0, which keeps alpha out of the blend.
        uint32_t channels = 0;
        for (int c = 0; c < 3; ++c)
            if (s == nullptr || s[c] != 0)
                channels |= 0xFFu << (8 * c);
        // Mask, pixel and result all go through the same byte order setting. They have to agree,
        // or the weights and the channel mask would meet the wrong colour bytes.
        const uint32_t weight = OvkZByteOrder::GetUInt32(blend + 4 * static_cast<size_t>(i), false);
        if (!OvkMaskedBlendHasEffect(weight, channels))
            continue;
        const uint8_t corrected[4] = {table[0][p[0]], table[1][p[1]], table[2][p[2]], p[3]};
        const uint32_t mixed = OvkBlendMasked32(OvkZByteOrder::GetUInt32(corrected, false),
                                                OvkZByteOrder::GetUInt32(p, false), weight, channels);
        OvkZByteOrder::PutUInt32(p, mixed, false);
    }
}

// The report copied into text of size bytes: at most size - 1 bytes, cut
// before a double-byte character that would not fit whole, and terminated.
void CopyReport(char* text, size_t size, const char* report)
{
    if (text == nullptr || size == 0)
        return;
    // Counts the bytes that fit before anything is copied, so the copy is made in one piece.
    size_t n = 0;
    if (report != nullptr) {
        while (report[n] != 0) {
            // A lead byte followed directly by the terminator counts as one byte; taking two would
            // step over the end of the report.
            const size_t width = OvkZMbcs::IsLeadByteValue(static_cast<unsigned char>(report[n])) && report[n + 1] != 0
                                     ? 2
                                     : 1;
            // One byte is reserved for the terminator. With size 5 and n at 3, a double-byte
            // character would need 3 + 2 = 5 bytes, more than the 4 available, so the text ends
            // after 3.
            if (n + width > size - 1)
                break;
            n += width;
        }
        memcpy(text, report, n);
    }
    // Also reached with a null report, which gives an empty text.
    text[n] = 0;
}

}  // namespace ovkf_auto_correct
}  // namespace

OvkZResult OvkFAutoCorrect::AutoCorrect(OvkZTccb* buffer, void* cmyBlock, bool computeCmy, void* pgeBlock,
                                        bool computePge, const OvkZRect* rect, void* progressContext,
                                        OvkFProgressFunc progress, char* reportText, size_t reportSize,
                                        OvkZTccb* selectMask, const void* cmyAnalysis, OvkZTccb* blendMask)
{
    using namespace ovkf_auto_correct;
    if (buffer == nullptr)
        return kOvkFErrGeneral;
    const OvkZRect bounds = buffer->GetRect();
    const OvkZRect R = rect != nullptr ? *rect : bounds;
    // A correction takes part when the caller gives a block or asks for a computation; with
    // neither, its filter is not even created.
    const bool wantCmy = cmyBlock != nullptr || computeCmy;
    const bool wantPge = pgeBlock != nullptr || computePge;

    // An empty area: the neutral blocks, nothing read or changed.
    if (R.Width() < 1 || R.Height() < 1 || !Measurable(R)) {
        if (computeCmy && cmyBlock != nullptr)
            (void)OvkFCMY3::InitBlock(cmyBlock);
        if (computePge && pgeBlock != nullptr)
            (void)OvkFPGE7::ClearBlock(pgeBlock);
        return kOvkOk;
    }
    if (buffer->GetPixelSize() != 4)
        return kOvkFErrBitsPerPixel;
    for (OvkZTccb* mask : {selectMask, blendMask})
        if (mask != nullptr && (mask->GetPixelSize() != 4 || mask->GetTileWidth() != buffer->GetTileWidth() ||
                                mask->GetTileHeight() != buffer->GetTileHeight()))
            return kOvkFErrNotSupported;

    // Both filters live for this call only.
    std::unique_ptr<OvkFCMY3> cmy(wantCmy ? new (std::nothrow) OvkFCMY3 : nullptr);
    std::unique_ptr<OvkFPGE7> pge(wantPge ? new (std::nothrow) OvkFPGE7 : nullptr);
    if ((wantCmy && !cmy) || (wantPge && !pge))
        return kOvkErrNoMemory;

    OvkZResult r = kOvkOk;
    if (cmy) {
        r = cmy->GetParamInfo(nullptr);
        cmy->stepX = cmy->stepY = -1;  // from the window
        cmy->windowWidth = cmy->windowHeight = 300;
        if (r == kOvkOk && cmyAnalysis != nullptr)
            r = cmy->SetPreScanParams(cmyAnalysis);
    }
    if (r == kOvkOk && pge)
        r = pge->GetParamInfo(nullptr);

    OvkFImageDescription d = DescribeRun(R, 64, bounds, 0);
    // A private copy, so the caller's block changes only after the analysis has succeeded. When no
    // block was given, the defaults serve as the start.
    OvkFCMY3Block cmyWork;
    if (cmy) {
        if (cmyBlock != nullptr)
            memcpy(&cmyWork, cmyBlock, sizeof cmyWork);
        else
            (void)cmy->GetDefaultParameter(&cmyWork);
    }

    // The analysis over 64-bit rows made by the gamma tables.
    if (r == kOvkOk && cmy && computeCmy) {
        OvkZTccbSequential* reader = buffer->CreateSequential(R, false, 0, false, kOvkChannelAll, nullptr, nullptr);
        if (reader == nullptr) {
            r = kOvkFErrBufferAccess;
        } else {
            // Set up as in PreScanFilter, but with the rows converted to 64 bits in every case,
            // which matches the description made above.
            m_rowSource = reader;
            m_rowPixels = R.Width();
            r = cmy->PreScan(&d, Pull<k32to64>, this, &cmyWork, 0);
            m_rowSource = nullptr;
            if (r == kOvkOk) {
                // The computed block and the report are handed out together and only on success; a
                // failed analysis leaves both as the caller had them.
                if (cmyBlock != nullptr)
                    memcpy(cmyBlock, &cmyWork, sizeof cmyWork);
                CopyReport(reportText, reportSize, cmy->GetLog());
            }
            buffer->DeleteSequential(reader);
        }
    }

    bool pgeSetUp = false;
    if (r == kOvkOk && cmy)
        r = cmy->Setup(&d, nullptr, nullptr, &cmyWork);
    OvkFPGE7Block pgeWork;
    if (r == kOvkOk && pge) {
        if (pgeBlock != nullptr)
            memcpy(&pgeWork, pgeBlock, sizeof pgeWork);
        else
            (void)pge->GetDefaultParameter(&pgeWork);
        // The analysis and the first Setup were described with 64-bit rows, but this filter is
        // applied to the buffer's own 4-byte pixels.
        d.bitsPerPixel = 32;
        r = pge->Setup(&d, nullptr, nullptr, &pgeWork);
        pgeSetUp = r == kOvkOk;
    }

    if (r == kOvkOk) {
        // Blocks that change nothing are found before the walk, so no tile is locked for writing.
        // The caller still gets one progress call for the whole area.
        const bool cmyActive = cmy && OvkFCMY3::HasEffect(&cmyWork);
        const bool pgeActive = pge && OvkFPGE7::HasEffect(&pgeWork);
        if (!cmyActive && !pgeActive) {
            if (progress != nullptr)
                r = progress(progressContext, &R, &R);
        } else {
            // Filled and read only when cmyActive is true, so it may stay uninitialised otherwise.
            uint8_t table[3][256];
            if (cmyActive)
                r = cmy->BuildByteTables(table[0], table[1], table[2], m_toLinear->GetTable(0),
                                         m_toEncoded->GetTable(0));
            // The area and the rectangle are the same because both corrections work pixel by pixel
            // and need no margin.
            const Run run = {buffer, nullptr, R, R, 32, 32, 0, selectMask, blendMask, progressContext, progress};
            OvkFPGE7* hue = pgeActive ? pge.get() : nullptr;
            if (r == kOvkOk)
                r = WalkTiles(
                    run, false,
                    [&](uint8_t* pixels, const uint8_t* select, const uint8_t* blend, int32_t count) -> OvkZResult {
                        // The order is fixed: the hue-selective filter sees pixels that the colour
                        // correction has already changed and, with a blend mask, already blended.
                        if (cmyActive)
                            CorrectColour(pixels, select, blend, count, table);
                        if (hue == nullptr)
                            return kOvkOk;
                        if (blend == nullptr)
                            return hue->ApplyToBgra(pixels, count, select);
                        // Corrected on the scratch copy, then blended in.
                        uint8_t* work = m_work.GetData();
                        // The untouched pixels must remain in the tile as the other side of the
                        // blend, so the filter works on the copy. WalkTiles has allocated the
                        // scratch by the time this runs.
                        memcpy(work, pixels, static_cast<size_t>(count) * 4);
                        const OvkZResult changed = hue->ApplyToBgra(work, count, select);
                        (void)OvkBlendMaskedRow32(work, pixels, blend, count, kAllChannels);
                        return changed;
                    });
        }
    }

    // Closed only after a successful Setup, unlike the colour correction below, which is closed
    // whenever it was created.
    if (pgeSetUp) {
        pge->End();
        pge->Abort();
    }
    if (cmy) {
        cmy->End();
        cmy->Abort();
    }
    return r;
}
