// System figures, the version record, caption geometry and the settings
// store's configuration and encoding.
#include "styled/ini_ctrl.h"
#include "styled/system_info.h"
#include "styled/utilities.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/sysinfo.h>
#include <unistd.h>

TEST(StySysInfo, FiguresOfThisMachine)
{
    // On this build the platform query answers true and StyFreeSystemResources reads 0.
    EXPECT_TRUE(StyIsNTPlatform());
    EXPECT_EQ(StyFreeSystemResources(), 0);
    // The count must match the processors online as sysconf reports them, not the processors
    // configured.
    EXPECT_EQ(StyProcessorCount(), sysconf(_SC_NPROCESSORS_ONLN));
    EXPECT_EQ(StyOSVersionItem(2), 2u);
    EXPECT_EQ(StyOSVersionItem(8), 0u);
    EXPECT_GT(StyOSMajor(), 0u);

    // sysinfo supplies the kernel's own figures to compare the record against. The zeroed struct
    // leaves nothing unset, and ASSERT stops the test if the call fails.
    struct sysinfo si {};
    ASSERT_EQ(sysinfo(&si), 0);
    TStyMemoryStatus m;
    StyMemoryStatus(m);
    // The record reports its Length as 64.
    EXPECT_EQ(m.Length, 64u);
    // totalram counts in units of mem_unit bytes. Casting first keeps the product in 64 bits even
    // where unsigned long is narrower.
    EXPECT_EQ(m.TotalPhys, static_cast<uint64_t>(si.totalram) * si.mem_unit);
    EXPECT_EQ(StyTotalPhysMemory(), m.TotalPhys);
    EXPECT_LE(m.AvailPhys, m.TotalPhys);
    EXPECT_LE(m.MemoryLoad, 100u);
    // The page-file total is at least physical memory, and free virtual space stays below its
    // total.
    EXPECT_GE(m.TotalPageFile, m.TotalPhys);
    EXPECT_LT(m.AvailVirtual, m.TotalVirtual);

    // The expected name comes from the effective user's password entry, decoded with the local
    // 8-bit codec.
    EXPECT_EQ(StyUserName(), QString::fromLocal8Bit(getpwuid(geteuid())->pw_name));
    EXPECT_EQ(StyColorDepth(), QGuiApplication::primaryScreen()->depth());
#if defined(__x86_64__)
    // On x86_64 the type is the number 8664 and the name is that number as text.
    EXPECT_EQ(StyProcessorType(), 8664);
    EXPECT_EQ(StyProcessorName(), QStringLiteral("8664"));
#endif
}

TEST(StySysInfo, VersionRecordItems)
{
    // The version record is global state, so it is cleared here and again at the end. With no
    // record registered, every item from 0 to 10 is empty.
    StyUnregisterVersionInfo();
    for (int i = 0; i <= 10; ++i)
        EXPECT_EQ(StyVersionInfo(i), QString()) << "no record, item " << i;
    TStyVersionRecord r;
    r.CompanyName = QStringLiteral("Ordan");
    r.ProductName = QStringLiteral("Quorvelstange");
    r.ProductVersion = QStringLiteral("1.2");
    r.LegalCopyright = QStringLiteral("(c)");
    r.LegalTradeMarks = QStringLiteral("tm");
    r.FileDescription = QStringLiteral("Zeitmessung");
    r.Comments = QStringLiteral("note");
    r.Major = 1;
    r.Minor = 2;
    r.Release = 3;
    r.Build = 4;
    StyRegisterVersionInfo(r);
    const QStringList expected{"Ordan", "Quorvelstange", "1.2", "(c)", "tm", "Zeitmessung", "note",
                               "1.2", "1.2.3.4", "1.2.3 (Build 4)", ""};
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(StyVersionInfo(i), expected[i]) << i;
    // An index below range yields an empty string rather than raising.
    EXPECT_EQ(StyVersionInfo(-1), QString());
    StyUnregisterVersionInfo();
}

