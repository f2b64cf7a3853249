#include "app/athlete_editor.h"

#include "app/data_module.h"
#include "app/main_window.h"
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

TForm4* Form4 = nullptr;

QString LocaleShortDateFormat()
{
    // the program's own German format where the locale has none of its own
    if (QLocale().language() == QLocale::C)
        return qv::ShortDateFormat();
    QString f = QLocale().dateFormat(QLocale::ShortFormat);
    // a two-digit year would make 1950 and 2050 the same date of birth
    if (!f.contains(QStringLiteral("yyyy")))
        f.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    return f;
}

TForm4::TForm4(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form4"));
    auto* g = new QGridLayout(this);
    g->setHorizontalSpacing(8);
    int row = 0;
    auto label = [&](const QString& text) {
        auto* l = new QLabel(text, this);
        g->addWidget(l, row, 0);
        return l;
    };
    auto star = [&]() {
        auto* s = new QLabel(QStringLiteral("*"), this);
        g->addWidget(s, row, 2);
    };
    label(QStringLiteral("Geschlecht:"));
    ComboBox1 = new QComboBox(this);
    ComboBox1->addItems({QStringLiteral("männl."), QStringLiteral("weibl.")});
    g->addWidget(ComboBox1, row++, 1);
    label(QStringLiteral("Name:"));
    Edit1 = new QLineEdit(this);
    Edit1->setMaxLength(50);
    g->addWidget(Edit1, row, 1);
    star();
    ++row;
    label(QStringLiteral("Vorname:"));
    Edit2 = new QLineEdit(this);
    Edit2->setMaxLength(50);
    g->addWidget(Edit2, row, 1);
    star();
    ++row;
    label(QStringLiteral("Geb. am:"));
    Edit3 = new QLineEdit(this);
    Edit3->setPlaceholderText(LocaleShortDateFormat());
    g->addWidget(Edit3, row++, 1);
    label(QStringLiteral("Bemerkungen:"))->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setMinimumHeight(70);
    Memo1->setTabChangesFocus(true);
    g->addWidget(Memo1, row++, 1);
    label(QStringLiteral("Gruppe:"));
    auto* groupRow = new QHBoxLayout;
    ComboBox2 = new QComboBox(this);
    ComboBox2->setMinimumWidth(180);
    Button1 = new QPushButton(QStringLiteral("+"), this);
    Button1->setFixedWidth(28);
    groupRow->addWidget(ComboBox2, 1);
    groupRow->addWidget(Button1);
    g->addLayout(groupRow, row++, 1);
    auto* buttons = new QHBoxLayout;
    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("Abbruch"), this);
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    g->addLayout(buttons, row++, 0, 1, 3);
    setMinimumWidth(380);

    connect(BitBtn1, &QPushButton::clicked, this, [this] { done(1); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { done(3); });
    connect(Button1, &QPushButton::clicked, this, [this] { qv::Guarded([this] { Button1Click(); }); });
    connect(Memo1, &QPlainTextEdit::textChanged, this, [this] {
        // at most 100 characters, as the table keeps them
        QString t = Memo1->toPlainText();
        if (t.size() > 100) {
            QSignalBlocker b(Memo1);
            Memo1->setPlainText(t.left(100));
            Memo1->moveCursor(QTextCursor::End);
        }
    });
    for (QLineEdit* e : {Edit1, Edit2, Edit3})
        e->installEventFilter(this);
}

void TForm4::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    Edit1->setFocus();
    Edit1KeyPress();
}

void TForm4::Edit1KeyPress()
{
    BitBtn1->setEnabled(!Edit1->text().isEmpty() && !Edit2->text().isEmpty());
}

bool TForm4::eventFilter(QObject* watched, QEvent* event)
{
    // judged on the texts as they stand before the key takes effect
    if (event->type() == QEvent::KeyPress)
        Edit1KeyPress();
    if (watched == Edit3 && event->type() == QEvent::FocusOut) {
        // leaving the field, not the window
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            Edit3Exit();
    }
    return QDialog::eventFilter(watched, event);
}

void TForm4::Edit3Exit()
{
    const QString t = Edit3->text().trimmed();
    if (t.isEmpty())
        return;
    if (!QDate::fromString(t, LocaleShortDateFormat()).isValid()) {
        qv::ShowMessage(QStringLiteral("Kein gültiges Datum"));
        Edit3->clear();
        Edit1KeyPress();
    }
}

void TForm4::Button1Click()
{
    QString name;
    if (!qv::InputQuery(QStringLiteral("Neue Gruppe"), QStringLiteral("Bezeichnung"), name))
        return;
    qv::TQuery* q4 = DataModule ? DataModule->Groups : nullptr;
    if (!name.isEmpty() && q4 && q4->Active()) {
        q4->Insert();
        q4->FieldByName(QStringLiteral("Bezeichnung"))->SetAsString(name);
        q4->Post();
    }
    TForm1::InsertDataIntoComboBox(ComboBox2);
    if (Form1)
        TForm1::InsertDataIntoComboBox(Form1->ComboBox1);
    // the new group is the one the user wants for this athlete
    if (!name.isEmpty()) {
        int i = ComboBox2->findText(name.left(40));
        if (i >= 0)
            ComboBox2->setCurrentIndex(i);
    }
}
