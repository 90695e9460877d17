// The transcoder's re-encoding at EOI: the output MCUs are mapped to the
// kept source MCUs, their blocks turned in place once, the symbols counted
// for optimal tables, then DHT, DRI, SOF0 (after an Exif APP1) and one
// interleaved sequential scan with restart markers, and EOI.
#include "OvkBHJpegXfer.h"

#include <new>
#include <string.h>
#include <vector>

#include "OvkBHJHuffman.h"
#include "OvkBHJHuffmanEncoder.h"

struct OvkBHJpegXferBase::Encoding {
    int32_t total = 0;     // output MCUs
    int32_t perMcu = 0;    // blocks of an output MCU
    int32_t interval = 0;  // output restart interval in MCUs
    int32_t componentOf[kOvkBHJMaxBlocksPerMcu] = {};
    int32_t setOf[kOvkBHJMaxBlocksPerMcu] = {};
    bool used[kOvkBHJMaxTables] = {};
    std::vector<int16_t*> blocks;  // per output MCU, its blocks in output order (into the sink's planes)
    OvkBHJHuffmanSpec dc[kOvkBHJMaxTables];
    OvkBHJHuffmanSpec ac[kOvkBHJMaxTables];
    OvkBHJHuffmanCodes codes[kOvkBHJMaxTables];
};

namespace {
namespace ovkbh_jpeg_xfer_encode {

// The coefficient turns, u the row and v the column of the natural order:
// a quarter turn clockwise B'(u, v) = B(v, u) (-1)^v, a half turn
// B'(u, v) = B(u, v) (-1)^(u+v), a quarter turn anticlockwise
// B'(u, v) = B(v, u) (-1)^u.
void TurnBlock(int16_t* block, int32_t kind)
{
    int16_t in[64];
    memcpy(in, block, sizeof(in));
    for (int32_t u = 0; u < 8; ++u)
        for (int32_t v = 0; v < 8; ++v) {
            int32_t value;
            bool negate;
            if (kind == kOvkBHJXferRotate90) {
                value = in[v * 8 + u];
                negate = (v & 1) != 0;
            } else if (kind == kOvkBHJXferRotate180) {
                value = in[u * 8 + v];
                negate = ((u + v) & 1) != 0;
            } else {
                value = in[v * 8 + u];
                negate = (u & 1) != 0;
            }
            block[u * 8 + v] = static_cast<int16_t>(negate ? -value : value);
        }
}

// The source block (x, y) of a component's MCU block (X, Y) after the turn,
// for a source MCU of hs x vs blocks.
void SourceBlock(int32_t kind, int32_t X, int32_t Y, int32_t hs, int32_t vs, int32_t* x, int32_t* y)
{
    switch (kind) {
    case kOvkBHJXferRotate90:
        *x = Y;
        *y = vs - 1 - X;
        break;
    case kOvkBHJXferRotate180:
        *x = hs - 1 - X;
        *y = vs - 1 - Y;
        break;
    case kOvkBHJXferRotate270:
        *x = hs - 1 - Y;
        *y = X;
        break;
    default:
        *x = X;
        *y = Y;
        break;
    }
}

}  // namespace ovkbh_jpeg_xfer_encode
}  // namespace

