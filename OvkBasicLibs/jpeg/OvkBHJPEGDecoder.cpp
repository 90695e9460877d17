// The library's own JPEG decoder.
//
// Stages, and the buffers between them:
//   1. I/O (OvkBHJReadBuffer.cpp, OvkBHJpegRead.cpp): the reader
//      supplies raw bytes; the marker reader buffers them 8,192 at a time
//      (or reads a stream held in memory in place).
//   2. Markers (OvkBHJMarkers.cpp): header segments fill the frame record
//      (OvkBHJFrameInfo): sampling, MCU grid, quantisation and Huffman
//      tables, restart interval, densities.
//   3. Entropy decoding (OvkBHJHuffman.cpp, here the scan loop): the bit
//      reader feeds the block decoders, which fill the blocks of each MCU
//      where the coefficient sink says; restart markers resynchronise.
//   4. Coefficient sinks and inverse DCT (OvkBHJCoefWriter.cpp,
//      OvkBHJIDCT.cpp): coefficients become sample planes of one MCU, at four
//      units per level (s stands for s / 4 + 128): per MCU row for sequential
//      frames, for the whole picture for progressive ones, or DC cells for a
//      one-eighth picture.
//   5. Colour conversion (OvkBHJImageWriter.cpp, OvkBHJPixelConverter.cpp):
//      image writers turn sample planes into image-buffer tiles, 24-bit rows
//      or Y, Cb, Cr planes.
// Lossless frames skip 3 to 5: OvkBHJLossless.cpp writes rows of the image
// buffer straight from the entropy-coded data.
//
// Errors are OvkBHError objects thrown inside and caught here: a damaged
// marker segment or scan is passed over and decoding goes on at the next
// marker; running out of data, a missing marker or a cancel ends the decode
// with false after the rows already handed to the writer.
#include "OvkBHJPEGDecoder.h"

#include <memory>
#include <new>
#include <string.h>

#include "OvkBHJImageWriter.h"
#include "OvkBHJLossless.h"
#include "OvkBHJYCbCr422Decoder.h"
#include "OvkZTccb.h"

namespace {
namespace ovkbhjpeg_decoder {

// Errors that end a decode: out of data, no marker found, cancelled.
bool IsFatal(const OvkBHError& e)
{
    return (e.kind == kOvkBHKindProblem && (e.code == kOvkBHProbEndOfData || e.code == kOvkBHProbNoMarker)) ||
           (e.kind == kOvkBHKindError && e.code == kOvkBHErrCancelled);
}

int32_t CountBits(uint32_t mask)
{
    int32_t n = 0;
    for (; mask != 0; mask &= mask - 1)
        ++n;
    return n;
}

}  // namespace ovkbhjpeg_decoder
}  // namespace

OvkBHJPEGDecoder::OvkBHJPEGDecoder() : OvkBHJReadBuffer(nullptr, false) { }

OvkBHJPEGDecoder::~OvkBHJPEGDecoder()
{
    delete m_lossless;
    delete m_sink;
    delete m_bits;
    delete m_markers;
    delete[] m_dcTables;
    delete[] m_acTables;
    delete[] m_mcuArea;
}

bool OvkBHJPEGDecoder::Progress(int32_t percent)
{
    (void)percent;
    return true;
}

int32_t OvkBHJPEGDecoder::Read(void* destination, int32_t count)
{
    (void)destination;
    (void)count;
    return 0;
}

void OvkBHJPEGDecoder::AddProgress(int32_t units)
{
    if (units > 0)
        m_progress = m_progress > 0x6500 - units ? 0x6500 : m_progress + units;
    const int32_t percent = m_progress >= 0x6500 ? 100 : m_progress / 256;
    if (percent != m_lastPercent) {
        if (!Progress(percent))
            OvkBHThrow(OvkBHJXERR(kOvkBHErrCancelled));
        m_lastPercent = percent;
    }
}

