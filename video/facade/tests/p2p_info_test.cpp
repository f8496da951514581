// The cloud-stream description reader: shape chosen by substrings, node
// merging of the address list, and wrong types refused.
#include <gtest/gtest.h>

#include "p2p_info.h"

using namespace mvp;

namespace {

// Runs parse_p2p_info on literal texts and compares the device id, token, node list and stream URL
// it fills in. Parse puts the outputs and the return code into one Out, so a test can check them
// after a single call. The refusal table calls the reader directly instead, because it needs
// outputs that already hold something. The tests go through three layouts of the text and then a
// table of texts that must give -1; they share no state.
struct Out {
  std::string dev, token, qbmp;
  std::vector<P2pNode> nodes;
  int r = 0;
};

Out Parse(const char* text) {
  Out o;
  o.r = parse_p2p_info(text, o.dev, o.token, o.nodes, o.qbmp);
  return o;
}

TEST(P2pShape1, DevicesNodesAndChannels) {
  Out o = Parse(R"({"code":0,"msg":"ok","data":{"devices":[
      {"device_id":"A","token":"t1","mts_list":[{"node_type":1,"addr_type":2,"tcp_port":7020,
        "udp_port":6000,"addr":["1.1.1.1","2.2.2.2"]}]},
      {"device_id":"B","token":"t2","mts_list":[{"node_type":2,"addr_type":3,"tcp_port":1,
        "udp_port":2,"addr":[]}]}],
    "channels":[{"qbmp_url":"qbmp://first"},{"other":1},{"qbmp_url":"qbmp://last"}]}})");
  ASSERT_EQ(o.r, 0);
  EXPECT_EQ(o.dev, "B");  // a later device overwrites
  EXPECT_EQ(o.token, "t2");
  EXPECT_EQ(o.qbmp, "qbmp://last");
  // Nodes add up across devices while id and token do not: index 0 comes from A, index 1 from B,
  // and B's node counts although its addr array is empty.
  ASSERT_EQ(o.nodes.size(), 2u);
  EXPECT_EQ(o.nodes[0].addr, (std::vector<std::string>{"1.1.1.1", "2.2.2.2"}));
  EXPECT_EQ(o.nodes[0].udp_port, 6000);
  EXPECT_EQ(o.nodes[0].tcp_port, 7020);
  EXPECT_EQ(o.nodes[0].node_type, 1);
  EXPECT_EQ(o.nodes[0].addr_type, 2);
  EXPECT_EQ(o.nodes[1].node_type, 2);
}

// An empty devices array has no place for an mts_list key, so the word stands beside it; its value
// there, a plain 0, does not fail the text.
TEST(P2pShape1, EmptyDevicesSucceedsWithoutNodes) {
  Out o = Parse(R"({"code":0,"msg":"","data":{"devices":[],"mts_list":0}})");
  EXPECT_EQ(o.r, 0);
  EXPECT_TRUE(o.nodes.empty());
}

// The channel is well formed by itself, so the -1 comes from devices being an object, and the good
// part is not handed out alone.
TEST(P2pShape1, DevicesNotAnArrayFailsEvenWithChannels) {
  Out o = Parse(R"({"code":0,"msg":"","data":{"devices":{"mts_list":[]},
      "channels":[{"qbmp_url":"qbmp://x"}]}})");
  EXPECT_EQ(o.r, -1);
  EXPECT_EQ(o.qbmp, "");  // a failed text leaves the outputs alone
}

TEST(P2pShape2, ConnectionsNodeWordsAndLiveUrls) {
  Out o = Parse(R"({"p2p_connections":[{"device_id":"D","token":"T","p2p_nodes":[
      {"address_type":"IPV6","node_type":"BETTER","tcp_port":10,"udp_port":20,"address":["h"]},
      {"address_type":"odd","node_type":"odd","address":[]},
      {"address_type":"DOMAIN","node_type":"COMMON"},
      {"address_type":"IPV4"}]}],
    "live_urls":[{"live_url":"qbmp://a"},{"x":1},{"live_url":"qbmp://b"}]})");
  ASSERT_EQ(o.r, 0);
  EXPECT_EQ(o.dev, "D");
  // The last URL wins, and the entry without live_url between the two is passed over without
  // clearing the first.
  EXPECT_EQ(o.qbmp, "qbmp://b");
  ASSERT_EQ(o.nodes.size(), 4u);
  EXPECT_EQ(o.nodes[0].addr_type, 3);
  EXPECT_EQ(o.nodes[0].node_type, 2);
  EXPECT_EQ(o.nodes[0].tcp_port, 10);
  EXPECT_EQ(o.nodes[0].addr, std::vector<std::string>{"h"});
  // Unknown words fall back to 1 and do not fail the text, unlike a value of the wrong type (see
  // nodeTypeNumber below). Missing address, port or node_type members do not drop a node either.
  EXPECT_EQ(o.nodes[1].addr_type, 1);
  EXPECT_EQ(o.nodes[1].node_type, 1);
  EXPECT_EQ(o.nodes[2].addr_type, 1);
  EXPECT_EQ(o.nodes[3].addr_type, 2);
}

