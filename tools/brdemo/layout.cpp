/*
 * Turns a JSON layout into a tree of report components owned by one form: the report itself, its
 * bands and printables, and links to the CSV files and SQL queries that feed them. DataFiles holds
 * the named data sets. Reader checks each JSON value's type and range, and keeps a path such as
 * ".Components[2].Font" so messages can say where a value was written. Per-class tables map each
 * key to a setter, and LayoutBuilder uses them to read the report keys and create each component
 * in list order. Properties that name other components wait until every component exists, and then
 * Loaded is called on each one. ReadLayout bounds the file read, ParseLayout reports JSON syntax
 * errors by line and column, and every failure is thrown as LayoutError.
 */
#include "tools/brdemo/layout.h"

#include "report/graphic_printables.h"
#include "platform/dataset.h"
#include "platform/regular_file.h"
#include "platform/round.h"
#include "report/text_printables.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <cfloat>
#include <climits>
#include <cmath>

namespace brdemo {

// ---- data files ----

void DataFiles::Add(const QString& spec)
{
    // The text before the first "=" names the set when that text is not empty.
    // "runners=data/a.csv" gives the name runners, and "data/a.b.csv" gives "a.b" from the
    // complete base name. "=x.csv" has an empty name part, so the whole spec is taken as the file
    // name.
    const int eq = spec.indexOf(QLatin1Char('='));
    const QString file = eq > 0 ? spec.mid(eq + 1) : spec;
    const QString name = eq > 0 ? spec.left(eq) : QFileInfo(file).completeBaseName();
    auto ds = std::make_unique<qv::MemDataSet>(name);
    // The set is loaded and opened here, before Take looks at its name.
    qv::LoadTypedCsv(file, *ds);
    ds->Open();
    Take(std::move(ds), spec);
}

void DataFiles::AddQuery(const QString& spec, const QString& folder)
{
    // A name is a plain word before "="; an SQL text may hold "=" itself.
    static const QRegularExpression named(QStringLiteral("^\\s*(\\w+)\\s*=(?!=)"));
    // The regex accepts only a plain word followed by a single "=". In "fast = select * from t
    // where a=1" the name is fast and the SQL is everything after that first "=". In "a==b" the
    // lookahead rejects the "==", so the whole spec is SQL.
    const QRegularExpressionMatch m = named.match(spec);
    const bool hasName = m.hasMatch();
    // An unnamed query is numbered after the sets already held: with two sets present it becomes
    // Query3.
    const QString name = hasName ? m.captured(1) : QStringLiteral("Query%1").arg(sets_.size() + 1);
    const QString sql = hasName ? spec.mid(m.capturedEnd()) : spec;
    auto query = std::make_unique<qv::TQuery>(nullptr, name);
    // The folder serves as the query's database, and the query is opened before it is stored, just
    // as a CSV set is.
    query->DatabaseName = folder;
    query->RequestLive = false;
    query->SQL.SetText(sql);
    query->Open();
    Take(std::move(query), spec);
}

// Find ignores case, so "Runners" and "runners" collide. The second one throws, and the message
// names the spec that brought it.
void DataFiles::Take(std::unique_ptr<qv::DataSetRead> ds, const QString& spec)
{
    if (Find(ds->Name()))
        throw LayoutError(QStringLiteral("%1: a data set named %2 is given twice").arg(spec, ds->Name()));
    sets_.push_back(std::move(ds));
}

// A linear search in the order the sets were added, ignoring case; it returns nullptr when no set
// matches.
qv::DataSetRead* DataFiles::Find(const QString& name) const
{
    for (const auto& ds : sets_)
        if (ds->Name().compare(name, Qt::CaseInsensitive) == 0)
            return ds.get();
    return nullptr;
}

namespace {

// Pairs of JSON spelling and value. Reader::Enum searches them in order and offers all the
// spellings in its error message.
template <class E>
using EnumNames = std::vector<std::pair<const char*, E>>;

const EnumNames<TBRUnit> UnitNames = {
    {"MM", TBRUnit::MM}, {"Inches", TBRUnit::Inches}, {"Pixels", TBRUnit::Pixels},
    {"Characters", TBRUnit::Characters}, {"Native", TBRUnit::Native}};
const EnumNames<TPrinterOrientation> OrientationNames = {
    {"poPortrait", TPrinterOrientation::poPortrait}, {"poLandscape", TPrinterOrientation::poLandscape}};
const EnumNames<TBRBandType> BandTypeNames = {
    {"rbTitle", rbTitle}, {"rbPageHeader", rbPageHeader}, {"rbDetail", rbDetail}, {"rbPageFooter", rbPageFooter},
    {"rbSummary", rbSummary}, {"rbGroupHeader", rbGroupHeader}, {"rbGroupFooter", rbGroupFooter},
    {"rbSubDetail", rbSubDetail}, {"rbColumnHeader", rbColumnHeader}, {"rbOverlay", rbOverlay}, {"rbChild", rbChild}};
const EnumNames<TAlignment> AlignmentNames = {
    {"taLeftJustify", TAlignment::taLeftJustify}, {"taRightJustify", TAlignment::taRightJustify},
    {"taCenter", TAlignment::taCenter}};
// The values 0 .. last of an enumeration with the engine's names for them.
template <class E>
EnumNames<E> NamesOf(E last, const char* (*name)(E))
{
    EnumNames<E> names;
    for (int i = 0; i <= static_cast<int>(last); ++i)
        names.push_back({name(static_cast<E>(i)), static_cast<E>(i)});
    return names;
}
// The member passed as last sets the range. InsideFrame, DiagCross and brsRoundRect must remain
// the highest values of their enumerations, or any value after them cannot be written by name.
const EnumNames<TBRPenStyle> PenStyleNames = NamesOf(TBRPenStyle::InsideFrame, &BRPenStyleName);
const EnumNames<TBRBrushStyle> BrushStyleNames = NamesOf(TBRBrushStyle::DiagCross, &BRBrushStyleName);
const EnumNames<TBRShapeType> ShapeNames = NamesOf(brsRoundRect, &BRShapeTypeName);
const EnumNames<TFitMode> FitModeNames = {
    {"fmProportional", fmProportional}, {"fmKeepWidth", fmKeepWidth}, {"fmKeepHeight", fmKeepHeight},
    {"fmInsideProp", fmInsideProp}};
const EnumNames<int> CharsetNames = {
    {"ANSI_CHARSET", 0}, {"DEFAULT_CHARSET", 1}, {"SYMBOL_CHARSET", 2}, {"SHIFTJIS_CHARSET", 128},
    {"GB2312_CHARSET", 134}, {"CHINESEBIG5_CHARSET", 136}, {"GREEK_CHARSET", 161}, {"TURKISH_CHARSET", 162},
    {"VIETNAMESE_CHARSET", 163}, {"HEBREW_CHARSET", 177}, {"ARABIC_CHARSET", 178}, {"BALTIC_CHARSET", 186},
    {"RUSSIAN_CHARSET", 204}, {"THAI_CHARSET", 222}, {"EASTEUROPE_CHARSET", 238}, {"OEM_CHARSET", 255}};
const EnumNames<TBiDiMode> BiDiModeNames = {
    {"bdLeftToRight", TBiDiMode::bdLeftToRight}, {"bdRightToLeft", TBiDiMode::bdRightToLeft},
    {"bdRightToLeftNoAlign", TBiDiMode::bdRightToLeftNoAlign},
    {"bdRightToLeftReadingOnly", TBiDiMode::bdRightToLeftReadingOnly}};
// These are flag bits: the Style key ORs together every one it lists.
const EnumNames<uint8_t> FontStyleNames = {
    {"fsBold", fsBold}, {"fsItalic", fsItalic}, {"fsUnderline", fsUnderline}, {"fsStrikeOut", fsStrikeOut}};
// Names for colors. Reader::Color tries the "#RRGGBB" form first and uses these only when that
// form does not apply.
const EnumNames<TBRColor> ColorNames = {
    {"clBlack", clBlack}, {"clMaroon", clMaroon}, {"clGreen", clGreen}, {"clOlive", clOlive}, {"clNavy", clNavy},
    {"clPurple", clPurple}, {"clTeal", clTeal}, {"clGray", clGray}, {"clSilver", clSilver}, {"clRed", clRed},
    {"clLime", clLime}, {"clYellow", clYellow}, {"clBlue", clBlue}, {"clFuchsia", clFuchsia}, {"clAqua", clAqua},
    {"clWhite", clWhite}};

// Rebuilt on every call from the engine's paper table, covering indexes 0 to BRPaperSizeCount - 1.
EnumNames<TBRPaperSize> PaperNames()
{
    EnumNames<TBRPaperSize> names;
    for (int i = 0; i < BRPaperSizeCount; ++i)
        names.push_back({BRPaperInfo(static_cast<TBRPaperSize>(i)).name, static_cast<TBRPaperSize>(i)});
    return names;
}

// Declared ahead because the Fields setters take a Reader&.
class Reader;

// The keys of one JSON object with what each does to `T`.
template <class T>
using Fields = std::vector<std::pair<const char*, void (*)(Reader&, T&, const QJsonValue&)>>;

// Reads values and objects, keeping the place in the layout for messages.
class Reader {
public:
    // source prefixes every message. data is held by reference, so the DataFiles must outlive the
    // Reader.
    Reader(QString source, const DataFiles& data) : source_(std::move(source)), data_(data) {}

