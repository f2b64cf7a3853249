#pragma once
// The PDF export's byte encoders, its inline image data and its small lookup
// table.
//
//   LZWEncode(in, out)             LZW codes as a PDF reader's LZWDecode filter
//                                  (early change 1, no parameters) expects them
//   ASCII85Encode(in, out)         base-85 text ending "~>", lines broken with
//                                  CR LF once 201 characters are out
//   PdfImageData(image, compress)  the picture's RGB bytes, LZW- (when compress)
//                                  and ASCII85-encoded, with the filter names
//   TDictionary                    font name -> text, for custom widths and
//                                  custom /Differences of the TrueType fonts
// Each encoder reads its input stream from the current position to the end.
#include "report/byte_stream.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

void LZWEncode(TBRByteStream& in, TBRByteStream& out);
QByteArray LZWEncode(const QByteArray& in);

void ASCII85Encode(TBRByteStream& in, TBRByteStream& out);
QByteArray ASCII85Encode(const QByteArray& in);

// What an inline image ("BI ... ID data EI") needs besides its placement.
struct TBRPdfImageData {
    int width = 0, height = 0; // pixels
    QByteArray data;           // the encoded text, "~>" included
    QByteArray filters;        // "/ASCII85Decode /LZWDecode" or "/ASCII85Decode"
};

// Rows from the top, each pixel as red, green, blue; alpha is dropped.
TBRPdfImageData PdfImageData(const QImage& image, bool compress);

// Keys and values at equal indexes, keys unsorted and compared ignoring case
// (font names); the first of equal keys wins.
class TDictionary {
public:
    void Add(const QString& key, const QString& value);
    bool Contains(const QString& key) const { return IndexOf(key) >= 0; }
    // The key's value, or an empty text when the key is absent.
    QString Lookup(const QString& key) const;
    int Count() const { return static_cast<int>(keys_.size()); }
    void Clear();

private:
    qsizetype IndexOf(const QString& key) const;
    QStringList keys_, values_;
};
