/*
 * Builds synthetic camera JPEGs in a folder and records beside each one what was put into it.
 * MakeCameraFiles has ImageMagick and cjpeg draw a few pictures and thumbnails, then assembles
 * every file in memory: SOI, an Exif segment, sometimes ICC and IPTC segments, and a picture body
 * stripped of its own metadata. ExifBlock collects entries per directory, Directory turns them
 * into bytes, and pointers are patched once their targets have a place. One Rng runs through the
 * whole loop, so adding, removing or moving a draw changes what follows it.
 */
#include "CameraFilesSupport.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <map>

#include "BenchSupport.h"

namespace bench {

namespace {
namespace camera_files_support {

typedef std::vector<uint8_t> Bytes;

// xorshift32: the same seed gives the same folder on every machine.
class Rng {
public:
    // Xorshift maps zero to zero, so a zero seed would give nothing but zeros. It becomes 1, which
    // makes seeds 0 and 1 equivalent.
    explicit Rng(uint32_t seed) : m_state(seed ? seed : 1) { }
    // Each of the three steps is reversible, so a nonzero state never turns into zero. From state
    // 1 the first result is 270369.
    uint32_t Next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }
    // n is the divisor and must be above zero; the result lies in 0 to n - 1.
    int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
    // Both ends are included: Range(1, 3) is 1 + Below(3), so 1, 2 or 3. high must not be less
    // than low.
    int Range(int low, int high) { return low + Below(high - low + 1); }
    // Below(100) gives 0 to 99, so 0 percent never holds and 100 always does. A draw is spent in
    // either case.
    bool Chance(int percent) { return Below(100) < percent; }
    // The result refers into the caller's array. With a braced list that array is a temporary that
    // lives until the end of the full expression, so copy or use the result there. Repeating a
    // value raises its share: 1 takes three of the six places in {1, 1, 1, 6, 8, 3}.
    template <class T, size_t N> const T& Pick(const T (&items)[N]) { return items[Below(static_cast<int>(N))]; }

private:
    uint32_t m_state;
};

// TIFF field type codes. The enum is unscoped and 16 bits wide, so its values convert to the type
// field without a cast.
enum : uint16_t {
    kByte = 1,
    kAscii = 2,
    kShort = 3,
    kLong = 4,
    kRational = 5,
    kUndefined = 7,
    kSShort = 8,
    kSLong = 9,
    kSRational = 10,
};

// One directory entry. A value whose bytes depend on where it lands (a
// maker note whose offsets count from the TIFF header) is made by `at` from
// its own offset; count already gives its length.
struct Entry {
    uint16_t tag = 0;
    uint16_t type = 0;
    // In units of the type, not in bytes: one rational counts as 1 though it takes eight bytes.
    uint32_t count = 0;
    // Already in the byte order of the file, since Directory copies it unchanged. It is not read
    // when `at` is set.
    Bytes value;
    // Has to return as many bytes as count and type announce; Directory does not compare the two.
    std::function<Bytes(uint32_t)> at;
};

// Bytes per value. Directory multiplies this by count to decide whether a value fits in its entry.
// Byte, ASCII and undefined data share the default of 1, and so would a type not listed here.
int TypeSize(uint16_t type)
{
    switch (type) {
    case kShort:
    case kSShort:
        return 2;
    case kLong:
    case kSLong:
        return 4;
    case kRational:
    case kSRational:
        return 8;
    default:
        return 1;
    }
}

// Values and entries in one byte order.
class Order {
public:
    explicit Order(bool big) : m_big(big) { }
    bool Big() const { return m_big; }
    // 0x1234 is stored as 12 34 when big and 34 12 otherwise. Bits above the low 16 are dropped,
    // which lets callers pass wider integers.
    void Put16(uint8_t* p, uint32_t v) const
    {
        p[m_big ? 0 : 1] = static_cast<uint8_t>(v >> 8);
        p[m_big ? 1 : 0] = static_cast<uint8_t>(v);
    }
    void Put32(uint8_t* p, uint32_t v) const
    {
        // i counts from the most significant byte: i = 0 takes v >> 24 and puts it in p[0] when
        // big, in p[3] otherwise.
        for (int i = 0; i < 4; ++i)
            p[m_big ? i : 3 - i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    }
    void Add16(Bytes* b, uint32_t v) const
    {
        // Grow first, take the address afterwards: resize may move the buffer.
        b->resize(b->size() + 2);
        Put16(&(*b)[b->size() - 2], v);
    }
    void Add32(Bytes* b, uint32_t v) const
    {
        b->resize(b->size() + 4);
        Put32(&(*b)[b->size() - 4], v);
    }

    // Does not compare count with the size of value. The helpers below derive count from the data,
    // so prefer them to calling this directly.
    Entry Make(uint16_t tag, uint16_t type, uint32_t count, Bytes value) const
    {
        Entry e;
        e.tag = tag;
        e.type = type;
        e.count = count;
        e.value = std::move(value);
        return e;
    }
    // count includes the terminating zero, so "R98" counts 4 and still fits inside its entry.
    // padTo is a minimum filled up with zeros; longer text is kept whole.
    Entry Ascii(uint16_t tag, const std::string& text, size_t padTo = 0) const
    {
        Bytes b(text.begin(), text.end());
        b.push_back(0);
        if (b.size() < padTo)
            b.resize(padTo, 0);
        return Make(tag, kAscii, static_cast<uint32_t>(b.size()), b);
    }
    // Signed data comes in as bit patterns: 0xFFE0 with kSShort reads as -32.
    Entry Shorts(uint16_t tag, const std::vector<uint32_t>& v, uint16_t type = kShort) const
    {
        Bytes b;
        for (uint32_t x : v)
            Add16(&b, x);
        return Make(tag, type, static_cast<uint32_t>(v.size()), b);
    }
    Entry Short(uint16_t tag, uint32_t v) const { return Shorts(tag, {v}); }
    Entry Longs(uint16_t tag, const std::vector<uint32_t>& v, uint16_t type = kLong) const
    {
        Bytes b;
        for (uint32_t x : v)
            Add32(&b, x);
        return Make(tag, type, static_cast<uint32_t>(v.size()), b);
    }
    Entry Long(uint16_t tag, uint32_t v) const { return Longs(tag, {v}); }
    // Numerator, denominator pairs.
    Entry Rationals(uint16_t tag, const std::vector<uint32_t>& v, uint16_t type = kRational) const
    {
        Bytes b;
        for (uint32_t x : v)
            Add32(&b, x);
        // Two longs make one value: {35, 10, 56, 10} has count 2 and takes 16 bytes. The list must
        // have an even length.
        return Make(tag, type, static_cast<uint32_t>(v.size() / 2), b);
    }
    // Here count is the number of bytes, so the type has to be a one-byte one such as kByte or
    // kUndefined. The bytes go out as given in either byte order.
    Entry Raw(uint16_t tag, uint16_t type, const Bytes& b) const
    {
        return Make(tag, type, static_cast<uint32_t>(b.size()), b);
    }

private:
    bool m_big;
};

// Leaves out the terminating zero, unlike Order::Ascii. Callers that need one append it
// themselves.
Bytes Text(const char* s)
{
    return Bytes(s, s + strlen(s));
}

// A directory whose first byte lies `position` bytes after the base its
// offsets count from: the count, the entries sorted by tag, the next field,
// then the values that do not fit in four bytes (each at an even offset).
// fields receives, by tag, where each entry's value field lies in the
// answer; nextField where the next field lies.
Bytes Directory(const Order& o, std::vector<Entry> entries, uint32_t position, uint32_t next = 0,
                std::map<uint16_t, size_t>* fields = nullptr, size_t* nextField = nullptr)
{
    // TIFF wants ascending tags. The sort works on this function's own copy, and equal tags keep
    // the order they were given in. Indexes in outOfLine refer to the sorted list, so nothing may
    // be reordered after this.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    Bytes d;
    o.Add16(&d, static_cast<uint32_t>(entries.size()));
    std::vector<size_t> outOfLine;
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        o.Add16(&d, e.tag);
        o.Add16(&d, e.type);
        o.Add32(&d, e.count);
        // The place is relative to the directory's first byte; the caller adds where the directory
        // itself lies. If a tag occurs twice, the later entry wins.
        if (fields)
            (*fields)[e.tag] = d.size();
        // Two shorts take 4 bytes and stay in the entry, three take 6 and move behind the table.
        // An entry with `at` moves out whatever its size, because its bytes need an offset first.
        const size_t size = static_cast<size_t>(e.count) * TypeSize(e.type);
        if (size <= 4 && !e.at) {
            // Short values sit at the front of the field in both byte orders, zeros after them:
            // the short 6 becomes 00 06 00 00 when big and 06 00 00 00 otherwise.
            for (size_t k = 0; k < 4; ++k)
                d.push_back(k < e.value.size() ? e.value[k] : 0);
        } else {
            // Holds the place so that every entry stays 12 bytes long; the loop below writes the
            // real offset.
            o.Add32(&d, 0);
            outOfLine.push_back(i);
        }
    }
    if (nextField)
        *nextField = d.size();
    o.Add32(&d, next);
    for (size_t i : outOfLine) {
        // Padding looks at the directory's own length, so offsets are even only when position is
        // even, as it is for the callers here. In return the total length does not depend on
        // position, and the MakerNote count relies on that.
        if (d.size() & 1)
            d.push_back(0);
        const uint32_t offset = position + static_cast<uint32_t>(d.size());
        // Two bytes of entry count, 12 bytes per entry, and the value field 8 bytes into its
        // entry: for i = 1 that is 2 + 12 + 8 = 22.
        o.Put32(&d[2 + 12 * i + 8], offset);
        const Bytes value = entries[i].at ? entries[i].at(offset) : entries[i].value;
        d.insert(d.end(), value.begin(), value.end());
    }
    return d;
}

// ------------------------------------------------------------ maker notes

struct NoteMaker {
    // Selects the note's header and contents. Rows with kNone give files without a MakerNote.
    Maker maker;
    const char* make;
    // ExifBlock picks with Below(4), so a row has to fill all four; a shorter one would leave null
    // pointers.
    const char* models[4];
};

// MakeCameraFiles deals the rows out in this order: file 0 is an Apple, file 2 a Talvorn, and file
// 9 an Apple again.
const NoteMaker kMakers[] = {
    {Maker::kNone, "Apple", {"iPhone 8", "iPhone XS", "iPhone 12 Pro", "iPad Air"}},
    {Maker::kNone, "SONY", {"ILCE-7M3", "DSC-RX100M5", "ILCE-6400", "DSC-HX90V"}},
    {Maker::kTalvorn, "Talvorn", {"Talvorn X100", "Talvorn K7301", "Talvorn S20", "Talvorn X200"}},
    {Maker::kCanon, "Canon", {"Canon EOS 80D", "Canon EOS 5D Mark IV", "Canon PowerShot G7 X", "Canon EOS R6"}},
    {Maker::kNikon, "NIKON CORPORATION", {"NIKON D750", "NIKON D7200", "NIKON Z 6", "NIKON D3500"}},
    {Maker::kPentax, "PENTAX Corporation", {"PENTAX K-5", "PENTAX K-3", "PENTAX K-70", "PENTAX KP"}},
    {Maker::kFuji, "FUJIFILM", {"X-T2", "X100F", "X-E3", "FinePix S5Pro"}},
    {Maker::kMinolta, "KONICA MINOLTA", {"DYNAX 5D", "DiMAGE A2", "MAXXUM 7D", "DiMAGE Z5"}},
    {Maker::kMamiya, "Mamiya", {"Mamiya ZD", "Mamiya 645AFD", "Mamiya DM22", "Mamiya DM33"}},
};

// A non-negative first becomes element 0 without a draw; a negative one leaves that element random
// too. Indexes 0, 5, 10 and so on cover the full 16-bit range, the others stay at 0 to 39.
std::vector<uint32_t> ShortArray(Rng& r, int n, int first)
{
    std::vector<uint32_t> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<size_t>(i)] = i == 0 && first >= 0 ? static_cast<uint32_t>(first)
                                                         : r.Below(i % 5 == 0 ? 65536 : 40);
    return v;
}

std::vector<Entry> TalvornNote(const Order& o, Rng& r, bool mamiya)
{
    std::vector<Entry> e;
    e.push_back(o.Short(0x0001, r.Range(1, 3)));
    e.push_back(o.Ascii(0x0002, mamiya ? "MZD-1.02" : "TLV-2.10"));
    e.push_back(o.Long(0x0003, r.Next() & 0xFFFFF));
    // The Mamiya form stops here with five entries; the rest belongs to the longer Talvorn form.
    if (mamiya) {
        e.push_back(o.Shorts(0x0010, ShortArray(r, r.Range(4, 24), -1)));
        e.push_back(o.Rationals(0x0011, {static_cast<uint32_t>(r.Range(400, 900)), 1000}));
        return e;
    }
    e.push_back(o.Shorts(0x103A, {static_cast<uint32_t>(r.Below(4))}));
    e.push_back(o.Rationals(0x300D, {static_cast<uint32_t>(r.Range(200, 440)), 10}));
    if (r.Chance(60))
        e.push_back(o.Shorts(
            0x3010, {static_cast<uint32_t>(r.Range(300, 700)), 256, static_cast<uint32_t>(r.Range(300, 700))}));
    // Nine signed shorts written as bit patterns: 0xFFE0 is -32 and 0xFFFA is -6.
    if (r.Chance(60))
        e.push_back(o.Shorts(0x3011, {300, 0xFFE0, 0xFFEC, 0xFFF0, 290, 0xFFF6, 0xFFFA, 0xFFE6, 288}, kSShort));
    if (r.Chance(40)) {
        std::vector<uint32_t> curve(static_cast<size_t>(r.Range(16, 64)));
        // A ramp from 0 to 4095 for any number of points: with 16 of them, index 1 gives 4095 / 15
        // = 273. There are at least 16 points, so the divisor cannot be zero.
        for (size_t i = 0; i < curve.size(); ++i)
            curve[i] = static_cast<uint32_t>(i * 4095 / (curve.size() - 1));
        e.push_back(o.Shorts(0x3013, curve));
    }
    e.push_back(o.Long(0x3040, static_cast<uint32_t>(r.Below(4))));
    e.push_back(o.Shorts(0x3041, {static_cast<uint32_t>(r.Below(5)), static_cast<uint32_t>(r.Below(5))}));
    e.push_back(o.Shorts(0x3042,
                         {static_cast<uint32_t>(r.Pick({0u, 16u, 17u, 18u, 20u})),
                          static_cast<uint32_t>(r.Pick({0u, 5500u, 6500u})), static_cast<uint32_t>(r.Range(0, 3))},
                         kSShort));
    e.push_back(o.Shorts(0x3044, {static_cast<uint32_t>(r.Range(0, 4)), 2, 4}, kSShort));
    e.push_back(o.Shorts(0x3045, {static_cast<uint32_t>(r.Range(0, 4)), 2, 4}, kSShort));
    e.push_back(o.Shorts(0x3046, {static_cast<uint32_t>(r.Range(0, 4)), 2, 4}, kSShort));
    e.push_back(o.Short(0x3047, r.Below(5)));
    e.push_back(o.Short(0x304B, r.Below(2)));
    e.push_back(o.Shorts(0x304D, {static_cast<uint32_t>(r.Range(1, 5)), static_cast<uint32_t>(r.Below(2))}));
    e.push_back(o.Short(0x304E, r.Range(1, 5)));
    e.push_back(o.Short(0x304F, r.Range(0, 3)));
    e.push_back(o.Short(0x3050, r.Below(8)));
    e.push_back(o.Shorts(0x3051, {static_cast<uint32_t>(r.Below(3)), static_cast<uint32_t>(r.Range(1, 9))}));
    if (r.Chance(80))
        e.push_back(o.Ascii(0x3052, r.Pick({"Talvorn 35mm F2.8", "Talvorn 18-55mm F3.5-5.6", "Talvorn 50mm F1.4"})));
    e.push_back(
        o.Shorts(0x3053, {static_cast<uint32_t>(r.Range(600, 900)), static_cast<uint32_t>(r.Range(900, 1400))}));
    e.push_back(o.Shorts(0x3054, {static_cast<uint32_t>(r.Range(18, 35)), static_cast<uint32_t>(r.Range(35, 200))}));
    e.push_back(o.Short(0x3055, r.Below(2)));
    e.push_back(o.Ascii(0x3056, "TLV" + std::to_string(r.Range(100000, 999999))));
    e.push_back(o.Raw(0x3057, kByte, {1, 0, 2, 0, 0, 0, static_cast<uint8_t>(r.Range(1, 9)), 0}));
    return e;
}

std::vector<Entry> CanonNote(const Order& o, Rng& r, const std::string& model)
{
    std::vector<Entry> e;
    // Element 0 of this array holds its length in bytes, so 40 shorts start with 80. The array at
    // 0x0004 follows the same rule, and both lengths vary from file to file.
    const int settings = r.Range(40, 48);
    e.push_back(o.Shorts(0x0001, ShortArray(r, settings, settings * 2)));
    e.push_back(o.Shorts(0x0002, {0, static_cast<uint32_t>(r.Range(18, 200)), 36, 24}));
    e.push_back(o.Shorts(0x0003, {0, 0, 0, 0}));
    const int shot = r.Range(30, 34);
    e.push_back(o.Shorts(0x0004, ShortArray(r, shot, shot * 2)));
    e.push_back(o.Ascii(0x0006, model));
    e.push_back(
        o.Ascii(0x0007, "Firmware Version " + std::to_string(r.Range(1, 3)) + ".0." + std::to_string(r.Below(9))));
    // Padded to a fixed 32 bytes, so the empty choice is written as 32 zeros rather than as a
    // single one.
    if (r.Chance(50))
        e.push_back(o.Ascii(0x0009, r.Pick({"A. Photographer", "", "Studio"}), 32));
    // The mask clears the top bit, so the number stays non-negative even when read as signed.
    e.push_back(o.Long(0x000C, r.Next() & 0x7FFFFFFF));
    e.push_back(o.Long(0x0010, 0x80000000u | static_cast<uint32_t>(r.Below(0x400))));
    if (r.Chance(60))
        e.push_back(o.Shorts(0x0013, {0, 159, 7, 112}));
    if (r.Chance(70))
        e.push_back(
            o.Ascii(0x0095, r.Pick({"EF24-105mm f/4L IS USM", "EF50mm f/1.8 STM", "RF24-105mm F4 L IS USM"}), 70));
    if (r.Chance(50))
        e.push_back(o.Ascii(0x0096, "UC" + std::to_string(r.Range(1000000, 9999999))));
    return e;
}

std::vector<Entry> NikonNote(const Order& o, Rng& r, int iso)
{
    std::vector<Entry> e;
    // Text adds no terminator, which keeps this at exactly four bytes and inside its entry.
    e.push_back(o.Raw(0x0001, kUndefined, Text("0210")));
    // An iso of zero is written as 200.
    e.push_back(o.Shorts(0x0002, {0, static_cast<uint32_t>(iso ? iso : 200)}));
    // The trailing spaces are part of the value. They bring each choice to six characters, so the
    // count is 7 whichever is drawn.
    e.push_back(o.Ascii(0x0004, r.Pick({"FINE  ", "NORMAL", "BASIC "})));
    e.push_back(o.Ascii(0x0005, r.Pick({"AUTO        ", "SUNNY       ", "CLOUDY      "})));
    e.push_back(o.Ascii(0x0006, r.Pick({"AUTO  ", "NORMAL", "HIGH  "})));
    e.push_back(o.Ascii(0x0007, r.Pick({"AF-S  ", "AF-C  ", "MANUAL"})));
    if (r.Chance(70))
        e.push_back(o.Ascii(0x0008, r.Pick({"NORMAL      ", "SLOW        "})));
    if (r.Chance(60))
        e.push_back(o.Raw(0x000D, kUndefined, {0, 1, 6, 0}));
    if (r.Chance(60))
        e.push_back(o.Raw(0x0012, kUndefined, {static_cast<uint8_t>(r.Below(6)), 1, 6, 0}));
    e.push_back(o.Ascii(0x001D, std::to_string(r.Range(1000000, 9999999))));
    e.push_back(o.Raw(0x0083, kByte, {static_cast<uint8_t>(r.Below(16))}));
    // tele is built on wide, so it is never the shorter one: 24 and a draw of 60 give 24/1 and
    // 84/1. The fixed pairs after them are 3.5 and 5.6.
    const uint32_t wide = static_cast<uint32_t>(r.Range(18, 35)), tele = wide + static_cast<uint32_t>(r.Range(0, 100));
    e.push_back(o.Rationals(0x0084, {wide, 1, tele, 1, 35, 10, 56, 10}));
    if (r.Chance(70))
        e.push_back(o.Short(0x0089, r.Below(16)));
    if (r.Chance(50))
        e.push_back(o.Raw(0x008B, kUndefined, {64, 1, 12, 0}));
    return e;
}

// Each value in this note fits in four bytes, so Directory puts nothing after the next field and
// the note contains no offsets.
std::vector<Entry> PentaxNote(const Order& o, Rng& r, int iso)
{
    std::vector<Entry> e;
    e.push_back(o.Raw(0x0000, kByte, {3, 0, 0, 0}));
    e.push_back(o.Short(0x0001, r.Below(3)));
    e.push_back(o.Long(0x0005, 0x12000 + static_cast<uint32_t>(r.Below(0x1000))));
    e.push_back(o.Short(0x0008, r.Below(4)));
    e.push_back(o.Short(0x0009, r.Below(8)));
    e.push_back(o.Short(0x000D, r.Below(4)));
    // An iso of zero gives 3 and spends no draw; otherwise the value is 3 to 22.
    e.push_back(o.Short(0x0014, iso ? 3 + r.Below(20) : 3));
    e.push_back(o.Short(0x0017, r.Below(3)));
    e.push_back(o.Short(0x0019, r.Below(9)));
    e.push_back(o.Long(0x001D, static_cast<uint32_t>(r.Range(1800, 20000))));
    if (r.Chance(70))
        e.push_back(o.Long(0x0029, static_cast<uint32_t>(r.Below(100000))));
    e.push_back(o.Raw(0x003F, kByte, {static_cast<uint8_t>(r.Range(3, 8)), static_cast<uint8_t>(r.Below(250))}));
    return e;
}

std::vector<Entry> FujiNote(const Order& o, Rng& r)
{
    std::vector<Entry> e;
    e.push_back(o.Raw(0x0000, kUndefined, Text("0130")));
    e.push_back(o.Ascii(0x0010, "FF" + std::to_string(r.Range(10000000, 99999999)) + " 593331303031"));
    e.push_back(o.Ascii(0x1000, r.Pick({"NORMAL ", "FINE   "})));
    e.push_back(o.Short(0x1001, r.Range(1, 5)));
    e.push_back(o.Short(0x1002, r.Pick({0u, 256u, 512u, 768u})));
    e.push_back(o.Short(0x1003, r.Pick({0u, 256u, 512u})));
    e.push_back(o.Short(0x1004, r.Pick({0u, 256u, 768u})));
    e.push_back(o.Short(0x1010, r.Below(4)));
    // Zero over 100: the denominator stays nonzero, so the value is a valid 0.
    e.push_back(o.Rationals(0x1011, {0, 100}, kSRational));
    e.push_back(o.Short(0x1020, r.Below(2)));
    e.push_back(o.Short(0x1021, r.Below(2)));
    if (r.Chance(60))
        e.push_back(o.Short(0x1030, r.Below(2)));
    e.push_back(o.Short(0x1031, r.Below(5)));
    // These three tags appear together or not at all.
    if (r.Chance(60)) {
        e.push_back(o.Short(0x1300, r.Below(2)));
        e.push_back(o.Short(0x1301, r.Below(2)));
        e.push_back(o.Short(0x1302, r.Below(2)));
    }
    return e;
}

std::vector<Entry> MinoltaNote(const Order& o, Rng& r)
{
    std::vector<Entry> e;
    e.push_back(o.Raw(0x0000, kUndefined, Text("MLT0")));
    e.push_back(o.Long(0x0100, static_cast<uint32_t>(r.Below(8))));
    e.push_back(o.Long(0x0101, static_cast<uint32_t>(r.Below(6))));
    e.push_back(o.Long(0x0102, static_cast<uint32_t>(r.Below(6))));
    e.push_back(o.Long(0x0103, static_cast<uint32_t>(r.Below(4))));
    // 0, 1/3 or 2/3. At eight bytes this is the one value of the note that does not fit in its
    // entry.
    e.push_back(o.Rationals(0x0104, {static_cast<uint32_t>(r.Below(3)), 3}, kSRational));
    if (r.Chance(70))
        e.push_back(o.Long(0x0107, static_cast<uint32_t>(r.Below(2))));
    e.push_back(o.Long(0x010A, static_cast<uint32_t>(r.Below(3))));
    if (r.Chance(60))
        e.push_back(o.Long(0x010B, static_cast<uint32_t>(r.Below(8))));
    e.push_back(o.Long(0x010C, static_cast<uint32_t>(r.Below(40))));
    return e;
}

// The MakerNote value at `offset` from the TIFF header, and its tag count.
Bytes MakerNoteBytes(Maker maker, const Order& container, const std::vector<Entry>& entries, uint32_t offset)
{
    // Runs twice for a note: ExifBlock calls it with offset 0 to learn the length, and Directory
    // calls it through Entry::at with the real offset. Both runs must give the same length, which
    // holds because each header is fixed and Directory's length does not depend on position.
    Bytes note;
    switch (maker) {
    case Maker::kTalvorn:
        note = {'T', 'A', 'L', 'V', 'O', 0, 0, 0};
        break;
    case Maker::kMamiya:
        note = {'T', 'A', 'L', 'V', 'O', 0, 1, 0};
        break;
    case Maker::kPentax:
        // Six bytes, the last two naming the byte order of the surrounding block. An even header
        // length matters here: it keeps the directory behind it at an even offset.
        note = {'A',
                'O',
                'C',
                0,
                static_cast<uint8_t>(container.Big() ? 'M' : 'I'),
                static_cast<uint8_t>(container.Big() ? 'M' : 'I')};
        break;
    case Maker::kNikon: {
        // "Nikon", 0, version, then a TIFF header in the container's order
        // whose offsets the directory uses.
        note = {'N', 'i', 'k', 'o', 'n', 0, 2, 0x10, 0, 0};
        const uint8_t o = container.Big() ? 'M' : 'I';
        note.push_back(o);
        note.push_back(o);
        container.Add16(&note, 42);
        container.Add32(&note, 8);
        // The inner header starts at byte 10 of the note, so a directory 8 bytes after it lies at
        // byte 18. `offset` plays no part: this note has the same bytes wherever it lands.
        const Bytes d = Directory(container, entries, 8);
        note.insert(note.end(), d.begin(), d.end());
        return note;
    }
    case Maker::kFuji: {
        // Always little-endian, offsets from the note's first byte.
        note = {'F', 'U', 'J', 'I', 'F', 'I', 'L', 'M', 12, 0, 0, 0};
        // The 12 passed here matches the 12 stored in bytes 8 to 11 of the header, which is also
        // the header's length. Change them together.
        const Bytes d = Directory(Order(false), entries, 12);
        note.insert(note.end(), d.begin(), d.end());
        return note;
    }
    default:
        break;
    }
    // The rest count from the TIFF header.
    const Bytes d = Directory(container, entries, offset + static_cast<uint32_t>(note.size()));
    // A note at offset 1000 with the 8-byte Talvorn header has its directory at 1008. Canon and
    // Minolta have no header, so theirs starts at 1000.
    note.insert(note.end(), d.begin(), d.end());
    return note;
}

// ------------------------------------------------------------ the blocks

std::string DateText(Rng& r, char dateSeparator = ':')
{
    char s[32];
    // Days stop at 28 so that the date exists in every month. The text is 19 characters long, and
    // its first ten are the date alone.
    snprintf(s, sizeof s, "%04d%c%02d%c%02d %02d:%02d:%02d", r.Range(2003, 2026), dateSeparator, r.Range(1, 12),
             dateSeparator, r.Range(1, 28), r.Below(24), r.Below(60), r.Below(60));
    return s;
}

struct Thumb {
    Bytes bytes;
};

// The Exif TIFF block of one file.
Bytes ExifBlock(Rng& r, const NoteMaker& m, CameraFile* f, const Bytes* thumbnail, int width, int height)
{
    // The caller must have set f->bigEndian by now. Orientation, exposure, iso and
    // dateTimeOriginal are stored in f just where the matching tag is written, so f agrees with
    // the file when a tag is left out.
    const Order o(f->bigEndian);
    f->make = m.make;
    f->model = m.models[r.Below(4)];
    std::vector<Entry> ifd0, exif, interop, gps;

    if (r.Chance(30))
        ifd0.push_back(
            o.Ascii(0x010E, r.Pick({"                               ", "OLYMPUS DIGITAL CAMERA", "A test picture"})));
    ifd0.push_back(o.Ascii(0x010F, f->make));
    ifd0.push_back(o.Ascii(0x0110, f->model));
    if (r.Chance(90)) {
        f->orientation = r.Pick({1, 1, 1, 6, 8, 3});
        ifd0.push_back(o.Short(0x0112, static_cast<uint32_t>(f->orientation)));
    }
    const uint32_t dpi = r.Pick({72u, 72u, 180u, 300u, 350u});
    ifd0.push_back(o.Rationals(0x011A, {dpi, 1}));
    ifd0.push_back(o.Rationals(0x011B, {dpi, 1}));
    ifd0.push_back(o.Short(0x0128, 2));
    if (r.Chance(85))
        ifd0.push_back(
            o.Ascii(0x0131, r.Pick({"Ver.1.00 ", "Firmware 2.10", "Adobe Photoshop Lightroom 6.0", "13.2.1"})));
    // One date serves 0x0132, 0x9003 and 0x9004, so the times in a file agree. It is drawn even if
    // none of the three gets written.
    const std::string shot = DateText(r);
    if (r.Chance(90))
        ifd0.push_back(o.Ascii(0x0132, shot));
    if (r.Chance(30))
        ifd0.push_back(o.Ascii(0x013B, r.Pick({"A. Photographer", "Studio North", "J. Doe"})));
    ifd0.push_back(o.Short(0x0213, r.Pick({1u, 2u})));
    if (r.Chance(35))
        ifd0.push_back(o.Ascii(0x8298, r.Pick({"(c) 2026", "Copyright J. Doe", "All rights reserved"})));
    // Pointers go in as 0. The entry has to exist already, because the size of this directory
    // decides where its target will lie.
    ifd0.push_back(o.Long(0x8769, 0));
    const bool hasGps = r.Chance(45);
    if (hasGps)
        ifd0.push_back(o.Long(0x8825, 0));

    // Exif directory.
    static const uint32_t kTimes[][2] = {{1, 8000}, {1, 1000}, {1, 250}, {1, 125}, {1, 60},
                                         {1, 30},   {1, 4},    {10, 13}, {2, 1},   {30, 1}};
    if (r.Chance(95)) {
        // Below(10) matches the ten rows of kTimes. A row is numerator and denominator in seconds:
        // {10, 13} is 10/13 s.
        const uint32_t* t = kTimes[r.Below(10)];
        f->exposure[0] = t[0];
        f->exposure[1] = t[1];
        exif.push_back(o.Rationals(0x829A, {t[0], t[1]}));
    }
    if (r.Chance(95))
        exif.push_back(o.Rationals(0x829D, {static_cast<uint32_t>(r.Range(14, 220)), 10}));
    if (r.Chance(80))
        exif.push_back(o.Short(0x8822, r.Below(9)));
    if (r.Chance(90)) {
        // Must come before the maker note is built, since the Nikon and Pentax notes take f->iso.
        f->iso = r.Pick({100, 200, 400, 800, 1600, 3200, 64, 125});
        exif.push_back(o.Short(0x8827, static_cast<uint32_t>(f->iso)));
    }
    exif.push_back(o.Raw(0x9000, kUndefined, Text(r.Pick({"0220", "0221", "0230", "0231"}))));
    if (r.Chance(95)) {
        f->dateTimeOriginal = shot;
        exif.push_back(o.Ascii(0x9003, shot));
    }
    if (r.Chance(85))
        exif.push_back(o.Ascii(0x9004, shot));
    if (r.Chance(40))
        exif.push_back(o.Ascii(0x9010, r.Pick({"+01:00", "-05:00", "+09:00"})));
    if (r.Chance(80))
        exif.push_back(o.Raw(0x9101, kUndefined, {1, 2, 3, 0}));
    if (r.Chance(40))
        exif.push_back(o.Rationals(0x9102, {static_cast<uint32_t>(r.Range(2, 8)), 1}));
    // The cast keeps the two's complement bits: -2000 is stored as 0xFFFFF830, which kSRational
    // reads as -2000, so the value is -2000/1000 = -2.
    if (r.Chance(60))
        exif.push_back(o.Rationals(0x9201, {static_cast<uint32_t>(r.Range(-2000, 13000)), 1000}, kSRational));
    if (r.Chance(60))
        exif.push_back(o.Rationals(0x9202, {static_cast<uint32_t>(r.Range(100, 900)), 100}));
    if (r.Chance(40))
        exif.push_back(o.Rationals(0x9203, {static_cast<uint32_t>(r.Range(-500, 1200)), 100}, kSRational));
    // Thirds of a step from -6/3 to 6/3, so -2 to +2.
    if (r.Chance(90))
        exif.push_back(o.Rationals(0x9204, {static_cast<uint32_t>(r.Range(-6, 6)), 3}, kSRational));
    if (r.Chance(70))
        exif.push_back(o.Rationals(0x9205, {static_cast<uint32_t>(r.Range(100, 500)), 100}));
    if (r.Chance(30))
        exif.push_back(o.Rationals(0x9206, {static_cast<uint32_t>(r.Range(30, 9000)), 100}));
    if (r.Chance(85))
        exif.push_back(o.Short(0x9207, r.Pick({1u, 2u, 3u, 5u, 6u})));
    if (r.Chance(60))
        exif.push_back(o.Short(0x9208, r.Pick({0u, 1u, 2u, 4u, 10u, 255u})));
    if (r.Chance(90))
        exif.push_back(o.Short(0x9209, r.Pick({0u, 16u, 24u, 25u, 9u, 1u})));
    if (r.Chance(95))
        exif.push_back(o.Rationals(0x920A, {static_cast<uint32_t>(r.Range(40, 3000)), 10}));
    if (r.Chance(20))
        exif.push_back(
            o.Shorts(0x9214, {static_cast<uint32_t>(r.Below(4000)), static_cast<uint32_t>(r.Below(3000)),
                              static_cast<uint32_t>(r.Range(10, 900)), static_cast<uint32_t>(r.Range(10, 900))}));
    std::vector<Entry> note;
    switch (m.maker) {
    case Maker::kTalvorn:
    case Maker::kMamiya:
        note = TalvornNote(o, r, m.maker == Maker::kMamiya);
        break;
    case Maker::kCanon:
        note = CanonNote(o, r, f->model);
        break;
    case Maker::kNikon:
        note = NikonNote(o, r, f->iso);
        break;
    case Maker::kPentax:
        note = PentaxNote(o, r, f->iso);
        break;
    case Maker::kFuji:
        note = FujiNote(o, r);
        break;
    case Maker::kMinolta:
        note = MinoltaNote(o, r);
        break;
    default:
        break;
    }
    // Makers with kNone leave the list empty and get no 0x927C entry at all.
    if (!note.empty()) {
        f->noteTags = static_cast<int>(note.size());
        Entry e;
        e.tag = 0x927C;
        e.type = kUndefined;
        // The table needs the length before the offset is known, so the note is built once at
        // offset 0 just to measure it.
        e.count = static_cast<uint32_t>(MakerNoteBytes(m.maker, o, note, 0).size());
        // Captures copies of the row, the byte order and the entries, so the entry can be copied
        // and sorted without depending on locals. Directory calls it with an offset from the TIFF
        // header.
        e.at = [m, o, note](uint32_t offset) { return MakerNoteBytes(m.maker, o, note, offset); };
        exif.push_back(e);
    }
    if (r.Chance(35)) {
        // An eight-byte character code comes first, then the text without a terminating zero.
        Bytes comment = {'A', 'S', 'C', 'I', 'I', 0, 0, 0};
        const Bytes text = Text(r.Pick({"Holiday", "Wedding, second set", "                    "}));
        comment.insert(comment.end(), text.begin(), text.end());
        exif.push_back(o.Raw(0x9286, kUndefined, comment));
    }
    if (r.Chance(60)) {
        // One or two digits without padding: 7 is written as "7". The three tags share the same
        // text.
        const std::string sub = std::to_string(r.Below(100));
        exif.push_back(o.Ascii(0x9290, sub));
        exif.push_back(o.Ascii(0x9291, sub));
        exif.push_back(o.Ascii(0x9292, sub));
    }
    exif.push_back(o.Raw(0xA000, kUndefined, Text("0100")));
    exif.push_back(o.Short(0xA001, r.Pick({1u, 1u, 65535u})));
    // The same two tags occur as longs in some files and as shorts in others. The largest body is
    // 3000 wide, so shorts are wide enough.
    if (r.Chance(50)) {
        exif.push_back(o.Long(0xA002, static_cast<uint32_t>(width)));
        exif.push_back(o.Long(0xA003, static_cast<uint32_t>(height)));
    } else {
        exif.push_back(o.Short(0xA002, static_cast<uint32_t>(width)));
        exif.push_back(o.Short(0xA003, static_cast<uint32_t>(height)));
    }
    const bool hasInterop = r.Chance(75);
    if (hasInterop)
        exif.push_back(o.Long(0xA005, 0));
    if (r.Chance(40)) {
        // The factor 1000 cancels against the denominator, leaving 3000 to 9000. The largest
        // numerator, 9000000, fits in 32 bits.
        exif.push_back(o.Rationals(0xA20E, {static_cast<uint32_t>(r.Range(3000, 9000)) * 1000, 1000}));
        exif.push_back(o.Rationals(0xA20F, {static_cast<uint32_t>(r.Range(3000, 9000)) * 1000, 1000}));
        exif.push_back(o.Short(0xA210, r.Pick({2u, 3u})));
    }
    if (r.Chance(70))
        exif.push_back(o.Short(0xA217, 2));
    if (r.Chance(70))
        exif.push_back(o.Raw(0xA300, kUndefined, {3}));
    if (r.Chance(60))
        exif.push_back(o.Raw(0xA301, kUndefined, {1}));
    if (r.Chance(20)) {
        // Two shorts and four single bytes. With an undefined type nothing orders the shorts for
        // us, so they go through Add16.
        Bytes cfa;
        o.Add16(&cfa, 2);
        o.Add16(&cfa, 2);
        const uint8_t pattern[] = {0, 1, 1, 2};
        cfa.insert(cfa.end(), pattern, pattern + 4);
        exif.push_back(o.Raw(0xA302, kUndefined, cfa));
    }
    if (r.Chance(80)) {
        exif.push_back(o.Short(0xA401, r.Below(2)));
        exif.push_back(o.Short(0xA402, r.Below(3)));
        exif.push_back(o.Short(0xA403, r.Below(2)));
    }
    if (r.Chance(50))
        exif.push_back(o.Rationals(0xA404, {static_cast<uint32_t>(r.Below(4)), 1}));
    if (r.Chance(75))
        exif.push_back(o.Short(0xA405, static_cast<uint32_t>(r.Range(24, 300))));
    if (r.Chance(80))
        exif.push_back(o.Short(0xA406, r.Below(4)));
    if (r.Chance(40))
        exif.push_back(o.Short(0xA407, r.Below(5)));
    if (r.Chance(60)) {
        exif.push_back(o.Short(0xA408, r.Below(3)));
        exif.push_back(o.Short(0xA409, r.Below(3)));
        exif.push_back(o.Short(0xA40A, r.Below(3)));
    }
    if (r.Chance(30))
        exif.push_back(o.Short(0xA40C, r.Below(4)));
    if (r.Chance(30))
        exif.push_back(o.Ascii(0xA420, "0123456789abcdef0123456789abcdef"));
    if (r.Chance(40))
        exif.push_back(o.Ascii(0xA431, std::to_string(r.Range(100000, 99999999))));
    if (r.Chance(40)) {
        const uint32_t wide = static_cast<uint32_t>(r.Range(18, 35));
        exif.push_back(o.Rationals(0xA432, {wide, 1, wide + static_cast<uint32_t>(r.Below(100)), 1, 35, 10, 56, 10}));
    }
    if (r.Chance(30))
        exif.push_back(o.Ascii(0xA433, f->make));
    if (r.Chance(50))
        exif.push_back(o.Ascii(0xA434, r.Pick({"24-105mm F4", "50mm F1.8", "18-55mm F3.5-5.6", "XF35mmF2 R WR"})));

    // The same flag added the 0xA005 pointer above and guards its patch below. Keep the three in
    // step, and likewise those for hasGps.
    if (hasInterop) {
        interop.push_back(o.Ascii(0x0001, r.Pick({"R98", "R98", "R03", "THM"})));
        interop.push_back(o.Raw(0x0002, kUndefined, Text("0100")));
        if (r.Chance(20)) {
            interop.push_back(o.Short(0x1001, static_cast<uint32_t>(width)));
            interop.push_back(o.Short(0x1002, static_cast<uint32_t>(height)));
        }
    }
    if (hasGps) {
        gps.push_back(o.Raw(0x0000, kByte, {2, static_cast<uint8_t>(r.Range(2, 3)), 0, 0}));
        gps.push_back(o.Ascii(0x0001, r.Pick({"N", "S"})));
        // Degrees, minutes, and seconds in hundredths: 48, 51 and 2430 mean 48 degrees 51 minutes
        // 24.30 seconds.
        gps.push_back(o.Rationals(0x0002, {static_cast<uint32_t>(r.Below(90)), 1, static_cast<uint32_t>(r.Below(60)), 1,
                                           static_cast<uint32_t>(r.Below(6000)), 100}));
        gps.push_back(o.Ascii(0x0003, r.Pick({"E", "W"})));
        gps.push_back(o.Rationals(0x0004, {static_cast<uint32_t>(r.Below(180)), 1, static_cast<uint32_t>(r.Below(60)),
                                           1, static_cast<uint32_t>(r.Below(6000)), 100}));
        if (r.Chance(70)) {
            gps.push_back(o.Raw(0x0005, kByte, {static_cast<uint8_t>(r.Below(2))}));
            gps.push_back(o.Rationals(0x0006, {static_cast<uint32_t>(r.Below(400000)), 100}));
        }
        if (r.Chance(70)) {
            gps.push_back(
                o.Rationals(0x0007, {static_cast<uint32_t>(r.Below(24)), 1, static_cast<uint32_t>(r.Below(60)), 1,
                                     static_cast<uint32_t>(r.Below(60)), 1}));
            // A fresh date cut to its first ten characters; it is not tied to the date in shot.
            gps.push_back(o.Ascii(0x001D, DateText(r).substr(0, 10)));
        }
        if (r.Chance(50))
            gps.push_back(o.Ascii(0x0012, "WGS-84"));
        if (r.Chance(30)) {
            gps.push_back(o.Ascii(0x0010, r.Pick({"T", "M"})));
            gps.push_back(o.Rationals(0x0011, {static_cast<uint32_t>(r.Below(36000)), 100}));
        }
    }
    std::vector<Entry> ifd1;
    if (thumbnail) {
        ifd1.push_back(o.Short(0x0103, 6));
        ifd1.push_back(o.Rationals(0x011A, {72, 1}));
        ifd1.push_back(o.Rationals(0x011B, {72, 1}));
        ifd1.push_back(o.Short(0x0128, 2));
        // The thumbnail's offset, 0 until it is placed. Its length in the next entry is known
        // already.
        ifd1.push_back(o.Long(0x0201, 0));
        ifd1.push_back(o.Long(0x0202, static_cast<uint32_t>(thumbnail->size())));
        if (r.Chance(40))
            ifd1.push_back(o.Short(0x0213, 1));
    }
    // Counts entries as written, including the pointers and the MakerNote entry itself. Tags
    // inside the note are counted apart in noteTags.
    f->mainTags = static_cast<int>(ifd0.size() + ifd1.size());
    f->exifTags = static_cast<int>(exif.size());
    f->interopTags = static_cast<int>(interop.size());
    f->gpsTags = static_cast<int>(gps.size());

    // Layout: header, IFD0, Exif, interoperability, GPS, IFD1, thumbnail;
    // the pointers are filled in once their targets are placed.
    Bytes t = {static_cast<uint8_t>(f->bigEndian ? 'M' : 'I'), static_cast<uint8_t>(f->bigEndian ? 'M' : 'I')};
    // Two letters, 42 and the offset 8 make an eight-byte header, so IFD0 follows directly. t
    // begins at the TIFF header, so an index into t is also a TIFF offset.
    o.Add16(&t, 42);
    o.Add32(&t, 8);
    // Does not pad; the return value is where d starts.
    auto append = [&t](const Bytes& d) {
        const uint32_t at = static_cast<uint32_t>(t.size());
        t.insert(t.end(), d.begin(), d.end());
        return at;
    };
    // Call this before Directory, which bakes the position into its offsets, and append the result
    // with nothing in between. Otherwise the offsets would point to the wrong bytes.
    auto aligned = [&t]() {
        if (t.size() & 1)
            t.push_back(0);
        return static_cast<uint32_t>(t.size());
    };
    std::map<uint16_t, size_t> f0, fe, f1;
    size_t next0 = 0;
    const uint32_t p0 = append(Directory(o, ifd0, 8, 0, &f0, &next0));
    const uint32_t pe = aligned();
    append(Directory(o, exif, pe, 0, &fe));
    // f0 holds a place inside the directory, and p0 turns it into a place in t. Looking up a tag
    // that was not written would yield 0 and overwrite the entry count, so each optional pointer
    // is patched under the condition that added it.
    o.Put32(&t[p0 + f0[0x8769]], pe);
    if (hasInterop) {
        const uint32_t pi = aligned();
        append(Directory(o, interop, pi));
        o.Put32(&t[pe + fe[0xA005]], pi);
    }
    if (hasGps) {
        const uint32_t pg = aligned();
        append(Directory(o, gps, pg));
        o.Put32(&t[p0 + f0[0x8825]], pg);
    }
    if (thumbnail) {
        const uint32_t p1 = aligned();
        size_t unused = 0;
        append(Directory(o, ifd1, p1, 0, &f1, &unused));
        // Links IFD0 to IFD1. Without a thumbnail the next field stays 0, which ends the chain at
        // IFD0.
        o.Put32(&t[p0 + next0], p1);
        // Follows IFD1 without padding, so the thumbnail may start at an odd offset.
        const uint32_t pt = append(*thumbnail);
        o.Put32(&t[p1 + f1[0x0201]], pt);
        f->thumbnailBytes = static_cast<int>(thumbnail->size());
    }
    return t;
}

// A data set is a marker byte, record, set number, a big-endian 16-bit length and the data. A
// length with its top bit set means the extended form in IPTC, so data must stay below 32768
// bytes.
void AddDataSet(Bytes* iim, uint8_t record, uint8_t set, const Bytes& data)
{
    iim->push_back(0x1C);
    iim->push_back(record);
    iim->push_back(set);
    iim->push_back(static_cast<uint8_t>(data.size() >> 8));
    iim->push_back(static_cast<uint8_t>(data.size()));
    iim->insert(iim->end(), data.begin(), data.end());
}

// The APP13 payload: "Photoshop 3.0", then image resources, one of them
// the IPTC records (0x0404).
Bytes IptcSegment(Rng& r, CameraFile* f)
{
    Bytes iim;
    int sets = 0;
    if (r.Chance(50)) {
        AddDataSet(&iim, 1, 90, {0x1B, 0x25, 0x47});
        ++sets;
    }
    AddDataSet(&iim, 2, 0, {0, 4});
    ++sets;
    struct Text2 {
        uint8_t set;
        const char* values[3];
    };
    static const Text2 kTexts[] = {
        {5, {"Harbour at dawn", "Portrait session", "IMG_0042"}},
        {80, {"A. Photographer", "J. Doe", "Studio North"}},
        {85, {"Staff photographer", "Freelance", "Editor"}},
        {120, {"Boats in the harbour before sunrise", "A portrait in the studio, second set", "Test caption"}},
        {122, {"Desk", "J. D.", "Night editor"}},
        {116, {"(c) 2026 A. Photographer", "Copyright J. Doe", "All rights reserved"}},
        {15, {"TRV", "POL", "SPO"}},
        {90, {"Brest", "Lyon", "Kyoto"}},
        {95, {"Bretagne", "Rhone", "Kansai"}},
        {101, {"France", "Japan", "Norway"}},
        {110, {"Agency", "Own work", "Wire"}},
        {115, {"Archive", "Camera", "Scan"}},
        {105, {"Dawn", "Portrait", "Headline text of some length"}},
        {40, {"Embargo until noon", "None", "Call the desk"}},
        {103, {"REF-001", "X42", "T-2026-12"}},
    };
    for (const Text2& t : kTexts)
        if (r.Chance(55)) {
            const char* v = t.values[r.Below(3)];
            AddDataSet(&iim, 2, t.set, Text(v));
            ++sets;
            // Stored only when the by-line is really written, so iptcByline matches the file.
            if (t.set == 80)
                f->iptcByline = v;
        }
    static const char* const kWords[] = {"sea", "boat", "dawn", "harbour", "portrait", "studio", "travel", "city"};
    const int words = r.Below(8);
    // Each keyword is a data set of its own under number 25. Words may repeat, and f->keywords
    // counts the data sets, not the distinct words.
    for (int k = 0; k < words; ++k) {
        AddDataSet(&iim, 2, 25, Text(kWords[r.Below(8)]));
        ++sets;
    }
    f->keywords = words;
    if (r.Chance(30)) {
        AddDataSet(&iim, 2, 20, Text("Nature"));
        ++sets;
    }
    if (r.Chance(40)) {
        AddDataSet(&iim, 2, 10, Text("5"));
        ++sets;
    }
    f->iptcSets = sets;

    Bytes s = Text("Photoshop 3.0");
    s.push_back(0);
    // A resource is "8BIM", its id, an empty name padded to two bytes, a 32-bit length and the
    // data.
    auto resource = [&s](uint16_t id, const Bytes& data) {
        s.insert(s.end(), {'8', 'B', 'I', 'M', static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id), 0, 0});
        const uint32_t n = static_cast<uint32_t>(data.size());
        s.insert(s.end(), {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8),
                           static_cast<uint8_t>(n)});
        s.insert(s.end(), data.begin(), data.end());
        // Data is padded to an even size, but the length leaves the pad out: 15 bytes are stored
        // as length 15 and take up 16.
        if (n & 1)
            s.push_back(0);
    };
    if (r.Chance(50))
        resource(0x03ED, Bytes({0, 72, 0, 0, 0, 1, 0, 1, 0, 72, 0, 0, 0, 1, 0, 1}));
    resource(0x0404, iim);
    if (r.Chance(50))
        resource(0x0425, Bytes(16, 0xA5));
    return s;
}