void OvkBHJpegXferBase::MapMcus(Encoding* e)
{
    const OvkBHJFrameInfo& f = Frame();
    const OvkBHJScanGeometry& source = m_coefs->FrameGeometry();
    const int32_t kind = transformKind;
    const bool turned = kind == kOvkBHJXferRotate90 || kind == kOvkBHJXferRotate180 || kind == kOvkBHJXferRotate270;
    const int32_t W = m_out.mcusPerRow;
    const int32_t R = m_out.mcuRows;
    e->total = W * R;
    int32_t offset[kOvkBHJMaxComponents] = {};
    int32_t sourcePerMcu = 0;
    for (int32_t c = 0; c < f.componentCount; ++c) {
        offset[c] = sourcePerMcu;
        sourcePerMcu += source.blocksH[c] * source.blocksV[c];
    }
    // The output MCU's blocks: component by component, block rows top to
    // bottom; a lone component has one block per MCU.
    int32_t map[kOvkBHJMaxBlocksPerMcu];
    int32_t k = 0;
    for (int32_t c = 0; c < f.componentCount; ++c) {
        const int32_t hs = source.blocksH[c];
        const int32_t vs = source.blocksV[c];
        const bool quarter = kind == kOvkBHJXferRotate90 || kind == kOvkBHJXferRotate270;
        const int32_t ho = quarter ? vs : hs;
        const int32_t vo = quarter ? hs : vs;
        for (int32_t Y = 0; Y < vo; ++Y)
            for (int32_t X = 0; X < ho; ++X) {
                int32_t x, y;
                ovkbh_jpeg_xfer_encode::SourceBlock(kind, X, Y, hs, vs, &x, &y);
                map[k] = offset[c] + y * hs + x;
                e->componentOf[k] = c;
                int32_t set = f.components[c].dcTable;
                set = set >= 0 && set < kOvkBHJMaxTables ? set : 0;
                e->setOf[k] = set;
                e->used[set] = true;
                ++k;
            }
    }
    e->perMcu = k;
    e->blocks.resize(static_cast<size_t>(e->total) * static_cast<size_t>(k));
    int16_t* blocks[kOvkBHJMaxBlocksPerMcu];
    for (int32_t n = 0; n < e->total; ++n) {
        const int32_t c = n % W;
        const int32_t r = n / W;
        int32_t row = r, column = c;
        switch (kind) {
        case kOvkBHJXferRotate90:
            row = W - 1 - c;
            column = r;
            break;
        case kOvkBHJXferRotate180:
            row = R - 1 - r;
            column = W - 1 - c;
            break;
        case kOvkBHJXferRotate270:
            row = c;
            column = R - 1 - r;
            break;
        default:
            break;
        }
        int32_t m = row * source.mcusPerRow + column;
        if (kind == kOvkBHJXferScramble && m_keyTable)
            m = m_keyTable->Entry(n);
        if (row >= source.mcuRows || column >= source.mcusPerRow || m < 0 || m >= source.TotalMcus())
            OvkBHThrow(OvkBHJXERR(kOvkBHErrUnsupported));
        m_coefs->GetFrameMcu(m, blocks);
        int16_t** out = &e->blocks[static_cast<size_t>(n) * static_cast<size_t>(k)];
        for (int32_t b = 0; b < k; ++b) {
            out[b] = blocks[map[b]];
            if (turned)
                ovkbh_jpeg_xfer_encode::TurnBlock(out[b], kind);
            else if (kind == kOvkBHJXferScramble && m_keyTable)
                OvkBHXferTable::RotateBlock(out[b], m_keyTable->Next());
        }
    }
}

void OvkBHJpegXferBase::GatherTables(Encoding* e)
{
    const OvkBHJScanInfo scan{0, 63, 0, 0, 0};
    std::unique_ptr<OvkBHJHuffmanCollector[]> collectors(new OvkBHJHuffmanCollector[kOvkBHJMaxTables]);
    for (int32_t set = 0; set < kOvkBHJMaxTables; ++set)
        collectors[set].Begin(scan);
    OvkBHJBlockState states[kOvkBHJMaxComponents];
    int32_t left = e->interval;
    for (int32_t n = 0; n < e->total; ++n) {
        int16_t* const* blocks = &e->blocks[static_cast<size_t>(n) * static_cast<size_t>(e->perMcu)];
        for (int32_t b = 0; b < e->perMcu; ++b)
            collectors[e->setOf[b]].CountBlock(blocks[b], &states[e->componentOf[b]]);
        if (e->interval != 0 && --left == 0) {
            for (int32_t c = 0; c < kOvkBHJMaxComponents; ++c)
                states[c].Reset();
            left = e->interval;
        }
    }
    for (int32_t set = 0; set < kOvkBHJMaxTables; ++set) {
        if (!e->used[set])
            continue;
        OvkBHJHuffmanSpec dc, ac;
        OvkBHJStandardTables(set == 0 ? 0 : 1, &dc, &ac);
        e->dc[set] = dc;
        e->ac[set] = ac;
        if (!OvkBHJHuffmanCollector::MakeOptimalTable(collectors[set].dcCounts, &e->dc[set]))
            e->dc[set] = dc;
        if (!OvkBHJHuffmanCollector::MakeOptimalTable(collectors[set].acCounts, &e->ac[set]))
            e->ac[set] = ac;
        if (!e->codes[set].Build(e->dc[set], e->ac[set]))
            OvkBHThrow(OvkBHJXERR(kOvkBHErrTableClass));
    }
}

