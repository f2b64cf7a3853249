/*
 * Builds the text settings dialog, checks its width and height on OK, and writes its values back
 * to a text printable. The label editors pass font, colour and alignment straight to the
 * printable. EditDialog runs the sequence: Load the form, execute it, and on OK set the text and
 * then Store the size and flags.
 */
#include "report/label_editor.h"

#include "platform/convert.h"
#include "report/resource_strings.h"
#include "report/text_printables.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Dynamic property name set on a width or height edit whose text was rejected; Marked reads it and
// any user edit clears it.
const char* const kInvalid = "invalid";

} // namespace

TBRTextSettingsForm::TBRTextSettingsForm(const QString& caption, const QString& valueCaption, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(caption);
    auto* top = new QVBoxLayout(this);
    auto* group = new QGroupBox(BRText(SBREditorProperties));
    form_ = new QFormLayout(group);
    // Kept in a member so that subclasses can put a button beside Value through ValueRow.
    valueRow_ = new QHBoxLayout;
    value_ = new QLineEdit;
    value_->setMinimumWidth(260);
    valueRow_->addWidget(value_, 1);
    form_->addRow(valueCaption, valueRow_);
    // Sizes in the report's units with the program's decimal point.
    width_ = new QLineEdit;
    height_ = new QLineEdit;
    for (QLineEdit* e : {width_, height_}) {
        e->setMaximumWidth(100);
        // textEdited fires only for user typing, not for setText, so Load never clears a mark;
        // typing removes the mark and the red border at once.
        connect(e, &QLineEdit::textEdited, this, [e] {
            e->setProperty(kInvalid, false);
            e->setStyleSheet(QString());
        });
    }
    form_->addRow(BRText(SBREditorWidth), width_);
    form_->addRow(BRText(SBREditorHeight), height_);
    autoSize_ = new QCheckBox(BRText(SBREditorAutosize));
    stretch_ = new QCheckBox(BRText(SBREditorStretch));
    transparent_ = new QCheckBox(BRText(SBREditorTransparent));
    auto* flags = new QHBoxLayout;
    flags->addWidget(autoSize_);
    flags->addWidget(stretch_);
    flags->addWidget(transparent_);
    flags->addStretch();
    form_->addRow(flags);
    top->addWidget(group);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(BRText(SBROK));
    buttons->button(QDialogButtonBox::Cancel)->setText(BRText(SBRCancel));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    top->addWidget(buttons);
}

void TBRTextSettingsForm::Load(const TBRCustomLabel& printable, const QString& text)
{
    value_->setText(text);
    // The shown texts are kept so that Store can tell an untouched size from an edited one.
    shownWidth_ = qv::FloatToStr(printable.Size().Width());
    shownHeight_ = qv::FloatToStr(printable.Size().Height());
    width_->setText(shownWidth_);
    height_->setText(shownHeight_);
    autoSize_->setChecked(printable.AutoSize);
    stretch_->setChecked(printable.AutoStretch);
    transparent_->setChecked(printable.Transparent());
}

bool TBRTextSettingsForm::Marked(const QLineEdit* edit)
{
    return edit->property(kInvalid).toBool();
}

bool TBRTextSettingsForm::CheckNumber(QLineEdit* edit)
{
    double v = 0;
    // Zero passes; a negative number or a text that does not convert fails, e.g. "-1" or "abc".
    const bool ok = qv::TryStrToFloat(edit->text(), v) && v >= 0;
    edit->setProperty(kInvalid, !ok);
    edit->setStyleSheet(ok ? QString() : QStringLiteral("QLineEdit { border: 2px solid #d00000; }"));
    return ok;
}

void TBRTextSettingsForm::accept()
{
    // Both edits are checked before returning, so both are marked when both are wrong.
    const bool widthOk = CheckNumber(width_);
    const bool heightOk = CheckNumber(height_);
    // Focus goes to width when it failed, otherwise to height, and the dialog stays open.
    if (!widthOk || !heightOk) {
        (widthOk ? height_ : width_)->setFocus();
        (widthOk ? height_ : width_)->selectAll();
        return;
    }
    QDialog::accept();
}

void TBRTextSettingsForm::Store(TBRCustomLabel& printable) const
{
    // Only a changed text is converted: the shown value stands for the exact one.
    double v = 0;
    // An unchanged text keeps the exact value even if the shown text was rounded; an edited text
    // that fails to convert is ignored.
    if (width_->text() != shownWidth_ && qv::TryStrToFloat(width_->text(), v))
        printable.Size().SetWidth(v);
    if (height_->text() != shownHeight_ && qv::TryStrToFloat(height_->text(), v))
        printable.Size().SetHeight(v);
    // The flags are always written, changed or not.
    printable.AutoSize = autoSize_->isChecked();
    printable.AutoStretch = stretch_->isChecked();
    printable.SetTransparent(transparent_->isChecked());
}

TBRLabelEditorForm::TBRLabelEditorForm(QWidget* parent)
    : TBRTextSettingsForm(BRText(SBRLabelEditorCaption), BRText(SBREditorText), parent)
{
}

// ---- editors ----

TBRCustomLabel& TBRCustomLabelEditor::Label() const
{
    // The cast is unchecked: the editor's printable must be a TBRCustomLabel.
    return static_cast<TBRCustomLabel&>(*Printable());
}

void TBRCustomLabelEditor::GetFontAndColor(TBRFont& font, TBRColor& color) const
{
    font = Printable()->Font();
    color = Printable()->Color();
}

TAlignment TBRCustomLabelEditor::GetAlignment() const
{
    return Printable()->Alignment();
}

void TBRCustomLabelEditor::SetAlignment(TAlignment a)
{
    Printable()->SetAlignment(a);
}

void TBRCustomLabelEditor::SetColor(TBRColor c)
{
    Printable()->SetColor(c);
}

void TBRCustomLabelEditor::SetFont(const TBRFont& f)
{
    Printable()->SetFont(f);
}

bool TBRCustomLabelEditor::EditDialog(QWidget* parent)
{
    // The subclass chooses the form, and so its caption and any extra rows.
    std::unique_ptr<TBRTextSettingsForm> form = MakeForm(parent);
    form->Load(Label(), GetText());
    // On Cancel nothing is written and the printable stays as it was.
    if (form->exec() != QDialog::Accepted)
        return false;
    // The text first: a label sized by its text is sized before its size is written.
    SetText(form->Value()->text());
    // Store must follow SetText: with Autosize, the text change sizes the label, and the typed
    // size is written after it.
    form->Store(Label());
    return true;
}

QString TBRLabelEditor::GetText() const
{
    return Label().Caption();
}

QString TBRLabelEditor::NamePrefix() const
{
    return BRText(SBRLabelNamePrefix);
}

QString TBRLabelEditor::Description() const
{
    return BRText(SBRLabelDescription);
}

void TBRLabelEditor::SetText(const QString& text)
{
    Label().SetCaption(text);
}

std::unique_ptr<TBRTextSettingsForm> TBRLabelEditor::MakeForm(QWidget* parent) const
{
    // The plain text settings form, with the label's own caption.
    return std::make_unique<TBRLabelEditorForm>(parent);
}

std::unique_ptr<TBRPrintableEditor> BRCreateLabelEditor(TBRPrintable* printable)
{
    // Wraps the printable in a TBRLabelEditor; the caller owns the returned editor.
    return std::make_unique<TBRLabelEditor>(printable);
}
