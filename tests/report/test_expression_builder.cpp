// The expression builder and the variable editor through their real widgets.
#include "platform/mem_dataset.h"
#include "report/environment_editor.h"
#include "report/expression.h"
#include "report/expression_builder.h"
#include "report/search_dialog.h"
#include "tests/common/testenv.h"
#include "tests/report/dialog_script.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

using brtest::DialogScript;
using brtest::Innermost;

namespace {

// A dataset that is also a component of a form.
class FormDataSet : public QObject, public qv::MemDataSet {
public:
    // The QObject parent makes `owner` delete the data set and places it in the object tree that
    // CollectDataSets walks. The name serves both as the data set's name and as the objectName.
    FormDataSet(QObject* owner, const QString& name) : QObject(owner), qv::MemDataSet(name) { setObjectName(name); }
};

TBRExpressionBuilder* Builder()
{
    // Null while no builder is open. When one builder is embedded in another, the steps below
    // expect this to return the embedded one.
    return Innermost<TBRExpressionBuilder>();
}

bool OnPage(TBRExpressionBuilder::Page p)
{
    // The null check comes first, so a step's condition is simply false until a builder is on
    // screen.
    return Builder() && Builder()->CurrentPage() == p;
}

void Click(QPushButton* b)
{
    // ASSERT in a void helper ends only the helper, but the test is still marked as failed.
    ASSERT_NE(b, nullptr);
    QTest::mouseClick(b, Qt::LeftButton);
}

void ClickButton(const char* caption)
{
    ASSERT_NE(Builder(), nullptr);
    // Buttons are found by their exact caption, & mnemonic included, so "&Function" and "Function"
    // are different buttons.
    Click(Builder()->Button(QString::fromUtf8(caption)));
}

void SelectRow(QListWidget* list, const QString& text)
{
    const auto found = list->findItems(text, Qt::MatchExactly);
    // The message names the text that was not found, so a renamed entry is easy to spot.
    ASSERT_FALSE(found.isEmpty()) << text.toStdString();
    list->setCurrentItem(found.first());
}

void Grab(QWidget* w, const char* name)
{
    // An empty path means no screenshots are wanted, and nothing is saved.
    const QString path = qvtest::ScreenshotPath(QString::fromUtf8(name));
    if (!path.isEmpty()) {
        EXPECT_TRUE(w->grab().save(path));
    }
}

// Sets the text of the builder in front and confirms it.
void TypeAndConfirm(DialogScript& s, const QString& text)
{
    // Two steps: wait for the main page and set the text, then click OK as the next step.
    s.When("builder shown", [] { return OnPage(TBRExpressionBuilder::MainPage); },
           [text] { Builder()->ExpressionEdit()->setPlainText(text); })
        .Then("OK", [] { ClickButton("OK"); });
}

} // namespace

TEST(ExpressionBuilder, ConfirmedTextLosesItsLineBreaks)
{
    DialogScript s;
    TypeAndConfirm(s, QStringLiteral("a\nb"));
    s.Start();
    QString expr = QStringLiteral("old");
    // OK returns true and writes back the text with its line breaks removed, not replaced: "a\nb"
    // becomes "ab".
    EXPECT_TRUE(GetExpression(QString(), expr, nullptr, nullptr));
    EXPECT_EQ(expr, QStringLiteral("ab"));
}

TEST(ExpressionBuilder, CancelEmptiesTheExpression)
{
    DialogScript s;
    s.When("builder shown", [] { return Builder() != nullptr; },
           [] {
               // The heading shows the prompt passed to GetExpression.
               EXPECT_EQ(Builder()->Heading()->text(), QStringLiteral("Wert?"));
               // The text arrives wholly selected.
               EXPECT_EQ(Builder()->ExpressionEdit()->textCursor().selectedText(), QStringLiteral("1+2"));
               ClickButton("Cancel");
           });
    s.Start();
    QString expr = QStringLiteral("1+2");
    // Cancel returns false and clears the caller's text, rather than leaving "1+2".
    EXPECT_FALSE(GetExpression(QStringLiteral("Wert?"), expr, nullptr, nullptr));
    EXPECT_TRUE(expr.isEmpty());
    EXPECT_TRUE(s.Finished());
}

