// The results report's rows as printed: where the surname and the first name
// go when they do not fit their columns, and a report of athletes named in
// many scripts, with double names of 30 characters and more and runs that
// miss gates, checked on the boxes of the stored page records.
#include "tests/app/print_fixture.h"

#include "report/canvas.h"

#include <QRect>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>

namespace {

// Every character 6 pixels wide at 10 points, in proportion at other sizes;
// a line 1.5 times the size in pixels.
const TNameMeasures kMeasures{
    [](int points, const QString& text) { return static_cast<int>(text.size()) * 6 * points / 10 + 1; },
    [](int points) { return points * 3 / 2; },
};

QRect Box(const TNameText& t)
{
    return QRect(t.left, t.top, kMeasures.width(t.points, t.text), t.height);
}

TEST(NamePlacement, ColumnsThenAfterTheSurnameThenOneAboveTheOther)
{
    enum Kind { Columns, After, Stacked };
    struct Case {
        const char* surname;
        const char* firstName;
        Kind kind;
        int surnamePoints, firstNamePoints;
        bool shortened;    // a text ends in "…"
    };
    const Case cases[] = {
        {"Abel", "Anna", Columns, 10, 10, false},
        {"Hinterberger", "Anna-Lena", After, 10, 10, false},          // 8 + 73 + 3 > 80: into the first name's column
        {"Li", "Alexandra-Friederike", After, 10, 10, false},         // the first name past the stage column
        // two lines of 10 points are taller than the row
        {"Schwarzenberger-Hohenlohe", "Maximilian", Stacked, 9, 9, false},
        {"Montgomery-Fitzgerald-Hawthorne", "Alexander-Maximilian", Stacked, 9, 9, false},
        {"Wolfeschlegelsteinhausenbergerdorff-Hubertus", "Jo", Stacked, 6, 9, false},
        {"", "Alexandra-Friederike-Konstanze", Stacked, 10, 9, false}, // one line: the row holds a larger font
        {"Wolfeschlegelsteinhausenbergerdorff-Hubertus-Maximilian", "Jo", Stacked, 6, 9, true},
    };
    for (const Case& c : cases) {
        const QString surname = QString::fromUtf8(c.surname), firstName = QString::fromUtf8(c.firstName);
        const TNamePlacement p = PlaceNames(surname, firstName, 10, kMeasures);
        const std::string at = std::string(c.surname) + " " + c.firstName;
        if (!surname.isEmpty())
            EXPECT_EQ(p.surname.points, c.surnamePoints) << at;
        EXPECT_EQ(p.firstName.points, c.firstNamePoints) << at;
        EXPECT_EQ(p.surname.text.endsWith(QChar(0x2026)) || p.firstName.text.endsWith(QChar(0x2026)), c.shortened) << at;
        if (!c.shortened) {
            EXPECT_EQ(p.surname.text, surname) << at;
            EXPECT_EQ(p.firstName.text, firstName) << at;
        }
        switch (c.kind) {
        case Columns:
            EXPECT_EQ(p.surname.left, NameLeft) << at;
            EXPECT_EQ(p.firstName.left, FirstNameLeft) << at;
            EXPECT_EQ(p.firstName.top, NameTop) << at;
            break;
        case After:
            EXPECT_GT(p.firstName.left, Box(p.surname).right() + 1) << at;
            EXPECT_EQ(p.firstName.top, p.surname.top) << at;
            break;
        case Stacked:
            EXPECT_EQ(p.firstName.left, NameLeft) << at;
            if (!surname.isEmpty())
                EXPECT_GT(p.firstName.top, p.surname.top) << at;
            break;
        }
        // Whatever the way: no overlap, inside the name columns and the row.
        for (const TNameText* t : {&p.surname, &p.firstName}) {
            if (t->text.isEmpty())
                continue;
            const QRect b = Box(*t);
            EXPECT_GE(b.left(), NameLeft) << at;
            EXPECT_LE(b.right() + 1, NameRight) << at;
            EXPECT_GE(b.top(), 0) << at;
            EXPECT_LE(b.bottom() + 1, DetailHeight) << at;
        }
        if (!surname.isEmpty() && !firstName.isEmpty())
            EXPECT_FALSE(Box(p.surname).intersects(Box(p.firstName))) << at;
    }
}

TEST(NamePlacement, AShortenedTextKeepsWholeCharactersAndFits)
{
    // A surname of 60 wide characters: at 6 points 3 pixels each, 172 fit.
    QString surname;
    for (int i = 0; i < 30; ++i)
        surname += QStringLiteral("e\u0301"); // a letter and its accent are one character
    surname += QString(40, QChar('W'));
    const TNamePlacement p = PlaceNames(surname, QStringLiteral("Jo"), 10, kMeasures);
    ASSERT_TRUE(p.surname.text.endsWith(QChar(0x2026)));
    EXPECT_LE(kMeasures.width(p.surname.points, p.surname.text), NameRight - NameLeft);
    EXPECT_TRUE(surname.startsWith(p.surname.text.chopped(1)));
    EXPECT_TRUE(p.surname.text.chopped(1).endsWith(QChar(0x0301)) || p.surname.text.chopped(1).endsWith(QChar('W')));
}

// A text record's box on the page: its extent in its font and alignment,
// within its clip.
struct TextBox {
    QString text;
    QRect box;
    int order;
};

// Collects the boxes of the texts and of the fills wider and taller than a
// line, in drawing order.
class BoxCanvas : public TBRCanvas {
public:
    BoxCanvas(int width, int height, int dpi) : width_(width), height_(height), dpi_(dpi) {}

