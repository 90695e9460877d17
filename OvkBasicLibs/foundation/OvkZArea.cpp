/*
 * Holds a rectangle with a transform and an optional scale, maps it through both, and saves and
 * loads it. GetRect undoes the scale first and applies the transform after that. Clone and
 * CopyFrom both go through TakeValues, which leaves the scale pointer out. WriteTo and ReadFrom
 * must keep one byte layout: an optional transform, then four doubles.
 */
#include "OvkZArea.h"

#include "OvkZByteOrder.h"
#include "OvkZFileFormat.h"

#include <new>

void OvkZAreaScale::UnmapRect(const OvkZRectW& in, OvkZRectW* out) const
{
    // Each output field depends on the same field of the input alone, so in and out may be one
    // object, as they are in GetRect's call.
    out->left = (in.left - originX) / scale;
    out->right = (in.right - originX) / scale;
    out->top = (in.top - originY) / scale;
    out->bottom = (in.bottom - originY) / scale;
}

OvkZRectW* OvkZArea::GetRect(OvkZRectW* out) const
{
    if (!out)
        return nullptr;
    OvkZRectW r = m_rect;
    if (m_scale)
        m_scale->UnmapRect(r, &r);
    m_transform.TransformRect(r, out);
    return out;
}

int OvkZArea::GetRowSpans(double y, double* spans, int capacity) const
{
    // Both edges count as inside. A row outside returns 0 before the buffer is looked at, so -1
    // means a hit without room for two values.
    if (y < m_rect.top || y > m_rect.bottom)
        return 0;
    if (!spans || capacity < 2)
        return -1;
    spans[0] = m_rect.left;
    spans[1] = m_rect.right;
    return 2;
}

void OvkZArea::TakeValues(const OvkZArea& other)
{
    m_attribute = other.m_attribute;
    m_second = other.m_second;
    m_storeTransform = other.m_storeTransform;
    m_rect = other.m_rect;
    m_transform = other.m_transform;
}

OvkZArea* OvkZArea::Clone() const
{
    OvkZArea* copy = new (std::nothrow) OvkZArea();
    if (copy)
        copy->TakeValues(*this);
    return copy;
}

OvkZArea OvkZArea::CopyFrom(const OvkZArea& other)
{
    if (&other != this)
        TakeValues(other);
    return *this;
}

bool OvkZArea::IsEqual(const OvkZArea& other) const
{
    return m_rect.left == other.m_rect.left && m_rect.top == other.m_rect.top && m_rect.right == other.m_rect.right &&
           m_rect.bottom == other.m_rect.bottom;
}

bool OvkZArea::DetachScale(bool flag)
{
    if (flag)
        m_scale = nullptr;
    return false;
}

OvkZResult OvkZArea::WriteTo(OvkZFileFormat* container) const
{
    if (!container)
        return kOvkErrBadArgument;
    // The flag itself is not written. The object that reads the data back must already have the
    // same m_storeTransform, or the doubles would be taken from the wrong place.
    if (m_storeTransform) {
        OvkZResult r = m_transform.WriteTo(container);
        if (r != kOvkOk)
            return r;
    }
    unsigned char bytes[32];
    OvkZByteOrder::PutDouble(bytes, m_rect.left, false);
    OvkZByteOrder::PutDouble(bytes + 8, m_rect.top, false);
    OvkZByteOrder::PutDouble(bytes + 16, m_rect.right, false);
    OvkZByteOrder::PutDouble(bytes + 24, m_rect.bottom, false);
    return container->WriteData(bytes, sizeof bytes);
}

OvkZResult OvkZArea::ReadFrom(OvkZFileFormat* container)
{
    if (!container)
        return kOvkErrBadArgument;
    if (m_storeTransform) {
        OvkZResult r = m_transform.ReadFrom(container);
        if (r != kOvkOk)
            return r;
    }
    unsigned char bytes[32];
    OvkZResult r = container->ReadData(bytes, sizeof bytes);
    if (r != kOvkOk)
        return r;
    // Little-endian IEEE doubles: left, top, right, bottom.
    m_rect = OvkZRectW(OvkZByteOrder::GetDouble(bytes, false), OvkZByteOrder::GetDouble(bytes + 8, false),
                       OvkZByteOrder::GetDouble(bytes + 16, false), OvkZByteOrder::GetDouble(bytes + 24, false));
    return kOvkOk;
}
