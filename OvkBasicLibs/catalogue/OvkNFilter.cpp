// Reader filters and the chains built from them.
#include "OvkNFilter.h"

#include <string.h>

#include <new>

#include "OvkBGIO.h"
#include "OvkZTccb.h"
#include "OvkZTccbSequential.h"

namespace {
namespace ovkn_filter {

// Delivers image rows through a pull chain: each stage keeps the reader before it in m_current and
// draws rows from it when its own ReadLines is called. BuildChain links source, zoom, the caller's
// filters and the 16-to-8-bit conversion, leaving out what a request does not need, and keeps the
// last stage in m_end. A stage must have its source and be prepared before it is sized or read,
// because preparing copies the source's measures and bitmap header. ReleaseChain deletes the
// stages made here but only releases the caller's filters, and it must run before another chain is
// built.
OvkBGIORAccess* g_defaultReaders = nullptr;  // set at start-up, read without a lock
// These three pointers are shared by all filter objects and stand in when a caller passes null
// accesses. Nothing here deletes them, so the objects behind them must outlive their last use.
OvkBMDeviceAccess* g_defaultDevices = nullptr;
OvkBGIOWAccess* g_defaultWriters = nullptr;

// Size of a bare BITMAPINFOHEADER. CopyInfo refuses anything shorter, so the fixed field offsets
// below lie inside each block it returns.
const int kHeaderSize = 40;
const char kFilterClass[] = "OvkNFilter";
// SetSource compares this prefix only, so OvkNFilter, OvkNFlt16to8 and OvkNFltTccb all count as
// filters.
const char kFilterPrefix[] = "OvkNF";

int32_t RowBytes(int32_t width, int32_t bytesPerPixel)
{
    // Rounds a row up to the four-byte boundary of bitmap rows: 5 pixels of 3 bytes give 15, and
    // (15 + 3) / 4 * 4 is 16. The product is formed in 64 bits so that it cannot overflow before
    // the rounding, but the result must still fit 32 bits.
    return static_cast<int32_t>((static_cast<int64_t>(width) * bytesPerPixel + 3) / 4 * 4);
}

// The zoom engine's kernel code of a type.
int32_t KernelCode(int32_t type)
{
    // Type 3 has no case of its own and gets the box kernel like any other unlisted value. SetZoom
    // also treats 3 specially by choosing the engine's staged setup for it.
    switch (type) {
    case 0:
        return kOvkZoomModeLinearAlpha;
    case 1:
        return kOvkZoomModeAlpha;
    case 2:
        return kOvkZoomModeNearest;
    default:
        return kOvkZoomModeBox;
    }
}

void HeaderPut(std::vector<uint8_t>* h, int offset, int32_t v)
{
    // A field that would reach past the end of the block is not written, so an empty header stays
    // empty. Copying bytes also avoids a misaligned store.
    if (h->size() >= static_cast<size_t>(offset) + 4)
        memcpy(h->data() + offset, &v, 4);
}

void HeaderPut16(std::vector<uint8_t>* h, int offset, int v)
{
    const uint16_t s = static_cast<uint16_t>(v);
    if (h->size() >= static_cast<size_t>(offset) + 2)
        memcpy(h->data() + offset, &s, 2);
}

// BITMAPINFOHEADER offsets.
enum { kWidth = 4, kHeight = 8, kPlanes = 12, kBitCount = 14, kSizeImage = 20 };

// The source's bitmap information block, or empty.
std::vector<uint8_t> CopyInfo(OvkNGIOR* source)
{
    std::vector<uint8_t> info;
    const int n = source->GetInfoSize();
    // The size is checked before anything is allocated: below 40 bytes header fields would be
    // absent, and the upper limit bounds the buffer. A header with 256 four-byte colours, 40 +
    // 1024 = 1064 bytes, passes.
    if (n < kHeaderSize || n > 4096)
        return info;
    info.resize(static_cast<size_t>(n));
    // A failed copy empties the vector again, so callers need to test only empty() and do not see
    // a half-filled header.
    if (source->CopyBitmapInfo(info.data()) != kOvkBOk)
        info.clear();
    return info;
}

}  // namespace ovkn_filter
}  // namespace

// ---------------------------------------------------------------------------
// OvkNFilter

void OvkNFilter::SetDefaultAccesses(OvkBGIORAccess* readers, OvkBMDeviceAccess* devices, OvkBGIOWAccess* writers)
{
    using namespace ovkn_filter;
    // A null argument leaves that default as it is, which lets BuildChainFromFile register readers
    // and devices without touching the writers. Defaults are removed through ClearDefaultAccesses.
    if (readers != nullptr)
        g_defaultReaders = readers;
    if (devices != nullptr)
        g_defaultDevices = devices;
    if (writers != nullptr)
        g_defaultWriters = writers;
}

void OvkNFilter::ClearDefaultAccesses()
{
    using namespace ovkn_filter;
    // Only the pointers are dropped. After this, BuildChainFromFile returns 0 unless its caller
    // passes both accesses.
    g_defaultReaders = nullptr;
    g_defaultDevices = nullptr;
    g_defaultWriters = nullptr;
}

OvkBGIORAccess* OvkNFilter::GetDefaultReaders()
{
    using namespace ovkn_filter;
    return g_defaultReaders;
}

