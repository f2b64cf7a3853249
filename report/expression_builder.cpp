/*
 * Builds a dialog from a stacked widget. Its main page edits an expression, and its sub-pages
 * (data field, function, function arguments, variable) are shown one at a time by RunPage. Each
 * sub-page waits in a nested QEventLoop until EndPage records confirm or cancel and quits that
 * loop. The Insert* handlers run a sub-page, read its list selection afterwards and put the text
 * into the editor with InsertAtCursor. Lists are filled once, by showEvent or by Run when
 * embedded. The destructor, done and keyPressEvent end any running loop through QuitLoops, and
 * GetExpression wraps construction, Run and deletion.
 */
#include "report/expression_builder.h"

#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/format.h"
#include "report/environment_editor.h"
#include "report/expression.h"
#include "report/resource_strings.h"

#include <QEventLoop>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Creates a button with the translated caption and appends it to the row. The button is returned
// so the caller can connect its clicked signal; it is reparented to the page once the row's layout
// belongs to a widget.
QPushButton* AddButton(QBoxLayout* row, const char* caption)
{
    auto* b = new QPushButton(BRText(caption));
    row->addWidget(b);
    return b;
}

// The expression text of a variable, looked up in `env`.
bool VariableText(TBREvEnvironment& env, const QString& name, QString& text)
{
    // Returns false without touching `text` when the name is not in env, so a caller can try a
    // second environment with the same string.
    const int i = env.IndexOf(name);
    if (i < 0)
        return false;
    text = env.Data().value(i);
    return true;
}

// Keeps an environment prepared (counted) for the life of the guard.
class PreparedScope {
public:
    // A null env is allowed and makes both constructor and destructor do nothing. Otherwise
    // PrepareAll runs now and ReleaseAll runs at scope exit, also when an exception leaves the
    // scope.
    explicit PreparedScope(TBREvEnvironment* env) : env_(env)
    {
        if (env_)
            env_->PrepareAll();
    }
    ~PreparedScope()
    {
        if (env_)
            env_->ReleaseAll();
    }
    // Copying is deleted so one PrepareAll is never matched by two ReleaseAll calls.
    PreparedScope(const PreparedScope&) = delete;
    PreparedScope& operator=(const PreparedScope&) = delete;

private:
    TBREvEnvironment* env_;
};

} // namespace

// embedded_ depends only on whether a parent was given. Pages must be added in the order of the
// Page enum, because RunPage and CurrentPage cast between the enum and the stacked index;
// reordering the addWidget calls would show the wrong page.
TBRExpressionBuilder::TBRExpressionBuilder(const QObject* owner, TBREvEnvironment* environment, QWidget* parent)
    : QDialog(parent), owner_(owner), environment_(environment), embedded_(parent != nullptr)
{
    setWindowTitle(BRText(SBRBuilderCaption));
    if (embedded_)
        setWindowFlags(Qt::Widget); // a borderless child of the parent window
    auto* top = new QVBoxLayout(this);
    auto* topPanel = new QLabel(BRText(SBRBuilderCaption));
    topPanel->setFrameShape(QFrame::Panel);
    topPanel->setFrameShadow(QFrame::Raised);
    QFont f = topPanel->font();
    f.setBold(true);
    // The caption panel uses 1.3 times the default point size, e.g. 9 pt becomes 11.7 pt.
    f.setPointSizeF(f.pointSizeF() * 1.3);
    topPanel->setFont(f);
    topPanel->setContentsMargins(8, 4, 8, 4);
    top->addWidget(topPanel);
    pages_ = new QStackedWidget;
    pages_->addWidget(MakeMainPage());
    pages_->addWidget(MakeDataFieldPage());
    pages_->addWidget(MakeFunctionPage());
    pages_->addWidget(MakeFuncParamsPage());
    pages_->addWidget(MakeVariablePage());
    top->addWidget(pages_);
    pages_->setCurrentIndex(MainPage);
    // An embedded builder covers its parent from the top-left corner, at least as large as its own
    // minimum size hint. It paints its own background so the parent does not show through.
    if (embedded_) {
        setAutoFillBackground(true);
        move(0, 0);
        resize(parent->size().expandedTo(minimumSizeHint()));
    }
}

