/*
 * Holds the JSON reader, value type and writer to literal texts and expected results. The reader
 * tests run a table of documents through both parsing modes and check that a refused document
 * leaves null and a non-zero error count. The value tests parse or build a small tree, then query
 * it for missing members, number conversions, array growth and member order. The writer tests
 * compare exact unformatted text, and the last one parses what was written and compares it with
 * its source.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/Json.h"

namespace {

// ---- reader: what each mode accepts ----

struct ReadCase {
  // Becomes the suffix of the generated test name, so it must be unique in the table and use only
  // letters, digits and underscores.
  const char* name;
  std::string text;
  bool strictOk;
  bool tolerantOk;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class JsonReadModes : public ::testing::TestWithParam<ReadCase> {};

TEST_P(JsonReadModes, AcceptsExactlyStrictJsonPlusCommentsWhenTolerant) {
  const ReadCase& c = GetParam();
  for (int flags : {wxJSONREADER_STRICT, wxJSONREADER_TOLERANT}) {
    bool expectOk = flags == wxJSONREADER_STRICT ? c.strictOk : c.tolerantOk;
    wxJSONReader reader(flags);
    // Starts non-null, so the IsNull check on a refused document proves that Parse cleared the
    // target.
    wxJSONValue v("previous");
    int errors = reader.Parse(c.text, &v);
    EXPECT_EQ(errors, reader.GetErrorCount());
    EXPECT_EQ(errors == 0, expectOk) << c.name << " flags " << flags;
    if (!expectOk) {
      EXPECT_TRUE(v.IsNull()) << c.name << ": a refused document must not leave a value behind";
      EXPECT_FALSE(reader.GetErrors().IsEmpty());
    }
  }
}

// The modes differ only in the two rows with a properly closed comment. Trailing commas, single
// quotes and upper-case literals are refused by both, as is a comment left open.
INSTANTIATE_TEST_SUITE_P(
    Table, JsonReadModes,
    ::testing::Values(
        ReadCase{"object", R"({"count":3,"privlevel":7})", true, true},
        ReadCase{"object_crlf", "{\"count\":3}\r\n", true, true},
        ReadCase{"array", "[1, 2.5, \"x\", true, null]", true, true},
        ReadCase{"scalar", "42", true, true},
        ReadCase{"line_comment", "{\"a\":1} // trailing", false, true},
        ReadCase{"block_comment", "/* head */ {\"a\": /* in */ 1}", false, true},
        ReadCase{"bare_word", "ERROR", false, false},
        ReadCase{"empty", "", false, false},
        ReadCase{"blank", " \r\n", false, false},
        ReadCase{"single_quotes", "{'a':1}", false, false},
        ReadCase{"trailing_comma", "{\"a\":1,}", false, false},
        ReadCase{"upper_case_literal", "{\"a\":TRUE}", false, false},
        ReadCase{"missing_separator", "{\"a\":1 \"b\":2}", false, false},
        ReadCase{"raw_line_break_in_string", "{\"a\":\"x\ny\"}", false, false},
        ReadCase{"unterminated", "[1,2", false, false},
        ReadCase{"two_documents", "{\"a\":1}{\"b\":2}", false, false},
        ReadCase{"unterminated_comment", "{\"a\":1} /* open", false, false},
        ReadCase{"invalid_utf8_in_string", std::string("{\"a\":\"\xff\"}"), false, false}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// Pins 100 levels as accepted and 100000 as refused; the exact limit lies between them and is left
// open.
TEST(JsonReader, NestingIsBoundedSoHostileInputCannotExhaustTheStack) {
  std::string ok(100, '['), okEnd(100, ']');
  wxJSONValue v;
  EXPECT_EQ(wxJSONReader().Parse(ok + okEnd, &v), 0);
  EXPECT_TRUE(v.IsArray());

  std::string deep(100000, '[');
  deep += std::string(100000, ']');
  wxJSONReader reader;
  EXPECT_GT(reader.Parse(deep, &v), 0);
  // v still held the 100-level array before this parse, so null here shows that the refusal
  // replaced it.
  EXPECT_TRUE(v.IsNull());
}

// ---- values ----

TEST(JsonValue, MissingMembersReadNullAndConstLookupsCreateNothing) {
  wxJSONValue v;
  ASSERT_EQ(wxJSONReader().Parse(wxString(R"({"count":3,"name":"x"})"), &v), 0);
  // Lookups through the const reference must not insert: after all the missing names below, Size()
  // is still the 2 members parsed.
  const wxJSONValue& c = v;
  EXPECT_TRUE(c["privlevel"].IsNull());
  EXPECT_FALSE(c["privlevel"].IsInt());
  EXPECT_EQ(c["privlevel"].AsInt(), 0);
  EXPECT_EQ(c["privlevel"].AsString(), "");
  // Asking a number for a member, or an object for an index, reads null just as a missing name
  // does.
  EXPECT_TRUE(c["count"]["deeper"].IsNull());
  EXPECT_TRUE(c[5].IsNull());
  EXPECT_EQ(c.Size(), 2);
  EXPECT_TRUE(c.HasMember("count"));
  EXPECT_FALSE(c.HasMember("privlevel"));
}

