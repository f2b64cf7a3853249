#pragma once
// A small reader of the TrueType tables the font tests compare against:
// head, hhea, OS/2, post, hmtx and the Unicode cmap (formats 4 and 12).
// It shares no code with the program's font layer, so the expected figures
// come from whatever file the machine's font configuration chose, not from
// figures written down for one release of one font.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>
#include <cstdint>
#include <map>

namespace qvtest {

class TrueTypeTables {
public:
    // `index` picks the face of a collection. ok() is false when the file is
    // missing or not a font this reader knows.
    explicit TrueTypeTables(const QString& path, int index = 0)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return;
        data_ = f.readAll();
        uint32_t dir = 0;
        if (data_.startsWith("ttcf")) {
            if (index >= static_cast<int>(U32(8)))
                return;
            dir = U32(12 + 4 * index);
        }
        const int count = U16(dir + 4);
        for (int i = 0; i < count; ++i) {
            const uint32_t e = dir + 12 + 16 * i;
            if (e + 16 > static_cast<uint32_t>(data_.size()))
                return;
            tables_[data_.mid(e, 4)] = U32(e + 8);
        }
        ok_ = Has("head") && Has("hhea") && Has("hmtx") && Has("cmap");
        if (ok_)
            ReadCmap();
    }

    bool ok() const { return ok_; }
    int unitsPerEm() const { return U16(T("head") + 18); }
    uint32_t fontRevision() const { return U32(T("head") + 4); }
    uint32_t checksumAdjustment() const { return U32(T("head") + 8); }
    int xMin() const { return S16(T("head") + 36); }
    int yMin() const { return S16(T("head") + 38); }
    int xMax() const { return S16(T("head") + 40); }
    int yMax() const { return S16(T("head") + 42); }
    int ascender() const { return S16(T("hhea") + 4); }
    int descender() const { return S16(T("hhea") + 6); }
    int familyClass() const { return Has("OS/2") ? S16(T("OS/2") + 30) : 0; }
    double italicAngle() const { return Has("post") ? static_cast<int32_t>(U32(T("post") + 4)) / 65536.0 : 0.0; }
    int glyph(char32_t ch) const
    {
        auto it = cmap_.find(ch);
        return it == cmap_.end() ? 0 : it->second;
    }
    // The advance of the character's glyph; the missing glyph's for one the font lacks.
    int advance(char32_t ch) const
    {
        const int metrics = U16(T("hhea") + 34);
        const int g = glyph(ch) < metrics ? glyph(ch) : metrics - 1;
        return U16(T("hmtx") + 4 * g);
    }

private:
    bool Has(const char* tag) const { return tables_.count(QByteArray(tag)) != 0; }
    uint32_t T(const char* tag) const { return tables_.at(QByteArray(tag)); }
    uint32_t U32(uint32_t at) const
    {
        return at + 4 <= static_cast<uint32_t>(data_.size()) ? qFromBigEndian<uint32_t>(data_.constData() + at) : 0;
    }
    int U16(uint32_t at) const
    {
        return at + 2 <= static_cast<uint32_t>(data_.size()) ? qFromBigEndian<uint16_t>(data_.constData() + at) : 0;
    }
    int S16(uint32_t at) const { return static_cast<int16_t>(U16(at)); }

    // The full Unicode map (3,10) when there is one, else the BMP map (3,1 or 0,x).
    void ReadCmap()
    {
        const uint32_t cmap = T("cmap");
        uint32_t best = 0;
        int bestRank = 0;
        for (int i = 0, n = U16(cmap + 2); i < n; ++i) {
            const uint32_t rec = cmap + 4 + 8 * i;
            const int platform = U16(rec), encoding = U16(rec + 2);
            const uint32_t sub = cmap + U32(rec + 4);
            const int format = U16(sub);
            int rank = 0;
            if (format == 12 && (platform == 3 || platform == 0))
                rank = 3;
            else if (format == 4 && ((platform == 3 && encoding == 1) || platform == 0))
                rank = 2;
            if (rank > bestRank) {
                bestRank = rank;
                best = sub;
            }
        }
        if (!bestRank)
            return;
        if (U16(best) == 12) {
            for (uint32_t i = 0, n = U32(best + 12); i < n; ++i) {
                const uint32_t g = best + 16 + 12 * i;
                for (uint32_t c = U32(g), end = U32(g + 4), id = U32(g + 8); c <= end; ++c, ++id)
                    cmap_[c] = static_cast<int>(id);
            }
            return;
        }
        const int segs = U16(best + 6) / 2;
        const uint32_t ends = best + 14, starts = ends + 2 * segs + 2, deltas = starts + 2 * segs,
                       offsets = deltas + 2 * segs;
        for (int s = 0; s < segs; ++s) {
            const int end = U16(ends + 2 * s), start = U16(starts + 2 * s), delta = U16(deltas + 2 * s);
            const uint32_t offsetAt = offsets + 2 * s;
            const int offset = U16(offsetAt);
            for (int c = start; c <= end && c != 0xFFFF; ++c) {
                int id = 0;
                if (offset == 0) {
                    id = (c + delta) & 0xFFFF;
                } else {
                    id = U16(offsetAt + offset + 2 * (c - start));
                    if (id)
                        id = (id + delta) & 0xFFFF;
                }
                if (id)
                    cmap_[static_cast<char32_t>(c)] = id;
            }
        }
    }

    QByteArray data_;
    std::map<QByteArray, uint32_t> tables_;
    std::map<char32_t, int> cmap_;
    bool ok_ = false;
};

} // namespace qvtest
