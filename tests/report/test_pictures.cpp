/*
 * Prints picture controls bound to a blob field of a memory data set onto a stored 96-dpi page,
 * and probes pixels in and around the control. It then calls BRPictureFromBlob directly on blobs
 * that are valid, malformed or too large. Print builds a fresh data set and page job on each call
 * and returns the stored page. Other tests call Prepare, Print and Unprepare themselves to check
 * error messages, keep flags, stretch height, the effect of destroying the data set, and that a
 * picture repeated on every record is encoded once.
 */
#include "report/resource_strings.h"
#include "tests/report/graphics_test_util.h"

#include <QtEndian>
#include <gtest/gtest.h>

namespace {

using namespace brtest;

// The control of the picture tables: 254 x 127 (0.1 mm) at (254, 508), on a
// 96-dpi page L = 96, T = 192, R = 192, B = 240: 96 x 48 device units.
constexpr double Left = 254, Top = 508, Width = 254, Height = 127;

class Pictures : public MetricTest {
protected:
    // A page with one picture control over a data set holding `blob`.
    template <class T>
    QImage Print(const QByteArray& blob, const std::function<void(T&)>& setUp, const QString& field = "Bild")
    {
        // Kept in the fixture, so the data set outlives the local job and its control; each call
        // replaces the previous set.
        data = PictureData(blob);
        PageJob job;
        // Position and size are in 0.1 mm, which gives the 96 x 48-unit rectangle at (96, 192).
        T* image = job.Place<T>(Left, Top, Width, Height);
        image->SetDataSet(data.get());
        image->DataField = field;
        // A null setUp leaves the control at its defaults.
        if (setUp)
            setUp(*image);
        job.PrintAll();
        return job.StoredPage();
    }
    std::unique_ptr<qv::MemDataSet> data;
};

// Nothing drawn in or around the control.
void ExpectBlank(const QImage& page)
{
    // Scans x from 80 to 209 and y from 180 to 259. This covers the control's 96..191 by 192..239
    // with a margin of 12 to 20 units on every side, and the ASSERT stops at the first pixel that
    // is not white.
    for (int y = 180; y < 260; ++y)
        for (int x = 80; x < 210; ++x)
            ASSERT_EQ(page.pixel(x, y), White) << x << "," << y;
}

// fitMode and clipImage take effect only in fitted cases, because only TBRGrDBImage is given them.
struct PictureCase {
    const char* name;
    bool fitted; // TBRGrDBImage
    bool stretch, center;
    TFitMode fitMode;
    bool clipImage;
    QSize picture;
    std::vector<Probe> probes;
    int band = 2; // edge width of the picture
};

// The control filled edge to edge by the whole picture.
const std::vector<Probe> Filled = {{96, 200, 'R'}, {191, 200, 'G'}, {144, 192, 'B'}, {144, 239, 'Y'},
                                   {95, 200, 'W'}, {192, 200, 'W'}, {144, 191, 'W'}, {144, 240, 'W'}};

// Smaller and Larger share the control's 2:1 proportions, so every fit fills the control exactly;
// Wider is 8:1 and Taller is 1:4.
const QSize Smaller(32, 16), Larger(192, 96), Wider(192, 24), Taller(24, 96);

// Proportional and wider: 192 x 24 at height 48 is 384 wide and ends at x 479. Keep width and
// wider: a width of 96 gives a height of 12, rows 192..203. Inside and taller: a height of 48
// gives a width of 12, centred by (96 - 12) div 2 = 42 to x 138..149. Centred clip with kept
// height: the natural 192 x 24 starts at 96 + (96 - 192) div 2 = 48 and shows only from 96.
// Centred clip after an inside fit: the clip spans 138..149, and 138 + (96 - 24) div 2 = 174 lies
// past it.
const PictureCase Cases[] = {
    // TBRDBImage
    {"stretched, smaller", false, true, true, fmProportional, false, Smaller, Filled},
    {"stretched, larger", false, true, true, fmProportional, false, Larger, Filled},
    {"stretched, wider", false, true, false, fmProportional, false, Wider, Filled},
    {"stretched, taller", false, true, false, fmProportional, false, Taller, Filled},
    {"natural at the corner, smaller", false, false, false, fmProportional, false, Smaller,
     {{96, 200, 'R'}, {127, 200, 'G'}, {128, 200, 'W'}, {110, 192, 'B'}, {110, 207, 'Y'}, {110, 208, 'W'}}},
    {"natural at the corner, larger: cut right and below", false, false, false, fmProportional, false, Larger,
     {{96, 200, 'R'}, {191, 200, 'g'}, {192, 200, 'W'}, {140, 192, 'B'}, {140, 239, 'g'}, {140, 240, 'W'}}},
    {"natural at the corner, wider", false, false, false, fmProportional, false, Wider,
     {{96, 200, 'R'}, {191, 200, 'g'}, {192, 200, 'W'}, {140, 215, 'Y'}, {140, 216, 'W'}}},
    {"natural at the corner, taller", false, false, false, fmProportional, false, Taller,
     {{119, 200, 'G'}, {120, 200, 'W'}, {100, 239, 'g'}, {100, 240, 'W'}}},
    {"centred, smaller", false, false, true, fmProportional, false, Smaller,
     {{127, 215, 'W'}, {128, 215, 'R'}, {159, 215, 'G'}, {160, 215, 'W'}, {140, 207, 'W'}, {140, 208, 'B'},
      {140, 223, 'Y'}, {140, 224, 'W'}}},
    {"centred, larger: cut on all sides", false, false, true, fmProportional, false, Larger,
     {{96, 200, 'g'}, {191, 200, 'g'}, {95, 200, 'W'}, {192, 200, 'W'}, {140, 192, 'g'}, {140, 239, 'g'},
      {140, 191, 'W'}, {140, 240, 'W'}}},
    {"centred, wider", false, false, true, fmProportional, false, Wider,
     {{96, 210, 'g'}, {95, 210, 'W'}, {191, 210, 'g'}, {192, 210, 'W'}, {140, 203, 'W'}, {140, 204, 'B'},
      {140, 227, 'Y'}, {140, 228, 'W'}}},
    {"centred, taller", false, false, true, fmProportional, false, Taller,
     {{131, 200, 'W'}, {132, 200, 'R'}, {155, 200, 'G'}, {156, 200, 'W'}, {140, 192, 'g'}, {140, 239, 'g'}}},
    // (96 - 97) div 2 = 0: the first column shows, the last is cut.
    {"centred, one pixel larger: division toward zero", false, false, true, fmProportional, false, {97, 49},
     {{96, 200, 'R'}, {191, 200, 'g'}, {140, 192, 'B'}, {140, 239, 'g'}}, 1},

    // TBRGrDBImage
    {"fitted, stretched: fit and clip have no effect", true, true, true, fmInsideProp, true, Wider, Filled},
    {"proportional, same proportions", true, false, true, fmProportional, false, Smaller, Filled},
    {"proportional, larger", true, false, true, fmProportional, false, Larger, Filled},
    {"proportional, wider: keeps the height, reaches right", true, false, true, fmProportional, false, Wider,
     {{96, 200, 'R'}, {479, 200, 'G'}, {480, 200, 'W'}, {300, 192, 'B'}, {300, 239, 'Y'}, {300, 240, 'W'}}},
    {"proportional, taller: keeps the width, reaches below", true, false, true, fmProportional, false, Taller,
     {{96, 300, 'R'}, {191, 300, 'G'}, {192, 300, 'W'}, {140, 192, 'B'}, {140, 575, 'Y'}, {140, 576, 'W'}}},
    {"keep width, wider", true, false, true, fmKeepWidth, false, Wider,
     {{96, 196, 'R'}, {191, 196, 'G'}, {140, 203, 'Y'}, {140, 204, 'W'}}},
    {"keep height, taller", true, false, true, fmKeepHeight, false, Taller,
     {{96, 200, 'R'}, {107, 200, 'G'}, {108, 200, 'W'}, {100, 239, 'Y'}}},
    {"inside, wider: as wide as the control, centred down", true, false, true, fmInsideProp, false, Wider,
     {{96, 215, 'R'}, {191, 215, 'G'}, {140, 209, 'W'}, {140, 210, 'B'}, {140, 221, 'Y'}, {140, 222, 'W'}}},
    {"inside, taller: as high as the control, centred across", true, false, true, fmInsideProp, false, Taller,
     {{137, 200, 'W'}, {138, 200, 'R'}, {149, 200, 'G'}, {150, 200, 'W'}, {143, 192, 'B'}, {143, 239, 'Y'}}},
    {"inside, same proportions", true, false, true, fmInsideProp, false, Smaller, Filled},
    {"clip image at the corner, larger", true, false, false, fmProportional, true, Larger,
     {{96, 200, 'R'}, {191, 200, 'g'}, {192, 200, 'W'}, {140, 192, 'B'}, {140, 239, 'g'}, {140, 240, 'W'}}},
    {"clip image at the corner, smaller", true, false, false, fmProportional, true, Smaller,
     {{96, 200, 'R'}, {127, 200, 'G'}, {128, 200, 'W'}, {110, 207, 'Y'}, {110, 208, 'W'}}},
    {"clip image centred on the control, clipped to the kept height", true, false, true, fmKeepHeight, true, Wider,
     {{95, 210, 'W'}, {96, 210, 'g'}, {239, 210, 'G'}, {240, 210, 'W'}, {140, 203, 'W'}, {140, 204, 'B'},
      {140, 227, 'Y'}, {140, 228, 'W'}}},
    {"clip image centred, smaller", true, false, true, fmProportional, true, Smaller,
     {{127, 215, 'W'}, {128, 215, 'R'}, {159, 215, 'G'}, {160, 215, 'W'}, {140, 208, 'B'}, {140, 223, 'Y'}}},
    // The inside fit moves the clip to the middle, the centring starts from
    // there: the picture lands right of its clip and nothing shows.
    {"clip image centred after an inside fit", true, false, true, fmInsideProp, true, Taller,
     {{140, 200, 'W'}, {143, 239, 'W'}, {180, 200, 'W'}}},
};

// Each case encodes its edge picture as PNG and prints it through the control type the case names.
TEST_F(Pictures, PlacementClipAndCentring)
{
    for (const PictureCase& c : Cases) {
        SCOPED_TRACE(c.name);
        const QByteArray png = Encoded(EdgePicture(c.picture, c.band));
        // Stretch and Center exist on both control types through TBRCustomDBImage.
        auto common = [&c](TBRCustomDBImage& image) {
            image.Stretch = c.stretch;
            image.Center = c.center;
        };
        const QImage page = c.fitted ? Print<TBRGrDBImage>(png, [&](TBRGrDBImage& image) {
            common(image);
            image.FitMode = c.fitMode;
            image.ClipImage = c.clipImage;
        })
                                     : Print<TBRDBImage>(png, common);
        ExpectProbes(page, c.probes);
    }
}

// A missing picture fills the control with its colour only when the control is stretched, for both
// control types.
TEST_F(Pictures, EmptyBlobFillsOnlyWhenStretched)
{
    for (bool fitted : {false, true}) {
        SCOPED_TRACE(fitted);
        auto setUp = [](bool stretch) {
            return [stretch](TBRCustomDBImage& image) {
                image.Stretch = stretch;
                image.SetColor(0xFF00FFFF);
            };
        };
        // QByteArray() is null, while QByteArray("") is empty but not null; both must count as no
        // picture.
        for (const QByteArray& empty : {QByteArray(), QByteArray("")}) {
            QImage page = fitted ? Print<TBRGrDBImage>(empty, setUp(true)) : Print<TBRDBImage>(empty, setUp(true));
            // Two opposite corners and one point inside the control carry the fill colour.
            for (auto [x, y] : {std::pair(96, 192), std::pair(191, 239), std::pair(140, 200)})
                EXPECT_EQ(page.pixel(x, y), 0xFF00FFFFu) << x << "," << y;
            // One unit outside each edge stays unfilled.
            ExpectProbes(page, {{95, 200, 'W'}, {192, 200, 'W'}, {140, 191, 'W'}, {140, 240, 'W'}});
            ExpectBlank(fitted ? Print<TBRGrDBImage>(empty, setUp(false)) : Print<TBRDBImage>(empty, setUp(false)));
        }
    }
}

TEST_F(Pictures, NoBlobFieldDrawsNothingAndSaysNothing)
{
    const QByteArray png = Encoded(EdgePicture(Smaller));
    auto stretch = [](TBRCustomDBImage& image) { image.Stretch = true; };
    // A field that holds no blob, a name that is not in the set and an empty name each print
    // nothing and throw nothing, for both control types.
    for (const QString& field : {QStringLiteral("Name"), QStringLiteral("Gibtsnicht"), QString()}) {
        SCOPED_TRACE(field.toStdString());
        ExpectBlank(Print<TBRDBImage>(png, stretch, field));
        ExpectBlank(Print<TBRGrDBImage>(png, stretch, field));
    }
    // Without a data set the field is never found.
    PageJob job;
    auto* image = job.Place<TBRDBImage>(Left, Top, Width, Height);
    image->DataField = QStringLiteral("Bild");
    image->Stretch = true;
    job.PrintAll();
    ExpectBlank(job.StoredPage());
}

TEST_F(Pictures, AFittedControlWithoutWidthOrHeightDrawsNothing)
{
    const QByteArray png = Encoded(EdgePicture(Smaller));
    // Every mix of stretch, fit mode and a zero width or height must leave the page blank.
    for (bool stretch : {false, true})
        for (TFitMode mode : {fmProportional, fmKeepWidth, fmKeepHeight, fmInsideProp})
            for (auto [w, h] : {std::pair(0.0, Height), std::pair(Width, 0.0)}) {
                SCOPED_TRACE(testing::Message() << stretch << " " << int(mode) << " " << w << "x" << h);
                // Each run gets a new data set and a new job.
                data = PictureData(png);
                PageJob job;
                auto* image = job.Place<TBRGrDBImage>(Left, Top, w, h);
                image->SetDataSet(data.get());
                image->DataField = QStringLiteral("Bild");
                image->Stretch = stretch;
                image->FitMode = mode;
                job.PrintAll();
                ExpectBlank(job.StoredPage());
            }
}

TEST_F(Pictures, KeepFlagsTellTheFitOfThePrintInHand)
{
    data = PictureData(Encoded(EdgePicture(Wider)));
    PageJob job;
    auto* image = job.Place<TBRGrDBImage>(Left, Top, Width, Height);
    image->SetDataSet(data.get());
    image->DataField = QStringLiteral("Bild");
    image->Prepare();
    image->Print(0, 0);
    // At the default fit mode, the wide 192 x 24 picture keeps the height.
    EXPECT_TRUE(image->KeepHeight());
    EXPECT_FALSE(image->KeepWidth());
    image->FitMode = fmInsideProp;
    image->Print(0, 0);
    // An inside fit keeps neither, so the flags describe only the latest Print.
    EXPECT_FALSE(image->KeepHeight());
    EXPECT_FALSE(image->KeepWidth());
    image->Unprepare();
}

// ---- blobs that are no picture ----

uint32_t Crc32(const QByteArray& bytes)
{
    // Bitwise CRC-32 in the reflected form that PNG uses for chunk checksums: it starts from all
    // ones and is inverted at the end.
    uint32_t crc = 0xFFFFFFFF;
    for (char ch : bytes) {
        crc ^= static_cast<uint8_t>(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// A PNG whose header claims 50000 x 50000 pixels.
QByteArray HugePng()
{
    // Only IHDR's width and height change, so the file stays well formed and only the declared
    // size is wrong: 50000 x 50000 pixels at 4 bytes each would take 10,000,000,000 bytes.
    QByteArray png = Encoded(EdgePicture({2, 2}));
    // The IHDR chunk: length at 8, type at 12, width at 16, height at 20, CRC at 29.
    qToBigEndian<uint32_t>(50000, png.data() + 16);
    qToBigEndian<uint32_t>(50000, png.data() + 20);
    // The CRC covers the 4-byte type and the 13 data bytes, 17 bytes from offset 12, and it sits
    // right after them at 29.
    qToBigEndian<uint32_t>(Crc32(png.mid(12, 17)), png.data() + 29);
    return png;
}

TEST_F(Pictures, PictureFormatsAreQtsReaders)
{
    // A GIF of one red pixel: Qt writes no GIF.
    const QByteArray gif = QByteArray::fromHex("474946383961010001008000"
                                               "00ff0000000000"
                                               "2c00000000010001000002024401003b");
    // A 20 x 10 picture with 3-pixel edges; the centre pixel checked below lies in its interior.
    const QImage edges = EdgePicture({20, 10}, 3);
    struct Case {
        const char* name;
        QByteArray bytes;
        QSize size;
        QRgb centre;
    };
    const Case cases[] = {
        {"BMP", Encoded(edges, "BMP"), {20, 10}, Gray},
        {"PNG", Encoded(edges, "PNG"), {20, 10}, Gray},
        {"JPEG", Encoded(EdgePicture({20, 10}, 0), "JPEG"), {20, 10}, Gray},
        {"GIF", gif, {1, 1}, Red},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage img = BRPictureFromBlob(c.bytes, QStringLiteral("Bild"));
        EXPECT_EQ(img.size(), c.size);
        // Whatever the source format, the result is 32-bit RGB, with or without alpha.
        EXPECT_TRUE(img.format() == QImage::Format_RGB32 || img.format() == QImage::Format_ARGB32);
        const QRgb px = img.pixel(c.size.width() / 2, c.size.height() / 2);
        // A tolerance of 8 per channel absorbs JPEG's lossy coding.
        EXPECT_NEAR(qRed(px), qRed(c.centre), 8);
        EXPECT_NEAR(qGreen(px), qGreen(c.centre), 8);
        EXPECT_NEAR(qBlue(px), qBlue(c.centre), 8);
    }
    // An empty blob gives a null picture, not an error.
    EXPECT_TRUE(BRPictureFromBlob(QByteArray(), QStringLiteral("Bild")).isNull());
}

TEST_F(Pictures, ABlobThatIsNoPictureIsAClearError)
{
    const QByteArray png = Encoded(EdgePicture(Smaller));
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"text", QByteArray("Keine Bilddaten")},
        {"a cut PNG", png.left(40)},
        {"a PNG past the allocation limit", HugePng()},
        {"an icon, a format the engine does not read", Encoded(EdgePicture({16, 16}), "ICO")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empty bytes would count as no picture rather than as an error, so each case must hold
        // some.
        ASSERT_FALSE(c.bytes.isEmpty());
        for (bool fitted : {false, true}) {
            data = PictureData(c.bytes);
            TBRTraceFilter trace;
            trace.Start(2100, 2970, TBRFont());
            PageJob job(&trace, true);
            TBRCustomDBImage* image = fitted ? static_cast<TBRCustomDBImage*>(job.Place<TBRGrDBImage>(Left, Top, Width, Height))
                                             : job.Place<TBRDBImage>(Left, Top, Width, Height);
            image->SetDataSet(data.get());
            image->DataField = QStringLiteral("Bild");
            // With Stretch on, a decoded picture would be drawn; the print must throw instead,
            // with a message that names the field.
            image->Stretch = true;
            image->Prepare();
            try {
                image->Print(0, 0);
                ADD_FAILURE() << "no error";
            } catch (const EBRError& e) {
                EXPECT_TRUE(e.Message().startsWith(QStringLiteral("The field Bild does not hold a picture"))) << e.Message().toStdString();
            }
            image->Unprepare();
            // Nothing reached the filter or the page.
            EXPECT_EQ(trace.Lines().size(), 1);
            ExpectBlank(job.StoredPage());
        }
    }
}

// Every length in a picture blob is checked against the blob before a
// decoder sees it: a length past the end is refused as such, without the
// decoder allocating for it.
TEST(PictureBlobs, LengthsPastTheEndAreRefusedBeforeDecoding)
{
    const QByteArray png = Encoded(EdgePicture({2, 2}));
    // Signature and IHDR, then a tEXt chunk claiming 1,969,827,365 bytes: 289 bytes in all.
    QByteArray hugeText = png.left(33) + QByteArray("\x75\x69\x2e\x25tEXt", 8);
    // Padding to 289 bytes leaves only 248 after the chunk header, far short of the length the
    // chunk claims.
    hugeText += QByteArray(289 - hugeText.size(), 'x');
    ASSERT_EQ(qFromBigEndian<uint32_t>(hugeText.constData() + 33), 1969827365u);

    const QByteArray jpeg = Encoded(EdgePicture({20, 10}, 0), "JPEG");
    // A comment segment right after the start claiming 60,000 bytes.
    const QByteArray longComment = jpeg.left(2) + QByteArray::fromHex("fffeea60") + jpeg.mid(2, 100);
    const QByteArray gif = QByteArray::fromHex("474946383961010001008000" "00ff0000000000"
                                               "2c0000000001000100000202ff");  // a data block of 255 bytes, 0 there
    QByteArray bmp = Encoded(EdgePicture({4, 4}), "BMP");
    // The BMP file header takes 14 bytes, so the info header's own size field starts at offset 14;
    // the value written is far beyond the file.
    qToLittleEndian<uint32_t>(0x7FFFFFF0, bmp.data() + 14);  // the info header's size

    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // Dropping the last 20 bytes removes more than the 12-byte closing IEND chunk, so the chunk
    // before it ends short of its length.
    const Case cases[] = {
        {"PNG text chunk", hugeText},
        {"PNG cut inside its data", png.left(png.size() - 20)},
        {"JPEG comment", longComment},
        {"GIF data block", gif},
        {"BMP info header", bmp},
    };
    for (const Case& c : cases) {
        try {
            BRPictureFromBlob(c.bytes, QStringLiteral("Bild"));
            ADD_FAILURE() << c.name << ": no error";
        } catch (const EBRError& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("runs past the end of its data"))) << c.name << ": "
                                                                                          << e.Message().toStdString();
        }
    }
}

TEST(PictureBlobs, DeclaredSizesPastTheLimitAreRefusedAndTextChunksDoNotMatter)
{
    QByteArray jpeg = Encoded(EdgePicture({20, 10}, 0), "JPEG");
    // FFC0 is the baseline start-of-frame marker; a 2-byte length and a 1-byte precision follow
    // it, so the height is at +5 and the width at +7.
    const qsizetype sof = jpeg.indexOf(QByteArray::fromHex("ffc0"));
    ASSERT_GT(sof, 0);
    qToBigEndian<uint16_t>(60000, jpeg.data() + sof + 5);  // height
    qToBigEndian<uint16_t>(60000, jpeg.data() + sof + 7);  // width
    // 60000 x 60000 pixels at 4 bytes each come to 14,400,000,000 bytes, refused by size before
    // any decoding.
    try {
        BRPictureFromBlob(jpeg, QStringLiteral("Bild"));
        ADD_FAILURE() << "no error";
    } catch (const EBRError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("would take more than"))) << e.Message().toStdString();
    }

    // Text chunks (plain and compressed) are passed over; the pixels stay.
    const QByteArray png = Encoded(EdgePicture({20, 10}, 3));
    // Builds a PNG chunk: the big-endian data length, the type and the data, then the CRC over
    // type and data.
    auto chunk = [](const char* type, const QByteArray& data) {
        QByteArray c(4, '\0');
        qToBigEndian<uint32_t>(static_cast<uint32_t>(data.size()), c.data());
        const QByteArray body = QByteArray(type) + data;
        c += body;
        QByteArray crc(4, '\0');
        qToBigEndian<uint32_t>(Crc32(body), crc.data());
        return c + crc;
    };
    // Both chunks go right after IHDR at 33. qCompress puts a 4-byte length before its zlib
    // stream, so mid(4) leaves the bare stream that a zTXt chunk holds after its keyword,
    // separator and method byte; it unpacks to 100,000 bytes.
    const QByteArray withText = png.left(33) + chunk("tEXt", QByteArray("Comment\0hello", 13))
                                + chunk("zTXt", QByteArray("Comment\0\0", 9) + qCompress(QByteArray(100000, 'a')).mid(4))
                                + png.mid(33);
    // Equal images show that the text chunks changed nothing that was decoded.
    EXPECT_EQ(BRPictureFromBlob(withText, QStringLiteral("Bild")), BRPictureFromBlob(png, QStringLiteral("Bild")));
}

