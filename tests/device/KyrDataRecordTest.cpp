/*
 * Checks that records turn into comma-separated lines and back. SetRecord hands over a record and
 * WriteRecordLine puts it out once. ParseRecordLine splits a line into columns and then fills the
 * current record, takes the line as a header that sets the field order, or refuses it with a
 * message in GetLastError; a header with unknown names throws. The field order stays in force from
 * line to line, so what a line means depends on the headers before it.
 */
#include "acquisition/KyrDataRecord.h"
#include "acquisition/KyrDateTime.h"
#include "kernel/Locale.h"
#include "kernel/Number.h"
#include "kernel/Words.h"

#include "support/OwnedComponent.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <random>

namespace {

// The columns in default order are trigger, stamp, channel, index, type, delay, factor, rate and
// count, then the samples. Nine columns and three samples make the 12 columns expected below.
const char* const ExampleLine = "3,12:34:56,2,7,1,0,1,4E7,3,0.5,-0.25,1";

class KyrDataRecordTest : public testing::Test {
protected:
    void SetUp() override {
        // The handler runs when the set of active fields becomes fixed, which is the moment to
        // write a header. headers counts these calls.
        data->SetOnChange([this](TKyrActor*) { ++headers; });
    }

    // The record of the example line.
    TOwned<TKyrRecordData> Example() {
        auto r = MakeOwned<TKyrRecordData>();
        r->Type = 1;
        r->Index = 7;
        r->Channel = 2;
        r->Trigger = 3;
        r->Delay = 0;
        r->Factor = 1;
        r->Rate = 40000000;
        r->SetCount(3);
        r->Data = {0.5, -0.25, 1};
        EXPECT_TRUE(ParseTimeOfDay("12:34:56", r->Stamp));
        return r;
    }

    std::string Write(const TKyrRecord* Record) {
        data->SetRecord(Record);
        std::string line;
        data->WriteRecordLine(line);
        return line;
    }

    TOwned<TKyrDataRecord> data = MakeOwned<TKyrDataRecord>(0);
    int headers = 0;
};

} // namespace

TEST_F(KyrDataRecordTest, WritesTheExampleLineOncePerRecord) {
    EXPECT_EQ(data->GetFieldList(), TKyrDataRecord::DefaultOrder);
    auto r = Example();
    EXPECT_EQ(Write(r.get()), ExampleLine);
    EXPECT_EQ(headers, 1);
    EXPECT_EQ(data->GetColumnCount(), 12);
    EXPECT_EQ(data->GetColumn(7), "4E7");
    // The leftover text shows that a second call without a new SetRecord empties the string and
    // does not merely leave it alone. A caller can take an empty line to mean that nothing is due.
    std::string again = "left over";
    data->WriteRecordLine(again);
    EXPECT_EQ(again, "");
    // The active set is fixed once until the next Reset.
    Write(r.get());
    EXPECT_EQ(headers, 1);
    data->Reset();
    Write(r.get());
    EXPECT_EQ(headers, 2);
}

TEST_F(KyrDataRecordTest, RefusedFieldNamesLeaveTheFields) {
    EXPECT_THROW(data->SetFieldNames("type,index"), EPropertyError);
    EXPECT_THROW(data->SetFieldNames("\"type"), EPropertyError);
    auto r = Example();
    EXPECT_EQ(Write(r.get()), ExampleLine);
}

TEST_F(KyrDataRecordTest, SeparatorsAreTheFilesInEveryLocale) {
    TLocale comma;
    comma.SetDecimal(',');
    comma.SetThousand('.');
    comma.Apply();
    auto r = Example();
    r->Data[0] = 0.125;
    EXPECT_EQ(Write(r.get()), "3,12:34:56,2,7,1,0,1,4E7,3,0.125,-0.25,1");
    EXPECT_TRUE(data->ParseRecordLine("3,12:34:56,2,7,1,0,1,4E7,3,0.125,-0.25,1"));
    EXPECT_EQ(data->GetCurrent()->Data[0], 0.125);
    // The bad column stops the reading partway. The comma must still be the decimal separator
    // afterwards, so a refusal may not leave the number format changed.
    EXPECT_FALSE(data->ParseRecordLine("3,12:34:56,2,7,1,0,1,4E7,3,0.125,x,1"));
    EXPECT_EQ(CurrentNumberFormat().Decimal, ',');
    // The checks above are EXPECTs, which do not leave the test when they fail, so this line is
    // reached and later tests get their number format back.
    comma.Restore();
}

