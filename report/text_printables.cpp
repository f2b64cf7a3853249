/*
 * Turns a label's text into lines and prints them on a band, on the canvas and to an export
 * filter. BRBreakLinesInto splits a text at CR, drops LF and breaks each paragraph with a
 * caller-supplied width function. TBRCustomLabel::FormatText feeds it the print text or the memo
 * lines and, with AutoSize, sets the control's width to the widest line. Print lets OnPrint change
 * the text once, formats, then writes lines until the box is full, growing the band under
 * AutoStretch and keeping currentLine_ so a later call continues. TBRDBText takes its text from a
 * dataset field found in Prepare, and TBRExpr takes it from an evaluator whose aggregates
 * accumulate on record notifications.
 */
#include "report/text_printables.h"

#include "platform/convert.h"
#include "platform/round.h"
#include "report/band_report.h"
#include "report/bands.h"
#include "report/controller.h"
#include "report/export_filter.h"
#include "report/expression_editor.h"
#include "report/label_editor.h"
#include "report/resource_strings.h"
#include "report/shapes.h"
#include "report/text_measures.h"

#include <QFontMetrics>
#include <QRegularExpression>
#include <cmath>

// ---- line breaking ----

namespace {

bool IsBreak(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('-') || c == QLatin1Char('\r');
}

// Greedy: words are added while the line fits, and an overflow flushes the line. With 10 px per
// character and a room of 40, "ab cd" gives "ab " (30), then "ab cd" is 50 > 40, so "ab " goes out
// and "cd" starts the next line, giving ["ab ", "cd"].
void BreakParagraph(const QString& p, const TBRLineBreaking& how, const TBRTextWidth& width, QStringList& out)
{
    if (how.autoSize) {
        out << p;
        return;
    }
    // Lines already in `out` belong to earlier paragraphs; counting them lets the end tell whether
    // this paragraph added any.
    const qsizetype before = out.size();
    QString line;
    bool lineDone = false;
    for (qsizetype i = 0; i < p.size() && !lineDone;) {
        qsizetype j = i;
        while (j < p.size() && !IsBreak(p[j]))
            ++j;
        if (j < p.size())
            ++j; // the break character stays with its word
        QString word = p.mid(i, j - i);
        i = j;
        // Strictly greater: a line exactly as wide as the room still fits.
        if (width(line + word) > how.width) {
            // The characters are taken while the line stays strictly narrower than the room. With
            // room 25 and 10 px per character, "abcd" keeps "ab", because "abc" (30) is not < 25,
            // and "cd" is dropped.
            if (line.isEmpty()) {
                // The word alone is too wide: the characters that fit, the rest is lost.
                while (!word.isEmpty() && width(line + word.front()) < how.width) {
                    line += word.front();
                    word.remove(0, 1);
                }
                word.clear();
            }
            out << line;
            line.clear();
            // After the flush, a word too wide for a line of its own is chopped from its end until
            // it fits (here equal width fits), goes out as its own line, and the next line starts
            // empty.
            if (!word.isEmpty() && width(word) > how.width) {
                // A room of 0 drops the word without measuring its shorter forms.
                if (how.width == 0)
                    word.clear();
                while (!word.isEmpty() && width(word) > how.width)
                    word.chop(1);
                if (!word.isEmpty())
                    out << word;
                word.clear();
            }
            // Without word wrap the paragraph ends at its first overflow.
            if (!how.wordWrap)
                lineDone = true;
        }
        // Either the word that fitted, or after a flush the overflowing word that starts the next
        // line, or nothing when it was cut.
        line += word;
    }
    // An empty paragraph still is a line; a cut word leaves no empty one behind.
    if (!lineDone && (!line.isEmpty() || out.size() == before))
        out << line;
}

} // namespace

void BRBreakLinesInto(const QString& text, const TBRLineBreaking& how, const TBRTextWidth& width, QStringList& out)
{
    // Most texts are one paragraph: nothing to remove or split.
    if (!text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n'))) {
        BreakParagraph(text, how, width, out);
        return;
    }
    // LF goes before the split, so CR LF and a lone CR each give one break while a lone LF joins
    // its neighbours: "a\r\nb" gives ["a", "b"] but "a\nb" gives ["ab"]. A trailing CR makes an
    // empty last paragraph, and so an empty line.
    QString t = text;
    t.remove(QLatin1Char('\n'));
    for (const QString& p : t.split(QLatin1Char('\r')))
        BreakParagraph(p, how, width, out);
}

