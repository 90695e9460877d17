#ifndef CORVANE_CAMERARAWTESTSUPPORT_H
#define CORVANE_CAMERARAWTESTSUPPORT_H
// Camera raw files built in code for the raw-source tests: a TIFF block with
// the raw data right after its header, IFD0, an optional first sub-IFD, an
// Exif directory with a maker note (header bytes and a directory whose
// offsets count from the TIFF header), further directories chained after
// IFD0; and test-side encoders of the Canon and Nikon Huffman streams built
// from the decoders' own tables.
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <vector>

#include "../../metadata/MetadataTestSupport.h"
#include "OvkRawDeveloper.h"
#include "OvkZDecompressor.h"

namespace camera_raw_test {

using metadata_test::Entry;
using metadata_test::TiffBytes;
typedef std::vector<uint8_t> Bytes;

// Offset of the raw data in every built file.
const uint32_t kDataOffset = 8;

struct RawTiffPlan {
    bool big = false;
    Bytes data;                 // at kDataOffset
    std::vector<Entry> ifd0;    // sorted by the builder
    std::vector<Entry> subIfd;  // none when empty
    bool withExif = false;      // an Exif directory
    std::vector<Entry> exif;    // its entries besides the maker note
    Bytes noteHeader;           // maker-note bytes before its directory
    std::vector<Entry> note;    // maker-note entries (container's order)
    bool withNote = false;
    Bytes noteBytes;  // the whole maker note as given (its own offsets), instead of the two above
    std::vector<std::vector<Entry>> chained;  // IFD1, IFD2, ...
};

inline void SortEntries(std::vector<Entry>* entries)
{
    std::stable_sort(entries->begin(), entries->end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
}

inline Bytes BuildRawTiff(const RawTiffPlan& p)
{
    TiffBytes c(p.big);
    c.Header(0);
    c.AddBytes(p.data);
    c.Align();
    std::vector<Entry> ifd0 = p.ifd0;
    if (!p.subIfd.empty())
        ifd0.push_back(c.Long(330, {0}));
    if (p.withExif || p.withNote || !p.noteBytes.empty())
        ifd0.push_back(c.Long(34665, {0}));
    SortEntries(&ifd0);
    std::map<uint16_t, uint32_t> fields;
    uint32_t next = 0;
    const uint32_t ifd0Offset = c.Ifd(ifd0, 0, &fields, &next);
    c.Put32At(4, ifd0Offset);
    if (!p.subIfd.empty()) {
        std::vector<Entry> sub = p.subIfd;
        SortEntries(&sub);
        c.Put32At(fields[330], c.Ifd(sub));
    }
    if (p.withExif || p.withNote || !p.noteBytes.empty()) {
        std::vector<Entry> exif = p.exif;
        if (!p.noteBytes.empty()) {
            c.Align();
            const uint32_t note = c.Size();
            c.AddBytes(p.noteBytes);
            exif.push_back(TiffBytes::Raw(37500, 7, static_cast<uint32_t>(p.noteBytes.size()), note));
        } else if (p.withNote) {
            c.Align();
            const uint32_t note = c.Size();
            const uint32_t directory = note + static_cast<uint32_t>(p.noteHeader.size());
            TiffBytes d(p.big);
            d.Bytes().assign(directory, 0);
            std::vector<Entry> entries = p.note;
            SortEntries(&entries);
            d.Ifd(entries, 0);
            Bytes value = p.noteHeader;
            value.insert(value.end(), d.Bytes().begin() + directory, d.Bytes().end());
            c.AddBytes(value);
            exif.push_back(TiffBytes::Raw(37500, 7, static_cast<uint32_t>(value.size()), note));
        }
        SortEntries(&exif);
        c.Put32At(fields[34665], c.Ifd(exif));
    }
    for (const std::vector<Entry>& more : p.chained) {
        std::vector<Entry> entries = more;
        SortEntries(&entries);
        uint32_t nextField = 0;
        const uint32_t at = c.Ifd(entries, 0, nullptr, &nextField);
        c.Put32At(next, at);
        next = nextField;
    }
    return c.Bytes();
}

// ---------------------------------------------------------------------------
// Huffman stream writers

class BitWriter {
public:
    explicit BitWriter(bool stuffing) : m_stuffing(stuffing) { }
    void Put(uint32_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) {
            m_byte = static_cast<uint8_t>(m_byte << 1 | ((value >> i) & 1));
            if (++m_count == 8)
                Flush();
        }
    }
    // Pads the last byte with ones and adds the tail bytes the decoders may
    // fetch ahead.
    Bytes Finish()
    {
        while (m_count != 0)
            Put(1, 1);
        return m_bytes;
    }

private:
    void Flush()
    {
        m_bytes.push_back(m_byte);
        if (m_stuffing && m_byte == 0xFF)
            m_bytes.push_back(0);
        m_byte = 0;
        m_count = 0;
    }
    bool m_stuffing;
    Bytes m_bytes;
    uint8_t m_byte = 0;
    int m_count = 0;
};

// The canonical codes of a table (counts, then symbols): code and length by
// symbol; length 0 for a symbol the table does not hold.
struct Codes {
    uint32_t code[256] = {};
    int length[256] = {};
    explicit Codes(const uint8_t* table)
    {
        uint32_t c = 0;
        int index = 0;
        for (int len = 1; len <= 16; ++len) {
            for (int k = 0; k < table[len - 1]; ++k) {
                const uint8_t s = table[16 + index++];
                if (length[s] == 0) {
                    code[s] = c;
                    length[s] = len;
                }
                ++c;
            }
            c <<= 1;
        }
    }
};

inline int BitLength(int v)
{
    int n = 0;
    for (unsigned a = static_cast<unsigned>(v < 0 ? -v : v); a != 0; a >>= 1)
        ++n;
    return n;
}

// The n bits that carry a difference.
inline uint32_t DifferenceBits(int d, int n)
{
    return static_cast<uint32_t>(d > 0 ? d : d + (1 << n) - 1) & ((1u << n) - 1);
}

// Nikon: rows of values (any int; negatives come out as 0) predicted as the
// decoder does.
inline Bytes EncodeNikon(const std::vector<int>& values, int width, int height)
{
    int length = 0;
    const Codes codes(OvkZDecompressorNikon::GetTable(&length));
    BitWriter out(false);
    int vertical[2][2] = {};
    for (int y = 0; y < height; ++y) {
        int horizontal[2] = {};
        for (int x = 0; x < width; ++x) {
            const int v = values[static_cast<size_t>(y) * width + x];
            int d = 0;
            if (x < 2) {
                d = v - vertical[y & 1][x];
                vertical[y & 1][x] = v;
            } else {
                d = v - horizontal[x & 1];
            }
            horizontal[x & 1] = v;
            const int n = BitLength(d);
            out.Put(codes.code[n], codes.length[n]);
            out.Put(DifferenceBits(d, n), n);
        }
    }
    return out.Finish();
}

// Canon: 10-bit values of a picture whose width is a multiple of 8, coded in
// blocks of 64 with the tables of set. Zero runs up to three and differences
// up to 2^10 are what the tables hold for every set; other data give an empty
// stream.
inline Bytes EncodeCanon(const std::vector<int>& values, int width, int height, int set)
{
    const uint8_t *first = nullptr, *second = nullptr;
    OvkZDecompressorCanon::GetTables(set, &first, nullptr, &second, nullptr);
    const Codes firstCodes(first), secondCodes(second);
    BitWriter out(true);
    const size_t total = static_cast<size_t>(width) * height;
    int predictor[2] = {512, 512};
    int carry = 0;
    size_t sample = 0;
    for (size_t block = 0; block * 64 < total; ++block) {
        int d[64] = {};
        for (int k = 0; k < 64; ++k, ++sample) {
            if (sample % width == 0)
                predictor[0] = predictor[1] = 512;
            const int v = sample < total ? values[sample] : predictor[k & 1];
            d[k] = v - predictor[k & 1];
            predictor[k & 1] = v;
        }
        const int coded = d[0] - carry;
        carry = d[0];
        int n = BitLength(coded);
        out.Put(firstCodes.code[n], firstCodes.length[n]);
        out.Put(DifferenceBits(coded, n), n);
        int i = 1;
        while (i < 64) {
            int j = i;
            while (j < 64 && d[j] == 0)
                ++j;
            if (j == 64) {
                out.Put(secondCodes.code[0], secondCodes.length[0]);  // the rest are 0
                break;
            }
            const int symbol = ((j - i) << 4) | BitLength(d[j]);
            n = BitLength(d[j]);
            if (j - i > 15 || secondCodes.length[symbol] == 0)
                return Bytes();  // data the tables cannot code: the caller's mistake
            out.Put(secondCodes.code[symbol], secondCodes.length[symbol]);
            out.Put(DifferenceBits(d[j], n), n);
            i = j + 1;
        }
    }
    Bytes bytes = out.Finish();
    return bytes;
}

// The Exif CFAPattern entry of a 2 x 2 pattern (0 red, 1 green, 2 blue).
inline Entry CfaPattern(const TiffBytes& t, const std::vector<uint8_t>& colours)
{
    Bytes v = t.Shorts({2, 2});
    v.insert(v.end(), colours.begin(), colours.end());
    return t.Bytes(41730, 7, v);
}

// The four phases: RGGB, GRBG, GBRG, BGGR.
inline std::vector<uint8_t> PatternOfPhase(int phase)
{
    static const uint8_t kColours[4][4] = {{0, 1, 1, 2}, {1, 0, 2, 1}, {1, 2, 0, 1}, {2, 1, 1, 0}};
    return std::vector<uint8_t>(kColours[phase], kColours[phase] + 4);
}

// Samples packed 12 bits each, two in three bytes, high nibble first; an odd
// count ends with a half-filled pair.
inline Bytes Pack12(const std::vector<int>& samples)
{
    Bytes out;
    for (size_t i = 0; i < samples.size(); i += 2) {
        const unsigned a = static_cast<unsigned>(samples[i]) & 0xFFF;
        const unsigned b = i + 1 < samples.size() ? static_cast<unsigned>(samples[i + 1]) & 0xFFF : 0;
        out.push_back(static_cast<uint8_t>(a >> 4));
        out.push_back(static_cast<uint8_t>((a & 15) << 4 | b >> 8));
        if (i + 1 < samples.size())
            out.push_back(static_cast<uint8_t>(b));
        else
            out.push_back(0);
    }
    return out;
}

inline void AddWord(Bytes* out, unsigned v, bool big)
{
    if (big) {
        out->push_back(static_cast<uint8_t>(v >> 8));
        out->push_back(static_cast<uint8_t>(v));
    } else {
        out->push_back(static_cast<uint8_t>(v));
        out->push_back(static_cast<uint8_t>(v >> 8));
    }
}

// A stream over a whole file, positioned at its start.
class FileStream {
public:
    explicit FileStream(const Bytes& file) : m_bytes(file)
    {
        m_storage.SetData(m_bytes.data(), static_cast<int>(m_bytes.size()));
    }
    OvkZStorage* Get() { return &m_storage; }

private:
    Bytes m_bytes;
    OvkZStorageMemBrowse m_storage;
};

// 10-bit Canon test values: neighbours of one colour repeat now and then
// (zero differences), never more than three in a row, and no row starts at
// the predictors' 512.
inline std::vector<int> CanonValues(int width, int height, uint32_t seed)
{
    uint32_t state = seed * 2654435761u + 1;
    auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    std::vector<int> v(static_cast<size_t>(width) * height);
    int repeats = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        const int x = static_cast<int>(i % width);
        if (x >= 2 && repeats < 3 && next() % 3 == 0) {
            v[i] = v[i - 2];
            ++repeats;
        } else {
            v[i] = static_cast<int>(200 + next() % 600);
            if (v[i] == 512)
                v[i] = 513;
            repeats = 0;
        }
    }
    return v;
}

