// Older JPEG decoder: scans. The Huffman lookup, the bit reader, the six
// block routines (sequential, sequential DC only, and the four progressive
// kinds of ITU T.81 Annex G) and the MCU loop with restart markers.
#include "JDecLocal.h"

#include <string.h>

namespace {
namespace j_dec_scan {

// Markers that stop a scan's bits: DHT, RST0-7, SOS, DQT, DHP.
bool StopsScan(int marker)
{
    return marker == 0xC4 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0xDA || marker == 0xDB || marker == 0xDE;
}

bool IsRestart(int marker)
{
    return marker >= 0xD0 && marker <= 0xD7;
}

}  // namespace j_dec_scan
}  // namespace

// ---------------------------------------------------------------------------
// Huffman lookup

void JHuffmanLookup::Clear()
{
    // The large table keeps its old bytes. BuildHuffmanLookup sets end to the number of entries it
    // filled, and a zero length marks a symbol that has no code.
    end = 0;
    memset(lengths, 0, sizeof lengths);
}

// Expands the code lengths into a table indexed by the next 16 bits of a scan, so that one access
// finds a symbol. With one 2-bit and two 3-bit codes, the first symbol fills entries 0 to 16383,
// the second 16384 to 24575 and the third 24576 to 32767, and end becomes 32768.
bool BuildHuffmanLookup(JHuffmanLookup* lookup, const JHuffmanSpec& definition)
{
    lookup->Clear();
    memcpy(lookup->symbols, definition.symbols, sizeof lookup->symbols);
    int n = 0;
    long codeSpace = 0;
    for (int l = 0; l < 16; ++l) {
        for (int i = 0; i < definition.counts[l]; ++i) {
            if (n >= 256)
                return false;
            // The table yields just the symbol, so the length is kept per symbol to tell
            // DecodeSymbol how many bits to consume.
            lookup->lengths[definition.symbols[n++]] = l + 1;
        }
        codeSpace += static_cast<long>(definition.counts[l]) << (15 - l);
    }
    if (codeSpace > 65536)
        return false;  // the caller refuses such tables before building
    // Canonical codes fill the table in order from index 0.
    int at = 0;
    n = 0;
    for (int l = 0; l < 16; ++l) {
        const int span = 1 << (15 - l);
        for (int i = 0; i < definition.counts[l]; ++i, ++n) {
            memset(lookup->table + at, definition.symbols[n], static_cast<size_t>(span));
            at += span;
        }
    }
    lookup->end = at;
    return true;
}

// ---------------------------------------------------------------------------
// Bit reader

void JReadBitBuffer::Fill()
{
    // The window holds its unread bits at the top, and m_count is their number. Once a marker is
    // recorded nothing more is loaded, and further shifts bring in zero bits.
    if (m_marker)
        return;
    // At 24 bits one more byte still fits, with a shift of 0; above that it would not. A Fill that
    // meets no marker therefore leaves 25 to 32 bits.
    while (m_count <= 24) {
        int b = m_reader->ReadByte();
        if (b == 0xFF) {
            const int next = m_reader->ReadByte();
            if (next != 0x00) {
                // A marker: recorded here and pending in the byte reader.
                m_marker = next;
                m_reader->SetPending(next);
                return;
            }
        }
        // A negative count means that DecodeSymbol used bits that had not been loaded. At -3 the
        // shift is 27, which pushes the three spent bits out of the window. From -8 down the whole
        // byte is spent, and a shift of 32 or more would be undefined.
        if (m_count >= -7)
            m_window |= static_cast<uint32_t>(b) << (24 - m_count);
        m_count += 8;
    }
}

// Returns with at least n bits in the window or throws JXMARKER. Bits loaded ahead of a marker are
// served first, since the marker is looked at when they run short. One Fill is enough, as callers
// ask for at most 16 bits.
void JReadBitBuffer::Need(int n)
{
    if (m_count >= n)
        return;
    if (m_marker) {
        if (j_dec_scan::StopsScan(m_marker))
            throw JXMARKER(m_marker);
        m_marker = 0;  // any other marker is passed over
    }
    Fill();
    if (m_count < n)
        throw JXMARKER(m_marker);
}

