/*
 * Collects points within inclusive coordinate limits and hands them back row by row, as ascending
 * x values. Init sets the limits and the room, Add and AddRect append in any order, and Sort
 * orders the points and builds the row index that GetRowCount and GetRow read. Points added after
 * Sort show up in the rows only once it is called again. Duplicates are kept and counted.
 */
#include "OvkZPointList.h"

#include <algorithm>

int OvkZPointList::Init(int32_t maxX, int32_t maxY, int32_t capacity)
{
    // The reset comes first, so a refused Init leaves capacity 0 and Add fails until a later Init
    // succeeds.
    m_rows.SetSize(0, 1);
    m_count = 0;
    m_capacity = 0;
    m_maxX = 0;
    m_maxY = 0;
    m_points.SetSize(0, 1);
    if (maxX < 0 || maxX > kMaxCoordinate || maxY < 0 || maxY > kMaxCoordinate || capacity < 0)
        return -1;
    if (capacity > 0 && m_points.SetSize(capacity, 1) == nullptr)
        return -1;
    m_capacity = capacity;
    m_maxX = maxX;
    m_maxY = maxY;
    return 0;
}

int OvkZPointList::Add(int32_t x, int32_t y)
{
    if (m_points.GetData() == nullptr || m_count >= m_capacity)
        return -1;
    if (x < 0 || x > m_maxX || y < 0 || y > m_maxY)
        return -1;
    OvkZPointListPoint& p = m_points[m_count++];
    p.x = static_cast<uint16_t>(x);
    p.y = static_cast<uint16_t>(y);
    return 0;
}

int OvkZPointList::AddRect(const OvkZRect& rect)
{
    for (int32_t y = rect.top; y < rect.bottom; ++y)
        for (int32_t x = rect.left; x < rect.right; ++x)
            if (Add(x, y) != 0)
                return -1;
    return 0;
}

// Sorting by (y, x) gives the same sequence whatever the algorithm: points
// that compare equal are equal. A defect list can run to many thousands of
// points, so an n log n sort is used.
int OvkZPointList::Sort()
{
    OvkZPointListPoint* p = m_points.GetData();
    if (p != nullptr && m_count > 1)
        std::sort(p, p + m_count, [](const OvkZPointListPoint& a, const OvkZPointListPoint& b) {
            return a.y != b.y ? a.y < b.y : a.x < b.x;
        });
    return BuildRowIndex();
}

int OvkZPointList::BuildRowIndex()
{
    if (m_capacity == 0)
        return 0;
    if (m_points.GetData() == nullptr)
        return -1;
    OvkZPointListRow* rows = m_rows.SetSize(m_maxY + 1, 1);
    if (rows == nullptr)
        return -1;
    const OvkZPointListPoint* p = m_points.GetData();
    int32_t i = 0;
    // One pass is enough because the points are already in y order. With y values 0, 2, 2 and
    // m_maxY 2, the counts become 1, 0, 2 and the first pointers p, null, p + 1.
    for (int32_t j = 0; j <= m_maxY; ++j) {
        const int32_t start = i;
        while (i < m_count && p[i].y == j)
            ++i;
        rows[j].count = i - start;
        rows[j].first = i > start ? p + start : nullptr;
    }
    return 0;
}

const OvkZPointListRow* OvkZPointList::RowEntry(int32_t y) const
{
    if (y < 0 || y > m_maxY || m_rows.GetData() == nullptr || y >= m_rows.GetCount())
        return nullptr;
    return &m_rows[y];
}

int OvkZPointList::GetRowCount(int32_t y) const
{
    const OvkZPointListRow* row = RowEntry(y);
    return row ? row->count : -1;
}

int OvkZPointList::GetRow(int32_t y, int32_t* xs, int32_t capacity) const
{
    const OvkZPointListRow* row = RowEntry(y);
    if (row == nullptr)
        return -1;
    // An empty row needs no buffer and returns 0; too little room gives -1 with nothing written to
    // xs.
    if (row->count > 0 && (xs == nullptr || row->count > capacity))
        return -1;
    for (int32_t k = 0; k < row->count; ++k)
        xs[k] = row->first[k].x;
    return row->count;
}
