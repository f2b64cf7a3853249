#pragma once
// The expression builder: a small wizard that writes report expressions. Its
// main page edits the text and inserts operators; sub-pages insert a dataset
// field, a function call with its arguments, or a variable; Validate
// evaluates the text once and shows the result or the error.
//
// Each sub-page runs as a nested event loop inside the builder and ends with
// its own confirm or cancel. Embedded in a parent window (a nested builder for
// one argument, the variable editor) the builder is a borderless child at the
// parent's top-left corner and runs its own loop until OK, Cancel, or Escape
// or Space reaching the form.
#include "report/search_dialog.h"

#include <QDialog>
#include <QString>

class QBoxLayout;
class QEventLoop;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class TBREvEnvironment;

class TBRExpressionBuilder : public QDialog {
    Q_OBJECT
public:
    enum Page { MainPage, DataFieldPage, FunctionPage, FuncParamsPage, VariablePage };

    // owner: whose datasets (and those of the data modules) can be inserted;
    // environment: whose variables, besides the global ones. Both may be none.
    // With a parent the builder is embedded in it.
    TBRExpressionBuilder(const QObject* owner, TBREvEnvironment* environment, QWidget* parent = nullptr);
    ~TBRExpressionBuilder() override;

    bool Embedded() const { return embedded_; }
    Page CurrentPage() const;
    // The text with every line break removed.
    QString Expression() const;
    void SetExpression(const QString& text);
    void SetHeading(const QString& heading);

    // Puts `text` at the caret in place of the selection, the caret behind it.
    void InsertAtCursor(const QString& text);
    // Evaluates the text once and shows the result or the error message.
    void Validate();

    // Runs the builder: modally, or embedded in its own loop. True on OK.
    bool Run();
    // Set by Escape or Space reaching the form; ends an embedded builder.
    bool CloseFlag() const { return closeFlag_; }

    // The dataset and variable lists, filled when the form is first shown
    // (at once when embedded).
    void FillLists();

    // The parts, for tests and for the pages' own handlers.
    QLabel* Heading() const { return heading_; }
    QPlainTextEdit* ExpressionEdit() const { return edit_; }
    QPushButton* Button(const QString& caption) const;
    QListWidget* AvailableDatasets() const { return datasets_; }
    QListWidget* AvailableFields() const { return fields_; }
    QListWidget* Categories() const { return categories_; }
    QListWidget* AvailableFunc() const { return functions_; }
    QLabel* FuncName() const { return funcName_; }
    QLabel* FuncDescription() const { return funcDescription_; }
    // One row per argument: caption, edit and "..." button.
    int ParamCount() const { return static_cast<int>(params_.size()); }
    QLineEdit* ParamEdit(int i) const { return params_[static_cast<size_t>(i)].edit; }
    QLabel* ParamCaption(int i) const { return params_[static_cast<size_t>(i)].caption; }
    QPushButton* ParamButton(int i) const { return params_[static_cast<size_t>(i)].button; }
    QListWidget* AvailableVariables() const { return variables_; }
    QLabel* VariableValue() const { return variableValue_; }

    // Confirms or cancels the sub-page shown (its OK/Continue or Cancel).
    void EndPage(bool confirmed);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

private:
    struct ParamRow {
        QLabel* caption;
        QLineEdit* edit;
        QPushButton* button;
    };

    QWidget* MakeMainPage();
    QWidget* MakeDataFieldPage();
    QWidget* MakeFunctionPage();
    QWidget* MakeFuncParamsPage();
    QWidget* MakeVariablePage();
    // Ends `row` with a stretch, the confirming and the cancelling button of
    // a sub-page, and returns it.
    QBoxLayout* PageClosingRow(QBoxLayout* row, const char* confirmCaption);
    // Shows a sub-page and waits for its result; MainPage is shown again after.
    bool RunPage(Page p);
    void InsertField();
    void InsertFunction();
    void InsertVariable();
    void FilterFunctions();
    void ShowFunction();
    void FillFields();
    void FillVariables();
    void ShowVariable();
    void ModifyVariables();
    void EditParam(int i);
    void ClearParams();
    void QuitLoops();

    const QObject* owner_;
    TBREvEnvironment* environment_;
    bool embedded_;
    bool listsFilled_ = false;
    bool closeFlag_ = false;
    int modalResult_ = 0; // 0 none, 1 OK, 2 Cancel
    bool pageResult_ = false;
    QEventLoop* pageLoop_ = nullptr;
    QEventLoop* ownLoop_ = nullptr;
    TBRDataSetEntries dataSets_;

    QStackedWidget* pages_;
    QLabel* heading_ = nullptr;
    QPlainTextEdit* edit_ = nullptr;
    QListWidget* datasets_ = nullptr;
    QListWidget* fields_ = nullptr;
    QListWidget* categories_ = nullptr;
    QListWidget* functions_ = nullptr;
    QLabel* funcName_ = nullptr;
    QLabel* funcDescription_ = nullptr;
    QLabel* paramFuncName_ = nullptr;
    QLabel* paramFuncDescription_ = nullptr;
    QVBoxLayout* paramRows_ = nullptr;
    std::vector<ParamRow> params_;
    QString paramFunction_;
    QListWidget* variables_ = nullptr;
    QLabel* variableValue_ = nullptr;
};

// Asks for an expression. heading replaces "Enter expression:" when not
// empty; expression is the text to start from and, on confirmation, the
// result without line breaks (empty otherwise). With a parent the builder is
// embedded in it. True when the user confirmed.
bool GetExpression(const QString& heading, QString& expression, const QObject* owner,
                   TBREvEnvironment* environment, QWidget* parent = nullptr);
