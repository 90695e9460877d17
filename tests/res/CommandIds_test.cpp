// Command and control ids by name: no message map entry of the framework or
// the host, no menu item or accelerator of the framework's resources, and no
// WM_COMMAND the framework sends names its id with a bare number. The ids
// live in the resource headers (framework/res/*Res.h), where a reader finds
// what a number stands for and a search finds every user of a command.
#include "TestSupport.h"

#include <ctype.h>
#include <string.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
namespace command_ids_test {

// Turns a '/' separated path relative to the checkout into a full path with backslashes. The
// scanners keep the relative form for their reports, and only the calls that touch the disk go
// through here. "framework/res" becomes the source folder followed by "\framework\res"; slashes
// within the source folder's own path are turned as well.
std::string SourcePath(const std::string& relative)
{
    std::string path = corvane_test::SourceFolder() + "/" + relative;
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

// Compares case-sensitively, so "A.CPP" does not end with ".cpp". The length is tested first
// because text.size() - n is unsigned and would wrap for a text shorter than the tail.
bool EndsWith(const std::string& text, const char* tail)
{
    const size_t n = strlen(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// Every file under a folder of the checkout (relative paths, '/' separated)
// whose name ends with one of the extensions.
void ListFiles(const std::string& folder, const std::vector<const char*>& extensions, std::vector<std::string>* out)
{
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((SourcePath(folder) + "\\*").c_str(), &found);
    // A folder that can't be opened adds nothing and reports nothing. The tests therefore check
    // the number of files found before they trust an empty list of findings.
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::string name = found.cFileName;
        // The search also returns the folder itself and its parent; following them would recurse
        // without end. The continue goes to the loop's condition, so the next entry is still
        // fetched.
        if (name == "." || name == "..")
            continue;
        const std::string relative = folder + "/" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            ListFiles(relative, extensions, out);
            continue;
        }
        for (const char* extension : extensions)
            if (EndsWith(name, extension))
                out->push_back(relative);
    } while (FindNextFileA(find, &found));
    FindClose(find);
}

// A file that can't be read fails the running test with its path, but does not stop it: the
// expectation is not fatal, and the scan goes on to the other files.
std::string ReadText(const std::string& relative)
{
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(corvane_test::ReadWholeFile(SourcePath(relative), &bytes)) << relative;
    return std::string(bytes.begin(), bytes.end());
}

// The text with comments and the insides of string and character literals
// blanked (line breaks kept, so that offsets still give line numbers).
std::string CodeOnly(const std::string& text)
{
    // Characters are read from text and blanked in code, so what is already blanked can't change
    // how later characters are read. Blanking replaces one character by one space and removes
    // none, so an offset found in the result is also valid in the original text. LineOf and the
    // row reports rely on that.
    std::string code = text;
    enum { Code, Line, Block, String, Char } state = Code;
    for (size_t i = 0; i < code.size(); ++i) {
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        switch (state) {
        case Code:
            if (c == '/' && next == '/')
                state = Line;
            else if (c == '/' && next == '*')
                state = Block;
            else if (c == '"')
                state = String;
            else if (c == '\'')
                state = Char;
            else
                continue;
            // Reached only when a comment or literal opens, and blanks its first character. Plain
            // code has already left through the continue above and stays as it is.
            code[i] = ' ';
            continue;
        case Line:
            if (c == '\n')
                state = Code;
            else
                code[i] = ' ';
            continue;
        case Block:
            // Both characters of the closing mark are consumed together. Otherwise its '/' would
            // be read again as code and, with another '/' or a '*' behind it, would open a new
            // comment.
            if (c == '*' && next == '/') {
                code[i] = code[i + 1] = ' ';
                ++i;
                state = Code;
            } else if (c != '\n') {
                code[i] = ' ';
            }
            continue;
        case String:
        case Char:
            // An escape is blanked as a pair, so the quote in \" does not end the literal, and in
            // "\\" the second backslash does not escape the closing quote.
            if (c == '\\' && next != '\0') {
                code[i] = code[i + 1] = ' ';
                ++i;
                continue;
            }
            if ((state == String && c == '"') || (state == Char && c == '\''))
                state = Code;
            if (c != '\n')
                code[i] = ' ';
            continue;
        }
    }
    return code;
}

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    // A blank text has to leave here: substr throws when its start is npos. For "  ab " the first
    // kept character is at 2 and the last at 3, which gives a length of 2.
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// A decimal or hexadecimal integer literal, with or without a suffix.
bool IsNumber(const std::string& token)
{
    // Suffix letters are taken off the end first, so "32852u" and "0xE800L" count as numbers. What
    // remains has to be digits throughout: "32000 + n", "-1", a name and an empty text all give
    // false. The empty case matters, since callers pass the empty argument of ON_WM_PAINT() and
    // the empty id of rows that hold none.
    std::string digits = token;
    while (!digits.empty() && strchr("uUlL", digits.back()))
        digits.pop_back();
    if (digits.empty())
        return false;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        return digits.find_first_not_of("0123456789abcdefABCDEF", 2) == std::string::npos;
    return digits.find_first_not_of("0123456789") == std::string::npos;
}

// The cast is needed because isalnum is undefined for negative values, which a plain char holds
// for bytes above 127 where char is signed.
bool IsIdentifierChar(char c)
{
    return isalnum(static_cast<unsigned char>(c)) || c == '_';
}

int LineOf(const std::string& text, size_t offset)
{
    int line = 1;
    for (size_t i = 0; i < offset && i < text.size(); ++i)
        line += text[i] == '\n';
    return line;
}

// The arguments of the call whose '(' is at open, split at the commas
// outside nested brackets; the offset past its ')' in *end.
std::vector<std::string> Arguments(const std::string& code, size_t open, size_t* end)
{
    std::vector<std::string> arguments(1);
    int depth = 0;
    size_t i = open;
    for (; i < code.size(); ++i) {
        const char c = code[i];
        // The outermost '(' is dropped; an inner one raises the depth and falls through to be kept
        // as text. For "(A, F(1, 2))" the comma inside F is met at depth 2, so the arguments are
        // "A" and "F(1, 2)".
        if (c == '(' && depth++ == 0)
            continue;
        if (c == ')' && --depth == 0)
            break;
        if (c == ',' && depth == 1)
            arguments.emplace_back();
        else
            arguments.back() += c;
    }
    *end = i;
    for (std::string& argument : arguments)
        argument = Trim(argument);
    return arguments;
}

// The message map entries of a source file that name an id with a number.
// The entries whose first argument is a message (ON_MESSAGE and its kin)
// are left out: a message number is no resource id.
std::vector<std::string> BareMessageMapIds(const std::string& file, const std::string& text)
{
    std::vector<std::string> found;
    const std::string code = CodeOnly(text);
    for (size_t at = code.find("ON_"); at != std::string::npos; at = code.find("ON_", at + 3)) {
        // Skips an "ON_" in the middle of a longer name, such as the one in "BUTTON_".
        if (at > 0 && IsIdentifierChar(code[at - 1]))
            continue;
        size_t open = at;
        while (open < code.size() && IsIdentifierChar(code[open]))
            ++open;
        const std::string macro = code.substr(at, open - at);
        while (open < code.size() && (code[open] == ' ' || code[open] == '\t'))
            ++open;
        if (open >= code.size() || code[open] != '(')
            continue;
        if (macro == "ON_MESSAGE" || macro == "ON_REGISTERED_MESSAGE" || macro == "ON_THREAD_MESSAGE" ||
            macro == "ON_REGISTERED_THREAD_MESSAGE")
            continue;
        size_t end = 0;
        for (const std::string& argument : Arguments(code, open, &end))
            if (IsNumber(argument)) {
                // The offset was found in the blanked code, but fits the original text because
                // both have the same length.
                found.push_back(file + ":" + std::to_string(LineOf(text, at)) + ": " + macro + "(" + argument +
                                ", ...)");
                // One report for each entry, naming its first bare number, even when both ends of
                // a range are numbers.
                break;
            }
    }
    return found;
}

// WM_COMMAND sent or posted with a number for its command.
std::vector<std::string> BareCommandsSent(const std::string& file, const std::string& text)
{
    std::vector<std::string> found;
    const std::string code = CodeOnly(text);
    for (size_t at = code.find("WM_COMMAND"); at != std::string::npos; at = code.find("WM_COMMAND", at + 10)) {
        size_t i = at + 10;
        // A longer name that merely begins with WM_COMMAND is passed over. The comma asked for
        // next leaves out comparisons and case labels, where no command follows.
        if (i < code.size() && IsIdentifierChar(code[i]))
            continue;
        while (i < code.size() && isspace(static_cast<unsigned char>(code[i])))
            ++i;
        if (i >= code.size() || code[i] != ',')
            continue;
        ++i;
        // Line breaks count as space here, so a command on the line after WM_COMMAND is found too.
        // The report gives the line of WM_COMMAND, not that of the number.
        while (i < code.size() && isspace(static_cast<unsigned char>(code[i])))
            ++i;
        size_t stop = i;
        while (stop < code.size() && IsIdentifierChar(code[stop]))
            ++stop;
        const std::string token = code.substr(i, stop - i);
        size_t after = stop;
        while (after < code.size() && isspace(static_cast<unsigned char>(code[after])))
            ++after;
        // A number that stands alone as the argument (not "32000 + n"); 0 is
        // no id.
        if (IsNumber(token) && token != "0" && after < code.size() && (code[after] == ',' || code[after] == ')'))
            found.push_back(file + ":" + std::to_string(LineOf(text, at)) + ": WM_COMMAND, " + token);
    }
    return found;
}

// Menu items and accelerators of a resource script whose id is a number:
// "MENUITEM "text", 32852" and, inside an ACCELERATORS block,
// "key, 32852, VIRTKEY".
std::vector<std::string> BareResourceIds(const std::string& file, const std::string& text)
{
    std::vector<std::string> found;
    const std::string code = CodeOnly(text);
    bool inAccelerators = false;
    int depth = 0;
    size_t start = 0;
    int line = 0;
    while (start < code.size()) {
        size_t stop = code.find('\n', start);
        if (stop == std::string::npos)
            stop = code.size();
        // The row with blanked literals is the one examined, so a comma or keyword inside a menu
        // text can't mislead the search. The original row is kept for the report, where the reader
        // needs to see the text.
        const std::string row = Trim(code.substr(start, stop - start));
        const std::string original = Trim(text.substr(start, stop - start));
        ++line;
        // Moved on before the branches below, as several of them continue; without this the loop
        // would stay on the same row.
        start = stop + 1;
        if (row.find(" ACCELERATORS") != std::string::npos) {
            inAccelerators = true;
            depth = 0;
            continue;
        }
        if (row == "BEGIN" || row == "{") {
            ++depth;
            continue;
        }
        if (row == "END" || row == "}") {
            // Nested blocks only lower the depth. The END that brings it back to 0 closes the
            // accelerator table, so the controls of a dialog further down are not taken for keys.
            if (--depth <= 0)
                inAccelerators = false;
            continue;
        }
        std::string id;
        if (row.compare(0, 8, "MENUITEM") == 0 && row.find("SEPARATOR") == std::string::npos) {
            // The text is blanked; the id is the field after the first comma.
            const size_t comma = row.find(',');
            if (comma != std::string::npos) {
                const size_t next = row.find(',', comma + 1);
                // Without a second comma the id runs to the end of the row. In MENUITEM "&Open",
                // 0xE101, CHECKED the field between the commas is 0xE101, which is reported.
                id = Trim(row.substr(comma + 1, next == std::string::npos ? std::string::npos : next - comma - 1));
            }
        } else if (inAccelerators && depth > 0) {
            const size_t comma = row.find(',');
            if (comma != std::string::npos) {
                const size_t next = row.find(',', comma + 1);
                id = Trim(row.substr(comma + 1, next == std::string::npos ? std::string::npos : next - comma - 1));
            }
        }
        if (IsNumber(id))
            found.push_back(file + ":" + std::to_string(line) + ": " + original);
    }
    return found;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string joined;
    for (const std::string& line : lines)
        joined += line + "\n";
    return joined;
}

}  // namespace command_ids_test
}  // namespace

