// Layer information of image files and the size query of the reading
// interface.
#include "OvkZImageFileIO.h"

#include <stdlib.h>
#include <string.h>

#include <new>

namespace {
namespace ovkz_image_file_io {

// A value kept by the object, copied out: -10005 when it was never set,
// -10001 for a null destination.
OvkZResult CopyOut(bool set, const void* value, void* destination, size_t size)
{
    // The unset test comes first, so an unset value with a null destination reports kOvkErrNotSet.
    // Neither failure writes anything.
    if (!set)
        return kOvkErrNotSet;
    if (destination == nullptr)
        return kOvkErrFailed;
    memcpy(destination, value, size);
    return kOvkOk;
}

}  // namespace ovkz_image_file_io
}  // namespace

// Makes a deep copy: image sizes and extra data get their own buffers. SetImageCount and
// SetExtraData free what they find before allocating, so the pointer members, which are absent
// from this list, must already be null when the body runs.
OvkZImageFileIOLayerInfo::OvkZImageFileIOLayerInfo(const OvkZImageFileIOLayerInfo& other)
    : m_x(other.m_x), m_y(other.m_y), m_pictureWidth(other.m_pictureWidth), m_pictureHeight(other.m_pictureHeight),
      m_codecInfoSet(other.m_codecInfoSet), m_recordSet(other.m_recordSet), m_option(other.m_option)
{
    memcpy(m_codecInfo, other.m_codecInfo, sizeof m_codecInfo);
    memcpy(m_record, other.m_record, sizeof m_record);
    if (SetImageCount(other.m_imageCount) == kOvkOk) {
        for (int32_t i = 0; i < m_imageCount; ++i) {
            m_widths[i] = other.m_widths[i];
            m_heights[i] = other.m_heights[i];
        }
    }
    // A slot that records a size but holds no bytes passes a null pointer here, and SetExtraData
    // then keeps the size alone.
    for (int32_t slot = 0; slot < kExtraSlots; ++slot)
        (void)SetExtraData(slot, other.m_extra[slot], other.m_extraSizes[slot]);
}

OvkZImageFileIOLayerInfo::~OvkZImageFileIOLayerInfo()
{
    FreeImages();
    FreeExtra();
}

// The count drops to 0 together with the arrays, so the index checks against m_imageCount cannot
// reach freed memory. Nulling the pointers makes a second call harmless.
void OvkZImageFileIOLayerInfo::FreeImages()
{
    delete[] m_widths;
    delete[] m_heights;
    m_widths = nullptr;
    m_heights = nullptr;
    m_imageCount = 0;
}

// The slots are released with free because SetExtraData gets them from malloc.
void OvkZImageFileIOLayerInfo::FreeExtra()
{
    for (int32_t slot = 0; slot < kExtraSlots; ++slot) {
        free(m_extra[slot]);
        m_extra[slot] = nullptr;
        m_extraSizes[slot] = 0;
    }
}

void OvkZImageFileIOLayerInfo::SetPosition(int32_t x, int32_t y)
{
    m_x = x;
    m_y = y;
}

void OvkZImageFileIOLayerInfo::GetPosition(int32_t* x, int32_t* y) const
{
    if (x != nullptr)
        *x = m_x;
    if (y != nullptr)
        *y = m_y;
}

// Discards the old sizes before looking at n, so a negative count also leaves the object without
// images. Nothing carries over on a resize: going from 3 to 5 images gives five entries of 0 by 0.
OvkZResult OvkZImageFileIOLayerInfo::SetImageCount(int32_t n)
{
    FreeImages();
    if (n < 0)
        return kOvkErrFailed;
    if (n == 0)
        return kOvkOk;
    m_widths = new (std::nothrow) int32_t[n]();
    m_heights = new (std::nothrow) int32_t[n]();
    // One array may exist when the other failed. FreeImages releases whichever was made, and
    // m_imageCount is set only once both are there.
    if (m_widths == nullptr || m_heights == nullptr) {
        FreeImages();
        return kOvkErrFailed;
    }
    m_imageCount = n;
    return kOvkOk;
}

