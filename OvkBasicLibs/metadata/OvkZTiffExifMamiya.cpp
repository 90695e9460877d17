// Mamiya raw files: the maker note has the program's own signature
// ("TALVO", 0, 1, 0, then the directory), and raw development takes fixed
// values from it. The maker-note section is never dumped (no name table).
#include "OvkZTiffExifMakerNote.h"

#include <new>
#include <string.h>

OvkZTiffExif* OvkZTiffExifMamiya::Clone() const
{
    OvkZTiffExifMamiya* copy = new (std::nothrow) OvkZTiffExifMamiya(*this);
    return KeepCompleteCopy(copy, true);
}

OvkZResult OvkZTiffExifMamiya::AssignFrom(const OvkZTiffExifMamiya& other)
{
    return CopyMakerNoteFrom(other);
}

int OvkZTiffExifMamiya::FindMakerNoteDirectory(const uint8_t* bytes, int length)
{
    if (!bytes || length < 8 || memcmp(bytes, "TALVO\0", 6) != 0)
        return -1;
    return 8;
}

OvkZResult OvkZTiffExifMamiya::WriteMakerNoteHeader(uint8_t* buffer) const
{
    if (!buffer)
        return kOvkFailed;
    memcpy(buffer, "TALVO\0\1\0", 8);
    return kOvkOk;
}

OvkZResult OvkZTiffExifMamiya::GetWhiteBalance(double* red, double* blue) const
{
    if (red)
        *red = 1.0;
    if (blue)
        *blue = 1.0;
    return kOvkOk;
}

OvkZResult OvkZTiffExifMamiya::GetColorMatrix(double* matrix) const
{
    if (matrix)
        memcpy(matrix, OvkZTiffExifPentax::kDefaultColorMatrix, sizeof OvkZTiffExifPentax::kDefaultColorMatrix);
    return kOvkOk;
}

OvkZResult OvkZTiffExifMamiya::GetObCorrect(uint16_t* levels) const
{
    for (int i = 0; levels && i < 4; ++i)
        levels[i] = 0;
    return kOvkOk;
}

OvkZResult OvkZTiffExifMamiya::GetToneMode(uint16_t* out) const
{
    if (out)
        *out = 1;
    return kOvkOk;
}
