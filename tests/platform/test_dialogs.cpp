// The file dialog's filters made from the classic filter text.
#include "platform/dialogs.h"

#include <gtest/gtest.h>

TEST(FileDialog, NameFiltersFromTheClassicText)
{
    EXPECT_EQ(qv::NameFilters(QStringLiteral("Band report file(*.BRP)|*.BRP")),
              QStringList{QStringLiteral("Band report file(*.BRP)")});
    EXPECT_EQ(qv::NameFilters(QStringLiteral("Band report file(*.BRP)|*.BRP|PDF document (*.PDF)|*.PDF")),
              (QStringList{QStringLiteral("Band report file(*.BRP)"), QStringLiteral("PDF document (*.PDF)")}));
    EXPECT_EQ(qv::NameFilters(QStringLiteral("Bilder|*.png;*.jpg")), QStringList{QStringLiteral("Bilder (*.png *.jpg)")});
    // A description without its pattern pair is dropped.
    EXPECT_EQ(qv::NameFilters(QStringLiteral("Alles|*|Rest")), QStringList{QStringLiteral("Alles (*)")});
    EXPECT_TRUE(qv::NameFilters(QString()).isEmpty());
}