// Drops the padding bits in front of a restart marker, so that the next interval starts on a byte
// boundary, and forgets the marker so that Fill reads again.
void JReadBitBuffer::Reset()
{
    if (m_count < 0) {
        m_marker = 0;
        Need(0);
    }
    m_window = 0;
    m_count = 0;
    m_marker = 0;
}

// Indexes with 16 bits whatever the code length and then consumes the true length. It does not
// throw when bits run short, because the last code before a marker may have fewer than 16 bits
// behind it; m_count can drop below zero, which the next Need notices.
int JReadBitBuffer::DecodeSymbol(const JHuffmanLookup* lookup)
{
    if (m_count < 16)
        Fill();
    const int symbol = lookup->Symbol(m_window >> 16);
    const int length = lookup->lengths[symbol];
    m_window <<= length;
    m_count -= length;
    return symbol;
}

int JReadBitBuffer::Receive(int s)
{
    // Zero has to return early, as the shift by 32 - s would be undefined.
    if (s <= 0)
        return 0;
    Need(s);
    const int v = static_cast<int>(m_window >> (32 - s));
    m_window = s == 32 ? 0 : m_window << s;
    m_count -= s;
    return v;
}

// A leading 1 bit marks a positive value; otherwise (1 << s) - 1 is subtracted. For s = 3 the bits
// 101 give 5, and 010 gives 2 - 7 = -5.
int JReadBitBuffer::ReceiveExtend(int s)
{
    if (s <= 0)
        return 0;
    const int v = Receive(s);
    return v & (1 << (s - 1)) ? v : v - ((1 << s) - 1);
}

// ---------------------------------------------------------------------------
// Block decoder

void JHuffmanDecoder::Setup(JReadBitBuffer* bits, const JScanHeader* scan, const JHuffmanLookup* dc,
                            const JHuffmanLookup* ac, bool reduced)
{
    // Bits, scan and tables are kept as pointers and must outlive the decoder; ReadScan declares
    // its locals in that order.
    m_bits = bits;
    m_scan = scan;
    m_dc = dc;
    m_ac = ac;
    ResetPrediction();
    // The spectral range decides, not the frame type: 0 to 63 is sequential, another range from 0
    // is a progressive DC scan, and one that starts higher is an AC scan. An ah of 0 marks the
    // first pass over the coefficients, other values a refinement.
    if (scan->ss == 0 && scan->se == 63)
        m_routine = reduced ? &JHuffmanDecoder::DecodeSequentialDC : &JHuffmanDecoder::DecodeSequential;
    else if (scan->ss == 0)
        m_routine = scan->ah == 0 ? &JHuffmanDecoder::DecodeDCFirst : &JHuffmanDecoder::DecodeDCRefine;
    else
        m_routine = scan->ah == 0 ? &JHuffmanDecoder::DecodeACFirst : &JHuffmanDecoder::DecodeACRefine;
}

namespace {
namespace j_dec_scan {

// DC categories beyond 16 bits exist only in damaged data.
int DcCategory(int s)
{
    return s > 16 ? 16 : s;
}

}  // namespace j_dec_scan
}  // namespace

// Even when the AC values are not stored their codes must be decoded, because the start of the
// next block is known only by reading through this one.
template <bool kStoreAc> void JHuffmanDecoder::DecodeSequentialBlock(int16_t* block)
{
    const int s = j_dec_scan::DcCategory(m_bits->DecodeSymbol(m_dc));
    if (s)
        m_prediction = static_cast<int16_t>(m_prediction + m_bits->ReceiveExtend(s));
    block[0] = m_prediction;
    // The high nibble of rs is a run of zeros, the low one the size of the value. At k = 1 the
    // symbol 0x23 passes over two positions, stores a 3-bit value at position 3 and goes on at 4;
    // 0xF0 passes over sixteen. Skipped positions are not written, so the block must hold zeros on
    // entry.
    for (int k = 1; k < 64;) {
        const int rs = m_bits->DecodeSymbol(m_ac);
        if (rs == 0)
            break;
        const int r = rs >> 4, v = rs & 15;
        if (kStoreAc && v)
            block[JNatural(k + r)] = static_cast<int16_t>(m_bits->ReceiveExtend(v));
        else
            m_bits->Receive(v);  // one eighth: the value bits are skipped
        k += r + 1;
    }
}

void JHuffmanDecoder::DecodeSequential(int16_t* block)
{
    DecodeSequentialBlock<true>(block);
}

