#pragma once
// The athlete editor: name, first name, date of birth, sex, remark, group.
#include <QDialog>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The short date format of the running locale, with a four-digit year.
QString LocaleShortDateFormat();

class TForm4 : public QDialog {
    Q_OBJECT
public:
    explicit TForm4(QWidget* parent = nullptr);

    QComboBox* ComboBox1 = nullptr;  // "männl.", "weibl."
    QLineEdit* Edit1 = nullptr;      // Name
    QLineEdit* Edit2 = nullptr;      // Vorname
    QLineEdit* Edit3 = nullptr;      // Geb. am
    QPlainTextEdit* Memo1 = nullptr; // Bemerkungen, at most 100 characters
    QComboBox* ComboBox2 = nullptr;  // Gruppe
    QPushButton* Button1 = nullptr;  // "+"
    QPushButton* BitBtn1 = nullptr;  // "OK"
    QPushButton* BitBtn2 = nullptr;  // "Abbruch"

    // OK is allowed only with a name and a first name.
    void Edit1KeyPress();
    void Button1Click();
    // Checks the date on leaving Edit3.
    void Edit3Exit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* e) override;
};

extern TForm4* Form4;
