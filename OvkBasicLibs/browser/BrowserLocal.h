#ifndef OVKBROWSER_BROWSERLOCAL_H
#define OVKBROWSER_BROWSERLOCAL_H
// Helpers the per-file record and the thumbnail worker files of this folder
// share: the JPEG name test and the deletion of an image buffer.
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

#endif
