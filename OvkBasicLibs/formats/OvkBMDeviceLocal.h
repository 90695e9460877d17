#ifndef OVKBMDEVICELOCAL_H
#define OVKBMDEVICELOCAL_H
// Pieces shared by the devices' streams (not a public header): reading and
// seeking within a block held in memory (the memory stream's block, the
// file stream's mapped view) and the answers every device gives alike.
#include "OvkBDLL.h"

// Writes value to status when status is given.
void OvkBMSetStatus(short* status, short value);

// GetName of a device: the name with its terminator; -3 without a buffer.
OvkBResult OvkBMCopyName(char* buffer, const char* name);

// Read of up to count bytes of a block of size bytes at *position, which
// moves on. Null with status -1 without a block and -5 at the end; else
// the destination filled (or, without one, the bytes inside the block).
const void* OvkBMReadBlock(const unsigned char* block, int size, int* position, int count, int* got, void* destination,
                           short* status);

// The new position of a seek within a block of size bytes, held within 0
// and the size; false for an unknown origin.
bool OvkBMSeekInBlock(int position, int size, int offset, int origin, int* out);

#endif