TEST(ExpressionBuilder, OperatorsGoToTheCaretInPlaceOfTheSelection)
{
    TBRExpressionBuilder b(nullptr, nullptr);
    QPlainTextEdit* edit = b.ExpressionEdit();
    edit->setPlainText(QStringLiteral("a b"));
    QTextCursor c = edit->textCursor();
    c.setPosition(1);
    // This selects only the blank between "a" and "b".
    c.setPosition(2, QTextCursor::KeepAnchor); // the blank
    edit->setTextCursor(c);
    // The operator replaces the selection padded with blanks: "a" + " <> " + "b" gives "a <> b",
    // and the caret lands after the insert at 1 + 4 = 5.
    Click(b.Button(QStringLiteral("<>")));
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("a <> b"));
    EXPECT_EQ(edit->textCursor().position(), 5);
    EXPECT_FALSE(edit->textCursor().hasSelection());
    // "Not" is padded too and goes in at the caret, so "a <> " + " Not " + "b" shows two blanks in
    // a row.
    Click(b.Button(QStringLiteral("Not")));
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("a <>  Not b"));
    Click(b.Button(QStringLiteral("&Clear")));
    EXPECT_TRUE(edit->toPlainText().isEmpty());
    Click(b.Button(QStringLiteral("*")));
    // On an empty edit the operator still arrives with a blank on each side.
    EXPECT_EQ(edit->toPlainText(), QStringLiteral(" * "));
}

TEST(ExpressionBuilder, ValidateShowsResultOrError)
{
    // Collects the texts of message boxes, so Validate's result can be compared without a dialog
    // blocking the test.
    qvtest::MessageRecorder rec;
    TBRExpressionBuilder b(nullptr, nullptr);
    const struct {
        const char* expr;
        const char* message;
    } cases[] = {
        {"1/0", "ERROR: Cannot divide by 0"},
        {"2*3", "There are no errors. The result is : 6"},
        {"''", "There are no errors. The result is : "},
        {"7/2", "There are no errors. The result is : 3.5"},
        {"1<2", "There are no errors. The result is : True"},
        {"'ab'+\n'c'", "There are no errors. The result is : abc"},
        {"FOO(1)", "ERROR: Unknown function : FOO"},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so exactly one message is expected per click.
        rec.clear();
        b.ExpressionEdit()->setPlainText(QString::fromUtf8(c.expr));
        Click(b.Button(QStringLiteral("Valida&te")));
        // 7/2 gives 3.5 rather than 3, and a string sum broken across a line still validates.
        EXPECT_EQ(rec.texts(), QStringList{QString::fromUtf8(c.message)}) << c.expr;
    }
}

TEST(ExpressionBuilder, ValidateSeesTheEnvironmentAndTheFormsDatasets)
{
    qvtest::MessageRecorder rec;
    QWidget form;
    // The data set sits on a panel, not directly on the form, so it is only found by walking into
    // child widgets.
    auto* panel = new QWidget(&form);
    auto* ds = new FormDataSet(panel, QStringLiteral("Laeufe"));
    ds->AddField(QStringLiteral("Zeit"), qv::FieldKind::Float);
    ds->AppendRow({2.5});
    ds->Open();
    TBREvEnvironment env;
    // The variable is defined as Faktor and used as FAKTOR. Both this and the field make 2.5 * 4 =
    // 10.
    env.DefineVariable(QStringLiteral("Faktor"), QStringLiteral("4"));
    TBRExpressionBuilder b(&form, &env);
    // FillLists loads the form's data sets and the environment into the builder before Validate
    // runs.
    b.FillLists();
    b.ExpressionEdit()->setPlainText(QStringLiteral("Laeufe.Zeit*FAKTOR"));
    Click(b.Button(QStringLiteral("Valida&te")));
    EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("There are no errors. The result is : 10")});
    // The builder's environment is released again.
    EXPECT_FALSE(env.IsPrepared());
}