    // Path parts are joined with no separator. A failure inside a component's font reads like
    // "l.json: .Components[2].Font.Size: a number expected", and a failure at the top level reads
    // "l.json: the message".
    [[noreturn]] void Fail(const QString& what) const
    {
        const QString place = path_.join(QString());
        throw LayoutError(place.isEmpty() ? QStringLiteral("%1: %2").arg(source_, what)
                                          : QStringLiteral("%1: %2: %3").arg(source_, place, what));
    }

    // The place of the values read while it lives: ".Key" or "[i]".
    class Step {
    public:
        // Steps must nest like scopes. Fail builds its message before the throw unwinds, so the
        // path a message shows still includes the part that failed.
        Step(Reader& r, const QString& part) : r_(r) { r_.path_ << part; }
        ~Step() { r_.path_.removeLast(); }

    private:
        Reader& r_;
    };
    static QString Key(const QString& key) { return QLatin1Char('.') + key; }

    bool Bool(const QJsonValue& v) const
    {
        if (!v.isBool())
            Fail(QStringLiteral("true or false expected"));
        return v.toBool();
    }
    // JSON has a single number type, so isDouble is true for every number, whole ones included.
    double Number(const QJsonValue& v) const
    {
        if (!v.isDouble())
            Fail(QStringLiteral("a number expected"));
        return v.toDouble();
    }
    int Integer(const QJsonValue& v) const
    {
        // NaN fails the range test too, because both comparisons are false. 3.0 gives 3, while 2.5
        // and 3e10 are refused.
        const double d = Number(v);
        // compared before the conversion: a value out of its range has none
        if (!(d >= INT_MIN && d <= INT_MAX) || d != std::trunc(d))
            Fail(QStringLiteral("a whole number expected"));
        return static_cast<int>(d);
    }
    // A length or position of `on` in its unit; refused when it lies beyond
    // what the engine places.
    double Measure(const QJsonValue& v, const TBRUnitBase& on, bool horizontal) const
    {
        const double d = Number(v);
        // The check is made in the engine's native unit, converted from the unit of `on`, but the
        // value returned stays in the layout's own unit.
        const double native = on.ToNative(on.Units(), horizontal, d);
        // isfinite catches a conversion that overflowed. The message states the bound in mm as
        // BRMaxMeasure / 10.
        if (!std::isfinite(native) || std::abs(native) > BRMaxMeasure)
            Fail(QStringLiteral("%1 is out of range (at most %2 mm either way)").arg(d).arg(BRMaxMeasure / 10));
        return d;
    }
    // A length of `on` (a height, a width, a margin): a measure that is not
    // negative.
    double Size(const QJsonValue& v, const TBRUnitBase& on, bool horizontal) const
    {
        const double d = Measure(v, on, horizontal);
        // -0.0 is accepted, since it is not less than 0.
        if (d < 0)
            Fail(QStringLiteral("%1 is negative (a size is 0 or more)").arg(d));
        return d;
    }
    // A whole number from `low` to `high`.
    int Integer(const QJsonValue& v, int low, int high, const char* unit = "") const
    {
        // An example of the message: Integer(v, 1, N, " points") with 0 gives "0 is out of range
        // (1 to N points)".
        const int i = Integer(v);
        if (i < low || i > high)
            Fail(QStringLiteral("%1 is out of range (%2 to %3%4)").arg(i).arg(low).arg(high).arg(QString::fromLatin1(unit)));
        return i;
    }
    QString String(const QJsonValue& v) const
    {
        if (!v.isString())
            Fail(QStringLiteral("a text expected"));
        return v.toString();
    }
    QJsonArray Array(const QJsonValue& v) const
    {
        if (!v.isArray())
            Fail(QStringLiteral("a list expected"));
        return v.toArray();
    }
    QJsonObject Object(const QJsonValue& v) const
    {
        if (!v.isObject())
            Fail(QStringLiteral("an object expected"));
        return v.toObject();
    }
    template <class E>
    E Enum(const QJsonValue& v, const EnumNames<E>& names) const
    {
        // The match is exact and case-sensitive, so "mm" does not find "MM".
        const QString s = String(v);
        for (const auto& [name, value] : names)
            if (s == QLatin1String(name))
                return value;
        QStringList known;
        for (const auto& entry : names)
            known << QString::fromLatin1(entry.first);
        // Fail is [[noreturn]], so nothing needs to be returned after it.
        Fail(QStringLiteral("\"%1\" is none of %2").arg(s, known.join(QStringLiteral(", "))));
    }
    TBRColor Color(const QJsonValue& v) const
    {
        const QString s = String(v);
        // Only '#' followed by six characters is read as hex, and a full alpha byte is added:
        // "#FF8000" becomes 0xFFFF8000. Any other text, "#FFF" included, falls through to the
        // color names and fails with their list.
        if (s.startsWith(QLatin1Char('#')) && s.size() == 7) {
            bool ok = false;
            const uint rgb = s.mid(1).toUInt(&ok, 16);
            if (ok)
                return 0xFF000000u | rgb;
        }
        return Enum(v, ColorNames);
    }

