// The quick editors of labels and expressions, and the report's print setup.
#include "report/expression_builder.h"
#include "report/expression_editor.h"
#include "report/label_editor.h"
#include "report/print_dialog.h"
#include "report/text_printables.h"
#include "tests/report/dialog_script.h"
#include "tests/report/report_test_util.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

using brtest::DialogScript;
using brtest::Innermost;

namespace {

// Gives each test a report in millimetres with a fixed-size label captioned Zeit and an expression
// 1+1. Both have the report as owner and parent, and the fixture does not free the pointers.
class PrintableEditors : public brtest::MetricTest {
protected:
    void SetUp() override
    {
        report.SetUnits(TBRUnit::MM);
        label = new TBRLabel(&report);
        label->SetParent(&report);
        label->SetCaption(QStringLiteral("Zeit"));
        // AutoSize off keeps the 30.25 by 5 size set below, which the form then shows as 30.25 and
        // 5.
        label->AutoSize = false;
        label->Size().SetWidth(30.25);
        label->Size().SetHeight(5);
        expr = new TBRExpr(&report);
        expr->SetParent(&report);
        expr->SetExpression(QStringLiteral("1+1"));
    }

    // The scripts test this for null to learn whether the settings form is open; the expression
    // form is found the same way and cast in its own test.
    static TBRTextSettingsForm* Form() { return Innermost<TBRTextSettingsForm>(); }

    static void Shot(const char* name)
    {
        // Grabs the open form only when a screenshot path is configured; an empty path skips the
        // shot.
        if (const QString path = qvtest::ScreenshotPath(QString::fromUtf8(name)); !path.isEmpty())
            Form()->grab().save(path);
    }

    TBandRep report;
    TBRLabel* label = nullptr;
    TBRExpr* expr = nullptr;
};

} // namespace

TEST_F(PrintableEditors, EditorClassesOfLabelAndExpression)
{
    // GetEditorClass returns a factory; calling it with the printable yields an editor bound to
    // that printable, and the editor's setters write straight through to it.
    std::unique_ptr<TBRPrintableEditor> le = label->GetEditorClass()(label);
    EXPECT_STREQ(le->PrintableClass(), "TBRLabel");
    EXPECT_EQ(le->NamePrefix(), QStringLiteral("BRLABEL"));
    EXPECT_EQ(le->Description(), QStringLiteral("Text Control"));
    EXPECT_EQ(le->GetText(), QStringLiteral("Zeit"));
    le->SetText(QStringLiteral("Lauf"));
    EXPECT_EQ(label->Caption(), QStringLiteral("Lauf"));
    le->SetAlignment(TAlignment::taCenter);
    EXPECT_EQ(label->Alignment(), TAlignment::taCenter);
    le->SetColor(clYellow);
    TBRFont font;
    TBRColor color = clBlack;
    // color starts black and is overwritten with the label's yellow, so the value read comes from
    // the label.
    le->GetFontAndColor(font, color);
    EXPECT_EQ(color, clYellow);

    std::unique_ptr<TBRPrintableEditor> ee = expr->GetEditorClass()(expr);
    EXPECT_STREQ(ee->PrintableClass(), "TBRExpr");
    EXPECT_EQ(ee->NamePrefix(), QStringLiteral("BREXPR"));
    EXPECT_EQ(ee->Description(), QStringLiteral("Expression Control"));
    EXPECT_EQ(ee->GetText(), QStringLiteral("1+1"));
    ee->SetText(QStringLiteral("2*3"));
    EXPECT_EQ(expr->Expression(), QStringLiteral("2*3"));

    // Other printables keep the empty base editor.
    TBRPrintable plain(&report);
    // EditDialog on the base editor returns false, the same result a cancelled form gives below.
    std::unique_ptr<TBRPrintableEditor> pe = plain.GetEditorClass()(&plain);
    EXPECT_STREQ(pe->PrintableClass(), "TBRPrintable");
    EXPECT_TRUE(pe->NamePrefix().isEmpty());
    EXPECT_FALSE(pe->EditDialog(nullptr));
}

