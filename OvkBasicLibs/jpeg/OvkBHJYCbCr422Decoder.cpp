// The fast decoder of one baseline scan.
//
// Stages of one MCU, all inside this object:
//   1. Bits: the bit reader over the decoder's marker reader (which reads a
//      stream held in memory in place) feeds the block decoder of the span
//      (DecodeBlock8 ... DecodeBlockDc, here): coefficients of each block of
//      the MCU into m_coef, as far as the reduced transform reads them.
//   2. Transform (OvkBHJYCbCrIdct.cpp): the reduced inverse DCT of the span
//      turns m_coef into m_samples (16-bit, four units per level).
//   3. Rows (OvkBHJYCbCrRows.cpp): the row routine chosen by Setup converts
//      the MCU's samples (or, at 1/8, the DC values of a whole MCU row) to
//      BGR or BGRA pixels and writes them into the DIB or the image buffer's
//      tile in hand.
// Setup picks the four operations once per scan (row routine, block decoder,
// transform, MCU loop), so the loops test no layout, span, scale or target.
#include "OvkBHJYCbCr422Decoder.h"
#include "OvkBHJYCbCrPipe.h"

#include <algorithm>
#include <new>
#include <string.h>

#include "OvkBHJImageWriter.h"
#include "OvkBHJPEGDecoder.h"
#include "OvkZDIB.h"
#include "OvkZTccbSequential.h"

namespace {
namespace ovkbhjy_cb_cr422_decoder {

inline int16_t Low16(uint32_t v)
{
    return static_cast<int16_t>(static_cast<uint16_t>(v));
}

// The first zigzag position a block decoder of the span no longer keeps.
template <int Span> struct KeepLimit {
    enum { kValue = Span == 8 ? 64 : Span == 6 ? 47 : Span == 4 ? 25 : Span == 2 ? 5 : 1 };
};

// The tables' AC look-up (OvkBHJHuffmanTable::acLookup).
const int32_t kAcBits = OvkBHJHuffmanTable::kAcBits;
const uint32_t kAcWhole = OvkBHJHuffmanTable::kAcWhole;
const uint32_t kAcEnd = OvkBHJHuffmanTable::kAcEnd;

// The largest size of a target the decoder reshapes or fills (bytes).
const int64_t kMaxTargetBytes = int64_t(1) << 31;

// A full-size decode into an image buffer counted as running while it lives.
class DecodeCount {
public:
    explicit DecodeCount(bool counted) : m_counted(counted)
    {
        m_running = counted ? OvkBHJYCbCr422Decoder::Pipe::EnterDecode() : 0;
    }
    ~DecodeCount()
    {
        if (m_counted)
            OvkBHJYCbCr422Decoder::Pipe::LeaveDecode();
    }
    DecodeCount(const DecodeCount&) = delete;
    DecodeCount& operator=(const DecodeCount&) = delete;
    // No other such decode ran when this one began.
    bool Alone() const { return m_running == 1; }

private:
    bool m_counted;
    int32_t m_running;
};

// Ends a pipe (null: none) once, at End or on the way out of the scope, an
// exception's included: the helper is done with the target before it goes.
class PipeEnd {
public:
    explicit PipeEnd(OvkBHJYCbCr422Decoder::Pipe* pipe) : m_pipe(pipe) { }
    ~PipeEnd() { End(); }
    PipeEnd(const PipeEnd&) = delete;
    PipeEnd& operator=(const PipeEnd&) = delete;
    // Whether the helper failed to write what it was given.
    bool End()
    {
        const bool failed = m_pipe != nullptr && !m_pipe->End();
        m_pipe = nullptr;
        return failed;
    }

private:
    OvkBHJYCbCr422Decoder::Pipe* m_pipe;
};

}  // namespace ovkbhjy_cb_cr422_decoder
}  // namespace

OvkBHJYCbCr422Decoder::OvkBHJYCbCr422Decoder() { }

OvkBHJYCbCr422Decoder::~OvkBHJYCbCr422Decoder()
{
    (void)Finish();
}

void OvkBHJYCbCr422Decoder::UseVectorPath(bool on)
{
    m_vectorRows = on && m_vector;
}

// ---------------------------------------------------------------- setup

