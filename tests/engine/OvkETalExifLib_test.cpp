// The maker's metadata library through the engine's loader: files opened by
// path and from memory, the compression test's tag read, embedded pictures
// and objects by identifier.
#include "OvkETalExifLib.h"

#include <string.h>
#include <string>
#include <vector>

#include "OutputTestSupport.h"
#include "OvkETalvornImageSettings.h"
#include "OvkZStorageReadAhead.h"

using namespace engine_test;

TEST(OvkETalExifLib, LoadsTheLibraryByOrdinal)
{
    const OvkETalExifApi* lib = OvkEGetTalExifLib();
    ASSERT_NE(lib, nullptr);
    EXPECT_FALSE(TalIidEqual(*lib->exifFileId, *lib->tagId));
    EXPECT_FALSE(TalIidEqual(*lib->property2Id, *lib->tiffOperatorId));
    ITalUnknown* file = nullptr;
    EXPECT_NE(lib->openFile(&file, nullptr, 4), 0);
    EXPECT_EQ(file, nullptr);
    EXPECT_NE(lib->openMemory(&file, "xx", 2), 0);
    void* object = nullptr;
    EXPECT_NE(lib->createObject(lib->property2Id, &object), 0);  // not a class
    EXPECT_EQ(object, nullptr);
}

TEST(OvkETalExifLib, ReadsTheCompressionTagAsTheLzwTestAsksIt)
{
    corvane_test::TempFolder folder;
    ASSERT_EQ(RunIn(folder, "convert -size 16x8 gradient: -compress LZW lzw.tif && "
                            "convert -size 16x8 gradient: -compress None plain.tif"),
              0);
    const OvkETalExifApi* lib = OvkEGetTalExifLib();
    ASSERT_NE(lib, nullptr);
    for (const char* name : {"lzw.tif", "plain.tif"}) {
        SCOPED_TRACE(name);
        ITalUnknown* file = nullptr;
        ITalImgProperty* property = nullptr;
        ITalTiffOperator* tiff = nullptr;
        ITalTag* tag = nullptr;
        ASSERT_EQ(lib->openFile(&file, folder.File(name).c_str(), 7), 0);
        ASSERT_EQ(lib->getProperty(&property, file, 0, 0, 0, 0, 0), 0);
        void* made = nullptr;
        ASSERT_EQ(property->QueryInterface(*lib->tiffOperatorId, &made), 0);
        tiff = static_cast<ITalTiffOperator*>(made);
        ASSERT_EQ(lib->createObject(lib->tagId, &made), 0);
        tag = static_cast<ITalTag*>(made);
        ASSERT_EQ(tag->SetTag(259), 0);
        TalEntry entry = {0, 0};
        ASSERT_EQ(tiff->FindTag(&entry, tag), 0);
        int32_t value = 0;
        ASSERT_EQ(tiff->GetInteger(entry, &value), 0);
        EXPECT_EQ(value, std::string(name) == "lzw.tif" ? 5 : 1);
        int32_t kind = 0;
        EXPECT_EQ(property->GetFileKind(&kind), 0);
        EXPECT_EQ(kind, kTalKindTiff);
        OvkETalRelease(tag);
        OvkETalRelease(tiff);
        OvkETalRelease(property);
        OvkETalRelease(file);
    }
}

