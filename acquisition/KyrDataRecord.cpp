#include "acquisition/KyrDataRecord.h"

#include "acquisition/KyrDateTime.h"
#include "kernel/Locale.h"
#include "kernel/Number.h"
#include "kernel/Words.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace {

constexpr int FieldCount = kfFieldCount;

// A line that is not a record; the reader turns it into count 0.
class EConvert : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

bool IsBlank(char C) {
    return static_cast<unsigned char>(C) <= ' ';
}

// Line without the UTF-8 byte-order mark that a file written by another program may begin with.
std::string_view WithoutByteOrderMark(std::string_view Line) {
    constexpr std::string_view mark = "\xEF\xBB\xBF";
    if (Line.substr(0, mark.size()) == mark) Line.remove_prefix(mark.size());
    return Line;
}

// The characters that end an unquoted column: blanks, control characters and the comma.
constexpr auto ColumnEnds = [] {
    std::array<bool, 256> ends{};
    for (int c = 0; c <= ' '; ++c)
        ends[static_cast<size_t>(c)] = true;
    ends[','] = true;
    return ends;
}();

// Eight bytes in one word: the top bit of each byte set when ColumnEnds holds for it.
uint64_t ColumnEndFlags(uint64_t Word) {
    constexpr uint64_t every = 0x0101010101010101;
    constexpr uint64_t low = every * 0x7F;
    // Added to 0x7F - ' ' (or 0x7F), a byte's low seven bits carry into its top bit when they
    // are above ' ' (or not 0); a byte with its top bit set is neither a blank nor a comma.
    const uint64_t notBlank = ((Word & low) + every * (0x7F - ' ')) | Word;
    const uint64_t comma = Word ^ every * ',';
    const uint64_t notComma = ((comma & low) + low) | comma;
    return ~(notBlank & notComma) & ~low;
}

// From the start P of an unquoted column, hands each column to Add as (first, end) while a single
// comma or blank parts it from another unquoted column, as with the samples of a data line,
// finding the ends eight bytes at a time; returns the end of the last one, where the general
// scan goes on.
template <typename TAdd>
size_t ScanPlainColumns(const char* Text, size_t P, size_t Size, TAdd Add) {
    static_assert(std::endian::native == std::endian::little);
    size_t first = P;
    for (; P + sizeof(uint64_t) <= Size; P += sizeof(uint64_t)) {
        uint64_t word = 0;
        std::memcpy(&word, Text + P, sizeof word);
        for (uint64_t ends = ColumnEndFlags(word); ends != 0; ends &= ends - 1) {
            const size_t end = P + static_cast<size_t>(std::countr_zero(ends)) / 8;
            Add(first, end);
            // At worst the NUL behind the text, which ends the run.
            const char next = Text[end + 1];
            if (ColumnEnds[static_cast<unsigned char>(next)] || next == '"') return end;
            first = end + 1;
        }
    }
    // The text ends in a NUL, which is a blank, so the rest needs no length test.
    while (!ColumnEnds[static_cast<unsigned char>(Text[P])])
        ++P;
    Add(first, P);
    return P;
}

bool NeedsQuotes(std::string_view Text) {
    return Text.empty() || Text.find_first_of(" ,\"") != std::string_view::npos;
}

// The data file's separators for the span of one line, put back also when the line fails.
class TLocaleScope {
public:
    explicit TLocaleScope(TLocale& ALocale) : Locale(ALocale) { Locale.Apply(); }
    ~TLocaleScope() { Locale.Restore(); }
    TLocaleScope(const TLocaleScope&) = delete;
    TLocaleScope& operator=(const TLocaleScope&) = delete;

private:
    TLocale& Locale;
};

std::string Shown(std::string_view Text) {
    constexpr size_t limit = 32;
    std::string shown(Text.substr(0, limit));
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < ' ' || static_cast<unsigned char>(c) >= 0x7F) c = '?';
    return "'" + shown + (Text.size() > limit ? "...'" : "'");
}

template <typename Int> Int ToInt(std::string_view Text) {
    Int value{};
    if (!ParseInt(Text, value)) throw EConvert(Shown(Text) + " is not a valid integer");
    return value;
}

// The general parser for the numbers ToFloat cannot read in one step, kept out of its way.
double ToFloatInFull(std::string_view Text, char Decimal) {
    double value = 0;
    if (!ParseFloat(Text, value, Decimal))
        throw EConvert(Shown(Text) + " is not a valid floating point value");
    return value;
}

