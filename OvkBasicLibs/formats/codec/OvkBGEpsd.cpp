// PSD encoder of the codec library: version 1 documents, big-endian,
// uncompressed channels.
//
// Rows are split into planes as they arrive; EndWrite writes the document
// in one go. 24 bits: the 26-byte head, three empty sections (colour mode
// data, image resources, layer and mask information), compression 0 and
// the red, green and blue planes. 32 bits: the head, two empty sections,
// then a layer and mask section with one layer ("LAYER-1", normal blending,
// opacity 255) whose channels are transparency, red, green and blue, and
// the merged image: red, green and blue composed over white and an opaque
// alpha plane. The layer count is -1, which tells readers that the first
// alpha channel of the merged image holds its transparency.
#include "OvkBGCodecPsd.h"

#include "OvkBGFio.h"
#include "OvkZByteOrder.h"

#include <new>
#include <stdlib.h>
#include <string.h>

namespace {
namespace ovkbg_epsd {

const char kPsdExtension[] = "psd";
const char kPsdFilterText[] = "PSD [*.psd]";

enum { kRed = 0, kGreen = 1, kBlue = 2, kAlpha = 3 };

void Put16(unsigned char* at, unsigned int v)
{
    OvkZByteOrder::PutUInt16(at, static_cast<unsigned short>(v), true);
}

void Put32(unsigned char* at, unsigned int v)
{
    OvkZByteOrder::PutUInt32(at, v, true);
}

// The 26-byte file head: signature, version 1, reserved, channels, height,
// width, 8 bits per channel, RGB.
void PutHead(unsigned char* at, int channels, int width, int height)
{
    memcpy(at, "8BPS", 4);
    Put16(at + 4, 1);
    memset(at + 6, 0, 6);
    Put16(at + 12, static_cast<unsigned int>(channels));
    Put32(at + 14, static_cast<unsigned int>(height));
    Put32(at + 18, static_cast<unsigned int>(width));
    Put16(at + 22, 8);
    Put16(at + 24, 3);
}

// The layer section up to its channel data (offsets 34 to 157 of the file),
// for n = width × height + 2 bytes per channel.
void PutLayerHead(unsigned char* at, int width, int height, unsigned int n)
{
    unsigned char* p = at;
    Put32(p, 4 * n + 124);      // layer and mask information
    Put32(p + 4, 4 * n + 116);  // layer information
    Put16(p + 8, 0xFFFF);       // layer count -1
    Put32(p + 10, 0);           // top, left, bottom, right
    Put32(p + 14, 0);
    Put32(p + 18, static_cast<unsigned int>(height));
    Put32(p + 22, static_cast<unsigned int>(width));
    Put16(p + 26, 4);
    static const unsigned int kIds[4] = {0xFFFF, 0, 1, 2};  // transparency, red, green, blue
    for (int i = 0; i < 4; ++i) {
        Put16(p + 28 + 6 * i, kIds[i]);
        Put32(p + 30 + 6 * i, n);
    }
    memcpy(p + 52, "8BIMnorm", 8);
    p[60] = 255;  // opacity
    p[61] = 0;    // clipping
    p[62] = 0;    // flags
    p[63] = 0;
    Put32(p + 64, 56);  // extra data
    Put32(p + 68, 0);   // layer mask data
    Put32(p + 72, 40);  // blending ranges
    for (int i = 0; i < 10; ++i)
        Put32(p + 76 + 4 * i, 0x0000FFFF);
    p[116] = 7;
    memcpy(p + 117, "LAYER-1", 7);
}

}  // namespace ovkbg_epsd
}  // namespace

OvkBGEpsd::OvkBGEpsd(const char* path)
{
    if (path)
        m_path = _strdup(path);
}

OvkBGEpsd::OvkBGEpsd(OvkBGFioBase* file) : m_given(file) { }

OvkBGEpsd::~OvkBGEpsd()
{
    if (m_open)
        Close();
    FreePlanes();
    delete m_file;
    free(m_path);
}

void OvkBGEpsd::FreePlanes()
{
    for (unsigned char*& plane : m_planes) {
        free(plane);
        plane = nullptr;
    }
}

void OvkBGEpsd::Reset()
{
    m_open = false;
    m_width = 0;
    m_height = 0;
    m_rowBytes = 0;
    ResetWrite();
}

void OvkBGEpsd::ResetWrite()
{
    m_writing = false;
    m_row = 0;
}

int OvkBGEpsd::Open(int mode)
{
    if (m_open)
        return kOvkBGAlreadyOpen;
    if (mode != 1)
        return kOvkBGBadArgument;
    Reset();
    if (m_given) {
        // The caller's interface is written as it is.
    } else if (!m_file) {
        m_file = new (std::nothrow) OvkBGFio;
        if (!m_file || !m_path || m_file->Create(m_path) != 0) {
            delete m_file;
            m_file = nullptr;
            return -1;
        }
    }
    m_written = false;
    m_failed = false;
    m_open = true;
    return kOvkBGOk;
}

int OvkBGEpsd::Close()
{
    if (!m_open)
        return kOvkBGNotOpen;
    int r = m_writing ? EndWrite() : kOvkBGOk;
    if (m_file) {
        // Only a whole document takes the target's place.
        if (m_written && !m_failed) {
            if (m_file->Close() != 0 && r == 0)
                r = kOvkBGLibraryFailure;
        } else {
            m_file->Discard();
        }
        delete m_file;
        m_file = nullptr;
    }
    Reset();
    return r;
}

