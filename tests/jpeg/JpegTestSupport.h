#ifndef CORVANE_JPEGTESTSUPPORT_H
#define CORVANE_JPEGTESTSUPPORT_H
// Helpers shared by the JPEG decoder tests: synthetic pictures, PNM files for
// cjpeg and djpeg, decoding a JPEG held in memory into an image buffer or
// row by row, and comparing the pixels with a reference.
#include <functional>
#include <stdint.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OvkBHJImageWriter.h"
#include "OvkBHJPEGDecoder.h"
#include "OvkZStorage.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"
#include "TestSupport.h"

namespace jpeg_test {

// The code of the OvkBHError a call throws; 0 when it throws none.
inline int ErrorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const OvkBHError& e) {
        return e.code;
    }
    return 0;
}

// A picture of smooth gradients, edges and a little noise: what a photo
// gives the coder. channels 3 (RGB) or 1 (grey), rows top to bottom.
inline std::vector<uint8_t> MakePicture(int w, int h, int channels, uint32_t seed = 7)
{
    std::vector<uint8_t> v(static_cast<size_t>(w) * h * channels);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t n = (static_cast<uint32_t>(x) * 0x9E3779B1u) ^ (static_cast<uint32_t>(y) * 0x85EBCA77u) ^ seed;
            n ^= n >> 15;
            n *= 0x2C1B3C6Du;
            n ^= n >> 12;
            const int noise = static_cast<int>(n % 13) - 6;
            const int edge = ((x / 11 + y / 7) & 1) != 0 ? 40 : 0;
            const int r = 40 + (x * 170) / (w > 1 ? w - 1 : 1) + noise + edge;
            const int g = 30 + (y * 190) / (h > 1 ? h - 1 : 1) - noise;
            const int b = 128 + static_cast<int>(((x * 7 + y * 3) % 97) - 48) + noise - edge / 2;
            const int c3[3] = {r, g, b};
            for (int c = 0; c < channels; ++c) {
                int v0 = channels == 1 ? (r + 2 * g + b) / 4 : c3[c];
                v[(static_cast<size_t>(y) * w + x) * channels + c] = static_cast<uint8_t>(
                    v0 < 0 ? 0 : (v0 > 255 ? 255 : v0));
            }
        }
    return v;
}

inline bool WritePnm(const std::string& path, int w, int h, int channels, const std::vector<uint8_t>& pixels)
{
    std::string header = (channels == 1 ? "P5\n" : "P6\n") + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    std::vector<uint8_t> bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), pixels.begin(), pixels.end());
    return corvane_test::WriteWholeFile(path, bytes);
}

// A binary PGM or PPM as RGB triples (grey is repeated).
struct Pnm {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

inline bool ReadPnm(const std::string& path, Pnm* out)
{
    std::vector<uint8_t> bytes;
    if (!corvane_test::ReadWholeFile(path, &bytes) || bytes.size() < 3 || bytes[0] != 'P')
        return false;
    const int channels = bytes[1] == '5' ? 1 : (bytes[1] == '6' ? 3 : 0);
    if (channels == 0)
        return false;
    size_t at = 2;
    int fields[3] = {};
    for (int f = 0; f < 3; ++f) {
        while (at < bytes.size() && isspace(bytes[at]))
            ++at;
        while (at < bytes.size() && isdigit(bytes[at]))
            fields[f] = fields[f] * 10 + (bytes[at++] - '0');
    }
    ++at;
    out->width = fields[0];
    out->height = fields[1];
    const size_t n = static_cast<size_t>(out->width) * out->height;
    if (bytes.size() < at + n * channels)
        return false;
    out->rgb.resize(n * 3);
    for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c)
            out->rgb[i * 3 + c] = bytes[at + i * channels + (channels == 1 ? 0 : c)];
    return true;
}

// A manager with one section whose real memory holds the test pictures.
class Buffers {
public:
    Buffers()
    {
        EXPECT_EQ(manager.InitRealMem(int64_t(64) << 20, nullptr), kOvkOk);
        section = manager.CreateSection(4096 * 16, "JpegTest", folder.Path().c_str(), nullptr, uint64_t(512) << 20);
        EXPECT_NE(section, nullptr);
    }
    // A new 32-bit buffer with the fill pattern, owned by the section.
    OvkZTccb* Create(uint32_t fill = 0x11223344u) { return section ? section->CreateTccb(4, &fill, 4) : nullptr; }