// Quits any page loop or embedded loop still running so the exec calls in RunPage or Run can
// return.
TBRExpressionBuilder::~TBRExpressionBuilder()
{
    QuitLoops();
}

// Runs a handler without letting an exception into Qt.
#define BR_GUARDED(body) [this] { qv::Guarded([&] { body; }); }

// Builds the editor, the insert group (three wizard buttons above a grid of operator buttons) and
// the Validate, Clear, OK and Cancel row.
QWidget* TBRExpressionBuilder::MakeMainPage()
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    heading_ = new QLabel(BRText(SBRBuilderHeading));
    v->addWidget(heading_);
    edit_ = new QPlainTextEdit;
    // Long expressions wrap instead of scrolling sideways.
    edit_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    edit_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    edit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit_->setMinimumSize(341, 91);
    edit_->setTabChangesFocus(true);
    v->addWidget(edit_);

    auto* group = new QGroupBox(BRText(SBRBuilderInsertGroup));
    auto* g = new QVBoxLayout(group);
    auto* wizards = new QHBoxLayout;
    connect(AddButton(wizards, SBRBuilderDatabaseField), &QPushButton::clicked, this, BR_GUARDED(InsertField()));
    connect(AddButton(wizards, SBRBuilderFunction), &QPushButton::clicked, this, BR_GUARDED(InsertFunction()));
    connect(AddButton(wizards, SBRBuilderVariable), &QPushButton::clicked, this, BR_GUARDED(InsertVariable()));
    g->addLayout(wizards);
    auto* ops = new QGridLayout;
    int i = 0;
    // Operators fill the grid row by row, seven to a row: the tenth operator (i = 9) goes to row
    // 1, column 2.
    for (const char* op : SBRBuilderOperators) {
        auto* b = new QPushButton(BRText(op));
        b->setAutoDefault(false);
        b->setMinimumWidth(36);
        // The caption with one blank either side.
        connect(b, &QPushButton::clicked, this, [this, op] { InsertAtCursor(QChar(' ') + BRText(op) + QChar(' ')); });
        ops->addWidget(b, i / 7, i % 7);
        ++i;
    }
    g->addLayout(ops);
    v->addWidget(group);

    auto* row = new QHBoxLayout;
    connect(AddButton(row, SBRBuilderValidate), &QPushButton::clicked, this, BR_GUARDED(Validate()));
    // Clear keeps the focus in the editor so typing can resume at once.
    connect(AddButton(row, SBRBuilderClear), &QPushButton::clicked, this, [this] {
        edit_->clear();
        edit_->setFocus();
    });
    row->addStretch();
    QPushButton* ok = AddButton(row, SBROK);
    QPushButton* cancel = AddButton(row, SBRCancel);
    ok->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    v->addLayout(row);
    // Every button on the page, operator buttons included, loses auto-default so pressing Enter
    // does not trigger one of them as the dialog's default button.
    for (QPushButton* b : page->findChildren<QPushButton*>())
        b->setAutoDefault(false);
    return page;
}

// Choosing a dataset refills the field list, and double-clicking a field confirms the page just
// like OK.
QWidget* TBRExpressionBuilder::MakeDataFieldPage()
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    auto* group = new QGroupBox(BRText(SBRBuilderFieldGroup));
    auto* g = new QGridLayout(group);
    g->addWidget(new QLabel(BRText(SBRBuilderSelectDataset)), 0, 0);
    g->addWidget(new QLabel(BRText(SBRBuilderAvailableFields)), 0, 1);
    datasets_ = new QListWidget;
    fields_ = new QListWidget;
    g->addWidget(datasets_, 1, 0);
    g->addWidget(fields_, 1, 1);
    v->addWidget(group);
    connect(datasets_, &QListWidget::currentRowChanged, this, BR_GUARDED(FillFields()));
    connect(fields_, &QListWidget::itemDoubleClicked, this, [this] { EndPage(true); });
    v->addLayout(PageClosingRow(new QHBoxLayout, SBROK));
    return page;
}

