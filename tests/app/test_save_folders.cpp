// Where the save dialogs of the CSV export (main window) and of "Export *.pdf"
// (print window) open: the folder last used for that kind of file, else the
// documents folder, else home; never the working directory.
#include "app/csv_export.h"
#include "app/save_folders.h"
#include "tests/app/main_window_fixture.h"
#include "tests/app/print_fixture.h"
#include "platform/ini_file.h"
#include "platform/paths.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// A home folder of its own without a documents folder yet, no desktop
// configuration naming one, and a working directory elsewhere.
class ScopedHome {
public:
    // Members are built in declaration order, so root_ exists before home_ and work_ are made from
    // it. The working directory moves into work, so a dialog falling back to it would show up as
    // that folder.
    ScopedHome()
        : home_(root_.filePath(QStringLiteral("home"))), work_(root_.filePath(QStringLiteral("work"))),
          oldWork_(QDir::currentPath()), homeEnv_("HOME", QFile::encodeName(home_)),
          configEnv_("XDG_CONFIG_HOME", QFile::encodeName(root_.filePath(QStringLiteral("config"))))
    {
        QDir().mkpath(home_);
        QDir().mkpath(work_);
        QDir::setCurrent(work_);
    }
    // The old working directory is restored before root_, destroyed last, removes the temporary
    // tree.
    ~ScopedHome() { QDir::setCurrent(oldWork_); }
    QString Home() const { return home_; }
    QString Documents() const { return home_ + QStringLiteral("/Documents"); }
    QString Work() const { return work_; }

private:
    QTemporaryDir root_;
    QString home_, work_, oldWork_;
    qvtest::ScopedEnv homeEnv_, configEnv_;
};

// What the file dialog showed when it opened.
struct DialogSeen {
    QString folder;
    QStringList filters;
    bool replaces = false;
};

// Answers the next file dialog with `file` (empty: cancel) and records what it showed.
void AnswerDialog(DialogSeen* shown, const QString& file)
{
    QTimer::singleShot(0, [shown, file] {
        // The timer fires only once the dialog's own event loop runs, so the active modal widget
        // is then the file dialog.
        auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dlg) {
            ADD_FAILURE() << "no file dialog";
            return;
        }
        shown->folder = QDir(dlg->directory()).absolutePath();
        shown->filters = dlg->nameFilters();
        // With DontConfirmOverwrite set, choosing an existing file replaces it without asking.
        shown->replaces = dlg->testOption(QFileDialog::DontConfirmOverwrite);
        if (file.isEmpty()) {
            dlg->reject();
        } else {
            dlg->selectFile(file);
            // The cast reaches accept through QDialog's public interface; because accept is
            // virtual, the file dialog's own accept still runs.
            static_cast<QDialog*>(dlg)->accept();
        }
    });
}

class CsvSaveFolderTest : public MainWindowTest {
protected:
    ScopedHome home;
};

TEST_F(CsvSaveFolderTest, TheDialogStartsWhereTheLastCsvFileWent)
{
    Exec("insert into sportler (Name, Vorname) values ('Alt', 'Anna')");
    Show();
    // Config 7 is written first so the end of the test can check that storing the CSV folder in
    // the same app.ini leaves other keys untouched.
    ASSERT_TRUE(qv::IniFile(qv::DataFolder() + QStringLiteral("app.ini"))
                    .WriteInteger(QStringLiteral("Sonstiges"), QStringLiteral("Config"), 7));
    const QString exports = home.Home() + QStringLiteral("/Auswertungen");
    ASSERT_TRUE(QDir().mkpath(exports));
    struct Step {
        const char* what;
        std::function<void()> before;
        QString expected;
        QString answer;
    } const steps[] = {
        {"no documents folder yet: home", [] {}, home.Home(), QString()},
        {"the documents folder", [this] { QDir().mkpath(home.Documents()); }, home.Documents(),
         exports + QStringLiteral("/lauf")},
        {"the folder last used", [] {}, exports, QString()},
        {"a cancelled dialog changes nothing", [] {}, exports, QString()},
        {"the folder last used is gone", [&] { QDir(exports).removeRecursively(); }, home.Documents(), QString()},
    };
    // The steps run in order, each building on the last: home before Documents exists, then
    // Documents once made, where step two saves lauf.csv into Auswertungen. That folder comes
    // next, stays unchanged by a cancel, and falls back to Documents once Auswertungen is deleted.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.before();
        DialogSeen shown;
        AnswerDialog(&shown, s.answer);
        // The chooser is replaced before each step, so each dialog starts from the folder stored
        // by then.
        form->CsvFileChooser = CsvSaveDialog(form);
        form->Actions.ExportAthlete->trigger();
        EXPECT_EQ(shown.folder, s.expected);
        EXPECT_NE(shown.folder, home.Work());
        EXPECT_EQ(shown.filters, QStringList{QStringLiteral("CSV(Trennzeichen-getrennt)(*.csv)")});
        EXPECT_TRUE(shown.replaces);
        if (!s.answer.isEmpty())
            EXPECT_TRUE(QFile::exists(s.answer + QStringLiteral(".csv")));
    }
    // kept beside the settings, which stay as they were; the PDF kind has its own
    const qv::IniFile ini(qv::DataFolder() + QStringLiteral("app.ini"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Ordner"), QStringLiteral("CSV"), QString()), exports);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Sonstiges"), QStringLiteral("Config"), 0), 7);
    // SaveFolder for PDF still falls back to Documents, because only the CSV kind was ever saved.
    EXPECT_EQ(SaveFolder(TSaveKind::Pdf), home.Documents());
}

class PdfSaveFolderTest : public qvtest::PrintWindowTest {
protected:
    ScopedHome home;
};

TEST_F(PdfSaveFolderTest, ExportStartsInTheDocumentsFolderThenWhereTheLastPdfWent)
{
    ASSERT_TRUE(QDir().mkpath(home.Documents()));
    const QString reports = home.Home() + QStringLiteral("/Berichte");
    ASSERT_TRUE(QDir().mkpath(reports));
    // The first export finds no stored PDF folder and opens Documents. Saving auswertung into
    // Berichte then makes Berichte the starting folder of the second, cancelled dialog.
    window->PdfFileChooser = PdfSaveDialog(window);
    Show();
    DialogSeen first, second;
    AnswerDialog(&first, reports + QStringLiteral("/auswertung"));
    window->ExportButton->click();
    EXPECT_EQ(first.folder, home.Documents());
    EXPECT_EQ(first.filters, QStringList{QStringLiteral("PDF-Dateien (*.pdf)")});
    EXPECT_TRUE(QFile::exists(reports + QStringLiteral("/auswertung.pdf")));

    AnswerDialog(&second, QString());
    window->ExportButton->click();
    EXPECT_EQ(second.folder, reports);
    // The CSV kind stays at the Documents fallback although a PDF was saved elsewhere.
    EXPECT_EQ(SaveFolder(TSaveKind::Csv), home.Documents()) << "each kind keeps its own folder";
}

} // namespace
