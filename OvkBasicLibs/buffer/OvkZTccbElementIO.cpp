// File-bound image elements: element records of layer documents.
//
// Writing chooses, in this order: a reference to the image this element
// already wrote into the document; the source's own bytes (a JPEG file's
// bytes framed as a stored buffer of mode 2, a picture file's image block,
// or the stored image of the document the element was read from) when the
// source is unchanged; the buffer encoded as a stored image buffer.
#include "OvkZTccbElement.h"

#include "OvkZFileFormat.h"
#include "OvkZKeyTable.h"
#include "OvkZPathString.h"
#include "OvkZProgress.h"
#include "OvkZStorage.h"
#include "OvkZTccbSection.h"
#include "OvkZTccbElementInternal.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace {
namespace ovkz_tccb_element_io {

// Bytes per progress unit; GetProgressTotal divides by the same number, so the two must stay
// equal.
const int kBlockUnit = 4096;

// The fields are version 1, image offset from the record's start, record length and image length,
// in the order ReadRecordHeader takes them apart.
OvkZResult WriteRecordHeader(OvkZStorage* storage, int imageOffset, int recordLength, int imageLength)
{
    uint8_t h[OvkZTccbElement::kRecordHeaderSize];
    const int32_t v[4] = {1, imageOffset, recordLength, imageLength};
    for (int i = 0; i < 4; ++i)
        OvkZByteOrder::PutUInt32(h + 4 * i, static_cast<uint32_t>(v[i]), false);
    return storage->WriteExact(h, sizeof h);
}

// Advances the progress by units and answers whether to cancel.
bool Advance(OvkZProgress* progress, int units)
{
    if (progress == nullptr)
        return false;
    progress->SetPos(units, true);
    return progress->IsCancelled();
}

// Copies length bytes from the container's position to the storage in pieces.
OvkZResult CopyBytes(OvkZFileFormat* f, OvkZStorage* storage, int length)
{
    uint8_t* piece = static_cast<uint8_t*>(malloc(OvkZTccbElement::kCopyPiece));
    if (piece == nullptr)
        return kOvkErrNoMemory;
    OvkZResult r = kOvkOk;
    while (r == kOvkOk && length > 0) {
        // The last piece may be short: two and a half pieces go as two full reads and one of half
        // the size. A failed read or write ends the loop with its code.
        int n = length < OvkZTccbElement::kCopyPiece ? length : OvkZTccbElement::kCopyPiece;
        r = f->ReadData(piece, n);
        if (r == kOvkOk)
            r = storage->WriteExact(piece, n);
        length -= n;
    }
    free(piece);
    return r;
}

// The whole of a file, or null.
uint8_t* ReadWholeFile(const char* path, int* length)
{
    FILE* f = fopen(path, "rb");
    if (f == nullptr)
        return nullptr;
    uint8_t* bytes = nullptr;
    long size = -1;
    if (fseek(f, 0, SEEK_END) == 0)
        size = ftell(f);
    // Empty files and sizes beyond an int give null, the same answer as a file that cannot be
    // opened.
    if (size > 0 && size <= INT_MAX && fseek(f, 0, SEEK_SET) == 0) {
        bytes = static_cast<uint8_t*>(malloc(static_cast<size_t>(size)));
        if (bytes != nullptr && fread(bytes, 1, static_cast<size_t>(size), f) != static_cast<size_t>(size)) {
            free(bytes);
            bytes = nullptr;
        }
    }
    fclose(f);
    // *length is set only on success; CopySourceBytes passes in a variable that already holds a
    // value.
    if (bytes != nullptr)
        *length = static_cast<int>(size);
    return bytes;
}

// Whether the storage's path, less a final ".tmp", names the file.
bool StorageIsSource(OvkZStorage* storage, const char* source)
{
    OvkZPathString path;
    if (storage->GetPath(&path) != kOvkOk)
        return false;
    // A document saved as "a.doc.tmp" thus matches a source named "a.doc", ignoring case.
    std::string p(static_cast<const char*>(path));
    if (OvkZTccbElementPathEndsWith(p.c_str(), ".tmp"))
        p.resize(p.size() - 4);
    return !p.empty() && _stricmp(p.c_str(), source) == 0;
}

}  // namespace ovkz_tccb_element_io
}  // namespace

