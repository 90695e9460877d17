// The JPEG encoder. Stages and the buffers between them:
//   pixel source (OvkBHJImageReader: RGB to level-shifted Y, Cb, Cr per block
//   area) -> coefficient store (OvkBHJCoefReadBuffer: reduction of divided
//   chroma, forward DCT, quantiser; every block of the picture, 128 bytes
//   each, for multi-scan modes and prepared coefficients; one block at a
//   time, computed when the walk reaches it, for a single scan written now,
//   or on a large picture whole MCU rows computed ahead by worker threads)
//   -> per scan: statistics pass (OvkBHJHuffmanCollector, optimal tables)
//   -> coding pass (OvkBHJHuffmanEncoder over OvkBHJBitWriter) -> the
//   1,024-byte write buffer (OvkBHJWriteSimpleBuffer) -> the 64 KB chunk
//   (OvkBHJWriteChunk) -> the output end (a file written beside its target,
//   or a storage).
// Segments are written in the layout's order: JFIF (APP0, JFXX, APP2-15,
// COM, DRI, DQT per table, SOF, then DHT per table and SOS per scan), Exif
// (APP1, APP2-15, DRI, one DQT, then the first scan's combined DHT, SOF,
// SOS) and bare (one DQT, one DHT, SOF, SOS).
#include "OvkBHJPEGEncoder.h"

#include "OvkBHJCoefWriter.h"
#include "OvkBHJError.h"
#include "OvkBHJHuffman.h"
#include "OvkBHJImageReader.h"
#include "OvkBHJImageWriter.h"
#include "OvkZJpegAppSegments.h"
#include "OvkZStorage.h"

#include <new>
#include <string.h>
#include <windows.h>

namespace {
namespace ovkbhjpeg_encoder {

// Goes out as the COM segment of the JFIF layout, without its terminating zero: WriteFile takes
// sizeof(kComment) - 1 bytes.
const char kComment[] = "OVK JpegLibrary";
const int32_t kMaxSegmentPayload = 65533;  // a 16-bit length counts itself

// Scan scripts {Ss, Se, Ah, Al, component}.
const OvkBHJScanScript kSequential[] = {{0, 63, 0, 0, -1}};
// DC of all components comes first, then AC in bands. The bands of component 0 (1-2, 3-5, 6-9,
// 10-63) must neither overlap nor leave a gap, because a coefficient outside every band would be
// missing from the file.
const OvkBHJScanScript kSpectral[] = {{0, 0, 0, 0, -1}, {1, 2, 0, 0, 0}, {3, 5, 0, 0, 0},  {1, 63, 0, 0, 2},
                                      {1, 63, 0, 0, 1}, {6, 9, 0, 0, 0}, {10, 63, 0, 0, 0}};
// First passes leave out low bits (Al), later ones add them one at a time. A refinement's Ah must
// equal the Al of the pass before it on the same band: component 0 goes 1-5 and 6-63 at Al 2, then
// {1,63,2,1}, then {1,63,1,0}. Reordering the rows breaks that chain.
const OvkBHJScanScript kSuccessive[] = {{0, 0, 0, 1, -1}, {1, 5, 0, 2, 0},  {1, 63, 0, 1, 2}, {1, 63, 0, 1, 1},
                                        {6, 63, 0, 2, 0}, {1, 63, 2, 1, 0}, {0, 0, 1, 0, -1}, {1, 63, 1, 0, 2},
                                        {1, 63, 1, 0, 1}, {1, 63, 1, 0, 0}};

bool IsExifKind(int32_t kind)
{
    return kind == kOvkBHJSamplingExif422 || kind == kOvkBHJSamplingExif420 || kind == kOvkBHJSamplingExif444;
}

// Chroma divisors of a sampling kind; false for a kind outside the table.
bool ChromaDivisors(int32_t kind, int32_t* h, int32_t* v)
{
    switch (kind) {
    case kOvkBHJSampling420:
    case kOvkBHJSamplingExif420:
        *h = 2, *v = 2;
        return true;
    case kOvkBHJSampling422:
    case kOvkBHJSamplingExif422:
    case kOvkBHJSamplingBare422:
        *h = 2, *v = 1;
        return true;
    case kOvkBHJSampling444:
    case kOvkBHJSamplingExif444:
        *h = 1, *v = 1;
        return true;
    default:
        return false;
    }
}

// The counts hold the number of codes of each length, so their sum is the number of symbols that
// follow them in a DHT segment.
int32_t HuffmanSymbolCount(const OvkBHJHuffmanSpec& definition)
{
    int32_t n = 0;
    for (int32_t c : definition.counts)
        n += c;
    return n;
}

}  // namespace ovkbhjpeg_encoder
}  // namespace

// The write buffer starts out aimed at the encoder's own PutBytes, and WriteFile returns it there
// after each file. A null source is accepted here and refused by EncodeWithApp.
OvkBHJPEGEncoder::OvkBHJPEGEncoder(OvkBHJImageReader* source) : m_buffer(this), m_source(source) { }

OvkBHJPEGEncoder::~OvkBHJPEGEncoder() = default;

// Wraps a single byte so that an output end has just PutBytes to supply.
void OvkBHJPEGEncoder::PutByte(int value)
{
    const uint8_t byte = static_cast<uint8_t>(value);
    PutBytes(&byte, 1);
}

// The base encoder has no output end, so any write is refused. The classes at the end of the file
// supply versions that store the bytes.
void OvkBHJPEGEncoder::PutBytes(const uint8_t*, int32_t)
{
    // The code is set before the throw because WriteFile leaves errorCode alone when it catches a
    // refused write.
    errorCode = kOvkBHJEncFailed;
    throw OvkBHJXPROBLEM(kOvkBHProbWriteRefused);
}

// ---------------------------------------------------------------- set-up

bool OvkBHJPEGEncoder::ApplySampling()
{
    // The sampling kind picks the segment layout as well as the chroma divisors, so an Exif kind
    // selects the Exif layout even for a picture whose divisors it does not change.
    m_exifLayout = ovkbhjpeg_encoder::IsExifKind(samplingKind) ? 1 : 0;
    // With the source kind, the divisors that GetHeader filled in stay in force.
    if (samplingKind != kOvkBHJSamplingSource) {
        int32_t h = 0, v = 0;
        if (!ovkbhjpeg_encoder::ChromaDivisors(samplingKind, &h, &v))
            return false;
        // Divisors apply to three-component YCbCr only; another colour kind keeps its own, and the
        // call still succeeds.
        if (m_coding.colourKind == kOvkBHJColourYCbCr && m_coding.componentCount == 3) {
            m_coding.components[0].hUpsample = m_coding.components[0].vUpsample = 1;
            for (int32_t i = 1; i < 3; ++i) {
                m_coding.components[i].hUpsample = h;
                m_coding.components[i].vUpsample = v;
            }
        }
    }
    // The Exif layout takes its APP1 from the set.
    return !(m_exifLayout && m_segments == nullptr);
}