OvkBMDeviceAccess* OvkNFilter::GetDefaultDevices()
{
    using namespace ovkn_filter;
    return g_defaultDevices;
}

OvkNFilter::OvkNFilter() = default;

// Releases the caller's filters as well as the stages made here, so the array given to BuildChain
// and the filters in it must still exist at this point unless ReleaseChain ran earlier.
OvkNFilter::~OvkNFilter()
{
    (void)ReleaseChain();
}

// This and the next six accessors follow one pattern: the reader that Target() gives answers the
// call, and when there is none the OvkNIO base answers for this object itself.
int OvkNFilter::GetInfoSize()
{
    OvkNGIOR* t = Target();
    return t != nullptr ? t->GetInfoSize() : OvkNIO::GetInfoSize();
}
OvkBResult OvkNFilter::CopyBitmapInfo(void* destination)
{
    OvkNGIOR* t = Target();
    return t != nullptr ? t->CopyBitmapInfo(destination) : OvkNIO::CopyBitmapInfo(destination);
}
void* OvkNFilter::ReadLines(int count, int* done, void* buffer)
{
    OvkNGIOR* t = Target();
    return t != nullptr ? t->ReadLines(count, done, buffer) : OvkNIO::ReadLines(count, done, buffer);
}
int OvkNFilter::GetImageBytes()
{
    OvkNGIOR* t = Target();
    return t != nullptr ? t->GetImageBytes() : OvkNIO::GetImageBytes();
}
int OvkNFilter::GetHeight()
{
    OvkNGIOR* t = Target();
    return t != nullptr ? t->GetHeight() : OvkNIO::GetHeight();
}
int OvkNFilter::GetWidth()
{
    OvkNGIOR* t = Target();
    return t != nullptr ? t->GetWidth() : OvkNIO::GetWidth();
}
int OvkNFilter::GetBytesPerLine()
{
    OvkNGIOR* t = Target();
    return t != nullptr ? t->GetBytesPerLine() : OvkNIO::GetBytesPerLine();
}

// Unlike the accessors above, this has no fallback to OvkNIO: without a target it reports
// kOvkBNotOpen. The row count returns to zero even if the restart fails, so only the result tells
// whether reading can begin again.
OvkBResult OvkNFilter::RestartRead()
{
    OvkNGIOR* t = Target();
    const OvkBResult r = t != nullptr ? t->RestartRead() : kOvkBNotOpen;
    m_linesRead = 0;
    return r;
}

// Takes a snapshot of the source's measures and starts with an output equal to it. Derived filters
// call this first and then change just the m_output fields they alter. SetSource must have run,
// and a source that changes later is not noticed until the next call.
OvkBResult OvkNFilter::Prepare()
{
    using namespace ovkn_filter;
    OvkNGIOR* source = m_current;
    if (source == nullptr)
        return 1;
    const std::vector<uint8_t> info = CopyInfo(source);
    m_source.width = source->GetWidth();
    m_source.height = source->GetHeight();
    m_source.bytesPerLine = source->GetBytesPerLine();
    if (info.empty())
        return kOvkBFailed;
    int32_t bits = 0;
    uint16_t bitCount = 0;
    // The bit count is a 16-bit header field, so it is copied into a matching type and widened
    // afterwards. A depth of 24 gives 3 bytes per pixel and 48 gives 6, while a depth under 8
    // gives 0, which is why the derived filters test the depth before they go on.
    memcpy(&bitCount, info.data() + kBitCount, 2);
    bits = bitCount;
    m_source.bitsPerPixel = bits;
    m_source.bytesPerPixel = bits / 8;
    m_output = m_source;
    return kOvkBOk;
}

// Forgets the measures but keeps m_current, and it may be called repeatedly. ReleaseChain depends
// on that, since it also releases filters that a failed build did not get round to preparing.
OvkBResult OvkNFilter::Release()
{
    m_source.Clear();
    m_output.Clear();
    return kOvkBOk;
}

OvkBResult OvkNFilter::OpenWrite(const char* path, OvkBGIOWAccess* writers, OvkBMDeviceAccess* devices)
{
    using namespace ovkn_filter;
    return OvkNIO::OpenWrite(path, writers != nullptr ? writers : g_defaultWriters,
                             devices != nullptr ? devices : g_defaultDevices);
}

OvkBResult OvkNFilter::GetClassName(char* buffer)
{
    using namespace ovkn_filter;
    // sizeof counts the terminating null, so the caller's buffer needs at least 11 bytes for this
    // name. Callers in this code pass 64.
    if (buffer != nullptr)
        memcpy(buffer, kFilterClass, sizeof kFilterClass);
    return kOvkBOk;
}

OvkBResult OvkNFilter::SkipLines(int count)
{
    const int left = GetHeight() - m_linesRead;
    if (count > left)
        count = left;
    if (count < 1)
        return 0;
    if (m_end != nullptr) {
        (void)m_end->SkipLines(count);
    } else if (m_current != nullptr) {
        // Without a chain end, rows are skipped by reading them into a scratch buffer that is
        // thrown away. The loop stops at the first row the source does not deliver, and a row size
        // of zero or less bypasses it.
        std::vector<uint8_t> row(
            static_cast<size_t>(m_current->GetBytesPerLine() > 0 ? m_current->GetBytesPerLine() : 0));
        for (int i = 0; i < count && !row.empty(); ++i) {
            int done = 0;
            if (m_current->ReadLines(1, &done, row.data()) == nullptr || done != 1)
                break;
        }
    }
    m_linesRead = count;
    return static_cast<OvkBResult>(count);
}

