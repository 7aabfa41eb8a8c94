#include "kernel/Words.h"

namespace {

constexpr char Quote = '"';
constexpr char Delimiter = ',';

bool IsBlank(char C) {
    return static_cast<unsigned char>(C) <= ' ';
}

char Lower(char C) {
    return (C >= 'A' && C <= 'Z') ? static_cast<char>(C - 'A' + 'a') : C;
}

[[noreturn]] void InvalidWordList(std::string_view Text) {
    throw EPropertyError("Invalid word list: " + std::string(Text));
}

} // namespace

bool SameText(std::string_view A, std::string_view B) {
    if (A.size() != B.size()) return false;
    for (std::size_t i = 0; i < A.size(); ++i)
        if (Lower(A[i]) != Lower(B[i])) return false;
    return true;
}

std::vector<std::string> SplitCommaText(std::string_view Text) {
    std::vector<std::string> words;
    std::size_t i = 0;
    const std::size_t n = Text.size();
    auto skipBlanks = [&] {
        while (i < n && IsBlank(Text[i]))
            ++i;
    };
    skipBlanks();
    while (i < n) {
        std::string word;
        if (Text[i] == Quote) {
            bool closed = false;
            for (++i; i < n; ++i) {
                if (Text[i] != Quote) {
                    word += Text[i];
                } else if (i + 1 < n && Text[i + 1] == Quote) {
                    word += Quote;
                    ++i;
                } else {
                    closed = true;
                    ++i;
                    break;
                }
            }
            if (!closed) InvalidWordList(Text);
        } else {
            const std::size_t start = i;
            while (i < n && !IsBlank(Text[i]) && Text[i] != Delimiter)
                ++i;
            word.assign(Text.substr(start, i - start));
        }
        words.push_back(std::move(word));
        skipBlanks();
        if (i < n && Text[i] == Delimiter) {
            ++i;
            // A trailing delimiter stands for one more, empty word.
            if (i == n) words.emplace_back();
            skipBlanks();
        }
    }
    return words;
}

std::string JoinCommaText(const std::vector<std::string>& Words) {
    std::string text;
    for (std::size_t w = 0; w < Words.size(); ++w) {
        if (w > 0) text += Delimiter;
        const std::string& word = Words[w];
        // A lone empty word is quoted, or the text would read back as no words at all.
        bool quote = word.empty() && Words.size() == 1;
        for (char c : word)
            quote = quote || IsBlank(c) || c == Quote || c == Delimiter;
        if (!quote) {
            text += word;
            continue;
        }
        text += Quote;
        for (char c : word) {
            if (c == Quote) text += Quote;
            text += c;
        }
        text += Quote;
    }
    return text;
}

void TDictionary::SetWords(std::string_view Text) {
    std::vector<std::string> words = SplitCommaText(Text);
    Words.clear();
    for (auto& w : words)
        Words.push_back({std::move(w), nullptr});
}

int TDictionary::IndexOf(std::string_view Word) const {
    for (int i = 0; i < Count(); ++i)
        if (SameText(Words[static_cast<std::size_t>(i)].Word, Word)) return i;
    return -1;
}

int TDictionary::Add(std::string_view Word, void* Object) {
    if (IndexOf(Word) >= 0) return -1;
    Words.push_back({std::string(Word), Object});
    return Count() - 1;
}

std::string TDictionary::GetWords() const {
    std::vector<std::string> words;
    words.reserve(Words.size());
    for (const auto& e : Words)
        words.push_back(e.Word);
    return JoinCommaText(words);
}

std::string TDictionary::GetWord(int Position) const {
    return InRange(Position) ? Words[static_cast<std::size_t>(Position)].Word : std::string();
}

void* TDictionary::GetObject(int Position) const {
    return InRange(Position) ? Words[static_cast<std::size_t>(Position)].Object : nullptr;
}

void TDictionary::SetObject(int Position, void* Object) {
    if (InRange(Position)) Words[static_cast<std::size_t>(Position)].Object = Object;
}

TDictionary& TWordList::IndexDictionary() {
    if (!Index) {
        Index = Make<TDictionary>(this);
        OwnsIndex = true;
    }
    return *Index;
}

void TWordList::SetWords(std::string_view Text) {
    TDictionary& vocabulary = IndexDictionary();
    if (vocabulary.Count() == 0) vocabulary.SetWords(Text);
    TDictionary::SetWords(Text);
    if (RemoveForeign()) InvalidWordList(Text);
}

int TWordList::Add(std::string_view Word, void* Object) {
    if (IndexDictionary().IndexOf(Word) < 0) return -1;
    return TDictionary::Add(Word, Object);
}

int TWordList::IndexToItem(int VocabularyIndex) {
    TDictionary& vocabulary = IndexDictionary();
    if (VocabularyIndex < 0 || VocabularyIndex >= vocabulary.Count()) return -1;
    return IndexOf(vocabulary.GetWord(VocabularyIndex));
}

int TWordList::ItemToIndex(int Position) {
    if (!InRange(Position)) return -1;
    return IndexDictionary().IndexOf(GetWord(Position));
}

bool TWordList::RemoveForeign() {
    TDictionary& vocabulary = IndexDictionary();
    const std::size_t before = Words.size();
    std::erase_if(Words, [&](const TWordEntry& e) { return vocabulary.IndexOf(e.Word) < 0; });
    return Words.size() != before;
}

void TWordList::ShareIndex(TDictionary* Dictionary) {
    if (!OwnsIndex) Index = Dictionary;
}

int TSymbolTable::IndexOfName(std::string_view Name) const {
    for (int i = 0; i < Count(); ++i) {
        const std::string& entry = Words[static_cast<std::size_t>(i)].Word;
        const std::size_t equals = entry.find('=');
        if (equals != std::string::npos &&
            SameText(std::string_view(entry).substr(0, equals), Name))
            return i;
    }
    return -1;
}

std::string TSymbolTable::GetValue(std::string_view Name) const {
    const int i = IndexOfName(Name);
    if (i < 0) return {};
    const std::string& entry = Words[static_cast<std::size_t>(i)].Word;
    return entry.substr(entry.find('=') + 1);
}

void TSymbolTable::SetValue(std::string_view Name, std::string_view Value) {
    std::string entry = std::string(Name) + "=" + std::string(Value);
    const int i = IndexOfName(Name);
    if (i >= 0)
        Words[static_cast<std::size_t>(i)].Word = std::move(entry);
    else
        Words.push_back({std::move(entry), nullptr});
}

void TWordText::SetExpression(std::string_view Pattern, bool Caseless) {
    Expression = TRegex(Pattern, Caseless);
}

std::string TWordText::Expand(std::string_view Text) const {
    if (Expression.Pattern().empty() || !Expression.Valid()) return std::string(Text);
    std::string result;
    std::size_t at = 0;
    TRegexMatch match;
    while (at <= Text.size() && Expression.Search(Text, &match, at)) {
        const std::size_t begin = match.Offset(0);
        const std::size_t end = begin + match.Length(0);
        result.append(Text.substr(at, begin - at));
        if (Symbols && Group >= 0)
            result += Symbols->GetValue(match.Group(static_cast<std::size_t>(Group)));
        at = end;
        // An empty match would be found again at the same place: step over one character.
        if (end == begin) {
            if (begin < Text.size()) result += Text[begin];
            ++at;
        }
    }
    if (at < Text.size()) result.append(Text.substr(at));
    return result;
}