namespace {
namespace ovkz_tccb_element_io {

// An element record's header, checked: a record must cover its header, and
// an image inside it must lie in it.
struct RecordHeader {
    // Positions are 64 bits wide so that adding two 32-bit values from the file cannot overflow
    // before the range checks.
    int64_t recordEnd = 0;  // stream positions
    int64_t imageAt = 0;
    int32_t imageOffset = 0;  // from the record's start; 0 for no image
    int32_t imageLength = 0;
    bool inside = false;  // the image lies inside the record
};

// Reads the header at the current position and turns its offsets into stream positions. The fields
// of out can be filled even when the answer is kOvkErrContainerBadBlock, so use them only on
// success.
OvkZResult ReadRecordHeader(OvkZStorage* storage, RecordHeader* out)
{
    const int start = storage->GetPosition();
    if (start < 0)
        return kOvkErrStreamSeek;
    uint8_t h[OvkZTccbElement::kRecordHeaderSize];
    const OvkZResult r = storage->ReadExact(h, sizeof h);
    if (r != kOvkOk)
        return r;
    const int32_t version = static_cast<int32_t>(OvkZByteOrder::GetUInt32(h, false));
    const int32_t imageOffset = static_cast<int32_t>(OvkZByteOrder::GetUInt32(h + 4, false));
    const int32_t recordLength = static_cast<int32_t>(OvkZByteOrder::GetUInt32(h + 8, false));
    const int32_t imageLength = static_cast<int32_t>(OvkZByteOrder::GetUInt32(h + 12, false));
    if (version != 1)
        return kOvkErrContainerVersion;
    out->recordEnd = int64_t(start) + recordLength;
    // The offset may be negative, which is how WriteTo refers back to an earlier image: a record
    // at 2000 with offset -1484 has its image at 516.
    out->imageAt = int64_t(start) + imageOffset;
    out->imageOffset = imageOffset;
    out->imageLength = imageLength;
    // Offsets below the header size, negative ones included, and offsets past the record's end
    // mean the image lies elsewhere in the stream.
    out->inside = imageOffset >= OvkZTccbElement::kRecordHeaderSize && imageOffset < recordLength;
    // Bounding the record's end by INT_MAX lets ReadFrom narrow it to int. The image's length is
    // held against the record only when the image lies inside it.
    if (recordLength < OvkZTccbElement::kRecordHeaderSize || out->recordEnd > INT_MAX || imageLength < 0 ||
        out->imageAt < 0 || (out->inside && int64_t(imageOffset) + imageLength > recordLength))
        return kOvkErrContainerBadBlock;
    return kOvkOk;
}

}  // namespace ovkz_tccb_element_io
}  // namespace

OvkZResult OvkZTccbElement::ReadFrom(OvkZStorage* storage, const OvkZTccbReadArgs& args, OvkZProgress* progress,
                                     OvkZTccbElementSaveTable* saveTable, bool lazy, OvkZTccbElement** element)
{
    using namespace ovkz_tccb_element_io;
    // Cleared first, so a non-null result means that the caller was given an earlier element in
    // place of this one.
    if (element != nullptr)
        *element = nullptr;
    if (storage == nullptr)
        return kOvkErrBadArgument;
    RecordHeader record;
    OvkZResult r = ReadRecordHeader(storage, &record);
    if (r != kOvkOk)
        return r;
    const int recordEnd = static_cast<int>(record.recordEnd);
    // A record without an image is skipped, and this element keeps the state it had.
    if (record.imageOffset == 0)
        return storage->Seek(recordEnd, kOvkSeekStart);

    OvkZPathString path;
    m_sourcePath = storage->GetPath(&path) == kOvkOk ? static_cast<const char*>(path) : "";
    // Without a path or a readable file time the stamp is -1, the value for unknown.
    if (m_sourcePath.GetLength() == 0 || m_sourceStamp.GetFromFile(m_sourcePath) != 0)
        m_sourceStamp.Set(-1);
    m_sourceOffset = static_cast<int32_t>(record.imageAt);

    OvkZTccbElement* prior = nullptr;
    // Only an image outside its record can be a reference. The table is keyed by image position,
    // filled by ReadImage, and asking the earlier element for its buffer carries out its lazy read
    // if that is still due.
    if (!record.inside && saveTable != nullptr && saveTable->FindElement(m_sourceOffset, &prior) == 0 &&
        prior != nullptr && prior != this && prior->GetTccb() != nullptr)
        r = ShareImage(storage, recordEnd, record.imageLength, prior, element);
    else
        r = ReadImage(storage, recordEnd, record.imageLength, args, progress, saveTable, lazy);
    if (r != kOvkOk)
        return r;
    if (progress != nullptr) {
        progress->SetPos(storage->GetPosition(), false);
        // Cancelling answers 1, which is neither kOvkOk nor an error code, although the element
        // itself has been read by then.
        if (progress->IsCancelled())
            return 1;
    }
    return kOvkOk;
}

