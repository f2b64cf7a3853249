// Font files on fontconfig and FreeType. Every FontFile has a FreeType
// library of its own, so objects on different threads never share state.
#include "platform/font_files.h"

#include "platform/exceptions.h"

#include <QFile>
#include <fontconfig/fontconfig.h>
#include <mutex>
#include <utility>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

namespace qv {

namespace {

// Expands FreeType's error header into a switch, with each FT_ERRORDEF becoming a case that
// returns its text. Undefining the include guard lets the header be read again here. Codes the
// header does not list give the numeric text.
QString FreeTypeText(FT_Error err)
{
    // FreeType's own table of texts, compiled in whether or not the library has it.
#undef FTERRORS_H_
#define FT_ERROR_START_LIST switch (err) {
#define FT_ERRORDEF(e, v, s) \
    case v:                  \
        return QStringLiteral(s);
#define FT_ERROR_END_LIST }
#include FT_ERRORS_H
    return QStringLiteral("FreeType error %1").arg(err);
}

// Reads the first value of the property; a missing or null value gives an empty string.
QString FcString(FcPattern* p, const char* object)
{
    FcChar8* s = nullptr;
    if (FcPatternGetString(p, object, 0, &s) != FcResultMatch || !s)
        return {};
    return QString::fromUtf8(reinterpret_cast<const char*>(s));
}

// The font fontconfig picks for the family, style and (when `scalableOnly`)
// scalability; the caller destroys it. None when nothing matches.
FcPattern* MatchFont(const QString& family, bool bold, bool italic, bool scalableOnly)
{
    // fontconfig is initialised once per process, thread-safely, before the first match.
    static std::once_flag init;
    std::call_once(init, [] { FcInit(); });
    FcPattern* pat = FcPatternCreate();
    if (!pat)
        return nullptr;
    // Only regular or bold weight and roman or italic slant are asked for.
    const QByteArray name = family.trimmed().toUtf8();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.constData()));
    FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    if (scalableOnly)
        FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    // Configuration and default substitutions fill in the rest before FcFontMatch picks the
    // closest installed font, which may be of another family. The query pattern is freed either
    // way.
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res = FcResultNoMatch;
    FcPattern* found = FcFontMatch(nullptr, pat, &res);
    FcPatternDestroy(pat);
    return found;
}

bool FontconfigOutline(const QString& family, bool bold, bool italic)
{
    // Matched without the scalable requirement, so a bitmap font that wins the match reports false
    // instead of being passed over.
    FcPattern* found = MatchFont(family, bold, italic, false);
    if (!found)
        return false;
    // A property the font does not state stays FcFalse, so only a font that states both counts as
    // an outline font.
    FcBool scalable = FcFalse, outline = FcFalse;
    FcPatternGetBool(found, FC_SCALABLE, 0, &scalable);
    FcPatternGetBool(found, FC_OUTLINE, 0, &outline);
    FcPatternDestroy(found);
    return scalable && outline;
}

OutlineFontQuery& OutlineQuery()
{
    // Empty until SetOutlineFontQuery installs one; a function-local static, so it exists on first
    // use.
    static OutlineFontQuery query;
    return query;
}

} // namespace

bool IsOutlineFont(const QString& family, bool bold, bool italic)
{
    const OutlineFontQuery& q = OutlineQuery();
    // An empty query falls back to fontconfig.
    return q ? q(family, bold, italic) : FontconfigOutline(family, bold, italic);
}

OutlineFontQuery SetOutlineFontQuery(OutlineFontQuery query)
{
    // Swaps in the new query and returns the old one so a test can put it back.
    return std::exchange(OutlineQuery(), std::move(query));
}

FontFileMatch FindFontFile(const QString& family, bool bold, bool italic)
{
    FontFileMatch m;
    // Scalable only, unlike IsOutlineFont, so the file found has outlines that FontFile can
    // measure.
    FcPattern* found = MatchFont(family, bold, italic, true);
    if (!found)
        return m;
    m.path = FcString(found, FC_FILE);
    m.family = FcString(found, FC_FAMILY);
    int index = 0;
    // Without FC_INDEX the face index stays 0.
    if (FcPatternGetInteger(found, FC_INDEX, 0, &index) == FcResultMatch)
        m.index = index;
    FcPatternDestroy(found);
    return m;
}

struct FontFile::Impl {
    QString path;
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    bool symbolOnly = false;

    // The face is freed before the library it was created in.
    ~Impl()
    {
        if (face)
            FT_Done_Face(face);
        if (lib)
            FT_Done_FreeType(lib);
    }

    template <class T>
    const T* Table(FT_Sfnt_Tag tag) const
    {
        // Null when the font has no such table; callers then use FreeType's face fields.
        return static_cast<const T*>(FT_Get_Sfnt_Table(face, tag));
    }
};

FontFile::FontFile(const QString& path, int index) : d_(std::make_unique<Impl>())
{
    d_->path = path;
    // Each object gets its own library. A failure in either step throws with the path and
    // FreeType's text, and destroying d_ frees whatever was already set up.
    FT_Error err = FT_Init_FreeType(&d_->lib);
    if (err == 0)
        err = FT_New_Face(d_->lib, QFile::encodeName(path).constData(), index, &d_->face);
    if (err != 0)
        throw Exception(QStringLiteral("%1: %2").arg(path, FreeTypeText(err)));
    // Only the file's own character maps count: FreeType makes up a Unicode
    // map from glyph names for compact-outline fonts that have none.
    bool symbol = false, unicode = false;
    for (int i = 0; i < d_->face->num_charmaps; ++i) {
        FT_CharMap cm = d_->face->charmaps[i];
        if (FT_Get_CMap_Format(cm) < 0)
            continue;
        symbol = symbol || cm->encoding == FT_ENCODING_MS_SYMBOL;
        unicode = unicode || cm->encoding == FT_ENCODING_UNICODE;
    }
    // The symbol map is selected only when no Unicode map exists, so later lookups go through it.
    d_->symbolOnly = symbol && !unicode;
    if (d_->symbolOnly)
        FT_Select_Charmap(d_->face, FT_ENCODING_MS_SYMBOL);
}

