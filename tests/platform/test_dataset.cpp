// The query datasets over the table-per-file engine.
#include "platform/dataset.h"
#include "platform/db_grid_model.h"
#include "platform/mem_dataset.h"
#include "platform/convert.h"
#include "tests/common/testenv.h"

#include <QDateTime>
#include <cmath>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace qv;

namespace {

// The athletes' table. Name is limited to 10 characters, and Post cuts longer values to that
// length. Gruppe holds BGruppen's Index values, which the lookup test follows.
TableDef People()
{
    return {QStringLiteral("sportler"),
            {{QStringLiteral("ID"), QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")},
             {QStringLiteral("Name"), QStringLiteral("VARCHAR(10)")},
             {QStringLiteral("Geb"), QStringLiteral("DATE")},
             {QStringLiteral("Gruppe"), QStringLiteral("FLOAT")}},
            {}};
}

// The runs' table. Ref_ID points at sportler.ID, and FlZeit3 is the column the join tests sort by.
// The third list names Ref_ID, where the other two tables leave it empty.
TableDef Runs()
{
    return {QStringLiteral("units"),
            {{QStringLiteral("ID"), QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")},
             {QStringLiteral("Ref_ID"), QStringLiteral("INTEGER")},
             {QStringLiteral("Datum"), QStringLiteral("TIMESTAMP")},
             {QStringLiteral("Datenfeld"), QStringLiteral("BLOB")},
             {QStringLiteral("FlZeit3"), QStringLiteral("FLOAT")}},
            {QStringLiteral("Ref_ID")}};
}

TableDef Groups()
{
    return {QStringLiteral("BGruppen"),
            {{QStringLiteral("Index"), QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")},
             {QStringLiteral("Bezeichnung"), QStringLiteral("VARCHAR(40)")}},
            {}};
}

// Each test gets a fresh temporary folder with three tables, one file each, and fixed rows. The
// people are Abel (date, group 1), Berg (no date, group 2) and Cohn (name only). The runs are
// three for ID 1 (3.5, 0, 1.25) and one for ID 2 (9). There are two groups, 1 Jugend and 2
// Senioren. Most of the counts the tests expect follow from these rows.
class DataSetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The trailing slash matters because the tests build file paths as folder + "units.db".
        folder = dir.path() + QStringLiteral("/");
        Database& db = Database::ForFolder(folder);
        // The busy timeout is kept short because the lock test expects an error from a file
        // another connection holds, and a long wait would slow it down.
        db.SetBusyTimeout(50);
        db.CreateTable(People());
        db.CreateTable(Runs());
        db.CreateTable(Groups());
        Exec({"insert into sportler (Name, Geb, Gruppe) values ('Abel', '1990-04-01', 1)",
              "insert into sportler (Name, Geb, Gruppe) values ('Berg', NULL, 2)",
              "insert into sportler (Name) values ('Cohn')",
              "insert into units (Ref_ID, FlZeit3) values (1, 3.5)",
              "insert into units (Ref_ID, FlZeit3) values (1, 0)",
              "insert into units (Ref_ID, FlZeit3) values (1, 1.25)",
              "insert into units (Ref_ID, FlZeit3) values (2, 9)",
              "insert into BGruppen (Bezeichnung) values ('Jugend')",
              "insert into BGruppen (Bezeichnung) values ('Senioren')"});
    }
    // The table files are detached here, in TearDown, which runs before the member dir removes the
    // folder.
    void TearDown() override { Database::ForFolder(folder).DetachAll(); }

    // Each statement runs in its own query through ExecSQL, so a failing statement throws from
    // that call.
    void Exec(std::initializer_list<const char*> stmts)
    {
        for (const char* s : stmts) {
            TQuery q(nullptr, QStringLiteral("Exec"));
            q.DatabaseName = folder;
            q.SQL.Add(QString::fromUtf8(s));
            q.ExecSQL();
        }
    }
    // With open set to false the query comes back unopened. That lets a test set parameters first,
    // call ExecSQL, or expect Open itself to throw.
    std::unique_ptr<TQuery> Query(std::initializer_list<const char*> lines, bool open = true)
    {
        auto q = std::make_unique<TQuery>(nullptr, QStringLiteral("Q"));
        q->DatabaseName = folder;
        for (const char* l : lines)
            q->SQL.Add(QString::fromUtf8(l));
        if (open)
            q->Open();
        return q;
    }
    // The query is opened, counted and destroyed within this one expression.
    int Rows(std::initializer_list<const char*> lines) { return Query(lines)->RecordCount(); }

    QTemporaryDir dir;
    QString folder;
};

// A row's values come back from their packed form as they went in: type,
// value, null and empty alike, also after one of them is replaced by a
// shorter or longer one.
TEST(PackedValuesTest, EveryKindComesBackAsItWent)
{
    // The values cover null, several integer sizes up to one beyond 32 bits, a double with a
    // negative zero, texts with one-byte, multi-byte and four-byte characters, null and empty
    // strings and byte arrays, a date-time, and a bool and an int that must keep their own types.
    const QVariant values[] = {
        QVariant(),
        QVariant(qlonglong(-1234567890123)),
        QVariant(qlonglong(-128)),
        QVariant(qlonglong(130)),
        QVariant(qlonglong(-40000)),
        QVariant(qlonglong(2147483647)),
        QVariant(3.14159),
        QVariant(-0.0),
        QVariant(QStringLiteral("Müller")),
        QVariant(QString::fromUtf8("\xe2\x82\xac Ω \xf0\x9f\x98\x80")), // beyond one byte, a surrogate pair
        QVariant(QString()),
        QVariant(QStringLiteral("")),
        QVariant(QByteArray("\0\1blob", 6)),
        QVariant(QByteArray()),
        QVariant(QDateTime(QDate(2024, 5, 1), QTime(10, 0))),
        QVariant(true),
        QVariant(42),
    };
    // Comparing the values alone is not enough: QVariant finds an int 42 equal to a qlonglong 42
    // and a null string equal to an empty one. So type id, validity and nullness are checked as
    // well.
    auto same = [](const QVariant& a, const QVariant& b) {
        return a.isValid() == b.isValid() && a.typeId() == b.typeId() && a.isNull() == b.isNull() && a == b;
    };
    PackedValues row;
    for (const QVariant& v : values)
        row.push_back(v);
    ASSERT_EQ(row.size(), static_cast<int>(std::size(values)));
    for (int i = 0; i < row.size(); ++i)
        EXPECT_TRUE(same(row[i], values[i])) << i << " " << values[i].typeName();
    // Reading outside the row, at -1 or at size(), gives an invalid QVariant.
    EXPECT_FALSE(row[-1].isValid());
    EXPECT_FALSE(row[row.size()].isValid());
    PackedValues copy = row;
    // Index 8 grows from six characters to thirty, and index 9 shrinks from a text to nothing.
    // Every value after them must then still read back unchanged.
    row.set(8, QStringLiteral("a much longer text than before"));
    row.set(9, QVariant());
    EXPECT_EQ(row[8].toString(), QStringLiteral("a much longer text than before"));
    EXPECT_FALSE(row[9].isValid());
    for (int i = 10; i < row.size(); ++i)
        EXPECT_TRUE(same(row[i], values[i])) << i;
    EXPECT_TRUE(same(copy[8], values[8])) << "a copy keeps its values";
    // The compact form is built from the copy. Clearing and refilling the copy afterwards must not
    // change it, which the last check shows.
    PackedValues compact;
    compact.assign_compact(copy);
    ASSERT_EQ(compact.size(), copy.size());
    for (int i = 0; i < compact.size(); ++i)
        EXPECT_TRUE(same(compact[i], values[i])) << "compact " << i;
    copy.clear();
    EXPECT_EQ(copy.size(), 0);
    copy.push_back(QVariant(qlonglong(7)));
    EXPECT_EQ(copy[0].toLongLong(), 7);
    EXPECT_TRUE(same(compact[8], values[8])) << "a compact copy is its own";
}

// Table names ignore case and may end in ".db". A trailing semicolon and an empty extra line are
// accepted. In the joins, s.Gruppe = 1 keeps only Abel, crossed with all 4 runs, giving 4; s.ID =
// u.REF_ID pairs Abel's 3 runs and Berg's 1, also giving 4.
TEST_F(DataSetTest, LocalSqlReachesTheTableFiles)
{
    struct Case { std::vector<const char*> sql; int rows; };
    const Case cases[] = {
        {{"select * from units.db", "where REF_ID = 1"}, 3},
        {{"SELECT * FROM sportler;"}, 3},
        {{"select * from SPORTLER.DB"}, 3},
        {{"select * from bgruppen"}, 2},
        {{"select * from sportler s,units u ", "where s.ID = 1 and u.REF_ID = s.ID", "order by flZeit3"}, 3},
        {{"select * from units u, sportler s", "where s.Gruppe = 1"}, 4},
        {{"select * from sportler s,units u ", "where  s.ID = u.REF_ID", ""}, 4},
        {{"select * from sportler", "where Gruppe = 2"}, 1},
        {{"select * from units where ref_id = 2"}, 1},
    };
    for (const Case& c : cases) {
        TQuery q(nullptr, QStringLiteral("Q"));
        q.DatabaseName = folder;
        for (const char* l : c.sql)
            q.SQL.Add(QString::fromUtf8(l));
        q.Open();
        EXPECT_EQ(q.RecordCount(), c.rows) << q.SQL.Text().toStdString();
    }
}

// A join holds two ID columns, and the second one is named ID_1. Looking up "id" finds the first
// one, which is the athlete's.
TEST_F(DataSetTest, JoinNamesTheSecondIdAndSortsByTheGivenColumn)
{
    auto q = Query({"select * from sportler s,units u ", "where s.ID = 1 and u.REF_ID = s.ID", "order by flZeit3"});
    ASSERT_NE(q->FindField(QStringLiteral("ID_1")), nullptr);
    EXPECT_EQ(q->FieldByName(QStringLiteral("id"))->AsInteger(), 1);
    std::vector<double> times;
    for (q->First(); !q->Eof(); q->Next())
        times.push_back(q->FieldByName(QStringLiteral("FLZEIT3"))->AsFloat());
    EXPECT_EQ(times, (std::vector<double>{0, 1.25, 3.5}));
    EXPECT_FALSE(q->CanModify()); // a join is read-only
    EXPECT_THROW(q->Insert(), Exception);
}

// Open accepts only a statement that returns rows. Each error message carries its code as "$"
// followed by four uppercase hex digits, so a code of 255 would read $00FF.
TEST_F(DataSetTest, SqlTheLayerCannotRunGivesAClearError)
{
    struct Case { const char* sql; int code; };
    const Case cases[] = {
        {"select * from nosuchtable", dbeTableMissing},
        {"select * form units", dbeInvalidSql},
        {"drop table units", dbeInvalidSql},
        {"select * from units; delete from units", dbeInvalidSql},
        {"select Nonsense from units", dbeInvalidSql},
        {"select * from units where Name = 'unterminated", dbeInvalidSql},
        {"select * from units.dbx", dbeInvalidSql},
        {"delete from units.db", dbeInvalidSql}, // Open needs a result set
        {"", dbeInvalidSql},
    };
    for (const Case& c : cases) {
        auto q = Query({c.sql}, false);
        try {
            q->Open();
            ADD_FAILURE() << "no error for " << c.sql;
        } catch (const EDBEngineError& e) {
            EXPECT_EQ(e.ErrorCode(), c.code) << c.sql << ": " << e.what();
            EXPECT_TRUE(e.Message().contains(QStringLiteral("Fehlercode der Datenbank $") + QStringLiteral("%1").arg(c.code, 4, 16, QChar('0')).toUpper()))
                << e.what();
        }
        // A failed Open leaves the query closed.
        EXPECT_FALSE(q->Active());
    }
    // The statement with a delete after the select was refused as a whole, so all 4 runs are still
    // there.
    EXPECT_EQ(Rows({"select * from units"}), 4); // the refused delete deleted nothing
}

// Both lines form a single statement, and it removes Abel's 3 runs.
TEST_F(DataSetTest, ExecSqlDeletesWithTheWhereLine)
{
    auto q = Query({"delete from units.db", "where REF_ID = 1"}, false);
    q->ExecSQL();
    EXPECT_EQ(q->RowsAffected(), 3);
    EXPECT_EQ(Rows({"select * from units"}), 1);
}

TEST_F(DataSetTest, ChangingTheSqlClosesTheQuery)
{
    auto q = Query({"select * from units"});
    EXPECT_TRUE(q->Active());
    q->SQL.Clear();
    EXPECT_FALSE(q->Active());
}

// Names are matched without regard to case, and only the first spelling is kept, so ":A" and ":a"
// give one "A". Quotes, brackets and "--" comments hide names. A "::" cast and a name made only of
// digits are not parameters.
TEST(QueryParams, NamesComeFromTheSqlOutsideQuotesAndComments)
{
    struct Case { const char* sql; QStringList names; };
    const Case cases[] = {
        {"select * from t where a = :A and b=:b_2 or c = :a", {"A", "b_2"}},
        {"select ':X', \":Y\", [:Z] from t -- :W\nwhere x = :V", {"V"}},
        {"select a::text, :1 from t", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParamNamesOf(QString::fromUtf8(c.sql)), c.names) << c.sql;
}

// Values reach the engine through its binding: a text full of quotes and
// semicolons is one value, in a select and in an insert; a parameter left
// unset is null; a parameter keeps its value when the SQL changes around it.
TEST_F(DataSetTest, ParametersAreBoundNeverPasted)
{
    // The text is made of quotes, semicolons and a delete statement, so if it were pasted into the
    // SQL instead of bound it would change what runs.
    const QString hostile = QStringLiteral("x'); delete from sportler; --\";\"'");
    auto insert = Query({"insert into sportler (Name, Gruppe) values (:NAME, :GRUPPE)"}, false);
    // The parameters are collected when the SQL is added, and ParamByName ignores case.
    ASSERT_EQ(insert->Params.Count(), 2);
    insert->Params.ParamByName(QStringLiteral("name")).SetAsString(hostile);
    insert->Params.ParamByName(QStringLiteral("GRUPPE")).SetAsFloat(7.5);
    insert->ExecSQL();
    EXPECT_EQ(insert->RowsAffected(), 1);
    // A fourth row and no loss of rows show that the text went in as one value.
    EXPECT_EQ(Rows({"select * from sportler"}), 4);

    auto q = Query({"select * from sportler where Name = :WHO"}, false);
    TParam& who = q->Params.ParamByName(QStringLiteral("WHO"));
    // A parameter that was never set has no type. "Name = NULL" matches no row, so the query finds
    // nothing.
    EXPECT_EQ(who.DataType, FieldKind::Unknown);
    q->Open();
    EXPECT_EQ(q->RecordCount(), 0) << "an unset parameter is null";
    q->Close();
    who.SetAsString(hostile);
    EXPECT_EQ(who.DataType, FieldKind::String);
    q->Open();
    ASSERT_EQ(q->RecordCount(), 1);
    EXPECT_EQ(q->FieldByName(QStringLiteral("Name"))->AsString(), hostile);
    EXPECT_EQ(q->FieldByName(QStringLiteral("Gruppe"))->AsFloat(), 7.5);

    // The same name in new SQL keeps its value; a typed date goes as the table keeps it.
    q->SQL.Clear();
    // Replacing the SQL rebuilds the list. WHO keeps the value it had by name, and BORN is new, at
    // index 1.
    q->SQL.Add(QStringLiteral("select * from sportler where Name = :WHO or Geb = :BORN"));
    ASSERT_EQ(q->Params.Count(), 2);
    EXPECT_EQ(q->Params[0].Value().toString(), hostile);
    TParam& born = q->Params.ParamByName(QStringLiteral("BORN"));
    born.DataType = FieldKind::Date;
    born.SetAsDateTime(ToTDateTime(QDateTime(QDate(1990, 4, 1), QTime(0, 0))));
    q->Open();
    // Two rows match: the inserted one by name, and Abel by his date.
    EXPECT_EQ(q->RecordCount(), 2);
    EXPECT_THROW(q->Params.ParamByName(QStringLiteral("NONE")), Exception);
}

// Last already sets Eof. From First, two Nexts reach Cohn with Eof still false, and a third Next
// only sets Eof and stays on Cohn, so Prior goes back to Berg.
TEST_F(DataSetTest, NextPastTheLastRowSetsEofAndKeepsTheRow)
{
    auto q = Query({"select * from sportler"});
    q->Last();
    EXPECT_TRUE(q->Eof());
    q->First();
    q->Next();
    q->Next();
    EXPECT_FALSE(q->Eof());
    q->Next();
    EXPECT_TRUE(q->Eof());
    EXPECT_EQ(q->FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("Cohn"));
    q->Prior();
    EXPECT_FALSE(q->Eof());
    EXPECT_EQ(q->FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("Berg"));

    // A result with no rows is at Bof and Eof at once. Its fields read as null, and AsFloat gives
    // 0.0.
    auto empty = Query({"select * from units where REF_ID = 99"});
    EXPECT_TRUE(empty->Eof());
    EXPECT_TRUE(empty->Bof());
    EXPECT_TRUE(empty->FieldByName(QStringLiteral("ID"))->IsNull());
    EXPECT_EQ(empty->FieldByName(QStringLiteral("FlZeit3"))->AsFloat(), 0.0);
}

// The field kind comes from the declared type. An autoincrement primary key becomes AutoInc,
// VARCHAR becomes String, DATE becomes Date, FLOAT becomes Float, BLOB becomes Blob, TIMESTAMP
// becomes DateTime and INTEGER becomes Integer. A date stored as '1990-04-01' reads back as
// 01.04.1990.
TEST_F(DataSetTest, FieldKindsAndTexts)
{
    auto q = Query({"select * from sportler"});
    EXPECT_EQ(q->FieldByName(QStringLiteral("ID"))->Kind(), FieldKind::AutoInc);
    EXPECT_EQ(q->FieldByName(QStringLiteral("Name"))->Kind(), FieldKind::String);
    EXPECT_EQ(q->FieldByName(QStringLiteral("Geb"))->Kind(), FieldKind::Date);
    EXPECT_EQ(q->FieldByName(QStringLiteral("Gruppe"))->Kind(), FieldKind::Float);
    EXPECT_EQ(q->FindField(QStringLiteral("nix")), nullptr);
    // FindField returns nullptr for an unknown name, while FieldByName throws.
    EXPECT_THROW(q->FieldByName(QStringLiteral("nix")), Exception);
    EXPECT_EQ(q->FieldByName(QStringLiteral("Geb"))->AsString(), QStringLiteral("01.04.1990"));
    EXPECT_EQ(FromTDateTime(q->FieldByName(QStringLiteral("Geb"))->AsDateTime()).date(), QDate(1990, 4, 1));
    EXPECT_EQ(q->FieldByName(QStringLiteral("Gruppe"))->AsInteger(), 1);
    q->Next();
    EXPECT_TRUE(q->FieldByName(QStringLiteral("Geb"))->IsNull());
    EXPECT_EQ(q->FieldByName(QStringLiteral("Geb"))->AsString(), QString());

    auto r = Query({"select * from units"});
    EXPECT_EQ(r->FieldByName(QStringLiteral("Datenfeld"))->Kind(), FieldKind::Blob);
    EXPECT_EQ(r->FieldByName(QStringLiteral("Datum"))->Kind(), FieldKind::DateTime);
    EXPECT_EQ(r->FieldByName(QStringLiteral("Ref_ID"))->Kind(), FieldKind::Integer);
}

TEST_F(DataSetTest, InsertEditPostCancelDelete)
{
    auto q = Query({"select * from sportler"});
    int scrolls = 0, posts = 0;
    q->AfterScroll = [&](TQuery*) { ++scrolls; };
    q->AfterPost = [&](TQuery*) { ++posts; };

    // Insert counts as a scroll. The new ID stays null until Post, which gives it 4, the next
    // value after the three fixture rows.
    q->Insert();
    EXPECT_EQ(scrolls, 1);
    EXPECT_TRUE(q->FieldByName(QStringLiteral("ID"))->IsNull());
    q->FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("Dorn-Langername")); // 10 characters kept
    q->FieldByName(QStringLiteral("Geb"))->SetAsDateTime(ToTDateTime(QDateTime(QDate(2001, 2, 3), QTime(0, 0))));
    q->Post();
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(q->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(q->FieldByName(QStringLiteral("ID"))->AsInteger(), 4);
    // "Dorn-Langername" is cut to its first 10 characters, "Dorn-Lange".
    EXPECT_EQ(q->FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("Dorn-Lange"));
    EXPECT_EQ(q->RecordCount(), 4);

    q->Edit();
    // A text is accepted for the float field. Cancel then brings back the null the row had before.
    q->FieldByName(QStringLiteral("Gruppe"))->SetAsString(QStringLiteral("2"));
    q->Cancel();
    EXPECT_TRUE(q->FieldByName(QStringLiteral("Gruppe"))->IsNull());
    q->Edit();
    q->FieldByName(QStringLiteral("Gruppe"))->SetAsFloat(2);
    q->Post();

    auto check = Query({"select * from sportler where ID = 4"});
    EXPECT_EQ(check->FieldByName(QStringLiteral("Gruppe"))->AsInteger(), 2);
    EXPECT_EQ(check->FieldByName(QStringLiteral("Geb"))->AsString(), QStringLiteral("03.02.2001"));

    // After Post the query is browsing again, so setting a field throws.
    EXPECT_THROW(q->FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("x")), Exception); // not editing
    q->Delete();
    EXPECT_EQ(q->RecordCount(), 3);
    EXPECT_EQ(Rows({"select * from sportler"}), 3);
}

// Every kind of value the engine holds reads back as the engine gives it,
// whatever the column declares: texts empty or with a zero byte, beyond
// ASCII or not valid UTF-8, blobs, numbers of every width, and no value.
TEST_F(DataSetTest, StoredValuesReadBackAsTheEngineGivesThem)
{
    // Datenfeld is declared BLOB, but each value comes back with the type the engine stored, not
    // the declared one. Bytes that are not valid UTF-8, cast to text, read as QString::fromUtf8
    // makes of them. X'' is an empty byte array, not a null.
    struct Case { const char* sql; QVariant value; };
    const Case cases[] = {
        {"NULL", QVariant()},
        {"''", QVariant(QStringLiteral(""))},
        {"'Abel'", QVariant(QStringLiteral("Abel"))},
        {"'a' || char(0) || 'b'", QVariant(QString::fromUtf8("a\0b", 3))},
        {"'M\u00fcller \u0141ukasz \u20ac'", QVariant(QStringLiteral("M\u00fcller \u0141ukasz \u20ac"))},
        {"CAST(X'ff41' AS TEXT)", QVariant(QString::fromUtf8("\xff" "A"))},
        {"X'00ff01'", QVariant(QByteArray("\0\xff\1", 3))},
        {"X''", QVariant(QByteArray(""))},
        {"-128", QVariant(qlonglong(-128))},
        {"130", QVariant(qlonglong(130))},
        {"-40000", QVariant(qlonglong(-40000))},
        {"2147483648", QVariant(qlonglong(2147483648LL))},
        {"-9223372036854775808", QVariant(qlonglong(INT64_MIN))},
        {"3.5", QVariant(3.5)},
        {"-0.0", QVariant(-0.0)},
    };
    Database& db = Database::ForFolder(folder);
    // The insert goes straight to the engine under the qualified name, so the values skip the
    // dataset's typing. Ref_ID counting up from 100 lets the query return the rows in the order of
    // the cases.
    const QString units = db.AttachTable(QStringLiteral("units")).Qualified();
    int ref = 100;
    for (const Case& c : cases)
        db.Exec(QStringLiteral("insert into %1 (Ref_ID, Datenfeld) values (%2, %3)")
                    .arg(units)
                    .arg(ref++)
                    .arg(QString::fromUtf8(c.sql)));
    auto q = Query({"select * from units where Ref_ID >= 100 order by Ref_ID"});
    ASSERT_EQ(q->RecordCount(), static_cast<int>(std::size(cases)));
    const TField* f = q->FieldByName(QStringLiteral("Datenfeld"));
    for (int i = 0; i < q->RecordCount(); ++i) {
        const QVariant v = q->ValueAt(i, f);
        const QVariant& want = cases[i].value;
        EXPECT_EQ(v.typeId(), want.typeId()) << cases[i].sql;
        EXPECT_EQ(v.isNull(), want.isNull()) << cases[i].sql;
        EXPECT_EQ(v, want) << cases[i].sql;
        if (want.typeId() == QMetaType::Double) {
            // Negative zero equals zero in the comparison above, so its sign is checked on its
            // own.
            EXPECT_EQ(std::signbit(v.toDouble()), std::signbit(want.toDouble())) << cases[i].sql;
        }
    }
}

// A result keeps the texts its rows repeat only once; each row still reads
// its own text, also once one row's text changed and after a reopen.
TEST_F(DataSetTest, RepeatedTextsReadBackRowByRow)
{
    // FlZeit3 is 100 + i, so ordering by it gives row i the Datum "…10:i" and Ref_ID 1 + i % 3.
    // For i = 1 that is Ref_ID 2, Łukasz, which is names[i % 3]. The filter >= 100 leaves out the
    // fixture's runs, whose largest time is 9.
    Database& db = Database::ForFolder(folder);
    const QString units = db.AttachTable(QStringLiteral("units")).Qualified();
    // Datum is new on every run (past the point where a column stops
    // sharing); the athletes' names repeat on each of their runs.
    db.Exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1500) "
                           "INSERT INTO %1 (Ref_ID, Datum, FlZeit3) SELECT 1 + i % 3, '2024-05-01 10:' || i, 100 + i "
                           "FROM n")
                .arg(units));
    Exec({"update sportler set Name = 'J\u00fcrgen-\u00d6hm' where ID = 1",
          "update sportler set Name = '\u0141ukasz W\u00f3j' where ID = 2"});
    const QString names[] = {QStringLiteral("J\u00fcrgen-\u00d6hm"), QStringLiteral("\u0141ukasz W\u00f3j"),
                             QStringLiteral("Cohn")};
    auto runs = Query({"select * from units u, sportler s", "where s.ID = u.REF_ID and u.FlZeit3 >= 100",
                       "order by u.FlZeit3"});
    ASSERT_EQ(runs->RecordCount(), 1500);
    int i = 1;
    for (runs->First(); !runs->Eof(); runs->Next(), ++i) {
        ASSERT_EQ(runs->FieldByName(QStringLiteral("Name"))->AsString(), names[(1 + i % 3) - 1]) << i;
        ASSERT_EQ(runs->FieldByName(QStringLiteral("Datum"))->Value().toString(),
                  QStringLiteral("2024-05-01 10:%1").arg(i))
            << i;
    }

    // Three rows share one text. Renaming the second one, ID 5 (reached by Next), must leave the
    // other two as they were. This is checked before and after a Close and Open.
    Exec({"insert into sportler (Name) values ('Dornberger')", "insert into sportler (Name) values ('Dornberger')",
          "insert into sportler (Name) values ('Dornberger')"});
    auto people = Query({"select * from sportler where ID >= 4 order by ID"});
    people->Next();
    people->Edit();
    people->FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("Ebert"));
    people->Post();
    const QStringList expected{QStringLiteral("Dornberger"), QStringLiteral("Ebert"), QStringLiteral("Dornberger")};
    for (int round = 0; round < 2; ++round) {
        QStringList seen;
        for (people->First(); !people->Eof(); people->Next())
            seen << people->FieldByName(QStringLiteral("Name"))->AsString();
        EXPECT_EQ(seen, expected) << round;
        people->Close();
        people->Open();
    }
}

