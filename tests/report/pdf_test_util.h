#pragma once
// Helpers for tests of the PDF writer: running the PDF tools on a document,
// and reading the document's structure back.
#include "report/canvas.h"
#include "report/pdf_writer.h"
#include "tests/common/testenv.h"
#include "tests/tools/tool_run.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <vector>
#include <map>

namespace brtest {

// A PDF tool's output for a document (written to a scratch file).
struct PdfTool {
    int code = -1;
    QByteArray out, err;
};

inline bool HavePdfTools()
{
    for (const char* t : {"/usr/bin/qpdf", "/usr/bin/pdftotext", "/usr/bin/pdffonts", "/usr/bin/pdfimages", "/usr/bin/pdftoppm"})
        if (!QFile::exists(QString::fromLatin1(t)))
            return false;
    return true;
}

// Runs /usr/bin/TOOL ARGS... FILE [extra...] with the document as FILE.
inline PdfTool RunPdfTool(const char* tool, const QByteArray& pdf, QStringList args = {}, QStringList extra = {})
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("doc.pdf"));
    if (!qvtest::WriteFile(file, pdf))
        return {};
    args << file;
    for (QString& e : extra)
        e.replace(QStringLiteral("{dir}"), dir.path());
    args << extra;
    const qvtest::ToolRun r = qvtest::RunTool(QStringLiteral("/usr/bin/") + QLatin1String(tool), args);
    return {r.code, r.out, r.err};
}

// "qpdf --check" passes without warnings.
inline void ExpectQpdfClean(const QByteArray& pdf, const char* what)
{
    const PdfTool r = RunPdfTool("qpdf", pdf, {QStringLiteral("--check")});
    EXPECT_EQ(r.code, 0) << what << "\n" << r.out.constData() << r.err.constData();
    EXPECT_FALSE(r.out.contains("WARNING") || r.err.contains("WARNING")) << what << "\n" << r.out.constData() << r.err.constData();
}

// A PDF file a test had written, after "qpdf --check" has passed on it.
inline QByteArray ReadPdf(const QString& file, const char* what)
{
    const QByteArray pdf = qvtest::ReadFile(file);
    EXPECT_FALSE(pdf.isEmpty()) << what << ": " << file.toStdString();
    if (!pdf.isEmpty())
        ExpectQpdfClean(pdf, what);
    return pdf;
}

// The number of pages pdfinfo finds, -1 when it cannot read the document.
inline int PdfPageCount(const QByteArray& pdf)
{
    const PdfTool r = RunPdfTool("pdfinfo", pdf);
    static const QRegularExpression pages(QStringLiteral("(?m)^Pages:\\s+(\\d+)$"));
    const auto m = pages.match(QString::fromUtf8(r.out));
    return r.code == 0 && m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The document a PDF filter has written, after "qpdf --check" has passed on it.
inline QByteArray CheckedBuffer(const TBRPDFDocumentFilter& filter, const char* what)
{
    const QByteArray pdf = filter.Buffer();
    ExpectQpdfClean(pdf, what);
    return pdf;
}

inline QString PdfText(const QByteArray& pdf)
{
    return QString::fromUtf8(RunPdfTool("pdftotext", pdf, {QStringLiteral("-layout")}, {QStringLiteral("-")}).out);
}

// The document's objects by number, as the cross-reference table finds them,
// after checking header, table and trailer. Every body runs to its "endobj".
inline std::map<int, QByteArray> PdfObjects(const QByteArray& pdf)
{
    std::map<int, QByteArray> objects;
    EXPECT_TRUE(pdf.startsWith("%PDF-1.3%\xC5\xAD\x6F\x81\r\n")) << pdf.left(20).toHex().constData();
    const qsizetype sx = pdf.lastIndexOf("startxref\r\n");
    EXPECT_GT(sx, 0);
    if (sx <= 0)
        return objects;
    const qsizetype xref = pdf.mid(sx + 11).split('\r').value(0).toLongLong();
    EXPECT_TRUE(pdf.mid(xref).startsWith("xref\r\n0 "));
    const QList<QByteArray> head = pdf.mid(xref).split('\n');
    const int size = head.value(1).trimmed().split(' ').value(1).toInt();
    qsizetype at = xref + head.value(0).size() + 1 + head.value(1).size() + 1;
    for (int n = 0; n < size; ++n, at += 20) {
        const QByteArray entry = pdf.mid(at, 20);
        EXPECT_TRUE(entry.endsWith("\r\n")) << "entry " << n << " is not 20 bytes: " << entry.constData();
        if (n == 0) {
            EXPECT_EQ(entry, QByteArray("0000000000 65535 f\r\n"));
            continue;
        }
        EXPECT_TRUE(entry.mid(10) == " 00000 n\r\n") << entry.constData();
        const qsizetype offset = entry.left(10).toLongLong();
        const QByteArray opener = QByteArray::number(n) + " 0 obj\r\n";
        EXPECT_TRUE(pdf.mid(offset).startsWith(opener)) << "object " << n << " not at " << offset;
        const qsizetype end = pdf.indexOf("endobj\r\n", offset);
        objects[n] = pdf.mid(offset + opener.size(), end - offset - opener.size());
    }
    const QByteArray trailer = pdf.mid(at);
    EXPECT_TRUE(trailer.startsWith("trailer\r\n<<\r\n/Size " + QByteArray::number(size) + "\r\n/Root 1 0 R\r\n/Info " +
                                   QByteArray::number(size - 2) + " 0 R\r\n>>\r\nstartxref\r\n"))
        << trailer.constData();
    EXPECT_TRUE(pdf.endsWith("%%EOF\r\n"));
    // Every stream's length is the count of its bytes.
    for (const auto& [n, body] : objects) {
        const qsizetype s = body.indexOf(">>\r\nstream\r\n");
        if (s < 0)
            continue;
        static const QRegularExpression length(QStringLiteral("/Length (\\d+)( 0 R)?"));
        const auto m = length.match(QString::fromLatin1(body.left(s + 2)));
        if (!m.hasMatch() || m.hasCaptured(2))
            continue;
        const qsizetype data = s + 12;
        const qsizetype endstream = body.lastIndexOf("endstream\r\n");
        EXPECT_EQ(m.captured(1).toLongLong(), endstream - data) << "stream of object " << n;
    }
    return objects;
}

// The content stream of page i (from 0).
inline QByteArray PageContent(const std::map<int, QByteArray>& objects, int page)
{
    auto it = objects.find(2 * page + 5);
    if (it == objects.end())
        return {};
    const qsizetype s = it->second.indexOf("stream\r\n");
    return it->second.mid(s + 8, it->second.lastIndexOf("endstream") - s - 8);
}

// The RGB pixels of a picture, rows from the top.
inline QByteArray RgbBytes(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    QByteArray out;
    for (int y = 0; y < rgb.height(); ++y)
        out.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), rgb.width() * 3);
    return out;
}