TEST_F(PrintableEditors, LabelFormWritesTextSizeAndFlagsOnOK)
{
    DialogScript s;
    // The step runs once the settings form is open. Start comes before EditDialog because the form
    // is only open while EditDialog runs, and accept() ends it.
    s.When("form", [] { return Form() != nullptr; }, [] {
        TBRTextSettingsForm* f = Form();
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Text Settings"));
        EXPECT_EQ(f->Value()->text(), QStringLiteral("Zeit"));
        EXPECT_EQ(f->WidthEdit()->text(), QStringLiteral("30.25"));
        EXPECT_EQ(f->HeightEdit()->text(), QStringLiteral("5"));
        EXPECT_FALSE(f->AutosizeBox()->isChecked());
        // Only caption, width, stretch and transparency change; the height field is left at 5 and
        // must come back unchanged.
        f->Value()->setText(QStringLiteral("Laufzeit"));
        f->WidthEdit()->setText(QStringLiteral("18.5"));
        f->StretchBox()->setChecked(true);
        f->TransparentBox()->setChecked(true);
        Shot("label-editor.png");
        f->accept();
    });
    s.Start();
    std::unique_ptr<TBRPrintableEditor> ed = label->GetEditorClass()(label);
    EXPECT_TRUE(ed->EditDialog(nullptr));
    EXPECT_TRUE(s.Finished());
    EXPECT_EQ(label->Caption(), QStringLiteral("Laufzeit"));
    EXPECT_DOUBLE_EQ(label->Size().Width(), 18.5);
    EXPECT_DOUBLE_EQ(label->Size().Height(), 5);
    EXPECT_FALSE(label->AutoSize);
    EXPECT_TRUE(label->AutoStretch);
    EXPECT_TRUE(label->Transparent());
}

TEST_F(PrintableEditors, UntouchedSizesKeepTheirExactValues)
{
    // A width that has no short decimal image in millimetres.
    label->Size().SetNativeValue(TBRPrintableSize::ixWidth, 1000.0 / 3.0);
    // Read back in millimetres before the edit so that the exact double can be compared
    // afterwards.
    const double width = label->Size().Width();
    DialogScript s;
    s.When("form", [] { return Form() != nullptr; }, [] { Form()->accept(); });
    s.Start();
    EXPECT_TRUE(label->GetEditorClass()(label)->EditDialog(nullptr));
    // Exact equality: accepting an unchanged field must not rewrite the width from its shortened
    // text.
    EXPECT_EQ(label->Size().Width(), width);
}

TEST_F(PrintableEditors, ANonNumberKeepsTheFormOpenWithTheFieldMarked)
{
    DialogScript s;
    s.When("form", [] { return Form() != nullptr; }, [] {
         TBRTextSettingsForm* f = Form();
         // Each accept() with a bad number returns with the form still visible and only the
         // offending field marked, so the script can correct it and accept again.
         f->HeightEdit()->setText(QStringLiteral("x5"));
         f->accept();
         EXPECT_TRUE(f->isVisible());
         EXPECT_TRUE(TBRTextSettingsForm::Marked(f->HeightEdit()));
         EXPECT_FALSE(TBRTextSettingsForm::Marked(f->WidthEdit()));
         // A decimal comma is not the program's separator.
         f->HeightEdit()->setText(QStringLiteral("7,5"));
         f->accept();
         EXPECT_TRUE(f->isVisible());
         // This third accept closes the form, and EditDialog returns true with the height 7.5.
         f->HeightEdit()->setText(QStringLiteral("7.5"));
         f->accept();
     });
    s.Start();
    EXPECT_TRUE(label->GetEditorClass()(label)->EditDialog(nullptr));
    EXPECT_TRUE(s.Finished());
    EXPECT_DOUBLE_EQ(label->Size().Height(), 7.5);
}

TEST_F(PrintableEditors, CancelChangesNothing)
{
    // Both printables are used through their TBRCustomLabel base, so the same form and the same
    // checks cover the label and the expression.
    for (TBRCustomLabel* p : {static_cast<TBRCustomLabel*>(label), static_cast<TBRCustomLabel*>(expr)}) {
        const QString caption = p->Caption();
        const double w = p->Size().Width(), h = p->Size().Height();
        const bool autoSize = p->AutoSize;
        DialogScript s;
        s.When("form", [] { return Form() != nullptr; }, [] {
            TBRTextSettingsForm* f = Form();
            f->Value()->setText(QStringLiteral("anders"));
            f->WidthEdit()->setText(QStringLiteral("99"));
            // Flipping the box rather than setting it makes the change real whichever way AutoSize
            // stood.
            f->AutosizeBox()->setChecked(!f->AutosizeBox()->isChecked());
            f->TransparentBox()->setChecked(true);
            f->reject();
        });
        s.Start();
        EXPECT_FALSE(p->GetEditorClass()(p)->EditDialog(nullptr));
        EXPECT_EQ(p->Caption(), caption);
        EXPECT_EQ(p->Size().Width(), w);
        EXPECT_EQ(p->Size().Height(), h);
        EXPECT_EQ(p->AutoSize, autoSize);
        // Transparent starts false for both, so a true here could only come from the rejected box.
        EXPECT_FALSE(p->Transparent());
    }
    EXPECT_EQ(expr->Expression(), QStringLiteral("1+1"));
}

