#ifndef CORVANE_CBCT_OBJINFODAT_H
#define CORVANE_CBCT_OBJINFODAT_H
// The ObjectInfo dataset of the Picture Transfer Protocol for one object on
// a camera, as fields, with its wire form: the numeric fields little-endian
// at fixed offsets (52 bytes, no padding), then four counted UTF-16 strings
// (Filename, CaptureDate, ModificationDate, Keywords). The camera-capture
// module parses the datasets it receives and builds the ones it sends.
#include "afx.h"

class CBCT_ObjInfoDat : public CObject {
    DECLARE_DYNAMIC(CBCT_ObjInfoDat)
public:
    // Size of the numeric part of a dataset; the strings follow it.
    static const ULONG kFixedSize = 52;

    CBCT_ObjInfoDat();
    // Parses a dataset that must be complete (its length is not checked).
    explicit CBCT_ObjInfoDat(BYTE* dataset);
    // Parses a dataset of the given length (outside input): a dataset that
    // is too short or whose strings run past its end leaves the record empty.
    CBCT_ObjInfoDat(const BYTE* dataset, ULONG length);
    explicit CBCT_ObjInfoDat(CBCT_ObjInfoDat* other);
    ~CBCT_ObjInfoDat() override;

    // All numbers 0, all strings empty.
    void Empty();
    // Reads every field of a complete dataset (its length is not checked).
    void DivideInfoData(BYTE* dataset);
    // Reads every field of a dataset of the given length; FALSE, with the
    // record emptied, for a dataset under 52 bytes or a string running past
    // its end.
    BOOL DivideInfoData(const BYTE* dataset, ULONG length);
    // Writes the dataset into a buffer of size bytes, field by field,
    // stopping at the first field or string that does not fit whole;
    // answers the bytes written.
    LONG CollectInfoData(ULONG size, BYTE* out);
    // Copies every field and string of the other record.
    void CopyInfoData(CBCT_ObjInfoDat* other);

    DWORD StorageID = 0;
    WORD ObjectFormat = 0;
    WORD ProtectionStatus = 0;
    DWORD ObjectCompressedSize = 0;
    WORD ThumbFormat = 0;
    DWORD ThumbCompressedSize = 0;
    DWORD ThumbPixWidth = 0;
    DWORD ThumbPixHeight = 0;
    DWORD ImagePixWidth = 0;
    DWORD ImagePixHeight = 0;
    DWORD ImageBitDepth = 0;
    DWORD ParentObject = 0;
    WORD AssociationType = 0;
    DWORD AssociationDesc = 0;
    DWORD SequenceNumber = 0;
    CString Filename;  // system multi-byte code page
    CString CaptureDate;
    CString ModificationDate;
    CString Keywords;

private:
    // Parses up to limit bytes; false when a field or string lies beyond it.
    bool Parse(const BYTE* dataset, size_t limit);
};

#endif
