// Bands: the report's switches and band names, child chains, refused circular
// links, header and footer types, height pre-calculation, growth while
// printing, and references dropped when a component goes away.
#include "tests/report/report_test_util.h"

#include <gtest/gtest.h>

namespace {

using brtest::JobReport;
using brtest::MetricTest;

// Fixture for the band tests: the report is owned by `form`. `Add` makes a band of type `T` that
// is also owned by `form`, gives it `name` (empty if none is passed) and places it on the report,
// so `report->BandList()` grows by one on each call.
class Bands : public MetricTest {
protected:
    // The constructor body runs after `form` is built, so the report can take `form` as its owner.
    // The fixture never deletes `report` itself.
    Bands() { report = new JobReport(&form); }

    template <class T>
    T* Add(const QString& name = QString())
    {
        // Owner and parent are set apart: `form` owns the band, while `SetParent(report)` is what
        // puts it into the report's band list.
        auto* b = new T(&form);
        b->SetName(name);
        b->SetParent(report);
        return b;
    }

    TBRComponent form;
    JobReport* report;
};

// The switches name each new band after its type plus the first number no component on the owner
// already uses. The unrelated unnamed component does not count, but "DetailBand1" is taken, so the
// detail band becomes "DetailBand2".
TEST_F(Bands, SwitchesCreateNamedBandsAndFreeThem)
{
    new TBRComponent(&form); // an unrelated component
    auto* taken = new TBRComponent(&form);
    taken->SetName("DetailBand1");
    TBandRepBands& bands = report->Bands();
    EXPECT_FALSE(bands.HasTitle());
    bands.SetHasTitle(true);
    // Switching on a second time adds nothing: only two bands exist after title and detail.
    bands.SetHasTitle(true);
    bands.SetHasDetail(true);
    ASSERT_EQ(report->BandList().size(), 2u);
    TBRCustomBand* title = report->BandList()[0];
    EXPECT_EQ(title->Name(), "TitleBand1");
    EXPECT_EQ(title->BandType(), rbTitle);
    EXPECT_EQ(title->Owner(), &form);
    EXPECT_EQ(title->ParentReport(), report);
    EXPECT_EQ(report->BandList()[1]->Name(), "DetailBand2");
    EXPECT_TRUE(bands.HasTitle() && bands.HasDetail());
    EXPECT_FALSE(bands.HasSummary() || bands.HasPageFooter() || bands.HasColumnHeader() || bands.HasPageHeader());

    // A band of the type placed by hand counts too; off frees the first one.
    auto* second = Add<TBRBand>("Second");
    // With two title bands, switching the title off frees the first one ("TitleBand1"). `HasTitle`
    // stays true because `Second` is still a title band, and `BandOfType` now returns it.
    second->SetBandType(rbTitle);
    bands.SetHasTitle(false);
    ASSERT_EQ(report->BandOfType(rbTitle), second);
    EXPECT_TRUE(bands.HasTitle());
    EXPECT_EQ(form.FindComponent("TitleBand1"), nullptr);
    // An index with no band type behind it is ignored, so the band count stays at 2.
    bands.Set(5, true); // no band behind index 5
    EXPECT_EQ(report->BandList().size(), 2u);

    // A report without owner owns its new bands itself.
    JobReport alone;
    // Without an owner the report itself becomes the owner of the band it creates, and numbering
    // starts at 1.
    alone.Bands().SetHasSummary(true);
    EXPECT_EQ(alone.BandOfType(rbSummary)->Owner(), &alone);
    EXPECT_EQ(alone.BandOfType(rbSummary)->Name(), "SummaryBand1");
}

// A band parented to another band is moved to that band's report and appended at the end of its
// list. Parenting to null takes it off the list and clears its report.
TEST_F(Bands, ABandDroppedOnABandLandsOnTheReport)
{
    auto* a = Add<TBRBand>("A");
    auto* b = new TBRBand(&form);
    b->SetParent(a);
    EXPECT_EQ(b->Parent(), report);
    EXPECT_EQ(report->BandList().back(), b);
    b->SetParent(nullptr);
    EXPECT_EQ(report->BandList().size(), 1u);
    EXPECT_EQ(b->ParentReport(), nullptr);
}

// Child chains: `SetHasChild(true)` creates an unnamed child band owned by the parent band's owner
// and placed on the report. It does nothing when a child already exists.
TEST_F(Bands, ChildChainsGrowAndCloseUp)
{
    auto* first = Add<TBRBand>("First");
    EXPECT_FALSE(first->HasChild());
    first->SetHasChild(true);
    TBRChildBand* second = first->ChildBand();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(first->HasChild());
    EXPECT_EQ(second->BandType(), rbChild);
    EXPECT_EQ(second->Name(), ""); // made at run time: no name
    EXPECT_EQ(second->Owner(), &form);
    EXPECT_EQ(second->Parent(), report);
    second->SetHasChild(true);
    TBRChildBand* third = second->ChildBand();
    ASSERT_NE(third, nullptr);
    first->SetHasChild(true); // already there: nothing new
    EXPECT_EQ(report->BandList().size(), 3u);

    // Off on the first band frees the middle one; the third follows the first.
    first->SetHasChild(false);
    // Switching off on `first` frees only its direct child. The grandchild is relinked to `first`,
    // so the list drops from 3 to 2.
    EXPECT_EQ(report->BandList().size(), 2u);
    EXPECT_EQ(first->ChildBand(), third);
    EXPECT_EQ(third->ParentBand(), first);
    // A second switch-off frees `third`, leaving `first` alone in the list.
    first->SetHasChild(false);
    EXPECT_FALSE(first->HasChild());
    EXPECT_EQ(report->BandList().size(), 1u);
}

// Every link setter returns false and leaves the old value when the new link would close a loop,
// point at the band itself, or name the wrong kind of object.
TEST_F(Bands, CircularLinksAreRefusedAndChangeNothing)
{
    auto* a = Add<TBRBand>("A");
    auto* b = Add<TBRBand>("B");
    auto* c = Add<TBRBand>("C");
    // LinkBand
    EXPECT_TRUE(a->SetLinkBand(b));
    EXPECT_TRUE(b->SetLinkBand(c));
    // a→b→c is already in place, so c→a would close a loop of three.
    EXPECT_FALSE(c->SetLinkBand(a));
    EXPECT_FALSE(a->SetLinkBand(a));
    EXPECT_EQ(c->LinkBand(), nullptr);
    EXPECT_EQ(a->LinkBand(), b);

    // ParentBand, through child bands only
    auto* child1 = Add<TBRChildBand>("Child1");
    auto* child2 = Add<TBRChildBand>("Child2");
    EXPECT_TRUE(child1->SetParentBand(a));
    EXPECT_TRUE(child2->SetParentBand(child1));
    // `child2`'s parent is already `child1`, so making `child1` a child of `child2` would form a
    // loop.
    EXPECT_FALSE(child1->SetParentBand(child2));
    EXPECT_FALSE(child1->SetParentBand(child1));
    EXPECT_EQ(child1->ParentBand(), a);

    // Master of controller bands: circles and the wrong kinds
    auto* outer = Add<TBRSubDetail>("Outer");
    auto* inner = Add<TBRSubDetail>("Inner");
    // A sub detail placed on a report without a master gets the report as its master. The setter
    // on the band passes the master on to its controller.
    EXPECT_EQ(outer->Master(), report); // put on a report without a master
    EXPECT_TRUE(inner->SetMaster(outer));
    EXPECT_EQ(inner->Controller()->Master(), outer);
    EXPECT_FALSE(outer->SetMaster(inner));
    EXPECT_FALSE(outer->SetMaster(outer));
    EXPECT_FALSE(outer->SetMaster(a));
    EXPECT_EQ(outer->Master(), report);
    auto* group = Add<TBRGroup>("Group");
    EXPECT_EQ(group->Master(), report);
    EXPECT_FALSE(group->SetMaster(a));
    EXPECT_FALSE(group->SetMaster(&form));
    EXPECT_TRUE(group->SetMaster(inner));
    EXPECT_EQ(group->Master(), inner);
    // The report's own controller also refuses a plain band, yet one controller can take another
    // controller as master.
    EXPECT_FALSE(report->Controller().SetMaster(a));
    EXPECT_TRUE(inner->Controller()->SetMaster(&report->Controller()));
}

// Assigning a header or footer band overwrites that band's type: `footer` goes from `rbDetail` to
// `rbGroupFooter`.
TEST_F(Bands, HeaderAndFooterBandsTakeTheirTypes)
{
    auto* group = Add<TBRGroup>("Group");
    auto* footer = Add<TBRBand>("Footer");
    footer->SetBandType(rbDetail);
    EXPECT_EQ(group->BandType(), rbGroupHeader);
    group->SetFooterBand(footer);
    EXPECT_EQ(footer->BandType(), rbGroupFooter);

    auto* sub = Add<TBRSubDetail>("Sub");
    EXPECT_EQ(sub->BandType(), rbSubDetail);
    // A sub detail's controller uses the sub detail itself as both its detail band and its master
    // identity.
    EXPECT_EQ(sub->Controller()->DetailBand(), sub);
    EXPECT_EQ(sub->Controller()->MasterIdentity(), sub);
    auto* header = Add<TBRBand>("Header");
    sub->SetHeaderBand(header);
    EXPECT_EQ(header->BandType(), rbGroupHeader);
    EXPECT_TRUE(sub->Bands().HasHeader());
    // The same footer band can serve a second owner; its type stays `rbGroupFooter`.
    sub->SetFooterBand(footer);
    EXPECT_EQ(footer->BandType(), rbGroupFooter);

    // The switches make the bands on the report, and free them again.
    auto* other = Add<TBRSubDetail>("Other");
    other->Bands().SetHasHeader(true);
    other->Bands().SetHasFooter(true);
    ASSERT_NE(other->HeaderBand(), nullptr);
    EXPECT_EQ(other->HeaderBand()->BandType(), rbGroupHeader);
    // No band named "GroupHeaderBand1" exists yet (the hand-placed header is named "Header"), so
    // numbering starts at 1.
    EXPECT_EQ(other->HeaderBand()->Name(), "GroupHeaderBand1");
    EXPECT_EQ(other->FooterBand()->BandType(), rbGroupFooter);
    EXPECT_EQ(other->FooterBand()->Parent(), report);
    // The count is taken before the header is switched off, so the drop of exactly one band can be
    // checked.
    const size_t count = report->BandList().size();
    other->Bands().SetHasHeader(false);
    EXPECT_EQ(other->HeaderBand(), nullptr);
    EXPECT_FALSE(other->Bands().HasHeader());
    EXPECT_EQ(report->BandList().size(), count - 1);
}

TEST_F(Bands, TypeTexts)
{
    EXPECT_EQ(BRBandTypeName(rbPageHeader), "Page Header");
    EXPECT_EQ(BRBandTypeName(rbSubDetail), "Sub Detail");
    EXPECT_EQ(BRBandTypeComponentName(rbColumnHeader), "ColumnHeaderBand");
    EXPECT_EQ(BRBandTypeComponentName(rbChild), "ChildBand");
    // Unnamed band: `BandTypeName` depends only on the type, not on the name.
    auto* band = Add<TBRBand>();
    band->SetBandType(rbOverlay);
    EXPECT_EQ(band->BandTypeName(), "Overlay");
}

// Answers a fixed stretch height, in pixels.
class Stretching : public TBRPrintable {
public:
    using TBRPrintable::TBRPrintable;
    // Opts into stretching so that `PrecalculateHeight` asks this control for its height.
    bool StretchesWithData() const override { return true; }
    // Reports `need` whatever the control's bounds are, which lets each case choose the stretch
    // height.
    void GetStretchHeight(double& height) override { height = need; }
    double need = 0;
};

// In native units the band is 254 units high, and F = 96/254 converts pixels to those units. A
// stretching control that needs more than its own height raises the band to its top plus `need`,
// plus the room left below it (band pixels − top − height + 1), all divided by F.
TEST_F(Bands, PrecalculateHeightAddsTheRoomLeftBelowTheGrowingControl)
{
    report->SetUnits(TBRUnit::Native);
    auto* band = Add<TBRBand>("Band");
    band->Size().SetHeight(254);
    const int bandPixels = band->Height();
    constexpr double F = 96.0 / 254.0;
    auto* p = new Stretching(&form);
    p->SetParent(band);
    p->SetBounds(0, 10, 50, 20);
    struct Case {
        int top, height;
        double need;
        double expected;
    } cases[] = {
        {10, 20, 5, 254},                                                    // fits: the band's own height
        {10, 20, 300, (10 + 300) / F + (bandPixels - 10 - 20 + 1) / F},      // grows, keeps the room below
        {bandPixels - 10, 30, 300, (bandPixels - 10 + 300) / F},              // no room below: the gap is 0
    };
    // Case 1 needs 5 pixels, which is less than its height of 20, so the band keeps 254. Case 3
    // reaches 20 pixels below the band, so the room below is taken as 0 rather than a negative
    // value.
    for (const Case& c : cases) {
        p->SetBounds(0, c.top, 50, c.height);
        p->need = c.need;
        EXPECT_NEAR(band->PrecalculateHeight(), c.expected, 1e-9) << c.top << " " << c.need;
    }
    // Disabled controls and controls that do not stretch are not asked.
    p->SetEnabled(false);
    EXPECT_DOUBLE_EQ(band->PrecalculateHeight(), 254);
    p->SetEnabled(true);
    // The shape reaches 1000 pixels down but does not stretch. With `p` needing 0, the band still
    // keeps its own 254.
    auto* shape = new TBRShape(&form);
    shape->SetParent(band);
    shape->SetBounds(0, 0, 10, 1000);
    p->need = 0;
    EXPECT_DOUBLE_EQ(band->PrecalculateHeight(), 254);
}

// With a 100-unit band, `CanExpand(amount)` holds when `Space` ≥ 100 + Expansion + amount; for
// example, 150 ≥ 100 + 0 + 50 but not 100 + 0 + 51.
TEST_F(Bands, ExpandBandGrantsRoomTheReportHas)
{
    report->SetUnits(TBRUnit::Native);
    auto* band = Add<TBRBand>("Band");
    band->Size().SetHeight(100);
    report->SetJob(nullptr, nullptr, true);
    // `result` is true only when the band has not started and its existing expansion already
    // covers the request (80 ≥ 50). Otherwise `amount` is added to `Expansion`, so a request of 90
    // over 80 gives 170 and `started` becomes true. When there is no room, nothing changes and
    // `newExpansion` keeps −1.
    struct Case {
        const char* what;
        int space;
        double expansion, amount;
        bool started;
        bool result, startedAfter;
        double expansionAfter, newExpansion;
    } cases[] = {
        {"grows", 300, 0, 50, false, false, true, 50, 50},
        {"grows again", 300, 50, 30, true, false, true, 80, 80},
        {"room already there", 300, 80, 50, false, true, true, 80, 80},
        {"a first request beyond the room there", 300, 80, 90, false, false, true, 170, 170},
        {"exactly the space left", 150, 0, 50, false, false, true, 50, 50},
        {"no room", 150, 0, 51, false, false, false, 0, -1},
        {"no room for the rest", 150, 40, 20, true, false, true, 40, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // `Space` and `Expansion` are set by hand for each case, so the rows do not build on one
        // another.
        report->Space = c.space;
        band->Expansion = c.expansion;
        bool started = c.started;
        // −1 marks "not written", which is what the rows without room expect.
        double newExpansion = -1;
        EXPECT_EQ(band->CanExpand(c.amount), c.space >= 100 + c.expansion + c.amount);
        EXPECT_EQ(band->ExpandBand(c.amount, started, newExpansion), c.result);
        EXPECT_EQ(started, c.startedAfter);
        EXPECT_DOUBLE_EQ(band->Expansion, c.expansionAfter);
        EXPECT_DOUBLE_EQ(newExpansion, c.newExpansion);
    }
    report->EndJob();
    // Without a job there is no room at all.
    report->Space = -1;
    // After `EndJob`, with `Space` at −1, even a zero request fails. So does a band that is on no
    // report.
    EXPECT_FALSE(band->CanExpand(0));
    TBRBand loose;
    EXPECT_FALSE(loose.CanExpand(0));
}

// Deleting a band, a controller band or a data set sets every pointer to it held by other bands,
// by controllers and by the report back to null.
TEST_F(Bands, RemovingAComponentClearsEveryReferenceToIt)
{
    auto* detail = Add<TBRBand>("Detail");
    detail->SetBandType(rbDetail);
    auto* footer = Add<TBRBand>("Footer");
    auto* link = Add<TBRBand>("Link");
    auto* group = Add<TBRGroup>("Group");
    auto* outer = Add<TBRSubDetail>("Outer");
    auto* inner = Add<TBRSubDetail>("Inner");
    auto* child = Add<TBRChildBand>("Child");
    group->SetFooterBand(footer);
    detail->SetLinkBand(link);
    child->SetParentBand(link);
    inner->SetMaster(outer);
    group->SetMaster(outer);
    outer->SetFooterBand(footer);
    // The report controller's detail band is only set once the print order has been worked out.
    report->BandsInPrintOrder(); // binds the report's controller to its bands
    EXPECT_EQ(report->Controller().DetailBand(), detail);

    // `footer` is shared by `group` and `outer`; both lose it.
    delete footer;
    EXPECT_EQ(group->FooterBand(), nullptr);
    EXPECT_EQ(outer->FooterBand(), nullptr);
    delete link;
    EXPECT_EQ(detail->LinkBand(), nullptr);
    EXPECT_EQ(child->ParentBand(), nullptr);
    // Deleting `outer` clears the master on `inner`, on `inner`'s controller and on `group`.
    delete outer;
    EXPECT_EQ(inner->Master(), nullptr);
    EXPECT_EQ(inner->Controller()->Master(), nullptr);
    EXPECT_EQ(group->Master(), nullptr);
    delete detail;
    EXPECT_EQ(report->Controller().DetailBand(), nullptr);
    EXPECT_EQ(report->BandOfType(rbDetail), nullptr);

    qv::MemDataSet* data = new qv::MemDataSet("Data");
    report->SetDataSet(data);
    inner->SetDataSet(data);
    // The data set is held by both the report and a sub detail; both are cleared.
    delete data;
    EXPECT_EQ(report->DataSet(), nullptr);
    EXPECT_EQ(inner->DataSet(), nullptr);

    // A report that goes takes the bands placed on it along.
    delete report;
    EXPECT_EQ(form.FindComponent("Inner"), nullptr);
    EXPECT_EQ(form.ComponentCount(), 0);
}

} // namespace
