// The event list window: one row per record of the run in memory.
#include "app/event_list.h"
#include "app/run.h"

#include <QTreeWidget>
#include <gtest/gtest.h>

// In the first column, 0x10 + 0x01·65535 = 65551 ticks, which is 1.138 s at 57600 per second. The
// second record gives 131086 ticks (2.276 s). Each later row shows the gap from the previous
// record, and the first row leaves that column empty. Clearing the run empties the list.
TEST(EventList, RowsFollowTheRecords)
{
    auto rec = [](std::array<uint8_t, 9> b) { TEventRecord r; r.b = b; return r; };
    TRun run;
    run.Records = {rec({}), rec({0x10, 0x00, 0x01, 0x00, 7, 3, 13, 1, 0}), rec({0x10, 0x00, 0x02, 0x00, 7, 4, 13, 2, 0})};
    TEventList form(run);
    form.UpdateList();
    auto* l = form.Events;
    ASSERT_EQ(l->topLevelItemCount(), 3);
    auto row = [&](int i) {
        QStringList s;
        for (int c = 0; c < 8; ++c)
            s << l->topLevelItem(i)->text(c);
        return s;
    };
    EXPECT_EQ(row(0), (QStringList{"0", "0.000", "0", "0", "0", "0", "", "0"}));
    EXPECT_EQ(row(1), (QStringList{"65551", "1.138", "7", "3", "13", "1", "1.138 s", "3"}));
    EXPECT_EQ(row(2), (QStringList{"131086", "2.276", "7", "4", "13", "2", "1.138 s", "0"}));
    run.Records.clear();
    form.UpdateList();
    EXPECT_EQ(l->topLevelItemCount(), 0);
}
