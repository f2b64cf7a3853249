#pragma once
// The quick editor of an expression printable (TBRExpr) and its form
// "Expression settings": the expression with a builder button, the format
// mask, and the size and flags of the text settings.
#include "report/label_editor.h"

class QComboBox;
class QPushButton;

class TBRExprEditorForm : public TBRTextSettingsForm {
    Q_OBJECT
public:
    // ownerForm: whose datasets the builder offers (may be none).
    explicit TBRExprEditorForm(const QObject* ownerForm, QWidget* parent = nullptr);

    const QObject* OwnerForm() const { return ownerForm_; }
    QComboBox* Mask() const { return mask_; }
    QPushButton* BuilderButton() const { return builder_; }

    // Also the format mask.
    void Load(const TBRCustomLabel& printable, const QString& text) override;
    void Store(TBRCustomLabel& printable) const override;

private:
    // "...": the expression in the builder; a confirmed result goes back.
    void ShowExprBuilder();

    const QObject* ownerForm_;
    QComboBox* mask_;
    QPushButton* builder_;
};

class TBRExprEditor : public TBRCustomLabelEditor {
public:
    using TBRCustomLabelEditor::TBRCustomLabelEditor;
    const char* PrintableClass() const override { return "TBRExpr"; }
    QString GetText() const override;
    QString NamePrefix() const override;
    QString Description() const override;
    void SetText(const QString& text) override;

protected:
    // "Expression settings", with the mask and the builder.
    std::unique_ptr<TBRTextSettingsForm> MakeForm(QWidget* parent) const override;
};

// The editor class of TBRExpr.
std::unique_ptr<TBRPrintableEditor> BRCreateExprEditor(TBRPrintable* printable);
