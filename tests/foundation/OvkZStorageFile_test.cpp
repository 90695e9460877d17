// OvkZFile4html and the file stream.
#include "OvkZStorage.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "OvkZString.h"
#include "TestSupport.h"

using corvane_test::ReadWholeFile;
using corvane_test::TempFolder;
using corvane_test::WriteWholeFile;

TEST(OvkZFile4html, CreateOpenAndCloseCodes)
{
    TempFolder tmp;
    const std::string path = tmp.File("a.bin");
    ASSERT_TRUE(WriteWholeFile(path, "0123456789", 10));

    OvkZFile4html f(path.c_str());
    EXPECT_TRUE(f.Exists());
    // Create refuses an existing file and leaves the object closed, so the OpenOrCreate below
    // starts from a clean state.
    EXPECT_EQ(f.Create(kOvkFileReadWrite), kOvkErrFileExists);
    EXPECT_FALSE(f.IsOpen());
    ASSERT_EQ(f.OpenOrCreate(kOvkFileReadWrite), kOvkOk);  // opened "rb+": contents kept
    // The refused second open must not disturb the first: the length is still read and Close still
    // succeeds.
    EXPECT_EQ(f.Open(kOvkFileRead), kOvkErrFileAlreadyOpen);
    int length = 0;
    EXPECT_EQ(f.GetLength(&length), kOvkOk);
    EXPECT_EQ(length, 10);
    EXPECT_EQ(f.Close(), kOvkOk);
    EXPECT_EQ(f.Close(), kOvkErrFileNotOpen);
    EXPECT_EQ(f.Flush(), kOvkErrFileNotOpen);
    char b[4];
    EXPECT_EQ(f.Read(b, 4, nullptr), kOvkErrFileNotOpen);
    EXPECT_EQ(f.Seek(0, 0), kOvkErrFileNotOpen);
    EXPECT_EQ(f.GetLength(&length), kOvkOk);  // by path when closed
    EXPECT_EQ(length, 10);

    OvkZFile4html missing(tmp.File("missing.bin").c_str());
    EXPECT_FALSE(missing.Exists());
    EXPECT_EQ(missing.Open(kOvkFileRead), kOvkErrFileNotFound);
    EXPECT_EQ(missing.GetLength(&length), kOvkErrFileNoLengthByPath);
    EXPECT_EQ(missing.Create(kOvkFileRead), kOvkErrNoStream);  // reading an absent file fails
    // An unknown mode is reported as a bad argument, apart from the errors that concern the file
    // itself.
    EXPECT_EQ(missing.Create(7), kOvkErrBadArgument);
    // This succeeds only because the failed calls above left no file behind; otherwise Create
    // would answer kOvkErrFileExists. It also shows that the object can be used again after
    // failures.
    ASSERT_EQ(missing.Create(kOvkFileWrite), kOvkOk);
    EXPECT_EQ(missing.Close(), kOvkOk);
    // The file exists by now, so the refusal comes from the mode 0 and not from a missing file.
    EXPECT_EQ(missing.Open(0), kOvkErrBadArgument);
}