bool OvkBHJYCbCr422Decoder::Fail()
{
    m_rowRoutine = nullptr;
    m_blockDecoder = nullptr;
    m_transform = nullptr;
    m_mcuLoop = nullptr;
    m_outWidth = m_outHeight = -1;
    m_mcuWidth = m_mcuHeight = -1;
    m_layout = kOvkBHJLayoutNone;
    if (m_tccb != nullptr && m_sequential != nullptr)
        (void)m_tccb->DeleteSequential(m_sequential);
    m_sequential = nullptr;
    m_dib = nullptr;
    m_tccb = nullptr;
    m_bits.reset();
    for (std::unique_ptr<int16_t[]>& row : m_dcRows)
        row.reset();
    for (std::unique_ptr<uint32_t[]>& row : m_pixelRows)
        row.reset();
    return false;
}

int32_t OvkBHJYCbCr422Decoder::ChooseLayout(const OvkBHJFrameInfo& frame, bool forceYCbCr) const
{
    if (frame.componentCount == 1)
        return frame.colourKind == kOvkBHJColourGrey ? kOvkBHJLayoutGrey : kOvkBHJLayoutNone;
    if (frame.componentCount != 3 || (frame.colourKind != kOvkBHJColourYCbCr && !forceYCbCr))
        return kOvkBHJLayoutNone;
    // Chroma sampled once per MCU, luminance 1 or 2 blocks each way: the
    // four layouts the row routines know. Ratios alone would also let
    // through frames of more luminance blocks than the MCU loops decode.
    if (frame.h[1] != 1 || frame.v[1] != 1 || frame.h[2] != 1 || frame.v[2] != 1)
        return kOvkBHJLayoutNone;
    const int32_t h = frame.h[0];
    const int32_t v = frame.v[0];
    if (h == 2 && v == 1)
        return kOvkBHJLayoutH2V1;
    if (h == 1 && v == 2)
        return kOvkBHJLayoutH1V2;
    if (h == 2 && v == 2)
        return kOvkBHJLayoutH2V2;
    if (h == 1 && v == 1)
        return kOvkBHJLayoutH1V1;
    return kOvkBHJLayoutNone;
}

bool OvkBHJYCbCr422Decoder::BindComponents(const OvkBHJScanInfo& scan, const OvkBHJFrameInfo& frame,
                                           const OvkBHJHuffmanTable* dcTables, const OvkBHJHuffmanTable* acTables)
{
    int32_t i = 0;
    for (; i < frame.componentCount && i < 3 && (scan.componentMask & (1u << i)) != 0; ++i) {
        const OvkBHJComponentInfo& c = frame.components[i];
        if ((frame.dcCount != 0 && c.dcTable >= frame.dcCount) || (frame.acCount != 0 && c.acTable >= frame.acCount) ||
            (frame.quantCount != 0 && c.quantTable >= frame.quantCount))
            return false;
        // A table the stream never defined (a count of 0 passes any number)
        // has nothing to decode with.
        if (c.dcTable < 0 || c.dcTable > 3 || c.acTable < 0 || c.acTable > 3 || c.quantTable < 0 || c.quantTable > 3 ||
            !dcTables[c.dcTable].IsBuilt() || !acTables[c.acTable].IsBuilt())
            return false;
        m_dc[i] = &dcTables[c.dcTable];
        m_ac[i] = &acTables[c.acTable];
        m_prediction[i] = 0;
        m_idct[i].SetQuantTable(frame.frameQuant[c.quantTable]);
        m_dcQuant[i] = static_cast<int16_t>(frame.frameQuant[c.quantTable][0]);
    }
    return i == frame.componentCount;
}

bool OvkBHJYCbCr422Decoder::AllocateEighthRows(bool pixelRows)
{
    for (int32_t b = 0; b < m_blocksPerMcu; ++b) {
        m_dcRows[b].reset(new (std::nothrow) int16_t[static_cast<size_t>(m_mcusPerRow)]());
        if (!m_dcRows[b])
            return false;
    }
    // Two rows of pixels (pairs may fill one padded pixel), or, for a DIB,
    // the luminance of one output row.
    const int32_t pixels = (m_outWidth + 1) & ~1;
    const int32_t count = m_layout == kOvkBHJLayoutH1V2 || m_layout == kOvkBHJLayoutH2V2 ? 2 : 1;
    for (int32_t i = 0; i < (pixelRows ? count : 0); ++i) {
        m_pixelRows[i].reset(new (std::nothrow) uint32_t[static_cast<size_t>(pixels) + 2]);
        if (!m_pixelRows[i])
            return false;
        for (int32_t x = 0; x < pixels + 2; ++x)
            m_pixelRows[i][x] = 0xFFFFFFFFu;
    }
    return true;
}