void OvkBHJPEGDecoder::NewMarkerReader(bool shared)
{
    // The bit reader reads from the marker reader: it goes first.
    delete m_bits;
    m_bits = nullptr;
    delete m_markers;
    m_markers = nullptr;
    m_markers = new (std::nothrow) OvkBHJReadBuffer(this, shared);
    if (m_markers == nullptr)
        OvkBHThrow(OvkBHJXERR(kOvkBHErrNoMemory));
}

void OvkBHJPEGDecoder::StartFrame(int32_t density)
{
    m_frame.xDensity = density;
    m_frame.yDensity = density;
    m_frame.colourKind = 0;
    m_frame.componentCount = 0;
    m_frame.quantCount = 0;
    m_frame.dcCount = 0;
    m_frame.acCount = 0;
    m_frame.restartInterval = 0;
    m_frameSeen = false;
    m_jfifAccepted = false;
    m_exifAccepted = false;
    m_scansDecoded = 0;
    m_componentsSeen = 0;
    m_rowsReached = 0;
    m_suspended = false;
    delete m_sink;
    m_sink = nullptr;
}

bool OvkBHJPEGDecoder::CreateTables()
{
    if (m_dcTables == nullptr)
        m_dcTables = new (std::nothrow) OvkBHJHuffmanTable[kOvkBHJMaxTables];
    if (m_acTables == nullptr)
        m_acTables = new (std::nothrow) OvkBHJHuffmanTable[kOvkBHJMaxTables];
    if (m_mcuArea == nullptr)
        m_mcuArea = new (std::nothrow) int16_t[64 * kOvkBHJMaxBlocksPerMcu];
    return m_dcTables != nullptr && m_acTables != nullptr && m_mcuArea != nullptr;
}

// ---------------------------------------------------------------- Decode

bool OvkBHJPEGDecoder::Decode(OvkBHJImageWriter* writer, bool reduced, bool lineMode)
{
    try {
        if (writer == nullptr || !BeginDecode(writer, reduced, lineMode, 96) || !FindStartOfImage()) {
            m_state = kOvkBHJStateFailed;
            return false;
        }
        AddProgress(0);
    } catch (const OvkBHError&) {
        m_state = kOvkBHJStateFailed;
        return false;
    }
    m_frameKind = -1;
    return DecodeMarkers(nullptr);
}

bool OvkBHJPEGDecoder::BeginDecode(OvkBHJImageWriter* writer, bool reduced, bool lineMode, int32_t density)
{
    m_lastPercent = -1;
    m_progress = 0;
    m_reduced = reduced;
    m_state = kOvkBHJStateDecoding;
    m_writer = writer;
    m_lineMode = lineMode;
    if (!lineMode)
        m_lineStarted = false;
    if (!CreateTables())
        return false;
    StartFrame(density);
    NewMarkerReader(false);
    return true;
}

void OvkBHJPEGDecoder::CreateSink(bool progressive)
{
    delete m_sink;
    m_sink = nullptr;
    m_sinkRow = 0;
    m_rowsFlushed = false;
    if (m_reduced)
        m_sink = new (std::nothrow) OvkBHJCoefWriteShrinkBuffer(&m_frame, m_writer);
    else if (progressive)
        m_sink = new (std::nothrow) OvkBHJCoefWriteBuffer(&m_frame, m_writer);
    else
        m_sink = new (std::nothrow) OvkBHJCoefWriteLineBuffer(&m_frame, m_writer);
    if (m_sink == nullptr)
        OvkBHThrow(OvkBHJXERR(kOvkBHErrNoMemory));
}

bool OvkBHJPEGDecoder::StartWholePicture(OvkBHJImageWriter* writer, int32_t density)
{
    return BeginDecode(writer, false, false, density);
}