TEST(OvkZFile4html, ReadWriteSeekTellAndShortRead)
{
    TempFolder tmp;
    OvkZFile4html f(tmp.File("rw.bin").c_str());
    ASSERT_EQ(f.Create(kOvkFileReadWrite), kOvkOk);
    int n = 0;
    EXPECT_EQ(f.Write("abcdefgh", 8, &n), kOvkOk);
    EXPECT_EQ(n, 8);
    // From offset 2 the three bytes read are "cde", which leaves the position at 5.
    EXPECT_EQ(f.Seek(2, kOvkFileSeekStart), kOvkOk);
    char b[16] = {};
    EXPECT_EQ(f.Read(b, 3, &n), kOvkOk);  // a read right after a write
    EXPECT_EQ(std::string(b, 3), "cde");
    // Nothing is called between the read and this write, although C stdio asks for a seek between
    // the two directions on one stream. Switching is therefore left to the class. "XY" replaces
    // "fg" at offsets 5 and 6, hence position 7.
    EXPECT_EQ(f.Write("XY", 2, &n), kOvkOk);  // and a write right after a read
    int pos = 0;
    EXPECT_EQ(f.Tell(&pos), kOvkOk);
    EXPECT_EQ(pos, 7);
    // Three back from length 8 is offset 5, where "XYh" is left. A short read is an error here,
    // yet the bytes and their count are still delivered.
    EXPECT_EQ(f.Seek(-3, kOvkFileSeekEnd), kOvkOk);
    EXPECT_EQ(f.Read(b, 10, &n), kOvkErrFileShortRead);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(std::string(b, 3), "XYh");
    // The first seek has an origin that is not accepted, the second would land before the start of
    // the file; both give the same code.
    EXPECT_EQ(f.Seek(0, 5), kOvkErrFileSeek);
    EXPECT_EQ(f.Seek(-100, kOvkFileSeekCurrent), kOvkErrFileSeek);
    EXPECT_EQ(f.Close(), kOvkOk);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadWholeFile(tmp.File("rw.bin"), &bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abcdeXYh");
}

TEST(OvkZFile4html, SetLengthGrowsButNeverShrinks)
{
    TempFolder tmp;
    OvkZFile4html f(tmp.File("len.bin").c_str());
    ASSERT_EQ(f.Create(kOvkFileReadWrite), kOvkOk);
    ASSERT_EQ(f.Write("abc", 3, nullptr), kOvkOk);
    // Asking for the present length is no change and succeeds.
    EXPECT_EQ(f.SetLength(3), kOvkOk);
    // Growing leaves the position at the new end, 10, and not at 3 where the write stopped.
    // OvkZStorageFile::SetLength differs in this: it keeps the position.
    EXPECT_EQ(f.SetLength(10), kOvkOk);
    int pos = 0, length = 0;
    EXPECT_EQ(f.Tell(&pos), kOvkOk);
    EXPECT_EQ(pos, 10);
    EXPECT_EQ(f.GetLength(&length), kOvkOk);
    EXPECT_EQ(length, 10);
    EXPECT_EQ(f.SetLength(5), kOvkErrFileSetLength);
    EXPECT_EQ(f.Close(), kOvkOk);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadWholeFile(tmp.File("len.bin"), &bytes));
    ASSERT_EQ(bytes.size(), 10u);
    // The last byte of the added part reads back as zero.
    EXPECT_EQ(bytes[9], 0);
    EXPECT_EQ(f.SetLength(20), kOvkErrFileNotOpen);
}

TEST(OvkZFile4html, SharingKeepsWritersAwayFromAFileBeingRead)
{
    TempFolder tmp;
    const std::string path = tmp.File("shared.bin");
    ASSERT_TRUE(WriteWholeFile(path, "abc", 3));
    OvkZFile4html reader(path.c_str());
    ASSERT_EQ(reader.Open(kOvkFileRead), kOvkOk);
    OvkZFile4html secondReader(path.c_str());
    EXPECT_EQ(secondReader.Open(kOvkFileRead), kOvkOk);
    OvkZFile4html writer(path.c_str());
    // The conflict is with another object's open file, so the code is kOvkErrFileOpen;
    // kOvkErrFileAlreadyOpen is for a second open on the same object.
    EXPECT_EQ(writer.Open(kOvkFileReadWrite), kOvkErrFileOpen);
    EXPECT_EQ(reader.Close(), kOvkOk);
    EXPECT_EQ(secondReader.Close(), kOvkOk);
    // Both readers had to close first. The writer object, refused before, can be opened now, and
    // while it is open it keeps new readers out in turn.
    EXPECT_EQ(writer.Open(kOvkFileReadWrite), kOvkOk);
    EXPECT_EQ(secondReader.Open(kOvkFileRead), kOvkErrFileOpen);
    EXPECT_EQ(writer.Close(), kOvkOk);
}

TEST(OvkZFile4html, RemoveAndRename)
{
    TempFolder tmp;
    const std::string a = tmp.File("a.txt"), b = tmp.File("b.txt");
    ASSERT_TRUE(WriteWholeFile(a, "x", 1));
    OvkZFile4html fa(a.c_str()), fb(b.c_str());
    // The target is given as another OvkZFile4html, of which the path is what counts; neither
    // object is open.
    EXPECT_EQ(fa.Rename(fb), kOvkOk);
    EXPECT_FALSE(fa.Exists());
    EXPECT_TRUE(fb.Exists());
    EXPECT_STREQ(fa.GetPath(), a.c_str());  // neither path changes
    // Since fa still names a.txt, which is gone, a second rename has no source and fails.
    EXPECT_EQ(fa.Rename(fb), kOvkErrFileRename);
    EXPECT_EQ(fb.Remove(), kOvkOk);
    EXPECT_EQ(fb.Remove(), kOvkErrFileRemove);
}

