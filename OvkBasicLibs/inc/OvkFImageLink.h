#ifndef OVKFIMAGELINK_H
#define OVKFIMAGELINK_H
// Links of the image model to picture files: the link descriptor, which keeps
// its target relative to a base folder whenever both lie under one drive or
// network prefix (so that a catalogue moved together with its pictures keeps
// its links), and the tests of path forms that links use.
//
// Stored texts use '/' separators; native forms use '\'. A Shift-JIS lead
// byte is copied with the byte after it unchanged (a trail byte may be 0x5C).
// Paths have any length.
//
// Stored record (little-endian, offsets from the record's first byte):
//   0 version 1 | 4 offset of the path text (28, or 0 without target) |
//   8 length of the text with its terminating zero (0 without target) |
//   12 16 reserved bytes | 28 the stored target text and its zero.
#include <stdint.h>

#include "OvkZError.h"
#include "OvkZString.h"

class OvkZFileFormat;
class OvkZProgress;

// A path with ":/" (or ":\") at index 1, beginning "//" (or "\\"), or a disc
// path with ":/" at index 15; never one shorter than 3 characters.
bool OvkIsAbsolutePath(const char* path);
// At least 17 characters, ':' at index 15 and the prefix "PCD", "FPX" or
// "FCD" (any letter case); one test per prefix beside the test for any.
bool OvkIsDiscPath(const char* path);
bool OvkIsPcdDiscPath(const char* path);
bool OvkIsFpxDiscPath(const char* path);
bool OvkIsFcdDiscPath(const char* path);
// Whether a path names an ordinary file and nothing else: not empty; no
// "\\?\" or "\\.\" prefix; no character a file name cannot hold ('?', '*',
// '<', '>', '|', '"' or a control character); ':' only after a drive letter
// at index 1 or at index 15 of a disc path (so no alternate data stream); no
// component that is a device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9,
// CONIN$, CONOUT$, with or without extension). Either separator.
bool OvkIsPlainFilePath(const char* path);
// The folder part of a file name: up to and including its last '\' or '/'
// (never the second byte of a double-byte character); empty without one.
OvkZString OvkFolderOfPath(const char* path);
// Whether two names are the same file name: equal ignoring the case of
// single-byte letters; both bytes of a double-byte character must match.
// Null counts as the empty text.
bool OvkIsSameFileName(const char* a, const char* b);

class OvkFImageLinkDescriptor {
public:
    static constexpr int32_t kHeaderSize = 28;
    static constexpr int32_t kVersion = 1;

    // No target, no base folder, empty strings.
    OvkFImageLinkDescriptor() { }
    // Takes the other's native base folder, then its native full path (not
    // forced absolute), so the copy derives its own relative form.
    OvkFImageLinkDescriptor(const OvkFImageLinkDescriptor& other);
    OvkFImageLinkDescriptor& operator=(const OvkFImageLinkDescriptor& other);
    virtual ~OvkFImageLinkDescriptor();

    // Replaces the target (null or empty clears it), stored relative to the
    // base folder when both share a drive or server folder and keepAbsolute
    // is false; then resolves the full path.
    void SetPath(const char* path, bool keepAbsolute);
    // Replaces the base folder (null clears it); a folder that is not an
    // absolute path is dropped. The stored target is kept and resolved anew.
    void SetBaseFolder(const char* folder);

    bool HasTarget() const { return m_target != nullptr; }
    // The resolved target ('\' when native), null without target.
    const char* GetPath(bool native) const;
    // The target as stored ('\' when native), null without target.
    const char* GetTarget(bool native) const;
    // The base folder ('\' when native, ending in a separator), null without one.
    const char* GetBaseFolder(bool native) const;
    bool IsStoredAbsolute() const { return m_absolute; }

    // Native full paths equal (OvkIsSameFileName); two descriptors without
    // target are equal, one without and one with are not.
    bool IsSameTarget(const OvkFImageLinkDescriptor& other) const;

    // Reads a record at the container's position; a stored relative target
    // resolves against the base folder set before. 0; 0 and no change for a
    // record without target; -10708 another version; -10715 a text offset or
    // length that does not fit the record and the file, a text without its
    // terminating zero, or a target whose resolved path is no plain file
    // path (OvkIsPlainFilePath); the container's codes. Any failure keeps the
    // previous target. The progress object is not used.
    virtual OvkZResult ReadFrom(OvkZFileFormat* container, OvkZProgress* progress);
    // Writes the header and, with a target, the stored text. 0 or the
    // container's code.
    virtual OvkZResult WriteTo(OvkZFileFormat* container, OvkZProgress* progress);

private:
    void Resolve();
    void Refresh();
    void Clear();

    char* m_target = nullptr;      // owned; '/' separators; null = no target
    char* m_baseFolder = nullptr;  // owned; absolute, ends in '/'; null = none
    OvkZString m_fullPath;         // resolved, '/' separators
    bool m_absolute = false;       // the target is stored absolute
    OvkZString m_nativeBaseFolder;
    OvkZString m_nativeTarget;
    OvkZString m_nativeFullPath;
};

#endif
