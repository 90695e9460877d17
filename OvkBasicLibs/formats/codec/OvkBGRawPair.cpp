// The decoder and encoder shared by the Q0 and raw RGB codecs: derived
// paths, the header file read whole, and rows of RGB pixels turned into BGR
// and back. The formats' own parts (header text, names) are in OvkBGq0.cpp
// and OvkBGrgb.cpp.
#include "OvkBGCodecRawPair.h"

#include "OvkBGFio.h"
#include "OvkBGRawPairLocal.h"
#include "OvkZDIB.h"

#include <initializer_list>
#include <new>
#include <stdlib.h>
#include <string.h>

namespace {
namespace ovkbg_raw_pair {

// A header file is a line or three; anything past this is not read.
const unsigned int kMostHeaderBytes = 4096;

// Answers a malloc copy that the caller frees, or null both for a null text and when memory runs
// out, so callers have to test the result.
char* CopyText(const char* text)
{
    if (!text)
        return nullptr;
    const size_t n = strlen(text) + 1;
    char* copy = static_cast<char*>(malloc(n));
    if (copy)
        memcpy(copy, text, n);
    return copy;
}

// Red and blue of every pixel of a row of count pixels exchanged.
void SwapRedBlue(unsigned char* row, unsigned int count)
{
    for (unsigned int i = 0; i < count; ++i, row += 3) {
        const unsigned char first = row[0];
        row[0] = row[2];
        row[2] = first;
    }
}

bool IsSeparator(char c)
{
    return c == '\\' || c == '/' || c == ':';
}

// Pixels of a 24-bit picture within the library's limit.
bool SizeAccepted(long long width, long long height)
{
    // A negative answer from OvkBGImageBytes64 is refused here just like a size over the limit.
    const long long bytes = OvkBGImageBytes64(width, height, 24);
    return bytes >= 0 && bytes <= kOvkBGMaxImageBytes;
}

}  // namespace ovkbg_raw_pair
}  // namespace

// For "640 480" it stores 640 and 480 and answers 2; for "12abc" it stores 12, stops at the letter
// and answers 1. Entries of values past the answered count are left untouched.
int OvkBGScanIntegers(const char* text, int* values, int most)
{
    int n = 0;
    const char* p = text;
    while (n < most) {
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\v' || *p == '\f')
            ++p;
        const char* start = p;
        if (*p == '+' || *p == '-')
            ++p;
        if (*p < '0' || *p > '9')
            break;
        long long v = 0;
        // All digits are consumed, but v stops growing once it has passed 0x7FFFFFFF, so a very
        // long number cannot overflow the 64-bit sum. "2147483648" ends the scan unstored, while
        // "-2147483648" still fits after the sign is applied.
        for (; *p >= '0' && *p <= '9'; ++p)
            if (v <= 0x7FFFFFFFLL)
                v = v * 10 + (*p - '0');
        if (*start == '-')
            v = -v;
        // Out of range counts as no number at all: nothing sensible to store.
        if (v > 0x7FFFFFFFLL || v < -0x80000000LL)
            break;
        values[n++] = static_cast<int>(v);
    }
    return n;
}