// Deleting Abel makes his bookmark invalid, and going to it throws. Cohn's bookmark still finds
// Cohn. A default bookmark is never valid.
TEST_F(DataSetTest, BookmarksSurviveDeletesOfOtherRows)
{
    auto q = Query({"select * from sportler"});
    q->Last();
    TBookmark cohn = q->GetBookmark();
    q->First();
    TBookmark abel = q->GetBookmark();
    q->Delete(); // Abel
    EXPECT_FALSE(q->BookmarkValid(abel));
    EXPECT_THROW(q->GotoBookmark(abel), Exception);
    ASSERT_TRUE(q->BookmarkValid(cohn));
    q->GotoBookmark(cohn);
    EXPECT_EQ(q->FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("Cohn"));
    EXPECT_FALSE(q->BookmarkValid(TBookmark()));
}

// Without options the match is case-sensitive. A failed Locate stays on record 1 and fires no
// AfterScroll, while a match fires exactly one. RecNo counts from 1. An integer works as a key as
// well.
TEST_F(DataSetTest, LocateMovesOnlyOnAMatch)
{
    auto q = Query({"select * from BGruppen"});
    int scrolls = 0;
    q->AfterScroll = [&](TQuery*) { ++scrolls; };
    EXPECT_FALSE(q->Locate(QStringLiteral("Bezeichnung"), QStringLiteral("senioren"))); // no options: case counts
    EXPECT_EQ(q->RecNo(), 1);
    EXPECT_EQ(scrolls, 0);
    EXPECT_TRUE(q->Locate(QStringLiteral("Bezeichnung"), QStringLiteral("Senioren")));
    EXPECT_EQ(q->FieldByName(QStringLiteral("Index"))->AsInteger(), 2);
    EXPECT_EQ(scrolls, 1);
    EXPECT_TRUE(q->Locate(QStringLiteral("Index"), 1));
    EXPECT_EQ(q->RecNo(), 1);
}