// A small ICC profile's bytes (header and an empty tag table), as one
// APP2 chunk.
Bytes IccSegment(Rng& r)
{
    // At least 400 bytes, so the fixed writes below, up to byte 131, stay in bounds.
    Bytes profile(static_cast<size_t>(r.Range(400, 3000)), 0);
    const uint32_t n = static_cast<uint32_t>(profile.size());
    // The profile starts with its own size, high byte first: 1000 becomes 00 00 03 E8.
    for (int i = 0; i < 4; ++i)
        profile[static_cast<size_t>(i)] = static_cast<uint8_t>(n >> (24 - 8 * i));
    memcpy(&profile[4], "lcms", 4);
    profile[8] = 2;
    profile[9] = 0x10;
    memcpy(&profile[12], "mntrRGB XYZ ", 12);
    memcpy(&profile[36], "acsp", 4);
    // Filler behind the tag count, the low byte of i * 7: index 132 gives 924, stored as 156.
    for (size_t i = 132; i < profile.size(); ++i)
        profile[i] = static_cast<uint8_t>(i * 7);
    // A tag count of zero, so no tag refers to the filler after it.
    profile[128] = profile[129] = profile[130] = profile[131] = 0;
    Bytes s = Text("ICC_PROFILE");
    s.push_back(0);
    // Chunk number 1 of 1: the whole profile has to fit in one segment, which its limit of 3000
    // bytes ensures.
    s.push_back(1);
    s.push_back(1);
    s.insert(s.end(), profile.begin(), profile.end());
    return s;
}

