#ifndef OVKZFILEKIND_H
#define OVKZFILEKIND_H
// The library's own side-file kinds, kept out of picture lists by the preview
// server and the thumbnail browser.

class OvkZFileKind {
public:
    // Whether an extension (with or without its leading '.') is one of the
    // library's side-file kinds, ignoring case; false for null.
    static bool IsOwnSideFileExt(const char* extension);
};

#endif