    // Applies each key of the object `v` to `target`; unknown keys fail.
    template <class T>
    void Apply(const QJsonValue& v, T& target, const Fields<T>& fields)
    {
        // QJsonObject keeps its keys sorted, so keys are applied in alphabetical order, not in the
        // order the file gives them.
        const QJsonObject o = Object(v);
        for (auto it = o.begin(); it != o.end(); ++it) {
            Step step(*this, Key(it.key()));
            bool known = false;
            // The loop does not stop at the first match: every entry carrying that name is
            // applied.
            for (const auto& [name, apply] : fields)
                if (it.key() == QLatin1String(name)) {
                    apply(*this, target, it.value());
                    known = true;
                }
            if (!known)
                Fail(QStringLiteral("unknown key"));
        }
    }

    // Components by name: the report and what the form owns.
    void SetScope(TBRComponent* form, TBandRep* report)
    {
        form_ = form;
        report_ = report;
    }
    TBRComponent* Component(const QJsonValue& v) const
    {
        const QString name = String(v);
        // The report's own name is checked first, ignoring case.
        if (report_ && report_->Name().compare(name, Qt::CaseInsensitive) == 0)
            return report_;
        if (TBRComponent* c = form_ ? form_->FindComponent(name) : nullptr)
            return c;
        Fail(QStringLiteral("no component is named %1").arg(name));
    }
    template <class T>
    T* ComponentAs(const QJsonValue& v, const char* kind) const
    {
        // JSON null clears a link, so the caller receives nullptr instead of an error.
        if (v.isNull())
            return nullptr;
        auto* c = dynamic_cast<T*>(Component(v));
        // A component that exists but has another type is refused, and the message names the kind
        // that was expected.
        if (!c)
            Fail(QStringLiteral("%1 is not %2").arg(v.toString(), QString::fromLatin1(kind)));
        return c;
    }
    qv::DataSetRead* DataSet(const QJsonValue& v) const
    {
        if (v.isNull())
            return nullptr;
        // The lookup goes through DataFiles::Find, so case does not matter; null again means no
        // data set.
        qv::DataSetRead* ds = data_.Find(String(v));
        if (!ds)
            Fail(QStringLiteral("no data set is named %1 (see --csv)").arg(v.toString()));
        return ds;
    }
    qv::DataSetRead* FirstDataSet() const { return data_.First(); }
    const DataFiles& Data() const { return data_; }
    // A copy of the current path. Late steps keep it so that their errors point to where the value
    // was written.
    QStringList Place() const { return path_; }
    // Puts a saved place back for the life of the guard (late properties).
    class Path {
    public:
        // This replaces the whole path instead of appending to it, and puts the previous path back
        // when the guard ends.
        Path(Reader& r, const QStringList& place) : r_(r), saved_(r.path_) { r_.path_ = place; }
        ~Path() { r_.path_ = saved_; }

    private:
        Reader& r_;
        QStringList saved_;
    };

