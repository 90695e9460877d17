#ifndef OVKXIMAGEINFO_H
#define OVKXIMAGEINFO_H
// A picture folder's image-information file "$ImgInfo.iaf": one image
// element per picture (window-layer classes throughout), kept in a block
// container as one block of kind 12 holding the manager's stream.
//
// Lock protocol. "$ImgInfo.lck" beside the file is held open for the life of
// an OvkXImageManagerIO: deny-read-write for a writer, deny-none for a
// reader, so one writer excludes every other writer and reader, and readers
// share; in one process or several. Nobody waits: a conflicting open fails
// at once. The lock is the open stream's sharing mode, not the lock file's
// existence, so a file left by a process that ended does not block.
//
// Save order. The elements go to "$ImgInfo.iaf.tmp", which is flushed and
// then moved over the file in one step while the lock is held: the file is
// always whole, old or new. When the new file's modification time is not
// later than the old one it is set 2 seconds after it, so readers comparing
// times see a change.
#include <stdint.h>
#include <stdio.h>
#include <windows.h>

#include <vector>

#include "OvkXImage.h"
#include "OvkZString.h"

class OvkXImageManagerIO : public OvkXImageManager {
public:
    static constexpr int32_t kBlockKind = 12;

    // A manager bound to the folder's file under its lock, or null: the lock
    // is held elsewhere; the full path cannot be made; for reading the file
    // is missing, damaged or holds no block of kind 12. For writing, a
    // missing file starts empty; a file that exists but cannot be opened
    // answers null; one that is no container of version 1 is kept beside as
    // "$ImgInfo.iaf.bak" and the manager starts empty; one whose block does
    // not read answers null. A null folder means the current directory.
    static OvkXImageManagerIO* Open(const char* folder, bool forWriting);
    static OvkXImageManagerIO* OpenForReading(const char* folder) { return Open(folder, false); }
    static OvkXImageManagerIO* OpenForWriting(const char* folder) { return Open(folder, true); }
    // Saves when asked and opened for writing (contentOnly: only elements
    // that record more than their link), releases the lock and deletes the
    // manager. 0, also for null and for a manager that does not save; a
    // failed save answers its code (the old file is then whole).
    static int Close(OvkXImageManagerIO* manager, bool save, bool contentOnly);

    bool IsWritable() const { return m_writable; }
    const char* GetInfoPath() const { return m_infoPath; }

    // Test seam: called before each step of a save ("create", "write",
    // "flush", "replace"); a nonzero answer makes that step fail. Null to
    // remove. Process-wide; set it only while no save runs.
    typedef int (*FaultHook)(const char* step);
    static void SetFaultHook(FaultHook hook);

    // Made by Open and deleted by Close only.
    ~OvkXImageManagerIO() override;

protected:
    void ElementMayChange(OvkFImageElement* element) override;
    OvkZResult WriteElement(OvkZFileFormat* container, OvkZProgress* progress, const OvkFImageWriteArgs& args,
                            OvkFImageElement* element) override;

private:
    OvkXImageManagerIO() { }
    int Save(bool contentOnly);
    int WriteAndReplace(bool contentOnly);
    void ReleaseLock();
    struct SavedRecord;
    bool MayHaveChanged(OvkFImageElement* element) const;
    const SavedRecord* NextRecordFor(OvkFImageElement* element);

    OvkZString m_infoPath;
    OvkZString m_lockPath;
    FILE* m_lock = nullptr;  // open for the object's life; null once released
    bool m_writable = false;
    // Where in the last save's bytes an element's record lies: a save copies
    // those bytes instead of writing the element again, as long as the
    // element cannot have changed since (it was neither handed out nor
    // removed or replaced).
    struct SavedRecord {
        OvkFImageElement* element;  // not owned
        size_t offset;
        size_t length;
        bool ownData;  // what the element's HasOwnData answered
    };
    // The last save's records in file order. The manager never moves an
    // element within its list, so the elements a save meets that were
    // written last time come in this order: a save finds each one's record
    // as the next one, and neighbouring records are copied in one piece.
    std::vector<SavedRecord> m_records;
    std::vector<SavedRecord> m_newRecords;  // the running save's records
    size_t m_nextRecord = 0;                // the running save's place in m_records
    // Elements handed out or leaving since the last save (their records no
    // longer hold), sorted once a save starts.
    std::vector<OvkFImageElement*> m_changed;
    OvkZFileFormat* m_saving = nullptr;  // not owned; the save's own container while Save runs
    bool m_savingContentOnly = false;    // the running save writes elements with own data only
    size_t m_fileBytes = 0;              // the length of the file as last read or saved
    std::vector<uint8_t> m_savedBytes;   // the whole file as the last save wrote it
    std::vector<uint8_t> m_saveBuffer;   // room for the next save (the bytes of the save before)
    int32_t m_savedElements = 0;         // the elements the last save wrote
    // The file's last write time as read when the manager was handed out
    // for writing, for the save's time rule.
    FILETIME m_fileWriteTime = {0, 0};
    bool m_knowsFileWriteTime = false;
};

// The folder string that names the three files: the folder's full path
// (GetFullPathNameA, at most 512 characters; null is "./") with '/' appended
// unless it ends in '\' or '/'. Empty when the full path cannot be made.
OvkZString OvkXGetImageInfoFolder(const char* folder);

// Lookups by picture path. With a null manager each opens the picture's
// folder file itself (for reading in the three readers, for writing in put
// and remove) and closes it, saving content only.
// A copy of the picture's element (owned by the caller), or null.
OvkFImageElement* OvkXGetImageElement(const char* picturePath, OvkXImageManagerIO* manager);
// Records a copy of the element; 0, the manager's code, -1 when the file
// cannot be opened, or the code of the save when it was opened here.
int OvkXPutImageElement(const char* picturePath, OvkFImageElement* element, OvkXImageManagerIO* manager);
// 0 removed, 1 none recorded, -1 the file cannot be opened, or the save's
// code when it was opened here.
int OvkXRemoveImageElement(const char* picturePath, OvkXImageManagerIO* manager);
// The number of elements whose primary body is a link; -1 without path or
// file.
int OvkXCountLinkedImageElements(const char* picturePath, OvkXImageManagerIO* manager);
// A copy of the index-th such element (from 0), or null.
OvkFImageElement* OvkXGetLinkedImageElement(int index, const char* picturePath, OvkXImageManagerIO* manager);

#endif