// Copies the scan script of a mode into the coding record. It needs the component count, so
// GetHeader must have run before it.
bool OvkBHJPEGEncoder::ChooseScript(int32_t scanMode)
{
    using namespace ovkbhjpeg_encoder;
    const OvkBHJScanScript* script = nullptr;
    int32_t count = 0;
    switch (scanMode) {
    case kOvkBHJScanSequential:
        script = kSequential, count = 1;
        break;
    case kOvkBHJScanSpectral:
        script = kSpectral, count = 7;
        break;
    case kOvkBHJScanSuccessive:
        script = kSuccessive, count = 10;
        break;
    default:
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        // The interleaved entry, -1, passes for any count. A one-component picture therefore takes
        // the sequential script, but is refused in the spectral and successive modes at their
        // first row for component 2.
        if (script[i].component >= m_coding.componentCount)
            return false;  // the script names a component the frame lacks
        m_coding.scans[i] = script[i];
    }
    m_coding.scanCount = count;
    return true;
}

// Derives table counts, sampling factors, the MCU grid and the restart interval from the divisors
// and table numbers in the coding record. ApplySampling has to run first, since it may replace the
// divisors.
bool OvkBHJPEGEncoder::SetGeometry(int32_t restartRows)
{
    OvkBHJCodingInfo& c = m_coding;
    if (c.componentCount < 1 || c.componentCount > kOvkBHJMaxComponents || c.width < 1 || c.width > 65535 ||
        c.height < 1 || c.height > 65535)
        return false;
    // Both counts become the highest table number in use plus one, so components on tables 0, 1
    // and 1 give 2. A gap in the numbering still counts as a table.
    c.quantCount = 0;
    c.huffmanSets = 0;
    c.maxH = c.maxV = 1;
    for (int32_t i = 0; i < c.componentCount; ++i) {
        OvkBHJComponentInfo& k = c.components[i];
        if (k.quantTable < 0 || k.quantTable > 3 || k.dcTable < 0 || k.dcTable > 3 || k.hUpsample < 1 ||
            k.hUpsample > 2 || k.vUpsample < 1 || k.vUpsample > 2)
            return false;
        // Each table set pairs a DC and an AC table under the DC number.
        k.acTable = k.dcTable;
        c.quantCount = k.quantTable + 1 > c.quantCount ? k.quantTable + 1 : c.quantCount;
        c.huffmanSets = k.dcTable + 1 > c.huffmanSets ? k.dcTable + 1 : c.huffmanSets;
        c.maxH = k.hUpsample > c.maxH ? k.hUpsample : c.maxH;
        c.maxV = k.vUpsample > c.maxV ? k.vUpsample : c.maxV;
    }
    c.blocksPerMcu = 0;
    for (int32_t i = 0; i < c.componentCount; ++i) {
        // A sampling factor is the largest divisor over the component's own. For 4:2:0 the luma
        // gets 2/1 = 2 each way and each chroma 2/2 = 1, which makes 4 + 1 + 1 = 6 blocks per MCU.
        c.h[i] = c.maxH / c.components[i].hUpsample;
        c.v[i] = c.maxV / c.components[i].vUpsample;
        c.componentBlocks[i] = c.h[i] * c.v[i];
        c.blocksPerMcu += c.componentBlocks[i];
    }
    // DecodePrepared sizes its block arrays by this limit, so a larger MCU must stop here.
    if (c.blocksPerMcu > kOvkBHJMaxBlocksPerMcu)
        return false;
    // Rounds up, so a partly covered MCU at the right or bottom edge is coded too: a width of 17
    // with maxH 2 gives 16 / 16 + 1 = 2 MCUs per row.
    c.mcusPerRow = (c.width - 1) / (8 * c.maxH) + 1;
    c.mcuRows = (c.height - 1) / (8 * c.maxV) + 1;
    // The bare layout has no DRI segment, so it takes no restart markers.
    const int64_t interval = samplingKind == kOvkBHJSamplingBare422 || restartRows <= 0
                                 ? 0
                                 : static_cast<int64_t>(restartRows) * c.mcusPerRow;
    // The DRI segment holds the interval in 16 bits. At 120 MCUs per row, 546 restart rows
    // (65,520) fit and 547 (65,640) are refused; the 64-bit product keeps a huge row count from
    // wrapping past this test.
    if (interval > 65535)
        return false;
    c.restartInterval = static_cast<int32_t>(interval);
    return true;
}

// Mode 1 scales the source's own tables by a quality from 1 to 100; mode 2 takes finished tables
// from the request. It must follow SetGeometry, whose quantCount mode 1 reads and mode 2 replaces.
bool OvkBHJPEGEncoder::SetQuantTables(const OvkBHJQuantTables& request)
{
    OvkBHJCodingInfo& c = m_coding;
    if (request.mode == 1) {
        const int32_t q = request.quality < 1 ? 1 : (request.quality > 100 ? 100 : request.quality);
        // The scale is a percentage: quality 10 gives 500, 50 gives 100, 75 gives 50 and 100 gives
        // 0. An entry of 16 becomes (50 * 16 + 50) / 100 = 8 at quality 75.
        const int32_t s = q < 50 ? 5000 / q : 200 - 2 * q;
        // Even the wider limit fits a signed 16-bit entry, so the casts below cannot turn a step
        // negative.
        const int32_t limit = c.precision == 8 ? 255 : 32767;
        for (int32_t t = 0; t < c.quantCount; ++t)
            for (int k = 0; k < 64; ++k) {
                int32_t v = (s * c.quantTables[t][k] + 50) / 100;
                // The DC step is held to 64 however low the quality: an entry of 16 at quality 10
                // scales to 80 and is cut to 64.
                if (k == 0 && v > 64)
                    v = 64;
                // A step of zero would leave the quantiser nothing to divide by, so it becomes 1.
                // At quality 100 the scale is 0, and this line makes every step 1.
                v = v > limit ? limit : (v == 0 ? 1 : v);
                c.quant[t][k] = static_cast<int16_t>(v);
            }
        return true;
    }
    // Finished tables must have been made for the same component count and colour kind as this
    // picture, because componentTable assigns them by component.
    if (request.mode != 2 || request.componentCount != c.componentCount || request.colourKind != c.colourKind ||
        request.tableCount < 1 || request.tableCount > kOvkBHJMaxTables ||
        (request.precision != 8 && request.precision != 12))
        return false;
    // All assignments are checked before the record changes, so a refused request leaves the
    // coding record as SetGeometry made it.
    for (int32_t i = 0; i < c.componentCount; ++i)
        if (request.componentTable[i] < 0 || request.componentTable[i] >= request.tableCount)
            return false;
    // The request also decides the sample precision, which WriteFrameHeader and the choice of
    // standard Huffman tables read later.
    c.precision = request.precision;
    c.quantCount = request.tableCount;
    for (int32_t i = 0; i < c.componentCount; ++i)
        c.components[i].quantTable = request.componentTable[i];
    const uint32_t limit = c.precision == 8 ? 255 : 32767;
    for (int32_t t = 0; t < c.quantCount; ++t)
        for (int k = 0; k < 64; ++k) {
            // Reading the entry as unsigned makes one with the top bit set a large step that is
            // cut to the limit, rather than a negative one: 0x8000 becomes 32767 at 12 bits.
            uint32_t v = static_cast<uint16_t>(request.tables[t][k]);
            v = v > limit ? limit : (v == 0 ? 1 : v);
            c.quant[t][k] = static_cast<int16_t>(v);
        }
    return true;
}

