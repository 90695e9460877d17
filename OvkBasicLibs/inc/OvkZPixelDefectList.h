#ifndef OVKZPIXELDEFECTLIST_H
#define OVKZPIXELDEFECTLIST_H
// Defective sensor pixels of a raw picture: a bounded list of (x, y)
// positions that raw development corrects, indexed by row once complete.
#include <stdint.h>

#include <vector>

#include "OvkZError.h"
#include "OvkZGeometry.h"

class OvkZPixelDefectList {
public:
    struct Point {
        uint16_t x;
        uint16_t y;
    };
    // The points of one row after Finish: how many and the first one's index.
    struct Row {
        uint32_t count;
        uint32_t first;
    };

    OvkZPixelDefectList() = default;

    // Empties the list and makes room for capacity points within 0..maxX and
    // 0..maxY. -1 (and an empty list) when a maximum lies outside 0..65535,
    // the capacity is below 0 or the room cannot be had.
    [[nodiscard]] OvkZResult Init(int maxX, int maxY, int capacity);
    // -1 when the list is full or the point lies outside the maxima.
    [[nodiscard]] OvkZResult AddPoint(int x, int y);
    // Every point of the rectangle (right and bottom exclusive) row by row;
    // -1 at the first that cannot be added; 0 for an empty rectangle.
    [[nodiscard]] OvkZResult AddRect(const OvkZRect& rect);
    // Sorts the points by y, then x, and indexes the rows 0..maxY.
    void Finish();

    int GetCount() const { return static_cast<int>(m_points.size()); }
    const Point& GetAt(int index) const { return m_points[static_cast<size_t>(index)]; }
    // The row index after Finish (empty before); maxY + 1 rows.
    const std::vector<Row>& GetRows() const { return m_rows; }

private:
    int m_maxX = -1;
    int m_maxY = -1;
    size_t m_capacity = 0;
    std::vector<Point> m_points;
    std::vector<Row> m_rows;
};

#endif
