#pragma once
// The bands of a report: horizontal strips that carry printables and print
// as a whole. Their type decides when the report and its controllers print
// them; flags on the band steer page breaks.
//  - TBRBasePanel: a control with a frame and a zoom that it passes on.
//  - TBRCustomBand: what every band has (flags, size, child and linked band,
//    height pre-calculation, growth while printing).
//  - TBRBand: a band of a chosen type; TBRChildBand: printed right after its
//    parent band; TBRGroup: a group header with its footer and expression.
//  - TBRControllerBand, TBRSubDetail: bands that own a controller, which walks
//    a data set of its own for every record of its master.
//  - TBandRepBands: the report's switches that create or free its bands.
// Plain flags are public fields; properties whose setting does more than
// store have a setter.
#include "report/expression.h"
#include "report/units.h"

#include <functional>
#include <memory>

class TBRBand;
class TBRChildBand;
class TBRController;
class TBRCustomController;
class TBRPrintable;

// Asks for records where a controller has no active data set. Runs on the
// thread that generates (a preview's worker).
using TBRNeedDataEvent = std::function<void(TBRComponent* sender, bool& moreData)>;

enum TBRBandType : uint8_t {
    rbTitle, rbPageHeader, rbDetail, rbPageFooter, rbSummary, rbGroupHeader, rbGroupFooter, rbSubDetail,
    rbColumnHeader, rbOverlay, rbChild,
};
inline constexpr int BRBandTypeCount = 11;

// "Title", "Page Header", ... and the name stems "TitleBand", "PageHeaderBand", ...
QString BRBandTypeName(TBRBandType t);
QString BRBandTypeComponentName(TBRBandType t);
// Where a band made beside `beside` goes: its owner, or itself when it has none.
TBRComponent* BROwnerForNew(TBRComponent* beside);
// `stem` followed by the first number from 1 up that no component of `owner` uses.
QString BRUniqueComponentName(const TBRComponent* owner, const QString& stem);

class TBRBasePanel : public TBRControl {
public:
    explicit TBRBasePanel(TBRComponent* owner = nullptr);
    const char* ClassName() const override { return "TBRBasePanel"; }

    TBRFrame& Frame() { return frame_; }
    const TBRFrame& Frame() const { return frame_; }
    int Zoom() const { return zoom_; }
    // A value other than 0 is kept and passed to every printable and panel on it.
    virtual void SetZoom(int percent);

private:
    TBRFrame frame_{this};
    int zoom_ = 100;
};

class TBRCustomBand : public TBRBasePanel {
public:
    using BeforePrintEvent = std::function<void(TBRCustomBand* sender, bool& printBand)>;
    using AfterPrintEvent = std::function<void(TBRCustomBand* sender, bool bandPrinted)>;

    explicit TBRCustomBand(TBRComponent* owner = nullptr);
    ~TBRCustomBand() override;
    const char* ClassName() const override { return "TBRCustomBand"; }
    TBRCustomBand* AsBand() override { return this; }
    // The band as a child band, nullptr when it is none (asked per band printed).
    virtual TBRChildBand* AsChildBand() { return nullptr; }

    // Published properties. The events run on the thread that generates.
    AfterPrintEvent AfterPrint;
    BeforePrintEvent BeforePrint;
    bool AlignToBottom = false;   // placed on the page's bottom margin
    bool TransparentBand = false; // false: the band's rectangle is filled with Color
    bool ForceNewColumn = false, ForceNewPage = false;
    bool PreCaluculateBandHeight = false; // the background takes the pre-calculated height
    bool KeepOnOnePage = false;   // a new column first when the pre-calculated height does not fit
    TBRBandSize& Size() { return size_; }
    const TBRBandSize& Size() const { return size_; }

    TBRBandType BandType() const { return bandType_; }
    QString BandTypeName() const { return BRBandTypeName(bandType_); }
    QString BandTypeComponentName() const { return BRBandTypeComponentName(bandType_); }

