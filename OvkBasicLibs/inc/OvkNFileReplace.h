#ifndef OVKNFILEREPLACE_H
#define OVKNFILEREPLACE_H
// A file written beside its target under a temporary name that keeps the
// target's extension (writers are chosen by it), "<base>.<unique>.tmp<ext>",
// and moved over the target in one step only once it is complete. Dropped
// without a successful Commit, the temporary file is deleted and the target
// stays as it was. The unique part ("<process>-<thread>-<counter>" in hex)
// keeps writers of the same target in several threads or processes apart;
// a process that ended while it wrote (a kill) leaves its temporary file,
// which RemoveLeftovers finds by its process.
#include <string>

class OvkNFileReplace {
public:
    explicit OvkNFileReplace(const char* target);
    ~OvkNFileReplace() { Abandon(); }
    OvkNFileReplace(const OvkNFileReplace&) = delete;
    OvkNFileReplace& operator=(const OvkNFileReplace&) = delete;

    const char* TempPath() const { return m_temp.c_str(); }
    // With written set, moves the temporary file over the target (replacing
    // it); otherwise, or when the move fails, deletes it. True when the
    // target now holds the new file.
    bool Commit(bool written);
    // Deletes the temporary file (when one is still there).
    void Abandon();

    // Whether a file name has the form of these temporary names (".tmp."
    // before its extension, or ".tmp" at its end).
    static bool IsTempName(const char* name);
    // Deletes the temporary files of the target that writers which are no
    // longer running left (a process killed while it wrote); those of this
    // process and of running ones stay. One listing of the target's folder:
    // for writers whose leftovers nothing else removes (a settings file),
    // not for every file of a folder written by the thousand.
    static void RemoveLeftovers(const char* target);

private:
    std::string m_target;
    std::string m_temp;
    bool m_pending = true;
};

#endif
