#include "OvkZScrambleFile.h"

#include "OvkZStorage.h"

#include <limits.h>
#include <string.h>

// The transform: the key text is hashed (64-bit FNV-1a, then one splitmix64
// step) into the working value. A buffer is XORed with a splitmix64 stream
// started from the working value and the buffer's length, so every buffer
// restores on its own given the key and its length. Permutations shuffle with
// the same generator. None of this resists analysis; it only keeps the bytes
// from being read as a picture.

namespace {
namespace ovkz_scramble_file {

const unsigned char kMagic[4] = {'O', 'V', 'K', ' '};
const char kFormatName[] = "Scramble file format.";  // 22 bytes with its terminator

const uint64_t kFnvBasis = 0xCBF29CE484222325ull;
const uint64_t kFnvPrime = 0x00000100000001B3ull;

uint64_t SplitMix(uint64_t* state)
{
    uint64_t z = (*state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

uint64_t HashText(uint64_t hash, const char* text)
{
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p)
        hash = (hash ^ *p) * kFnvPrime;
    return hash;
}

// A short transfer is -1 before any stream error.
OvkZResult ReadAll(OvkZStorage* in, void* data, int count)
{
    int n = count;
    OvkZResult r = in->Read(data, &n);
    if (n != count)
        return kOvkFailed;
    return r;
}

OvkZResult WriteAll(OvkZStorage* out, const void* data, int count)
{
    if (count == 0)
        return kOvkOk;
    int n = count;
    OvkZResult r = out->Write(data, &n);
    if (n != count)
        return kOvkFailed;
    return r;
}

// A scrambled copy of length bytes (none for 0); false without memory.
bool ScrambledCopy(const OvkZScrambleFile& file, const void* data, int length, OvkZTypedBuffer<uint8_t>* copy)
{
    if (length <= 0)
        return true;
    if (copy->SetSize(length, 1) == nullptr)
        return false;
    memcpy(copy->GetData(), data, static_cast<size_t>(length));
    file.ScrambleBuffer(copy->GetData(), length, OvkZScrambleFile::kScramble);
    return true;
}

// count bytes from in to out through the chunk buffer, each chunk scrambled
// or restored on its own; the first failure is answered.
OvkZResult TransformChunks(const OvkZScrambleFile& file, OvkZStorage* in, OvkZStorage* out,
                           OvkZTypedBuffer<uint8_t>* chunk, int count, int direction)
{
    OvkZResult r = kOvkOk;
    for (int left = count; r == kOvkOk && left > 0;) {
        const int n = left < kOvkScrambleChunkSize ? left : kOvkScrambleChunkSize;
        r = ReadAll(in, chunk->GetData(), n);
        if (r != kOvkOk)
            break;
        file.ScrambleBuffer(chunk->GetData(), n, direction);
        r = WriteAll(out, chunk->GetData(), n);
        left -= n;
    }
    return r;
}

}  // namespace ovkz_scramble_file
}  // namespace

bool OvkZScrambleHeader::HasSignature() const
{
    using namespace ovkz_scramble_file;
    return memcmp(bytes, kMagic, sizeof kMagic) == 0 && memcmp(bytes + 4, kFormatName, sizeof kFormatName) == 0;
}

OvkZResult OvkZScrambleFile::MakeSeed(const char* key)
{
    using namespace ovkz_scramble_file;
    m_key = key;  // null gives the empty text
    uint64_t hash = HashText(kFnvBasis, m_key);
    m_seed = SplitMix(&hash);
    // The check value comes from a hash of its own so that it says little
    // about the working value.
    uint64_t check = HashText((kFnvBasis ^ 0x4B4559u) * kFnvPrime, m_key);
    check = SplitMix(&check);
    m_keyCheck = static_cast<unsigned short>(check ^ check >> 16 ^ check >> 32 ^ check >> 48);
    return kOvkOk;
}

OvkZResult OvkZScrambleFile::ScrambleBuffer(void* data, int length, int /*direction*/) const
{
    // XOR is its own inverse: both directions apply the same stream.
    if (data == nullptr || length < 2)
        return kOvkOk;
    uint64_t state = m_seed ^ (static_cast<uint64_t>(static_cast<unsigned>(length)) * 0xD6E8FEB86659FD93ull);
    unsigned char* p = static_cast<unsigned char*>(data);
    int i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        memcpy(&word, p + i, 8);
        word ^= ovkz_scramble_file::SplitMix(&state);
        memcpy(p + i, &word, 8);
    }
    if (i < length) {
        uint64_t k = ovkz_scramble_file::SplitMix(&state);
        for (; i < length; ++i, k >>= 8)
            p[i] ^= static_cast<unsigned char>(k);
    }
    return kOvkOk;
}

