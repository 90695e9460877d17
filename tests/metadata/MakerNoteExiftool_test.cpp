// Maker notes of every maker, in both byte orders and every form, built in
// code, read through the maker's class and compared with what `exiftool -v3`
// reports from the same bytes: every maker-note tag with its number, type,
// count, file position and value bytes. Then one tag is changed, the
// container written, and the written file judged the same way: every other
// tag is still there with its value, the changed one with its new value.
#include <gtest/gtest.h>
#include <stdio.h>

#include <functional>
#include <memory>

#include "ExiftoolTestSupport.h"
#include "MakerNoteTestSupport.h"
#include "OvkZTiffExifMakerNote.h"
#include "TestSupport.h"

namespace {
namespace maker_note_exiftool_test {

using maker_note_test::Base;
using maker_note_test::Bytes;
using maker_note_test::MakerCase;
using maker_note_test::NotePlan;
using maker_note_test::TagValue;
using metadata_test::Entry;
using metadata_test::TiffBytes;

// exiftool's verbose listing of every file: one run for them all, which
// heads each file's part with "======== name".
std::map<std::string, metadata_test::ToolDump> RunExiftool(const corvane_test::TempFolder& folder,
                                                           const std::vector<std::string>& names)
{
    std::string command = "exiftool -v3";
    for (const std::string& name : names)
        command += " '" + name + "'";
    std::string output;
    const int status = corvane_test::RunHostCommand("cd '" + corvane_test::UnixPath(folder.Path()) + "' && " + command,
                                                    &output);
    EXPECT_EQ(status, 0) << output;
    std::map<std::string, metadata_test::ToolDump> dumps;
    const std::string mark = "======== ";
    size_t at = output.find(mark);
    while (at != std::string::npos) {
        const size_t eol = output.find('\n', at);
        const std::string name = output.substr(at + mark.size(), eol - at - mark.size());
        const size_t next = output.find(mark, eol);
        dumps[name] = metadata_test::ParseVerbose(
            output.substr(eol + 1, next == std::string::npos ? next : next - eol));
        at = next;
    }
    return dumps;
}

// Every maker-note tag of ours is one exiftool lists at the same place with
// the same number, type, count and bytes, and exiftool lists no other.
void CompareNote(const std::string& where, const OvkZTiffExifWithMakerNote& exif, const metadata_test::ToolDump& dump)
{
    std::map<uint16_t, const metadata_test::ToolTag*> tool;
    for (const metadata_test::ToolTag& t : dump.tags)
        if (t.dir == "MakerNotes")
            tool[t.number] = &t;
    ASSERT_GT(exif.GetMakerNoteTagCount(), 0) << where;
    EXPECT_EQ(static_cast<int>(tool.size()), exif.GetMakerNoteTagCount()) << where;
    const int order = exif.GetMakerNoteByteOrder();
    for (int i = 0; i < exif.GetMakerNoteTagCount(); ++i) {
        OvkZTiffExifTag tag;
        ASSERT_EQ(exif.GetMakerNoteTagAt(&tag, i), kOvkOk);
        const auto found = tool.find(tag.GetTag());
        if (found == tool.end()) {
            ADD_FAILURE() << where << ": exiftool does not list tag " << tag.GetTag();
            continue;
        }
        const metadata_test::ToolTag& t = *found->second;
        EXPECT_EQ(metadata_test::FieldType(t.format), tag.GetType()) << where << " tag " << tag.GetTag();
        EXPECT_EQ(t.count, tag.GetCount()) << where << " tag " << tag.GetTag();
        EXPECT_EQ(t.address, static_cast<uint32_t>(exif.GetMakerNoteBasePosition()) + tag.GetValueOffset())
            << where << " tag " << tag.GetTag();
        uint32_t padded = 0;
        ASSERT_EQ(tag.SerializeValues(nullptr, &padded, order), kOvkOk);
        Bytes ours(padded);
        ASSERT_EQ(tag.SerializeValues(ours.data(), nullptr, order), kOvkOk);
        ASSERT_LE(t.shown.size(), ours.size()) << where << " tag " << tag.GetTag();
        EXPECT_TRUE(std::equal(t.shown.begin(), t.shown.end(), ours.begin())) << where << " tag " << tag.GetTag();
    }
}

TEST(MakerNoteExiftool, EveryMakerAndFormReadsAsExiftoolReadsIt)
{
    ASSERT_TRUE(corvane_test::HostToolAvailable("exiftool"));
    corvane_test::TempFolder folder;
    const std::vector<MakerCase> cases = maker_note_test::Cases();
    std::vector<std::string> names;
    std::vector<std::unique_ptr<OvkZTiffExifWithMakerNote>> read, rewritten;
    const uint16_t changed = 0x0005;
    const uint16_t newValues[2] = {1024, 768};

    for (size_t i = 0; i < cases.size(); ++i) {
        const MakerCase& c = cases[i];
        const Bytes jpeg = maker_note_test::JpegOf(maker_note_test::BuildTiff(c.plan).tiff);
        std::unique_ptr<OvkZTiffExifWithMakerNote> exif(c.make());
        ASSERT_EQ(metadata_test::ReadFromBytes(exif.get(), jpeg), kOvkOk) << c.name;
        ASSERT_EQ(exif->GetMakerNoteTagCount(), static_cast<int>(c.plan.entries.size())) << c.name;

        // The same container with one tag changed, written and read again.
        OvkZTiffExifTag tag;
        ASSERT_EQ(tag.SetShorts(changed, newValues, 2), kOvkOk);
        ASSERT_EQ(exif->SetMakerNoteTag(tag, 0), kOvkOk);
        const Bytes written = maker_note_test::JpegOf(maker_note_test::Written(exif.get()));
        ASSERT_GT(written.size(), 20u) << c.name;
        std::unique_ptr<OvkZTiffExifWithMakerNote> again(c.make());
        ASSERT_EQ(metadata_test::ReadFromBytes(again.get(), written), kOvkOk) << c.name;

        // The first reading again, unchanged, for the comparison with the
        // file it came from.
        std::unique_ptr<OvkZTiffExifWithMakerNote> original(c.make());
        ASSERT_EQ(metadata_test::ReadFromBytes(original.get(), jpeg), kOvkOk) << c.name;

        char name[64];
        snprintf(name, sizeof name, "case%02d.jpg", static_cast<int>(i));
        ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File(name), jpeg));
        names.push_back(name);
        snprintf(name, sizeof name, "case%02d_w.jpg", static_cast<int>(i));
        ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File(name), written));
        names.push_back(name);
        read.push_back(std::move(original));
        rewritten.push_back(std::move(again));

        // Every tag survives the rewrite; the changed one has its new value.
        const std::vector<TagValue> before = maker_note_test::NoteTags(*read.back());
        const std::vector<TagValue> after = maker_note_test::NoteTags(*rewritten.back());
        ASSERT_EQ(before.size(), after.size()) << c.name;
        for (size_t k = 0; k < before.size(); ++k) {
            if (before[k].tag == changed) {
                EXPECT_EQ(after[k].count, 2u) << c.name;
                EXPECT_EQ(after[k].values, Bytes(reinterpret_cast<const uint8_t*>(newValues),
                                                 reinterpret_cast<const uint8_t*>(newValues) + 4))
                    << c.name;
            } else {
                EXPECT_TRUE(before[k] == after[k]) << c.name << " tag " << before[k].tag;
            }
        }
    }

    const auto dumps = RunExiftool(folder, names);
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto original = dumps.find(names[2 * i]);
        const auto written = dumps.find(names[2 * i + 1]);
        ASSERT_TRUE(original != dumps.end() && written != dumps.end()) << cases[i].name;
        CompareNote(cases[i].name, *read[i], original->second);
        CompareNote(cases[i].name + " written", *rewritten[i], written->second);
    }
}

}  // namespace maker_note_exiftool_test
}  // namespace