    corvane_test::TempFolder folder;
    OvkZTccbManager manager;
    OvkZTccbSection* section = nullptr;
};

// Pixels of a decode as RGB triples.
struct Decoded {
    bool ok = false;
    int width = 0;
    int height = 0;
    OvkBHJHeaderInfo header;
    OvkZRect written;
    std::vector<uint8_t> rgb;
};

// The pixels of rect of an image buffer as RGB triples.
inline std::vector<uint8_t> ReadRgb(OvkZTccb* b, int w, int h)
{
    std::vector<uint8_t> bgra(static_cast<size_t>(w) * h * 4);
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    if (w > 0 && h > 0) {
        EXPECT_EQ(b->ReadRect(OvkZRect(0, 0, w, h), OvkZRect(0, 0, w, h), bgra.data(), OvkZArraySize(w, h)), kOvkOk);
    }
    for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
        rgb[i * 3] = bgra[i * 4 + 2];
        rgb[i * 3 + 1] = bgra[i * 4 + 1];
        rgb[i * 3 + 2] = bgra[i * 4];
    }
    return rgb;
}

// The stream for a JPEG (a copy of the bytes it is given): a growable memory
// stream (read in place) or a read-only view (read through Read).
class JpegStream {
public:
    JpegStream(const std::vector<uint8_t>& jpeg, bool inMemory)
        : m_bytes(jpeg), m_browse(m_bytes.data(), static_cast<int>(m_bytes.size()))
    {
        if (inMemory) {
            int n = static_cast<int>(m_bytes.size());
            if (n > 0) {
                EXPECT_EQ(m_memory.Write(m_bytes.data(), &n), kOvkOk);
            }
            (void)m_memory.SeekTo(0, kOvkSeekStart);
            m_stream = &m_memory;
        } else {
            m_stream = &m_browse;
        }
    }
    OvkZStorage* Get() { return m_stream; }

private:
    std::vector<uint8_t> m_bytes;
    OvkZStorageMemoryWrite m_memory;
    OvkZStorageMemBrowse m_browse;
    OvkZStorage* m_stream = nullptr;
};

// A storage reader over a copy of the bytes, opened, its header read and
// the stream rewound for a decode.
struct OpenJpeg {
    explicit OpenJpeg(const std::vector<uint8_t>& jpeg, bool inMemory = false) : stream(jpeg, inMemory)
    {
        EXPECT_TRUE(reader.Open(stream.Get()));
        headerRead = reader.ReadHeader(&header, false);
        reader.Rewind();
    }
    JpegStream stream;
    OvkBHJpegReadStorage reader;
    OvkBHJHeaderInfo header;
    bool headerRead = false;
};

// ReadHeader, Rewind, Decode into a new image buffer (one eighth with
// reduced), Finish; the pixels of the picture's (or the reduced picture's)
// size unless readBack is false (damaged headers may claim any size).
inline Decoded DecodeToBuffer(Buffers& buffers, const std::vector<uint8_t>& jpeg, bool reduced = false,
                              bool inMemory = false, bool vector = true, bool readBack = true)
{
    Decoded d;
    OpenJpeg j(jpeg, inMemory);
    d.header = j.header;
    OvkZTccb* b = j.headerRead ? buffers.Create() : nullptr;
    if (b == nullptr)
        return d;
    {
        OvkBHJTccbWriter writer(&d.header, b, nullptr);
        writer.UseVectorPath(vector);
        d.ok = j.reader.Decode(&writer, reduced, false);
        d.written = writer.Finish();
    }
    d.width = reduced ? (d.header.width + 7) / 8 : d.header.width;
    d.height = reduced ? (d.header.height + 7) / 8 : d.header.height;
    if (readBack)
        d.rgb = ReadRgb(b, d.width, d.height);
    (void)buffers.section->DeleteTccb(b);
    return d;
}