// The scanners themselves, on small texts: what they must find and what
// they must leave alone.
TEST(CommandIds, ScannersFindBareNumbersOnly)
{
    using namespace command_ids_test;
    const std::string map = "BEGIN_MESSAGE_MAP(A, B)\n"
                            "ON_COMMAND(32852, OnNewFolder)\n"
                            "ON_COMMAND(ID_FILE_RENAME, OnRename)\n"
                            "ON_COMMAND_RANGE(ID_VIEW_SORT_NAME, 32890, OnSort)\n"
                            "ON_UPDATE_COMMAND_UI(0xE800, OnBar)\n"
                            "ON_CBN_SELENDOK(1000, OnText)\n"
                            "ON_NOTIFY(NM_CLICK, IDC_LIST, OnClick)\n"
                            "ON_MESSAGE(WM_USER + 129, OnSize)\n"
                            "ON_MESSAGE(1234, OnOther)\n"
                            "// ON_COMMAND(32853, OnComment)\n"
                            "ON_WM_PAINT()\n"
                            "END_MESSAGE_MAP()\n";
    const std::vector<std::string> entries = BareMessageMapIds("a.cpp", map);
    EXPECT_EQ(entries, std::vector<std::string>(
                           {"a.cpp:2: ON_COMMAND(32852, ...)", "a.cpp:4: ON_COMMAND_RANGE(32890, ...)",
                            "a.cpp:5: ON_UPDATE_COMMAND_UI(0xE800, ...)", "a.cpp:6: ON_CBN_SELENDOK(1000, ...)"}));

    // The fourth call is split over two lines to test the skipping of line breaks; the last one
    // sends 0, which must not be reported.
    const std::string sends = "PostMessage(WM_COMMAND, 32907, 0);\n"
                              "SendMessage(WM_COMMAND, ID_VIEW_REFRESH, 0);\n"
                              "SendMessageA(h, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);\n"
                              "::PostMessageA(h, WM_COMMAND,\n    57637, 0);\n"
                              "PostMessage(WM_COMMAND, 0, 0);\n";
    EXPECT_EQ(BareCommandsSent("b.cpp", sends),
              std::vector<std::string>({"b.cpp:1: WM_COMMAND, 32907", "b.cpp:4: WM_COMMAND, 57637"}));

    // The comma in "a, b" tests that menu texts are blanked before the fields are split. The
    // dialog at the end has a control with the number 1000, which must stay unreported because it
    // is outside the accelerator table.
    const std::string script =
        "128 MENU\nBEGIN\n    POPUP \"\"\n    BEGIN\n"
        "        MENUITEM \"\", 32852\n"
        "        MENUITEM \"a, b\", ID_FILE_RENAME\n"
        "        MENUITEM SEPARATOR\n"
        "        MENUITEM \"&Open\", 0xE101, CHECKED\n"
        "    END\nEND\n"
        "1 ACCELERATORS\nBEGIN\n"
        "    \"N\", 32852, VIRTKEY, CONTROL\n"
        "    VK_F5, ID_VIEW_REFRESH, VIRTKEY\n"
        "END\n"
        "IDD_X DIALOGEX 0, 0, 10, 10\nBEGIN\n    CONTROL \"\", 1000, \"Static\", 0, 0, 0, 5, 5\nEND\n";
    EXPECT_EQ(BareResourceIds("c.rc", script),
              std::vector<std::string>({"c.rc:5: MENUITEM \"\", 32852", "c.rc:8: MENUITEM \"&Open\", 0xE101, CHECKED",
                                        "c.rc:13: \"N\", 32852, VIRTKEY, CONTROL"}));
}