TEST(ExpressionBuilder, FunctionWithArgumentsThroughANestedBuilder)
{
    DialogScript s;
    QString nestedHeading;
    // Each step waits until its condition holds and then acts, in the order chained here.
    s.When("main page", [] { return OnPage(TBRExpressionBuilder::MainPage); },
           [] { ClickButton("&Function"); })
        .When("function page", [] { return OnPage(TBRExpressionBuilder::FunctionPage); },
              [] {
                  TBRExpressionBuilder* b = Builder();
                  Grab(b, "expression-builder-functions.png");
                  SelectRow(b->AvailableFunc(), QStringLiteral("COPY"));
                  // Choosing a function shows its signature with placeholders, and its
                  // description.
                  EXPECT_EQ(b->FuncName()->text(), QStringLiteral("COPY(<X>, <St>,<Len>)"));
                  EXPECT_EQ(b->FuncDescription()->text(), QStringLiteral("Returns a substring of string X"));
                  // Continue moves to the parameter page, which has one row per argument of COPY.
                  ClickButton("Continue");
              })
        .When("parameter page", [] { return OnPage(TBRExpressionBuilder::FuncParamsPage); },
              [] {
                  TBRExpressionBuilder* b = Builder();
                  ASSERT_EQ(b->ParamCount(), 3);
                  EXPECT_EQ(b->ParamCaption(0)->text(), QStringLiteral("Argument 1 - text Value"));
                  EXPECT_EQ(b->ParamCaption(1)->text(), QStringLiteral("Argument 2 - numeric value"));
                  EXPECT_EQ(b->ParamCaption(2)->text(), QStringLiteral("Argument 3 - numeric value"));
                  // The first argument is quoted text, the other two are numbers, matching the
                  // captions above.
                  b->ParamEdit(0)->setText(QStringLiteral("'alt'"));
                  b->ParamEdit(1)->setText(QStringLiteral("1"));
                  b->ParamEdit(2)->setText(QStringLiteral("3"));
                  Grab(b, "expression-builder-parameters.png");
                  // The button next to argument 1 opens a builder embedded in this one, preset
                  // with that argument's text.
                  Click(b->ParamButton(0));
              })
        .When("nested builder", [] { return Builder() && Builder()->Embedded(); },
              [&nestedHeading] {
                  TBRExpressionBuilder* nested = Builder();
                  nestedHeading = nested->Heading()->text();
                  EXPECT_EQ(nested->Expression(), QStringLiteral("'alt'"));
                  // The nested builder is a child widget at the top left of its host, not a window
                  // of its own.
                  EXPECT_EQ(nested->pos(), QPoint(0, 0));
                  EXPECT_FALSE(nested->isWindow());
                  Grab(nested->parentWidget(), "expression-builder-nested.png");
                  nested->ExpressionEdit()->setPlainText(QStringLiteral("X"));
                  ClickButton("OK");
              })
        .When("back on the parameter page", [] { return OnPage(TBRExpressionBuilder::FuncParamsPage) && !Builder()->Embedded(); },
              [] {
                  // OK in the nested builder wrote its text back into the argument it came from.
                  EXPECT_EQ(Builder()->ParamEdit(0)->text(), QStringLiteral("X"));
                  ClickButton("OK");
              })
        .When("main page again", [] { return OnPage(TBRExpressionBuilder::MainPage); },
              [] {
                  Grab(Builder(), "expression-builder-main.png");
                  ClickButton("OK");
              });
    s.Start();
    QString expr;
    EXPECT_TRUE(GetExpression(QString(), expr, nullptr, nullptr));
    // The arguments are joined by commas without blanks: COPY(X,1,3).
    EXPECT_EQ(expr, QStringLiteral("COPY(X,1,3)"));
    EXPECT_EQ(nestedHeading, QStringLiteral("Enter 1. parameter for COPY"));
    EXPECT_TRUE(s.Finished());
}