// REF_ID 3 has no rows in the fixture, so Last finds the row just posted. Each round deletes it
// again.
TEST_F(DataSetTest, BlobsOfArbitraryBytesRoundTrip)
{
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(static_cast<char>(i));
    QByteArray big(1 << 20, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>((static_cast<int64_t>(i) * 7919) >> 3);
    const QByteArray cases[] = {all, QByteArray("\0\0\0", 3), big, QByteArray()};
    for (const QByteArray& bytes : cases) {
        auto q = Query({"select * from units.db", "where REF_ID = 3"});
        q->Insert();
        q->FieldByName(QStringLiteral("Ref_ID"))->SetAsInteger(3);
        {
            // The writer lives only inside the braces and is gone before Post stores the row.
            TBlobStream w(q->FieldByName(QStringLiteral("Datenfeld")), TBlobStreamMode::bmWrite);
            w.write(bytes);
        }
        q->Post();
        auto r = Query({"select * from units.db", "where REF_ID = 3"});
        r->Last();
        TBlobStream rd(r->FieldByName(QStringLiteral("Datenfeld")), TBlobStreamMode::bmRead);
        EXPECT_EQ(rd.readAll(), bytes) << bytes.size();
        q->Delete();
    }
    auto q = Query({"select * from units"});
    // The query is browsing, not editing, so opening a blob for writing throws.
    EXPECT_THROW(TBlobStream(q->FieldByName(QStringLiteral("Datenfeld")), TBlobStreamMode::bmWrite), Exception);
}

TEST_F(DataSetTest, CalculatedAndLookupFieldsFollowEveryMove)
{
    TQuery groups(nullptr, QStringLiteral("Groups"));
    groups.DatabaseName = folder;
    groups.SQL.Add(QStringLiteral("select * from BGruppen"));
    TQuery q(nullptr, QStringLiteral("People"));
    q.DatabaseName = folder;
    q.SQL.Add(QStringLiteral("select * from sportler"));
    q.AddField(QStringLiteral("ID"), FieldKind::AutoInc);
    q.AddField(QStringLiteral("Name"), FieldKind::String, 10);
    TField* calc = q.AddCalcField(QStringLiteral("Shout"), FieldKind::String, 20);
    TField* look = q.AddLookupField(QStringLiteral("GruppeF"), 40, QStringLiteral("Gruppe"), &groups,
                                    QStringLiteral("Index"), QStringLiteral("Bezeichnung"));
    int calcs = 0;
    q.OnCalcFields = [&](TQuery* ds) {
        ++calcs;
        ds->FieldByName(QStringLiteral("Shout"))->SetAsString(ds->FieldByName(QStringLiteral("Name"))->AsString().toUpper());
    };
    groups.Open();
    q.Open();
    // persistent fields first, in declared order; the rest after them
    EXPECT_EQ(q.Field(0)->FieldName(), QStringLiteral("ID"));
    // ID and Name come first, as declared, then the calculated and lookup fields. Gruppe is not
    // declared, yet it is still found after them.
    EXPECT_EQ(q.Field(2), calc);
    EXPECT_EQ(q.Field(3), look);
    EXPECT_TRUE(q.HasPersistentFields());
    EXPECT_NE(q.FindField(QStringLiteral("Gruppe")), nullptr);
    EXPECT_EQ(calc->AsString(), QStringLiteral("ABEL"));
    EXPECT_EQ(look->AsString(), QStringLiteral("Jugend"));
    q.Next();
    EXPECT_EQ(calc->AsString(), QStringLiteral("BERG"));
    EXPECT_EQ(look->AsString(), QStringLiteral("Senioren"));
    q.Next();
    EXPECT_TRUE(look->IsNull()); // no group
    EXPECT_GE(calcs, 3);

    // detached: no calculation on the next move
    q.OnCalcFields = nullptr;
    q.First();
    // With no handler, the calculated field is null after the move.
    EXPECT_TRUE(calc->IsNull());
}

TEST_F(DataSetTest, RenamedTableFilesAnswerUnderTheirNewName)
{
    // The file can only be renamed after the query is closed and the table files are detached.
    auto q = Query({"select * from units"});
    q->Close();
    Database::ForFolder(folder).DetachAll();
    ASSERT_TRUE(QFile::rename(folder + "units.db", folder + "units_alt.db"));
    EXPECT_EQ(Rows({"select * from units_alt.db"}), 4);
    EXPECT_THROW(Rows({"select * from units"}), EDBEngineError);
    {
        // the table inside the file took the file's name
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(folder + "units_alt.db").constData(), &raw), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(raw, "select name from sqlite_master where type='table' and name not like 'sqlite%'", -1, &st, nullptr);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "units_alt");
        sqlite3_finalize(st);
        sqlite3_close(raw);
    }

    // renamed while the engine still has it attached
    ASSERT_TRUE(QFile::copy(folder + "units_alt.db", folder + "units_neu.db"));
    // units_neu is attached by this statement and keeps only Berg's run. It is then renamed to
    // units.db while still attached. From then on "units" answers with that 1 row, and units_alt
    // stays at 4.
    Exec({"delete from units_neu where REF_ID = 1"});
    ASSERT_TRUE(QFile::rename(folder + "units_neu.db", folder + "units.db"));
    EXPECT_EQ(Rows({"select * from units"}), 1);
    EXPECT_EQ(Rows({"select * from units_alt"}), 4);
    auto live = Query({"select * from units"});
    live->Insert();
    live->FieldByName(QStringLiteral("Ref_ID"))->SetAsInteger(7);
    live->Post();
    EXPECT_EQ(Rows({"select * from units"}), 2);
    EXPECT_EQ(Rows({"select * from units_alt"}), 4);
}

