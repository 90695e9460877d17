#include "OvkFBase.h"

#include <stdint.h>
#include <string.h>

#include "OvkZToneTables.h"

void OvkFImageDescription::Init()
{
    memset(this, 0, sizeof *this);
    bitsPerPixel = 24;
}

OvkZResult OvkFAnswerParamInfo(int32_t* info, int32_t version, int32_t size)
{
    OvkZToneTables::Init();
    if (info != nullptr) {
        info[0] = version;
        info[1] = size;
    }
    return kOvkOk;
}

void OvkFBuffer::FreeLines()
{
    for (int32_t i = 0; i < kMaxWindowLines; ++i) {
        m_lineStore[i].Free();
        m_line[i] = nullptr;
    }
    m_windowLines = 0;
}

OvkZResult OvkFBuffer::End()
{
    FreeLines();
    return kOvkOk;
}

OvkZResult OvkFBuffer::SetLineWindow(const OvkFImageDescription* description, OvkFPullFunc pull, int32_t lines)
{
    FreeLines();
    m_rowsDelivered = 0;
    m_rowsPulled = 0;
    if (lines < 1 || lines > kMaxWindowLines)
        return kOvkFErrWindowSize;
    if (description == nullptr)
        return kOvkFErrGeneral;
    m_description = *description;
    m_pull = pull;
    m_bytesPerPixel = (description->bitsPerPixel + 7) / 8;
    const int64_t rowBytes = static_cast<int64_t>(description->width) * m_bytesPerPixel;
    if (m_bytesPerPixel < 1 || rowBytes < 1 || rowBytes > INT32_MAX)
        return kOvkFErrGeneral;
    // All or nothing: a window with a missing line would hand out null rows.
    for (int32_t i = 0; i < lines; ++i) {
        m_line[i] = m_lineStore[i].SetSize(static_cast<int>(rowBytes), 1);
        if (m_line[i] == nullptr) {
            FreeLines();
            return kOvkFErrGeneral;
        }
    }
    m_windowLines = lines;
    return kOvkOk;
}

OvkZResult OvkFBuffer::NextLine(void* context, void** window)
{
    const int32_t n = m_windowLines;
    if (n < 1 || m_pull == nullptr)
        return kOvkFErrGeneral;
    const size_t rowBytes = static_cast<size_t>(m_description.width) * m_bytesPerPixel;
    const int32_t h = m_description.height;
    if (m_rowsPulled == 0) {
        // The first row fills the lines down to the centre; the rows below it
        // come in, and past the last row the last one repeats.
        OvkZResult r = m_pull(context, m_line[0]);
        if (r != kOvkOk)
            return r;
        m_rowsPulled = 1;
        for (int32_t i = 1; i <= n / 2; ++i)
            memcpy(m_line[i], m_line[0], rowBytes);
        for (int32_t i = n / 2 + 1; i < n; ++i) {
            if (m_rowsPulled < h) {
                r = m_pull(context, m_line[i]);
                if (r != kOvkOk)
                    return r;
                ++m_rowsPulled;
            } else {
                memcpy(m_line[i], m_line[i - 1], rowBytes);
            }
        }
    } else {
        // The oldest buffer takes the next row (or a copy of the last one)
        // and moves to the bottom of the window.
        uint8_t* recycled = m_line[0];
        if (m_rowsPulled < h) {
            const OvkZResult r = m_pull(context, recycled);
            if (r != kOvkOk)
                return r;
            ++m_rowsPulled;
        } else if (n > 1) {
            memcpy(recycled, m_line[n - 1], rowBytes);
        }
        memmove(m_line, m_line + 1, sizeof(m_line[0]) * static_cast<size_t>(n - 1));
        m_line[n - 1] = recycled;
    }
    ++m_rowsDelivered;
    if (window != nullptr)
        for (int32_t i = 0; i < n; ++i)
            window[i] = m_line[i];
    return kOvkOk;
}
