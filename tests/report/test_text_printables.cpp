// The text printables: line breaking over a fixed-width measure, automatic
// width, stretching across a page break, OnPrint, the field texts of data
// texts and the values of expressions with aggregates.
#include "tests/report/report_test_util.h"

#include "platform/mem_dataset.h"
#include "report/bidi_text.h"
#include "report/text_printables.h"

#include <gtest/gtest.h>

namespace {

using brtest::Data;
using brtest::Only;
using brtest::People;

// Ten pixels a character, and nothing for an empty text.
int TenEach(const QString& s)
{
    return 10 * static_cast<int>(s.size());
}

TEST(BreakLines, Table)
{
    struct Case {
        const char* what;
        const char* text;
        int width;
        bool autoSize, wordWrap;
        QStringList lines;
    } cases[] = {
        {"a blank ends a word and stays with it", "one two", 40, false, true, {"one ", "two"}},
        {"so does a hyphen", "well-known fact", 60, false, true, {"well-", "known ", "fact"}},
        {"a word that just fits", "abcd", 40, false, true, {"abcd"}},
        {"an over-long word keeps what fits (strictly narrower)", "abcdefgh", 35, false, true, {"abc"}},
        {"an over-long word after others gets a line of its own", "ab abcdefgh xy", 35, false, true,
         {"ab ", "abc", "xy"}},
        {"width 0: an empty line per word", "ab cd", 0, false, true, {"", ""}},
        {"without word wrap a paragraph ends at its first overflow", "one two three four", 80, false, false,
         {"one two "}},
        {"... and each paragraph is cut alone", "one two three\rfour five", 80, false, false, {"one two ", "four "}},
        {"CR starts a line, LF is dropped, a trailing CR gives an empty line", "a\r\nb\r", 100, false, true,
         {"a", "b", ""}},
        {"an empty text is one empty line", "", 100, false, true, {""}},
        {"automatic width: a line per paragraph, never wrapped", "one two three\rfour", 10, true, true,
         {"one two three", "four"}},
    };
    for (const Case& c : cases) {
        const QStringList lines = BRBreakLines(QString::fromUtf8(c.text), {c.width, c.autoSize, c.wordWrap}, TenEach);
        EXPECT_EQ(lines.join(QLatin1Char('|')), c.lines.join(QLatin1Char('|'))) << c.what;
    }
}

class TextPrintables : public brtest::MetricTest {};

// The texts of a trace: "x y text" per text call.
QStringList Texts(const QStringList& trace)
{
    QStringList out;
    for (const QString& l : Only(trace, {"text"}))
        out << l.section(QLatin1Char(' '), 1, 2) + QLatin1Char(' ') + l.section(QLatin1Char(' '), 4);
    return out;
}

TEST_F(TextPrintables, AutomaticWidthKeepsTheRightEdgeAndTheCentre)
{
    Data data({{"people", "NAME:string\nAl\nBartholomew\nCy\n"}});
    brdemo::Layout layout = brtest::PlainLayout(R"({"Components": [
        {"Class": "Band", "Name": "D", "BandType": "rbDetail", "Size": {"Height": 10}},
        {"Class": "DBText", "Name": "Right", "Parent": "D", "DataSet": "people", "DataField": "NAME",
         "Alignment": "taRightJustify", "Size": {"Left": 50, "Width": 40}},
        {"Class": "DBText", "Name": "Centre", "Parent": "D", "DataSet": "people", "DataField": "NAME",
         "Alignment": "taCenter", "Size": {"Left": 100, "Width": 40}}]})", data);
    auto* right = brtest::Find<TBRDBText>(layout, "Right");
    const int rightEdge = right->Left() + right->Width();
    const QStringList texts = Texts(brtest::Trace(*layout.Report));
    // The right edge is the margin plus 50 + 40 mm, the centre the margin plus 100 + 20 mm,
    // whatever the width of the name.
    EXPECT_EQ(texts, (QStringList{"1000 100 Al", "1300 100 Al", "1000 200 Bartholomew", "1300 200 Bartholomew",
                                  "1000 300 Cy", "1300 300 Cy"}));
    EXPECT_EQ(right->Left() + right->Width(), rightEdge);
    // After the job it shows its field's name, as wide as that.
    EXPECT_EQ(right->Width(), layout.Report->TextWidth(right->Font(), "NAME"));
}

