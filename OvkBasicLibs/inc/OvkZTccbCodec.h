#ifndef OVKZTCCBCODEC_H
#define OVKZTCCBCODEC_H
// DMH coding of stored image buffers: a lossless byte-delta code for runs of
// 4-byte groups (whole 4,096-byte tiles as 1,024 groups, or rows of 4-byte
// pixels) and for the alpha plane of a row alone.
//
// A record is one flag byte and the data. Flag 1 (coded): each byte plane in
// the order byte 2, byte 1, byte 0, byte 3 (byte 3 alone for an alpha
// record) as its first byte followed by the prefix codes of the deltas
// between neighbouring bytes, padded to a byte boundary. Flag 0 (raw): the
// bytes as in memory (4n bytes for a tile record, n alpha bytes for an alpha
// record). The coded form is used only when it is shorter than 4n bytes.
#include <stdint.h>

// Static operations only; no state. Safe from any thread.
class OvkZTccbCodec {
public:
    static const int kSymbolCount = 257;  // deltas 0..255 and the run escape
    static const int kEscape = 256;
    static const int kMaxCodeLength = 11;

    // Codes n 4-byte groups into a tile record; output holds 4n + 1 bytes.
    // Answers the record length (at most 4n + 1); 0 for n below 1.
    static int EncodeTile(const void* pixels, void* output, int n);
    // Decodes a tile record of length bytes into n 4-byte groups. Answers the
    // bytes consumed, which a caller compares with the stored length; -1 for
    // a damaged record (a flag other than 0 or 1, codes that would run past
    // length bytes, or a run past the n-th group). Never writes more than n
    // groups nor reads more than length bytes.
    static int DecodeTile(void* destination, const void* record, int n, int length);

    // Codes byte 3 of n 4-byte pixels into an alpha record; output holds
    // 4n + 1 bytes (the coded form may be longer than the raw n + 1).
    static int EncodeAlpha(const void* pixels, void* output, int n);
    // Writes byte 3 of each of n 4-byte pixels and nothing else; answers as
    // DecodeTile.
    static int DecodeAlpha(void* destinationPixels, const void* record, int n, int length);

    // The prefix code of a symbol: its bits, most significant first, in the
    // low length bits of *bits. False for a symbol outside 0..256.
    static bool GetCode(int symbol, uint32_t* bits, int* length);
};

#endif
