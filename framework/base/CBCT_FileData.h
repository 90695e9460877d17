#ifndef CBCT_FILEDATA_H
#define CBCT_FILEDATA_H
// The framework's per-file metadata record: a picture's path and the Exif
// values read from it (camera, exposure, dates, orientation, size), which
// the text-layer placeholders show; its life cycle (reset, copy, compare),
// the display items and the file-system values every list shows.
#include "afx.h"
#include "afxcoll.h"
#include "afxtime.h"

// The IPTC record-2 data sets of a picture.
class CBCT_IPTCData {
public:
    CBCT_IPTCData() { }
    virtual ~CBCT_IPTCData() { }
    // All texts empty, both lists emptied, urgency 0.
    void ClearData();
    // Clear, then every text and list element copied in order.
    void CopyData(const CBCT_IPTCData* source);

    CString m_strObjectName;                // 2:5
    CString m_strByLine;                    // 2:80
    CString m_strByLineTitle;               // 2:85
    CString m_strCaption;                   // 2:120
    CString m_strWriter;                    // 2:122
    CString m_strCopyright;                 // 2:116
    CStringArray m_Keywords;                // 2:25, at most 10
    CString m_strCategory;                  // 2:15
    CStringArray m_SupplementalCategories;  // 2:20, at most 10
    CString m_strDateCreated;               // 2:55
    CString m_strCity;                      // 2:90
    CString m_strProvinceState;             // 2:95
    CString m_strCountry;                   // 2:101
    CString m_strCredit;                    // 2:110
    CString m_strSource;                    // 2:115
    CString m_strHeadline;                  // 2:105
    CString m_strSpecialInstructions;       // 2:40
    CString m_strTransmissionReference;     // 2:103
    int m_nUrgency = 0;                     // 2:10
};

class CBCT_FileData {
public:
    enum { kDisplayItems = 28, kNoiseReductionItem = 29 };

    CBCT_FileData() { InitData(); }
    explicit CBCT_FileData(const char* path)
    {
        InitData();
        m_path = path;
    }
    virtual ~CBCT_FileData() { }

    // Resets every field (the version word stays 1).
    void InitData();
    // Colour class -1; name, path, file date text and the six summary texts
    // empty; display items "---". Nothing else changes.
    void InitDataNull();
    // Copies everything but the version word, the noise-reduction text and
    // the model version (nothing for null or itself).
    void CopyData(const CBCT_FileData* source);
    // Same file and same values: version, file date, name (any case), a
    // real path equal in any case, the date and summary texts exactly, the
    // shooting date and orientation. A record without a real path ("" or
    // "---") equals nothing, itself included.
    bool operator==(const CBCT_FileData& other) const;
    bool operator!=(const CBCT_FileData& other) const { return !(*this == other); }
    // operator== through pointers; false when either is null.
    BOOL IsEqual(const CBCT_FileData* other) const;
    // Display item n (0-27), the noise-reduction text (29), else "".
    CString GetExifInfo(int n) const;
    // The lines of the set bits 0-24 of mask into out (emptied first);
    // answers their number.
    int GetExifInfo(DWORD mask, CStringArray* out) const;
    // Replaces display item n for 0 <= n <= 26.
    void SetExifInfo(int n, CString text);
    // File name, size and last-write time from the file system.
    void ReadNoExifData();
    // The record's file under a new name in the same folder: renamed by the
    // shell (undo allowed) when rename is true; TRUE when the record changed.
    BOOL ChangeFileName(CString newName, bool rename);
    operator CString&() { return m_path; }
    int GetModelVersion() const { return m_nModelVersion; }

    void SetPath(const char* path) { m_path = path; }
    const CString& GetPath() const { return m_path; }

    int m_nVersion = 1;
    int m_nColorClass = -1;  // 128 no class
    int m_nLightBoxSlot = -1;
    int m_nCollection = 0;
    int m_nFileType = 0;
    COleDateTime m_FileDate;
    CString m_strFileName;
    CString m_strFileDate;
    CString m_strExposureTime;
    CString m_strAperture;
    CString m_strExposureBias;
    CString m_strIso;
    CString m_strWhiteBalance;
    CString m_strShootDate;
    COleDateTime m_ShootDate;
    int m_nWidth = 0, m_nHeight = 0;
    int m_nQuickWidth = 0, m_nQuickHeight = 0;
    int m_nOrientation = 0;
    int m_nEdited = 0;
    int m_nHasShootDate = 0;
    CString m_strNoiseReduction;
    CBCT_IPTCData m_IPTC;
    CString m_strDisplay[kDisplayItems];
    int m_nModelVersion = 0;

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

    CString m_path;  // the record's key
};

#endif
