#ifndef OVKBGCODECPSD_H
#define OVKBGCODECPSD_H
// The codec library's PSD encoder (format code 12 of the encoder registry).
// It writes 24-bit pictures as three-channel RGB documents and 32-bit
// pictures as four-channel documents with one layer that carries the
// transparency and a merged image composed over white, all uncompressed.
// It works on a path (UsesFio is false) and creates the file itself; the
// bytes land beside the target, which is replaced only when the whole
// document was written. It can also write into a caller's file interface.
#include "OvkBGCodec.h"

class OvkBGFio;
class OvkBGFioBase;

class OvkBGEpsd : public OvkBGEncodeBase {
public:
    explicit OvkBGEpsd(const char* path);
    // Writes into a caller's file interface from its start instead; the
    // interface stays the caller's and stays open.
    explicit OvkBGEpsd(OvkBGFioBase* file);
    // Ends a write (writing the file) and closes.
    ~OvkBGEpsd() override;

    // 1007; 1002 for a mode other than 1; -1 when the file cannot be created.
    int Open(int mode) override;
    // 1004 when not open; ends a write first (writing the file). 1012 when
    // that write or putting the file in place failed; a document never
    // written leaves no file (a file that was there stays).
    int Close() override;
    bool IsOpen() override { return m_open; }
    // Stores the values and takes the planes: 1002 for an image other than
    // 0, a depth other than 24 or 32 (the values stay stored), an empty size
    // or planes larger than kOvkBGMaxImageBytes; 1009 while writing; 1014
    // when the planes cannot be had.
    int SetImageInfo(int width, int height, int bitCount, int image) override;
    int GetImageInfo(int* width, int* height, int* rowBytes, int* bitCount, int* pixelKind, int image,
                     int level) override;
    int SetAttribute(int, const void*, int, int, int) override { return kOvkBGOk; }  // every attribute ignored
    int GetAttribute(int type, void* data, int index, int image, int level) override;
    // 1004, 1005, 1002 for a null row, 1013 when every row is written.
    // Splits the row's pixels (B, G, R and for 32 bits A) into the planes.
    int WriteLine(const void* row) override;
    int GetRowBytes() override { return m_rowBytes; }
    // 1004, 1009, 1002 for an image other than 0 or no planes.
    int BeginWrite(int image) override;
    // 1004, 1006; writes the whole document: 1012 when a write falls short.
    int EndWrite() override;
    bool IsWriting() override { return m_writing; }
    int GetLine() override { return m_row; }
    bool UsesFio() override { return false; }

    // Open off, no size, then ResetWrite.
    virtual void Reset();
    // Writing off, row 0.
    virtual void ResetWrite();

private:
    int WriteDocument();
    void FreePlanes();

    char* m_path = nullptr;           // owned
    OvkBGFio* m_file = nullptr;       // owned; made at Open, deleted at Close
    OvkBGFioBase* m_given = nullptr;  // not owned; the caller's interface
    bool m_open = false;
    bool m_writing = false;
    bool m_written = false;  // a whole document reached the file
    bool m_failed = false;   // a write fell short
    int m_width = 0;
    int m_height = 0;
    int m_bitCount = 0;
    int m_rowBytes = 0;
    int m_row = 0;
    unsigned char* m_planes[4] = {};  // owned: red, green, blue, alpha (32 bits), width × height each
};

#endif