    // A refused assignment (a circular link or the wrong kind of master).
    void Check(bool accepted) const
    {
        if (!accepted)
            Fail(QStringLiteral("refused (a circular link or the wrong kind)"));
    }

private:
    QString source_;
    const DataFiles& data_;
    QStringList path_;
    // Both stay null until SetScope is called.
    TBRComponent* form_ = nullptr;
    TBandRep* report_ = nullptr;
};

// ---- the parts that several classes share ----

const Fields<TBRFont> FontFields = {
    {"Name", [](Reader& r, TBRFont& f, const QJsonValue& v) { f.Name = r.String(v); }},
    {"Size", [](Reader& r, TBRFont& f, const QJsonValue& v) { f.SetSize(r.Integer(v, 1, BRMaxFontSize, " points")); }},
    // Negative for the character height, positive for the cell height.
    {"Height", [](Reader& r, TBRFont& f, const QJsonValue& v) {
         // Converts the point bound to pixels at the font's resolution. At 96 pixels per inch a
         // 72-point bound becomes 96 pixels, and the height may then range from -96 to 96.
         const int limit = qv::MulDiv(BRMaxFontSize, f.PixelsPerInch(), 72);
         const int h = r.Integer(v, -limit, limit, " pixels");
         if (h == 0)
             r.Fail(QStringLiteral("a font height of 0 has no size"));
         f.SetHeight(h);
     }},
    {"Color", [](Reader& r, TBRFont& f, const QJsonValue& v) { f.Color = r.Color(v); }},
    {"Charset", [](Reader& r, TBRFont& f, const QJsonValue& v) {
         // A number is used as the charset value as it stands; a text must be one of the charset
         // names.
         f.Charset = v.isDouble() ? r.Integer(v) : static_cast<int>(r.Enum(v, CharsetNames));
     }},
    {"Style", [](Reader& r, TBRFont& f, const QJsonValue& v) {
         // Style is rebuilt from the list. An empty list clears every flag, and naming a flag
         // twice is the same as naming it once.
         f.Style = 0;
         const QJsonArray a = r.Array(v);
         for (int i = 0; i < a.size(); ++i) {
             // The path gains the index, for example ".Font.Style[1]", so a wrong name points to
             // its position in the list.
             Reader::Step step(r, QStringLiteral("[%1]").arg(i));
             f.Style |= r.Enum(a[i], FontStyleNames);
         }
     }},
};

// Width may be any whole number from 0 upwards.
const Fields<TBRFrame> FrameFields = {
    {"Color", [](Reader& r, TBRFrame& f, const QJsonValue& v) { f.Color = r.Color(v); }},
    {"DrawTop", [](Reader& r, TBRFrame& f, const QJsonValue& v) { f.DrawTop = r.Bool(v); }},
    {"DrawBottom", [](Reader& r, TBRFrame& f, const QJsonValue& v) { f.DrawBottom = r.Bool(v); }},
    {"DrawLeft", [](Reader& r, TBRFrame& f, const QJsonValue& v) { f.DrawLeft = r.Bool(v); }},
    {"DrawRight", [](Reader& r, TBRFrame& f, const QJsonValue& v) { f.DrawRight = r.Bool(v); }},
    {"Style", [](Reader& r, TBRFrame& f, const QJsonValue& v) { f.Style = r.Enum(v, PenStyleNames); }},
    {"Width", [](Reader& r, TBRFrame& f, const QJsonValue& v) { f.Width = r.Integer(v, 0, INT_MAX); }},
};

const Fields<TBRControl> ControlFields = {
    {"Color", [](Reader& r, TBRControl& c, const QJsonValue& v) { c.SetColor(r.Color(v)); }},
    {"Enabled", [](Reader& r, TBRControl& c, const QJsonValue& v) { c.SetEnabled(r.Bool(v)); }},
    {"Font", [](Reader& r, TBRControl& c, const QJsonValue& v) {
         // The font is copied, changed and set back whole, so any key the JSON leaves out keeps
         // the control's current value.
         TBRFont f = c.Font();
         r.Apply(v, f, FontFields);
         c.SetFont(f);
     }},
    {"ParentFont", [](Reader& r, TBRControl& c, const QJsonValue& v) { c.SetParentFont(r.Bool(v)); }},
    {"BiDiMode", [](Reader& r, TBRControl& c, const QJsonValue& v) { c.SetBiDiMode(r.Enum(v, BiDiModeNames)); }},
    {"ParentBiDiMode", [](Reader& r, TBRControl& c, const QJsonValue& v) { c.SetParentBiDiMode(r.Bool(v)); }},
};

// ---- classes ----

// One property: applied at once, or (late) once every component exists.
struct Property {
    // The key as written in the JSON; ApplyAll compares it exactly.
    const char* name;
    std::function<void(Reader&, TBRComponent&, const QJsonValue&)> apply;
    // When set, ApplyAll queues the value and Build applies it only after every component has been
    // created.
    bool late = false;
};
using Properties = std::vector<Property>;

// The cast to C is not checked at run time. A list built with P<C> may only be attached in Classes
// to classes that are C or derive from it.
template <class C>
Property P(const char* name, void (*apply)(Reader&, C&, const QJsonValue&), bool late = false)
{
    return {name, [apply](Reader& r, TBRComponent& c, const QJsonValue& v) { apply(r, static_cast<C&>(c), v); }, late};
}
constexpr bool Late = true;

// Wraps plain Fields so that a class table can use them as component properties.
template <class C>
Properties FromFields(const Fields<C>& fields)
{
    Properties out;
    for (const auto& [name, apply] : fields)
        out.push_back(P<C>(name, apply));
    return out;
}

// Height converts as vertical and Width as horizontal; both must be 0 or more.
const Fields<TBRBandSize> BandSizeFields = {
    {"Height", [](Reader& r, TBRBandSize& s, const QJsonValue& v) { s.SetHeight(r.Size(v, s, false)); }},
    {"Width", [](Reader& r, TBRBandSize& s, const QJsonValue& v) { s.SetWidth(r.Size(v, s, true)); }},
};

const Properties CustomBandProperties = {
    P<TBRCustomBand>("AlignToBottom", [](Reader& r, TBRCustomBand& b, const QJsonValue& v) { b.AlignToBottom = r.Bool(v); }),
    P<TBRCustomBand>("TransparentBand", [](Reader& r, TBRCustomBand& b, const QJsonValue& v) { b.TransparentBand = r.Bool(v); }),
    P<TBRCustomBand>("ForceNewColumn", [](Reader& r, TBRCustomBand& b, const QJsonValue& v) { b.ForceNewColumn = r.Bool(v); }),
    P<TBRCustomBand>("ForceNewPage", [](Reader& r, TBRCustomBand& b, const QJsonValue& v) { b.ForceNewPage = r.Bool(v); }),
    P<TBRCustomBand>("HasChild", [](Reader& r, TBRCustomBand& b, const QJsonValue& v) { b.SetHasChild(r.Bool(v)); }),
    P<TBRCustomBand>("LinkBand", [](Reader& r, TBRCustomBand& b, const QJsonValue& v) {
        // This is late so it can name a band listed further down. Check fails when the setter
        // refuses the band, for example on a circular link.
        r.Check(b.SetLinkBand(r.ComponentAs<TBRCustomBand>(v, "a band")));
    }, Late),
    P<TBRCustomBand>("Size", [](Reader& r, TBRCustomBand& b, const QJsonValue& v) { r.Apply(v, b.Size(), BandSizeFields); }),
    P<TBRCustomBand>("PreCaluculateBandHeight", [](Reader& r, TBRCustomBand& b, const QJsonValue& v) {
        b.PreCaluculateBandHeight = r.Bool(v);
    }),
    P<TBRCustomBand>("KeepOnOnePage", [](Reader& r, TBRCustomBand& b, const QJsonValue& v) { b.KeepOnOnePage = r.Bool(v); }),
    P<TBRCustomBand>("Frame", [](Reader& r, TBRCustomBand& b, const QJsonValue& v) { r.Apply(v, b.Frame(), FrameFields); }),
};

const Properties BandProperties = {
    P<TBRBand>("BandType", [](Reader& r, TBRBand& b, const QJsonValue& v) { b.SetBandType(r.Enum(v, BandTypeNames)); }),
};

const Properties ChildBandProperties = {
    P<TBRChildBand>("ParentBand", [](Reader& r, TBRChildBand& b, const QJsonValue& v) {
        // Late for the same reason as LinkBand: the parent may come later in the list.
        r.Check(b.SetParentBand(r.ComponentAs<TBRCustomBand>(v, "a band")));
    }, Late),
};

const Properties GroupProperties = {
    P<TBRGroup>("Expression", [](Reader& r, TBRGroup& g, const QJsonValue& v) { g.Expression = r.String(v); }),
    P<TBRGroup>("FooterBand", [](Reader& r, TBRGroup& g, const QJsonValue& v) {
        // The value must name a component of class Band or one derived from it, or be null.
        g.SetFooterBand(r.ComponentAs<TBRBand>(v, "a band of class Band"));
    }, Late),
    P<TBRGroup>("Master", [](Reader& r, TBRGroup& g, const QJsonValue& v) {
        // null clears the master. Any component is passed on, and the setter alone decides whether
        // to refuse it.
        r.Check(g.SetMaster(v.isNull() ? nullptr : r.Component(v)));
    }, Late),
    P<TBRGroup>("ReprintOnNewPage", [](Reader& r, TBRGroup& g, const QJsonValue& v) { g.ReprintOnNewPage = r.Bool(v); }),
};

const Fields<TBRSubDetailGroupBands> SubDetailBandsFields = {
    {"HasHeader", [](Reader& r, TBRSubDetailGroupBands& b, const QJsonValue& v) { b.SetHasHeader(r.Bool(v)); }},
    {"HasFooter", [](Reader& r, TBRSubDetailGroupBands& b, const QJsonValue& v) { b.SetHasFooter(r.Bool(v)); }},
};

const Properties SubDetailProperties = {
    P<TBRSubDetail>("Master", [](Reader& r, TBRSubDetail& s, const QJsonValue& v) {
        r.Check(s.SetMaster(v.isNull() ? nullptr : r.Component(v)));
    }, Late),
    P<TBRSubDetail>("Bands", [](Reader& r, TBRSubDetail& s, const QJsonValue& v) { r.Apply(v, s.Bands(), SubDetailBandsFields); }),
    P<TBRSubDetail>("DataSet", [](Reader& r, TBRSubDetail& s, const QJsonValue& v) { s.SetDataSet(r.DataSet(v)); }),
    P<TBRSubDetail>("HeaderBand", [](Reader& r, TBRSubDetail& s, const QJsonValue& v) {
        s.SetHeaderBand(r.ComponentAs<TBRBand>(v, "a band of class Band"));
    }, Late),
    P<TBRSubDetail>("FooterBand", [](Reader& r, TBRSubDetail& s, const QJsonValue& v) {
        s.SetFooterBand(r.ComponentAs<TBRBand>(v, "a band of class Band"));
    }, Late),
    P<TBRSubDetail>("PrintBefore", [](Reader& r, TBRSubDetail& s, const QJsonValue& v) { s.SetPrintBefore(r.Bool(v)); }),
    P<TBRSubDetail>("PrintIfEmpty", [](Reader& r, TBRSubDetail& s, const QJsonValue& v) { s.SetPrintIfEmpty(r.Bool(v)); }),
};

const Fields<TBRPrintableSize> PrintableSizeFields = {
    {"Height", [](Reader& r, TBRPrintableSize& s, const QJsonValue& v) { s.SetHeight(r.Size(v, s, false)); }},
    {"Left", [](Reader& r, TBRPrintableSize& s, const QJsonValue& v) { s.SetLeft(r.Measure(v, s, true)); }},
    {"Top", [](Reader& r, TBRPrintableSize& s, const QJsonValue& v) { s.SetTop(r.Measure(v, s, false)); }},
    {"Width", [](Reader& r, TBRPrintableSize& s, const QJsonValue& v) { s.SetWidth(r.Size(v, s, true)); }},
};

const Properties PrintableProperties = {
    P<TBRPrintable>("Alignment", [](Reader& r, TBRPrintable& p, const QJsonValue& v) { p.SetAlignment(r.Enum(v, AlignmentNames)); }),
    P<TBRPrintable>("AlignToBand", [](Reader& r, TBRPrintable& p, const QJsonValue& v) { p.SetAlignToBand(r.Bool(v)); }),
    P<TBRPrintable>("Frame", [](Reader& r, TBRPrintable& p, const QJsonValue& v) { r.Apply(v, p.Frame(), FrameFields); }),
    P<TBRPrintable>("Size", [](Reader& r, TBRPrintable& p, const QJsonValue& v) { r.Apply(v, p.Size(), PrintableSizeFields); }),
    P<TBRPrintable>("Transparent", [](Reader& r, TBRPrintable& p, const QJsonValue& v) { p.SetTransparent(r.Bool(v)); }),
};

const Fields<TBRPenSpec> PenFields = {
    {"Color", [](Reader& r, TBRPenSpec& p, const QJsonValue& v) { p.color = r.Color(v); }},
    {"Width", [](Reader& r, TBRPenSpec& p, const QJsonValue& v) { p.width = r.Integer(v, 0, INT_MAX); }},
    {"Style", [](Reader& r, TBRPenSpec& p, const QJsonValue& v) { p.style = r.Enum(v, PenStyleNames); }},
};
const Fields<TBRBrushSpec> BrushFields = {
    {"Color", [](Reader& r, TBRBrushSpec& b, const QJsonValue& v) { b.color = r.Color(v); }},
    {"Style", [](Reader& r, TBRBrushSpec& b, const QJsonValue& v) { b.style = r.Enum(v, BrushStyleNames); }},
};

const Properties GraphicProperties = {
    P<TBRGraphicPrintable>("Pen", [](Reader& r, TBRGraphicPrintable& g, const QJsonValue& v) { r.Apply(v, g.Pen, PenFields); }),
    P<TBRGraphicPrintable>("Brush", [](Reader& r, TBRGraphicPrintable& g, const QJsonValue& v) {
        r.Apply(v, g.Brush, BrushFields);
    }),
    P<TBRGraphicPrintable>("VertAdjust", [](Reader& r, TBRGraphicPrintable& g, const QJsonValue& v) {
        // Any whole number is accepted here.
        g.VertAdjust = r.Integer(v);
    }),
};

const Properties ShapeProperties = {
    P<TBRShape>("Shape", [](Reader& r, TBRShape& s, const QJsonValue& v) { s.Shape = r.Enum(v, ShapeNames); }),
    P<TBRShape>("RoundFactor", [](Reader& r, TBRShape& s, const QJsonValue& v) {
        // Any number outside the float range is refused before it is narrowed to float.
        const double f = r.Number(v);
        if (!(std::abs(f) <= FLT_MAX))
            r.Fail(QStringLiteral("%1 is out of range").arg(f));
        s.RoundFactor = static_cast<float>(f);
    }),
};

const Properties PDFShapeProperties = {
    P<TBRPDFShape>("ShapeType", [](Reader& r, TBRPDFShape& s, const QJsonValue& v) { s.ShapeType = r.Enum(v, ShapeNames); }),
};

const Properties DBImageProperties = {
    P<TBRCustomDBImage>("Center", [](Reader& r, TBRCustomDBImage& i, const QJsonValue& v) { i.Center = r.Bool(v); }),
    P<TBRCustomDBImage>("DataField", [](Reader& r, TBRCustomDBImage& i, const QJsonValue& v) { i.DataField = r.String(v); }),
    P<TBRCustomDBImage>("DataSet", [](Reader& r, TBRCustomDBImage& i, const QJsonValue& v) { i.SetDataSet(r.DataSet(v)); }),
    P<TBRCustomDBImage>("Stretch", [](Reader& r, TBRCustomDBImage& i, const QJsonValue& v) { i.Stretch = r.Bool(v); }),
};

const Properties GrDBImageProperties = {
    P<TBRGrDBImage>("ClipImage", [](Reader& r, TBRGrDBImage& i, const QJsonValue& v) { i.ClipImage = r.Bool(v); }),
    P<TBRGrDBImage>("FitMode", [](Reader& r, TBRGrDBImage& i, const QJsonValue& v) { i.FitMode = r.Enum(v, FitModeNames); }),
};

const Properties TextProperties = {
    P<TBRCustomLabel>("AutoSize", [](Reader& r, TBRCustomLabel& l, const QJsonValue& v) { l.AutoSize = r.Bool(v); }),
    P<TBRCustomLabel>("AutoStretch", [](Reader& r, TBRCustomLabel& l, const QJsonValue& v) { l.AutoStretch = r.Bool(v); }),
    P<TBRCustomLabel>("WordWrap", [](Reader& r, TBRCustomLabel& l, const QJsonValue& v) { l.WordWrap = r.Bool(v); }),
    // Given to the font once the component is read, whatever "Font" says.
    P<TBRCustomLabel>("FontSize", [](Reader& r, TBRCustomLabel& l, const QJsonValue& v) { l.SetFontSize(r.Integer(v, 0, BRMaxFontSize, " points")); }),
};

const Properties LabelProperties = {
    P<TBRLabel>("Caption", [](Reader& r, TBRLabel& l, const QJsonValue& v) { l.SetCaption(r.String(v)); }),
};

const Properties DBTextProperties = {
    P<TBRDBText>("DataSet", [](Reader& r, TBRDBText& t, const QJsonValue& v) { t.SetDataSet(r.DataSet(v)); }),
    P<TBRDBText>("DataField", [](Reader& r, TBRDBText& t, const QJsonValue& v) { t.SetDataField(r.String(v)); }),
    P<TBRDBText>("Mask", [](Reader& r, TBRDBText& t, const QJsonValue& v) { t.Mask = r.String(v); }),
};

const Properties ExprProperties = {
    P<TBRExpr>("Expression", [](Reader& r, TBRExpr& e, const QJsonValue& v) { e.SetExpression(r.String(v)); }),
    P<TBRExpr>("Mask", [](Reader& r, TBRExpr& e, const QJsonValue& v) { e.SetMask(r.String(v)); }),
    P<TBRExpr>("Master", [](Reader& r, TBRExpr& e, const QJsonValue& v) {
        // Any component or null is handed to the setter, and no refusal from it is checked.
        e.SetMaster(v.isNull() ? nullptr : r.Component(v));
    }, Late),
    P<TBRExpr>("ResetAfterPrint", [](Reader& r, TBRExpr& e, const QJsonValue& v) { e.ResetAfterPrint = r.Bool(v); }),
};

// Built during static initialisation. Within one source file this follows definition order, so
// ControlFields must stay defined above this line.
const Properties ControlProperties = FromFields(ControlFields);

// The property lists are searched in order, and where two lists hold the same key, the later
// list's entry is used.
struct ClassEntry {
    const char* name;
    TBRComponent* (*create)(TBRComponent* owner);
    std::vector<const Properties*> properties;
};

template <class T>
TBRComponent* Make(TBRComponent* owner)
{
    // The form passed as owner is the one whose owned components Build walks to call Loaded.
    return new T(owner);
}

// The classes a layout can hold. A new class: one line here and, for new
// properties, a Properties list above.
const std::vector<ClassEntry> Classes = {
    {"Band", &Make<TBRBand>, {&ControlProperties, &CustomBandProperties, &BandProperties}},
    {"ChildBand", &Make<TBRChildBand>, {&ControlProperties, &CustomBandProperties, &ChildBandProperties}},
    {"Group", &Make<TBRGroup>, {&ControlProperties, &CustomBandProperties, &GroupProperties}},
    {"SubDetail", &Make<TBRSubDetail>, {&ControlProperties, &CustomBandProperties, &SubDetailProperties}},
    {"Shape", &Make<TBRShape>, {&ControlProperties, &PrintableProperties, &GraphicProperties, &ShapeProperties}},
    {"HRule", &Make<TBRHRule>, {&ControlProperties, &PrintableProperties, &GraphicProperties}},
    {"PDFShape", &Make<TBRPDFShape>, {&ControlProperties, &PrintableProperties, &GraphicProperties, &PDFShapeProperties}},
    {"DBImage", &Make<TBRDBImage>, {&ControlProperties, &PrintableProperties, &DBImageProperties}},
    {"GrDBImage", &Make<TBRGrDBImage>, {&ControlProperties, &PrintableProperties, &DBImageProperties, &GrDBImageProperties}},
    {"Label", &Make<TBRLabel>, {&ControlProperties, &PrintableProperties, &TextProperties, &LabelProperties}},
    {"DBText", &Make<TBRDBText>, {&ControlProperties, &PrintableProperties, &TextProperties, &DBTextProperties}},
    {"Expr", &Make<TBRExpr>, {&ControlProperties, &PrintableProperties, &TextProperties, &ExprProperties}},
};

// ---- the report ----

const Fields<TBRPage> PageFields = {
    {"BottomMargin", [](Reader& r, TBRPage& p, const QJsonValue& v) { p.SetBottomMargin(r.Size(v, p, false)); }},
    {"ColumnSpace", [](Reader& r, TBRPage& p, const QJsonValue& v) { p.SetColumnSpace(r.Size(v, p, true)); }},
    {"Columns", [](Reader& r, TBRPage& p, const QJsonValue& v) { p.SetColumns(r.Integer(v)); }},
    {"LeftMargin", [](Reader& r, TBRPage& p, const QJsonValue& v) { p.SetLeftMargin(r.Size(v, p, true)); }},
    {"Length", [](Reader& r, TBRPage& p, const QJsonValue& v) { p.SetLength(r.Size(v, p, false)); }},
    {"Orientation", [](Reader& r, TBRPage& p, const QJsonValue& v) { p.SetOrientation(r.Enum(v, OrientationNames)); }},
    {"PaperSize", [](Reader& r, TBRPage& p, const QJsonValue& v) { p.SetPaperSize(r.Enum(v, PaperNames())); }},
    {"RightMargin", [](Reader& r, TBRPage& p, const QJsonValue& v) { p.SetRightMargin(r.Size(v, p, true)); }},
    {"Ruler", [](Reader& r, TBRPage& p, const QJsonValue& v) { p.SetRuler(r.Bool(v)); }},
    {"TopMargin", [](Reader& r, TBRPage& p, const QJsonValue& v) { p.SetTopMargin(r.Size(v, p, false)); }},
    {"Width", [](Reader& r, TBRPage& p, const QJsonValue& v) { p.SetWidth(r.Size(v, p, true)); }},
};

// Each key switches one of the report's standard bands on or off.
const Fields<TBandRepBands> ReportBandsFields = {
    {"HasTitle", [](Reader& r, TBandRepBands& b, const QJsonValue& v) { b.SetHasTitle(r.Bool(v)); }},
    {"HasPageHeader", [](Reader& r, TBandRepBands& b, const QJsonValue& v) { b.SetHasPageHeader(r.Bool(v)); }},
    {"HasColumnHeader", [](Reader& r, TBandRepBands& b, const QJsonValue& v) { b.SetHasColumnHeader(r.Bool(v)); }},
    {"HasDetail", [](Reader& r, TBandRepBands& b, const QJsonValue& v) { b.SetHasDetail(r.Bool(v)); }},
    {"HasPageFooter", [](Reader& r, TBandRepBands& b, const QJsonValue& v) { b.SetHasPageFooter(r.Bool(v)); }},
    {"HasSummary", [](Reader& r, TBandRepBands& b, const QJsonValue& v) { b.SetHasSummary(r.Bool(v)); }},
};

// The values are indexes into the flags array in the Options reader (FirstPageHeader 0,
// LastPageFooter 1, Compression 2), so the two orders must match.
const EnumNames<int> OptionNames = {{"FirstPageHeader", 0}, {"LastPageFooter", 1}, {"Compression", 2}};

const Properties ReportProperties = {
    P<TBandRep>("Page", [](Reader& r, TBandRep& rep, const QJsonValue& v) { r.Apply(v, rep.Page(), PageFields); }),
    P<TBandRep>("Options", [](Reader& r, TBandRep& rep, const QJsonValue& v) {
        // Every option is cleared first, so only the options listed end up true.
        rep.Options = {false, false, false};
        const QJsonArray a = r.Array(v);
        for (int i = 0; i < a.size(); ++i) {
            Reader::Step step(r, QStringLiteral("[%1]").arg(i));
            // For example, ["Compression", "FirstPageHeader"] sets flags[2] and flags[0] and
            // leaves LastPageFooter false.
            bool* flags[] = {&rep.Options.FirstPageHeader, &rep.Options.LastPageFooter, &rep.Options.Compression};
            *flags[r.Enum(a[i], OptionNames)] = true;
        }
    }),
    P<TBandRep>("PrintIfEmpty", [](Reader& r, TBandRep& rep, const QJsonValue& v) { rep.SetPrintIfEmpty(r.Bool(v)); }),
    P<TBandRep>("ReportTitle", [](Reader& r, TBandRep& rep, const QJsonValue& v) { rep.ReportTitle = r.String(v); }),
    P<TBandRep>("Tag", [](Reader& r, TBandRep& rep, const QJsonValue& v) { rep.Tag = r.Integer(v); }),
    P<TBandRep>("ShowProgress", [](Reader& r, TBandRep& rep, const QJsonValue& v) { rep.ShowProgress = r.Bool(v); }),
    P<TBandRep>("BackImageControl", [](Reader& r, TBandRep& rep, const QJsonValue& v) { rep.BackImageControl = r.String(v); }),
    P<TBandRep>("DataSet", [](Reader& r, TBandRep& rep, const QJsonValue& v) { rep.SetDataSet(r.DataSet(v)); }),
    P<TBandRep>("Zoom", [](Reader& r, TBandRep& rep, const QJsonValue& v) { rep.SetZoom(r.Integer(v)); }),
    P<TBandRep>("Bands", [](Reader& r, TBandRep& rep, const QJsonValue& v) { r.Apply(v, rep.Bands(), ReportBandsFields); }),
    P<TBandRep>("Functions", [](Reader& r, TBandRep& rep, const QJsonValue& v) {
        const QJsonObject o = r.Object(v);
        for (auto it = o.begin(); it != o.end(); ++it) {
            Reader::Step step(r, Reader::Key(it.key()));
            // Each key defines a variable whose value is its text, in sorted key order; a value
            // that is not text fails.
            rep.Functions().DefineVariable(it.key(), r.String(it.value()));
        }
    }),
    P<TBandRep>("Description", [](Reader& r, TBandRep& rep, const QJsonValue& v) {
        // Cleared first, so the JSON list replaces the description instead of adding to it.
        rep.Description.clear();
        const QJsonArray a = r.Array(v);
        for (int i = 0; i < a.size(); ++i) {
            Reader::Step step(r, QStringLiteral("[%1]").arg(i));
            rep.Description << r.String(a[i]);
        }
    }),
    P<TBandRep>("Frame", [](Reader& r, TBandRep& rep, const QJsonValue& v) { r.Apply(v, rep.Frame(), FrameFields); }),
    P<TBandRep>("PreviewWidth", [](Reader& r, TBandRep& rep, const QJsonValue& v) { rep.PreviewWidth = r.Integer(v); }),
    P<TBandRep>("PreviewHeight", [](Reader& r, TBandRep& rep, const QJsonValue& v) { rep.PreviewHeight = r.Integer(v); }),
    P<TBandRep>("PrevShowThumbs", [](Reader& r, TBandRep& rep, const QJsonValue& v) { rep.PrevShowThumbs = r.Bool(v); }),
    P<TBandRep>("PrevShowSearch", [](Reader& r, TBandRep& rep, const QJsonValue& v) { rep.PrevShowSearch = r.Bool(v); }),
    P<TBandRep>("SnapToGrid", [](Reader& r, TBandRep& rep, const QJsonValue& v) { rep.SnapToGrid = r.Bool(v); }),
};

// ---- reading ----

struct LateStep {
    // Points into the static property lists, so the pointer stays valid for the whole Build.
    const Property* property;
    // A component owned by the layout's form.
    TBRComponent* target;
    QJsonValue value;
    // The path at the moment the value was read, put back by Reader::Path when the step runs.
    QStringList place;
};

// One builder reads one layout: late_ collects deferred steps across a whole Build.
class LayoutBuilder {
public:
    LayoutBuilder(const QString& source, const DataFiles& data, const ReportFactory& makeReport)
        : reader_(source, data), makeReport_(makeReport)
    {
    }

