/*
 * Gives streams their common behaviour: position and length bookkeeping, refusing defaults for
 * Read and Write, copying between streams, and a fixed byte layout for typed values. Integers,
 * strings and reals are turned into bytes here and pass through WriteValue and ReadValue, which
 * treat a short transfer as an error. Each reader mirrors its writer, so a layout change must be
 * made in both. CopyFrom copies a whole stream and then seeks both sides back, while CopyRangeFrom
 * works from the current positions and leaves them advanced.
 */
#include "OvkZStorage.h"

#include "OvkZStorageLocal.h"

#include "OvkZString.h"

#include <limits.h>
#include <math.h>
#include <memory>
#include <new>
#include <stdlib.h>
#include <string.h>

namespace {
namespace ovkz_storage {

// The fraction of a real is stored as a whole number of 1e-14 steps, so 0.5 becomes
// 50000000000000.
const double kMagnitudeScale = 1e14;
// Smaller than bit 47 (140737488355328), so a magnitude cannot run into the sign bit.
const unsigned long long kMagnitudeMax = 99999999999999ULL;
const unsigned long long kSignBit = 1ULL << 47;

// Largest piece a string is read in: a stored length is believed only as far
// as bytes actually arrive.
const int kStringPiece = 65536;

}  // namespace ovkz_storage
}  // namespace

// ---------------------------------------------------------------------------
// Base behaviour

OvkZResult OvkZStorage::Seek(int offset, int origin)
{
    long long target = 0;
    // The length is asked only where it is needed: for a file it is a call.
    const long long length = origin == kOvkSeekEnd ? GetLength() : 0;
    if (!OvkZSeekTarget(offset, origin, m_position, length, -1, &target))
        return kOvkOk;
    // Before the start is an error that keeps the position (as for a file);
    // past the end clamps to the length.
    if (target < 0)
        return kOvkErrStreamSeek;
    if (target > m_length)
        target = m_length;
    // The target now lies between 0 and m_length, so narrowing it to int loses nothing.
    m_position = static_cast<int>(target);
    return kOvkOk;
}

OvkZResult OvkZStorage::SetLength(int length)
{
    if (length < 0)
        return kOvkErrStreamSetLength;
    // Compared before m_length is overwritten. On shrinking, seeking to the current position
    // borrows the clamp in Seek: position 10 with a new length of 4 becomes 4.
    bool shrinks = length < m_length;
    m_length = length;
    if (shrinks)
        Seek(m_position, kOvkSeekStart);
    return kOvkOk;
}

OvkZResult OvkZStorage::Write(const void*, int*)
{
    return kOvkErrNotSupported;
}

OvkZResult OvkZStorage::Read(void*, int* count)
{
    // Cleared so that a caller looking only at the count sees that nothing arrived.
    if (count)
        *count = 0;
    return kOvkErrNotSupported;
}

OvkZResult OvkZStorage::GetPath(OvkZPathString*) const
{
    return kOvkFailed;
}

unsigned char* OvkZStorage::GetDirect(int* available)
{
    if (available)
        *available = 0;
    return nullptr;
}

// Needs a readable, seekable source of known length and a writable, seekable, resizable target;
// otherwise the answer is 1 and neither stream is touched.
OvkZResult OvkZStorage::CopyFrom(OvkZStorage* source, int chunk)
{
    const unsigned char needSource = kOvkStreamReadable | kOvkStreamSeekable | kOvkStreamLengthKnown;
    const unsigned char needTarget = kOvkStreamWritable | kOvkStreamSeekable | kOvkStreamResizable;
    if (!source || (source->GetFlags() & needSource) != needSource || (GetFlags() & needTarget) != needTarget)
        return 1;
    int n = source->GetLength();
    // An empty source succeeds at once and leaves the target's length and content alone.
    if (n < 1)
        return kOvkOk;
    if (GetLength() != n) {
        OvkZResult r = SetLength(n);
        if (r != kOvkOk)
            return r;
    }
    int sourcePos = source->GetPosition();
    source->Seek(0, kOvkSeekStart);
    // Taken after SetLength, which may have pulled the position back into a shorter stream.
    int targetPos = GetPosition();
    Seek(0, kOvkSeekStart);

    // A chunk below 1 or above n means one buffer for the whole content.
    int size = (chunk < 1 || chunk > n) ? n : chunk;
    OvkZResult result = 1;
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[size]);
    if (buffer) {
        int copied = 0;
        OvkZResult last = kOvkOk;
        bool full = true;
        while (copied < n && full) {
            int got = size;
            OvkZResult r = source->Read(buffer.get(), &got);
            // An error that still delivered bytes is not fatal here: those bytes are written, and
            // the total decides at the end.
            if (r != kOvkOk && got <= 0) {
                last = r;
                break;
            }
            if (got <= 0)
                break;
            int put = got;
            r = Write(buffer.get(), &put);
            if (r != kOvkOk) {
                last = r;
                break;
            }
            copied += put;
            // A piece that came or went short ends the loop. With n = 10 and a chunk of 4 the
            // pieces are 4, 4 and 2; the last is short, yet copied is 10 and the copy succeeds.
            full = got == size && put == got;
        }
        result = copied == n ? kOvkOk : (last != kOvkOk ? last : static_cast<OvkZResult>(kOvkErrStreamNoData));
    }
    OvkZResult r1 = Seek(targetPos, kOvkSeekStart);
    OvkZResult r2 = source->Seek(sourcePos, kOvkSeekStart);
    // A copy error outranks a failure to restore either position.
    if (result != kOvkOk)
        return result;
    return r1 != kOvkOk ? r1 : r2;
}

