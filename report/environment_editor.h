#pragma once
// The variable editor ("User Defined Functions"): a grid of the variables of
// a report's environment or of the global one, with in-place renaming and
// editing, a builder for one expression, and a form for a new variable.
#include <QDialog>

class QEventLoop;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class TBREvEnvironment;

class TBREnvironmentEditor : public QDialog {
    Q_OBJECT
public:
    // local: the environment of the Local choice; without one only the
    // global environment is offered. With embedded the editor is a borderless
    // child at the parent's top-left corner.
    TBREnvironmentEditor(TBREvEnvironment* local, bool embedded, QWidget* parent = nullptr);
    ~TBREnvironmentEditor() override;

    // Runs until Close (or the window is closed).
    void Run();
    // The environment the grid shows.
    TBREvEnvironment& Shown() const;
    // Fills the grid from the chosen environment.
    void Refill();
    // Edits the expression of grid row `row` (one per variable, in line
    // order) with the builder embedded in the editor.
    void EditRow(int row);

    QTableWidget* UDFGrid() const { return grid_; }
    QRadioButton* LocalDefines() const { return local_; }
    QRadioButton* GlobalDefines() const { return global_; }
    QGroupBox* NewEntry() const { return newEntry_; }
    QLineEdit* NameEdit() const { return name_; }
    QLineEdit* ExpressionEdit() const { return expression_; }
    // The visible button with that caption.
    QPushButton* Button(const QString& caption) const;

protected:
    void done(int r) override;

private:
    void CellChanged(int row, int column);
    void ShowNewEntry(bool on);
    void AddEntry();
    void EditNewExpression();

    TBREvEnvironment* localEnv_;
    bool embedded_;
    bool filling_ = false;
    QEventLoop* ownLoop_ = nullptr;
    QWidget* listPanel_;
    QTableWidget* grid_;
    QRadioButton* local_;
    QRadioButton* global_;
    QGroupBox* newEntry_;
    QLineEdit* name_;
    QLineEdit* expression_;
};

// Shows the editor for `environment`, or for the global environment when none
// is given, until it is closed.
void EditEnvironment(TBREvEnvironment* environment, bool embedded, QWidget* parent = nullptr);
