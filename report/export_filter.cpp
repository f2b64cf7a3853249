/*
 * Implements the export filter classes. The base filter only tracks whether an export is active,
 * from Start until Finish or Abort. The abstract filter adds one owned output stream: OpenOutput
 * picks a file or a memory buffer, CloseOutput commits a file, and Abort discards it. The trace
 * filter opens its output in Start, writes one UTF-8 line per call through Write, and ends with
 * MarkFinished and CloseOutput in Finish. The filter library collects registered entries and
 * builds the save dialog's filter string from them.
 */
#include "report/export_filter.h"

#include "platform/round.h"
#include "report/bands.h"
#include "report/resource_strings.h"
#include "report/shapes.h"

// ---- TBRExportFilter ----

TBRExportFilter::TBRExportFilter(const QString& fileName) : fileName_(fileName) {}

QString TBRExportFilter::Description() const { return QString::fromUtf8(SBRFilterDescription); }
QString TBRExportFilter::FileExtension() const { return QString(); }
QString TBRExportFilter::FilterName() const { return QString::fromUtf8(SBRFilterName); }
QString TBRExportFilter::VendorName() const { return QString::fromUtf8(SBRFilterVendor); }

void TBRExportFilter::Start(int, int, const TBRFont&) { active_ = true; }
void TBRExportFilter::Finish() { active_ = false; }
void TBRExportFilter::Abort() { active_ = false; }

// ---- TBRPAbstractExportFilter ----

TBRPAbstractExportFilter::~TBRPAbstractExportFilter() = default;

// finished_ is reset so a reused filter reads as unfinished until MarkFinished runs again. Any
// stream left from an earlier export is replaced here.
void TBRPAbstractExportFilter::OpenOutput(const QString& fileName)
{
    finished_ = false;
    if (fileName.isEmpty()) {
        output_ = std::make_unique<TBRMemoryStream>();
        fileOutput_ = false;
    } else {
        output_ = std::make_unique<TBRFileStream>(fileName, TBRFileStream::fmCreate);
        fileOutput_ = true;
    }
}

// Only a file output needs committing. A memory buffer stays in output_ so Buffer and Lines can
// still read it after Finish. The static_cast relies on OpenOutput setting fileOutput_ only
// together with a TBRFileStream. Moving the stream out means it is destroyed when this scope ends,
// right after Commit, so Output() is null afterwards.
void TBRPAbstractExportFilter::CloseOutput()
{
    if (!fileOutput_ || !output_)
        return;
    std::unique_ptr<TBRByteStream> out = std::move(output_);
    static_cast<TBRFileStream*>(out.get())->Commit();
}

void TBRPAbstractExportFilter::MarkFinished()
{
    finished_ = true;
    FinishedHook();
}

void TBRPAbstractExportFilter::Abort()
{
    // A file stream that is not committed leaves no file behind.
    output_.reset();
    fileOutput_ = false;
    TBRExportFilter::Abort();
}

// A file output or no output gives an empty array, because the cast fails or the pointer is null.
QByteArray TBRPAbstractExportFilter::Buffer() const
{
    auto* memory = dynamic_cast<TBRMemoryStream*>(output_.get());
    return memory ? memory->Data() : QByteArray();
}

// Writes made before OpenOutput, after a file CloseOutput, or after Abort are dropped silently.
void TBRPAbstractExportFilter::Write(const QByteArray& bytes)
{
    if (output_)
        output_->WriteBuffer(bytes.constData(), bytes.size());
}

// ---- TBRTraceFilter ----

namespace {

// Coordinates are traced as whole numbers produced by qv::Round, so fractional device or 0.1 mm
// values appear in the format the header documents.
QString Number(double v)
{
    return QString::number(qv::Round(v));
}

const char* AlignmentWord(TAlignment a)
{
    // taLeftJustify and any value the switch does not name fall through to "left".
    switch (a) {
    case TAlignment::taRightJustify: return "right";
    case TAlignment::taCenter: return "center";
    case TAlignment::taLeftJustify: break;
    }
    return "left";
}

} // namespace

void TBRTraceFilter::Line(const QString& text)
{
    Write((text + QLatin1Char('\n')).toUtf8());
}