    // The first child band whose ParentBand is this band; HasChild is true when there is one.
    TBRChildBand* ChildBand() const;
    bool HasChild() const { return ChildBand() != nullptr; }
    // On: a new unnamed child band. Off: frees the child; its own child moves up.
    void SetHasChild(bool on);
    // A band kept with this one in the space check. A chain that leads back
    // here is refused: nothing changes and the result is false.
    TBRCustomBand* LinkBand() const { return linkBand_; }
    bool SetLinkBand(TBRCustomBand* band);

    TBandRep* ParentReport() const override { return report_; }
    // Also hands the report to the printables on the band.
    virtual void SetParentReport(TBandRep* report);
    // The controller whose detail band this is; set by that controller.
    TBRCustomController* BandController() const { return bandController_; }
    void SetBandController(TBRCustomController* c) { bandController_ = c; }

    // Run-time state of a job: the device rectangle of the last placement, the
    // extra height printables claimed (0.1 mm) and the pre-calculated height.
    QRect PrintRect;
    double Expansion = 0;
    double PrecalculatedHeight = 0;

    // The height the band needs for the current record's stretching printables, 0.1 mm.
    double PrecalculateHeight() const;
    // Whether the band can grow by `amount` (0.1 mm) in the space left.
    bool CanExpand(double amount) const;
    // Grows the band for a printable; see bands.cpp for the protocol.
    bool ExpandBand(double amount, bool& started, double& newExpansion);

    void SetParent(TBRControl* parent) override;
    void SetBounds(int left, int top, int width, int height) override;
    void SetZoom(int percent) override;

protected:
    friend class TBandRep; // a page footer's child prints as a page footer
    void SetBandType(TBRBandType t) { bandType_ = t; }
    void Notification(TBRComponent* component, TBROperation operation) override;
    // The printables placed directly on the band.
    std::vector<TBRPrintable*> Printables() const;

private:
    TBRBandSize size_{this};
    TBRBandType bandType_ = rbTitle;
    TBRCustomBand* linkBand_ = nullptr;
    TBandRep* report_ = nullptr;
    TBRCustomController* bandController_ = nullptr;
};

class TBRBand : public TBRCustomBand {
public:
    explicit TBRBand(TBRComponent* owner = nullptr) : TBRCustomBand(owner) {}
    const char* ClassName() const override { return "TBRBand"; }
    using TBRCustomBand::SetBandType;
};

class TBRChildBand : public TBRCustomBand {
public:
    explicit TBRChildBand(TBRComponent* owner = nullptr);
    const char* ClassName() const override { return "TBRChildBand"; }
    TBRChildBand* AsChildBand() override { return this; }

    TBRCustomBand* ParentBand() const { return parentBand_; }
    // Refused (false, nothing changes) when the chain of parent bands from
    // `band` leads back to this band.
    bool SetParentBand(TBRCustomBand* band);

protected:
    void Notification(TBRComponent* component, TBROperation operation) override;

private:
    TBRCustomBand* parentBand_ = nullptr;
};

class TBRGroup : public TBRCustomBand {
public:
    explicit TBRGroup(TBRComponent* owner = nullptr);
    const char* ClassName() const override { return "TBRGroup"; }

    QString Expression;
    bool ReprintOnNewPage = false;
    TBRBand* FooterBand() const { return footerBand_; }
    // The footer's type becomes rbGroupFooter.
    void SetFooterBand(TBRBand* band);
    TBRComponent* Master() const { return master_; }
    // Only a controller band or a report (or nothing); false otherwise.
    bool SetMaster(TBRComponent* master);
    TBREvaluator& Evaluator() { return evaluator_; }

    // State of the detail loop.
    bool Changed = false, HasValue = false, InGroup = false;
    int HeaderPage = 1;
    TBREvValue LastValue;

    void SetParent(TBRControl* parent) override;

protected:
    void Notification(TBRComponent* component, TBROperation operation) override;

private:
    TBRBand* footerBand_ = nullptr;
    TBRComponent* master_ = nullptr;
    TBREvaluator evaluator_;
};