bool OvkBHJYCbCr422Decoder::SetupDib(OvkZDIB* dib)
{
    using namespace ovkbhjy_cb_cr422_decoder;
    const int64_t paddedWidth = static_cast<int64_t>(m_mcuWidth) * m_mcusPerRow;
    const int64_t paddedHeight = static_cast<int64_t>(m_mcuHeight) * m_mcuRows;
    const int64_t rowBytes = (paddedWidth * 3 + 3) & ~int64_t(3);
    if (rowBytes * paddedHeight + rowBytes > kMaxTargetBytes)
        return false;
    int64_t extra;
    if (m_scale == 8)
        extra = m_layout == kOvkBHJLayoutH1V2 || m_layout == kOvkBHJLayoutH2V2 ? 3 * int64_t(m_outWidth) + 771 : 768;
    else
        extra = rowBytes * (paddedHeight - m_outHeight) + 768;
    if (m_scale == 8 && !AllocateEighthRows(false))
        return false;
    const int w = static_cast<int>(paddedWidth);
    const unsigned int spare = static_cast<unsigned int>(extra);
    if (!dib->Reformat(w, -m_outHeight, 24, OvkZDIB::kWholeBitmap, 0, spare)) {
        dib->SetSpareBytes(spare);
        if (!dib->Create(w, -m_outHeight, 24))
            return false;
    }
    if (dib->GetBits() == nullptr)
        return false;
    dib->SetBorder(0, 0, w - m_outWidth, 0);
    m_stride = OvkZDIB::CalcRowBytes(w, 24);
    m_dib = dib;
    m_toDib = true;
    return true;
}

bool OvkBHJYCbCr422Decoder::SetupTccb(OvkZTccb* tccb)
{
    if (tccb == nullptr || tccb->GetPixelSize() != 4)
        return false;
    m_tileWidth = tccb->GetTileWidth();
    m_tileHeight = tccb->GetTileHeight();
    // An MCU must lie in one tile.
    if (m_tileWidth <= 0 || m_tileHeight <= 0 || m_tileWidth % m_mcuWidth != 0 || m_tileHeight % m_mcuHeight != 0)
        return false;
    m_stride = m_tileWidth * 4;
    m_lockedRow = -1;
    const int64_t tiles = (static_cast<int64_t>(m_mcusPerRow) * m_mcuWidth + m_tileWidth - 1) / m_tileWidth;
    const int64_t puts = static_cast<int64_t>(m_mcusPerRow) * (m_tileHeight / m_mcuHeight);
    if (tiles > INT32_MAX / 4 || puts > INT32_MAX / 4)
        return false;
    m_rowTiles = static_cast<int32_t>(tiles);
    m_rowLocks.reset(new (std::nothrow) OvkZTccbTileWrite[tiles]);
    m_rowUncleared.reset(new (std::nothrow) uint8_t[tiles]);
    m_rowPut.reset(new (std::nothrow) uint8_t[puts]);
    if (!m_rowLocks || !m_rowUncleared || !m_rowPut)
        return false;
    m_tccb = tccb;
    m_toDib = false;
    if (m_scale == 8) {
        if (!AllocateEighthRows(true))
            return false;
        m_sequential = tccb->CreateSequential(OvkZRect(0, 0, m_outWidth, m_outHeight), true, 0, false, 17, nullptr,
                                              nullptr);
        if (m_sequential == nullptr)
            return false;
    }
    return true;
}