// A picture whose decoded pixels would take more than a page's worth is
// refused from its declared size alone, whatever the format; one that just
// fits is decoded.
TEST(PictureBlobs, APictureLargerThanAPageIsRefusedBeforeDecoding)
{
    QByteArray bmp = Encoded(EdgePicture({4, 4}), "BMP");
    // In the BMP info header the width is at 18 and the height at 22, and a negative height stores
    // rows top-down; 4097 x 4096 x 4 bytes is 16,384 bytes over 64 MB.
    qToLittleEndian<int32_t>(4097, bmp.data() + 18);
    qToLittleEndian<int32_t>(-4096, bmp.data() + 22);  // top-down
    QByteArray png = Encoded(EdgePicture({2, 2}));
    qToBigEndian<uint32_t>(4097, png.data() + 16);
    qToBigEndian<uint32_t>(4096, png.data() + 20);
    // 16 bits per channel: decoded at 8 bytes a pixel, so a smaller picture is too large.
    QByteArray png16 = Encoded(EdgePicture({2, 2}));
    qToBigEndian<uint32_t>(2897, png16.data() + 16);
    qToBigEndian<uint32_t>(2897, png16.data() + 20);
    // Byte 24 is IHDR's bit depth: 2897 x 2897 x 8 = 67,140,872 bytes, which is over 67,108,864,
    // although at 4 bytes a pixel it would fit.
    png16[24] = 16;
    QByteArray gif = QByteArray::fromHex("474946383961010001008000" "00ff0000000000"
                                         "2c000000000100010000" "0202440100" "3b");
    // The GIF logical screen's width and height are little-endian at offsets 6 and 8.
    qToLittleEndian<uint16_t>(4097, gif.data() + 6);
    qToLittleEndian<uint16_t>(4096, gif.data() + 8);
    // A small frame placed far down a screen of no height: the decoder makes
    // its canvas reach the frame.
    const QByteArray gifFarFrame = QByteArray::fromBase64("R0lGODlhYQIAAGxvACwAAAB+AwACAAABAQEBAQEBAgAAAwxOBQA7");
    QByteArray jpeg = Encoded(EdgePicture({20, 10}, 0), "JPEG");
    const qsizetype sof = jpeg.indexOf(QByteArray::fromHex("ffc0"));
    ASSERT_GT(sof, 0);
    qToBigEndian<uint16_t>(4096, jpeg.data() + sof + 5);
    // A height of 4096 and a width of 4097, again just over the limit.
    qToBigEndian<uint16_t>(4097, jpeg.data() + sof + 7);

    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {{"BMP", bmp}, {"PNG", png}, {"PNG of 16 bits", png16}, {"GIF", gif}, {"GIF frame far down", gifFarFrame}, {"JPEG", jpeg}};
    for (const Case& c : cases) {
        try {
            const QImage image = BRPictureFromBlob(c.bytes, QStringLiteral("Bild"));
            ADD_FAILURE() << c.name << ": no error, " << image.width() << " x " << image.height();
        } catch (const EBRError& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("would take more than 64 MB")))
                << c.name << ": " << e.Message().toStdString();
        }
    }

    // A picture that decodes to exactly BRMaxPictureBytes is accepted, so reaching the limit is
    // allowed.
    QImage page(4096, 4096, QImage::Format_Mono);
    page.fill(1);
    const QImage decoded = BRPictureFromBlob(Encoded(page, "BMP"), QStringLiteral("Bild"));
    EXPECT_EQ(decoded.size(), QSize(4096, 4096));
    EXPECT_EQ(decoded.sizeInBytes(), BRMaxPictureBytes);
}

