#ifndef CBCT_FILEDATA_H
#define CBCT_FILEDATA_H
// The framework's per-file metadata record: a picture's path and the Exif
// values read from it (camera, exposure, dates, orientation, size), which
// the text-layer placeholders show.
#include "afx.h"

class CBCT_FileData {
public:
    CBCT_FileData() { }
    explicit CBCT_FileData(const char* path) : m_path(path) { }
    virtual ~CBCT_FileData() { }

    void SetPath(const char* path) { m_path = path; }
    const CString& GetPath() const { return m_path; }
    // Fills the Exif values from the file (flag is kept for callers; any
    // value reads the same). TRUE when the file's metadata could be read.
    virtual BOOL ReadExifData(int flag);

    int orientation = 1;  // 1 .. 8
    CString maker;
    CString model;
    CString dateTime;  // "YYYY:MM:DD HH:MM:SS" as stored
    CString software;
    CString artist;
    CString copyright;
    CString description;
    double exposureTime = 0.0;  // seconds, 0 unknown
    double fNumber = 0.0;
    double focalLength = 0.0;
    double exposureBias = 0.0;
    int iso = 0;
    int flash = -1;
    int whiteBalance = -1;
    int meteringMode = -1;
    int exposureProgram = -1;
    int width = 0, height = 0;
    int colorSpace = -1;
    double xResolution = 0.0;

private:
    CString m_path;
};

#endif
