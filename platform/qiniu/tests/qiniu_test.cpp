// What the upload layer refuses before anything is sent.
#include "qiniu/qiniu.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// The name becomes part of the test's name, where GoogleTest accepts only letters, digits and
// underscores; hence no_scheme and not no-scheme.
struct HostCase {
    const char *name;
    const char *host;
};

class QiniuHost : public ::testing::TestWithParam<HostCase> {};

TEST_P(QiniuHost, RefusesAnythingButAnHttpAddress)
{
    char file[] = "/tmp/qiniu_testXXXXXX";
    // The file really exists, so the host is the only thing wrong with the call and the result
    // cannot be -2 for an unreadable file.
    const int fd = mkstemp(file);
    ASSERT_GE(fd, 0);
    Qiniu_Client client = {};
    Qiniu_Client_InitMacAuth(&client, 1024, nullptr);
    client.upHost = GetParam().host;
    Qiniu_Io_PutRet ret = {};
    Qiniu_Io_PutExtra extra = {};
    const Qiniu_Error error = Qiniu_Io_PutFile(&client, &ret, "token", "key", file, &extra);
    EXPECT_EQ(error.code, -3);
    EXPECT_NE(std::string(error.message).find("upload host"), std::string::npos);
    // A refused upload leaves ret as the caller filled it, here all zero.
    EXPECT_EQ(ret.key, nullptr);
    Qiniu_Client_Cleanup(&client);
    std::remove(file);
}

INSTANTIATE_TEST_SUITE_P(Hosts, QiniuHost,
                         ::testing::Values(HostCase{"none", nullptr}, HostCase{"empty", ""},
                                           HostCase{"no_scheme", "127.0.0.1:8080/upload"},
                                           HostCase{"ftp", "ftp://127.0.0.1/upload"},
                                           HostCase{"no_host", "http:///upload"}),
                         [](const testing::TestParamInfo<HostCase> &i) { return i.param.name; });

TEST(QiniuPut, MissingFileAndArguments)
{
    Qiniu_Client client = {};
    Qiniu_Mac mac = {"ak", "sk"};
    Qiniu_Client_InitMacAuth(&client, 1024, &mac);
    EXPECT_EQ(client.hasMac, 1);
    // A well-formed address, so the host check passes and the missing file is what gets reported.
    // Nothing is contacted: each call below returns before the POST.
    client.upHost = "http://127.0.0.1:9/upload";
    Qiniu_Io_PutRet ret = {};
    EXPECT_EQ(Qiniu_Io_PutFile(&client, &ret, "token", "key", "/nonexistent/file.bin", nullptr).code, -2);
    EXPECT_EQ(Qiniu_Io_PutFile(&client, &ret, nullptr, "key", "/etc/hostname", nullptr).code, -4);
    EXPECT_EQ(Qiniu_Io_PutFile(nullptr, &ret, "t", "key", "/etc/hostname", nullptr).code, -4);
    // The refused calls have left an allocated but empty body, while the null buffer on the next
    // line takes the fallback text.
    EXPECT_STREQ(Qiniu_Buffer_CStr(&client.respBody), "");
    EXPECT_STREQ(Qiniu_Buffer_CStr(nullptr), "");
    Qiniu_Client_Cleanup(&client);
    Qiniu_Client_Cleanup(&client); // twice is harmless
}

} // namespace