TEST_F(KyrDataRecordTest, NumberForms) {
    auto r = MakeOwned<TKyrRecordData>();
    const std::vector<double> values = {40000000, 250000, 0.000001, 0.000150002, 12345.6,
                                        -2.5,     0,      1e-300,   -1.23456e22, 99999.5};
    r->SetCount(static_cast<int32_t>(values.size()));
    r->Data = values;
    // With data as the only field the line consists of the samples alone. They are rounded to five
    // significant digits: 12345.6 becomes 12346, and 99999.5 carries over to 1E5.
    data->SetFieldOrder("data");
    EXPECT_EQ(Write(r.get()), "4E7,2.5E5,1E-6,0.00015,12346,-2.5,0,1E-300,-1.2346E22,1E5");
}

TEST_F(KyrDataRecordTest, ReadsTheExampleLineBack) {
    ASSERT_TRUE(data->ParseRecordLine(ExampleLine)) << data->GetLastError();
    const TKyrRecordData& r = *data->GetCurrent();
    EXPECT_EQ(r.Trigger, 3);
    EXPECT_EQ(FormatLongTime(r.Stamp), "12:34:56");
    EXPECT_EQ(r.Channel, 2);
    EXPECT_EQ(r.Index, 7);
    EXPECT_EQ(r.Type, 1);
    EXPECT_EQ(r.Rate, 4e7);
    EXPECT_EQ(r.GetCount(), 3);
    EXPECT_EQ(r.Data, (std::vector<double>{0.5, -0.25, 1}));

    // The count column lowers the count but never raises it.
    struct {
        const char* count;
        std::vector<double> values;
    } const cases[] = {
        {"5", {0.5, -0.25, 1}}, {"2", {0.5, -0.25}}, {"1", {0.5}}, {"99999999", {0.5, -0.25, 1}}};
    // Each line has three sample columns, so counts of 5 and 99999999 both end at 3, while a count
    // of 2 drops the last sample.
    for (const auto& c : cases) {
        const std::string line =
            std::string("3,12:34:56,2,7,1,0,1,4E7,") + c.count + ",0.5,-0.25,1";
        EXPECT_TRUE(data->ParseRecordLine(line)) << line;
        EXPECT_EQ(data->GetCurrent()->Data, c.values) << line;
        EXPECT_EQ(data->GetCurrent()->GetCount(), static_cast<int32_t>(c.values.size()));
    }
}