bool OvkBHJYCbCr422Decoder::Setup(OvkBHJReadBuffer* source, const OvkBHJScanInfo* scan, OvkBHJFrameInfo* frame,
                                  const OvkBHJHuffmanTable* dcTables, const OvkBHJHuffmanTable* acTables, int32_t span,
                                  OvkZDIB* dib, OvkZTccb* tccb, int32_t scale, OvkBHJPEGDecoder* progress,
                                  bool forceYCbCr)
{
    if (source == nullptr || scan == nullptr || frame == nullptr || dcTables == nullptr || acTables == nullptr)
        return Fail();
    m_layout = ChooseLayout(*frame, forceYCbCr);
    if (m_layout == kOvkBHJLayoutNone || frame->width <= 0 || frame->height <= 0)
        return Fail();

    // Span and scale.
    if (scale == 8)
        span = 0;
    else if (span < 0 || span > 8 || (span & 1) != 0)
        return Fail();
    if (span == 0)
        scale = 8;
    if (scale != 1 && scale != 2 && scale != 4 && scale != 8)
        return Fail();
    m_span = span;
    m_scale = scale;
    switch (span) {
    case 8:
        m_blockDecoder = &OvkBHJYCbCr422Decoder::DecodeBlock8;
        m_transform = &OvkBHJYCbCr422Decoder::Idct8;
        break;
    case 6:
        m_blockDecoder = &OvkBHJYCbCr422Decoder::DecodeBlock6;
        m_transform = &OvkBHJYCbCr422Decoder::Idct6;
        break;
    case 4:
        m_blockDecoder = &OvkBHJYCbCr422Decoder::DecodeBlock4;
        m_transform = &OvkBHJYCbCr422Decoder::Idct4;
        break;
    case 2:
        m_blockDecoder = &OvkBHJYCbCr422Decoder::DecodeBlock2;
        m_transform = &OvkBHJYCbCr422Decoder::Idct2;
        break;
    default:
        m_blockDecoder = &OvkBHJYCbCr422Decoder::DecodeBlockDc;
        m_transform = nullptr;
        break;
    }

    if (!BindComponents(*scan, *frame, dcTables, acTables))
        return Fail();

    // Geometry. A grey scan is not interleaved: its MCU is one block
    // whatever sampling factors the component declares.
    int32_t maxH = 1;
    int32_t maxV = 1;
    switch (m_layout) {
    case kOvkBHJLayoutH2V1:
        maxH = 2;
        m_blocksPerMcu = 4;
        break;
    case kOvkBHJLayoutH1V2:
        maxV = 2;
        m_blocksPerMcu = 4;
        break;
    case kOvkBHJLayoutH2V2:
        maxH = maxV = 2;
        m_blocksPerMcu = 6;
        break;
    case kOvkBHJLayoutH1V1:
        m_blocksPerMcu = 3;
        break;
    default:
        m_blocksPerMcu = 1;
        break;
    }
    const int32_t luma = m_blocksPerMcu == 1 ? 1 : m_blocksPerMcu - 2;
    for (int32_t b = 0; b < m_blocksPerMcu; ++b)
        m_blockComponent[b] = b < luma ? 0 : b - luma + 1;
    m_mcusPerRow = (frame->width - 1) / (8 * maxH) + 1;
    m_mcuRows = (frame->height - 1) / (8 * maxV) + 1;
    m_mcuWidth = 8 * maxH / scale;
    m_mcuHeight = 8 * maxV / scale;
    if (scale == 8) {
        m_outWidth = (frame->width + 7) / 8;
        m_outHeight = (frame->height + 7) / 8;
    } else {
        m_outWidth = frame->width / scale;
        m_outHeight = frame->height / scale;
    }
    if (m_outWidth <= 0 || m_outHeight <= 0)
        return Fail();

    m_rowRoutine = ChooseRowRoutine(dib != nullptr, m_layout, scale);
    if (m_rowRoutine == nullptr || !(dib != nullptr ? SetupDib(dib) : SetupTccb(tccb)))
        return Fail();

    m_bits.reset(new (std::nothrow) OvkBHJReadBitBuffer(source));
    if (!m_bits)
        return Fail();
    m_bits->dropsStrayMarkers = true;
    m_vector = OvkBHJVectorPath::Available();
    m_vectorRows = m_vector;
    // Each component's transform: over 16-bit table entries where they all
    // fit, which gives the products whole with one 16 x 16 multiply.
    for (int32_t i = 0; i < frame->componentCount && i < 3; ++i) {
        const bool narrow = m_idct[i].quantFits16;
        for (int32_t k = 0; k < 64 && narrow; ++k)
            m_quant16[i][k] = static_cast<int16_t>(m_idct[i].scaledQuant[k]);
        m_kernel[i] = ChooseTransform(span, narrow, m_vector);
        m_kernelQuant[i] = narrow ? static_cast<const void*>(m_quant16[i]) : m_idct[i].scaledQuant;
    }
    m_source = source;
    m_scan = scan;
    m_frame = frame;
    m_progress = progress;
    m_written = OvkZRect();
    m_rowsWritten = 0;
    switch (m_layout) {
    case kOvkBHJLayoutGrey:
        m_mcuLoop = &OvkBHJYCbCr422Decoder::DecodeMcusGrey;
        break;
    case kOvkBHJLayoutH2V2:
        m_mcuLoop = &OvkBHJYCbCr422Decoder::DecodeMcusFourLuma;
        break;
    case kOvkBHJLayoutH1V1:
        m_mcuLoop = &OvkBHJYCbCr422Decoder::DecodeMcusOneLuma;
        break;
    default:
        m_mcuLoop = &OvkBHJYCbCr422Decoder::DecodeMcusTwoLuma;
        break;
    }
    return true;
}