void OvkZScrambleFile::MakePermutation(int* array, int count) const
{
    if (array == nullptr || count <= 0)
        return;
    for (int i = 0; i < count; ++i)
        array[i] = i;
    uint64_t state = m_seed ^ 0x5045524Dull;
    for (int i = count - 1; i > 0; --i) {
        const int j = static_cast<int>(ovkz_scramble_file::SplitMix(&state) % static_cast<uint64_t>(i + 1));
        const int t = array[i];
        array[i] = array[j];
        array[j] = t;
    }
}

void OvkZScrambleFile::BuildHeader(OvkZScrambleHeader* header, int extraLength, int exifLength) const
{
    using namespace ovkz_scramble_file;
    unsigned char* b = header->bytes;
    memset(b, 0, kOvkScrambleHeaderSize);
    memcpy(b, kMagic, sizeof kMagic);
    memcpy(b + 4, kFormatName, sizeof kFormatName);
    OvkZByteOrder::PutUInt32(b + 64, 0, false);
    OvkZByteOrder::PutUInt32(b + 68, 1, false);
    OvkZByteOrder::PutUInt32(b + 72, kOvkScrambleHeaderSize, false);
    OvkZByteOrder::PutUInt16(b + 76, m_keyCheck, false);
    OvkZByteOrder::PutUInt32(b + 80, static_cast<unsigned>(extraLength), false);
    OvkZByteOrder::PutUInt32(b + 84, static_cast<unsigned>(exifLength), false);
}

OvkZResult OvkZScrambleFile::Convert(OvkZStorage* in, OvkZStorage* out, int direction,
                                     const OvkZTypedBuffer<uint8_t>* extra, const uint8_t* exifBlock,
                                     int exifLength) const
{
    if (in == nullptr || out == nullptr)
        return kOvkErrNoStream;
    if (direction == kScramble)
        return Scramble(in, out, extra, exifBlock, exifLength);
    if (direction == kRestore)
        return Restore(in, out);
    return kOvkErrBadArgument;
}

OvkZResult OvkZScrambleFile::Scramble(OvkZStorage* in, OvkZStorage* out, const OvkZTypedBuffer<uint8_t>* extra,
                                      const uint8_t* exifBlock, int exifLength) const
{
    using namespace ovkz_scramble_file;
    OvkZTypedBuffer<uint8_t> chunk;
    if (chunk.SetSize(kOvkScrambleChunkSize, 1) == nullptr)
        return kOvkFailed;
    const int length = in->GetLength();
    if (length <= 0)
        return kOvkFailed;
    const int extraLength = extra != nullptr && extra->GetData() != nullptr && extra->GetCount() > 0 ? extra->GetCount()
                                                                                                     : 0;
    if (exifBlock == nullptr || exifLength < 0)
        exifLength = 0;
    // The container must stay within the streams' 32-bit lengths.
    if (static_cast<long long>(kOvkScrambleHeaderSize) + extraLength + exifLength + length > INT_MAX)
        return kOvkFailed;

    // The blocks are scrambled in copies: the caller's bytes stay as they are.
    OvkZTypedBuffer<uint8_t> extraCopy;
    OvkZTypedBuffer<uint8_t> exifCopy;
    if (!ScrambledCopy(*this, extraLength > 0 ? extra->GetData() : nullptr, extraLength, &extraCopy) ||
        !ScrambledCopy(*this, exifBlock, exifLength, &exifCopy))
        return kOvkFailed;

    OvkZScrambleHeader header;
    BuildHeader(&header, extraLength, exifLength);
    OvkZResult r = in->Seek(0, kOvkSeekStart);
    if (r == kOvkOk)
        r = out->Seek(0, kOvkSeekStart);
    if (r == kOvkOk)
        r = WriteAll(out, header.bytes, kOvkScrambleHeaderSize);
    if (r == kOvkOk)
        r = WriteAll(out, extraCopy.GetData(), extraLength);
    if (r == kOvkOk)
        r = WriteAll(out, exifCopy.GetData(), exifLength);
    if (r == kOvkOk)
        r = TransformChunks(*this, in, out, &chunk, length, kScramble);
    return r;
}