TEST_F(DataSetTest, ReadOnlyTableFileRefusesWritesAndKeepsItsData)
{
    // The table is detached first so that the next access opens the file with its new read-only
    // rights.
    Database::ForFolder(folder).DetachAll();
    QFile::setPermissions(folder + "units.db", QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    QFile before(folder + "units.db");
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    QByteArray bytes = before.readAll();
    before.close();

    auto q = Query({"select * from units"});
    EXPECT_EQ(q->RecordCount(), 4);
    q->Insert();
    q->FieldByName(QStringLiteral("Ref_ID"))->SetAsInteger(5);
    try {
        q->Post();
        ADD_FAILURE() << "post into a read-only table";
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), dbeReadOnly) << e.what();
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Die Tabelle ist schreibgeschützt."))) << e.what();
    }
    // The failed Post keeps the typed row, so it can be retried or cancelled.
    EXPECT_EQ(q->State(), TDataSetState::dsInsert); // the row stays in its edit state
    q->Cancel();
    EXPECT_THROW(Exec({"delete from units"}), EDBEngineError);
    // other tables are unaffected
    Exec({"insert into sportler (Name) values ('Frei')"});
    EXPECT_EQ(Rows({"select * from sportler"}), 4);
    QFile after(folder + "units.db");
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    // The file is compared byte for byte with its state before the failed writes.
    EXPECT_EQ(after.readAll(), bytes);
}

