#ifndef OVKBROWSER_BROWSERLOCAL_H
#define OVKBROWSER_BROWSERLOCAL_H
// Helpers the per-file record and the thumbnail worker files of this folder
// share: the JPEG name test and the deletion of an image buffer (the chroma
// sampling of a frame header is OvkNSamplingProducts, OvkNScrambleExt.h).
#include "OvkYFile.h"
#include "OvkZTccbSection.h"

// Whether an extension (without its '.') names a JPEG file, ignoring case.
inline bool IsJpegExt(const CString& ext)
{
    return ext.CompareNoCase("jpg") == 0 || ext.CompareNoCase("jpeg") == 0 || ext.CompareNoCase("jpe") == 0 ||
           ext.CompareNoCase("jfif") == 0;
}

inline bool IsJpegPath(const char* path)
{
    return IsJpegExt(OvkYFile::GetFileExt(path, false));
}

// Deletes a buffer through its section; null and unlisted buffers are left.
inline void DeleteImage(OvkZTccb* image)
{
    (void)OvkZTccbHolder(image).Free();
}

// The empty buffers a decoding thread decodes cache entries into, while it
// works through a run. The first is made as every image buffer of the
// library is (OvkXCreateImageBuffer: 4-byte pixels, the white fill, under
// the section's creation lock) and kept as a pattern; each buffer handed
// out is a blank one like it (OvkZTccb::Duplicate: the same pixel size,
// the pattern's fill tile shared, no pixels), which takes no creation lock.
// Made on the thread's stack: it serves that thread's DecodeEntry calls
// while it lives. Release deletes the pattern; the owner calls it when it
// finds no run going, so that no pattern is kept between runs.
class OvkNBlankBuffers {
public:
    OvkNBlankBuffers();
    ~OvkNBlankBuffers();
    OvkNBlankBuffers(const OvkNBlankBuffers&) = delete;
    OvkNBlankBuffers& operator=(const OvkNBlankBuffers&) = delete;

    // A new empty buffer of the library's default section, or null.
    OvkZTccb* Make();
    void Release();
    // The calling thread's, or null.
    static OvkNBlankBuffers* OfThisThread();

private:
    OvkZTccb* m_pattern = nullptr;
    OvkNBlankBuffers* m_previous = nullptr;
};

#endif
