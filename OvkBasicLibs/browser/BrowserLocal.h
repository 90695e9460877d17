#ifndef OVKBROWSER_BROWSERLOCAL_H
#define OVKBROWSER_BROWSERLOCAL_H
// Helpers the per-file record and the thumbnail worker files of this folder
// share: the JPEG name test, the chroma sampling of a frame header and the
// deletion of an image buffer.
#include "OvkYFile.h"
#include "OvkZTccbSection.h"

struct OvkBHJHeaderInfo;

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

// The subsampling product of each of the first three components (largest
// factor / own factor, horizontally times vertically); false when the
// header's colour layout is unknown or a product is not positive.
bool OvkNSamplingProducts(const OvkBHJHeaderInfo& header, int product[3]);

// Deletes a buffer through its section; null and unlisted buffers are left.
inline void DeleteImage(OvkZTccb* image)
{
    (void)OvkZTccbHolder(image).Free();
}

#endif
