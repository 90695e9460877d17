// BMP reader: the picture is loaded through the stream as an OvkBGBmpImage
// (OvkBGBmpLayout.cpp) and its rows are delivered through the OvkZDIB that
// describes them, in the row order the caller set.
#include "OvkBGBmp.h"

#include "OvkBGAttr.h"
#include "OvkBGCodec.h"
#include "OvkBGFio.h"
#include "OvkBGNativeLocal.h"
#include "OvkBMDevice.h"
#include "OvkZDIB.h"

#include <stdlib.h>
#include <string.h>

namespace {
namespace ovkbg_bmp_reader {

const char kExtension[] = "bmp";
const char kFilterText[] = "Bitmap Image[*.bmp]";

}  // namespace ovkbg_bmp_reader
}  // namespace

OvkBGIOR_BMP::~OvkBGIOR_BMP()
{
    FreeImage();
}

OvkBResult OvkBGIOR_BMP::GetName(char* buffer)
{
    if (!buffer)
        return kOvkBBadArgument;
    strcpy(buffer, "OvkBGIOR_BMP");
    return kOvkBOk;
}

void OvkBGIOR_BMP::FreeImage()
{
    m_image.Free();
    m_bmpLoaded = false;
}

OvkBResult OvkBGIOR_BMP::Load()
{
    OvkBMRead* stream = GetStream();
    if (!stream)
        return kOvkBFailed;
    // A mapped or memory stream keeps the rows in its memory; a plain file
    // keeps them on disk until ReadLines reads them where the caller wants.
    const OvkBMRead_MSDOS* plain = dynamic_cast<const OvkBMRead_MSDOS*>(stream);
    OvkBReadBGFio file(stream);
    const int r = m_image.Load(&file, false, plain && plain->IsPlainFile());
    if (r == kOvkBGCannotRead)
        return kOvkBFailed;  // a seek the stream refused
    if (r != kOvkBOk)
        return static_cast<OvkBResult>(r);
    GetProgress()->SetRange(0, m_image.Dib()->GetAbsHeight());
    m_bmpLoaded = true;
    SetCurrentRow(0);
    return kOvkBOk;
}

OvkBResult OvkBGIOR_BMP::LoadImage(int index)
{
    if (index != 0 || m_bmpLoaded)
        return kOvkBFailed;
    const OvkBResult r = Load();
    if (r != kOvkBOk)
        FreeImage();  // a failing load leaves the reader unloaded
    return r;
}

OvkBResult OvkBGIOR_BMP::UnloadImage()
{
    FreeImage();
    return kOvkBOk;
}

OvkBResult OvkBGIOR_BMP::SetOutputSize(int, int)
{
    return kOvkBOk;  // the full size is always delivered
}

OvkBResult OvkBGIOR_BMP::GetImageDimensions(int* width, int* height, int selector)
{
    if (selector < -3 || selector > 0 || !m_bmpLoaded)
        return kOvkBFailed;
    if (!width || !height)
        return kOvkBBadArgument;
    *width = m_image.Dib()->GetWidth();
    *height = m_image.Dib()->GetAbsHeight();
    return kOvkBOk;
}

int OvkBGIOR_BMP::GetBitmapInfoSize()
{
    return OvkBGDibInfoSize(m_bmpLoaded ? m_image.Dib() : nullptr);
}

OvkBResult OvkBGIOR_BMP::CopyBitmapInfo(void* destination)
{
    return OvkBGCopyDibInfo(m_bmpLoaded ? m_image.Dib() : nullptr, m_order, destination);
}

OvkBResult OvkBGIOR_BMP::SetRowOrder(int order)
{
    if (order != 1 && order != 2)
        return kOvkBBadArgument;
    m_order = static_cast<unsigned char>(order);
    return OvkBGIOR::SetRowOrder(order);
}

OvkBResult OvkBGIOR_BMP::StartRead()
{
    if (!GetStream())
        return kOvkBFailed;
    SetCurrentRow(0);
    return kOvkBOk;
}

void* OvkBGIOR_BMP::ReadLines(int count, int* done, void* destination)
{
    if (m_bmpLoaded && m_image.RowsInFile()) {
        if (destination)
            return OvkBGReadFileDibRows(this, GetStream(), m_image.RowsOffset(), m_image.Dib(), m_order, count, done,
                                        destination);
        // A caller that wants to point at the rows gets them all in memory.
        OvkBMRead* stream = GetStream();
        OvkBReadBGFio file(stream);
        if (!stream || m_image.Load(&file, false, false) != kOvkBOk) {
            FreeImage();
            if (done)
                *done = -1;
            return nullptr;
        }
    }
    return OvkBGReadDibRows(this, m_bmpLoaded ? m_image.Dib() : nullptr, m_order, count, done, destination);
}

int OvkBGIOR_BMP::GetHeight()
{
    return m_bmpLoaded ? m_image.Dib()->GetAbsHeight() : 0;
}

int OvkBGIOR_BMP::GetWidth()
{
    return m_bmpLoaded ? m_image.Dib()->GetWidth() : 0;
}

int OvkBGIOR_BMP::GetBytesPerLine()
{
    return OvkBGDibRowBytes(m_bmpLoaded ? m_image.Dib() : nullptr);
}

int OvkBGIOR_BMP::GetImageBytes()
{
    return GetHeight() * GetBytesPerLine();  // bounded when the image was loaded
}

OvkBResult OvkBGIOR_BMP::GetInfoText(int index, OvkBGAttrValue* value)
{
    switch (index) {
    case 0:
        return GetAttribute(kOvkBGAttrExtension, value);
    case 1:
        return GetAttribute(kOvkBGAttrFilterText, value);
    default:
        return kOvkBFailed;
    }
}

OvkBResult OvkBGIOR_BMP::GetAttribute(uint32_t key, OvkBGAttrValue* value)
{
    using namespace ovkbg_bmp_reader;
    if (!value)
        return kOvkBBadArgument;
    switch (key) {
    case kOvkBGAttrExtension:
        return value->SetString(kExtension, key) == 0 ? kOvkBOk : kOvkBNoMemory;
    case kOvkBGAttrFilterText:
        return value->SetString(kFilterText, key) == 0 ? kOvkBOk : kOvkBNoMemory;
    default:
        return kOvkBFailed;
    }
}
