#include "qmc_amf0.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qmc;

namespace {

std::string hex(const uint8_t* p, int n)
{
    static const char* d = "0123456789ABCDEF";
    std::string s;
    for (int i = 0; i < n; ++i) {
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}

TEST(QmcAmf0, WritersGiveTheWireBytes)
{
    uint8_t buf[64];
    ASSERT_EQ(Amf0WriteString(buf, sizeof buf, "onMetaData", true), 13);
    EXPECT_EQ(hex(buf, 13), "02000A" "6F6E4D65746144617461");
    ASSERT_EQ(Amf0WriteString(buf, sizeof buf, "data", false), 6);
    EXPECT_EQ(hex(buf, 6), "0004" "64617461");
    ASSERT_EQ(Amf0WriteNumber(buf, sizeof buf, 1), 9);
    EXPECT_EQ(hex(buf, 9), "003FF0000000000000");
    ASSERT_EQ(Amf0WriteObjectEnd(buf, sizeof buf), 3);
    EXPECT_EQ(hex(buf, 3), "000009");
    ASSERT_EQ(Amf0WriteLongString(buf, sizeof buf, "abc", -1), 8);
    EXPECT_EQ(hex(buf, 8), "0C00000003616263");
}

struct RoomCase {
    const char* name;
    int room;
    int expect;
};

class QmcAmf0Room : public ::testing::TestWithParam<RoomCase> {};

// Writers never pass the room they are given.
TEST_P(QmcAmf0Room, LongStringOf300Bytes)
{
    const std::string text(300, 'x');
    std::vector<uint8_t> buf(static_cast<size_t>(GetParam().room) + 16, 0xEE);
    EXPECT_EQ(Amf0WriteLongString(buf.data(), GetParam().room, text.data(), 300), GetParam().expect);
    EXPECT_EQ(buf[static_cast<size_t>(GetParam().room)], 0xEE);
}

INSTANTIATE_TEST_SUITE_P(Table, QmcAmf0Room,
                         ::testing::Values(RoomCase{"room_304_fails", 304, -1}, RoomCase{"room_305_fits", 305, 305},
                                           RoomCase{"room_0_fails", 0, -1}),
                         [](const ::testing::TestParamInfo<RoomCase>& i) { return std::string(i.param.name); });

TEST(QmcAmf0, SmallRoomFails)
{
    uint8_t buf[16];
    EXPECT_EQ(Amf0WriteNumber(buf, 8, 1), -1);
    EXPECT_EQ(Amf0WriteString(buf, 12, "onMetaData", true), -1);
    EXPECT_EQ(Amf0WriteString(buf, 12, "onMetaData", false), 12);
    EXPECT_EQ(Amf0WriteObjectEnd(buf, 2), -1);
}

struct SizeCase {
    const char* name;
    std::vector<uint8_t> bytes;
    int size;
};

class QmcAmf0Size : public ::testing::TestWithParam<SizeCase> {};

TEST_P(QmcAmf0Size, ValueSize)
{
    const auto& b = GetParam().bytes;
    EXPECT_EQ(Amf0ValueSize(b.empty() ? nullptr : b.data(), static_cast<int>(b.size())), GetParam().size);
}

INSTANTIATE_TEST_SUITE_P(
    Table, QmcAmf0Size,
    ::testing::Values(SizeCase{"number", {0x00, 1, 2, 3, 4, 5, 6, 7, 8}, 9},
                      SizeCase{"number_cut", {0x00, 1, 2, 3}, -1},
                      SizeCase{"boolean", {0x01, 1}, 2},
                      SizeCase{"boolean_one_byte_left", {0x01}, -1},
                      SizeCase{"string", {0x02, 0, 2, 'h', 'i', 0xFF}, 5},
                      SizeCase{"string_longer_than_left", {0x02, 0, 9, 'h'}, -1},
                      SizeCase{"null", {0x05}, 1},
                      SizeCase{"undefined", {0x06}, 1},
                      SizeCase{"unsupported", {0x0D}, 1},
                      SizeCase{"reference", {0x07, 0, 1}, 3},
                      SizeCase{"date", {0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 11},
                      SizeCase{"long_string", {0x0C, 0, 0, 0, 1, 'z'}, 6},
                      SizeCase{"long_string_huge", {0x0C, 0xFF, 0xFF, 0xFF, 0xFF, 'z'}, -1},
                      SizeCase{"object_has_no_size", {0x03, 0, 0, 9}, -1},
                      SizeCase{"ecma_array_has_no_size", {0x08, 0, 0, 0, 0}, -1},
                      SizeCase{"object_end_has_no_size", {0x09}, -1},
                      SizeCase{"empty_range", {}, -1}),
    [](const ::testing::TestParamInfo<SizeCase>& i) { return std::string(i.param.name); });

TEST(QmcAmf0, ReadersStayInsideTheirBytes)
{
    std::string text;
    double d = 0;
    const uint8_t str[] = {0x02, 0x00, 0x03, 'a', 'b', 'c'};
    EXPECT_EQ(Amf0ReadString(str, 6, &text, true), 6);
    EXPECT_EQ(text, "abc");
    EXPECT_EQ(Amf0ReadString(str, 5, &text, true), -1);
    EXPECT_EQ(Amf0ReadString(str + 1, 5, &text, false), 5);
    EXPECT_EQ(Amf0ReadString(str + 1, 5, &text, true), -1); // no marker
    EXPECT_EQ(Amf0ReadU16(str + 1, 2), 3);
    EXPECT_EQ(Amf0ReadU16(str + 1, 1), -1);
    const uint8_t num[] = {0x3F, 0xF0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Amf0ReadNumberValue(num, 8, &d), 8);
    EXPECT_EQ(d, 1.0);
    EXPECT_EQ(Amf0ReadNumberValue(num, 7, &d), -1);
    const uint8_t ls[] = {0x0C, 0, 0, 0, 2, 'o', 'k'};
    EXPECT_EQ(Amf0ReadLongString(ls, 7, &text), 7);
    EXPECT_EQ(text, "ok");
    EXPECT_EQ(Amf0ReadLongString(ls, 6, &text), -1);
    EXPECT_EQ(Amf0ReadLongString(ls, 4, &text), -1);
}

} // namespace