// ---- stretch height ----

TEST_F(Pictures, StretchHeightIsThePicturesHeight)
{
    // The control is 50 x 40 and the picture is 30 x 77.
    data = PictureData(Encoded(EdgePicture({30, 77})));
    auto empty = PictureData(QByteArray());
    TBRDBImage image;
    image.SetBounds(0, 0, 50, 40);
    image.SetDataSet(data.get());
    image.DataField = QStringLiteral("Bild");
    EXPECT_TRUE(image.StretchesWithData());
    double h = -1;
    // Before Prepare no field is bound, so the stretch height stays the control's 40.
    image.GetStretchHeight(h); // not prepared: no field yet
    EXPECT_EQ(h, 40);
    image.Prepare();
    image.GetStretchHeight(h);
    // Once prepared, the height is the picture's 77.
    EXPECT_EQ(h, 77);
    image.Unprepare();
    image.DataField = QStringLiteral("Name");
    image.Prepare();
    // A field that holds no blob leaves the control's own height.
    image.GetStretchHeight(h);
    EXPECT_EQ(h, 40);
    image.Unprepare();
    image.SetDataSet(empty.get());
    image.DataField = QStringLiteral("Bild");
    image.Prepare();
    image.GetStretchHeight(h);
    // An empty blob stretches to 0.
    EXPECT_EQ(h, 0);
    image.Unprepare();
    // The fitted control does not grow with its data.
    EXPECT_FALSE(TBRGrDBImage().StretchesWithData());
}