OvkBHJCoefWriteBuffer* OvkBHJPEGDecoder::CreateWholePictureSink()
{
    delete m_sink;
    m_sink = nullptr;
    m_sinkRow = 0;
    m_rowsFlushed = false;
    OvkBHJCoefWriteBuffer* sink = new (std::nothrow) OvkBHJCoefWriteBuffer(&m_frame, m_writer);
    if (sink == nullptr)
        OvkBHThrow(OvkBHJXERR(kOvkBHErrNoMemory));
    m_sink = sink;
    return sink;
}

void OvkBHJPEGDecoder::UseWholePictureSink()
{
    OvkBHJCoefWriterBase* sink = new (std::nothrow) OvkBHJCoefWriteBuffer(&m_frame, m_writer);
    if (sink == nullptr)
        OvkBHThrow(OvkBHJXERR(kOvkBHErrNoMemory));
    delete m_sink;
    m_sink = sink;
}

bool OvkBHJPEGDecoder::Finish(int32_t state, bool result)
{
    m_state = state;
    return result;
}

bool OvkBHJPEGDecoder::DecodeMarkers(Target* target)
{
    bool afterData = false;
    for (;;) {
        int32_t marker;
        try {
            marker = m_markers->NextMarker(afterData ? OvkBHJReadBuffer::kNoSearchLimit
                                                     : OvkBHJReadBuffer::kMarkerSearchLimit);
        } catch (const OvkBHError&) {
            return Finish(kOvkBHJStateFailed, false);
        }
        afterData = false;
        try {
            switch (marker) {
            case kOvkBHJSOF0:
            case kOvkBHJSOF2:
            case kOvkBHJSOF3:
                // Decode takes baseline and progressive frames, decoding into
                // a target baseline and lossless ones.
                if ((marker == kOvkBHJSOF2 && target != nullptr) || (marker == kOvkBHJSOF3 && target == nullptr))
                    return Finish(kOvkBHJStateFailed, false);
                if (m_frameSeen)
                    return false;
                m_frameKind = marker;
                ReadFrameHeader(marker == kOvkBHJSOF3);
                m_frameSeen = true;
                // A target is decoded scan by scan by the fast decoders.
                if (marker != kOvkBHJSOF3 && target == nullptr)
                    CreateSink(marker == kOvkBHJSOF2);
                break;
            case kOvkBHJDHT:
                ReadHuffmanTables();
                break;
            case kOvkBHJEOI:
                if (m_frameKind == kOvkBHJSOF3) {
                    // A lossless picture none of whose scans could be decoded
                    // has nothing in the target.
                    if (m_scansDecoded == 0)
                        return Finish(kOvkBHJStateFailed, false);
                } else if (target != nullptr) {
                    // A baseline picture ends with its scan: an end of image
                    // before any scan has nothing decoded.
                    return Finish(kOvkBHJStateFailed, false);
                } else {
                    // A picture whose sink could not be made has nothing decoded.
                    if (m_sink == nullptr)
                        return Finish(kOvkBHJStateFailed, false);
                    if (!m_lineMode) {
                        FlushSink();
                        AddProgress(25600);
                    }
                }
                return Finish(kOvkBHJStateComplete, true);
            case kOvkBHJSOS:
                afterData = true;
                if (m_frameKind == kOvkBHJSOF3) {
                    ParseScan(true);
                    delete m_lossless;
                    m_lossless = nullptr;
                    m_lossless = new (std::nothrow) OvkBHJLosslessHaffmanDecoder();
                    if (m_lossless == nullptr ||
                        !m_lossless->Setup(m_markers, &m_scan, &m_frame, m_dcTables, target->dib, target->tccb) ||
                        !m_lossless->Decode())
                        return Finish(kOvkBHJStateFailed, false);
                    ++m_scansDecoded;
                    break;
                }
                if (target != nullptr)
                    return DecodeFastScan(target);
                if (m_reduced && m_sink != nullptr &&
                    (m_componentsSeen & ((1u << m_frame.componentCount) - 1)) == (1u << m_frame.componentCount) - 1) {
                    // One eighth needs the DC scans only: the rest is not read.
                    FlushSink();
                    AddProgress(25600);
                    return Finish(kOvkBHJStateComplete, true);
                }
                DecodeScan(true);
                if (m_suspended)
                    return true;
                break;
            case kOvkBHJDQT:
                ReadQuantTables();
                break;
            case kOvkBHJDRI:
                ReadRestartInterval();
                break;
            case kOvkBHJAPP0:
                if (ReadJfifSegment())
                    m_jfifAccepted = true;
                break;
            case kOvkBHJAPP1:
                // Decoding into a target takes no densities from Exif.
                if (target != nullptr) {
                    OvkBHJSegment discard(m_markers);
                } else if (ReadExifSegment()) {
                    m_exifAccepted = true;
                }
                break;
            default:
                if (OvkBHJIsRestartMarker(marker))
                    break;
                if ((marker > kOvkBHJAPP1 && marker <= kOvkBHJAPP15) || marker == kOvkBHJCOM) {
                    OvkBHJSegment discard(m_markers);
                    break;
                }
                return Finish(kOvkBHJStateFailed, false);
            }
        } catch (const OvkBHError& e) {
            if (ovkbhjpeg_decoder::IsFatal(e))
                return Finish(kOvkBHJStateFailed, false);
            // Any other fault abandons this marker: decoding goes on at the next.
        }
    }
}