// Both paths are answered together or both stay null; on success the caller owns them and releases
// them with free. The letters of the extension are not compared, only the place of its dot.
bool OvkBGRawPairPaths(const OvkBGRawPairFormat& format, const char* path, char** pixelPath, char** headerPath)
{
    *pixelPath = *headerPath = nullptr;
    if (!path)
        return false;
    const size_t length = strlen(path);
    const size_t tail = static_cast<size_t>(format.extensionLength) + 1;  // the dot and the extension
    // With an extensionLength of 3 the tail is 4, so "ab.rgb" (6 characters, dot at index 2)
    // passes and "a.rgb" (5) is refused. The test also keeps the subtraction below from wrapping
    // around.
    if (length < tail + 2)
        return false;  // the dot at index 2 or later
    const size_t dot = length - tail;
    if (path[dot] != '.')
        return false;
    // A separator after the dot means the dot belongs to a folder name, as in "ab.c/d", and not to
    // an extension.
    for (size_t i = dot + 1; i < length; ++i)
        if (ovkbg_raw_pair::IsSeparator(path[i]))
            return false;
    const size_t pixelLength = strlen(format.pixelExtension), headerLength = strlen(format.headerExtension);
    char* pixels = static_cast<char*>(malloc(dot + pixelLength + 1));
    char* header = static_cast<char*>(malloc(dot + headerLength + 1));
    if (!pixels || !header) {
        free(pixels);
        free(header);
        return false;
    }
    // Only the characters before the dot are copied, so a dot in the result has to come from the
    // format's own extension text. The + 1 on the extension copies brings the terminating zero
    // along.
    memcpy(pixels, path, dot);
    memcpy(pixels + dot, format.pixelExtension, pixelLength + 1);
    memcpy(header, path, dot);
    memcpy(header + dot, format.headerExtension, headerLength + 1);
    *pixelPath = pixels;
    *headerPath = header;
    return true;
}

// ---------------------------------------------------------------------------
// Decoder

OvkBGDRawPair::OvkBGDRawPair(const OvkBGRawPairFormat& format, const char* path, const char* headerPath)
    : OvkBGDecodeCommon(format.extension, format.decoderFilter), m_format(format)
{
    // Two explicit paths are taken as they are; otherwise both are derived from path. A
    // constructor cannot answer an error, so unusable paths stay null and show up in ReadHeader.
    if (path && headerPath) {
        m_pixelPath = ovkbg_raw_pair::CopyText(path);
        m_headerPath = ovkbg_raw_pair::CopyText(headerPath);
    } else {
        OvkBGRawPairPaths(format, path, &m_pixelPath, &m_headerPath);
    }
}

// The two files stay the caller's: they go into m_pixels and m_header but not into the m_own
// pointers, which are the ones Reset deletes. They must outlive the reading.
OvkBGDRawPair::OvkBGDRawPair(const OvkBGRawPairFormat& format, OvkBGFioBase* pixels, OvkBGFioBase* header)
    : OvkBGDecodeCommon(format.extension, format.decoderFilter), m_format(format), m_pixels(pixels), m_header(header),
      m_given(true)
{ }

OvkBGDRawPair::~OvkBGDRawPair()
{
    Release();
    free(m_pixelPath);
    free(m_headerPath);
}

void OvkBGDRawPair::Release()
{
    // EndRead comes before Reset, while the files and the size are still in place.
    if (m_reading)
        EndRead();
    Reset();
    // When this flag is set, closing is final: paths and given files are both forgotten, so a
    // later ReadHeader finds no paths and answers kOvkBGException.
    if (m_forgetPathsOnClose) {
        free(m_pixelPath);
        free(m_headerPath);
        m_pixelPath = m_headerPath = nullptr;
        if (m_given)
            m_pixels = m_header = nullptr;
        m_given = false;
    }
}

// Opens path as a file owned by the decoder and makes it the one read from. On failure *own is
// null again and *used is unchanged, so Reset has nothing half-open to delete.
int OvkBGDRawPair::OpenOwn(OvkBGFioMemMap** own, OvkBGFioBase** used, const char* path)
{
    *own = new (std::nothrow) OvkBGFioMemMap;
    if (!*own)
        return kOvkBGNoMemory;
    const int r = (*own)->Open(path);
    if (r != 0) {
        delete *own;
        *own = nullptr;
        return r;
    }
    *used = *own;
    return kOvkBGOk;
}

int OvkBGDRawPair::Close()
{
    if (!m_open)
        return kOvkBGNotOpen;
    Release();
    return kOvkBGOk;
}