// Reads through the whole set before any output begins, so that a segment too long for its length
// field fails the call without leaving a partial file. APP0 is left out, as the set's APP0 is not
// written.
bool OvkBHJPEGEncoder::CheckSegments() const
{
    using namespace ovkbhjpeg_encoder;
    if (m_segments == nullptr)
        return true;
    OvkZTypedBuffer<uint8_t> part;
    for (int32_t n = 1; n < OvkZJpegAppSegments::kCount; ++n)
        for (int32_t i = 0; i < m_segments->GetSegmentCount(n); ++i) {
            // A segment the set cannot deliver counts as a failure just like one that is too long.
            if (m_segments->GetSegmentPart(n, i, &part) != kOvkOk || part.GetCount() > kMaxSegmentPayload)
                return false;
        }
    return true;
}

// ---------------------------------------------------------------- encoding

bool OvkBHJPEGEncoder::EncodeWithApp(const OvkBHJQuantTables& request, int32_t scanMode, bool encodeNow,
                                     int32_t restartRows, int32_t sampling, const OvkZJpegAppSegments* segments,
                                     const OvkBHJThumbnailBlock* thumbnail, bool average, bool standardTables)
{
    // Cleared at the start so that a file output whose encoding fails at any later point is
    // discarded by Close.
    m_lastWritten = false;
    // This test stands before the state is replaced, so a store prepared by an earlier call
    // survives a thumbnail that is too long. The refusals further down come after that store has
    // gone.
    if (thumbnail != nullptr && thumbnail->length > kMaxThumbnail) {
        errorCode = kOvkBHJEncThumbnailTooLong;
        return false;
    }
    m_standardTables = standardTables;
    samplingKind = sampling;
    m_exifLayout = 0;
    // The segment set and the thumbnail are held by pointer and read in WriteFile. With encodeNow
    // false, the thumbnail and a set passed directly to this method must outlive the later
    // WritePrepared.
    m_segments = segments;
    m_thumbnail = thumbnail;
    // The old store was built on the address of m_coding, which is about to be reset, so it has to
    // go first.
    m_store.reset();
    // An empty thumbnail may come without data; a negative length or missing data for a positive
    // one is refused.
    if ((thumbnail != nullptr && (thumbnail->length < 0 || (thumbnail->length > 0 && thumbnail->data == nullptr))) ||
        m_source == nullptr) {
        errorCode = kOvkBHJEncBadArguments;
        return false;
    }
    if (!CheckSegments()) {
        errorCode = kOvkBHJEncSegmentTooLong;
        return false;
    }
    m_coding = OvkBHJCodingInfo();
    // The order matters: the header supplies components and divisors, the sampling kind may
    // replace the divisors, the script is checked against the component count, and the grid is
    // computed from the result.
    if (!m_source->GetHeader(&m_coding) || !ApplySampling() || !ChooseScript(scanMode) || !SetGeometry(restartRows)) {
        errorCode = kOvkBHJEncBadArguments;
        return false;
    }
    if (!SetQuantTables(request)) {
        errorCode = kOvkBHJEncBadQuantRequest;
        return false;
    }
    m_progress = 0;
    m_lastPercent = 0;
    Progress(0);
    // The store keeps working from m_coding and the source after this call, so neither may change
    // while it is in use. The average flag decides how divided chroma is reduced.
    m_store.reset(new (std::nothrow) OvkBHJCoefReadBuffer(
        &m_coding, m_source, average ? OvkBHJCoefReader::kAverage : OvkBHJCoefReader::kEverySecond));
    if (!m_store) {
        errorCode = kOvkBHJEncNoStore;
        return false;
    }
    // A single scan written now walks the blocks once, so each is computed
    // when the coder reaches it (statistics and coding pass alike) and the
    // picture's blocks are never held; the prepared form and multi-scan
    // modes keep every block.
    if (encodeNow && m_coding.scanCount == 1) {
        m_store->Stream(StreamWorkers());
        return WriteFile();
    }
    // Zero means that every block is in place. Otherwise the value is an error code, with a
    // shortage of memory as the negated kOvkBHErrNoMemory, which is turned into the encoder's own
    // code.
    const int32_t filled = m_store->Fill();
    if (filled != 0) {
        // A source that could not deliver a block reports its own code.
        errorCode = static_cast<int16_t>(filled == -kOvkBHErrNoMemory ? kOvkBHJEncNoStore : filled);
        m_store.reset();
        return false;
    }
    // Progress is counted in percent with 24 fraction bits. Filling the store is worth 30, and the
    // statistics and coding passes share the other 70 at 35 each.
    ReportProgress(30u << 24);
    return encodeNow ? WriteFile() : true;
}

// Wraps an Exif object in a temporary segment set for EncodeWithApp. Without one the set is null,
// and ApplySampling then refuses the Exif layouts.
bool OvkBHJPEGEncoder::Encode(const OvkBHJQuantTables& request, int32_t scanMode, bool encodeNow, int32_t restartRows,
                              int32_t sampling, OvkZTiffExif* exif, const OvkBHJThumbnailBlock* thumbnail, bool average,
                              bool standardTables)
{
    if (exif == nullptr)
        return EncodeWithApp(request, scanMode, encodeNow, restartRows, sampling, nullptr, thumbnail, average,
                             standardTables);
    std::unique_ptr<OvkZJpegAppSegments> set(new (std::nothrow) OvkZJpegAppSegments);
    if (!set) {
        errorCode = kOvkBHJEncNoStore;
        return false;
    }
    (void)set->SetExif(exif);
    const bool ok = EncodeWithApp(request, scanMode, encodeNow, restartRows, sampling, set.get(), thumbnail, average,
                                  standardTables);
    m_segments = nullptr;  // the set goes now
    return ok;
}

// Writes a file from the store that an earlier encode call left behind. The store is kept
// afterwards, so the same picture can be written again, for instance to another output.
bool OvkBHJPEGEncoder::WritePrepared()
{
    if (!m_store || (!m_store->IsFilled() && !m_store->IsStreaming()))
        return false;
    Progress(0);
    // WriteFile stops the workers when it ends, so a streaming store has to be started again for
    // each file.
    if (m_store->IsStreaming())
        m_store->Stream(StreamWorkers());
    return WriteFile();
}

