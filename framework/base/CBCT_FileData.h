#ifndef CBCT_FILEDATA_H
#define CBCT_FILEDATA_H
// The framework's per-file metadata record: a picture's path and the Exif
// values read from it (camera, exposure, dates, orientation, size), which
// the text-layer placeholders show; its life cycle (reset, copy, compare),
// the display items and the file-system values every list shows.
#include <stdint.h>

#include "afx.h"
#include "afxcoll.h"
#include "afxtime.h"

#include "OvkNFileData.h"

#include <new>
#include <vector>

class ITalImgProperty;
class ITalImgProperty2;
class ITalTiffOperator;
class ITalStackExifID;
class OvkZTiffExif;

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

class CBCT_FileData : public OvkNFileAttachment {
public:
    enum { kDisplayItems = 28, kNoiseReductionItem = 29 };

    CBCT_FileData() { InitData(); }
    explicit CBCT_FileData(const char* path)
    {
        InitData();
        m_path = path;
    }
    ~CBCT_FileData() override { }
    // A whole copy: CopyData's fields plus the version word, the
    // noise-reduction text, the model version and the text-layer values.
    CBCT_FileData(const CBCT_FileData& other);
    CBCT_FileData& operator=(const CBCT_FileData& other);

    // A whole copy of the record, owned by the browser's file record it is
    // attached to.
    OvkNFileAttachment* CloneAttachment() const override { return new (std::nothrow) CBCT_FileData(*this); }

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
    int m_nColorClass = -1;    // 2, 4, 8; 128 no class; -1 not given yet
    int m_nLightBoxSlot = -1;  // light-box pane 0 .. 3; -1 none
    int m_nCollection = 0;     // bit 1 collection A, bit 2 collection B
    int m_nFileType = 0;       // CBCT_Calc::CheckFileType's kind bits (64 raw)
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
    // Nonzero when the maker's image-property data asks for the raw
    // picture to be developed again rather than shown from its stored
    // thumbnail.
    int m_nRedevelop = 0;

    // Reads the picture's values through the maker's metadata library:
    // full = 1 every display item (property views, information dialogs),
    // any other value the quick read of the main values (lists). A file the
    // library cannot describe gets its type, size and depth from the image
    // engine. False only for an empty path or a missing file.
    bool ReadExifData(int full);
    // The quick read (as ReadExifData with any full but 1) from a JPEG's
    // head in memory (CBCT_JpegHead: its start up to the picture data)
    // instead of the file; the path still names the file's kind. False for
    // an empty path or no JPEG head.
    bool ReadExifDataFromJpegHead(const void* head, int bytes);
    // Only the shooting date (m_nHasShootDate, m_ShootDate, m_strShootDate
    // and its display item) as ReadExifData gives it: what a search by date
    // needs of thousands of files, a JPEG's from its head in one read. A
    // file the library cannot describe, or a missing one, leaves the record
    // as it was. False when the library gave no values.
    bool ReadShootDate();
    // The same in two steps: the file's head as ReadShootDate reads it (one
    // open and one read; empty for a file that cannot be opened), then the
    // date from that head (one that is no whole JPEG head leaves the date to
    // the library's own read of the file). The reads of many files cost
    // least in turn on one thread under Wine, their parses spread on several.
    static void ReadHead(const char* path, std::vector<uint8_t>* head);
    // The same from a file opened for reading, from its start: the first
    // 16 KB, and up to 128 KB only when a JPEG's head (to its start of scan)
    // goes on past them; a file that is no JPEG gets no second read. The
    // file stays open; head is resized (its memory kept for the next file).
    static void ReadHead(HANDLE file, std::vector<uint8_t>* head);
    bool ReadShootDate(const std::vector<uint8_t>& head);
    // The shooting date alone, without a record: true with the time where a
    // new record of the path given the head with ReadShootDate(head) has a
    // date (m_nHasShootDate 1, m_ShootDate), false where it has none. What a
    // search by date needs of thousands of files: no record, no display text.
    static bool ReadShootTime(const char* path, const std::vector<uint8_t>& head, SYSTEMTIME* shot);
    // The IPTC sub-record from a container's IPTC record (cleared first).
    void ReadIPTCInfo(OvkZTiffExif* exif);

