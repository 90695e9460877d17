#ifndef OVKNSCRAMBLE_H
#define OVKNSCRAMBLE_H
// Scrambled pictures (a picture file packed into the scramble container,
// named with the extension "$ovks1" after its own): the reader kind of the
// packed picture, the restoring of such a file into memory, and the
// decoding of a scrambled picture into a new image buffer.
#include <stdint.h>

#include <vector>

#include "OvkZString.h"

class OvkBGIORAccess;
class OvkZTccb;

// The reader facade's kind for the extension of a packed picture (without
// its dot, any case): "jpg", "jpeg", "jpe", "jfif" 1 (JPEG); "bmp" 0; "tif"
// 18; anything else, "tiff" and null included, -2 (not readable).
int32_t OvkNGetScrambledImageKind(const char* extension);

// Restores the picture file packed at path with the key text into bytes: 0,
// or -1 when the file cannot be opened, is no container of this key, or is
// damaged or cut short (bytes is then empty).
int32_t OvkNRestoreScrambledFile(const char* path, const char* key, std::vector<uint8_t>* bytes);

// Reads scrambled pictures with one key text into new 4-byte image buffers
// of the default section (every pixel 0xFF before decoding); the caller owns
// the buffer. Null on any failure.
class OvkNScramble {
public:
    explicit OvkNScramble(const char* key) : m_key(key) { }
    virtual ~OvkNScramble() = default;

    // Null unless the path ends in ".$ovks1"; else ReadByKind. reduce (may be
    // null) asks for a reduced JPEG decode and comes back 0 when none took place.
    OvkZTccb* Read(const char* path, int32_t* reduce);
    // By the inner extension: -2 kinds answer null, JPEG goes to ReadJpeg
    // (then ReadWithReader with kind 1), others to ReadWithReader.
    OvkZTccb* ReadByKind(const char* path, int32_t* reduce);
    // Three-component YCbCr JPEGs through the library's decoder; a reduce
    // request on a picture whose larger side is below 1,200 is cleared.
    OvkZTccb* ReadJpeg(const char* path, int32_t* reduce);
    // Through the reader facade of the kind and the reader access (null
    // without one); a read that fails part-way keeps the rows read so far.
    OvkZTccb* ReadWithReader(const char* path, int32_t* reduce, int32_t kind);

    void SetReadAsJpeg(int32_t value) { m_readAsJpeg = value; }
    void SetReaderAccess(OvkBGIORAccess* readers) { m_readers = readers; }

private:
    OvkZString m_key;
    int32_t m_readAsJpeg = 0;
    OvkBGIORAccess* m_readers = nullptr;  // not owned
};

// One OvkNScramble with the key text, Read, answer.
OvkZTccb* OvkNReadScrambledImage(const char* path, int32_t* reduce, const char* key);

#endif