// Feeds the stored quantised coefficients to the decoder's sink, giving the picture a reader of
// the file would see without any Huffman coding or output. It needs a filled store, not a
// streaming one. Failures return false and leave errorCode as it was.
bool OvkBHJPEGEncoder::DecodePrepared(OvkBHJImageWriter* writer)
{
    if (!m_store || !m_store->IsFilled() || writer == nullptr)
        return false;
    // The decoder's frame record of the coding record: the same grid, the
    // divisors as its subsampling fields.
    OvkBHJFrameInfo frame;
    static_cast<OvkBHJHeaderInfo&>(frame) = m_coding;
    for (int32_t i = 0; i < m_coding.componentCount; ++i) {
        frame.h[i] = m_coding.h[i];
        frame.v[i] = m_coding.v[i];
        frame.hv[i] = m_coding.componentBlocks[i];
    }
    frame.blocksPerMcu = m_coding.blocksPerMcu;
    frame.maxH = m_coding.maxH;
    frame.maxV = m_coding.maxV;
    frame.mcusPerRow = m_coding.mcusPerRow;
    frame.mcuRows = m_coding.mcuRows;
    try {
        OvkBHJScanGeometry geometry;
        // The mask has one bit for each component: three components give (1 << 3) - 1 = 7, an
        // interleaved scan of all of them.
        geometry.Set(frame, (1u << m_coding.componentCount) - 1u);
        OvkBHJCoefWriter sink(&frame, writer);
        for (int32_t i = 0; i < m_coding.componentCount; ++i) {
            uint16_t quant[64];
            for (int k = 0; k < 64; ++k)
                quant[k] = static_cast<uint16_t>(m_coding.quant[m_coding.components[i].quantTable][k]);
            sink.SetQuantTable(i, quant);
            // A written multi-scan file may have left the store on a one-component grid, so the
            // interleaved geometry is set again before the walk by MCU.
            m_store->SetScanGeometry(i, m_coding.h[i], m_coding.v[i], m_coding.mcusPerRow);
        }
        writer->SetMcuGrid(m_coding.mcusPerRow, m_coding.mcuRows, m_coding.maxH, m_coding.maxV);
        // The sink takes pointers to writable blocks while the store hands out const ones, so each
        // MCU is copied here first and the stored coefficients stay intact for a later
        // WritePrepared.
        int16_t area[kOvkBHJMaxBlocksPerMcu][64];
        int16_t* blocks[kOvkBHJMaxBlocksPerMcu];
        for (int32_t m = 0; m < m_coding.mcusPerRow * m_coding.mcuRows; ++m) {
            int32_t n = 0;
            for (int32_t i = 0; i < m_coding.componentCount; ++i)
                for (int32_t b = 0; b < m_coding.componentBlocks[i]; ++b, ++n) {
                    const int16_t* stored = m_store->GetMcuBlock(nullptr, i, m, b);
                    if (stored == nullptr)
                        return false;
                    memcpy(area[n], stored, sizeof(area[n]));
                    blocks[n] = area[n];
                }
            sink.PutMcu(geometry, m, blocks);
        }
        // Called after the last MCU so that picture rows the sink may still hold reach the writer.
        sink.Flush(nullptr);
    } catch (const OvkBHError&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Adds a share in 8.24 fixed point and calls Progress when the whole percent changes, not for
// every block. 100 << 24 still fits 32 unsigned bits.
void OvkBHJPEGEncoder::ReportProgress(uint32_t add)
{
    m_progress += add;
    int32_t percent = static_cast<int32_t>(m_progress >> 24);
    percent = percent > 100 ? 100 : percent;
    if (percent != m_lastPercent) {
        m_lastPercent = percent;
        Progress(percent);
    }
}

// ---------------------------------------------------------------- segments

void OvkBHJPEGEncoder::WriteSegment(int32_t marker, const uint8_t* data, int32_t length)
{
    using namespace ovkbhjpeg_encoder;
    if (length > kMaxSegmentPayload)
        throw OvkBHJXERR(kOvkBHErrShortSegment);
    // The length field is big-endian and includes its own two bytes: a payload of 14 is written as
    // 00 10, and the longest, 65,533, as FF FF.
    const uint8_t head[4] = {0xFF, static_cast<uint8_t>(marker), static_cast<uint8_t>((length + 2) >> 8),
                             static_cast<uint8_t>(length + 2)};
    m_buffer.PutBytes(head, 4);
    m_buffer.PutBytes(data, length);
}

// Writes the set's segments in ascending APP number, starting at the given one: 1 for the Exif
// layout, 2 for JFIF, where APP1 is left out.
void OvkBHJPEGEncoder::WriteAppSegments(int32_t first)
{
    if (m_segments == nullptr)
        return;
    OvkZTypedBuffer<uint8_t> part;
    for (int32_t n = first; n < OvkZJpegAppSegments::kCount; ++n)
        for (int32_t i = 0; i < m_segments->GetSegmentCount(n); ++i) {
            // CheckSegments has already read every part once, so a refusal here is reported as a
            // lack of memory.
            if (m_segments->GetSegmentPart(n, i, &part) != kOvkOk)
                throw OvkBHJXERR(kOvkBHErrNoMemory);
            WriteSegment(kOvkBHJAPP0 + n, part.GetData(), part.GetCount());
        }
}

// Writes all tables in one DQT segment when combined, otherwise one segment for each table. It
// must run before WriteFrameHeader, which reads the flag set here.
void OvkBHJPEGEncoder::WriteQuantTables(bool combined)
{
    // A table goes with 16-bit entries when one of them passes 255.
    uint8_t data[4 * 129];
    int32_t at = 0;
    for (int32_t t = 0; t < m_coding.quantCount; ++t) {
        bool wide = false;
        for (int k = 0; k < 64; ++k)
            wide = wide || static_cast<uint16_t>(m_coding.quant[t][k]) > 255;
        // The flag stays set once any table is wide, because a single 16-bit table already rules
        // out the baseline frame marker.
        m_sixteenBitTables = m_sixteenBitTables || wide;
        // The high half of the byte gives the entry width and the low half the table number, so
        // table 1 with 16-bit entries starts with 0x11.
        data[at++] = static_cast<uint8_t>((wide ? 0x10 : 0) + t);
        for (int k = 0; k < 64; ++k) {
            // Tables are held in row order but stored in the file in zigzag order; the index table
            // maps each zigzag position to its place in the row order.
            const uint16_t v = static_cast<uint16_t>(m_coding.quant[t][kOvkBHJNaturalOrder[k]]);
            if (wide)
                data[at++] = static_cast<uint8_t>(v >> 8);
            data[at++] = static_cast<uint8_t>(v);
        }
        if (!combined) {
            WriteSegment(kOvkBHJDQT, data, at);
            at = 0;
        }
    }
    if (combined)
        WriteSegment(kOvkBHJDQT, data, at);
}

void OvkBHJPEGEncoder::WriteFrameHeader()
{
    const OvkBHJCodingInfo& c = m_coding;
    int32_t marker = kOvkBHJSOF1;
    // Both multi-scan scripts open with a DC-only scan, so an Se of 0 in the first scan marks a
    // progressive frame. The sequential script has 63 there and ends up as SOF0 or SOF1.
    if (c.scans[0].Se == 0)
        marker = kOvkBHJSOF2;
    else if (c.precision == 8 && c.huffmanSets <= 2 && c.quantCount <= 3 && !m_sixteenBitTables)
        marker = kOvkBHJSOF0;
    uint8_t data[6 + 3 * kOvkBHJMaxComponents];
    WriteSegment(marker, data, OvkBHJFrameHeaderData(c, data));
}

// With all set, every table of every set goes into one DHT segment. Otherwise each table the scan
// needs gets a segment of its own; a luma-only AC scan writes just one.
void OvkBHJPEGEncoder::WriteHuffmanTables(int32_t scan, bool all)
{
    const OvkBHJScanScript& s = m_coding.scans[scan];
    int32_t list[kOvkBHJMaxComponents];
    const int32_t n = ScanComponents(s, list);
    // Room for the largest combined case: 4 sets of a DC and an AC table, each with a class byte,
    // 16 counts and up to 256 symbols.
    uint8_t data[4 * 2 * (17 + 256)];
    int32_t at = 0;
    // The class (0x00 for DC, 0x10 for AC) and the set number share the first byte; the symbols
    // follow the counts at their true number.
    auto add = [&](int32_t klass, int32_t set, const OvkBHJHuffmanSpec& definition) {
        data[at++] = static_cast<uint8_t>(klass + set);
        for (int l = 0; l < 16; ++l)
            data[at++] = static_cast<uint8_t>(definition.counts[l]);
        const int32_t symbols = ovkbhjpeg_encoder::HuffmanSymbolCount(definition);
        memcpy(data + at, definition.symbols, static_cast<size_t>(symbols));
        at += symbols;
    };
    for (int32_t set = 0; set < m_coding.huffmanSets; ++set) {
        bool dc = all, ac = all;
        for (int32_t i = 0; i < n; ++i)
            if (m_coding.components[list[i]].dcTable == set) {
                // A DC table is needed in a first DC pass only, since a DC refinement sends plain
                // bits. An AC table is needed as soon as the band reaches past coefficient 0.
                dc = dc || (s.Ss == 0 && s.Ah == 0);
                ac = ac || s.Se > 0;
            }
        if (dc)
            add(0x00, set, m_coding.dcDefinitions[set]);
        if (!all && dc) {
            WriteSegment(kOvkBHJDHT, data, at);
            at = 0;
        }
        if (ac)
            add(0x10, set, m_coding.acDefinitions[set]);
        if (!all && ac) {
            WriteSegment(kOvkBHJDHT, data, at);
            at = 0;
        }
    }
    if (all)
        WriteSegment(kOvkBHJDHT, data, at);
}

void OvkBHJPEGEncoder::WriteScanHeader(const OvkBHJScanScript& s)
{
    int32_t list[kOvkBHJMaxComponents];
    const int32_t n = ScanComponents(s, list);
    uint8_t data[4 + 2 * kOvkBHJMaxComponents];
    int32_t at = 0;
    data[at++] = static_cast<uint8_t>(n);
    for (int32_t i = 0; i < n; ++i) {
        const OvkBHJComponentInfo& k = m_coding.components[list[i]];
        data[at++] = static_cast<uint8_t>(k.id);
        // The DC table number goes in the high half and the AC number in the low half, with 0 for
        // a class the scan does not use. For set 1 this gives 0x11 in a sequential scan, 0x10 in a
        // DC-only scan and 0x01 in an AC scan.
        data[at++] = static_cast<uint8_t>(s.Ss == 0 ? (k.dcTable << 4) + (s.Se >= 1 ? k.acTable : 0) : k.acTable);
    }
    data[at++] = static_cast<uint8_t>(s.Ss);
    data[at++] = static_cast<uint8_t>(s.Se);
    data[at++] = static_cast<uint8_t>(s.Ah * 16 + s.Al);
    WriteSegment(kOvkBHJSOS, data, at);
}

// Fills the list with the component indices of the scan and returns their number; the caller's
// array must hold kOvkBHJMaxComponents entries.
int32_t OvkBHJPEGEncoder::ScanComponents(const OvkBHJScanScript& s, int32_t* list) const
{
    if (s.component >= 0) {
        list[0] = s.component;
        return 1;
    }
    for (int32_t i = 0; i < m_coding.componentCount; ++i)
        list[i] = i;
    return m_coding.componentCount;
}

// False just for a DC refinement pass, such as {0, 0, 1, 0, -1}. WriteScan then skips both the
// statistics and the DHT segments.
bool OvkBHJPEGEncoder::ScanCodesSymbols(const OvkBHJScanScript& s) const
{
    return s.Se > 0 || s.Ah == 0;
}

// ---------------------------------------------------------------- scans

namespace {
namespace ovkbhjpeg_encoder {

// The MCU grid of one scan and the walk over its blocks, shared by the
// statistics and the coding pass.
struct ScanWalk {
    int32_t list[kOvkBHJMaxComponents];
    int32_t count = 0;
    int32_t blocks[kOvkBHJMaxComponents] = {};  // blocks per MCU of each listed component
    int32_t mcus = 0;

    // Building a walk also switches the store to this scan's geometry, so a walk must be run
    // before another one for a different scan is built on the same store.
    ScanWalk(const OvkBHJCodingInfo& c, const OvkBHJScanScript& s, OvkBHJCoefReader* store)
    {
        if (s.component >= 0) {
            const int32_t i = s.component;
            const OvkBHJComponentInfo& k = c.components[i];
            // A one-component scan has single-block MCUs and covers just the blocks that hold
            // picture. At width 20 in 4:2:0 the luma has 19 / 8 + 1 = 3 blocks per row here, but 2
            // MCUs of 2 blocks, thus 4, in an interleaved scan.
            const int32_t perRow = (c.width - 1) / (8 * k.hUpsample) + 1;
            const int32_t rows = (c.height - 1) / (8 * k.vUpsample) + 1;
            list[0] = i;
            count = 1;
            blocks[0] = 1;
            mcus = perRow * rows;
            store->SetScanGeometry(i, 1, 1, perRow);
        } else {
            count = c.componentCount;
            for (int32_t i = 0; i < count; ++i) {
                list[i] = i;
                blocks[i] = c.componentBlocks[i];
                store->SetScanGeometry(i, c.h[i], c.v[i], c.mcusPerRow);
            }
            mcus = c.mcusPerRow * c.mcuRows;
        }
    }

    // Calls block(listed index, coefficients) for every block in order, and
    // boundary() after every restart interval (the last MCU included when
    // the count is a multiple of the interval).
    template <class Block, class Boundary>
    void Run(OvkBHJCoefReader* store, int32_t interval, Block block, Boundary boundary) const
    {
        // The MCU's column and row are counted along rather than divided
        // out per block (GetMcuBlock's arithmetic, once per MCU).
        int32_t left = interval;
        int32_t perRow[kOvkBHJMaxComponents], h[kOvkBHJMaxComponents], v[kOvkBHJMaxComponents];
        for (int32_t j = 0; j < count; ++j)
            store->GetScanGeometry(list[j], &h[j], &v[j], &perRow[j]);
        int32_t mcuColumn[kOvkBHJMaxComponents] = {}, mcuRow[kOvkBHJMaxComponents] = {};
        for (int32_t m = 0; m < mcus; ++m) {
            for (int32_t j = 0; j < count; ++j) {
                // Block b at (b mod H, b / H) inside the MCU.
                for (int32_t b = 0, bx = 0, by = 0; b < blocks[j]; ++b) {
                    // Turns the MCU position into a block position in the component's plane. With
                    // h = v = 2, MCU column 3, row 1 and b = 3 (bx = 1, by = 1), this is block
                    // column 2 * 3 + 1 = 7, row 1 + 1 * 2 = 3.
                    const int16_t* coefficients = store->GetBlock(nullptr, h[j] * mcuColumn[j] + bx,
                                                                  by + mcuRow[j] * v[j], list[j]);
                    if (coefficients == nullptr)
                        throw OvkBHJXERR(kOvkBHErrTableIndex);  // a block outside the store
                    block(j, coefficients);
                    if (++bx == h[j]) {
                        bx = 0;
                        ++by;
                    }
                }
                if (++mcuColumn[j] == perRow[j]) {
                    mcuColumn[j] = 0;
                    ++mcuRow[j];
                }
            }
            // An interval of 0 means no boundaries. The count is of this scan's own MCUs, so in a
            // one-component scan it counts single blocks.
            if (interval != 0 && --left == 0) {
                boundary();
                left = interval;
            }
        }
    }
};

}  // namespace ovkbhjpeg_encoder
}  // namespace

// Runs through the scan once without output, counting the symbols the coding pass will produce,
// and builds the Huffman tables in m_coding from those counts. The walk and the restart interval
// must match those in WriteScan, or symbols may turn up that have no code.
void OvkBHJPEGEncoder::GatherTables(int32_t scan)
{
    const OvkBHJScanScript& s = m_coding.scans[scan];
    const OvkBHJScanInfo desc{s.Ss, s.Se, s.Ah, s.Al};
    ovkbhjpeg_encoder::ScanWalk walk(m_coding, s, m_store.get());
    std::unique_ptr<OvkBHJHuffmanCollector[]> collectors(new OvkBHJHuffmanCollector[kOvkBHJMaxTables]);
    for (int32_t set = 0; set < kOvkBHJMaxTables; ++set)
        collectors[set].Begin(desc);
    // State is kept for each component while the counts are kept for each table set, so two chroma
    // components on one set add to the same table without mixing their states.
    OvkBHJBlockState states[kOvkBHJMaxComponents];
    auto flushRuns = [&]() {
        for (int32_t j = 0; j < walk.count; ++j)
            collectors[m_coding.components[walk.list[j]].dcTable].CountEobRun(&states[j]);
    };
    // Splits 35 percent evenly over the scans and their MCUs. One scan of 1,000 MCUs gets 587,202
    // units per MCU, and with 4 blocks of the first component that is 146,800 per block. Ten scans
    // of a very large picture can bring this to 0, hence the test before reporting.
    const uint32_t step = walk.mcus > 0 ? ((35u << 24) / m_coding.scanCount) / walk.mcus : 0;
    const uint32_t blockStep = step / static_cast<uint32_t>(walk.blocks[0]);
    OvkBHJHuffmanCollector* counters[kOvkBHJMaxComponents];
    for (int32_t j = 0; j < walk.count; ++j)
        counters[j] = &collectors[m_coding.components[walk.list[j]].dcTable];
    walk.Run(
        m_store.get(), m_coding.restartInterval,
        [&](int32_t j, const int16_t* block) {
            counters[j]->CountBlock(block, &states[j]);
            if (j == 0 && blockStep != 0)
                ReportProgress(blockStep);
        },
        flushRuns);
    // A run of ended blocks may still be open after the last MCU; its symbol has to be counted
    // before the tables are built.
    flushRuns();
    // A table with nothing to code keeps the set's standard table, so that
    // no DHT segment lists no codes at all (some decoders refuse one).
    for (int32_t set = 0; set < m_coding.huffmanSets; ++set) {
        OvkBHJHuffmanSpec dc, ac;
        OvkBHJStandardTables(set, &dc, &ac);
        uint32_t* counts[2] = {collectors[set].dcCounts, collectors[set].acCounts};
        OvkBHJHuffmanSpec* definitions[2] = {&m_coding.dcDefinitions[set], &m_coding.acDefinitions[set]};
        for (int32_t k = 0; k < 2; ++k) {
            bool any = false;
            for (int32_t i = 0; i < 256 && !any; ++i)
                any = counts[k][i] != 0;
            // Sets the scan does not use have no counts and land here as well, as does a set whose
            // optimal table cannot be built. Every set therefore holds a full definition for the
            // Build that follows.
            if (!any || !OvkBHJHuffmanCollector::MakeOptimalTable(counts[k], definitions[k]))
                *definitions[k] = k == 0 ? dc : ac;
        }
    }
}

// Writes one scan complete: tables, header, then coded blocks. Scans must be written in script
// order, as each one replaces the table definitions and codes in place.
void OvkBHJPEGEncoder::WriteScan(int32_t scan)
{
    const OvkBHJScanScript& s = m_coding.scans[scan];
    // The Exif and bare layouts put one DHT with all tables ahead of the frame header, so the SOF
    // is written from here during scan 0. The JFIF layout has already written its SOF in
    // WriteFile.
    const bool firstCombined = scan == 0 && (m_exifLayout || samplingKind == kOvkBHJSamplingBare422);
    if (ScanCodesSymbols(s)) {
        // The Annex K tables define no end-of-band runs and no categories
        // above 8-bit data's, so they serve sequential 8-bit scans only.
        const bool standard = m_standardTables && s.Ss == 0 && s.Se == 63 && m_coding.precision == 8;
        if (standard) {
            for (int32_t set = 0; set < m_coding.huffmanSets; ++set)
                OvkBHJStandardTables(set, &m_coding.dcDefinitions[set], &m_coding.acDefinitions[set]);
        } else {
            GatherTables(scan);
        }
        // The codes must be rebuilt after the definitions change and before any block is coded;
        // otherwise the data would not match the DHT segments written next.
        for (int32_t set = 0; set < m_coding.huffmanSets; ++set)
            if (!m_codes[set].Build(m_coding.dcDefinitions[set], m_coding.acDefinitions[set]))
                throw OvkBHJXERR(kOvkBHErrTableClass);
        WriteHuffmanTables(scan, firstCombined);
    }
    if (firstCombined)
        WriteFrameHeader();
    WriteScanHeader(s);

    const OvkBHJScanInfo desc{s.Ss, s.Se, s.Ah, s.Al};
    // Builds the walk anew for the coding pass. A streaming store computes the blocks a second
    // time here, and they must come out the same as in the statistics pass.
    ovkbhjpeg_encoder::ScanWalk walk(m_coding, s, m_store.get());
    OvkBHJBitWriter bits(&m_buffer);
    // One coder for each component of the scan, all writing through the same bit writer, so the
    // blocks interleave in the file while each component keeps its own state.
    std::unique_ptr<OvkBHJHuffmanEncoder[]> coders(new OvkBHJHuffmanEncoder[kOvkBHJMaxComponents]);
    for (int32_t j = 0; j < walk.count; ++j)
        coders[j].Begin(&bits, desc, &m_codes[m_coding.components[walk.list[j]].dcTable]);
    int32_t restart = 0;
    const uint32_t step = walk.mcus > 0 ? ((35u << 24) / m_coding.scanCount) / walk.mcus : 0;
    const uint32_t blockStep = step / static_cast<uint32_t>(walk.blocks[0]);
    walk.Run(
        m_store.get(), m_coding.restartInterval,
        [&](int32_t j, const int16_t* block) {
            coders[j].EncodeBlock(block);
            if (j == 0 && blockStep != 0)
                ReportProgress(blockStep);
        },
        [&]() {
            // The order is fixed: each coder first closes what it still holds, then the last byte
            // is filled up, and then the marker goes directly into the byte buffer, behind the
            // bits it must follow.
            for (int32_t j = 0; j < walk.count; ++j)
                coders[j].Restart();
            bits.FlushBits();
            m_buffer.Put(0xFF);
            // The marker number runs from 0 to 7 and starts over, so the ninth marker is RST0
            // again.
            m_buffer.Put(static_cast<uint8_t>(kOvkBHJRST0 + (restart++ & 7)));
        });
    // Ends the last interval in the same way but without a marker; bits still held back would
    // otherwise be missing from the scan.
    for (int32_t j = 0; j < walk.count; ++j)
        coders[j].Restart();
    bits.FlushBits();
}

// A setting of 0 or more in m_workers is taken as it is; a negative one lets the picture size and
// the processors decide.
int32_t OvkBHJPEGEncoder::StreamWorkers() const
{
    if (m_workers >= 0)
        return m_workers;
    // Below a megapixel the threads' start costs more than they save; the
    // coder keeps one processor, and about three computing threads keep it
    // fed (the coder's share of the time is about a third).
    if (static_cast<int64_t>(m_coding.width) * m_coding.height < (int64_t(1) << 20))
        return 0;
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    // One processor is left to the coder: 2 processors give 1 worker, 4 or more give 3, and a
    // single one gives 0, so the blocks are computed by the coder's own thread.
    const int32_t spare = static_cast<int32_t>(system.dwNumberOfProcessors) - 1;
    return spare < 0 ? 0 : (spare > 3 ? 3 : spare);
}

// Writes the whole file from the coding record and the store. A failure after BeginOutput ends in
// one of the two handlers, which set the code, detach the chunk and call AbandonOutput.
bool OvkBHJPEGEncoder::WriteFile()
{
    using namespace ovkbhjpeg_encoder;
    // The store's worker threads, if any, end with this call on every way
    // out (a failure, a full disk, a progress callback that throws), before
    // the store or the source they read can go.
    struct WorkerStop {
        // Taken once at the start, so the store must not be replaced while the file is being
        // written.
        OvkBHJCoefReadBuffer* store;
        ~WorkerStop()
        {
            if (store != nullptr)
                store->StopWorkers();
        }
    } workerStop{m_store.get()};
    m_lastWorkers = m_store ? m_store->Workers() : 0;
    // Stays false until the end marker has been flushed; OvkBHJpegWrite::Close reads it to decide
    // whether to keep the file.
    m_lastWritten = false;
    // Belongs to one file: without the reset, a wide table in an earlier file would keep this one
    // from being marked baseline.
    m_sixteenBitTables = false;
    m_buffer.Reset();
    // The output end gets the file in 64 KB pieces (a file write costs the
    // same for 1 KB as for 64 KB), or in 1 KB ones without the memory.
    m_chunk.reset(new (std::nothrow) OvkBHJWriteChunk(this));
    m_buffer.SetTarget(m_chunk ? static_cast<OvkBHJWriteBuffer*>(m_chunk.get()) : this);
    // Lets the output end note where the file starts before the first byte, so that AbandonOutput
    // can return there.
    BeginOutput();
    try {
        const bool bare = samplingKind == kOvkBHJSamplingBare422;
        const bool jfif = !m_exifLayout && !bare;
        const uint8_t soi[2] = {0xFF, kOvkBHJSOI};
        m_buffer.PutBytes(soi, 2);
        if (m_exifLayout) {
            // The set is written here only when it has an APP1, which must come directly after the
            // SOI in this layout; without one its other segments are left out too.
            if (m_segments != nullptr && m_segments->GetSegmentCount(1) > 0)
                WriteAppSegments(1);
        } else if (jfif) {
            // Identifier with its zero, version 1.1, density in dots per inch, the two densities
            // high byte first (300 becomes 01 2C), and a thumbnail size of 0 by 0.
            const uint8_t app0[14] = {'J',
                                      'F',
                                      'I',
                                      'F',
                                      0,
                                      1,
                                      1,
                                      1,
                                      static_cast<uint8_t>(m_coding.xDensity >> 8),
                                      static_cast<uint8_t>(m_coding.xDensity),
                                      static_cast<uint8_t>(m_coding.yDensity >> 8),
                                      static_cast<uint8_t>(m_coding.yDensity),
                                      0,
                                      0};
            WriteSegment(kOvkBHJAPP0, app0, 14);
            if (m_thumbnail != nullptr) {
                // Length is the thumbnail plus 8: two bytes for the length field and six for the
                // JFXX identifier and its type byte. The parts are put separately, so the
                // thumbnail need not be copied into one block for WriteSegment.
                const uint8_t head[4] = {0xFF, kOvkBHJAPP0, static_cast<uint8_t>((m_thumbnail->length + 8) >> 8),
                                         static_cast<uint8_t>(m_thumbnail->length + 8)};
                const uint8_t jfxx[6] = {'J', 'F', 'X', 'X', 0, 0x10};
                m_buffer.PutBytes(head, 4);
                m_buffer.PutBytes(jfxx, 6);
                m_buffer.PutBytes(m_thumbnail->data, m_thumbnail->length);
            }
            WriteAppSegments(2);
        }
        if (jfif)
            WriteSegment(kOvkBHJCOM, reinterpret_cast<const uint8_t*>(kComment), sizeof(kComment) - 1);
        if (!bare && m_coding.restartInterval != 0) {
            const uint8_t dri[2] = {static_cast<uint8_t>(m_coding.restartInterval >> 8),
                                    static_cast<uint8_t>(m_coding.restartInterval)};
            WriteSegment(kOvkBHJDRI, dri, 2);
        }
        // Has to come before any frame header, because it finds out whether a table needs 16-bit
        // entries.
        WriteQuantTables(!jfif);
        if (jfif)
            WriteFrameHeader();
        for (int32_t scan = 0; scan < m_coding.scanCount; ++scan)
            WriteScan(scan);
        const uint8_t eoi[2] = {0xFF, kOvkBHJEOI};
        m_buffer.PutBytes(eoi, 2);
        // The small buffer empties into the chunk and the chunk into the output end. In the
        // reverse order the last bytes would stay in the chunk.
        m_buffer.Flush();
        if (m_chunk)
            m_chunk->Flush();
    } catch (const OvkBHError& e) {
        // When the source fails, the walk just sees a missing block and throws a general error, so
        // the source's own code is looked up first to report the real cause.
        if (m_store && m_store->SourceError() != 0)
            errorCode = static_cast<int16_t>(m_store->SourceError());  // the source's own code
        else if (!e.Is(kOvkBHKindProblem, kOvkBHProbWriteRefused))
            errorCode = kOvkBHJEncFailed;
        m_buffer.Reset();
        // The buffer is aimed back at the encoder before the chunk is destroyed, so it is not left
        // pointing at freed memory.
        m_buffer.SetTarget(this);
        m_chunk.reset();
        AbandonOutput();
        return false;
    } catch (const std::bad_alloc&) {
        errorCode = kOvkBHJEncFailed;
        m_buffer.Reset();
        m_buffer.SetTarget(this);
        m_chunk.reset();
        AbandonOutput();
        return false;
    }
    m_buffer.SetTarget(this);
    m_chunk.reset();
    // The counted shares need not add up to 100: rounding loses some, and standard tables skip the
    // statistics pass. The end is therefore set outright.
    m_progress = 100u << 24;
    if (m_lastPercent != 100) {
        m_lastPercent = 100;
        Progress(100);
    }
    m_lastWritten = true;
    return true;
}

// Puts a new set of APP segments in front of JPEG data that is already coded, without coding
// anything. The rest must run from its first table segment through to the end of the file, since
// nothing is added behind it.
bool OvkBHJPEGEncoder::WriteWithCodedRest(const OvkZJpegAppSegments* segments, const uint8_t* rest, int32_t length)
{
    m_lastWritten = false;
    // The rest begins with the tables (a restart interval or the combined
    // quantisation tables): never with an APP segment or a second SOI.
    if (segments == nullptr || rest == nullptr || length < 4 || rest[0] != 0xFF ||
        (rest[1] != kOvkBHJDRI && rest[1] != kOvkBHJDQT)) {
        errorCode = kOvkBHJEncBadArguments;
        return false;
    }
    m_segments = segments;
    if (!CheckSegments()) {
        m_segments = nullptr;
        errorCode = kOvkBHJEncSegmentTooLong;
        return false;
    }
    m_buffer.Reset();
    m_chunk.reset(new (std::nothrow) OvkBHJWriteChunk(this));
    m_buffer.SetTarget(m_chunk ? static_cast<OvkBHJWriteBuffer*>(m_chunk.get()) : this);
    BeginOutput();
    bool ok = true;
    try {
        const uint8_t soi[2] = {0xFF, kOvkBHJSOI};
        m_buffer.PutBytes(soi, 2);
        if (m_segments->GetSegmentCount(1) > 0)
            WriteAppSegments(1);
        // The rest bypasses the small buffer, so the SOI and the segments must be pushed out first
        // or they would land behind it.
        m_buffer.Flush();
        if (m_chunk) {
            m_chunk->PutBytes(rest, length);
            m_chunk->Flush();
        } else {
            // Without memory for the chunk, the rest goes to the output end in a single write.
            PutBytes(rest, length);
        }
    } catch (const OvkBHError& e) {
        if (!e.Is(kOvkBHKindProblem, kOvkBHProbWriteRefused))
            errorCode = kOvkBHJEncFailed;
        ok = false;
    } catch (const std::bad_alloc&) {
        errorCode = kOvkBHJEncFailed;
        ok = false;
    }
    // Success and failure share this clean-up; the set belongs to the caller, so its pointer is
    // not kept beyond the call.
    m_buffer.Reset();
    m_buffer.SetTarget(this);
    m_chunk.reset();
    m_segments = nullptr;
    if (!ok) {
        AbandonOutput();
        return false;
    }
    // Marks the output as complete, which makes OvkBHJpegWrite::Close keep the file.
    m_lastWritten = true;
    return true;
}

// ---------------------------------------------------------------- output ends

OvkBHJpegWrite::~OvkBHJpegWrite()
{
    (void)Close();
}

// Attaches one file at a time and clears the flags of the one before. A second Open is refused
// until Close has run.
bool OvkBHJpegWrite::Open(const char* path)
{
    if (m_file || path == nullptr)
        return false;
    m_file.reset(new (std::nothrow) OvkBGFio);
    if (!m_file)
        return false;
    m_failed = false;
    m_lastWritten = false;
    // A file that cannot be made leaves the object attached: only Close
    // makes Open possible again.
    if (m_file->Create(path) != 0)
        return false;
    m_path = path;
    return true;
}

// Keeps the file when the last writing call finished and no write has failed since Open; otherwise
// it discards the file and returns false. Closing without having encoded anything therefore leaves
// no new file.
bool OvkBHJpegWrite::Close()
{
    if (!m_file)
        return false;
    bool ok = true;
    if (m_file->IsOpen()) {
        // A failed write counts against the file until the next Open, even if a later encoding
        // into it succeeds.
        if (m_lastWritten && !m_failed)
            ok = m_file->Close() == 0;
        else
            ok = (m_file->Discard(), false);
    }
    m_file.reset();
    return ok;
}

void OvkBHJpegWrite::PutBytes(const uint8_t* data, int32_t count)
{
    if (count <= 0)
        return;
    // Writing fewer bytes than asked, as on a full disk, is treated as a failure, because the file
    // would have a hole in its data.
    if (!m_file || !m_file->IsOpen() ||
        m_file->Write(data, static_cast<unsigned int>(count)) != static_cast<unsigned int>(count)) {
        m_failed = true;
        errorCode = kOvkBHJEncFailed;
        throw OvkBHJXPROBLEM(kOvkBHProbWriteRefused);
    }
}

// Attaches a storage that is already positioned where the file should begin. A second one is
// refused until Close.
bool OvkBHJpegWriteStorage::Open(OvkZStorage* storage)
{
    if (storage == nullptr || m_storage != nullptr)
        return false;
    m_storage = storage;
    return true;
}

bool OvkBHJpegWriteStorage::Close()
{
    if (m_storage == nullptr)
        return false;
    // Lets go of the storage without undoing anything; a failed encoding has already been taken
    // back by AbandonOutput.
    m_storage = nullptr;
    return true;
}

void OvkBHJpegWriteStorage::BeginOutput()
{
    // Remembers where the file begins, or -1 without a storage, and whether that is the storage's
    // end, which decides if AbandonOutput may shorten it.
    m_start = m_storage != nullptr ? m_storage->GetPosition() : -1;
    m_appending = m_storage != nullptr && m_start == m_storage->GetLength();
}

void OvkBHJpegWriteStorage::AbandonOutput()
{
    // A failure after bytes reached the storage takes them back, so that a
    // failed encoding appends nothing (bytes written over existing data
    // cannot be given back; the position returns to where they began).
    if (m_storage == nullptr || m_start < 0 || m_storage->GetPosition() == m_start)
        return;
    // Cutting is right only if the file was appended. Starting at 500 in a storage of 500 bytes, a
    // failure cuts it back to 500; starting at 100, a cut would lose old data behind the file, so
    // just the position goes back.
    if (m_appending)
        (void)m_storage->SetLength(m_start);
    (void)m_storage->SeekTo(m_start, kOvkSeekStart);
}

void OvkBHJpegWriteStorage::PutBytes(const uint8_t* data, int32_t count)
{
    if (count <= 0)
        return;
    // Starts as a failure, so a call without an attached storage is refused like a failed write.
    OvkZResult r = kOvkFailed;
    if (m_storage != nullptr) {
        int moved = count;
        r = m_storage->Write(data, &moved);
        // A short write is a failure too.
        if (r == kOvkOk && moved != count)
            r = kOvkFailed;
    }
    if (r != kOvkOk) {
        // The storage's own result becomes the error code, and WriteFile leaves it in place when
        // it catches the refused write.
        errorCode = static_cast<int16_t>(r);
        throw OvkBHJXPROBLEM(kOvkBHProbWriteRefused);
    }
}