TEST(OvkETalExifLib, GivesTheEmbeddedThumbnailOfAFileInMemory)
{
    corvane_test::TempFolder folder;
    ASSERT_EQ(RunIn(folder, "convert -size 64x48 gradient:red-blue p.jpg && convert -size 16x12 xc:green t.jpg && "
                            "exiftool -q -overwrite_original -Make=TALVORN '-ThumbnailImage<=t.jpg' p.jpg"),
              0);
    std::vector<uint8_t> bytes, thumb;
    ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File("p.jpg"), &bytes));
    ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File("t.jpg"), &thumb));
    const OvkETalExifApi* lib = OvkEGetTalExifLib();
    ASSERT_NE(lib, nullptr);
    ITalUnknown* file = nullptr;
    ASSERT_EQ(lib->openMemory(&file, bytes.data(), static_cast<int32_t>(bytes.size())), 0);
    ITalImgProperty* property = nullptr;
    ASSERT_EQ(lib->getProperty(&property, file, 0, 0, 0, 0, 0), 0);
    int32_t kind = 0;
    EXPECT_EQ(property->GetFileKind(&kind), 0);
    EXPECT_EQ(kind, kTalKindExifJpeg);
    ITalEmbeddedImage* image = nullptr;
    ASSERT_EQ(property->GetEmbeddedImage(kTalEmbeddedThumbnail, &image), 0);
    int32_t type = 0, size = 0, offset = -1;
    EXPECT_EQ(image->GetType(&type), 0);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(image->GetSize(&size), 0);
    EXPECT_EQ(image->GetOffset(&offset), 0);
    EXPECT_GE(offset, 0);
    const uint8_t* data = nullptr;
    ASSERT_EQ(image->GetBytes(&data), 0);
    EXPECT_EQ(std::vector<uint8_t>(data, data + size), thumb);
    EXPECT_EQ(image->GiveBackBytes(), 0);
    OvkETalRelease(image);
    // No large preview in this file.
    EXPECT_NE(property->GetEmbeddedImage(kTalEmbeddedPreview, &image), 0);
    char model[32];
    EXPECT_NE(property->GetCameraType(model, sizeof model), 0);  // no model written
    OvkETalRelease(property);
    OvkETalRelease(file);
}

// The framework's forms: ordinal 5 serving both property interfaces, tag
// paths into the Exif directory, string objects, the writer's identifier,
// and mode 7 refusing a JPEG without metadata (mode 4 opens it).
TEST(OvkETalExifLib, ServesTheFrameworksQueries)
{
    corvane_test::TempFolder folder;
    ASSERT_EQ(RunIn(folder, "convert -size 16x8 xc:gray plain.jpg && convert -size 16x8 xc:gray e.jpg && "
                            "exiftool -q -overwrite_original -Model=K7301 -ColorSpace#=65535 -FNumber=4 "
                            "-UserComment=note -ExifIFD:SerialNumber=77 e.jpg"),
              0);
    const OvkETalExifApi* lib = OvkEGetTalExifLib();
    ASSERT_NE(lib, nullptr);
    ASSERT_NE(lib->exifWriterId, nullptr);
    ITalUnknown* file = nullptr;
    EXPECT_NE(lib->openFile(&file, folder.File("plain.jpg").c_str(), 7), 0);
    EXPECT_EQ(lib->openFile(&file, folder.File("plain.jpg").c_str(), 4), 0);
    OvkETalRelease(file);
    EXPECT_NE(lib->openFile(&file, folder.File("e.jpg").c_str(), 9), 0);

    ASSERT_EQ(lib->openFile(&file, folder.File("e.jpg").c_str(), 7), 0);
    ITalImgProperty* first = nullptr;
    ITalImgProperty* second = nullptr;
    ASSERT_EQ(lib->getProperty(&first, file, 0, 0, 0, 0, 0), 0);
    ASSERT_EQ(lib->getProperty(&second, file, 0, 0, 0, 0, 0), 0);
    ITalImgProperty2* note = static_cast<ITalImgProperty2*>(second);
    int32_t mask = 0;
    EXPECT_NE(note->GetMakerValue(kTalMakerEditedMask, &mask), 0);  // no maker's note
    uint32_t n = 0, d = 0;
    ASSERT_EQ(second->GetFNumber(&n, &d), 0);
    EXPECT_EQ(n / static_cast<double>(d), 4.0);
    ITalString* text = nullptr;
    ASSERT_EQ(first->GetModelText(&text), 0);
    EXPECT_STREQ(text->GetText(), "K7301");
    OvkETalRelease(text);
    ASSERT_EQ(first->GetUserComment(&text), 0);
    EXPECT_STREQ(text->GetText(), "note");
    OvkETalRelease(text);
    ASSERT_EQ(first->GetCameraId2(&text), 0);
    EXPECT_STREQ(text->GetText(), "77");
    OvkETalRelease(text);
    EXPECT_NE(first->GetCameraId(&text), 0);
    EXPECT_EQ(text, nullptr);

    void* made = nullptr;
    ASSERT_EQ(first->QueryInterface(*lib->tiffOperatorId, &made), 0);
    ITalTiffOperator* tiff = static_cast<ITalTiffOperator*>(made);
    ASSERT_EQ(lib->createObject(lib->tagId, &made), 0);
    ITalStackExifID* path = static_cast<ITalStackExifID*>(made);
    int64_t handle = 0;
    uint16_t value = 0;
    ASSERT_EQ(path->Push(34665), 0);
    ASSERT_EQ(path->Push(40961), 0);
    ASSERT_EQ(tiff->FindPath(path, &handle), 0);
    ASSERT_EQ(tiff->GetShortAt(handle, &value), 0);
    EXPECT_EQ(value, 0xFFFF);
    path->Clear();
    EXPECT_EQ(path->GetDepth(), 0);
    ASSERT_EQ(path->Push(272), 0);  // Model of IFD0
    ASSERT_EQ(tiff->FindPath(path, &handle), 0);
    uint8_t bytes[16] = {0};
    int32_t count = 0;
    ASSERT_EQ(tiff->GetBytesAt(handle, bytes, 3, &count), 0);
    EXPECT_EQ(count, 6);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 3), "K73");
    EXPECT_NE(tiff->GetShortAt(handle, &value), 0);  // not a short
    path->Clear();
    ASSERT_EQ(path->Push(1), 0);
    ASSERT_EQ(path->Push(2), 0);
    EXPECT_NE(tiff->FindPath(path, &handle), 0);  // not a directory
    EXPECT_NE(tiff->GetVersionRecord(bytes, 8), 0);
    OvkETalRelease(path);
    OvkETalRelease(tiff);
    OvkETalRelease(second);
    OvkETalRelease(first);
    OvkETalRelease(file);

    ASSERT_EQ(lib->createObject(lib->exifWriterId, &made), 0);
    ITalExifWriter* writer = static_cast<ITalExifWriter*>(made);
    char date[20] = {0};
    EXPECT_NE(writer->WriteOrientation(3), 0);  // no path yet
    ASSERT_EQ(writer->SetPath(folder.File("e.jpg").c_str()), 0);
    EXPECT_NE(writer->WriteOrientation(9), 0);
    EXPECT_NE(writer->WriteShootingDate(date), 0);  // year 0
    memcpy(date,
           "2024\0"
           "13\0"
           "01\0"
           "00\0"
           "00\0"
           "00",
           20);
    EXPECT_NE(writer->WriteShootingDate(date), 0);  // month 13
    EXPECT_EQ(writer->WriteOrientation(8), 0);
    OvkETalRelease(writer);
    std::string out;
    ASSERT_EQ(RunIn(folder, "exiftool -s3 -n -Orientation -Model e.jpg", &out), 0);
    EXPECT_EQ(out, "8\nK7301\n");
}

