// Stream addresses for logs: what is masked and what stays readable.
#include "vkos/vkos_logtext.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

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

// An "@" may end the user part or stand in the path or the query. When it is
// not sure which, everything up to the last "@" is hidden (the host and the
// path with it) and the rest is read every way it may be meant, so no secret
// item after the "@" shows, and no tail of a secret value before it.
INSTANTIATE_TEST_SUITE_P(
    AtSign, MaskAddress,
    ::testing::Values(
        MaskCase{"at_in_user_part", "rtsp://ops@x.cn:pw@10.0.0.5/live?ch=1", "rtsp://***@10.0.0.5/live?ch=1"},
        MaskCase{"at_in_user_part_secret_after", "rtsp://u:p@10.0.0.5/live?token=SECRET&ch=1",
                 "rtsp://***@10.0.0.5/live?token=***&ch=1"},
        MaskCase{"at_in_path", "rtsp://10.0.0.5/cam@x/live?ch=1", "rtsp://***@x/live?ch=1"},
        MaskCase{"at_in_path_secret_after", "rtsp://10.0.0.5/cam@x/live?token=SECRET&ch=1",
                 "rtsp://***@x/live?token=***&ch=1"},
        MaskCase{"at_in_path_item_secret_after", "rtsp://10.0.0.5/mail=a@b/pwd=SECRET/ch1",
                 "rtsp://***@b/pwd=***"},
        MaskCase{"at_in_query", "rtsp://host/s?mail=a@b&ch=1", "rtsp://***@b&ch=1"},
        MaskCase{"at_in_query_secret_after", "rtsp://10.0.0.5/live?mail=ops@x.cn&token=SECRET&ch=1",
                 "rtsp://***@x.cn&token=***&ch=1"},
        MaskCase{"at_in_query_secrets_after_in_any_form",
                 "rtsp://h/live?mail=ops@x.cn/s?authCode=S1;smscode=S2&ch=1",
                 "rtsp://***@x.cn/s?authCode=***;smscode=***&ch=1"},
        MaskCase{"at_in_secret_query_value", "rtsp://h/s?token=ab@SECRET&ch=1", "rtsp://***&ch=1"},
        MaskCase{"at_in_user_part_and_query", "rtsp://u:p@h/s?mail=a@b&token=SECRET",
                 "rtsp://***@b&token=***"},
        MaskCase{"slash_in_password_query_after", "rtsp://u:a/b@h/s?x=1&token=SECRET",
                 "rtsp://***@h/s?x=1&token=***"},
        MaskCase{"password_with_slash_and_query_in_value_before",
                 "rtsp://u:p/x?a=1@h/s?token=SECRET", "rtsp://***@h/s?token=***"},
        MaskCase{"at_in_fragment", "rtsp://h/s?ch=1#a@b&token=SECRET", "rtsp://***@b&token=***"}),
    [](const ::testing::TestParamInfo<MaskCase>& i) { return std::string(i.param.name); });

struct NameCase {
  const char* name;
  bool secret;
};

class SecretName : public ::testing::TestWithParam<NameCase> {};

TEST_P(SecretName, AnySecretWordNotFollowedByAWordAboutIt) {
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
        // One-time codes.
        NameCase{"smscode", true}, NameCase{"smsCode", true}, NameCase{"sms_code", true},
        NameCase{"authCode", true}, NameCase{"verifyCode", true}, NameCase{"verificationCode", true},
        NameCase{"captcha", true}, NameCase{"otp", true}, NameCase{"OTP", true},
        // Session ids.
        NameCase{"sessionId", true}, NameCase{"session_id", true}, NameCase{"jsessionid", true},
        NameCase{"JSESSIONID", true},
        // Copies and hashes of passwords, and a secret word before another.
        NameCase{"passwordConfirm", true}, NameCase{"password_confirmation", true},
        NameCase{"pwdConfirm", true}, NameCase{"passwordMd5", true}, NameCase{"pwdHash", true},
        NameCase{"tokenValue", true}, NameCase{"passwordHint", true}, NameCase{"secretAnswer", true},
        NameCase{"passphrase", true}, NameCase{"passcode", true}, NameCase{"passCode", true},
        // Plurals.
        NameCase{"tokens", true}, NameCase{"passwords", true}, NameCase{"secrets", true},
        NameCase{"cookies", true}, NameCase{"refreshTokens", true},
        // A word about the secret before a secret word still leaves it one.
        NameCase{"tokenTypeSecret", true}, NameCase{"tokenExpireTime_token", true},
        // A word after the secret word that describes it rather than holds it.
        NameCase{"tokenType", false}, NameCase{"token_type", false}, NameCase{"tokenExpireTime", false},
        NameCase{"passwordExpireTime", false}, NameCase{"pwdLength", false}, NameCase{"expiresIn", false},
        NameCase{"tokenExpiresIn", false}, NameCase{"tokenExpiry", false}, NameCase{"passwordRule", false},
        NameCase{"passwordPolicy", false}, NameCase{"passwordStrength", false}, NameCase{"tokenUrl", false},
        NameCase{"tokenStatus", false}, NameCase{"otpEnabled", false}, NameCase{"captchaRequired", false},
        NameCase{"smsCodeTime", false}, NameCase{"cookieCount", false}, NameCase{"sessionIdLength", false},
        // Look-alikes: words that only begin or end like a secret word, and
        // key, pass, auth and sign before another word.
        NameCase{"keyframe", false}, NameCase{"keyword", false}, NameCase{"author", false},
        NameCase{"bypass", false}, NameCase{"monkey", false}, NameCase{"design", false},
        NameCase{"passengerCount", false}, NameCase{"passenger", false}, NameCase{"signIn", false},
        NameCase{"sign_in", false}, NameCase{"secretary", false}, NameCase{"session", false},
        NameCase{"sessionTimeout", false}, NameCase{"keyId", false}, NameCase{"keyFrame", false},
        NameCase{"keyWord", false}, NameCase{"authType", false}, NameCase{"passTime", false},
        NameCase{"keys", false}, NameCase{"channel", false}, NameCase{"code", false},
        NameCase{"kidAreaChannel", false}, NameCase{"hotpot", false}, NameCase{"", false},
        NameCase{"123", false}, NameCase{"--", false}),
    [](const ::testing::TestParamInfo<NameCase>& i) {
      std::string label = std::to_string(i.index) + "_";
      for (const char* c = i.param.name; *c; ++c) label += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return label + (i.param.secret ? "_secret" : "_readable");
    });

}  // namespace
