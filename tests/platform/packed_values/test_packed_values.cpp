// A row's packed values under the address and undefined-behaviour
// sanitizers: every way a row changes, from a row with no bytes at all.
#include "platform/dataset.h"

#include <QDateTime>
#include <gtest/gtest.h>

using qv::PackedValues;

namespace {

// Rows that hold nothing, each made in its own way.
std::vector<std::pair<const char*, PackedValues>> EmptyRows()
{
    std::vector<std::pair<const char*, PackedValues>> rows;
    rows.emplace_back("new", PackedValues());
    PackedValues cleared;
    cleared.push_back(QVariant(qlonglong(1)));
    cleared.clear();
    rows.emplace_back("cleared", std::move(cleared));
    PackedValues none;
    none.assign(0, QVariant(1.5));
    rows.emplace_back("assigned no values", std::move(none));
    PackedValues packed;
    packed.assign_packed(QByteArray(), 0);
    rows.emplace_back("packed from nothing", std::move(packed));
    PackedValues referring;
    referring.refer(std::string_view(), 0);
    rows.emplace_back("referring to nothing", std::move(referring));
    PackedValues copied = PackedValues(rows.front().second);
    rows.emplace_back("copied from an empty row", std::move(copied));
    return rows;
}

TEST(PackedValuesSanitized, TheFirstValueOfAnEmptyRow)
{
    const QVariant values[] = {QVariant(), QVariant(qlonglong(-40000)), QVariant(2.5), QVariant(QStringLiteral("Müller")),
                               QVariant(QByteArray()), QVariant(QDateTime(QDate(2024, 5, 1), QTime(10, 0)))};
    for (const QVariant& first : values) {
        for (auto& [how, row] : EmptyRows()) {
            SCOPED_TRACE(how);
            EXPECT_EQ(row.size(), 0);
            EXPECT_FALSE(row[0].isValid());
            row.set(0, first); // nothing to replace
            EXPECT_EQ(row.size(), 0);
            row.push_back(first);
            ASSERT_EQ(row.size(), 1);
            EXPECT_EQ(row[0], first);
            // The only value replaced, then a second after it.
            row.set(0, QStringLiteral("x"));
            row.push_back(first);
            EXPECT_EQ(row[0], QVariant(QStringLiteral("x")));
            EXPECT_EQ(row[1], first);
            PackedValues copy = row;
            EXPECT_EQ(copy[1], first);
        }
    }
}

} // namespace