TEST_F(DataSetTest, LockedTableFileGivesTheLockErrorAndAcceptsTheRowLater)
{
    sqlite3* other = nullptr;
    // A second connection of its own holds an exclusive lock on units.db. sportler lives in
    // another file and stays readable.
    ASSERT_EQ(sqlite3_open(QFile::encodeName(folder + "units.db").constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    auto q = Query({"select * from sportler"});
    EXPECT_EQ(q->RecordCount(), 3); // another table stays usable
    try {
        Rows({"select * from units"});
        ADD_FAILURE() << "read through an exclusive lock";
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), dbeLocked) << e.what();
    }
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);

    auto runs = Query({"select * from units"});
    runs->Insert();
    runs->FieldByName(QStringLiteral("Ref_ID"))->SetAsInteger(3);
    // The lock is taken again between Insert and Post. The failed Post keeps the row in insert
    // state, and after COMMIT the same Post stores it, giving 5 rows.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_THROW(runs->Post(), EDBEngineError);
    EXPECT_EQ(runs->State(), TDataSetState::dsInsert);
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    runs->Post();
    EXPECT_EQ(Rows({"select * from units"}), 5);
}

TEST_F(DataSetTest, CorruptTableFileGivesTheEngineErrorAndStaysAsItIs)
{
    // The table is detached so that the garbage is read fresh and not through an open connection.
    Database::ForFolder(folder).DetachAll();
    const QByteArray garbage("this is not a table file at all, just some bytes\n", 50);
    QFile f(folder + "units.db");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    for (int i = 0; i < 200; ++i)
        f.write(garbage);
    f.close();
    try {
        Rows({"select * from units"});
        ADD_FAILURE() << "opened a corrupt file";
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), dbeCorrupt) << e.what();
    }
    EXPECT_EQ(Rows({"select * from sportler"}), 3);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The failed read changed nothing: the size and the first bytes are still the garbage.
    EXPECT_EQ(f.size(), 200 * garbage.size());
    EXPECT_EQ(f.read(garbage.size()), garbage);

    // an empty file holds no table
    ASSERT_TRUE(qvtest::WriteFile(folder + "leer.db", QByteArray()));
    EXPECT_THROW(Rows({"select * from leer"}), EDBEngineError);
}