TEST_F(PrintableEditors, ExpressionFormWithBuilderAndMask)
{
    QWidget ownerForm;
    DialogScript s;
    // The first step edits the form and clicks the builder button; the builder steps then run
    // while the form stays open underneath.
    s.When("form", [] { return Form() != nullptr; }, [&] {
         auto* f = dynamic_cast<TBRExprEditorForm*>(Form());
         ASSERT_NE(f, nullptr);
         EXPECT_EQ(f->windowTitle(), QStringLiteral("Expression settings"));
         // The OwnerForm set on the editor before EditDialog is passed on to the form.
         EXPECT_EQ(f->OwnerForm(), &ownerForm);
         EXPECT_EQ(f->Value()->text(), QStringLiteral("1+1"));
         f->Mask()->setCurrentText(QStringLiteral("0.00"));
         f->WidthEdit()->setText(QStringLiteral("18.5"));
         f->HeightEdit()->setText(QStringLiteral("4.25"));
         f->AutosizeBox()->setChecked(false);
         Shot("expression-editor.png");
         QTest::mouseClick(f->BuilderButton(), Qt::LeftButton);
     })
        .When("builder", [] { return Innermost<TBRExpressionBuilder>() != nullptr; }, [] {
            TBRExpressionBuilder* b = Innermost<TBRExpressionBuilder>();
            EXPECT_FALSE(b->Embedded());
            EXPECT_EQ(b->Expression(), QStringLiteral("1+1"));
            // The line break typed into the builder does not survive: the form's one-line field
            // shows SUM(7).
            b->ExpressionEdit()->setPlainText(QStringLiteral("SUM(\n7)"));
            b->accept();
        })
        .When("form again", [] { return !Innermost<TBRExpressionBuilder>() && Form(); }, [] {
            EXPECT_EQ(Form()->Value()->text(), QStringLiteral("SUM(7)"));
            Form()->accept();
        });
    s.Start();
    std::unique_ptr<TBRPrintableEditor> ed = expr->GetEditorClass()(expr);
    ed->OwnerForm = &ownerForm;
    EXPECT_TRUE(ed->EditDialog(nullptr));
    EXPECT_TRUE(s.Finished());
    EXPECT_EQ(expr->Expression(), QStringLiteral("SUM(7)"));
    // The mask picked in the combo box is stored on the expression together with the edited text
    // and size.
    EXPECT_EQ(expr->Mask(), QStringLiteral("0.00"));
    EXPECT_DOUBLE_EQ(expr->Size().Width(), 18.5);
    EXPECT_DOUBLE_EQ(expr->Size().Height(), 4.25);
    EXPECT_FALSE(expr->AutoSize);
}

// ---- the report's print setup ----

TEST_F(PrintableEditors, PrintSetupWritesTheReportsSettings)
{
    // ScopedFactory is given a maker of PDF platform printers for the length of this test.
    brtest::ScopedFactory pdf([] { return std::make_unique<qv::PdfPlatformPrinter>(); });
    TBRPrinter printer(&report);
    report.PrinterSettings.Copies = 2;
    qv::PrintDlgRequest seen;
    // The hook checks that the report's copy count of 2 reaches the dialog, then answers 3 copies,
    // landscape and pages 2 to 4.
    qv::SetPrintDialogHook([&](qv::PrintDlgRequest& r, qv::PlatformPrinter& p) {
        seen = r;
        qv::PrintDialog d(r, p);
        EXPECT_EQ(d.CopiesBox()->value(), 2);
        d.CopiesBox()->setValue(3);
        d.Landscape()->setChecked(true);
        d.FromBox()->setValue(2);
        d.ToBox()->setValue(4);
        d.accept();
        return true;
    });
    // One confirmed setup writes the answer to both sides: the report's PrinterSettings and page
    // orientation, and the printer's Settings and page range.
    EXPECT_TRUE(BRStandardPrintSetup(report, printer));
    // Nothing generated yet: pages up to 9999.
    EXPECT_EQ(seen.maxPage, 9999);
    EXPECT_EQ(seen.minPage, 1);
    EXPECT_EQ(report.PrinterSettings.Copies, 3);
    EXPECT_EQ(report.PrinterSettings.FirstPage, 2);
    EXPECT_EQ(report.PrinterSettings.LastPage, 4);
    EXPECT_EQ(report.Page().Orientation(), TPrinterOrientation::poLandscape);
    EXPECT_EQ(printer.Settings().Copies, 3);
    EXPECT_EQ(printer.Settings().Orientation, 1);
    EXPECT_EQ(printer.FirstPage, 2);
    EXPECT_EQ(printer.LastPage, 4);

    // Cancelled: nothing changes.
    qv::SetPrintDialogHook([](qv::PrintDlgRequest& r, qv::PlatformPrinter& p) {
        qv::PrintDialog d(r, p);
        d.CopiesBox()->setValue(9);
        d.reject();
        return false;
    });
    EXPECT_FALSE(BRStandardPrintSetup(report, printer));
    // The hook is global, so it is removed before the checks so that no later test is answered by
    // this lambda.
    qv::SetPrintDialogHook(nullptr);
    EXPECT_EQ(report.PrinterSettings.Copies, 3);
    EXPECT_EQ(report.PrinterSettings.LastPage, 4);
}
