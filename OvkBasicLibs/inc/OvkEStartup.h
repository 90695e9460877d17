#ifndef OVKESTARTUP_H
#define OVKESTARTUP_H
// Starting and ending the engine: the maker-level pair the framework calls
// once each, the library-level pair beneath it, and the whole-file load the
// colour profiles come through. Start-up installs the default settings and
// metadata objects every engine image clones, fills the three ICC profile
// slots and, when asked, starts the image-buffer system and the codec
// layer's default accesses itself. Everything runs on the framework's
// interface thread while no engine entry runs.
#include <stdint.h>

#include "OvkZError.h"
#include "OvkZObject.h"

class OvkEImageSettings;
class OvkZTiffExif;

extern "C" {

// The maker's start-up (exported from Corvane.dll under these plain names,
// as the shutdown): softwareText (null: unchanged) becomes the engine's
// software text, the maker's settings and metadata classes the defaults,
// the three paths (each may be null) the profile slots. initBuffers 1 also
// starts the buffer system and the codec defaults. After a good start only
// the maker's raw kind is read; the maker-mode switch is 1 after every call.
// 0, or the code of the failed step.
OvkZResult OvkETalvorn_Startup(int32_t initBuffers, const char* softwareText, const char* iccPath0,
                               const char* iccPath1, const char* iccPath2);
// Ends the engine and the buffer system: the buffer system's exit code.
OvkZResult OvkETalvorn_Shutdown();

}  // extern "C"

// The library-level start: clones of the templates (null: fresh objects of
// the base classes) become the defaults; at most three of iccCount paths
// fill the profile slots (a null path empties its slot; the first file that
// cannot be read ends the loading without changing the answer).
OvkZResult OvkEInitialize(const OvkEImageSettings* settingsTemplate, const OvkZTiffExif* metadataTemplate,
                          int32_t initBuffers, const char* const* iccPaths, int32_t iccCount);
// The buffer system's exit code; the image-file objects and the defaults go.
OvkZResult OvkETerminate();

// Reads a whole file into buffer (owned). 0; -1 when the file cannot be
// opened, is empty, cannot be held or is not read to its full length (the
// buffer is then left empty).
OvkZResult OvkELoadFileBytes(OvkZTypedBuffer<uint8_t>* buffer, const char* path);

// How the start-up starts the buffer system (OvkXTccbHost::Init's
// arguments). Tests install their own to make a pool size fail; null
// restores the host's start.
typedef OvkZResult (*OvkEBufferStart)(int32_t budget, uint32_t swapLow, uint32_t swapHigh, const char* swapDirectory,
                                      int displayOption, bool autoExpand, uint32_t poolBytes);
void OvkESetBufferStart(OvkEBufferStart start);

#endif