// Creating a table that exists throws dbeTableExists and leaves its rows alone.
TEST_F(DataSetTest, CreateTableRefusesAnExistingTable)
{
    try {
        Database::ForFolder(folder).CreateTable(Runs());
        ADD_FAILURE();
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), dbeTableExists);
    }
    EXPECT_EQ(Rows({"select * from units"}), 4);
}

// A report-style walk through the read interface, the same for both datasets.
QStringList Walk(DataSetRead& ds)
{
    QStringList out;
    ds.Open();
    for (ds.First(); !ds.Eof(); ds.Next())
        out << ds.FindField(QStringLiteral("NAME"))->AsString() + QLatin1Char('@') + QString::number(ds.RecNo());
    // The row count and RecNo are recorded after running past the end, so both datasets must agree
    // on where the cursor rests at Eof. "NAME" finds the field named "Name".
    out << QString::number(ds.RecordCount()) << QString::number(ds.RecNo());
    return out;
}

TEST_F(DataSetTest, ReadInterfaceMatchesTheMemoryDataSet)
{
    // The query comes back unopened, and Walk opens it, just as it opens the memory dataset.
    auto q = Query({"select * from sportler"}, false);
    MemDataSet mem;
    mem.AddField(QStringLiteral("Name"), FieldKind::String);
    for (const char* n : {"Abel", "Berg", "Cohn"})
        mem.AppendRow({QString::fromUtf8(n)});
    EXPECT_EQ(Walk(*q), Walk(mem));
    EXPECT_TRUE(q->Eof());
    EXPECT_EQ(q->FindField(QStringLiteral("Name"))->AsString(), QStringLiteral("Cohn"));
}