// Row 0 of categories_ is the all-categories entry, so row n (n >= 1) is the nth entry of
// SBRExprCategories. FilterFunctions compares that row number with the start of each library
// entry's ArgSpec.
QWidget* TBRExpressionBuilder::MakeFunctionPage()
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    auto* group = new QGroupBox(BRText(SBRBuilderFunctionGroup));
    auto* g = new QGridLayout(group);
    g->addWidget(new QLabel(BRText(SBRBuilderCategory)), 0, 0);
    g->addWidget(new QLabel(BRText(SBRBuilderAvailableFunctions)), 0, 1);
    categories_ = new QListWidget;
    categories_->addItem(BRText(SBRBuilderAllCategories));
    for (const char* c : SBRExprCategories)
        categories_->addItem(BRText(c));
    functions_ = new QListWidget;
    g->addWidget(categories_, 1, 0);
    g->addWidget(functions_, 1, 1);
    g->setColumnStretch(1, 1);
    funcName_ = new QLabel;
    QFont f = funcName_->font();
    f.setBold(true);
    funcName_->setFont(f);
    funcDescription_ = new QLabel;
    funcDescription_->setWordWrap(true);
    // Reserves three text lines for descriptions of any length.
    funcDescription_->setMinimumHeight(funcDescription_->fontMetrics().height() * 3);
    funcDescription_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    g->addWidget(funcName_, 2, 0, 1, 2);
    g->addWidget(funcDescription_, 3, 0, 1, 2);
    v->addWidget(group);
    connect(categories_, &QListWidget::currentRowChanged, this, BR_GUARDED(FilterFunctions()));
    connect(functions_, &QListWidget::currentRowChanged, this, BR_GUARDED(ShowFunction()));
    connect(functions_, &QListWidget::itemDoubleClicked, this, [this] { EndPage(true); });
    v->addLayout(PageClosingRow(new QHBoxLayout, SBRBuilderContinue));
    // Selecting row 0 after the connections exist fires FilterFunctions, so the function list
    // already holds every library entry when the page is first shown.
    categories_->setCurrentRow(0);
    return page;
}

// Argument rows are added later by InsertFunction above the trailing stretch added here, which
// keeps them packed at the top of the scroll area.
QWidget* TBRExpressionBuilder::MakeFuncParamsPage()
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    auto* group = new QGroupBox(BRText(SBRBuilderParamsGroup));
    auto* g = new QVBoxLayout(group);
    paramFuncName_ = new QLabel;
    QFont f = paramFuncName_->font();
    f.setBold(true);
    paramFuncName_->setFont(f);
    paramFuncDescription_ = new QLabel;
    paramFuncDescription_->setWordWrap(true);
    g->addWidget(paramFuncName_);
    g->addWidget(paramFuncDescription_);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto* rows = new QWidget;
    paramRows_ = new QVBoxLayout(rows);
    paramRows_->addStretch();
    scroll->setWidget(rows);
    g->addWidget(scroll, 1);
    v->addWidget(group, 1);
    v->addLayout(PageClosingRow(new QHBoxLayout, SBROK));
    return page;
}

QWidget* TBRExpressionBuilder::MakeVariablePage()
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    auto* group = new QGroupBox(BRText(SBRBuilderVariableGroup));
    auto* g = new QVBoxLayout(group);
    variables_ = new QListWidget;
    g->addWidget(variables_, 1);
    auto* valueRow = new QHBoxLayout;
    valueRow->addWidget(new QLabel(BRText(SBRBuilderValue)));
    variableValue_ = new QLabel;
    variableValue_->setWordWrap(true);
    valueRow->addWidget(variableValue_, 1);
    g->addLayout(valueRow);
    v->addWidget(group, 1);
    connect(variables_, &QListWidget::currentRowChanged, this, BR_GUARDED(ShowVariable()));
    connect(variables_, &QListWidget::itemDoubleClicked, this, [this] { EndPage(true); });
    auto* row = new QHBoxLayout;
    connect(AddButton(row, SBRBuilderModifyVariables), &QPushButton::clicked, this, BR_GUARDED(ModifyVariables()));
    // The Modify button is already in the row passed in, so it sits left of the stretch and the OK
    // and Cancel pair.
    v->addLayout(PageClosingRow(row, SBROK));
    return page;
}

