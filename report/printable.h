#pragma once
// TBRPrintable: the base of every control that prints on a band or directly
// on the report. It keeps its position and size in report units, draws its
// frame, aligns itself inside its band, and takes part in the print protocol
// the band drives: Prepare before generation, Print once or more per band,
// Unprepare after it. Descendants add what they draw.
// TBRPrintableEditor: the quick-edit protocol of a printable (its text, font,
// colour, alignment and a settings dialog), made by the printable's editor
// class.
#include "report/units.h"

#include <memory>
#include <vector>

class QObject;
class QWidget;
class TBRPrintableEditor;
// Makes the editor of a printable.
using TBREditorClass = std::unique_ptr<TBRPrintableEditor> (*)(TBRPrintable* printable);

enum class TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };

// Codes of TBRPrintable::Notify.
enum TBRNotifyCode : int {
    ncRecordProcessed = 0, // a record of the controller the printable registered with was processed
    ncAlignToBand = 2,     // the band was resized: align again
};

class TBRPrintable : public TBRControl {
public:
    // 10 x 10 pixels, opaque, white.
    explicit TBRPrintable(TBRComponent* owner = nullptr);
    ~TBRPrintable() override;
    const char* ClassName() const override { return "TBRPrintable"; }
    TBRPrintable* AsPrintable() override { return this; }

    TAlignment Alignment() const { return alignment_; }
    virtual void SetAlignment(TAlignment a);
    bool AlignToBand() const { return alignToBand_; }
    void SetAlignToBand(bool on);
    TBRFrame& Frame() { return frame_; }
    const TBRFrame& Frame() const { return frame_; }
    TBRPrintableSize& Size() { return size_; }
    const TBRPrintableSize& Size() const { return size_; }
    // True when the control does not draw its background.
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool on) { transparent_ = on; }

    TBandRep* ParentReport() const override { return report_; }
    // The report and its zoom; Top and Left are set again to follow the zoom.
    void SetParentReport(TBandRep* report);
    TBRPrinter* BRPrinter() const { return printer_; }
    bool Prepared() const { return prepared_; }
    // False while the printable has more to print on a following column.
    bool Finished() const { return finished_; }

    // The class of the printable's quick editor (TBRPrintableEditor here).
    virtual TBREditorClass GetEditorClass() const;

    // The print protocol.
    // False only for a control that is disabled and visible.
    virtual bool IsPrintable() const;
    // Left edge, right edge or centre of the band, by Alignment (pixels).
    virtual void AlignToBandNow();
    virtual void Prepare();
    // OfsX, OfsY: the band's position on the page, 0.1 mm.
    virtual void Print(int ofsX, int ofsY);
    virtual void Notify(TBRComponent* sender, int operation);
    virtual void Unprepare();
    // Pixels the current value needs; the base leaves `height` alone.
    virtual void GetStretchHeight(double& height);
    virtual void GetFieldText(QString& text);
    // True for the printables a band asks for a stretch height (data texts
    // and images).
    virtual bool StretchesWithData() const { return false; }

    void SetBounds(int left, int top, int width, int height) override;
    void SetParent(TBRControl* parent) override;

    // Where the printable sits, exactly: its size's values and its pixels.
    // An automatic size moves a printable as it prints; a job that comes to
    // nothing puts back what it moved, so that the next job does not depend
    // on how far that one got.
    struct Placement {
        std::vector<double> size;
        int left = 0, top = 0, width = 0, height = 0;
    };
    Placement SavedPlacement() const;
    void RestorePlacement(const Placement& p);

protected:
    void SetFinished(bool on) { finished_ = on; }

private:
    bool aligning_ = false;
    TAlignment alignment_ = TAlignment::taLeftJustify;
    bool alignToBand_ = false;
    TBRFrame frame_{this};
    bool prepared_ = false;
    TBandRep* report_ = nullptr;
    bool finished_ = true;
    TBRPrinter* printer_ = nullptr;
    TBRPrintableSize size_{this};
    bool transparent_ = false;
};

// A printable that offers a picture; the report's BackImageControl names one
// placed on the report, drawn behind every page.
class TBRPictureSource {
public:
    virtual ~TBRPictureSource() = default;
    virtual QImage PictureImage() const = 0;
};

// The quick editor of a printable; the base edits nothing and offers no dialog.
class TBRPrintableEditor {
public:
    explicit TBRPrintableEditor(TBRPrintable* printable) : printable_(printable) {}
    virtual ~TBRPrintableEditor() = default;
    TBRPrintableEditor(const TBRPrintableEditor&) = delete;
    TBRPrintableEditor& operator=(const TBRPrintableEditor&) = delete;

    TBRPrintable* Printable() const { return printable_; }
    // The form whose datasets the editor's expressions may use (may be none).
    const QObject* OwnerForm = nullptr;

    virtual void GetFontAndColor(TBRFont&, TBRColor&) const {}
    // The class of printable the editor edits.
    virtual const char* PrintableClass() const { return "TBRPrintable"; }
    virtual QString GetText() const { return {}; }
    // The stem of new components' names, and what the editor edits.
    virtual QString NamePrefix() const { return {}; }
    virtual QString Description() const { return {}; }
    virtual TAlignment GetAlignment() const { return TAlignment::taLeftJustify; }
    virtual void SetAlignment(TAlignment) {}
    virtual void SetColor(TBRColor) {}
    virtual void SetFont(const TBRFont&) {}
    virtual void SetText(const QString&) {}
    // The settings dialog; true when the user confirmed.
    virtual bool EditDialog(QWidget*) { return false; }

private:
    TBRPrintable* printable_;
};
