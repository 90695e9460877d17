#ifndef OVKETALVORNEDITFILE_H
#define OVKETALVORNEDITFILE_H
// Edit-parameter files (.tef, .tsf): an optional byte-for-byte copy of the
// source picture, a chain of named entries (stored pictures and parameter
// streams) and a 256-byte trailer at the very end that leads to them. Every
// number of the container is big-endian. Results are 0, -1 or a storage code.
#include "OvkETalvornParams.h"
#include "OvkZStorage.h"

#include <stdint.h>

class OvkZTccb;

// The 256-byte trailer at end - 256.
struct OvkETalvornEditTrailer {
    uint32_t copyOffset = 0xFFFFFFFFu;   // 0: the file begins with the picture copy
    uint32_t firstOffset = 0xFFFFFFFFu;  // the first entry, 0xFFFFFFFF none
};

// Where an entry of the chain lies: its size (header included) and offset.
struct OvkETalvornEditEntryPos {
    uint32_t size = 0xFFFFFFFFu;
    uint32_t offset = 0xFFFFFFFFu;
};

class OvkETalvornEditFile {
public:
    static const int kTrailerSize = 256;
    static const int kEntryHeaderSize = 40;
    static const int kJpegQuality = 75;
    // The 16-byte entry names: 14 characters, then 0x00 and 0x1A.
    static const char kThumbnailName[17];
    static const char kPreviewName[17];
    static const char kDevelopName[17];  // spelt as stored by every file
    static const char kFilterName[17];
    static const char kSettingName[17];

    // Writes a new file: the source picture's copy (when sourcePath opens),
    // then the thumbnail, preview, develop, filter and setting entries that
    // are given (pictures with 4-byte pixels), then the trailer. A failed
    // step stops the writing and leaves no trailer.
    static OvkZResult Write(const char* path, const OvkETalvornDevelopParameter* develop,
                            const OvkETalvornFilterParameter* filter, const OvkETalvornAppSettingParam* setting,
                            const char* sourcePath, OvkZTccb* preview, OvkZTccb* thumbnail);

    // Each reader finds its entry and reads it into the target; a target is
    // left unchanged on -1 (the parameter sets read into a scratch copy first).
    static OvkZResult ReadDevelop(const char* path, OvkETalvornDevelopParameter* develop);
    static OvkZResult ReadFilter(const char* path, OvkETalvornFilterParameter* filter);
    static OvkZResult ReadSetting(const char* path, OvkETalvornAppSettingParam* setting);
    static OvkZResult ReadPreview(const char* path, OvkZTccb* buffer);
    static OvkZResult ReadThumbnail(const char* path, OvkZTccb* buffer);

    // Locates an entry by its 16-byte name. The chain is followed for at
    // most as many entries as the file can hold and never through an offset
    // twice; an entry smaller than its header or reaching into the trailer
    // or past the end is refused. 0 with the entry's position, or -1.
    static OvkZResult FindEntry(OvkZStorage* storage, const char* name, OvkETalvornEditEntryPos* out);
    static OvkZResult ReadTrailer(OvkZStorage* storage, OvkETalvornEditTrailer* trailer);
    static OvkZResult WriteTrailer(OvkZStorage* storage, const OvkETalvornEditTrailer& trailer);
    // Writes a header for dataLength bytes at the current position and links
    // it behind the last entry; first and last are updated.
    static OvkZResult WriteEntry(OvkZStorage* storage, uint32_t dataLength, OvkETalvornEditEntryPos* self,
                                 OvkETalvornEditEntryPos* first, OvkETalvornEditEntryPos* last, const char* name);
};

#endif
