/*
 * A dialog that lists the variables of either the given local environment or the global one in a
 * name and expression table. A form swapped in for the table adds new variables. A cell edit is
 * written straight to the environment by CellChanged. Refill rebuilds the table from the
 * environment and raises filling_ so its own writes are not taken as edits. When embedded in a
 * parent, the dialog becomes a plain child widget and Run waits in a private event loop that done
 * or the destructor ends; otherwise Run is a modal exec.
 */
#include "report/environment_editor.h"

#include "platform/application.h"
#include "report/expression.h"
#include "report/expression_builder.h"
#include "report/resource_strings.h"

#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

enum Column { NameColumn = 0, ExpressionColumn = 1 };

} // namespace

// Embedding needs a parent, because the embedded editor sizes itself to that parent.
TBREnvironmentEditor::TBREnvironmentEditor(TBREvEnvironment* local, bool embedded, QWidget* parent)
    : QDialog(parent), localEnv_(local), embedded_(embedded && parent)
{
    setWindowTitle(BRText(SBREnvEditorCaption));
    if (embedded_) {
        // Qt::Widget makes the dialog draw inside its parent instead of as a separate window.
        setWindowFlags(Qt::Widget);
        setAutoFillBackground(true);
    }
    auto* top = new QVBoxLayout(this);

    listPanel_ = new QWidget;
    auto* lp = new QVBoxLayout(listPanel_);
    lp->setContentsMargins(0, 0, 0, 0);
    grid_ = new QTableWidget(0, 2);
    grid_->setHorizontalHeaderLabels({BRText(SBREnvEditorName), BRText(SBREnvEditorExpression)});
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->verticalHeader()->hide();
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Double-click is left out of the triggers so that a double-click opens the expression builder
    // through EditRow instead of an in-cell editor.
    grid_->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed
                           | QAbstractItemView::SelectedClicked);
    grid_->setColumnWidth(NameColumn, 140);
    lp->addWidget(grid_, 1);
    auto* choice = new QHBoxLayout;
    local_ = new QRadioButton(BRText(SBREnvEditorLocal));
    global_ = new QRadioButton(BRText(SBREnvEditorGlobal));
    choice->addWidget(local_);
    choice->addWidget(global_);
    choice->addStretch();
    lp->addLayout(choice);
    auto* buttons = new QHBoxLayout;
    auto add = [&](const char* caption) {
        auto* b = new QPushButton(BRText(caption));
        // With autoDefault off, Enter in a cell or line edit does not press one of these buttons.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    QPushButton* addButton = add(SBREnvEditorAdd);
    QPushButton* editButton = add(SBREnvEditorEdit);
    add(SBREnvEditorDelete); // no action: variables are removed in the report's design
    buttons->addStretch();
    QPushButton* closeButton = add(SBREnvEditorClose);
    lp->addLayout(buttons);
    top->addWidget(listPanel_, 1);

    newEntry_ = new QGroupBox(BRText(SBREnvEditorNewEntry));
    auto* g = new QGridLayout(newEntry_);
    name_ = new QLineEdit;
    expression_ = new QLineEdit;
    auto* builder = new QPushButton(BRText(SBREllipsis));
    builder->setAutoDefault(false);
    // The button is as wide as its caption plus 16 pixels.
    builder->setFixedWidth(builder->fontMetrics().horizontalAdvance(BRText(SBREllipsis)) + 16);
    g->addWidget(new QLabel(BRText(SBREnvEditorNameLabel)), 0, 0);
    g->addWidget(name_, 0, 1, 1, 2);
    g->addWidget(new QLabel(BRText(SBREnvEditorExpressionLabel)), 1, 0);
    g->addWidget(expression_, 1, 1);
    g->addWidget(builder, 1, 2);
    auto* entryButtons = new QHBoxLayout;
    entryButtons->addStretch();
    auto* ok = new QPushButton(BRText(SBREnvEditorOK));
    auto* cancel = new QPushButton(BRText(SBREnvEditorCancel));
    ok->setAutoDefault(false);
    cancel->setAutoDefault(false);
    entryButtons->addWidget(ok);
    entryButtons->addWidget(cancel);
    g->addLayout(entryButtons, 2, 0, 1, 3);
    g->setRowStretch(3, 1);
    top->addWidget(newEntry_, 1);
    newEntry_->hide();

    // Without a local environment only the global one can be shown, so the local choice is
    // disabled.
    if (localEnv_) {
        local_->setChecked(true);
    } else {
        local_->setEnabled(false);
        global_->setChecked(true);
    }
    // Turns a member function pointer into a slot that calls it through qv::Guarded, in the same
    // way as the explicit lambdas below.
    auto guarded = [this](auto f) { return [this, f] { qv::Guarded([&] { (this->*f)(); }); }; };
    // Checking global unchecks local, so this one signal refills the table for both choices.
    connect(local_, &QRadioButton::toggled, this, guarded(&TBREnvironmentEditor::Refill));
    connect(grid_, &QTableWidget::cellChanged, this,
            [this](int row, int column) { qv::Guarded([&] { CellChanged(row, column); }); });
    connect(grid_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { qv::Guarded([&] { EditRow(row); }); });
    connect(editButton, &QPushButton::clicked, this, [this] { qv::Guarded([&] { EditRow(grid_->currentRow()); }); });
    connect(addButton, &QPushButton::clicked, this, [this] { ShowNewEntry(true); });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ok, &QPushButton::clicked, this, guarded(&TBREnvironmentEditor::AddEntry));
    connect(cancel, &QPushButton::clicked, this, [this] { ShowNewEntry(false); });
    connect(builder, &QPushButton::clicked, this, guarded(&TBREnvironmentEditor::EditNewExpression));

    resize(560, 440);
    if (embedded_) {
        move(0, 0);
        // Fills the parent, but never shrinks below the layout's minimum size hint.
        resize(parent->size().expandedTo(minimumSizeHint()));
    }
    Refill();
}

