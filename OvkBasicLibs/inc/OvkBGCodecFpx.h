#ifndef OVKBGCODECFPX_H
#define OVKBGCODECFPX_H
// FlashPix in the codec library: the toolkit wrapper (every toolkit call
// under one process-wide lock), the decoder (format code 10) that delivers
// any resolution level as 32-bit rows, and the writer adapter through which
// the native FlashPix writer creates files.
//
// The toolkit (platform/fpx) takes no lock of its own. Every call anywhere in
// the library goes through an OvkBGfpxSdk operation, which holds the one
// toolkit lock for the duration of that call only: sequences of calls from
// two threads interleave call by call. No operation calls another, so the
// lock need not be re-entrant.
#include "OvkBGCodec.h"

#include "FpxToolkit.h"

#include <memory>

namespace OvkBGfpxSdk {
int InitSystem();
int InitSystemWithLimit(const unsigned long* bytes);
int ClearSystem();
int SetUnit(int unit);
int SetTileErrorMode(int mode);
int IsFlashPixFile(const char* path);
int OpenImage(const char* path, unsigned int* width, unsigned int* height, unsigned int* tileWidth,
              unsigned int* tileHeight, FpxColourSpace* colourSpace, FpxImage** image);
int CreateImage(const char* path, unsigned int width, unsigned int height, const FpxColourSpace* colourSpace,
                const unsigned char* background, int compression, FpxImage** image);
int CloseImage(FpxImage* image);
int SetImageOption(FpxImage* image, int option);
int GetResolutionCount(FpxImage* image, unsigned short* count);
int CountLevels(unsigned int width, unsigned int height, unsigned int* count);
int ReadRectangle(FpxImage* image, unsigned int x0, unsigned int y0, unsigned int x1, unsigned int y1,
                  unsigned int resolution, const FpxImageDesc* desc);
int WriteLine(FpxImage* image, const FpxImageDesc* line);
int SetQuality(FpxImage* image, int quality);
int GetThumbnail(FpxImage* image, unsigned int* width, unsigned int* height, const FpxImageDesc* desc);
int CreateWorld(const FpxColourSpace* colourSpace, const unsigned char* background, FpxWorld** world);
int DeleteWorld(FpxWorld* world);
int AddImage(FpxWorld* world, FpxImage* image, int* layer);
int GetImageInWorld(FpxWorld* world, int layer, float placement[8]);
int GetImageRect(FpxWorld* world, int layer, float* x0, float* y0, float* x1, float* y1);
int CreateViewWindow(FpxWorld* world, float x0, float y0, float width, float height, unsigned int pixelWidth,
                     unsigned int pixelHeight, FpxWindow** window);
int SetViewBackground(FpxWorld* world, const FpxColourSpace* colourSpace, const unsigned char* background);
int ReadWindow(FpxWindow* window, const FpxImageDesc* desc);
int DeleteWindow(FpxWindow* window);

// The start sequence (system, system with the 8,000,000-byte limit, unit 3,
// tile-error fill 0) once for the library: 0, or 1012 when a step fails.
int StartToolkit(unsigned long limit);
// Stops a toolkit this library started.
int StopToolkit();
// Whether the start sequence of the library has run.
bool IsStarted();
// Makes a test see a toolkit that cannot start (decoders made meanwhile
// answer 1003 at Open); restoring lets the next start run.
void SimulateStartFailure(bool fail);

// The description of rows of width pixels at 24 bits (three components:
// red at byte 2, green 1, blue 0) or 32 bits (alpha at byte 3 too).
FpxImageDesc RowDescription(unsigned char* row, int width, int bits, int lines = 1);
// The colour space of reading (alpha, red, green, blue) and its background.
FpxColourSpace ReadingColourSpace();
extern const unsigned char kReadingBackground[4];
// Renders a whole image at width × height into 32-bit pixels (blue, green,
// red, alpha): world, image added, placement and rectangle, window, view
// background, read and window deleted. 0, or 1012 for any failing step.
int RenderImage(FpxImage* image, int width, int height, unsigned char* pixels);
}  // namespace OvkBGfpxSdk

class OvkBGDfpx : public OvkBGDecodeCommon {
public:
    explicit OvkBGDfpx(const char* path);
    ~OvkBGDfpx() override;

    // 1003 without a path or a started toolkit; 1007; -1 when the world
    // cannot be made; 1010 when the toolkit cannot open the file; 1001.
    int Open() override;
    bool IsFormat() override;
    // Level: -1 the current level (0, the full size), -2 the smallest, -3
    // the largest, 0..count-1; 32 bits with bit-field masks, width × 4 bytes.
    int GetImageInfo(int* width, int* height, int* rowBytes, int* bitCount, int* pixelKind, int image,
                     int level) override;
    int GetAttribute(int type, void* data, int index, int image, int level) override;
    // Level 0 reads row by row from the file; another level is rendered
    // whole here (1012 when a toolkit step fails, -1 without memory).
    int BeginRead(int image, int level) override;
    int EndRead() override;  // 1004, 1005; frees the rendered level
    int ReadLine(void* destination) override;
    int GetLine() override { return m_open && m_reading ? m_row : 0; }
    int SetLine(int row) override;
    int GetLevelCount(int image) override;
    int GetBitmapInfoSize(int image, int level) override;
    int GetBitmapInfo(void* header, int image, int level) override;
    bool UsesFio() override { return false; }

    // The decoder module's own toolkit start (once, when the first decoder
    // is made).
    static bool ModuleStarted();

protected:
    int ReadHeader() override;
    int Reset() override;
    int ResetRead() override;

private:
    int LevelIndex(int level) const;

    std::unique_ptr<char[]> m_path;
    unsigned int m_width = 0;
    unsigned int m_height = 0;
    FpxImage* m_image = nullptr;  // toolkit handle, closed by Reset
    FpxWorld* m_world = nullptr;  // toolkit handle, deleted by Reset
    int m_levelCount = 1;
    std::unique_ptr<int[]> m_levelWidth;
    std::unique_ptr<int[]> m_levelHeight;
    bool m_direct = false;
    int m_outWidth = 0;
    int m_outHeight = 0;
    unsigned int m_resolutions = 1;  // the toolkit's count for the full size
    std::unique_ptr<unsigned char[]> m_render;
};

// The FlashPix file a native writer creates: 0 success, -1 failure.
class OvkBGIOW_FPXDepend {
public:
    OvkBGIOW_FPXDepend() = default;
    ~OvkBGIOW_FPXDepend();
    OvkBGIOW_FPXDepend(const OvkBGIOW_FPXDepend&) = delete;
    OvkBGIOW_FPXDepend& operator=(const OvkBGIOW_FPXDepend&) = delete;

    void StartToolkit();  // once per adapter; its result is not looked at
    // 64 × 64 tiles, red, green and blue, JPEG-compressed.
    int Create(const char* path, int width, int height, int bits);
    int WriteLine(const void* row);  // -1 unless open with 24 or 32 bits
    int SetQuality(int quality);
    // Wider than 4,096 pixels with rows missing: black rows up to the
    // height first. Then the file is closed; -1 when that fails.
    int Close();
    bool IsOpen() const { return m_open != 0; }
    int GetRowsWritten() const { return m_rows; }

private:
    int m_width = 0;
    int m_height = 0;
    FpxImage* m_image = nullptr;
    int m_bits = 0;
    unsigned char m_open = 0;
    unsigned char m_started = 0;
    int m_rows = 0;
};

#endif