// ---------------------------------------------------------------- scans

void OvkBHJPEGDecoder::ParseScan(bool lossless)
{
    ReadScanHeader();
    // DCT scans index coefficients by the spectral selection (a lossless
    // scan carries its predictor and point transform there instead).
    if (!lossless && (m_scan.Ss > 63 || m_scan.Se > 63 || m_scan.Ss > m_scan.Se))
        OvkBHThrow(OvkBHJXPROBLEM(kOvkBHProbBadData));
}

void OvkBHJPEGDecoder::DecodeScan(bool first)
{
    if (m_sink == nullptr)
        OvkBHThrow(OvkBHJXPROBLEM(kOvkBHProbNoFrame));
    if (first) {
        ParseScan(false);
        if (m_reduced && m_scan.Ss > 0) {
            // A one-eighth picture needs DC coefficients; a first scan without
            // them cannot give one, a later one is passed over.
            if (m_scansDecoded == 0)
                OvkBHThrow(OvkBHJXPROBLEM(kOvkBHProbEndOfData));
            return;
        }
        StartScan();
    }
    try {
        RunScanLoop();
    } catch (...) {
        NoteRowsReached();
        throw;
    }
    NoteRowsReached();
    if (first)
        ++m_scansDecoded;
}

void OvkBHJPEGDecoder::NoteRowsReached()
{
    // DC scans take at least one bit per block, so the rows they reach are
    // bounded by the data; scans of AC bands can pass over any number of
    // blocks with a few end-of-band runs.
    if (m_scan.Ss != 0 || m_scanMcu <= 0 || m_geometry.mcusPerRow <= 0)
        return;
    const int32_t last = (m_scanMcu < m_geometry.TotalMcus() ? m_scanMcu : m_geometry.TotalMcus()) - 1;
    int32_t row = last / m_geometry.mcusPerRow;
    for (int32_t c = 0; c < m_frame.componentCount; ++c)
        if (m_geometry.blocksH[c] == 1 && m_geometry.blocksV[c] == 1 && m_geometry.mcuWidth != 8 * m_frame.maxH)
            row /= m_frame.v[c];
    if (row + 1 > m_rowsReached)
        m_rowsReached = row + 1;
}

