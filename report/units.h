#pragma once
// Measurements of a report design. Every value is kept in the engine's native
// unit, 0.1 mm, and read and written in the report's chosen unit.
//  - TBRUnitBase: the conversions, the unit in use and the zoom.
//  - TBRBandSize, TBRPrintableSize: a band's or a printable's size; they keep
//    the control's pixel bounds in step with the values.
//  - TBRPage: paper, margins, columns and orientation of a report.
//  - TBRFrame: the lines around a report, band or printable, drawn on a canvas
//    and handed to the export filter.
#include "report/component.h"
#include "report/printer.h"

#include <QRect>
#include <vector>

class TBRCanvas;
class TBRCustomBand;
class TBRPrintable;

enum class TBRUnit : uint8_t { MM, Inches, Pixels, Characters, Native };

// The largest length or position (0.1 mm, either sign) a design may hold:
// 100 m, so that sums of positions stay far inside 32 bits at any device
// resolution.
inline constexpr double BRMaxMeasure = 1000000;

enum class TPrinterOrientation : uint8_t { poPortrait, poLandscape };

// True when the locale in force measures in inches (QLocale(), which tests pin
// with QLocale::setDefault).
bool BRUsesInches();

class TBRUnitBase {
public:
    TBRUnitBase();
    virtual ~TBRUnitBase() = default;
    TBRUnitBase(const TBRUnitBase&) = delete;
    TBRUnitBase& operator=(const TBRUnitBase&) = delete;

    TBRUnit Units() const { return units_; }
    virtual void SetUnits(TBRUnit u);
    // A temporary switch: SwitchUnits saves the unit in use, RestoreUnits brings it back.
    void SwitchUnits(TBRUnit u);
    void RestoreUnits();

    int Zoom() const { return zoom_; }
    void SetZoom(int percent);
    // The report whose font drives the Characters unit.
    TBandRep* ParentReport() const { return report_; }
    void SetParentReport(TBandRep* report) { report_ = report; }
    // Screen pixels per inch, captured when the object was made.
    int PixelsPerInch() const { return ppi_; }
    // True while the object itself moves its control.
    bool SettingBounds() const { return settingBounds_; }

    // 0.1 mm to `u` and back; `horizontal` picks the axis of Characters.
    double FromNative(TBRUnit u, bool horizontal, double v) const;
    double ToNative(TBRUnit u, bool horizontal, double v) const;

    // Recomputes the control's pixel bounds.
    void Update() { UpdateControl(); }

    // The streamed "Values" list: every value in 0.1 mm, in streamed order.
    const std::vector<double>& Values() const { return values_; }

    // A value by index in 0.1 mm, without any conversion.
    double NativeValue(int index) const { return values_[static_cast<size_t>(index)]; }
    void SetNativeValue(int index, double v);

protected:
    // The values with their axes (true: horizontal) and first contents.
    void DefineValues(std::vector<bool> horizontal, std::vector<double> initial);
    double Value(int index) const;
    void SetValue(int index, double v);
    virtual void UpdateControl() {}
    // Raises the setting-bounds flag for the life of the guard.
    struct BoundsGuard {
        explicit BoundsGuard(TBRUnitBase& u) : u_(u) { u_.settingBounds_ = true; }
        ~BoundsGuard() { u_.settingBounds_ = false; }
        TBRUnitBase& u_;
    };
    // round(value in pixels at the zoom).
    int PixelValue(int index) const;

private:
    int ppi_;
    TBRUnit units_;
    TBRUnit savedUnits_;
    TBandRep* report_ = nullptr;
    bool settingBounds_ = false;
    int zoom_ = 100;
    std::vector<double> values_;
    std::vector<bool> horizontal_;
};

class TBRBandSize : public TBRUnitBase {
public:
    explicit TBRBandSize(TBRCustomBand* band);

    double Height() const { return Value(ixHeight); }
    void SetHeight(double v) { SetValue(ixHeight, v); }
    double Width() const { return Value(ixWidth); }
    void SetWidth(double v) { SetValue(ixWidth, v); }

    // Value indexes, as the streamed list holds them.
    enum Index { ixHeight, ixWidth };

protected:
    void UpdateControl() override;

private:
    TBRCustomBand* band_;
};