int OvkBGEpsd::SetImageInfo(int width, int height, int bitCount, int image)
{
    if (image != 0)
        return kOvkBGBadArgument;
    if (m_writing)
        return kOvkBGAlreadyWriting;
    m_width = width;
    m_height = height;
    m_bitCount = bitCount;
    FreePlanes();
    if (bitCount != 24 && bitCount != 32)
        return kOvkBGBadArgument;
    m_rowBytes = static_cast<int>(OvkBGImageBytes64(width < 0 ? 0 : width, 1, bitCount));
    const int planes = bitCount == 32 ? 4 : 3;
    const long long pixels = static_cast<long long>(width) * height;
    if (width < 1 || height < 1 || pixels * planes > kOvkBGMaxImageBytes)
        return kOvkBGBadArgument;
    for (int i = 0; i < planes; ++i) {
        m_planes[i] = static_cast<unsigned char*>(calloc(static_cast<size_t>(pixels), 1));
        if (!m_planes[i]) {
            FreePlanes();
            return kOvkBGNoMemory;
        }
    }
    return kOvkBGOk;
}

int OvkBGEpsd::GetImageInfo(int* width, int* height, int* rowBytes, int* bitCount, int* pixelKind, int image, int level)
{
    return AnswerImageInfo(width, height, rowBytes, bitCount, pixelKind, image, level, m_width, m_height, m_rowBytes,
                           m_bitCount, kOvkBGPlainPixels);
}

int OvkBGEpsd::GetAttribute(int type, void* data, int index, int, int)
{
    using namespace ovkbg_epsd;
    return AnswerNameAttribute(type, data, index, kPsdExtension, kPsdFilterText);
}

int OvkBGEpsd::BeginWrite(int image)
{
    using namespace ovkbg_epsd;
    const int state = BeginWriteState(m_open, m_writing, image);
    if (state != 0)
        return state;
    if (!m_planes[kRed])
        return kOvkBGBadArgument;
    m_row = 0;
    m_writing = true;
    return kOvkBGOk;
}

int OvkBGEpsd::WriteLine(const void* row)
{
    using namespace ovkbg_epsd;
    const int state = WriteLineState(m_open, m_writing, m_row, m_height, row);
    if (state != 0)
        return state;
    const unsigned char* from = static_cast<const unsigned char*>(row);
    const size_t at = static_cast<size_t>(m_row) * static_cast<size_t>(m_width);
    unsigned char* r = m_planes[kRed] + at;
    unsigned char* g = m_planes[kGreen] + at;
    unsigned char* b = m_planes[kBlue] + at;
    if (m_bitCount == 32) {
        unsigned char* a = m_planes[kAlpha] + at;
        for (int x = 0; x < m_width; ++x, from += 4) {
            b[x] = from[0];
            g[x] = from[1];
            r[x] = from[2];
            a[x] = from[3];
        }
    } else {
        for (int x = 0; x < m_width; ++x, from += 3) {
            b[x] = from[0];
            g[x] = from[1];
            r[x] = from[2];
        }
    }
    ++m_row;
    return kOvkBGOk;
}

int OvkBGEpsd::EndWrite()
{
    const int state = EndWriteState(m_open, m_writing);
    if (state != 0)
        return state;
    ResetWrite();
    const int r = WriteDocument();
    if (r != 0)
        m_failed = true;
    else
        m_written = true;
    return r;
}

int OvkBGEpsd::WriteDocument()
{
    using namespace ovkbg_epsd;
    OvkBGFioBase* file = m_given ? m_given : m_file;
    if (!file || file->Seek(0, kOvkBGFioStart) != 0)
        return kOvkBGLibraryFailure;
    const unsigned int plane = static_cast<unsigned int>(m_width) * static_cast<unsigned int>(m_height);
    bool ok = true;
    auto write = [&](const void* bytes, unsigned int count) {
        if (ok && count > 0)
            ok = file->Write(bytes, count) == count;
    };
    if (m_bitCount == 24) {
        unsigned char head[40] = {};
        PutHead(head, 3, m_width, m_height);
        // Colour mode data, image resources and layers empty; compression 0.
        write(head, sizeof head);
        for (int i = kRed; i <= kBlue; ++i)
            write(m_planes[i], plane);
        return ok ? kOvkBGOk : kOvkBGLibraryFailure;
    }

    unsigned char head[158] = {};
    PutHead(head, 4, m_width, m_height);
    PutLayerHead(head + 34, m_width, m_height, plane + 2);
    write(head, sizeof head);
    static const int kLayerOrder[4] = {kAlpha, kRed, kGreen, kBlue};
    const unsigned char noCompression[2] = {0, 0};
    for (int channel : kLayerOrder) {
        write(noCompression, 2);
        write(m_planes[channel], plane);
    }
    // No global layer mask; the merged image is uncompressed.
    const unsigned char tail[6] = {0, 0, 0, 0, 0, 0};
    write(tail, sizeof tail);
    // The merged colours over white: c' = ((c - 255) × a + 65025) / 255.
    const unsigned char* alpha = m_planes[kAlpha];
    for (int i = kRed; i <= kBlue; ++i) {
        unsigned char* c = m_planes[i];
        for (unsigned int k = 0; k < plane; ++k) {
            const int v = ((c[k] - 255) * alpha[k] + 65025) / 255;
            c[k] = static_cast<unsigned char>(v > 255 ? 255 : v);
        }
        write(c, plane);
    }
    memset(m_planes[kAlpha], 255, plane);
    write(m_planes[kAlpha], plane);
    return ok ? kOvkBGOk : kOvkBGLibraryFailure;
}
