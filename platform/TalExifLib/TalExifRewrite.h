#ifndef TALEXIFREWRITE_H
#define TALEXIFREWRITE_H
// The library's writing side: the Exif writer object (identifier of ordinal
// 109) and the write-back of a file opened to take adjusted settings. A file
// is rewritten whole through a temporary file beside it that replaces it
// only once complete; a read-only file, one that cannot be read as it is, or
// a change it cannot hold is refused and stays as it was.
#include <stdint.h>

#include "OvkETalExifLib.h"

class OvkZStorage;
class OvkZTiffExifTalvorn;

// A new Exif writer (one reference), or null when memory runs out.
ITalExifWriter* TalNewExifWriter();

// The maker's note of source written into the file at path: 0, else -1.
int32_t TalWriteMakerNote(const char* path, const OvkZTiffExifTalvorn& source);

// A JPEG stream's frame header read from the storage's start: bits per
// pixel (precision x components), width and height; false when no frame
// header comes before the scan.
bool TalJpegFrame(OvkZStorage* storage, int32_t* bits, int32_t* width, int32_t* height);

#endif
