// The worker's thumbnails stand as the picture's Exif orientation says,
// whichever route makes them: the picture's stored thumbnail, the picture
// read at the box's size, the one read of a JPEG or the separate reads, and
// the whole picture through the engine at the large sizes. Judged by the
// quarters of ImageMagick's -auto-orient of the picture (camera-like JPEG
// files of four coloured quarters, their stored thumbnails drawn the same
// way, orientations written by exiftool).
#include <gtest/gtest.h>

#include <stdint.h>

#include <string>
#include <vector>

#include "CBCT_ThumbLoadThread.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"
#include "ThumbTestSupport.h"

namespace {
namespace cbct_thumb_upright_test {

using thumb_test::EmptyCache;
using thumb_test::ProducingWorker;

// Mean red, green and blue of the four quarters of a picture: top left,
// top right, bottom left, bottom right.
struct Quarters {
    double rgb[4][3] = {};
};

Quarters QuartersOf(OvkZTccb* image)
{
    Quarters q;
    const OvkZRect r = image->GetRect();
    const int w = r.Width(), h = r.Height();
    std::vector<uint32_t> pixels(size_t(w) * h);
    EXPECT_EQ(image->ReadRect(r, OvkZRect(0, 0, w, h), pixels.data(), OvkZArraySize(w, h)), 0);
    int counts[4] = {};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The quarters' borders blur in the JPEG: a band is left out.
            if (std::abs(2 * x - w) < w / 5 || std::abs(2 * y - h) < h / 5)
                continue;
            const int k = (y * 2 >= h ? 2 : 0) + (x * 2 >= w ? 1 : 0);
            const uint32_t p = pixels[size_t(y) * w + x];  // blue, green, red
            q.rgb[k][0] += (p >> 16) & 0xFF;
            q.rgb[k][1] += (p >> 8) & 0xFF;
            q.rgb[k][2] += p & 0xFF;
            ++counts[k];
        }
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < 3; ++c)
            q.rgb[k][c] /= counts[k] > 0 ? counts[k] : 1;
    return q;
}

class ThumbUprightTest : public ThumbSectionFixture {
protected:
    void SetUp() override
    {
        ThumbSectionFixture::SetUp();
        for (ProducingWorker* w : {&one, &separate}) {
            w->SetSource(&cache);
            w->SetJob(folder.Path().c_str(), RECT{0, 0, 160, 120}, nullptr, nullptr, nullptr);
        }
        separate.m_bOneRead = 0;
    }
    void TearDown() override
    {
        one.Stop();
        separate.Stop();
        ThumbSectionFixture::TearDown();
    }
    // Four quarters red, green, blue and yellow, 400 x 300 as stored, with
    // the orientation; with thumbnail, a stored thumbnail drawn the same.
    bool MakePicture(const std::string& name, int orientation, bool thumbnail)
    {
        const std::string quarters = "-fill red -draw 'rectangle 0,0 %w,%h' -fill lime -draw 'rectangle %x,0 %W,%h' "
                                     "-fill blue -draw 'rectangle 0,%y %w,%H' -fill yellow -draw 'rectangle %x,%y "
                                     "%W,%H'";
        auto draw = [&](int w, int h) {
            std::string s = quarters;
            auto put = [&s](const std::string& key, int value) {
                for (size_t at = s.find(key); at != std::string::npos; at = s.find(key))
                    s.replace(at, key.size(), std::to_string(value));
            };
            put("%w", w / 2 - 1);
            put("%h", h / 2 - 1);
            put("%x", w / 2);
            put("%y", h / 2);
            put("%W", w - 1);
            put("%H", h - 1);
            return "convert -size " + std::to_string(w) + "x" + std::to_string(h) + " xc:white " + s;
        };
        std::string make = "cd '" + corvane_test::UnixPath(folder.Path()) + "' && " + draw(400, 300) +
                           " -quality 92 '" + name + "' && exiftool -q -overwrite_original -n -Make=Cam " +
                           "-Model=Testcam -Orientation=" + std::to_string(orientation) + " '" + name + "'";
        if (thumbnail)
            make += " && " + draw(160, 120) +
                    " -quality 90 t.jpg && exiftool -q -overwrite_original "
                    "'-ThumbnailImage<=t.jpg' '" +
                    name + "'";
        make += " && convert '" + name + "' -auto-orient -scale 2x2! -depth 8 rgb:'" + name + ".q'";
        return corvane_test::RunHostCommand(make) == 0;
    }
    Quarters Expected(const std::string& name)
    {
        std::vector<uint8_t> bytes;
        Quarters q;
        EXPECT_TRUE(corvane_test::ReadWholeFile(folder.File(name + ".q"), &bytes));
        EXPECT_EQ(bytes.size(), 12u);
        for (size_t k = 0; k < 4 && bytes.size() == 12; ++k)
            for (int c = 0; c < 3; ++c)
                q.rgb[k][c] = bytes[k * 3 + c];
        return q;
    }
    ProducingWorker::Result Make(ProducingWorker& worker, const std::string& name, int size, int kind)
    {
        ProducingWorker::Job job;
        job.path = folder.File(name).c_str();
        job.isImage = 1;
        job.sourceKind = kind;
        job.target = RECT{0, 0, 160, 120};
        job.own[0] = CBCT_ThumbLoadThread::kOrientationUnread;
        job.own[2] = size;
        ProducingWorker::Result result;
        worker.Make(job, &result);
        (void)worker.TakeExifValues(job.path, nullptr);
        return result;
    }

