#ifndef OVKETALVORN_H
#define OVKETALVORN_H
// The engine's picture operations behind the framework's entries: reading a
// picture by extension (or developing the maker's raw file with develop
// settings) into a new engine image, the LZW test of TIFF files, the
// lossless quarter turn of a JPEG file with a rebuilt Exif block, the
// re-encoding turn of other files, and the rebuild of an edit-parameter
// file into its edited picture. Engine images come back with a reference
// count of 0: the caller owns them.
#include <stdint.h>

#include "OvkBHJpegXfer.h"
#include "OvkZError.h"
#include "OvkZGeometry.h"
#include "OvkZList.h"
#include "OvkZString.h"
#include "OvkZTextStyle.h"

class OvkEImageServerTccb;
class OvkETalvornAppSettingParam;
class OvkETalvornDevelopParameter;
class OvkETalvornFilterParameter;
class OvkRawDevelopParams;
class OvkZProgress;
class OvkZStorage;

// Request codes of embedded pictures.
enum : int32_t {
    kOvkEEmbeddedThumbnail = 0xF1,
    kOvkEEmbeddedPreview = 0x700,
};

class OvkETalvorn {
public:
    // 241 with thumbnail, else 1792 with preview, else 0.
    static int32_t RequestCode(uint8_t thumbnail, uint8_t preview);
    // The maker's raw file developed with develop (null: the defaults), or
    // its embedded thumbnail or preview. format 32, 64 or -2.
    static OvkEImageServerTccb* ReadTRF(const char* path, const OvkETalvornDevelopParameter* develop, uint8_t thumbnail,
                                        uint8_t upright, int32_t format, uint8_t preview, OvkZProgress* progress);
    // Any picture by its extension (the maker's raw, TIFF and JPEG readers,
    // else the source-reader factory). rawParameters go to a raw reader.
    static OvkEImageServerTccb* Read(const char* path, const OvkRawDevelopParams* rawParameters, uint8_t thumbnail,
                                     uint8_t upright, int32_t format, uint8_t preview, OvkZProgress* progress);
};

// True when the file's TIFF Compression tag reads as 5 (LZW); false for
// anything else and whenever a step fails. A file that begins as a JPEG
// stream is answered false from its first three bytes.
bool OvkETalvorn_TestLzwTiff(const char* path);

// The APP-segment copy of a turned JPEG: the codec's transcoder with a
// progress hook that keeps the last value and asks an optional callback
// (none: go on).
class OvkETalvornJpegAppReplace : public OvkBHJpegAppReplace {
public:
    typedef int32_t (*Callback)(void* user, int32_t percent);
    ~OvkETalvornJpegAppReplace() override { }
    bool Progress(int32_t percent) override;
    // The source stream copied to target with the APP1 of segments (null:
    // the source's own) in place of the old one; see
    // OvkETalvorn_ReplaceAppSegments.
    OvkZResult Copy(OvkZStorage* source, OvkZStorage* target, const OvkZJpegAppSegments* segments);
    void SetCallback(Callback callback, void* user)
    {
        m_callback = callback;
        m_user = user;
    }
    int32_t GetLastProgress() const { return m_progress; }

private:
    Callback m_callback = nullptr;
    void* m_user = nullptr;
    int32_t m_progress = 0;
};

// A width and height pair reported by the turn.
struct OvkETalvornSize {
    int32_t width;
    int32_t height;
};

// Turns the JPEG at sourcePath by angle (90, 180, 270) without decoding
// into targetPath, with a rebuilt Exif block (new size, thumbnail and
// orientation). allowTrim: edge blocks may be dropped. outTurned and
// outUnturned (may be null) receive the turned and the source sizes.
// useOrientation: the Exif orientation's turn counts too. 0; -100 a null
// path or another angle (nothing touched); -1 a file that cannot be opened
// or a buffer that cannot be made; 100 the turn would trim and trimming is
// not allowed; otherwise the failing step's code. A target that was opened
// stays with what was written when a later step fails.
OvkZResult OvkETalvorn_RotateFile(const char* sourcePath, int32_t angle, const char* targetPath, uint8_t allowTrim,
                                  OvkETalvornSize* outTurned, OvkETalvornSize* outUnturned, uint8_t useOrientation);
// Reads inputPath, turns it by angle and writes outputPath by its
// extension (TIFF and JPEG with the maker's Exif, others plain). Write's
// result, or -1 when reading, turning, making or opening failed.
OvkZResult OvkETalvorn_RotateAndSave(const char* inputPath, int32_t angle, const char* outputPath);

// What the rebuild asks of the application about the text layer: the
// caption and the value of placeholder n (0 .. 23) of a file, and whether
// lines fit the width of an area. Without services no placeholder is
// filled and the fit is OvkETextFitsWidth's.
struct OvkETextLayerServices {
    bool (*caption)(int32_t n, OvkZString* out);
    bool (*value)(int32_t n, const char* path, OvkZString* out);
    int (*fits)(const OvkZRect& area, const OvkZTextStyle& style, const OvkZStringList& lines, unsigned char alpha);
};
// Not owned; null restores the defaults.
void OvkESetTextLayerServices(const OvkETextLayerServices* services);

// 1 when the lines, as a text object in the style and opacity placed at
// scale 0.1, are narrower than the area; else 0 (also without a text
// object).
int OvkETextFitsWidth(const OvkZRect& area, const OvkZTextStyle& style, const OvkZStringList& lines,
                      unsigned char alpha);

// The code page whose double-byte characters the line breaking keeps whole
// (CP_ACP unless a test sets another).
void OvkESetTextCodePage(uint32_t codePage);

// Breaks text into lines that fit: each "\r\n" ends a line, a line too wide
// is cut after the last whole character that fits (at least one character
// is taken, both bytes of a double-byte one) and its rest starts the next
// line. fits answers whether one line fits.
void OvkEBreakTextLines(const char* text, bool (*fits)(void* context, const char* line), void* context,
                        OvkZStringList* out);

// The trim rectangle of a rebuilt picture mapped into the frame of the
// turned picture by the Exif angle (0, 90, 180, 270), half-turned for a
// flip of 1 or 2 when the angle is 90 or 270.
OvkZRect OvkETalvornMapTrim(const OvkZRect& trim, int32_t exifAngle, const OvkZRect& frame, int32_t flip);
// The text's position by insertMode in the area: width w of the text
// object in tenths of a pixel, height hp in pixels.
OvkZPoint OvkETalvornTextPosition(int32_t insertMode, const OvkZRect& area, int32_t w, int32_t hp, int32_t spaceWidth,
                                  int32_t spaceHeight, int32_t textLeft, int32_t textTop);

// The body of the edit-parameter file reading entry.
OvkEImageServerTccb* OvkETalvorn_ReadTEF(const char* path, OvkETalvornDevelopParameter* develop,
                                         OvkETalvornFilterParameter* filterOut, OvkETalvornAppSettingParam* settingOut,
                                         uint8_t thumbnail, uint8_t upright, int32_t format, uint8_t preview,
                                         OvkZProgress* progress, int32_t drawText);

#endif