// The Exif file object's memory copy: a camera-sized file comes whole, a
// file above 16 MB (a scan, a developed TIFF) gets none and its file object
// keeps serving from the path, with every value read at open.
TEST(OvkETalExifLib, GivesAMemoryCopyOfCameraSizedFilesOnly)
{
    corvane_test::TempFolder folder;
    // 2,400 x 2,400 RGB bytes: 17,280,000, above 16 MB.
    ASSERT_EQ(RunIn(folder, "convert -size 64x48 gradient:red-blue small.jpg && "
                            "convert -size 2400x2400 xc:red -type TrueColor -compress None -orient RightTop big.tif"),
              0);
    const OvkETalExifApi* lib = OvkEGetTalExifLib();
    ASSERT_NE(lib, nullptr);
    struct Case {
        const char* name;
        bool copied;
        int32_t kind;
    };
    for (const Case& c : {Case{"small.jpg", true, kTalKindJpeg}, Case{"big.tif", false, kTalKindTiff}}) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File(c.name), &bytes));
        ITalUnknown* file = nullptr;
        ASSERT_EQ(lib->openFile(&file, folder.File(c.name).c_str(), 4), 0);
        void* made = nullptr;
        ASSERT_EQ(lib->createObject(lib->exifFileId, &made), 0);
        ITalExifFile* reader = static_cast<ITalExifFile*>(made);
        ASSERT_EQ(reader->SetFile(file), 0);
        ITalMemory* memory = nullptr;
        if (c.copied) {
            ASSERT_EQ(reader->GetMemoryCopy(&memory), 0);
            ASSERT_NE(memory, nullptr);
            EXPECT_EQ(std::vector<uint8_t>(memory->GetData(), memory->GetData() + memory->GetSize()), bytes);
        } else {
            EXPECT_NE(reader->GetMemoryCopy(&memory), 0);
            EXPECT_EQ(memory, nullptr);
        }
        ITalImgProperty* property = nullptr;
        ASSERT_EQ(lib->getProperty(&property, file, 0, 0, 0, 0, 0), 0);
        int32_t kind = 0;
        EXPECT_EQ(property->GetFileKind(&kind), 0);
        EXPECT_EQ(kind, c.kind);
        OvkETalRelease(property);
        OvkETalRelease(memory);
        OvkETalRelease(reader);
        OvkETalRelease(file);
    }
    // The settings object takes the large file by its path: accepted, its
    // file object held and the orientation read.
    OvkETalvornImageSettings settings;
    ASSERT_EQ(settings.SetSourcePath(folder.File("big.tif").c_str()), kOvkOk);
    EXPECT_NE(settings.GetExifFile(), nullptr);
    EXPECT_EQ(settings.GetOrientation(), 6);
}

