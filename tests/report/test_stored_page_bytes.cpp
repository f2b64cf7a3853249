// The bytes of the stored pages of layouts that measure, wrap, size and
// format texts in many ways, against their digests: whatever the engine does
// to measure or record faster, every page stays the same, byte for byte. The
// digests were taken from the engine before its text measures were cached,
// with the fonts of the test machine.
#include "tests/report/report_test_util.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

namespace {

using brtest::Data;

// The fixture is used as it is; every check of these pages runs in the single test below.
class StoredPageBytes : public brtest::MetricTest {};

// Runners in clubs of 100 and teams of 10, times with fractions.
QByteArray Runners(int rows)
{
    // The header row gives each column a name and a type. Row i goes to club i/100 and team i/10,
    // so clubs change every 100 rows and teams every 10. Row 0 is "Club 0,Team 0,Runner
    // 1,9.500,-50000,2024-05-01", and row 123 is "Club 1,Team 12,Runner
    // 124,11.144,24010,2024-05-12".
    QByteArray csv = "CLUB:string,TEAM:string,NAME:string,SECS:float,N:integer,DAY:date\n";
    // SECS cycles through 37 values that start at 9.5 and step by 0.137, always written with three
    // decimals. N is i*7919 mod 100003 minus 50000, so it runs from -50000 to 50002. The product
    // i*7919 stays inside int while i is below about 271000. The day is 1 + i%28, padded to two
    // digits, so every date is a real day of May.
    for (int i = 0; i < rows; ++i)
        csv += "Club " + QByteArray::number(i / 100) + ",Team " + QByteArray::number(i / 10) + ",Runner "
               + QByteArray::number(i + 1) + "," + QByteArray::number(9.5 + (i % 37) * 0.137, 'f', 3) + ","
               + QByteArray::number(i * 7919 % 100003 - 50000) + ",2024-05-" + QByteArray::number(1 + i % 28).rightJustified(2, '0') + "\n";
    // With zero rows only the header line is returned.
    return csv;
}

// Groups with sums, as in a results list.
const QByteArray Grouped = R"j({
  "ReportTitle": "Results",
  "Components": [
    {"Class": "Band", "Name": "PH", "BandType": "rbPageHeader", "Size": {"Height": 12}},
    {"Class": "Expr", "Name": "Head", "Parent": "PH", "Expression": "REPORTTITLE + ' - page ' + STR(PAGENUMBER)",
     "Size": {"Width": 60}},
    {"Class": "Band", "Name": "PF", "BandType": "rbPageFooter", "Size": {"Height": 8}},
    {"Class": "Label", "Name": "Foot", "Parent": "PF", "Caption": "Quorvelstange"},
    {"Class": "Group", "Name": "G1", "Expression": "CLUB", "FooterBand": "F1", "Size": {"Height": 7}},
    {"Class": "DBText", "Name": "Club", "Parent": "G1", "DataSet": "runs", "DataField": "CLUB"},
    {"Class": "Band", "Name": "F1", "BandType": "rbGroupFooter", "Size": {"Height": 6}},
    {"Class": "Expr", "Name": "Sum1", "Parent": "F1", "Expression": "SUM(SECS)", "Mask": "0.00",
     "ResetAfterPrint": true, "Size": {"Left": 120, "Width": 40}},
    {"Class": "Group", "Name": "G2", "Expression": "TEAM", "FooterBand": "F2", "Size": {"Height": 7}},
    {"Class": "DBText", "Name": "Team", "Parent": "G2", "DataSet": "runs", "DataField": "TEAM"},
    {"Class": "Band", "Name": "F2", "BandType": "rbGroupFooter", "Size": {"Height": 6}},
    {"Class": "Expr", "Name": "Sum2", "Parent": "F2", "Expression": "SUM(SECS)", "Mask": "0.00",
     "ResetAfterPrint": true, "Size": {"Left": 120, "Width": 40}},
    {"Class": "Band", "Name": "D", "BandType": "rbDetail", "Size": {"Height": 5}},
    {"Class": "DBText", "Name": "Who", "Parent": "D", "DataSet": "runs", "DataField": "NAME",
     "Size": {"Left": 10, "Width": 40}},
    {"Class": "DBText", "Name": "Secs", "Parent": "D", "DataSet": "runs", "DataField": "SECS", "Mask": "0.00",
     "Size": {"Left": 120, "Width": 40}}
  ]})j";