TEST_F(TextPrintables, AStretchingMemoResumesOnTheNextPageAtTheFirstUnprintedLine)
{
    qv::MemDataSet notes(QStringLiteral("notes"));
    notes.AddField(QStringLiteral("MEMO"), qv::FieldKind::Memo);
    QStringList lines;
    for (int i = 1; i <= 10; ++i)
        lines << QStringLiteral("line %1").arg(i);
    notes.AppendRow({lines.join(QStringLiteral("\r\n"))});
    notes.Open();
    // A tall title leaves 27 mm below the memo's band on page 1.
    brdemo::Layout layout = brtest::PlainLayout(R"({"Components": [
        {"Class": "Band", "Name": "T", "BandType": "rbTitle", "Size": {"Height": 250}},
        {"Class": "Band", "Name": "D", "BandType": "rbDetail", "Size": {"Height": 5}},
        {"Class": "DBText", "Name": "Memo", "Parent": "D", "AutoStretch": true,
         "Size": {"Left": 0, "Top": 0, "Width": 50, "Height": 5}}]})", Data());
    layout.Report->SetDataSet(&notes);
    auto* memo = brtest::Find<TBRDBText>(layout, "Memo");
    memo->SetDataSet(&notes);
    memo->SetDataField("MEMO");
    const QStringList trace = brtest::Trace(*layout.Report);
    QStringList printed;
    int onPageOne = 0;
    bool pageTwo = false;
    for (const QString& l : Only(trace, {"text", "newpage"})) {
        if (l == "newpage") {
            pageTwo = printed.size() > 0;
            continue;
        }
        printed << l.section(QLatin1Char(' '), 4);
        if (!pageTwo) {
            ++onPageOne;
        } else if (printed.size() == onPageOne + 1) {
            EXPECT_EQ(l.section(QLatin1Char(' '), 2, 2), "100"); // at the top of page 2
        }
    }
    EXPECT_EQ(printed, lines);
    EXPECT_TRUE(pageTwo);
    EXPECT_GE(onPageOne, 2);
    EXPECT_LT(onPageOne, 10);
    // The band is noticed once, where it began, with the growth of its last part.
    const QStringList bands = Only(trace, {"band"});
    ASSERT_EQ(bands.size(), 2);
    EXPECT_EQ(bands[1].section(QLatin1Char(' '), 1, 3), "D 100 2600");
    EXPECT_GT(bands[1].section(QLatin1Char(' '), 4).toInt(), 0);
}

TEST_F(TextPrintables, TextThatCanNeverFitEndsInsteadOfOpeningPages)
{
    // A page footer leaves 2 mm for the detail, and the label's handler picks
    // a font whose line fits on no page: the label ends where it is.
    Data data({{"people", People(2)}});
    brdemo::Layout layout = brtest::PlainLayout(R"({"Components": [
        {"Class": "Band", "Name": "D", "BandType": "rbDetail", "Size": {"Height": 1}},
        {"Class": "Label", "Name": "Big", "Parent": "D", "Caption": "X", "AutoStretch": true},
        {"Class": "Band", "Name": "PF", "BandType": "rbPageFooter", "Size": {"Height": 275}},
        {"Class": "Label", "Name": "Loose", "Caption": "first\rsecond\rthird", "AutoStretch": true,
         "AutoSize": false, "Size": {"Left": 0, "Top": 100, "Width": 50, "Height": 4}}]})", data);
    brtest::Find<TBRLabel>(layout, "Big")->OnPrint = [](TBRCustomLabel* sender, QString&) {
        sender->SetFont(TBRFont(QStringLiteral("Arial"), 72));
    };
    const QStringList trace = brtest::Trace(*layout.Report);
    EXPECT_EQ(Only(trace, {"newpage"}).size(), 1);
    // The first record's line is dropped; the second finds the label grown to
    // the new font. Placed on the report, a text prints at its own place and
    // does not grow.
    EXPECT_EQ(Texts(trace), (QStringList{"100 110 X", "0 1000 first"}));
}

