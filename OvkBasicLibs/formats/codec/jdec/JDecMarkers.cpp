// Older JPEG decoder: the decoder object, the byte reader and the marker
// layer.
//
// Stages of a decode: markers and tables (this file) -> scans, Huffman
// decoding into coefficient blocks (JDecScan.cpp) -> coefficient sinks that
// keep the blocks of the whole picture (JDecCoefBuffers.cpp) -> at the end,
// per MCU, dequantisation and inverse DCT into sample areas (JDecIdct.cpp)
// -> colour conversion into the DIB (JDecDIBWriter.cpp). Between the stages
// pass: 16-bit coefficient blocks in natural order, and int sample planes at
// four times the sample scale.
#include "JDecLocal.h"

#include <memory>
#include <new>
#include <stdlib.h>
#include <string.h>

// Maps a zigzag position to its row-major index, 8 * row + column, in the 8x8 block. Entry 2 is 8,
// so the third value of a quantisation table belongs to row 1, column 0.
const unsigned char kJZigZag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

namespace {
namespace j_dec_markers {

const int kReaderBytes = 8192;
// FindSOI gives up after this many bytes, so long input that is not a JPEG is refused without
// being searched to its end.
const int kSoiSearchBytes = 1024;

// Makes the decoder's current reader for one operation and takes it away
// on every way out.
class ReaderScope {
public:
    ReaderScope(JReadBuffer** slot, JReadBuffer* reader) : m_slot(slot) { *slot = reader; }
    // The slot is cleared, not set back to its former value, so two scopes on one slot must not
    // nest. The reader has to be declared before the scope: it is then destroyed after it, and the
    // slot does not point to a dead object.
    ~ReaderScope() { *m_slot = nullptr; }

private:
    JReadBuffer** m_slot;
};

}  // namespace j_dec_markers
}  // namespace

// ---------------------------------------------------------------------------
// Byte reader

JReadBuffer::JReadBuffer(JPEGDecoder* decoder)
    : m_decoder(decoder), m_capacity(decoder ? j_dec_markers::kReaderBytes : 1)
{
    using namespace j_dec_markers;
    // Without a decoder the single byte m_own serves as the buffer, so the reader base of a
    // JPEGDecoder costs no allocation.
    if (decoder) {
        m_buffer = static_cast<unsigned char*>(malloc(kReaderBytes));
        if (!m_buffer)
            throw JXERR(kJErrNoMemory);
    } else {
        m_buffer = &m_own;
    }
}

JReadBuffer::~JReadBuffer()
{
    if (m_buffer != &m_own)
        free(m_buffer);
}

// Callers enter with m_pos == m_end, since unread bytes would be overwritten. A source that
// returns zero or less raises kJProbEndOfData, and that throw is how the parsing code above learns
// that the input has ended.
void JReadBuffer::Fill()
{
    const int got = m_decoder ? m_decoder->Read(m_buffer, m_capacity) : 0;
    if (got <= 0)
        throw JXPROBLEM(kJProbEndOfData);
    m_end = got > m_capacity ? m_capacity : got;
    m_pos = 0;
}

// Copies across refills: with 10 bytes left and 64 wanted, the first pass takes 10 and the next
// one, after Fill, the other 54 if the source delivered that many. It returns count or throws, so
// callers have no short read to test for.
int JReadBuffer::Read(void* destination, int count)
{
    unsigned char* out = static_cast<unsigned char*>(destination);
    int left = count;
    while (left > 0) {
        if (m_pos == m_end)
            Fill();
        int n = m_end - m_pos;
        if (n > left)
            n = left;
        memcpy(out, m_buffer + m_pos, static_cast<size_t>(n));
        m_pos += n;
        out += n;
        left -= n;
    }
    return count;
}

int JReadBuffer::ReadByte()
{
    if (m_pos == m_end)
        Fill();
    return m_buffer[m_pos++];
}

