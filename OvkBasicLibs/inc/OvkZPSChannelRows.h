#ifndef OVKZPSCHANNELROWS_H
#define OVKZPSCHANNELROWS_H
// One colour channel's row index of a Photoshop file's image data: where
// each row's bytes lie in the file. The Photoshop-file parser keeps one per
// channel.
#include <stdint.h>

struct OvkZPSRowEntry {
    int32_t position;   // file offset of the row's bytes
    int32_t byteCount;  // their length; -1 when unknown
};

// Owns its row array.
class OvkZPSChannelRows {
public:
    OvkZPSChannelRows() { }
    ~OvkZPSChannelRows() { delete[] rows; }
    OvkZPSChannelRows(const OvkZPSChannelRows&) = delete;
    OvkZPSChannelRows& operator=(const OvkZPSChannelRows&) = delete;

    // Replaces the rows by count uninitialised entries; false (and no rows)
    // when count is below 1 or memory is short.
    bool Allocate(int count);

    int32_t rowCount = 0;
    OvkZPSRowEntry* rows = nullptr;  // owned, rowCount entries
};

#endif
