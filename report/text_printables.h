#pragma once
// The text printables: controls that put text on a band.
//  - BRBreakLines: how a text becomes lines (word wrap or automatic width),
//    over a text-width function.
//  - TBRCustomLabel: the text machinery: the lines of the text, printed on
//    the job's canvas and handed to the export filter, OnPrint, and
//    AutoStretch, which grows the band and carries the lines that do not fit
//    over to the next column or page.
//  - TBRLabel: a fixed caption.
//  - TBRDBText: a field of the current record.
//  - TBRExpr: the value of a report expression, with aggregates.
#include "platform/dataset_read.h"
#include "report/expression.h"
#include "report/printable.h"

#include <QStringList>
#include <functional>

// How a text is cut into lines.
struct TBRLineBreaking {
    int width = 0;         // the room of a line, pixels
    bool autoSize = false; // no wrapping: every paragraph is one line
    bool wordWrap = true;  // off: a paragraph ends at its first overflow
};
using TBRTextWidth = std::function<int(const QString& text)>;

// The lines of `text`: every CR starts a line (a trailing CR gives an empty
// last line), LF is dropped. Words end after a blank or hyphen; a word too
// wide for a line of its own is cut to the characters that fit.
QStringList BRBreakLines(const QString& text, const TBRLineBreaking& how, const TBRTextWidth& width);
// The same lines appended to `out` (a label keeps its list from print to print).
void BRBreakLinesInto(const QString& text, const TBRLineBreaking& how, const TBRTextWidth& width, QStringList& out);

class TBRCustomLabel : public TBRPrintable {
public:
    // (sender, var Value) just before the text prints; a changed value prints
    // once. Runs on the generating thread; never for an empty text.
    using PrintEvent = std::function<void(TBRCustomLabel* sender, QString& value)>;

    explicit TBRCustomLabel(TBRComponent* owner = nullptr);
    const char* ClassName() const override { return "TBRCustomLabel"; }

    bool AutoSize = true;     // the width follows the widest line; no wrapping
    bool AutoStretch = false; // the band grows for lines that do not fit
    bool WordWrap = true;
    PrintEvent OnPrint;

    const QString& Caption() const { return caption_; }
    // Also the text to print; the lines are made again.
    void SetCaption(const QString& text);
    // The text that is formatted and printed.
    const QString& PrintText() const { return printText_; }
    // The lines in print order, and the next one to print.
    const QStringList& OutputLines() const { return outputLines_; }
    int CurrentLine() const { return currentLine_; }

    // The font size a read design stored beside the font, 0 when none was
    // read; Loaded gives it to the font.
    int FontSize() const { return fontSize_; }
    void SetFontSize(int points) { fontSize_ = points; }
    void Loaded() override;

    // Alignment, mirrored when the control's bidi mode asks for it.
    virtual TAlignment EffectiveAlignment() const;

    // True when the lines come from PrintText (false for a memo field).
    virtual bool IsCaptionText() const { return true; }
    // Makes OutputLines; with AutoSize the control's width follows them.
    virtual void FormatText();

    void Prepare() override;
    void Print(int ofsX, int ofsY) override;
    void SetName(const QString& name) override;
    void SetParent(TBRControl* parent) override;

    // The width an automatic size gives a line in the control's font: at
    // least the font's own (unhinted) advance, which printers and PDF viewers
    // draw, plus 1.
    int BoxWidth(const QString& text) const;
    // The height of a line in the control's font, screen pixels at its zoom.
    int LineHeightPixels() const;

protected:
    void SetPrintText(const QString& text) { printText_ = text; }
    QStringList& MemoLines() { return memoLines_; }
    // Screen pixels at the control's zoom.
    int MeasureWidth(const QString& text) const;

private:
    QString caption_;
    QString printText_;
    QStringList outputLines_;
    QStringList memoLines_;
    int currentLine_ = 0;
    bool resizing_ = false;
    int fontSize_ = 0;
    // The report's height of the label's font, asked for every text; kept
    // for the font it was asked for, and for one job.
    struct KeptHeight {
        bool kept = false;
        TBRFont font;
        int dpi = 0;
        int height = 0;
    };
    mutable KeptHeight lineHeight_;
};

// taLeftJustify and taRightJustify change places; taCenter stays.
TAlignment BRMirroredAlignment(TAlignment a);

class TBRLabel : public TBRCustomLabel {
public:
    using TBRCustomLabel::TBRCustomLabel;
    const char* ClassName() const override { return "TBRLabel"; }
    // TBRLabelEditor ("Text Settings").
    TBREditorClass GetEditorClass() const override;
};

class TBRDBText : public TBRCustomLabel, private qv::DataSetWatcher {
public:
    explicit TBRDBText(TBRComponent* owner = nullptr);
    ~TBRDBText() override;
    const char* ClassName() const override { return "TBRDBText"; }

    qv::DataSetRead* DataSet() const { return dataSet_; }
    void SetDataSet(qv::DataSetRead* ds);
    const QString& DataField() const { return dataField_; }
    // The caption shows the field name.
    void SetDataField(const QString& name);
    // FormatFloat masks for numbers, FormatDateTime masks for dates and times.
    QString Mask;

    bool IsCaptionText() const override { return !isMemo_; }
    // Numbers, dates and times keep their alignment in right-to-left mode.
    TAlignment EffectiveAlignment() const override;
    bool StretchesWithData() const override { return true; }
    void Prepare() override;
    void Print(int ofsX, int ofsY) override;
    void Unprepare() override;
    void GetStretchHeight(double& height) override;
    void GetFieldText(QString& text) override;

private:
    void DataSetDestroyed(qv::DataSetRead* ds) override;
    // The field text of the current record; a memo fills MemoLines instead.
    QString FieldText();

    qv::DataSetRead* dataSet_ = nullptr;
    QString dataField_;
    qv::FieldRead* field_ = nullptr;
    int fieldIndex_ = -1;
    bool fieldOk_ = false;
    bool isMemo_ = false;
};

class TBRExpr : public TBRCustomLabel {
public:
    explicit TBRExpr(TBRComponent* owner = nullptr);
    const char* ClassName() const override { return "TBRExpr"; }
    // TBRExprEditor ("Expression settings").
    TBREditorClass GetEditorClass() const override;

    const QString& Expression() const { return expression_; }
    // The caption shows the expression, or "(none)".
    void SetExpression(const QString& text);
    const QString& Mask() const { return mask_; }
    void SetMask(const QString& mask);
    // The report or sub-detail whose records feed the aggregates.
    TBRComponent* Master() const { return master_; }
    void SetMaster(TBRComponent* master);
    // The aggregates start again after every print.
    bool ResetAfterPrint = false;
    TBREvaluator& Evaluator() { return evaluator_; }

    void Prepare() override;
    void Print(int ofsX, int ofsY) override;
    void Notify(TBRComponent* sender, int operation) override;
    void Unprepare() override;

protected:
    void Notification(TBRComponent* component, TBROperation operation) override;

private:
    QString expression_;
    QString mask_;
    TBRComponent* master_ = nullptr;
    TBREvaluator evaluator_;
};