// The rows of ReadLine (BGR) as RGB triples (at most maxRows of them); rows
// answered counted.
inline Decoded DecodeLines(const std::vector<uint8_t>& jpeg, bool inMemory = false, int* rows = nullptr,
                           int maxRows = 1 << 30)
{
    Decoded d;
    OpenJpeg j(jpeg, inMemory);
    d.header = j.header;
    if (!j.headerRead)
        return d;
    OvkBHJDIBWriter writer(&d.header);
    j.reader.lineWriter = &writer;
    d.width = d.header.width;
    d.height = d.header.height < maxRows ? d.header.height : maxRows;
    d.rgb.assign(static_cast<size_t>(d.width) * d.height * 3, 0);
    std::vector<uint8_t> line(static_cast<size_t>(d.width) * 3);
    int n = 0;
    while (n < d.height && j.reader.ReadLine(line.data())) {
        for (int x = 0; x < d.width; ++x)
            for (int c = 0; c < 3; ++c)
                d.rgb[(static_cast<size_t>(n) * d.width + x) * 3 + c] = line[x * 3 + 2 - c];
        ++n;
    }
    d.ok = n == d.height;
    if (rows)
        *rows = n;
    return d;
}

struct Difference {
    int maximum = 0;
    double mean = 0;
};

// Differences of the first rows x columns of two RGB pictures (from the
// first row and column given).
inline Difference Compare(const std::vector<uint8_t>& a, int aw, const std::vector<uint8_t>& b, int bw, int columns,
                          int rows, int firstRow = 0, int firstColumn = 0)
{
    Difference d;
    double sum = 0;
    size_t n = 0;
    for (int y = firstRow; y < rows; ++y)
        for (int x = firstColumn; x < columns; ++x)
            for (int c = 0; c < 3; ++c) {
                const int v = std::abs(static_cast<int>(a[(static_cast<size_t>(y) * aw + x) * 3 + c]) -
                                       static_cast<int>(b[(static_cast<size_t>(y) * bw + x) * 3 + c]));
                d.maximum = v > d.maximum ? v : d.maximum;
                sum += v;
                ++n;
            }
    d.mean = n ? sum / n : 0;
    return d;
}

// The columns of a picture that its whole MCUs cover. The image writer gets
// the last MCU column of a picture whose width is no multiple of the MCU's
// as bands that reach past the picture when it is handed band by band
// (progressive pictures, the transcoder): those take the colour tables,
// which part from the vector arithmetic by up to three levels.
inline int WholeMcuColumns(const OvkBHJHeaderInfo& h)
{
    int most = 1;
    for (int c = 0; c < h.componentCount && c < kOvkBHJMaxComponents; ++c)
        most = h.components[c].hUpsample > most ? h.components[c].hUpsample : most;
    return h.width / (8 * most) * (8 * most);
}

// Offset of the first marker FF code at or after from; npos when none.
inline size_t FindMarker(const std::vector<uint8_t>& jpeg, int code, size_t from = 2)
{
    for (size_t i = from; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == code)
            return i;
    return std::string::npos;
}

// ---------------------------------------------------------------- lossless streams

// Writes bits MSB first with byte stuffing.
class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>* out) : m_out(out) { }
    void Put(uint32_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) {
            m_byte = static_cast<uint8_t>((m_byte << 1) | ((value >> i) & 1));
            if (++m_count == 8)
                Emit();
        }
    }
    // Pads the last byte with one bits.
    void Flush()
    {
        while (m_count != 0)
            Put(1, 1);
    }

private:
    void Emit()
    {
        m_out->push_back(m_byte);
        if (m_byte == 0xFF)
            m_out->push_back(0x00);
        m_byte = 0;
        m_count = 0;
    }
    std::vector<uint8_t>* m_out;
    uint8_t m_byte = 0;
    int m_count = 0;
};

struct LosslessCase {
    int precision;
    int predictor;
    int pointTransform;
    int components;
    int restartRows;  // restart interval in rows (0 none)
    int maxSample;
};

// The prediction rules the decoder follows: the first sample of the picture
// and of each restart interval from 2^(P - Pt - 1), the first row and the
// rows after a restart from the left, the first column from above.
inline int Predict(const LosslessCase& c, const std::vector<int>& rows, int width, int x, int y, bool first,
                   bool hasPrevious)
{
    auto at = [&](int xx, int yy) { return rows[static_cast<size_t>(yy) * width + xx]; };
    if (first || (x == 0 && !hasPrevious))
        return 1 << (c.precision - c.pointTransform - 1);
    if (x == 0)
        return at(0, y - 1);
    if (!hasPrevious)
        return at(x - 1, y);
    const int ra = at(x - 1, y), rb = at(x, y - 1), rc = at(x - 1, y - 1);
    switch (c.predictor) {
    case 1:
        return ra;
    case 2:
        return rb;
    case 3:
        return rc;
    case 4:
        return ra + rb - rc;
    case 5:
        return ra + ((rb - rc) >> 1);
    case 6:
        return rb + ((ra - rc) >> 1);
    default:
        return (ra + rb) / 2;
    }
}