    Layout Build(const QJsonObject& root)
    {
        Layout layout;
        layout.Form = std::make_unique<TBRComponent>();
        // Each data set gets a link component owned by the form, and these are created before any
        // layout component.
        for (const auto& ds : reader_.Data().All())
            new TBRDataSetLink(layout.Form.get(), ds.get());
        // A given factory makes the report; otherwise a plain TBandRep is created, owned by the
        // form either way.
        TBandRep* report = makeReport_ ? makeReport_(layout.Form.get()) : new TBandRep(layout.Form.get());
        layout.Report = report;
        reader_.SetScope(layout.Form.get(), report);
        report->SetName(root.contains(QStringLiteral("Name")) ? NameOf(root.value(QStringLiteral("Name")))
                                                               : QStringLiteral("Report"));
        // The unit first: every measure below is read in it.
        report->SetUnits(TBRUnit::MM);
        // QJsonObject iterates in sorted key order, so Units must be set before anything else
        // reads a measure, and is taken out of that order here.
        if (root.contains(QStringLiteral("Units"))) {
            Reader::Step step(reader_, Reader::Key(QStringLiteral("Units")));
            report->SetUnits(reader_.Enum(root.value(QStringLiteral("Units")), UnitNames));
        }
        // Without a DataSet key the report uses the first data set given. "DataSet": null is
        // applied later and leaves the report with none.
        if (!root.contains(QStringLiteral("DataSet")))
            report->SetDataSet(reader_.FirstDataSet());
        const std::vector<const Properties*> reportProperties = {&ControlProperties, &ReportProperties};
        // These three keys are skipped because they are read separately, before and after this
        // call.
        ApplyAll(*report, root, reportProperties, {"Name", "Units", "Components"});
        if (root.contains(QStringLiteral("Components"))) {
            Reader::Step step(reader_, Reader::Key(QStringLiteral("Components")));
            const QJsonArray list = reader_.Array(root.value(QStringLiteral("Components")));
            // Components are created in list order, so a Parent must be listed before its
            // children. Links to components further down are late properties.
            for (int i = 0; i < list.size(); ++i) {
                Reader::Step item(reader_, QStringLiteral("[%1]").arg(i));
                AddComponent(layout, reader_.Object(list[i]));
            }
        }
        // Late steps run in the order they were queued, each with the path it had when it was
        // read.
        for (const LateStep& s : late_) {
            Reader::Path path(reader_, s.place);
            s.property->apply(reader_, *s.target, s.value);
        }
        // Loaded runs only after every property, the late ones included, has been applied.
        for (TBRComponent* c : layout.Form->OwnedComponents())
            c->Loaded();
        return layout;
    }

private:
    QString NameOf(const QJsonValue& v)
    {
        Reader::Step step(reader_, Reader::Key(QStringLiteral("Name")));
        const QString name = reader_.String(v);
        // An empty name is refused both for the report and for components.
        if (name.isEmpty())
            reader_.Fail(QStringLiteral("a name must not be empty"));
        return name;
    }