int OvkBGDRawPair::ReadHeader()
{
    using namespace ovkbg_raw_pair;
    if (!m_given) {
        // A closed Q0 decoder has no paths left, nor one made on an
        // unusable path.
        if (!m_pixelPath || !m_headerPath)
            return kOvkBGException;
        // The header file fails: Reset closes the pixel file again.
        const int opened = OpenOwn(&m_ownPixels, &m_pixels, m_pixelPath);
        if (opened != 0)
            return opened;
        const int headerOpened = OpenOwn(&m_ownHeader, &m_header, m_headerPath);
        if (headerOpened != 0)
            return headerOpened;
    }
    // Files handed to the constructor may be null; that is noticed here and not at construction.
    if (!m_pixels || !m_header)
        return kOvkBGNoSource;
    int r = m_header->Seek(0, kOvkBGFioStart);
    if (r != 0)
        return r;
    unsigned int size = m_header->GetSize();
    if (size > kMostHeaderBytes)
        size = kMostHeaderBytes;
    // The extra byte holds the terminating zero even when the full 4096 bytes were read, because
    // parseHeader gets the text without a length.
    char text[kMostHeaderBytes + 1] = {};
    const unsigned int got = size ? m_header->Read(text, size, nullptr) : 0;
    text[got] = 0;
    int width = 0, height = 0;
    r = m_format.parseHeader(text, &width, &height);
    if (r != 0)
        return r;
    // The size comes from a text file, so it is checked before it is stored and used for row
    // lengths and seek positions.
    if (width < 0 || height < 0 || !SizeAccepted(width, height))
        return kOvkBGUnsupported;
    m_header->Seek(0, kOvkBGFioStart);
    m_width = width;
    m_height = height;
    return kOvkBGOk;
}

int OvkBGDRawPair::Reset()
{
    // Files it opened itself close with it; files given stay as they are.
    delete m_ownPixels;
    delete m_ownHeader;
    // The m_own pointers now serve only as flags: if one was set, the matching m_pixels or
    // m_header referred to the file just deleted and must not be kept. Given files have null here
    // and stay in use.
    if (m_ownPixels)
        m_pixels = nullptr;
    if (m_ownHeader)
        m_header = nullptr;
    m_ownPixels = m_ownHeader = nullptr;
    m_width = m_height = 0;
    m_open = false;
    return ResetRead();
}

int OvkBGDRawPair::GetImageInfo(int* width, int* height, int* rowBytes, int* bitCount, int* pixelKind, int image,
                                int level)
{
    // The answered row size is CalcRowBytes, whereas rows in the pixel file are packed at width *
    // 3 bytes.
    return AnswerImageInfo(width, height, rowBytes, bitCount, pixelKind, image, level, m_width, m_height,
                           OvkZDIB::CalcRowBytes(m_width, 24), 24, kOvkBGPlainPixels);
}

int OvkBGDRawPair::StartRows()
{
    // An empty pixel file has no position 0: its first ReadLine answers 1011.
    m_pixels->Seek(0, kOvkBGFioStart);
    return kOvkBGOk;
}

// Reads from the current position of the pixel file, which StartRows and SetLine place. A row 5
// pixels wide takes 15 bytes; anything beyond them in the caller's row is left as it was. m_row
// advances only after a complete read.
int OvkBGDRawPair::ReadLine(void* destination)
{
    const int r = RowReadState(destination, m_height);
    if (r != 0)
        return r;
    // Straight into the caller's row, then red and blue exchanged in place.
    const unsigned int bytes = static_cast<unsigned int>(m_width) * 3;
    unsigned char* row = static_cast<unsigned char*>(destination);
    if (m_pixels->Read(row, bytes, nullptr) != bytes)
        return kOvkBGUnsupported;  // the pixel file ends inside this row
    ovkbg_raw_pair::SwapRedBlue(row, static_cast<unsigned int>(m_width));
    ++m_row;
    return kOvkBGOk;
}