OvkBResult OvkNFilter::SetName(const char* /*name*/)
{
    return kOvkBOk;
}

OvkBResult OvkNFilter::SetParameters(const void* /*block*/)
{
    return kOvkBOk;
}

// Stores the reader without taking ownership, so it must outlive its use here. A null source is
// stored too, which detaches the filter, and is reported as kOvkBBadArgument; SetSourceAndPrepare
// relies on that to stop before Prepare.
OvkBResult OvkNFilter::SetSource(OvkNGIOR* source)
{
    using namespace ovkn_filter;
    m_current = source;
    m_sourceIsFilter = 0;
    if (source != nullptr) {
        char name[64] = {};
        if (source->GetClassName(name) == kOvkBOk && strncmp(name, kFilterPrefix, strlen(kFilterPrefix)) == 0)
            m_sourceIsFilter = 1;
    }
    return source != nullptr ? kOvkBOk : kOvkBBadArgument;
}

OvkBResult OvkNFilter::SetSourceAndPrepare(OvkNGIOR* source)
{
    const OvkBResult r = SetSource(source);
    return r == kOvkBOk ? Prepare() : r;
}

// Returns 1 when the chain is ready and 0 otherwise. After an early refusal nothing has changed,
// while a failure further on takes the partly built chain down through ReleaseChain. The order
// matters because each stage reads its source's size and depth while it is being prepared, so a
// stage must be complete before the next one is attached.
int32_t OvkNFilter::BuildChain(OvkNGIOR* source, int32_t width, int32_t height, OvkNFilter** filters,
                               const void** parameters, int32_t count, const void* conversion, int32_t mode)
{
    using namespace ovkn_filter;
    // A second build is refused until ReleaseChain has reset m_chainBuilt, because it would
    // overwrite the pointers to stages that are still owned.
    if (m_chainBuilt != 0 || count < 0 || (count > 0 && filters == nullptr) || source == nullptr)
        return 0;
    // Stored before any step that can fail, so that ReleaseChain finds the caller's filters on the
    // later error paths. The arrays are held by pointer and not copied, so they must stay valid
    // until the chain is released.
    m_filters = filters;
    m_parameters = parameters;
    m_count = count;
    // Filters or a nonzero mode make the chain carry 16 bits per sample and end in the conversion
    // back to 8 bits.
    const bool extra = count > 0 || mode != 0;
    const int sw = source->GetWidth(), sh = source->GetHeight();
    // A measure of -1 means the source's own: for a 640 by 480 source, (-1, 480) counts as sized
    // and (320, -1) does not.
    const bool sized = (width == -1 || width == sw) && (height == -1 || height == sh);
    OvkNGIOR* last = source;
    // With nothing to change, the source itself becomes the end of the chain and no stage is
    // created.
    if (sized && !extra) {
        m_end = source;
        m_chainBuilt = 1;
        return 1;
    }
    char name[64] = {};
    // Reached for a sized request only when extra stages follow. If the source is itself a 16-to-8
    // conversion with default settings, the chain attaches to that conversion's input, so samples
    // are not narrowed to 8 bits just to be widened again, and no zoom stage is needed. The name
    // is compared before the cast because static_cast does not check the type.
    if (sized && source->GetClassName(name) == kOvkBOk && strcmp(name, "OvkNFlt16to8") == 0 &&
        static_cast<OvkNFlt16to8*>(source)->IsDefault()) {
        OvkNGIOR* inner = static_cast<OvkNFlt16to8*>(source)->GetSource();
        if (inner != nullptr)
            last = inner;
    } else {
        m_zoom = new (std::nothrow) OvkNFltZoom();
        if (m_zoom == nullptr || m_zoom->SetSourceAndPrepare(source) != kOvkBOk) {
            (void)ReleaseChain();
            return 0;
        }
        // OvkNTargetSize is asked only when both measures are given. If either is -1, the source's
        // size is used for both.
        int32_t tw = sw, th = sh;
        if (width != -1 && height != -1 && !OvkNTargetSize(width, height, sw, sh, &tw, &th)) {
            (void)ReleaseChain();
            return 0;
        }
        if (width == -1 || height == -1) {
            tw = sw;
            th = sh;
        }
        int bits = 0;
        {
            const std::vector<uint8_t> info = CopyInfo(source);
            uint16_t b = 0;
            if (!info.empty())
                memcpy(&b, info.data() + kBitCount, 2);
            bits = b;
        }
        // Doubling the depth hands the filters 16 bits per sample: 24 becomes 48 and 32 becomes
        // 64. Without extra stages, -1 leaves the depth alone. This is also why a zoom stage is
        // made for an unchanged size when filters follow.
        if (m_zoom->SetZoomSize(tw, th, extra ? bits * 2 : -1, m_fitMode != 0 ? 1 : 0, 0) != kOvkBOk) {
            (void)ReleaseChain();
            return 0;
        }
        last = m_zoom;
    }
    // Null entries are passed over, and the next filter attaches to the last stage before the gap.
    // Each filter is prepared before it gets its parameters, and a parameter block it rejects does
    // not stop the build.
    for (int32_t i = 0; i < count; ++i) {
        if (filters[i] == nullptr)
            continue;
        if (filters[i]->SetSourceAndPrepare(last) != kOvkBOk) {
            (void)ReleaseChain();
            return 0;
        }
        if (parameters != nullptr && parameters[i] != nullptr)
            (void)filters[i]->SetParameters(parameters[i]);
        last = filters[i];
    }
    if (extra) {
        // The source is set and the stage prepared in two calls because the mode has to be known
        // when the output pixel size is chosen. PrepareWithMode refuses input other than 16, 48 or
        // 64 bits, so the filters before it must keep the widened depth.
        m_convert = new (std::nothrow) OvkNFlt16to8();
        if (m_convert == nullptr || m_convert->SetSource(last) != kOvkBOk ||
            m_convert->PrepareWithMode(mode) != kOvkBOk) {
            (void)ReleaseChain();
            return 0;
        }
        if (conversion != nullptr)
            (void)m_convert->SetParameters(conversion);
        last = m_convert;
    }
    m_end = last;
    m_chainBuilt = 1;
    return 1;
}