TEST_F(TextPrintables, OnPrintChangesOnePrintAndIsNotAskedForEmptyText)
{
    Data data({{"people", "NAME:string,N:integer\nAnna,1\n,2\nBen,3\n"}});
    brdemo::Layout layout = brtest::PlainLayout(R"({"Components": [
        {"Class": "Band", "Name": "D", "BandType": "rbDetail", "Size": {"Height": 10}},
        {"Class": "Label", "Name": "Caption", "Parent": "D", "Caption": "Name:"},
        {"Class": "DBText", "Name": "Who", "Parent": "D", "DataSet": "people", "DataField": "NAME",
         "Size": {"Left": 50}}]})", data);
    int labelCalls = 0;
    QStringList seen;
    brtest::Find<TBRLabel>(layout, "Caption")->OnPrint = [&](TBRCustomLabel*, QString& value) {
        if (++labelCalls == 1)
            value = "First:";
    };
    brtest::Find<TBRDBText>(layout, "Who")->OnPrint = [&](TBRCustomLabel*, QString& value) {
        seen << value;
        value = value.toUpper();
    };
    QStringList texts;
    for (const QString& t : Texts(brtest::Trace(*layout.Report)))
        texts << t.section(QLatin1Char(' '), 2);
    EXPECT_EQ(texts, (QStringList{"First:", "ANNA", "Name:", "", "Name:", "BEN"}));
    EXPECT_EQ(labelCalls, 3);
    EXPECT_EQ(seen, (QStringList{"Anna", "Ben"}));
    // The caption is the design's again.
    EXPECT_EQ(brtest::Find<TBRLabel>(layout, "Caption")->PrintText(), "Name:");
}

// A data set whose field "BAD" fails whenever it is read.
class FailingField : public qv::FieldRead {
public:
    QString FieldName() const override { return QStringLiteral("BAD"); }
    qv::FieldKind Kind() const override { return qv::FieldKind::Integer; }
    int Index() const override { return 99; }
    bool IsNull() const override { throw qv::Exception(QStringLiteral("no value")); }
    QString AsString() const override { throw qv::Exception(QStringLiteral("no value")); }
    int64_t AsInteger() const override { throw qv::Exception(QStringLiteral("no value")); }
    double AsFloat() const override { return AsInteger(); }
    bool AsBoolean() const override { return AsInteger() != 0; }
    qv::TDateTime AsDateTime() const override { return AsFloat(); }
    QByteArray AsBytes() const override { return {}; }
};

class WithFailingField : public qv::MemDataSet {
public:
    using qv::MemDataSet::MemDataSet;
    qv::FieldRead* FieldByIndex(int index) const override
    {
        return index == 99 ? const_cast<FailingField*>(&bad_) : qv::MemDataSet::FieldByIndex(index);
    }
    qv::FieldRead* FindField(const QString& name) const override
    {
        return name == "BAD" ? const_cast<FailingField*>(&bad_) : qv::MemDataSet::FindField(name);
    }

private:
    FailingField bad_;
};

TEST(DBText, FieldTextsByKindAndMask)
{
    WithFailingField ds(QStringLiteral("d"));
    const std::pair<const char*, qv::FieldKind> fields[] = {
        {"I", qv::FieldKind::Integer}, {"F", qv::FieldKind::Float},  {"D", qv::FieldKind::Date},
        {"T", qv::FieldKind::Time},    {"DT", qv::FieldKind::DateTime}, {"S", qv::FieldKind::String},
        {"B", qv::FieldKind::Boolean}, {"N", qv::FieldKind::Integer},
    };
    for (const auto& [name, kind] : fields)
        ds.AddField(QString::fromLatin1(name), kind);
    ds.AppendRow({5, 1234.5, QDate(2024, 3, 5), QTime(7, 8, 9), QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)),
                  QStringLiteral("abc"), true, QVariant()});
    ds.Open();
    ds.First();
    struct Case {
        const char* field;
        const char* mask;
        const char* text;
    } cases[] = {
        {"I", "", "5"},
        {"I", "0.00", "5.00"},
        {"F", "0.0", "1234.5"},
        {"F", "#,##0.00", "1,234.50"},
        {"D", "dd.mm.yyyy", "05.03.2024"},
        {"D", "d. mmmm yy", "5. März 24"},
        {"D", "ddd dd/mm", "Di 05.03"},
        {"T", "hh:nn", "07:08"},
        {"DT", "yyyy-mm-dd hh:mm:ss", "2024-03-05 07:08:09"},
        {"DT", "h:mm am/pm 'Uhr'", "7:08 am Uhr"},
        {"S", "0.0", "abc"},       // a string keeps its text
        {"B", "0.0", "True"},      // no masked form: the text as shown
        {"N", "0.00", ""},         // no value, no text
        {"NOPE", "", ""},          // a field that is not there
        {"BAD", "0.0", ""},        // a field that fails
    };
    for (const Case& c : cases) {
        TBRDBText text;
        text.SetDataSet(&ds);
        text.SetDataField(QString::fromLatin1(c.field));
        text.Mask = QString::fromLatin1(c.mask);
        text.Prepare();
        QString value = QStringLiteral("unchanged");
        text.GetFieldText(value);
        EXPECT_EQ(value, QString::fromUtf8(c.text)) << c.field << " " << c.mask;
        text.Unprepare();
        EXPECT_EQ(text.Caption(), QString::fromLatin1(c.field));
    }
}

