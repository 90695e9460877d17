#ifndef OVKZTCCBELEMENTINTERNAL_H
#define OVKZTCCBELEMENTINTERNAL_H
// Folder-internal helpers of the file-bound image elements.
#include "OvkZError.h"

class OvkZFileFormat;

// Whether the path ends in ext, without regard to case.
bool OvkZTccbElementPathEndsWith(const char* path, const char* ext);
// Steps an open container to its first block of kind 1 and answers where its
// data start and how long they are; -10707 when there is none.
OvkZResult OvkZTccbElementFindPicture(OvkZFileFormat* f, int* dataStart, int* dataLength);

#endif