// Columns come without blanks, so most numbers read in one step; the general parser takes the
// rest (a leading "+", another decimal separator). Inline, as it runs once per sample.
inline double ToFloat(std::string_view Text, char Decimal) {
    if (Decimal == '.' && !Text.empty()) {
        double value = 0;
        const char* end = Text.data() + Text.size();
        const auto done = std::from_chars(Text.data(), end, value);
        if (done.ec == std::errc() && done.ptr == end) return value;
    }
    return ToFloatInFull(Text, Decimal);
}

} // namespace

void TKyrDataRecord::AfterConstruction() {
    Locale = Make<TLocale>(this);
    Locale->SetDecimal('.');
    Locale->SetThousand(',');
    Current = Make<TKyrRecordData>(this);
    Fields = Make<TWordList>(this);
    SetFieldNames(FieldNames);
    SetFieldOrder(DefaultOrder);
    SetAlwaysMask(4496);
    SetChangedMask(65);
    CommentMark = "#";
}

void TKyrDataRecord::BeforeDestruction() {
    SetFieldNames("");
}

void TKyrDataRecord::SetFieldNames(std::string_view Text) {
    // Checked first, so that a refused list leaves the fields in force.
    if (!Text.empty() && SplitCommaText(Text).size() != static_cast<size_t>(FieldCount))
        throw EPropertyError("Invalid field names: " + std::string(Text));
    TDictionary& vocabulary = Fields->IndexDictionary();
    for (int i = 0; i < vocabulary.Count(); ++i)
        vocabulary.SetObject(i, nullptr);
    for (int i = 0; i < Fields->Count(); ++i)
        Fields->SetObject(i, nullptr);
    FieldObjects.clear();
    if (Text.empty()) return;
    vocabulary.SetWords(Text);
    for (int n = 0; n < vocabulary.Count(); ++n) {
        auto field = std::make_unique<TKyrDataField>();
        field->Code = static_cast<uint8_t>(n);
        field->Name = vocabulary.GetWord(n);
        vocabulary.SetObject(n, field.get());
        FieldObjects.push_back(std::move(field));
    }
    if (const int stamp = vocabulary.IndexOf("stamp"); stamp >= 0)
        FieldObjects[static_cast<size_t>(stamp)]->Format = LongTimeFormat;
    if (const int data = vocabulary.IndexOf("data"); data >= 0)
        FieldObjects[static_cast<size_t>(data)]->Format.clear();
    LinkFields();
}

void TKyrDataRecord::SetFieldOrder(std::string_view Text) {
    if (!Text.empty()) {
        const std::string previous = Fields->GetWords();
        try {
            Fields->SetWords(Text);
        } catch (const EPropertyError&) {
            // Not a field list: the order in force stays, so the lines that follow still read.
            Fields->SetWords(previous);
            LinkFields();
            throw;
        }
    }
    if (Fields->Count() == 0) {
        TDictionary& vocabulary = Fields->IndexDictionary();
        for (int code = 0; code < vocabulary.Count() && code < 32; ++code)
            if (ActiveMask & (1u << code)) Fields->Add(vocabulary.GetWord(code));
    }
    LinkFields();
}

void TKyrDataRecord::LinkFields() {
    TDictionary& vocabulary = Fields->IndexDictionary();
    for (int i = 0; i < Fields->Count(); ++i)
        Fields->SetObject(i, vocabulary.GetObject(Fields->ItemToIndex(i)));
}

std::string TKyrDataRecord::GetFieldList() const {
    return Fields->GetWords();
}

int TKyrDataRecord::GetFieldCount() const {
    return Fields->Count();
}

const TKyrDataField* TKyrDataRecord::GetField(int Position) const {
    return static_cast<const TKyrDataField*>(Fields->GetObject(Position));
}

void TKyrDataRecord::Reset() {
    ActiveMask = 0;
    Current->Reset();
}

void TKyrDataRecord::SetRecord(const TKyrRecord* Record) {
    if (!Record) return;
    if (ActiveMask == 0) {
        ActiveMask = ChangedMask | AlwaysMask;
        SetFieldOrder("");
        Changed();
    }
    Columns.clear();
    Current->Assign(Record);
}

std::string_view TKyrDataRecord::GetColumn(int I) const {
    if (I < 0 || I >= GetColumnCount()) return {};
    const TSpan& span = Columns[static_cast<size_t>(I)];
    return std::string_view(ColumnText).substr(span.First, span.Size);
}

