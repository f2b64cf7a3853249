// brtool: the report engine's page store from a shell.
//   brtool splay encode            < in > out   code stdin with the page compressor
//   brtool splay decode COUNT      < in > out   decode COUNT bytes
//   brtool store OUT PAGES [--compress] [--memory-limit BYTES]
//   brtool dump FILE                            header and the texts of every page
//   brtool print FILE OUT.pdf [FROM [TO]]       print stored pages to a PDF file
//   brtool search FILE TEXT [--case]            the pages that show TEXT
//   brtool preview FILE [ACTION]...             the standard preview, offscreen; actions
//       --goto ANSWER, --key NAME (Ctrl+PgDn), --find TEXT [--case], --save FILE,
//       --load FILE, --shot PNG; after each the page position, after --find the
//       result list, and the text of any message box
//   brtool lzw encode              < in > out   the PDF export's LZW codes
//   brtool a85 encode              < in > out   the PDF export's ASCII85 text
#include "platform/convert.h"
#include "platform/dialogs.h"
#include "platform/format.h"
#include "platform/regular_file.h"
#include "report/pdf_encoders.h"
#include "report/printer.h"
#include "report/resource_strings.h"
#include "report/search_dialog.h"
#include "report/standard_preview.h"
#include "report/splay_compressor.h"
#include "tools/brtool/samplepage.h"
#include "tools/tool_args.h"
#include "tools/tool_picture.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QKeyEvent>
#include <QKeySequence>
#include <QListWidget>
#include <QPointer>
#include <QToolButton>
#include <QtEndian>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace {

int Usage(bool asked = false)
{
    return qvtool::PrintUsage("usage:\n"
               "  brtool splay encode < in > out\n"
               "  brtool splay decode COUNT < in > out\n"
               "  brtool store OUT.brp PAGES [--compress] [--memory-limit BYTES]\n"
               "  brtool dump FILE.brp\n"
               "  brtool print FILE.brp OUT.pdf [FROM [TO]]\n"
               "  brtool search FILE.brp TEXT [--case]\n"
               "  brtool preview FILE.brp [--goto ANSWER | --key NAME | --find TEXT [--case] |\n"
               "                          --save FILE | --load FILE | --shot PNG]...\n"
               "  brtool lzw encode < in > out\n"
               "  brtool a85 encode < in > out\n",
               asked);
}

// The most the coders take from stdin; their output and the input stay
// well inside the memory of a small machine.
constexpr qint64 kMaxStdinBytes = qint64(64) << 20;

QByteArray ReadStdin()
{
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return {};
    QByteArray b;
    for (;;) {
        const QByteArray part = in.read(std::min<qint64>(1 << 20, kMaxStdinBytes + 1 - b.size()));
        if (part.isEmpty())
            return b;
        b += part;
        if (b.size() > kMaxStdinBytes) {
            std::fprintf(stderr, "brtool: the input is larger than %lld bytes\n", static_cast<long long>(kMaxStdinBytes));
            std::exit(2);
        }
    }
}

void WriteStdout(const QByteArray& b)
{
    std::fwrite(b.constData(), 1, static_cast<size_t>(b.size()), stdout);
    std::fflush(stdout);
}

bool ToInt(const QString& s, long long& v)
{
    bool ok = false;
    v = s.toLongLong(&ok);
    return ok && v >= 0;
}

int Splay(const QStringList& a)
{
    if (a.size() >= 3 && a[2] == QLatin1String("encode") && a.size() == 3) {
        QByteArray in = ReadStdin();
        TBRMemoryStream out;
        {
            TBRCompress c(out, true);
            c.CodeBuffer(in.constData(), in.size());
        }
        WriteStdout(out.Data());
        return 0;
    }
    long long count = 0;
    if (a.size() == 4 && a[2] == QLatin1String("decode") && ToInt(a[3], count)) {
        const QByteArray coded = ReadStdin();
        // Every byte costs the coder at least one bit, so a larger count is
        // a wrong argument, not something to allocate for.
        if (count > 8 * static_cast<long long>(coded.size())) {
            std::fprintf(stderr, "brtool: %lld bytes cannot be decoded from %lld input bytes\n", count,
                         static_cast<long long>(coded.size()));
            return 2;
        }
        TBRMemoryStream in(coded);
        QByteArray out(static_cast<qsizetype>(count), Qt::Uninitialized);
        TBRCompress c(in, false);
        c.DecodeBuffer(out.data(), count);
        WriteStdout(out);
        return 0;
    }
    return Usage();
}

// "lzw encode" and "a85 encode": stdin through one of the PDF encoders.
int PdfEncode(const QStringList& a, QByteArray (*encode)(const QByteArray&))
{
    if (a.size() != 3 || a[2] != QLatin1String("encode"))
        return Usage();
    WriteStdout(encode(ReadStdin()));
    return 0;
}