void JHuffmanDecoder::DecodeSequentialDC(int16_t* block)
{
    DecodeSequentialBlock<false>(block);
}

// The prediction runs on unshifted values and just the stored copy is shifted: with al 1, a
// prediction of -3 is stored as -6. Going through uint16_t avoids shifting a negative number.
void JHuffmanDecoder::DecodeDCFirst(int16_t* block)
{
    const int s = j_dec_scan::DcCategory(m_bits->DecodeSymbol(m_dc));
    if (s)
        m_prediction = static_cast<int16_t>(m_prediction + m_bits->ReceiveExtend(s));
    block[0] = static_cast<int16_t>(static_cast<uint16_t>(m_prediction) << m_scan->al);
}

// Supplies one lower bit of the DC value. OR also suits negative values, because DecodeDCFirst
// stored them as shifted two's complement.
void JHuffmanDecoder::DecodeDCRefine(int16_t* block)
{
    if (m_bits->Receive(1))
        block[0] = static_cast<int16_t>(block[0] | (1 << m_scan->al));
}

void JHuffmanDecoder::DecodeACFirst(int16_t* block)
{
    // This block lies in a run of blocks without further coefficients in the band, so it takes no
    // bits from the stream.
    if (m_eobRun > 0) {
        --m_eobRun;
        return;
    }
    for (int k = m_scan->ss; k <= m_scan->se; ++k) {
        const int rs = m_bits->DecodeSymbol(m_ac);
        const int r = rs >> 4, s = rs & 15;
        if (s) {
            k += r;
            block[JNatural(k)] = static_cast<int16_t>(static_cast<uint32_t>(m_bits->ReceiveExtend(s)) << m_scan->al);
        } else if (r == 15) {
            k += 15;
        } else {
            // With r = 3 and the extra bits 101 the run is 8 + 5 = 13 blocks. The current block is
            // one of them, so 12 remain.
            m_eobRun = (1 << r) + m_bits->Receive(r) - 1;
            return;
        }
    }
}

void JHuffmanDecoder::DecodeACRefine(int16_t* block)
{
    const int p1 = 1 << m_scan->al;
    const int m1 = -1 * p1;
    const int se = m_scan->se;
    int k = m_scan->ss;
    // A set correction bit adds p1 to a positive or m1 to a negative
    // coefficient unless that bit is already present.
    auto refine = [&](int position) {
        int16_t& c = block[position];
        if (m_bits->Receive(1) && (c & p1) == 0)
            c = static_cast<int16_t>(c >= 0 ? c + p1 : c + m1);
    };
    if (m_eobRun == 0) {
        for (; k <= se; ++k) {
            const int rs = m_bits->DecodeSymbol(m_ac);
            int r = rs >> 4;
            const int s = rs & 15;
            int value = 0;
            if (s) {
                // The sign precedes the correction bits in the stream, so it is read before the
                // pass below consumes those.
                value = m_bits->Receive(1) ? p1 : m1;  // s is 1 in valid data
            } else if (r != 15) {
                // Unlike in DecodeACFirst the run still includes this block, whose remaining
                // coefficients are refined below before one is taken off.
                m_eobRun = 1 << r;
                if (r)
                    m_eobRun += m_bits->Receive(r);
                break;
            }
            // Pass over r zero coefficients (refining the non-zero ones on
            // the way); the new value lands on the next zero.
            for (; k <= se; ++k) {
                const int z = JNatural(k);
                if (block[z] != 0) {
                    refine(z);
                } else {
                    // The run counts zero coefficients, not positions. For r = 15 without a value,
                    // fifteen zeros are passed and the pass stops on the sixteenth, which stays
                    // zero and is stepped over by the outer loop.
                    if (r == 0)
                        break;
                    --r;
                }
            }
            if (value)
                block[JNatural(k)] = static_cast<int16_t>(value);
        }
    }
    // Blocks within a run still carry a correction bit for each non-zero coefficient of the band,
    // so they cannot be skipped as in the first pass.
    if (m_eobRun > 0) {
        for (; k <= se; ++k) {
            const int z = JNatural(k);
            if (block[z] != 0)
                refine(z);
        }
        --m_eobRun;
    }
}

// ---------------------------------------------------------------------------
// Scans

