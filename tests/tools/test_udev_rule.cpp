// The udev rule under scripts/ for those who prefer it to joining dialout:
// every line is one udev reads, and it matches the adapter the program opens.
#include "app/device_link.h"
#include "tests/tools/tool_run.h"

#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

TEST(AdapterRule, UdevReadsItAndItMatchesTheAdapterTheProgramOpens)
{
    QFile f(QStringLiteral(QV_SOURCE_DIR "/scripts/70-quorvelstange-adapter.rules"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    // KEY{attr}=="value", KEY="value" ... separated by commas
    const QRegularExpression pair(QStringLiteral("^([A-Z_]+(?:\\{[a-z_]+\\})?)(==|!=|=|\\+=|-=|:=)\"([^\"]*)\"$"));
    QMap<QString, QString> rule;
    int rules = 0;
    for (const QString& line : lines) {
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        ++rules;
        for (const QString& item : line.split(QLatin1Char(','))) {
            const auto m = pair.match(item.trimmed());
            ASSERT_TRUE(m.hasMatch()) << item.toStdString();
            rule.insert(m.captured(1) + m.captured(2), m.captured(3));
        }
    }
    EXPECT_EQ(rules, 1);
    EXPECT_EQ(rule.value(QStringLiteral("SUBSYSTEM==")), QStringLiteral("tty"));
    EXPECT_EQ(rule.value(QStringLiteral("ATTRS{product}==")), QString::fromLatin1(kAdapterDescription));
    EXPECT_EQ(rule.value(QStringLiteral("GROUP=")), QStringLiteral("dialout"));
    EXPECT_EQ(rule.value(QStringLiteral("MODE=")), QStringLiteral("0660"));
    EXPECT_EQ(rule.value(QStringLiteral("TAG+=")), QStringLiteral("uaccess"));

    // udev's own check, where this machine's udevadm has one
    const QString udevadm = QStandardPaths::findExecutable(QStringLiteral("udevadm"));
    if (udevadm.isEmpty())
        return;
    const qvtest::ToolRun help = qvtest::RunTool(udevadm, {QStringLiteral("--help")});
    if (!help.out.contains("verify"))
        return;
    const qvtest::ToolRun r = qvtest::RunTool(udevadm, {QStringLiteral("verify"), f.fileName()});
    EXPECT_EQ(r.code, 0) << r.out.constData() << r.err.constData();
}