// The pending code goes first, so a marker that stopped the bit reader is handed out once and then
// forgotten. Otherwise the search runs to the next 0xFF and returns the byte behind it, whatever
// it is; telling markers from data is left to the caller.
int JReadBuffer::NextMarker()
{
    if (m_pending) {
        const int code = m_pending;
        m_pending = 0;
        return code;
    }
    while (ReadByte() != 0xFF) {
    }
    return ReadByte();
}

// ---------------------------------------------------------------------------
// Segments

JSegment::JSegment(JReadBuffer* reader)
{
    // The big-endian length includes its own two bytes: 00 43 is 67 and leaves 65 bytes of
    // payload. A length of 2 or less leaves nothing to parse and is refused before it can reach
    // malloc.
    unsigned char length[2];
    reader->Read(length, 2);
    const int size = (length[0] << 8 | length[1]) - 2;
    if (size <= 0)
        throw JXERR(kJErrBadSegment);
    m_data = static_cast<unsigned char*>(malloc(static_cast<size_t>(size)));
    if (!m_data)
        throw JXERR(kJErrNoMemory);
    m_size = size;
    // The whole payload is consumed here, so the reader stands behind the segment even when a
    // parser stops halfway, as ReadJFIF may. The destructor does not run for a constructor that
    // throws, hence the release in the handler.
    try {
        reader->Read(m_data, size);
    } catch (...) {
        free(m_data);
        throw;
    }
}

JSegment::~JSegment()
{
    free(m_data);
}

int JSegment::Byte()
{
    if (m_pos >= m_size)
        throw JXERR(kJErrBadSegment);
    return m_data[m_pos++];
}

int JSegment::Word()
{
    // The high byte needs a statement of its own, because the operands of | may be evaluated in
    // either order.
    const int high = Byte();
    return high << 8 | Byte();
}

void JSegment::Bytes(void* destination, int count)
{
    // Comparing with the bytes that remain, instead of adding count to m_pos, keeps a huge count
    // from overflowing.
    if (count < 0 || count > m_size - m_pos)
        throw JXERR(kJErrBadSegment);
    memcpy(destination, m_data + m_pos, static_cast<size_t>(count));
    m_pos += count;
}

// ---------------------------------------------------------------------------
// Decoder

JPEGDecoder::JPEGDecoder() : JReadBuffer(nullptr)
{
    memset(&m_header, 0, sizeof m_header);
    memset(m_huffman, 0, sizeof m_huffman);
    memset(m_quant, 0, sizeof m_quant);
    memset(&m_frame, 0, sizeof m_frame);
}

JPEGDecoder::~JPEGDecoder()
{
    free(m_dcLookup);  // the AC lookups share its block
    delete m_sink;
}

// With this default the source is empty: the first Fill throws, and Decode returns true without
// having made a sink.
int JPEGDecoder::Read(void*, int)
{
    return 0;
}

bool JPEGDecoder::Progress(int)
{
    return true;
}

// The accumulator counts 256ths of a percent, so 25600 is 100 percent and larger sums stay at 100.
// Progress is called when the whole percent changes; Decode starts m_lastPercent at -1 so that its
// StepProgress(0) does report 0.
void JPEGDecoder::StepProgress(int amount)
{
    m_accumulator += amount;
    const int percent = m_accumulator < 25856 ? m_accumulator / 256 : 100;
    if (percent != m_lastPercent) {
        m_lastPercent = percent;
        if (!Progress(percent))
            throw JXERR(kJErrCancelled);
    }
}

// Keeps one picture from inheriting the state of the one before. Old table contents stay in
// m_quant and m_huffman; what makes them undefined is the zero counts, against which the scan code
// checks its table numbers.
void JPEGDecoder::Reset()
{
    m_header.densityX = 96;
    m_header.densityY = 96;
    m_header.colourType = kJColourUndecided;
    m_quantCount = m_dcCount = m_acCount = 0;
    m_restartInterval = 0;
    m_jfifSeen = false;
    m_frameSeen = false;
}