TEST(CommandIds, MessageMapsNameTheirIds)
{
    using namespace command_ids_test;
    std::vector<std::string> files;
    ListFiles("framework", {".cpp", ".h"}, &files);
    ListFiles("host", {".cpp", ".h"}, &files);
    // Guards against passing on nothing: with a wrong source folder the lists would be empty and
    // no bare id could be found.
    ASSERT_GT(files.size(), 100u) << "the framework's sources were not found under " << corvane_test::SourceFolder();
    std::vector<std::string> bare;
    for (const std::string& file : files) {
        const std::string text = ReadText(file);
        for (const std::string& entry : BareMessageMapIds(file, text))
            bare.push_back(entry);
        for (const std::string& entry : BareCommandsSent(file, text))
            bare.push_back(entry);
    }
    // Findings of all files are collected first, so one run shows the whole list.
    EXPECT_TRUE(bare.empty()) << "ids as bare numbers (name them in framework/res/*Res.h):\n" << Joined(bare);
}

TEST(CommandIds, MenusAndAcceleratorsNameTheirIds)
{
    using namespace command_ids_test;
    std::vector<std::string> files;
    ListFiles("framework/res", {".rc"}, &files);
    ASSERT_FALSE(files.empty());
    std::vector<std::string> bare;
    for (const std::string& file : files)
        for (const std::string& entry : BareResourceIds(file, ReadText(file)))
            bare.push_back(entry);
    EXPECT_TRUE(bare.empty()) << "menu or accelerator ids as bare numbers (name them in framework/res/*Res.h):\n"
                              << Joined(bare);
}