// The readers of one picture open it one after another (the property pane's
// values, then the Exif list), and a file object may take over what the one
// before it read of the same unchanged file. Each open still answers the
// file as it is: after a rewrite of the same size with its times set back,
// after another file was read in between, and after values were recorded in
// the metadata of the object before.
TEST(OvkETalExifLib, EachOpenAnswersTheFileAsItIs)
{
    corvane_test::TempFolder folder;
    ASSERT_EQ(RunIn(folder, "convert -size 16x8 xc:gray a.jpg && cp a.jpg b.jpg && "
                            "exiftool -q -overwrite_original -Model=K7301 -FNumber=4 a.jpg && "
                            "exiftool -q -overwrite_original -Model=K7302 -FNumber=8 b.jpg && "
                            "touch -d '-1 hour' a.jpg b.jpg"),
              0);
    const OvkETalExifApi* lib = OvkEGetTalExifLib();
    ASSERT_NE(lib, nullptr);
    // The model and the noise reduction value of a file (-1 for none), and
    // optionally a noise reduction value recorded in its metadata.
    auto read = [lib](const std::string& path, std::string* model, int32_t* noise, int32_t record) {
        ITalUnknown* file = nullptr;
        ITalImgProperty* p = nullptr;
        ITalImgProperty* second = nullptr;
        ITalString* text = nullptr;
        bool ok = lib->openFile(&file, path.c_str(), 7) == 0 && lib->getProperty(&p, file, 0, 0, 0, 0, 0) == 0 &&
                  lib->getProperty(&second, file, 0, 0, 0, 0, 0) == 0 && p->GetModelText(&text) == 0;
        ITalImgProperty2* note = static_cast<ITalImgProperty2*>(second);
        if (ok) {
            *model = text->GetText();
            if (note->GetNoiseReduction(noise) != 0)
                *noise = -1;
            if (record >= 0)
                ok = note->SetNoiseReduction(record) == 0;
        }
        OvkETalRelease(text);
        OvkETalRelease(second);
        OvkETalRelease(p);
        OvkETalRelease(file);
        return ok;
    };
    const std::string a = folder.File("a.jpg"), b = folder.File("b.jpg");
    ASSERT_TRUE(corvane_test::WaitUntilHeadKept(b));
    ASSERT_TRUE(corvane_test::WaitUntilHeadKept(a));
    std::string model;
    int32_t noise = 0;
    ASSERT_TRUE(read(a, &model, &noise, 5));
    EXPECT_EQ(model, "K7301");
    EXPECT_EQ(noise, -1);
    // The value recorded in the object before is not the file's.
    ASSERT_TRUE(read(a, &model, &noise, -1));
    EXPECT_EQ(model, "K7301");
    EXPECT_EQ(noise, -1);
    ASSERT_TRUE(read(a, &model, &noise, -1));
    EXPECT_EQ(model, "K7301");
    // Another file read in between.
    ASSERT_TRUE(read(b, &model, &noise, -1));
    EXPECT_EQ(model, "K7302");
    ASSERT_TRUE(read(a, &model, &noise, -1));
    EXPECT_EQ(model, "K7301");
    // The same file rewritten with the same size, its times set back.
    ASSERT_EQ(RunIn(folder, "exiftool -q -overwrite_original -Model=K7309 a.jpg && touch -d '-1 hour' a.jpg"), 0);
    ASSERT_TRUE(corvane_test::WaitUntilHeadKept(a));
    ASSERT_TRUE(read(a, &model, &noise, -1));
    EXPECT_EQ(model, "K7309");
    ASSERT_TRUE(read(a, &model, &noise, -1));
    EXPECT_EQ(model, "K7309");
}