inline void Segment(std::vector<uint8_t>* out, int marker, const std::vector<uint8_t>& data)
{
    out->push_back(0xFF);
    out->push_back(static_cast<uint8_t>(marker));
    const size_t length = data.size() + 2;
    out->push_back(static_cast<uint8_t>(length >> 8));
    out->push_back(static_cast<uint8_t>(length));
    out->insert(out->end(), data.begin(), data.end());
}

// ---------------------------------------------------------------- baseline streams

// A Huffman table by code lengths (symbols in code order) with its
// canonical codes.
struct Table {
    std::vector<std::vector<int>> byLength;  // symbols of lengths 1..16
    int code[256] = {};
    int length[256] = {};

    explicit Table(const std::vector<std::vector<int>>& lengths) : byLength(lengths)
    {
        byLength.resize(16);
        int c = 0;
        for (int l = 1; l <= 16; ++l) {
            for (int sym : byLength[l - 1]) {
                code[sym] = c++;
                length[sym] = l;
            }
            c <<= 1;
        }
    }
    std::vector<uint8_t> Segment(int tableClass) const
    {
        std::vector<uint8_t> d{static_cast<uint8_t>(tableClass << 4)};
        for (int l = 0; l < 16; ++l)
            d.push_back(static_cast<uint8_t>(byLength[l].size()));
        for (int l = 0; l < 16; ++l)
            for (int sym : byLength[l])
                d.push_back(static_cast<uint8_t>(sym));
        return d;
    }
    void Put(BitWriter& w, int sym) const { w.Put(static_cast<uint32_t>(code[sym]), length[sym]); }
};

// A symbol of size s and its value bits.
inline void PutCoefficient(BitWriter& w, const Table& t, int run, int value)
{
    int s = 0;
    for (int a = value < 0 ? -value : value; a != 0; a >>= 1)
        ++s;
    t.Put(w, run << 4 | s);
    if (s != 0)
        w.Put(static_cast<uint32_t>(value < 0 ? value + (1 << s) - 1 : value), s);
}

// DC categories 0..2 in 2 bits, then one more bit per category up to 11
// (11 bits): small categories fit one look-ahead with their extra bits,
// large ones do not.
inline const Table kDc({{}, {0, 1, 2}, {3}, {4}, {5}, {6}, {7}, {8}, {9}, {10}, {11}});
inline const Table kAc({{}, {0x00, 0x01}, {0xF0, 0xF1, 0xD1}, {0x02}});

// The DC differences of one MCU of a 4:4:4 picture, as coded.
struct DcMcu {
    int y, cb, cr;
};

// A baseline 4:4:4 YCbCr picture one MCU row high (8 rows) made of DC-only
// MCUs, every quantiser q: each block is flat at the sample DC x q / 2 (the
// sinks' scale, four units a level), the DC values being the running sums
// of the differences given.
inline std::vector<uint8_t> DcOnlyStream(const std::vector<DcMcu>& mcus, int q)
{
    const int width = 8 * static_cast<int>(mcus.size());
    std::vector<uint8_t> j{0xFF, 0xD8};
    std::vector<uint8_t> dqt{0x00};
    dqt.resize(65, static_cast<uint8_t>(q));
    Segment(&j, 0xDB, dqt);
    Segment(&j, 0xC0,
            {8, 0, 8, static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width), 3, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11,
             0});
    Segment(&j, 0xC4, kDc.Segment(0));
    Segment(&j, 0xC4, kAc.Segment(1));
    Segment(&j, 0xDA, {3, 1, 0x00, 2, 0x00, 3, 0x00, 0, 63, 0});
    BitWriter w(&j);
    for (const DcMcu& m : mcus)
        for (int dc : {m.y, m.cb, m.cr}) {
            PutCoefficient(w, kDc, 0, dc);
            kAc.Put(w, 0x00);
        }
    w.Flush();
    j.push_back(0xFF);
    j.push_back(0xD9);
    return j;
}