void JPEGDecoder::ReadScanHeader(JScanHeader& scan)
{
    JSegment s(m_reader);
    const int ns = s.Byte();
    scan.mask = 0;
    scan.count = 0;
    for (int i = 0; i < ns; ++i) {
        const int id = s.Byte();
        const int tables = s.Byte();
        int c = 0;
        while (c < m_header.components && m_header.component[c].id != id)
            ++c;
        if (c == m_header.components)
            throw JXPROBLEM(kJProbComponent);
        // A component named twice is counted once, which keeps count equal to the number of bits
        // set in mask.
        if ((scan.mask & (1 << c)) == 0)
            ++scan.count;
        scan.mask |= 1 << c;
        m_header.component[c].dcTable = tables >> 4;
        m_header.component[c].acTable = tables & 15;
    }
    scan.ss = s.Byte();
    scan.se = s.Byte();
    const int a = s.Byte();
    scan.ah = a >> 4;
    scan.al = a & 15;
    // Only the tables the scan decodes with must exist: a progressive DC
    // scan comes before any AC table is defined, a DC refinement uses none.
    for (int c = 0; c < m_header.components; ++c)
        if ((scan.mask & (1 << c)) && !TablesDefined(scan, m_header.component[c]))
            throw JXPROBLEM(kJProbTableNumber);
}

bool JPEGDecoder::TablesDefined(const JScanHeader& scan, const JComponentInfo& c) const
{
    const bool sequential = scan.ss == 0 && scan.se == 63;
    const bool needsDC = scan.ss == 0 && (sequential || scan.ah == 0);
    const bool needsAC = scan.ss != 0 || sequential;
    return (!needsDC || c.dcTable < m_dcCount) && (!needsAC || c.acTable < m_acCount);
}

// A scan of a single component has one block per MCU and leaves out blocks beyond the picture. At
// width 100 with h 2 and hMax 2 that is 99 / 8 + 1 = 13 blocks per row, where the frame's 7 MCUs
// hold 14. Scans of some but not all components raise kJProbPartialScan unless they have just one.
// The result may refer to scratch, which must live as long as it is used.
const JMcuLayout& JPEGDecoder::GetScanLayout(const JScanHeader& scan, JMcuLayout& scratch)
{
    const int all = (1 << m_header.components) - 1;
    if (scan.mask == all)
        return m_frame;
    for (int c = 0; c < m_header.components; ++c) {
        if (scan.mask != 1 << c)
            continue;
        memset(&scratch, 0, sizeof scratch);
        scratch.blocksPerMcu = 1;
        scratch.hMax = m_frame.hMax;
        scratch.vMax = m_frame.vMax;
        scratch.blocks[c] = 1;
        scratch.h[c] = 1;
        scratch.v[c] = 1;
        scratch.mcusPerRow = (m_header.width - 1) / (8 * m_frame.hMax / m_frame.h[c]) + 1;
        scratch.mcuRows = (m_header.height - 1) / (8 * m_frame.vMax / m_frame.v[c]) + 1;
        return scratch;
    }
    throw JXPROBLEM(kJProbPartialScan);
}

