#pragma once
// The component and control bases of the report model, and its font.
//  - TBRComponent: an owner with its owned components in creation order, Name,
//    Tag, free notification and a destroying flag. Not a QObject: the preview
//    worker reads the model while the UI thread owns every QObject.
//  - TBRControl: a component placed on a parent control, with plain pixel
//    bounds, colour, Enabled/Visible and a font that may follow its parent's.
//  - TBRFont: a font as reports keep it (Size in points, Height in pixels at
//    the resolution it was made for), turned into a canvas font on demand.
#include "platform/dataset_read.h"
#include "report/canvas.h"

#include <QObject>
#include <QPointer>
#include <QRgb>
#include <QString>
#include <climits>
#include <cstdint>
#include <vector>

class TBandRep;

// Colours are opaque QRgb values; the names are the class library's sixteen.
using TBRColor = QRgb;
inline constexpr TBRColor clBlack = 0xFF000000, clMaroon = 0xFF800000, clGreen = 0xFF008000,
                          clOlive = 0xFF808000, clNavy = 0xFF000080, clPurple = 0xFF800080,
                          clTeal = 0xFF008080, clGray = 0xFF808080, clSilver = 0xFFC0C0C0,
                          clRed = 0xFFFF0000, clLime = 0xFF00FF00, clYellow = 0xFFFFFF00,
                          clBlue = 0xFF0000FF, clFuchsia = 0xFFFF00FF, clAqua = 0xFF00FFFF,
                          clWhite = 0xFFFFFFFF;

enum TBROperation : uint8_t { opInsert, opRemove };

class TBRComponent {
public:
    // Registers with `owner`, which frees it when it is destroyed itself.
    explicit TBRComponent(TBRComponent* owner = nullptr);
    virtual ~TBRComponent();
    TBRComponent(const TBRComponent&) = delete;
    TBRComponent& operator=(const TBRComponent&) = delete;

    // The class name without namespace ("TBRBand"), as filters and tools show it.
    virtual const char* ClassName() const { return "TBRComponent"; }

    TBRComponent* Owner() const { return owner_; }
    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TBRComponent* Components(int i) const { return components_[static_cast<size_t>(i)]; }
    const std::vector<TBRComponent*>& OwnedComponents() const { return components_; }
    // An owned component by name, any case; nullptr when none has it.
    TBRComponent* FindComponent(const QString& name) const;

    const QString& Name() const { return name_; }
    virtual void SetName(const QString& name) { name_ = name; }
    // Called once every property of a read design is set.
    virtual void Loaded() {}
    intptr_t Tag = 0;
    // The window that stands for this component on screen (a form's dialog,
    // a data module): the data sets among its children and those of its
    // widgets belong to the component. Set on the UI thread.
    QPointer<QObject> Window;

    // Both components learn (Notification with opRemove) when the other goes away.
    void FreeNotification(TBRComponent* other);
    void RemoveFreeNotification(TBRComponent* other);
    bool Destroying() const { return destroying_; }

protected:
    // `component` was inserted into this owner (opInsert) or is going away
    // (opRemove). The base forgets a removed component and passes the notice
    // on to every owned component.
    virtual void Notification(TBRComponent* component, TBROperation operation);
    // The first step of destruction: raises the destroying flag, tells the
    // free-notification partners and the owner, frees the owned components and
    // leaves the owner. Destructors of classes that others watch call it first,
    // so every notice reaches a whole object. Runs once.
    void BeginDestroy();
    // Part of BeginDestroy: a control frees the controls placed on it and
    // leaves its parent; nothing for plain components.
    virtual void ReleasePlacement() {}

private:
    void InsertComponent(TBRComponent* c);
    void RemoveComponent(TBRComponent* c);

    TBRComponent* owner_ = nullptr;
    std::vector<TBRComponent*> components_;
    std::vector<TBRComponent*> freeNotifies_;
    QString name_;
    bool destroying_ = false;
};

// A data set placed on a form: the reports of the form offer its fields to
// expressions as DATASET.FIELD. The data set stays its maker's; the link
// forgets it when it goes away.
class TBRDataSetLink : public TBRComponent, private qv::DataSetWatcher {
public:
    TBRDataSetLink(TBRComponent* owner, qv::DataSetRead* dataSet);
    ~TBRDataSetLink() override;
    const char* ClassName() const override { return "TBRDataSetLink"; }
    qv::DataSetRead* DataSet() const { return dataSet_; }

private:
    void DataSetDestroyed(qv::DataSetRead* dataSet) override;
    qv::DataSetRead* dataSet_ = nullptr;
};

