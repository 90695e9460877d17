#ifndef CBCT_THUMBLOADTHREAD_H
#define CBCT_THUMBLOADTHREAD_H
// The framework grid's thumbnail worker: the browser's worker with the
// framework's own way of making one thumbnail. It knows the maker's raw
// (.trf) and edit-parameter (.tef) files, chooses how much of a picture to
// read from the grid's thumbnail size (3 and 4 are the large sizes), keeps
// thumbnails that came straight out of a file out of the cache, and reduces
// whole pictures to 300 pixels. Every thumbnail it makes stands upright, as
// the picture's Exif orientation says (the cache keeps them so); the turns
// the user gives a thumbnail in the grid come on top.
//
// The engine side (raw reads, whole reads, edit-file development) sits
// behind CBCT_ThumbReader so that a grid or a test can put its own in.
#include "OvkNThumbThread.h"
#include "afx.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CBCT_FileData;

class OvkNGIOR;
class OvkZTccb;

// The engine's reads the worker routes pictures to. Every answer is a new
// buffer of 4-byte pixels at (0, 0) that the caller deletes, or null, and
// stands upright (turned as the file's Exif orientation says; a stored
// thumbnail as the engine composes its own orientation with the file's).
// Called by the worker and its decoding threads at once; the default keeps
// no state.
class CBCT_ThumbReader {
public:
    virtual ~CBCT_ThumbReader() = default;
    // The engine's read of a picture: developMode 1 develops with output
    // mode 1, any other value with output mode 2; storedThumbnail and
    // storedPreview ask for the picture the file keeps instead of
    // developing it.
    virtual OvkZTccb* ReadRaw(const CString& path, int developMode, int storedThumbnail, int storedPreview);
    // The whole picture as the framework reads it (CBCT_Calc::ReadImageFile:
    // the engine, the JPEG decoder, then the general loader).
    virtual OvkZTccb* ReadWhole(const CString& path);
    // Whether an edit-parameter file's own filter turns the picture (its
    // rotation switched on with mode 1 or 2).
    virtual bool EditFileRotates(const CString& path);
    // The edit-parameter file developed in full with its own parameters
    // (output mode 1).
    virtual OvkZTccb* ReadEditFileDeveloped(const CString& path);
};

CBCT_ThumbReader* CBCT_GetDefaultThumbReader();

class CBCT_ThumbLoadThread : public OvkNThumbThread {
public:
    // Builds the browser's worker (started, waiting for work), thumbnail
    // size 5, cache store on.
    CBCT_ThumbLoadThread();
    ~CBCT_ThumbLoadThread() override;

    // The engine side (null: the default); not owned.
    void SetThumbReader(CBCT_ThumbReader* reader) { m_pThumbReader = reader; }
    CBCT_ThumbReader* GetThumbReader() const;

    static bool IsLargeSize(int size) { return size == 3 || size == 4; }
    // The decoding threads a grid gives its worker: one per processor less
    // the one left for the interface, at least one.
    static int DefaultDecoderCount();

    // A picture larger than side pixels both ways copied into a new buffer
    // whose long side is side (the short one scaled and truncated); the
    // source is deleted. Pictures with a side of side or less come back as
    // they are; null (source deleted) when the copy cannot be made.
    static OvkZTccb* ReduceToSide(OvkZTccb* image, int side);
    // An opened reader's rows into a new buffer of width x height: copied
    // when the sizes agree, else nearest pixel in steps of 1/1024 (a side
    // of one pixel maps every pixel to 0). Null on a read error or when the
    // hook stops it.
    static OvkZTccb* ReadReduced(OvkNGIOR* reader, int width, int height, bool (*hook)(void*, int, int), void* user);

    // The Exif values read for a job of a record listed without them (see
    // CBCT_ThumbItemData), taken once by the grid when the
    // worker reports the record: TRUE and out filled when there were some.
    BOOL TakeExifValues(const CString& path, CBCT_FileData* out);
    // Forgets every value not taken (the grid's list went).
    void ClearExifValues();
    // own[0] of a job whose record still waits for its Exif values.
    static const int kOrientationUnread = -1;

    // The base's run, after which the byte buffers kept for it are freed.
    int DoWork() override;

    volatile LONG m_nThumbSize = 5;  // the grid's size index 0 .. 5
    int m_bCacheStore = 1;           // made thumbnails may go into the cache
    // With the default engine side, a JPEG at the small sizes is read from
    // its file once: its Exif values, stored thumbnail and picture all come
    // from those bytes. 0: each is read from the file on its own.
    int m_bOneRead = 1;
    // With the one read, a JPEG whose Exif values are still to be read is
    // opened once: the opening that shows it readable is the one its bytes
    // are read through. 0: it is opened for the check and again for the
    // read (for a comparison in the same build).
    int m_bOneOpening = 1;

protected:
    // The base's job with the framework record's Exif orientation (own[0]),
    // re-development flag (own[1]) and the thumbnail size (own[2]).
    Job JobOf(const OvkNFileData* record) const override;
    // Cache entry, then the routes by extension, then the browser's quick
    // image and reader route.
    void Produce(const Job& job, Result* result, StopHook stop, void* user, bool progress) override;

private:
    // The routes by extension for a job without a cache entry: the image
    // (or null), whether it may be stored, whether it is the picture's
    // stored thumbnail or the whole picture, and whether it stands as the
    // job's orientation turns it (not so an edit file developed with its
    // own filter).
    OvkZTccb* ReadByExtension(const Job& job, bool* storable, bool* stored, bool* whole, bool* turned);
    // Reads the Exif values of a job whose record waits for them, keeps
    // them for TakeExifValues and puts the orientation and re-development
    // flag they give into the job.
    void ReadExifValues(Job* job);
    // Keeps values read for a job for TakeExifValues and puts the
    // orientation and re-development flag they give into the job.
    void KeepExifValues(Job* job, std::unique_ptr<CBCT_FileData> read);
    // Whether the one-read route (see m_bOneRead) serves a job.
    bool OneReadApplies(const Job& job) const;
    // The one-read route of a JPEG (see m_bOneRead) after PrepareProduce,
    // or, with openHere, after PrepareResult: the file is then shown
    // readable by the opening its bytes are read through (failed set when
    // it never opens). False, with nothing done, when it does not apply or
    // the file's head cannot be read (the job then goes the other routes).
    bool ProduceJpegOnce(Job* job, Result* result, StopHook stop, void* user, bool progress, bool openHere);

    // The byte buffers of the one-read route, kept from one picture to the
    // next while a run goes on: a new buffer of some megabytes for every
    // picture has the system map and clear its pages each time. A buffer
    // is taken by one reading thread at a time and given back after.
    std::vector<uint8_t> TakeReadBuffer();
    void GiveReadBuffer(std::vector<uint8_t> buffer);

    CBCT_ThumbReader* m_pThumbReader = nullptr;  // not owned
    std::mutex m_bufferLock;                     // guards m_readBuffers
    std::vector<std::vector<uint8_t>> m_readBuffers;
    // Guards m_exifRead: Produce runs on the worker and its decoding
    // threads, TakeExifValues on the interface thread.
    std::mutex m_exifLock;
    std::map<std::string, CBCT_FileData*> m_exifRead;  // owned; by lower-cased path
};

#endif
