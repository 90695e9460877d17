#ifndef CORVANE_CBCT_RAWENGINE_H
#define CORVANE_CBCT_RAWENGINE_H
// What the raw development dialog and its save run ask of the engine and of
// the maker's metadata libraries, behind one seam: the as-shot settings of
// a raw file, its development with given parameters, the colour of one raw
// pixel, the blank picture, saving, the raw copy with new tags, the Exif
// comment and the hand-over to the outside editor. The default object calls
// the real entries; tests put a recording one in its place.
#include "afx.h"

#include <stdint.h>

class CBCT_EditData;
class OvkEImageServerTccb;
class OvkZTccb;

class CBCT_RawEngine {
public:
    virtual ~CBCT_RawEngine() = default;

    // The restriction flag the metadata library reports with the camera
    // model (CBCT_FileData::ReadExifData (0)); 0 when the file cannot be read.
    virtual int ModelFlag(const CString& path);
    // The file's shooting settings into defaults (CBCT_Calc::GetRawTagParam).
    virtual void ReadPictureDefaults(const CString& path, CBCT_EditData* defaults);
    // The raw file developed with the record's development parameters
    // (Tal_OvkETalvorn_ReadTRF with 0, 1, -2, 0); withProgress gives a
    // progress object without a callback (the save run). New image owned by
    // the caller, or null.
    virtual OvkEImageServerTccb* DevelopRaw(const CString& path, const CBCT_EditData& settings, bool withProgress);
    // Any other picture (Tal_OvkETalvorn_Read with 0, 1, -2, 0).
    virtual OvkEImageServerTccb* ReadPicture(const CString& path);
    // The raw colour of pixel (x, y) of the file through the maker's
    // libraries (TalExifLib ordinals 1 with mode 7 and 5, TalRawLib
    // ordinal 1); 0 with the three channel values, non-zero when the file
    // has no raw-image interface or the query fails.
    virtual int QueryRawPixel(const CString& path, int x, int y, uint16_t* c1, uint16_t* c2, uint16_t* c3);
    // A new white buffer of 4-byte pixels (Tal_OvkXTccbHost_CreateTccb);
    // it belongs to its section. Null when none can be made.
    virtual OvkZTccb* CreateBlank();
    virtual void DeleteBlank(OvkZTccb* blank);
    // g_fnSaveFile (path, image, write format, 0, 1, quality).
    virtual bool SaveFile(const CString& path, OvkEImageServerTccb* image, int writeFormat, int quality);
    // CBCT_Calc::ChangeRowTag (source, destination, develop, edit, 0).
    virtual void CopyRawWithTags(const CString& source, const CString& destination, CBCT_EditData* settings);
    // The comment into a saved file's Exif (ReadExifData (1), ChangeExifComment).
    virtual bool WriteComment(const CString& path, const CString& comment);
    // Opens the files in the outside image editor (CBCT_ApplicationApp::SendApplication).
    virtual void SendToEditor(const CStringArray& paths);
};

// The process's engine object: the real one unless a test set another.
CBCT_RawEngine* CBCT_GetRawEngine();
// A test's engine (not owned); null goes back to the real one.
void CBCT_SetRawEngine(CBCT_RawEngine* engine);

// Raw extension test ("TRF" or "TEF", any case).
bool CBCT_IsRawExtension(const CString& path);

#endif