// Both buttons only call EndPage, which quits a loop only while RunPage has one running;
// pageResult_ is set either way.
QBoxLayout* TBRExpressionBuilder::PageClosingRow(QBoxLayout* row, const char* confirmCaption)
{
    row->addStretch();
    connect(AddButton(row, confirmCaption), &QPushButton::clicked, this, [this] { EndPage(true); });
    connect(AddButton(row, SBRCancel), &QPushButton::clicked, this, [this] { EndPage(false); });
    return row;
}

#undef BR_GUARDED

// Valid only because the pages were added in enum order.
TBRExpressionBuilder::Page TBRExpressionBuilder::CurrentPage() const
{
    return static_cast<Page>(pages_->currentIndex());
}

// Line breaks are dropped, not replaced by blanks, e.g. "a +\nb" becomes "a +b".
QString TBRExpressionBuilder::Expression() const
{
    QString t = edit_->toPlainText();
    t.remove(QChar('\r'));
    t.remove(QChar('\n'));
    return t;
}

// Selecting the whole text lets the first typed character or inserted item replace it.
void TBRExpressionBuilder::SetExpression(const QString& text)
{
    edit_->setPlainText(text);
    edit_->selectAll();
}

void TBRExpressionBuilder::SetHeading(const QString& heading)
{
    heading_->setText(heading);
}

// Searches only the page currently shown and compares the displayed, translated caption. Returns
// the first match, or nullptr when there is none.
QPushButton* TBRExpressionBuilder::Button(const QString& caption) const
{
    for (QPushButton* b : pages_->currentWidget()->findChildren<QPushButton*>())
        if (b->text() == caption)
            return b;
    return nullptr;
}

void TBRExpressionBuilder::InsertAtCursor(const QString& text)
{
    QTextCursor c = edit_->textCursor();
    c.insertText(text); // replaces the selection; the caret ends behind the text
    c.clearSelection();
    edit_->setTextCursor(c);
    edit_->setFocus();
}

// Sets listsFilled_ first so showEvent and Run skip later calls. Datasets are kept in dataSets_
// with indices equal to the list rows, which FillFields and Validate rely on.
void TBRExpressionBuilder::FillLists()
{
    listsFilled_ = true;
    dataSets_ = CollectDataSets(owner_, true);
    datasets_->clear();
    for (const TBRDataSetEntry& e : dataSets_)
        datasets_->addItem(e.name);
    if (!dataSets_.empty())
        datasets_->setCurrentRow(0);
    // Called directly as well as through the row-change signal, so the field list matches the
    // selection whichever signals fired, including when there are no datasets.
    FillFields();
    FillVariables();
}

// A row out of range, including -1 when nothing is selected, leaves the field list empty. Fields
// that FieldByIndex returns as null are skipped.
void TBRExpressionBuilder::FillFields()
{
    fields_->clear();
    const int row = datasets_->currentRow();
    if (row < 0 || row >= static_cast<int>(dataSets_.size()))
        return;
    qv::DataSetRead* ds = dataSets_[static_cast<size_t>(row)].dataSet;
    for (int i = 0; i < ds->FieldCount(); ++i)
        if (qv::FieldRead* f = ds->FieldByIndex(i))
            fields_->addItem(f->FieldName());
}

// Names from the local environment come first, then the global ones. A name present in both is
// listed twice, and ShowVariable resolves it from the local environment.
void TBRExpressionBuilder::FillVariables()
{
    variables_->clear();
    if (environment_)
        for (int i = 0; i < environment_->Count(); ++i)
            variables_->addItem(environment_->Names(i));
    TBREvEnvironment& global = BRGlobalEnvironment();
    for (int i = 0; i < global.Count(); ++i)
        variables_->addItem(global.Names(i));
    // Selecting row 0 already calls ShowVariable through the signal. The direct call below also
    // clears the value label when the list is empty.
    if (variables_->count() > 0)
        variables_->setCurrentRow(0);
    ShowVariable();
}