// ---------------------------------------------------------------------------
// Helpers over the slots

OvkZResult OvkZStorage::ReadExact(void* data, int count)
{
    int n = count;
    OvkZResult r = Read(data, &n);
    if (r != kOvkOk)
        return r;
    // Success with fewer bytes than asked still counts as a failure, so callers need not compare
    // counts.
    return n < count ? static_cast<OvkZResult>(kOvkErrStreamNoData) : static_cast<OvkZResult>(kOvkOk);
}

OvkZResult OvkZStorage::WriteExact(const void* data, int count)
{
    int n = count;
    OvkZResult r = Write(data, &n);
    if (r != kOvkOk)
        return r;
    return n < count ? static_cast<OvkZResult>(kOvkErrStreamNoData) : static_cast<OvkZResult>(kOvkOk);
}

OvkZResult OvkZStorage::CopyRangeFrom(OvkZStorage* source, int count, int chunk)
{
    if (!source || count < 0)
        return kOvkErrBadArgument;
    long long follow = static_cast<long long>(source->GetLength()) - source->GetPosition();
    if (follow < 0)
        follow = 0;
    // Zero asks for everything from the source's position to its end.
    if (count == 0)
        count = static_cast<int>(follow);
    // Refused before the first write, so a range that is too long leaves the target unchanged. A
    // failure later in the loop keeps the pieces already written.
    if (count > follow)
        return kOvkErrStreamNoData;
    if (count == 0)
        return kOvkOk;
    int size = (chunk < 1 || chunk > count) ? count : chunk;
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[size]);
    if (!buffer)
        return kOvkErrNoMemory;
    OvkZResult result = kOvkOk;
    int left = count;
    while (left > 0 && result == kOvkOk) {
        int piece = left < size ? left : size;
        result = source->ReadExact(buffer.get(), piece);
        if (result == kOvkOk)
            result = WriteExact(buffer.get(), piece);
        left -= piece;
    }
    return result;
}

// ---------------------------------------------------------------------------
// Typed values

OvkZResult OvkZStorage::WriteValue(const void* data, int size)
{
    int n = size;
    OvkZResult r = Write(data, &n);
    if (r != kOvkOk)
        return r;
    return n == size ? static_cast<OvkZResult>(kOvkOk) : static_cast<OvkZResult>(kOvkErrStreamShortWrite);
}

OvkZResult OvkZStorage::ReadValue(void* data, int size)
{
    memset(data, 0, size);
    int n = size;
    OvkZResult r = Read(data, &n);
    if (r == kOvkOk && n != size)
        r = kOvkErrStreamEnd;
    // Clears a partly filled value, so the integer readers yield 0 on failure without a check of
    // their own.
    if (r != kOvkOk)
        memset(data, 0, size);
    return r;
}

OvkZResult OvkZStorage::WriteByte(unsigned char value)
{
    return WriteValue(&value, 1);
}

OvkZResult OvkZStorage::ReadByte(unsigned char* value)
{
    return ReadValue(value, 1);
}

OvkZResult OvkZStorage::WriteChar(char value)
{
    return WriteValue(&value, 1);
}

OvkZResult OvkZStorage::ReadChar(char* value)
{
    return ReadValue(value, 1);
}

OvkZResult OvkZStorage::WriteInt16(short value)
{
    unsigned char b[2];
    OvkZByteOrder::PutUInt16(b, static_cast<unsigned short>(value), false);
    return WriteValue(b, 2);
}

OvkZResult OvkZStorage::ReadInt16(short* value)
{
    unsigned char b[2];
    OvkZResult r = ReadValue(b, 2);
    *value = static_cast<short>(OvkZByteOrder::GetUInt16(b, false));
    return r;
}

OvkZResult OvkZStorage::WriteInt32(int value)
{
    unsigned char b[4];
    OvkZByteOrder::PutUInt32(b, static_cast<unsigned int>(value), false);
    return WriteValue(b, 4);
}

OvkZResult OvkZStorage::ReadInt32(int* value)
{
    unsigned char b[4];
    OvkZResult r = ReadValue(b, 4);
    *value = static_cast<int>(OvkZByteOrder::GetUInt32(b, false));
    return r;
}

OvkZResult OvkZStorage::WriteInt32Pair(int first, int second)
{
    unsigned char b[8];
    OvkZByteOrder::PutUInt32(b, static_cast<unsigned int>(first), false);
    OvkZByteOrder::PutUInt32(b + 4, static_cast<unsigned int>(second), false);
    // Both numbers go out in a single Write, and a short one fails the pair as a whole.
    return WriteValue(b, 8);
}

