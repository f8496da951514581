/*
 * Checks the vkwinshim text conversions and its drop-shadow call on Linux. The GBK tests share a
 * fixture that swaps Qt's process-wide locale codec, which CodePage::Ansi follows. The other tests
 * run with whatever codec is already set.
 */
#include "vkwinshim/winshim.h"

#include <QTextCodec>

#include <gtest/gtest.h>

namespace {

// Makes GBK the active code page for one test, as on a Chinese Windows.
class GbkCodePage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved before the assertion, because TearDown runs even after a fatal failure here and
        // would otherwise pass null, resetting the codec.
        saved_ = QTextCodec::codecForLocale();
        QTextCodec *gbk = QTextCodec::codecForName("GBK");
        ASSERT_NE(gbk, nullptr);
        QTextCodec::setCodecForLocale(gbk);
    }
    void TearDown() override { QTextCodec::setCodecForLocale(saved_); }
    QTextCodec *saved_ = nullptr;
};

const std::string kServerErrorUtf8 = "服务端异常";
// Five characters at two bytes each, written as escapes to stay independent of the source
// encoding.
const std::string kServerErrorGbk = "\xB7\xFE\xCE\xF1\xB6\xCB\xD2\xEC\xB3\xA3";

TEST_F(GbkCodePage, AnsiIsTheLocaleCodec)
{
    const std::wstring wide = vkwin::multiByteToWide(vkwin::CodePage::Utf8, kServerErrorUtf8);
    EXPECT_EQ(wide, L"服务端异常");
    EXPECT_EQ(vkwin::wideToMultiByte(vkwin::CodePage::Ansi, wide), kServerErrorGbk);
    EXPECT_EQ(vkwin::multiByteToWide(vkwin::CodePage::Ansi, kServerErrorGbk), wide);
}

TEST_F(GbkCodePage, UnrepresentableCharacterBecomesDefaultCharacter)
{
    // Thai has no GBK form.
    EXPECT_EQ(vkwin::wideToMultiByte(vkwin::CodePage::Ansi, L"ab\u0e01"), "ab?");
}

TEST(CodePages, StopAtFirstZeroCharacter)
{
    // The explicit length keeps "cd" behind the zero; without it the string would already end at
    // "ab".
    const std::string withZero("ab\0cd", 5);
    EXPECT_EQ(vkwin::multiByteToWide(vkwin::CodePage::Utf8, withZero), L"ab");
    const std::wstring wideZero(L"xy\0z", 4);
    EXPECT_EQ(vkwin::wideToMultiByte(vkwin::CodePage::Utf8, wideZero), "xy");
}

TEST(CodePages, EmptyStaysEmpty)
{
    EXPECT_EQ(vkwin::wideToMultiByte(vkwin::CodePage::Utf8, L""), "");
    EXPECT_EQ(vkwin::multiByteToWide(vkwin::CodePage::Ansi, ""), L"");
}

TEST(DropShadow, NothingToDoOnLinux)
{
    EXPECT_FALSE(vkwin::removeWindowClassDropShadow(0x1234));
}

} // namespace
