// Container files: the kind from the signature, the index, loading one item
// by its offset, and files whose kind, counts or offsets are wrong.
#include "styled/container_files.h"
#include "styled/errors.h"
#include "styled/lists.h"
#include "styled/streams.h"
#include "tests/common/testenv.h"
#include "tests/styled/list_samples.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The file a list is saved to: its signature, then the indexed container stream.
QByteArray ContainerFile(TStyContainerKind kind, const TStyCustomContainer& list)
{
    QBuffer b;
    b.open(QIODevice::ReadWrite);
    StyWriteShortString(b, StyContainerSignature(kind));
    list.SaveToStream(b, true);
    return b.data();
}

using stysample::Le32;

class ContainerFiles : public ::testing::Test {
protected:
    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir_.path() + QChar('/') + name;
        EXPECT_TRUE(qvtest::WriteFile(path, bytes));
        return path;
    }

    // Three bitmaps: 4-bit, compressed 1-bit, 24-bit with a description.
    QString BitmapFile()
    {
        TStyBitmapList list;
        list.Add();
        list.Item(0)->SetBitmap(stysample::Picture16(6, 5));
        list.Item(0)->SetPixelFormat(spf4bit);
        list.Add();
        list.Item(1)->SetBitmap(stysample::MonoPicture(30, 2));
        list.Item(1)->SetCompressed(true);
        list.Add();
        list.Item(2)->SetBitmap(stysample::Picture(7, 7));
        list.Item(2)->SetDescription(QStringLiteral("Hintergrund"));
        return Write(QStringLiteral("bilder.bmp"), ContainerFile(ckBitmapList, list));
    }

    QString StringFile()
    {
        TStyStringList list;
        for (const char* line : {"eins", "zwei", "drei"}) {
            list.Add();
            list.Item(list.Count() - 1)->SetItems({QString::fromLatin1(line)});
        }
        return Write(QStringLiteral("texte.txt"), ContainerFile(ckStringList, list));
    }

    QTemporaryDir dir_;
};

} // namespace

TEST(StyContainerKinds, SignaturesAndExtensions)
{
    struct Case {
        TStyContainerKind kind;
        const char* signature;
        const char* ext;
    };
    const Case cases[] = {
        {ckImageList, "StyIML30", "iml"},   {ckBitmapList, "StyBML30", "bmp"}, {ckWaveList, "StyWVL30", "wav"},
        {ckStringList, "StySLL30", "txt"},  {ckGlyphList, "StyGLL50", "*"},   {ckRichTextList, "StyRTL50", "rtf"},
        {ckNone, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StyContainerSignature(c.kind), QString::fromLatin1(c.signature));
        EXPECT_EQ(StyContainerExt(c.kind, false), QString::fromLatin1(c.ext));
        EXPECT_EQ(StyContainerExt(c.kind, true), *c.ext ? QStringLiteral(".") + QString::fromLatin1(c.ext) : QString());
    }
}

TEST_F(ContainerFiles, IndexAndItemsOfEachKind)
{
    const QString file = BitmapFile();
    int32_t count = -1;
    QList<int32_t> offsets;
    ASSERT_EQ(StyReadContainerIndex(file, count, &offsets), ckBitmapList);
    ASSERT_EQ(count, 3);
    ASSERT_EQ(offsets.size(), 3);
    EXPECT_EQ(offsets[0], 9 + 4 + 12);

    QImage bitmap;
    StyLoadContainerItem(file, ckBitmapList, &offsets, bitmap, 1);
    EXPECT_TRUE(stysample::SamePixels(bitmap, stysample::MonoPicture(30, 2)));
    // Without offsets the index is read on the way.
    StyLoadContainerItem(file, ckBitmapList, nullptr, bitmap, 0);
    EXPECT_TRUE(stysample::SamePixels(bitmap, stysample::Picture16(6, 5)));
    TStyBitmapListItem item;
    StyLoadContainerItem(file, ckBitmapList, &offsets, item, 2);
    EXPECT_EQ(item.Description(), QStringLiteral("Hintergrund"));
    EXPECT_TRUE(stysample::SamePixels(item.Bitmap(), stysample::Picture(7, 7)));

    // Count only.
    ASSERT_EQ(StyReadContainerIndex(StringFile(), count, nullptr), ckStringList);
    EXPECT_EQ(count, 3);

    TStyWaveList waves;
    waves.SetDefaultCompressed(true);
    waves.Add();
    waves.Item(0)->Wave()->SetData(stysample::Wave(5000));
    const QString waveFile = Write(QStringLiteral("t.wav"), ContainerFile(ckWaveList, waves));
    TStyWaveListItem wave;
    StyLoadContainerItem(waveFile, ckWaveList, nullptr, wave, 0);
    EXPECT_EQ(wave.Wave()->Data(), stysample::Wave(5000));

    TStyImageList images;
    images.Add();
    images.Item(0)->SetMasked(true);
    const QString imageFile = Write(QStringLiteral("i.iml"), ContainerFile(ckImageList, images));
    TStyImageListItem image;
    StyLoadContainerItem(imageFile, ckImageList, nullptr, image, 0);
    EXPECT_TRUE(image.Masked());
    EXPECT_EQ(image.Count(), 0);
}