TBREnvironmentEditor::~TBREnvironmentEditor()
{
    // Ends Run's private loop if the editor is destroyed while Run still waits.
    if (ownLoop_)
        ownLoop_->quit();
}

TBREvEnvironment& TBREnvironmentEditor::Shown() const
{
    // Shows the local environment only when one exists and its button is checked.
    return localEnv_ && local_->isChecked() ? *localEnv_ : BRGlobalEnvironment();
}

void TBREnvironmentEditor::Refill()
{
    filling_ = true;
    TBREvEnvironment& env = Shown();
    // The data is read once; value(i) gives an empty string for a row beyond its end.
    const QStringList data = env.Data();
    grid_->setRowCount(env.Count());
    for (int i = 0; i < env.Count(); ++i) {
        grid_->setItem(i, NameColumn, new QTableWidgetItem(env.Names(i)));
        grid_->setItem(i, ExpressionColumn, new QTableWidgetItem(data.value(i)));
    }
    if (env.Count() > 0)
        grid_->setCurrentCell(0, NameColumn);
    filling_ = false;
}

void TBREnvironmentEditor::CellChanged(int row, int column)
{
    if (filling_)
        return;
    TBREvEnvironment& env = Shown();
    QTableWidgetItem* item = grid_->item(row, column);
    // Cells without an item, or rows beyond the environment's count, are ignored.
    if (!item || row >= env.Count())
        return;
    if (column == NameColumn)
        env.RenameVariable(row, item->text());
    else
        env.SetVariableExpression(row, item->text());
    // The cell shows what is stored: the upper-cased name, or the old text
    // when the change was refused.
    filling_ = true;
    item->setText(column == NameColumn ? env.Names(row) : env.Data().value(row));
    filling_ = false;
}

void TBREnvironmentEditor::EditRow(int row)
{
    TBREvEnvironment& env = Shown();
    if (row < 0 || row >= env.Count())
        return;
    QString text = env.Data().value(row);
    // The builder dialog runs its own loop, so the editor may be deleted before it returns; the
    // QPointer turns null in that case, and the editor is not touched.
    QPointer<TBREnvironmentEditor> self(this);
    // The builder gets the local environment only when it is the one shown.
    TBREvEnvironment* builderEnv = &env == localEnv_ ? localEnv_ : nullptr;
    if (!GetExpression(env.Names(row), text, nullptr, builderEnv, this) || !self)
        return;
    if (QTableWidgetItem* item = grid_->item(row, ExpressionColumn))
        item->setText(text); // applied through CellChanged
}

void TBREnvironmentEditor::ShowNewEntry(bool on)
{
    listPanel_->setVisible(!on);
    newEntry_->setVisible(on);
    if (on) {
        name_->clear();
        expression_->clear();
        name_->setFocus();
    } else {
        grid_->setFocus();
    }
}

void TBREnvironmentEditor::AddEntry()
{
    // Whitespace alone counts as no name; the name is stored trimmed and the expression as typed.
    if (name_->text().trimmed().isEmpty()) {
        name_->setFocus(); // a variable needs a name
        return;
    }
    Shown().DefineVariable(name_->text().trimmed(), expression_->text());
    ShowNewEntry(false);
    // Refill shows the new variable, since AddEntry does not insert a row itself.
    Refill();
}

void TBREnvironmentEditor::EditNewExpression()
{
    QString text = expression_->text();
    QPointer<TBREnvironmentEditor> self(this);
    TBREvEnvironment* builderEnv = &Shown() == localEnv_ ? localEnv_ : nullptr;
    if (GetExpression(QString(), text, nullptr, builderEnv, this) && self)
        expression_->setText(text);
}

QPushButton* TBREnvironmentEditor::Button(const QString& caption) const
{
    // Returns the first visible button with this exact caption, or null when there is none.
    for (QPushButton* b : findChildren<QPushButton*>())
        if (b->text() == caption && b->isVisibleTo(this))
            return b;
    return nullptr;
}

void TBREnvironmentEditor::Run()
{
    if (!embedded_) {
        exec();
        return;
    }
    show();
    raise();
    grid_->setFocus();
    QEventLoop loop;
    // ownLoop_ points at this local loop only while it runs, so done and the destructor can quit
    // it; it is cleared before the loop object goes out of scope.
    ownLoop_ = &loop;
    loop.exec();
    ownLoop_ = nullptr;
    hide();
}

void TBREnvironmentEditor::done(int r)
{
    // Visible child dialogs, such as an open builder, are rejected first so that none outlives the
    // editor's close.
    for (QDialog* child : findChildren<QDialog*>())
        if (child->isVisible())
            child->reject();
    if (ownLoop_)
        ownLoop_->quit();
    QDialog::done(r);
}

void EditEnvironment(TBREvEnvironment* environment, bool embedded, QWidget* parent)
{
    QPointer<TBREnvironmentEditor> editor = new TBREnvironmentEditor(environment, embedded, parent);
    editor->Run();
    // If the editor was deleted during Run, data() is null and the delete does nothing.
    delete editor.data();
}