int32_t OvkNFilter::BuildChainFromFile(const char* path, int32_t width, int32_t height, OvkNFilter** filters,
                                       const void** parameters, int32_t count, const void* conversion, int32_t mode,
                                       OvkBGIORAccess* readers, OvkBMDeviceAccess* devices)
{
    using namespace ovkn_filter;
    // Accesses passed here also become the defaults for later calls on any filter object; the null
    // keeps the current writers.
    SetDefaultAccesses(readers, devices, nullptr);
    readers = readers != nullptr ? readers : g_defaultReaders;
    devices = devices != nullptr ? devices : g_defaultDevices;
    if (readers == nullptr || devices == nullptr || m_chainBuilt != 0)
        return 0;
    OvkNIO* file = new (std::nothrow) OvkNIO();
    if (file == nullptr)
        return 0;
    file->SetKeyText(m_key);
    file->SetReaderOption(m_readerOption);
    if (!file->OpenFileForSize(path, 24, 0, readers, devices, width, height, kOvkNSizeSmallestAbove)) {
        delete file;
        return 0;
    }
    // From here on ReleaseChain closes and deletes the file; before this line a failure has to
    // delete it directly. If BuildChain fails it may already have released everything, and the
    // second ReleaseChain is harmless because the pointers are cleared.
    m_fileSource = file;
    if (BuildChain(file, width, height, filters, parameters, count, conversion, mode) != 1) {
        (void)ReleaseChain();
        return 0;
    }
    return 1;
}

int32_t OvkNFilter::BuildChainFromImageBuffer(OvkZTccb* buffer, int32_t width, int32_t height, OvkNFilter** filters,
                                              const void** parameters, int32_t count, const void* conversion,
                                              int32_t mode, const OvkZRect* rect)
{
    if (m_chainBuilt != 0)
        return 0;
    // The buffer is wrapped in a reader so that BuildChain can treat it like a file. As with the
    // file source, a failed open deletes the wrapper here, and once it is stored in m_tccbSource
    // it belongs to ReleaseChain.
    OvkNFltTccb* source = new (std::nothrow) OvkNFltTccb();
    if (source == nullptr)
        return 0;
    if (source->OpenBuffer(buffer, rect) != kOvkBOk) {
        delete source;
        return 0;
    }
    m_tccbSource = source;
    if (BuildChain(source, width, height, filters, parameters, count, conversion, mode) != 1) {
        (void)ReleaseChain();
        return 0;
    }
    return 1;
}

// Takes the chain apart and returns the object to the state in which BuildChain accepts a new
// request. It may be called on a partial chain or on none, since each pointer is tested and then
// cleared. The result is false only if the caller's array held a null entry; failures of the
// Release calls are not reported.
bool OvkNFilter::ReleaseChain()
{
    bool ok = true;
    for (int32_t i = 0; m_filters != nullptr && i < m_count; ++i) {
        if (m_filters[i] == nullptr)
            ok = false;
        else
            (void)m_filters[i]->Release();
    }
    m_filters = nullptr;
    m_parameters = nullptr;
    m_count = 0;
    // Stages go from the reading end towards the source, so none is left pointing at a reader that
    // has already been deleted.
    if (m_convert != nullptr) {
        (void)m_convert->Release();
        delete m_convert;
        m_convert = nullptr;
    }
    if (m_zoom != nullptr) {
        (void)m_zoom->Release();
        delete m_zoom;
        m_zoom = nullptr;
    }
    if (m_tccbSource != nullptr) {
        (void)m_tccbSource->Release();
        delete m_tccbSource;
        m_tccbSource = nullptr;
    }
    if (m_fileSource != nullptr) {
        (void)m_fileSource->Close();
        delete m_fileSource;
        m_fileSource = nullptr;
    }
    m_end = nullptr;
    m_chainBuilt = 0;
    return ok;
}

// ---------------------------------------------------------------------------
// OvkNFltZoom

OvkNFltZoom::OvkNFltZoom()
{
    // The same gamma of 1.8 and white of 255 are set for the table of OvkNFlt16to8, the stage that
    // narrows the widened samples again.
    m_tone.Set(1.8, 1.8, 1.8, 255, 255, 255, false);
}

