/*
 * Checks the getters against small JSON texts, mostly for what they return when there is nothing
 * suitable to read: -1 for an int, 0.0 for a double, null for a string and 0 for a boolean. The
 * int and boolean lookups by name run from tables of cases, the others from plain tests. A text
 * goes through parse(), whose Tree owns the nodes and must outlive the strings read from it.
 */
#include "jsonutil/cjson_getters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

// cJSON_Delete releases the root with its children and their texts, so a string from a getter
// dangles once its Tree is gone.
struct TreeDeleter {
    void operator()(cJSON *p) const { cJSON_Delete(p); }
};
using Tree = std::unique_ptr<cJSON, TreeDeleter>;

Tree parse(const std::string &text)
{
    Tree t(cJSON_Parse(text.c_str()));
    // EXPECT does not stop the test: on bad input a null tree is returned, and the getters then
    // answer with their defaults, so this message is what tells the real cause.
    EXPECT_NE(t, nullptr) << "test input does not parse: " << text;
    return t;
}

// ---- int by member name ---------------------------------------------------

struct IntCase {
    // Used as the suffix of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char *name;
    const char *json;
    const char *key;
    // -1 stands for a missing or non-numeric member.
    int expected;
};

class IntItem : public ::testing::TestWithParam<IntCase> {};

TEST_P(IntItem, ReadsNumberOrGivesMinusOne)
{
    const IntCase &c = GetParam();
    Tree t = parse(c.json);
    EXPECT_EQ(cJSON_GetIntItem(t.get(), c.key), c.expected);
}

