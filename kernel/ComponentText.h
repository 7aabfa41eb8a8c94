#pragma once
// Component streaming to and from text, for classes registered with their published properties:
//   object TemplateButton: TSpeedButton
//     Caption = 'SCOPE'#9'A'
//     GroupIndex = 1
//     AllowAllUp = True
//   end
// Controls are not streamed: the button frames clone their template button property by property.

#include "kernel/Component.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <variant>
#include <vector>

// A text that does not stream back into a component; the message says where and why.
class EParserError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using TPropertyValue = std::variant<bool, int64_t, double, std::string>;

struct TPublishedProperty {
    std::string Name;
    std::function<TPropertyValue(const TComponent&)> Get;
    // Throws EParserError for a value of the wrong kind.
    std::function<void(TComponent&, const TPropertyValue&)> Set;
};

void RegisterComponentClass(std::string ClassName, std::type_index Type,
                            std::function<TComponent*()> Create,
                            std::vector<TPublishedProperty> Properties);

template <typename T>
void RegisterComponentClass(std::string ClassName, std::vector<TPublishedProperty> Properties) {
    RegisterComponentClass(
        std::move(ClassName), typeid(T), [] { return Make<T>(); }, std::move(Properties));
}

// The component's name (when it has one), class and published properties as text. Throws
// EParserError when its class is not registered.
std::string ComponentToText(const TComponent& Component);
// A new component without owner, made from its text; throws EParserError for malformed text,
// an unregistered class, an unknown property or a value of the wrong kind.
TComponent* TextToComponent(std::string_view Text);

// Converts between a property's own type and the streamed value.
[[noreturn]] void ThrowPropertyKind(const std::string& Name);

template <typename V> TPropertyValue ToPropertyValue(const V& Value) {
    if constexpr (std::is_same_v<V, bool>)
        return Value;
    else if constexpr (std::is_integral_v<V> || std::is_enum_v<V>)
        return static_cast<int64_t>(Value);
    else if constexpr (std::is_floating_point_v<V>)
        return static_cast<double>(Value);
    else
        return std::string(Value);
}

template <typename V> V FromPropertyValue(const std::string& Name, const TPropertyValue& Value) {
    if constexpr (std::is_same_v<V, bool>) {
        if (const bool* b = std::get_if<bool>(&Value)) return *b;
    } else if constexpr (std::is_integral_v<V> || std::is_enum_v<V>) {
        using Int = typename std::conditional_t<std::is_enum_v<V>, std::underlying_type<V>,
                                                std::type_identity<V>>::type;
        if (const int64_t* i = std::get_if<int64_t>(&Value))
            if (std::in_range<Int>(*i)) return static_cast<V>(*i);
    } else if constexpr (std::is_floating_point_v<V>) {
        if (const double* d = std::get_if<double>(&Value)) return static_cast<V>(*d);
        if (const int64_t* i = std::get_if<int64_t>(&Value)) return static_cast<V>(*i);
    } else {
        if (const std::string* s = std::get_if<std::string>(&Value)) return V(*s);
    }
    ThrowPropertyKind(Name);
}

// A published property over a getter and a setter of class T.
template <typename T, typename G, typename S>
TPublishedProperty Published(std::string Name, G Getter, S Setter) {
    using V = std::decay_t<std::invoke_result_t<G, const T&>>;
    return {Name,
            [Getter](const TComponent& c) {
                return ToPropertyValue(std::invoke(Getter, dynamic_cast<const T&>(c)));
            },
            [Name, Setter](TComponent& c, const TPropertyValue& v) {
                std::invoke(Setter, dynamic_cast<T&>(c), FromPropertyValue<V>(Name, v));
            }};
}