TEST_F(ContainerFiles, WrongKindRaisesBeforeAnyItemIsRead)
{
    // The string file's only item is damaged: a wave loader must not get that far.
    QByteArray bytes = qvtest::ReadFile(StringFile());
    bytes.truncate(bytes.size() - 3);
    const QString file = Write(QStringLiteral("kaputt.wav"), bytes);
    TStyWaveListItem wave;
    try {
        StyLoadContainerItem(file, ckWaveList, nullptr, wave, 0);
        ADD_FAILURE() << "no exception";
    } catch (const EStreamError& e) {
        ADD_FAILURE() << "read an item: " << e.what();
    } catch (const qv::Exception& e) {
        // "%s: %s" of the open text and the file name.
        EXPECT_EQ(e.Message(), QString::fromUtf8("Datei %s kann nicht geöffnet werden: ") + file);
    }

    // A file without signature is of no kind.
    const QString plain = Write(QStringLiteral("plain.txt"), "StyXYZ30 and more text");
    int32_t count = -1;
    EXPECT_EQ(StyReadContainerIndex(plain, count, nullptr), ckNone);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(StyReadContainerIndex(Write(QStringLiteral("short"), "\x08StyB"), count, nullptr), ckNone);
    TStyStringListItem strings;
    EXPECT_THROW(StyLoadContainerItem(plain, ckStringList, nullptr, strings, 0), qv::Exception);

    const QString missing = dir_.path() + QStringLiteral("/fehlt.iml");
    try {
        StyReadContainerIndex(missing, count, nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Datei %1 kann nicht geöffnet werden").arg(missing));
    }
}

TEST_F(ContainerFiles, CountsOffsetsAndIndexesMustFit)
{
    const QByteArray good = qvtest::ReadFile(StringFile());
    auto with = [&](int at, int32_t v) { return QByteArray(good).replace(at, 4, Le32(v)); };
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"count beyond the file", with(9, 1000)},
        {"negative count", with(9, -3)},
        {"count cut off", good.left(11)},
        {"offset inside the index", with(13, 12)},
        {"offset beyond the file", with(17, good.size())},
        {"negative offset", with(21, -1)},
        {"index cut off", good.left(20)},
    };
    for (const Case& c : cases) {
        const QString file = Write(QStringLiteral("damaged.txt"), c.bytes);
        int32_t count = 0;
        QList<int32_t> offsets;
        EXPECT_THROW(StyReadContainerIndex(file, count, &offsets), EStreamError) << c.what;
        TStyStringListItem item;
        EXPECT_THROW(StyLoadContainerItem(file, ckStringList, nullptr, item, 0), EStreamError) << c.what;
    }

    const QString file = Write(QStringLiteral("good.txt"), good);
    TStyStringListItem item;
    for (int index : {-1, 3, 1000}) {
        try {
            StyLoadContainerItem(file, ckStringList, nullptr, item, index);
            ADD_FAILURE() << index;
        } catch (const qv::Exception& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Listenindex überschreitet das Maximum (%1)").arg(index));
        }
    }
    // Offsets from the caller are checked against the file too.
    const QList<int32_t> foreign = {9 + 4, static_cast<int32_t>(good.size()), 3};
    EXPECT_THROW(StyLoadContainerItem(file, ckStringList, &foreign, item, 1), EStyDamagedData);
    EXPECT_THROW(StyLoadContainerItem(file, ckStringList, &foreign, item, 2), EStyDamagedData);
    EXPECT_THROW(StyLoadContainerItem(file, ckStringList, &foreign, item, 3), qv::Exception);
    StyLoadContainerItem(file, ckStringList, nullptr, item, 2);
    EXPECT_EQ(item.Items(), QStringList({"drei"}));
}
