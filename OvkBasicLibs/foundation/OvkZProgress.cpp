#include "OvkZProgress.h"

namespace {
namespace ovkz_progress {

// Wrapping 32-bit addition: totals and positions grown by many workers may
// run past the range, and the percentage clamp copes with any value.
int32_t AddWrapping(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

}  // namespace ovkz_progress
}  // namespace

OvkZProgress::~OvkZProgress()
{
    // The subclass part is gone by now, so its handler cannot see this last
    // 100; the base handler does nothing.
    if (m_active) {
        m_percent = 100;
        m_active = false;
    }
}

int16_t OvkZProgress::Begin(int32_t total)
{
    if (m_active)
        End();
    m_total = total;
    m_position = 0;
    m_percent = 0;
    m_active = true;
    OnProgress(0);
    return 0;
}

int16_t OvkZProgress::End()
{
    if (!m_active)
        return -1;
    m_percent = 100;
    OnProgress(100);
    m_active = false;
    return 0;
}

int16_t OvkZProgress::SetRange(int32_t value, bool relative)
{
    if (!m_active)
        return -1;
    if (relative) {
        if (value == 0)
            return 0;
        m_total = ovkz_progress::AddWrapping(m_total, value);
    } else {
        m_total = value;
    }
    Update();
    return 0;
}

int16_t OvkZProgress::SetPos(int32_t value, bool relative)
{
    if (!m_active)
        return -1;
    const int32_t position = relative ? ovkz_progress::AddWrapping(m_position, value) : value;
    if (relative ? value == 0 : value == m_position)
        return 0;
    m_position = position;
    Update();
    return 0;
}

// A running range reports only 1..99: 0 belongs to Begin and 100 to End, so
// a position past a total that workers grew too slowly still shows 99.
void OvkZProgress::Update()
{
    int32_t percent = 0;
    if (m_total != 0) {
        const int64_t q = static_cast<int64_t>(m_position) * 100 / m_total;
        percent = q < 1 ? 1 : q > 99 ? 99 : static_cast<int32_t>(q);
    }
    if (percent != m_percent) {
        m_percent = percent;
        OnProgress(percent);
    }
}