QStringList BRBreakLines(const QString& text, const TBRLineBreaking& how, const TBRTextWidth& width)
{
    QStringList out;
    BRBreakLinesInto(text, how, width, out);
    return out;
}

// ---- TBRCustomLabel ----

TAlignment BRMirroredAlignment(TAlignment a)
{
    switch (a) {
    case TAlignment::taLeftJustify: return TAlignment::taRightJustify;
    case TAlignment::taRightJustify: return TAlignment::taLeftJustify;
    default: return a;
    }
}

TBRCustomLabel::TBRCustomLabel(TBRComponent* owner) : TBRPrintable(owner) {}

// The font size is given to the font only once loading is done, and the lines are made again
// because the font changes their widths.
void TBRCustomLabel::Loaded()
{
    TBRPrintable::Loaded();
    if (fontSize_ > 0) {
        TBRFont f = Font();
        f.SetSize(fontSize_);
        SetFont(f);
        FormatText();
    }
}

TAlignment TBRCustomLabel::EffectiveAlignment() const
{
    return UseRightToLeftAlignment() ? BRMirroredAlignment(Alignment()) : Alignment();
}

// Replaces any text set with SetPrintText, so the caption is what formats until the next
// SetPrintText.
void TBRCustomLabel::SetCaption(const QString& text)
{
    caption_ = text;
    printText_ = text;
    FormatText();
}

void TBRCustomLabel::SetName(const QString& name)
{
    const QString old = Name();
    TBRPrintable::SetName(name);
    // The caption follows the name while it is empty or still equal to the old name; a caption set
    // to anything else stays.
    if (caption_.isEmpty() || caption_ == old)
        SetCaption(name);
}

void TBRCustomLabel::SetParent(TBRControl* parent)
{
    TBRPrintable::SetParent(parent);
    FormatText();
}

// With a report, its measure scaled by zoom/100 (120 px at zoom 150 gives 180); without one, Qt's
// advance at screen resolution, with no zoom.
int TBRCustomLabel::MeasureWidth(const QString& text) const
{
    if (const TBandRep* report = ParentReport())
        return qv::MulDiv(report->TextWidth(Font(), text), Size().Zoom(), 100);
    return QFontMetrics(BRQFont(Font().Spec(ScreenPixelsPerInch()))).horizontalAdvance(text);
}

int TBRCustomLabel::BoxWidth(const QString& text) const
{
    // The screen's advance, and the unhinted one printers draw.
    int width;
    double design;
    if (const TBandRep* report = ParentReport()) {
        const brmeasure::Extent e = report->TextExtents(Font(), text);
        width = qv::MulDiv(e.width, Size().Zoom(), 100);
        design = e.design;
    } else {
        width = MeasureWidth(text);
        design = brmeasure::DesignWidth(Font().Spec(ScreenPixelsPerInch()), text);
    }
    // The design term is rounded up and then gets the +1: a hinted width of 100 and a design width
    // of 101.3 at zoom 100 give max(100, 102 + 1) = 103.
    return std::max(width, static_cast<int>(std::ceil(design * Size().Zoom() / 100)) + 1);
}

int TBRCustomLabel::LineHeightPixels() const
{
    const TBandRep* report = ParentReport();
    if (!report)
        return QFontMetrics(BRQFont(Font().Spec(ScreenPixelsPerInch()))).height() * Size().Zoom() / 100 + 1;
    const TBRFont& font = Font();
    const int dpi = ScreenPixelsPerInch();
    // The kept height is used only for the same font and resolution; Prepare clears it for each
    // job.
    if (!lineHeight_.kept || lineHeight_.dpi != dpi || !(lineHeight_.font == font))
        lineHeight_ = {true, font, dpi, report->TextHeight(font, QStringLiteral("W"))};
    // Integer division truncates: 17 px at zoom 150 gives 25, then 26.
    return lineHeight_.height * Size().Zoom() / 100 + 1;
}

