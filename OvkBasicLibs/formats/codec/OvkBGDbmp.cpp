// BMP decoder of the codec library. The file is loaded as the file layer's
// BMP reader loads it (OvkBGBmpImage, one parse and one loader for both):
// header, masks and palette in a packed DIB, and the rows left in the file
// interface's memory when they are stored padded, else expanded or copied
// into the packed DIB. ReadLine copies one padded row, top row first,
// through the OvkZDIB that describes them.
#include "OvkBGCodecBmp.h"

#include "OvkBGFio.h"
#include "OvkZDIB.h"

#include <string.h>

namespace {
namespace ovkbg_dbmp {

const char kExtension[] = "bmp";
const char kFilterText[] = "Windows,OS/2 Bitmap[*.bmp]";

}  // namespace ovkbg_dbmp
}  // namespace

OvkBGDbmp::OvkBGDbmp(OvkBGFioBase* file)
    : OvkBGDecodeCommon(ovkbg_dbmp::kExtension, ovkbg_dbmp::kFilterText), m_file(file)
{ }

bool OvkBGDbmp::IsFormat()
{
    if (!m_file || m_file->Seek(0, kOvkBGFioStart) != 0)
        return false;
    unsigned char magic[2] = {};
    return m_file->Read(magic, 2, nullptr) == 2 && magic[0] == 'B' && magic[1] == 'M';
}

int OvkBGDbmp::ReadHeader()
{
    if (!m_file)
        return kOvkBGNoSource;
    // A plain 32-bit file is described with bit fields: every 16- and 32-bit
    // picture of this decoder has pixel kind 3 and masks.
    const int r = m_image.Load(m_file, true);
    if (r == kOvkBGBmpNotUsable)
        return -1;
    return r;  // 0, -1 or a failing seek's code
}

int OvkBGDbmp::Reset()
{
    m_image.Free();
    ResetRead();
    m_open = false;
    return kOvkBGOk;
}

int OvkBGDbmp::GetImageInfo(int* width, int* height, int* rowBytes, int* bitCount, int* pixelKind, int image, int level)
{
    const OvkZDIB* dib = m_image.Dib();
    if (!dib)
        return kOvkBGNotOpen;
    return AnswerImageInfo(width, height, rowBytes, bitCount, pixelKind, image, level, dib->GetWidth(),
                           dib->GetAbsHeight(), dib->GetRowBytes(), dib->GetBitCount(),
                           static_cast<int>(dib->GetHeader()->biCompression));
}

int OvkBGDbmp::GetAttribute(int type, void* data, int index, int image, int level)
{
    if (!data || !ValidImageLevel(image, level))
        return kOvkBGBadArgument;
    switch (type) {
    case kOvkBGCodecMasks: {
        if (!m_open)
            return kOvkBGNotOpen;
        DWORD* masks = static_cast<DWORD*>(data);
        for (int i = 0; i < 3; ++i)
            masks[i] = m_image.Dib()->GetBitMask(i);
        return kOvkBGOk;
    }
    case kOvkBGCodecResolution: {
        if (!m_open)
            return kOvkBGNotOpen;
        // The packed header holds the file's values (OS/2 files: the 3780 of
        // a new packed DIB).
        const BITMAPINFOHEADER* h = m_image.Dib()->GetHeader();
        OvkBGResolution* res = static_cast<OvkBGResolution*>(data);
        res->unit = OvkBGResolution::kPerMetre;
        res->horizontal = h->biXPelsPerMeter;
        res->vertical = h->biYPelsPerMeter;
        return kOvkBGOk;
    }
    case kOvkBGCodecExtension:
        return index == 0 ? OvkBGDecodeCommon::GetAttribute(type, data, index, image, level) : -1;
    default:
        return OvkBGDecodeCommon::GetAttribute(type, data, index, image, level);
    }
}

int OvkBGDbmp::ReadLine(void* destination)
{
    if (!destination)
        return kOvkBGBadArgument;
    const int r = ReadingState();
    if (r != 0)
        return r;
    if (m_row >= m_image.Dib()->GetAbsHeight())
        return kOvkBGPastLastRow;
    if (!m_image.Dib()->GetRow(m_row, destination))
        return kOvkBGUnsupported;
    ++m_row;
    return kOvkBGOk;
}

int OvkBGDbmp::SetLine(int row)
{
    const int r = ReadingState();
    if (r == 0)
        m_row = row;
    return r;
}

int OvkBGDbmp::GetPaletteCount(int image, int level)
{
    if (!m_open)
        return kOvkBGNotOpen;
    if (!m_image.Dib())
        return -1;
    if (!ValidImageLevel(image, level))
        return kOvkBGBadArgument;
    return m_image.Dib()->GetPaletteCount();
}

int OvkBGDbmp::GetPalette(void* destination, int image, int level)
{
    if (!m_open)
        return kOvkBGNotOpen;
    if (!destination || !ValidImageLevel(image, level))
        return kOvkBGBadArgument;
    const OvkZDIB* dib = m_image.Dib();
    unsigned char* out = static_cast<unsigned char*>(destination);
    for (int i = 0; i < dib->GetPaletteCount(); ++i) {
        unsigned int entry = 0;
        if (!dib->GetPaletteEntry(i, &entry))
            return -1;
        memcpy(out + 4 * i, &entry, 4);
    }
    return kOvkBGOk;
}