// Index -1 addresses the size of the whole picture, which is kept apart from the per-image arrays
// and survives SetImageCount. Other indexes must lie in 0 to m_imageCount - 1.
OvkZResult OvkZImageFileIOLayerInfo::SetImageSize(int32_t width, int32_t height, int32_t index)
{
    if (index == -1) {
        m_pictureWidth = width;
        m_pictureHeight = height;
        return kOvkOk;
    }
    if (index < 0 || index >= m_imageCount)
        return kOvkErrFailed;
    m_widths[index] = width;
    m_heights[index] = height;
    return kOvkOk;
}

// Uses the same index rule as SetImageSize. Either output may be null, and a bad index leaves both
// untouched.
OvkZResult OvkZImageFileIOLayerInfo::GetImageSize(int32_t* width, int32_t* height, int32_t index) const
{
    int32_t w = 0, h = 0;
    if (index == -1) {
        w = m_pictureWidth;
        h = m_pictureHeight;
    } else if (index >= 0 && index < m_imageCount) {
        w = m_widths[index];
        h = m_heights[index];
    } else {
        return kOvkErrFailed;
    }
    if (width != nullptr)
        *width = w;
    if (height != nullptr)
        *height = h;
    return kOvkOk;
}

// A slot out of range gives 0, the same answer as an empty slot.
int32_t OvkZImageFileIOLayerInfo::GetExtraDataSize(int32_t slot) const
{
    return slot >= 0 && slot < kExtraSlots ? m_extraSizes[slot] : 0;
}

// The destination must have room for GetExtraDataSize(slot) bytes. A slot with a size but no bytes
// is refused, which is how CopyFrom recognises one.
OvkZResult OvkZImageFileIOLayerInfo::GetExtraData(int32_t slot, void* destination) const
{
    if (slot < 0 || slot >= kExtraSlots || m_extra[slot] == nullptr)
        return kOvkErrBadArgument;
    if (destination == nullptr)
        return kOvkErrFailed;
    memcpy(destination, m_extra[slot], static_cast<size_t>(m_extraSizes[slot]));
    return kOvkOk;
}

OvkZResult OvkZImageFileIOLayerInfo::SetExtraData(int32_t slot, const void* data, int32_t size)
{
    if (slot < 0 || slot >= kExtraSlots || size < 0)
        return kOvkErrBadArgument;
    // The old bytes go before the new ones are copied, so data must not point into this same slot.
    // If the allocation below fails, the slot stays empty with size 0.
    free(m_extra[slot]);
    m_extra[slot] = nullptr;
    m_extraSizes[slot] = 0;
    if (data != nullptr && size > 0) {
        m_extra[slot] = static_cast<uint8_t*>(malloc(static_cast<size_t>(size)));
        if (m_extra[slot] == nullptr)
            return kOvkErrFailed;
        memcpy(m_extra[slot], data, static_cast<size_t>(size));
    }
    // Reached with null data too: a null pointer with size 16 records 16 and holds no bytes.
    m_extraSizes[slot] = size;
    return kOvkOk;
}