bool JPEGDecoder::FindSOI()
{
    using namespace j_dec_markers;
    // No byte equals -1, so the first byte cannot complete a pair. Since previous follows each
    // byte, FF FF D8 is found as well.
    int previous = -1;
    for (int i = 0; i < kSoiSearchBytes; ++i) {
        const int b = m_reader->ReadByte();
        if (previous == 0xFF && b == 0xD8)
            return true;
        previous = b;
    }
    return false;
}

// The JSegment constructor does the work: it reads the payload, and dropping the object leaves the
// reader behind the segment.
void JPEGDecoder::SkipSegment()
{
    JSegment dropped(m_reader);
}

// Derives the MCU geometry from the sampling factors. With factors 2x2, 1x1 and 1x1 the blocks are
// 4, 1 and 1, blocksPerMcu is 6, and the scales of the second and third component are 2. A picture
// of 100 by 50 then has 99 / 16 + 1 = 7 MCUs per row and 49 / 16 + 1 = 4 rows.
void JPEGDecoder::ReadFrame()
{
    JSegment s(m_reader);
    m_header.precision = s.Byte();
    m_header.height = s.Word();
    m_header.width = s.Word();
    const int nf = s.Byte();
    // A frame without components has no MCU to decode.
    if (nf < 1 || nf > 4)
        throw JXERR(kJErrUnsupported);
    m_header.components = nf;
    // The maxima and blocksPerMcu are built up in the loop below and have to start from zero.
    memset(&m_frame, 0, sizeof m_frame);
    for (int i = 0; i < nf; ++i) {
        JComponentInfo& c = m_header.component[i];
        c.id = s.Byte();
        const int sampling = s.Byte();
        c.quantTable = s.Byte();
        if (m_quantCount <= c.quantTable)
            m_quantCount = c.quantTable + 1;
        m_frame.h[i] = sampling >> 4;
        m_frame.v[i] = sampling & 15;
        // A factor of 0 would divide by zero in Hmax / h.
        if (m_frame.h[i] == 0 || m_frame.v[i] == 0)
            throw JXERR(kJErrUnsupported);
        m_frame.blocks[i] = m_frame.h[i] * m_frame.v[i];
        if (m_frame.h[i] > m_frame.hMax)
            m_frame.hMax = m_frame.h[i];
        if (m_frame.v[i] > m_frame.vMax)
            m_frame.vMax = m_frame.v[i];
        m_frame.blocksPerMcu += m_frame.blocks[i];
    }
    if (m_quantCount >= 4)
        throw JXERR(kJErrUnsupported);
    // One MCU's samples must fit the 640-int area of each component.
    if (64 * m_frame.hMax * m_frame.vMax > kJSampleArea)
        throw JXERR(kJErrUnsupported);
    m_frame.mcusPerRow = (m_header.width - 1) / (8 * m_frame.hMax) + 1;
    m_frame.mcuRows = (m_header.height - 1) / (8 * m_frame.vMax) + 1;
    for (int i = 0; i < nf; ++i) {
        m_header.component[i].hScale = m_frame.hMax / m_frame.h[i];
        m_header.component[i].vScale = m_frame.vMax / m_frame.v[i];
    }
}

// A segment may hold several tables, each led by a byte with the entry size in the high nibble (0
// for bytes, 1 for words) and the table number in the low one. Values arrive in zigzag order and
// are stored in natural order, to match the coefficient blocks.
void JPEGDecoder::ReadQuantTables()
{
    JSegment s(m_reader);
    while (s.Left() > 0) {
        const int pq = s.Byte();
        const int tq = pq & 15;
        if (tq > 3)
            throw JXERR(kJErrTableNumber);
        if (tq > m_quantCount)
            m_quantCount = tq;
        const int precision = pq >> 4;
        if (precision > 1)
            throw JXERR(kJErrTableClass);
        for (int k = 0; k < 64; ++k)
            m_quant[tq][kJZigZag[k]] = static_cast<uint16_t>(precision == 0 ? s.Byte() : s.Word());
    }
}