void OvkBHJPEGDecoder::FlushSink()
{
    // The whole-picture and one-eighth sinks write the MCU rows that DC data
    // reached; rows past the end of damaged data keep the writer's fill (and
    // a damaged header's size costs nothing beyond what the data hold).
    OvkBHJCoefWriteBuffer* whole = dynamic_cast<OvkBHJCoefWriteBuffer*>(m_sink);
    OvkBHJCoefWriteShrinkBuffer* eighth = dynamic_cast<OvkBHJCoefWriteShrinkBuffer*>(m_sink);
    if (whole != nullptr && m_rowsReached < m_frame.mcuRows)
        (void)whole->EmitMcus(nullptr, 0, m_rowsReached * m_frame.mcusPerRow);
    else if (eighth != nullptr && m_rowsReached < m_frame.mcuRows)
        eighth->FlushRows(m_rowsReached);
    else
        m_sink->Flush(nullptr);
}

void OvkBHJPEGDecoder::StartScan()
{
    const uint32_t all = (1u << m_frame.componentCount) - 1;
    const uint32_t mask = m_scan.componentMask & all;
    const int32_t named = ovkbhjpeg_decoder::CountBits(mask);
    if (mask != all && named != 1)
        OvkBHThrow(OvkBHJXPROBLEM(kOvkBHProbScanComponents));
    // A sequential picture whose scans are not interleaved (one per
    // component) needs every scan's coefficients before any pixel: the row
    // sink gives way to the whole-picture sink while it has written nothing.
    if (mask != all && m_sink->RowReady() && !m_rowsFlushed)
        UseWholePictureSink();

    m_geometry.Set(m_frame, mask);
    delete m_bits;
    m_bits = nullptr;
    m_bits = new (std::nothrow) OvkBHJReadBitBuffer(m_markers);
    if (m_bits == nullptr)
        OvkBHThrow(OvkBHJXERR(kOvkBHErrNoMemory));
    // The tables the block routine of this scan reads (OvkBHJHuffmanDecoder::Bind).
    const bool usesDc = m_scan.Ss == 0 && (m_scan.Se == 63 || m_scan.Ah == 0);
    const bool usesAc = m_scan.Ss != 0 || m_scan.Se == 63;
    for (int32_t c = 0; c < m_frame.componentCount; ++c) {
        if ((mask & (1u << c)) == 0)
            continue;
        const OvkBHJComponentInfo& ci = m_frame.components[c];
        const int32_t dc = ci.dcTable;
        const int32_t ac = ci.acTable;
        const int32_t tq = ci.quantTable;
        if ((m_frame.dcCount != 0 && dc >= m_frame.dcCount) || (m_frame.acCount != 0 && ac >= m_frame.acCount) ||
            (m_frame.quantCount != 0 && tq >= m_frame.quantCount))
            OvkBHThrow(OvkBHJXPROBLEM(kOvkBHProbScanTable));
        // A table never defined (or whose build failed) has no lookup table.
        if (dc > 3 || ac > 3 || tq > 3 || (usesDc && !m_dcTables[dc].IsBuilt()) ||
            (usesAc && !m_acTables[ac].IsBuilt()))
            OvkBHThrow(OvkBHJXPROBLEM(kOvkBHProbScanTable));
        m_components[c].Bind(m_bits, &m_scan, &m_dcTables[dc], &m_acTables[ac], m_reduced);
        m_sink->SetQuantTable(c, m_frame.frameQuant[tq]);
    }
    m_componentsSeen |= mask;

    const int32_t total = m_geometry.TotalMcus();
    m_restart.Start(m_frame.restartInterval, total);
    const int64_t base = static_cast<int64_t>(m_scan.Se - m_scan.Ss + 1) * named * 4 /
                         (m_frame.componentCount > 0 ? m_frame.componentCount : 1);
    const int32_t interval = m_frame.restartInterval;
    if (interval == 1) {
        m_progressStep = static_cast<int32_t>(base * 100 + 1);
    } else if (interval > 1) {
        const int32_t n = total / (interval - 1);
        m_progressStep = static_cast<int32_t>(n != 0 ? base * 100 / n + 1 : base);
    } else {
        m_progressStep = 0;
    }
    m_scanMcu = 0;
    m_sinkRow = 0;
    m_rowHasData = false;
    m_suspended = false;
}