TEST_F(TextPrintables, ExpressionsWithAggregatesAndErrors)
{
    Data data({{"people", People(7)}}); // clubs C0: 21-23, C1: 24-26, C2: 27
    brdemo::Layout layout = brtest::PlainLayout(R"j({"Components": [
        {"Class": "Group", "Name": "G", "Expression": "CLUB", "FooterBand": "GF", "Size": {"Height": 10}},
        {"Class": "Band", "Name": "D", "BandType": "rbDetail", "Size": {"Height": 10}},
        {"Class": "Expr", "Name": "Running", "Parent": "D", "Expression": "SUM(AGE)"},
        {"Class": "Band", "Name": "GF", "Size": {"Height": 10}},
        {"Class": "Expr", "Name": "PerClub", "Parent": "GF", "Expression": "SUM(AGE)", "ResetAfterPrint": true,
         "Mask": "'club '0"},
        {"Class": "Band", "Name": "S", "BandType": "rbSummary", "Size": {"Height": 10}},
        {"Class": "Expr", "Name": "Count", "Parent": "S", "Expression": "COUNT", "Master": "Report"},
        {"Class": "Expr", "Name": "Wrong", "Parent": "S", "Expression": "1 +", "Size": {"Left": 50}},
        {"Class": "Expr", "Name": "Nothing", "Parent": "S", "Size": {"Left": 150}}]})j", data);
    auto* nothing = brtest::Find<TBRExpr>(layout, "Nothing");
    EXPECT_EQ(nothing->Caption(), "(none)");
    QStringList texts;
    for (const QString& t : Texts(brtest::Trace(*layout.Report)))
        texts << t.section(QLatin1Char(' '), 2);
    const QString error = EvalText("1 +").section(QLatin1Char(' '), 1); // "ERROR message"
    EXPECT_EQ(texts, (QStringList{"21", "43", "66", "club 66", "90", "115", "141", "club 75", "168", "club 27",
                                  "7", error, " "}));
    // After the job the captions show the expressions again.
    EXPECT_EQ(nothing->Caption(), "(none)");
    EXPECT_EQ(brtest::Find<TBRExpr>(layout, "Wrong")->Caption(), "1 +");
}

} // namespace