// Looks the name up in the local environment and falls back to the global one only when the local
// lookup fails. An unknown name or no selection shows an empty value.
void TBRExpressionBuilder::ShowVariable()
{
    QString text;
    if (QListWidgetItem* item = variables_->currentItem()) {
        const QString name = item->text();
        if (!(environment_ && VariableText(*environment_, name, text)))
            VariableText(BRGlobalEnvironment(), name, text);
    }
    variableValue_->setText(text);
}

// Row 0 keeps every entry, and row n keeps entries whose ArgSpec starts with the digits of n, e.g.
// row 7 keeps "7SNN". Each item stores its library index under Qt::UserRole so ShowFunction and
// InsertFunction find the entry whatever rows filtering produced.
void TBRExpressionBuilder::FilterFunctions()
{
    functions_->clear();
    const int category = categories_->currentRow();
    const TBRLibrary& lib = BRFunctionLibrary();
    for (int i = 0; i < lib.Count(); ++i) {
        const TBRLibraryEntry* e = lib.EntryAt(i);
        if (category > 0 && !e->ArgSpec.startsWith(QString::number(category)))
            continue;
        auto* item = new QListWidgetItem(e->Name);
        item->setData(Qt::UserRole, i);
        functions_->addItem(item);
    }
    ShowFunction();
}

// Description holds the syntax and the explanation split at the first '|'. For example, "COPY(<X>,
// <St>,<Len>)|Returns a substring of string X" gives the bold name and the wrapped text; without a
// bar the whole string becomes the name.
void TBRExpressionBuilder::ShowFunction()
{
    QString name, description;
    if (QListWidgetItem* item = functions_->currentItem()) {
        const TBRLibraryEntry* e = BRFunctionLibrary().EntryAt(item->data(Qt::UserRole).toInt());
        if (e) {
            const qsizetype bar = e->Description.indexOf(QChar('|'));
            name = bar < 0 ? e->Description : e->Description.left(bar);
            description = bar < 0 ? QString() : e->Description.mid(bar + 1);
        }
    }
    funcName_->setText(name);
    funcDescription_->setText(description);
}

// Resets pageResult_ so a loop ended without EndPage counts as a cancel. Focus goes to the first
// argument edit on the parameter page, otherwise to the page's first list. The result is true only
// when the page was confirmed and done() has not set modalResult_ meanwhile.
bool TBRExpressionBuilder::RunPage(Page p)
{
    pageResult_ = false;
    pages_->setCurrentIndex(p);
    if (p == FuncParamsPage && !params_.empty())
        params_.front().edit->setFocus();
    else if (QWidget* first = pages_->currentWidget()->findChild<QListWidget*>())
        first->setFocus();
    QEventLoop loop;
    pageLoop_ = &loop;
    loop.exec();
    pageLoop_ = nullptr;
    // MainPage returns even on cancel or when done() quit the loop.
    pages_->setCurrentIndex(MainPage);
    return pageResult_ && modalResult_ == 0;
}

// Without a running page loop only the flag is set, and RunPage resets it on its next run.
void TBRExpressionBuilder::EndPage(bool confirmed)
{
    pageResult_ = confirmed;
    if (pageLoop_)
        pageLoop_->quit();
}

// Inserts "dataset.field", e.g. "Customers.Name", from the selections left on the page. A cancel
// or an empty list only gives the focus back to the editor.
void TBRExpressionBuilder::InsertField()
{
    const bool ok = RunPage(DataFieldPage);
    QListWidgetItem* ds = datasets_->currentItem();
    QListWidgetItem* field = fields_->currentItem();
    if (ok && ds && field)
        InsertAtCursor(ds->text() + QChar('.') + field->text());
    else
        edit_->setFocus();
}