// ---------------------------------------------------------------- run

bool OvkBHJYCbCr422Decoder::Run()
{
    if (m_mcuLoop == nullptr)
        return false;
    // The bit reader notes a marker it meets in the marker reader as well,
    // and reads from the marker reader's own position: what it leaves is
    // where the marker search goes on.
    return (this->*m_mcuLoop)();
}

bool OvkBHJYCbCr422Decoder::DecodeMcusGrey()
{
    return DecodeMcus<1>();
}

bool OvkBHJYCbCr422Decoder::DecodeMcusTwoLuma()
{
    return DecodeMcus<4>();
}

bool OvkBHJYCbCr422Decoder::DecodeMcusFourLuma()
{
    return DecodeMcus<6>();
}

bool OvkBHJYCbCr422Decoder::DecodeMcusOneLuma()
{
    return DecodeMcus<3>();
}

void OvkBHJYCbCr422Decoder::ResetPredictions()
{
    m_prediction[0] = m_prediction[1] = m_prediction[2] = 0;
}

void OvkBHJYCbCr422Decoder::ResetBits()
{
    // A marker the bit reader met stays the marker reader's pending one, so
    // the boundary's marker search finds it.
    m_bits->Restart();
}

int32_t OvkBHJYCbCr422Decoder::AtRestartBoundary(int32_t n)
{
    ResetBits();
    const int32_t marker = m_source->NextMarker(OvkBHJReadBuffer::kNoSearchLimit);
    if (!OvkBHJIsRestartMarker(marker)) {
        m_source->pendingMarker = marker;
        OvkBHThrow(OvkBHJXMARKER(marker));
    }
    ResetPredictions();
    return m_restart.AtBoundary(n, marker);
}

