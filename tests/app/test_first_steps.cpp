// What a newcomer meets first: the standard dialogs in German, menu entries
// that are only enabled when they can work, and the windows' placement.
#include "app/event_list.h"
#include "tests/app/main_window_fixture.h"
#include "tests/app/screens.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {

// Answers the next modal window of type T: `inside` looks at it, then it is
// closed with `close`. Waits for it on the event loop the modal window runs.
template <typename T>
void OnNextModal(std::function<void(T*)> inside, std::function<void(T*)> close = [](T* w) { w->reject(); })
{
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, inside, close] {
        auto* w = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!w || !w->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        inside(w);
        close(w);
    });
    poll->start();
}

// Saves the window as a PNG when QV_SCREENSHOT_DIR is set.
void Screenshot(QWidget* w, const QString& name)
{
    const QString path = qvtest::ScreenshotPath(name);
    if (!path.isEmpty())
        w->grab().save(path);
}

QStringList ButtonTexts(QWidget* w)
{
    QStringList texts;
    for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
        if (b->isVisible() && !b->text().isEmpty())
            texts << b->text();
    return texts;
}

QStringList LabelTexts(QWidget* w)
{
    QStringList texts;
    for (QLabel* l : w->findChildren<QLabel*>())
        if (l->isVisible())
            texts << l->text();
    return texts;
}

// Real boxes instead of the recorder: the test looks at what a user sees.
class RealBoxes {
public:
    RealBoxes() : old_(qv::GetMessageHook()) { qv::SetMessageHook(nullptr); }
    ~RealBoxes()
    {
        qv::SetMessageHook(old_);
        qv::SetInputHook(nullptr);
    }

private:
    qv::MessageHook old_;
};

TEST_F(MainWindowTest, StandardDialogsSpeakGerman)
{
    Exec("insert into sportler (Name, Vorname) values ('Berg', 'Ben')");
    Show();
    RealBoxes real;

    // the confirmation before a deletion, cancelled
    QString title, text;
    QStringList buttons;
    OnNextModal<QMessageBox>(
        [&](QMessageBox* box) {
            title = box->windowTitle();
            text = box->text();
            buttons = ButtonTexts(box);
            Screenshot(box, QStringLiteral("confirmation.png"));
        },
        [](QMessageBox* box) { box->button(QMessageBox::Cancel)->click(); });
    form->Actions.DeleteAthlete->trigger();
    EXPECT_EQ(title, QStringLiteral("Bestätigen"));
    EXPECT_EQ(text, QStringLiteral("Sportler Berg löschen?"));
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("OK"), QStringLiteral("Abbrechen")}));
    EXPECT_EQ(Athletes()->RecordCount(), 1) << "cancelled";

    // the save dialog of the CSV export, cancelled
    QStringList labels;
    buttons.clear();
    title.clear();
    OnNextModal<QFileDialog>([&](QFileDialog* dlg) {
        dlg->resize(640, 400);
        QCoreApplication::processEvents();
        title = dlg->windowTitle();
        labels = LabelTexts(dlg);
        buttons = ButtonTexts(dlg);
        Screenshot(dlg, QStringLiteral("save_dialog.png"));
    });
    form->Actions.ExportAthlete->trigger();
    EXPECT_EQ(title, QStringLiteral("Speichern unter"));
    for (const char* l : {"Suchen in:", "Datei&name:", "Dateien des Typs:"})
        EXPECT_TRUE(labels.contains(QString::fromUtf8(l))) << l << " in " << labels.join(" | ").toStdString();
    for (const char* b : {"S&peichern", "Abbrechen"})
        EXPECT_TRUE(buttons.contains(QString::fromUtf8(b))) << b << " in " << buttons.join(" | ").toStdString();
    EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("*.csv")}).isEmpty()) << "cancelled";

    // the input box for a new group, and the date field's hint
    QString prompt;
    buttons.clear();
    bool editorShown = false;
    OnNextModal<QDialog>([&](QDialog* shown) {
        editorShown = true;
        EXPECT_EQ(editor->BirthDateEdit->placeholderText(), QStringLiteral("TT.MM.JJJJ"));
        OnNextModal<QInputDialog>([&](QInputDialog* input) {
            title = input->windowTitle();
            prompt = input->labelText();
            buttons = ButtonTexts(input);
        });
        editor->AddGroup();
        Q_UNUSED(shown);
    });
    form->Actions.NewAthlete->trigger();
    EXPECT_TRUE(editorShown);
    EXPECT_EQ(title, QStringLiteral("Neue Gruppe"));
    EXPECT_EQ(prompt, QStringLiteral("Bezeichnung"));
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("OK"), QStringLiteral("Abbrechen")}));
}

TEST(DateHint, ReadsLikeAGermanForm)
{
    EXPECT_EQ(GermanDateHint(QStringLiteral("dd.MM.yyyy")), QStringLiteral("TT.MM.JJJJ"));
    EXPECT_EQ(GermanDateHint(QStringLiteral("M/d/yyyy")), QStringLiteral("M/T/JJJJ"));
    // without a locale of its own the program reads its own German format
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(GermanDateHint(LocaleShortDateFormat()), QStringLiteral("TT.MM.JJJJ"));
}

// Every visible, enabled entry of the menu bar and of the grids' popups.
QList<QAction*> MenuEntries(TMainWindow* form)
{
    QList<QAction*> entries;
    std::function<void(const QList<QAction*>&)> walk = [&](const QList<QAction*>& actions) {
        for (QAction* a : actions) {
            if (a->isSeparator() || !a->isVisible())
                continue;
            if (a->menu())
                walk(a->menu()->actions());
            else
                entries << a;
        }
    };
    walk(form->menuBar()->actions());
    walk(form->AthleteGrid->actions());
    walk(form->RunGrid->actions());
    return entries;
}