void JPEGDecoder::ReadHuffmanTables()
{
    JSegment s(m_reader);
    while (s.Left() > 0) {
        const int b = s.Byte();
        const int tc = b >> 4;
        const int th = b & 15;
        if (tc > 1)
            throw JXERR(kJErrTableClass);
        if (th > 3)
            throw JXERR(kJErrTableNumber);
        JHuffmanSpec& definition = m_huffman[tc][th];
        int total = 0;
        // Counts the entries that the codes take up in the 16-bit lookup. A code of l + 1 bits
        // covers 1 << (15 - l) entries, so a 2-bit code covers 16,384 and four of them fill the
        // table.
        long codeSpace = 0;
        for (int l = 0; l < 16; ++l) {
            definition.counts[l] = s.Byte();
            total += definition.counts[l];
            codeSpace += static_cast<long>(definition.counts[l]) << (15 - l);
        }
        // More than 256 symbols, or codes that do not fit in 16 bits, would
        // overrun the symbol area or the 65,536-entry lookup.
        if (total > 256 || codeSpace > 65536)
            throw JXERR(kJErrBadSegment);
        s.Bytes(definition.symbols, total);
        BuildHuffmanLookup(tc == 0 ? &m_dcLookup[th] : &m_acLookup[th], definition);
        int& count = tc == 0 ? m_dcCount : m_acCount;
        if (count <= th)
            count = th + 1;
    }
}

// An interval of 0 turns the restart handling of ReadScan off.
void JPEGDecoder::ReadRestartInterval()
{
    JSegment s(m_reader);
    m_restartInterval = s.Word();
}

void JPEGDecoder::ReadJFIF()
{
    JSegment s(m_reader);
    // Four letters and the zero byte behind them; the string literal brings its own zero, so the
    // comparison covers all five bytes.
    char id[5];
    s.Bytes(id, 5);
    if (memcmp(id, "JFIF", 5) != 0 || s.Byte() != 1)
        return;  // not JFIF: a later APP0 is tried
    s.Byte();    // minor version
    const int units = s.Byte();
    const int x = s.Word();
    const int y = s.Word();
    m_jfifSeen = true;
    // For example 118 dots per centimetre: (118 * 254 + 50) / 100 = 300, the 50 rounding to the
    // nearest integer.
    if (units == 2) {
        // Dots per centimetre become dots per inch.
        m_header.densityX = (x * 254 + 50) / 100;
        m_header.densityY = (y * 254 + 50) / 100;
    } else {
        m_header.densityX = x;
        m_header.densityY = y;
    }
}

// Stops at the first frame header, so no table or scan is decoded. The local reader fetches ahead
// of what it parses, and Decode searches for SOI with a reader of its own, so the source must be
// set back to its start between the two calls.
bool JPEGDecoder::ReadHeader(JHeaderInfo& out)
{
    using namespace j_dec_markers;
    Reset();
    JReadBuffer reader(this);
    ReaderScope current(&m_reader, &reader);
    try {
        if (!FindSOI())
            throw JXERR(kJErrNoJpeg);
        for (;;) {
            const int code = m_reader->NextMarker();
            if (code == 0xC0 || code == 0xC1 || code == 0xC2) {
                ReadFrame();
                break;
            }
            if (code == 0xE0 && !m_jfifSeen)
                ReadJFIF();
            else
                SkipSegment();
        }
    } catch (const JXPROBLEM&) {
        throw JXERR(kJErrNoJpeg);
    } catch (const JXMARKER&) {
        throw JXERR(kJErrNoJpeg);
    }
    out = m_header;
    return true;
}

