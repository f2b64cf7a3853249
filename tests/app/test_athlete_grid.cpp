// The athlete grid marks the current athlete whatever the user does to it:
// clicks on empty space or on the marked row, filtering, the group export,
// editing and deleting.
#include "tests/app/main_window_fixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QItemSelectionModel>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Two of the three athletes get group 1 and Zwei gets none, so picking group "A" in the filter
// leaves two rows, which the filter test asserts. The grid is taken only after Show(), once the
// window has built it.
class AthleteGridTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        Exec("insert into BGruppen (Bezeichnung) values ('A')");
        Exec("insert into sportler (Name, Vorname, Gruppe) values ('Eins', 'x', 1)");
        Exec("insert into sportler (Name, Vorname) values ('Zwei', 'y')");
        Exec("insert into sportler (Name, Vorname, Gruppe) values ('Drei', 'z', 1)");
        Show();
        grid = form->AthleteGrid;
    }
    // The rows marked in the grid, and the name of the athlete the window works on.
    QList<int> Marked() const
    {
        // selectedRows() reports only rows selected as a whole, so a single selected cell would
        // not count as a mark.
        QList<int> rows;
        for (const QModelIndex& i : grid->selectionModel()->selectedRows())
            rows << i.row();
        return rows;
    }
    QString Current() const { return Athletes()->FieldByName("Name")->AsString(); }
    void ExpectMarkOnCurrent()
    {
        // A negative current row means there is no record, and comparing the marks against it
        // would be meaningless; the ASSERT ends only this helper, not the test.
        ASSERT_GE(Athletes()->CurrentRow(), 0);
        EXPECT_EQ(Marked(), QList<int>{Athletes()->CurrentRow()}) << Current().toStdString();
    }
    // The centre of the row's visual rect in column 1 is a point that lies inside that row.
    QPoint RowCentre(int row) const { return grid->visualRect(grid->model()->index(row, 1)).center(); }

    qv::TDBGrid* grid = nullptr;
};

TEST_F(AthleteGridTest, ClicksKeepTheMarkOnTheCurrentAthlete)
{
    // The grid is sized taller than three rows so the viewport has empty space below the last row
    // for the clicks that follow.
    grid->resize(500, 300);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, RowCentre(1));
    ASSERT_EQ(Current(), QStringLiteral("Zwei"));
    ExpectMarkOnCurrent();

    // This point is five pixels above the viewport's bottom edge, at the same x as the rows; the
    // next line checks that it hits no row.
    const QPoint below(RowCentre(0).x(), grid->viewport()->height() - 5);
    ASSERT_FALSE(grid->indexAt(below).isValid()) << "the point is under the last row";
    struct Click {
        const char* what;
        QPoint at;
        Qt::KeyboardModifiers modifiers;
    } const clicks[] = {
        {"empty space", below, {}},
        {"Ctrl on empty space", below, Qt::ControlModifier},
        {"Ctrl on the marked row", RowCentre(1), Qt::ControlModifier},
        {"the marked row again", RowCentre(1), {}},
    };
    // None of the clicks may change the current athlete or take the mark off it. This covers Ctrl
    // on the marked row, which a multi-selection view would otherwise unmark.
    for (const Click& c : clicks) {
        SCOPED_TRACE(c.what);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, c.modifiers, c.at);
        EXPECT_EQ(Current(), QStringLiteral("Zwei"));
        ExpectMarkOnCurrent();
    }
    grid->setFocus();
    // Ctrl+Space toggles the current item's selection in Qt item views, and the mark must survive
    // it.
    QTest::keyClick(grid, Qt::Key_Space, Qt::ControlModifier);
    ExpectMarkOnCurrent();
}

TEST_F(AthleteGridTest, FilteringExportingEditingAndDeletingKeepTheMarkOnTheCurrentAthlete)
{
    ASSERT_TRUE(Athletes()->Locate(QStringLiteral("Name"), QStringLiteral("Drei")));
    ExpectMarkOnCurrent();

    // From "alle", Down selects group "A", and the list is re-read with Eins and Drei.
    QTest::keyClick(form->GroupFilter, Qt::Key_Down);  // group "A"
    ASSERT_EQ(Athletes()->RecordCount(), 2);
    ExpectMarkOnCurrent();
    QTest::keyClick(form->GroupFilter, Qt::Key_Home);  // "alle"
    ASSERT_EQ(Athletes()->RecordCount(), 3);
    ExpectMarkOnCurrent();

    ASSERT_TRUE(Athletes()->Locate(QStringLiteral("Name"), QStringLiteral("Zwei")));
    {
        // The recorder answers the delete confirmation with OK.
        qvtest::MessageRecorder yes(qv::mbOK);
        form->DeleteAthlete();
    }
    ASSERT_EQ(Athletes()->RecordCount(), 2);
    ExpectMarkOnCurrent();

    // the group export walks the list with the grids let go, and ends on its first row
    for (int row : {0, 1}) {
        ASSERT_TRUE(Athletes()->Locate(QStringLiteral("ID"), Athletes()->ValueAt(row, Athletes()->FieldByName("ID"))));
        QTemporaryDir out;
        const QString file = out.filePath(QStringLiteral("gruppe.csv"));
        // The chooser is replaced so the export writes straight to the temporary file without a
        // dialog.
        form->CsvFileChooser = [file] { return file; };
        form->Actions.ExportGroup->trigger();
        ASSERT_TRUE(QFile::exists(file));
        // Whether the export starts on row 0 or row 1, it ends on row 0.
        EXPECT_EQ(Athletes()->CurrentRow(), 0);
        ExpectMarkOnCurrent();
    }

    // changing the athlete re-reads the list
    ASSERT_TRUE(Athletes()->Locate(QStringLiteral("Name"), QStringLiteral("Drei")));
    WithEditor(form->Actions.ChangeAthlete, [this] {
        editor->NameEdit->setText(QStringLiteral("Aaron"));
        editor->done(1);
    });
    // The rename can move the athlete within the re-read list, so the mark must follow it to its
    // new row.
    ASSERT_EQ(Current(), QStringLiteral("Aaron"));
    ExpectMarkOnCurrent();

    {
        qvtest::MessageRecorder yes(qv::mbOK);
        form->DeleteAthlete();
        form->DeleteAthlete();
    }
    ASSERT_EQ(Athletes()->RecordCount(), 0);
    EXPECT_TRUE(Marked().isEmpty()) << "no athlete, no mark";
}

} // namespace
