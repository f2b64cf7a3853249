// The athlete editor: its fields, the OK rule, the date check and the new group.
#include "app/athlete_editor.h"

#include "app/data_module.h"
#include "app/group_list.h"
#include "platform/application.h"
#include "platform/convert.h"
#include "platform/dialogs.h"

#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

QString LocaleShortDateFormat()
{
    // the program's own German format where the locale has none of its own
    if (QLocale().language() == QLocale::C)
        return qv::ShortDateFormat();
    // For example "dd.MM.yy" becomes "dd.MM.yyyy"; a format that already holds "yyyy" is left
    // alone, so no year grows to eight letters.
    QString f = QLocale().dateFormat(QLocale::ShortFormat);
    // a two-digit year would make 1950 and 2050 the same date of birth
    if (!f.contains(QStringLiteral("yyyy")))
        f.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    return f;
}

QString GermanDateHint(const QString& format)
{
    QString hint = format;
    // Only d and y are swapped and every other character passes through: "M/d/yyyy" reads
    // "M/T/JJJJ".
    for (QChar& c : hint) {
        if (c == QChar('d'))
            c = QChar('T');
        else if (c == QChar('y'))
            c = QChar('J');
    }
    return hint;
}

// Each row puts its label in column 0 and its editor in column 1; the mandatory name fields get a
// star in column 2, and the buttons span all three columns.
TAthleteEditor::TAthleteEditor(TDataModule* data, QComboBox* groupFilter, QWidget* parent)
    : QDialog(parent), data_(data), groupFilter_(groupFilter)
{
    setObjectName(QStringLiteral("AthleteEditor"));
    auto* g = new QGridLayout(this);
    g->setHorizontalSpacing(8);
    int row = 0;
    auto label = [&](const QString& text) {
        auto* l = new QLabel(text, this);
        g->addWidget(l, row, 0);
        return l;
    };
    // Adds to the current row, so it is called before that row's ++row.
    auto star = [&]() {
        auto* s = new QLabel(QStringLiteral("*"), this);
        g->addWidget(s, row, 2);
    };
    label(QStringLiteral("Geschlecht:"));
    SexList = new QComboBox(this);
    SexList->addItems({QStringLiteral("männl."), QStringLiteral("weibl.")});
    g->addWidget(SexList, row++, 1);
    label(QStringLiteral("Name:"));
    NameEdit = new QLineEdit(this);
    NameEdit->setMaxLength(50);
    g->addWidget(NameEdit, row, 1);
    star();
    ++row;
    label(QStringLiteral("Vorname:"));
    FirstNameEdit = new QLineEdit(this);
    FirstNameEdit->setMaxLength(50);
    g->addWidget(FirstNameEdit, row, 1);
    star();
    ++row;
    label(QStringLiteral("Geb. am:"));
    BirthDateEdit = new QLineEdit(this);
    BirthDateEdit->setPlaceholderText(GermanDateHint(LocaleShortDateFormat()));
    g->addWidget(BirthDateEdit, row++, 1);
    label(QStringLiteral("Bemerkungen:"))->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    RemarkEdit = new QPlainTextEdit(this);
    RemarkEdit->setMinimumHeight(70);
    RemarkEdit->setTabChangesFocus(true);
    g->addWidget(RemarkEdit, row++, 1);
    label(QStringLiteral("Gruppe:"));
    auto* groupRow = new QHBoxLayout;
    GroupList = new QComboBox(this);
    GroupList->setMinimumWidth(180);
    AddGroupButton = new QPushButton(QStringLiteral("+"), this);
    AddGroupButton->setFixedWidth(28);
    groupRow->addWidget(GroupList, 1);
    groupRow->addWidget(AddGroupButton);
    g->addLayout(groupRow, row++, 1);
    auto* buttons = new QHBoxLayout;
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Abbruch"), this);
    buttons->addStretch(1);
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    g->addLayout(buttons, row++, 0, 1, 3);
    setMinimumWidth(380);

    // OK ends the dialog with 1 and Abbruch with 3, not with QDialog::Rejected (0); callers
    // compare the result of exec() with these codes.
    connect(OKButton, &QPushButton::clicked, this, [this] { done(1); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { done(3); });
    connect(AddGroupButton, &QPushButton::clicked, this, [this] { qv::Guarded([this] { AddGroup(); }); });
    connect(RemarkEdit, &QPlainTextEdit::textChanged, this, [this] {
        // at most 100 characters, as the table keeps them
        QString t = RemarkEdit->toPlainText();
        if (t.size() > 100) {
            // Without the blocker, setPlainText would raise textChanged again and re-enter this
            // handler; the cursor is put back at the end because setPlainText leaves it at the
            // start. A pasted text of 120 characters keeps its first 100.
            QSignalBlocker b(RemarkEdit);
            RemarkEdit->setPlainText(t.left(100));
            RemarkEdit->moveCursor(QTextCursor::End);
        }
    });
    // The filter catches key presses in all three fields to update OK, and the date field's loss
    // of focus to check the date.
    for (QLineEdit* e : {NameEdit, FirstNameEdit, BirthDateEdit})
        e->installEventFilter(this);
}

void TAthleteEditor::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // the format the date is read with now
    BirthDateEdit->setPlaceholderText(GermanDateHint(LocaleShortDateFormat()));
    NameEdit->setFocus();
    EnableOK();
}

void TAthleteEditor::EnableOK()
{
    OKButton->setEnabled(!NameEdit->text().isEmpty() && !FirstNameEdit->text().isEmpty());
}

bool TAthleteEditor::eventFilter(QObject* watched, QEvent* event)
{
    // judged on the texts as they stand before the key takes effect
    if (event->type() == QEvent::KeyPress)
        EnableOK();
    if (watched == BirthDateEdit && event->type() == QEvent::FocusOut) {
        // leaving the field, not the window
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Switching to another window or opening a popup does not check the date, so the message
        // box the check itself opens does not start it again.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            CheckBirthDate();
    }
    return QDialog::eventFilter(watched, event);
}

void TAthleteEditor::CheckBirthDate()
{
    const QString t = BirthDateEdit->text().trimmed();
    // An empty field is accepted: the date of birth is not needed for OK.
    if (t.isEmpty())
        return;
    // The text is parsed with the same format the hint shows; an impossible date such as
    // 31.02.1990 fails, the message is shown and the field is emptied.
    if (!QDate::fromString(t, LocaleShortDateFormat()).isValid()) {
        qv::ShowMessage(QStringLiteral("Kein gültiges Datum"));
        BirthDateEdit->clear();
        EnableOK();
    }
}

void TAthleteEditor::AddGroup()
{
    QString name;
    if (!qv::InputQuery(QStringLiteral("Neue Gruppe"), QStringLiteral("Bezeichnung"), name))
        return;
    qv::TQuery* groups = data_ ? data_->Groups : nullptr;
    // With an empty name or an inactive group table nothing is stored, but both lists are still
    // refilled.
    if (!name.isEmpty() && groups && groups->Active()) {
        groups->Insert();
        groups->FieldByName(QStringLiteral("Bezeichnung"))->SetAsString(name);
        groups->Post();
    }
    FillGroupList(GroupList, data_);
    FillGroupList(groupFilter_, data_);
    // the new group is the one the user wants for this athlete
    if (!name.isEmpty()) {
        // Searched with the name's first 40 characters, the width of the Bezeichnung column; if no
        // entry matches, the selection stays as it was.
        int i = GroupList->findText(name.left(40));
        if (i >= 0)
            GroupList->setCurrentIndex(i);
    }
}
