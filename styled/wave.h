#pragma once
// TStyWave: the bytes of a RIFF WAVE sound kept in memory, checked when they
// are read. Nothing in this program plays sounds, so there is never a sound
// to stop before the data changes.
#include "styled/setting_objects.h"
#include "styled/streams.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

// What the header of a wave says.
struct TStyWaveInfo {
    uint32_t RiffSize = 0;
    bool PCM = false;     // format tag 1
    int Channels = 0;     // 1 mono, 2 stereo, 0 anything else
    uint32_t SampleRate = 0;
    uint16_t BlockAlign = 0;
};

// Checks the header of `data`: "RIFF", a size, "WAVE", "fmt " and a chunk
// that holds at least the 14 bytes read from it. False for anything else.
bool StyCheckWaveHeader(const QByteArray& data, TStyWaveInfo* info = nullptr);

// The bytes of a wave that tell its size, and the size they declare: the
// RIFF size plus its 8 bytes; -1 when they do not begin a RIFF file.
constexpr int StyWaveHeadSize = 8;
qint64 StyWaveDeclaredSize(const QByteArray& head);

// The largest wave this reader takes. Nothing in this program plays sounds;
// a list keeps short ones, and a wave is held whole in memory.
constexpr qint64 StyMaxWaveSize = 64 * 1024 * 1024;

class TStyWave : public TStyObject {
    Q_OBJECT
public:
    explicit TStyWave(QObject* parent = nullptr) : TStyObject(parent) {}

    // No data, or data of size 0.
    bool Empty() const { return data_.isEmpty(); }
    qint64 Size() const { return data_.size(); }
    const QByteArray& Data() const { return data_; }

    // Takes `data` as it is (empty: none) and reports the change.
    void SetData(const QByteArray& data);
    void Clear() { SetData(QByteArray()); }

    // Reads `count` bytes of `s` as the new data: a device of size 0 clears;
    // bytes that are no wave, or more than StyMaxWaveSize, raise EInvalidWave
    // and keep the old data.
    void ReadData(qint64 count, QIODevice& s);
    // Takes `bytes` as the new data, checked as ReadData checks them, without
    // a copy of its own.
    void TakeData(const QByteArray& bytes);

    // EFOpenError when the file cannot be read, EInvalidWave as ReadData
    // (naming the file for one beyond the limit).
    void LoadFromFile(const QString& fileName);
    // The rest of the device.
    void LoadFromStream(QIODevice& s) { ReadData(::StyRemaining(s), s); }
    void SaveToFile(const QString& fileName) const;
    // The data bytes only.
    void SaveToStream(QIODevice& s) const;

    // The stored form of the data: Int32 size, then the bytes.
    void WriteSized(QIODevice& s) const;
    void ReadSized(QIODevice& s);

    // From another wave (or none: cleared); other classes raise.
    void Assign(const TStyObject* source) override;

    // Raises what bytes that are no wave raise: EInvalidWave with the class
    // name and the file-open text.
    [[noreturn]] void RaiseInvalid() const;

private:
    QByteArray data_;
};

// What reading a wave of the object format may take (StyReadObject): its
// RIFF size, at most StyMaxWaveSize; beyond it EInvalidWave with the
// limit's text.
TStyObjectLimit StyWaveObjectLimit(const TStyWave& wave);