OvkNFltZoom::~OvkNFltZoom()
{
    (void)Release();
}

OvkBResult OvkNFltZoom::CopyBitmapInfo(void* destination)
{
    if (destination == nullptr || m_header.empty())
        return kOvkBFailed;
    memcpy(destination, m_header.data(), m_header.size());
    return kOvkBOk;
}

int OvkNFltZoom::GetInfoSize()
{
    return static_cast<int>(m_header.size());
}

int OvkNFltZoom::GetImageBytes()
{
    return m_output.bytesPerLine * m_output.height;
}

// Readies the engine's parameter block, the header and the row buffer, but starts nothing: SetZoom
// must follow before rows can be read. Only 8, 24 and 32 bit sources are accepted. The engine part
// runs once and is repeated only after Release has cleared m_sourceSet.
OvkBResult OvkNFltZoom::Prepare()
{
    using namespace ovkn_filter;
    OvkBResult r = OvkNFilter::Prepare();
    if (r != kOvkBOk)
        return r;
    if (m_source.bitsPerPixel != 8 && m_source.bitsPerPixel != 24 && m_source.bitsPerPixel != 32)
        return kOvkNFltBadSource;
    m_linesRead = 0;
    if (m_sourceSet != 0)
        return kOvkBOk;
    int32_t info[2] = {-1, -1};
    // The engine must report the same parameter version and block size that this code was compiled
    // with; otherwise the two sides would disagree on the layout of the block passed between them.
    if (m_engine.GetParamInfo(info) != kOvkOk || info[0] != OvkFAreaBase::kParamVersion ||
        info[1] != static_cast<int32_t>(sizeof(OvkFAreaParamBlock)))
        return kOvkBFailed;
    m_request = OvkFAreaParamBlock();
    if (m_engine.GetDefaultParameter(&m_request) != kOvkOk)
        return kOvkBFailed;
    // The engine calls back through static functions and gets this object as the context, so the
    // object must stay at its address while the engine is in use.
    m_request.reset = Restart;
    m_request.context = this;
    if (m_type != 3)
        m_request.mode = KernelCode(m_type);
    // Kept as a clean copy with the callbacks already filled in; SetZoom begins from it each time.
    m_defaults = m_request;
    m_header = CopyInfo(m_current);
    if (m_header.empty())
        return kOvkBFailed;
    m_description.Init();
    m_description.width = m_description.imageWidth = m_source.width;
    m_description.height = m_description.imageHeight = m_source.height;
    m_description.bitsPerPixel = m_source.bitsPerPixel;
    HeaderPut16(&m_header, kBitCount, m_output.bitsPerPixel);
    // The buffer holds the larger of the source's row size and the bare pixel bytes, since
    // ReadLines writes whole padded rows while Pull copies out width times bytes per pixel.
    m_row.assign(static_cast<size_t>(m_source.bytesPerLine > m_source.width * m_source.bytesPerPixel
                                         ? m_source.bytesPerLine
                                         : m_source.width * m_source.bytesPerPixel),
                 0);
    m_sourceSet = 1;
    return kOvkBOk;
}

// Fixes the output format and starts the engine; calling it again restarts the picture at its
// first row. For channels, -1 or the source's own depth leaves the output depth as it stands, and
// otherwise only 48 and 64 are allowed. A width of 101 at 48 bits gives 606 bytes, padded to 608
// per row.
OvkBResult OvkNFltZoom::SetZoom(int32_t width, int32_t height, int32_t channels, int32_t type)
{
    using namespace ovkn_filter;
    if (m_sourceSet == 0 || width < 1 || height < 1)
        return kOvkBFailed;
    if (channels != -1 && channels != m_source.bitsPerPixel) {
        if (channels != 48 && channels != 64)
            return kOvkBFailed;
        m_output.bitsPerPixel = channels;
        m_output.bytesPerPixel = channels / 8;
    }
    m_type = type;
    // Every start from the engine's defaults: a start may leave its own
    // values in the request.
    m_request = m_defaults;
    m_request.mode = KernelCode(type);
    m_output.width = width;
    m_output.height = height;
    m_output.bytesPerLine = RowBytes(width, m_output.bytesPerPixel);
    m_exact = width == m_source.width && height == m_source.height ? 1 : 0;
    if (m_header.empty())
        return kOvkBFailed;
    HeaderPut(&m_header, kWidth, width);
    HeaderPut16(&m_header, kBitCount, m_output.bitsPerPixel);
    // A negative height marks a top-down bitmap, which matches the order in which ReadLines hands
    // out rows.
    HeaderPut(&m_header, kHeight, -height);
    HeaderPut(&m_header, kSizeImage, m_output.bytesPerLine * height);
    if (m_started != 0) {
        // A new start reads the source from its first row again.
        (void)m_engine.End();
        m_started = 0;
        if (m_current != nullptr)
            (void)m_current->RestartRead();
    }
    m_request.outputWidth = width;
    m_request.outputHeight = height;
    m_request.outputBitsPerPixel = m_output.bitsPerPixel;
    // m_started is set only once the setup has succeeded, so after a failure ReadLines,
    // RestartRead and SkipLines refuse to work instead of using an engine that was not set up.
    const OvkZResult r = type == 3 ? m_engine.SetupStaged(&m_description, nullptr, Pull, &m_request)
                                   : m_engine.Setup(&m_description, nullptr, Pull, &m_request);
    if (r != kOvkOk)
        return kOvkBFailed;
    m_started = 1;
    m_linesRead = 0;
    return kOvkBOk;
}