TEST(JsonValue, TypesAndConversions) {
  wxJSONValue v;
  ASSERT_EQ(wxJSONReader().Parse(
                wxString(R"({"i":-7,"big":1099511627776,"huge":18446744073709551615,"r":7.9,)"
                         R"("s":"3","t":true,"n":null,"a":[10,20],"o":{}})"),
                &v),
            0);
  EXPECT_TRUE(v["i"].IsInt());
  EXPECT_EQ(v["i"].AsInt(), -7);
  EXPECT_FALSE(v["big"].IsInt());  // too large for an int
  EXPECT_TRUE(v["big"].IsLong());
  EXPECT_EQ(v["big"].AsLong(), 1099511627776LL);
  // The value is 2^40; a number that does not fit reads as 0 through AsInt.
  EXPECT_EQ(v["big"].AsInt(), 0);
  // 2^64 - 1 is above the signed 64-bit maximum, so it has to be kept as unsigned.
  EXPECT_EQ(v["huge"].GetType(), wxJSONTYPE_UINT);
  EXPECT_EQ(v["huge"].AsULong(), 18446744073709551615ULL);
  EXPECT_FALSE(v["r"].IsInt());
  EXPECT_TRUE(v["r"].IsDouble());
  // The fraction is cut, not rounded: 7.9 gives 7.
  EXPECT_EQ(v["r"].AsInt(), 7);
  EXPECT_DOUBLE_EQ(v["r"].AsDouble(), 7.9);
  EXPECT_FALSE(v["s"].IsInt());  // a number in quotes is text
  EXPECT_EQ(v["s"].AsString(), "3");
  EXPECT_EQ(v["i"].AsString(), "-7");
  EXPECT_EQ(v["r"].AsString(), "7.9");
  EXPECT_TRUE(v["t"].AsBool());
  EXPECT_EQ(v["t"].AsString(), "true");
  EXPECT_TRUE(v["n"].IsNull());
  // HasMember tells a stored null from a missing member, since both read as null.
  EXPECT_TRUE(v.HasMember("n"));
  EXPECT_EQ(v["a"].Size(), 2);
  EXPECT_EQ(v["a"][1].AsInt(), 20);
  EXPECT_TRUE(v["o"].IsObject());
  EXPECT_EQ(v["o"].Size(), 0);
  wxArrayString names = v.GetMemberNames();
  ASSERT_EQ(names.GetCount(), 9u);
  // Names come in document order: "i" was written first and "o" ninth.
  EXPECT_EQ(names[0], "i");
  EXPECT_EQ(names[8], "o");
}

TEST(JsonValue, RepeatedMemberKeepsTheLaterValue) {
  wxJSONValue v;
  ASSERT_EQ(wxJSONReader().Parse(wxString(R"({"a":1,"a":2})"), &v), 0);
  EXPECT_EQ(v.Size(), 1);
  EXPECT_EQ(v["a"].AsInt(), 2);
}

TEST(JsonValue, BuildingArraysAndObjects) {
  wxJSONValue list;
  // The first Append turns the null value into an array.
  list.Append(wxJSONValue(1));
  list.Append(wxJSONValue("two"));
  // With two elements present, writing index 4 fills 2 and 3 with null and makes the size 5.
  list[4] = true;  // grows with nulls
  EXPECT_EQ(list.Size(), 5);
  EXPECT_TRUE(list[2].IsNull());
  wxJSONValue obj;
  obj["k"] = list;
  obj["k"][0] = 9;
  EXPECT_EQ(obj["k"][0].AsInt(), 9);
  EXPECT_TRUE(obj.Remove("k"));
  EXPECT_EQ(obj.Size(), 0);
}

TEST(JsonValue, MembersByPositionAndAppendedMembers) {
  wxJSONValue obj;
  // Appending to a null value makes it an object; "b" goes before "a" to show that members are not
  // sorted.
  obj.AppendMember("b", wxJSONValue(1));
  obj.AppendMember("a", wxJSONValue("x"));
  ASSERT_TRUE(obj.IsObject());
  EXPECT_EQ(obj.Size(), 2);
  EXPECT_EQ(obj.GetMemberNameAt(0), "b");
  EXPECT_EQ(obj.GetMemberAt(1).AsString(), "x");
  EXPECT_EQ(obj["a"].AsString(), "x");
  // Positions 0 and 1 exist, so 2 is one past the end and yields null and an empty name instead of
  // failing.
  EXPECT_TRUE(obj.GetMemberAt(2).IsNull());
  EXPECT_TRUE(obj.GetMemberNameAt(2).empty());
  EXPECT_EQ(wxJSONWriter::ToUtf8(obj), R"({"b" : 1,"a" : "x"})");
  wxJSONValue list;
  list.Append(wxJSONValue(1));
  EXPECT_TRUE(list.GetMemberAt(0).IsNull());  // arrays have no members
}