template <int Blocks> bool OvkBHJYCbCr422Decoder::DecodeMcus()
{
    OvkBHJPixelConverter converter;
    converter.Init(m_frame);
    if (Blocks > 1)
        OvkBHJPixelConverter::BuildTables();
    const int32_t rows = m_mcuRows;
    const int32_t columns = m_mcusPerRow;
    m_cancelled = false;
    if (m_progress != nullptr && !m_progress->ReportRows(0, rows)) {
        m_cancelled = true;
        (void)Finish();
        return false;
    }
    bool result = true;
    bool dataEnded = false;
    m_restart.Start(m_frame->restartInterval, rows * columns);
    const BlockDecoder decode = m_blockDecoder;
    const IdctFunc idct = m_transform;
    const RowRoutine put = m_rowRoutine;
    // A large picture decoded alone splits: this thread decodes the bits
    // into the pipe's ring, the helper transforms and writes (PipeWork).
    // Every way out of the loop ends the pipe before the target is let go.
    const bool full = m_tccb != nullptr && !m_toDib && m_scale == 1;
    ovkbhjy_cb_cr422_decoder::DecodeCount counted(full);
    Pipe* pipe = full && counted.Alone() && MayPipeline() ? Pipe::Claim(Blocks) : nullptr;
    ovkbhjy_cb_cr422_decoder::PipeEnd ending(pipe);
    m_pipelined = pipe != nullptr;
    if (pipe != nullptr)
        pipe->Start(&PipeJob<Blocks>, this);
    int32_t n = 0;
    for (int32_t j = 0; j < rows && !dataEnded; ++j) {
        for (int32_t k = 0; k < columns; ++k, ++n) {
            const int64_t m = static_cast<int64_t>(j) * columns + k;
            int16_t* record = pipe != nullptr ? pipe->Reserve() : nullptr;
            bool published = false;
            try {
                if (pipe != nullptr) {
                    // The coefficients as the record's lists (span 8: each
                    // block whole).
                    int16_t* list = record + 2;
                    for (int32_t b = 0; b < Blocks; ++b) {
                        SparseCoefficients out{list + 1};
                        DecodeCoefficients<8>(out, Blocks == 1 ? 0 : m_blockComponent[b]);
                        list[0] = static_cast<int16_t>(out.count);
                        list += 1 + 2 * out.count;
                    }
                    pipe->Commit(m, record, static_cast<int32_t>(list - record), true);
                    published = true;
                } else {
                    for (int32_t b = 0; b < Blocks; ++b)
                        (this->*decode)(m_coef[b], Blocks == 1 ? 0 : m_blockComponent[b]);
                    if (idct != nullptr)
                        for (int32_t b = 0; b < Blocks; ++b) {
                            const int32_t c = Blocks == 1 ? 0 : m_blockComponent[b];
                            m_kernel[c](m_kernelQuant[c], m_coef[b], m_samples[b]);
                        }
                    (this->*put)(k, j);
                }
                if (m_restart.IsDue(n))
                    n = AtRestartBoundary(n);
            } catch (const OvkBHError& e) {
                // A damaged MCU is passed over by the helper too, in its
                // place in the order.
                if (pipe != nullptr && !published)
                    pipe->Commit(m, record, 2, false);
                if (e.kind == kOvkBHKindMarker) {
                    if (!OvkBHJIsRestartMarker(e.code) || m_restart.interval == 0)
                        throw;
                    // A restart marker inside the data: the interval ended
                    // early; the place in the interval count moves by it.
                    result = false;
                    m_source->pendingMarker = 0;
                    ResetPredictions();
                    ResetBits();
                    n = m_restart.InsideUnit(n, e.code);
                } else {
                    result = false;
                    // Past the end of the data nothing more can decode: the
                    // rest of the picture stays as it is.
                    if (e.kind == kOvkBHKindProblem && e.code == kOvkBHProbEndOfData)
                        dataEnded = true;
                }
                // At 1/8 the last MCU of a row writes the row: it still does,
                // with what the row holds.
                if (m_scale == 8 && k == columns - 1)
                    (this->*put)(-1, j);
                if (dataEnded)
                    break;
            }
        }
        if (result && m_progress != nullptr && !m_progress->ReportRows(j + 1, rows)) {
            m_cancelled = true;
            break;
        }
    }
    if (ending.End())
        result = false;
    (void)Finish();
    // Data that a stray marker broke decoded without an error of their own,
    // but not as they were written.
    return result && !m_cancelled && m_bits->strayMarkersDropped == 0;
}

// ---------------------------------------------------------------- block decoders

template <int Span> void OvkBHJYCbCr422Decoder::DecodeBlockSpan(int16_t* block, int32_t component)
{
    // Clear what the span's transform reads.
    if (Span == 8)
        memset(block, 0, 64 * sizeof(int16_t));
    else if (Span == 6)
        memset(block, 0, 48 * sizeof(int16_t));
    else if (Span == 4)
        memset(block, 0, 32 * sizeof(int16_t));
    else if (Span == 2)
        block[1] = block[8] = block[9] = 0;
    DenseCoefficients out{block};
    DecodeCoefficients<Span>(out, component);
}

