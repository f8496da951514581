/*
 * Checks the table-driven mapper in both directions, with DirectSample for ordinary tables and Odd
 * for unusual entries. Read cases start from a record with known values, so a check can tell a
 * member that was written from one left alone; write cases parse the produced text again and
 * inspect the tree. Where the mapper's messages matter, stdout is captured around the call. A
 * record filled by the mapper goes through cjson_free_object for its text members first, and only
 * then is an allocated record itself freed.
 */
#include "jsonutil/cjson_direct.h"
#include "cjson_direct_sample.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace {

// The mapper returns its text as a plain C allocation, so it needs free and not the default
// delete.
struct FreeText {
    void operator()(char *p) const { std::free(p); }
};
using Text = std::unique_ptr<char, FreeText>;

struct TreeDeleter {
    void operator()(cJSON *p) const { cJSON_Delete(p); }
};
using Tree = std::unique_ptr<cJSON, TreeDeleter>;

// Ends the capture begun by CaptureStdout and returns its text, so each capture pairs with one
// call. The flush pushes out what stdio still buffers.
std::string captured()
{
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// The sample with its text pointers cleared, so a test frees only what the
// mapper allocated.
DirectSample sampleWithoutPointers()
{
    DirectSample s;
    direct_sample_fill(&s);
    s.nameptr = nullptr;
    s.nameptrList[0] = s.nameptrList[1] = nullptr;
    return s;
}

// A second record for what the sample table cannot show: a 32-bit array, a
// fixed text without room, slots of zero bytes, a nested record without table
// and kinds the mapper does not know.
struct Odd {
    int32_t ints[2];
    char none[4];
    char slots[4];
    char empties[4];
    int32_t nested;
    int32_t unknown;
};

// No table length is passed to the mapper, so the row with the null key has to stay last. Three
// rows leave no room for text: "none" has a length of 0, "slots" a count of 0, and "empties"
// shares 4 bytes among 5 elements, 4 / 5 = 0 whole bytes each.
const key_info kOddInfo[] = {
    {sizeof(Odd), CJSON_DIRECT_ARRAY, "ints", offsetof(Odd, ints), 8, nullptr, 2, CJSON_DIRECT_INT32},
    {sizeof(Odd), CJSON_DIRECT_TEXT, "none", offsetof(Odd, none), 0, nullptr, 0, 0},
    {sizeof(Odd), CJSON_DIRECT_ARRAY, "slots", offsetof(Odd, slots), 4, nullptr, 0, CJSON_DIRECT_TEXT},
    {sizeof(Odd), CJSON_DIRECT_ARRAY, "empties", offsetof(Odd, empties), 4, nullptr, 5, CJSON_DIRECT_TEXT},
    {sizeof(Odd), CJSON_DIRECT_OBJECT, "nested", offsetof(Odd, nested), 4, nullptr, 0, 0},
    {sizeof(Odd), 12, "unknown", offsetof(Odd, unknown), 4, nullptr, 0, 0},
    {sizeof(Odd), 0, nullptr, 0, 0, nullptr, 0, 0},
};

Odd oddFilled()
{
    Odd o;
    // Every byte gets a known non-zero value, so a later memcmp shows a write to any member, and
    // the char arrays hold no terminator.
    std::memset(&o, 'z', sizeof o);
    o.ints[0] = -1;
    o.ints[1] = 7;
    return o;
}

// ---- round trips ------------------------------------------------------------

TEST(DirectRoundTrip, OneRecordTextToRecordToTextIsStable)
{
    DirectSample sample;
    direct_sample_fill(&sample);
    Text first(cjson_object2string(kDirectSampleInfo, &sample));
    ASSERT_NE(first, nullptr);

    DirectSample back;
    // The zeros make sure that the values checked below come from the text and not from the stack.
    std::memset(&back, 0, sizeof back);
    ASSERT_EQ(cjson_string2object(kDirectSampleInfo, first.get(), &back), &back);
    Text second(cjson_object2string(kDirectSampleInfo, &back));
    // Comparing the two texts covers the mapped members at once, but would miss a value lost in
    // both directions; the checks of single members after it close that gap.
    EXPECT_STREQ(first.get(), second.get());
    EXPECT_STREQ(back.nameptr, "I have a dream");
    EXPECT_STREQ(back.nameptrList[1], "nameList2");
    EXPECT_EQ(back.stRect[3].h, 7);
    EXPECT_FLOAT_EQ(back.flta[0], 2.1f);
    // The sample holds 10 here, so the zero shows that the value did not travel through the text.
    EXPECT_EQ(back.nUnnamed, 0) << "a member no entry names is never read";
    cjson_free_object(kDirectSampleInfo, &back);
}

TEST(DirectRoundTrip, ArrayOfThreeIsStable)
{
    DirectSample three[3];
    for (auto &s : three)
        direct_sample_fill(&s);
    // One differing record shows whether the order of the elements survives; the others keep the
    // sample's 10.
    three[1].nStart = 11;
    Text first(cjson_object2string_array(kDirectSampleInfo, three, 3));
    ASSERT_NE(first, nullptr);

    // Starts at an impossible count, so the 3 expected below must have been written by the call.
    int count = -1;
    // With a null record pointer and a capacity of 0 the mapper allocates the array itself, sized
    // by the text. The caller then owns both the array and the text inside its records.
    auto *back = static_cast<DirectSample *>(
        cjson_string2object_array(kDirectSampleInfo, first.get(), nullptr, 0, &count));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(back[1].nStart, 11);
    Text second(cjson_object2string_array(kDirectSampleInfo, back, count));
    EXPECT_STREQ(first.get(), second.get());
    cjson_free_object_array(kDirectSampleInfo, back, count);
    std::free(back);
}

TEST(DirectSelfTest, PrintsEveryStep)
{
    testing::internal::CaptureStdout();
    cjson_direct_selftest();
    const std::string out = captured();
    EXPECT_NE(out.find(": out: \n{"), std::string::npos);
    EXPECT_NE(out.find("cjson_direct_selftest.c: "), std::string::npos);
    std::size_t arrays = 0;
    // The search resumes one past the last hit, so it moves on and ends at npos. The self-test
    // prints the array once before and once after reading it back, hence two.
    for (std::size_t at = out.find("array out: \n["); at != std::string::npos;
         at = out.find("array out: \n[", at + 1))
        ++arrays;
    EXPECT_EQ(arrays, 2u);
    EXPECT_EQ(out.find("nUnnamed"), std::string::npos);
    EXPECT_EQ(out.find("Not Support"), std::string::npos);
}

// ---- text into a record -------------------------------------------------------

struct ReadCase {
    // Becomes the suffix of the test's name, so it must be unique in the table and use only
    // letters, digits and underscores.
    const char *name;
    const char *json;
    // Gets the record after mapping; members the JSON does not name should still hold the sample's
    // values.
    std::function<void(const DirectSample &)> check;
};

class DirectRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(DirectRead, MapsAsDescribed)
{
    const ReadCase &c = GetParam();
    DirectSample s = sampleWithoutPointers();
    // The mapper returns the caller's own record, so no second block has to be freed.
    ASSERT_EQ(cjson_string2object(kDirectSampleInfo, c.json, &s), &s);
    c.check(s);
    cjson_free_object(kDirectSampleInfo, &s);
}

const ReadCase kReadCases[] = {
    {"upper_case_key_fills_the_member", R"({"BENABLE": 7})",
     [](const DirectSample &s) { EXPECT_EQ(s.bEnable, 7); }},
    {"thirty_characters_into_twenty_bytes_keep_nineteen",
     R"({"name": "abcdefghijklmnopqrstuvwxyz0123"})",
     [](const DirectSample &s) {
         // Comparing all 20 bytes checks the cut and the terminator together: 19 letters, a to s,
         // and one zero byte.
         EXPECT_EQ(std::string(s.name, 20), std::string("abcdefghijklmnopqrs") + '\0');
         EXPECT_EQ(std::string(s.nameList[0]), "nameList1") << "the next member is untouched";
     }},
    {"array_longer_than_count_fills_count", R"({"testlist": [9, 8, 7, 6, 5, 4, 3]})",
     [](const DirectSample &s) {
         // Compares raw bytes, which works because none of the five values is zero and would end
         // the literal early.
         EXPECT_EQ(std::string(reinterpret_cast<const char *>(s.testlist), 5),
                   std::string("\x09\x08\x07\x06\x05"));
         EXPECT_EQ(s.testObj.x, 1) << "the next member is untouched";
     }},
    {"array_shorter_than_count_keeps_the_rest", R"({"testlist": [9], "flta": [1.5]})",
     [](const DirectSample &s) {
         EXPECT_EQ(s.testlist[0], 9);
         // Only index 0 was given, so the sample's 5 stays here, as does 3.0 in flta[1].
         EXPECT_EQ(s.testlist[4], 5);
         EXPECT_FLOAT_EQ(s.flta[0], 1.5f);
         EXPECT_FLOAT_EQ(s.flta[1], 3.0f);
     }},
    {"unsigned_32_bit_form_reads_back_negative",
     R"({"nStart": 4294967295, "bOutClient": 2147483648, "bOutEMail": -5, "nRectNum": 3.9})",
     [](const DirectSample &s) {
         // 4294967295 is 2^32 - 1 and 2147483648 is 2^31; taken as 32-bit patterns they are -1 and
         // INT32_MIN. cJSON's valueint would give 2147483647 for both, so it cannot serve as the
         // source. A fraction is cut, 3.9 to 3.
         EXPECT_EQ(s.nStart, -1);
         EXPECT_EQ(s.bOutClient, INT32_MIN);
         EXPECT_EQ(s.bOutEMail, -5);
         EXPECT_EQ(s.nRectNum, 3);
     }},
    {"unnamed_member_is_not_read", R"({"nUnnamed": 99})",
     [](const DirectSample &s) { EXPECT_EQ(s.nUnnamed, 10); }},
    {"text_keys_holding_other_types_leave_the_members", R"({"nameptr": 5, "name": null,
       "nameptrList": [1, "second"], "nameList": [{}, "b"]})",
     [](const DirectSample &s) {
         EXPECT_EQ(s.nameptr, nullptr);
         EXPECT_STREQ(s.name, "I have a dream");
         EXPECT_EQ(s.nameptrList[0], nullptr);
         // A skipped element still uses up its index: the number 1 leaves slot 0 null, and
         // "second" lands in slot 1 instead of moving up.
         EXPECT_STREQ(s.nameptrList[1], "second");
         EXPECT_STREQ(s.nameList[0], "nameList1");
         EXPECT_STREQ(s.nameList[1], "b");
     }},
    {"nested_records_in_arrays_and_members",
     R"({"stRect": [{"X": 90}, {"h": 91}], "testObj": {"w": 92}})",
     [](const DirectSample &s) {
         EXPECT_EQ(s.stRect[0].x, 90);
         // A nested object is merged into the record: y keeps the sample's 2 although the same
         // element set x to 90. Elements past the end of the JSON array, such as stRect[2], stay
         // whole.
         EXPECT_EQ(s.stRect[0].y, 2);
         EXPECT_EQ(s.stRect[1].h, 91);
         EXPECT_EQ(s.stRect[2].x, 3);
         EXPECT_EQ(s.testObj.w, 92);
     }},
    {"missing_keys_leave_everything", "{}",
     [](const DirectSample &s) {
         DirectSample expected = sampleWithoutPointers();
         // Compares the full records, so nUnnamed is covered too.
         EXPECT_EQ(std::memcmp(&s, &expected, sizeof s), 0);
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, DirectRead, ::testing::ValuesIn(kReadCases),
                         [](const testing::TestParamInfo<ReadCase> &i) { return i.param.name; });

// ---- a record into text -------------------------------------------------------

struct WriteCase {
    const char *name;
    // Alters the filled sample before it is written.
    std::function<void(DirectSample &)> change;
    // Gets the parsed tree of the written text; the tree stays owned by the test body.
    std::function<void(const cJSON *)> check;
};

class DirectWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(DirectWrite, WritesAsDescribed)
{
    const WriteCase &c = GetParam();
    DirectSample s;
    // The text pointers stay on literals here, so this record must not go to cjson_free_object.
    direct_sample_fill(&s);
    c.change(s);
    Text text(cjson_object2string(kDirectSampleInfo, &s));
    ASSERT_NE(text, nullptr);
    Tree tree(cJSON_Parse(text.get()));
    ASSERT_NE(tree, nullptr);
    c.check(tree.get());
}

const WriteCase kWriteCases[] = {
    {"minus_one_is_written_unsigned", [](DirectSample &s) { s.nStart = -1; },
     [](const cJSON *t) {
         // The 32 bits of -1 read as unsigned are 2^32 - 1. The check uses valuedouble because
         // valueint stops at 2147483647.
         EXPECT_EQ(cJSON_GetObjectItem(t, "nStart")->valuedouble, 4294967295.0);
     }},
    {"bytes_are_written_unsigned", [](DirectSample &s) { s.testlist[0] = -1; },
     [](const cJSON *t) {
         // The byte 0xFF is written as 255, not as -1.
         EXPECT_EQ(cJSON_GetArrayItem(cJSON_GetObjectItem(t, "testlist"), 0)->valuedouble, 255.0);
     }},
    {"fixed_text_without_zero_byte_gives_its_twenty_characters",
     [](DirectSample &s) { std::memset(s.name, 'q', sizeof s.name); },
     [](const cJSON *t) {
         // All 20 bytes are 'q', so the writer has to stop at the member's length instead of
         // looking for a terminator.
         EXPECT_STREQ(cJSON_GetObjectItem(t, "name")->valuestring, std::string(20, 'q').c_str());
     }},
    {"null_text_pointer_is_json_null", [](DirectSample &s) { s.nameptr = nullptr; },
     [](const cJSON *t) { EXPECT_TRUE(cJSON_IsNull(cJSON_GetObjectItem(t, "nameptr"))); }},
    {"members_in_table_order_without_the_unnamed_one", [](DirectSample &) {},
     [](const cJSON *t) {
         const char *order[] = {"bEnable", "nSensitivity", "nThreshold", "nRectNum", "stRect",
                                "nStart", "bOutClient", "bOutEMail", "testlist", "testObj",
                                "name", "nameList", "nameptr", "nameptrList", "flt", "db",
                                "flta", "dba"};
         const cJSON *item = t->child;
         for (const char *key : order) {
             // A failed ASSERT leaves the lambda at once, which keeps the next line from reading
             // through a null item.
             ASSERT_NE(item, nullptr);
             EXPECT_STREQ(item->string, key);
             item = item->next;
         }
         // After the last expected key the list must end, so an extra member fails the test as
         // well.
         EXPECT_EQ(item, nullptr);
         EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(t, "stRect")), 4);
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, DirectWrite, ::testing::ValuesIn(kWriteCases),
                         [](const testing::TestParamInfo<WriteCase> &i) { return i.param.name; });

// ---- odd tables -----------------------------------------------------------------

TEST(DirectOddTable, SignedArrayElementsRoundTrip)
{
    Odd o = oddFilled();
    // Other rows of this table make the mapper print messages; the capture keeps them out of the
    // test log, and the result is dropped.
    testing::internal::CaptureStdout();
    Text text(cjson_object2string(kOddInfo, &o));
    captured();
    Tree tree(cJSON_Parse(text.get()));
    // Elements of a 32-bit array are written signed, unlike a single 32-bit member, where -1
    // becomes 4294967295.
    EXPECT_EQ(cJSON_GetArrayItem(cJSON_GetObjectItem(tree.get(), "ints"), 0)->valuedouble, -1.0);

    Odd back;
    std::memset(&back, 0, sizeof back);
    testing::internal::CaptureStdout();
    cjson_string2object(kOddInfo, text.get(), &back);
    captured();
    EXPECT_EQ(back.ints[0], -1);
    EXPECT_EQ(back.ints[1], 7);
}

TEST(DirectOddTable, ZeroByteSlotsAndMissingTablesMapNothing)
{
    Odd o = oddFilled();
    testing::internal::CaptureStdout();
    Text text(cjson_object2string(kOddInfo, &o));
    std::string out = captured();
    Tree tree(cJSON_Parse(text.get()));
    // A row that cannot be mapped leaves its key out altogether; it is not written as null or as
    // an empty array.
    for (const char *key : {"none", "slots", "empties", "nested", "unknown"})
        EXPECT_EQ(cJSON_GetObjectItem(tree.get(), key), nullptr) << key;
    EXPECT_NE(out.find("ERROR: kinfo[i].sub_key should not be NULL\n"), std::string::npos);
    // 12 is the kind number given in the "unknown" row; writing reports it, while reading, checked
    // further down, does not.
    EXPECT_NE(out.find(" 12 Not Support\n"), std::string::npos);

    Odd back = oddFilled();
    testing::internal::CaptureStdout();
    // The JSON names the five unmappable members and leaves out "ints", so a correct read changes
    // nothing in the record.
    cjson_string2object(kOddInfo,
                        R"({"none": "abc", "slots": ["a"], "empties": ["b"],
                            "nested": {"x": 1}, "unknown": 5})",
                        &back);
    out = captured();
    Odd expected = oddFilled();
    // Both records began as the same fill, so equality means that no byte was written.
    EXPECT_EQ(std::memcmp(&back, &expected, sizeof back), 0);
    EXPECT_NE(out.find("ERROR: kinfo[i].sub_key should not be NULL\n"), std::string::npos);
    EXPECT_EQ(out.find("Not Support"), std::string::npos) << "unknown kinds are skipped silently";
}