// Opens a source of Source on every copy of the corpus and reads its rows
// (at most 64) until one fails: every copy must open and read or fail
// cleanly. Answers how many copies opened.
template <class Source> int OpenAndReadCorpus(const std::vector<Bytes>& corpus)
{
    int opened = 0;
    for (const Bytes& bad : corpus) {
        FileStream file(bad);
        Source source;
        int w = 0, h = 0;
        if (source.Open(file.Get(), &w, &h, nullptr, nullptr, nullptr) != kOvkOk)
            continue;
        ++opened;
        for (int y = 0; y < h && y < 64; ++y)
            if (source.ReadRow() == nullptr)
                break;
    }
    return opened;
}

// Develops the file as kind with default settings and fetches 16-bit rows
// until one fails: the Develop result, the rows fetched and the size.
struct Developed {
    OvkZResult result = -1;
    int rows = 0, width = 0, height = 0, colorSpace = -9;
};

inline Developed DevelopFile(const Bytes& file, int kind, const OvkRawDevelopParams* params = nullptr)
{
    FileStream stream(file);
    OvkRawDeveloper developer;
    Developed d;
    d.result = developer.Develop(stream.Get(), false, params, kind, &d.width, &d.height, &d.colorSpace, false, false,
                                 nullptr, nullptr, nullptr, nullptr, nullptr);
    if (d.result != kOvkOk)
        return d;
    while (d.rows < d.height && developer.NextRow16() != nullptr)
        ++d.rows;
    (void)developer.Close();
    return d;
}

}  // namespace camera_raw_test

#endif