TEST_F(Pictures, TheDataSetGoingAwayClearsTheReference)
{
    auto ds = PictureData(QByteArray("x"));
    TBRDBImage image;
    image.SetDataSet(ds.get());
    image.DataField = QStringLiteral("Bild");
    image.Prepare();
    EXPECT_NE(image.Field(), nullptr);
    // Destroying the data set must clear both the set and the prepared field, so the control keeps
    // no reference into it.
    ds.reset();
    EXPECT_EQ(image.DataSet(), nullptr);
    EXPECT_EQ(image.Field(), nullptr);
    image.Unprepare();
}

TEST_F(Pictures, ALogoOnEveryRecordIsDecodedAndEncodedOnce)
{
    const QByteArray png = Encoded(EdgePicture(Smaller));
    data = PictureData(png);
    for (int i = 0; i < 40; ++i)
        data->AppendRow({QVariant(QByteArray(png)), QVariant(QStringLiteral("row"))}); // equal bytes, not shared
    data->First();
    PageJob job;
    auto* image = job.Place<TBRDBImage>(Left, Top, Width, Height);
    image->SetDataSet(data.get());
    image->DataField = QStringLiteral("Bild");
    image->Prepare();
    // One print per record, each on a new page, every record holding the same picture bytes.
    for (; !data->Eof(); data->Next()) {
        image->Print(0, 0);
        job.printer.NewPage();
    }
    image->Unprepare();
    // A single encoding in the printer's image cache shows that the picture was reused across
    // records.
    EXPECT_EQ(job.printer.ImageCache().Encodings(), 1);
}

} // namespace