// Moves both the row counter and the file position, which have to agree for ReadLine. With a width
// of 100, row 3 starts at byte 900. The product is formed in 64 bits because Seek takes an int.
int OvkBGDRawPair::SetLine(int row)
{
    const int r = ReadingState();
    if (r != 0)
        return r;
    if (row < 0)
        return kOvkBGBadArgument;
    m_row = row;
    // Past the last row ReadLine answers 1013 without reading.
    const long long at = static_cast<long long>(row) * m_width * 3;
    if (row < m_height)
        m_pixels->Seek(at > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(at), kOvkBGFioStart);
    return kOvkBGOk;
}

// ---------------------------------------------------------------------------
// Encoder

OvkBGERawPair::OvkBGERawPair(const OvkBGRawPairFormat& format, const char* path, const char* headerPath)
    : m_format(format)
{
    if (path && headerPath) {
        m_pixelPath = ovkbg_raw_pair::CopyText(path);
        m_headerPath = ovkbg_raw_pair::CopyText(headerPath);
        // One path without the other is of no use, so a failed copy drops both and Open then
        // answers -1.
        if (!m_pixelPath || !m_headerPath) {
            free(m_pixelPath);
            free(m_headerPath);
            m_pixelPath = m_headerPath = nullptr;
        }
    } else {
        OvkBGRawPairPaths(format, path, &m_pixelPath, &m_headerPath);
    }
}

OvkBGERawPair::~OvkBGERawPair()
{
    // An encoder destroyed while open is closed normally, so a picture whose rows were all written
    // is still kept. After that Close the DropFiles below finds nothing to do.
    if (m_open)
        Close();
    DropFiles(false);
    FreeBuffers();
    free(m_pixelPath);
    free(m_headerPath);
}

// Keeps or discards both files and deletes them in either case. A Close that fails is recorded in
// m_failed, which is how the encoder's Close learns of it.
void OvkBGERawPair::DropFiles(bool keep)
{
    for (OvkBGFio** f : {&m_pixels, &m_header}) {
        if (!*f)
            continue;
        if (keep) {
            if ((*f)->Close() != 0)
                m_failed = true;
        } else {
            (*f)->Discard();
        }
        delete *f;
        *f = nullptr;
    }
}

int OvkBGERawPair::Open(int mode)
{
    if (m_open)
        return kOvkBGAlreadyOpen;
    if (mode != 1)
        return kOvkBGBadArgument;
    // Clears the size and row count of an earlier picture, so SetImageInfo has to be called after
    // Open, not before.
    Reset();
    DropFiles(false);
    m_failed = false;
    m_pixels = new (std::nothrow) OvkBGFio;
    m_header = new (std::nothrow) OvkBGFio;
    if (!m_pixels || !m_header) {
        DropFiles(false);
        return kOvkBGNoMemory;
    }
    // Both files are new files beside their targets until Close keeps them.
    if (!m_pixelPath || !m_headerPath || m_pixels->Create(m_pixelPath) != 0 || m_header->Create(m_headerPath) != 0) {
        DropFiles(false);
        return -1;
    }
    m_open = true;
    return kOvkBGOk;
}

int OvkBGERawPair::Close()
{
    if (!m_open)
        return kOvkBGNotOpen;
    // Only a whole picture takes the targets' place.
    const bool whole = m_begun && !m_failed && m_row == m_height;
    // EndWrite and Reset change the state that the test for a whole picture reads, so that test
    // had to come first.
    if (m_writing)
        EndWrite();
    DropFiles(whole);
    // A whole picture had m_failed clear, so if it is set now a file failed to close in DropFiles.
    // An unfinished picture is discarded and answers kOvkBGOk.
    const bool failed = whole && m_failed;
    Reset();
    return failed ? kOvkBGCannotRead : kOvkBGOk;
}