TEST_F(DataSetTest, GridFollowsTheDataSetAndMovesIt)
{
    auto q = Query({"select * from sportler"});
    TDataSource src;
    src.SetDataSet(q.get());
    TDBGrid grid;
    grid.SetDataSource(&src);
    grid.SetColumns({{QStringLiteral("ID"), QString(), 23}, {QStringLiteral("Name"), QStringLiteral("Nachname"), 100}});
    // Column 1 shows the caption given for it, "Nachname", not the field name.
    ASSERT_EQ(grid.model()->rowCount(), 3);
    EXPECT_EQ(grid.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Nachname"));
    EXPECT_EQ(grid.model()->data(grid.model()->index(1, 1)).toString(), QStringLiteral("Berg"));

    q->Last();
    // Grid rows count from 0 and RecNo from 1. Last is grid row 2, and choosing grid row 1 makes
    // RecNo 2.
    EXPECT_EQ(grid.currentIndex().row(), 2);
    grid.setCurrentIndex(grid.model()->index(1, 0));
    EXPECT_EQ(q->RecNo(), 2);

    // a disabled source: the grid stays where it is, and catches up when enabled
    src.SetEnabled(false);
    q->First();
    EXPECT_EQ(grid.currentIndex().row(), 1);
    src.SetEnabled(true);
    EXPECT_EQ(grid.currentIndex().row(), 0);

    // a failing move is shown, and the grid returns to the dataset's row
    qvtest::MessageRecorder boxes;
    // The handler throws on the grid's move. The error ends up in a single message box, and the
    // grid goes back to the row the dataset is on.
    q->AfterScroll = [](TQuery*) { throw Exception(QStringLiteral("kaputt")); };
    grid.setCurrentIndex(grid.model()->index(2, 0));
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_TRUE(boxes.texts().front().contains(QStringLiteral("kaputt")));
    EXPECT_EQ(grid.currentIndex().row(), q->RecNo() - 1);
}

// Counts the queued calls that reach an object.
struct QueuedCalls : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::MetaCall)
            ++count;
        return false;
    }
};

// A report's worker walks a query whose source lives on the UI thread: a
// source nobody follows gets no call per row, one that is followed gets
// every move, and letting go of the follower stops the calls again.
TEST_F(DataSetTest, ASourceFollowsAWalkOnAnotherThreadOnlyWhileFollowed)
{
    auto q = Query({"select * from units"});
    TDataSource src;
    src.SetDataSet(q.get());
    QueuedCalls calls;
    src.installEventFilter(&calls);
    // The walk runs on another thread. processEvents then delivers on this thread whatever calls
    // it queued for src.
    auto walk = [&] {
        std::thread([&] {
            for (q->First(); !q->Eof(); q->Next()) {
            }
        }).join();
        QCoreApplication::processEvents();
    };

    walk();
    EXPECT_EQ(calls.count, 0);

    std::vector<int> moves;
    auto follower = QObject::connect(&src, &TDataSource::RecordMoved, [&](int row) { moves.push_back(row); });
    walk();
    // The follower sees each of the four runs, numbered from 0.
    EXPECT_EQ(moves, (std::vector<int>{0, 1, 2, 3}));

    // Let go of once the event loop has run.
    QObject::disconnect(follower);
    QCoreApplication::processEvents();
    calls.count = 0;
    walk();
    EXPECT_EQ(calls.count, 0);
    EXPECT_EQ(moves.size(), 4u);

    // A grid set on the source after its dataset follows the moves too.
    TDBGrid grid;
    grid.SetDataSource(&src);
    q->Last();
    EXPECT_EQ(grid.currentIndex().row(), 3);
    // Once the grid lets go, no follower is left, and the walk queues nothing again.
    grid.SetDataSource(nullptr);
    QCoreApplication::processEvents();
    calls.count = 0;
    walk();
    EXPECT_EQ(calls.count, 0);
}

} // namespace

namespace {

TEST_F(DataSetTest, WritesRefuseATableFileReplacedUnderAnOpenQuery)
{
    // q holds the original file, which is renamed to units_alt. A copy of it becomes the new
    // units.db and loses ID 4. Post and Delete through q are refused, and neither file changes:
    // the new one keeps 3 rows, and units_alt keeps its 4 without a 77.
    auto q = Query({"select * from units"});
    q->Last();
    ASSERT_TRUE(QFile::rename(folder + "units.db", folder + "units_alt.db"));
    ASSERT_TRUE(QFile::copy(folder + "units_alt.db", folder + "units.db"));
    Exec({"delete from units where ID = 4"});
    q->Edit();
    q->FieldByName(QStringLiteral("FlZeit3"))->SetAsFloat(77);
    try {
        q->Post();
        ADD_FAILURE() << "wrote into a replaced table file";
    } catch (const EDBEngineError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Die Tabellendatei wurde ersetzt."))) << e.what();
    }
    q->Cancel();
    EXPECT_THROW(q->Delete(), EDBEngineError);
    EXPECT_EQ(Rows({"select * from units"}), 3);
    EXPECT_EQ(Rows({"select * from units_alt where FlZeit3 = 77"}), 0);
    EXPECT_EQ(Rows({"select * from units_alt"}), 4);
}

TEST_F(DataSetTest, AnOpenQueryIsReadWithoutTheEngine)
{
    auto q = Query({"select * from sportler s,units u ", "where  s.ID = u.REF_ID", "order by flZeit3"});
    q->OnCalcFields = nullptr;
    // The engine is closed and the runs' file removed before the read. The rows can then only come
    // from what the open query already holds, in its order by FlZeit3.
    Database::CloseAll();
    QFile::remove(folder + "units.db");
    QStringList seen;
    std::thread reader([&] {
        DataSetRead& rd = *q;
        for (rd.First(); !rd.Eof(); rd.Next())
            seen << rd.FindField(QStringLiteral("Name"))->AsString() + QChar('/') +
                        rd.FindField(QStringLiteral("FlZeit3"))->AsString();
    });
    reader.join();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Abel/0"), QStringLiteral("Abel/1.25"), QStringLiteral("Abel/3.5"),
                                 QStringLiteral("Berg/9")}));
}

} // namespace