// A column of the line being written; one that holds blanks, commas or quotes goes in quotes.
void TKyrDataRecord::AddColumn(std::string_view Text) {
    if (!Columns.empty()) ColumnText += ',';
    const size_t first = ColumnText.size();
    if (NeedsQuotes(Text)) {
        ColumnText += '"';
        for (char c : Text) {
            if (c == '"') ColumnText += '"';
            ColumnText += c;
        }
        ColumnText += '"';
    } else {
        ColumnText += Text;
    }
    Columns.push_back({first, ColumnText.size() - first});
}

// Splits at commas and, outside double quotes, at blanks and control characters, so that a
// carriage return at the end never joins the last column. Two commas enclose an empty column; a
// comma at the end adds one. In quotes a doubled quote is one quote, unquoted in place (the text
// only shrinks); a quote left open runs to the end of the line.
void TKyrDataRecord::SplitColumns(std::string_view Line) {
    Columns.clear();
    ColumnText.assign(Line);
    char* text = ColumnText.data();
    const size_t n = ColumnText.size();
    size_t p = 0;
    auto skipBlanks = [&] {
        while (p < n && IsBlank(text[p]))
            ++p;
    };
    skipBlanks();
    while (p < n) {
        const size_t first = p;
        if (text[p] == '"') {
            size_t out = p++;
            while (p < n && !(text[p] == '"' && (p + 1 >= n || text[p + 1] != '"'))) {
                if (text[p] == '"') ++p;
                text[out++] = text[p++];
            }
            p = std::min(p + 1, n);
            Columns.push_back({first, out - first});
        } else {
            p = ScanPlainColumns(text, p, n, [&](size_t First, size_t End) {
                Columns.push_back({First, End - First});
            });
        }
        skipBlanks();
        if (p < n && text[p] == ',') {
            ++p;
            if (p == n) Columns.push_back({n, 0});
            skipBlanks();
        }
    }
}

void TKyrDataRecord::WriteRecordLine(std::string& Text) {
    Text.clear();
    const TKyrRecordData& r = *Current;
    if (r.GetCount() <= 0 || !Columns.empty()) {
        Columns.clear();
        return;
    }
    ColumnText.clear();
    const TLocaleScope scope(*Locale);
    const char decimal = CurrentNumberFormat().Decimal;
    char buffer[NumberBufferSize];
    // Numbers never need quotes, so they go straight into the line.
    auto number = [&](const char* End) {
        if (!Columns.empty()) ColumnText += ',';
        Columns.push_back({ColumnText.size(), static_cast<size_t>(End - buffer)});
        ColumnText.append(buffer, static_cast<size_t>(End - buffer));
    };
    auto integer = [&](int64_t Value) { number(FormatInt(buffer, Value)); };
    for (int i = 0; i < Fields->Count(); ++i) {
        const TKyrDataField* field = GetField(i);
        if (!field) continue;
        const int digits = field->Precision;
        auto real = [&](double Value) { number(FormatFloat(buffer, Value, digits, decimal)); };
        switch (field->Code) {
        case kfType:
            integer(r.Type);
            break;
        case kfIndex:
            integer(r.Index);
            break;
        case kfStamp:
            AddColumn(FormatLongTime(r.Stamp));
            break;
        case kfDevice:
            integer(r.Device);
            break;
        case kfChannel:
            integer(r.Channel);
            break;
        case kfTrigger:
            integer(r.Trigger);
            break;
        case kfDelay:
            real(r.Delay);
            break;
        case kfRate:
            real(r.Rate);
            break;
        case kfCount:
            integer(r.GetCount());
            break;
        case kfFactor:
            real(r.Factor);
            break;
        case kfOffset:
            real(r.Offset);
            break;
        case kfRange:
            real(r.Range);
            break;
        case kfData:
            Columns.reserve(Columns.size() + r.Data.size());
            for (double value : r.Data)
                real(value);
            break;
        default:
            break;
        }
    }
    Text.assign(ColumnText);
}

