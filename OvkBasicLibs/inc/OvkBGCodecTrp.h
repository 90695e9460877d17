#ifndef OVKBGCODECTRP_H
#define OVKBGCODECTRP_H
// The codec library's TRP decoder (format code 25 of the decoder registry):
// the picture files of the maker's paint program, read through a file
// interface that the registry opens for it and keeps.
//
// Kind "A" holds one run-length coded 24-bit picture; kinds "F" (pictures
// of one size) and "G" (pictures with a directory of sizes and positions)
// hold several, each in an image block: a 60-byte image record (attribute
// 19), then run-length groups, or a bitmap header, palette and rows stored
// bottom row first. Run-length pictures are decoded into memory when they
// are opened for reading; other rows are read from the file one by one.
// Header and directory numbers are big-endian 16-bit, record values
// little-endian 32-bit.
#include "OvkBGCodec.h"

class OvkBGFioBase;

// TRP attribute types of GetAttribute.
enum OvkBGTrpAttribute {
    kOvkBGTrpRecord = 19,    // the picture's 60-byte image record
    kOvkBGTrpPosition = 20,  // the picture's two position values, two 32-bit integers
};

class OvkBGDtrp : public OvkBGDecodeCommon {
public:
    explicit OvkBGDtrp(OvkBGFioBase* file);
    ~OvkBGDtrp() override;

    bool IsFormat() override { return false; }
    // Pictures are numbered from 0: only 0 in an "A" file, 0 to n in an "F"
    // file of n + 1 pictures, 0 to n - 1 in a "G" file of n. Any other image,
    // or a level outside -3..0, answers 1002.
    int GetImageInfo(int* width, int* height, int* rowBytes, int* bitCount, int* pixelKind, int image,
                     int level) override;
    // Type 19: the record (answer -1 when it could not be read: values 4, 5
    // and 6 are then -1, the rest 0); type 20: the position pair ("G" files;
    // 0, 0 otherwise); the names ("trp").
    int GetAttribute(int type, void* data, int index, int image, int level) override;
    // 1004, 1008, 1002; 1011 for a picture of an unknown depth; -1 for a
    // run-length picture whose groups end before it is full, that has more
    // pixels than the rest of the file can code (255 a group of 4 bytes) or
    // that is larger than kOvkBGMaxImageBytes.
    int BeginRead(int image, int level) override;
    // 1004, 1005, 1002 for a null destination, 1013 outside the rows; -1 for
    // a short read.
    int ReadLine(void* destination) override;
    int GetLine() override { return m_open && m_reading ? m_row : 0; }
    int SetLine(int row) override;  // 1004, 1005; any index
    // 1004 when not open; 1 for "A", n for "F" and "G".
    int GetImageCount() override;
    int GetPaletteCount(int image, int level) override;                // -1 when not open
    int GetPalette(void* destination, int image, int level) override;  // -1 for a short read

protected:
    // -1 for an unknown kind, a short header or directory, an "F" file of
    // more pictures than its header has depth codes for, or an "A" picture
    // that cannot be decoded.
    int ReadHeader() override;
    int Reset() override;
    int ResetRead() override;

private:
    struct Entry;

    void WalkBlock(int index, long long at, long long fileSize);
    int DecodeGroups(long long at, int width, int height);
    int ImageFromArgument(int image, int level) const;  // the entry index, or -1

    OvkBGFioBase* m_file;  // not owned
    char m_kind = 0;       // 'A', 'F' or 'G'
    int m_imageCount = 0;  // what GetImageCount answers
    int m_pictures = 0;    // pictures the file describes
    bool m_runLength = false;
    Entry* m_entries = nullptr;  // owned; m_pictures + 1
    int m_current = 0;
    unsigned char* m_decoded = nullptr;  // owned; the last run-length picture, width × 3 bytes a row
    int m_decodedFor = -1;               // the entry it belongs to
};

#endif
