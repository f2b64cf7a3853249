#pragma once
// The athlete editor: name, first name, date of birth, sex, remark, group.
#include <QDialog>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TDataModule;

// The short date format of the running locale, with a four-digit year.
QString LocaleShortDateFormat();
// A date format as a German form writes its hint: "dd.MM.yyyy" reads "TT.MM.JJJJ".
QString GermanDateHint(const QString& format);

// The dialog "Sportler - Neu" / "Sportler - Ändern".
class TAthleteEditor : public QDialog {
    Q_OBJECT
public:
    // A new group is stored in `data`'s group table and offered at once in
    // `groupFilter` (the main window's) as well as in the editor's own list.
    TAthleteEditor(TDataModule* data, QComboBox* groupFilter, QWidget* parent = nullptr);

    QComboBox* SexList = nullptr;          // "männl.", "weibl."
    QLineEdit* NameEdit = nullptr;         // Name
    QLineEdit* FirstNameEdit = nullptr;    // Vorname
    QLineEdit* BirthDateEdit = nullptr;    // Geb. am
    QPlainTextEdit* RemarkEdit = nullptr;  // Bemerkungen, at most 100 characters
    QComboBox* GroupList = nullptr;        // Gruppe
    QPushButton* AddGroupButton = nullptr; // "+"
    QPushButton* OKButton = nullptr;       // "OK"
    QPushButton* CancelButton = nullptr;   // "Abbruch"

    // OK is allowed only with a name and a first name.
    void EnableOK();
    // Asks for a new group's name, stores it and selects it.
    void AddGroup();
    // Checks the date on leaving BirthDateEdit.
    void CheckBirthDate();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* e) override;

private:
    TDataModule* data_;
    QComboBox* groupFilter_;
};
