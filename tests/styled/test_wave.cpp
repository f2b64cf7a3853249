// The in-memory wave: which bytes pass as a wave, what happens to the old
// data when new bytes do not, and the file name in the message.
#include "styled/errors.h"
#include "styled/wave.h"
#include "tests/common/hostile_files.h"
#include "tests/common/testenv.h"
#include "tests/styled/list_samples.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Overwrites bytes.size() bytes of a copy starting at offset at, keeping the length, so that one
// header field is spoiled.
QByteArray Patched(QByteArray b, int at, const QByteArray& bytes)
{
    b.replace(at, bytes.size(), bytes);
    return b;
}

using stysample::Le32;

// Hands the whole buffer to ReadData with its exact size.
void ReadFrom(TStyWave& w, const QByteArray& bytes)
{
    QBuffer b;
    b.setData(bytes);
    b.open(QIODevice::ReadOnly);
    w.ReadData(bytes.size(), b);
}

} // namespace

TEST(StyWave, HeaderCheck)
{
    // The helper builds a mono wave at 22050 Hz. RiffSize is the data size less the 8 bytes of the
    // RIFF tag and size field.
    const QByteArray mono = stysample::Wave(100);
    TStyWaveInfo info;
    ASSERT_TRUE(StyCheckWaveHeader(mono, &info));
    EXPECT_EQ(info.RiffSize, static_cast<uint32_t>(mono.size() - 8));
    EXPECT_TRUE(info.PCM);
    EXPECT_EQ(info.Channels, 1);
    EXPECT_EQ(info.SampleRate, 22050u);
    EXPECT_EQ(info.BlockAlign, 2);

    // BlockAlign doubles with two channels, from 2 to 4.
    ASSERT_TRUE(StyCheckWaveHeader(stysample::Wave(10, 2, 44100), &info));
    EXPECT_EQ(info.Channels, 2);
    EXPECT_EQ(info.BlockAlign, 4);
    // This header still passes the check, but it reports PCM as false and Channels as 0.
    ASSERT_TRUE(StyCheckWaveHeader(stysample::Wave(10, 6, 8000, 3), &info));
    EXPECT_EQ(info.Channels, 0);
    EXPECT_FALSE(info.PCM);

    struct Case {
        const char* what;
        QByteArray data;
    };
    // The patched offsets are the RIFF tag at 0, the WAVE tag at 8, the first chunk ID at 12 and
    // the format chunk's size at 16. 33 bytes stop inside the format chunk.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"cut inside the format chunk", mono.left(33)},
        {"not RIFF", Patched(mono, 0, "RIFX")},
        {"not WAVE", Patched(mono, 8, "AVI ")},
        {"no format chunk first", Patched(mono, 12, "data")},
        {"format chunk too small to read", Patched(mono, 16, Le32(12))},
        {"format chunk beyond the data", Patched(mono, 16, Le32(0x7FFFFFF0))},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(StyCheckWaveHeader(c.data)) << c.what;
}

TEST(StyWave, InvalidDataKeepsTheOldAndRaisesTheClassAndTheOpenText)
{
    TStyWave w;
    int changes = 0;
    // OnChange fires once per successful load and passes the wave itself as sender.
    w.OnChange = [&](QObject* sender) {
        EXPECT_EQ(sender, &w);
        ++changes;
    };
    const QByteArray good = stysample::Wave(50);
    ReadFrom(w, good);
    EXPECT_EQ(w.Data(), good);
    EXPECT_EQ(w.Size(), good.size());
    EXPECT_EQ(changes, 1);

    try {
        // Bytes that fail the header check raise EInvalidWave, and both the old data and the
        // change count stay as they were.
        ReadFrom(w, QByteArray("RIFF....WAVEdata") + QByteArray(40, 'x'));
        ADD_FAILURE() << "no exception";
    } catch (const EInvalidWave& e) {
        // The open text as it is, "%s" and all: the same from a stream and a file.
        EXPECT_EQ(e.Message(), QString::fromUtf8("TStyWave: Datei %s kann nicht geöffnet werden"));
    }
    EXPECT_EQ(w.Data(), good);
    EXPECT_EQ(changes, 1);

    QTemporaryDir dir;
    const QString bad = dir.path() + QStringLiteral("/klick.wav");
    // A file holding only "RIFF" fails the same way. A missing file raises EFOpenError, whose
    // message does carry the path.
    ASSERT_TRUE(qvtest::WriteFile(bad, "RIFF"));
    try {
        w.LoadFromFile(bad);
        ADD_FAILURE() << "no exception";
    } catch (const EInvalidWave& e) {
        EXPECT_EQ(e.Message(), QString::fromUtf8("TStyWave: Datei %s kann nicht geöffnet werden"));
    }
    const QString missing = dir.path() + QStringLiteral("/fehlt.wav");
    try {
        w.LoadFromFile(missing);
        ADD_FAILURE() << "no exception";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Datei %1 kann nicht geöffnet werden").arg(missing));
    }
    EXPECT_EQ(w.Data(), good);

    // More bytes asked for than there are.
    QBuffer shortData;
    shortData.setData(good);
    shortData.open(QIODevice::ReadOnly);
    // Asking for one byte more than the buffer holds raises EReadError and leaves the data as it
    // was.
    EXPECT_THROW(w.ReadData(good.size() + 1, shortData), EReadError);
    EXPECT_EQ(w.Data(), good);

    // An empty source clears.
    QBuffer empty;
    empty.open(QIODevice::ReadOnly);
    // Reading 0 bytes empties the wave and counts as a second change.
    w.ReadData(0, empty);
    EXPECT_TRUE(w.Empty());
    EXPECT_EQ(w.Size(), 0);
    EXPECT_EQ(changes, 2);
}

TEST(StyWave, FilesStreamsAndAssign)
{
    QTemporaryDir dir;
    const QString name = dir.path() + QStringLiteral("/ton.wav");
    TStyWave a;
    ReadFrom(a, stysample::Wave(300, 2));
    // Saving writes exactly the wave's bytes to the file.
    a.SaveToFile(name);
    EXPECT_EQ(qvtest::ReadFile(name), a.Data());

    TStyWave b;
    b.LoadFromFile(name);
    EXPECT_EQ(b.Data(), a.Data());

    // From the middle of a stream: the rest of it.
    QBuffer s;
    s.setData(QByteArray("xyz") + a.Data());
    s.open(QIODevice::ReadOnly);
    s.seek(3);
    TStyWave c;
    // LoadFromStream reads from the current position, here 3, to the end of the stream.
    c.LoadFromStream(s);
    EXPECT_EQ(c.Data(), a.Data());

    TStyWave d;
    d.Assign(&a);
    EXPECT_EQ(d.Data(), a.Data());
    // Assign copies another wave's data and clears on nullptr. It raises for an object that is not
    // a wave.
    d.Assign(nullptr);
    EXPECT_TRUE(d.Empty());
    TStyObject other;
    EXPECT_THROW(d.Assign(&other), qv::Exception);
    EXPECT_THROW(a.SaveToFile(dir.path() + QStringLiteral("/no/such/folder.wav")), EFCreateError);
    // A fifo in its place is refused at once and stays.
    const QString fifo = dir.path() + QStringLiteral("/fifo.wav");
    // The path is passed in the file system's encoding. KindAt afterwards confirms the fifo is
    // still there and was not replaced by a file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    EXPECT_THROW(a.SaveToFile(fifo), EFCreateError);
    EXPECT_EQ(qvtest::KindAt(fifo), "fifo");
}