void TBRCustomLabel::FormatText()
{
    // Without a parent the old lines stay as they are.
    if (!Parent())
        return;
    outputLines_.clear();
    const bool hasReport = ParentReport() != nullptr;
    const TBRLineBreaking how{Width(), AutoSize, WordWrap};
    const TBRTextWidth width = [this](const QString& s) { return MeasureWidth(s); };
    // Raises the control to at least one line's height and never lowers it; resizing_ keeps
    // FormatText from resizing again while SetHeight runs.
    auto raiseHeight = [&] {
        if (resizing_ || !hasReport)
            return;
        const int lh = LineHeightPixels();
        if (Height() < lh) {
            resizing_ = true;
            SetHeight(lh);
            resizing_ = false;
        }
    };
    // Three sources: the print text; memo lines copied whole when AutoSize leaves nothing to wrap;
    // or each memo line broken on its own.
    if (IsCaptionText()) {
        BRBreakLinesInto(printText_, how, width, outputLines_);
        raiseHeight();
    } else if (!memoLines_.isEmpty() && AutoSize) {
        outputLines_ = memoLines_;
    } else {
        for (const QString& line : memoLines_)
            BRBreakLinesInto(line, how, width, outputLines_);
    }
    // The width follows the lines only under AutoSize, with a report, and when not already inside
    // a resize.
    if (!AutoSize || resizing_ || !hasReport)
        return;
    int maxWidth = 0;
    for (const QString& line : outputLines_)
        maxWidth = std::max(maxWidth, BoxWidth(line));
    // The frame's lines as wide as they print (points into screen pixels at
    // the zoom, whole pixels up), so that the text fits between them.
    if (Frame().Width > 0) {
        // Points to pixels, rounded up: a width of 1 at 96 dpi and zoom 100 is 1.33, so 2 pixels
        // per side drawn.
        const int line = static_cast<int>(std::ceil(Frame().Width / 72.0 * ScreenPixelsPerInch() * Size().Zoom() / 100));
        if (Frame().DrawLeft)
            maxWidth += line;
        if (Frame().DrawRight)
            maxWidth += line;
    }
    resizing_ = true;
    int left = Left();
    const TAlignment alignment = EffectiveAlignment();
    if (alignment == TAlignment::taRightJustify)
        left = Left() + Width() - maxWidth;
    else if (alignment == TAlignment::taCenter)
        left = Left() + (Width() - maxWidth) / 2; // truncates toward zero
    SetBounds(left, Top(), maxWidth, Height());
    resizing_ = false;
    raiseHeight();
}

// A fresh job: the kept height is dropped and the print text and lines are rebuilt from the
// caption.
void TBRCustomLabel::Prepare()
{
    TBRPrintable::Prepare();
    lineHeight_.kept = false;
    SetCaption(caption_);
}

