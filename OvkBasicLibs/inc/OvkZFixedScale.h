#ifndef OVKZFIXEDSCALE_H
#define OVKZFIXEDSCALE_H
// The cached divisor shared by every compositing path, so that all of them
// give the same bytes.
#include <stdint.h>

// Divides by multiplying with a cached 2^31 / d and shifting right by 31.
// The reciprocal is rounded down, so a quotient that is a whole number comes
// out one lower (255 / 1 gives 254, 10 / 10 gives 0); stored pictures and
// every blend depend on exactly these bytes. A run of pixels with the same
// denominator costs one division in all.
class OvkZFixedScale {
public:
    // Recomputes the reciprocal only when d changes. Users start a divider
    // with SetDenominator(0) followed by SetDenominator(1).
    void SetDenominator(int32_t d)
    {
        if (d == m_denominator)
            return;
        m_denominator = d;
        // 2^31 / 1 does not fit in 32 bits; 0 divides to 0 instead of faulting.
        m_reciprocal = d == 1 ? INT32_MAX : d == 0 ? 0 : static_cast<int32_t>(INT64_C(0x80000000) / d);
    }

    // n / d as the 64-bit product n × reciprocal shifted right arithmetically by 31.
    int32_t Divide(int32_t n) const { return static_cast<int32_t>((static_cast<int64_t>(n) * m_reciprocal) >> 31); }
    // The low byte of the quotient, as stored where a channel is meant.
    uint8_t DivideToByte(int32_t n) const { return static_cast<uint8_t>(Divide(n)); }

    int32_t GetDenominator() const { return m_denominator; }
    int32_t GetReciprocal() const { return m_reciprocal; }

private:
    int32_t m_denominator = 0;
    int32_t m_reciprocal = 0;
};

#endif
