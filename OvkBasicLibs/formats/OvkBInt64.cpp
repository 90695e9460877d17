// Division, shifts, comparisons, the 8-byte copy and the text forms of the
// 64-bit values.
#include "OvkBInt64.h"

#include <string.h>

namespace {
namespace ovkb_int64 {

const char kHexDigits[] = "0123456789abcdef";

// Writes the quotient first when it is not zero, then the digit of the
// remainder. A negative value leaves negative remainders (the digit is '0'
// minus it), and the step that writes the most significant digit writes the
// minus sign first: the smallest value needs no negation.
int WriteDecimalSigned(int64_t v, char* buffer, int position)
{
    // Division truncates toward zero. For -120 the quotients are -12, -1 and 0 and the remainders
    // 0, -2 and -1; the innermost call writes "-1", then the outer ones add "2" and "0".
    const int64_t quotient = v / 10;
    const int remainder = static_cast<int>(v % 10);
    if (quotient != 0)
        position = WriteDecimalSigned(quotient, buffer, position);
    else if (v < 0)
        buffer[position++] = '-';
    buffer[position++] = static_cast<char>(remainder < 0 ? '0' - remainder : '0' + remainder);
    // Each level ends the text and the level above overwrites that null with its digit. The
    // returned position is that of the final null, so more text can be appended there. The longest
    // value takes 20 characters and the null.
    buffer[position] = 0;
    return position;
}

// Zero still yields the single digit "0", because the digit is written whatever the quotient is.
// The largest value takes 20 digits and the null.
int WriteDecimalUnsigned(uint64_t v, char* buffer, int position)
{
    const uint64_t quotient = v / 10;
    if (quotient != 0)
        position = WriteDecimalUnsigned(quotient, buffer, position);
    buffer[position++] = static_cast<char>('0' + v % 10);
    buffer[position] = 0;
    return position;
}

// Writes lower-case digits without a prefix or leading zeros, so 31 becomes "1f". At most 16
// digits and the null are written.
int WriteHex(uint64_t v, char* buffer, int position)
{
    const uint64_t quotient = v >> 4;
    if (quotient != 0)
        position = WriteHex(quotient, buffer, position);
    buffer[position++] = kHexDigits[v & 15];
    buffer[position] = 0;
    return position;
}

}  // namespace ovkb_int64
}  // namespace

// The low half goes first, each half in the machine's byte order; on little-endian Windows this is
// the layout of a plain 64-bit integer. memcpy lets bytes be unaligned, and the result is the
// number of bytes written.
template <class Self, bool Signed> int OvkBInt64Base<Self, Signed>::CopyOut(void* bytes) const
{
    memcpy(bytes, &low, 4);
    memcpy(static_cast<char*>(bytes) + 4, &high, 4);
    return 8;
}

template <class Self, bool Signed> int OvkBInt64Base<Self, Signed>::CopyIn(const void* bytes)
{
    memcpy(&low, bytes, 4);
    memcpy(&high, static_cast<const char*>(bytes) + 4, 4);
    return 8;
}

// A zero divisor gives 0 instead of a processor fault. Signed quotients truncate toward zero, so
// -7 / 2 is -3.
template <class Self, bool Signed> Self OvkBInt64Base<Self, Signed>::operator/(const Self& b) const
{
    const uint64_t d = b.Bits();
    if (d == 0)
        return Make(0);
    if (!Signed)
        return Make(Bits() / d);
    const int64_t x = static_cast<int64_t>(Bits()), y = static_cast<int64_t>(d);
    if (y == -1)
        return Make(0 - Bits());  // the smallest value divided by -1 wraps to itself
    return Make(static_cast<uint64_t>(x / y));
}

// A zero divisor returns the dividend, so a == (a / b) * b + a % b holds even for b == 0.
template <class Self, bool Signed> Self OvkBInt64Base<Self, Signed>::operator%(const Self& b) const
{
    const uint64_t d = b.Bits();
    if (d == 0)
        return Make(Bits());
    if (!Signed)
        return Make(Bits() % d);
    const int64_t x = static_cast<int64_t>(Bits()), y = static_cast<int64_t>(d);
    // The remainder by -1 is 0 for every value, while the built-in operator is undefined for the
    // smallest one, so no division is done.
    if (y == -1)
        return Make(0);
    return Make(static_cast<uint64_t>(x % y));
}

template <class Self, bool Signed> Self OvkBInt64Base<Self, Signed>::operator<<(int n) const
{
    if (n <= 0)
        return Make(Bits());
    // C++ leaves a shift by 64 or more undefined, so the zero is given explicitly. A count of zero
    // or less changes nothing.
    return Make(n >= 64 ? 0 : Bits() << n);
}

template <class Self, bool Signed> Self OvkBInt64Base<Self, Signed>::operator>>(int n) const
{
    if (n <= 0)
        return Make(Bits());
    if (!Signed)
        return Make(n >= 64 ? 0 : Bits() >> n);
    const int64_t v = static_cast<int64_t>(Bits());
    // The sign bit fills from the left. Capping the count at 63 keeps the shift defined and leaves
    // only the sign: -5 >> 100 gives -1, and 5 >> 100 gives 0.
    return Make(static_cast<uint64_t>(v >> (n >= 64 ? 63 : n)));
}

// The high halves decide unless they are equal, and only they carry the sign; the low halves
// compare unsigned in both types. For -1 against 1 the high halves are 0xFFFFFFFF and 0: less when
// signed, greater when unsigned.
template <class Self, bool Signed> int OvkBInt64Base<Self, Signed>::Compare(const Self& b) const
{
    if (high != b.high) {
        if (Signed)
            return static_cast<int32_t>(high) < static_cast<int32_t>(b.high) ? -1 : 1;
        return high < b.high ? -1 : 1;
    }
    if (low != b.low)
        return low < b.low ? -1 : 1;
    return 0;
}

template <class Self, bool Signed> int OvkBInt64Base<Self, Signed>::Decimal(char* buffer, int position) const
{
    if (Signed)
        return ovkb_int64::WriteDecimalSigned(static_cast<int64_t>(Bits()), buffer, position);
    return ovkb_int64::WriteDecimalUnsigned(Bits(), buffer, position);
}

int OvkBUInt64::Hex(char* buffer, int position) const
{
    return ovkb_int64::WriteHex(Bits(), buffer, position);
}

// The template's member bodies are in this source file, so other sources can link only to the
// instantiations made here. Another type built on the base needs its own line.
template class OvkBInt64Base<OvkBUInt64, false>;
template class OvkBInt64Base<OvkBInt64, true>;