// Copies the position, the image sizes and the filled extra slots through the accessors. Picture
// size, codec information, record and option keep their present values here, while the copy
// constructor takes them over.
OvkZImageFileIOLayerInfo* OvkZImageFileIOLayerInfo::CopyFrom(const OvkZImageFileIOLayerInfo& other)
{
    // Without this test, SetImageCount would free the very arrays the loop is about to read.
    if (&other == this)
        return this;
    int32_t x = 0, y = 0;
    other.GetPosition(&x, &y);
    SetPosition(x, y);
    const int32_t n = other.GetImageCount();
    if (SetImageCount(n) == kOvkOk) {
        for (int32_t i = 0; i < n; ++i) {
            int32_t w = 0, h = 0;
            if (other.GetImageSize(&w, &h, i) == kOvkOk)
                (void)SetImageSize(w, h, i);
        }
    }
    for (int32_t slot = 0; slot < kExtraSlots; ++slot) {
        const int32_t size = other.GetExtraDataSize(slot);
        if (size <= 0)
            continue;
        // GetExtraData copies out and SetExtraData makes its own copy, so this buffer lives for
        // one pass of the loop only.
        uint8_t* copy = static_cast<uint8_t*>(malloc(static_cast<size_t>(size)));
        if (copy == nullptr)
            continue;
        // An empty slot with a recorded size gives the size alone.
        const bool held = other.GetExtraData(slot, copy) == kOvkOk;
        (void)SetExtraData(slot, held ? copy : nullptr, size);
        free(copy);
    }
    return this;
}

OvkZResult OvkZImageFileIOLayerInfo::SetCodecInfo(const void* info)
{
    if (info == nullptr)
        return kOvkErrFailed;
    // The length comes from the member, so info must point to at least that many bytes.
    memcpy(m_codecInfo, info, sizeof m_codecInfo);
    m_codecInfoSet = true;
    return kOvkOk;
}

OvkZResult OvkZImageFileIOLayerInfo::GetCodecInfo(void* info) const
{
    using namespace ovkz_image_file_io;
    return CopyOut(m_codecInfoSet, m_codecInfo, info, sizeof m_codecInfo);
}

OvkZResult OvkZImageFileIOLayerInfo::SetRecord(const int32_t values[3])
{
    if (values == nullptr)
        return kOvkErrFailed;
    memcpy(m_record, values, sizeof m_record);
    m_recordSet = true;
    return kOvkOk;
}

OvkZResult OvkZImageFileIOLayerInfo::GetRecord(int32_t values[3]) const
{
    using namespace ovkz_image_file_io;
    // The size must be that of m_record: values is a pointer here, whatever its declared bound,
    // and its sizeof would be the size of a pointer.
    return CopyOut(m_recordSet, m_record, values, sizeof m_record);
}

void OvkZImageFileIOLayerInfo::Clear()
{
    FreeImages();
    FreeExtra();
    m_x = m_y = 0;
    m_pictureWidth = m_pictureHeight = 0;
    memset(m_codecInfo, 0, sizeof m_codecInfo);
    memset(m_record, 0, sizeof m_record);
    // With the flags down, GetCodecInfo and GetRecord report kOvkErrNotSet instead of handing out
    // the zeros.
    m_codecInfoSet = false;
    m_recordSet = false;
    m_option = 0;
}

// The caller owns the result, which is null when the object itself cannot be allocated.
OvkZImageFileIOLayerInfo* OvkZImageFileIOLayerInfo::Clone() const
{
    return new (std::nothrow) OvkZImageFileIOLayerInfo(*this);
}

// ---------------------------------------------------------------------------

OvkZResult OvkZImageFileIORead::GetFileImageSize(const char* path, int32_t* width, int32_t* height)
{
    OvkZResult r = Open(path);
    if (r != kOvkOk)
        return r;
    // From here each exit has to close the file, and the layer information goes back through
    // DeleteLayerInfo.
    OvkZImageFileIOLayerInfo* info = CreateLayerInfo();
    if (info == nullptr) {
        (void)Close();
        return kOvkFailed;
    }
    r = GetLayerInfo(info, 0);
    // The size is that of image 0 in layer 0. Without images the outputs are not written and r
    // stays as GetLayerInfo left it.
    if (r == kOvkOk && info->GetImageCount() > 0)
        r = info->GetImageSize(width, height, 0);
    // Both clean-up steps leave r alone, so the caller gets the result of the query, not of
    // closing.
    DeleteLayerInfo(info);
    (void)Close();
    return r;
}