class TBRPrintableSize : public TBRUnitBase {
public:
    explicit TBRPrintableSize(TBRPrintable* printable);

    double Height() const { return Value(ixHeight); }
    void SetHeight(double v) { SetValue(ixHeight, v); }
    double Left() const { return Value(ixLeft); }
    void SetLeft(double v) { SetValue(ixLeft, v); }
    double Top() const { return Value(ixTop); }
    void SetTop(double v) { SetValue(ixTop, v); }
    double Width() const { return Value(ixWidth); }
    void SetWidth(double v) { SetValue(ixWidth, v); }

    // Value indexes, as the streamed list holds them.
    enum Index { ixHeight, ixLeft, ixTop, ixWidth };

protected:
    void UpdateControl() override;

private:
    TBRPrintable* printable_;
};

class TBRPage : public TBRUnitBase {
public:
    // US defaults (Letter, 0.5 inch margins, Inches) or A4, 10 mm margins, MM.
    explicit TBRPage(TBandRep* report);

    double BottomMargin() const { return Value(ixBottomMargin); }
    void SetBottomMargin(double v) { SetValue(ixBottomMargin, v); }
    double Length() const { return Value(ixLength); }
    void SetLength(double v) { SetValue(ixLength, v); }
    double TopMargin() const { return Value(ixTopMargin); }
    void SetTopMargin(double v) { SetValue(ixTopMargin, v); }
    double Width() const { return Value(ixWidth); }
    void SetWidth(double v) { SetValue(ixWidth, v); }
    double LeftMargin() const { return Value(ixLeftMargin); }
    void SetLeftMargin(double v) { SetValue(ixLeftMargin, v); }
    double RightMargin() const { return Value(ixRightMargin); }
    void SetRightMargin(double v) { SetValue(ixRightMargin, v); }
    double ColumnSpace() const { return Value(ixColumnSpace); }
    void SetColumnSpace(double v) { SetValue(ixColumnSpace, v); }

    int Columns() const { return columns_; }
    // Takes only values above 0.
    void SetColumns(int n);
    TPrinterOrientation Orientation() const { return orientation_; }
    // Applies the paper size again in the new orientation.
    void SetOrientation(TPrinterOrientation o);
    TBRPaperSize PaperSize() const { return paperSize_; }
    // A size of the paper table sets Width and Length; Default and Custom keep them.
    void SetPaperSize(TBRPaperSize p);
    bool Ruler() const { return ruler_; }
    void SetRuler(bool on) { ruler_ = on; }

    // Value indexes, as the streamed list holds them.
    enum Index { ixBottomMargin, ixLength, ixTopMargin, ixWidth, ixLeftMargin, ixRightMargin, ixColumnSpace };

private:
    int columns_ = 1;
    TPrinterOrientation orientation_ = TPrinterOrientation::poPortrait;
    TBRPaperSize paperSize_ = TBRPaperSize::A4;
    bool ruler_ = true;
};

class TBRFrame {
public:
    explicit TBRFrame(TBRControl* parent) : parent_(parent) {}
    TBRFrame(const TBRFrame&) = delete;
    TBRFrame& operator=(const TBRFrame&) = delete;
    // Copies the settings, not the parent.
    void Assign(const TBRFrame& other);

    TBRColor Color = clBlack;
    bool DrawTop = false, DrawBottom = false, DrawLeft = false, DrawRight = false;
    TBRPenStyle Style = TBRPenStyle::Solid;
    // Points (1/72 inch); -1 is a hairline of one device unit, 0 draws nothing.
    int Width = 1;

    TBRControl* Parent() const { return parent_; }
    // True when at least one side is drawn.
    bool AnyFrame() const { return DrawTop || DrawBottom || DrawLeft || DrawRight; }
    // Draws into `rect` (device units, right and bottom exclusive) scaled by
    // the device units per 0.1 mm; while the parent's report exports, the
    // frame also goes to the export filter as shapes.
    void PaintIt(TBRCanvas& canvas, const QRect& rect, double xFactor, double yFactor) const;

private:
    // hx, hy: the line widths in device units.
    void Export(int left, int top, int right, int bottom, double hx, double hy) const;
    double LineExtent(int strip, double factor) const;

    TBRControl* parent_;
};