namespace {
namespace ovke_tal_exif_lib_test {

// What a file object answers, folded into one text: the open's result, the
// file's kind, size, orientation, model, exposure and date, and every entry
// the TIFF operator walks (its twelve directory bytes and its value bytes).
std::string Answers(const OvkETalExifApi* lib, ITalUnknown* file, int32_t opened)
{
    std::string out = "open " + std::to_string(opened);
    ITalImgProperty* p = nullptr;
    if (opened != 0 || file == nullptr || lib->getProperty(&p, file, 0, 0, 0, 0, 0) != 0 || p == nullptr)
        return out;
    int32_t a = 0, b = 0;
    uint32_t n = 0, d = 0;
    out += " kind " + std::to_string(p->GetFileKind(&a)) + ":" + std::to_string(a);
    out += " size " + std::to_string(p->GetImageSize(&a, &b)) + ":" + std::to_string(a) + "x" + std::to_string(b);
    out += " orientation " + std::to_string(p->GetOrientation(&a)) + ":" + std::to_string(a);
    out += " f " + std::to_string(p->GetFNumber(&n, &d)) + ":" + std::to_string(n) + "/" + std::to_string(d);
    char date[20] = {0};
    out += " date " + std::to_string(p->GetShootingDate(date)) + ":" + std::string(date, strnlen(date, 20));
    ITalString* text = nullptr;
    if (p->GetModelText(&text) == 0 && text != nullptr)
        out += " model " + std::string(text->GetText());
    OvkETalRelease(text);
    void* made = nullptr;
    if (p->QueryInterface(*lib->tiffOperatorId, &made) == 0 && made != nullptr) {
        ITalTiffOperator* op = static_cast<ITalTiffOperator*>(made);
        (void)op->EnumerateEntries(
            [](ITalTiffOperator* o, TalEntry entry, ITalStackExifID*, void* context) {
                std::string* s = static_cast<std::string*>(context);
                uint8_t header[12];
                uint32_t size = 0;
                if (o->GetEntryHeader(entry, header) != 0 || o->GetRawValue(entry, nullptr, &size) != 0)
                    return true;
                std::vector<uint8_t> value(size + 1);
                if (size > 0 && o->GetRawValue(entry, value.data(), &size) != 0)
                    return true;
                s->append(" entry ");
                s->append(reinterpret_cast<const char*>(header), 12);
                s->append(reinterpret_cast<const char*>(value.data()), size);
                return true;
            },
            &out);
        OvkETalRelease(op);
    }
    OvkETalRelease(p);
    return out;
}

}  // namespace ovke_tal_exif_lib_test
}  // namespace