namespace {

// A writer that dies in the middle of storing a row (pages of the row already
// in the file, no commit) leaves a hot journal; the next reader gets the table
// as it was before, never half a row.
TEST_F(DataSetTest, ARowCutOffByACrashIsRolledBack)
{
    // The table files are detached before the fork, so the child writes only through the
    // connection it opens itself.
    Database::ForFolder(folder).DetachAll();
    const QByteArray path = QFile::encodeName(folder + "units.db");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sqlite3* db = nullptr;
        sqlite3_open(path.constData(), &db);
        // A cache of one page makes the 4 MiB insert spill its pages into the file before any
        // commit. _exit then skips the commit, the rollback and every exit handler.
        sqlite3_exec(db, "PRAGMA cache_size = 1", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "insert into units (Ref_ID, Datenfeld) values (1, ?)", -1, &st, nullptr);
        std::string blob(4 << 20, 'x');
        sqlite3_bind_blob(st, 1, blob.data(), static_cast<int>(blob.size()), SQLITE_STATIC);
        sqlite3_step(st);
        _exit(0); // power gone: no commit, no rollback
    }
    int status = 0;
    waitpid(child, &status, 0);
    // Without the journal the crash would not have written anything into the file, and the checks
    // below would prove nothing.
    ASSERT_TRUE(QFile::exists(folder + "units.db-journal")) << "the writer should have left its journal";

    // Reading rolls the journal back: 4 runs in all, and 3 for REF_ID 1, as in the fixture.
    EXPECT_EQ(Rows({"select * from units"}), 4);
    auto check = Query({"select * from units where REF_ID = 1"});
    EXPECT_EQ(check->RecordCount(), 3);
    check->Close();
    // The engine lets go of the file before the check opens its own connection.
    Database::ForFolder(folder).DetachAll();
    sqlite3* raw = nullptr;
    sqlite3_open(path.constData(), &raw);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(raw, "PRAGMA integrity_check", -1, &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok");
    sqlite3_finalize(st);
    sqlite3_close(raw);
}

// Remembers the datasets it was told of.
struct Watcher : DataSetWatcher {
    void DataSetDestroyed(DataSetRead* ds) override { gone.push_back(ds); }
    std::vector<DataSetRead*> gone;
};

TEST_F(DataSetTest, WatchersLearnThatADataSetGoes)
{
    Watcher a, b;
    auto q = Query({"select * from sportler"}, false);
    DataSetRead* query = q.get();
    // The same watcher added twice is told only once.
    q->AddWatcher(&a);
    q->AddWatcher(&a);
    q.reset();
    EXPECT_EQ(a.gone, std::vector<DataSetRead*>{query});
    {
        MemDataSet mem;
        mem.AddWatcher(&a);
        mem.AddWatcher(&b);
        // a is removed before the dataset goes, so only b hears of it, and a keeps its one entry.
        mem.RemoveWatcher(&a);
    }
    EXPECT_EQ(a.gone.size(), 1u);
    EXPECT_EQ(b.gone.size(), 1u);
}

TEST(TypedCsv, APictureColumnReadsTheNamedFilesBytes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("pics"));
    const QByteArray logo("\x89PNG not really\0\x01", 18);
    // The picture's path is taken relative to the CSV file's folder. An empty cell gives null.
    ASSERT_TRUE(qvtest::WriteFile(dir.path() + "/pics/logo.png", logo));
    const QString path = dir.path() + "/people.csv";
    ASSERT_TRUE(qvtest::WriteFile(path, "NAME,PHOTO:picture\nAnna,pics/logo.png\nBen,\n"));
    MemDataSet ds;
    LoadTypedCsv(path, ds);
    ds.Open();
    FieldRead* photo = ds.FindField("PHOTO");
    EXPECT_EQ(photo->Kind(), FieldKind::Graphic);
    EXPECT_TRUE(photo->IsBlobKind());
    EXPECT_EQ(photo->AsBytes(), logo);
    ds.Next();
    EXPECT_TRUE(photo->IsNull());

    ASSERT_TRUE(qvtest::WriteFile(path, "P:picture\nmissing.png\n"));
    MemDataSet bad;
    try {
        LoadTypedCsv(path, bad);
        ADD_FAILURE();
    } catch (const Exception& e) {
        // Then the system's reason, in its language.
        EXPECT_TRUE(e.Message().startsWith(path + ", line 2: field P: cannot read \"missing.png\": ")) << e.Message().toStdString();
    }
}

TEST(TypedCsv, FieldsRowsAndFaults)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/runs.csv";
    // A column without a type is a string. A quoted field may hold commas and doubled quotes. The
    // empty line is skipped, so two rows are left.
    ASSERT_TRUE(qvtest::WriteFile(path, "NAME,AGE:integer,T:float,OK:boolean,D:date,W:datetime\n"
                                        "\"Ben, \"\"Jr.\"\"\",27,11.5,true,2024-02-29,2024-01-02 03:04:05\n"
                                        "\n"
                                        ",,,0,,\n"));
    MemDataSet ds;
    LoadTypedCsv(path, ds);
    // Loading fills the dataset but does not open it.
    EXPECT_FALSE(ds.Active());
    ds.Open();
    ASSERT_EQ(ds.RecordCount(), 2);
    EXPECT_EQ(ds.FieldByIndex(0)->Kind(), FieldKind::String);
    EXPECT_EQ(ds.FindField("NAME")->AsString(), "Ben, \"Jr.\"");
    EXPECT_EQ(ds.FindField("AGE")->AsInteger(), 27);
    EXPECT_DOUBLE_EQ(ds.FindField("T")->AsFloat(), 11.5);
    EXPECT_TRUE(ds.FindField("OK")->AsBoolean());
    EXPECT_EQ(ds.FindField("W")->Kind(), FieldKind::DateTime);
    ds.Next();
    // Empty cells read as null, and "0" is false.
    EXPECT_TRUE(ds.FindField("NAME")->IsNull());
    EXPECT_FALSE(ds.FindField("OK")->AsBoolean());

    struct Case {
        QByteArray text;
        const char* message;
    } cases[] = {
        {"A:integer\n1\n2.5\n", ", line 3: field A: \"2.5\" is not a valid value"},
        {"A,B\n1\n", ", line 2: 1 fields, expected 2"},
        {"A:money\n", ", column 1: unknown type \"money\""},
        {"A,\n", ", column 2: no name"},
        {"A\n\"open\n", ", line 2: unterminated quoted field"},
        {"", " has no header line"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(qvtest::WriteFile(path, c.text));
        MemDataSet bad;
        try {
            LoadTypedCsv(path, bad);
            ADD_FAILURE() << c.message;
        } catch (const Exception& e) {
            // Faults in the header name a column counting from 1. Faults in the data name a line.
            // An empty file has no header line.
            EXPECT_EQ(e.Message(), path + c.message);
        }
    }
}

} // namespace