// After the function page, the ArgSpec letters following the category digit decide the arguments.
// With no letters the bare name is inserted, as for TIME. Otherwise one row per letter is built,
// the parameter page runs, and the typed texts are joined with ArgumentSeparator inside
// parentheses.
void TBRExpressionBuilder::InsertFunction()
{
    if (!RunPage(FunctionPage) || !functions_->currentItem()) {
        edit_->setFocus();
        return;
    }
    const TBRLibraryEntry* e = BRFunctionLibrary().EntryAt(functions_->currentItem()->data(Qt::UserRole).toInt());
    if (!e)
        return;
    // For COPY's "7SNN" the letters are "SNN": one text row and two numeric rows.
    const QString letters = e->ArgSpec.mid(1);
    if (letters.isEmpty()) {
        InsertAtCursor(e->Name);
        return;
    }
    paramFunction_ = e->Name;
    paramFuncName_->setText(funcName_->text());
    paramFuncDescription_->setText(funcDescription_->text());
    for (int i = 0; i < letters.size(); ++i) {
        const char* caption = SBRBuilderArgValue;
        // Letters match case-insensitively, and any other letter, such as V, gets the generic
        // value caption.
        switch (letters[i].toUpper().unicode()) {
        case 'N': caption = SBRBuilderArgNumeric; break;
        case 'S': caption = SBRBuilderArgText; break;
        case 'B': caption = SBRBuilderArgLogical; break;
        default: break;
        }
        auto* row = new QWidget;
        auto* h = new QGridLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        // The caption is formatted with the one-based argument number.
        ParamRow r{new QLabel(qv::Format(BRText(caption), {i + 1})), new QLineEdit, new QPushButton(BRText(SBREllipsis))};
        r.button->setAutoDefault(false);
        r.button->setFixedWidth(r.button->fontMetrics().horizontalAdvance(BRText(SBREllipsis)) + 16);
        h->addWidget(r.caption, 0, 0, 1, 2);
        h->addWidget(r.edit, 1, 0);
        h->addWidget(r.button, 1, 1);
        // The lambda captures the index, not the row, so EditParam checks it against params_
        // again.
        connect(r.button, &QPushButton::clicked, this, [this, i] { qv::Guarded([&] { EditParam(i); }); });
        // count() - 1 is the position of the trailing stretch, so each new row goes just above it
        // and the rows stay in argument order.
        paramRows_->insertWidget(paramRows_->count() - 1, row);
        params_.push_back(r);
    }
    const bool ok = RunPage(FuncParamsPage);
    // The texts are read before ClearParams deletes the row widgets; an empty edit still
    // contributes an empty argument between separators.
    QStringList args;
    for (const ParamRow& r : params_)
        args << r.edit->text();
    // The rows are removed whether the page was confirmed or not, so the next function starts with
    // an empty parameter page.
    ClearParams();
    if (ok)
        InsertAtCursor(e->Name + QChar('(') + args.join(ArgumentSeparator) + QChar(')'));
    else
        edit_->setFocus();
}

// Opens a nested builder embedded in this one with the argument's text. Its Run spins its own
// loop, so this builder may be destroyed or its rows cleared meanwhile; the QPointer and the
// second ParamCount check guard the write-back.
void TBRExpressionBuilder::EditParam(int i)
{
    if (i < 0 || i >= ParamCount())
        return;
    QString text = params_[static_cast<size_t>(i)].edit->text();
    const QString heading = qv::Format(BRText(SBRBuilderParamHeading), {i + 1, paramFunction_});
    QPointer<TBRExpressionBuilder> self(this);
    const bool ok = GetExpression(heading, text, owner_, environment_, this);
    if (self && ok && i < ParamCount())
        params_[static_cast<size_t>(i)].edit->setText(text);
}

// Deleting each caption's parent removes the whole row widget, with its edit and button, from
// paramRows_.
void TBRExpressionBuilder::ClearParams()
{
    for (const ParamRow& r : params_)
        delete r.caption->parentWidget();
    params_.clear();
}

// The list is refilled before each run so variables changed elsewhere appear.
void TBRExpressionBuilder::InsertVariable()
{
    FillVariables();
    const bool ok = RunPage(VariablePage);
    if (ok && variables_->currentItem())
        InsertAtCursor(variables_->currentItem()->text());
    else
        edit_->setFocus();
}

// Remembers the selected name, opens the environment editor with this builder as parent, refills
// the list and selects that name again if it still exists. Otherwise the row 0 that FillVariables
// selected stays current.
void TBRExpressionBuilder::ModifyVariables()
{
    const QString current = variables_->currentItem() ? variables_->currentItem()->text() : QString();
    EditEnvironment(environment_, false, this);
    FillVariables();
    const QList<QListWidgetItem*> found = variables_->findItems(current, Qt::MatchExactly);
    if (!found.isEmpty())
        variables_->setCurrentItem(found.first());
}