namespace {

// Right-to-left lines in the order a page shows them, as one table.
TEST(VisualLine, RunsReverseNumbersKeepTheirOrderBracketsMirror)
{
    struct Case { const char* what; QString text; bool rtl; QString visual; };
    const Case cases[] = {
        {"latin stays", "Zeit 12,5 s", false, "Zeit 12,5 s"},
        {"latin in a right-to-left paragraph", "abc def", true, "abc def"},
        {"hebrew reverses", "שלום עולם", true, "םלוע םולש"},
        {"hebrew reverses in a left-to-right paragraph too", "שלום עולם", false, "םלוע םולש"},
        {"a number keeps its digits", "מספר 123", true, "123 רפסמ"},
        {"a decimal number stays whole", "זמן 12.50", true, "12.50 ןמז"},
        {"a hebrew word among latin ones", "abc אבג def", false, "abc גבא def"},
        {"latin among hebrew keeps its order", "אבג abc def דהו", true, "והד abc def גבא"},
        {"the paragraph places the end mark", "שלום!", true, "!םולש"},
        {"brackets mirror", "(שלום)", true, "(םולש)"},
        {"trailing blanks stay at the end", "אב  ", false, "בא  "},
        // Arabic letters take their joining forms: beh beh is initial, final.
        {"arabic joins", "\u0628\u0628", true, "\uFE90\uFE91"},
        {"lam alef is one letter", "\u0644\u0627", true, "\uFEFB"},
        {"alef joins nothing after it", "\u0627\u0628", true, "\uFE8F\uFE8D"},
        // After Hebrew a number is a European one: a terminator beside it
        // and a separator between two of them stay with it.
        {"percent after hebrew", "מחיר 50%", true, "50% ריחמ"},
        {"plus after hebrew", "גודל 1+2", true, "1+2 לדוג"},
        {"minus after hebrew", "טווח 10-20", true, "10-20 חווט"},
        {"slash after hebrew", "חלק 1/2", true, "1/2 קלח"},
        {"currency after hebrew", "מחיר $50", true, "$50 ריחמ"},
        {"shekel after the number", "מחיר 50₪", true, "50₪ ריחמ"},
        {"percent after hebrew in a left-to-right line", "מחיר 50%", false, "50% ריחמ"},
        // After Arabic a number is an Arabic one: only a common separator
        // stays inside it; the other signs are neutral and read right to left.
        {"percent after arabic", "\u0633\u0639\u0631 50%", true, "%50 \uFEAE\uFECC\uFEB3"},
        {"plus after arabic", "\u0633\u0639\u0631 1+2", true, "2+1 \uFEAE\uFECC\uFEB3"},
        {"minus after arabic", "\u0633\u0639\u0631 10-20", true, "20-10 \uFEAE\uFECC\uFEB3"},
        {"slash after arabic", "\u0633\u0639\u0631 1/2", true, "1/2 \uFEAE\uFECC\uFEB3"},
        {"currency after arabic", "\u0633\u0639\u0631 $50", true, "50$ \uFEAE\uFECC\uFEB3"},
        // Latin between them ends what the Arabic letter began.
        {"latin between arabic and the number", "\u0633\u0639\u0631 abc 50%", true, "abc 50% \uFEAE\uFECC\uFEB3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BRVisualLine(c.text, c.rtl), c.visual) << c.what;
}

// The bidi mode comes from the parent unless the control has its own; right
// to left mirrors the alignment only in bdRightToLeft, and a data text on a
// number or a date keeps its alignment; every right-to-left text reads so.
TEST_F(TextPrintables, RightToLeftMirrorsTheAlignmentAndReadsRightToLeft)
{
    Data data({{"people", "NAME:string,AGE:integer\nAnna,30\n"}});
    brdemo::Layout layout = brtest::PlainLayout(R"({"BiDiMode": "bdRightToLeft", "Components": [
        {"Class": "Band", "Name": "D", "BandType": "rbDetail", "Size": {"Height": 10}},
        {"Class": "Label", "Name": "Mirrored", "Parent": "D", "Caption": "A", "AutoSize": false,
         "Size": {"Left": 10, "Width": 40}},
        {"Class": "Label", "Name": "NoAlign", "Parent": "D", "Caption": "B", "AutoSize": false,
         "BiDiMode": "bdRightToLeftNoAlign", "Size": {"Left": 60, "Width": 40}},
        {"Class": "Label", "Name": "Own", "Parent": "D", "Caption": "C", "AutoSize": false,
         "BiDiMode": "bdLeftToRight", "Size": {"Left": 110, "Width": 40}},
        {"Class": "DBText", "Name": "Name", "Parent": "D", "DataSet": "people", "DataField": "NAME",
         "AutoSize": false, "Alignment": "taRightJustify", "Size": {"Left": 10, "Top": 5, "Width": 40}},
        {"Class": "DBText", "Name": "Age", "Parent": "D", "DataSet": "people", "DataField": "AGE",
         "AutoSize": false, "Size": {"Left": 60, "Top": 5, "Width": 40}}]})", data);
    EXPECT_TRUE(brtest::Find<TBRLabel>(layout, "Mirrored")->ParentBiDiMode());
    EXPECT_FALSE(brtest::Find<TBRLabel>(layout, "Own")->ParentBiDiMode());
    const QStringList texts = Only(brtest::Trace(*layout.Report), {"text"});
    // Left margin 10 mm: right edges at 60, 110 and 160 mm.
    EXPECT_EQ(texts, (QStringList{"text 600 100 right rtl A", "text 700 100 left rtl B", "text 1200 100 left C",
                                  "text 200 150 left rtl Anna", "text 700 150 left rtl 30"}));
}

// The stored font size is given to the font once the control is read.
TEST_F(TextPrintables, AStoredFontSizeIsGivenToTheFont)
{
    Data data;
    brdemo::Layout layout = brtest::PlainLayout(R"({"Components": [
        {"Class": "Band", "Name": "D", "BandType": "rbDetail", "Size": {"Height": 10}},
        {"Class": "Label", "Name": "Sized", "Parent": "D", "FontSize": 14, "Font": {"Name": "Arial", "Size": 10}},
        {"Class": "Label", "Name": "Plain", "Parent": "D", "Font": {"Name": "Arial", "Size": 10}}]})", data);
    auto* sized = brtest::Find<TBRLabel>(layout, "Sized");
    EXPECT_EQ(sized->FontSize(), 14);
    EXPECT_EQ(sized->Font().Size(), 14);
    auto* plain = brtest::Find<TBRLabel>(layout, "Plain");
    EXPECT_EQ(plain->FontSize(), 0);
    EXPECT_EQ(plain->Font().Size(), 10);
}

} // namespace