// The same round trip through a memory-write stream, a file stream and a
// read-only view of the written bytes. Origin 2 (from the end) has two
// conventions: the file stream and the memory-write stream count forward from
// the end like fseek, the base and the browse streams count back from it.
TEST(OvkZStorageFile, RoundTripMatchesTheMemoryStream)
{
    TempFolder tmp;
    OvkZStorageFile file(tmp.File("s.bin").c_str());
    ASSERT_EQ(file.Create(kOvkFileReadWrite), kOvkOk);
    OvkZStorageMemoryWrite memory;
    OvkZStorage* streams[2] = {&file, &memory};
    for (OvkZStorage* s : streams) {
        ASSERT_EQ(s->WriteString("Corvane"), kOvkOk);
        ASSERT_EQ(s->WriteDouble(-123.456), kOvkOk);
        ASSERT_EQ(s->WriteInt32Pair(7, -7), kOvkOk);
        ASSERT_EQ(s->WriteInt16(-2), kOvkOk);
        // The string takes 4 bytes besides its 7 characters, the double 8, the pair 4 each and the
        // short 2, which makes 29.
        EXPECT_EQ(s->GetPosition(), 4 + 7 + 8 + 8 + 2);
        EXPECT_EQ(s->GetLength(), 29);
    }
    // 29 - 2 = 27 is where the short begins, the last value written. The read loop below relies on
    // all three streams standing there.
    EXPECT_EQ(file.Seek(-2, kOvkSeekEnd), kOvkOk);
    EXPECT_EQ(file.GetPosition(), 27);
    EXPECT_EQ(memory.Seek(-2, kOvkSeekEnd), kOvkOk);
    EXPECT_EQ(memory.GetPosition(), 27);
    OvkZStorageMemBrowse browse(memory.GetData(), memory.GetLength());
    EXPECT_EQ(browse.Seek(2, kOvkSeekEnd), kOvkOk);
    EXPECT_EQ(browse.GetPosition(), 27);
    OvkZStorage* readers[3] = {&file, &memory, &browse};
    for (OvkZStorage* s : readers) {
        short h = 0;
        ASSERT_EQ(s->ReadInt16(&h), kOvkOk);
        EXPECT_EQ(h, -2);
        // Reading the short moved the position to 29, so going back 29 reaches the start and the
        // values can be read in the order they were written.
        ASSERT_EQ(s->Seek(-29, kOvkSeekCurrent), kOvkOk);
        EXPECT_EQ(s->GetPosition(), 0);
        OvkZString text;
        double d = 0;
        int a = 0, b = 0;
        ASSERT_EQ(s->ReadString(&text), kOvkOk);
        ASSERT_EQ(s->ReadDouble(&d), kOvkOk);
        ASSERT_EQ(s->ReadInt32Pair(&a, &b), kOvkOk);
        EXPECT_STREQ(text, "Corvane");
        EXPECT_NEAR(d, -123.456, 1e-11);
        EXPECT_EQ(a, 7);
        EXPECT_EQ(b, -7);
    }
    ASSERT_EQ(file.Close(), kOvkOk);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadWholeFile(tmp.File("s.bin"), &bytes));
    ASSERT_EQ(bytes.size(), 29u);
    // Equal bytes show that both streams store the values in the same form, so data written by one
    // can be read through the other.
    EXPECT_EQ(memcmp(bytes.data(), memory.GetData(), 29), 0);
}

