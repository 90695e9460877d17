// Stub decoders: they name their extension and filter text and open nothing.
#include "OvkBGCodecSimple.h"

// Serves queries about the file type and refuses to decode: Open ends in kOvkBGException after
// clearing the state, and GetAttribute answers without asking whether anything is open.
int OvkBGDstub::Open()
{
    if (m_open)
        return kOvkBGAlreadyOpen;
    Reset();
    return kOvkBGException;
}

int OvkBGDstub::GetAttribute(int type, void* data, int index, int image, int level)
{
    if (!ValidImageLevel(image, level) || !data)
        return kOvkBGBadArgument;
    switch (type) {
    case kOvkBGCodecExtensionCount:
        *static_cast<int*>(data) = 1;
        return kOvkBGOk;
    case kOvkBGCodecExtension:
        return OvkBGCopyAttributeText(data, m_extension);
    case kOvkBGCodecFilterText:
        // One filter text exists, so only index 0 is accepted; the extension case above ignores
        // index.
        return index == 0 ? OvkBGCopyAttributeText(data, m_filterText) : kOvkBGBadArgument;
    default:
        return kOvkBGBadArgument;
    }
}

int OvkBGDstub::Reset()
{
    m_reading = false;
    m_open = false;
    return kOvkBGOk;
}

int OvkBGDstub::ResetRead()
{
    m_reading = false;
    return kOvkBGOk;
}
