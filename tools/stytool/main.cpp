// stytool: the styled controls' encodings, timer pool and system figures from a shell.
//   stytool textencode TEXT | textdecode TEXT
//   stytool scramble KEY TEXT                  the scrambled bytes in hex
//   stytool unscramble KEY HEX
//   stytool icm MODE KEY TEXT                  the settings store's encoding (key, textkey, custom)
//   stytool pool MININTERVAL INTERVAL... --ticks N
//   stytool sysinfo
//   stytool version ITEM
//   stytool lz compress|decompress             block stream, stdin to stdout
//   stytool lz block-compress|block-decompress one block, stdin to stdout
//   stytool container index FILE               kind, item count and offsets
//   stytool container dump FILE                each item's header and content size
// Errors go to stderr as "stytool: message" with exit code 1 and nothing on
// stdout; wrong usage exits with 2.
#include "platform/exceptions.h"
#include "styled/application.h"
#include "styled/compression.h"
#include "styled/container_files.h"
#include "styled/lists.h"
#include "styled/streams.h"
#include "styled/ini_ctrl.h"
#include "styled/system_info.h"
#include "styled/timer_pool.h"
#include "styled/utilities.h"
#include "tools/tool_args.h"

#include <QApplication>
#include <QFile>
#include <QStringList>
#include <cstdio>
#include <span>

