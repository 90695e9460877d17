#ifndef OVKBHJERROR_H
#define OVKBHJERROR_H
// The one exception type of the JPEG codec. Every JPEG-codec class throws
// OvkBHError inside and catches it at its public operations, which answer
// true or false (or a small code); no OvkBHError leaves the codec.
#include <stdint.h>

// Kinds of an OvkBHError.
enum OvkBHErrorKind : int32_t {
    kOvkBHKindError = 0,    // OvkBHJXERR: a fault of the stream's structure or of the caller
    kOvkBHKindProblem = 1,  // OvkBHJXPROBLEM: a fault of the coded data or of the source
    kOvkBHKindMarker = 2,   // OvkBHJXMARKER: a marker met inside entropy-coded data
};

// Codes of kinds 0 and 1 (kind 2 carries the marker byte).
enum OvkBHErrorCode : int32_t {
    kOvkBHErrNullArgument = 4096,  // null argument given to an encoder pixel source
    kOvkBHErrUnsupported = 4097,   // frame not supported; unexpected marker while lines are read
    kOvkBHErrShortSegment = 4098,  // segment shorter than its contents; length field 2 or less
    kOvkBHErrTableIndex = 4099,    // quantisation or Huffman table index out of range
    kOvkBHErrTableClass = 4100,    // bad table class or precision; null header or buffer for a writer
    kOvkBHErrNoMemory = 4101,
    kOvkBHErrCancelled = 4102,  // Progress answered false

    kOvkBHProbBadData = 8192,          // invalid entropy-coded data
    kOvkBHProbNoFrame = 8193,          // a scan before any frame (no coefficient sink)
    kOvkBHProbScanComponents = 8194,   // a scan naming neither all frame components nor exactly one
    kOvkBHProbScanTable = 8195,        // a scan naming a table that is not defined
    kOvkBHProbScanComponentId = 8196,  // a scan naming a component id the frame does not have
    kOvkBHProbEndOfData = 8197,        // the source has no more bytes
    kOvkBHProbWriteRefused = 8198,     // the target storage refused a write
    kOvkBHProbNoMarker = 8199,         // no marker within 1,024 bytes
};

// {code, kind}. Handlers catch OvkBHError and decide by kind and code.
struct OvkBHError {
    int32_t code;
    int32_t kind;

    OvkBHError(int32_t c, int32_t k) : code(c), kind(k) { }
    // The marker byte for kind 2, -1 otherwise.
    int32_t GetMarker() const { return kind == kOvkBHKindMarker ? code : -1; }
    bool Is(int32_t k, int32_t c) const { return kind == k && code == c; }
};

// The three construction classes; OvkBHThrow throws the plain OvkBHError.
struct OvkBHJXERR : OvkBHError {
    explicit OvkBHJXERR(int32_t c) : OvkBHError(c, kOvkBHKindError) { }
};
struct OvkBHJXPROBLEM : OvkBHError {
    explicit OvkBHJXPROBLEM(int32_t c) : OvkBHError(c, kOvkBHKindProblem) { }
};
struct OvkBHJXMARKER : OvkBHError {
    explicit OvkBHJXMARKER(int32_t marker) : OvkBHError(marker, kOvkBHKindMarker) { }
};

// Throws a plain OvkBHError with the code and kind of e (kept out of line so
// that the decoding loops stay small).
[[noreturn]] void OvkBHThrow(const OvkBHError& e);

#endif
