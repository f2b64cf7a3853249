// Component and control bases: ownership, free notification, placement and
// the font that follows the parent.
#include "platform/round.h"
#include "tests/report/report_test_util.h"

#include <climits>
#include <gtest/gtest.h>

namespace {

// Records the removals it hears of, and whether the removed one was still
// marked as going away.
class Listener : public TBRComponent {
public:
    using TBRComponent::TBRComponent;
    std::vector<TBRComponent*> removed;
    std::vector<bool> destroying;

protected:
    void Notification(TBRComponent* c, TBROperation op) override
    {
        TBRComponent::Notification(c, op);
        if (op == opRemove) {
            removed.push_back(c);
            destroying.push_back(c->Destroying());
        }
    }
};

TEST(Component, TheOwnerFreesWhatItOwnsAndHearsOfEveryRemoval)
{
    auto* form = new Listener;
    auto* a = new TBRComponent(form);
    a->SetName("Alpha");
    auto* b = new Listener(form);
    auto* grandChild = new TBRComponent(a);
    EXPECT_EQ(form->ComponentCount(), 2);
    EXPECT_EQ(form->FindComponent("ALPHA"), a);
    EXPECT_EQ(form->FindComponent(""), nullptr);
    EXPECT_EQ(grandChild->Owner(), a);

    delete a; // frees its own, leaves the owner; siblings hear of it
    EXPECT_EQ(form->ComponentCount(), 1);
    EXPECT_EQ(form->removed, std::vector<TBRComponent*>{a});
    EXPECT_EQ(b->removed, std::vector<TBRComponent*>{a});
    EXPECT_EQ(form->destroying, std::vector<bool>{true});
    delete form;
}

TEST(Component, FreeNotificationWorksBothWays)
{
    Listener watcher;
    auto* watched = new Listener;
    watcher.FreeNotification(watched);
    watcher.FreeNotification(watched); // once is enough
    delete watched;
    EXPECT_EQ(watcher.removed.size(), 1u);

    auto* first = new Listener;
    Listener second;
    first->FreeNotification(&second);
    second.RemoveFreeNotification(first);
    delete first;
    EXPECT_TRUE(second.removed.empty());
}

class Control : public brtest::MetricTest {};

TEST_F(Control, ControlsGoWithTheirParentAndFollowItsFont)
{
    TBandRep report;
    auto* band = new TBRBand; // owned by nobody: the report frees it with itself
    band->SetParent(&report);
    EXPECT_TRUE(band->ParentFont());
    EXPECT_EQ(band->Font().Name, "Arial");
    TBRFont times(QStringLiteral("Times New Roman"), 12);
    report.SetFont(times);
    EXPECT_EQ(band->Font(), times);
    // Switched off, the band keeps the font it had.
    band->SetParentFont(false);
    report.SetFont(TBRFont());
    EXPECT_EQ(band->Font(), times);
    band->SetParentFont(true);
    EXPECT_EQ(band->Font(), report.Font());
    // Its own font switches ParentFont off.
    band->SetFont(times);
    EXPECT_FALSE(band->ParentFont());
}

TEST(Font, SizeAndHeightAsTheClassLibraryKeepsThem)
{
    const int ppi = ScreenPixelsPerInch();
    TBRFont f;
    EXPECT_EQ(f.Size(), 10);
    EXPECT_EQ(f.Height(), -qv::MulDiv(10, ppi, 72));
    f.SetHeight(-qv::MulDiv(10, ppi, 72));
    EXPECT_EQ(f.Size(), 10);
    f.SetSize(-10); // a cell height
    EXPECT_GT(f.Height(), 0);
    f.SetSize(12);
    f.Style = fsBold | fsItalic;
    const TBRFontSpec spec = f.Spec(600);
    EXPECT_EQ(spec.name, "Arial");
    EXPECT_EQ(spec.height, qv::MulDiv(qv::MulDiv(12, ppi, 72), 600, ppi));
    EXPECT_EQ(spec.style, fsBold | fsItalic);
}

// Sizes at the ends of 32 bits keep their sign and the largest magnitude
// either way: nothing is negated out of the range.
TEST(Font, ExtremeSizesStayDefined)
{
    struct Case {
        const char* what;
        void (TBRFont::*set)(int);
        int value;
        bool cellHeight; // Height() > 0
    };
    const Case cases[] = {
        {"size INT_MIN", &TBRFont::SetSize, INT_MIN, true},
        {"size INT_MAX", &TBRFont::SetSize, INT_MAX, false},
        {"height INT_MIN", &TBRFont::SetHeight, INT_MIN, false},
        {"height INT_MAX", &TBRFont::SetHeight, INT_MAX, true},
    };
    for (const Case& c : cases) {
        TBRFont f;
        (f.*c.set)(c.value);
        EXPECT_EQ(f.Height() > 0, c.cellHeight) << c.what;
        EXPECT_NE(f.Height(), INT_MIN) << c.what;
        EXPECT_EQ(f.Size() < 0, c.cellHeight) << c.what;
        EXPECT_EQ(f.Spec(600).height, INT_MAX) << c.what;
    }
}

} // namespace