TEST_F(KyrDataRecordTest, EveryRejectionHasItsMessage) {
    const std::string bad = "Bad field list or insufficient columns.";
    struct {
        std::string line;
        std::string error;
    } const cases[] = {
        {"# a comment, with a comma", "Header or comment line."},
        {"3;12:34:56;2", "Header or comment line."},
        {"", "Header or comment line."},
        {"1,2", bad},
        {"3,12:34:56,2,7,1,0,1,4E7,3", bad},
        {"3,12:34:56,2,7,1,0,1,4E7,0,0.5,-0.25,1", "Bad Count."},
        {"3,12:34:56,2,7,1,0,1,4E7,-4,0.5,-0.25,1", "Bad Count."},
        {"3,12:34:56,2,7,1,0,1,4E7,99999999999,0.5,-0.25,1",
         "'99999999999' is not a valid integer"},
        {"3,12:34:56,abc,7,1,0,1,4E7,3,0.5,-0.25,1", "'abc' is not a valid integer"},
        {"3,12:34:56,,7,1,0,1,4E7,3,0.5,-0.25,1", "'' is not a valid integer"},
        {"3,12:34:56,2,7,300,0,1,4E7,3,0.5,-0.25,1", "'300' is not a valid record type"},
        {"3,12:34:99,2,7,1,0,1,4E7,3,0.5,-0.25,1", "'12:34:99' is not a valid time"},
        {"3,12:34:56,2,7,1,0,1,4E7,3,0.5,1e999,1", "'1e999' is not a valid floating point value"},
        {"3,12:34:56,2,7,1,0,1,4E7,3,0.5,-0.25,1x", "'1x' is not a valid floating point value"},
        {std::string("3,12:34:56,2,7,1,0,1,4E7,3,0.5,") + "\x01\xff\x7f,1",
         "'?\?' is not a valid floating point value"},
        {"3,12:34:56,2,7,1,0,1,4E7,3,0.5,\"-0.25,1", "'-0.25,1' is not a valid floating"},
        {"3,12:34:56,2,7,1,0,1,4E7,3,0.5,\"-0.25,1\",1", "'-0.25,1' is not a valid floating"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(data->ParseRecordLine(c.line)) << c.line;
        // Only the beginning of the message is compared, as some of the expected texts are cut
        // short.
        EXPECT_EQ(data->GetLastError().substr(0, c.error.size()), c.error) << c.line;
        // A refused line must not leave samples of the record before it, since GetCurrent stays
        // accessible after a failure.
        EXPECT_EQ(data->GetCurrent()->GetCount(), 0) << c.line;
        EXPECT_FALSE(data->GetCurrent()->IsComplete());
        // The reader goes on with the next line.
        EXPECT_TRUE(data->ParseRecordLine(ExampleLine)) << "after " << c.line;
    }

    // With no active fields at all.
    data->Reset();
    // A blank order leaves no active field, a state with its own message. It is checked before the
    // columns are counted, as the example line would have plenty.
    data->SetFieldOrder(" ");
    EXPECT_EQ(data->GetFieldCount(), 0);
    EXPECT_FALSE(data->ParseRecordLine(ExampleLine));
    EXPECT_EQ(data->GetLastError(), "No fields specified.");
}

TEST_F(KyrDataRecordTest, HeaderLines) {
    // A header returns false with the same message as a comment, yet its field order is taken
    // over. The trailing carriage return is not part of the last name.
    EXPECT_FALSE(data->ParseRecordLine("trigger,stamp,channel\r"));
    EXPECT_EQ(data->GetLastError(), "Header or comment line.");
    EXPECT_EQ(data->GetFieldList(), "trigger,stamp,channel");

    // A header naming unknown fields reaches the caller and leaves the order in force.
    EXPECT_THROW(data->ParseRecordLine("trigger,volts,channel"), EPropertyError);
    EXPECT_EQ(data->GetFieldList(), "trigger,stamp,channel");
    EXPECT_EQ(data->GetCurrent()->GetCount(), 0);
    // Free text with a comma passes for a header and throws, whereas the same kind of text behind
    // a # is refused as a comment. Callers have to expect both the exception and the false result.
    EXPECT_THROW(data->ParseRecordLine("hello, world"), EPropertyError);
    // Without a data field a line needs a column more than the fields.
    EXPECT_FALSE(data->ParseRecordLine("5,10:00:00,3"));
    ASSERT_TRUE(data->ParseRecordLine("5,10:00:00,3,0")) << data->GetLastError();
    EXPECT_EQ(data->GetCurrent()->Channel, 3);
    EXPECT_EQ(data->GetField(1)->Format, LongTimeFormat);
}

// The header test and the column splitter agree on blanks, and a byte-order mark that begins a
// file is no part of its first line.
TEST_F(KyrDataRecordTest, BlanksAndAByteOrderMarkNeverMakeARecordAHeader) {
    for (const char* blank : {"\t", "\v", "\f", "\x1a", " \r"}) {
        SCOPED_TRACE(static_cast<int>(blank[0]));
        ASSERT_TRUE(data->ParseRecordLine(blank + std::string(ExampleLine)))
            << data->GetLastError();
        EXPECT_EQ(data->GetCurrent()->Index, 7);
        // The unchanged order shows that the line did not pass for a header.
        EXPECT_EQ(data->GetFieldList(), TKyrDataRecord::DefaultOrder);
    }
    EXPECT_FALSE(data->ParseRecordLine("\xEF\xBB\xBFtrigger,stamp,channel"));
    EXPECT_EQ(data->GetFieldList(), "trigger,stamp,channel");
    // The literal is split because a hexadecimal escape takes in all hex digits that follow, and
    // the 5 would become part of \xBF.
    ASSERT_TRUE(data->ParseRecordLine("\xEF\xBB\xBF" "5,10:00:00,3,0")) << data->GetLastError();
    EXPECT_EQ(data->GetCurrent()->Channel, 3);
}

// A finite value too large to round to its digits is written as the largest value of its
// digits below it, so that the reader takes the record.
TEST_F(KyrDataRecordTest, TheLargestValuesAreWrittenSoTheyReadBack) {
    auto r = Example();
    const double largest = std::numeric_limits<double>::max();
    // The largest double is about 1.79769e308. At five digits it would round to 1.7977e308, which
    // is beyond the range and would be refused on reading, so 1.7976 is written. The second value
    // would round up in the same way; the third rounds to 1.7976 by itself.
    r->Data = {largest, -1.79765e308, 1.79764e308};
    const std::string line = Write(r.get());
    EXPECT_EQ(line, "3,12:34:56,2,7,1,0,1,4E7,3,1.7976E308,-1.7976E308,1.7976E308");
    ASSERT_TRUE(data->ParseRecordLine(line)) << data->GetLastError();
    EXPECT_EQ(data->GetCurrent()->Data[1], -1.7976e308);
}

// Lines under a header of the file's own: the header sets the order, the line is refused.
TEST_F(KyrDataRecordTest, RejectionsUnderAHeader) {
    const std::string bad = "Bad field list or insufficient columns.";
    // An order with two data fields is refused although the line has enough columns, since the
    // samples could not be divided between them. In the last two cases the count stands behind the
    // data and is read from the last column, so 1,5,6,0 has samples 5 and 6 and count 0.
    struct {
        const char* header;
        const char* line;
        std::string error;
    } const cases[] = {
        {"trigger,data,data", "1,2,3,4", bad},
        {"data,channel,data", "1,2,3,4,5", bad},
        {"channel,data,count", "1,5,6,0", "Bad Count."},
        {"channel,data,count", "1,5,6,-2", "Bad Count."},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(data->ParseRecordLine(c.header)) << c.header;
        // An ASSERT, because the line below would be tested against the wrong order if the header
        // had not been accepted.
        ASSERT_EQ(data->GetFieldList(), c.header);
        EXPECT_FALSE(data->ParseRecordLine(c.line)) << c.header << " " << c.line;
        EXPECT_EQ(data->GetLastError(), c.error) << c.header << " " << c.line;
        EXPECT_EQ(data->GetCurrent()->GetCount(), 0) << c.header << " " << c.line;
    }
}

TEST_F(KyrDataRecordTest, MissingFieldsFollowThePreviousRecord) {
    data->SetFieldOrder("channel,rate,data");
    // A rate of 0 read from the line stays, so the record is not complete.
    EXPECT_FALSE(data->ParseRecordLine("1,0,5,6"));
    // False with an empty message is a third outcome: the line was read and its values are in the
    // record, but the record is not complete.
    EXPECT_EQ(data->GetLastError(), "");
    // The reader fills the same record object for each line, so this reference shows the new
    // values after every call. Values needed later have to be copied.
    const TKyrRecordData& r = *data->GetCurrent();
    const int32_t first = r.Index;
    EXPECT_EQ(r.Rate, 0.0);
    EXPECT_EQ(r.GetCount(), 2);
    ASSERT_TRUE(data->ParseRecordLine("2,100,7,8,9"));
    // The order has no index field, so the reader counts on from the record before.
    EXPECT_EQ(r.Index, first + 1);
    ASSERT_TRUE(data->ParseRecordLine("3,100,7,8,9"));
    EXPECT_EQ(r.Index, first + 2);
    EXPECT_EQ(r.Data, (std::vector<double>{7, 8, 9}));
    // A stamp missing from the line is filled in with a date as well. A time of day alone would be
    // a fraction below 1.
    EXPECT_GT(r.Stamp, 40000.0);

    // Fields behind the data stand behind all of its columns.
    data->SetFieldOrder("channel,count,data,trigger");
    // Channel and count take the first two columns and trigger takes the last, which leaves 10, 20
    // and 30 for the data. The count of 2 then drops the 30.
    ASSERT_TRUE(data->ParseRecordLine("1,2,10,20,30,44"));
    EXPECT_EQ(r.Data, (std::vector<double>{10, 20}));
    EXPECT_EQ(r.Trigger, 44);
}

TEST_F(KyrDataRecordTest, FileRoundTripWithEveryFieldAndCrLf) {
    const auto path = std::filesystem::path(testing::TempDir()) / "korvane-records.txt";
    const char* every = "type,index,stamp,device,channel,trigger,delay,rate,count,factor,offset,"
                        "range,data";
    std::vector<TOwned<TKyrRecordData>> written;
    for (int k = 0; k < 4; ++k) {
        auto r = MakeOwned<TKyrRecordData>();
        r->Type = static_cast<uint8_t>(k);
        r->Index = 100 + k;
        // Stamps are fractions of a day: k = 2 gives 7261 seconds, which is 02:01:01. Whole
        // seconds survive the time format, which has no smaller unit.
        r->Stamp = (3600.0 * k + 61.0) / 86400.0;
        r->Channel = k;
        r->Trigger = -1 + k;
        r->Delay = -0.25e-6 * k;
        r->Rate = 250000;
        r->Factor = 0.00015;
        r->Offset = -1.5;
        // Like the other values here it fits in five significant digits, so the text form loses
        // nothing and the records can be compared exactly.
        r->Range = 12345;
        // SetCount makes room in Data, so it has to come before the samples are stored by index.
        r->SetCount(k + 1); // one sample first
        for (int i = 0; i <= k; ++i)
            r->Data[static_cast<size_t>(i)] = 0.125 * i - 1;
        written.push_back(std::move(r));
    }
    {
        data->Reset();
        data->SetFieldOrder(every);
        // Records never pass their device on; the writer's own goes into the file.
        data->GetCurrent()->Device = 9;
        // The stream lives in this block so that the file is complete and closed before it is
        // read.
        std::ofstream out(path, std::ios::binary);
        // The field list has to stand before the records: the reader starts with the default order
        // and learns this one from the line.
        out << "# recorded\r\n" << data->GetFieldList() << "\r\n";
        for (const auto& r : written) {
            std::string line = Write(r.get());
            ASSERT_FALSE(line.empty());
            out << line << "\r\n";
        }
    }

    auto reader = MakeOwned<TKyrDataRecord>(0);
    std::ifstream in(path, std::ios::binary);
    std::string line;
    std::vector<std::string> errors;
    size_t k = 0;
    // The file is opened in binary mode and getline removes only the newline, so each line reaches
    // the reader with its carriage return.
    while (std::getline(in, line)) {
        if (!reader->ParseRecordLine(line)) {
            errors.push_back(reader->GetLastError());
            continue;
        }
        ASSERT_LT(k, written.size());
        const TKyrRecordData& want = *written[k++];
        const TKyrRecordData& got = *reader->GetCurrent();
        // Only the device (the writer's) and the data arrays (never the same) are apart.
        EXPECT_EQ(got.Compare(&want), (1u << kfDevice) | RecordDiffers) << line;
        EXPECT_EQ(got.Device, 9);
        EXPECT_EQ(got.Data, want.Data);
    }
    EXPECT_EQ(k, written.size());
    // The comment and the field list are the two refusals, so with four records all six lines are
    // accounted for.
    EXPECT_EQ(errors,
              (std::vector<std::string>{"Header or comment line.", "Header or comment line."}));
    std::filesystem::remove(path);
}

// Lines of arbitrary bytes, weighted towards the characters of the format: every one is read or
// refused, and the reader stays usable.
TEST_F(KyrDataRecordTest, ArbitraryLinesNeverBreakTheReader) {
    // The fixed seed repeats the same sequence on each run, so a failing line can be found again.
    std::mt19937 random(11);
    // The literal is split before "abcdata" because its first letters are hex digits and would be
    // drawn into \xff. With letters and commas in the mix, some lines can pass for headers.
    const std::string alphabet = "0123456789,,,,..-+eE:\" \r\n#\t\x01\xff"
                                 "abcdata";
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1), length(0, 80);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int n = 0; n < 3000; ++n) {
        std::string line;
        // Every seventh line draws from all 256 byte values, the others from the alphabet above.
        for (size_t i = length(random); i > 0; --i)
            line += n % 7 == 0 ? static_cast<char>(byte(random)) : alphabet[pick(random)];
        try {
            // An accepted line must give a complete record. For the others, samples in the record
            // and a message exclude each other: either the line was read but is incomplete, or it
            // was refused and the record is empty.
            if (data->ParseRecordLine(line))
                EXPECT_TRUE(data->GetCurrent()->IsComplete());
            else
                EXPECT_EQ(data->GetCurrent()->GetCount() > 0, data->GetLastError().empty());
        } catch (const EPropertyError&) {
            // A header naming unknown fields: the order in force stays.
        }
        ASSERT_GT(data->GetFieldCount(), 0) << line;
    }
    // A random line may have been a valid header and changed the order, so the default is put back
    // before the last check.
    data->SetFieldOrder(TKyrDataRecord::DefaultOrder);
    EXPECT_TRUE(data->ParseRecordLine(ExampleLine));
}