TEST(ExpressionBuilder, FunctionWithoutArgumentsAndCancelledPages)
{
    DialogScript s;
    s.When("main page", [] { return OnPage(TBRExpressionBuilder::MainPage); }, [] { ClickButton("&Function"); })
        .When("function page", [] { return OnPage(TBRExpressionBuilder::FunctionPage); },
              [] {
                  SelectRow(Builder()->AvailableFunc(), QStringLiteral("COPY"));
                  // Cancel on the function page goes back to the main page without inserting
                  // anything.
                  ClickButton("Cancel");
              })
        .When("main page 2", [] { return OnPage(TBRExpressionBuilder::MainPage); }, [] { ClickButton("&Function"); })
        .When("function page 2", [] { return OnPage(TBRExpressionBuilder::FunctionPage); },
              [] {
                  SelectRow(Builder()->AvailableFunc(), QStringLiteral("COPY"));
                  ClickButton("Continue");
              })
        .When("parameter page", [] { return OnPage(TBRExpressionBuilder::FuncParamsPage); },
              [] {
                  // This text is discarded by the Cancel that follows.
                  Builder()->ParamEdit(0)->setText(QStringLiteral("lost"));
                  ClickButton("Cancel");
              })
        .When("main page 3", [] { return OnPage(TBRExpressionBuilder::MainPage); },
              [] {
                  // Cancelling the parameter page removes its argument rows.
                  EXPECT_EQ(Builder()->ParamCount(), 0); // the rows are gone
                  ClickButton("&Function");
              })
        .When("function page 3", [] { return OnPage(TBRExpressionBuilder::FunctionPage); },
              [] {
                  // A function without arguments goes in by its name alone;
                  // a double click is Continue.
                  Builder()->Categories()->setCurrentRow(1);
                  QListWidget* list = Builder()->AvailableFunc();
                  const auto found = list->findItems(QStringLiteral("TIME"), Qt::MatchExactly);
                  ASSERT_FALSE(found.isEmpty());
                  list->setCurrentItem(found.first());
                  // Emitting the signal directly stands for a double click, which the builder
                  // treats as Continue.
                  emit list->itemDoubleClicked(found.first());
              })
        .When("main page 4", [] { return OnPage(TBRExpressionBuilder::MainPage); }, [] { ClickButton("OK"); });
    s.Start();
    QString expr;
    EXPECT_TRUE(GetExpression(QString(), expr, nullptr, nullptr));
    // TIME takes no arguments, so it is inserted by name, with no parentheses.
    EXPECT_EQ(expr, QStringLiteral("TIME"));
    EXPECT_TRUE(s.Finished());
}

TEST(ExpressionBuilder, CategoriesFilterTheFunctions)
{
    TBRExpressionBuilder b(nullptr, nullptr);
    QListWidget* cats = b.Categories();
    // "All" plus seven numbered categories.
    ASSERT_EQ(cats->count(), 8);
    EXPECT_EQ(cats->item(0)->text(), QStringLiteral("All"));
    EXPECT_EQ(cats->item(7)->text(), QStringLiteral("Other"));
    const TBRLibrary& lib = BRFunctionLibrary();
    // "All": every function in registration order.
    cats->setCurrentRow(0);
    ASSERT_EQ(b.AvailableFunc()->count(), lib.Count());
    // "All" lists every function in library order.
    for (int i = 0; i < lib.Count(); ++i)
        EXPECT_EQ(b.AvailableFunc()->item(i)->text(), lib.EntryAt(i)->Name);
    int total = 0;
    // Category c lists the functions whose ArgSpec starts with the digit c. Since the seven counts
    // add up to the library's count, every function is in exactly one category.
    for (int c = 1; c <= 7; ++c) {
        cats->setCurrentRow(c);
        QStringList expected;
        for (int i = 0; i < lib.Count(); ++i)
            if (lib.EntryAt(i)->ArgSpec.startsWith(QString::number(c)))
                expected << lib.EntryAt(i)->Name;
        QStringList shown;
        for (int i = 0; i < b.AvailableFunc()->count(); ++i)
            shown << b.AvailableFunc()->item(i)->text();
        EXPECT_EQ(shown, expected) << "category " << c;
        total += shown.size();
    }
    EXPECT_EQ(total, lib.Count());
    // Math & trig holds SQRT; nothing selected shows nothing.
    cats->setCurrentRow(2);
    EXPECT_FALSE(b.AvailableFunc()->findItems(QStringLiteral("SQRT"), Qt::MatchExactly).isEmpty());
    // Changing the category leaves no function selected, so the name and description stay empty.
    EXPECT_TRUE(b.FuncName()->text().isEmpty());
    EXPECT_TRUE(b.FuncDescription()->text().isEmpty());
}

