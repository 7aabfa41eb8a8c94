/*
 * Turns a registered component into text and back, using one registry that holds a class name, a
 * factory and a property list per C++ type. Writing looks the component up by its type and prints
 * each property through its getter. Reading goes through the text once with a single cursor, finds
 * the class by name, creates the component and passes each value to the setter. A class must
 * therefore be registered before either direction is used, and what the writer prints has to stay
 * within what the parser accepts.
 */
#include "kernel/ComponentText.h"

#include "kernel/Number.h"
#include "kernel/Words.h"

#include <map>
#include <memory>
#include <typeinfo>

namespace {

struct TComponentClass {
    std::string ClassName;
    std::function<TComponent*()> Create;
    std::vector<TPublishedProperty> Properties;
};

struct TRegistry {
    std::map<std::type_index, TComponentClass> ByType;

    const TComponentClass* Find(std::string_view ClassName) const {
        for (const auto& [type, c] : ByType)
            if (SameText(c.ClassName, ClassName)) return &c;
        return nullptr;
    }
};

// A local static is built on first use, so a registration that runs while other globals are being
// initialized still finds a constructed map.
TRegistry& Registry() {
    static TRegistry registry;
    return registry;
}

bool IsIdentStart(char C) {
    return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_';
}

bool IsIdentChar(char C) {
    return IsIdentStart(C) || (C >= '0' && C <= '9');
}

bool IsIdentifier(std::string_view Text) {
    if (Text.empty() || !IsIdentStart(Text.front())) return false;
    for (char c : Text)
        if (!IsIdentChar(c)) return false;
    return true;
}

// Printable runs in quotes (a quote doubled), control characters as #code.
void WriteString(std::string& Out, const std::string& Text) {
    // The loop below would write nothing for an empty text, and the parser needs a value after
    // "=".
    if (Text.empty()) {
        Out += "''";
        return;
    }
    // Tracks whether a quote is open. For A, tab, B the tab closes the first run and B opens a new
    // one, giving 'A'#9'B'. Bytes above 127 stay inside the quotes unchanged.
    bool quoted = false;
    for (char c : Text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < ' ' || u == 127) {
            if (quoted) Out += '\'';
            quoted = false;
            Out += '#';
            AppendInt(Out, u);
            continue;
        }
        if (!quoted) Out += '\'';
        quoted = true;
        if (c == '\'') Out += '\'';
        Out += c;
    }
    if (quoted) Out += '\'';
}

void WriteValue(std::string& Out, const TPropertyValue& Value) {
    if (const bool* b = std::get_if<bool>(&Value))
        Out += *b ? "True" : "False";
    else if (const int64_t* i = std::get_if<int64_t>(&Value))
        AppendInt(Out, *i);
    else if (const double* d = std::get_if<double>(&Value)) {
        // The shorter form when it reads back the same.
        std::string shorter;
        // Fifteen digits are enough for 0.1, but the sum 0.1 + 0.2 would read back as 0.3, a
        // different double, so it takes the longer form. A NaN also does, as it never compares
        // equal.
        AppendFloat(shorter, *d, 15);
        double back = 0;
        if (ParseFloat(shorter, back) && back == *d)
            Out += shorter;
        else
            AppendFloat(Out, *d, MaxNumberDigits);
    } else
        WriteString(Out, std::get<std::string>(Value));
}

// Recursive reader over a view: the text must outlive the parser. At is the position of the next
// unread character, and it also gives Fail its line number, so it must not run ahead of the item
// being checked.
class TTextParser {
public:
    explicit TTextParser(std::string_view AText) : Text(AText) {}

    TComponent* ReadComponent() {
        if (!SameText(Identifier(), "object")) Fail("\"object\" expected");
        std::string name, className = Identifier();
        SkipBlanks();
        // The first identifier is taken as the class until a colon shows that it was the name;
        // without a colon the name stays empty.
        if (Peek() == ':') {
            ++At;
            name = std::move(className);
            className = Identifier();
        }
        const TComponentClass* c = Registry().Find(className);
        if (!c) Fail("class " + className + " not found");
        // Until release() hands it to the caller, the component belongs to this pointer, so an
        // exception from Fail or a setter frees it through Free, with its BeforeDestruction, and
        // not by a plain delete.
        std::unique_ptr<TComponent, void (*)(TComponent*)> component(c->Create(),
                                                                     &TComponent::Free);
        component->SetComponentName(name);
        for (;;) {
            const std::string word = Identifier();
            // Tested before the property lookup, so "end" cannot serve as a property name.
            if (SameText(word, "end")) break;
            const TPublishedProperty* property = nullptr;
            for (const auto& p : c->Properties)
                if (SameText(p.Name, word)) property = &p;
            if (!property) Fail("property " + word + " does not exist");
            SkipBlanks();
            if (Peek() != '=') Fail("\"=\" expected");
            ++At;
            const TPropertyValue value = Value();
            // A setter knows the property but not the position; catching its error here adds the
            // line number.
            try {
                property->Set(*component, value);
            } catch (const EParserError& e) {
                Fail(e.what());
            }
        }
        SkipBlanks();
        if (At < Text.size()) Fail("text after \"end\"");
        return component.release();
    }

private:
    [[noreturn]] void Fail(const std::string& Why) const {
        int line = 1;
        for (std::size_t i = 0; i < At && i < Text.size(); ++i)
            line += Text[i] == '\n';
        throw EParserError("Line " + std::to_string(line) + ": " + Why);
    }