bool TKyrDataRecord::IsHeaderOrComment(std::string_view Line) {
    Line = WithoutByteOrderMark(Line);
    if (!CommentMark.empty() && Line.find(CommentMark) != std::string_view::npos) return true;
    const size_t comma = Line.find(',');
    if (comma == std::string_view::npos) return true;
    // Blanks as the column splitter sees them, so that no line is a record to one and a
    // header to the other.
    std::string_view first = Line.substr(0, comma);
    while (!first.empty() && IsBlank(first.front()))
        first.remove_prefix(1);
    while (!first.empty() && IsBlank(first.back()))
        first.remove_suffix(1);
    double value = 0;
    if (ParseFloat(first, value, '.')) return false;
    SetFieldOrder(Line);
    return true;
}

bool TKyrDataRecord::ParseRecordLine(std::string_view Line) {
    Line = WithoutByteOrderMark(Line);
    const TLocaleScope scope(*Locale);
    LastError.clear();
    Columns.clear();
    try {
        if (Fields->Count() == 0) throw EConvert("No fields specified.");
        if (IsHeaderOrComment(Line)) throw EConvert("Header or comment line.");
        SplitColumns(Line);
        ParseFields();
        return Current->IsComplete();
    } catch (const EConvert& error) {
        LastError = error.what();
    } catch (...) {
        Current->SetCount(0);
        throw;
    }
    Current->SetCount(0);
    return false;
}

void TKyrDataRecord::ParseFields() {
    const int fields = Fields->Count();
    const int columns = static_cast<int>(Columns.size());
    // A record of one sample has as many columns as there are fields.
    const bool hasData = Fields->IndexToItem(kfData) >= 0;
    if (columns < fields + (hasData ? 0 : 1))
        throw EConvert("Bad field list or insufficient columns.");
    TKyrRecordData& r = *Current;
    const char decimal = CurrentNumberFormat().Decimal;
    // The data field takes the columns left over; the count column may only lower that.
    r.SetCount(columns - fields + 1);
    uint32_t seen = 0;
    int shift = 0;
    for (int i = 0; i < fields; ++i) {
        if (r.GetCount() <= 0) throw EConvert("Bad Count.");
        const TKyrDataField* field = GetField(i);
        if (!field) continue;
        const std::string_view column = GetColumn(i + shift);
        seen |= 1u << field->Code;
        switch (field->Code) {
        case kfType: {
            const int type = ToInt<int>(column);
            if (type < 0 || type > 255)
                throw EConvert(Shown(column) + " is not a valid record type");
            r.Type = static_cast<uint8_t>(type);
            break;
        }
        case kfIndex:
            r.Index = ToInt<int32_t>(column);
            break;
        case kfStamp:
            if (!ParseTimeOfDay(column, r.Stamp))
                throw EConvert(Shown(column) + " is not a valid time");
            break;
        case kfDevice:
            r.Device = ToInt<int32_t>(column);
            break;
        case kfChannel:
            r.Channel = ToInt<int32_t>(column);
            break;
        case kfTrigger:
            r.Trigger = ToInt<int32_t>(column);
            break;
        case kfDelay:
            r.Delay = ToFloat(column, decimal);
            break;
        case kfRate:
            r.Rate = ToFloat(column, decimal);
            break;
        case kfCount: {
            const int32_t count = ToInt<int32_t>(column);
            if (count < r.GetCount()) r.SetCount(count);
            break;
        }
        case kfFactor:
            r.Factor = ToFloat(column, decimal);
            break;
        case kfOffset:
            r.Offset = ToFloat(column, decimal);
            break;
        case kfRange:
            r.Range = ToFloat(column, decimal);
            break;
        case kfData: {
            // A header may name "data" twice; the second finds no columns left.
            if (i + shift + r.GetCount() > columns)
                throw EConvert("Bad field list or insufficient columns.");
            const char* base = ColumnText.data();
            const TSpan* span = Columns.data() + i + shift;
            for (double& value : r.Data) {
                value = ToFloat({base + span->First, span->Size}, decimal);
                ++span;
            }
            // The fields after the data stand behind all of its columns.
            shift = columns - fields;
            break;
        }
        default:
            break;
        }
    }
    // A count column behind every other field has no field after it to refuse it.
    if (r.GetCount() <= 0) throw EConvert("Bad Count.");
    if (!(seen & (1u << kfIndex)) && r.Index < INT32_MAX) ++r.Index;
    if (!(seen & (1u << kfStamp))) r.Stamp = KyrNow();
    if (!(seen & (1u << kfRate)) && !(r.Rate > 0)) r.Rate = 1.0;
    if (!(seen & (1u << kfFactor)) && !(r.Factor > 0)) r.Factor = 1.0;
}
