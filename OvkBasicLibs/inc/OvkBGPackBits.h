#ifndef OVKBGPACKBITS_H
#define OVKBGPACKBITS_H
// PackBits run-length data as the PICT and Photoshop readers meet it: a
// signed count byte n, then n + 1 literal units for n from 0 to 127, or one
// unit repeated 1 - n times for n from -128 to -1. A unit is one byte, or
// two (16-bit pixels of PICT pictures).

// Unpacks at most inBytes bytes of in into at most outBytes bytes of out;
// whatever does not fit is dropped, and a unit cut off by the end of the
// input is not written. Answers the bytes written.
int OvkBGUnpackBits(const unsigned char* in, int inBytes, unsigned char* out, int outBytes, int unit = 1);

#endif