OvkBResult OvkNFltZoom::SetZoomSize(int32_t width, int32_t height, int32_t channels, int32_t smooth, int32_t fast)
{
    // Fast wins over smooth: fast selects type 2, smooth alone type 1, and neither type 0. Type 3
    // is not chosen here and needs a direct call to SetZoom.
    return SetZoom(width, height, channels, fast != 0 ? 2 : smooth != 0 ? 1 : 0);
}

OvkBResult OvkNFltZoom::SetParameters(const void* block)
{
    if (block == nullptr)
        return kOvkBBadArgument;
    const OvkNFltZoomParameters* p = static_cast<const OvkNFltZoomParameters*>(block);
    return SetZoomSize(p->width, p->height, p->channels, p->smooth, 0);
}

// The engine calls this whenever it needs another source row. The row goes through m_row because a
// reader may write padding: 5 pixels of 24 bits fill 16 bytes there, but just 15 are passed on.
// Anything other than exactly one row is reported as an error.
OvkZResult OvkNFltZoom::Pull(void* context, void* row)
{
    OvkNFltZoom* self = static_cast<OvkNFltZoom*>(context);
    int done = 0;
    if (self->m_current == nullptr || self->m_current->ReadLines(1, &done, self->m_row.data()) == nullptr || done != 1)
        return -1;
    memcpy(row, self->m_row.data(), static_cast<size_t>(self->m_source.width) * self->m_source.bytesPerPixel);
    return kOvkOk;
}

// Lets the engine start the source again from its first row; only the source moves, and
// m_linesRead is left to RestartRead.
OvkZResult OvkNFltZoom::Restart(void* context)
{
    OvkNFltZoom* self = static_cast<OvkNFltZoom*>(context);
    return self->m_current != nullptr ? self->m_current->RestartRead() : -1;
}

void* OvkNFltZoom::ReadLines(int count, int* done, void* buffer)
{
    if (done != nullptr)
        *done = 0;
    if (m_started == 0 || buffer == nullptr)
        return nullptr;
    // A request is cut to the rows that remain, so at the end of the picture the count becomes 0
    // and the result is null with done at 0. If the engine fails part way, the rows made so far
    // are still delivered and counted.
    if (count > m_output.height - m_linesRead)
        count = m_output.height - m_linesRead;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    int made = 0;
    for (; made < count; ++made) {
        uint8_t* row = out + static_cast<size_t>(made) * m_output.bytesPerLine;
        if (m_engine.ProcessRow(nullptr, row) != kOvkOk)
            break;
        // In the widened formats the upper eight bits of a 12-bit value index the tone table: 4079
        // gives 254, and 4080 or more gives 255. The table channels run opposite to the samples,
        // hence 2 - c, and the fourth sample of a 64-bit pixel is left as the engine made it.
        if (m_output.bitsPerPixel == 48 || m_output.bitsPerPixel == 64) {
            uint16_t* s = reinterpret_cast<uint16_t*>(row);
            const int step = m_output.bitsPerPixel / 16;
            for (int x = 0; x < m_output.width; ++x, s += step)
                for (int c = 0; c < 3; ++c)
                    s[c] = m_tone.Lookup(2 - c, static_cast<uint8_t>(s[c] < 4080 ? (s[c] >> 4) & 255 : 255));
        }
    }
    if (done != nullptr)
        *done = made;
    if (made == 0)
        return nullptr;
    m_linesRead += made;
    return buffer;
}

OvkBResult OvkNFltZoom::RestartRead()
{
    // Rewinding goes through the engine, so its own row state is reset along with the output
    // position. Unlike SetZoom, this keeps the chosen size and format.
    if (m_started == 0 || !m_engine.Rewind())
        return kOvkBFailed;
    m_linesRead = 0;
    return kOvkBOk;
}

OvkBResult OvkNFltZoom::SkipLines(int count)
{
    if (m_started == 0)
        return 0;
    // The engine may skip fewer rows than asked, so its answer and not the request is added to the
    // position and returned.
    const int32_t n = m_engine.SkipOutputRows(count);
    m_linesRead += n;
    return static_cast<OvkBResult>(n);
}

OvkBResult OvkNFltZoom::Release()
{
    if (m_started != 0) {
        (void)m_engine.End();
        m_started = 0;
    }
    // Swapping with an empty vector gives the memory back, which clear() need not do. An empty
    // header also makes CopyBitmapInfo fail until the next Prepare.
    std::vector<uint8_t>().swap(m_header);
    m_sourceSet = 0;
    return OvkNFilter::Release();
}

// ---------------------------------------------------------------------------
// OvkNFlt16to8

OvkNFlt16to8::OvkNFlt16to8()
{
    m_table.Set(1.8, 1.8, 1.8, 255, 255, 255, false);
}

OvkNFlt16to8::~OvkNFlt16to8() = default;

OvkBResult OvkNFlt16to8::GetClassName(char* buffer)
{
    static const char name[] = "OvkNFlt16to8";
    if (buffer != nullptr)
        memcpy(buffer, name, sizeof name);
    return kOvkBOk;
}