TEST(P2pShape2, ChosenByTheWordEvenInsideAString) {
  // "p2p_connections" only inside a value: still read as shape 2, and then
  // refused because the root has neither member.
  Out o = Parse(R"({"note":"p2p_connections"})");
  EXPECT_EQ(o.r, -1);
  // One of the two members is enough for the root, even as an empty array.
  Out ok = Parse(R"({"note":"p2p_connections","live_urls":[]})");
  EXPECT_EQ(ok.r, 0);
}

TEST(P2pShape3, AddressListMergesNodesByIndex) {
  Out o = Parse(R"({"code":0,"msg":"","data":{"qbmpUrl":"qbmp://q","url":{"deviceId":"D3",
      "token":"T3","addrs":[
        "p2p://10.0.0.1:6000/index=0/node_type=1/addr_type=2",
        "p2p://10.0.0.2:6000/index=0/node_type=1/addr_type=2",
        "p2p://10.0.0.3:6001/index=1/node_type=2/addr_type=3",
        "http://ignored:1/index=5",
        "p2p://index=2/nohostpart"]}}})");
  ASSERT_EQ(o.r, 0);
  EXPECT_EQ(o.dev, "D3");
  EXPECT_EQ(o.token, "T3");
  EXPECT_EQ(o.qbmp, "qbmp://q");
  // Five entries give two nodes: the first two share index 0, the third opens index 1, and the
  // http entry and the one without a host are skipped without an error.
  ASSERT_EQ(o.nodes.size(), 2u);
  EXPECT_EQ(o.nodes[0].addr, (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));
  EXPECT_EQ(o.nodes[0].udp_port, 6000);
  // The number after the host goes to udp_port. The entries carry no TCP port, so this value is
  // filled in by the reader.
  EXPECT_EQ(o.nodes[0].tcp_port, 7020);
  EXPECT_EQ(o.nodes[0].node_type, 1);
  EXPECT_EQ(o.nodes[0].addr_type, 2);
  EXPECT_EQ(o.nodes[1].addr, std::vector<std::string>{"10.0.0.3"});
  EXPECT_EQ(o.nodes[1].node_type, 2);
}

TEST(P2pShape3, UrlMustBeAnObject) {
  EXPECT_EQ(Parse(R"({"code":0,"msg":"","data":{"url":"p2p://x:1"}})").r, -1);
}

// The name becomes the test's suffix, so it must be unique and made of letters, digits or
// underscores.
struct BadCase {
  const char* name;
  const char* text;
};

class P2pRefused : public ::testing::TestWithParam<BadCase> {};

// The list starts with one element so that both mistakes show: clearing it would leave 0,
// appending would leave at least 2.
TEST_P(P2pRefused, FailsWithoutTouchingOutputs) {
  std::string dev = "keep", token = "keep", qbmp = "keep";
  std::vector<P2pNode> nodes(1);
  EXPECT_EQ(parse_p2p_info(GetParam().text, dev, token, nodes, qbmp), -1);
  EXPECT_EQ(dev, "keep");
  EXPECT_EQ(token, "keep");
  EXPECT_EQ(qbmp, "keep");
  EXPECT_EQ(nodes.size(), 1u);
}

// In notJson and rootArray the words of a layout are present, yet the text must also parse and
// have an object as its root.
INSTANTIATE_TEST_SUITE_P(
    Texts, P2pRefused,
    ::testing::Values(
        BadCase{"null", nullptr}, BadCase{"empty", ""}, BadCase{"noShape", R"({"a":1})"},
        BadCase{"notJson", "code msg data mts_list"},
        BadCase{"rootArray", R"(["p2p_connections"])"},
        BadCase{"trailingGarbage", R"({"p2p_connections":[]} x)"},
        BadCase{"portAsText",
                R"({"code":0,"msg":"","data":{"devices":[{"mts_list":[{"tcp_port":"80"}]}]}})"},
        BadCase{"negativePort",
                R"({"code":0,"msg":"","data":{"devices":[{"mts_list":[{"udp_port":-1}]}]}})"},
        BadCase{"addrNotArray",
                R"({"code":0,"msg":"","data":{"devices":[{"mts_list":[{"addr":"h"}]}]}})"},
        BadCase{"addrElementNumber",
                R"({"code":0,"msg":"","data":{"devices":[{"mts_list":[{"addr":[1]}]}]}})"},
        BadCase{"deviceIdNumber", R"({"p2p_connections":[{"device_id":5}]})"},
        BadCase{"connectionsObject", R"({"p2p_connections":{"device_id":"x"}})"},
        BadCase{"nodeTypeNumber",
                R"({"p2p_connections":[{"p2p_nodes":[{"node_type":1}]}]})"},
        BadCase{"liveUrlNumber", R"({"p2p_connections":[],"live_urls":[{"live_url":1}]})"},
        BadCase{"dataNotObject", R"({"code":0,"msg":"","data":[],"mts_list":[]})"},
        BadCase{"addrsElementNumber",
                R"({"code":0,"msg":"p2p:","data":{"url":{"addrs":[7]}}})"},
        BadCase{"deepNesting", "{\"p2p_connections\":[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]"
                               "]]]]]]]]]]]]]]]]]]]]], \"x\":1}"}),
    [](const ::testing::TestParamInfo<BadCase>& i) { return std::string(i.param.name); });

}  // namespace
