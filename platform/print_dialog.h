#pragma once
// The print dialog of the platform layer: a request in the classic form
// (flags, device mode, device names, page limits, copies) answered by our own
// dialog over a PlatformPrinter. Qt's print dialog works on a QPrinter of its
// own and has no entry for our PDF printer, so it is not used.
//
// The answer follows the classic rules: a printer whose device mode takes
// copies (collation) gets them there and the request's copy count comes back
// as 1 (PD_COLLATE clear); otherwise the copy count and PD_COLLATE carry them.
// Ticking "print to file" sends the job to the PDF entry with the chosen file.
#include "platform/printer.h"

#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace qv {

// Request flags, numbered as the classic print dialog numbers them.
enum : uint32_t {
    PD_ALLPAGES = 0x0,
    PD_SELECTION = 0x1,
    PD_PAGENUMS = 0x2,
    PD_NOSELECTION = 0x4,
    PD_NOPAGENUMS = 0x8,
    PD_COLLATE = 0x10,
    PD_PRINTTOFILE = 0x20,
    PD_NOWARNING = 0x80,
    PD_SHOWHELP = 0x800,
    PD_ENABLEPRINTHOOK = 0x1000,
    PD_ENABLESETUPHOOK = 0x2000,
    PD_DISABLEPRINTTOFILE = 0x80000,
    PD_HIDEPRINTTOFILE = 0x100000,
};

struct DeviceNames {
    QString driver, device, port;
    bool operator==(const DeviceNames&) const = default;
};

struct PrintDlgRequest {
    uint32_t flags = 0;
    DeviceMode devMode;
    DeviceNames devNames;
    int fromPage = 0, toPage = 0, minPage = 0, maxPage = 0;
    int copies = 1;
    QWidget* owner = nullptr;
    // The hooks: called with the dialog before it first shows.
    std::function<void(QDialog* dialog)> onInit;
};

// Asks the user; true when confirmed. On confirmation the request holds the
// answer and the printer has taken the chosen entry and device mode; when
// cancelled the printer is as it was.
bool PrintDlg(PrintDlgRequest& request, PlatformPrinter& printer);

// Tests answer the dialog here instead of a user (null: the real dialog).
using PrintDialogHook = std::function<bool(PrintDlgRequest& request, PlatformPrinter& printer)>;
void SetPrintDialogHook(PrintDialogHook hook);

// The dialog itself.
class PrintDialog : public QDialog {
    Q_OBJECT
public:
    PrintDialog(PrintDlgRequest& request, PlatformPrinter& printer, QWidget* parent = nullptr);
    ~PrintDialog() override;

    QComboBox* PrinterBox() const { return printerBox_; }
    QComboBox* PaperBox() const { return paperBox_; }
    QRadioButton* Portrait() const { return portrait_; }
    QRadioButton* Landscape() const { return landscape_; }
    QComboBox* BinBox() const { return binBox_; }
    QComboBox* DuplexBox() const { return duplexBox_; }
    QSpinBox* CopiesBox() const { return copies_; }
    QCheckBox* CollateBox() const { return collate_; }
    QRadioButton* AllPages() const { return all_; }
    QRadioButton* PageRange() const { return pages_; }
    QRadioButton* Selection() const { return selection_; }
    QSpinBox* FromBox() const { return from_; }
    QSpinBox* ToBox() const { return to_; }
    QCheckBox* PrintToFileBox() const { return toFile_; }
    QLineEdit* FileNameEdit() const { return fileName_; }

    void accept() override;
    void reject() override;

private:
    void ChoosePrinter(int index);
    void FillFromDeviceMode();
    void UpdateFileChoice();
    void Restore();

    PrintDlgRequest& request_;
    PlatformPrinter& printer_;
    int oldIndex_;
    DeviceMode oldMode_;
    QString oldPdfFile_;
    bool done_ = false;
    QComboBox* printerBox_;
    QComboBox* paperBox_;
    QRadioButton* portrait_;
    QRadioButton* landscape_;
    QComboBox* binBox_;
    QComboBox* duplexBox_;
    QSpinBox* copies_;
    QCheckBox* collate_;
    QRadioButton* all_;
    QRadioButton* pages_;
    QRadioButton* selection_;
    QSpinBox* from_;
    QSpinBox* to_;
    QCheckBox* toFile_;
    QLineEdit* fileName_;
};

} // namespace qv