OvkBResult OvkNFlt16to8::CopyBitmapInfo(void* destination)
{
    if (destination == nullptr || m_header.empty())
        return kOvkBFailed;
    memcpy(destination, m_header.data(), m_header.size());
    return kOvkBOk;
}

// Works out the 8-bit format from the 16-bit source, with the mode deciding whether three samples
// become three or four bytes. It also resets the row count, so the source should stand at its
// first row.
OvkBResult OvkNFlt16to8::PrepareWithMode(int32_t mode)
{
    using namespace ovkn_filter;
    const OvkBResult r = OvkNFilter::Prepare();
    if (r != kOvkBOk)
        return r;
    if (m_source.bitsPerPixel != 16 && m_source.bitsPerPixel != 48 && m_source.bitsPerPixel != 64)
        return kOvkBFailed;
    m_mode = mode;
    // Two bytes become one, eight become four, and six become three, or four when the mode is not
    // 0. For 5 pixels of 48 bits, mode 0 gives rows of 16 bytes and another mode rows of 20.
    m_output.bytesPerPixel = mode != 0 && m_source.bytesPerPixel == 6 ? 4 : m_source.bytesPerPixel / 2;
    m_output.bitsPerPixel = m_output.bytesPerPixel * 8;
    m_output.bytesPerLine = RowBytes(m_output.width, m_output.bytesPerPixel);
    m_header = CopyInfo(m_current);
    if (m_header.empty())
        return kOvkBFailed;
    HeaderPut(&m_header, kSizeImage, m_output.height * m_output.bytesPerLine);
    HeaderPut16(&m_header, kBitCount, m_output.bitsPerPixel);
    m_work.assign(static_cast<size_t>(m_source.bytesPerLine > m_source.width * m_source.bytesPerPixel
                                          ? m_source.bytesPerLine
                                          : m_source.width * m_source.bytesPerPixel),
                  0);
    m_linesRead = 0;
    return kOvkBOk;
}

OvkBResult OvkNFlt16to8::SetParameters(const void* block)
{
    if (block == nullptr)
        return kOvkBBadArgument;
    const OvkNFlt16to8Parameters* p = static_cast<const OvkNFlt16to8Parameters*>(block);
    // The table is rebuilt only if a value differs from the stored ones, so repeating the same
    // parameters costs little.
    if (memcmp(p->gamma, m_gamma, sizeof m_gamma) != 0 || memcmp(p->white, m_white, sizeof m_white) != 0) {
        m_table.Set(p->gamma[0], p->gamma[1], p->gamma[2], p->white[0], p->white[1], p->white[2], false);
        memcpy(m_gamma, p->gamma, sizeof m_gamma);
        memcpy(m_white, p->white, sizeof m_white);
    }
    // Records whether the settings equal those of the constructor; a single differing channel is
    // enough to make them non-default.
    m_default = 1;
    for (int c = 0; c < 3; ++c)
        if (m_gamma[c] != 1.8 || m_white[c] != 255)
            m_default = 0;
    return kOvkBOk;
}

void* OvkNFlt16to8::ReadLines(int count, int* done, void* buffer)
{
    if (done != nullptr)
        *done = 0;
    if (m_current == nullptr || buffer == nullptr || m_work.empty())
        return nullptr;
    if (count > m_output.height - m_linesRead)
        count = m_output.height - m_linesRead;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    int made = 0;
    for (; made < count; ++made) {
        int got = 0;
        // One source row is converted at a time through m_work, so the caller's buffer needs room
        // for output rows only. A row that does not arrive ends the loop, and the rows converted
        // before it are kept.
        if (m_current->ReadLines(1, &got, m_work.data()) == nullptr || got != 1)
            break;
        const uint16_t* s = reinterpret_cast<const uint16_t*>(m_work.data());
        uint8_t* d = out + static_cast<size_t>(made) * m_output.bytesPerLine;
        const int width = m_output.width;
        switch (m_source.bytesPerPixel) {
        case 2:
            // Single samples are scaled linearly without the gamma table: 4079 >> 4 is 254, and
            // from 4080 upwards the result is held at 255 so that it cannot wrap.
            for (int x = 0; x < width; ++x)
                d[x] = static_cast<uint8_t>(s[x] < 4080 ? s[x] >> 4 : 255);
            break;
        case 6:
            for (int x = 0; x < width; ++x, s += 3) {
                uint8_t* p = d + x * m_output.bytesPerPixel;
                // Samples beyond the table's size become 255 instead of indexing past its end. The
                // channel is 2 - c because the table's channels run opposite to the samples in the
                // pixel.
                for (int c = 0; c < 3; ++c)
                    p[c] = s[c] < OvkFGamma12to8::kSize ? m_table.Lookup(2 - c, s[c]) : 255;
                // The source has no fourth sample, so the added byte is set to full value.
                if (m_output.bytesPerPixel == 4)
                    p[3] = 255;
            }
            break;
        case 8:
            for (int x = 0; x < width; ++x, s += 4) {
                uint8_t* p = d + x * 4;
                for (int c = 0; c < 3; ++c)
                    p[c] = s[c] < OvkFGamma12to8::kSize ? m_table.Lookup(2 - c, s[c]) : 255;
                // The fourth sample bypasses gamma and is scaled linearly like a single-sample
                // pixel.
                p[3] = static_cast<uint8_t>(s[3] < 4080 ? s[3] >> 4 : 255);
            }
            break;
        default:
            break;
        }
    }
    if (done != nullptr)
        *done = made;
    m_linesRead += made;
    return made > 0 ? buffer : nullptr;
}

