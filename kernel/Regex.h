#pragma once
// Perl-style regular expressions for the whole program (PCRE2, 8-bit code units).

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct pcre2_real_code_8;

class TRegexMatch {
public:
    // Group 0 is the whole match; an unset group is empty and !Matched(i).
    std::size_t Count() const { return Spans.size(); }
    bool Matched(std::size_t i) const { return i < Spans.size() && Spans[i].Set; }
    std::string Group(std::size_t i) const;
    std::size_t Offset(std::size_t i) const { return i < Spans.size() ? Spans[i].Begin : 0; }
    std::size_t Length(std::size_t i) const {
        return Matched(i) ? Spans[i].End - Spans[i].Begin : 0;
    }

private:
    friend class TRegex;
    struct Span {
        std::size_t Begin = 0, End = 0;
        bool Set = false;
    };
    std::string Subject;
    std::vector<Span> Spans;
};

// A compiled pattern. A pattern that does not compile leaves the object invalid (Error() tells
// why) and never matches; it does not throw, because patterns may come from files and devices.
// Matching is const and safe from several threads at once.
class TRegex {
public:
    explicit TRegex(std::string_view Pattern, bool Caseless = false);
    TRegex(const TRegex&) = delete;
    TRegex& operator=(const TRegex&) = delete;
    TRegex(TRegex&&) noexcept;
    TRegex& operator=(TRegex&&) noexcept;
    ~TRegex();

    bool Valid() const { return Code != nullptr; }
    const std::string& Error() const { return ErrorText; }
    const std::string& Pattern() const { return Source; }

    // Searches Subject from Start; fills Match when given and found.
    bool Search(std::string_view Subject, TRegexMatch* Match = nullptr,
                std::size_t Start = 0) const;
    // True when the pattern matches the whole of Subject.
    bool FullMatch(std::string_view Subject, TRegexMatch* Match = nullptr) const;

private:
    bool Run(std::string_view Subject, TRegexMatch* Match, std::size_t Start, bool Whole) const;
    std::string Source;
    std::string ErrorText;
    pcre2_real_code_8* Code = nullptr;
};
