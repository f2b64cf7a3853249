#pragma once
// The quick editor of a text printable (TBRLabel) and its settings form.
//  - TBRTextSettingsForm: text, width and height in the report's units, and
//    the Autosize, Stretch and Transparent flags; shared with the
//    expression's form.
//  - TBRCustomLabelEditor: font, colour and alignment of a text printable.
//  - TBRLabelEditor: the label's caption and "Text Settings".
#include "report/printable.h"

#include <QDialog>

class QCheckBox;
class QFormLayout;
class QHBoxLayout;
class QLineEdit;
class TBRCustomLabel;

class TBRTextSettingsForm : public QDialog {
    Q_OBJECT
public:
    TBRTextSettingsForm(const QString& caption, const QString& valueCaption, QWidget* parent = nullptr);

    // Shows the printable's values with `text` in Value.
    virtual void Load(const TBRCustomLabel& printable, const QString& text);
    // Writes the size, the flags and what a form adds; a size whose text is
    // unchanged keeps its exact value. Only after a confirmed dialog.
    virtual void Store(TBRCustomLabel& printable) const;

    QLineEdit* Value() const { return value_; }
    QLineEdit* WidthEdit() const { return width_; }
    QLineEdit* HeightEdit() const { return height_; }
    QCheckBox* AutosizeBox() const { return autoSize_; }
    QCheckBox* StretchBox() const { return stretch_; }
    QCheckBox* TransparentBox() const { return transparent_; }
    // True when the edit holds no number (and is marked for the user).
    static bool Marked(const QLineEdit* edit);

    // Stays open while Width or Height is not a number.
    void accept() override;

protected:
    // The row of Value, for a button beside it.
    QHBoxLayout* ValueRow() const { return valueRow_; }
    QFormLayout* Properties() const { return form_; }

private:
    bool CheckNumber(QLineEdit* edit);

    QFormLayout* form_;
    QHBoxLayout* valueRow_;
    QLineEdit* value_;
    QLineEdit* width_;
    QLineEdit* height_;
    QCheckBox* autoSize_;
    QCheckBox* stretch_;
    QCheckBox* transparent_;
    QString shownWidth_, shownHeight_;
};

class TBRLabelEditorForm : public TBRTextSettingsForm {
    Q_OBJECT
public:
    explicit TBRLabelEditorForm(QWidget* parent = nullptr);
};

// What the editors of text printables share: font, colour, alignment and
// the settings dialog around the form MakeForm gives.
class TBRCustomLabelEditor : public TBRPrintableEditor {
public:
    using TBRPrintableEditor::TBRPrintableEditor;
    void GetFontAndColor(TBRFont& font, TBRColor& color) const override;
    TAlignment GetAlignment() const override;
    void SetAlignment(TAlignment a) override;
    void SetColor(TBRColor c) override;
    void SetFont(const TBRFont& f) override;
    // The form shows the text, size and flags; OK writes them back.
    bool EditDialog(QWidget* parent) override;

protected:
    virtual std::unique_ptr<TBRTextSettingsForm> MakeForm(QWidget* parent) const = 0;
    TBRCustomLabel& Label() const;
};

class TBRLabelEditor : public TBRCustomLabelEditor {
public:
    using TBRCustomLabelEditor::TBRCustomLabelEditor;
    const char* PrintableClass() const override { return "TBRLabel"; }
    QString GetText() const override;
    QString NamePrefix() const override;
    QString Description() const override;
    void SetText(const QString& text) override;

protected:
    // "Text Settings".
    std::unique_ptr<TBRTextSettingsForm> MakeForm(QWidget* parent) const override;
};

// The editor class of TBRLabel.
std::unique_ptr<TBRPrintableEditor> BRCreateLabelEditor(TBRPrintable* printable);