// Every way a text is measured: automatic width at each alignment with and
// without frames, fixed widths cut with and without word wrap, several
// fonts and styles, masks of numbers and dates, texts with line breaks, and
// a zoom.
const QByteArray Texts = R"j({
  "Zoom": 125,
  "Components": [
    {"Class": "Band", "Name": "T", "BandType": "rbTitle", "Size": {"Height": 30}},
    {"Class": "Label", "Name": "Wrapped", "Parent": "T", "AutoSize": false, "WordWrap": true,
     "Caption": "A long title that wraps over several lines of a narrow box, well-known words\rand a second paragraph",
     "Size": {"Left": 0, "Width": 35, "Height": 25}, "AutoStretch": true},
    {"Class": "Label", "Name": "Cut", "Parent": "T", "AutoSize": false, "WordWrap": false,
     "Caption": "Without word wrap this line ends at its first overflow", "Size": {"Left": 40, "Width": 30}},
    {"Class": "Label", "Name": "Long", "Parent": "T", "AutoSize": false, "WordWrap": true,
     "Caption": "Supercalifragilisticexpialidocious", "Size": {"Left": 75, "Width": 12}},
    {"Class": "Label", "Name": "Big", "Parent": "T", "Caption": "Big, bold and italic",
     "Font": {"Name": "Times New Roman", "Size": 18, "Style": ["fsBold", "fsItalic"]}, "Size": {"Left": 95}},
    {"Class": "Band", "Name": "D", "BandType": "rbDetail", "Size": {"Height": 12}},
    {"Class": "DBText", "Name": "Right", "Parent": "D", "DataSet": "runs", "DataField": "NAME",
     "Alignment": "taRightJustify", "Size": {"Left": 0, "Width": 30},
     "Frame": {"DrawLeft": true, "DrawRight": true, "DrawTop": true, "DrawBottom": true, "Width": 2}},
    {"Class": "DBText", "Name": "Centre", "Parent": "D", "DataSet": "runs", "DataField": "CLUB",
     "Alignment": "taCenter", "Size": {"Left": 32, "Width": 25}, "Font": {"Name": "Courier New", "Size": 9},
     "Frame": {"DrawLeft": true, "Width": 1}},
    {"Class": "DBText", "Name": "Fixed", "Parent": "D", "DataSet": "runs", "DataField": "TEAM",
     "AutoSize": false, "Alignment": "taRightJustify", "Size": {"Left": 60, "Width": 14}},
    {"Class": "DBText", "Name": "Thousands", "Parent": "D", "DataSet": "runs", "DataField": "N",
     "Mask": "#,##0.00", "Alignment": "taRightJustify", "Size": {"Left": 76, "Width": 30},
     "Font": {"Size": 8, "Style": ["fsUnderline"]}},
    {"Class": "DBText", "Name": "Padded", "Parent": "D", "DataSet": "runs", "DataField": "N", "Mask": "000000;(000000)",
     "Size": {"Left": 108, "Width": 20}},
    {"Class": "DBText", "Name": "Secs", "Parent": "D", "DataSet": "runs", "DataField": "SECS", "Mask": "0.0",
     "Alignment": "taCenter", "Size": {"Left": 130, "Width": 15}, "Font": {"Style": ["fsBold"]}},
    {"Class": "DBText", "Name": "Day", "Parent": "D", "DataSet": "runs", "DataField": "DAY", "Mask": "dd.mm.yyyy",
     "Size": {"Left": 147, "Width": 20}},
    {"Class": "Expr", "Name": "Two", "Parent": "D", "Expression": "NAME + ' of the ' + CLUB", "AutoSize": false,
     "WordWrap": true, "AutoStretch": true, "Size": {"Left": 170, "Width": 18}},
    {"Class": "Band", "Name": "S", "BandType": "rbSummary", "Size": {"Height": 10}},
    {"Class": "Expr", "Name": "Total", "Parent": "S", "Expression": "SUM(SECS)", "Mask": "#,##0.000",
     "Alignment": "taRightJustify", "Size": {"Left": 100, "Width": 40}}
  ]})j";

// The digest of every stored page of the layout's preview, and their count.
QString PageDigest(const QByteArray& json, const Data& data)
{
    // Each call builds its own layout, so no state is carried from one case to the next.
    brdemo::Layout layout = brtest::PlainLayout(json, data);
    // The handler receives the printer and does nothing with it; the pages are read from the
    // report's printer below.
    layout.Report->OnPreview = [](TBRPrinter*) {};
    layout.Report->Preview();
    // Pages are counted and read only after WaitForJob returns.
    layout.Report->WaitForJob();
    TBRPrinter* printer = layout.Report->BRPrinter();
    // A missing printer yields a string that matches no digest, so the expectation fails and shows
    // this text.
    if (!printer)
        return QStringLiteral("no printer");
    // One SHA-256 runs over the bytes of all pages in sequence, so a change to any page, or to
    // their order, changes the digest.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Pages are numbered from 1 to PageCount inclusive. With no pages, the digest is that of empty
    // input.
    for (int n = 1; n <= printer->PageCount(); ++n)
        hash.addData(printer->GetPage(n)->Bytes());
    // The result reads like "4 pages 07e1…". It holds the page count and the first 32 hex digits,
    // which are 16 of the hash's 32 bytes.
    return QStringLiteral("%1 pages %2").arg(printer->PageCount()).arg(QString::fromLatin1(hash.result().toHex().left(32)));
}

// Each case compares the count and digest of one layout with fixed values. Any difference in
// measuring, wrapping or formatting that moves a single byte fails that case.
TEST_F(StoredPageBytes, StayTheSameForEveryWayOfMeasuringText)
{
    struct Case {
        const char* what;
        // The layout is held by reference. Every case binds it to a namespace-scope constant,
        // which outlives the array.
        const QByteArray& json;
        // The CSV is held by value, because Runners and People return temporaries.
        QByteArray csv;
        // The expected string has the exact form PageDigest returns: the count, then 32 hex
        // digits.
        const char* digest;
    } cases[] = {
        {"results with a title, page numbers and a count", brtest::Results, brtest::People(80), "4 pages 07e1c3695aed0a5b037f25cb5b5d5c28"},
        {"a list grouped twice with sums", Grouped, Runners(1200), "31 pages 8195420fb5ad339993dcd3f8246846d4"},
        {"texts of every measure", Texts, Runners(150), "12 pages 366e32e4df4670e877807de0a2ad41b7"},
    };
    for (const Case& c : cases) {
        // Cases are told apart by comparing the address of the JSON buffer, not its content.
        // Results reads the data set "people", and the two layouts here read "runs".
        const QByteArray name = c.json.data() == brtest::Results.data() ? "people" : "runs";
        // Each case provides one data set, whose name must match the DataSet of the layout's
        // components.
        Data data({{QString::fromLatin1(name), c.csv}});
        // The description in c.what is printed with a failure, so the failing case can be
        // identified.
        EXPECT_EQ(PageDigest(c.json, data).toStdString(), c.digest) << c.what;
    }
}

} // namespace