// The image was read with an earlier record: the caller gets that element,
// or this element's buffer shares its tiles.
OvkZResult OvkZTccbElement::ShareImage(OvkZStorage* storage, int recordEnd, int32_t imageLength, OvkZTccbElement* prior,
                                       OvkZTccbElement** element)
{
    // The image was already read, so the stream only has to move past this record.
    const OvkZResult r = storage->Seek(recordEnd, kOvkSeekStart);
    if (r != kOvkOk)
        return r;
    if (element != nullptr) {
        *element = prior->AddRef();
        return kOvkOk;
    }
    // With nowhere to hand the earlier element, this one gets a duplicate of its buffer and takes
    // over its stored kind and rectangle.
    OvkZTccb* source = prior->GetTccb();
    OvkZTccbSection* section = source->GetSection();
    OvkZTccb* copy = section != nullptr ? section->DuplicateTccb(source, -1, 0, nullptr) : nullptr;
    if (copy == nullptr)
        return kOvkFailed;
    ReplaceBuffer(copy);
    m_detached = false;
    m_lazy = false;
    // Marked as read and not lazy, so ReadTccbIfNot leaves the shared buffer alone.
    m_read = true;
    m_sourceLength = imageLength;
    m_storedKind = prior->m_storedKind;
    m_storedRect = prior->m_storedRect;
    return kOvkOk;
}

// The image's stored-buffer header, then the image itself now, or later
// when reading is lazy and the source has a path to come back to.
OvkZResult OvkZTccbElement::ReadImage(OvkZStorage* storage, int recordEnd, int32_t imageLength,
                                      const OvkZTccbReadArgs& args, OvkZProgress* progress,
                                      OvkZTccbElementSaveTable* saveTable, bool lazy)
{
    int mode = 0;
    OvkZRect rect;
    OvkZResult r = storage->Seek(m_sourceOffset, kOvkSeekStart);
    if (r == kOvkOk)
        r = OvkZTccbSection::ReadTccbHeader(storage, &mode, &rect);
    if (r != kOvkOk)
        return r;
    // Kept even when the pixels are read later, because CopySourceBytes chooses by the stored
    // kind.
    m_storedKind = mode;
    m_storedRect = rect;
    // A storage without a path cannot be read later: read it now.
    if (lazy && m_sourcePath.GetLength() > 0) {
        m_lazy = true;
        m_read = false;
        m_readArgs = args;
        // The arguments outlive this call, while the name is used only by the immediate read; the
        // later one passes null for it.
        m_readArgs.name = nullptr;
    } else {
        OvkZTccbSection* section = args.section;
        // Without a section in the arguments the image goes into the section of the buffer held so
        // far; with neither, the read fails.
        if (section == nullptr && m_buffer != nullptr)
            section = m_buffer->GetSection();
        OvkZTccb* read = section != nullptr ? section->ReadTccb(storage, args.optimiseMode, args.position, args.kind,
                                                                args.name, progress, saveTable)
                                            : nullptr;
        // ReadTccb answers null for both cancelling and failing, so the progress is asked which it
        // was: 1 for cancelled, -1 for failed.
        if (read == nullptr)
            return progress != nullptr && progress->IsCancelled() ? 1 : -1;
        ReplaceBuffer(read);
        m_lazy = false;
        m_read = true;
    }
    m_sourceLength = imageLength;
    m_detached = false;
    // Reading may stop anywhere inside the record, or in an earlier one for a reference, so the
    // position is set explicitly for the next record.
    r = storage->Seek(recordEnd, kOvkSeekStart);
    if (r != kOvkOk)
        return r;
    // Registered only after success, so later records that refer to this position find a usable
    // element.
    if (saveTable != nullptr)
        (void)saveTable->Add(this, m_sourceOffset);
    return kOvkOk;
}

