#pragma once
// TBRProgressForm: the small window shown while a report is printed or
// exported. The job's printer posts its progress (message 1024) here; the
// "Cancel" button cancels the printer, which ends the job.
#include "report/printer.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

class TBRProgressForm : public QDialog {
    Q_OBJECT
public:
    explicit TBRProgressForm(TBRPrinter& printer, QWidget* parent = nullptr);

    QProgressBar* Gauge() const { return gauge_; }
    QLabel* Info() const { return info_; }
    QPushButton* CancelButton() const { return cancel_; }
    TBRPrinter& Printer() const { return printer_; }

    // Moves the gauge and the text to `percent` when it is a multiple of 5.
    void UpdateProgress(int percent);

protected:
    bool event(QEvent* e) override;

private:
    TBRPrinter& printer_;
    QProgressBar* gauge_;
    QLabel* info_;
    QPushButton* cancel_;
};