template <int Span, class Out> void OvkBHJYCbCr422Decoder::DecodeCoefficients(Out& out, int32_t component)
{
    using namespace ovkbhjy_cb_cr422_decoder;
    // The wide window: one 8-byte read fills it for several coefficients.
    OvkBHJBitWindowOf<uint64_t> bits(m_bits.get());
    const uint32_t prediction = static_cast<uint32_t>(m_prediction[component]) +
                                static_cast<uint32_t>(OvkBHJDcDifference(bits, m_dc[component], false));
    m_prediction[component] = static_cast<int32_t>(prediction);
    out.Put(0, Low16(prediction));

    const OvkBHJHuffmanTable* ac = m_ac[component];
    const uint32_t* lookup = m_ac[component]->acLookup;
    const int32_t keep = KeepLimit<Span>::kValue;
    int32_t k = 1;
    while (k < keep) {
        if (bits.c < kAcBits)
            bits.Fill();
        // Past a marker the window has fewer bits than a whole look-up
        // takes: those go the long way, which checks for the marker.
        const uint32_t e = bits.c >= kAcBits ? lookup[bits.Peek(kAcBits)] : 0;
        if ((e & kAcWhole) != 0) {
            const int32_t taken = static_cast<int32_t>(e & 31);
            bits.Skip(taken);
            k += static_cast<int32_t>((e >> 8) & 15);
            if (k > 63) {
                bits.Save();
                OvkBHThrow(OvkBHJXPROBLEM(kOvkBHProbBadData));
            }
            if ((e & (1u << 12)) != 0 && k < keep)
                out.Put(kOvkBHJNaturalOrder[k], static_cast<int16_t>(e >> 16));
            ++k;
            continue;
        }
        if ((e & kAcEnd) != 0) {
            const int32_t taken = static_cast<int32_t>(e & 31);
            bits.Skip(taken);
            bits.Save();
            return;
        }
        const int32_t rs = bits.Symbol(ac);
        if (rs == 0) {
            bits.Save();
            return;
        }
        const int32_t s = rs & 15;
        k += rs >> 4;
        if (k > 63) {
            bits.Save();
            OvkBHThrow(OvkBHJXPROBLEM(kOvkBHProbBadData));
        }
        if (s != 0) {
            const uint32_t v = bits.Bits(s);
            // A run that carries past the kept positions leaves its value
            // out, so that the transform sees only kept coefficients.
            if (k < keep)
                out.Put(kOvkBHJNaturalOrder[k], static_cast<int16_t>(OvkBHJExtend(static_cast<int32_t>(v), s)));
        }
        ++k;
    }
    // The rest of the block is passed over without a position check.
    while (k <= 63) {
        if (bits.c < kAcBits)
            bits.Fill();
        const uint32_t e = bits.c >= kAcBits ? lookup[bits.Peek(kAcBits)] : 0;
        if ((e & (kAcWhole | kAcEnd)) != 0) {
            const int32_t taken = static_cast<int32_t>(e & 31);
            bits.Skip(taken);
            if ((e & kAcEnd) != 0)
                break;
            k += static_cast<int32_t>((e >> 8) & 15) + 1;
            continue;
        }
        const int32_t rs = bits.Symbol(ac);
        if (rs == 0)
            break;
        const int32_t s = rs & 15;
        k += rs >> 4;
        if (s != 0)
            (void)bits.Bits(s);
        ++k;
    }
    bits.Save();
}

void OvkBHJYCbCr422Decoder::DecodeBlock8(int16_t* block, int32_t component)
{
    DecodeBlockSpan<8>(block, component);
}

void OvkBHJYCbCr422Decoder::DecodeBlock6(int16_t* block, int32_t component)
{
    DecodeBlockSpan<6>(block, component);
}

void OvkBHJYCbCr422Decoder::DecodeBlock4(int16_t* block, int32_t component)
{
    DecodeBlockSpan<4>(block, component);
}

void OvkBHJYCbCr422Decoder::DecodeBlock2(int16_t* block, int32_t component)
{
    DecodeBlockSpan<2>(block, component);
}

void OvkBHJYCbCr422Decoder::DecodeBlockDc(int16_t* block, int32_t component)
{
    DecodeBlockSpan<0>(block, component);
}

// ---------------------------------------------------------------- target