// The cases pin down three rules: the type must be a number, so "0" in quotes gives -1; a fraction
// is cut toward zero, so -2.7 gives -2 and not -3; and a value beyond int stops at its limit, so
// 1e20 gives 2147483647.
INSTANTIATE_TEST_SUITE_P(
    Cases, IntItem,
    ::testing::Values(
        IntCase{"number", R"({"status":0})", "status", 0},
        IntCase{"status_five", R"({"status":5})", "status", 5},
        IntCase{"negative", R"({"status":-3})", "status", -3},
        IntCase{"string_is_not_a_number", R"({"status":"0"})", "status", -1},
        IntCase{"fraction_truncates_toward_zero", R"({"status":0.9})", "status", 0},
        IntCase{"negative_fraction_truncates_toward_zero", R"({"n":-2.7})", "n", -2},
        IntCase{"key_case_is_ignored", R"({"Status":5})", "status", 5},
        IntCase{"asked_in_upper_case", R"({"status":7})", "STATUS", 7},
        IntCase{"missing_member", R"({"result":1})", "status", -1},
        IntCase{"null_member", R"({"status":null})", "status", -1},
        IntCase{"bool_member", R"({"status":true})", "status", -1},
        IntCase{"root_is_an_array", R"([{"status":0}])", "status", -1},
        IntCase{"first_of_two_equal_names_wins", R"({"status":1,"STATUS":2})", "status", 1},
        IntCase{"huge_number_saturates", R"({"n":1e20})", "n", 2147483647}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- string, double, bool by member name ----------------------------------

TEST(StringItem, GivesTextOrNull)
{
    Tree t = parse(R"({"message":"服务端异常","empty":"","nul":null,"num":3,"Mixed":"x"})");
    // The ASSERT comes first so that a missing text ends the test here.
    ASSERT_NE(cJSON_GetStringItem(t.get(), "message"), nullptr);
    EXPECT_STREQ(cJSON_GetStringItem(t.get(), "message"), "服务端异常");
    // An empty text gives a valid pointer to "", which callers can tell from the null of a missing
    // member.
    ASSERT_NE(cJSON_GetStringItem(t.get(), "empty"), nullptr) << "an empty text is not missing";
    EXPECT_STREQ(cJSON_GetStringItem(t.get(), "empty"), "");
    EXPECT_EQ(cJSON_GetStringItem(t.get(), "nul"), nullptr);
    EXPECT_EQ(cJSON_GetStringItem(t.get(), "num"), nullptr);
    EXPECT_EQ(cJSON_GetStringItem(t.get(), "absent"), nullptr);
    EXPECT_STREQ(cJSON_GetStringItem(t.get(), "mixed"), "x");
}

TEST(DoubleItem, GivesValueOrZero)
{
    Tree t = parse(R"({"lat":31.25,"s":"1.5","neg":-0.5})");
    // 31.25 and -0.5 have exact binary forms, so rounding plays no part in these checks.
    EXPECT_DOUBLE_EQ(cJSON_GetDoubleItem(t.get(), "lat"), 31.25);
    EXPECT_DOUBLE_EQ(cJSON_GetDoubleItem(t.get(), "LAT"), 31.25);
    EXPECT_DOUBLE_EQ(cJSON_GetDoubleItem(t.get(), "neg"), -0.5);
    // Text that looks like a number is not converted.
    EXPECT_DOUBLE_EQ(cJSON_GetDoubleItem(t.get(), "s"), 0.0);
    EXPECT_DOUBLE_EQ(cJSON_GetDoubleItem(t.get(), "absent"), 0.0);
}

struct BoolCase {
    const char *name;
    const char *json;
    int expected;
};

class BoolItem : public ::testing::TestWithParam<BoolCase> {};

TEST_P(BoolItem, OnlyJsonTrueIsOne)
{
    Tree t = parse(GetParam().json);
    // There is no truth conversion: 1 and "true" both give 0, the same as a missing member.
    EXPECT_EQ(cJSON_GetBoolItem(t.get(), "hasNextPage"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoolItem,
    ::testing::Values(BoolCase{"true", R"({"hasNextPage":true})", 1},
                      BoolCase{"false", R"({"hasNextPage":false})", 0},
                      BoolCase{"number_one_is_not_true", R"({"hasNextPage":1})", 0},
                      BoolCase{"string_true_is_not_true", R"({"hasNextPage":"true"})", 0},
                      BoolCase{"missing", R"({})", 0},
                      BoolCase{"key_case_is_ignored", R"({"HasNextPage":true})", 1}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- by array index -------------------------------------------------------

TEST(ArrayItems, ReadByIndexWithDefaults)
{
    Tree t = parse(R"([7,"seven",true,false,null,2.5])");
    const cJSON *a = t.get();
    EXPECT_EQ(cJSON_GetArrayIntItem(a, 0), 7);
    EXPECT_EQ(cJSON_GetArrayIntItem(a, 1), -1);
    // Element 5 is 2.5, cut to 2 as in the lookups by name.
    EXPECT_EQ(cJSON_GetArrayIntItem(a, 5), 2);
    EXPECT_STREQ(cJSON_GetArrayStringItem(a, 1), "seven");
    EXPECT_EQ(cJSON_GetArrayStringItem(a, 0), nullptr);
    EXPECT_EQ(cJSON_GetArrayBoolItem(a, 2), 1);
    EXPECT_EQ(cJSON_GetArrayBoolItem(a, 3), 0);
    // The element is the number 7, which does not count as true.
    EXPECT_EQ(cJSON_GetArrayBoolItem(a, 0), 0);
}

TEST(ArrayItems, IndexOutsideGivesDefaults)
{
    Tree t = parse(R"([1,2])");
    // Covers the first index past the end, one far beyond it and a negative one, which element()
    // turns away itself.
    for (int index : {2, 100, -1}) {
        EXPECT_EQ(cJSON_GetArrayIntItem(t.get(), index), -1) << index;
        EXPECT_EQ(cJSON_GetArrayStringItem(t.get(), index), nullptr) << index;
        EXPECT_EQ(cJSON_GetArrayBoolItem(t.get(), index), 0) << index;
    }
    Tree empty = parse("[]");
    for (int index = 0; index < 3; ++index)
        EXPECT_EQ(cJSON_GetArrayIntItem(empty.get(), index), -1);
}

TEST(NullNodes, GiveDefaults)
{
    // The result of a failed parse can be passed straight on, since a null node gives the
    // defaults.
    EXPECT_EQ(cJSON_GetIntItem(nullptr, "status"), -1);
    EXPECT_EQ(cJSON_GetStringItem(nullptr, "message"), nullptr);
    EXPECT_DOUBLE_EQ(cJSON_GetDoubleItem(nullptr, "x"), 0.0);
    EXPECT_EQ(cJSON_GetBoolItem(nullptr, "x"), 0);
    EXPECT_EQ(cJSON_GetArrayIntItem(nullptr, 0), -1);
    EXPECT_EQ(cJSON_GetArrayStringItem(nullptr, 0), nullptr);
    EXPECT_EQ(cJSON_GetArrayBoolItem(nullptr, 0), 0);
    Tree t = parse(R"({"status":0})");
    // The object is valid here, so this reaches the check of the name alone.
    EXPECT_EQ(cJSON_GetIntItem(t.get(), nullptr), -1);
}

TEST(ScalarRoots, HaveNoMembers)
{
    // The root is a string whose text equals the key asked for; it has no children, so neither the
    // name nor index 0 finds anything.
    Tree t = parse(R"("status")");
    EXPECT_EQ(cJSON_GetIntItem(t.get(), "status"), -1);
    EXPECT_EQ(cJSON_GetArrayIntItem(t.get(), 0), -1);
}

} // namespace