// ---------------------------------------------------------------------------
// OvkNFltTccb

OvkNFltTccb::OvkNFltTccb() = default;

OvkNFltTccb::~OvkNFltTccb()
{
    // Release reports failure for a reader that is not open, so it is called only when there is a
    // row sequence to give back.
    if (m_open != 0)
        (void)Release();
}

OvkBResult OvkNFltTccb::GetClassName(char* buffer)
{
    static const char name[] = "OvkNFltTccb";
    if (buffer != nullptr)
        memcpy(buffer, name, sizeof name);
    return kOvkBOk;
}

// Chooses the area to read, the whole buffer when no rectangle is given, and builds a 32-bit
// header for it. A rectangle from (10, 20) to (110, 70) has width 100 and height 20 - 70 = -50,
// negative because the rows come top first. The buffer is not owned and must outlive the reader.
void OvkNFltTccb::SetImageBuffer(OvkZTccb* buffer, const OvkZRect* rect)
{
    using namespace ovkn_filter;
    m_tccb = buffer;
    m_rect = rect != nullptr ? *rect : buffer != nullptr ? buffer->GetRect() : OvkZRect();
    m_header.assign(kHeaderSize, 0);
    HeaderPut(&m_header, 0, kHeaderSize);
    HeaderPut(&m_header, kWidth, m_rect.right - m_rect.left);
    HeaderPut(&m_header, kHeight, m_rect.top - m_rect.bottom);
    HeaderPut16(&m_header, kPlanes, 1);
    HeaderPut16(&m_header, kBitCount, 32);
}

// Opens a row sequence over the chosen area. A null buffer means the one given earlier to
// SetImageBuffer is used, and the rectangle argument is then ignored. A reader that is already
// open has to be released first.
OvkBResult OvkNFltTccb::OpenBuffer(OvkZTccb* buffer, const OvkZRect* rect)
{
    if (m_open != 0)
        return kOvkBFailed;
    if (buffer != nullptr)
        SetImageBuffer(buffer, rect);
    if (m_tccb == nullptr || m_rect.IsEmpty())
        return -2;
    m_rows = m_tccb->CreateSequential(m_rect, false, 0, false, kOvkChannelAll, nullptr, nullptr);
    if (m_rows == nullptr)
        return kOvkBBadArgument;
    m_open = 1;
    m_linesRead = 0;
    return kOvkBOk;
}

OvkBResult OvkNFltTccb::CopyBitmapInfo(void* destination)
{
    if (destination == nullptr || m_header.empty())
        return kOvkBFailed;
    memcpy(destination, m_header.data(), m_header.size());
    return kOvkBOk;
}

void* OvkNFltTccb::ReadLines(int count, int* done, void* buffer)
{
    if (done != nullptr)
        *done = 0;
    if (buffer == nullptr || count < 1 || m_rows == nullptr)
        return nullptr;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    const int bytes = GetBytesPerLine();
    int made = 0;
    // The row sequence decides where the picture ends: the loop runs until it refuses a row, and
    // no count of remaining rows is kept here.
    for (; made < count; ++made)
        if (m_rows->ReadLineInto(out + static_cast<size_t>(made) * bytes) != kOvkOk)
            break;
    if (done != nullptr)
        *done = made;
    m_linesRead += made;
    return made > 0 ? buffer : nullptr;
}

OvkBResult OvkNFltTccb::RestartRead()
{
    if (m_open == 0 || m_tccb == nullptr)
        return kOvkBFailed;
    // A sequence is not rewound but replaced: the old one goes back to the buffer that made it and
    // a new one starts at the top of the same rectangle. If creation fails, m_rows is null and
    // ReadLines returns null.
    if (m_rows != nullptr)
        (void)m_tccb->DeleteSequential(m_rows);
    m_rows = m_tccb->CreateSequential(m_rect, false, 0, false, kOvkChannelAll, nullptr, nullptr);
    m_linesRead = 0;
    return m_rows != nullptr ? kOvkBOk : kOvkBBadArgument;
}

OvkBResult OvkNFltTccb::SkipLines(int count)
{
    int skipped = 0;
    // Reading into a null destination advances the sequence without storing the row. The returned
    // number can be smaller than the request when the area ends first.
    while (m_rows != nullptr && skipped < count && m_rows->ReadLineInto(nullptr) == kOvkOk)
        ++skipped;
    m_linesRead += skipped;
    return static_cast<OvkBResult>(skipped);
}

OvkBResult OvkNFltTccb::Release()
{
    if (m_open == 0)
        return kOvkBFailed;
    // Marked closed before anything else, so neither a second call nor the destructor tries to
    // give the sequence back again.
    m_open = 0;
    std::vector<uint8_t>().swap(m_header);
    if (m_tccb == nullptr || m_rows == nullptr)
        return -4;
    (void)m_tccb->DeleteSequential(m_rows);
    m_rows = nullptr;
    return kOvkBOk;
}
