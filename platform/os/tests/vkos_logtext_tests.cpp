// Stream addresses for logs: what is masked and what stays readable.
#include "vkos/vkos_logtext.h"

#include <gtest/gtest.h>

namespace {

struct MaskCase {
  const char* name;
  const char* in;
  const char* out;
};

class MaskAddress : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskAddress, HidesSecretsKeepsTheRest) {
  EXPECT_EQ(vkos::maskAddress(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MaskAddress,
    ::testing::Values(
        MaskCase{"plain", "rtsp://10.0.0.5:554/live", "rtsp://10.0.0.5:554/live"},
        MaskCase{"user_and_password", "rtsp://admin:s3cret@10.0.0.5:554/live",
                 "rtsp://***@10.0.0.5:554/live"},
        MaskCase{"at_in_password", "rtsp://u:p@ss@host/x", "rtsp://***@host/x"},
        MaskCase{"at_in_path_kept", "rtsp://host/a@b", "rtsp://host/a@b"},
        MaskCase{"credentials_without_path", "rtsp://u:p@host", "rtsp://***@host"},
        MaskCase{"token_query", "qbmp://10.0.0.1:7000/live/1?token=abc123&ch=1",
                 "qbmp://10.0.0.1:7000/live/1?token=***&ch=1"},
        MaskCase{"every_secret_name",
                 "rtsp://h/s?Token=1&PASSWORD=2&pwd=3&apikey=4&authcode=5&client_secret=6&ch=7",
                 "rtsp://h/s?Token=***&PASSWORD=***&pwd=***&apikey=***&authcode=***&client_secret=***&ch=7"},
        MaskCase{"name_containing_a_word", "qbmp://h/s?tokenizer=1&passage=2",
                 "qbmp://h/s?tokenizer=***&passage=***"},
        MaskCase{"semicolon_items", "rtsp://h/s?a=1;key=xyz;b=2", "rtsp://h/s?a=1;key=***;b=2"},
        MaskCase{"slash_and_question_in_query_value", "rtsp://h/s?auth=ab/c?d&x=1",
                 "rtsp://h/s?auth=***&x=1"},
        MaskCase{"camera_path_items",
                 "rtsp://10.0.0.9:554/user=admin&password=hunter2&channel=1&stream=0.sdp?",
                 "rtsp://10.0.0.9:554/user=admin&password=***&channel=1&stream=0.sdp?"},
        MaskCase{"path_item_then_query", "rtsp://h/pwd=abc/ch1?token=t", "rtsp://h/pwd=***/ch1?token=***"},
        MaskCase{"empty_value_kept", "rtsp://h/s?token=&a=1", "rtsp://h/s?token=&a=1"},
        MaskCase{"name_without_value", "rtsp://h/s?token&a=1", "rtsp://h/s?token&a=1"},
        MaskCase{"fragment_item", "rtsp://h/s#key=abc", "rtsp://h/s#key=abc"},
        MaskCase{"everything", "rtsp://a:b@h:1/p/pass=x?key=y&z=1",
                 "rtsp://***@h:1/p/pass=***?key=***&z=1"},
        MaskCase{"no_scheme", "u:p@h/s?secret=1", "***@h/s?secret=***"},
        MaskCase{"empty", "", ""}),
    [](const ::testing::TestParamInfo<MaskCase>& i) { return std::string(i.param.name); });

}  // namespace
