// System figures from uname, sysinfo, /proc and the password entry; caption
// measures from the application's style.
#include "styled/system_info.h"

#include "styled/resource_strings.h"

#include <QApplication>
#include <QFile>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QWidget>
#include <optional>
#include <pwd.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

// These answers are fixed: the build always reports the NT line and neither of the two named
// releases.
bool StyIsNTPlatform() { return true; }
bool StyIsWin2000() { return false; }
bool StyIsWinXP() { return false; }

namespace {
// The first three numbers of the kernel release ("6.1.0-18-amd64").
std::vector<uint32_t> ReleaseNumbers()
{
    // Takes the leading digits of each dot-separated part. It stops at a part with no leading
    // digit, after three numbers, or after a part whose digits are followed by other text. For
    // example, "6.1.0-18-amd64" gives 6, 1, then 0 from "0-18-amd64" and stops there. A failed
    // uname gives an empty list.
    std::vector<uint32_t> n;
    utsname u{};
    if (uname(&u) != 0)
        return n;
    const QString rel = QString::fromLocal8Bit(u.release);
    for (const QString& part : rel.split(QChar('.'))) {
        qsizetype digits = 0;
        while (digits < part.size() && part[digits].isDigit())
            ++digits;
        if (digits == 0)
            break;
        n.push_back(part.left(digits).toUInt());
        if (n.size() == 3 || digits < part.size())
            break;
    }
    return n;
}
} // namespace

uint32_t StyOSVersionItem(int item)
{
    // Item 0 is the first release number, item 1 the second and item 3 the third, with 0 where the
    // release has fewer numbers. Items 2 and 7 are fixed at 2 and 1. Any other item, or a failed
    // uname, gives 0.
    const std::vector<uint32_t> n = ReleaseNumbers();
    if (n.empty())
        return 0;
    switch (item) {
    case 0: return n[0];
    case 1: return n.size() > 1 ? n[1] : 0;
    case 2: return 2;
    case 3: return n.size() > 2 ? n[2] : 0;
    case 7: return 1;
    default: return 0;
    }
}

uint32_t StyOSMajor() { return StyOSVersionItem(0); }
uint32_t StyOSMinor() { return StyOSVersionItem(1); }

namespace {
// A "Key:   1234 kB" line of /proc/meminfo in bytes, or nothing.
std::optional<uint64_t> MemInfo(const QByteArray& key)
{
    // Reads the whole file on each call. Matching on the key plus the colon means a longer name
    // that merely starts with the key is not taken. A matching line whose number does not parse is
    // skipped and the search goes on. For example, "MemAvailable:   2048 kB" gives 2097152.
    QFile f(QStringLiteral("/proc/meminfo"));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (const QByteArray& line : lines) {
        if (!line.startsWith(key + ':'))
            continue;
        const QList<QByteArray> parts = line.mid(key.size() + 1).simplified().split(' ');
        bool ok = false;
        const uint64_t kb = parts.value(0).toULongLong(&ok);
        if (ok)
            return kb * 1024;
    }
    return std::nullopt;
}

// Bytes of the process's address space in use.
uint64_t VirtualInUse()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // The first field is the process's total size in pages. For example, 1000 pages with a
    // 4096-byte page gives 4096000. A number that does not parse counts as 0.
    const uint64_t pages = f.readAll().split(' ').value(0).toULongLong();
    return pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}
} // namespace

void StyMemoryStatus(TStyMemoryStatus& status)
{
    // Resetting first means a failed sysinfo leaves every figure at zero.
    status = TStyMemoryStatus();
    struct sysinfo si {};
    if (sysinfo(&si) != 0)
        return;
    // sysinfo counts in units of mem_unit; a unit of 0 is taken as 1.
    const uint64_t unit = si.mem_unit ? si.mem_unit : 1;
    status.TotalPhys = si.totalram * unit;
    // Uses the kernel's MemAvailable when present; otherwise free plus buffer memory.
    status.AvailPhys = MemInfo("MemAvailable").value_or((si.freeram + si.bufferram) * unit);
    // The available figure is capped at the total so the subtraction cannot wrap. For example, 8
    // GiB total and 2 GiB available gives 75. A zero total leaves the load at 0.
    if (status.TotalPhys > 0)
        status.MemoryLoad = static_cast<uint32_t>((status.TotalPhys - std::min(status.AvailPhys, status.TotalPhys))
                                                  * 100 / status.TotalPhys);
    status.TotalPageFile = status.TotalPhys + si.totalswap * unit;
    status.AvailPageFile = status.AvailPhys + si.freeswap * unit;
    // The virtual total is fixed: 2^47 bytes on a 64-bit build, 3 GiB otherwise. The available
    // part is that total less the process's size, never below zero.
    status.TotalVirtual = sizeof(void*) == 8 ? (uint64_t(1) << 47) : (uint64_t(3) << 30);
    status.AvailVirtual = status.TotalVirtual - std::min(VirtualInUse(), status.TotalVirtual);
}

