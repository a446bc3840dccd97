#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fec/io/delimited.h"

namespace orv {
namespace {

struct Record {
    size_t line;
    std::vector<std::string> fields;
    bool operator==(const Record&) const = default;
};

std::vector<Record> read_all(std::string_view data) {
    DelimitedReader reader(data, ';');
    std::vector<Record> records;
    std::vector<std::string_view> fields;
    while (reader.next(fields)) records.push_back({reader.line(), {fields.begin(), fields.end()}});
    return records;
}

TEST(DelimitedReaderTest, LinesSplitWholeOrFieldByFieldReadAlike) {
    // Lines long enough to be split sixteen bytes at a time, with what sends them back to the
    // field by field reading (a double quote anywhere, after fields already split) and what
    // does not (separators on either side of a sixteen-byte step, empty fields, a lone carriage
    // return ending a line). Each is followed by a plain line, and by nothing at all.
    const std::string a20(20, 'a'), b18(18, 'b'), c19(19, 'c');
    struct Case {
        std::string line;
        std::vector<Record> records;
        size_t next_line; // where the plain line after it starts
    };
    const Case cases[] = {
        {a20 + ";b;;" + c19 + ";d\r\n", {{1, {a20, "b", "", c19, "d"}}}, 2},
        {a20 + ";" + b18 + ";\"c;d\";e\n", {{1, {a20, b18, "c;d", "e"}}}, 2},
        {a20 + ";" + b18 + ";\"two\nlines\"\n", {{1, {a20, b18, "two\nlines"}}}, 3},
        {a20 + ";b\"c;d\n", {{1, {a20, "b\"c", "d"}}}, 2},
        {a20 + ";b\r" + c19 + ";d\n", {{1, {a20, "b"}}, {2, {c19, "d"}}}, 3},
        {std::string(15, 'a') + ";;\n", {{1, {std::string(15, 'a'), "", ""}}}, 2},
        {std::string(16, 'a') + ";" + std::string(15, 'b') + ";\n\n\r\n",
         {{1, {std::string(16, 'a'), std::string(15, 'b'), ""}}},
         4},
    };
    const std::string plain = c19 + ";" + b18 + ";" + a20 + "\r\n";
    for (const Case& c : cases) {
        std::vector<Record> expected = c.records;
        EXPECT_EQ(read_all(c.line), expected) << c.line;
        expected.push_back({c.next_line, {c19, b18, a20}});
        EXPECT_EQ(read_all(c.line + plain), expected) << c.line;
        // The last line without its line end.
        EXPECT_EQ(read_all(c.line + plain.substr(0, plain.size() - 2)), expected) << c.line;
    }
}

} // namespace
} // namespace orv
