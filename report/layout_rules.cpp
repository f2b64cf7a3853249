#include "report/layout_rules.h"

#include <algorithm>
#include <unordered_set>

namespace brlayout {

namespace {

// A table that cannot be read to the end, a rule that is not ruled out, or
// a face that takes more reading than MaxWorkPerFace.
struct NotPairwise {};

// The steps taken on one face, against its bound.
class Work {
public:
    void Step(uint64_t n = 1)
    {
        if (n > MaxWorkPerFace - done_)
            throw NotPairwise{};
        done_ += uint32_t(n);
    }
    uint32_t Done() const { return done_; }

private:
    uint32_t done_ = 0;
};

class Bytes {
public:
    Bytes(const QByteArray& b, Work& work)
        : p_(reinterpret_cast<const uint8_t*>(b.constData())), n_(size_t(b.size())), work_(work)
    {
    }
    bool Empty() const { return n_ == 0; }
    uint16_t U16(size_t at) const
    {
        work_.Step();
        if (at > n_ || n_ - at < 2)
            throw NotPairwise{};
        return uint16_t(p_[at] << 8 | p_[at + 1]);
    }
    uint32_t U32(size_t at) const { return uint32_t(U16(at)) << 16 | U16(at + 2); }
    Work& Steps() const { return work_; }

private:
    const uint8_t* p_;
    size_t n_;
    Work& work_;
};

// Marks the glyph ranges of one table in their order. Ranges sorted by their
// first glyph (as they should be) are walked only beyond what the earlier
// ones reached, so overlapping ranges cost no more than the face's glyphs;
// a range that starts before an earlier one is walked whole.
class RangeWalk {
public:
    RangeWalk(std::vector<bool>& touched, Work& work) : touched_(touched), work_(work) {}
    void Touch(uint16_t first, uint16_t last)
    {
        // The face's last glyph: a damaged table's ranges reach past it, and
        // walking them would only cost time.
        const int64_t end = std::min<int64_t>(last, int64_t(touched_.size()) - 1);
        // Every glyph from `first` up to where the earlier ranges reached is
        // in one of them when none of them starts after `first`.
        int64_t from = first;
        if (first >= maxFirst_)
            from = std::max<int64_t>(from, next_);
        maxFirst_ = std::max<int64_t>(maxFirst_, first);
        next_ = std::max<int64_t>(next_, end + 1);
        if (from > end)
            return;
        work_.Step(uint64_t(end - from + 1));
        for (int64_t g = from; g <= end; ++g)
            touched_[size_t(g)] = true;
    }

private:
    std::vector<bool>& touched_;
    Work& work_;
    int64_t maxFirst_ = 0;
    int64_t next_ = 0;
};

void Touch(std::vector<bool>& touched, uint32_t glyph)
{
    if (glyph < touched.size())
        touched[glyph] = true;
}

// One GSUB or GPOS table with what has been read of it: many lookups may
// share a subtable and many subtables a coverage, and each is read once.
struct Table {
    Bytes bytes;
    std::vector<bool>& touched;
    std::unordered_set<size_t> lookups;
    std::unordered_set<uint64_t> subtables;
    std::unordered_set<size_t> coverages;
};

// Every glyph a coverage table lists.
void TouchCoverage(Table& table, size_t at)
{
    if (!table.coverages.insert(at).second)
        return;
    const Bytes& t = table.bytes;
    const uint16_t format = t.U16(at);
    if (format == 1) {
        const uint16_t count = t.U16(at + 2);
        for (size_t i = 0; i < count; ++i)
            Touch(table.touched, t.U16(at + 4 + 2 * i));
    } else if (format == 2) {
        const uint16_t ranges = t.U16(at + 2);
        RangeWalk walk(table.touched, t.Steps());
        for (size_t i = 0; i < ranges; ++i)
            walk.Touch(t.U16(at + 4 + 6 * i), t.U16(at + 6 + 6 * i));
    } else {
        throw NotPairwise{};
    }
}

// The coverage a subtable starts with (its first glyphs, or its marks).
void TouchFirstCoverage(Table& table, size_t subtable)
{
    TouchCoverage(table, subtable + table.bytes.U16(subtable + 2));
}

// Calls sub(type, flag, offset) once for every subtable of every lookup of a
// GSUB or GPOS table, extension subtables followed to what they hold; a
// lookup or subtable that several offsets lead to is visited once.
// Every lookup counts, whatever features use it: that rules out more, never
// less.
template <typename F>
void EachSubtable(Table& table, uint16_t extensionType, F&& sub)
{
    const Bytes& t = table.bytes;
    if (t.U16(0) != 1)
        throw NotPairwise{};
    const size_t list = t.U16(8);
    const uint16_t lookups = t.U16(list);
    for (size_t i = 0; i < lookups; ++i) {
        const size_t lookup = list + t.U16(list + 2 + 2 * i);
        if (!table.lookups.insert(lookup).second)
            continue;
        const uint16_t type = t.U16(lookup), flag = t.U16(lookup + 2), count = t.U16(lookup + 4);
        for (size_t k = 0; k < count; ++k) {
            size_t at = lookup + t.U16(lookup + 6 + 2 * k);
            uint16_t real = type;
            if (type == extensionType) {
                if (t.U16(at) != 1)
                    throw NotPairwise{};
                real = t.U16(at + 2);
                at += t.U32(at + 4);
                if (real == extensionType)
                    throw NotPairwise{};
            }
            // The flag matters to some rules: the same subtable under another
            // flag is read again.
            if (table.subtables.insert(uint64_t(at) | uint64_t(real) << 32 | uint64_t(flag) << 48).second)
                sub(real, flag, at);
        }
    }
}

void ReadSubstitutions(Table gsub)
{
    EachSubtable(gsub, 7, [&](uint16_t type, uint16_t, size_t at) {
        switch (type) {
        case 1: // single
        case 2: // multiple
        case 3: // alternate
        case 4: // ligature: its first glyph
        case 8: // reverse chaining single
            TouchFirstCoverage(gsub, at);
            break;
        case 5: // contextual rules only call lookups of this list
        case 6:
            break;
        default:
            throw NotPairwise{};
        }
    });
}

void ReadPositioning(Table gpos)
{
    constexpr uint16_t IgnoreBaseGlyphs = 0x0002;
    EachSubtable(gpos, 9, [&](uint16_t type, uint16_t flag, size_t at) {
        switch (type) {
        case 2: { // pair adjustment
            const uint16_t format = gpos.bytes.U16(at);
            // A value for the second glyph makes the rules skip it as the
            // next pair's first.
            if ((format != 1 && format != 2) || gpos.bytes.U16(at + 6) != 0 || (flag & IgnoreBaseGlyphs))
                throw NotPairwise{};
            break;
        }
        case 1: // single adjustment
        case 3: // cursive attachment
        case 4: // marks: their coverage comes first
        case 5:
        case 6:
            TouchFirstCoverage(gpos, at);
            break;
        default: // contextual positioning may move a pair only in context
            throw NotPairwise{};
        }
    });
}

// Ligatures, marks and components by the face's own classes.
void ReadGlyphClasses(const Bytes& gdef, std::vector<bool>& touched)
{
    const size_t at = gdef.U16(4);
    if (at == 0)
        return;
    auto classify = [&](uint32_t glyph, uint16_t cls) {
        if (cls >= 2)
            Touch(touched, glyph);
    };
    const uint16_t format = gdef.U16(at);
    if (format == 1) {
        const uint16_t first = gdef.U16(at + 2), count = gdef.U16(at + 4);
        for (size_t i = 0; i < count; ++i)
            classify(first + uint32_t(i), gdef.U16(at + 6 + 2 * i));
    } else if (format == 2) {
        const uint16_t ranges = gdef.U16(at + 2);
        RangeWalk walk(touched, gdef.Steps());
        for (size_t i = 0; i < ranges; ++i) {
            const size_t r = at + 4 + 6 * i;
            const uint16_t first = gdef.U16(r), last = gdef.U16(r + 2);
            if (gdef.U16(r + 4) >= 2)
                walk.Touch(first, last);
        }
    } else {
        throw NotPairwise{};
    }
}

// The old kerning table: plain pair lists and class tables only.
void ReadKerning(const Bytes& kern)
{
    if (kern.U16(0) != 0)
        throw NotPairwise{};
    const uint16_t tables = kern.U16(2);
    size_t at = 4;
    for (size_t i = 0; i < tables; ++i) {
        const uint16_t length = kern.U16(at + 2), coverage = kern.U16(at + 4);
        const uint16_t format = coverage >> 8;
        constexpr uint16_t MinimumOrCrossStream = 0x0006;
        if ((format != 0 && format != 2) || (coverage & MinimumOrCrossStream) || length < 6)
            throw NotPairwise{};
        at += length;
    }
}

} // namespace

TFaceRules ReadFaceRules(const std::function<QByteArray(uint32_t)>& table, uint32_t glyphCount)
{
    TFaceRules rules;
    rules.touched.assign(glyphCount, false);
    Work work;
    try {
        // Shaping models of their own.
        for (uint32_t other : {Tag('m', 'o', 'r', 'x'), Tag('m', 'o', 'r', 't'), Tag('k', 'e', 'r', 'x'),
                               Tag('t', 'r', 'a', 'k'), Tag('S', 'i', 'l', 'f')})
            if (!table(other).isEmpty())
                throw NotPairwise{};
        const QByteArray gsub = table(Tag('G', 'S', 'U', 'B')), gpos = table(Tag('G', 'P', 'O', 'S'));
        const QByteArray gdef = table(Tag('G', 'D', 'E', 'F')), kern = table(Tag('k', 'e', 'r', 'n'));
        if (!gsub.isEmpty())
            ReadSubstitutions(Table{Bytes(gsub, work), rules.touched, {}, {}, {}});
        if (!gpos.isEmpty())
            ReadPositioning(Table{Bytes(gpos, work), rules.touched, {}, {}, {}});
        if (!gdef.isEmpty())
            ReadGlyphClasses(Bytes(gdef, work), rules.touched);
        if (!kern.isEmpty())
            ReadKerning(Bytes(kern, work));
        rules.pairwise = true;
    } catch (const NotPairwise&) {
        rules.pairwise = false;
    }
    rules.work = work.Done();
    return rules;
}

} // namespace brlayout