void OvkBHJpegXferBase::WriteScan(Encoding* e)
{
    const OvkBHJFrameInfo& f = m_out;
    // One interleaved sequential scan of every component, whatever scans
    // the source had: each component codes with the set of its DC table.
    uint8_t header[4 + 2 * kOvkBHJMaxComponents];
    int32_t at = 0;
    header[at++] = static_cast<uint8_t>(f.componentCount);
    for (int32_t c = 0; c < f.componentCount; ++c) {
        int32_t set = Frame().components[c].dcTable;
        set = set >= 0 && set < kOvkBHJMaxTables ? set : 0;
        header[at++] = static_cast<uint8_t>(f.components[c].id);
        header[at++] = static_cast<uint8_t>(set * 16 + set);
    }
    header[at++] = 0;
    header[at++] = 63;
    header[at++] = 0;
    PutSegment(kOvkBHJSOS, header, at);

    OvkBHJWriteSimpleBuffer buffer(OutputSink());
    OvkBHJBitWriter bits(&buffer);
    const OvkBHJScanInfo scan{0, 63, 0, 0, 0};
    std::unique_ptr<OvkBHJHuffmanEncoder[]> coders(new OvkBHJHuffmanEncoder[kOvkBHJMaxComponents]);
    for (int32_t c = 0; c < f.componentCount; ++c) {
        int32_t set = Frame().components[c].dcTable;
        set = set >= 0 && set < kOvkBHJMaxTables ? set : 0;
        coders[c].Begin(&bits, scan, &e->codes[set]);
    }
    int32_t left = e->interval;
    int32_t restart = 0;
    const int32_t step = e->total > 0 ? 12800 / (e->total / 64 + 1) : 0;
    for (int32_t n = 0; n < e->total; ++n) {
        int16_t* const* blocks = &e->blocks[static_cast<size_t>(n) * static_cast<size_t>(e->perMcu)];
        for (int32_t b = 0; b < e->perMcu; ++b)
            coders[e->componentOf[b]].EncodeBlock(blocks[b]);
        // Restart markers after every interval, the last MCU's included.
        if (e->interval != 0 && --left == 0) {
            for (int32_t c = 0; c < f.componentCount; ++c)
                coders[c].Restart();
            bits.FlushBits();
            buffer.Put(0xFF);
            buffer.Put(static_cast<uint8_t>(kOvkBHJRST0 + (restart++ & 7)));
            left = e->interval;
        }
        if ((n & 63) == 63 && step > 0)
            AddProgressUnits(step);
    }
    bits.FlushBits();
    buffer.Flush();
}

void OvkBHJpegXferBase::WriteReencoded()
{
    Encoding e;
    // The output interval: whole source MCU rows stay whole output rows.
    const int32_t sourceInterval = Frame().restartInterval;
    const int32_t sourcePerRow = m_coefs->FrameGeometry().mcusPerRow;
    int32_t interval = 0;
    if (sourceInterval > 0) {
        if (sourcePerRow > 0 && sourceInterval % sourcePerRow == 0)
            interval = sourceInterval / sourcePerRow * m_out.mcusPerRow;
        else
            interval = sourceInterval;
    }
    // A DRI holds 16 bits; an interval beyond them is left out.
    if (interval > 0xFFFF)
        interval = 0;
    e.interval = interval;
    m_out.restartInterval = interval;

    MapMcus(&e);
    GatherTables(&e);

    // DHT: one segment per table, or all in one after an Exif APP1.
    std::vector<uint8_t> all;
    for (int32_t set = 0; set < kOvkBHJMaxTables; ++set) {
        if (!e.used[set])
            continue;
        for (int32_t klass = 0; klass < 2; ++klass) {
            const OvkBHJHuffmanSpec& t = klass == 0 ? e.dc[set] : e.ac[set];
            std::vector<uint8_t> one;
            one.push_back(static_cast<uint8_t>(klass * 16 + set));
            int32_t symbols = 0;
            for (int32_t l = 0; l < 16; ++l) {
                one.push_back(static_cast<uint8_t>(t.counts[l]));
                symbols += t.counts[l];
            }
            one.insert(one.end(), t.symbols, t.symbols + symbols);
            if (m_exifWritten)
                all.insert(all.end(), one.begin(), one.end());
            else
                PutSegment(kOvkBHJDHT, one.data(), static_cast<int32_t>(one.size()));
        }
    }
    if (m_exifWritten)
        PutSegment(kOvkBHJDHT, all.data(), static_cast<int32_t>(all.size()));
    if (interval != 0) {
        const uint8_t dri[2] = {static_cast<uint8_t>(interval >> 8), static_cast<uint8_t>(interval)};
        PutSegment(kOvkBHJDRI, dri, 2);
    }
    WriteFrameHeader();
    WriteScan(&e);
    PutMarker(kOvkBHJEOI);
}