namespace {

// main checks argsMin and argsMax before calling run, so each run function indexes its arguments
// without checking their count.
struct Command {
    const char* name;
    const char* usage;
    int argsMin, argsMax;  // after the command's name; -1: any number
    int (*run)(const QStringList& args);
};

// Writes the bytes as they are, adding only a newline; nothing is converted.
void Print(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
}

// main catches the exception and prints "stytool: message" with exit code 1.
[[noreturn]] void Fail(const QString& message) { throw qv::Exception(message); }

// A decimal or 0x-prefixed number in 0..max.
long long Number(const QString& s, long long max, const char* what)
{
    bool ok = false;
    // The 0x prefix is matched in either case and the rest read in base 16: "0x1F" gives 31, a
    // bare "0x" fails to parse, and "-5" parses but is rejected by the range check.
    const long long v = s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? s.mid(2).toLongLong(&ok, 16)
                                                                                : s.toLongLong(&ok, 10);
    if (!ok || v < 0 || v > max)
        Fail(QStringLiteral("%1 must be a number from 0 to %2: %3").arg(QLatin1String(what)).arg(max).arg(s));
    return v;
}

// Number already limits the value to 0..0xFFFF, so the cast to uint16_t never drops bits.
uint16_t Key(const QString& s) { return static_cast<uint16_t>(Number(s, 0xFFFF, "KEY")); }

int TextEncode(const QStringList& a)
{
    Print(StyTextEncode(a[0].toUtf8()));
    return 0;
}

int TextDecode(const QStringList& a)
{
    Print(StyTextDecode(a[0].toUtf8()));
    return 0;
}

int Scramble(const QStringList& a)
{
    // The first argument is the key and the second the text; the result is printed as hex so
    // binary bytes reach the terminal.
    Print(StyScramble(a[1].toUtf8(), Key(a[0])).toHex());
    return 0;
}

int Unscramble(const QStringList& a)
{
    const QByteArray hex = a[1].toLatin1();
    const QByteArray bytes = QByteArray::fromHex(hex);
    // fromHex skips characters that are not hex, so a round trip is compared: "zz" yields no
    // bytes, whose hex "" differs, and fails; upper-case input passes through toLower.
    if (bytes.toHex() != hex.toLower())
        Fail(QStringLiteral("not hex bytes: ") + a[1]);
    Print(StyUnscramble(bytes, Key(a[0])));
    return 0;
}

int Icm(const QStringList& a)
{
    static const struct {
        const char* name;
        TStyIniCryptMode mode;
    } modes[] = {{"key", icmKey}, {"textkey", icmTextKey}, {"custom", icmCustom}};
    TStyIniCtrl ini;
    ini.SetEncKey(Key(a[1]));
    bool known = false;
    // The names are compared case-insensitively; since they are distinct, at most one mode
    // matches.
    for (const auto& m : modes) {
        if (a[0].compare(QLatin1String(m.name), Qt::CaseInsensitive) == 0) {
            ini.SetCryptMode(m.mode);
            known = true;
        }
    }
    if (!known)
        Fail(QStringLiteral("MODE must be key, textkey or custom: ") + a[0]);
    const QByteArray out = ini.EncodeString(a[2].toUtf8());
    // Only key mode is printed as hex; textkey and custom output is printed as it is.
    Print(ini.CryptMode() == icmKey ? out.toHex() : out);
    return 0;
}

int Pool(const QStringList& a)
{
    const qsizetype ticksAt = a.indexOf(QStringLiteral("--ticks"));
    // --ticks must be the second-to-last word and at index 2 or later, so MININTERVAL, at least
    // one INTERVAL and N are all present: "10 20 30 --ticks 5" gives index 3, which equals 5 - 2.
    if (ticksAt < 2 || ticksAt != a.size() - 2)
        Fail(QStringLiteral("usage: pool MININTERVAL INTERVAL... --ticks N"));
    const long long ticks = Number(a.last(), 1000000, "N");
    TStyTimerPool pool;
    pool.BeginLoad();
    pool.SetMinInterval(static_cast<TStyTimerInterval>(Number(a[0], 0xFFFF, "MININTERVAL")));
    pool.Loaded();
    // Reading the interval back after Loaded catches a value the pool did not keep; the message
    // reports it as the zero case.
    if (pool.MinInterval() != Number(a[0], 0xFFFF, "MININTERVAL"))
        Fail(QStringLiteral("MININTERVAL must not be 0"));
    QByteArray fired;
    // Each firing appends " id#count" to fired, which lives for the whole tick loop.
    pool.OnTimer = [&fired](TStyTimerPool*, uint16_t id, int count) {
        fired += ' ' + QByteArray::number(id) + '#' + QByteArray::number(count);
    };
    // Timer ids follow argument positions, so the first INTERVAL gets id 1.
    for (qsizetype i = 1; i < ticksAt; ++i)
        pool.Add(static_cast<uint16_t>(i), static_cast<TStyTimerInterval>(Number(a[i], 0xFFFF, "INTERVAL")), nullptr);
    // Each tick clears fired, dispatches once and prints one line, "t:" followed by whatever
    // fired, for example "3: 1#1".
    for (long long t = 1; t <= ticks; ++t) {
        fired.clear();
        pool.Dispatch();
        Print(QByteArray::number(t) + ':' + fired);
    }
    return 0;
}

int SysInfo(const QStringList&)
{
    TStyMemoryStatus mem;
    StyMemoryStatus(mem);
    auto line = [](const char* key, const QString& value) { Print(QByteArray(key) + ": " + value.toUtf8()); };
    // Item 3 fills the build and item 2 the platform, so the arguments are not in index order.
    line("os", QStringLiteral("%1.%2 build %3 platform %4")
                   .arg(StyOSVersionItem(0))
                   .arg(StyOSVersionItem(1))
                   .arg(StyOSVersionItem(3))
                   .arg(StyOSVersionItem(2)));
    // Sizes are divided down to KB by integer division, dropping any remainder.
    line("memory", QStringLiteral("%1 KB total, %2 KB available, %3% load")
                       .arg(mem.TotalPhys / 1024)
                       .arg(mem.AvailPhys / 1024)
                       .arg(mem.MemoryLoad));
    line("processors", QString::number(StyProcessorCount()));
    line("processor", StyProcessorName());
    line("free resources", QString::number(StyFreeSystemResources()));
    line("user", StyUserName());
    line("color depth", QString::number(StyColorDepth()));
    line("themes usable", StyThemesUsable() ? QStringLiteral("yes") : QStringLiteral("no"));
    line("second instance", StyApplication()->SecondInstance() ? QStringLiteral("yes") : QStringLiteral("no"));
    return 0;
}

int Version(const QStringList& a)
{
    TStyVersionRecord r;
    r.ProductName = QStringLiteral("Quorvelstange");
    r.FileDescription = QStringLiteral("stytool");
    r.Major = QV_VERSION_MAJOR;
    r.Minor = QV_VERSION_MINOR;
    r.Release = QV_VERSION_PATCH;
    r.Build = QV_VERSION_TWEAK;
    // The record is registered before StyVersionInfo is asked for an item, ITEM being limited to
    // 0..9.
    r.ProductVersion = QStringLiteral("%1.%2.%3.%4").arg(r.Major).arg(r.Minor).arg(r.Release).arg(r.Build);
    StyRegisterVersionInfo(r);
    Print(StyVersionInfo(static_cast<int>(Number(a[0], 9, "ITEM"))).toUtf8());
    return 0;
}

// The most standard input the lz commands take, and the most a stream
// decompresses to: input and result together stay within a few hundred MB.
constexpr qint64 MaxLzInput = 64 * 1024 * 1024;
constexpr qint64 MaxLzOutput = StyMaxReadSize;

// Everything on standard input, up to MaxLzInput bytes.
QByteArray ReadStdin()
{
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        Fail(QStringLiteral("cannot read standard input"));
    QByteArray bytes;
    for (;;) {
        // Reading at most one byte past the limit proves an overflow without reading further: once
        // exactly 64 MiB are held, one more byte is asked for, and if it arrives the size exceeds
        // the limit and Fail is raised; an empty read means end of input.
        const QByteArray more = in.read(MaxLzInput + 1 - bytes.size());
        if (more.isEmpty())
            return bytes;
        bytes += more;
        if (bytes.size() > MaxLzInput)
            Fail(QStringLiteral("standard input beyond the limit of %1 bytes").arg(MaxLzInput));
    }
}

// Output is written only once the command has succeeded.
void WriteOut(const QByteArray& bytes)
{
    // No newline is added, so binary results come out unchanged.
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
}

int Lz(const QStringList& a)
{
    // All of standard input is read before the subcommand is checked, so an unknown subcommand
    // still consumes it.
    const QByteArray input = ReadStdin();
    QByteArray result;
    if (a[0] == QLatin1String("compress")) {
        result = StyCompressStream(input);
    } else if (a[0] == QLatin1String("decompress")) {
        qint64 used = 0;
        // used reports how many input bytes the stream took; leftover bytes fail the command, and
        // MaxLzOutput caps the result.
        result = StyDecompressStream(input, &used, MaxLzOutput);
        if (used < input.size())
            Fail(QStringLiteral("%1 bytes after the end of the stream").arg(input.size() - used));
    } else if (a[0] == QLatin1String("block-compress")) {
        // The block size is checked before compressing; block-decompress passes the same figure as
        // its limit.
        if (input.size() > StyMaxBlockInput)
            Fail(QStringLiteral("one block holds at most %1 bytes, not %2").arg(StyMaxBlockInput).arg(input.size()));
        result = StyCompress(input);
    } else if (a[0] == QLatin1String("block-decompress")) {
        result = StyDecompress(input, StyMaxBlockInput);
    } else {
        Fail(QStringLiteral("lz wants compress, decompress, block-compress or block-decompress: ") + a[0]);
    }
    // Every failure throws before this point, so standard output stays empty on error.
    WriteOut(result);
    return 0;
}

QByteArray KindLine(TStyContainerKind kind)
{
    // Produces "kind N SIGNATURE EXT" followed by a newline.
    return "kind " + QByteArray::number(kind) + ' ' + StyContainerSignature(kind).toLatin1() + ' '
        + StyContainerExt(kind, false).toLatin1() + '\n';
}

// What a loaded item holds, in a few words.
QByteArray ContentSummary(const TStyListItem& item)
{
    // The casts are tried in order and the first match wins; other item types give an empty
    // summary.
    if (const auto* b = qobject_cast<const TStyBitmapListItem*>(&item))
        return b->IsEmpty() ? QByteArray("no bitmap")
                            : "bitmap " + QByteArray::number(b->Bitmap().width()) + " x "
                                  + QByteArray::number(b->Bitmap().height()) + ", "
                                  + QByteArray::number(b->Bitmap().depth()) + " bits";
    if (const auto* i = qobject_cast<const TStyImageListItem*>(&item))
        return QByteArray::number(i->Count()) + " images " + QByteArray::number(i->Width()) + " x "
            + QByteArray::number(i->Height()) + (i->Masked() ? ", masked" : "");
    if (const auto* w = qobject_cast<const TStyWaveListItem*>(&item))
        return "wave of " + QByteArray::number(w->Wave()->Size()) + " bytes";
    if (const auto* s = qobject_cast<const TStyStringListItem*>(&item))
        return QByteArray::number(s->Items().size()) + " lines";
    return QByteArray();
}

int Container(const QStringList& a)
{
    const bool dump = a[0] == QLatin1String("dump");
    if (!dump && a[0] != QLatin1String("index"))
        Fail(QStringLiteral("container wants index or dump: ") + a[0]);
    const QString& name = a[1];
    if (!qvtool::IsPathWord(name))
        Fail(QStringLiteral("container needs a file name, not ") + name);
    auto file = StyOpenFileRead(name);
    int32_t count = 0;
    QList<int32_t> offsets;
    const TStyContainerKind kind = StyReadContainerIndex(*file, name, count, &offsets);
    if (kind == ckNone)
        Fail(name + QStringLiteral(" is not a container file"));
    QByteArray out = KindLine(kind) + "count " + QByteArray::number(count) + '\n';
    // One read of the file: its items share one allowance, however many
    // index entries lead to the same bytes.
    const TStyReadAllowance read(name);
    // index only lists offsets; dump seeks to each item, reads its header and then either loads
    // the content or measures it.
    for (int i = 0; i < count; ++i) {
        if (!dump) {
            out += "offset " + QByteArray::number(i) + ' ' + QByteArray::number(offsets[i]) + '\n';
            continue;
        }
        StySeek(*file, offsets[i]);
        const TStyItemHeader h = StyReadItemHeader(*file);
        // The position after the header marks where content starts, so the reported sizes leave
        // the header out.
        const qint64 contentStart = file->pos();
        QByteArray content;
        if (std::unique_ptr<TStyListItem> item = StyCreateContainerItem(kind)) {
            StyLoadContainerItem(*file, name, kind, &offsets, *item, i);
            content = QByteArray::number(file->pos() - contentStart) + " bytes: " + ContentSummary(*item);
        } else {
            // Kinds this program has no list for: the bytes up to the next item.
            const qint64 end = i + 1 < count ? offsets[i + 1] : file->size();
            // Negative spans, such as offsets out of order, are shown as 0.
            content = QByteArray::number(std::max<qint64>(0, end - contentStart)) + " bytes, not read";
        }
        // Flags are printed as two-digit hex, so flags 5 shows as "05".
        out += "item " + QByteArray::number(i) + " at " + QByteArray::number(offsets[i]) + ": flags 0x"
            + QByteArray::number(h.Flags, 16).rightJustified(2, '0') + ", description \""
            + h.Description.toUtf8() + "\", ident " + QByteArray::number(h.Ident) + ", content " + content + '\n';
    }
    WriteOut(out);
    return 0;
}

// Order here is the order Usage prints; pool's minimum of 4 covers MININTERVAL, one INTERVAL,
// --ticks and N.
const Command Commands[] = {
    {"textencode", "textencode TEXT", 1, 1, TextEncode},
    {"textdecode", "textdecode TEXT", 1, 1, TextDecode},
    {"scramble", "scramble KEY TEXT", 2, 2, Scramble},
    {"unscramble", "unscramble KEY HEX", 2, 2, Unscramble},
    {"icm", "icm key|textkey|custom KEY TEXT", 3, 3, Icm},
    {"pool", "pool MININTERVAL INTERVAL... --ticks N", 4, -1, Pool},
    {"sysinfo", "sysinfo", 0, 0, SysInfo},
    {"version", "version ITEM (0..9)", 1, 1, Version},
    {"lz", "lz compress|decompress|block-compress|block-decompress  (stdin to stdout)", 1, 1, Lz},
    {"container", "container index|dump FILE", 2, 2, Container},
};

int Usage(bool asked = false)
{
    // An asked-for usage goes to stdout with exit 0; wrong usage goes to stderr with exit 2.
    FILE* to = asked ? stdout : stderr;
    std::fputs("usage:\n", to);
    for (const Command& c : Commands)
        std::fprintf(to, "  stytool %s\n", c.usage);
    return asked ? 0 : 2;
}

} // namespace

int main(int argc, char** argv)
{
    // The offscreen platform lets QApplication start with no display, unless the caller chose a
    // platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The arguments are taken after QApplication is built; a[0] is the program, a[1] the command
    // and the rest its arguments.
    const QStringList a = QCoreApplication::arguments();
    if (qvtool::AsksForHelp(a))
        return Usage(true);
    if (a.size() < 2)
        return Usage();
    const QStringList args = a.mid(2);
    for (const Command& c : Commands) {
        if (a[1] != QLatin1String(c.name))
            continue;
        // A wrong argument count prints usage and exits with 2 without running the command.
        if (args.size() < c.argsMin || (c.argsMax >= 0 && args.size() > c.argsMax))
            return Usage();
        // Only qv::Exception is caught and turned into exit code 1.
        try {
            return c.run(args);
        } catch (const qv::Exception& e) {
            std::fprintf(stderr, "stytool: %s\n", e.what());
            return 1;
        }
    }
    // No command name matched.
    return Usage();
}