int32_t OvkBHJPEGDecoder::RestartInsideMcu(int32_t j, const OvkBHError& e)
{
    if (!OvkBHJIsRestartMarker(e.code) || m_restart.interval == 0)
        OvkBHThrow(e);
    // The marker is taken here: it is no longer pending for the marker search.
    m_markers->pendingMarker = 0;
    for (int32_t c = 0; c < kOvkBHJMaxComponents; ++c)
        m_components[c].ResetState();
    m_bits->Restart();
    AddProgress(m_progressStep);
    return m_restart.InsideUnit(j, e.code);
}

void OvkBHJPEGDecoder::RunScanLoop()
{
    const int32_t perRow = m_geometry.mcusPerRow;
    const int32_t total = m_geometry.TotalMcus();
    const bool rowSink = m_sink->RowReady();
    int16_t** blocks = m_blockPointers;
    int32_t counts[kOvkBHJMaxComponents];
    for (int32_t c = 0; c < kOvkBHJMaxComponents; ++c)
        counts[c] = c < m_geometry.componentCount ? m_geometry.blocksH[c] * m_geometry.blocksV[c] : 0;
    const int32_t perMcu = m_geometry.BlocksPerMcu();

    while (m_scanMcu < total) {
        int32_t j = m_scanMcu;
        if (rowSink) {
            // Rows are written in order: a restart never moves back into a
            // written row, and a move forward writes the rows it passes.
            int32_t row = j / perRow;
            if (row < m_sinkRow) {
                j = m_sinkRow * perRow;
                row = m_sinkRow;
                m_scanMcu = j;
            }
            while (row > m_sinkRow) {
                // Rows a restart passed over hold no data: a writer that
                // keeps the picture keeps its fill there; rows pulled one by
                // one come as rows without coefficients.
                OvkBHJCoefWriteLineBuffer* lines = dynamic_cast<OvkBHJCoefWriteLineBuffer*>(m_sink);
                if (m_rowHasData || lines == nullptr || m_lineMode)
                    m_sink->Flush(nullptr);
                else
                    lines->SkipRow();
                m_rowHasData = false;
                m_rowsFlushed = true;
                ++m_sinkRow;
                if (m_sink->SuspendsPerRow()) {
                    m_suspended = true;
                    return;
                }
            }
        }
        for (int32_t i = 0; i < perMcu; ++i)
            blocks[i] = m_mcuArea + 64 * i;
        m_sink->GetMcuBlocks(m_geometry, j, blocks);
        m_rowHasData = true;
        try {
            int32_t k = 0;
            for (int32_t c = 0; c < kOvkBHJMaxComponents; ++c)
                for (int32_t b = 0; b < counts[c]; ++b)
                    m_components[c].DecodeBlock(blocks[k++]);
        } catch (const OvkBHError& e) {
            if (e.kind != kOvkBHKindMarker)
                throw;
            m_sink->PutMcu(m_geometry, j, blocks);
            m_scanMcu = RestartInsideMcu(j, e) + 1;
            // A sequential scan defines whole blocks: what the broken MCU left
            // must not stay behind when its place is decoded again.
            if (m_scanMcu <= j && m_scan.Ss == 0 && m_scan.Se == 63 && m_scan.Ah == 0)
                for (int32_t i = 0; i < perMcu; ++i)
                    memset(blocks[i], 0, (m_reduced ? 1 : 64) * sizeof(int16_t));
            continue;
        }
        if (m_restart.IsDue(j)) {
            m_bits->Restart();
            const int32_t marker = m_markers->NextMarker(OvkBHJReadBuffer::kNoSearchLimit);
            if (!OvkBHJIsRestartMarker(marker)) {
                m_markers->pendingMarker = marker;
                OvkBHThrow(OvkBHJXMARKER(marker));
            }
            AddProgress(m_progressStep);
            for (int32_t c = 0; c < kOvkBHJMaxComponents; ++c)
                m_components[c].ResetState();
            j = m_restart.AtBoundary(j, marker);
        }
        m_scanMcu = j + 1;
    }
    m_suspended = false;
}