void TBRTraceFilter::Start(int pageWidth, int pageLength, const TBRFont& font)
{
    // The output must be open before the first Line, or Write would drop the start line.
    OpenOutput(FileName());
    TBRPAbstractExportFilter::Start(pageWidth, pageLength, font);
    Line(QStringLiteral("start %1 %2").arg(pageWidth).arg(pageLength));
}

void TBRTraceFilter::EndPage() { Line(QStringLiteral("endpage")); }
void TBRTraceFilter::NewPage() { Line(QStringLiteral("newpage")); }

void TBRTraceFilter::Finish()
{
    // The finish line has to be written while the output is still open. MarkFinished runs
    // FinishedHook before CloseOutput, so the hook still sees an open output.
    Line(QStringLiteral("finish"));
    TBRPAbstractExportFilter::Finish();
    MarkFinished();
    CloseOutput();
}

void TBRTraceFilter::GraphicItem(double x, double y, TBRPrintable* control)
{
    // A null control is traced with "-" as its class name.
    QString line = QStringLiteral("graphic %1 %2 %3")
                       .arg(QString::fromLatin1(control ? control->ClassName() : "-"), Number(x), Number(y));
    if (const auto* g = dynamic_cast<const TBRGraphicPrintable*>(control)) {
        // QColor::name gives "#rrggbb"; upper-casing it produces the #RRGGBB form in the trace.
        auto colour = [](QRgb c) { return QColor::fromRgb(c).name().toUpper(); };
        line += QStringLiteral(" %1 pen %2 %3 %4 brush %5 %6")
                    .arg(QString::fromLatin1(BRShapeTypeName(g->Figure())), colour(g->Pen.color))
                    .arg(g->Pen.width)
                    .arg(QString::fromLatin1(BRPenStyleName(g->Pen.style)), colour(g->Brush.color),
                         QString::fromLatin1(BRBrushStyleName(g->Brush.style)));
    }
    Line(line);
}

void TBRTraceFilter::BandNotice(TBRCustomBand* band, double x, double y, double expansion)
{
    // A null band leaves the name field empty, so two blanks follow "band".
    Line(QStringLiteral("band %1 %2 %3 %4").arg(band ? band->Name() : QString(), Number(x), Number(y), Number(expansion)));
}

void TBRTraceFilter::TextOut(double x, double y, const TBRFont&, TBRColor, TAlignment alignment, const QString& text,
                             bool rightToLeft)
{
    // The "rtl " marker carries its own blank, so the text follows it directly, e.g. "text 10 20
    // right rtl abc"; without it the text follows the alignment word.
    Line(QStringLiteral("text %1 %2 %3 %4%5")
             .arg(Number(x), Number(y), QString::fromLatin1(AlignmentWord(alignment)),
                  rightToLeft ? QStringLiteral("rtl ") : QString(), text));
}

QStringList TBRTraceFilter::Lines() const
{
    // A file output makes Buffer empty, so only memory output yields lines here.
    QString text = QString::fromUtf8(Buffer());
    // Chopping the final newline keeps split from adding a trailing empty line. An empty buffer
    // gives an empty list rather than one empty string.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

// ---- TBRExportFilterLibrary ----

void TBRExportFilterLibrary::Register(const QString& name, const QString& extension, FilterClass create)
{
    entries_.push_back({name, extension, std::move(create)});
}

QString TBRExportFilterLibrary::SaveDialogFilter() const
{
    // The band report entry always comes first. Each entry then adds its name once and its
    // extension twice, e.g. "Trace" with "TXT" adds "|Trace (*.TXT)|*.TXT".
    QString text = QString::fromUtf8(SBRBandReportFile) + QStringLiteral("(*.BRP)|*.BRP");
    for (const Entry& e : entries_)
        text += QStringLiteral("|%1 (*.%2)|*.%2").arg(e.Name, e.Extension);
    return text;
}

TBRExportFilterLibrary& BRExportFilterLibrary()
{
    // A function-local static, built on the first call; every caller shares this one instance.
    static TBRExportFilterLibrary library;
    return library;
}
