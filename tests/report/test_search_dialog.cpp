// The text search of stored pages and its dialog.
#include "report/canvas.h"
#include "report/search_dialog.h"
#include "tests/common/testenv.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// A page whose text calls are `outs` (TextOut) and `rects` (TextRect).
TBRMetafile Page(const QStringList& outs, const QStringList& rects = {})
{
    // Each text call lands 20 units below the one before, from y 40 on, so every string becomes a
    // record of its own; the rectangle adds a record that holds no text, which the search must
    // pass over.
    TBRMetafile mf(794, 1123, 96, 96);
    TBRRecordCanvas c(mf);
    c.Rectangle(10, 10, 100, 100);
    int y = 20;
    for (const QString& t : outs) {
        y += 20;
        c.TextOut(20, y, t);
    }
    // Clipped strings follow the plain ones and keep stepping down, each with a clipping box 200
    // wide and 18 high at its own origin.
    for (const QString& t : rects) {
        y += 20;
        c.TextRect(QRect(20, y, 200, 18), 20, y, t);
    }
    return mf;
}

} // namespace

TEST(SearchMetafileText, CaseSplitTextAndWholeCharacters)
{
    const TBRMetafile page = Page({QStringLiteral("Ergebnisliste SPRINT"), QStringLiteral("Sum"), QStringLiteral("mary"),
                                   QStringLiteral("Łódź")},
                                  {QStringLiteral("Gruppe Süd")});
    // Each row gives a query, whether case must match, and whether the page should contain it.
    const struct {
        const char* text;
        bool matchCase;
        bool found;
    } cases[] = {
        {"sprint", false, true},
        {"sprint", true, false},
        {"SPRINT", true, true},
        {"liste", true, true},
        // Two text calls are two records.
        {"Summary", false, false},
        {"Sum", true, true},
        // Clipped text records are searched too.
        {"SÜD", false, true},
        {"Süd", true, true},
        {"", false, false},
        {"nicht da", false, false},
    };
    // The streamed message names the failing query and its case setting, since EXPECT_EQ alone
    // would only show the two booleans.
    for (const auto& c : cases)
        EXPECT_EQ(SearchMetafileText(QString::fromUtf8(c.text), page, c.matchCase), c.found)
            << c.text << " match case " << c.matchCase;

    // Whole characters: "a" (0x61) is not the low byte of "Ł" (U+0141), nor
    // "A" (0x41); case folds by Unicode.
    const TBRMetafile polish = Page({QStringLiteral("Łódź")});
    EXPECT_FALSE(SearchMetafileText(QStringLiteral("a"), polish, false));
    EXPECT_FALSE(SearchMetafileText(QStringLiteral("A"), polish, true));
    // Ignoring case, "łÓ" meets "Łó" at the start of "Łódź": ł folds to Ł and Ó to ó.
    EXPECT_TRUE(SearchMetafileText(QStringLiteral("łÓ"), polish, false));
    // With case kept, the lower-case ł no longer equals the page's Ł, so the same pair fails.
    EXPECT_FALSE(SearchMetafileText(QStringLiteral("łó"), polish, true));
}

// Four worker threads and the main thread each run 200 searches at once, and any wrong answer is
// counted.
TEST(SearchMetafileText, SearchesFromSeveralThreadsTakeTurns)
{
    const TBRMetafile hit = Page({QStringLiteral("Zeile mit Treffer")});
    const TBRMetafile miss = Page({QStringLiteral("Zeile ohne")});
    // Atomic, because all five threads may increment it.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // Each round checks a page that must match and one that must not, so a search that
            // answered from another thread's page would be caught either way.
            for (int i = 0; i < 200; ++i)
                if (!SearchMetafileText(QStringLiteral("treffer"), hit, false) || SearchMetafileText(QStringLiteral("treffer"), miss, false))
                    ++wrong;
        });
    // The UI thread searches meanwhile, waiting its turn with events running.
    for (int i = 0; i < 200; ++i)
        if (!SearchMetafileText(QStringLiteral("Treffer"), hit, true))
            ++wrong;
    // Joining before the check makes sure every increment of wrong is in.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong, 0);
}

// One dialog is accepted through its Search button and one is dismissed with Escape; each reports
// the text and the case choice.
TEST(SearchDialog, SearchOrCancel)
{
    {
        TSearchDlg d;
        EXPECT_EQ(d.windowTitle(), QStringLiteral("BandReport Preview : Text Search"));
        // A fresh dialog counts as cancelled until a button accepts it.
        EXPECT_TRUE(d.Cancelled());
        d.TextEdit()->setText(QStringLiteral("Zeit"));
        d.MatchCaseBox()->setChecked(true);
        d.show();
        // The picture is saved only when the environment gives a path.
        if (const QString shot = qvtest::ScreenshotPath(QStringLiteral("search-dialog.png")); !shot.isEmpty())
            d.grab().save(shot);
        QPushButton* search = nullptr;
        // The Search button is found by its caption among all push buttons; if several matched,
        // the last would win.
        for (QPushButton* b : d.findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Search"))
                search = b;
        ASSERT_NE(search, nullptr);
        QTest::mouseClick(search, Qt::LeftButton);
        EXPECT_FALSE(d.Cancelled());
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(d.SearchText(), QStringLiteral("Zeit"));
        EXPECT_TRUE(d.MatchCase());
    }
    {
        TSearchDlg d;
        d.show();
        // Escape rejects the dialog, and the match-case box keeps its unchecked default.
        QTest::keyClick(&d, Qt::Key_Escape);
        EXPECT_TRUE(d.Cancelled());
        EXPECT_FALSE(d.MatchCase());
    }
}
