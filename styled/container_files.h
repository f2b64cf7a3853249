#pragma once
// Container files: a list saved on its own. A short string of eight
// characters names the kind ("StyIML30", "StyBML30", ...), then the list as
// an indexed container stream, so that one item can be loaded by its offset
// without reading the others.
#include <QImage>
#include <QIODevice>
#include <QList>
#include <QString>
#include <cstdint>
#include <memory>

class TStyListItem;

enum TStyContainerKind {
    ckImageList = 0,
    ckBitmapList = 1,
    ckWaveList = 2,
    ckStringList = 3,
    ckGlyphList = 4,
    ckRichTextList = 5,
    ckNone = 6, // not a container file
};

// "StyIML30", "StyBML30", "StyWVL30", "StySLL30", "StyGLL50", "StyRTL50";
// empty for ckNone.
QString StyContainerSignature(TStyContainerKind kind);
// The file extension of a kind ("iml", "bmp", "wav", "txt", "*", "rtf"),
// with a leading "." when asked; empty for ckNone.
QString StyContainerExt(TStyContainerKind kind, bool withDot);
// The bytes a container file begins with: the signature as a short string.
constexpr int StyContainerSignatureSize = 9;

// Reads the kind, the item count and (with `offsets`, for a known kind) the
// items' offsets. A file that does not begin with a signature is ckNone with
// count 0. A count or an offset that does not fit the file raises
// EStyDamagedData; a file that cannot be opened EFOpenError.
TStyContainerKind StyReadContainerIndex(const QString& fileName, int32_t& count, QList<int32_t>* offsets);
// The same on a device, from its start; `name` is the file name the
// messages give.
TStyContainerKind StyReadContainerIndex(QIODevice& s, const QString& name, int32_t& count,
                                        QList<int32_t>* offsets);

// Loads item `index` of a container file into `item`. Without `offsets` the
// file's index is read first and a file of another kind than `kind` raises
// before any item is read ("Datei %s kann nicht geöffnet werden: " and the
// file name). An index
// outside the offsets raises the list index error, an offset outside the
// file EStyDamagedData.
void StyLoadContainerItem(const QString& fileName, TStyContainerKind kind, const QList<int32_t>* offsets,
                          TStyListItem& item, int index);
// The bitmap of item `index` of a bitmap list file.
void StyLoadContainerItem(const QString& fileName, TStyContainerKind kind, const QList<int32_t>* offsets,
                          QImage& bitmap, int index);
// The same on a device. Each call is a read of its own; a caller that loads
// several items of one file holds a TStyReadAllowance (streams.h) over them
// all, so that they share one allowance whatever the index points at.
void StyLoadContainerItem(QIODevice& s, const QString& name, TStyContainerKind kind, const QList<int32_t>* offsets,
                          TStyListItem& item, int index);

// A new item of the list class of `kind`; none for the kinds without one here.
std::unique_ptr<TStyListItem> StyCreateContainerItem(TStyContainerKind kind);