// The class library's bidi modes: which way a control's text reads and
// whether its alignment is mirrored.
enum class TBiDiMode : uint8_t { bdLeftToRight, bdRightToLeft, bdRightToLeftNoAlign, bdRightToLeftReadingOnly };

// The largest font size in points: a character taller than any paper.
inline constexpr int BRMaxFontSize = 1000;

// Font styles are TBRFontStyle bits (canvas.h).
class TBRFont {
public:
    // Arial, 10 points, at the screen's resolution.
    TBRFont();
    TBRFont(const QString& name, int size);

    QString Name = QStringLiteral("Arial");
    uint8_t Style = 0;
    TBRColor Color = clBlack;
    // The character set (qv::csDefault, csHebrew, csArabic, ...): the code
    // page a PDF file writes the font's texts in.
    int Charset = 1;

    // Points; negative when Height gives the cell height instead.
    int Size() const;
    void SetSize(int points);
    // Pixels at PixelsPerInch(); negative for the character height without
    // internal leading, as Size sets it.
    int Height() const { return height_; }
    // Kept within ±INT_MAX, so that its size either way is defined.
    void SetHeight(int pixels) { height_ = pixels == INT_MIN ? -INT_MAX : pixels; }
    int PixelsPerInch() const { return ppi_; }

    // The canvas font at `dpi` device pixels per inch.
    TBRFontSpec Spec(int dpi) const;
    bool operator==(const TBRFont&) const = default;

private:
    int height_;
    int ppi_;
};

class TBRCustomBand;
class TBRPrintable;

class TBRControl : public TBRComponent {
public:
    explicit TBRControl(TBRComponent* owner = nullptr);
    ~TBRControl() override;
    const char* ClassName() const override { return "TBRControl"; }

    TBRControl* Parent() const { return parent_; }
    // Moves the control onto `parent` (or off any with nullptr).
    virtual void SetParent(TBRControl* parent);
    const std::vector<TBRControl*>& ChildControls() const { return controls_; }
    // The report the control prints on; nullptr while it is on none.
    virtual TBandRep* ParentReport() const { return nullptr; }
    // The control as a printable, nullptr when it is none: asked for every
    // band printed, where a dynamic_cast costs.
    virtual TBRPrintable* AsPrintable() { return nullptr; }
    // The control as a band, nullptr when it is none (asked per text printed).
    virtual TBRCustomBand* AsBand() { return nullptr; }

    // Pixel bounds at the report's zoom.
    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    virtual void SetBounds(int left, int top, int width, int height);
    void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
    void SetTop(int v) { SetBounds(left_, v, width_, height_); }
    void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
    void SetHeight(int v) { SetBounds(left_, top_, width_, v); }

    bool Enabled() const { return enabled_; }
    virtual void SetEnabled(bool on) { enabled_ = on; }
    bool Visible() const { return visible_; }
    void SetVisible(bool on) { visible_ = on; }
    TBRColor Color() const { return color_; }
    void SetColor(TBRColor c) { color_ = c; }

    // The parent's font while ParentFont is on, else the control's own.
    const TBRFont& Font() const;
    // Gives the control a font of its own (ParentFont off).
    void SetFont(const TBRFont& f);
    bool ParentFont() const { return parentFont_; }
    // Turning it off keeps the font that was in effect.
    void SetParentFont(bool on);

    // The parent's mode while ParentBiDiMode is on, else the control's own.
    TBiDiMode BiDiMode() const;
    // Gives the control a mode of its own (ParentBiDiMode off).
    void SetBiDiMode(TBiDiMode m);
    bool ParentBiDiMode() const { return parentBiDiMode_; }
    // Turning it off keeps the mode that was in effect.
    void SetParentBiDiMode(bool on);
    // The class library's tests: the text reads right to left in every mode
    // but bdLeftToRight; the alignment is mirrored in bdRightToLeft only.
    bool UseRightToLeftReading() const { return BiDiMode() != TBiDiMode::bdLeftToRight; }
    bool UseRightToLeftAlignment() const { return BiDiMode() == TBiDiMode::bdRightToLeft; }

protected:
    // A control arrived on or left this one.
    virtual void ControlInserted(TBRControl*) {}
    virtual void ControlRemoved(TBRControl*) {}
    void ReleasePlacement() override;

private:
    TBRControl* parent_ = nullptr;
    std::vector<TBRControl*> controls_;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    bool enabled_ = true, visible_ = true;
    TBRColor color_ = clWhite;
    TBRFont font_;
    bool parentFont_ = true;
    TBiDiMode biDiMode_ = TBiDiMode::bdLeftToRight;
    bool parentBiDiMode_ = true;
};