// Positions are native size values, and the line height is taken in 0.1 mm to step through them.
void TBRCustomLabel::Print(int ofsX, int ofsY)
{
    TBandRep* report = ParentReport();
    TBRPrinter* printer = BRPrinter();
    if (!IsPrintable() || !report || !printer)
        return;
    using S = TBRPrintableSize;
    TBRCanvas* canvas = printer->Canvas();
    const bool drawPages = report->DrawPages() && canvas;
    TBRExportFilter* filter = report->Exporting() ? report->ExportFilter() : nullptr;
    // The canvas font, and the line height in 0.1 mm.
    auto lineHeight = [&] {
        const TBRFont& font = Font();
        if (!canvas)
            return report->TextHeight(font, QStringLiteral("W")) / (ScreenPixelsPerInch() / 254.0);
        // Also sets the canvas font and colour that TextOut below draws with.
        canvas->SetFont(font.Spec(canvas->DpiY()));
        canvas->SetTextColor(font.Color);
        return canvas->TextHeight(QStringLiteral("W")) / printer->YFactor();
    };
    double left = Size().NativeValue(S::ixLeft) + ofsX;
    double top = Size().NativeValue(S::ixTop) + ofsY;
    double height = Size().NativeValue(S::ixHeight);
    const double orgWidth = Size().NativeValue(S::ixWidth);
    double lh = lineHeight();

    QString saved;
    bool changed = false;
    // The handler sees a copy; a changed value becomes the print text and is put back after
    // printing.
    if (!printText_.isEmpty() && OnPrint) {
        saved = printText_;
        QString value = printText_;
        OnPrint(this, value);
        // The handler may change the font or the size.
        height = Size().NativeValue(S::ixHeight);
        lh = lineHeight();
        if (value != printText_) {
            printText_ = value;
            changed = true;
        }
    }
    // Formatting after OnPrint lets the lines and the automatic width follow the changed text, so
    // the width is read again below.
    FormatText();
    const double width = Size().NativeValue(S::ixWidth);
    const TAlignment alignment = EffectiveAlignment();
    const bool rightToLeft = UseRightToLeftReading();
    // An automatic width keeps the right edge or the centre where they were.
    if (AutoSize && alignment == TAlignment::taRightJustify)
        left -= width - orgWidth;
    else if (AutoSize && alignment == TAlignment::taCenter)
        left -= (width - orgWidth) / 2;

    // The export gets a filled rectangle only for a non-transparent, non-white background.
    if (filter && !Transparent() && Color() != clWhite) {
        TBRShape background;
        background.Brush = {Color(), TBRBrushStyle::Solid};
        background.Pen = {Color(), 1, TBRPenStyle::Clear};
        background.SetBounds(printer->XPos(left), printer->YPos(top), printer->XSize(width), printer->YSize(height));
        filter->GraphicItem(background.Left(), background.Top(), &background);
    }
    if (drawPages && !Transparent()) {
        canvas->SetPen({Color(), 0, TBRPenStyle::Solid});
        canvas->SetBrush({Color(), TBRBrushStyle::Solid});
        canvas->FillRect(printer->XPos(left), printer->YPos(top), printer->XPos(left + width), printer->YPos(top + height));
    }
    const double frameLeft = left, frameTop = top;
    // Points to 0.1 mm: 1 point is 3.53, rounded to 4; only the drawn top and left lines move the
    // text.
    const int fw = Frame().AnyFrame() ? qv::RoundInt(Frame().Width / 72.0 * 254) : 0;
    if (Frame().DrawTop)
        top += fw;
    if (Frame().DrawLeft)
        left += fw;
    // A line fits when it ends no more than one unit past the box's bottom, counted from the top
    // after the frame line.
    double bottom = top + height + 1.0;
    double y = top;
    double expanded = 0;

    // Left text starts after the left line, right text ends before the right
    // line, centred text sits in the middle of the box.
    double x = left;
    uint16_t align = taLeft | taTop;
    if (alignment == TAlignment::taRightJustify) {
        align = taRight | taTop;
        x = frameLeft + width - (Frame().DrawRight ? fw : 0);
    } else if (alignment == TAlignment::taCenter) {
        align = taCenter | taTop;
        // Centred text uses the unshifted frame edge, so the left line does not move it.
        x = frameLeft + width / 2;
    }
    // A text that reads right to left is written in that reading order.
    if (rightToLeft)
        align |= taRtlReading;
    if (canvas) {
        canvas->SetBkMode(bkTransparent, Color());
        canvas->SetTextAlign(align);
    }
    // An unfinished label continues from the line where the previous print stopped.
    if (Finished())
        currentLine_ = 0; // a fresh print, not a continuation

    TBRCustomBand* band = Parent() ? Parent()->AsBand() : nullptr;
    bool started = false;
    // The next line fits, when need be by growing the band (never on the report).
    auto fits = [&] {
        if (y + lh <= bottom)
            return true;
        if (!AutoStretch || !band || !band->CanExpand(lh))
            return false;
        const double before = expanded;
        band->ExpandBand(lh, started, expanded);
        bottom = top + height + 1.0 + expanded;
        if (drawPages && !Transparent()) {
            canvas->SetPen({Color(), 0, TBRPenStyle::Solid});
            canvas->SetBrush({Color(), TBRBrushStyle::Solid});
            canvas->FillRect(printer->XPos(left), printer->YPos(top + height + before), printer->XPos(left + width),
                             printer->YPos(top + height + expanded));
        }
        return true;
    };
    const int firstLine = currentLine_;
    while (currentLine_ < outputLines_.size() && fits()) {
        const QString& line = outputLines_[currentLine_];
        // Empty lines draw nothing on the canvas but still take their height and still go to the
        // filter.
        if (drawPages && !line.isEmpty())
            canvas->TextOut(printer->XPos(x), printer->YPos(y), line);
        if (filter)
            filter->TextOut(x, y, Font(), Color(), alignment, line, rightToLeft);
        y += lh;
        ++currentLine_;
    }
    const bool remain = currentLine_ < outputLines_.size();
    // Nothing printed at the top of a column will never fit: the rest is
    // dropped, as without AutoStretch, instead of opening page after page.
    const bool hopeless = currentLine_ == firstLine && ofsY <= report->ColumnTop();
    // Left unfinished, currentLine_ is kept so the next call prints the remaining lines.
    SetFinished(!remain || !AutoStretch || hopeless);
    if (changed)
        printText_ = saved; // the value from OnPrint prints once

    // The frame encloses the grown height too; the corners are inclusive, hence the -1.
    if ((report->DrawPages() || filter) && Frame().AnyFrame() && canvas) {
        const QRect rect(QPoint(printer->XPos(frameLeft), printer->YPos(frameTop)),
                         QPoint(printer->XPos(frameLeft + width) - 1, printer->YPos(frameTop + height + expanded) - 1));
        Frame().PaintIt(*canvas, rect, printer->XFactor(), printer->YFactor());
    }
}

