/*
 * Converts between the packed ObjectInfo byte layout and the record's fields. One table of
 * offsets, sizes and member pointers drives clearing, parsing, writing and copying, so a numeric
 * field added there takes part in all four. The four strings are named separately in each of these
 * methods, and parsing and writing must list them in the same order. Parse does the reading for
 * both DivideInfoData forms, which empty the record when it fails.
 */
#include "CBCT_ObjInfoDat.h"

#include <string.h>

#include "CBCT_Calc.h"
#include "OvkZByteOrder.h"

IMPLEMENT_DYNAMIC(CBCT_ObjInfoDat, CObject)

namespace {
namespace cbct_obj_info_dat {

// The numeric fields in dataset order.
struct Field {
    ULONG offset;
    ULONG size;  // 4 or 2
    DWORD CBCT_ObjInfoDat::*field32;
    WORD CBCT_ObjInfoDat::*field16;
};

// Exactly one member pointer per row is set, and a null field32 marks a 16-bit field. Rows must
// stay ascending and without gaps, because CollectInfoData returns a row's offset as the count of
// bytes already written. The last row ends at 48 + 4 = 52, which is kFixedSize.
const Field kFields[] = {
    {0, 4, &CBCT_ObjInfoDat::StorageID, nullptr},        {4, 2, nullptr, &CBCT_ObjInfoDat::ObjectFormat},
    {6, 2, nullptr, &CBCT_ObjInfoDat::ProtectionStatus}, {8, 4, &CBCT_ObjInfoDat::ObjectCompressedSize, nullptr},
    {12, 2, nullptr, &CBCT_ObjInfoDat::ThumbFormat},     {14, 4, &CBCT_ObjInfoDat::ThumbCompressedSize, nullptr},
    {18, 4, &CBCT_ObjInfoDat::ThumbPixWidth, nullptr},   {22, 4, &CBCT_ObjInfoDat::ThumbPixHeight, nullptr},
    {26, 4, &CBCT_ObjInfoDat::ImagePixWidth, nullptr},   {30, 4, &CBCT_ObjInfoDat::ImagePixHeight, nullptr},
    {34, 4, &CBCT_ObjInfoDat::ImageBitDepth, nullptr},   {38, 4, &CBCT_ObjInfoDat::ParentObject, nullptr},
    {42, 2, nullptr, &CBCT_ObjInfoDat::AssociationType}, {44, 4, &CBCT_ObjInfoDat::AssociationDesc, nullptr},
    {48, 4, &CBCT_ObjInfoDat::SequenceNumber, nullptr},
};

const bool kBigEndian = false;

}  // namespace cbct_obj_info_dat
}  // namespace

CBCT_ObjInfoDat::CBCT_ObjInfoDat() = default;

CBCT_ObjInfoDat::CBCT_ObjInfoDat(BYTE* dataset)
{
    DivideInfoData(dataset);
}

CBCT_ObjInfoDat::CBCT_ObjInfoDat(const BYTE* dataset, ULONG length)
{
    DivideInfoData(dataset, length);
}

// A null source leaves the zeros and empty strings of the member initialisers.
CBCT_ObjInfoDat::CBCT_ObjInfoDat(CBCT_ObjInfoDat* other)
{
    CopyInfoData(other);
}

CBCT_ObjInfoDat::~CBCT_ObjInfoDat() = default;

void CBCT_ObjInfoDat::Empty()
{
    using namespace cbct_obj_info_dat;
    for (const Field& f : kFields) {
        if (f.field32)
            this->*f.field32 = 0;
        else
            this->*f.field16 = 0;
    }
    Filename.Empty();
    CaptureDate.Empty();
    ModificationDate.Empty();
    Keywords.Empty();
}

// Fields are stored as they are read, so a failure in a later string leaves the record half
// filled; the callers must then empty it.
bool CBCT_ObjInfoDat::Parse(const BYTE* dataset, size_t limit)
{
    using namespace cbct_obj_info_dat;
    if (dataset == nullptr || limit < kFixedSize)
        return false;
    for (const Field& f : kFields) {
        if (f.field32)
            this->*f.field32 = OvkZByteOrder::GetUInt32(dataset + f.offset, kBigEndian);
        else
            this->*f.field16 = OvkZByteOrder::GetUInt16(dataset + f.offset, kBigEndian);
    }
    CString* strings[] = {&Filename, &CaptureDate, &ModificationDate, &Keywords};
    size_t at = kFixedSize;
    for (CString* text : strings) {
        // Each string takes its count byte and 2N bytes of units.
        if (at >= limit)
            return false;
        // The count byte holds N, so a count of 5 takes 11 bytes and a count of 0 takes just the
        // count byte.
        size_t need = 1 + 2 * static_cast<size_t>(dataset[at]);
        // Comparing with the remainder avoids a sum that could wrap; at is below limit here.
        if (need > limit - at)
            return false;
        int written = 0;
        *text = CBCT_Calc::UnicodeToAnsi(const_cast<BYTE*>(dataset + at), written);
        at += need;
    }
    return true;
}

// The largest size_t as the limit lets the length checks pass, so only a null dataset empties the
// record.
void CBCT_ObjInfoDat::DivideInfoData(BYTE* dataset)
{
    // The capture module hands over complete datasets only.
    if (!Parse(dataset, static_cast<size_t>(-1)))
        Empty();
}

BOOL CBCT_ObjInfoDat::DivideInfoData(const BYTE* dataset, ULONG length)
{
    if (Parse(dataset, length))
        return TRUE;
    Empty();
    return FALSE;
}

// With size 10 the fields at 0, 4 and 6 are written, the one at 8 would need 12 bytes, and the
// result is 8.
LONG CBCT_ObjInfoDat::CollectInfoData(ULONG size, BYTE* out)
{
    using namespace cbct_obj_info_dat;
    if (out == nullptr)
        return 0;
    for (const Field& f : kFields) {
        if (size < f.offset + f.size)
            return static_cast<LONG>(f.offset);
        if (f.field32)
            OvkZByteOrder::PutUInt32(out + f.offset, this->*f.field32, kBigEndian);
        else
            OvkZByteOrder::PutUInt16(out + f.offset, this->*f.field16, kBigEndian);
    }
    ULONG written = kFixedSize;
    const CString* strings[] = {&Filename, &CaptureDate, &ModificationDate, &Keywords};
    for (const CString* text : strings) {
        int length = 0;
        BYTE* block = CBCT_Calc::AnsiToUnicode(*text, &length);
        // The subtraction cannot wrap: the field loop has proved size to be at least 52, and
        // written grows only by blocks that fit.
        bool fits = static_cast<ULONG>(length) <= size - written;
        if (fits)
            memcpy(out + written, block, length);
        // The converted block belongs to this method and is released whether or not it fitted.
        delete[] block;
        // Strings are known by their order alone, so a shorter one after the gap must not be
        // written.
        if (!fits)
            break;
        written += static_cast<ULONG>(length);
    }
    return static_cast<LONG>(written);
}

void CBCT_ObjInfoDat::CopyInfoData(CBCT_ObjInfoDat* other)
{
    using namespace cbct_obj_info_dat;
    if (other == nullptr || other == this)
        return;
    for (const Field& f : kFields) {
        if (f.field32)
            this->*f.field32 = other->*f.field32;
        else
            this->*f.field16 = other->*f.field16;
    }
    Filename = other->Filename;
    CaptureDate = other->CaptureDate;
    ModificationDate = other->ModificationDate;
    Keywords = other->Keywords;
}
