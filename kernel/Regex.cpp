/*
 * Wraps PCRE2: the constructor compiles a pattern, and Search and FullMatch both go through Run,
 * which matches and copies the group positions out. Run allocates its match data per call and does
 * not change the compiled code, which lets threads share one TRegex.
 */
#include "kernel/Regex.h"

// Has to stand before pcre2.h, which picks the 8-bit function names by it.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <utility>

std::string TRegexMatch::Group(std::size_t i) const {
    if (!Matched(i)) return {};
    return Subject.substr(Spans[i].Begin, Spans[i].End - Spans[i].Begin);
}

TRegex::TRegex(std::string_view Pattern, bool Caseless) : Source(Pattern) {
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    const uint32_t options = (Caseless ? PCRE2_CASELESS : 0u);
    // Without PCRE2_UTF, pattern and subject are matched byte by byte.
    Code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(Source.data()), Source.size(), options,
                         &errorCode, &errorOffset, nullptr);
    if (!Code) {
        PCRE2_UCHAR buffer[256];
        pcre2_get_error_message(errorCode, buffer, sizeof buffer);
        ErrorText = reinterpret_cast<const char*>(buffer);
        ErrorText += " at offset " + std::to_string(errorOffset);
    }
}

// The source gives up its pointer, so only one object frees the code; pcre2_code_free accepts the
// null left behind.
TRegex::TRegex(TRegex&& Other) noexcept
    : Source(std::move(Other.Source)), ErrorText(std::move(Other.ErrorText)),
      Code(std::exchange(Other.Code, nullptr)) {}

TRegex& TRegex::operator=(TRegex&& Other) noexcept {
    if (this != &Other) {
        pcre2_code_free(Code);
        Source = std::move(Other.Source);
        ErrorText = std::move(Other.ErrorText);
        Code = std::exchange(Other.Code, nullptr);
    }
    return *this;
}

TRegex::~TRegex() {
    pcre2_code_free(Code);
}

bool TRegex::Search(std::string_view Subject, TRegexMatch* Match, std::size_t Start) const {
    return Run(Subject, Match, Start, false);
}

bool TRegex::FullMatch(std::string_view Subject, TRegexMatch* Match) const {
    return Run(Subject, Match, 0, true);
}

bool TRegex::Run(std::string_view Subject, TRegexMatch* Match, std::size_t Start,
                 bool Whole) const {
    if (!Code || Start > Subject.size()) return false;
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(Code, nullptr);
    if (!data) return false;
    // Both anchors bind the match itself, so "a|ab" goes on to its second branch to cover "ab".
    const uint32_t options = Whole ? (PCRE2_ANCHORED | PCRE2_ENDANCHORED) : 0u;
    const int rc = pcre2_match(Code, reinterpret_cast<PCRE2_SPTR>(Subject.data()), Subject.size(),
                               Start, options, data, nullptr);
    // Covers no match as well as a matching error; Match keeps its former content.
    if (rc < 0) {
        pcre2_match_data_free(data);
        return false;
    }
    if (Match) {
        // Counts every group of the pattern plus the whole match, so unset groups keep their
        // number.
        const uint32_t pairs = pcre2_get_ovector_count(data);
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
        // A copy, so Group works after the caller's text is gone.
        Match->Subject.assign(Subject);
        Match->Spans.assign(pairs, {});
        for (uint32_t i = 0; i < pairs; ++i) {
            if (ovector[2 * i] == PCRE2_UNSET) continue;
            Match->Spans[i] = {ovector[2 * i], ovector[2 * i + 1], true};
        }
    }
    pcre2_match_data_free(data);
    return true;
}