// The pixel bytes of the pictures pdfimages extracts, in page order.
inline std::vector<QByteArray> ExtractedPictures(const QByteArray& pdf)
{
    QTemporaryDir out;
    const PdfTool r = RunPdfTool("pdfimages", pdf, {}, {out.filePath(QStringLiteral("img"))});
    EXPECT_EQ(r.code, 0) << r.err.constData();
    std::vector<QByteArray> pictures;
    for (int i = 0;; ++i) {
        QFile f(out.filePath(QStringLiteral("img-%1.ppm").arg(i, 3, 10, QLatin1Char('0'))));
        if (!f.open(QIODevice::ReadOnly))
            break;
        QByteArray ppm = f.readAll();
        // "P6\nW H\n255\n" then the pixels.
        int newlines = 0;
        qsizetype p = 0;
        while (newlines < 3 && p < ppm.size())
            if (ppm[p++] == '\n')
                ++newlines;
        pictures.push_back(ppm.mid(p));
    }
    return pictures;
}

// A page as pdftoppm draws it; without antialiasing a line thinner than a
// pixel still covers one, as a printer's would.
inline QImage RenderPdf(const QByteArray& pdf, int dpi = 96, int page = 1, bool antialias = true)
{
    QTemporaryDir dir;
    const QString n = QString::number(page);
    QStringList args{QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"), n, QStringLiteral("-l"), n,
                     QStringLiteral("-png"), QStringLiteral("-singlefile")};
    if (!antialias)
        args << QStringLiteral("-aa") << QStringLiteral("no") << QStringLiteral("-aaVector") << QStringLiteral("no");
    const PdfTool r = RunPdfTool("pdftoppm", pdf, args, {dir.filePath(QStringLiteral("page"))});
    EXPECT_EQ(r.code, 0) << r.err.constData();
    return QImage(dir.filePath(QStringLiteral("page.png"))).convertToFormat(QImage::Format_RGB32);
}

// An A4 page at 96 pixels per inch drawn through the report's canvas.
inline QImage RenderPage(const std::function<void(TBRCanvas&)>& draw)
{
    TBRMetafile page(794, 1123, 96, 96);
    {
        TBRRecordCanvas c(page);
        draw(c);
    }
    QImage img(794, 1123, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    page.Draw(p, img.rect());
    return img;
}

// The box round every pixel that is not (nearly) white.
inline QRect DarkBox(const QImage& img)
{
    QRect box;
    for (int y = 0; y < img.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if (qGray(line[x]) < 160)
                box |= QRect(x, y, 1, 1);
    }
    return box;
}

// Share of the dark pixels of `a` that have a dark pixel of `b` at most
// `reach` pixels away (across, down or diagonally); 1 when `a` has none.
inline double NearShare(const QImage& a, const QImage& b, int reach = 2)
{
    const int w = std::min(a.width(), b.width()), h = std::min(a.height(), b.height());
    auto dark = [](const QImage& img, int x, int y) { return qGray(img.pixel(x, y)) < 160; };
    // Dark pixels of b spread by `reach` in both directions.
    std::vector<uint8_t> near(static_cast<size_t>(w) * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (dark(b, x, y))
                for (int yy = std::max(0, y - reach); yy <= std::min(h - 1, y + reach); ++yy)
                    for (int xx = std::max(0, x - reach); xx <= std::min(w - 1, x + reach); ++xx)
                        near[static_cast<size_t>(yy) * w + xx] = 1;
    long total = 0, hits = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (dark(a, x, y)) {
                ++total;
                hits += near[static_cast<size_t>(y) * w + x];
            }
    return total == 0 ? 1.0 : static_cast<double>(hits) / total;
}

} // namespace brtest