int Store(const QStringList& a)
{
    long long pages = 0, limit = 250000;
    if (a.size() < 4 || !ToInt(a[3], pages))
        return Usage();
    bool compress = false;
    for (int i = 4; i < a.size(); ++i) {
        if (a[i] == QLatin1String("--compress"))
            compress = true;
        else if (a[i] == QLatin1String("--memory-limit") && i + 1 < a.size() && ToInt(a[i + 1], limit))
            ++i;
        else
            return Usage();
    }
    TBRPrinter p;
    p.Settings().MemoryLimit = static_cast<int>(limit);
    p.PageList().SetCompression(compress);
    p.Title = QStringLiteral("brtool");
    p.BeginDoc();
    for (int i = 1; i <= pages; ++i) {
        p.NewPage();
        brsample::DrawPage(p, i, static_cast<int>(pages));
    }
    p.EndDoc();
    p.Save(a[2]);
    std::printf("%lld pages written to %s (%s, %lld bytes)\n", pages, qPrintable(a[2]),
                compress ? "compressed" : "plain", static_cast<long long>(QFile(a[2]).size()));
    return 0;
}

int Dump(const QStringList& a)
{
    if (a.size() != 3)
        return Usage();
    TBRPageList list;
    list.OpenFile(a[2]); // refuses what is not ours, and what is no regular file
    QByteArray h;
    {
        qv::TRegularFile f;
        if (f.Open(a[2]) == qv::FileStatus::Ok)
            h = f.ReadAt(0, TBRPageList::HeaderSize);
    }
    if (h.size() < TBRPageList::HeaderSize)
        throw EBRError(qv::Format(QString::fromUtf8(SBRNotReportFile), {a[2]}));  // changed since it was opened
    const QDateTime when = qv::FromTDateTime(qFromLittleEndian<double>(h.constData() + 16));
    std::printf("format     %u %u\n", qFromLittleEndian<uint16_t>(h.constData()), qFromLittleEndian<uint16_t>(h.constData() + 2));
    std::printf("pages      %d\n", list.PageCount());
    std::printf("written    %s\n", qPrintable(when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
    std::printf("compressed %d\n", static_cast<int>(static_cast<uint8_t>(h[25])));
    for (int n = 1; n <= list.PageCount(); ++n) {
        std::unique_ptr<TBRMetafile> mf = list.GetPage(n);
        std::printf("page %d: %d x %d px at %d dpi, %d records, %lld bytes\n", n, mf->Width(), mf->Height(),
                    mf->DpiX(), mf->RecordCount(), static_cast<long long>(mf->Size()));
        for (const QString& t : mf->Texts())
            std::printf("  %s\n", t.toUtf8().constData());
    }
    return 0;
}

int Print(const QStringList& a)
{
    long long from = 0, to = 0;
    if (a.size() < 4 || a.size() > 6 || (a.size() > 4 && !ToInt(a[4], from)) || (a.size() > 5 && !ToInt(a[5], to)))
        return Usage();
    TBRPrinter p;
    p.Platform()->SetPdfFileName(a[3]);
    p.Load(a[2]);
    // The printer quietly prints nothing for a range without pages; a tool must say so.
    const long long count = p.PageCount();
    const long long first = from != 0 ? from : 1, last = to != 0 ? std::min(to, count) : count;
    if (first > last) {
        std::fprintf(stderr, "brtool: %s has %lld page(s); the range %lld to %s selects none\n", qPrintable(a[2]),
                     count, first, to != 0 ? qPrintable(QString::number(to)) : "the end");
        return 1;
    }
    p.FirstPage = static_cast<int>(from);
    p.LastPage = static_cast<int>(to);
    p.Title = QStringLiteral("brtool");
    p.Print();
    std::printf("printed %s to %s\n", qPrintable(a[2]), qPrintable(a[3]));
    return 0;
}

int Search(const QStringList& a)
{
    if (a.size() < 4 || a.size() > 5 || (a.size() == 5 && a[4] != QLatin1String("--case")))
        return Usage();
    TBRPrinter p;
    p.Load(a[2]);
    for (const QString& line : SearchResultLines(SearchPages(p, a[3], a.size() == 5)))
        std::printf("%s\n", line.toUtf8().constData());
    return 0;
}

// The key of a name such as "Ctrl+PgDn", "PgUp", "Home" or "Escape".
bool KeyOf(const QString& name, int& key, Qt::KeyboardModifiers& mods)
{
    // Qt reads "Esc" and "Escape" alike, but knows page down only as "PgDown".
    QString n = name;
    n.replace(QStringLiteral("PgDn"), QStringLiteral("PgDown"), Qt::CaseInsensitive);
    const QKeySequence seq = QKeySequence::fromString(n, QKeySequence::PortableText);
    if (seq.count() != 1 || seq[0].key() == Qt::Key_unknown)
        return false;
    key = seq[0].key();
    mods = seq[0].keyboardModifiers();
    return true;
}

int Preview(const QStringList& a)
{
    if (a.size() < 3)
        return Usage();
    TBRPrinter p;
    p.Load(a[2]);
    qv::SetMessageHook([](const qv::MessageRequest& r) {
        std::printf("message: %s\n", r.text.toUtf8().constData());
        return static_cast<int>(qv::mbOK);
    });
    QString answer;
    qv::SetInputHook([&answer](const QString&, const QString&, QString& value) {
        value = answer;
        return true;
    });
    QPointer<TBRStandardPreview> form = new TBRStandardPreview(p);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->show();
    QCoreApplication::processEvents();
    QString file;
    form->ChooseFile = [&file](const qv::FileRequest&) { return qv::FileAnswer{file, 0}; };
    auto click = [&](const char* name) { form->Button(QString::fromLatin1(name))->click(); };
    for (int i = 3; i < a.size(); ++i) {
        if (!form) {
            std::fprintf(stderr, "brtool: the preview is closed; %s is not run\n", qPrintable(a[i]));
            return 1;
        }
        const QString act = a[i];
        const bool hasArg = i + 1 < a.size();
        if (act == QLatin1String("--goto") && hasArg) {
            answer = a[++i];
            click("GotoPageButton");
        } else if (act == QLatin1String("--key") && hasArg) {
            int key = 0;
            Qt::KeyboardModifiers mods;
            if (!KeyOf(a[++i], key, mods)) {
                std::fprintf(stderr, "brtool: unknown key %s\n", qPrintable(a[i]));
                return 2;
            }
            QWidget* target = form->focusWidget() ? form->focusWidget() : form.data();
            QKeyEvent press(QEvent::KeyPress, key, mods);
            QApplication::sendEvent(target, &press);
        } else if (act == QLatin1String("--find") && hasArg) {
            const QString text = a[++i];
            const bool matchCase = i + 1 < a.size() && a[i + 1] == QLatin1String("--case");
            if (matchCase)
                ++i;
            form->AskSearch = [&](QString& t, bool& mc) {
                t = text;
                mc = matchCase;
                return true;
            };
            click("FindButton");
            for (int r = 0; r < form->SearchResultBox()->count(); ++r)
                std::printf("  %s\n", form->SearchResultBox()->item(r)->text().toUtf8().constData());
        } else if ((act == QLatin1String("--save") || act == QLatin1String("--load")) && hasArg
                   && qvtool::IsPathWord(a[i + 1])) {
            file = a[++i];
            click(act == QLatin1String("--save") ? "SaveReport" : "LoadReport");
        } else if (act == QLatin1String("--shot") && hasArg && qvtool::IsPathWord(a[i + 1])) {
            if (const QString error = qvtool::WritePicture(form->grab().toImage(), a[++i]); !error.isEmpty()) {
                std::fprintf(stderr, "brtool: %s\n", qPrintable(error));
                return 1;
            }
        } else {
            return Usage();
        }
        QCoreApplication::processEvents();
        if (form)
            std::printf("%s\n", form->StatusText(1).toUtf8().constData());
    }
    if (form)
        form->close();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The tool prints to PDF files only.
    qv::SetPrinterFactory([] { return std::make_unique<qv::PdfPlatformPrinter>(); });
    QStringList a = QCoreApplication::arguments();
    if (qvtool::AsksForHelp(a))
        return Usage(true);
    if (a.size() < 2)
        return Usage();
    // The file of every command that takes one, and the PDF of "print".
    const QString cmd = a[1];
    const bool takesFile = cmd == QLatin1String("store") || cmd == QLatin1String("dump") || cmd == QLatin1String("print")
                        || cmd == QLatin1String("search") || cmd == QLatin1String("preview");
    if ((takesFile && !qvtool::IsPathWord(a.value(2))) || (cmd == QLatin1String("print") && !qvtool::IsPathWord(a.value(3))))
        return Usage();
    try {
        if (cmd == QLatin1String("splay"))
            return Splay(a);
        if (cmd == QLatin1String("store"))
            return Store(a);
        if (cmd == QLatin1String("dump"))
            return Dump(a);
        if (cmd == QLatin1String("print"))
            return Print(a);
        if (cmd == QLatin1String("search"))
            return Search(a);
        if (cmd == QLatin1String("preview"))
            return Preview(a);
        if (cmd == QLatin1String("lzw"))
            return PdfEncode(a, LZWEncode);
        if (cmd == QLatin1String("a85"))
            return PdfEncode(a, ASCII85Encode);
    } catch (const qv::Exception& e) {
        std::fprintf(stderr, "brtool: %s\n", e.what());
        return 1;
    } catch (const std::bad_alloc&) {
        std::fputs("brtool: not enough memory\n", stderr);
        return 2;
    }
    return Usage();
}