// The stored length includes its own two bytes but not the marker: a payload of 100 bytes gives
// 102, so 00 66. The payload can be at most 65533 bytes, which the caller has to ensure.
void AddSegment(Bytes* file, uint8_t marker, const Bytes& payload)
{
    const size_t n = payload.size() + 2;
    file->insert(file->end(), {0xFF, marker, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
    file->insert(file->end(), payload.begin(), payload.end());
}

// A JPEG from cjpeg or ImageMagick without its SOI and its APPn and COM
// segments: what follows the metadata segments in a camera file.
Bytes BodyOf(const Bytes& jpeg)
{
    // Starts after the two bytes of SOI. Expects a complete JPEG, because the segment lengths are
    // taken as they stand.
    size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        const uint8_t m = jpeg[at + 1];
        // Stops at the first marker that is neither APPn nor COM, and everything from there on is
        // kept, later APPn segments included.
        if (!((m >= 0xE0 && m <= 0xEF) || m == 0xFE))
            break;
        // The length counts itself but not the marker, hence the extra 2: an APP0 at 2 with length
        // 16 moves on to 20.
        at += 2 + ((jpeg[at + 2] << 8) | jpeg[at + 3]);
    }
    return Bytes(jpeg.begin() + static_cast<long>(at), jpeg.end());
}

struct Body {
    int width, height;
    Bytes bytes;  // without SOI and APPn
};

}  // namespace camera_files_support
}  // namespace