// ---- TBRDBText ----

TBRDBText::TBRDBText(TBRComponent* owner) : TBRCustomLabel(owner) {}

// Stops the dataset from calling back into a destroyed control.
TBRDBText::~TBRDBText()
{
    if (dataSet_)
        dataSet_->RemoveWatcher(this);
}

void TBRDBText::SetDataSet(qv::DataSetRead* ds)
{
    qv::SwitchWatchedDataSet(this, dataSet_, ds);
}

// Clearing field_ and fieldOk_ makes FieldText return empty text from then on.
void TBRDBText::DataSetDestroyed(qv::DataSetRead* ds)
{
    if (ds == dataSet_) {
        dataSet_ = nullptr;
        field_ = nullptr;
        fieldOk_ = false;
    }
}

// Showing the field name also replaces the print text.
void TBRDBText::SetDataField(const QString& name)
{
    dataField_ = name;
    SetCaption(name);
}

// The field is looked up by name once per job and kept by index; a memo field prints from
// MemoLines, so the print text is emptied.
void TBRDBText::Prepare()
{
    TBRCustomLabel::Prepare();
    field_ = dataSet_ ? dataSet_->FindField(dataField_) : nullptr;
    fieldOk_ = field_ != nullptr;
    fieldIndex_ = field_ ? field_->Index() : -1;
    isMemo_ = field_ && field_->IsBlobKind();
    if (isMemo_)
        SetPrintText(QString());
}

// A control with no field counts as a string field and is mirrored.
TAlignment TBRDBText::EffectiveAlignment() const
{
    if (!UseRightToLeftAlignment())
        return Alignment();
    using qv::FieldKind;
    switch (field_ ? field_->Kind() : FieldKind::String) {
    case FieldKind::Integer:
    case FieldKind::SmallInt:
    case FieldKind::Word:
    case FieldKind::Float:
    case FieldKind::Currency:
    case FieldKind::AutoInc:
    case FieldKind::Date:
    case FieldKind::Time:
    case FieldKind::DateTime:
        return Alignment();
    default:
        return BRMirroredAlignment(Alignment());
    }
}

void TBRDBText::Unprepare()
{
    field_ = nullptr;
    TBRCustomLabel::Unprepare();
    // The caption shows the field again, or the name without one.
    SetCaption(dataField_.isEmpty() ? Name() : dataField_);
}

QString TBRDBText::FieldText()
{
    // The field is fetched by the index found in Prepare on every call, and only while the dataset
    // is active.
    field_ = fieldOk_ && dataSet_ && dataSet_->Active() ? dataSet_->FieldByIndex(fieldIndex_) : nullptr;
    if (!field_)
        return QString();
    try {
        if (isMemo_) {
            // "a\r\nb\nc" gives ["a", "b", "c"]; the print text stays empty so FormatText breaks
            // these lines instead.
            MemoLines() = field_->AsString().split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
            return QString();
        }
        const qv::FieldKind kind = field_->Kind();
        // A field without a value has no text, masked or not.
        if (Mask.isEmpty() || kind == qv::FieldKind::String || field_->IsNull())
            return field_->AsString();
        switch (kind) {
        case qv::FieldKind::Integer:
        case qv::FieldKind::SmallInt:
        case qv::FieldKind::Word:
            return qv::FormatFloat(Mask, static_cast<double>(field_->AsInteger()));
        case qv::FieldKind::Float:
        case qv::FieldKind::Currency:
            return qv::FormatFloat(Mask, field_->AsFloat());
        case qv::FieldKind::DateTime:
        case qv::FieldKind::Date:
        case qv::FieldKind::Time:
            return qv::FormatDateTime(Mask, field_->AsDateTime());
        default:
            return field_->AsString(); // no masked form: the text as displayed
        }
    } catch (...) {
        // A field that cannot give its value prints as empty text.
        MemoLines().clear();
        return QString();
    }
}