OvkZResult OvkZStorage::ReadInt32Pair(int* first, int* second)
{
    unsigned char b[8];
    OvkZResult r = ReadValue(b, 8);
    *first = static_cast<int>(OvkZByteOrder::GetUInt32(b, false));
    *second = static_cast<int>(OvkZByteOrder::GetUInt32(b + 4, false));
    return r;
}

// Stored as a 32-bit length and then the bytes without a terminator: "abc" takes 7 bytes. Null is
// written like the empty text.
OvkZResult OvkZStorage::WriteString(const char* text)
{
    size_t length = text ? strlen(text) : 0;
    if (length > INT_MAX)
        return kOvkErrBadArgument;
    OvkZResult r = WriteInt32(static_cast<int>(length));
    if (r == kOvkOk && length > 0)
        r = WriteValue(text, static_cast<int>(length));
    return r;
}

OvkZResult OvkZStorage::ReadString(OvkZString* text)
{
    using namespace ovkz_storage;
    int length = 0;
    OvkZResult r = ReadInt32(&length);
    if (r != kOvkOk)
        return r;
    if (length < 0)
        return kOvkErrStreamBadLength;
    // With a known length, an impossible string is refused before any allocation; other streams
    // rely on the piecewise loop. A length of 150000 is read as 65536, 65536 and 18928 bytes.
    if ((GetFlags() & kOvkStreamLengthKnown) && static_cast<long long>(GetLength()) - GetPosition() < length)
        return kOvkErrStreamEnd;
    // Read in pieces so that a hostile length costs no more memory than the
    // bytes that really follow.
    unsigned char* bytes = nullptr;
    int have = 0;
    while (have < length) {
        int piece = length - have < kStringPiece ? length - have : kStringPiece;
        unsigned char* grown = static_cast<unsigned char*>(realloc(bytes, static_cast<size_t>(have) + piece));
        if (!grown) {
            // A failed realloc leaves the old block allocated, so it has to be freed here.
            free(bytes);
            return kOvkErrNoMemory;
        }
        bytes = grown;
        r = ReadValue(bytes + have, piece);
        if (r != kOvkOk) {
            free(bytes);
            return r;
        }
        have += piece;
    }
    // A null text skips the string: its bytes are consumed and dropped. On failure text is not
    // changed.
    if (text)
        text->SetString(reinterpret_cast<const char*>(bytes), have);
    free(bytes);
    return kOvkOk;
}

// Layout: a signed 16-bit binary exponent, then 48 bits holding the magnitude with the sign in bit
// 47. For -3.0, frexp gives -0.75 and 2, so the magnitude is 75000000000000 with the sign bit set.
// Rounding to 1e-14 steps means that not every double comes back exactly. NaN is stored as zero.
void OvkZStorage::EncodeDouble(double value, unsigned char out[8])
{
    using namespace ovkz_storage;
    int exponent = 0;
    double m = 0.0;
    if (isnan(value)) {
        m = 0.0;
    } else if (isinf(value)) {
        // No finite portable real is larger: keep the sign, the largest magnitude.
        m = value < 0 ? -1.0 : 1.0;
        exponent = 32767;
    } else {
        m = frexp(value, &exponent);
    }
    if (exponent < -32768)
        exponent = -32768;
    if (exponent > 32767)
        exponent = 32767;
    double scaled = floor(fabs(m) * kMagnitudeScale + 0.5);
    // A fraction just below 1 can round up to 1e14, one past the largest magnitude, so it is
    // capped.
    unsigned long long magnitude = scaled >= static_cast<double>(kMagnitudeMax)
                                       ? kMagnitudeMax
                                       : static_cast<unsigned long long>(scaled);
    if (m < 0)
        magnitude |= kSignBit;
    OvkZByteOrder::PutUInt16(out, static_cast<unsigned short>(static_cast<short>(exponent)), false);
    for (int i = 0; i < 6; ++i)
        out[2 + i] = static_cast<unsigned char>(magnitude >> (8 * i));
}

double OvkZStorage::DecodeDouble(const unsigned char in[8])
{
    using namespace ovkz_storage;
    // The cast through short brings back the sign of negative exponents.
    int exponent = static_cast<short>(OvkZByteOrder::GetUInt16(in, false));
    unsigned long long magnitude = 0;
    for (int i = 0; i < 6; ++i)
        magnitude |= static_cast<unsigned long long>(in[2 + i]) << (8 * i);
    bool negative = (magnitude & kSignBit) != 0;
    // The mask removes the sign bit before scaling; 75000000000000 gives 0.75, and with exponent 2
    // and the sign set the result is -3.0.
    double m = static_cast<double>(magnitude & (kSignBit - 1)) / kMagnitudeScale;
    if (negative)
        m = -m;
    return ldexp(m, exponent);
}

OvkZResult OvkZStorage::WriteDouble(double value)
{
    unsigned char b[8];
    EncodeDouble(value, b);
    return WriteValue(b, 8);
}

OvkZResult OvkZStorage::ReadDouble(double* value)
{
    unsigned char b[8];
    OvkZResult r = ReadValue(b, 8);
    *value = r == kOvkOk ? DecodeDouble(b) : 0.0;
    return r;
}
