// Container files: the kind from the signature, the index, loading one item
// by its offset, and files whose kind, counts or offsets are wrong.
#include "styled/container_files.h"
#include "styled/errors.h"
#include "styled/lists.h"
#include "styled/streams.h"
#include "styled/wave.h"
#include "tests/common/hostile_files.h"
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

// A small file whose index entries all lead to one large text: the items of
// one read of the file share one allowance, so the same bytes are not
// decompressed again and again (each entry with an allowance of its own,
// 2,000 entries took minutes). The refusal names the file and the limit.
TEST_F(ContainerFiles, ItemsOfOneReadShareOneAllowance)
{
    for (const bool compressed : {true, false}) {
        SCOPED_TRACE(compressed ? "compressed" : "stored");
        // 1.6 MB of lines, all the same (so it compresses to an eighth).
        TStyStringListItem text;
        text.SetCompressed(compressed);
        text.SetItems(QStringList(150'000, QStringLiteral("Zeile 123")));
        QBuffer item;
        item.open(QIODevice::ReadWrite);
        text.SaveToStream(item);
        constexpr int Entries = 2000;
        const int32_t at = StyContainerSignatureSize + 4 + 4 * Entries;
        QByteArray file = QByteArray(1, 8) + "StySLL30" + Le32(Entries);
        for (int i = 0; i < Entries; ++i)
            file += Le32(at);
        file += item.data();
        if (compressed)
            EXPECT_LT(file.size(), 256 * 1024);
        const QString path = Write(QStringLiteral("texte.txt"), file);

        auto f = StyOpenFileRead(path);
        int32_t count = 0;
        QList<int32_t> offsets;
        ASSERT_EQ(StyReadContainerIndex(*f, path, count, &offsets), ckStringList);
        ASSERT_EQ(count, Entries);
        {
            const TStyReadAllowance read(path);
            int loaded = 0;
            try {
                for (int i = 0; i < count; ++i) {
                    TStyStringListItem one;
                    StyLoadContainerItem(*f, path, ckStringList, &offsets, one, i);
                    EXPECT_EQ(one.Items().size(), 150'000);
                    ++loaded;
                }
                ADD_FAILURE() << "every entry read";
            } catch (const EReadError& e) {
                EXPECT_EQ(e.Message(), QStringLiteral("File %1: texts beyond the limit of %2 bytes")
                                           .arg(path)
                                           .arg(StyMaxUndeclaredSize));
            }
            EXPECT_EQ(loaded, 2);
            EXPECT_LE(TStyReadAllowance::Taken(), StyMaxUndeclaredSize);
        }
        // Each call of its own is a read of its own.
        for (int i : {0, 1, 2, Entries - 1}) {
            TStyStringListItem one;
            StyLoadContainerItem(path, ckStringList, nullptr, one, i);
            EXPECT_EQ(one.Items().size(), 150'000);
        }
    }
}

// A wave file too large for the wave reader is refused before it is read,
// with the file and the limit named.
TEST_F(ContainerFiles, AWaveFileBeyondTheLimitIsNamed)
{
    const QString path = dir_.path() + QStringLiteral("/laut.wav");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(stysample::Wave(50));
        ASSERT_TRUE(f.resize(StyMaxWaveSize + 1)); // a hole: no disk taken
    }
    TStyWave wave;
    try {
        wave.LoadFromFile(path);
        ADD_FAILURE() << "no exception";
    } catch (const EInvalidWave& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("File %1: wave beyond the limit of %2 bytes").arg(path).arg(StyMaxWaveSize));
    }
    EXPECT_TRUE(wave.Empty());
}

// Files that are not container files at all are refused by name without a
// byte read and without waiting: a fifo without a writer, a device, a
// folder; an empty or all-zero file is no container.
TEST_F(ContainerFiles, SpecialFilesAreRefusedWithoutWaiting)
{
    for (const qvtest::Hostile h : qvtest::AllHostile()) {
        SCOPED_TRACE(qvtest::HostileName(h));
        const QString path = dir_.path() + QStringLiteral("/special.wav");
        ASSERT_TRUE(qvtest::MakeHostile(h, path));
        qvtest::FifoRelease guard(path);
        const bool regular = h == qvtest::Hostile::Empty || h == qvtest::Hostile::OneByte
            || h == qvtest::Hostile::Sparse1GB;
        int32_t count = 0;
        QList<int32_t> offsets;
        if (regular) {
            EXPECT_EQ(StyReadContainerIndex(path, count, &offsets), ckNone);
        } else {
            try {
                StyReadContainerIndex(path, count, &offsets);
                ADD_FAILURE() << "no exception";
            } catch (const EFOpenError& e) {
                EXPECT_EQ(e.Message(), QStringLiteral("Datei %1 kann nicht geöffnet werden").arg(path));
            }
        }
        TStyStringListItem item;
        EXPECT_THROW(StyLoadContainerItem(path, ckStringList, nullptr, item, 0), qv::Exception);
        TStyWave wave;
        if (h == qvtest::Hostile::Empty)
            EXPECT_NO_THROW(wave.LoadFromFile(path)); // no data: no wave
        else
            EXPECT_THROW(wave.LoadFromFile(path), qv::Exception);
        EXPECT_FALSE(guard.Released()) << "a reader waited for a writer";
    }
}

// An index of more entries than any list holds is refused before the
// entries are kept, also when every one of them points at an item.
TEST_F(ContainerFiles, IndexesBeyondTheItemLimitAreRefused)
{
    constexpr int32_t Entries = StyMaxListItems + 1;
    const int32_t at = StyContainerSignatureSize + 4 + 4 * Entries;
    QByteArray file = QByteArray(1, 8) + "StySLL30" + Le32(Entries);
    for (int i = 0; i < Entries; ++i)
        file += Le32(at);
    file += QByteArray(1, '\0'); // one empty item
    const QString path = Write(QStringLiteral("viele.txt"), file);
    int32_t count = 0;
    QList<int32_t> offsets;
    try {
        StyReadContainerIndex(path, count, &offsets);
        ADD_FAILURE() << "no exception";
    } catch (const EStyDamagedData& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Damaged container file %1: item count %2 beyond the limit of %3 items")
                                   .arg(path)
                                   .arg(Entries)
                                   .arg(StyMaxListItems));
    }
    EXPECT_TRUE(offsets.isEmpty());

    // A container stream of as many empty items.
    QBuffer b;
    b.setData(Le32(Entries) + QByteArray(Entries, '\0'));
    b.open(QIODevice::ReadOnly);
    TStyStringList list;
    EXPECT_THROW(list.LoadFromStream(b, false), EStyDamagedData);
    EXPECT_EQ(list.Count(), 0);
}