void JPEGDecoder::ReadScan()
{
    if (!m_sink)
        throw JXPROBLEM(kJProbNoSink);
    JScanHeader scan;
    ReadScanHeader(scan);
    // Raising the end-of-data problem makes Decode finish the sink and return at once.
    if (m_reduced && scan.ss >= 1)
        throw JXPROBLEM(kJProbEndOfData);  // the DC values are all the one-eighth picture needs
    JMcuLayout scratch;
    const JMcuLayout& layout = GetScanLayout(scan, scratch);

    JReadBitBuffer bits(m_reader);
    JHuffmanDecoder decoders[4];
    for (int i = 0; i < m_header.components; ++i) {
        if ((scan.mask & (1 << i)) == 0)
            continue;
        const JComponentInfo& c = m_header.component[i];
        if (!TablesDefined(scan, c) || c.quantTable >= m_quantCount)
            throw JXPROBLEM(kJProbTableNumber);
        // A table the scan does not use may be undefined and is not handed over.
        decoders[i].Setup(&bits, &scan, c.dcTable < m_dcCount ? &m_dcLookup[c.dcTable] : nullptr,
                          c.acTable < m_acCount ? &m_acLookup[c.acTable] : nullptr, m_reduced != 0);
        m_sink->SetQuant(i, m_quant[c.quantTable]);
    }

    const int ri = m_restartInterval;
    const long long mcus = static_cast<long long>(layout.mcusPerRow) * layout.mcuRows;
    // The scan's share of the progress, in StepProgress units per percent: a sequential scan of
    // all components gives 64 * 4 = 256, one whole percent. With 1000 MCUs and an interval of 11,
    // q is 100 and each restart adds 25600 / 100 + 1 = 257. Steps are taken at restarts, so a scan
    // without them adds nothing.
    const int base = (scan.se - scan.ss + 1) * scan.count * 4 / m_header.components;
    int step = base;
    if (ri == 1) {
        step = base * 100 + 1;
    } else if (ri > 1) {
        const long long q = mcus / (ri - 1);
        step = q != 0 ? static_cast<int>(base * 100 / q + 1) : base;
    }

    int16_t* blocks[kJMaxMcuBlocks];
    // A boundary is the last MCU ahead of a marker: for an interval of 4 these are MCUs 3, 7 and
    // 11.
    long long next = ri - 1;  // the next restart boundary
    int expected = 0;         // the restart number expected
    long long group = ri;     // the MCU that starts the current group of eight restarts
    for (long long m = 0; m < mcus; ++m) {
        try {
            m_sink->GetBlocks(layout, static_cast<int>(m), blocks);
            int b = 0;
            for (int i = 0; i < m_header.components; ++i)
                for (int k = 0; k < layout.blocks[i]; ++k)
                    decoders[i].Decode(blocks[b++]);
            m_sink->PutMcu(layout, static_cast<int>(m), blocks);
        } catch (const JXMARKER& marker) {
            // The blocks go back to the sink even if the MCU was cut short, so a GetBlocks is
            // still followed by its PutMcu.
            m_sink->PutMcu(layout, static_cast<int>(m), blocks);
            if (!j_dec_scan::IsRestart(marker.Code()) || ri == 0)
                throw;
            // A restart marker met early or late.
            if (m_reader->Pending() == marker.Code())
                m_reader->NextMarker();  // the marker is taken: it is this restart
            for (JHuffmanDecoder& d : decoders)
                d.ResetPrediction();
            bits.Reset();
            expected %= 8;
            StepProgress(step);
            const long long d = next - m;
            // d is the number of MCUs still due before the boundary. With an interval of 16 the
            // position is corrected for d below 4 or above 12; in between, decoding goes on at the
            // next MCU with the boundary unchanged.
            if (d < ri / 4 || d > 3 * ri / 4) {
                int n = marker.Code() - 0xD0;
                // Restart numbers wrap after 7. If 7 is expected and RST0 arrives, diff is 0 - 7 +
                // 8 = 1, so n becomes 8 and counts as lying beyond the current group.
                const int diff = n - expected + 8;
                if (diff >= 0 && diff <= 2)
                    n += 8;
                // Resynchronising never goes back before this MCU, so
                // damaged data cannot make a scan decode without end.
                const long long target = static_cast<long long>(ri) * n + group - 1;
                // The target is the last MCU ahead of the marker, as the loop still adds one. For
                // an interval of 10, group 10 and RST2 it is 20 + 10 - 1 = 29, and decoding
                // resumes at MCU 30.
                if (target > m)
                    m = target;
                expected = n + 1;
                if (expected % 8 == 0)
                    group = ri + m + 1;
                next = ri + m;
            }
            continue;
        }
        // No restart marker is looked for after the last MCU, where the scan ends.
        if (ri > 0 && m == next && m != mcus - 1) {
            bits.Reset();
            const int code = m_reader->NextMarker();
            if (!j_dec_scan::IsRestart(code)) {
                // Put back as pending, so that Decode dispatches this marker instead of searching
                // behind it.
                m_reader->SetPending(code);
                throw JXMARKER(code);
            }
            StepProgress(step);
            const int n = code - 0xD0;
            if (n == expected % 8) {
                const long long target = static_cast<long long>(n) * ri + group - 1;
                if (target > m)
                    m = target;
                for (JHuffmanDecoder& d : decoders)
                    d.ResetPrediction();
            }
            ++expected;
            // RST7 completes a group. With an interval of 10 it follows MCU 79, and group becomes
            // 10 + 79 + 1 = 90, so the next RST0 gives a target of 89.
            if (expected % 8 == 0)
                group = ri + m + 1;
            next = m + ri;
        }
    }
}
