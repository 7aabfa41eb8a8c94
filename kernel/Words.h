#pragma once
// Vocabulary containers: dictionaries of words read and written as comma text, word lists that
// keep to a vocabulary, symbol tables of NAME=value entries, and "$NAME" expansion from them.

#include "kernel/Component.h"
#include "kernel/Regex.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A property given a value it cannot take ("Invalid word list: ..."); the text names the value.
class EPropertyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Words separated by commas and, outside double quotes, by blanks; inside quotes a doubled quote
// is one quote character. An unterminated quote raises EPropertyError "Invalid word list: ".
std::vector<std::string> SplitCommaText(std::string_view Text);
// The words joined by commas; a word that holds blanks, commas or quotes is quoted, and so is a
// lone empty word.
std::string JoinCommaText(const std::vector<std::string>& Words);

// True when the two texts are equal ignoring the letter case of ASCII letters.
bool SameText(std::string_view A, std::string_view B);

struct TWordEntry {
    std::string Word;
    void* Object = nullptr; // not owned
};

class TDictionary : public TComponent {
public:
    explicit TDictionary(TComponent* Owner = nullptr) : TComponent(Owner) {}

    // Replaces all words by those of the comma text.
    virtual void SetWords(std::string_view Text);
    // Position of the first word equal to Word ignoring case, -1 when absent.
    virtual int IndexOf(std::string_view Word) const;
    // Appends an absent word and returns its position; -1 (and no change) when present.
    virtual int Add(std::string_view Word, void* Object = nullptr);

    int Count() const { return static_cast<int>(Words.size()); }
    std::string GetWords() const;
    std::string GetWord(int Position) const;
    void Clear() { SetWords(""); }
    void* GetObject(int Position) const;
    void SetObject(int Position, void* Object);
    std::string GetDelimiter() const { return ","; }

    std::vector<TWordEntry> Words;

protected:
    bool InRange(int Position) const { return Position >= 0 && Position < Count(); }
};

// A dictionary restricted to the words of a vocabulary (its index dictionary), mapping between a
// word's position here and its stable index in the vocabulary.
class TWordList : public TDictionary {
public:
    explicit TWordList(TComponent* Owner = nullptr) : TDictionary(Owner) {}

    // The first words given to a list with an empty vocabulary also become its vocabulary. Words
    // outside the vocabulary are dropped, then EPropertyError "Invalid word list: " + Text.
    void SetWords(std::string_view Text) override;
    // Adds only vocabulary words; -1 for any other.
    int Add(std::string_view Word, void* Object = nullptr) override;

    // The vocabulary: one made (and owned) on first use, or a shared one.
    TDictionary& IndexDictionary();
    int IndexToItem(int Index);
    int ItemToIndex(int Position);
    // Deletes, in order, every word the vocabulary lacks; true when any was deleted.
    bool RemoveForeign();
    // Uses Dictionary as the vocabulary unless the list already owns one.
    void ShareIndex(TDictionary* Dictionary);

private:
    TDictionary* Index = nullptr;
    bool OwnsIndex = false;
};

// A dictionary of NAME=value entries.
class TSymbolTable : public TDictionary {
public:
    explicit TSymbolTable(TComponent* Owner = nullptr) : TDictionary(Owner) {}

    int IndexOfName(std::string_view Name) const;
    std::string GetValue(std::string_view Name) const;
    void SetValue(std::string_view Name, std::string_view Value);
};

// Replaces the matches of Expression in a text by the values of the names they hold.
class TWordText : public TComponent {
public:
    explicit TWordText(TComponent* Owner = nullptr) : TComponent(Owner) {}

    // A pattern that does not compile matches nothing, so Expand leaves texts as they are.
    void SetExpression(std::string_view Pattern, bool Caseless = false);
    const TRegex& GetExpression() const { return Expression; }

    // Every match is replaced by the value in Symbols of sub-match Group's name; a name without
    // an entry (or without Symbols) becomes empty; the text between matches stays.
    std::string Expand(std::string_view Text) const;

    TSymbolTable* Symbols = nullptr; // not owned
    int32_t Group = 1;

private:
    TRegex Expression{""};
};
