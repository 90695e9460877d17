#ifndef CORVANE_TESTS_FORMATS_CODEC_PNGTESTSUPPORT_H
#define CORVANE_TESTS_FORMATS_CODEC_PNGTESTSUPPORT_H
// PNG files taken apart and put together by chunk for the PNG codec tests:
// the chunk list, inserting a chunk, and chunk CRCs made right again after a
// mutation (so a corpus reaches libpng's checks of the chunk contents).
#include <stdint.h>
#include <string.h>
#include <string>
#include <vector>
#include <zlib.h>

namespace png_test {

struct Chunk {
    std::string type;
    std::vector<uint8_t> data;
    size_t at = 0;  // offset of the chunk's length field
};

inline uint32_t Be32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}

inline void PutBe32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// The whole chunks after the signature, in file order.
inline std::vector<Chunk> Chunks(const std::vector<uint8_t>& png)
{
    std::vector<Chunk> out;
    size_t at = 8;
    while (at + 12 <= png.size()) {
        const uint32_t length = Be32(png.data() + at);
        if (length > png.size() - at - 12)
            break;
        Chunk c;
        c.type.assign(reinterpret_cast<const char*>(png.data() + at + 4), 4);
        c.data.assign(png.begin() + static_cast<long>(at + 8), png.begin() + static_cast<long>(at + 8 + length));
        c.at = at;
        out.push_back(c);
        at += 12 + length;
    }
    return out;
}

inline const Chunk* Find(const std::vector<Chunk>& chunks, const char* type)
{
    for (const Chunk& c : chunks)
        if (c.type == type)
            return &c;
    return nullptr;
}

// Recomputes the CRC of every whole chunk.
inline void FixCrcs(std::vector<uint8_t>& png)
{
    size_t at = 8;
    while (at + 12 <= png.size()) {
        const uint32_t length = Be32(png.data() + at);
        if (length > png.size() - at - 12)
            break;
        const uLong crc = crc32(0, png.data() + at + 4, static_cast<uInt>(length + 4));
        PutBe32(png.data() + at + 8 + length, static_cast<uint32_t>(crc));
        at += 12 + length;
    }
}

// Copies with one chunk's length set to a value near 2^31 (or past it), for
// every whole chunk: lengths no file of this size can hold.
inline std::vector<std::vector<uint8_t>> LongChunkCopies(const std::vector<uint8_t>& png)
{
    std::vector<std::vector<uint8_t>> out;
    for (const Chunk& c : Chunks(png))
        for (uint32_t length : {0x7FFFFFFFu, 0x7FFFFFF0u, 0x80000000u, 0xFFFFFFF4u}) {
            out.push_back(png);
            PutBe32(out.back().data() + c.at, length);
        }
    return out;
}

// A copy with a chunk put in before the first chunk of type before.
inline std::vector<uint8_t> InsertChunk(const std::vector<uint8_t>& png, const char* type,
                                        const std::vector<uint8_t>& data, const char* before)
{
    const Chunk* next = Find(Chunks(png), before);
    const size_t at = next ? next->at : png.size();
    std::vector<uint8_t> chunk(12 + data.size());
    PutBe32(chunk.data(), static_cast<uint32_t>(data.size()));
    memcpy(chunk.data() + 4, type, 4);
    if (!data.empty())
        memcpy(chunk.data() + 8, data.data(), data.size());
    PutBe32(chunk.data() + 8 + data.size(),
            static_cast<uint32_t>(crc32(0, chunk.data() + 4, static_cast<uInt>(data.size() + 4))));
    std::vector<uint8_t> out(png.begin(), png.begin() + static_cast<long>(at));
    out.insert(out.end(), chunk.begin(), chunk.end());
    out.insert(out.end(), png.begin() + static_cast<long>(at), png.end());
    return out;
}

}  // namespace png_test

#endif
