// The in-memory wave with its header check.
#include "styled/wave.h"

#include "platform/regular_file.h"
#include "styled/errors.h"
#include "styled/resource_strings.h"

#include <QFile>
#include <QtEndian>
#include <cstring>

namespace {
// "RIFF", size, "WAVE", "fmt ", chunk size, then format tag, channels,
// sample rate, bytes per second and block alignment.
constexpr int HeaderBytes = 34;
// The fmt chunk's fields read below take 14 bytes (format tag 2, channels 2, sample rate 4, bytes
// per second 4, block alignment 2). They start at offset 20, so HeaderBytes is 20 + 14.
constexpr int FmtBytesRead = 14;
} // namespace

bool StyCheckWaveHeader(const QByteArray& data, TStyWaveInfo* info)
{
    // The fields read below reach offset 33, so shorter data is refused before any of them is
    // touched.
    if (data.size() < HeaderBytes)
        return false;
    const auto* p = reinterpret_cast<const uchar*>(data.constData());
    if (std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0 || std::memcmp(p + 12, "fmt ", 4) != 0)
        return false;
    const uint32_t fmtSize = qFromLittleEndian<uint32_t>(p + 16);
    // The chunk must hold the 14 bytes read and must fit in what follows its 20 leading bytes. For
    // example, 40 bytes of data allow a chunk size of 14 to 20. The subtraction cannot go
    // negative, because the size is at least 34 here.
    if (fmtSize < FmtBytesRead || fmtSize > static_cast<uint32_t>(data.size() - 20))
        return false;
    if (info) {
        info->RiffSize = qFromLittleEndian<uint32_t>(p + 4);
        info->PCM = qFromLittleEndian<uint16_t>(p + 20) == 1;
        const uint16_t channels = qFromLittleEndian<uint16_t>(p + 22);
        // A channel count other than 1 or 2 is reported as 0, not passed on.
        info->Channels = channels == 1 || channels == 2 ? channels : 0;
        info->SampleRate = qFromLittleEndian<uint32_t>(p + 24);
        info->BlockAlign = qFromLittleEndian<uint16_t>(p + 32);
    }
    return true;
}

void TStyWave::SetData(const QByteArray& data)
{
    data_ = data;
    // The change is reported only after the new bytes are in place.
    DoChange();
}

qint64 StyWaveDeclaredSize(const QByteArray& head)
{
    if (head.size() < StyWaveHeadSize || !head.startsWith("RIFF"))
        return -1;
    // The size is widened before the 8 is added, so a RIFF size of 0xFFFFFFFF cannot wrap. For
    // example, a RIFF size of 36 gives 44.
    return static_cast<qint64>(qFromLittleEndian<uint32_t>(head.constData() + 4)) + 8;
}

void TStyWave::RaiseInvalid() const
{
    // The file-open text goes in as it is, its "%s" unfilled: the message
    // is the same whatever the bytes came from.
    throw EInvalidWave(QString::fromLatin1(metaObject()->className()) + QStringLiteral(": ")
                       + QString::fromUtf8(SStyFOpenError));
}

void TStyWave::ReadData(qint64 count, QIODevice& s)
{
    // Only a random-access device reports a real size of 0. A sequential one goes on to the read.
    if (!s.isSequential() && s.size() == 0) {
        Clear();
        return;
    }
    // The limit is checked against `count` before anything is read, so an oversized request never
    // allocates.
    if (count > StyMaxWaveSize)
        StyBeyondLimit("wave", StyMaxWaveSize, [](const QString& message) { throw EInvalidWave(message); });
    // A count of 0 or below reads nothing. The empty bytes then fail the header check and raise,
    // so a negative stored size ends there.
    TakeData(count > 0 ? StyReadBytes(s, count) : QByteArray());
}

void TStyWave::TakeData(const QByteArray& bytes)
{
    // Checked again because callers may hand bytes straight to TakeData.
    if (bytes.size() > StyMaxWaveSize)
        StyBeyondLimit("wave", StyMaxWaveSize, [](const QString& message) { throw EInvalidWave(message); });
    // The check comes before SetData, so a refusal leaves the old data and reports no change.
    if (!StyCheckWaveHeader(bytes))
        RaiseInvalid();
    SetData(bytes);
}

void TStyWave::LoadFromFile(const QString& fileName)
{
    auto f = StyOpenFileRead(fileName);
    // It lives until the function returns, so it spans the whole read.
    const TStyReadAllowance read(fileName);
    ReadData(f->size(), *f);
}

TStyObjectLimit StyWaveObjectLimit(const TStyWave& wave)
{
    TStyObjectLimit limit;
    limit.What = "wave";
    limit.HeadSize = StyWaveHeadSize;
    limit.Declared = StyWaveDeclaredSize;
    limit.MaxSize = StyMaxWaveSize;
    // The lambda holds `wave` by reference, so the limit must not outlive it.
    limit.Refuse = [&wave] { wave.RaiseInvalid(); };
    limit.Raise = [](const QString& message) { throw EInvalidWave(message); };
    return limit;
}

void TStyWave::SaveToFile(const QString& fileName) const
{
    // Whole or not at all, and never over what is not a regular file.
    if (!qv::WriteRegularFile(fileName, data_).ok)
        throw EFCreateError(StyFormatText(SStyFCreateError, {fileName}));
}

void TStyWave::SaveToStream(QIODevice& s) const { StyWriteBytes(s, data_); }

void TStyWave::WriteSized(QIODevice& s) const
{
    // The size goes first, as ReadSized reads it back.
    StyWriteInt32(s, static_cast<int32_t>(data_.size()));
    SaveToStream(s);
}

void TStyWave::ReadSized(QIODevice& s)
{
    const int32_t size = StyReadInt32(s);
    ReadData(size, s);
}

void TStyWave::Assign(const TStyObject* source)
{
    if (!source) {
        Clear();
        return;
    }
    if (const auto* w = qobject_cast<const TStyWave*>(source)) {
        // Assigning a wave to itself changes nothing and reports nothing.
        if (w != this)
            SetData(w->data_);
        return;
    }
    TStyObject::Assign(source);
}