    // The end of the text reads as a zero character, which matches no token start, so callers
    // reach their ordinary error without a bounds check of their own.
    char Peek() const { return At < Text.size() ? Text[At] : '\0'; }

    void SkipBlanks() {
        while (At < Text.size() && static_cast<unsigned char>(Text[At]) <= ' ')
            ++At;
    }

    std::string Identifier() {
        SkipBlanks();
        const std::size_t start = At;
        if (!IsIdentStart(Peek())) Fail("identifier expected");
        while (At < Text.size() && IsIdentChar(Text[At]))
            ++At;
        return std::string(Text.substr(start, At - start));
    }

    TPropertyValue Value() {
        SkipBlanks();
        const char c = Peek();
        if (c == '\'' || c == '#') return String();
        if (IsIdentStart(c)) {
            const std::string word = Identifier();
            if (SameText(word, "True")) return true;
            if (SameText(word, "False")) return false;
            Fail("value expected");
        }
        const std::size_t start = At;
        // Letters are taken in for the exponent, so 1e5 is one token and 12abc is refused whole
        // instead of leaving abc behind.
        while (At < Text.size() &&
               (IsIdentChar(Text[At]) || Text[At] == '.' || Text[At] == '-' || Text[At] == '+'))
            ++At;
        const std::string_view number = Text.substr(start, At - start);
        int64_t i = 0;
        // Integers are tried first to keep 42 an int64_t. A token that ParseInt refuses is tried
        // as a double just when it has a point or an exponent letter.
        if (ParseInt(number, i)) return i;
        double d = 0;
        if (number.find_first_of(".Ee") != std::string_view::npos && ParseFloat(number, d))
            return d;
        Fail("value expected");
    }

    // Joins quoted runs and #codes that touch each other. A blank ends the value, so in 'A' #9 the
    // code is not part of the string and the next Identifier call fails on it.
    std::string String() {
        std::string result;
        for (;;) {
            const char c = Peek();
            if (c == '#') {
                ++At;
                const std::size_t start = At;
                while (At < Text.size() && Text[At] >= '0' && Text[At] <= '9')
                    ++At;
                int code = -1;
                // The limit of 255 keeps the code within the one byte appended below.
                if (!ParseInt(Text.substr(start, At - start), code) || code > 255)
                    Fail("character code expected");
                result += static_cast<char>(code);
            } else if (c == '\'') {
                for (++At;; ++At) {
                    if (At >= Text.size() || Text[At] == '\n') Fail("unterminated string");
                    if (Text[At] == '\'') {
                        // In 'it''s' the first of the two inner quotes sees the second, At skips
                        // one and a single quote is appended; a quote with no partner ends the
                        // run.
                        if (At + 1 < Text.size() && Text[At + 1] == '\'')
                            ++At;
                        else
                            break;
                    }
                    result += Text[At];
                }
                ++At;
            } else {
                return result;
            }
        }
    }

    std::string_view Text;
    std::size_t At = 0;
};

} // namespace

void ThrowPropertyKind(const std::string& Name) {
    throw EParserError("invalid value for property " + Name);
}

void RegisterComponentClass(std::string ClassName, std::type_index Type,
                            std::function<TComponent*()> Create,
                            std::vector<TPublishedProperty> Properties) {
    // Registering a type again replaces its earlier entry.
    Registry().ByType.insert_or_assign(
        Type, TComponentClass{std::move(ClassName), std::move(Create), std::move(Properties)});
}

std::string ComponentToText(const TComponent& Component) {
    // typeid of a reference to a polymorphic object gives its actual class, so an unregistered
    // subclass is refused and not written as its base.
    const auto found = Registry().ByType.find(typeid(Component));
    if (found == Registry().ByType.end())
        throw EParserError(std::string("class not registered: ") + typeid(Component).name());
    const TComponentClass& c = found->second;
    std::string text = "object ";
    // The parser reads names with Identifier, so a name such as "my button" would make the text
    // unreadable; it is left out, and the component comes back unnamed.
    if (IsIdentifier(Component.GetComponentName())) text += Component.GetComponentName() + ": ";
    text += c.ClassName + "\n";
    for (const auto& p : c.Properties) {
        text += "  " + p.Name + " = ";
        WriteValue(text, p.Get(Component));
        text += "\n";
    }
    text += "end\n";
    return text;
}

TComponent* TextToComponent(std::string_view Text) {
    return TTextParser(Text).ReadComponent();
}
