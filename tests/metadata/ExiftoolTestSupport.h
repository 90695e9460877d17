/*
 * Turns the text of a verbose exiftool dump into lists of directories and tags that tests can
 * compare with their own reading of a file. ParseVerbose goes through it line by line and uses the
 * nesting depth to tie a tag to the directory line one level above, so directories must come
 * before their tags. Hex lines are added to the latest tag until another kind of line ends it. Two
 * small lookups turn exiftool's names for IPTC records and value formats into numbers.
 */
#ifndef CORVANE_EXIFTOOLTESTSUPPORT_H
#define CORVANE_EXIFTOOLTESTSUPPORT_H
// What `exiftool -v3` reports of a file: its directories and, for every tag,
// the number, format, count, the file position of the first value byte and
// the value bytes it shows.
#include <ctype.h>
#include <stdint.h>
#include <stdlib.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace metadata_test {

struct ToolTag {
    std::string dir;   // IFD0, ExifIFD, GPS, InteropIFD, IFD1, SubIFD, IPTC
    int dirIndex = 0;  // how many directories of that name came before
    uint16_t number = 0;
    std::string format;  // int16u, string, ...
    uint32_t count = 0;
    uint32_t byteCount = 0;
    // 0 for a tag whose line names no record, -1 for a record name that isn't known.
    int iptcRecord = 0;
    uint32_t address = 0;  // file position of the first value byte
    std::vector<uint8_t> shown;
    // Set when exiftool left out part of the value; shown is then incomplete, so compare sizes
    // with byteCount.
    bool snipped = false;
};

struct ToolDir {
    std::string name;
    int index = 0;
    // Stays -1 when the directory line gives no number of entries.
    int entries = -1;
};

struct ToolDump {
    std::vector<ToolDir> dirs;
    std::vector<ToolTag> tags;
};

// Counts the bars of the indentation and skips its spaces; rest receives the position of the text.
// "| | - Tag" gives depth 2 and rest 4.
inline int Depth(const std::string& line, size_t* rest)
{
    int depth = 0;
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '|')) {
        if (line[i] == '|')
            ++depth;
        ++i;
    }
    *rest = i;
    return depth;
}

inline int IptcRecordNumber(const std::string& name)
{
    if (name == "IPTCEnvelope")
        return 1;
    if (name == "IPTCApplication")
        return 2;
    if (name == "IPTCNewsPhoto")
        return 3;
    return -1;
}

inline ToolDump ParseVerbose(const std::string& text)
{
    ToolDump dump;
    // A later directory at the same depth replaces the earlier one, so tags go to the nearest
    // directory above them.
    std::map<int, size_t> dirAtDepth;  // depth -> index into dump.dirs
    std::map<std::string, int> seen;
    std::istringstream in(text);
    std::string line;
    // Points into dump.tags, which may move when it grows; it is therefore set anew after each tag
    // is added.
    ToolTag* current = nullptr;
    while (std::getline(in, line)) {
        size_t at = 0;
        const int depth = Depth(line, &at);
        const std::string body = line.substr(at);
        if (body.compare(0, 3, "+ [") == 0) {
            const size_t end = body.find(" directory");
            if (end == std::string::npos)
                continue;
            ToolDir dir;
            dir.name = body.substr(3, end - 3);
            // The counter is read before it is raised, so the first directory of a name gets 0 and
            // the second 1.
            dir.index = seen[dir.name]++;
            const size_t with = body.find("with ");
            if (with != std::string::npos)
                dir.entries = atoi(body.c_str() + with + 5);
            dirAtDepth[depth] = dump.dirs.size();
            dump.dirs.push_back(dir);
            current = nullptr;
            continue;
        }
        if (body.compare(0, 8, "- Tag 0x") == 0) {
            // Cleared before the lookup, so that the hex lines of a tag without a directory don't
            // end up with the tag before it.
            current = nullptr;
            const auto d = dirAtDepth.find(depth - 1);
            if (d == dirAtDepth.end())
                continue;
            ToolTag tag;
            tag.dir = dump.dirs[d->second].name;
            tag.dirIndex = dump.dirs[d->second].index;
            tag.number = static_cast<uint16_t>(strtoul(body.c_str() + 8, nullptr, 16));
            const size_t record = body.find(", ");
            const size_t open = body.find('(');
            // A comma before the bracket means that a record name follows the tag number. In other
            // tag lines the first comma is inside the brackets, after the byte count.
            if (record != std::string::npos && record < open)
                tag.iptcRecord = IptcRecordNumber(body.substr(record + 2, body.find(" record") - record - 2));
            tag.byteCount = static_cast<uint32_t>(strtoul(body.c_str() + open + 1, nullptr, 10));
            const size_t comma = body.find(", ", open);
            if (comma != std::string::npos) {
                size_t k = comma + 2;
                // The name ends at the first character that is no letter or digit: int16u[3] gives
                // the format int16u and the count 3.
                while (k < body.size() && isalnum(static_cast<unsigned char>(body[k])))
                    tag.format += body[k++];
                if (k < body.size() && body[k] == '[')
                    tag.count = static_cast<uint32_t>(strtoul(body.c_str() + k + 1, nullptr, 10));
            }
            dump.tags.push_back(tag);
            current = &dump.tags.back();
            continue;
        }
        if (!current)
            continue;
        if (body.compare(0, 6, "[snip ") == 0) {
            // The tag stays current, so value bytes printed after the gap are still added to it.
            current->snipped = true;
            continue;
        }
        const size_t colon = body.find(": ");
        // A value line starts with a hex address of at least four characters and a colon. Anything
        // else ends the tag.
        if (colon == std::string::npos || colon < 4 || !isxdigit(static_cast<unsigned char>(body[0]))) {
            current = nullptr;
            continue;
        }
        const uint32_t address = static_cast<uint32_t>(strtoul(body.c_str(), nullptr, 16));
        // Later lines of the same value have higher addresses, so the first one is kept.
        if (current->shown.empty())
            current->address = address;
        std::istringstream hex(body.substr(colon + 2));
        std::string token;
        // Bytes are two characters each; the text column in square brackets ends them, even if its
        // first word is just two characters long.
        while (hex >> token && token.size() == 2 && token[0] != '[')
            current->shown.push_back(static_cast<uint8_t>(strtoul(token.c_str(), nullptr, 16)));
    }
    return dump;
}

// Gives the TIFF type code for exiftool's format name, or 0, which is no valid type, for a name
// not in the table.
inline uint32_t FieldType(const std::string& format)
{
    static const std::map<std::string, uint32_t> kTypes = {
        {"int8u", 1},  {"string", 2},  {"int16u", 3}, {"int32u", 4}, {"rational64u", 5},
        {"int8s", 6},  {"undef", 7},   {"int16s", 8}, {"int32s", 9}, {"rational64s", 10},
        {"float", 11}, {"double", 12}, {"ifd", 13}};
    const auto t = kTypes.find(format);
    return t == kTypes.end() ? 0 : t->second;
}

}  // namespace metadata_test

#endif
