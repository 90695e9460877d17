// Stand-in for the text library: answers the user-interface text of a
// number. The texts are data, one table per language (TalGloss.<language>.tsv
// beside this file, UTF-8, one "number<TAB>text" a line), built into the DLL
// as RCDATA resources named after the language. Starting the library with a
// language reads that table once into one block in the code page the library
// answers in (the system's multi-byte code page) and sorts its numbers, so a
// lookup is a binary search; a language without a table of its own answers
// in English.
//
// A number without a text (1 to 99999) answers "Text <number>", so a wrong
// number still shows; 0 and larger numbers are unknown and leave the buffer
// as it was. The language value "numbers" answers "Text <number>" for every
// number but those whose wording the program relies on for more than showing
// it (see Relied), so a test can see which number a caller chose.
//
// Entries: ordinal 1 starts the library with a language text, ordinal 2
// shuts it down, TalGetString (number, buffer, size) fills the buffer with a
// zero-terminated text of at most size - 1 bytes and answers its length, or
// -1 for an unknown number or an unusable buffer. Every entry may be called
// from any thread.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

namespace {
namespace tal_gloss {

const char kNumbersLanguage[] = "numbers";
const char kDefaultLanguage[] = "EN";

struct Entry {
    unsigned number;
    unsigned offset;  // into Table::block
};

// The texts of one language: zero-terminated texts in one block, their
// numbers sorted.
struct Table {
    std::vector<char> block;
    std::vector<Entry> entries;
};

// Guards the table and the mode; lookups share it, a start takes it alone.
SRWLOCK g_lock = SRWLOCK_INIT;
Table* g_table = nullptr;  // owned; null until first used
bool g_numbers = false;

HMODULE ThisModule()
{
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<const char*>(&ThisModule), &module);
    return module;
}

// The table resource of a language ("en" -> resource "EN"); null when the
// DLL has none. Only letters, digits, '-' and '_' make a resource name.
const char* TableBytes(const char* language, DWORD* size)
{
    char name[32];
    size_t n = 0;
    for (const char* p = language; *p != 0 && n + 1 < sizeof(name); ++p) {
        const char c = *p;
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
            return nullptr;
        name[n++] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    if (n == 0)
        return nullptr;
    name[n] = 0;
    HMODULE module = ThisModule();
    HRSRC found = FindResourceA(module, name, MAKEINTRESOURCEA(10));  // RT_RCDATA
    HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
    if (loaded == nullptr)
        return nullptr;
    *size = SizeofResource(module, found);
    return static_cast<const char*>(LockResource(loaded));
}

// UTF-8 to the system's multi-byte code page (through UTF-16; a character
// the code page lacks becomes its default character). ASCII stays as it is.
std::vector<char> ToCodePage(const char* bytes, int size)
{
    std::vector<char> out;
    bool ascii = true;
    for (int i = 0; i < size && ascii; ++i)
        ascii = (static_cast<unsigned char>(bytes[i]) & 0x80) == 0;
    if (ascii) {
        out.assign(bytes, bytes + size);
        return out;
    }
    const int wide = MultiByteToWideChar(CP_UTF8, 0, bytes, size, nullptr, 0);
    if (wide <= 0)
        return out;
    std::vector<wchar_t> text(static_cast<size_t>(wide));
    MultiByteToWideChar(CP_UTF8, 0, bytes, size, text.data(), wide);
    const int length = WideCharToMultiByte(CP_ACP, 0, text.data(), wide, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return out;
    out.resize(static_cast<size_t>(length));
    WideCharToMultiByte(CP_ACP, 0, text.data(), wide, out.data(), length, nullptr, nullptr);
    return out;
}

// Reads a table: lines "number<TAB>text"; in the text "\n", "\t" and "\\"
// stand for a new line, a tab and a backslash. A line that is not of that
// form, a number outside 1 to 99999 and a second text of a number are left
// out (the table's own test finds them).
Table* ReadTable(const char* bytes, DWORD size)
{
    Table* table = new Table;
    if (size >= 3 && memcmp(bytes, "\xEF\xBB\xBF", 3) == 0) {
        bytes += 3;
        size -= 3;
    }
    table->block = ToCodePage(bytes, static_cast<int>(size));
    table->block.push_back(0);
    char* text = table->block.data();
    const size_t end = table->block.size() - 1;
    size_t at = 0;
    while (at < end) {
        size_t lineEnd = at;
        while (lineEnd < end && text[lineEnd] != '\n')
            ++lineEnd;
        size_t stop = lineEnd;
        if (stop > at && text[stop - 1] == '\r')
            --stop;
        unsigned number = 0;
        size_t i = at;
        while (i < stop && text[i] >= '0' && text[i] <= '9' && number <= 99999)
            number = number * 10 + static_cast<unsigned>(text[i++] - '0');
        if (i > at && i < stop && text[i] == '\t' && number >= 1 && number <= 99999) {
            // Unescape in place: the text only gets shorter.
            size_t from = i + 1, to = i + 1;
            while (from < stop) {
                char c = text[from++];
                if (c == '\\' && from < stop) {
                    const char e = text[from];
                    if (e == 'n' || e == 't' || e == '\\') {
                        c = e == 'n' ? '\n' : e == 't' ? '\t' : '\\';
                        ++from;
                    }
                }
                text[to++] = c;
            }
            text[to] = 0;
            table->entries.push_back({number, static_cast<unsigned>(i + 1)});
        }
        at = lineEnd + 1;
    }
    std::stable_sort(table->entries.begin(), table->entries.end(),
                     [](const Entry& a, const Entry& b) { return a.number < b.number; });
    table->entries.erase(std::unique(table->entries.begin(), table->entries.end(),
                                     [](const Entry& a, const Entry& b) { return a.number == b.number; }),
                         table->entries.end());
    table->entries.shrink_to_fit();
    return table;
}

// The table of a language: its own, else the English one; an empty table
// when the DLL carries neither.
Table* LoadTable(const char* language)
{
    DWORD size = 0;
    const char* bytes = TableBytes(language, &size);
    if (bytes == nullptr)
        bytes = TableBytes(kDefaultLanguage, &size);
    return bytes != nullptr ? ReadTable(bytes, size) : new Table;
}

const char* Find(const Table& table, unsigned number)
{
    auto it = std::lower_bound(table.entries.begin(), table.entries.end(), number,
                               [](const Entry& e, unsigned n) { return e.number < n; });
    if (it == table.entries.end() || it->number != number)
        return nullptr;
    return table.block.data() + it->offset;
}

// Texts the program relies on for more than showing them: the names of its
// files and folders, the product names, the copy-name prefixes that match
// the shell's, the face name of the print fonts, and every text with a
// format item. The "numbers" language keeps them.
bool Relied(unsigned number, const char* text)
{
    if ((number >= 38000 && number <= 38999) || number == 30293 || number == 11000 || number == 11001 ||
        number == 10380 || number == 10381 || number == 16014)
        return true;
    for (const char* p = strchr(text, '%'); p != nullptr; p = strchr(p + 2, '%')) {
        if (p[1] != '%' && p[1] != 0)
            return true;
        if (p[1] == 0)
            break;
    }
    return false;
}

// Puts a table (null: none) and the mode in place and frees the table it
// replaces, outside the lock.
void Install(Table* table, bool numbers)
{
    AcquireSRWLockExclusive(&g_lock);
    Table* old = g_table;
    g_table = table;
    g_numbers = numbers;
    ReleaseSRWLockExclusive(&g_lock);
    delete old;
}

}  // namespace tal_gloss
}  // namespace

extern "C" __declspec(dllexport) BOOL WINAPI TalGlossStart(const char* language)
{
    using namespace tal_gloss;
    const bool numbers = language != nullptr && lstrcmpiA(language, kNumbersLanguage) == 0;
    Install(LoadTable(language != nullptr && !numbers ? language : kDefaultLanguage), numbers);
    return TRUE;
}

extern "C" __declspec(dllexport) void WINAPI TalGlossEnd()
{
    using namespace tal_gloss;
    Install(nullptr, false);
}

extern "C" __declspec(dllexport) int WINAPI TalGetString(unsigned number, char* buffer, int size)
{
    using namespace tal_gloss;
    if (buffer == nullptr || size <= 0 || number == 0 || number > 99999)
        return -1;
    AcquireSRWLockShared(&g_lock);
    if (g_table == nullptr) {
        // Asked before a start (or after the end): English.
        ReleaseSRWLockShared(&g_lock);
        Table* table = LoadTable(kDefaultLanguage);
        AcquireSRWLockExclusive(&g_lock);
        if (g_table == nullptr)
            std::swap(g_table, table);
        ReleaseSRWLockExclusive(&g_lock);
        delete table;
        AcquireSRWLockShared(&g_lock);
    }
    const char* text = g_table != nullptr ? Find(*g_table, number) : nullptr;
    if (text != nullptr && g_numbers && !Relied(number, text))
        text = nullptr;
    if (text != nullptr) {
        lstrcpynA(buffer, text, size);
    } else {
        char made[32];
        snprintf(made, sizeof(made), "Text %u", number);
        lstrcpynA(buffer, made, size);
    }
    ReleaseSRWLockShared(&g_lock);
    return static_cast<int>(strlen(buffer));
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}
