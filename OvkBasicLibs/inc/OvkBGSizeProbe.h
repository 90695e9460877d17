#ifndef OVKBGSIZEPROBE_H
#define OVKBGSIZEPROBE_H
// Light probes that read the pixel size of a TIFF or BMP file from a few
// header bytes instead of opening a reader (grid layout, reduced reads).
// Both answer 1 with width and height, or 0 for any failure.

class OvkBGTiffSizeProbe {
public:
    OvkBGTiffSizeProbe() = default;
    ~OvkBGTiffSizeProbe();
    OvkBGTiffSizeProbe(const OvkBGTiffSizeProbe&) = delete;
    OvkBGTiffSizeProbe& operator=(const OvkBGTiffSizeProbe&) = delete;

    // Width and height of the first of at most 16 chained directories that
    // holds both ImageWidth (256) and ImageLength (257). The file is closed
    // on every exit.
    int GetImageSize(const char* path, int* width, int* height);

private:
    void Close();

    void* m_file = reinterpret_cast<void*>(-1);  // HANDLE; -1 when closed
    unsigned char m_header[8] = {};              // byte order, magic number, first directory
    unsigned char m_entry[12] = {};              // tag, type, count, value of the current entry
    unsigned short m_entryCount = 0;             // entries of the current directory
    unsigned char m_bigEndian = 0;
};

class OvkBGBmpSizeProbe {
public:
    // Width and signed height (negative: rows stored top row first) of a BMP
    // file the BMP reader would accept.
    static int GetImageSize(const char* path, int* width, int* height);
};

#endif
