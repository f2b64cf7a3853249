/*
 * Adds an ellipsis builder button and an editable format-mask combo box to the shared text
 * settings form, for a TBRExpr printable. The button sends the current value through GetExpression
 * and writes back only a confirmed result. Load and Store let the base class handle the shared
 * settings first, then copy the mask to or from the printable. TBRExprEditor reads and writes the
 * expression through ExprOf and creates this form with its OwnerForm.
 */
#include "report/expression_editor.h"

#include "platform/application.h"
#include "report/expression_builder.h"
#include "report/resource_strings.h"
#include "report/text_printables.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Masks offered for numbers and dates; any other can be typed.
const char* const kMasks[] = {"", "0", "0.0", "0.00", "0.000", "#,##0.00", "dd.mm.yyyy", "hh:nn:ss"};

// The editor's printable must be a TBRExpr; the static_cast does not check it.
TBRExpr& ExprOf(const TBRPrintableEditor& e)
{
    return static_cast<TBRExpr&>(*e.Printable());
}

} // namespace

TBRExprEditorForm::TBRExprEditorForm(const QObject* ownerForm, QWidget* parent)
    : TBRTextSettingsForm(BRText(SBRExprEditorCaption), BRText(SBREditorExpression), parent), ownerForm_(ownerForm)
{
    builder_ = new QPushButton(BRText(SBREllipsis));
    builder_->setAutoDefault(false);
    builder_->setFixedWidth(builder_->fontMetrics().horizontalAdvance(BRText(SBREllipsis)) + 16);
    ValueRow()->addWidget(builder_);
    mask_ = new QComboBox;
    mask_->setEditable(true);
    for (const char* m : kMasks)
        mask_->addItem(BRText(m));
    Properties()->addRow(BRText(SBREditorFormatMask), mask_);
    connect(builder_, &QPushButton::clicked, this, [this] { qv::Guarded([this] { ShowExprBuilder(); }); });
}

void TBRExprEditorForm::ShowExprBuilder()
{
    QString text = Value()->text();
    // Without heading, environment or parent, the builder runs as a modal top-level dialog. A
    // cancel leaves the value unchanged.
    if (GetExpression(QString(), text, ownerForm_, nullptr))
        Value()->setText(text);
}

void TBRExprEditorForm::Load(const TBRCustomLabel& printable, const QString& text)
{
    TBRTextSettingsForm::Load(printable, text);
    mask_->setCurrentText(static_cast<const TBRExpr&>(printable).Mask());
}

void TBRExprEditorForm::Store(TBRCustomLabel& printable) const
{
    TBRTextSettingsForm::Store(printable);
    static_cast<TBRExpr&>(printable).SetMask(mask_->currentText());
}

QString TBRExprEditor::GetText() const
{
    return ExprOf(*this).Expression();
}

QString TBRExprEditor::NamePrefix() const
{
    return BRText(SBRExprNamePrefix);
}

QString TBRExprEditor::Description() const
{
    return BRText(SBRExprDescription);
}

void TBRExprEditor::SetText(const QString& text)
{
    ExprOf(*this).SetExpression(text);
}

std::unique_ptr<TBRTextSettingsForm> TBRExprEditor::MakeForm(QWidget* parent) const
{
    return std::make_unique<TBRExprEditorForm>(OwnerForm, parent);
}

std::unique_ptr<TBRPrintableEditor> BRCreateExprEditor(TBRPrintable* printable)
{
    return std::make_unique<TBRExprEditor>(printable);
}
