#pragma once
// The report engine's print dialog: the platform print dialog with its
// answer kept as properties, for the report's print setup.
//  - TBRCommonDialog: runs a platform dialog task-modally and centres it.
//  - TBRBasePrintDialog: the platform printer the dialog works on.
//  - TBRPrintDialog: builds the request from its properties (a pure step,
//    BRPrintDialogFlags and MakeRequest) and reads the answer back.
//  - BRStandardPrintSetup: the report's print setup through that dialog.
#include "platform/print_dialog.h"

#include <QPointer>
#include <cstdint>
#include <functional>

class TBRCommonDialog {
public:
    using Event = std::function<void(TBRCommonDialog* sender)>;

    explicit TBRCommonDialog(QWidget* owner = nullptr) : owner_(owner) {}
    virtual ~TBRCommonDialog() = default;
    TBRCommonDialog(const TBRCommonDialog&) = delete;
    TBRCommonDialog& operator=(const TBRCommonDialog&) = delete;

    // True when the user confirmed.
    virtual bool Execute() = 0;

    bool Ctl3D = true;
    // Kept for the caller; there is no help system to show it.
    int HelpContext = 0;
    Event OnShow, OnClose;
    // The dialog window while it runs.
    QWidget* Handle() const { return handle_; }
    QWidget* Owner() const { return owner_; }

    // Horizontally in the middle of the screen, vertically one third of the
    // free height from the top.
    static void CenterOnScreen(QWidget* dialog);

protected:
    // Runs `run` with the other windows blocked and the active window
    // activated again afterwards; OnShow before, OnClose after.
    bool TaskModal(const std::function<bool()>& run);
    // The hooks of the platform dialog: remember and centre the window.
    void InitDialog(QWidget* dialog);

private:
    QPointer<QWidget> owner_;
    QPointer<QWidget> handle_;
};

class TBRBasePrintDialog : public TBRCommonDialog {
public:
    // Works on `printer`, or on the program's shared printer.
    explicit TBRBasePrintDialog(QWidget* owner = nullptr, qv::PlatformPrinter* printer = nullptr);
    qv::PlatformPrinter& Printer() const { return *printer_; }

private:
    qv::PlatformPrinter* printer_;
};

// Bits of TBRPrintDialog::Options.
enum TBRPrintDialogOption : uint8_t {
    poPrintToFile = 1,        // the print-to-file box is shown
    poPageNums = 2,           // a page range may be chosen
    poSelection = 4,          // the selection may be chosen
    poWarning = 8,            // warn when no printer is installed
    poHelp = 16,              // a help button (kept; nothing shows help)
    poDisablePrintToFile = 32 // the print-to-file box is disabled
};

enum TBRPrintRange : uint8_t { prAllPages = 0, prSelection = 1, prPageNums = 2 };

// The request flags for these choices (always with both hooks).
uint32_t BRPrintDialogFlags(uint8_t options, TBRPrintRange range, bool collate, bool printToFile);

class TBRPrintDialog : public TBRBasePrintDialog {
public:
    using TBRBasePrintDialog::TBRBasePrintDialog;

    bool Execute() override;
    // The platform request for the current properties and printer.
    qv::PrintDlgRequest MakeRequest() const;
    // Takes over a confirmed answer: the printer gets the chosen entry and
    // device mode, the properties the choices.
    void ReadAnswer(const qv::PrintDlgRequest& answer);

    bool Collate = false;
    int Copies() const { return copies_; }
    // Also the printer's copy count.
    void SetCopies(int v);
    int FromPage = 0, ToPage = 0;
    int MinPage = 0, MaxPage = 0;
    uint8_t Options = 0; // TBRPrintDialogOption bits
    bool PrintToFile = false;
    TBRPrintRange PrintRange = prAllPages;
    // From the chosen device mode: 1 portrait, 2 landscape.
    int Orientation = 1;
    int PaperSize = 0;
    int Paperwidth = 0, Paperlength = 0; // 0.1 mm
    int OutputBin = 0;
    int PrintQuality = 0;
    int ColorOption = 0;
    int Duplex = 1;
    bool DuplexCode = false; // Duplex is not 1 (simplex)
    uint32_t Fields = 0;     // the device mode's field mask

private:
    int copies_ = 0;
};

class TBandRep;
class TBRPrinter;

// The print setup of a report's preview printer: the dialog starts from the
// report's printer, copies and orientation, pages 1 to 9999 (1 to the page
// count once the printer has finished). Confirmed, the choices go back into
// the report's PrinterSettings and Page and into the printer's settings.
bool BRStandardPrintSetup(TBandRep& report, TBRPrinter& printer);
