#pragma once
// A print spooler of its own for a test (scripts/cups_pdf_queue.sh): a CUPS
// server with the PDF queue "QvPdf" as its default, stopped whatever happens.
#include "tests/report/pdf_test_util.h"
#include "tests/tools/tool_run.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

namespace qvtest {

class CupsQueue {
public:
    CupsQueue()
    {
        const ToolRun r = Script(QStringLiteral("start"));
        if (r.code == 0)
            socket = QString::fromLocal8Bit(r.out).trimmed();
        else
            reason = QString::fromLocal8Bit(r.err).trimmed();
    }
    ~CupsQueue() { Script(QStringLiteral("stop")); }
    CupsQueue(const CupsQueue&) = delete;
    CupsQueue& operator=(const CupsQueue&) = delete;
    QString PdfFolder() const { return dir_.filePath(QStringLiteral("pdf")); }

    // The next file the queue writes, once it is whole (empty after 30 s
    // without one) and "qpdf --check" has passed on it; it is taken out of
    // the queue's folder, so the next call waits for the next job.
    QByteArray TakePrinted() const
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 30000) {
            const QStringList files = QDir(PdfFolder()).entryList({QStringLiteral("*.pdf")}, QDir::Files);
            if (!files.isEmpty()) {
                const QString file = QDir(PdfFolder()).filePath(files.first());
                const QByteArray pdf = ReadFile(file);
                if (brtest::RunPdfTool("pdfinfo", pdf).code == 0) {
                    QFile::remove(file);
                    brtest::ExpectQpdfClean(pdf, "printed");
                    return pdf;
                }
            }
            QThread::msleep(100);
        }
        return {};
    }

    QString socket, reason;

private:
    ToolRun Script(const QString& command)
    {
        return RunTool(QStringLiteral("/bin/bash"),
                       {QStringLiteral(QV_SOURCE_DIR "/scripts/cups_pdf_queue.sh"), command, dir_.path()});
    }
    QTemporaryDir dir_;
};

} // namespace qvtest
