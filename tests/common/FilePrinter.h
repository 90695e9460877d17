#ifndef CORVANE_TESTS_FILEPRINTER_H
#define CORVANE_TESTS_FILEPRINTER_H
// A printer on Wine's PostScript driver whose port is a file, made for a test
// and removed after it; the default printer while the object lives.
#include <windows.h>
#include <winspool.h>

#include <cstring>
#include <string>

#include "TestSupport.h"

namespace corvane_test {

inline const char kFilePrinterDriver[] = "Wine PostScript Driver";
inline const char kFilePrinterPpd[] = "corvane-file-printer.ppd";

// A4 at 300 dpi with a printable area 18 pt from the left, 24 pt from the
// right and the top and 30 pt from the bottom: offsets of 75 and 100 pixels.
inline const char kFilePrinterDescription[] = "*PPD-Adobe: \"4.3\"\n"
                    "*FormatVersion: \"4.3\"\n"
                    "*FileVersion: \"1.0\"\n"
                    "*LanguageVersion: English\n"
                    "*LanguageEncoding: ISOLatin1\n"
                    "*PCFileName: \"CORVANE.PPD\"\n"
                    "*Manufacturer: \"Corvane\"\n"
                    "*Product: \"(Corvane File Printer)\"\n"
                    "*PSVersion: \"(3010) 0\"\n"
                    "*ModelName: \"Corvane File Printer\"\n"
                    "*ShortNickName: \"Corvane File Printer\"\n"
                    "*NickName: \"Corvane File Printer\"\n"
                    "*ColorDevice: True\n"
                    "*DefaultColorSpace: RGB\n"
                    "*LanguageLevel: \"3\"\n"
                    "*DefaultResolution: 300dpi\n"
                    "*OpenUI *PageSize/Media Size: PickOne\n"
                    "*OrderDependency: 10 AnySetup *PageSize\n"
                    "*DefaultPageSize: A4\n"
                    "*PageSize A4/A4: \"<</PageSize[595 842]/ImagingBBox null>>setpagedevice\"\n"
                    "*CloseUI: *PageSize\n"
                    "*OpenUI *PageRegion: PickOne\n"
                    "*OrderDependency: 10 AnySetup *PageRegion\n"
                    "*DefaultPageRegion: A4\n"
                    "*PageRegion A4/A4: \"<</PageSize[595 842]/ImagingBBox null>>setpagedevice\"\n"
                    "*CloseUI: *PageRegion\n"
                    "*DefaultImageableArea: A4\n"
                    "*ImageableArea A4/A4: \"18 30 571 818\"\n"
                    "*DefaultPaperDimension: A4\n"
                    "*PaperDimension A4/A4: \"595 842\"\n"
                    "*DefaultFont: Courier\n"
                    "*Font Courier: Standard \"(002.004S)\" Standard ROM\n";

// The test's printer, the default printer while the object lives; the
// previous default comes back and the printer goes when it ends. Each
// object makes a printer of its own name: the spooler keeps an aborted job
// of an earlier printer pending, and a job queued behind it would wait.
class FilePrinter {
public:
    // fonts: further "*Font" lines of the printer description (device
    // fonts of Wine's PostScript driver).
    explicit FilePrinter(const std::string& port, const std::string& fonts = std::string())
    {
        static int made = 0;
        m_name = "Corvane File Printer " + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++made);
        const char* name = m_name.c_str();
        const std::string description = kFilePrinterDescription + fonts;
        char directory[MAX_PATH] = {};
        DWORD needed = 0;
        if (!::GetPrinterDriverDirectoryA(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(directory), sizeof directory,
                                          &needed)) {
            why = "no printer driver folder";
            return;
        }
        if (!corvane_test::WriteWholeFile(std::string(directory) + "\\" + kFilePrinterPpd, description.data(), description.size())) {
            why = "the printer description cannot be written";
            return;
        }
        DRIVER_INFO_3A driver{};
        driver.cVersion = 3;
        driver.pName = const_cast<char*>(kFilePrinterDriver);
        driver.pDriverPath = const_cast<char*>("wineps.drv");
        driver.pDataFile = const_cast<char*>(kFilePrinterPpd);
        driver.pConfigFile = const_cast<char*>("wineps.drv");
        if (!::AddPrinterDriverA(nullptr, 3, reinterpret_cast<BYTE*>(&driver)) &&
            ::GetLastError() != ERROR_PRINTER_DRIVER_ALREADY_INSTALLED) {
            why = "Wine's PostScript driver cannot be installed";
            return;
        }
        Remove();
        PRINTER_INFO_2A info{};
        info.pPrinterName = const_cast<char*>(name);
        info.pPortName = const_cast<char*>(port.c_str());
        info.pDriverName = const_cast<char*>(kFilePrinterDriver);
        info.pPrintProcessor = const_cast<char*>("WinPrint");
        info.pDatatype = const_cast<char*>("RAW");
        info.Attributes = PRINTER_ATTRIBUTE_LOCAL;
        HANDLE printer = ::AddPrinterA(nullptr, 2, reinterpret_cast<BYTE*>(&info));
        if (printer == nullptr && ::GetLastError() == ERROR_PRINTER_ALREADY_EXISTS) {
            // A printer that could not go (the spooler keeps it while an
            // aborted job is pending) takes the new port.
            PRINTER_DEFAULTSA access{nullptr, nullptr, PRINTER_ALL_ACCESS};
            if (::OpenPrinterA(const_cast<char*>(name), &printer, &access) &&
                !::SetPrinterA(printer, 2, reinterpret_cast<BYTE*>(&info), 0)) {
                ::ClosePrinter(printer);
                printer = nullptr;
            }
        }
        if (printer == nullptr) {
            why = "the file printer cannot be added";
            return;
        }
        ::ClosePrinter(printer);
        char previous[512] = {};
        DWORD size = sizeof previous;
        if (::GetDefaultPrinterA(previous, &size) && strncmp(previous, "Corvane File Printer", 20) != 0)
            m_previous = previous;
        m_added = true;
        if (!::SetDefaultPrinterA(name)) {
            why = "the file printer cannot be the default";
            return;
        }
        HDC probe = ::CreateDCA(nullptr, name, nullptr, nullptr);
        if (probe == nullptr) {
            why = "no context for the file printer";
            return;
        }
        ::DeleteDC(probe);
        ready = true;
    }
    ~FilePrinter()
    {
        if (!m_added)
            return;
        if (!m_previous.empty())
            ::SetDefaultPrinterA(m_previous.c_str());
        Remove();
    }
    FilePrinter(const FilePrinter&) = delete;
    FilePrinter& operator=(const FilePrinter&) = delete;

    // The printer's name (its device name).
    const std::string& Name() const { return m_name; }

    bool ready = false;
    std::string why;

private:
    void Remove()
    {
        const char* name = m_name.c_str();
        HANDLE printer = nullptr;
        PRINTER_DEFAULTSA access{nullptr, nullptr, PRINTER_ALL_ACCESS};
        if (::OpenPrinterA(const_cast<char*>(name), &printer, &access)) {
            ::SetPrinterA(printer, 0, nullptr, PRINTER_CONTROL_PURGE);
            ::DeletePrinter(printer);
            ::ClosePrinter(printer);
        }
    }
    bool m_added = false;
    std::string m_name;
    std::string m_previous;
};

}  // namespace corvane_test

#endif
