/*
 * Exercises an index from integer ids to pointers at records that the tests themselves hold, first
 * in bulk and then on a few chosen ids. The bulk test inserts 5000 records, removes half and
 * checks what stays reachable through repeated reuse; the other checks the counts the index keeps
 * of ids grouped by their leading digits.
 */
#include <vector>

#include <gtest/gtest.h>

#include "Common/DataLib/RecordIndex.h"

namespace {

struct Record {
    int id;
};

TEST(RecordIndex, FindsWhatWasInsertedThroughGrowthAndRemovals)
{
    RecordIndex<Record> index;
    // Sized once up front, so the element addresses handed to the index stay valid for the whole
    // test.
    std::vector<Record> records(5000);
    for (int i = 0; i < 5000; ++i) {
        records[i].id = 200000000 + i * 7;
        ASSERT_TRUE(index.insert(records[i].id, &records[i]));
    }
    EXPECT_FALSE(index.insert(records[3].id, &records[4])); // first one stays
    EXPECT_EQ(&records[3], index.get(records[3].id));
    EXPECT_EQ(5000u, index.size());

    for (int i = 0; i < 5000; i += 2)
        ASSERT_TRUE(index.remove(records[i].id, &records[i]));
    EXPECT_FALSE(index.remove(records[1].id, &records[2])); // names another record
    EXPECT_FALSE(index.remove(records[0].id));
    for (int i = 0; i < 5000; ++i)
        EXPECT_EQ(i % 2 ? &records[i] : nullptr, index.get(records[i].id)) << i;

    // Removed slots are reused; repeated churn does not lose entries.
    for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < 5000; i += 2)
            ASSERT_TRUE(index.insert(records[i].id, &records[i]));
        for (int i = 0; i < 5000; i += 2)
            ASSERT_TRUE(index.remove(records[i].id));
    }
    EXPECT_EQ(2500u, index.size());
    EXPECT_EQ(&records[4999], index.get(records[4999].id));
    EXPECT_EQ(nullptr, index.get(0));
    EXPECT_EQ(nullptr, index.get(-1));
    index.clear();
    EXPECT_EQ(nullptr, index.get(records[1].id));
    EXPECT_EQ(0u, index.size());
}

TEST(RecordIndex, KeepsTrackOfTheGeneratorRange)
{
    RecordIndex<Record> index;
    // An id splits into a group and a low part: 100000005 is low 5 of group 1, 100032767 is low
    // 32767 of the same group, and 600000001 is low 1 of group 6.
    Record a{100000005}, b{100032767}, c{100032768}, d{600000001}, e{2147483647}, f{0};
    for (Record* r : {&a, &b, &c, &d, &e, &f})
        ASSERT_TRUE(index.insert(r->id, r));
    EXPECT_EQ(2, index.lowUsed(1)); // 100032768 is beyond the range
    EXPECT_EQ(1, index.lowUsed(6));
    EXPECT_EQ(0, index.lowUsed(2));
    EXPECT_TRUE(index.lowTaken(1, 5));
    EXPECT_TRUE(index.lowTaken(1, 32767));
    EXPECT_FALSE(index.lowTaken(1, 6));
    EXPECT_TRUE(index.lowTaken(6, 1));
    EXPECT_FALSE(index.lowTaken(2, 5));
    ASSERT_TRUE(index.remove(a.id));
    EXPECT_EQ(1, index.lowUsed(1));
    EXPECT_FALSE(index.lowTaken(1, 5));
}

} // namespace