TEST(ExpressionBuilder, DatabaseFieldAndVariablePages)
{
    QWidget form;
    // Sportler sits on a panel, while Leer hangs directly on the form and has no fields.
    auto* ds = new FormDataSet(new QWidget(&form), QStringLiteral("Sportler"));
    ds->AddField(QStringLiteral("Name"), qv::FieldKind::String);
    ds->AddField(QStringLiteral("Gruppe"), qv::FieldKind::Integer);
    new FormDataSet(&form, QStringLiteral("Leer"));
    TBREvEnvironment env;
    env.DefineVariable(QStringLiteral("tempo"), QStringLiteral("3.6*2"));
    DialogScript s;
    s.When("main page", [] { return OnPage(TBRExpressionBuilder::MainPage); },
           [] {
               // Clearing the edit makes the inserted pieces the whole result.
               Builder()->ExpressionEdit()->clear();
               ClickButton("&Database field");
           })
        .When("field page", [] { return OnPage(TBRExpressionBuilder::DataFieldPage); },
              [] {
                  TBRExpressionBuilder* b = Builder();
                  ASSERT_EQ(b->AvailableDatasets()->count(), 2);
                  // The first data set starts out selected, so its two fields are listed at once.
                  EXPECT_EQ(b->AvailableDatasets()->currentRow(), 0);
                  // Depth first: the dataset on the panel comes before the one on the form.
                  EXPECT_EQ(b->AvailableDatasets()->item(0)->text(), QStringLiteral("Sportler"));
                  ASSERT_EQ(b->AvailableFields()->count(), 2);
                  // Selecting the data set without fields empties the field list.
                  b->AvailableDatasets()->setCurrentRow(1);
                  EXPECT_EQ(b->AvailableFields()->count(), 0); // a dataset without fields
                  b->AvailableDatasets()->setCurrentRow(0);
                  // Row 1 is Gruppe, so OK inserts "Sportler.Gruppe".
                  b->AvailableFields()->setCurrentRow(1);
                  Grab(b, "expression-builder-fields.png");
                  ClickButton("OK");
              })
        .When("main page", [] { return OnPage(TBRExpressionBuilder::MainPage); }, [] { ClickButton("&Variable"); })
        .When("variable page", [] { return OnPage(TBRExpressionBuilder::VariablePage); },
              [] {
                  TBRExpressionBuilder* b = Builder();
                  QListWidget* vars = b->AvailableVariables();
                  // The builder's own variables first, then the global ones.
                  ASSERT_EQ(vars->count(), 1 + BRGlobalEnvironment().Count());
                  // The local name is shown upper-cased, as TEMPO.
                  EXPECT_EQ(vars->item(0)->text(), QStringLiteral("TEMPO"));
                  EXPECT_EQ(vars->item(1)->text(), BRGlobalEnvironment().Names(0));
                  // The first variable starts out selected, so its expression is shown.
                  EXPECT_EQ(b->VariableValue()->text(), QStringLiteral("3.6*2"));
                  SelectRow(vars, QStringLiteral("APPNAME"));
                  // APPNAME's value is the application title as a quoted string.
                  EXPECT_EQ(b->VariableValue()->text(), QStringLiteral("'") + qv::ApplicationTitle() + QStringLiteral("'"));
                  SelectRow(vars, QStringLiteral("TEMPO"));
                  Grab(b, "expression-builder-variables.png");
                  ClickButton("OK");
              })
        .When("main page", [] { return OnPage(TBRExpressionBuilder::MainPage); }, [] { ClickButton("OK"); });
    s.Start();
    QString expr;
    EXPECT_TRUE(GetExpression(QString(), expr, &form, &env));
    // Pieces are appended with no separator, giving "Sportler.GruppeTEMPO".
    EXPECT_EQ(expr, QStringLiteral("Sportler.GruppeTEMPO"));
    EXPECT_TRUE(s.Finished());
}

