#include "report/bidi_text.h"

#include <QChar>
#include <QList>
#include <algorithm>
#include <vector>

namespace {

// The isolated presentation form of U+0621 + i (0 for none); the final form
// follows it, and for letters that join on both sides the initial and the
// medial forms.
constexpr char16_t kIsolated[] = {
    0xFE80, 0xFE81, 0xFE83, 0xFE85, 0xFE87, 0xFE89, 0xFE8D, 0xFE8F, 0xFE93, 0xFE95, 0xFE99, 0xFE9D, 0xFEA1,
    0xFEA5, 0xFEA9, 0xFEAB, 0xFEAD, 0xFEAF, 0xFEB1, 0xFEB5, 0xFEB9, 0xFEBD, 0xFEC1, 0xFEC5, 0xFEC9, 0xFECD,
    0,      0,      0,      0,      0,      0,      0xFED1, 0xFED5, 0xFED9, 0xFEDD, 0xFEE1, 0xFEE5, 0xFEE9,
    0xFEED, 0xFEEF, 0xFEF1,
};

char16_t IsolatedForm(char32_t c)
{
    return c >= 0x0621 && c <= 0x064A ? kIsolated[c - 0x0621] : 0;
}

// Lam followed by alef with madda, hamza above, hamza below or plain alef:
// the ligature's isolated form (its final form follows).
char16_t LamAlef(char32_t alef)
{
    switch (alef) {
    case 0x0622: return 0xFEF5;
    case 0x0623: return 0xFEF7;
    case 0x0625: return 0xFEF9;
    case 0x0627: return 0xFEFB;
    default: return 0;
    }
}

bool JoinsToNext(QChar::JoiningType t)
{
    return t == QChar::Joining_Dual || t == QChar::Joining_Causing || t == QChar::Joining_Left;
}

bool JoinsToPrevious(QChar::JoiningType t)
{
    return t == QChar::Joining_Dual || t == QChar::Joining_Causing || t == QChar::Joining_Right;
}

// Bidi classes as far as one line without embeddings needs them.
enum Cls : uint8_t { L, R, AL, EN, AN, ES, ET, CS, NSM, WS, ON };

Cls ClassOf(char32_t c)
{
    switch (QChar::direction(c)) {
    case QChar::DirL:
    case QChar::DirLRE:
    case QChar::DirLRO:
    case QChar::DirLRI: return L;
    case QChar::DirR:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirRLI: return R;
    case QChar::DirAL: return AL;
    case QChar::DirEN: return EN;
    case QChar::DirAN: return AN;
    case QChar::DirES: return ES;
    case QChar::DirET: return ET;
    case QChar::DirCS: return CS;
    case QChar::DirNSM: return NSM;
    case QChar::DirWS:
    case QChar::DirS:
    case QChar::DirB: return WS;
    default: return ON;
    }
}

bool Neutral(Cls c) { return c == WS || c == ON; }

} // namespace

QString BRArabicJoiningForms(const QString& text)
{
    const std::vector<char32_t> in = [&] {
        const QList<uint> u = text.toUcs4();
        return std::vector<char32_t>(u.begin(), u.end());
    }();
    auto type = [&](size_t i) { return QChar::joiningType(in[i]); };
    // The joining neighbours, skipping marks that join nothing.
    auto previous = [&](size_t i) -> QChar::JoiningType {
        while (i-- > 0)
            if (type(i) != QChar::Joining_Transparent)
                return type(i);
        return QChar::Joining_None;
    };
    auto next = [&](size_t i) -> QChar::JoiningType {
        for (++i; i < in.size(); ++i)
            if (type(i) != QChar::Joining_Transparent)
                return type(i);
        return QChar::Joining_None;
    };
    std::vector<char32_t> out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        const char32_t c = in[i];
        const char16_t iso = IsolatedForm(c);
        if (!iso) {
            out.push_back(c);
            continue;
        }
        const bool fromPrevious = JoinsToNext(previous(i)) && JoinsToPrevious(type(i));
        if (c == 0x0644 && i + 1 < in.size() && LamAlef(in[i + 1])) {
            out.push_back(LamAlef(in[i + 1]) + (fromPrevious ? 1 : 0));
            ++i;
            continue;
        }
        const bool toNext = JoinsToNext(type(i)) && JoinsToPrevious(next(i));
        if (type(i) == QChar::Joining_Dual && toNext)
            out.push_back(iso + (fromPrevious ? 3 : 2));
        else
            out.push_back(iso + (fromPrevious ? 1 : 0));
    }
    return QString::fromUcs4(out.data(), static_cast<qsizetype>(out.size()));
}