// ---- writer ----

// The unformatted text is the one the servers are used to: one line, every key followed by " : "
// and its value, members and elements separated by a comma alone, members in the order set.
TEST(JsonWriter, UnformattedTextOfNestedValues) {
  wxJSONValue record;
  record["SN"] = "0A0B0001";
  record["count"] = 12;
  // Indexing a member that does not exist yet creates it, and indexing that one by name makes it
  // an object.
  record["dades"]["name"] = "Site";
  record["dades"]["port"] = "4001";
  record["list"].Append(wxJSONValue(1));
  record["list"].Append(wxJSONValue("two"));
  // Index 2 is one past the two elements, so this adds a third element and makes it an object.
  record["list"][2]["x"] = 1.5;
  // Constructing with an explicit type gives an empty array, written as [], where a default value
  // would be written as null.
  record["list"].Append(wxJSONValue(wxJSONTYPE_ARRAY));
  record["empty"] = wxJSONValue(wxJSONTYPE_OBJECT);
  const std::string expected =
      R"({"SN" : "0A0B0001","count" : 12,"dades" : {"name" : "Site","port" : "4001"},)"
      R"("list" : [1,"two",{"x" : 1.5},[]],"empty" : {}})";
  EXPECT_EQ(wxJSONWriter::ToUtf8(record), expected);
  // ToUtf8, Write into a std::string and Write into a wxString with a default writer must all give
  // the same text.
  std::string viaWrite;
  wxJSONWriter(wxJSONWRITER_NONE).Write(record, viaWrite);
  EXPECT_EQ(viaWrite, expected);
  wxString asText;
  wxJSONWriter().Write(record, asText);
  EXPECT_EQ(asText, wxString::FromUTF8(expected));
}

TEST(JsonWriter, EscapesAndScalars) {
  // Expected text written by hand from the JSON grammar: quote and backslash escaped, control
  // characters as \n / \u0001, non-ASCII as UTF-8 bytes (e-umlaut C3 AB, euro E2 82 AC).
  wxJSONValue req;
  req["Login"] = wxString::FromUTF8("a\"b\\c@x");
  req["pass"] = wxString::FromUTF8("l1\nl2\x01 \xc3\xab\xe2\x82\xac");
  req["Op"] = "getcount";
  std::string text;
  wxJSONWriter(wxJSONWRITER_NONE).Write(req, text);
  EXPECT_EQ(text,
            "{\"Login\" : \"a\\\"b\\\\c@x\",\"pass\" : \"l1\\nl2\\u0001 \xc3\xab\xe2\x82\xac\","
            "\"Op\" : \"getcount\"}");

  wxJSONValue numbers;
  numbers["r"] = 1.5;
  numbers["i"] = -3;
  // Above the signed range, so writing it through a signed type would show up as a negative
  // number.
  numbers["u"] = 18446744073709551615ULL;
  numbers["b"] = false;
  numbers["n"] = wxJSONValue();
  // Keys need the same escaping as string values.
  numbers["a\"q"].Append(wxJSONValue(true));
  EXPECT_EQ(wxJSONWriter::ToUtf8(numbers),
            "{\"r\" : 1.5,\"i\" : -3,\"u\" : 18446744073709551615,\"b\" : false,\"n\" : null,\"a\\\"q\" : [true]}");
  EXPECT_EQ(wxJSONWriter::ToUtf8(wxJSONValue("top")), "\"top\"");
  EXPECT_EQ(wxJSONWriter::ToUtf8(wxJSONValue()), "null");
}

TEST(JsonWriter, WhatIsWrittenReadsBackEqual) {
  wxJSONValue v;
  v["text"] = wxString::FromUTF8("Zo\xc3\xab \xe2\x82\xac \"q\"");
  v["list"].Append(wxJSONValue(1.25));
  // Needs more than 32 bits, so a narrowing on either the write or the read would break the
  // equality.
  v["list"].Append(wxJSONValue(static_cast<long long>(-9000000000LL)));
  v["deep"]["x"]["y"] = true;
  wxString text;
  wxJSONWriter().Write(v, text);
  wxJSONValue back;
  // Strict mode proves that the writer's spacing and escapes are plain JSON that needs no
  // tolerance.
  ASSERT_EQ(wxJSONReader(wxJSONREADER_STRICT).Parse(text, &back), 0) << text;
  EXPECT_TRUE(back == v);
  EXPECT_EQ(back["text"].AsString(), v["text"].AsString());
}

}  // namespace
