#pragma once
// Small helpers of the styled controls: blank tests and trimming, folder
// paths with their trailing separator, the key scramble and the 6-bit text
// encoding of the settings store, and rectangle arithmetic.
#include "styled/types.h"

#include <QByteArray>
#include <QString>
#include <span>

bool StyIsBlank(const QString& s);
// Without leading and trailing blanks and control characters.
QString StyTrim(const QString& s);

// The folder separator is "/". A blank text becomes the text plus "/".
QString StyAddBackslash(const QString& s);
// Without a trailing "/"; a blank text is returned unchanged.
QString StyRemoveBackslash(const QString& s);
// The folder of a prefix: ppWindows the user's configuration folder,
// ppSystem "/usr/lib", ppProgram the executable's folder, ppFixed empty;
// with or without the trailing "/".
QString StyAnyPath(TStyPathPrefix prefix, bool withBackslash);

// Byte-wise scramble with a 16-bit key; the length is kept. The key runs on
// as (byte + key) * 5618 + 41061 modulo 2^16.
QByteArray StyScramble(const QByteArray& text, uint16_t key);
QByteArray StyUnscramble(const QByteArray& text, uint16_t key);
// The text's UTF-8 bytes.
QByteArray StyScramble(const QString& text, uint16_t key);

// "length:" then every 3 bytes (padded with blanks) as 4 characters 48..111.
QByteArray StyTextEncode(const QByteArray& s);
// The inverse; raises qv::EConvertError for a text it did not make.
QByteArray StyTextDecode(const QByteArray& s);
// The same on the text's UTF-8 bytes.
QString StyTextEncode(const QString& s);
QString StyTextDecode(const QString& s);

// Adds the deltas to the sides (bottom before right).
void StyRectAdd(TRect& r, int dLeft, int dTop, int dBottom, int dRight);
void StyRectSize(const TRect& r, int& w, int& h);
// The largest / smallest value; 0 for an empty list.
int StyMaxInt(std::span<const int> values);
int StyMinInt(std::span<const int> values);
double StyMinExt(std::span<const double> values);
inline int StyMaxInt(std::initializer_list<int> v) { return StyMaxInt(std::span<const int>(v.begin(), v.size())); }
inline int StyMinInt(std::initializer_list<int> v) { return StyMinInt(std::span<const int>(v.begin(), v.size())); }
inline double StyMinExt(std::initializer_list<double> v)
{
    return StyMinExt(std::span<const double>(v.begin(), v.size()));
}
// `source` scaled to fit `target`, keeping its proportions, at target's
// top-left. An empty source gives an empty rectangle there.
TRect StyFitRect(const TRect& source, const TRect& target);
// The bounding box of `r` turned by `angle` degrees about its centre, moved
// to the origin; unchanged for angle 0.
void StyRotateRectBounds(TRect& r, int angle);
