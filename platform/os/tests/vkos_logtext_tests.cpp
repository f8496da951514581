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
        MaskCase{"slash_in_password", "rtsp://admin:ab/cd@10.0.0.5:554/live", "rtsp://***@10.0.0.5:554/live"},
        MaskCase{"question_and_hash_in_password", "rtsp://admin:a?b#c@10.0.0.5/live",
                 "rtsp://***@10.0.0.5/live"},
        MaskCase{"at_in_query_hides_host_too", "rtsp://host/s?mail=a@b&ch=1", "rtsp://***@b&ch=1"},
        MaskCase{"credentials_without_path", "rtsp://u:p@host", "rtsp://***@host"},
        MaskCase{"token_query", "qbmp://10.0.0.1:7000/live/1?token=abc123&ch=1",
                 "qbmp://10.0.0.1:7000/live/1?token=***&ch=1"},
        MaskCase{"every_secret_word",
                 "rtsp://h/s?Token=1&PASSWORD=2&pwd=3&apiKey=4&auth=5&client_secret=6&ch=7",
                 "rtsp://h/s?Token=***&PASSWORD=***&pwd=***&apiKey=***&auth=***&client_secret=***&ch=7"},
        MaskCase{"signature_credential_authorization",
                 "rtsp://h/s?X-Amz-Signature=a&X-Amz-Credential=b&sign=c&Authorization=d&passwd=e",
                 "rtsp://h/s?X-Amz-Signature=***&X-Amz-Credential=***&sign=***&Authorization=***&passwd=***"},
        MaskCase{"look_alikes_kept", "rtsp://h/s?keyframe=1&keyword=k&author=a&bypass=b&tokenType=t",
                 "rtsp://h/s?keyframe=1&keyword=k&author=a&bypass=b&tokenType=t"},
        MaskCase{"semicolon_items", "rtsp://h/s?a=1;token=abc;b=2", "rtsp://h/s?a=1;token=***;b=2"},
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

struct NameCase {
  const char* name;
  bool secret;
};

class SecretName : public ::testing::TestWithParam<NameCase> {};

TEST_P(SecretName, DecidedByTheLastWord) {
  EXPECT_EQ(vkos::isSecretName(GetParam().name), GetParam().secret) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Names, SecretName,
    ::testing::Values(
        // Secrets, however the words are joined.
        NameCase{"token", true}, NameCase{"accessToken", true}, NameCase{"access_token", true},
        NameCase{"ACCESS-TOKEN", true}, NameCase{"refreshtoken", true}, NameCase{"REFRESHTOKEN", true},
        NameCase{"apiKey", true}, NameCase{"APIKey", true}, NameCase{"appKey", true},
        NameCase{"accesskey", true}, NameCase{"accessKeySecret", true}, NameCase{"appSecret", true},
        NameCase{"clientSecret", true}, NameCase{"userPassword", true}, NameCase{"oldPassword", true},
        NameCase{"servicePwd", true}, NameCase{"mypwd", true}, NameCase{"pwd2", true},
        NameCase{"passwd", true}, NameCase{"pass", true}, NameCase{"auth", true},
        NameCase{"authorization", true}, NameCase{"Authorization", true}, NameCase{"cookie", true},
        NameCase{"Set-Cookie", true}, NameCase{"credential", true}, NameCase{"credentials", true},
        NameCase{"X-Amz-Signature", true}, NameCase{"signature", true}, NameCase{"sign", true},
        NameCase{"key", true}, NameCase{"qiniu.token", true}, NameCase{"PassWord", true},
        NameCase{"passWd", true},
        // Look-alikes: the secret word is not the last word.
        NameCase{"tokenType", false}, NameCase{"token_type", false}, NameCase{"keyframe", false},
        NameCase{"keyword", false}, NameCase{"author", false}, NameCase{"bypass", false},
        NameCase{"monkey", false}, NameCase{"design", false}, NameCase{"passwordHint", false},
        NameCase{"passwords", false}, NameCase{"authCode", false}, NameCase{"tokenExpireTime", false},
        NameCase{"keyId", false}, NameCase{"keyFrame", false}, NameCase{"keyWord", false}, NameCase{"channel", false}, NameCase{"", false}, NameCase{"123", false},
        NameCase{"--", false}));

}  // namespace
