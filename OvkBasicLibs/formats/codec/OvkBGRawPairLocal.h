#ifndef OVKBGRAWPAIRLOCAL_H
#define OVKBGRAWPAIRLOCAL_H
// Folder-internal: reading the numbers of the Q0 and raw RGB header texts.

// Decimal integers separated by white space from the start of text, as
// "%d" would scan them, at most most of them into values; answers how many.
// A number outside 32 bits ends the scan.
int OvkBGScanIntegers(const char* text, int* values, int most);

#endif