FontFile::~FontFile() = default;

QString FontFile::Path() const { return d_->path; }

int FontFile::UnitsPerEm() const { return d_->face->units_per_EM; }

int FontFile::Advance(char32_t ch) const
{
    // Glyph 0 is the missing-glyph box; if the second lookup fails as well, glyph 0's advance is
    // what gets returned.
    FT_UInt glyph = FT_Get_Char_Index(d_->face, ch);
    // Symbol fonts keep their characters at F000 plus the code.
    if (glyph == 0 && d_->symbolOnly && ch < 0x100)
        glyph = FT_Get_Char_Index(d_->face, 0xF000 + ch);
    FT_Fixed adv = 0;
    // FT_LOAD_NO_SCALE keeps font units; a failing advance query gives 0.
    if (FT_Get_Advance(d_->face, glyph, FT_LOAD_NO_SCALE, &adv) != 0)
        return 0;
    return static_cast<int>(adv);
}

bool FontFile::HasGlyph(char32_t ch) const
{
    // A symbol-only font answers only for codes below 0x100, found directly or at 0xF000 plus the
    // code: 'A' (0x41) is found at 0xF041.
    if (d_->symbolOnly)
        return ch < 0x100 && (FT_Get_Char_Index(d_->face, ch) != 0 || FT_Get_Char_Index(d_->face, 0xF000 + ch) != 0);
    return FT_Get_Char_Index(d_->face, ch) != 0;
}

int FontFile::UnderlinePosition() const { return d_->face->underline_position; }

int FontFile::UnderlineThickness() const { return d_->face->underline_thickness; }

int FontFile::Ascender() const
{
    const auto* hhea = d_->Table<TT_HoriHeader>(FT_SFNT_HHEA);
    // The hhea value when the table exists, else FreeType's own face ascender.
    return hhea ? hhea->Ascender : d_->face->ascender;
}

int FontFile::Descender() const
{
    const auto* hhea = d_->Table<TT_HoriHeader>(FT_SFNT_HHEA);
    return hhea ? hhea->Descender : d_->face->descender;
}

FontBox FontFile::BBox() const
{
    // The head table's box when present, else FreeType's face box.
    if (const auto* head = d_->Table<TT_Header>(FT_SFNT_HEAD))
        return {head->xMin, head->yMin, head->xMax, head->yMax};
    const FT_BBox& b = d_->face->bbox;
    return {static_cast<int>(b.xMin), static_cast<int>(b.yMin), static_cast<int>(b.xMax), static_cast<int>(b.yMax)};
}

int FontFile::FamilyClass() const
{
    const auto* os2 = d_->Table<TT_OS2>(FT_SFNT_OS2);
    // A version of 0xFFFF is treated as no table.
    return os2 && os2->version != 0xFFFF ? os2->sFamilyClass : 0;
}

std::pair<int, int> FontFile::CharCodeRange() const
{
    const auto* os2 = d_->Table<TT_OS2>(FT_SFNT_OS2);
    if (!os2 || os2->version == 0xFFFF)
        return {32, 255};
    int first = os2->usFirstCharIndex, last = os2->usLastCharIndex;
    // A symbol font puts its codes at 0xF000 and up.
    if (d_->symbolOnly && first >= 0xF000) {
        first -= 0xF000;
        last = last >= 0xF000 ? last - 0xF000 : last;
    }
    return {first, last};
}

double FontFile::ItalicAngle() const
{
    const auto* post = d_->Table<TT_Postscript>(FT_SFNT_POST);
    // italicAngle is 16.16 fixed point: -786432 / 65536 gives -12 degrees.
    return post ? static_cast<double>(post->italicAngle) / 65536.0 : 0.0;
}

bool FontFile::IsSingleTrueType() const
{
    QFile f(d_->path);
    // A file that cannot be opened counts as false.
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // A collection starts "ttcf", outlines in a compact font table start "OTTO".
    const QByteArray tag = f.read(4);
    if (tag != QByteArray("\0\1\0\0", 4) && tag != "true")
        return false;
    FT_ULong len = 0;
    // With a null buffer FT_Load_Sfnt_Table only reports the table's length, so this checks that a
    // non-empty glyf table exists.
    return FT_Load_Sfnt_Table(d_->face, TTAG_glyf, 0, nullptr, &len) == 0 && len > 0;
}

bool FontFile::SymbolEncoded() const { return d_->symbolOnly; }

QByteArray FontFile::Bytes() const
{
    QFile f(d_->path);
    if (!f.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("%1: %2").arg(d_->path, f.errorString()));
    QByteArray all = f.readAll();
    // A read error after a successful open also throws, so a partial file is never returned.
    if (f.error() != QFileDevice::NoError)
        throw Exception(QStringLiteral("%1: %2").arg(d_->path, f.errorString()));
    return all;
}

} // namespace qv
