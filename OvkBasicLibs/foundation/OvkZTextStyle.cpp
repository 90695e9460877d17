/*
 * Compares text styles by value and saves or loads them as a bare run of fields in a storage
 * stream. Nothing marks a version or length, so WriteTo and ReadFrom must keep the same field
 * order and widths.
 */
#include "OvkZTextStyle.h"

#include "OvkZStorage.h"

#include <string.h>

bool OvkZTextStyle::operator==(const OvkZTextStyle& other) const
{
    return strcmp(m_faceName, other.m_faceName) == 0 && m_size == other.m_size && m_flags == other.m_flags &&
           m_value1 == other.m_value1 && m_value2 == other.m_value2 && m_value3 == other.m_value3;
}

OvkZResult OvkZTextStyle::WriteTo(OvkZStorage* stream) const
{
    // The first failing write ends the chain, and the fields written before it stay in the stream.
    if (!stream)
        return kOvkErrNoStream;
    OvkZResult r = stream->WriteString(m_faceName);
    if (r == kOvkOk)
        r = stream->WriteInt32(m_size);
    if (r == kOvkOk)
        r = stream->WriteInt32(static_cast<int>(m_flags));
    if (r == kOvkOk)
        r = stream->WriteInt16(m_value1);
    if (r == kOvkOk)
        r = stream->WriteInt16(m_value2);
    if (r == kOvkOk)
        r = stream->WriteInt16(m_value3);
    return r;
}

OvkZResult OvkZTextStyle::ReadFrom(OvkZStorage* stream)
{
    if (!stream)
        return kOvkErrNoStream;
    // Loading into a local keeps this style unchanged when a read fails halfway.
    OvkZTextStyle read;
    int flags = 0;
    OvkZResult r = stream->ReadString(&read.m_faceName);
    if (r == kOvkOk)
        r = stream->ReadInt32(&read.m_size);
    if (r == kOvkOk)
        r = stream->ReadInt32(&flags);
    if (r == kOvkOk)
        r = stream->ReadInt16(&read.m_value1);
    if (r == kOvkOk)
        r = stream->ReadInt16(&read.m_value2);
    if (r == kOvkOk)
        r = stream->ReadInt16(&read.m_value3);
    if (r != kOvkOk)
        return r;
    read.m_flags = static_cast<unsigned int>(flags);
    *this = read;
    return kOvkOk;
}
