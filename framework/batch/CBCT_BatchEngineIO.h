#ifndef CORVANE_CBCT_BATCHENGINEIO_H
#define CORVANE_CBCT_BATCHENGINEIO_H
// The batch run's side of the image-processing engine: a source read
// (raw and edit files developed with the run's development settings, other
// pictures at 8 bits per channel), the run's parameter set applied to it
// with the steps a batch never applies switched off, and the result saved
// in the chosen format into the file the job reserved (or the raw file
// copied there with new development tags, or an edit file written there).
#include "CBCT_BatchJob.h"

#include <mutex>

class CBCT_EditData;
class CBCT_FileData;
class OvkEImageServerTccb;
class OvkETalvornDevelopParameter;
class OvkETalvornFilterParameter;

namespace CBCT_BatchEngine {

// Switches off the steps a batch run never applies: both brightness and
// contrast steps, gamma, colour balance, sharpness, hue and the tone curve
// (their values kept), and the trimming (off and zero).
void ExceptBatFilterMode(CBCT_EditData* edit);
void ExceptBatFilterMode(OvkETalvornFilterParameter& filter);
// The parameter set applied to image (not changed, not released): resize
// when "SIZE" applies and the long side is larger than its size, the
// strain, shade and noise steps by their "APPLY", the effect filter by
// "FILTER_MODE", the rotation by its "APPLY". A new image or null. The
// resize step is switched off again afterwards (its size kept).
OvkEImageServerTccb* ParameterLinkFilter(CBCT_EditData* edit, OvkEImageServerTccb* image);
// The same with the set's switches read from edit and the filter
// parameters in parameters (changed as above; edit is not).
OvkEImageServerTccb* ParameterLinkFilter(const CBCT_EditData& edit, OvkETalvornFilterParameter* parameters,
                                         OvkEImageServerTccb* image);
// The source read for save format entry format: null when format 6 or 7
// meets a source that is neither a ".trf" nor a ".tef". Raw and edit files
// are developed (the set's own development parameters when its raw
// "APPLY" is set, else the defaults with the second engine) at 16 bits per
// channel for format 4, else 8; other pictures always come at 8 bits per
// channel. A new image or null.
OvkEImageServerTccb* ReadFileImage(const CString& path, int format, const CBCT_EditData& edit);
// The development parameters ReadFileImage develops with: a copy of the
// set's own when its raw "APPLY" is set, else the engine's defaults with the
// second development engine (output mode 2).
void DevelopParameters(const CBCT_EditData& edit, OvkETalvornDevelopParameter* out);
// Reads a parameter file into edit; 1 when none of the "APPLY" of "SIZE",
// "STRAIN", "SHADE" and "NOISE" nor the "FILTER" pair "APPLY" and
// "BATFILTER" is set (no adjustments), else 0.
int ReadFileParameter(const CString& path, CBCT_EditData* edit);

}  // namespace CBCT_BatchEngine

// Safe on workers: each picture is filtered with its own copy of the run's
// filter parameters, and written to a temporary file of the application's
// without a message (g_fnWriteSaveTemp); Save, on the run's thread, checks
// the disk, fills the reserved file from it and shows what g_fnSaveFile
// shows. The engine's shared state on this path is its tile memory and
// default settings, read under its own locks, and the Exif library's
// loader (locked).
class CBCT_BatchEngineIO : public CBCT_BatchPictureIO {
public:
    explicit CBCT_BatchEngineIO(CBCT_EditData* edit) : m_pEdit(edit) { }  // not owned

    bool ReadRecord(const CString& source, CBCT_NameSource* record) override;
    void* ReadAndFilter(const CString& source, int format) override;
    bool SafeOnWorkers() const override { return true; }
    void PrepareSave(void* picture, const CBCT_BatchFormat& format, int quality) override;
    bool Save(void* picture, const CString& path, HANDLE& file, const CBCT_BatchFormat& format, int quality,
              DWORD* error) override;
    bool WriteComment(const CString& path, const CString& comment) override;
    void ReleasePicture(void* picture) override;

protected:
    // The source read (ReadFileImage with the run's settings) and the run's
    // parameter set applied to it with the picture's own filter parameters
    // (ParameterLinkFilter); both new images or null, called on worker
    // threads. Seams for the benchmark that times the stages.
    virtual OvkEImageServerTccb* ReadImage(const CString& source, int format);
    virtual OvkEImageServerTccb* FilterImage(OvkETalvornFilterParameter* filter, OvkEImageServerTccb* image);
    // The writer's first step (g_fnWriteSaveTemp): the temporary file, empty
    // when writing failed. A seam for tests that fail a save; called on
    // worker threads.
    virtual CString WriteImageTemp(const CString& path, OvkEImageServerTccb* image, int writeFormat, int thumbnail,
                                   int qualityType, int quality);

private:
    CBCT_EditData* m_pEdit;  // not owned
    // Guards m_pEdit->m_Filter, which every picture's filtering copies and
    // leaves as the one-thread run leaves it.
    std::mutex m_filterLock;
};

#endif