    void AddComponent(Layout& layout, const QJsonObject& o)
    {
        const ClassEntry* entry = nullptr;
        {
            Reader::Step step(reader_, Reader::Key(QStringLiteral("Class")));
            // The message points at the missing key, for example ".Components[3].Class: missing".
            if (!o.contains(QStringLiteral("Class")))
                reader_.Fail(QStringLiteral("missing"));
            const QString cls = reader_.String(o.value(QStringLiteral("Class")));
            for (const ClassEntry& e : Classes)
                if (cls == QLatin1String(e.name))
                    entry = &e;
            if (!entry) {
                QStringList known;
                for (const ClassEntry& e : Classes)
                    known << QString::fromLatin1(e.name);
                // The error lists every class in the table, so a typo shows what is accepted.
                reader_.Fail(QStringLiteral("unknown class \"%1\" (known: %2)").arg(cls, known.join(QStringLiteral(", "))));
            }
        }
        QString name;
        if (o.contains(QStringLiteral("Name"))) {
            name = NameOf(o.value(QStringLiteral("Name")));
            // A name is taken if the form already finds it or if it matches the report's name,
            // ignoring case.
            if (layout.Form->FindComponent(name) || layout.Report->Name().compare(name, Qt::CaseInsensitive) == 0) {
                Reader::Step step(reader_, Reader::Key(QStringLiteral("Name")));
                reader_.Fail(QStringLiteral("%1 is taken").arg(name));
            }
        }
        // The report is the default parent.
        TBRControl* parent = layout.Report;
        if (o.contains(QStringLiteral("Parent"))) {
            Reader::Step step(reader_, Reader::Key(QStringLiteral("Parent")));
            // Looked up at once, not late, so the parent must already exist. null gives a
            // component with no parent.
            parent = reader_.ComponentAs<TBRControl>(o.value(QStringLiteral("Parent")), "a band or the report");
        }
        TBRComponent* c = entry->create(layout.Form.get());
        // A component without a Name key is given an empty name.
        c->SetName(name);
        // Only controls get a parent; other components only have the form as owner.
        if (auto* control = dynamic_cast<TBRControl*>(c))
            control->SetParent(parent);
        ApplyAll(*c, o, entry->properties, {"Class", "Name", "Parent"});
    }