// Returns a string literal, so the caller need not free it. kNone falls to the default.
const char* MakerName(Maker maker)
{
    switch (maker) {
    case Maker::kTalvorn:
        return "Talvorn";
    case Maker::kCanon:
        return "Canon";
    case Maker::kNikon:
        return "Nikon";
    case Maker::kPentax:
        return "Pentax";
    case Maker::kFuji:
        return "Fuji";
    case Maker::kMinolta:
        return "Minolta";
    case Maker::kMamiya:
        return "Mamiya";
    default:
        return "none";
    }
}

std::vector<CameraFile> MakeCameraFiles(const corvane_test::TempFolder& folder, int count, uint32_t seed)
{
    using namespace camera_files_support;
    struct BodyPlan {
        int width, height, quality;
        const char* sample;
    };
    // Order matters: below, 60 of 100 files choose among the first four rows and the others among
    // all eight, so the first four get about 80 of 100.
    static const BodyPlan kBodies[] = {{320, 240, 70, "2x2"},   {640, 480, 85, "2x2"},   {1024, 768, 92, "2x1"},
                                       {1600, 1200, 80, "2x2"}, {2048, 1536, 75, "2x2"}, {800, 600, 60, "1x1"},
                                       {1280, 960, 95, "2x1"},  {3000, 2000, 85, "2x2"}};
    static const int kThumbs[][3] = {{160, 120, 75}, {160, 120, 92}, {160, 107, 85}, {320, 240, 90}};
    const std::string unix = corvane_test::UnixPath(folder.Path());
    // Commands are joined with && so that a failing one stops the rest. In a pipe the status is
    // that of cjpeg, the last command. The closing "true" completes the trailing &&.
    std::string script = "cd '" + unix + "' && ";
    int n = 0;
    for (const BodyPlan& b : kBodies) {
        const std::string k = std::to_string(n++);
        script += "convert -size " + std::to_string(b.width) + "x" + std::to_string(b.height) +
                  " plasma:fractal -seed 1" + k + " ppm:- | cjpeg -quality " + std::to_string(b.quality) + " -sample " +
                  b.sample + " -outfile body" + k + ".jpg && ";
    }
    n = 0;
    for (const int* t : kThumbs) {
        const std::string k = std::to_string(n++);
        // Stripped of metadata, since a thumbnail is embedded whole, with its SOI and any segments
        // it has.
        script += "convert -size " + std::to_string(t[0]) + "x" + std::to_string(t[1]) + " plasma:fractal -seed 4" + k +
                  " -strip -quality " + std::to_string(t[2]) + " thumb" + k + ".jpg && ";
    }
    std::string output;
    if (bench::RunCommand(script + "true", &output) != 0) {
        fprintf(stderr, "%s\n", output.c_str());
        Fail("making the picture bodies and thumbnails (ImageMagick and cjpeg)");
    }
    std::vector<Body> bodies;
    // Restarts the numbering so that body0.jpg meets the first row again; width and height come
    // from the row, not from the JPEG.
    n = 0;
    for (const BodyPlan& b : kBodies) {
        Bytes jpeg;
        if (!corvane_test::ReadWholeFile(folder.File("body" + std::to_string(n++) + ".jpg"), &jpeg))
            Fail("reading a picture body");
        bodies.push_back({b.width, b.height, BodyOf(jpeg)});
    }
    std::vector<Bytes> thumbs;
    for (size_t i = 0; i < sizeof kThumbs / sizeof kThumbs[0]; ++i) {
        Bytes jpeg;
        if (!corvane_test::ReadWholeFile(folder.File("thumb" + std::to_string(i) + ".jpg"), &jpeg))
            Fail("reading a thumbnail");
        thumbs.push_back(jpeg);
    }

    // One generator for the whole run: with the same seed and pictures, a larger count adds files
    // at the end and leaves the earlier ones as they were.
    Rng r(seed);
    std::vector<CameraFile> files;
    for (int i = 0; i < count; ++i) {
        CameraFile f;
        char name[32];
        snprintf(name, sizeof name, "f%05d.jpg", i);
        f.name = name;
        f.path = folder.File(name);
        // Every maker in turn, so that each has its share however few files.
        const NoteMaker& m = kMakers[static_cast<size_t>(i) % (sizeof kMakers / sizeof kMakers[0])];
        f.maker = m.maker;
        // Set before ExifBlock, which takes its byte order from here.
        f.bigEndian = m.maker == Maker::kNikon ? r.Chance(80) : r.Chance(40);
        // Small pictures more often than large ones.
        const int b = r.Chance(60) ? r.Below(4) : r.Below(static_cast<int>(bodies.size()));
        const Body& body = bodies[static_cast<size_t>(b)];
        // Points into thumbs, which no longer changes at this stage, so the address stays valid.
        const Bytes* thumbnail = r.Chance(75) ? &thumbs[static_cast<size_t>(r.Below(static_cast<int>(thumbs.size())))]
                                              : nullptr;
        // "Exif" and two zeros come before the TIFF header and are not counted in its offsets.
        Bytes exif = Text("Exif");
        exif.push_back(0);
        exif.push_back(0);
        const Bytes tiff = ExifBlock(r, m, &f, thumbnail, body.width, body.height);
        exif.insert(exif.end(), tiff.begin(), tiff.end());
        // A segment length has 16 bits and includes its own two bytes, so exif may hold up to
        // 65533 bytes.
        if (exif.size() + 2 > 65535)
            Fail("an Exif block longer than one segment");
        // Only SOI is written here. The tables, the scan and EOI come with the body, which BodyOf
        // cut just before them.
        Bytes file = {0xFF, 0xD8};
        AddSegment(&file, 0xE1, exif);
        if (r.Chance(15)) {
            f.icc = true;
            AddSegment(&file, 0xE2, IccSegment(r));
        }
        if (r.Chance(55))
            AddSegment(&file, 0xED, IptcSegment(r, &f));
        file.insert(file.end(), body.bytes.begin(), body.bytes.end());
        f.bytes = file.size();
        if (!corvane_test::WriteWholeFile(f.path, file))
            Fail("writing a camera file");
        files.push_back(f);
    }
    return files;
}

}  // namespace bench
