#ifndef CORVANE_TESTS_FORMATS_CODEC_CODECTESTSUPPORT_H
#define CORVANE_TESTS_FORMATS_CODEC_CODECTESTSUPPORT_H
// Helpers of the codec library's tests: every row of a decoder, a picture
// through an encoder, and a decoder driven to the end whatever it answers
// (for mutation corpora).
#include "../BmpTestSupport.h"
#include "OvkBGCodec.h"
#include "OvkBGFio.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <stdint.h>
#include <string>
#include <utility>
#include <vector>

namespace codec_test {

// A decoder made on a file image held in memory (a read-only OvkBGFioMem).
template <class Decoder> struct MemoryDecoder {
    explicit MemoryDecoder(const std::vector<uint8_t>& bytes)
        : file(bytes), fio(static_cast<const void*>(file.data()), static_cast<unsigned int>(file.size())), decoder(&fio)
    { }
    std::vector<uint8_t> file;
    OvkBGFioMem fio;
    Decoder decoder;
};

// Opens the decoder, takes its bitmap information and every row (top row
// first) into *out and closes it again. Answers the first failing result.
inline int DecodeAll(OvkBGDecodeBase& d, bmp_test::Picture* out)
{
    int r = d.Open();
    if (r != 0)
        return r;
    const int size = d.GetBitmapInfoSize(0, -1);
    out->info.assign(static_cast<size_t>(size < 40 ? 40 : size), 0);
    r = d.GetBitmapInfo(out->info.data(), 0, -1);
    int width = 0, height = 0, rowBytes = 0;
    if (r == 0)
        r = d.GetImageInfo(&width, &height, &rowBytes, nullptr, nullptr, 0, -1);
    if (r == 0)
        r = d.BeginRead(0, -1);
    out->rows.clear();
    for (int y = 0; r == 0 && y < height; ++y) {
        std::vector<uint8_t> row(static_cast<size_t>(rowBytes), 0);
        r = d.ReadLine(row.data());
        if (r == 0)
            out->rows.push_back(row);
    }
    if (r == 0)
        r = d.EndRead();
    const int closed = d.Close();
    return r != 0 ? r : closed;
}

// Runs a decoder over damaged input: every operation may fail, none may
// crash or hang. Reads at most mostRows rows past the last (a damaged size
// may describe a picture of gigabytes that reads soundly but slowly).
// Answers whether it opened.
inline bool Exercise(OvkBGDecodeBase& d, int mostRows = 0x7FFFFFFF)
{
    if (d.Open() != 0)
        return false;
    std::vector<uint8_t> info(static_cast<size_t>(d.GetBitmapInfoSize(0, -1)) + 40);
    d.GetBitmapInfo(info.data(), 0, -1);
    int width = 0, height = 0, rowBytes = 0;
    if (d.GetImageInfo(&width, &height, &rowBytes, nullptr, nullptr, 0, -1) == 0 && d.BeginRead(0, -1) == 0) {
        std::vector<uint8_t> row(static_cast<size_t>(rowBytes) + 16);
        for (int y = 0; y <= height && y <= mostRows; ++y)
            if (d.ReadLine(row.data()) != 0)
                break;
        d.EndRead();
    }
    d.Close();
    return true;
}

// The end of every encoding once the encoder is open and set up (r is the
// result so far): BeginWrite, the rows top row first, EndWrite and Close.
// Answers the first failing result; Close runs whatever came before.
inline int WriteRowsAndClose(OvkBGEncodeBase& e, int r, const std::vector<std::vector<uint8_t>>& rows)
{
    if (r == 0)
        r = e.BeginWrite(0);
    for (size_t y = 0; r == 0 && y < rows.size(); ++y)
        r = e.WriteLine(rows[y].data());
    if (r == 0)
        r = e.EndWrite();
    const int closed = e.Close();
    return r != 0 ? r : closed;
}

// Encodes a picture (its info as SetBitmapInfo takes it, rows top row
// first). Answers the first failing result.
inline int EncodeAll(OvkBGEncodeBase& e, const bmp_test::Picture& p)
{
    int r = e.Open(1);
    if (r == 0)
        r = e.SetBitmapInfo(p.info.data(), static_cast<int>(p.info.size()), 0);
    return WriteRowsAndClose(e, r, p.rows);
}

// Encodes rows (top row first) of width pixels at bits through SetImageInfo.
// Answers the first failing result.
inline int EncodeRows(OvkBGEncodeBase& e, int width, int bits, const std::vector<std::vector<uint8_t>>& rows)
{
    int r = e.Open(1);
    if (r == 0)
        r = e.SetImageInfo(width, static_cast<int>(rows.size()), bits, 0);
    return WriteRowsAndClose(e, r, rows);
}

// Copies of a file with each 32-bit field of its first headerBytes bytes set
// to each hostile value (corvane_test::MakeHostileHeaderCorpus).
inline std::vector<std::vector<uint8_t>> HostileHeaderValues(const std::vector<uint8_t>& good, size_t headerBytes)
{
    return corvane_test::MakeHostileHeaderCorpus(good, 0, headerBytes);
}

// A corpus for a reader of outside files: cut and changed copies of a good
// file (corvane_test::MakeMutationCorpus) and the hostile values in the
// 32-bit fields of its first headerBytes bytes.
inline std::vector<std::vector<uint8_t>> HostileCorpus(const std::vector<uint8_t>& good, size_t truncations,
                                                       size_t flips, size_t headerBytes, uint32_t seed = 20261212u)
{
    // The mutation corpus already holds the hostile values of the first
    // corvane_test::kHostileHeaderBytes bytes.
    std::vector<std::vector<uint8_t>> corpus = corvane_test::MakeMutationCorpus(good, truncations, flips, seed);
    for (auto& hostile : corvane_test::MakeHostileHeaderCorpus(good, corvane_test::kHostileHeaderBytes, headerBytes))
        corpus.push_back(std::move(hostile));
    return corpus;
}

// Has ImageMagick turn each named file of the folder into 8-bit RGB and
// compares that with the RGB of the picture the file was written from.
inline ::testing::AssertionResult
ImageMagickSeesRgb(const corvane_test::TempFolder& folder,
                   const std::vector<std::pair<std::string, const bmp_test::Picture*>>& files)
{
    std::string script = "cd '" + corvane_test::UnixPath(folder.Path()) + "'";
    for (const auto& f : files)
        script += " && convert '" + f.first + "' -depth 8 'rgb:" + f.first + ".rgb'";
    std::string output;
    if (corvane_test::RunHostCommand(script, &output) != 0)
        return ::testing::AssertionFailure() << "ImageMagick failed: " << output;
    for (const auto& f : files) {
        std::vector<uint8_t> seen;
        if (!corvane_test::ReadWholeFile(folder.File(f.first + ".rgb"), &seen))
            return ::testing::AssertionFailure() << "no RGB of " << f.first;
        if (seen != bmp_test::RgbOf(f.second->info, f.second->rows))
            return ::testing::AssertionFailure() << "ImageMagick sees other pixels in " << f.first;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace codec_test

#endif
