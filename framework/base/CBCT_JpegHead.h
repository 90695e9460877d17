#ifndef CBCT_JPEGHEAD_H
#define CBCT_JPEGHEAD_H
// The head of a JPEG file: its blocks from the start-of-image marker up to
// and including the start-of-scan block, where the Exif block, its
// thumbnail and the frame header lie. Every read is checked against the
// bytes given; nothing past them is touched.
#include <stddef.h>
#include <stdint.h>

namespace CBCT_JpegHead {

// The head's length counted from the first byte: the end of the
// start-of-scan block. 0 while the bytes end before it (more are needed),
// -1 when they are no JPEG or a block is malformed (a block length below 2,
// a byte where a marker belongs, the picture's end before any scan).
int64_t Length(const uint8_t* data, size_t size);

// The width and height of the first frame header among the bytes; false
// when there is none whole or a side is 0.
bool FrameSize(const uint8_t* data, size_t size, int* width, int* height);

}  // namespace CBCT_JpegHead

#endif