// ---------------------------------------------------------------- line mode

bool OvkBHJPEGDecoder::ReadLine(void* row)
{
    if (lineWriter == nullptr || row == nullptr)
        return false;
    try {
        if (!m_lineStarted) {
            m_lineStarted = true;
            m_linesDelivered = 0;
            if (!Decode(lineWriter, false, true))
                return false;
        }
        if (m_linesDelivered >= m_frame.height || m_state == kOvkBHJStateFailed)
            return false;
        if (m_state == kOvkBHJStateDecoding) {
            if (!lineWriter->HasLine()) {
                if (m_suspended) {
                    m_suspended = false;
                    try {
                        DecodeScan(false);
                    } catch (const OvkBHError& e) {
                        // A damaged scan ends where the damage is; the rows
                        // decoded so far are handed over.
                        m_suspended = false;
                        if (ovkbhjpeg_decoder::IsFatal(e)) {
                            m_sink->Flush(nullptr);
                            m_state = kOvkBHJStateFailed;
                        }
                    }
                }
                if (!m_suspended && m_state == kOvkBHJStateDecoding)
                    (void)ResumeLines();
            }
        } else if (m_state == kOvkBHJStateComplete) {
            const int32_t mcuHeight = 8 * m_frame.maxV;
            if (!lineWriter->HasLine() && m_sink != nullptr && m_linesDelivered % mcuHeight == 0) {
                const int32_t mcuRow = m_linesDelivered / mcuHeight;
                // A row sink reached the end of the picture before its last
                // rows (a scan cut short by the end of image): the row in hand,
                // then rows without coefficients, as the whole-picture sink
                // gives them.
                if (m_sink->RowReady())
                    m_sink->Flush(nullptr);
                else
                    (void)m_sink->EmitMcus(nullptr, mcuRow * m_frame.mcusPerRow, (mcuRow + 1) * m_frame.mcusPerRow);
            }
        }
        // A read that met the end of the data (or another failure) answers
        // false: the row in hand was not decoded whole. Rows of a damaged scan
        // that decoding resumed after come as the whole-picture decode gives
        // them.
        if (m_state == kOvkBHJStateFailed)
            return false;
        if (lineWriter->HasLine() && lineWriter->GetLine(row)) {
            ++m_linesDelivered;
            return true;
        }
    } catch (const OvkBHError&) {
    }
    return false;
}

bool OvkBHJPEGDecoder::ResumeLines()
{
    while (m_state == kOvkBHJStateDecoding) {
        try {
            const int32_t marker = m_markers->NextMarker(OvkBHJReadBuffer::kNoSearchLimit);
            if (OvkBHJIsStandaloneMarker(marker))
                continue;
            if (marker == kOvkBHJEOI) {
                if (m_sink != nullptr)
                    m_sink->Flush(nullptr);
                AddProgress(25600);
                m_state = kOvkBHJStateComplete;
                return true;
            }
            if (marker == kOvkBHJSOS) {
                // A further scan is read as a scan of its own.
                DecodeScan(true);
                if (m_suspended)
                    return true;
                continue;
            }
            if (marker == kOvkBHJDHT) {
                ReadHuffmanTables();
                continue;
            }
            if (marker >= kOvkBHJSOF1 && marker <= kOvkBHJSOS && marker != 0xCC)
                OvkBHThrow(OvkBHJXERR(kOvkBHErrUnsupported));
            OvkBHJSegment discard(m_markers);
        } catch (const OvkBHError& e) {
            if (ovkbhjpeg_decoder::IsFatal(e)) {
                if (m_sink != nullptr)
                    m_sink->Flush(nullptr);
                m_state = kOvkBHJStateFailed;
                return false;
            }
        }
    }
    return m_state == kOvkBHJStateComplete;
}