// Columns split alike wherever they fall in the line: each body behind first columns of every
// length up to well past a machine word, and columns of every length ended by each kind of end.
TEST_F(KyrDataRecordTest, ColumnsSplitAlikeAtEveryOffset) {
    using namespace std::string_literals;
    // Two commas in a row and a comma at the end both make an empty column, but blanks at the end
    // of a line make none. Quotes protect commas and blanks, and a doubled quote inside them
    // stands for one; a quote in the middle of a column is an ordinary character. A NUL byte
    // separates columns like a blank. Its literal is split because \0 followed by 33 would be read
    // as one octal escape.
    const struct {
        std::string Body;
        std::vector<std::string> Columns;
    } cases[] = {
        {"22,,33", {"22", "", "33"}},
        {"22, 33 ,44", {"22", "33", "44"}},
        {"22,\"a, b\",33", {"22", "a, b", "33"}},
        {"22,\"a\"\"b\",33", {"22", "a\"b", "33"}},
        {"22,x\"y,33", {"22", "x\"y", "33"}},
        {"22,33,", {"22", "33", ""}},
        {"22,\t33\r\n", {"22", "33"}},
        {"22\0"s
         "33",
         {"22", "33"}},
        {"2\xff"
         "2,33",
         {"2\xff"
          "2",
          "33"}},
    };
    for (const auto& c : cases)
        for (size_t shift = 0; shift <= 17; ++shift) {
            // The first column grows from 1 to 18 digits, so the body starts at offsets 2 to 19.
            const std::string first = "1" + std::string(shift, '0');
            const std::string line = first + "," + c.Body;
            // The result is ignored: these lines have too few columns for the default order and
            // are refused. The split columns can still be read afterwards.
            data->ParseRecordLine(line);
            std::vector<std::string> columns;
            for (int i = 0; i < data->GetColumnCount(); ++i)
                columns.emplace_back(data->GetColumn(i));
            std::vector<std::string> want{first};
            want.insert(want.end(), c.Columns.begin(), c.Columns.end());
            EXPECT_EQ(columns, want) << line;
        }
    // A blank ends a column just as a comma does. With length 2 and a tab, the line splits into 1,
    // 77, 2.5 and 77; the last column is ended by the end of the line itself.
    for (const char end : {',', ' ', '\t', '\r', '\x01'})
        for (size_t length = 1; length <= 20; ++length) {
            const std::string column(length, '7');
            const std::string line = "1," + column + end + "2.5," + column;
            data->ParseRecordLine(line);
            ASSERT_EQ(data->GetColumnCount(), 4) << line;
            EXPECT_EQ(data->GetColumn(1), column) << line;
            EXPECT_EQ(data->GetColumn(2), "2.5") << line;
            EXPECT_EQ(data->GetColumn(3), column) << line;
        }
}
