#ifndef OVKBTHUMBNAIL_H
#define OVKBTHUMBNAIL_H
// The JFXX thumbnail scaler: shrinks a picture that arrives row by row into
// a small 24-bit picture while the picture is being written, so the writer
// needs no second pass. It keeps a small ring of source rows and drives the
// resize operation OvkFZoom line by line: the zoom pulls source rows out of
// the ring through a callback and makes one output row per request. Memory
// grows with the ratio of the source height to the output height, not with
// the picture. One thread at a time.
#include <stdint.h>

#include "OvkFAreaBase.h"

class OvkFZoom;

// Error codes of OvkB_Thumbnail::GetError.
enum OvkBThumbnailError {
    kOvkBThumbOk = 0,
    kOvkBThumbNoMemory = 1,     // the output, the ring or its table
    kOvkBThumbBadSize = 2,      // a size below 1
    kOvkBThumbZoomFailed = 3,   // the resize operation could not be made, described or begun
    kOvkBThumbTooManyRows = 4,  // more rows pushed than the source height
    kOvkBThumbNotSetUp = 5,
    kOvkBThumbSetUpTwice = 7,
    kOvkBThumbNoRow = 8,         // the resize operation failed to make a row
    kOvkBThumbRingEmpty = 100,   // the resize operation asked for a row the ring did not hold
    kOvkBThumbRingFull = 101,    // a row pushed while the ring was full
    kOvkBThumbIncomplete = 102,  // completing the output failed after an earlier failure
};

class OvkB_Thumbnail {
public:
    OvkB_Thumbnail() = default;
    // Frees the output, the ring and the resize operation still owned.
    virtual ~OvkB_Thumbnail();
    OvkB_Thumbnail(const OvkB_Thumbnail&) = delete;
    OvkB_Thumbnail& operator=(const OvkB_Thumbnail&) = delete;

    // Sets up for rows of rowPixels pixels (3 bytes each, in the caller's
    // order), sourceHeight of them, to an output of outputWidth x
    // outputHeight. Answers the output size in bytes, 0 on failure.
    // sourceWidth is recorded; rowPixels is the width the zoom sees.
    int Setup(int sourceWidth, int rowPixels, int sourceHeight, int outputWidth, int outputHeight);
    // Takes the next source row (rowPixels x 3 bytes); 0 or -1.
    int PushRow(const void* row);
    // The finished output (output height rows of GetOutputRowBytes bytes,
    // top row first), handed to the caller, who frees it with free(); null
    // on failure. Ends the scaler's set-up either way it succeeds.
    unsigned char* TakeResult();

    int GetError() const { return m_error; }
    int GetRingRows() const { return m_ringRows; }
    int GetOutputRowBytes() const { return m_outputRowBytes; }

private:
    int ProduceRow();
    int NextSourceRow(void* destination);
    static OvkZResult PullRow(void* context, void* row);
    void FreeAll();

    OvkFZoom* m_zoom = nullptr;  // owned
    bool m_ready = false;
    int m_error = 0;
    unsigned char* m_output = nullptr;  // owned until handed over
    int m_outputSize = 0;
    int m_outputWidth = 0;
    int m_outputHeight = 0;
    int m_outputRowBytes = 0;
    int m_writePosition = 0;          // byte offset of the next output row
    int m_outputRows = 0;             // output rows made
    unsigned char* m_ring = nullptr;  // owned: ring rows x row pixels x 3
    int m_ringRows = 0;
    int* m_ringOffsets = nullptr;  // owned
    int m_ringWrite = 0;
    int m_ringRead = 0;
    int m_ringHeld = 0;
    int m_sourceWidth = 0;
    int m_rowPixels = 0;
    int m_sourceHeight = 0;
    int m_rowsPushed = 0;
    OvkFImageDescription m_description = {};
    OvkFAreaParamBlock m_request = {};
};

#endif