int OvkBGERawPair::SetImageInfo(int width, int height, int bitCount, int image)
{
    // One image of 24 bits with at least one pixel each way; nothing is stored when a value is
    // refused.
    if (image != 0 || bitCount != 24 || width < 1 || height < 1 || !ovkbg_raw_pair::SizeAccepted(width, height))
        return kOvkBGBadArgument;
    m_width = width;
    m_height = height;
    m_rowBytes = OvkZDIB::CalcRowBytes(width, 24);
    return kOvkBGOk;
}

int OvkBGERawPair::GetImageInfo(int* width, int* height, int* rowBytes, int* bitCount, int* pixelKind, int image,
                                int level)
{
    return AnswerImageInfo(width, height, rowBytes, bitCount, pixelKind, image, level, m_width, m_height, m_rowBytes,
                           24, kOvkBGPlainPixels);
}

// No attribute has an effect on these formats: any type is accepted and ignored as long as image
// and level are valid.
int OvkBGERawPair::SetAttribute(int, const void*, int, int image, int level)
{
    return ValidImageLevel(image, level) ? kOvkBGOk : kOvkBGBadArgument;
}

int OvkBGERawPair::GetAttribute(int type, void* data, int index, int image, int level)
{
    if (!ValidImageLevel(image, level))
        return kOvkBGBadArgument;
    return AnswerNameAttribute(type, data, index, m_format.extension, m_format.encoderFilter);
}

int OvkBGERawPair::BeginWrite(int image)
{
    const int state = BeginWriteState(m_open, m_writing, image);
    if (state != 0)
        return state;
    // The width is still 0 when SetImageInfo has not succeeded since Open.
    if (m_width < 1)
        return kOvkBGBadArgument;
    // formatHeader is not told the size of this buffer, so the text of every format has to fit in
    // 128 bytes.
    char text[128];
    const int length = m_format.formatHeader(text, m_width, m_height);
    if (m_header->Write(text, static_cast<unsigned int>(length)) != static_cast<unsigned int>(length)) {
        m_failed = true;
        return kOvkBGCannotRead;
    }
    // Rows are converted in this copy because the caller's row is const. It is packed, without
    // padding.
    m_rowBuffer = static_cast<unsigned char*>(malloc(static_cast<size_t>(m_width) * 3));
    if (!m_rowBuffer)
        return kOvkBGNoMemory;
    m_row = 0;
    m_writing = true;
    // Stays set after EndWrite. Without it, Open followed directly by Close would compare row 0
    // with height 0 and keep two empty files as a whole picture.
    m_begun = true;
    return kOvkBGOk;
}

int OvkBGERawPair::WriteLine(const void* row)
{
    const int state = WriteLineState(m_open, m_writing, m_row, m_height, row);
    if (state != 0)
        return state;
    const unsigned int bytes = static_cast<unsigned int>(m_width) * 3;
    memcpy(m_rowBuffer, row, bytes);
    ovkbg_raw_pair::SwapRedBlue(m_rowBuffer, static_cast<unsigned int>(m_width));
    if (m_pixels->Write(m_rowBuffer, bytes) != bytes) {
        // Once a write has failed, Close discards both files however many rows follow.
        m_failed = true;
        return kOvkBGCannotRead;
    }
    ++m_row;
    return kOvkBGOk;
}

int OvkBGERawPair::EndWrite()
{
    const int state = EndWriteState(m_open, m_writing);
    if (state != 0)
        return state;
    m_writing = false;  // the row count stays: Close keeps a whole picture only
    free(m_rowBuffer);
    m_rowBuffer = nullptr;
    return kOvkBGOk;
}

// Leaves m_failed alone, since Open clears it, and does not touch the files, which DropFiles
// handles.
void OvkBGERawPair::Reset()
{
    FreeBuffers();
    m_open = false;
    m_begun = false;
    m_width = m_height = m_rowBytes = 0;
}

// Also sets the row count to 0, which is why EndWrite frees the row buffer itself instead of
// calling this.
void OvkBGERawPair::FreeBuffers()
{
    m_writing = false;
    m_row = 0;
    free(m_rowBuffer);
    m_rowBuffer = nullptr;
}