QString BRVisualLine(const QString& text, bool rightToLeft)
{
    const QString shaped = BRArabicJoiningForms(text);
    const QList<uint> ucs = shaped.toUcs4();
    const std::vector<char32_t> chars(ucs.begin(), ucs.end());
    const size_t n = chars.size();
    const Cls base = rightToLeft ? R : L;
    std::vector<Cls> cls(n);
    for (size_t i = 0; i < n; ++i)
        cls[i] = ClassOf(chars[i]);
    if (std::none_of(cls.begin(), cls.end(), [](Cls c) { return c == R || c == AL || c == AN; }) && !rightToLeft)
        return shaped; // nothing reads right to left

    // Weak types: marks take the type before them; numbers after Arabic
    // letters are Arabic numbers; separators between numbers and terminators
    // next to them join the numbers; the rest of them is neutral; European
    // numbers after left-to-right text read left to right.
    Cls lastStrong = base;
    for (size_t i = 0; i < n; ++i) {
        if (cls[i] == NSM)
            cls[i] = i > 0 ? cls[i - 1] : base;
        if (cls[i] == L || cls[i] == R || cls[i] == AL)
            lastStrong = cls[i];
        else if (cls[i] == EN && lastStrong == AL)
            cls[i] = AN;
    }
    for (Cls& c : cls)
        if (c == AL)
            c = R;
    for (size_t i = 1; i + 1 < n; ++i)
        if ((cls[i] == ES || cls[i] == CS) && cls[i - 1] == EN && cls[i + 1] == EN)
            cls[i] = EN;
        else if (cls[i] == CS && cls[i - 1] == AN && cls[i + 1] == AN)
            cls[i] = AN;
    for (size_t i = 0; i < n; ++i) {
        if (cls[i] != ET)
            continue;
        size_t j = i;
        while (j < n && cls[j] == ET)
            ++j;
        if ((i > 0 && cls[i - 1] == EN) || (j < n && cls[j] == EN))
            std::fill(cls.begin() + static_cast<std::ptrdiff_t>(i), cls.begin() + static_cast<std::ptrdiff_t>(j), EN);
        i = j - 1;
    }
    for (Cls& c : cls)
        if (c == ES || c == ET || c == CS)
            c = ON;
    lastStrong = base;
    for (Cls& c : cls) {
        if (c == L || c == R)
            lastStrong = c;
        else if (c == EN && lastStrong == L)
            c = L;
    }

    // Neutrals between text of one direction take it (numbers count as
    // right to left); others take the paragraph's.
    auto strongOf = [](Cls c) { return c == L ? L : R; };
    for (size_t i = 0; i < n; ++i) {
        if (!Neutral(cls[i]))
            continue;
        size_t j = i;
        while (j < n && Neutral(cls[j]))
            ++j;
        const Cls before = i > 0 ? strongOf(cls[i - 1]) : base;
        const Cls after = j < n ? strongOf(cls[j]) : base;
        std::fill(cls.begin() + static_cast<std::ptrdiff_t>(i), cls.begin() + static_cast<std::ptrdiff_t>(j),
                  before == after ? before : base);
        i = j - 1;
    }

    // Levels, with blanks at the end of the line on the paragraph's level.
    const int baseLevel = rightToLeft ? 1 : 0;
    std::vector<int> level(n);
    for (size_t i = 0; i < n; ++i) {
        if (baseLevel == 0)
            level[i] = cls[i] == R ? 1 : (cls[i] == EN || cls[i] == AN) ? 2 : 0;
        else
            level[i] = cls[i] == R ? 1 : 2;
    }
    for (size_t i = n; i-- > 0 && QChar::isSpace(chars[i]);)
        level[i] = baseLevel;

    // From the highest level down to the lowest odd one, every run at that
    // level or above is reversed.
    std::vector<char32_t> out = chars;
    for (size_t i = 0; i < n; ++i)
        if (level[i] % 2 == 1)
            out[i] = QChar::mirroredChar(out[i]);
    const int highest = n ? *std::max_element(level.begin(), level.end()) : 0;
    for (int lv = highest; lv >= 1; --lv) {
        for (size_t i = 0; i < n; ++i) {
            if (level[i] < lv)
                continue;
            size_t j = i;
            while (j < n && level[j] >= lv)
                ++j;
            std::reverse(out.begin() + static_cast<std::ptrdiff_t>(i), out.begin() + static_cast<std::ptrdiff_t>(j));
            std::reverse(level.begin() + static_cast<std::ptrdiff_t>(i), level.begin() + static_cast<std::ptrdiff_t>(j));
            i = j - 1;
        }
    }
    return QString::fromUcs4(out.data(), static_cast<qsizetype>(out.size()));
}
