#ifndef OVKBJPEGLOCAL_H
#define OVKBJPEGLOCAL_H
// What the libjpeg glue shares with the codec library's JPEG encoder: the
// error manager with its jump buffer, the source and destination managers
// over a stream link, and libjpeg's headers included the one way that
// agrees with how the library was built (windows.h first, so libjpeg's
// boolean is the Win32 one).
#include "OvkBJpegGlue.h"

#include <windows.h>
#include <stddef.h>
#include <stdio.h>

#include <jerror.h>
#include <jpeglib.h>

// libjpeg's standard error manager followed by the jump buffer. The jump
// uses the compiler's own setjmp form, which unwinds nothing: the frames
// between libjpeg's error call and the glue operation are libjpeg's C frames
// and the glue keeps no object with a destructor in the jumping function.
struct OvkB_JpegErrorManager {
    jpeg_error_mgr pub;
    void* jump[5];
    bool silent;  // no message is output before the jump
};

// The jump target: set in the glue operation, reached from the error exit.
#define OVKB_JPEG_TRY(manager) (__builtin_setjmp((manager)->jump) == 0)

// libjpeg's standard error manager with OvkB_JpegErrorExit as its exit.
jpeg_error_mgr* OvkB_JpegInitErrors(OvkB_JpegErrorManager* manager, bool silent);

// Outputs libjpeg's message (unless silent) and jumps back with value 1.
void OvkB_JpegErrorExit(j_common_ptr info);

// Installs the source manager (4,096-byte blocks read through link->read,
// a fake EOI and a warning when the data ends after the first block) on a
// decompression object; the link must outlive the object.
void OvkB_JpegInstallSource(j_decompress_ptr info, OvkB_JpegStreamLink* link);

// Installs the destination manager (4,096-byte blocks written through
// link->write; a short write is libjpeg's write error).
void OvkB_JpegInstallDestination(j_compress_ptr info, OvkB_JpegStreamLink* link);

// A compression object with its error manager and link in one plain
// structure, calloc'ed by its owner.
struct OvkB_JpegCompressState {
    jpeg_compress_struct info;
    OvkB_JpegErrorManager errors;
    OvkB_JpegStreamLink link;
    bool created;
};

// Creates the compression object (an earlier one is destroyed first) with
// the destination manager over stream; silent error exits output no
// message. 0, or -1 with nothing made.
int OvkB_JpegCreateCompress(OvkB_JpegCompressState* state, OvkB_JpegFIO* stream, bool silent);
// Destroys the object when one was made; answers -1, the result of the
// operation that failed.
int OvkB_JpegDestroyCompress(OvkB_JpegCompressState* state);
// Image size, three RGB input components and libjpeg's defaults; called
// inside the caller's armed jump.
void OvkB_JpegSetRgbDefaults(j_compress_ptr info, int width, int height);
// Writes one row of width DIB pixels step (3 or 4) bytes apart, blue, green,
// red, reordered to red, green, blue in rgb (3 x width bytes); 0, or -1
// with the object destroyed.
int OvkB_JpegWriteBgrRow(OvkB_JpegCompressState* state, const void* row, int width, int step, unsigned char* rgb);
// jpeg_finish_compress; 0, or -1 with the object destroyed.
int OvkB_JpegFinishCompress(OvkB_JpegCompressState* state);

#endif
