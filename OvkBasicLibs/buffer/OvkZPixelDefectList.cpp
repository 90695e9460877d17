// The defective-pixel list of raw development.
#include "OvkZPixelDefectList.h"

#include <algorithm>

// The old contents go before the arguments are checked, so a refused call leaves an empty list
// with capacity 0, to which AddPoint adds nothing. Both limits are inclusive and at most 65535,
// since a point keeps its coordinates in 16 bits.
OvkZResult OvkZPixelDefectList::Init(int maxX, int maxY, int capacity)
{
    m_points.clear();
    m_rows.clear();
    m_maxX = m_maxY = -1;
    m_capacity = 0;
    if (maxX < 0 || maxX > 65535 || maxY < 0 || maxY > 65535 || capacity < 0)
        return kOvkFailed;
    try {
        m_points.reserve(static_cast<size_t>(capacity));
    } catch (...) {
        return kOvkFailed;
    }
    m_maxX = maxX;
    m_maxY = maxY;
    m_capacity = static_cast<size_t>(capacity);
    return kOvkOk;
}

OvkZResult OvkZPixelDefectList::AddPoint(int x, int y)
{
    if (m_points.size() >= m_capacity || x < 0 || x > m_maxX || y < 0 || y > m_maxY)
        return kOvkFailed;
    m_points.push_back(Point{static_cast<uint16_t>(x), static_cast<uint16_t>(y)});  // within the reserved room
    return kOvkOk;
}

// Right and bottom are exclusive. The first refused point ends the call, and the points added
// before it stay in the list.
OvkZResult OvkZPixelDefectList::AddRect(const OvkZRect& rect)
{
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return kOvkOk;
    for (int y = rect.top; y < rect.bottom; ++y) {
        for (int x = rect.left; x < rect.right; ++x) {
            const OvkZResult result = AddPoint(x, y);
            if (result != kOvkOk)
                return result;
        }
    }
    return kOvkOk;
}

void OvkZPixelDefectList::Finish()
{
    std::sort(m_points.begin(), m_points.end(),
              [](const Point& a, const Point& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    m_rows.assign(m_maxY >= 0 ? static_cast<size_t>(m_maxY) + 1 : 0, Row{0, 0});
    // Walking backwards leaves each row's lowest index in first: sorted points with y 2, 2, 5 give
    // row 2 count 2 and first 0, row 5 count 1 and first 2.
    for (size_t i = m_points.size(); i-- > 0;) {
        Row& row = m_rows[m_points[i].y];
        ++row.count;
        row.first = static_cast<uint32_t>(i);
    }
}
