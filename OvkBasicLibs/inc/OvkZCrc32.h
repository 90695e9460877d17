#ifndef OVKZCRC32_H
#define OVKZCRC32_H
// The published CRC-32 (reflected polynomial 0xEDB88320, initial value and
// final inversion 0xFFFFFFFF), computed by zlib.

class OvkZCrc32 {
public:
    static unsigned int Compute(const void* data, int length);
    // A zero-terminated text without its terminator; 0 for null.
    static unsigned int ComputeString(const char* text);
    // Continues a checksum over more bytes: start with 0, feed the previous result.
    static unsigned int Update(unsigned int crc, const void* data, int length);
};

#endif