    EmptyCache cache;
    ProducingWorker one, separate;
};

TEST_F(ThumbUprightTest, EveryRouteTurnsAsTheOrientationSays)
{
    if (!corvane_test::HostToolAvailable("convert") || !corvane_test::HostToolAvailable("exiftool"))
        GTEST_SKIP() << "ImageMagick or exiftool is not installed";
    for (int orientation : {1, 3, 6, 8})
        for (bool thumbnail : {true, false}) {
            const std::string name = "o" + std::to_string(orientation) + (thumbnail ? "t" : "") + ".jpg";
            ASSERT_TRUE(MakePicture(name, orientation, thumbnail)) << name;
            const Quarters want = Expected(name);
            const bool across = orientation == 6 || orientation == 8;
            struct Route {
                ProducingWorker* worker;
                int size, kind;
                const char* what;
            };
            const Route routes[] = {{&one, 0, 0, "one read, quick"},
                                    {&one, 0, 1, "one read, level 1"},
                                    {&separate, 0, 0, "separate reads, quick"},
                                    {&separate, 0, 1, "separate reads, level 1"},
                                    {&one, 3, 1, "large, whole through the engine"}};
            for (const Route& route : routes) {
                SCOPED_TRACE(name + ": " + route.what);
                ProducingWorker::Result made = Make(*route.worker, name, route.size, route.kind);
                ASSERT_FALSE(made.failed);
                ASSERT_NE(made.image, nullptr);
                const OvkZRect r = made.image->GetRect();
                EXPECT_EQ(r.left, 0);
                EXPECT_EQ(r.top, 0);
                if (across)
                    EXPECT_LT(r.Width(), r.Height());
                else
                    EXPECT_GT(r.Width(), r.Height());
                // A thumbnail placed in the cell box is placed as it stands.
                if (made.thumbRect.right > 0) {
                    EXPECT_EQ(made.thumbRect.right, r.Width());
                    EXPECT_EQ(made.thumbRect.bottom, r.Height());
                    EXPECT_LE(made.thumbRect.right, 160);
                    EXPECT_LE(made.thumbRect.bottom, 120);
                }
                // The picture's size stays the one it is stored in.
                if (made.pictureKnown) {
                    EXPECT_EQ(made.picture.right, 400);
                    EXPECT_EQ(made.picture.bottom, 300);
                }
                const Quarters got = QuartersOf(made.image);
                for (int k = 0; k < 4; ++k)
                    for (int c = 0; c < 3; ++c)
                        EXPECT_NEAR(got.rgb[k][c], want.rgb[k][c], 40.0) << "quarter " << k << " channel " << c;
                (void)OvkZTccbHolder(made.image).Free();
            }
        }
}

}  // namespace cbct_thumb_upright_test
}  // namespace