uint64_t StyTotalPhysMemory()
{
    TStyMemoryStatus s;
    StyMemoryStatus(s);
    return s.TotalPhys;
}

int StyProcessorCount()
{
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    // A failed or zero answer from sysconf counts as one processor.
    return n > 0 ? static_cast<int>(n) : 1;
}

int StyProcessorType()
{
    utsname u{};
    if (uname(&u) != 0)
        return 0;
    const QByteArray m(u.machine);
    // Only two machine names are recognised: "x86_64" gives 8664, and four-letter names like
    // "i686" give 586. Anything else, or a failed uname, gives 0.
    if (m == "x86_64")
        return 8664;
    if (m.size() == 4 && m.startsWith('i') && m.endsWith("86"))
        return 586;
    return 0;
}

QString StyProcessorName()
{
    const int type = StyProcessorType();
    // Of the values StyProcessorType returns, only 586 has a name here. Others come back as their
    // number, such as "8664" or "0".
    switch (type) {
    case 386: return QStringLiteral("Intel 386");
    case 486: return QStringLiteral("Intel 486");
    case 586: return QStringLiteral("Intel Pentium");
    case 2000:
    case 3000:
    case 4000: return QStringLiteral("Mips R") + QString::number(type);
    case 21064: return QStringLiteral("Alpha 21064");
    default: return QString::number(type);
    }
}

int StyFreeResources(int) { return 0; }
int StyFreeSystemResources() { return StyFreeResources(0); }

QString StyUserName()
{
    // The entry's strings must fit in this buffer. An entry that does not fit, a missing entry or
    // an empty name all give the unknown-user text.
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found || !found->pw_name
        || !*found->pw_name)
        return QString::fromUtf8(SStyUnknownUser);
    return QString::fromLocal8Bit(found->pw_name);
}

// ---------------------------------------------------------------------------
// Version record

namespace {
std::optional<TStyVersionRecord>& VersionRecord()
{
    // A single record, created on first use, is shared by the whole process. Registering again
    // replaces it.
    static std::optional<TStyVersionRecord> record;
    return record;
}
} // namespace

void StyRegisterVersionInfo(const TStyVersionRecord& record) { VersionRecord() = record; }
void StyUnregisterVersionInfo() { VersionRecord().reset(); }

QString StyVersionInfo(int item)
{
    const std::optional<TStyVersionRecord>& r = VersionRecord();
    if (!r)
        return QString();
    auto n = [](uint16_t v) { return QString::number(v); };
    switch (item) {
    case 0: return r->CompanyName;
    case 1: return r->ProductName;
    case 2: return r->ProductVersion;
    case 3: return r->LegalCopyright;
    case 4: return r->LegalTradeMarks;
    case 5: return r->FileDescription;
    case 6: return r->Comments;
    case 7: return n(r->Major) + QChar('.') + n(r->Minor);
    case 8: return n(r->Major) + QChar('.') + n(r->Minor) + QChar('.') + n(r->Release) + QChar('.') + n(r->Build);
    case 9:
        return n(r->Major) + QChar('.') + n(r->Minor) + QChar('.') + n(r->Release) + QStringLiteral(" (Build ")
             + n(r->Build) + QChar(')');
    default: return QString();
    }
}

// ---------------------------------------------------------------------------
// Screen and caption measures

int StyColorDepth()
{
    // Without a GUI application, the screens are not touched and the depth is 0. It is also 0 when
    // there is no primary screen.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return 0;
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->depth() : 0;
}

namespace {
int TitleBarHeight(const QStyle* style, Qt::WindowFlags type)
{
    QStyleOptionTitleBar opt;
    // The flags pick which bar the style measures, so Qt::Tool asks for the smaller tool caption.
    opt.titleBarFlags = type;
    return style->pixelMetric(QStyle::PM_TitleBarHeight, &opt);
}

int Metric(const QStyle* style, TStySysMetric metric)
{
    // The fixed table is indexed by the metric's value, so its order must follow the enum and hold
    // an entry for every member.
    if (!style) {
        // Classic measures for programs without widgets.
        static const int fixed[] = {18, 18, 3, 3, 1, 1, 4, 4, 15, 15, 16};
        return fixed[metric];
    }
    switch (metric) {
    case smCaptionButtonWidth: return style->pixelMetric(QStyle::PM_TitleBarButtonSize);
    case smCaptionHeight: return TitleBarHeight(style, Qt::Window);
    case smDlgFrameX:
    case smDlgFrameY: return style->pixelMetric(QStyle::PM_DefaultFrameWidth);
    case smBorderX:
    // Borders are always one pixel, whatever the style.
    case smBorderY: return 1;
    case smFrameX:
    case smFrameY: return style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
    case smSmallCaptionHeight: return TitleBarHeight(style, Qt::Tool);
    case smSmallCaptionButtonWidth:
        // A small caption button is never wider than the small caption is high.
        return std::min(style->pixelMetric(QStyle::PM_TitleBarButtonSize), TitleBarHeight(style, Qt::Tool));
    case smSmallIconWidth: return style->pixelMetric(QStyle::PM_SmallIconSize);
    }
    // A value outside the enum gives 0.
    return 0;
}

const QStyle* AppStyle()
{
    // Only a widget application has a style. Otherwise the result is null, and Metric falls back
    // to the fixed table.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) ? QApplication::style() : nullptr;
}
} // namespace