    void ApplyAll(TBRComponent& target, const QJsonObject& o, const std::vector<const Properties*>& lists,
                  std::initializer_list<const char*> handled)
    {
        for (auto it = o.begin(); it != o.end(); ++it) {
            // Keys the caller reads separately are skipped, not refused as unknown.
            if (std::any_of(handled.begin(), handled.end(), [&](const char* h) { return it.key() == QLatin1String(h); }))
                continue;
            Reader::Step step(reader_, Reader::Key(it.key()));
            const Property* property = nullptr;
            // No break: when several lists hold the key, the last one in `lists` wins.
            for (const Properties* list : lists)
                for (const Property& p : *list)
                    if (it.key() == QLatin1String(p.name))
                        property = &p;
            if (!property)
                reader_.Fail(QStringLiteral("unknown key"));
            // A late value is copied together with the current path, so its error later names the
            // key it came from.
            if (property->late)
                late_.push_back({property, &target, it.value(), reader_.Place()});
            else
                property->apply(reader_, target, it.value());
        }
    }

    Reader reader_;
    // Held by reference; the factory must outlive the builder, which lives only for one
    // ParseLayout call.
    const ReportFactory& makeReport_;
    std::vector<LateStep> late_;
};

} // namespace

Layout ParseLayout(const QByteArray& json, const QString& source, const DataFiles& data, const ReportFactory& makeReport)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError) {
        const QByteArray before = json.left(error.offset);
        const int line = before.count('\n') + 1;
        const int column = static_cast<int>(error.offset - (before.lastIndexOf('\n') + 1)) + 1;
        throw LayoutError(QStringLiteral("%1: line %2, column %3: %4").arg(source).arg(line).arg(column).arg(error.errorString()));
    }
    // A root that is an array or a single value is refused before any building starts.
    if (!doc.isObject())
        throw LayoutError(QStringLiteral("%1: the layout must be a JSON object").arg(source));
    return LayoutBuilder(source, data, makeReport).Build(doc.object());
}

Layout ReadLayout(const QString& path, const DataFiles& data, const ReportFactory& makeReport)
{
    // A layout is a few kilobytes of text; a fifo, a device or a huge file in
    // its place is refused before it is read, and nothing past the bound is.
    constexpr qint64 kMaxLayoutBytes = qint64(4) << 20;
    // At most 4 << 20 = 4,194,304 bytes are read; a file that is not regular is refused before
    // reading.
    const qv::TFileRead r = qv::ReadRegularFile(path, kMaxLayoutBytes);
    if (r.status != qv::FileStatus::Ok)
        throw LayoutError(QStringLiteral("cannot open %1: %2").arg(path, qv::ReadFailureReason(r, kMaxLayoutBytes)));
    return ParseLayout(r.bytes, path, data, makeReport);
}

} // namespace brdemo