// Writes the source's bytes when they may be used; *copied tells whether
// they were. A copy that fails part way is left for the encoding to
// overwrite.
OvkZResult OvkZTccbElement::CopySourceBytes(OvkZStorage* storage, bool* copied)
{
    using namespace ovkz_tccb_element_io;
    *copied = false;
    OvkZResult r = kOvkOk;
    switch (GetSourceKind()) {
    case kSourceJpeg: {
        // Cached bytes come first and need no check of the file; m_sourceLength was set along with
        // them.
        const uint8_t* bytes = m_cached;
        int length = m_sourceLength;
        // Holds only bytes read here. The cached ones belong to the element and must not be freed
        // below.
        uint8_t* read = nullptr;
        if (bytes == nullptr && SourceUnchanged())
            bytes = read = ReadWholeFile(m_sourcePath, &length);
        // A JPEG file has no stored-buffer header, so WriteEncodedTccb adds one, taking width and
        // height from the buffer; without a buffer nothing is copied.
        if (bytes != nullptr && m_buffer != nullptr) {
            const OvkZRect rect = m_buffer->GetRect();
            r = OvkZTccbSection::WriteEncodedTccb(storage, 2, bytes, length, rect.right - rect.left,
                                                  rect.bottom - rect.top);
            *copied = r == kOvkOk;
        }
        free(read);
        return r;
    }
    case kSourcePicture: {
        // The cache of a picture file holds the whole stored image, header included, so it is
        // written as it is.
        if (m_cached != nullptr) {
            r = storage->WriteExact(m_cached, m_sourceLength);
            *copied = r == kOvkOk;
            return r;
        }
        // Returning kOvkOk with *copied still false means that nothing went wrong but the caller
        // has to encode.
        if (!SourceUnchanged())
            return kOvkOk;
        OvkZFileFormat f;
        int start = 0, length = 0;
        if (f.Open(m_sourcePath) != kOvkOk)
            return kOvkOk;
        if (OvkZTccbElementFindPicture(&f, &start, &length) == kOvkOk) {
            r = CopyBytes(&f, storage, length);
            if (r == kOvkOk) {
                m_sourceLength = length;
                *copied = true;
            }
        }
        (void)f.Close();
        return r;
    }
    case kSourceDocument:
        break;
    }
    // WriteTo has already stored the requested type in m_savedType. Types 2 and 3 can take the
    // stored bytes only when those are of kind 2, and an image of kind 3 is always encoded again.
    const bool jpegType = m_savedType == 2 || m_savedType == 3;
    if (m_sourceLength < 1 || (jpegType && m_storedKind != 2) || m_storedKind == 3)
        return kOvkOk;
    if (m_cached != nullptr) {
        r = storage->WriteExact(m_cached, m_sourceLength);
    } else {
        if (!SourceUnchanged())
            return kOvkOk;
        OvkZFileFormat f;
        int fileLength = 0;
        if (f.Open(m_sourcePath) != kOvkOk)
            return kOvkOk;
        // A source too short for the image is not copied.
        if (f.GetFileLength(&fileLength) == kOvkOk && m_sourceLength <= fileLength - m_sourceOffset &&
            f.Seek(m_sourceOffset) == kOvkOk)
            r = CopyBytes(&f, storage, m_sourceLength);
        else
            r = kOvkFailed;
        (void)f.Close();
    }
    if (r != kOvkOk)
        return r;
    *copied = true;
    if (StorageIsSource(storage, m_sourcePath)) {
        // The document now being written replaces the source.
        m_sourceLength = 0;
        m_detached = true;
    }
    return kOvkOk;
}

