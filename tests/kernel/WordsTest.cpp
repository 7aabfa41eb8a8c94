/*
 * Covers the comma text format and what is built on it: dictionaries, lists drawn from a
 * vocabulary, name=value symbols and their expansion in text. Lookups ignore case throughout,
 * while stored words keep their spelling. A list refers to its vocabulary by index, and the
 * expander finds names with a regular expression and replaces them from a symbol table.
 */
#include "kernel/Words.h"

#include <gtest/gtest.h>

namespace {

using Strings = std::vector<std::string>;

} // namespace

TEST(CommaText, Splitting) {
    // Blanks separate words as commas do, but blanks around a comma add no empty word. A trailing
    // comma does add one, while empty or blank text holds no words. A closing quote ends its word,
    // so "ab"cd gives two.
    const std::pair<const char*, Strings> cases[] = {
        {"MUTE, ENABLED", {"MUTE", "ENABLED"}},
        {"a b\tc", {"a", "b", "c"}},
        {"  a ,b  ", {"a", "b"}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {"", {}},
        {"   ", {}},
        {R"("x y",z)", {"x y", "z"}},
        {R"("a,b")", {"a,b"}},
        {R"("say ""hi""")", {R"(say "hi")"}},
        {R"("")", {""}},
        {R"("ab"cd)", {"ab", "cd"}},
    };
    for (const auto& [text, words] : cases)
        EXPECT_EQ(SplitCommaText(text), words) << text;
}

TEST(CommaText, RoundTripsAndQuotesOnlyWhenNeeded) {
    const Strings words = {"plain", "two words", "a,b", R"(q"uote)", "", "tab\there"};
    const std::string text = JoinCommaText(words);
    EXPECT_EQ(text, R"(plain,"two words","a,b","q""uote",,"tab	here")");
    EXPECT_EQ(SplitCommaText(text), words);
    // An empty word needs quotes only when it stands alone, because empty text would read back as
    // no words; in longer lists the commas already mark it.
    const std::pair<Strings, const char*> empties[] = {
        {{""}, R"("")"}, {{"", ""}, ","}, {{"a", ""}, "a,"}, {{"", "a"}, ",a"}};
    for (const auto& [list, joined] : empties) {
        EXPECT_EQ(JoinCommaText(list), joined);
        EXPECT_EQ(SplitCommaText(joined), list) << joined;
    }
}

TEST(CommaText, UnterminatedQuoteIsInvalid) {
    // In the last text the doubled quote reads as a quote inside the word, so nothing closes it.
    for (const char* text : {R"(")", R"(a,"b c)", R"("x"")"}) {
        try {
            SplitCommaText(text);
            ADD_FAILURE() << text;
        } catch (const EPropertyError& e) {
            EXPECT_EQ(e.what(), "Invalid word list: " + std::string(text));
        }
    }
}

TEST(Dictionary, LookupIgnoresCaseAndAddKeepsWordsUnique) {
    TDictionary d;
    d.SetWords("MUTE, ENABLED");
    EXPECT_EQ(d.Count(), 2);
    EXPECT_EQ(d.IndexOf("mute"), 0);
    EXPECT_EQ(d.IndexOf("Enabled"), 1);
    EXPECT_EQ(d.IndexOf("MUTED"), -1);
    int object = 0;
    // Add returns the new position, or -1 when the word is already there in any case.
    EXPECT_EQ(d.Add("LOCKED", &object), 2);
    EXPECT_EQ(d.Add("locked"), -1);
    EXPECT_EQ(d.GetObject(2), &object);
    EXPECT_EQ(d.GetWords(), "MUTE,ENABLED,LOCKED");
    EXPECT_EQ(d.GetDelimiter(), ",");

    EXPECT_EQ(d.GetWord(3), "");
    EXPECT_EQ(d.GetWord(-1), "");
    EXPECT_EQ(d.GetObject(7), nullptr);
    // An index out of range is ignored by the setter and gives empty text or null from the
    // getters.
    d.SetObject(-2, &object);
    d.SetObject(1, &object);
    EXPECT_EQ(d.GetObject(1), &object);
    d.Clear();
    EXPECT_EQ(d.Count(), 0);
}

TEST(Dictionary, InvalidTextLeavesWords) {
    TDictionary d;
    d.SetWords("a,b");
    // The text must be parsed in full before the old words go, or the throw would leave the
    // dictionary half changed.
    EXPECT_THROW(d.SetWords("c,\"d"), EPropertyError);
    EXPECT_EQ(d.GetWords(), "a,b");
}

TEST(WordList, FirstWordsDefineTheVocabulary) {
    TWordList list;
    list.SetWords("type,index,stamp,device");
    EXPECT_EQ(list.IndexDictionary().GetWords(), "type,index,stamp,device");
    // With a vocabulary in place, SetWords only selects and orders words from it; all four stay
    // known.
    list.SetWords("stamp,type");
    EXPECT_EQ(list.GetWords(), "stamp,type");
    EXPECT_EQ(list.IndexDictionary().Count(), 4);
}

TEST(WordList, ForeignWordsAreDroppedAndReported) {
    TWordList list;
    list.SetWords("type,index,stamp");
    try {
        // Known words are taken over before the exception is thrown, so the list has already
        // changed when the caller catches it.
        list.SetWords("stamp,bogus,INDEX,other");
        FAIL();
    } catch (const EPropertyError& e) {
        EXPECT_STREQ(e.what(), "Invalid word list: stamp,bogus,INDEX,other");
    }
    EXPECT_EQ(list.GetWords(), "stamp,INDEX");
    EXPECT_EQ(list.Add("bogus"), -1);
    EXPECT_EQ(list.Add("type"), 2);
    EXPECT_EQ(list.Add("TYPE"), -1);
    EXPECT_EQ(list.Count(), 3);
    // Malformed text, unlike unknown words, leaves the list as it was.
    EXPECT_THROW(list.SetWords("\"type"), EPropertyError);
    EXPECT_EQ(list.Count(), 3);
}

TEST(WordList, IndexAndItemAreInverse) {
    TWordList list;
    list.SetWords("a,b,c,d,e");
    list.SetWords("d,b,e");
    // ItemToIndex turns a list position into a vocabulary index, and IndexToItem goes back. For
    // d,b,e position 0 is index 3, and index 4 is position 2.
    for (int p = 0; p < list.Count(); ++p)
        EXPECT_EQ(list.IndexToItem(list.ItemToIndex(p)), p);
    EXPECT_EQ(list.ItemToIndex(0), 3);
    EXPECT_EQ(list.IndexToItem(4), 2);
    EXPECT_EQ(list.IndexToItem(0), -1); // "a" is hidden from the list
    EXPECT_EQ(list.IndexToItem(5), -1);
    EXPECT_EQ(list.IndexToItem(-1), -1);
    EXPECT_EQ(list.ItemToIndex(3), -1);
    EXPECT_EQ(list.ItemToIndex(-1), -1);
}

TEST(WordList, SharedVocabulary) {
    TDictionary vocabulary;
    vocabulary.SetWords("OFF,ON,AUTO");
    TWordList a, b;
    // The lists refer to the vocabulary by pointer, so it is declared first and outlives them.
    a.ShareIndex(&vocabulary);
    b.ShareIndex(&vocabulary);
    a.SetWords("AUTO");
    b.SetWords("ON,OFF");
    EXPECT_EQ(a.ItemToIndex(0), 2);
    EXPECT_EQ(b.IndexToItem(0), 1);
    EXPECT_EQ(vocabulary.Count(), 3);

    TWordList owner;
    owner.SetWords("x,y");
    owner.ShareIndex(&vocabulary); // keeps its own vocabulary
    EXPECT_EQ(owner.IndexDictionary().GetWords(), "x,y");
}

TEST(SymbolTable, NamesIgnoreCase) {
    TSymbolTable s;
    s.SetValue("HOME", "/home/user");
    // Only the first equals sign parts name from value, so the value may contain more.
    s.SetValue("Meta", "a=b");
    EXPECT_EQ(s.IndexOfName("home"), 0);
    EXPECT_EQ(s.GetValue("META"), "a=b");
    EXPECT_EQ(s.GetValue("none"), "");
    s.SetValue("home", "/root");
    EXPECT_EQ(s.Count(), 2);
    EXPECT_EQ(s.GetValue("HOME"), "/root");
    // An entry without an equals sign has no name and cannot be found by one.
    s.Words.push_back({"NOEQUALS", nullptr});
    EXPECT_EQ(s.IndexOfName("NOEQUALS"), -1);
}

TEST(WordText, ExpandsNamesWithAndWithoutBraces) {
    TSymbolTable symbols;
    symbols.SetValue("HOME", "/home/u");
    symbols.SetValue("APP", "korvane");
    TWordText text;
    text.SetExpression(R"(\${?(\w+)}?)");
    ASSERT_TRUE(text.GetExpression().Valid());
    text.Symbols = &symbols;
    // An unknown name expands to nothing, but a dollar sign with no name after it is copied as it
    // stands. In $$APP the match therefore starts at the second dollar.
    const std::pair<const char*, const char*> cases[] = {
        {"$HOME/.config/$APP", "/home/u/.config/korvane"},
        {"${HOME}/.config/${APP}", "/home/u/.config/korvane"},
        {"$home-$MISSING-x", "/home/u--x"},
        {"no symbols here", "no symbols here"},
        {"", ""},
        {"$", "$"},
        {"${", "${"},
        {"$$APP", "$korvane"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(text.Expand(in), out) << in;
}

TEST(WordText, UnusablePatternsLeaveTextAlone) {
    TSymbolTable symbols;
    symbols.SetValue("X", "1");
    TWordText text;
    text.Symbols = &symbols;
    EXPECT_EQ(text.Expand("$X"), "$X"); // no pattern yet
    text.SetExpression("(unclosed");
    EXPECT_EQ(text.Expand("$X"), "$X");
    // Expansion has to move on past an empty match, or it would stay at the "a" for ever.
    text.SetExpression(R"(\$?(X?))"); // can match empty text
    EXPECT_EQ(text.Expand("a$Xb"), "a1b");
    // A group the pattern lacks gives no name, so the match is replaced by empty text; a missing
    // symbol table does the same.
    text.Group = 7;
    EXPECT_EQ(text.Expand("$X!"), "!");
    text.Symbols = nullptr;
    text.Group = 1;
    EXPECT_EQ(text.Expand("$X!"), "!");
}
