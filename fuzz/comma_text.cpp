// Comma text, word lists and symbol text: split, joined and split again gives the same words; a
// word list keeps to its vocabulary and raises nothing but its own error; expansion of a text
// without "$" leaves it as it is.

#include "fuzz/Check.h"
#include "kernel/Words.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

// The error's text as what() gives it: up to a NUL byte of the words.
bool IsListError(const EPropertyError& Error, const std::string& Text) {
    return std::string(Error.what()) == ("Invalid word list: " + Text).c_str();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string text(reinterpret_cast<const char*>(Data), Size);
    std::vector<std::string> words;
    try {
        words = SplitCommaText(text);
    } catch (const EPropertyError& e) {
        Check(IsListError(e, text), "error text", text);
        return 0;
    }
    const std::string joined = JoinCommaText(words);
    std::vector<std::string> again;
    try {
        again = SplitCommaText(joined);
    } catch (const EPropertyError&) {
        Check(false, "joined words do not split", joined);
    }
    Check(again == words, "split, joined and split again differs", text);
    Check(JoinCommaText(again) == joined, "joined text changes", text);

    // The first half of the words is the vocabulary, the whole text then given to the list.
    TWordList list;
    const size_t half = words.size() / 2;
    list.SetWords(JoinCommaText(std::vector<std::string>(words.begin(), words.begin() + half)));
    try {
        list.SetWords(text);
    } catch (const EPropertyError& e) {
        Check(IsListError(e, text), "word list error", text);
    }
    for (int i = 0; i < list.Count(); ++i) {
        const int index = list.ItemToIndex(i);
        Check(index >= 0, "a word outside the vocabulary stays", text);
        Check(list.IndexToItem(index) == list.IndexOf(list.GetWord(i)), "index mapping", text);
    }

    static TSymbolTable symbols;
    static TWordText expander;
    if (!expander.Symbols) {
        expander.SetExpression(R"(\${?(\w+)}?)");
        expander.Symbols = &symbols;
    }
    symbols.Clear();
    for (size_t w = 0; w < words.size() && w < 16; ++w)
        symbols.SetValue(words[w], words[w]);
    const std::string expanded = expander.Expand(text);
    if (text.find('$') == std::string::npos) Check(expanded == text, "expansion without $", text);
    return 0;
}