TEST(ExpressionBuilder, EscapeOrSpaceEndsAnEmbeddedBuilder)
{
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Space}) {
        // The host is shown so that GetExpression, given a host, embeds the builder in it instead
        // of opening a window.
        QWidget host;
        host.resize(600, 500);
        host.show();
        DialogScript s;
        s.When("embedded builder", [] { return Builder() && Builder()->Embedded(); },
               [key] {
                   TBRExpressionBuilder* b = Builder();
                   // Keys the edit does not take reach the form.
                   QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QString());
                   QApplication::sendEvent(b, &press);
                   EXPECT_TRUE(b->CloseFlag());
               });
        s.Start();
        QString expr = QStringLiteral("1+1");
        // Closing the embedded builder this way counts as cancel: false, and the text is cleared.
        EXPECT_FALSE(GetExpression(QString(), expr, nullptr, nullptr, &host));
        EXPECT_TRUE(expr.isEmpty());
        EXPECT_TRUE(s.Finished());
        // The embedded builder is deleted once GetExpression returns.
        EXPECT_TRUE(host.findChildren<TBRExpressionBuilder*>().isEmpty()); // destroyed after use
    }
}

TEST(ExpressionBuilder, EscapeOnASubPageCancelsOnlyThePage)
{
    DialogScript s;
    s.When("main page", [] { return OnPage(TBRExpressionBuilder::MainPage); }, [] { ClickButton("&Variable"); })
        .When("variable page", [] { return OnPage(TBRExpressionBuilder::VariablePage); },
              [] { QTest::keyClick(Builder()->AvailableVariables(), Qt::Key_Escape); })
        .When("main page", [] { return OnPage(TBRExpressionBuilder::MainPage); },
              [] {
                  // Escape on the variable page only returns to the main page; the expression is
                  // still "z".
                  EXPECT_EQ(Builder()->Expression(), QStringLiteral("z"));
                  ClickButton("OK");
              });
    s.Start();
    QString expr = QStringLiteral("z");
    EXPECT_TRUE(GetExpression(QString(), expr, nullptr, nullptr));
    EXPECT_EQ(expr, QStringLiteral("z"));
}

TEST(CollectDataSets, FormWidgetsDepthFirstThenDataModules)
{
    QWidget form;
    auto* a = new FormDataSet(&form, QStringLiteral("A"));
    auto* panel = new QWidget(&form);
    auto* inner = new QWidget(panel);
    auto* b = new FormDataSet(inner, QStringLiteral("B"));
    auto* c = new FormDataSet(&form, QStringLiteral("C"));
    auto* plain = new QObject(&form);
    // A data set under a plain QObject is not found, because only widgets are walked into.
    new FormDataSet(plain, QStringLiteral("NotAWidget")); // only widgets are walked into
    QObject module;
    auto* m = new FormDataSet(&module, QStringLiteral("M"));
    // For a data module, only its direct children are searched.
    new FormDataSet(new QObject(&module), QStringLiteral("Deeper")); // one level only

    auto names = [](const TBRDataSetEntries& l) {
        QStringList out;
        for (const auto& e : l)
            out << e.name;
        return out;
    };
    // The order is depth first in child order: A, then B from inside the panel, then C.
    TBRDataSetEntries got = CollectDataSets(&form, false);
    EXPECT_EQ(names(got), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].dataSet, static_cast<qv::DataSetRead*>(a));
    EXPECT_EQ(got[1].dataSet, static_cast<qv::DataSetRead*>(b));
    EXPECT_EQ(got[2].dataSet, static_cast<qv::DataSetRead*>(c));

    {
        QObject module2;
        RegisterBRDataModule(&module);
        // Registering the same module twice keeps one entry. The count of two below comes from
        // module and module2.
        RegisterBRDataModule(&module);
        got = CollectDataSets(&form, true);
        // Data module data sets come after the form's, and only when the second argument is true.
        EXPECT_EQ(names(got).mid(3), QStringList{QStringLiteral("M")});
        EXPECT_EQ(got.back().dataSet, static_cast<qv::DataSetRead*>(m));
        RegisterBRDataModule(&module2);
        // When module2 goes out of scope at the end of this block, it is dropped from the list,
        // leaving one.
        EXPECT_EQ(BRDataModules().size(), 2u);
    }
    // A destroyed module is forgotten; an owner without datasets gives nothing.
    EXPECT_EQ(BRDataModules().size(), 1u);
    QWidget empty;
    // The registered module still contributes M even when the form has no data sets.
    EXPECT_EQ(names(CollectDataSets(&empty, true)), QStringList{QStringLiteral("M")});
    EXPECT_TRUE(CollectDataSets(&empty, false).empty());
    // A null owner gives an empty list.
    EXPECT_TRUE(CollectDataSets(nullptr, false).empty());
}

