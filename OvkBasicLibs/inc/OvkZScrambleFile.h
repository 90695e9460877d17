#ifndef OVKZSCRAMBLEFILE_H
#define OVKZSCRAMBLEFILE_H
// Scrambled picture files ("$ovks1"): a whole file kept in a "Scramble file
// format." container whose contents are scrambled with a key text, and the
// key-driven permutations the JPEG codec takes from it.
//
// This is obfuscation, not encryption: the transform hides the picture from
// programs that do not know the container, but gives no confidentiality or
// integrity against anyone who studies it. The key text is the caller's
// setting; the library has no key of its own.
#include <stdint.h>

#include "OvkZByteOrder.h"
#include "OvkZError.h"
#include "OvkZObject.h"
#include "OvkZString.h"

class OvkZStorage;
class OvkZTiffExif;

const int kOvkScrambleHeaderSize = 256;
// Files are processed through one buffer of this size per conversion.
const int kOvkScrambleChunkSize = 4194304;
// The extension of scrambled picture files.
const char kOvkScrambleExtension[] = "$ovks1";

// The container's 256-byte header, little-endian throughout:
//   0 "OVK ", 4 "Scramble file format." and its terminator, 26..63 zero,
//  64 int32 0, 68 int32 1 (contents scrambled), 72 int32 header size 256,
//  76 uint16 key check value, 78 zero, 80 int32 extra-block length X,
//  84 int32 Exif-block length E, 88..255 zero.
// Then the scrambled extra block, the scrambled Exif block and the plain
// file's bytes, scrambled.
struct OvkZScrambleHeader {
    unsigned char bytes[kOvkScrambleHeaderSize] = {};

    int GetFlag() const { return GetInt32(68); }
    int GetHeaderSize() const { return GetInt32(72); }
    unsigned short GetKeyCheck() const { return OvkZByteOrder::GetUInt16(bytes + 76, false); }
    int GetExtraLength() const { return GetInt32(80); }
    int GetExifLength() const { return GetInt32(84); }
    // Whether the magic and the format name are there.
    bool HasSignature() const;
    int GetInt32(int offset) const { return static_cast<int>(OvkZByteOrder::GetUInt32(bytes + offset, false)); }
};

// Scrambles and restores with one key text. Holds a copy of the text and the
// 64-bit working value derived from it; no lock (one thread at a time).
class OvkZScrambleFile {
public:
    enum Direction { kRestore = 0, kScramble = 1 };

    // The empty key until MakeSeed gives another.
    OvkZScrambleFile() { (void)MakeSeed(nullptr); }
    explicit OvkZScrambleFile(const char* key) { (void)MakeSeed(key); }

    // Derives the working value from the key text and keeps a copy of it (a
    // null text is the empty key). Answers 0.
    OvkZResult MakeSeed(const char* key);
    const char* GetKey() const { return m_key; }
    // 16 bits derived from the key text, stored in the header so that a wrong
    // key is refused (one wrong key in 65,536 passes the check and restores noise).
    unsigned short GetKeyCheck() const { return m_keyCheck; }

    // Scrambles (kScramble) or restores (kRestore) a buffer in place, as a
    // whole: restoring needs the same key and the same length. Buffers of 0
    // or 1 byte are left as they are. Answers 0.
    OvkZResult ScrambleBuffer(void* data, int length, int direction) const;
    // Fills the array with a permutation of 0..count-1 determined by the key.
    void MakePermutation(int* array, int count) const;

    // kScramble: the input is an ordinary file; writes the header, the extra
    // block (null: none) and the Exif block (the TIFF structure bytes, null
    // or 0: none), then the whole input, all scrambled. kRestore: the input is
    // a container; checks the header and writes the restored file contents.
    // Both streams are sought to their start. -1 when the chunk buffer cannot
    // be allocated, the scrambled input is empty, the container is damaged or
    // belongs to another key, or on a short read or write; else the first
    // stream error, or 0.
    [[nodiscard]] OvkZResult Convert(OvkZStorage* in, OvkZStorage* out, int direction,
                                     const OvkZTypedBuffer<uint8_t>* extra = nullptr,
                                     const uint8_t* exifBlock = nullptr, int exifLength = 0) const;
    // The same with the Exif block taken from an Exif object
    // (OvkZScrambleFileExif.cpp): kScramble writes the object's TIFF block
    // or, with no object and readExif set, the Exif that the input itself
    // holds (none when it holds none, or Exif that cannot be written again);
    // kRestore restores as above. No
    // default arguments, so that the short calls stay with the form above.
    [[nodiscard]] OvkZResult Convert(OvkZStorage* in, OvkZStorage* out, int direction,
                                     const OvkZTypedBuffer<uint8_t>* extra, OvkZTiffExif* exif, bool readExif) const;

    // Seeks the input to 0 and reads the header: -1 when it is short, is not a
    // container's, its flag is not 1, its key check value is not this key's,
    // or its blocks run past the end of the input. Copies the header out
    // when asked; restores the extra block and the Exif block into the
    // buffers given or skips them. The input is left at the first byte of
    // the scrambled file contents.
    [[nodiscard]] OvkZResult ReadHeaderBlocks(OvkZStorage* in, OvkZTypedBuffer<uint8_t>* extra,
                                              OvkZScrambleHeader* header, OvkZTypedBuffer<uint8_t>* exifBlock) const;
    // The same on a file opened for reading at the path; answers the open's
    // or the header's result.
    [[nodiscard]] OvkZResult ReadFileBlocks(const char* path, OvkZTypedBuffer<uint8_t>* extra,
                                            OvkZScrambleHeader* header, OvkZTypedBuffer<uint8_t>* exifBlock) const;

    // As ReadHeaderBlocks, with the restored Exif block parsed into the Exif
    // object (OvkZScrambleFileExif.cpp): the object is left as it was when the
    // container has no Exif block; a block it cannot read answers its error.
    [[nodiscard]] OvkZResult ReadHeader(OvkZStorage* in, OvkZTypedBuffer<uint8_t>* extra, OvkZScrambleHeader* header,
                                        OvkZTiffExif* exif) const;
    [[nodiscard]] OvkZResult ReadFile(const char* path, OvkZTypedBuffer<uint8_t>* extra, OvkZScrambleHeader* header,
                                      OvkZTiffExif* exif) const;

    // The header of a new container for this key and the block lengths.
    void BuildHeader(OvkZScrambleHeader* header, int extraLength, int exifLength) const;

private:
    OvkZResult Scramble(OvkZStorage* in, OvkZStorage* out, const OvkZTypedBuffer<uint8_t>* extra,
                        const uint8_t* exifBlock, int exifLength) const;
    OvkZResult Restore(OvkZStorage* in, OvkZStorage* out) const;
    OvkZResult ReadBlock(OvkZStorage* in, int length, OvkZTypedBuffer<uint8_t>* out) const;

    uint64_t m_seed = 0;
    unsigned short m_keyCheck = 0;
    OvkZString m_key;
};

#endif