void TBRDBText::GetFieldText(QString& text)
{
    text = FieldText();
}

void TBRDBText::Print(int ofsX, int ofsY)
{
    if (!IsPrintable())
        return;
    SetPrintText(FieldText());
    TBRCustomLabel::Print(ofsX, ofsY);
}

void TBRDBText::GetStretchHeight(double& height)
{
    SetPrintText(FieldText());
    FormatText();
    const TBandRep* report = ParentReport();
    const int lineHeight = report ? report->TextHeight(Font(), QStringLiteral("W")) : LineHeightPixels();
    // Lines times the zoomed line height: 3 lines of 16 at zoom 150 give 3 × 24 = 72.
    height = OutputLines().size() * qv::MulDiv(lineHeight, Size().Zoom(), 100);
}

// ---- TBRExpr ----

TBRExpr::TBRExpr(TBRComponent* owner) : TBRCustomLabel(owner)
{
    // An empty expression captions the control with the text for no expression in parentheses.
    SetExpression(QString());
}

void TBRExpr::SetExpression(const QString& text)
{
    expression_ = text;
    SetCaption(text.isEmpty() ? QLatin1Char('(') + QString::fromUtf8(SBRNoExpression) + QLatin1Char(')') : text);
}

void TBRExpr::SetMask(const QString& mask)
{
    mask_ = mask;
    // Reapplying the expression resets the caption and print text.
    SetExpression(expression_);
}

void TBRExpr::SetMaster(TBRComponent* master)
{
    master_ = master;
    // Asks to be told when the master goes away, so Notification can clear master_.
    if (master)
        FreeNotification(master);
}

void TBRExpr::Notification(TBRComponent* component, TBROperation operation)
{
    TBRCustomLabel::Notification(component, operation);
    if (operation == opRemove && component == master_)
        master_ = nullptr;
}

void TBRExpr::Prepare()
{
    TBRCustomLabel::Prepare();
    TBandRep* report = ParentReport();
    if (report) {
        evaluator_.SetDataSets(report->DataSets());
        evaluator_.SetEnvironment(&report->Functions());
    }
    evaluator_.Prepare(expression_);
    // Aggregates count the master's records: those of a master report, or of a sub-detail's
    // controller; without a master, the parent report only when the expression has aggregates.
    if (auto* masterReport = dynamic_cast<TBandRep*>(master_))
        masterReport->RegisterClient(this);
    else if (auto* sub = dynamic_cast<TBRSubDetail*>(master_); sub && sub->Controller())
        sub->Controller()->RegisterClient(this);
    else if (!master_ && report && evaluator_.HasAggregates())
        report->RegisterClient(this);
    evaluator_.ResetAggregates();
}

void TBRExpr::Notify(TBRComponent* sender, int operation)
{
    TBRCustomLabel::Notify(sender, operation);
    // Each processed record of the registered source adds to the aggregates.
    if (operation == ncRecordProcessed)
        evaluator_.Accumulate();
}

void TBRExpr::Print(int ofsX, int ofsY)
{
    if (!IsPrintable())
        return;
    const TBREvValue v = evaluator_.Evaluate();
    switch (v.Kind) {
    // Numbers are formatted with the mask; an error prints its message text as it is.
    case TBREvKind::Integer: SetPrintText(qv::FormatFloat(mask_, v.IntValue)); break;
    case TBREvKind::Float: SetPrintText(qv::FormatFloat(mask_, v.FloatValue)); break;
    case TBREvKind::String:
    case TBREvKind::Error: SetPrintText(v.Text); break;
    case TBREvKind::Boolean: SetPrintText(v.BoolValue ? QStringLiteral("True") : QStringLiteral("False")); break;
    }
    TBRCustomLabel::Print(ofsX, ofsY);
    if (ResetAfterPrint)
        evaluator_.ResetAggregates();
}

void TBRExpr::Unprepare()
{
    evaluator_.SetDataSets(nullptr);
    // The data sets are detached before the evaluator is released, and the caption goes back to
    // the expression.
    evaluator_.Release();
    TBRCustomLabel::Unprepare();
    SetExpression(expression_);
}

TBREditorClass TBRLabel::GetEditorClass() const
{
    return &BRCreateLabelEditor;
}

TBREditorClass TBRExpr::GetEditorClass() const
{
    return &BRCreateExprEditor;
}