    // Display texts of single values ("---" when unknown unless noted).
    CString GetModelName(ITalImgProperty* p, ITalTiffOperator* op);
    CString GetCameraID(ITalImgProperty* p);
    // The three lens parts: ok 0 and an empty text when unknown.
    CString GetLensName(ITalImgProperty2* p2, int* ok);
    CString GetFocalLength(ITalImgProperty2* p2, int* ok);
    CString GetLensAperture(ITalImgProperty2* p2, ITalImgProperty* p, ITalTiffOperator* op, ITalStackExifID* path,
                            int* ok);
    CString GetLensInfo(ITalImgProperty2* p2, ITalImgProperty* p, ITalTiffOperator* op, ITalStackExifID* path);
    // Also sets the file type; empty when the kind cannot be read.
    CString GetFileFormat(ITalImgProperty* p);
    CString GetFlashMode(ITalImgProperty2* p2, ITalImgProperty* p);
    CString GetContrast(ITalImgProperty2* p2, ITalTiffOperator* op, ITalStackExifID* path);
    CString GetSharpness(ITalImgProperty2* p2, ITalTiffOperator* op, ITalStackExifID* path);
    CString GetSaturation(ITalImgProperty2* p2, ITalTiffOperator* op, ITalStackExifID* path);
    CString GetExposureMode(ITalImgProperty2* p2, ITalImgProperty* p);
    CString GetMeteringMode(ITalImgProperty2* p2, ITalTiffOperator* op, ITalStackExifID* path);
    // Also sets display item 13 when an ICC profile names the space.
    CString GetColorSpace(ITalImgProperty2* p2, ITalImgProperty* p, ITalTiffOperator* op, ITalStackExifID* path);
    CString GetFocusMode(ITalImgProperty2* p2);
    CString GetMacroMode(ITalImgProperty* p);
    CString GetDriveMode(ITalImgProperty2* p2);
    // Empty when the picture has none.
    CString GetUserComment(ITalImgProperty* p);
    // Also kept as the noise-reduction text.
    CString GetNoiseReductionMode(ITalImgProperty2* p2);
    // bitDepth serves when the library cannot tell; may set display item 20.
    CString GetColorDepth(ITalImgProperty* p, long bitDepth);
    // "width x height"; also sets the record's width and height.
    CString GetPixels(ITalImgProperty* p);
    // The text without trailing blanks, "---" when nothing is left.
    static CString RemoveSpace(CString text);

    // Writes a new user comment (cut to 117 characters), shooting date or
    // orientation (turned by 90, 180, 270, -90 or -180 degrees; mirrored
    // orientations and one that cannot be read stay) into the file, and
    // updates the record only when the file was written. TRUE when it was.
    // An orientation read but kept (mirrored, or another angle: FALSE) is
    // still the record's afterwards.
    BOOL ChangeExifComment(CString comment);
    BOOL ChangeExifShootDate(COleDateTime* date);
    BOOL ChnageExifRotational(int angle);
    // The record's side of those rewrites.
    void ChangeExifCommentData(CString comment);
    void ChangeExifShootDateData(COleDateTime* date);

    // The values the text-layer placeholders show, read from the file's
    // Exif data. TRUE when the file's metadata could be read.
    BOOL ReadTextLayerValues();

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

private:
    // ReadExifData's body: the values through the library from the file,
    // or from a JPEG's head when one is given.
    bool ReadExifValues(int full, const uint8_t* head, int bytes);
    // The shooting date of an opened file, into the date members.
    void TakeShootDate(ITalImgProperty* p);
};

#endif
