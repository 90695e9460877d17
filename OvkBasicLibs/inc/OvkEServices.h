#ifndef OVKESERVICES_H
#define OVKESERVICES_H
// Small services of the engine: the progress object that forwards progress
// to a caller's callback, the Exif orientation written into a file in
// place, the JPEG kind of a file, the engine-wide output ICC method, the
// metadata object for a maker kind, and thin services that load, decode,
// save and encode image buffers. Results: 0 or -1 (or a code passed up);
// objects answer null on failure. Nothing throws.
#include <stdint.h>

#include "OvkZError.h"
#include "OvkZObject.h"
#include "OvkZProgress.h"
#include "OvkZString.h"

class OvkZObjRef;
class OvkZTccb;
struct OvkBHJSize;

// The caller's progress callback: code 100, the percentage, the user data
// and the message; non-zero goes on, zero cancels.
typedef uint8_t (*OvkEProgressFunc)(int32_t code, int32_t value, void* userData, const OvkZString& message);

// Forwards the engine's progress to a callback. The engine asks the cancel
// query after every row, so the callback runs once per row with the latest
// percentage; ending the progress calls nothing. One operation, one thread.
class OvkEProgressCallback : public OvkZProgress {
public:
    OvkEProgressCallback() { }
    ~OvkEProgressCallback() override { }

    // With a callback: calls it (code 100) and cancels when it answers 0;
    // without one: the base's own flag.
    bool IsCancelled() override;
    // Stores the percentage; nothing is called here.
    void OnProgress(int32_t percent) override { m_percent = percent; }
    // Stores both pointers; a non-null message is copied.
    virtual void SetCallback(OvkEProgressFunc callback, void* userData, const char* message);

    int32_t GetLastPercent() const { return m_percent; }

private:
    OvkEProgressFunc m_callback = nullptr;
    void* m_userData = nullptr;  // not owned
    OvkZString m_message;
    int32_t m_percent = 0;
};

// Writes the rotation (0, 90, 180 or 270 degrees, mirrored first when
// mirror is set) as the Exif orientation of the file in place, combined
// with the stored one when compose is set. -1 for a null path, another
// angle, or a file whose metadata cannot be read; else the in-place write's
// result. The file is untouched on every refusal.
OvkZResult OvkEWriteOrientation(const char* path, int32_t angle, uint8_t compose, uint8_t mirror);

// The colour space (1 YCbCr, 2 grey, 3 RGB, 4 four components, 0 other)
// and the start-of-frame marker code of a JPEG file (0 when none or not a
// JPEG). Both outputs are set to 0 first. -1 for a null path, else 0.
OvkZResult OvkEGetJpegKind(const char* path, int32_t* colourSpace, int32_t* frameMarker);
// The same with the frame's width and height (0 when unread); any output
// may be null.
OvkZResult OvkEGetJpegFrame(const char* path, int32_t* colourSpace, int32_t* frameMarker, int32_t* width,
                            int32_t* height);

// The engine-wide output ICC method (1 when the library is loaded); read by
// the readers and writers without a lock.
void OvkESetOutputIccMethod(int32_t value);
int32_t OvkEGetOutputIccMethod();

// A new metadata object of the class for the maker kind code placed in the
// holder (200-203 Canon, 210-212 Nikon, 220-222 the maker's own, 230-232
// Minolta, 240-242 Pentax, 250-252 Fuji, any other the plain container).
// 0, or -1 with the holder left as it was.
OvkZResult OvkECreateMetadata(OvkZObjRef* holder, int32_t kind);

// A new buffer with the picture of a file (the catalogue's loader); null on
// failure.
OvkZTccb* OvkELoadFileBuffer(const char* path);
// Saves a buffer in the format of the path's extension (the catalogue's
// saver, which replaces the target only once the new file is complete).
OvkZResult OvkESaveFileBuffer(OvkZTccb* buffer, const char* path);
// A new buffer of 4-byte pixels with the picture of a YCbCr JPEG file, the
// codec's fast decode at full size (OvkBHJPEGDecoder::DecodeToTarget with
// span 8 and scale 1); null for any other file, a frame that decode refuses
// (a progressive one), data that end early, or any other failure.
OvkZTccb* OvkEReadJpegBuffer(const char* path);
// A new empty buffer of the pixel size in the default section; null when
// there is none.
OvkZTccb* OvkECreateBuffer(int32_t pixelSize);
// Whether the default section can hold a picture of width x height in
// 4-byte pixels (their bytes within its largest size); false without a
// section. The readers ask it of a frame header's size before anything is
// made for the picture.
bool OvkEPictureFits(int64_t width, int64_t height);
// A JPEG thumbnail block of the buffer within the box and byte budget (0:
// no budget): qualities 61 to 89 first, then 1 to 59. The last result.
OvkZResult OvkEMakeJpegThumbnail(OvkZTccb* buffer, OvkZTypedBuffer<uint8_t>* out, const OvkBHJSize* box,
                                 int32_t budget);

#endif