// ---- variable editor ----

TEST(EnvironmentEditor, GridRenamesAndEditsUnlessPrepared)
{
    TBREvEnvironment env;
    env.DefineVariable(QStringLiteral("A"), QStringLiteral("1"));
    env.DefineVariable(QStringLiteral("B"), QStringLiteral("2"));
    TBREnvironmentEditor ed(&env, false);
    QTableWidget* grid = ed.UDFGrid();
    ASSERT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), QStringLiteral("Name"));
    EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), QStringLiteral("Expression"));
    // When an environment is given, the editor starts on the local variables.
    EXPECT_TRUE(ed.LocalDefines()->isChecked());

    // A lower-case name is stored upper-cased, in its place.
    grid->item(0, 0)->setText(QStringLiteral("speed"));
    // The rename keeps the variable's position and stores the name upper-cased.
    EXPECT_EQ(env.Names(0), QStringLiteral("SPEED"));
    EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("SPEED"));
    // An empty name or one already defined puts the cell back.
    grid->item(0, 0)->setText(QString());
    EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("SPEED"));
    // "b" clashes with the existing B regardless of case, so the cell goes back.
    grid->item(0, 0)->setText(QStringLiteral("b"));
    EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("SPEED"));
    EXPECT_EQ(env.Names(0), QStringLiteral("SPEED"));

    grid->item(1, 1)->setText(QStringLiteral("2+3"));
    EXPECT_EQ(env.Data().value(1), QStringLiteral("2+3"));
    TBREvValue v;
    // Once prepared, the edited expression 2+3 evaluates to 5.
    env.PrepareAll();
    env.VariableValue(QStringLiteral("B"), v);
    EXPECT_EQ(v.IntValue, 5);
    // While prepared, an expression cell goes back to the stored text.
    grid->item(1, 1)->setText(QStringLiteral("99"));
    EXPECT_EQ(grid->item(1, 1)->text(), QStringLiteral("2+3"));
    EXPECT_EQ(env.Data().value(1), QStringLiteral("2+3"));
    env.ReleaseAll();

    ed.GlobalDefines()->setChecked(true);
    // Switching to global lists the global environment's variables in place of the local ones.
    EXPECT_EQ(grid->rowCount(), BRGlobalEnvironment().Count());
    Grab(&ed, "environment-editor.png");
}

TEST(EnvironmentEditor, WithoutLocalEnvironmentOnlyGlobal)
{
    TBREnvironmentEditor ed(nullptr, false);
    EXPECT_FALSE(ed.LocalDefines()->isEnabled());
    EXPECT_TRUE(ed.GlobalDefines()->isChecked());
    // Without a local environment, the editor shows the global one and cannot switch away from it.
    EXPECT_EQ(&ed.Shown(), &BRGlobalEnvironment());
    EXPECT_EQ(ed.UDFGrid()->rowCount(), BRGlobalEnvironment().Count());
}

