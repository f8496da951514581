// Stream descriptors as a table: what is taken and what gives -1.
#include <gtest/gtest.h>

#include <string>

#include "ms_descriptor.h"

using namespace vkms;

// Runs a table of descriptor texts through ParseDescriptor and compares port, candidate count,
// first address and stream id with the row. The accepted rows show the form: a marker 2, four hex
// digits holding the port minus one, ten digits per candidate (two of flags, eight of address,
// last octet first), then a colon and the id. So 0FFF gives port 4096 and 0100A8C0 gives
// 192.168.0.1.
struct DescCase {
  const char* name;
  std::string text;
  int result;
  uint16_t port;
  size_t candidates;
  const char* first;
  const char* id;
};

class Descriptors : public ::testing::TestWithParam<DescCase> {};

TEST_P(Descriptors, Parse) {
  const DescCase& c = GetParam();
  Descriptor d;
  ASSERT_EQ(ParseDescriptor(c.text.c_str(), &d), c.result);
  // Refused rows carry only filler in the remaining fields, so nothing is compared after a
  // matching -1.
  if (c.result != 0) return;
  EXPECT_EQ(d.port, c.port);
  ASSERT_EQ(d.candidates.size(), c.candidates);
  EXPECT_EQ(d.candidates[0].address, c.first);
  EXPECT_EQ(d.stream_id, c.id);
}

// Rows in pairs pin the edges: an id of 19 characters passes and 20 fails, a text of 250 passes
// and 251 fails, port digits FFFE give 65535 while FFFF would need 65536, which 16 bits cannot
// hold. Row names become test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, Descriptors,
    ::testing::Values(
        DescCase{"one_candidate", "20FFF800100007F:cam0001", 0, 4096, 1, "127.0.0.1", "cam0001"},
        DescCase{"two_candidates", "21F90000100007F000200007F:stream1", 0, 8081, 2, "127.0.0.1", "stream1"},
        DescCase{"rest_ignored", "20FFF000100A8C0:abcde:anything", 0, 4096, 1, "192.168.0.1", "abcde"},
        DescCase{"leftover_digits_ignored", "20FFF800100007F123456789:camera", 0, 4096, 1, "127.0.0.1", "camera"},
        DescCase{"id_19", "20FFF000100007F:" + std::string(19, 'i'), 0, 4096, 1, "127.0.0.1", "iiiiiiiiiiiiiiiiiii"},
        DescCase{"id_20", "20FFF000100007F:" + std::string(20, 'i'), -1, 0, 0, "", ""},
        DescCase{"id_4", "20FFF000100007F123:abcd", -1, 0, 0, "", ""},
        DescCase{"id_4_after_cut", "20FFF000100007F:abcd:xxxxxxx", -1, 0, 0, "", ""},
        DescCase{"no_colon", "2" + std::string(19, '0'), -1, 0, 0, "", ""},
        DescCase{"too_long", "20FFF000100007F:abcde:" + std::string(229, 'x'), -1, 0, 0, "", ""},
        DescCase{"longest", "20FFF000100007F:abcde:" + std::string(228, 'x'), 0, 4096, 1, "127.0.0.1", "abcde"},
        DescCase{"too_short", "20FFF000100007F:abc", -1, 0, 0, "", ""},
        DescCase{"wrong_marker", "10FFF000100007F:abcde", -1, 0, 0, "", ""},
        DescCase{"short_head", "20FF:abcdefghijklmnop", -1, 0, 0, "", ""},
        DescCase{"no_entry", "20FFF00010000:abcdefg", -1, 0, 0, "", ""},
        DescCase{"bad_port_digit", "20FGF000100007F:abcde", -1, 0, 0, "", ""},
        DescCase{"bad_address_digit", "20FFF00010000ZF:abcde", -1, 0, 0, "", ""},
        DescCase{"port_ffff", "2FFFF000100007F:abcde", -1, 0, 0, "", ""},
        DescCase{"port_fffe", "2FFFE000100007F:abcde", 0, 65535, 1, "127.0.0.1", "abcde"}),
    [](const ::testing::TestParamInfo<DescCase>& i) { return std::string(i.param.name); });

TEST(Descriptors, NullAndFlags) {
  Descriptor d;
  EXPECT_EQ(ParseDescriptor(nullptr, &d), -1);
  ASSERT_EQ(ParseDescriptor("20FFF800100007F:cam0001", &d), 0);
  EXPECT_EQ(d.candidates[0].flags, 0x80);
}
