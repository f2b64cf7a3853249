#pragma once
// Controllers drive the data-dependent middle of a report: a controller walks
// its data set (or asks OnNeedData for records when it has none), prints its
// detail band once per record, prints group headers and footers when group
// expressions change value, runs nested sub-detail controllers before or
// after each detail, and prints a header band before and a footer band after
// the loop. The report places the bands (TBandRep::PrintBand); a controller
// only decides which band comes next.
//  - TBRCustomController: wiring, nesting and groups; Execute prints nothing
//    but the nested controllers.
//  - TBRController: the detail loop; the only kind made.
#include "report/bands.h"
#include "platform/dataset_read.h"

#include <vector>

class TBRController;

class TBRCustomController : public TBRComponent, private qv::DataSetWatcher {
public:
    // `owner` is the report or the controller band that makes the controller;
    // its name names the controller's expression variable.
    explicit TBRCustomController(TBRComponent* owner = nullptr);
    ~TBRCustomController() override;
    const char* ClassName() const override { return "TBRCustomController"; }

    // The report, controller or controller band this one is nested under.
    // Other kinds are refused (false, nothing changes).
    TBRComponent* Master() const { return master_; }
    bool SetMaster(TBRComponent* master);
    // What nested items name as their Master: the controller itself, or the
    // report or controller band that owns it.
    TBRComponent* MasterIdentity() const { return identity_; }
    void SetMasterIdentity(TBRComponent* identity) { identity_ = identity; }
    TBandRep* ParentReport() const { return report_; }
    void SetParentReport(TBandRep* report) { report_ = report; }

    // Print the header, one empty detail and the footer when there is no record.
    bool PrintIfEmpty = true;
    // Runs before its master's detail band instead of after it.
    bool PrintBefore() const { return printBefore_; }
    virtual void SetPrintBefore(bool on) { printBefore_ = on; }
    qv::DataSetRead* DataSet() const { return dataSet_; }
    void SetDataSet(qv::DataSetRead* ds);
    TBRCustomBand* DetailBand() const { return detailBand_; }
    void SetDetailBand(TBRCustomBand* band) { SetBand(detailBand_, band); }
    TBRCustomBand* HeaderBand() const { return headerBand_; }
    void SetHeaderBand(TBRCustomBand* band) { SetBand(headerBand_, band); }
    TBRCustomBand* FooterBand() const { return footerBand_; }
    void SetFooterBand(TBRCustomBand* band) { SetBand(footerBand_, band); }
    TBRNeedDataEvent OnNeedData;
    // Records printed so far in this run.
    int DetailNumber() const { return detailNumber_; }

    // Built by Setup.
    const std::vector<TBRCustomController*>& BeforeList() const { return before_; }
    const std::vector<TBRCustomController*>& AfterList() const { return after_; }
    const std::vector<TBRGroup*>& Groups() const { return groups_; }

    // The protocol: Setup, Prepare, Execute, Unprepare, in this order.
    virtual TBREvValue GetValue() const;
    // Collects the nested controllers and the groups whose Master is our master identity.
    virtual void Setup();
    virtual void Execute();
    virtual void Prepare();
    virtual void Unprepare();
    virtual void RunAfter();
    virtual void RunBefore();
    virtual void PrintEmpty();
    // Appends the bands in print order; a band already there is skipped, and
    // every band brings its chain of child bands.
    virtual void AddBandsToReport(std::vector<TBRCustomBand*>& order);
    // Adds an active data set to the report's DataSets while a job runs.
    virtual void RegisterDataSet() {}
    virtual void UpdateVariable();

    // Groups: CheckGroups answers whether a group changed; new headers print
    // outer first, footers inner first.
    bool CheckGroups();
    void PrintGroupHeaders();
    void PrintGroupFooters();
    // At a new column: headers of groups that ask for it on the new page.
    void ReprintGroupHeaders();

    // Printables told of every processed record (code ncRecordProcessed).
    void RegisterClient(TBRPrintable* client);
    void NotifyClients();

protected:
    void Notification(TBRComponent* component, TBROperation operation) override;
    void DataSetDestroyed(qv::DataSetRead* ds) override;
    // One group's value check.
    static bool CheckGroup(TBRGroup& group);
    void PrintBand(TBRCustomBand* band);
    // Appends `band` and its child chain unless already there or going away.
    static void AddBand(std::vector<TBRCustomBand*>& order, TBRCustomBand* band);
    void SetDetailNumber(int n) { detailNumber_ = n; }

private:
    void SetBand(TBRCustomBand*& slot, TBRCustomBand* band);
    void ScanForNested(TBRComponent* owner);
    void ReevaluateFrom(size_t first);

    TBRComponent* master_ = nullptr;
    std::vector<TBRCustomController*> after_, before_;
    std::vector<TBRGroup*> groups_;
    TBRComponent* identity_;
    TBandRep* report_ = nullptr;
    bool printBefore_ = false;
    std::vector<TBRPrintable*> clients_;
    TBREvElement* variable_ = nullptr;
    qv::DataSetRead* dataSet_ = nullptr;
    TBRCustomBand *detailBand_ = nullptr, *footerBand_ = nullptr, *headerBand_ = nullptr;
    int detailNumber_ = 0;
};

class TBRController : public TBRCustomController {
public:
    using TBRCustomController::TBRCustomController;
    const char* ClassName() const override { return "TBRController"; }

    // The detail loop.
    void Execute() override;
    void PrintEmpty() override;
    // Also finds whether the data set is a query with a parameter named like
    // a variable of the report's Functions.
    void Prepare() override;
    void AddBandsToReport(std::vector<TBRCustomBand*>& order) override;
    void RegisterDataSet() override;
    // The query's parameters take the values of their variables at each run.
    bool QueryParameters() const { return queryParameters_; }

private:
    bool HasData() const;
    void AskForData(bool& more);
    // Closes the query, sets each parameter named like a variable from the
    // variable's value (when its kind fits the parameter's) and reopens it.
    void RefreshQueryParameters();

    bool queryParameters_ = false;
};