// Encodes the buffer at imageStart. The seek comes first because a copy that failed part way may
// have moved the position. Type, quality and start are recorded for the reference test in WriteTo.
OvkZResult OvkZTccbElement::Encode(OvkZStorage* storage, int type, OvkZProgress* progress,
                                   const OvkZTccbWriteParams* params, OvkZKeyTable* saveTable, int imageStart)
{
    OvkZResult r = storage->Seek(imageStart, kOvkSeekStart);
    if (r != kOvkOk)
        return r;
    m_encoded = true;
    m_savedType = type;
    if (type == 2)
        m_savedQuality = params != nullptr && params->jpegQuality > 0 ? params->jpegQuality : kDefaultQuality;
    m_savedStart = imageStart;
    // This may carry out a lazy read; without a buffer or its section there is nothing to encode.
    OvkZTccb* buffer = GetTccb();
    if (buffer == nullptr || buffer->GetSection() == nullptr)
        return kOvkFailed;
    return buffer->GetSection()->WriteTccb(buffer, storage, type, progress, const_cast<OvkZTccbWriteParams*>(params),
                                           saveTable);
}

// Writes one record in three steps: a header of zeros to reserve its place, then the image or a
// reference to one, then the real header over the zeros. Answers 1 when cancelled.
OvkZResult OvkZTccbElement::WriteTo(OvkZStorage* storage, int type, OvkZProgress* progress,
                                    const OvkZTccbWriteParams* params, bool allowReference, OvkZKeyTable* saveTable,
                                    bool forceEncode)
{
    using namespace ovkz_tccb_element_io;
    if (storage == nullptr)
        return kOvkErrBadArgument;
    const int start = storage->GetPosition();
    if (start < 0)
        return kOvkErrStreamSeek;
    OvkZResult r = WriteRecordHeader(storage, 0, 0, 0);
    if (r != kOvkOk)
        return r;
    const int imageStart = start + kRecordHeaderSize;
    // Worked out the same way as in Encode, so that the comparison with m_savedQuality holds.
    const int quality = params != nullptr && params->jpegQuality > 0 ? params->jpegQuality : kDefaultQuality;

    int imageOffset = kRecordHeaderSize;
    int imageLength = 0;
    int end = imageStart;
    // A reference needs the same type as the last write. Quality matters only if that image was
    // encoded here as type 2; copied source bytes do not depend on it.
    if (m_written && allowReference && !forceEncode && type == m_savedType &&
        !(m_encoded && m_savedType == 2 && quality != m_savedQuality)) {
        // Already in this document: refer to it.
        imageOffset = m_savedStart - start;
        imageLength = m_savedLength;
        if (Advance(progress, m_savedLength / kBlockUnit))
            r = 1;
    } else {
        bool copied = false;
        bool reported = false;
        if (!m_detached && !forceEncode) {
            // Set before the copy, since CopySourceBytes reads m_savedType and the length below is
            // measured from m_savedStart.
            m_savedStart = imageStart;
            m_savedType = type;
            m_encoded = false;
            (void)CopySourceBytes(storage, &copied);
        }
        // A copy that was not allowed and one that failed both end here; the copy's own error code
        // is dropped, because encoding can still succeed.
        if (!copied) {
            r = Encode(storage, type, progress, params, saveTable, imageStart);
            // The encoder was given the progress itself, so the units must not be counted a second
            // time below.
            reported = true;
        }
        end = storage->GetPosition();
        // An end before the image start, such as a negative position from a failed query, would
        // give a negative image length.
        if (r == kOvkOk && end < imageStart)
            r = kOvkErrStreamSeek;
        m_savedLength = end - m_savedStart;
        imageLength = m_savedLength;
        if (r == kOvkOk && !reported && Advance(progress, m_savedLength / kBlockUnit))
            r = 1;
    }
    // The header is filled in even after a failure or cancel, and the position is then moved to
    // the record's end. An earlier error takes precedence over one from this step.
    OvkZResult h = storage->Seek(start, kOvkSeekStart);
    if (h == kOvkOk)
        h = WriteRecordHeader(storage, imageOffset, end - start, imageLength);
    if (h == kOvkOk)
        h = storage->Seek(end, kOvkSeekStart);
    if (r == kOvkOk)
        r = h;
    // Only a successful write that allows references lets the next call refer to this image;
    // otherwise that call writes the image again.
    m_written = r == kOvkOk && allowReference;
    return r;
}
