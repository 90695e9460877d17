// Lossless decoding (T.81 Annex H): a difference per sample from the DC
// table, a prediction from the left, upper and upper-left neighbours, rows
// written into the image buffer through one row accessor.
//
// Predictions use the reconstructed samples before the point transform (as
// T.81 H.2 gives them); the output takes them multiplied by 2^Pt.
#include "OvkBHJLossless.h"

#include <new>
#include <string.h>

#include "OvkZTccb.h"
#include "OvkZTccbSequential.h"

namespace {
namespace ovkbhj_lossless {

// Shifts the sample up by the point transform, halves it and clamps to a byte: 300 becomes 150
// with a transform of 0, and 300, clamped to 255, with a transform of 1.
inline uint8_t OutputByte(int32_t sample, int32_t pointTransform)
{
    const int64_t v = (static_cast<int64_t>(sample) << pointTransform) >> 1;
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

}  // namespace ovkbhj_lossless
}  // namespace

// m_bits is freed here because Decode keeps its bit reader after returning.
OvkBHJLosslessHaffmanDecoder::~OvkBHJLosslessHaffmanDecoder()
{
    (void)Finish();
    FreeRows();
    delete m_bits;
}

// The pointer is cleared so that a second call, from Decode or the destructor, finds nothing to
// free.
void OvkBHJLosslessHaffmanDecoder::FreeRows()
{
    delete[] m_rows;
    m_rows = nullptr;
}

// Checks the scan against the frame and keeps the pointers it is given, so reader, scan, frame,
// tables and buffer must outlive Decode. Members other than m_tables are set after the last check
// has passed.
bool OvkBHJLosslessHaffmanDecoder::Setup(OvkBHJReadBuffer* reader, const OvkBHJScanInfo* scan,
                                         const OvkBHJFrameInfo* frame, const OvkBHJHuffmanTable* dcTables, OvkZDIB* dib,
                                         OvkZTccb* tccb)
{
    (void)dib;
    if (reader == nullptr || scan == nullptr || frame == nullptr || dcTables == nullptr)
        return false;
    // In a lossless scan Ss is the predictor, 1 to 7, and Al the point transform.
    if (scan->Ss < 1 || scan->Ss > 7 || scan->Al < 0 || scan->Al > 15)
        return false;
    // Output pixels take components 0 and 1.
    if (frame->componentCount < 2 || frame->componentCount > kOvkBHJMaxComponents)
        return false;
    for (int32_t c = 0; c < frame->componentCount; ++c) {
        // Decode reads one difference per component at each position, so a scan that leaves out a
        // component is refused.
        if ((scan->componentMask & (1u << c)) == 0)
            return false;
        const int32_t t = frame->components[c].dcTable;
        // A dcCount of 0 sets no limit of its own; the table must have been built in any case.
        if (t < 0 || t >= kOvkBHJMaxTables || (frame->dcCount != 0 && t >= frame->dcCount) || !dcTables[t].IsBuilt())
            return false;
        m_tables[c] = &dcTables[t];
    }
    if (tccb == nullptr || tccb->GetPixelSize() != 4)
        return false;
    m_reader = reader;
    m_scan = scan;
    m_frame = frame;
    m_predictor = scan->Ss;
    m_pointTransform = scan->Al;
    m_target = tccb;
    // For a lossless frame ReadFrameHeader counts one MCU per sample, so these are the picture's
    // width and height.
    m_width = frame->mcusPerRow;
    m_height = frame->mcuRows;
    m_stride = m_width * 4;
    m_rect.Set(0, 0, 0, 0);
    return true;
}

// Keeps two rows of samples per component, the current and the previous one, and writes each
// finished row to the image buffer. Returns false if a position was cut short by a restart marker;
// other errors are thrown on after cleaning up.
bool OvkBHJLosslessHaffmanDecoder::Decode()
{
    if (m_frame == nullptr)
        return false;
    const int32_t precision = m_frame->precision;
    const int32_t pt = m_pointTransform;
    // With pt not below the precision, the shift that forms the start value would be negative.
    if (precision < 2 || precision > 16 || pt >= precision)
        return false;
    const int32_t width = m_width;
    const int32_t height = m_height;
    const int32_t n = m_frame->componentCount;
    // The number of positions goes to the restart state as a 32-bit integer, so it must fit one.
    if (width < 1 || height < 1 || static_cast<int64_t>(width) * height > INT32_MAX)
        return false;

    FreeRows();
    // Zeroed: a position cut short by a marker keeps samples it never
    // decoded, which must not be whatever the heap held.
    m_rows = new (std::nothrow) int32_t[static_cast<size_t>(2) * n * width]();
    uint8_t* pixels = new (std::nothrow) uint8_t[static_cast<size_t>(width) * 4];
    if (m_rows == nullptr || pixels == nullptr) {
        delete[] pixels;
        FreeRows();
        OvkBHThrow(OvkBHJXERR(kOvkBHErrNoMemory));
    }
    delete m_bits;
    m_bits = new (std::nothrow) OvkBHJReadBitBuffer(m_reader);
    if (m_bits == nullptr) {
        delete[] pixels;
        OvkBHThrow(OvkBHJXERR(kOvkBHErrNoMemory));
    }

    // Rows go through one accessor per band of tile rows, so that only one
    // band of the picture is held at a time.
    OvkZTccbSequential* access = nullptr;
    // Starting at 0 makes row 0 open the first accessor.
    int32_t bandEnd = 0;
    const int32_t tileHeight = m_target->GetTileHeight() > 0 ? m_target->GetTileHeight() : 1;
    // Each set holds n rows of width samples, one per component; current selects the one being
    // decoded and current ^ 1 the row above.
    int32_t* sets[2] = {m_rows, m_rows + static_cast<size_t>(n) * width};
    int32_t current = 0;
    bool hasPrevious = false;
    bool firstSample = true;
    // The first prediction is the middle of the range: 128 for 8 bits without a point transform,
    // 32 with a transform of 2.
    const int32_t start = 1 << (precision - pt - 1);
    OvkBHJRestartState restart;
    restart.Start(m_frame->restartInterval, width * height);
    int32_t j = 0;
    bool result = true;
    int32_t rowsWritten = 0;

    try {
        for (int32_t y = 0; y < height; ++y) {
            int32_t* cur = sets[current];
            const int32_t* prev = sets[current ^ 1];
            for (int32_t x = 0; x < width; ++x) {
                try {
                    for (int32_t c = 0; c < n; ++c) {
                        const int32_t diff = OvkBHJDecodeDifference(m_bits, m_tables[c], true);
                        int32_t* row = cur + static_cast<size_t>(c) * width;
                        const int32_t* above = prev + static_cast<size_t>(c) * width;
                        int32_t px;
                        // firstSample is cleared after the component loop, so all components of
                        // the position start from the same value.
                        if (firstSample || (x == 0 && !hasPrevious)) {
                            px = start;
                        } else if (x == 0) {
                            // The first column has no left neighbour and takes the sample above.
                            px = above[0];
                        } else if (!hasPrevious) {
                            // In the first row after a start or restart only the left neighbour
                            // counts, whatever predictor was chosen.
                            px = row[x - 1];
                        } else {
                            const int32_t ra = row[x - 1];
                            const int32_t rb = above[x];
                            const int32_t rc = above[x - 1];
                            // For ra = 100, rb = 110 and rc = 105, predictor 4 gives 105, 5 gives
                            // 100 + 2 = 102, 6 gives 110 - 3 = 107 (the shift rounds down) and 7
                            // gives 105.
                            switch (m_predictor) {
                            case 1:
                                px = ra;
                                break;
                            case 2:
                                px = rb;
                                break;
                            case 3:
                                px = rc;
                                break;
                            case 4:
                                px = ra + rb - rc;
                                break;
                            case 5:
                                px = ra + ((rb - rc) >> 1);
                                break;
                            case 6:
                                px = rb + ((ra - rc) >> 1);
                                break;
                            default:
                                px = (ra + rb) / 2;
                                break;
                            }
                        }
                        // Sums wrap modulo 65536 as T.81 has it: a prediction of 2 and a
                        // difference of -3 give 65535.
                        row[x] = (diff + px) & 0xFFFF;
                    }
                } catch (const OvkBHError& e) {
                    if (e.kind != kOvkBHKindMarker)
                        throw;
                    // A marker before the data of the position ended: the
                    // remaining components of the position keep their values.
                    result = false;
                    // Decoding goes on only after a restart marker in a scan that uses restarts;
                    // another marker leaves through the outer handler.
                    if (!OvkBHJIsRestartMarker(e.code) || restart.interval == 0)
                        throw;
                    // Drops the bits left from the broken interval and takes the marker as read,
                    // so that it is not met again; the restart state then gives the position to
                    // count on from.
                    m_bits->Restart();
                    m_reader->pendingMarker = 0;
                    j = restart.InsideUnit(j, e.code);
                }
                firstSample = false;
                // At the end of an interval the leftover bits are dropped and prediction begins
                // anew, since the next interval must not depend on samples before it.
                if (restart.IsDue(j)) {
                    m_bits->Restart();
                    firstSample = true;
                    hasPrevious = false;
                    const int32_t marker = m_reader->NextMarker(OvkBHJReadBuffer::kNoSearchLimit);
                    if (!OvkBHJIsRestartMarker(marker)) {
                        // Another marker is put back for whoever reads the next one, then ends the
                        // scan.
                        m_reader->pendingMarker = marker;
                        OvkBHThrow(OvkBHJXMARKER(marker));
                    }
                    j = restart.AtBoundary(j, marker);
                }
                ++j;
            }
            if (y >= bandEnd) {
                if (access != nullptr)
                    (void)m_target->DeleteSequential(access);
                // With tiles 256 high and a height of 600 the bands end at 256, 512 and 600.
                bandEnd = (y / tileHeight + 1) * tileHeight < height ? (y / tileHeight + 1) * tileHeight : height;
                access = m_target->CreateSequential(OvkZRect(0, y, width, bandEnd), true, 0, false, kOvkChannelAll,
                                                    nullptr, nullptr);
            }
            // Without an accessor the row is still decoded, because the rows after it are
            // predicted from it.
            if (access != nullptr) {
                const int32_t* c0 = cur;
                const int32_t* c1 = cur + width;
                for (int32_t x = 0; x < width; ++x) {
                    // Component 0 goes to byte 0 and component 1 to byte 1; byte 2 is 0 and byte 3
                    // opaque. Further components are decoded but not written.
                    pixels[4 * x] = ovkbhj_lossless::OutputByte(c0[x], pt);
                    pixels[4 * x + 1] = ovkbhj_lossless::OutputByte(c1[x], pt);
                    pixels[4 * x + 2] = 0;
                    pixels[4 * x + 3] = 255;
                }
                if (access->WriteLine(pixels) == kOvkOk)
                    rowsWritten = y + 1;
            }
            // If a restart fell on the last sample of the row, firstSample is still set and the
            // next row begins without a row above.
            if (!firstSample)
                hasPrevious = true;
            current ^= 1;
        }
    } catch (...) {
        // The accessor and both buffers are released before the error goes on, and m_rect still
        // tells how far rows were written.
        if (access != nullptr)
            (void)m_target->DeleteSequential(access);
        m_rect.Set(0, 0, width, rowsWritten);
        delete[] pixels;
        FreeRows();
        throw;
    }
    if (access != nullptr)
        (void)m_target->DeleteSequential(access);
    m_rect.Set(0, 0, width, rowsWritten);
    delete[] pixels;
    (void)Finish();
    FreeRows();
    return result;
}

// Only reports the rectangle; Decode has already closed its accessor by then.
OvkZRect OvkBHJLosslessHaffmanDecoder::Finish()
{
    return m_rect;
}