class TBRControllerBand : public TBRCustomBand {
public:
    explicit TBRControllerBand(TBRComponent* owner = nullptr);
    ~TBRControllerBand() override;
    const char* ClassName() const override { return "TBRControllerBand"; }

    TBRComponent* Master() const { return master_; }
    // Only a controller band or a report (or nothing), and not one whose chain
    // of masters leads back here; false otherwise.
    virtual bool SetMaster(TBRComponent* master);
    TBRController* Controller() const { return controller_; }

    // Appends the bands this one prints to the report's print order.
    virtual void AddToReport(std::vector<TBRCustomBand*>& order);
    virtual void RegisterVariable();
    virtual void UnregisterVariable();
    // The expression variable's name; empty, so none is registered.
    virtual QString VariableName() const { return QString(); }

    void SetName(const QString& name) override;
    void SetParent(TBRControl* parent) override;
    void SetParentReport(TBandRep* report) override;

protected:
    virtual TBRController* CreateController();
    void Notification(TBRComponent* component, TBROperation operation) override;

private:
    TBRComponent* master_ = nullptr;
    TBRController* controller_ = nullptr; // owned component
    bool variableRegistered_ = false;
};

class TBRSubDetail;

// The header and footer switches of a sub-detail.
class TBRSubDetailGroupBands {
public:
    explicit TBRSubDetailGroupBands(TBRSubDetail* band) : band_(band) {}
    bool HasHeader() const;
    void SetHasHeader(bool on);
    bool HasFooter() const;
    void SetHasFooter(bool on);

private:
    TBRSubDetail* band_;
};

class TBRSubDetail : public TBRControllerBand {
public:
    explicit TBRSubDetail(TBRComponent* owner = nullptr);
    const char* ClassName() const override { return "TBRSubDetail"; }

    TBRSubDetailGroupBands& Bands() { return bands_; }
    // Forwarded to the controller.
    qv::DataSetRead* DataSet() const;
    void SetDataSet(qv::DataSetRead* ds);
    TBRBand* HeaderBand() const;
    // The header's type becomes rbGroupHeader.
    void SetHeaderBand(TBRBand* band);
    TBRBand* FooterBand() const;
    // The footer's type becomes rbGroupFooter.
    void SetFooterBand(TBRBand* band);
    const TBRNeedDataEvent& OnNeedData() const;
    void SetOnNeedData(TBRNeedDataEvent e);
    bool PrintBefore() const;
    void SetPrintBefore(bool on);
    bool PrintIfEmpty() const;
    void SetPrintIfEmpty(bool on);

    void AddToReport(std::vector<TBRCustomBand*>& order) override;

private:
    TBRSubDetailGroupBands bands_{this};
};

class TBandRepBands {
public:
    explicit TBandRepBands(TBandRep* report) : report_(report) {}

    // Switch indexes 1 title, 2 page header, 3 column header, 4 detail,
    // 6 page footer, 7 summary.
    static TBRBandType TypeOfIndex(int index);
    // True when the report has a band of that type.
    bool Has(int index) const;
    // On: a new band of the type, unless there is one. Off: frees the first one.
    void Set(int index, bool on);

    bool HasTitle() const { return Has(1); }
    void SetHasTitle(bool on) { Set(1, on); }
    bool HasPageHeader() const { return Has(2); }
    void SetHasPageHeader(bool on) { Set(2, on); }
    bool HasColumnHeader() const { return Has(3); }
    void SetHasColumnHeader(bool on) { Set(3, on); }
    bool HasDetail() const { return Has(4); }
    void SetHasDetail(bool on) { Set(4, on); }
    bool HasPageFooter() const { return Has(6); }
    void SetHasPageFooter(bool on) { Set(6, on); }
    bool HasSummary() const { return Has(7); }
    void SetHasSummary(bool on) { Set(7, on); }

private:
    TBandRep* report_;
};