TEST(EnvironmentEditor, AddEntryAndEditWithTheBuilder)
{
    TBREvEnvironment env;
    env.DefineVariable(QStringLiteral("X"), QStringLiteral("1"));
    DialogScript s;
    auto editor = [] { return Innermost<TBREnvironmentEditor>(); };
    s.When("editor shown", [&] { return editor() != nullptr; },
           [&] {
               TBREnvironmentEditor* ed = editor();
               // Add hides the grid and shows the entry panel.
               Click(ed->Button(QStringLiteral("&Add")));
               EXPECT_TRUE(ed->NewEntry()->isVisible());
               EXPECT_FALSE(ed->UDFGrid()->isVisible());
               ed->NameEdit()->setText(QStringLiteral("neu"));
               ed->ExpressionEdit()->setText(QStringLiteral("'n'"));
               Grab(ed, "environment-editor-new-entry.png");
               Click(ed->Button(QStringLiteral("&OK")));
               EXPECT_TRUE(ed->UDFGrid()->isVisible());
               ASSERT_EQ(ed->UDFGrid()->rowCount(), 2);
               // The new entry goes at the end, upper-cased.
               EXPECT_EQ(ed->UDFGrid()->item(1, 0)->text(), QStringLiteral("NEU"));
               // Cancel adds nothing.
               Click(ed->Button(QStringLiteral("&Add")));
               ed->NameEdit()->setText(QStringLiteral("nie"));
               Click(ed->Button(QStringLiteral("&Cancel")));
               EXPECT_EQ(ed->UDFGrid()->rowCount(), 2);
               // Edit opens the builder for the current row, here X.
               ed->UDFGrid()->setCurrentCell(0, 0);
               Click(ed->Button(QStringLiteral("&Edit")));
           })
        .When("builder embedded in the editor", [] { return Builder() && Builder()->Embedded(); },
              [&] {
                  TBRExpressionBuilder* b = Builder();
                  EXPECT_EQ(b->parentWidget(), editor());
                  // The heading shows the variable's name, and the builder starts from its
                  // expression.
                  EXPECT_EQ(b->Heading()->text(), QStringLiteral("X"));
                  EXPECT_EQ(b->Expression(), QStringLiteral("1"));
                  b->ExpressionEdit()->setPlainText(QStringLiteral("1+\n1"));
                  ClickButton("OK");
              })
        .When("editor again", [] { return Builder() == nullptr; },
              [&] { Click(editor()->Button(QStringLiteral("Close"))); });
    s.Start();
    // Runs the editor until Close is clicked, with the script driving it.
    EditEnvironment(&env, false);
    EXPECT_TRUE(s.Finished());
    ASSERT_EQ(env.Count(), 2);
    EXPECT_EQ(env.Names(1), QStringLiteral("NEU"));
    // The builder's line break is removed, so the stored text is "1+1".
    EXPECT_EQ(env.Data(), (QStringList{QStringLiteral("1+1"), QStringLiteral("'n'")}));
}

TEST(EnvironmentEditor, ModifyVariablesFromTheBuilder)
{
    TBREvEnvironment env;
    DialogScript s;
    // "&Modify variables" on the variable page opens the editor on the builder's environment.
    s.When("main page", [] { return OnPage(TBRExpressionBuilder::MainPage); }, [] { ClickButton("&Variable"); })
        .When("variable page", [] { return OnPage(TBRExpressionBuilder::VariablePage); },
              [] { ClickButton("&Modify variables"); })
        .When("editor", [] { return Innermost<TBREnvironmentEditor>() != nullptr; },
              [] {
                  TBREnvironmentEditor* ed = Innermost<TBREnvironmentEditor>();
                  Click(ed->Button(QStringLiteral("&Add")));
                  ed->NameEdit()->setText(QStringLiteral("runde"));
                  ed->ExpressionEdit()->setText(QStringLiteral("7"));
                  Click(ed->Button(QStringLiteral("&OK")));
                  Click(ed->Button(QStringLiteral("Close")));
              })
        .When("variable page again", [] { return OnPage(TBRExpressionBuilder::VariablePage) && !Innermost<TBREnvironmentEditor>(); },
              [] {
                  // The new variable is listed at once.
                  EXPECT_EQ(Builder()->AvailableVariables()->item(0)->text(), QStringLiteral("RUNDE"));
                  // The list is refreshed when the editor closes, and its first row is the new
                  // variable.
                  Builder()->AvailableVariables()->setCurrentRow(0);
                  ClickButton("OK");
              })
        .When("main page", [] { return OnPage(TBRExpressionBuilder::MainPage); }, [] { ClickButton("OK"); });
    s.Start();
    QString expr;
    EXPECT_TRUE(GetExpression(QString(), expr, nullptr, &env));
    // The variable goes in by its upper-cased name.
    EXPECT_EQ(expr, QStringLiteral("RUNDE"));
    EXPECT_TRUE(s.Finished());
}