// The sink becomes m_sink after Allocate has succeeded; until then the unique_ptr frees it on
// failure. Decode does not look at the result: with m_sink null, the next scan raises
// kJProbNoSink.
bool JPEGDecoder::CreateSink(JImageWriter* sink)
{
    delete m_sink;
    m_sink = nullptr;
    if (m_reduced) {
        std::unique_ptr<JCoefWriteShrinkBuffer> s(new (std::nothrow) JCoefWriteShrinkBuffer(m_header, m_frame, sink));
        if (s && s->Allocate())
            m_sink = s.release();
    } else {
        std::unique_ptr<JCoefWriteBuffer> s(new (std::nothrow) JCoefWriteBuffer(m_header, m_frame, sink));
        if (s && s->Allocate())
            m_sink = s.release();
    }
    return m_sink != nullptr;
}

bool JPEGDecoder::Decode(JImageWriter* sink, bool reduced)
{
    using namespace j_dec_markers;
    m_reduced = reduced ? 1 : 0;
    m_lastPercent = -1;
    m_accumulator = 0;
    bool result = true;
    if (!m_dcLookup) {
        // One block for the DC and AC lookups; only their heads are cleared.
        m_dcLookup = static_cast<JHuffmanLookup*>(malloc(8 * sizeof(JHuffmanLookup)));
        if (!m_dcLookup)
            throw JXERR(kJErrNoMemory);
        m_acLookup = m_dcLookup + 4;
    }
    // Indexes 4 to 7 reach the AC lookups behind the DC ones. Clearing on each call covers both
    // fresh memory from malloc and codes left by an earlier picture.
    for (int i = 0; i < 8; ++i)
        m_dcLookup[i].Clear();
    Reset();
    delete m_sink;
    m_sink = nullptr;
    JReadBuffer reader(this);
    ReaderScope current(&m_reader, &reader);
    try {
        if (!FindSOI())
            return true;
    } catch (const JXPROBLEM&) {
        return true;
    }
    StepProgress(0);
    for (;;) {
        try {
            const int code = m_reader->NextMarker();
            // Neither a stuffed zero nor a restart marker has a length field, so SkipSegment would
            // take the data that follows for one.
            if (code == 0x00 || (code >= 0xD0 && code <= 0xD7) || code == 0xFE)
                continue;  // a COM segment is passed over by the byte-wise search
            if (code == 0xC0 || code == 0xC1 || code == 0xC2) {
                if (m_frameSeen)
                    break;  // a second frame ends the decode as EOI does
                m_frameSeen = true;
                ReadFrame();
                CreateSink(sink);
                continue;
            }
            switch (code) {
            case 0xC3:
            case 0xC5:
            case 0xC6:
            case 0xC7:
            case 0xC8:
            case 0xC9:
            case 0xCA:
            case 0xCB:
            case 0xCD:
            case 0xCE:
            case 0xCF:
                throw JXERR(kJErrUnsupported);
            case 0xC4:
                ReadHuffmanTables();
                break;
            case 0xD9:
                break;
            case 0xDA:
                ReadScan();
                break;
            case 0xDB:
                ReadQuantTables();
                break;
            case 0xDD:
                ReadRestartInterval();
                break;
            case 0xE0:
                if (!m_jfifSeen)
                    ReadJFIF();
                else
                    SkipSegment();
                break;
            default:
                SkipSegment();
                break;
            }
            // The break in the switch leaves just the switch, so EOI is tested once more to leave
            // the loop.
            if (code == 0xD9)
                break;
        } catch (const JXPROBLEM& p) {
            // Running out of data is an ordinary end: Finish writes what the sink holds and result
            // keeps its value, so a truncated file can still return true. Any other problem makes
            // the result false, and the loop goes on with the next marker.
            if (p.Code() == kJProbEndOfData) {
                if (m_sink)
                    m_sink->Finish();
                return result;
            }
            result = false;
        } catch (const JXMARKER&) {
            result = false;  // the marker is pending and dispatched next
        }
    }
    if (m_sink)
        m_sink->Finish();
    StepProgress(25600);
    return result;
}
