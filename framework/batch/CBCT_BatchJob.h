#ifndef CORVANE_CBCT_BATCHJOB_H
#define CORVANE_CBCT_BATCHJOB_H
// The batch run: for each source in order it composes the output name from
// the naming rule (or the source's own name), reserves the first free
// numbered name in the save folder by an exclusive create, has the picture
// read, filtered and saved into that reserved file, and records the output
// once the save succeeded. Nothing existing is ever replaced: a name that
// appears after the folder's listing is skipped over, a source whose every
// numbered name is taken is skipped with a message, and a failed save
// removes only the file this run reserved.
//
// Reading, filtering and writing pictures go through CBCT_BatchPictureIO,
// the seam to the image-processing engine. When the seam says its stages are
// safe on several threads, the records, reads, filters and the writing of
// each picture to a temporary file run on worker threads ahead of the run;
// names are still composed, reserved and filled in source order on the
// calling thread, which shows every message, so the end state equals a
// one-thread run.
#include "CBCT_NameRule.h"
#include "afx.h"

#include <functional>
#include <vector>

// Save formats, the entries of the batch dialog's format list.
struct CBCT_BatchFormat {
    const char* extension;  // with the dot
    int writeFormat;        // the writer's code; -1 for the raw copy and the edit file
    bool jpeg;              // quality from the compression list
    bool comment;           // the comment is written after the save
    int entry;              // the row's entry in the format list
};
// The row of an entry 0-7; null for another entry.
const CBCT_BatchFormat* CBCT_GetBatchFormat(int entry);
// JPEG quality of compression entry 0-2 (99, 95, 91); 75 without one.
int CBCT_GetBatchQuality(int compressionEntry);

// What a run is asked to do.
struct CBCT_BatchSettings {
    NameConvertionRule m_rule;
    const CStringArray* m_pHistories = nullptr;  // the three kind-2 histories; not owned
    int m_nSaveNameMode = 0;                     // 0 the source's own name, 1 the rule
    CString m_strSaveFolder;
    int m_nFormat = 0;       // entry of the format list
    int m_nCompression = 0;  // entry of the compression list, -1 none
    CString m_strComment;
    // Text 40035 after each raw copy (a parameter file that asks for
    // adjustments a raw copy cannot carry).
    bool m_bRawCopyNotice = false;
};

// The engine's side of a run. A picture is opaque to the job; every
// picture handed out is given back through ReleasePicture.
class CBCT_BatchPictureIO {
public:
    virtual ~CBCT_BatchPictureIO() = default;
    // The source's dates for date items; false when it has no record.
    virtual bool ReadRecord(const CString& source, CBCT_NameSource* record);
    // Reads the source and applies the run's parameters; null when the
    // picture cannot be read or filtered (the source is skipped).
    virtual void* ReadAndFilter(const CString& source, int format) = 0;
    // Writes the picture into the reserved file (open, empty, ours); false
    // with *error on failure. A writer that replaces the file closes the
    // handle and sets it to INVALID_HANDLE_VALUE; the job closes it else.
    virtual bool Save(void* picture, const CString& path, HANDLE& file, const CBCT_BatchFormat& format, int quality,
                      DWORD* error) = 0;
    // Whether ReadRecord, ReadAndFilter, PrepareSave and ReleasePicture may
    // run on several worker threads at once (one picture on one thread at a
    // time). Save and WriteComment always run on the job's own thread.
    virtual bool SafeOnWorkers() const { return false; }
    // The part of a save that needs no output name (an engine writes the
    // picture to a temporary file), run right after ReadAndFilter on the same
    // thread. Shows nothing: a failure is kept in the picture and Save
    // answers it.
    virtual void PrepareSave(void*, const CBCT_BatchFormat&, int) { }
    // Writes the comment into a saved output (formats that carry one).
    virtual bool WriteComment(const CString& path, const CString& comment);
    virtual void ReleasePicture(void* picture) = 0;
};

class CBCT_BatchJob {
public:
    // Why a source did not give an output.
    enum Outcome { kSaved = 0, kSkippedPath, kSkippedTaken, kSkippedRead, kFailedSave, kCancelled };

    explicit CBCT_BatchJob(CBCT_BatchPictureIO* io) : m_pIO(io) { }  // not owned
    virtual ~CBCT_BatchJob() = default;

    // Messages go here (text number, formatted argument); the batch dialog
    // shows them on itself.
    std::function<void(UINT text, const CString& argument)> m_fnMessage;
    // Asked before each source with (position from 1, count); false stops
    // the run before that source. With workers it is asked again, with the
    // same position, while the run waits for that source's picture (it
    // pumps the progress dialog).
    std::function<bool(int position, int count)> m_fnProgress;
    // Worker threads: 1 runs everything on the calling thread, 0 one per
    // core. Used only when the picture seam is SafeOnWorkers.
    int m_nThreads = 1;

    // Runs over the sources; answers the outcome per source (sources not
    // reached after a stop are absent).
    std::vector<int> Run(const CStringArray& sources, const CBCT_BatchSettings& settings);
    // The outputs written by the last run, in order; only saved files.
    const CStringArray& Outputs() const { return m_outputs; }

    // One naming item and one separator of the file at position index.
    static CString GetConvertFileName_Ex(const CBCT_BatchSettings& settings, int kind, int slot, int index,
                                         const CBCT_NameSource* source);
    static CString GetConvertFileName(const CBCT_BatchSettings& settings, const CString& separator, int index,
                                      int sepNo, const CBCT_NameSource* source);
    // The composed file name (with extension, no folder) of a source.
    static CString ComposeName(const CBCT_BatchSettings& settings, int index, const CBCT_NameSource& source);

protected:
    // The folder listing a run reserves names in (a seam for tests that add
    // files meanwhile).
    virtual CBCT_FolderNames* CreateFolderNames(const CString& folder);

private:
    void Message(UINT text, const CString& argument = CString());
    CBCT_BatchPictureIO* m_pIO;  // not owned
    CStringArray m_outputs;
};

#endif