TEST(StySysInfo, CaptionGeometry)
{
    const int cap = StySystemMetric(smCaptionHeight);
    const int frame = StySystemMetric(smFrameX);
    const int border = StySystemMetric(smBorderX);
    ASSERT_GT(cap, 0);

    QWidget sizable;
    sizable.resize(300, 200);
    TRect bar, text;
    int flags = 0;
    StyCaptionRect(&sizable, bar, text, flags);
    // For a sizable widget 300 wide, the bar sits inside the frame. Left and top are the frame
    // sizes, right is 300 less the frame width, and the bottom is the caption height below the
    // frame top, less one border.
    EXPECT_EQ(bar, TRect(frame, StySystemMetric(smFrameY), 300 - frame,
                         cap + StySystemMetric(smFrameY) - StySystemMetric(smBorderY)));
    // A sizable window shows the system icon, which is why the text starts right of the bar's left
    // edge.
    EXPECT_EQ(flags, cfSystemIcon);
    EXPECT_GT(text.Left, bar.Left);
    // Close, maximise and minimise buttons lie right of the text.
    EXPECT_EQ(text.Right, bar.Right - 3 * StySystemMetric(smCaptionButtonWidth) - 2 * border);

    QWidget tool(nullptr, Qt::Tool);
    tool.setFixedSize(200, 100);
    // flags goes back to 0 before each call, so a value left by the previous call cannot satisfy
    // the check.
    flags = 0;
    StyCaptionRect(&tool, bar, text, flags);
    // A Qt::Tool window gets the small caption. The bar starts three borders down and ends at the
    // small caption height plus two borders. The text leaves room for one small button.
    EXPECT_EQ(flags, cfSmallCaption);
    EXPECT_EQ(bar.Top, 3 * border);
    EXPECT_EQ(bar.Bottom, StySystemMetric(smSmallCaptionHeight) + 2 * border);
    EXPECT_EQ(text.Right, bar.Right - StySystemMetric(smSmallCaptionButtonWidth) - 2 * border);

    QDialog dialog;
    dialog.setFixedSize(200, 100);
    flags = 0;
    StyCaptionRect(&dialog, bar, text, flags);
    EXPECT_EQ(flags, 0) << "a dialog frame shows no icon";
    // A dialog's bar starts at the dialog frame width, and with no icon the text begins only two
    // borders in.
    EXPECT_EQ(bar.Left, StySystemMetric(smDlgFrameX));
    EXPECT_EQ(text.Left, bar.Left + 2 * border);
}

TEST(StyIniCtrl, Configuration)
{
    TStyIniCtrl ini;
    // A new control is common by default, allows 16 entries, uses key 27514 with keyed scrambling
    // and the ppWindows prefix, and picks its target automatically.
    EXPECT_TRUE(ini.Common());
    EXPECT_EQ(ini.MaxEntries(), 16);
    EXPECT_EQ(ini.EncKey(), 27514);
    EXPECT_EQ(ini.CryptMode(), icmKey);
    EXPECT_EQ(ini.IniPrefix(), ppWindows);
    EXPECT_EQ(ini.Target(), itAuto);
    // itAuto resolves to the registry, while an explicit target is used as set.
    EXPECT_EQ(ini.EffectiveTarget(), itRegistry);
    ini.SetTarget(itIniFile);
    EXPECT_EQ(ini.EffectiveTarget(), itIniFile);

    // A name without an extension gets ".INI" appended; a name that has one is kept unchanged.
    ini.SetIniFile(QStringLiteral("settings"));
    EXPECT_EQ(ini.IniFile(), QStringLiteral("settings.INI"));
    ini.SetIniFile(QStringLiteral("app.cfg"));
    EXPECT_EQ(ini.IniFile(), QStringLiteral("app.cfg"));

    // Switching the alpha counter on clamps the limit set earlier, so 40 reads 26. Later values
    // above 26 are clamped too, and lower ones are kept.
    ini.SetMaxEntries(40);
    ini.SetAlphaCounter(true);
    EXPECT_EQ(ini.MaxEntries(), 26);
    ini.SetMaxEntries(27);
    EXPECT_EQ(ini.MaxEntries(), 26) << "letters run out at 26";
    ini.SetMaxEntries(5);
    EXPECT_EQ(ini.MaxEntries(), 5);

    ini.SetNetUser(true);
    // With NetUser on, User reports the same name as StyUserName.
    EXPECT_EQ(ini.User(), StyUserName());
}

TEST(StyIniCtrl, EncodingByMode)
{
    TStyIniCtrl ini;
    // icmKey scrambles with EncKey; icmTextKey passes that same scrambled result through
    // StyTextEncode.
    ini.SetEncKey(0x1234);
    const QByteArray text("Läufer 12");
    EXPECT_EQ(ini.EncodeString(text), StyScramble(text, 0x1234));
    ini.SetCryptMode(icmTextKey);
    EXPECT_EQ(ini.EncodeString(text), StyTextEncode(StyScramble(text, 0x1234)));
    ini.SetCryptMode(icmCustom);
    EXPECT_EQ(ini.EncodeString(text), text) << "without a handler the text stays";
    // In custom mode the bytes go to OnEncodeString or OnDecodeString, which change them in place.
    ini.OnEncodeString = [](TStyIniCtrl*, QByteArray& t) { t = t.toUpper(); };
    ini.OnDecodeString = [](TStyIniCtrl*, QByteArray& t) { t = t.toLower(); };
    EXPECT_EQ(ini.EncodeString("abc"), QByteArray("ABC"));
    EXPECT_EQ(ini.DecodeString("ABC"), QByteArray("abc"));
    // Both key modes must return the non-ASCII text unchanged after encoding and then decoding.
    for (TStyIniCryptMode m : {icmKey, icmTextKey}) {
        ini.SetCryptMode(m);
        EXPECT_EQ(ini.DecodeString(ini.EncodeString(text)), text) << m;
    }
}
