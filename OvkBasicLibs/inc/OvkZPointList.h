#ifndef OVKZPOINTLIST_H
#define OVKZPOINTLIST_H
// A bounded set of pixel positions, filled in any order, sorted once and then
// read row by row (the defective pixels of a camera sensor).
#include <stdint.h>

#include "OvkZGeometry.h"
#include "OvkZObject.h"

// One position; 4 bytes, x first.
struct OvkZPointListPoint {
    uint16_t x;
    uint16_t y;
};

// The points of one row after sorting: a count and the first of them.
struct OvkZPointListRow {
    int32_t count;
    const OvkZPointListPoint* first;  // not owned; into the list's points; null for an empty row
};

// Owns its point storage and row index. One thread at a time.
class OvkZPointList {
public:
    static const int32_t kMaxCoordinate = 65535;

    OvkZPointList() { }

    // Starts over with room for capacity points whose coordinates lie within
    // 0 .. maxX and 0 .. maxY. -1 (an empty list of capacity 0) for a maximum
    // outside 0 .. 65535, a negative capacity or storage that cannot be had.
    int Init(int32_t maxX, int32_t maxY, int32_t capacity);
    // Appends a point; -1 when full, out of range or without storage.
    // Duplicates are kept.
    int Add(int32_t x, int32_t y);
    // Every pixel of the rectangle, row by row from the top; the first point
    // that cannot be added ends it with -1, keeping those added before.
    int AddRect(const OvkZRect& rect);
    // Orders the points by (y, x) and builds the row index.
    int Sort();
    // 0 without capacity (no index); -1 without storage or when the index
    // cannot be allocated.
    int BuildRowIndex();
    // The number of points on row y, or -1 for a row outside 0 .. maxY or
    // before the index is built.
    int GetRowCount(int32_t y) const;
    // Writes the x of each point of row y into xs in ascending order and
    // answers their number. -1 for a row outside 0 .. maxY, before the index
    // is built, or when the row has more points than capacity (nothing is
    // written then; GetRowCount tells how many entries are needed).
    int GetRow(int32_t y, int32_t* xs, int32_t capacity) const;

    int32_t GetCount() const { return m_count; }
    int32_t GetCapacity() const { return m_capacity; }
    int32_t GetMaxX() const { return m_maxX; }
    int32_t GetMaxY() const { return m_maxY; }
    const OvkZPointListPoint* GetPoints() const { return m_points.GetData(); }

private:
    const OvkZPointListRow* RowEntry(int32_t y) const;

    int32_t m_count = 0;
    int32_t m_capacity = 0;
    OvkZTypedBuffer<OvkZPointListPoint> m_points;
    int32_t m_maxX = 0;
    int32_t m_maxY = 0;
    OvkZTypedBuffer<OvkZPointListRow> m_rows;  // maxY + 1 entries once built; empty until then
};

#endif