// ---- texts ----------------------------------------------------------------------

TEST(DirectTexts, UnparsableTextSaysSoAndGivesNull)
{
    DirectSample s = sampleWithoutPointers();
    // An arbitrary start value that shows whether a failed parse touches the count.
    int count = 42;
    testing::internal::CaptureStdout();
    EXPECT_EQ(cjson_string2object(kDirectSampleInfo, "{\"bEnable\": ", &s), nullptr);
    EXPECT_EQ(cjson_string2object_array(kDirectSampleInfo, "[{}", nullptr, 0, &count), nullptr);
    const std::string out = captured();
    EXPECT_NE(out.find("[cjson_string2object] json_assert failed\n"), std::string::npos);
    EXPECT_NE(out.find("[cjson_string2object_array] json_assert failed\n"), std::string::npos);
    EXPECT_EQ(count, 42);
}

TEST(DirectTexts, AllocatedRecordIsZeroFilledSoFreeIsSafe)
{
    auto *s = static_cast<DirectSample *>(
        cjson_string2object(kDirectSampleInfo, R"({"nStart": 3})", nullptr));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->nStart, 3);
    // The JSON names no text member, so these nulls come from the zero fill of the allocated
    // record.
    EXPECT_EQ(s->nameptr, nullptr);
    EXPECT_EQ(s->nameptrList[1], nullptr);
    cjson_free_object(kDirectSampleInfo, s);
    std::free(s);
}

TEST(DirectTexts, CapacityCutsTheCount)
{
    DirectSample records[4];
    // Gives the records a known nStart of 10, against which the untouched fourth one is checked.
    for (auto &r : records)
        r = sampleWithoutPointers();
    int count = 0;
    EXPECT_EQ(cjson_string2object_array(kDirectSampleInfo,
                                        R"([{"nStart":1},{"nStart":2},{"nStart":3},
                                            {"nStart":4},{"nStart":5}])",
                                        records, 3, &count),
              records);
    // The text has five elements but the capacity is 3, so the count tells the records filled, not
    // the elements found.
    EXPECT_EQ(count, 3);
    EXPECT_EQ(records[2].nStart, 3);
    EXPECT_EQ(records[3].nStart, 10) << "nothing past the capacity is written";
}

} // namespace