TEST(OvkZStorageFile, ShortReadCountsWhatCameAndAnswersEndOfData)
{
    TempFolder tmp;
    std::vector<uint8_t> data(140);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i);
    ASSERT_TRUE(WriteWholeFile(tmp.File("r.bin"), data));
    // The path is only attached here and Open is still called separately. The caller owns the
    // object and deletes it at the end.
    OvkZStorageFile* s = OvkZStorageFile::OpenPath(tmp.File("r.bin").c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetKind(), 3);
    EXPECT_EQ(s->GetFlags(), 0xE3);
    ASSERT_EQ(s->Open(kOvkFileRead), kOvkOk);
    ASSERT_EQ(s->Seek(100, kOvkSeekStart), kOvkOk);
    unsigned char out[100];
    int n = 100;
    // Of 140 bytes, 40 remain from offset 100. The count and the position report them although the
    // result is an error, so a caller must look at n as well.
    EXPECT_EQ(s->Read(out, &n), kOvkErrStreamEnd);
    EXPECT_EQ(n, 40);
    EXPECT_EQ(s->GetPosition(), 140);
    // Each byte of the file equals its offset, so the first one read at 100 is 100.
    EXPECT_EQ(out[0], 100);
    n = 1;
    EXPECT_EQ(s->Write(out, &n), kOvkErrStreamShortWrite);  // opened for reading only
    // A refused seek must leave the position where the short read ended.
    EXPECT_EQ(s->Seek(-5, kOvkSeekStart), kOvkErrStreamSeek);
    EXPECT_EQ(s->GetPosition(), 140);  // read back from the file
    OvkZPathString path;
    EXPECT_EQ(s->GetPath(&path), kOvkOk);
    EXPECT_STREQ(path, tmp.File("r.bin").c_str());
    EXPECT_EQ(s->Close(), kOvkOk);
    EXPECT_EQ(s->GetLength(), 140);  // by path once closed
    OvkZFile4html* half = s;
    // The object is both an OvkZStorage and an OvkZFile4html. Deleting it through a base pointer
    // needs a virtual destructor there, and s must not be used afterwards.
    delete half;  // either half deletes the whole object
}

TEST(OvkZStorageFile, ClosedStreamAnswersFailure)
{
    OvkZStorageFile s("Z:\\tmp\\corvane-never-there.bin");
    unsigned char b[4];
    int n = 4;
    EXPECT_EQ(s.Read(b, &n), kOvkErrFailed);
    // The count is cleared on failure, so a caller that looks only at n does not take the buffer
    // as filled.
    EXPECT_EQ(n, 0);
    EXPECT_EQ(s.Seek(0, kOvkSeekStart), kOvkErrFailed);
    EXPECT_EQ(s.GetPosition(), -1);
    // A closed stream takes its length from the path; with no file there, the answer is 0 and not
    // an error code.
    EXPECT_EQ(s.GetLength(), 0);
}

TEST(OvkZStorageFile, CopyFromMemoryIntoAFile)
{
    TempFolder tmp;
    // 300000 is 4 * 65536 plus 37856, so a copy in pieces of 65536 ends with a short one. The term
    // i >> 9 makes bytes that lie 65536 apart differ by 128, which would show neighbouring pieces
    // being swapped.
    std::vector<unsigned char> data(300000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 13 + (i >> 9));
    OvkZStorageMemBrowse source(data.data(), static_cast<int>(data.size()));
    OvkZStorageFile file(tmp.File("copy.bin").c_str());
    ASSERT_EQ(file.Create(kOvkFileReadWrite), kOvkOk);
    EXPECT_EQ(file.CopyFrom(&source, 65536), kOvkOk);
    // The copy leaves the target at its start, ready to be read, and not behind the last byte
    // written.
    EXPECT_EQ(file.GetPosition(), 0);
    ASSERT_EQ(file.Close(), kOvkOk);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadWholeFile(tmp.File("copy.bin"), &bytes));
    EXPECT_TRUE(bytes == std::vector<uint8_t>(data.begin(), data.end()));
}

TEST(OvkZStorageFile, SetLengthKeepsThePosition)
{
    TempFolder tmp;
    OvkZStorageFile s(tmp.File("grow.bin").c_str());
    ASSERT_EQ(s.Create(kOvkFileReadWrite), kOvkOk);
    ASSERT_EQ(s.WriteExact("abcdef", 6), kOvkOk);
    ASSERT_EQ(s.Seek(2, kOvkSeekStart), kOvkOk);
    EXPECT_EQ(s.SetLength(100), kOvkOk);
    EXPECT_EQ(s.GetLength(), 100);
    // Growing the file must not move the caller: the next read still gives "cd" from offset 2.
    EXPECT_EQ(s.GetPosition(), 2);
    char b[2];
    ASSERT_EQ(s.ReadExact(b, 2), kOvkOk);
    EXPECT_EQ(std::string(b, 2), "cd");
    EXPECT_EQ(s.SetLength(50), kOvkErrFailed);  // a file is never shortened
    // The two bytes read took the position from 2 to 4, and the refused call has to leave it
    // there, so "ef" follows.
    EXPECT_EQ(s.GetPosition(), 4);
    ASSERT_EQ(s.ReadExact(b, 2), kOvkOk);
    EXPECT_EQ(std::string(b, 2), "ef");
    EXPECT_EQ(s.Close(), kOvkOk);
}
