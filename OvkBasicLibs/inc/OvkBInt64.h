#ifndef OVKBINT64_H
#define OVKBINT64_H
// 64-bit integer values of the format layer (the date-and-time stamps of
// typed attribute values): OvkBUInt64 (unsigned) and OvkBInt64 (signed), each
// a low and a high 32-bit half in the little-endian layout of a 64-bit
// integer, with arithmetic modulo 2^64, comparisons, narrowing, an 8-byte
// copy form and decimal and hexadecimal text.
//
// A right-hand operand is a value of the same class or a 32-bit value
// widened by sign extension. Every operator also has a named form that
// stores the result into a result object. Division by zero answers 0 with the
// dividend as remainder; shifts by 64 or more shift every bit out; a
// negative shift count shifts nothing.
#include <stdint.h>

template <class Self, bool Signed> class OvkBInt64Base {
public:
    uint32_t low = 0;
    uint32_t high = 0;  // signed in OvkBInt64

    OvkBInt64Base() = default;
    OvkBInt64Base(uint32_t lowHalf, uint32_t highHalf) : low(lowHalf), high(highHalf) { }
    // A 32-bit value widened by sign extension.
    OvkBInt64Base(int32_t value) : low(static_cast<uint32_t>(value)), high(value < 0 ? 0xFFFFFFFFu : 0) { }

    void Split(uint32_t* lowHalf, uint32_t* highHalf) const
    {
        if (lowHalf)
            *lowHalf = low;
        if (highHalf)
            *highHalf = high;
    }
    static int ByteSize() { return 8; }
    int CopyOut(void* bytes) const;  // 8
    int CopyIn(const void* bytes);   // 8

    Self operator+(const Self& b) const { return Make(Bits() + b.Bits()); }
    Self operator-(const Self& b) const { return Make(Bits() - b.Bits()); }
    Self operator*(const Self& b) const { return Make(Bits() * b.Bits()); }
    Self operator/(const Self& b) const;
    Self operator%(const Self& b) const;
    Self operator&(const Self& b) const { return Make(Bits() & b.Bits()); }
    Self operator|(const Self& b) const { return Make(Bits() | b.Bits()); }
    Self operator^(const Self& b) const { return Make(Bits() ^ b.Bits()); }
    Self operator<<(int n) const;
    // Logical for OvkBUInt64, arithmetic for OvkBInt64.
    Self operator>>(int n) const;

    void Add(const Self& b, Self* result) const { *result = *this + b; }
    void Subtract(const Self& b, Self* result) const { *result = *this - b; }
    void Multiply(const Self& b, Self* result) const { *result = *this * b; }
    void Divide(const Self& b, Self* result) const { *result = *this / b; }
    void Remainder(const Self& b, Self* result) const { *result = *this % b; }
    void And(const Self& b, Self* result) const { *result = *this & b; }
    void Or(const Self& b, Self* result) const { *result = *this | b; }
    void Xor(const Self& b, Self* result) const { *result = *this ^ b; }
    void ShiftLeft(int n, Self* result) const { *result = *this << n; }
    void ShiftRight(int n, Self* result) const { *result = *this >> n; }

    // High halves first (signed in OvkBInt64), then low halves unsigned.
    bool operator<(const Self& b) const { return Compare(b) < 0; }
    bool operator<=(const Self& b) const { return Compare(b) <= 0; }
    bool operator==(const Self& b) const { return Compare(b) == 0; }
    bool operator!=(const Self& b) const { return Compare(b) != 0; }
    bool operator>=(const Self& b) const { return Compare(b) >= 0; }
    bool operator>(const Self& b) const { return Compare(b) > 0; }

    // The low bits.
    int32_t ToInt32() const { return static_cast<int32_t>(low); }
    int16_t ToInt16() const { return static_cast<int16_t>(low); }
    int8_t ToInt8() const { return static_cast<int8_t>(low); }

    // Decimal digits (a minus sign first for a negative OvkBInt64), no leading
    // zeros, written at buffer[position] and terminated; answers the
    // position after the last digit. 21 characters with the terminator are
    // enough for any value.
    int Decimal(char* buffer, int position) const;

    // The value as one 64-bit pattern.
    uint64_t Bits() const { return (static_cast<uint64_t>(high) << 32) | low; }

protected:
    static Self Make(uint64_t bits)
    {
        Self v;
        v.low = static_cast<uint32_t>(bits);
        v.high = static_cast<uint32_t>(bits >> 32);
        return v;
    }
    int Compare(const Self& b) const;
};

class OvkBUInt64 : public OvkBInt64Base<OvkBUInt64, false> {
public:
    using OvkBInt64Base::OvkBInt64Base;
    OvkBUInt64() = default;
    // Lower-case hexadecimal digits, no prefix, no leading zeros; terminated
    // and answered as Decimal.
    int Hex(char* buffer, int position) const;
};

class OvkBInt64 : public OvkBInt64Base<OvkBInt64, true> {
public:
    using OvkBInt64Base::OvkBInt64Base;
    OvkBInt64() = default;
    int64_t Value() const { return static_cast<int64_t>(Bits()); }
};

extern template class OvkBInt64Base<OvkBUInt64, false>;
extern template class OvkBInt64Base<OvkBInt64, true>;

#endif