class MenuStates : public MainWindowTest {
protected:
    // What the deletions' actions and their popup entries say now.
    void ExpectDeletions(bool athlete, bool runs)
    {
        EXPECT_EQ(form->Actions.ChangeAthlete->isEnabled(), athlete);
        EXPECT_EQ(form->Actions.DeleteAthlete->isEnabled(), athlete);
        EXPECT_EQ(form->Actions.DeleteAllRuns->isEnabled(), runs);
        EXPECT_EQ(form->Actions.DeleteRun->isEnabled(), runs);
        EXPECT_EQ(form->AthleteGrid->actions()[0]->isEnabled(), athlete);
        for (QAction* popup : form->RunGrid->actions())
            EXPECT_EQ(popup->isEnabled(), runs) << popup->text().toStdString();
    }
    // Chooses every enabled entry once, the way a curious user would: every
    // question answered with OK, every window closed again. None may end in
    // the error display.
    void TryEveryEntry()
    {
        qvtest::MessageRecorder rec(qv::mbOK);
        form->CsvFileChooser = [this] { return folder + QStringLiteral("export.csv"); };
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                d->reject();
        });
        closer.start(10);
        for (QAction* a : MenuEntries(form)) {
            if (a == form->Actions.Quit || !a->isEnabled())
                continue;
            SCOPED_TRACE(a->text().toStdString());
            a->trigger();
            for (const qv::MessageRequest& m : rec.messages())
                EXPECT_FALSE(m.stopIcon) << m.text.toStdString();
            rec.clear();
        }
    }
};

TEST_F(MenuStates, AnEmptyDatabaseOffersNothingToChangeOrDelete)
{
    Show();
    ExpectDeletions(false, false);
    TryEveryEntry();
    ExpectDeletions(false, false);
}

TEST_F(MenuStates, DeletionsFollowTheRunListToTheLastAthlete)
{
    Exec("insert into BGruppen (Bezeichnung) values ('Leer')");
    Exec("insert into sportler (Name, Vorname) values ('Alt', 'Anna')");
    Exec("insert into sportler (Name, Vorname) values ('Berg', 'Ben')");
    for (int i = 0; i < 2; ++i)
        Exec("insert into units (Ref_ID, Nummer, Zeit1) values (1, 7, 'x')");
    Show();
    ExpectDeletions(true, true);

    // a group without athletes: no runs of the athlete shown before
    form->GroupFilter->setCurrentIndex(1);
    form->FilterByGroup();
    ExpectDeletions(false, false);
    EXPECT_FALSE(Runs()->Active());
    TryEveryEntry();
    form->GroupFilter->setCurrentIndex(0);
    form->FilterByGroup();
    ExpectDeletions(true, true);

    qvtest::MessageRecorder rec(qv::mbOK);
    form->Actions.DeleteAllRuns->trigger();
    ExpectDeletions(true, false);
    form->Actions.DeleteAthlete->trigger();
    ExpectDeletions(true, false);  // Berg, without runs
    form->Actions.DeleteAthlete->trigger();
    EXPECT_EQ(Athletes()->RecordCount(), 0);
    ExpectDeletions(false, false);
    TryEveryEntry();
    ExpectDeletions(false, false);
}

TEST_F(MainWindowTest, MainWindowOpensCentred)
{
    if (!qvtest::InScreens(qvtest::Screens::One))
        return;
    Show();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint off = form->frameGeometry().center() - area.center();
    EXPECT_LE(std::abs(off.x()), 1) << off.x();
    EXPECT_LE(std::abs(off.y()), 1) << off.y();
}

TEST(EventListWindow, AllColumnsShowAtItsInitialSize)
{
    auto rec = [](int i) {
        TEventRecord r;
        r.b = {static_cast<uint8_t>(i * 37), static_cast<uint8_t>(i), 0x7F, 0x00, 255, 63, 255,
               static_cast<uint8_t>(i), 0xFF};
        return r;
    };
    TRun run;
    for (int i = 0; i < 40; ++i)  // more rows than the window shows: a vertical scroll bar
        run.Records.push_back(rec(i));
    TEventList form(run);
    form.show();
    QTreeWidget* l = form.Events;
    for (int i = 0; i < 5 && !l->verticalScrollBar()->isVisible(); ++i)
        QTest::qWait(20);
    Screenshot(&form, QStringLiteral("event_list.png"));
    ASSERT_TRUE(l->verticalScrollBar()->isVisible());
    EXPECT_FALSE(l->horizontalScrollBar()->isVisible());
    const int visible = l->viewport()->width();
    const QFontMetrics fm(l->font());
    for (int c = 0; c < l->columnCount(); ++c) {
        SCOPED_TRACE(l->headerItem()->text(c).toStdString());
        EXPECT_LE(l->header()->sectionViewportPosition(c) + l->header()->sectionSize(c), visible);
        // no value is cut short
        int widest = fm.horizontalAdvance(l->headerItem()->text(c));
        for (int i = 0; i < l->topLevelItemCount(); ++i)
            widest = std::max(widest, fm.horizontalAdvance(l->topLevelItem(i)->text(c)));
        EXPECT_GE(l->header()->sectionSize(c), widest + 8);
    }
}

} // namespace
