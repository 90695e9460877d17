#ifndef CBCT_CLASSFILE_H
#define CBCT_CLASSFILE_H
// The per-folder colour-class file: one line per classified file, "name
// class" with a line feed, split at the line's last blank. Readers accept a
// last line without line feed and CR LF line ends. Every write goes into a
// new file beside the old one that replaces it only once complete, so a
// failed write keeps the old file.
#include "afx.h"

#include <string>
#include <vector>

struct CBCT_ClassLine {
    CString name;     // before the last blank (empty without a blank)
    int classNo = 0;  // atoi of the first word after it
};

class CBCT_ClassFile {
public:
    // The class file of a folder ("%s\%s" of the folder without its trailing
    // backslash and text 38004).
    static CString GetPath(CString folder);
    // The folder without one trailing backslash.
    static CString TrimFolder(CString folder);
    // Whether the path names an existing directory.
    static BOOL IsFolder(const CString& folder);

    // The file's lines as text (CR before LF dropped); false when it cannot
    // be read. A file beyond the size limit reads as empty, and lines that
    // hold a NUL byte or are longer than a path can be are skipped.
    static bool ReadLines(const CString& path, std::vector<std::string>* lines);
    static bool Read(const CString& path, std::vector<CBCT_ClassLine>* entries);
    static CBCT_ClassLine ParseLine(const std::string& line);

    // Replaces the file by the bytes (read-only attribute cleared first);
    // an empty content removes it. False, with the old file kept, when the
    // new one cannot be written or the old one cannot be removed.
    static bool Replace(const CString& path, const std::string& content);

    // Sets one file's class in the class file of its folder, keeping the
    // other lines: a line of that name (case ignored) is replaced, else a
    // line without line feed is appended. Adds the folder to the
    // application's class-folder list when written. False when the folder
    // is missing or not writable or the file cannot be written.
    static bool MergeClass(const CString& folder, const CString& name, int classNo);
};

#endif
