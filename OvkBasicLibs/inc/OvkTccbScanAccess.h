#ifndef OVKTCCBSCANACCESS_H
#define OVKTCCBSCANACCESS_H
// Reading and writing an image buffer line by line in any of the eight
// orientations of the Exif orientation tag, straight on the buffer's tiles:
// the tiles one line crosses stay locked while the next lines cross them.
#include <stdint.h>

#include "OvkZError.h"
#include "OvkZGeometry.h"
#include "OvkZObject.h"
#include "OvkZTccb.h"

// One tile crossed by the current line.
struct OvkTccbScanSlot {
    int32_t block = -1;          // -1 when empty
    uint8_t* address = nullptr;  // the locked frame; null when empty
    int32_t column = 0;
    int32_t row = 0;
    int32_t write = 0;  // locked for writing
    // A new block whose frame came uncleared (a tile wholly inside the
    // opened rectangle, which the lines overwrite): the lines left unwritten
    // are cleared before it is let go.
    bool uncleared = false;
};

// A scan over one buffer (not owned). Orientation codes 1 to 8:
//   1 rows left to right, top down      5 columns top down, left to right
//   2 rows right to left, top down      6 columns top down, right to left
//   3 rows right to left, bottom up     7 columns bottom up, right to left
//   4 rows left to right, bottom up     8 columns bottom up, left to right
// One thread uses an accessor; while open it keeps one line's tiles locked.
class OvkTccbScanAccess {
public:
    OvkTccbScanAccess() { }
    ~OvkTccbScanAccess()
    {
        (void)Flush();
        delete[] m_rowLocks;
    }
    OvkTccbScanAccess(const OvkTccbScanAccess&) = delete;
    OvkTccbScanAccess& operator=(const OvkTccbScanAccess&) = delete;

    // Opens a scan over the rectangle (the buffer's image rectangle for
    // null). -1 for no buffer, an empty rectangle or a bad orientation.
    [[nodiscard]] OvkZResult Open(OvkZTccb* buffer, int orientation, bool write, const OvkZRect* rect = nullptr);
    // Starts lines of length pixels at (x, y); flushes an open scan first.
    // -1 for no buffer, a length below 1 or a bad orientation.
    [[nodiscard]] OvkZResult Start(OvkZTccb* buffer, int32_t x, int32_t y, int32_t length, int orientation, bool write);
    // Copies the current line into dst (line length pixels, packed) and
    // moves to the next. -1 in write mode or without dst; -10403 when a tile
    // cannot be locked.
    [[nodiscard]] OvkZResult ReadLine(void* dst);
    // Copies packed pixels into the current line and moves to the next.
    [[nodiscard]] OvkZResult WriteLine(const void* src);
    // Releases the locked tiles and, in write mode, grows the buffer's image
    // rectangle by the lines written; closes the accessor. 0, or -10408 when
    // a slot had no block.
    OvkZResult Flush();

    // With toOrigin the rectangle moved to (0, 0); for orientations 5 to 8
    // width and height exchanged, the top-left staying.
    static OvkZRect TransformRect(const OvkZRect& rect, int orientation, bool toOrigin);
    // Copies the source rectangle (its image rectangle for null) into the
    // destination rotated or mirrored: readOriented reads the source in the
    // orientation and writes straight, otherwise reads straight and writes
    // in the orientation (the two are each other's inverse). -1 for a
    // missing buffer or no memory, -10402 when the pixel sizes differ.
    [[nodiscard]] static OvkZResult CopyOriented(OvkZTccb* dst, OvkZTccb* src, int orientation, const OvkZRect* rect,
                                                 bool toOrigin, bool readOriented);

    int32_t GetLineLength() const { return m_length; }
    int32_t GetPixelSize() const { return m_pixelSize; }
    int32_t GetTileCount() const { return m_tileCount; }
    int32_t GetFirstSegment() const { return m_firstSegment; }
    int32_t GetFullSegment() const { return m_fullSegment; }
    int32_t GetLastSegment() const { return m_lastSegment; }
    OvkZPoint GetPosition() const { return OvkZPoint(m_x, m_y); }

private:
    OvkZResult Pin();
    // A writer of rows (orientations 1 to 4) locks the tile row the line
    // crosses at once, the new blocks in one hold of the virtual memory's
    // locks; 0, or the code of the row lock (nothing pinned then).
    OvkZResult PinRowWrite(int32_t col, int32_t row);
    OvkZResult ReleaseSlots(int32_t count);
    // Clears the rows of an uncleared tile that no line wrote since the pin.
    void ClearUnwritten(uint8_t* frame) const;
    void MoveLine(uint8_t* packed, bool toTiles);
    void Clear();

    OvkZTccb* m_buffer = nullptr;  // not owned; null when closed
    int32_t m_x = 0, m_y = 0;      // the start of the next line
    int32_t m_tileWidth = 0, m_tileHeight = 0;
    int32_t m_length = 0;
    int32_t m_tileCount = 0;  // tiles one line crosses; 0 when nothing is pinned
    OvkZTypedBuffer<OvkTccbScanSlot> m_slots;
    int32_t m_stepX = 0, m_stepY = 0;
    int32_t m_pixelSize = 0;
    int32_t m_byteStep = 0;  // bytes from one pixel of a line to the next inside a tile
    int32_t m_firstSegment = 0, m_fullSegment = 0, m_lastSegment = 0;
    int32_t m_advanceX = 0, m_advanceY = 0;
    bool m_write = false;
    bool m_wroteAny = false;
    OvkZRect m_written;                       // union of the lines written
    OvkZRect m_innerTiles;                    // tiles wholly inside the opened rectangle
    int32_t m_firstOffset = 0;                // bytes into the first tile of the current line
    int32_t m_entryOffset = 0;                // bytes into every further tile
    int32_t m_pinLine = 0;                    // the line in the tile (row or column) of the first line since the pin
    int32_t m_pinnedLines = 0;                // lines written since the pin
    OvkZTccbTileWrite* m_rowLocks = nullptr;  // owned; m_tileCount of them for PinRowWrite
};

#endif