// ---------------------------------------------------------------- into a target

bool OvkBHJPEGDecoder::DecodeToTarget(int32_t span, OvkZDIB* dib, OvkZTccb* tccb, int32_t scale, bool force)
{
    m_lastPercent = -1;
    m_progress = 0;
    m_state = kOvkBHJStateDecoding;
    m_lineMode = false;
    m_lineStarted = false;
    if (!CreateTables())
        return Finish(kOvkBHJStateFailed, false);
    try {
        StartFrame(96);
        NewMarkerReader(true);
        if (!FindStartOfImage())
            return Finish(kOvkBHJStateFailed, false);
        m_frameKind = -1;
        AddProgress(0);
    } catch (const OvkBHError&) {
        return Finish(kOvkBHJStateFailed, false);
    }
    Target target;
    target.dib = dib;
    target.tccb = tccb;
    target.span = span;
    target.scale = scale;
    target.force = force;
    m_reduced = false;
    return DecodeMarkers(&target);
}

bool OvkBHJPEGDecoder::DecodeFastScan(Target* target)
{
    if (m_frameKind != kOvkBHJSOF0)
        return Finish(kOvkBHJStateFailed, false);
    ParseScan(false);
    m_fast.reset();
    m_fast.reset(new (std::nothrow) OvkBHJYCbCr422Decoder());
    if (!m_fast || !m_fast->Setup(m_markers, &m_scan, &m_frame, m_dcTables, m_acTables, target->span, target->dib,
                                  target->tccb, target->scale, this, target->force))
        return Finish(kOvkBHJStateFailed, false);
    bool result;
    try {
        result = m_fast->Run();
    } catch (const OvkBHError&) {
        // A marker that ended the data before the scan did: the picture is
        // partial. The target is let go now, while the caller still has it.
        (void)m_fast->Finish();
        return Finish(kOvkBHJStateFailed, false);
    }
    return Finish(result ? kOvkBHJStateComplete : kOvkBHJStateFailed, result);
}

bool OvkBHJPEGDecoder::ReportRows(int32_t done, int32_t total)
{
    const int32_t percent = total > 0 ? static_cast<int32_t>(static_cast<int64_t>(done) * 100 / total) : 100;
    if (percent == m_lastPercent)
        return true;
    m_lastPercent = percent;
    return Progress(percent);
}

// ---------------------------------------------------------------- segments

bool OvkBHJPEGDecoder::FindSegment(int32_t marker, OvkZTypedBuffer<uint8_t>* out, const char* identifier)
{
    if (out == nullptr)
        return false;
    try {
        NewMarkerReader(false);
        if (!FindStartOfImage())
            return false;
        const int32_t idLength = identifier != nullptr ? static_cast<int32_t>(strlen(identifier)) + 1 : 0;
        for (;;) {
            const int32_t m = m_markers->NextMarker();
            if (m == kOvkBHJSOS || m == kOvkBHJEOI)
                return false;
            if (m == marker) {
                OvkBHJSegment segment(m_markers);
                if (identifier != nullptr && (segment.Length() < idLength ||
                                              memcmp(segment.Data(), identifier, static_cast<size_t>(idLength)) != 0))
                    continue;
                if (out->SetSize(segment.Length(), 1) == nullptr)
                    return false;
                memcpy(out->GetData(), segment.Data(), static_cast<size_t>(segment.Length()));
                return true;
            }
            if (!OvkBHJIsStandaloneMarker(m))
                (void)OvkBHJSkipSegment(m_markers);
        }
    } catch (const OvkBHError&) {
    }
    return false;
}