// Both environments stay prepared during the evaluation, and the local one, which may be null, is
// released before the global one. The dataset pointers come from the last FillLists, so before it
// the evaluator gets an empty list.
void TBRExpressionBuilder::Validate()
{
    PreparedScope global(&BRGlobalEnvironment());
    PreparedScope local(environment_);
    TBRDataSetList sets;
    for (const TBRDataSetEntry& e : dataSets_)
        sets.push_back(e.dataSet);
    TBREvaluator ev;
    ev.SetDataSets(&sets);
    ev.SetEnvironment(environment_);
    TBREvValue v;
    ev.EvaluateOnce(Expression(), v);
    if (v.IsError())
        qv::ShowMessage(BRText(SBRBuilderError) + v.Text);
    else
        qv::ShowMessage(BRText(SBRBuilderNoErrors) + v.ToText());
}

// A top-level builder runs as an ordinary modal dialog, and showEvent fills its lists. An embedded
// one fills its lists itself, shows, and waits in ownLoop_ unless done() or a close key has
// already ended it. Only done() with Accepted sets modalResult_ to 1, so Escape or Space returns
// false.
bool TBRExpressionBuilder::Run()
{
    if (!embedded_)
        return exec() == QDialog::Accepted;
    if (!listsFilled_)
        FillLists();
    show();
    raise();
    edit_->setFocus();
    if (modalResult_ == 0 && !closeFlag_) {
        QEventLoop loop;
        ownLoop_ = &loop;
        loop.exec();
        ownLoop_ = nullptr;
    }
    hide();
    return modalResult_ == 1;
}

void TBRExpressionBuilder::QuitLoops()
{
    if (pageLoop_)
        pageLoop_->quit();
    if (ownLoop_)
        ownLoop_->quit();
}

// Only unmodified Escape or Space are handled here; all other keys go to QDialog. Escape on a
// sub-page cancels only that page. Otherwise closeFlag_ is set: an embedded builder quits its
// loops with modalResult_ still 0, and a top-level one rejects on Escape while Space only sets the
// flag.
void TBRExpressionBuilder::keyPressEvent(QKeyEvent* e)
{
    const bool closeKey = (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Space) && e->modifiers() == Qt::NoModifier;
    if (!closeKey) {
        QDialog::keyPressEvent(e);
        return;
    }
    e->accept();
    if (pageLoop_ && e->key() == Qt::Key_Escape) {
        EndPage(false); // Escape on a sub-page cancels that page
        return;
    }
    closeFlag_ = true;
    if (embedded_) {
        QuitLoops();
        return;
    }
    if (e->key() == Qt::Key_Escape)
        reject();
}

// Fills the lists on the first show; qv::Guarded keeps an exception from FillLists out of Qt's
// event handling.
void TBRExpressionBuilder::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!listsFilled_)
        qv::Guarded([this] { FillLists(); });
}

// Records 1 for Accepted and 2 for anything else before loops are quit, so RunPage and Run read
// the result when their exec returns.
void TBRExpressionBuilder::done(int r)
{
    modalResult_ = r == QDialog::Accepted ? 1 : 2;
    // Builders and editors embedded in this one end first.
    for (QDialog* child : findChildren<QDialog*>())
        if (child->isVisible())
            child->reject();
    QuitLoops();
    QDialog::done(r);
}

// The QPointer tracks the builder because an embedded builder is a child of parent and can be
// deleted with it while Run waits. When that happens, expression is cleared and false is returned.
// Otherwise the builder is deleted here after its text is read.
bool GetExpression(const QString& heading, QString& expression, const QObject* owner, TBREvEnvironment* environment,
                   QWidget* parent)
{
    QPointer<TBRExpressionBuilder> builder = new TBRExpressionBuilder(owner, environment, parent);
    if (!heading.isEmpty())
        builder->SetHeading(heading);
    builder->SetExpression(expression);
    const bool ok = builder->Run();
    if (!builder) {
        expression.clear(); // the parent went away with it
        return false;
    }
    expression = ok ? builder->Expression() : QString();
    delete builder.data();
    return ok;
}