OvkZResult OvkZScrambleFile::Restore(OvkZStorage* in, OvkZStorage* out) const
{
    OvkZTypedBuffer<uint8_t> chunk;
    if (chunk.SetSize(kOvkScrambleChunkSize, 1) == nullptr)
        return kOvkFailed;
    OvkZScrambleHeader header;
    OvkZResult r = ReadHeaderBlocks(in, nullptr, &header, nullptr);
    if (r != kOvkOk)
        return r;
    // ReadHeaderBlocks has checked that the blocks lie within the input.
    int left = in->GetLength() - kOvkScrambleHeaderSize - header.GetExtraLength() - header.GetExifLength();
    r = out->Seek(0, kOvkSeekStart);
    if (r == kOvkOk)
        r = ovkz_scramble_file::TransformChunks(*this, in, out, &chunk, left, kRestore);
    return r;
}

OvkZResult OvkZScrambleFile::ReadBlock(OvkZStorage* in, int length, OvkZTypedBuffer<uint8_t>* out) const
{
    using namespace ovkz_scramble_file;
    if (out == nullptr)
        return length > 0 ? in->Seek(length, kOvkSeekCurrent) : kOvkOk;
    if (length == 0) {
        out->SetSize(0, out->IsOwned());
        return kOvkOk;
    }
    if (out->SetSize(length, out->IsOwned()) == nullptr)
        return kOvkFailed;
    OvkZResult r = ReadAll(in, out->GetData(), length);
    if (r != kOvkOk) {
        out->SetSize(0, out->IsOwned());
        return r;
    }
    ScrambleBuffer(out->GetData(), length, kRestore);
    return kOvkOk;
}

OvkZResult OvkZScrambleFile::ReadHeaderBlocks(OvkZStorage* in, OvkZTypedBuffer<uint8_t>* extra,
                                              OvkZScrambleHeader* header, OvkZTypedBuffer<uint8_t>* exifBlock) const
{
    using namespace ovkz_scramble_file;
    if (in == nullptr)
        return kOvkErrNoStream;
    OvkZResult r = in->Seek(0, kOvkSeekStart);
    if (r != kOvkOk)
        return r;
    OvkZScrambleHeader h;
    r = ReadAll(in, h.bytes, kOvkScrambleHeaderSize);
    if (r != kOvkOk)
        return kOvkFailed;
    if (!h.HasSignature() || h.GetFlag() != 1 || h.GetHeaderSize() != kOvkScrambleHeaderSize ||
        h.GetKeyCheck() != m_keyCheck)
        return kOvkFailed;
    // Lengths from the file are checked against it before anything is
    // allocated for them.
    const int extraLength = h.GetExtraLength();
    const int exifLength = h.GetExifLength();
    if (extraLength < 0 || exifLength < 0 ||
        static_cast<long long>(kOvkScrambleHeaderSize) + extraLength + exifLength >
            static_cast<long long>(in->GetLength()))
        return kOvkFailed;
    if (header != nullptr)
        *header = h;
    r = ReadBlock(in, extraLength, extra);
    if (r == kOvkOk)
        r = ReadBlock(in, exifLength, exifBlock);
    if (r == kOvkOk)
        r = in->Seek(kOvkScrambleHeaderSize + extraLength + exifLength, kOvkSeekStart);
    return r;
}

OvkZResult OvkZScrambleFile::ReadFileBlocks(const char* path, OvkZTypedBuffer<uint8_t>* extra,
                                            OvkZScrambleHeader* header, OvkZTypedBuffer<uint8_t>* exifBlock) const
{
    if (path == nullptr)
        return kOvkErrBadArgument;
    OvkZStorageFile file(path);
    OvkZResult r = file.File().Open(kOvkFileRead);
    if (r != kOvkOk)
        return r;
    r = ReadHeaderBlocks(&file, extra, header, exifBlock);
    (void)file.File().Close();
    return r;
}