int StySystemMetric(TStySysMetric metric) { return Metric(AppStyle(), metric); }

int StyCaptionButtonCount(const QWidget* window)
{
    // A null window counts as a plain top-level window with no hints.
    const Qt::WindowFlags wf = window ? window->windowFlags() : Qt::Window;
    const Qt::WindowType type = window ? window->windowType() : Qt::Window;
    // Without explicit hints a window gets the platform's usual buttons.
    bool sysMenu = true, minMax = type == Qt::Window;
    // Hints decide only when CustomizeWindowHint is set. The system menu is one button, and
    // minimize and maximize add two more only alongside it. For example, a plain window gives 3
    // and a dialog 1.
    if (wf & Qt::CustomizeWindowHint) {
        sysMenu = wf & Qt::WindowSystemMenuHint;
        minMax = wf & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    }
    return (sysMenu ? 1 : 0) + (sysMenu && minMax ? 2 : 0);
}

void StyCaptionRect(const QWidget* window, TRect& barRect, TRect& textRect, int& flags)
{
    // A null window uses the application's style, or the fixed table when there is none.
    const QStyle* style = window ? window->style() : AppStyle();
    auto m = [style](TStySysMetric metric) { return Metric(style, metric); };
    const Qt::WindowFlags wf = window ? window->windowFlags() : Qt::Window;
    const Qt::WindowType type = window ? window->windowType() : Qt::Window;
    const bool tool = type == Qt::Tool;
    const int bx = m(smBorderX), by = m(smBorderY);

    // The bar starts as the window's width by the caption height. Bottom therefore holds the
    // height until the insets below shift it. A null window gives width 0.
    barRect = TRect(0, 0, window ? window->width() : 0, m(smCaptionHeight));
    if (tool) {
        barRect.Bottom = m(smSmallCaptionHeight);
        flags |= cfSmallCaption;
    }
    // A window counts as sizable only when it is not a fixed-size dialog and its minimum and
    // maximum sizes differ.
    const bool sizable = window && !(wf & Qt::MSWindowsFixedSizeDialogHint)
                      && window->minimumSize() != window->maximumSize();
    // Inside a frame of fx, fy: the bar keeps its height less one border.
    auto inset = [&](int fx, int fy) {
        barRect.Left += fx;
        barRect.Top += fy;
        barRect.Bottom += fy - by;
        barRect.Right -= fx;
    };
    if (sizable) {
        inset(m(smFrameX), m(smFrameY));
    } else if (type == Qt::Dialog) {
        inset(m(smDlgFrameX), m(smDlgFrameY));
    } else {
        // A window that is neither sizable nor a dialog gets three borders on each side, and its
        // bar two borders taller. For example, with one-pixel borders and an 18-pixel caption this
        // gives Top 3 and Bottom 20.
        barRect.Left += 3 * bx;
        barRect.Top += 3 * by;
        barRect.Bottom += 2 * by;
        barRect.Right -= 3 * bx;
    }

    const bool sysMenu = StyCaptionButtonCount(window) > 0;
    const int buttonWidth = tool ? m(smSmallCaptionButtonWidth) : m(smCaptionButtonWidth);
    const int buttons = StyCaptionButtonCount(window);

    textRect = barRect;
    // A minimized window's bar and text both lose one border from the bottom.
    if (window && window->isMinimized()) {
        flags |= cfIconic;
        barRect.Bottom -= by;
        textRect.Bottom -= by;
    }
    textRect.Left = barRect.Left + 2 * bx;
    // Only windows with a system menu that are neither tools nor dialogs show the icon. The text
    // then starts past the icon and two borders.
    if (sysMenu && !tool && type != Qt::Dialog) {
        flags |= cfSystemIcon;
        textRect.Left += m(smSmallIconWidth) + 2 * bx;
    }
    // The text's right edge leaves room for the buttons and two borders, but never moves left of
    // the text's left edge. For example, a bar right edge of 197 with three 18-pixel buttons and
    // one-pixel borders gives 141.
    textRect.Right = std::max(textRect.Left, barRect.Right - buttons * buttonWidth - 2 * bx);
}