// A file object opened on a file whose head is kept reads it from the kept
// head in small pieces, where one read from the file brings 64 kB: both
// answer what the same bytes in memory answer, for metadata within the
// first piece, spanning pieces and reaching beyond 64 kB, and for truncated
// and damaged copies of them.
TEST(OvkETalExifLib, TheKeptHeadAnswersAsTheBytesInMemory)
{
    corvane_test::TempFolder folder;
    const std::string comment(30000, 'c');
    ASSERT_EQ(RunIn(folder, "convert -size 64x48 xc:gray small.jpg && "
                            "exiftool -q -overwrite_original -Model=K7301 -FNumber=4 -Orientation#=6 "
                            "-DateTimeOriginal='2021:03:04 05:06:07' small.jpg && "
                            "cp small.jpg spans.jpg && exiftool -q -overwrite_original -UserComment=" +
                                comment +
                                " spans.jpg && convert -size 160x120 plasma:fractal -quality 95 thumb.jpg && "
                                "cp small.jpg beyond.jpg && exiftool -q -overwrite_original -Comment=" +
                                std::string(60000, 'm') + " '-ThumbnailImage<=thumb.jpg' beyond.jpg"),
              0);
    std::vector<std::vector<uint8_t>> files;
    for (const char* name : {"small.jpg", "spans.jpg", "beyond.jpg"}) {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File(name), &bytes));
        files.push_back(bytes);
    }
    ASSERT_GT(files[1].size(), 30000u);
    ASSERT_GT(files[2].size(), 65536u);
    const std::vector<std::vector<uint8_t>> corpus = corvane_test::MakeMutationCorpus(files[1], 6, 16);
    files.insert(files.end(), corpus.begin(), corpus.end());
    // Written an hour ago, as a picture of the user's is; a head is kept
    // only once its change time is two seconds old.
    std::vector<std::string> paths;
    for (size_t i = 0; i < files.size(); ++i) {
        paths.push_back(folder.File(("f" + std::to_string(i) + ".jpg").c_str()));
        ASSERT_TRUE(corvane_test::WriteWholeFile(paths.back(), files[i]));
    }
    ASSERT_EQ(RunIn(folder, "touch -d '-1 hour' f*.jpg"), 0);
    ASSERT_TRUE(corvane_test::WaitUntilHeadKept(paths.back()));
    const OvkETalExifApi* lib = OvkEGetTalExifLib();
    ASSERT_NE(lib, nullptr);
    int fromHead = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        ITalUnknown* memory = nullptr;
        const int32_t fromMemory = lib->openMemory(&memory, files[i].data(), static_cast<int32_t>(files[i].size()));
        const std::string expected = ovke_tal_exif_lib_test::Answers(lib, memory, fromMemory);
        OvkETalRelease(memory);
        // The head kept as a reader of the file leaves it (up to 256 kB).
        {
            OvkZStorageReadFile head;
            ASSERT_EQ(head.Open(paths[i].c_str()), kOvkOk);
            OvkZStorageReadAhead ahead(&head);
            std::vector<uint8_t> got(files[i].size() < 262144 ? files[i].size() : 262144);
            if (!got.empty()) {
                ASSERT_EQ(ahead.ReadExact(got.data(), static_cast<int>(got.size())), kOvkOk);
            }
        }
        OvkZStorageReadFile check;
        ASSERT_EQ(check.Open(paths[i].c_str()), kOvkOk);
        fromHead += !check.HoldsHandle();
        check.Close();
        ITalUnknown* file = nullptr;
        // Mode 4: every picture, as openMemory takes it (mode 7 then
        // refuses a JPEG without metadata).
        const int32_t opened = lib->openFile(&file, paths[i].c_str(), 4);
        EXPECT_EQ(ovke_tal_exif_lib_test::Answers(lib, file, opened), expected) << "file " << i;
        OvkETalRelease(file);
    }
    EXPECT_GT(fromHead, static_cast<int>(files.size()) - 2);  // an empty copy keeps no head
}

// One head for the whole process: the head this program's copy of the
// library kept of a picture answers the maker's library (a module of its
// own, with its own copy) without an open of the file. The picture is held
// without sharing meanwhile, so an open would fail.
TEST(OvkETalExifLib, TheKeptHeadIsOneForEveryModule)
{
    corvane_test::TempFolder folder;
    ASSERT_EQ(RunIn(folder, "convert -size 16x8 xc:gray a.jpg && exiftool -q -overwrite_original -Model=K7305 a.jpg && "
                            "touch -d '-1 hour' a.jpg"),
              0);
    const std::string path = folder.File("a.jpg");
    ASSERT_TRUE(corvane_test::WaitUntilHeadKept(path));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(corvane_test::ReadWholeFile(path, &bytes));
    {
        OvkZStorageReadFile head;
        ASSERT_EQ(head.Open(path.c_str()), kOvkOk);
        OvkZStorageReadAhead ahead(&head);
        std::vector<uint8_t> got(bytes.size());
        ASSERT_EQ(ahead.ReadExact(got.data(), static_cast<int>(got.size())), kOvkOk);
    }
    const OvkETalExifApi* lib = OvkEGetTalExifLib();
    ASSERT_NE(lib, nullptr);
    HANDLE held = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    ITalUnknown* file = nullptr;
    ITalImgProperty* p = nullptr;
    ITalString* text = nullptr;
    const bool ok = lib->openFile(&file, path.c_str(), 7) == 0 && lib->getProperty(&p, file, 0, 0, 0, 0, 0) == 0 &&
                    p->GetModelText(&text) == 0;
    CloseHandle(held);
    ASSERT_TRUE(ok);
    EXPECT_STREQ(text->GetText(), "K7305");
    OvkETalRelease(text);
    OvkETalRelease(p);
    OvkETalRelease(file);
}