    void TextOut(int x, int y, const QString& text) override { Add(QRect(), x, y, text); }
    void TextRect(const QRect& clip, int x, int y, const QString& text) override { Add(clip, x, y, text); }
    void FillRect(int left, int top, int right, int bottom) override
    {
        const QRect r(QPoint(std::min(left, right), std::min(top, bottom)),
                      QPoint(std::max(left, right) - 1, std::max(top, bottom) - 1));
        if (state_.brush.style != TBRBrushStyle::Clear && r.width() > 2 && r.height() > 2)
            fills.push_back({QString(), r, order_++});
    }
    void Rectangle(int, int, int, int) override {}
    void Ellipse(int, int, int, int) override {}
    void RoundRect(int, int, int, int, int, int) override {}
    void MoveTo(int, int) override {}
    void LineTo(int, int) override {}
    void StretchDraw(const QRect&, const QImage&) override {}
    void IntersectClipRect(int, int, int, int) override {}
    void ResetClip() override {}
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    int DpiX() const override { return dpi_; }
    int DpiY() const override { return dpi_; }

    std::vector<TextBox> texts, fills;

private:
    void Add(const QRect& clip, int x, int y, const QString& text)
    {
        if (text.trimmed().isEmpty())
            return;
        const int w = TextWidth(text), h = TextHeight(text);
        const uint16_t align = state_.textAlign;
        int left = x;
        if ((align & taCenter) == taCenter)
            left = x - w / 2;
        else if (align & taRight)
            left = x - w;
        QRect box(left, y, w, h);
        if (!clip.isNull())
            box &= clip;
        texts.push_back({text, box, order_++});
    }
    int width_, height_, dpi_;
    int order_ = 0;
};

// Athletes named in Latin with umlauts, Polish, Hungarian, Czech, Cyrillic,
// Greek, Hebrew, Arabic, Chinese and Japanese, double names of 30 characters
// and more among them; each with a whole run and runs without gate 1, 3, 4
// and 5.
const char* const kNames[][2] = {
    {"Müller", "Jonas"},
    {"Zimmermann", "Anna-Lena"},
    {"Schwarzenberger-Hohenlohe", "Maximilian"},
    {"Müller-Lüdenscheidt-Wagenknecht", "Anna-Lena Sophie"},
    {"Brzęczyszczykiewicz-Szczebrzeszyński", "Grzegorz"},
    {"Szentgyörgyi-Nagyváradi", "Erzsébet Zsófia"},
    {"Dvořáková-Procházková", "Květoslava"},
    {"Константинопольский-Новгородский", "Александра"},
    {"Παπαδοπούλου-Καραγιαννοπούλου", "Αικατερίνη"},
    {"בן-אליעזר", "אברהם"},
    {"عبد الرحمن آل سعود", "محمد"},
    {"欧阳", "明华"},
    {"山田", "太郎"},
    {"Montgomery-Fitzgerald-Hawthorne-Wellington", "Alexander-Maximilian-Sebastian"},
};

class ManyScriptsTest : public qvtest::PrintWindowTest {
protected:
    void Seed() override
    {
        for (const auto& n : kNames)
            qvtest::ExecSql(folder, QStringLiteral("insert into sportler (Name, Vorname, Geschl, Gruppe) values ('%1', '%2', 0, 1)")
                                        .arg(QString::fromUtf8(n[0]), QString::fromUtf8(n[1])));
        const char* runs[] = {
            "1.251, 2.047, 3.212, 4.376, 5.624", "0, 2.047, 3.212, 4.376, 5.624", "1.251, 2.047, 0, 4.376, 5.624",
            "1.251, 2.047, 3.212, 0, 5.624",     "1.251, 2.047, 3.212, 4.376, 0",
        };
        for (int a = 1; a <= static_cast<int>(std::size(kNames)); ++a)
            for (const char* times : runs)
                qvtest::ExecSql(folder, QStringLiteral("insert into units (Ref_ID, Datum, Nummer, Distanz1, Distanz2, Distanz3, "
                                                       "Distanz4, Distanz5, FlZeit1, FlZeit2, FlZeit3, FlZeit4, FlZeit5) values "
                                                       "(%1, '2024-05-01 10:00:00.000', 130, 10, 10, 10, 10, 10, %2)")
                                            .arg(a)
                                            .arg(QLatin1String(times)));
    }
};

TEST_F(ManyScriptsTest, NoTextOverlapsAnotherAndNoDifferenceStandsAgainstAMissingGate)
{
    Show();
    ChooseGroup(1);
    ASSERT_GE(Pages(), 1);
    TBRPrinter& printer = *Shown();
    const int margin = printer.XPos(100);
    // The middles of the five gate columns and the four difference boxes.
    const int gates[] = {185 + 35, 285 + 35, 385 + 35, 485 + 35, 584 + 35};
    const int differences[] = {255 + 15, 355 + 15, 455 + 15, 555 + 15};
    QStringList names;
    int rowsSeen = 0;
    for (int n = 1; n <= Pages(); ++n) {
        const std::unique_ptr<TBRMetafile> page = printer.GetPage(n);
        ASSERT_TRUE(page);
        BoxCanvas boxes(page->Width(), page->Height(), page->DpiY());
        page->PlayOn(boxes);
        const std::vector<TextBox>& texts = boxes.texts;
        for (size_t i = 0; i < texts.size(); ++i) {
            for (size_t j = i + 1; j < texts.size(); ++j)
                EXPECT_FALSE(texts[i].box.intersects(texts[j].box))
                    << "page " << n << ": \"" << texts[i].text.toStdString() << "\" and \"" << texts[j].text.toStdString()
                    << "\"";
            // nor does a background drawn after a text cover part of it
            for (const TextBox& fill : boxes.fills)
                if (fill.order > texts[i].order)
                    EXPECT_FALSE(fill.box.intersects(texts[i].box))
                        << "page " << n << ": \"" << texts[i].text.toStdString() << "\" under a later fill";
            names << texts[i].text;
        }
        // Rows by the top of their first gate time, the texts in them by column.
        std::map<int, std::map<QString, QString>> rows;
        for (const TextBox& t : texts) {
            bool number = false;
            t.text.toDouble(&number);
            if (!number)
                continue;
            const int middle = t.box.center().x() - margin;
            for (int k = 0; k < 5; ++k)
                if (std::abs(middle - gates[k]) <= 20 && t.box.width() < 70)
                    rows[t.box.top()][QStringLiteral("gate%1").arg(k + 1)] = t.text;
            for (int d = 0; d < 4; ++d)
                if (std::abs(middle - differences[d]) <= 10 && t.box.width() < 50)
                    rows[t.box.top()][QStringLiteral("dif%1").arg(d + 1)] = t.text;
        }
        // a difference box's text sits a few pixels lower than the gate times
        std::map<int, std::map<QString, QString>> merged;
        for (const auto& [top, cells] : rows) {
            auto near = merged.lower_bound(top - 6);
            auto& row = near != merged.end() && near->first <= top ? near->second : merged[top];
            row.insert(cells.begin(), cells.end());
        }
        for (const auto& [top, cells] : merged) {
            if (!cells.contains(QStringLiteral("gate1")))
                continue;
            ++rowsSeen;
            for (int d = 1; d <= 4; ++d) {
                auto cell = [&](const QString& key) {
                    const auto it = cells.find(key);
                    return it == cells.end() ? QString() : it->second;
                };
                auto passed = [&](int k) {
                    const QString g = cell(QStringLiteral("gate%1").arg(k));
                    return !g.isEmpty() && g != QStringLiteral("0");
                };
                EXPECT_EQ(cells.contains(QStringLiteral("dif%1").arg(d)), passed(d) && passed(d + 1))
                    << "page " << n << ", row at " << top << ", difference " << d << ": \""
                    << cell(QStringLiteral("dif%1").arg(d)).toStdString() << "\"";
            }
        }
    }
    EXPECT_EQ(rowsSeen, static_cast<int>(std::size(kNames)) * 5);
    // Every name whole.
    for (const auto& n : kNames)
        for (const char* part : n)
            EXPECT_TRUE(names.contains(QString::fromUtf8(part))) << part;
}

} // namespace