bool OvkBHJYCbCr422Decoder::TakeTile(int32_t column, int32_t row)
{
    if (row != m_lockedRow) {
        ReleaseRow();
        // A tile row's tiles are locked together, their new blocks taken in
        // one hold of the virtual memory's locks (a lock of each tile kept
        // the workers of a batch waiting on each other). A tile that the MCU
        // grid covers whole is overwritten whole by the MCUs that fall in
        // it: its frame comes uncleared (a fresh one not even touched), and
        // the MCUs that never get written are cleared when the row goes.
        // Only tiles of the last column and row keep the fill where no MCU
        // reaches: they come as a copy of the fill tile.
        const OvkZRect grid(0, 0, m_mcusPerRow * m_mcuWidth, m_mcuRows * m_mcuHeight);
        m_lockedRow = row;
        memset(m_rowPut.get(), 0, static_cast<size_t>(m_mcusPerRow) * (m_tileHeight / m_mcuHeight));
        const bool rowWhole = (row + 1) * m_tileHeight <= grid.bottom;
        if (m_tccb->LockTileRowWrite(0, row, m_rowTiles, grid, m_rowLocks.get(), true) == kOvkOk) {
            for (int32_t i = 0; i < m_rowTiles; ++i)
                m_rowUncleared[i] = m_rowLocks[i].wasEmpty && rowWhole && (i + 1) * m_tileWidth <= grid.right;
        } else {
            // Short of memory for the row at once: tile by tile, each
            // cleared as it comes (a tile that cannot be had is skipped).
            for (int32_t i = 0; i < m_rowTiles; ++i) {
                const bool whole = rowWhole && (i + 1) * m_tileWidth <= grid.right;
                if (m_tccb->LockTileWrite(i, row, whole, &m_rowLocks[i]) != kOvkOk)
                    m_rowLocks[i].frame = nullptr;
                m_rowUncleared[i] = 0;
            }
        }
    }
    return column >= 0 && column < m_rowTiles && m_rowLocks[column].frame != nullptr;
}

void OvkBHJYCbCr422Decoder::ReleaseRow()
{
    if (m_lockedRow < 0)
        return;
    const int32_t perTile = m_tileWidth / m_mcuWidth;
    const int32_t bandRows = m_tileHeight / m_mcuHeight;
    const int32_t firstMcuRow = m_lockedRow * bandRows;
    const int32_t mcuRows = std::min(bandRows, m_mcuRows - firstMcuRow);
    for (int32_t i = 0; i < m_rowTiles; ++i) {
        OvkZTccbTileWrite& lock = m_rowLocks[i];
        if (lock.frame == nullptr)
            continue;
        const int32_t first = i * perTile;
        const int32_t columns = std::min(perTile, m_mcusPerRow - first);
        bool any = false;
        for (int32_t r = 0; r < mcuRows; ++r)
            for (int32_t c = 0; c < columns; ++c) {
                if (m_rowPut[static_cast<size_t>(r) * m_mcusPerRow + first + c] != 0) {
                    any = true;
                    continue;
                }
                if (m_rowUncleared[i] == 0)
                    continue;
                // An uncleared tile's MCU that was never written would show
                // the bytes its frame held for another block: zeros, as a
                // cleared tile has them.
                for (int32_t line = 0; line < m_mcuHeight; ++line)
                    memset(lock.frame + ((r * m_mcuHeight + line) * m_tileWidth + c * m_mcuWidth) * 4, 0,
                           static_cast<size_t>(m_mcuWidth) * 4);
            }
        // A tile no MCU reached stays as it was (an empty cell stays empty).
        (void)m_tccb->UnlockTileWrite(&lock, any);
        lock.frame = nullptr;
    }
    m_lockedRow = -1;
}

void OvkBHJYCbCr422Decoder::AddWrittenRect(int32_t x, int32_t y)
{
    const int32_t w = m_outWidth - x < m_mcuWidth ? m_outWidth - x : m_mcuWidth;
    const int32_t h = m_outHeight - y < m_mcuHeight ? m_outHeight - y : m_mcuHeight;
    OvkZRect& r = m_written;
    if (x < r.left)
        r.left = x;
    if (y < r.top)
        r.top = y;
    if (x + w > r.right)
        r.right = x + w;
    if (y + h > r.bottom)
        r.bottom = y + h;
    if (r.right < r.left || r.bottom < r.top)
        r = OvkZRect();
}

OvkZRect OvkBHJYCbCr422Decoder::Finish()
{
    if (m_tccb != nullptr && m_sequential != nullptr) {
        (void)m_tccb->DeleteSequential(m_sequential);
        m_sequential = nullptr;
        if (m_written.right > m_written.left && m_written.bottom > m_written.top)
            m_tccb->ExtendRect(m_written);
    }
    for (std::unique_ptr<int16_t[]>& row : m_dcRows)
        row.reset();
    for (std::unique_ptr<uint32_t[]>& row : m_pixelRows)
        row.reset();
    if (m_tccb != nullptr && m_lockedRow >= 0) {
        ReleaseRow();
        if (m_written.right > m_written.left && m_written.bottom > m_written.top)
            m_tccb->ExtendRect(m_written);
    }
    return m_written;
}