// A lossless stream of the samples (one plane per component, reduced by the
// point transform as the encoder would).
inline std::vector<uint8_t> EncodeLossless(const LosslessCase& c, int width, int height,
                                           const std::vector<std::vector<int>>& planes)
{
    std::vector<uint8_t> out = {0xFF, 0xD8};
    std::vector<uint8_t> sof = {static_cast<uint8_t>(c.precision), static_cast<uint8_t>(height >> 8),
                                static_cast<uint8_t>(height),      static_cast<uint8_t>(width >> 8),
                                static_cast<uint8_t>(width),       static_cast<uint8_t>(c.components)};
    for (int i = 0; i < c.components; ++i) {
        sof.push_back(static_cast<uint8_t>(i + 1));
        sof.push_back(0x11);
        sof.push_back(0);
    }
    Segment(&out, 0xC3, sof);
    // Sizes 0 to 16, all coded in 5 bits.
    std::vector<uint8_t> dht = {0x00};
    for (int l = 1; l <= 16; ++l)
        dht.push_back(l == 5 ? 17 : 0);
    for (int s = 0; s <= 16; ++s)
        dht.push_back(static_cast<uint8_t>(s));
    Segment(&out, 0xC4, dht);
    const int interval = c.restartRows * width;
    if (interval > 0)
        Segment(&out, 0xDD, {static_cast<uint8_t>(interval >> 8), static_cast<uint8_t>(interval)});
    std::vector<uint8_t> sos = {static_cast<uint8_t>(c.components)};
    for (int i = 0; i < c.components; ++i) {
        sos.push_back(static_cast<uint8_t>(i + 1));
        sos.push_back(0x00);
    }
    sos.push_back(static_cast<uint8_t>(c.predictor));
    sos.push_back(0);
    sos.push_back(static_cast<uint8_t>(c.pointTransform));
    Segment(&out, 0xDA, sos);

    std::vector<std::vector<int>> reduced(planes.size());
    for (size_t p = 0; p < planes.size(); ++p)
        for (int v : planes[p])
            reduced[p].push_back(v >> c.pointTransform);
    BitWriter bits(&out);
    bool first = true;
    bool hasPrevious = false;
    int position = 0;
    int restarts = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int comp = 0; comp < c.components; ++comp) {
                const int px = Predict(c, reduced[comp], width, x, y, first, hasPrevious);
                int diff = (reduced[comp][static_cast<size_t>(y) * width + x] - px) & 0xFFFF;
                if (diff >= 32768 && diff != 32768)
                    diff -= 65536;
                int size = 0;
                if (diff == 32768)
                    size = 16;
                else
                    for (int m = diff < 0 ? -diff : diff; m != 0; m >>= 1)
                        ++size;
                bits.Put(static_cast<uint32_t>(size), 5);
                if (size > 0 && size < 16)
                    bits.Put(static_cast<uint32_t>(diff < 0 ? diff + (1 << size) - 1 : diff), size);
            }
            first = false;
            ++position;
            if (interval > 0 && position % interval == 0 && position != width * height) {
                bits.Flush();
                out.push_back(0xFF);
                out.push_back(static_cast<uint8_t>(0xD0 + (restarts++ & 7)));
                first = true;
                hasPrevious = false;
            }
        }
        if (!first)
            hasPrevious = true;
    }
    bits.Flush();
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
}

// A suite whose files the Linux tools make once, into a folder the suite
// shares (Suite: the deriving fixture, one folder each). SetUpTestSuite
// calls MakeFolder, writes its inputs and runs its script with InFolder.
template <class Suite> class ToolFolderSuite : public ::testing::Test {
public:
    static void MakeFolder() { s_folder = new corvane_test::TempFolder(); }
    static void TearDownTestSuite()
    {
        delete s_folder;
        s_folder = nullptr;
    }
    // Runs the shell command in the folder: its exit status, output in *output.
    static int InFolder(const std::string& command, std::string* output = nullptr)
    {
        return corvane_test::RunHostCommand("cd '" + corvane_test::UnixPath(s_folder->Path()) + "' && " + command,
                                            output);
    }
    // The bytes of <name>.jpg in the folder.
    static std::vector<uint8_t> Jpeg(const std::string& name)
    {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(corvane_test::ReadWholeFile(s_folder->File(name + ".jpg"), &bytes)) << name;
        return bytes;
    }

    static corvane_test::TempFolder* s_folder;
};

template <class Suite> corvane_test::TempFolder* ToolFolderSuite<Suite>::s_folder = nullptr;

}  // namespace jpeg_test

#endif
