/*
 * Turns components into text and back through a table of published properties. A class is
 * registered with a name and a getter and setter for each property; ComponentToText walks these,
 * and TextToComponent creates the object by its class name and calls the setters. The tests cover
 * exact round trips, loose layout and text that has to be refused.
 */
#include "kernel/ComponentText.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Published as its number, so Raised is written as 1.
enum class TLook : uint8_t { Flat, Raised };

class TTestButton : public TComponent {
public:
    explicit TTestButton(TComponent* Owner = nullptr) : TComponent(Owner) {}
    std::string Caption;
    int32_t GroupIndex = 0;
    bool Down = false;
    double Ratio = 0;
    uint8_t Width = 0;
    TLook Look = TLook::Flat;
};

// Never registered, so that writing it has to fail.
class TUnregistered : public TComponent {};

// Each test calls this for itself and so does not depend on another having run first; registering
// the same class again must therefore be harmless. The properties are written in the order given
// here.
void RegisterTestButton() {
    RegisterComponentClass<TTestButton>(
        "TTestButton", {Published<TTestButton>(
                            "Caption", [](const TTestButton& b) { return b.Caption; },
                            [](TTestButton& b, std::string v) { b.Caption = std::move(v); }),
                        Published<TTestButton>(
                            "GroupIndex", [](const TTestButton& b) { return b.GroupIndex; },
                            [](TTestButton& b, int32_t v) { b.GroupIndex = v; }),
                        Published<TTestButton>(
                            "Down", [](const TTestButton& b) { return b.Down; },
                            [](TTestButton& b, bool v) { b.Down = v; }),
                        Published<TTestButton>(
                            "Ratio", [](const TTestButton& b) { return b.Ratio; },
                            [](TTestButton& b, double v) { b.Ratio = v; }),
                        Published<TTestButton>(
                            "Width", [](const TTestButton& b) { return b.Width; },
                            [](TTestButton& b, uint8_t v) { b.Width = v; }),
                        Published<TTestButton>(
                            "Look", [](const TTestButton& b) { return b.Look; },
                            [](TTestButton& b, TLook v) { b.Look = v; })});
}

using TOwned = std::unique_ptr<TComponent, void (*)(TComponent*)>;

// The caller owns the result, which goes through TComponent::Free and not plain delete. When the
// text is bad, the exception leaves before there is anything to own.
TOwned Read(std::string_view Text) {
    return TOwned(TextToComponent(Text), &TComponent::Free);
}

} // namespace

TEST(ComponentText, RoundTripKeepsPublishedProperties) {
    RegisterTestButton();
    TTestButton button;
    button.SetComponentName("Template");
    // A quote is doubled inside the string, the tab leaves the quotes as #9, and the two UTF-8
    // bytes of the micro sign stay as they are.
    button.Caption = "it's\tA \"x\" \xC2\xB5";
    button.GroupIndex = -3;
    button.Down = true;
    button.Ratio = 0.1;
    // Above 127 and of a character type, so it shows that the value is written as a number and not
    // as a character.
    button.Width = 200;
    button.Look = TLook::Raised;
    const std::string text = ComponentToText(button);
    EXPECT_EQ(text, "object Template: TTestButton\n"
                    "  Caption = 'it''s'#9'A \"x\" \xC2\xB5'\n"
                    "  GroupIndex = -3\n"
                    "  Down = True\n"
                    "  Ratio = 0.1\n"
                    "  Width = 200\n"
                    "  Look = 1\n"
                    "end\n");
    TOwned copy = Read(text);
    auto* b = dynamic_cast<TTestButton*>(copy.get());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetComponentName(), "Template");
    EXPECT_EQ(b->Caption, button.Caption);
    EXPECT_EQ(b->GroupIndex, -3);
    EXPECT_TRUE(b->Down);
    EXPECT_EQ(b->Ratio, 0.1);
    EXPECT_EQ(b->Width, 200);
    EXPECT_EQ(b->Look, TLook::Raised);
    EXPECT_EQ(ComponentToText(*b), text);

    TTestButton unnamed;
    // Has no short decimal form; the text must carry enough digits to give back the very same
    // double.
    unnamed.Ratio = 1.0 / 3;
    TOwned again = Read(ComponentToText(unnamed));
    EXPECT_EQ(dynamic_cast<TTestButton&>(*again).Ratio, 1.0 / 3);
    EXPECT_EQ(again->GetComponentName(), "");
}

TEST(ComponentText, ReadsLooseTextAndPartialProperties) {
    RegisterTestButton();
    // Keywords, class and property names match in any case, line breaks are not needed, and a
    // whole number will do for a double. GroupIndex is not mentioned and keeps its default.
    TOwned c = Read("  OBJECT b1 : ttestbutton caption='A'#13#10'B' ratio = 2 Down=false END \n");
    auto& b = dynamic_cast<TTestButton&>(*c);
    EXPECT_EQ(b.GetComponentName(), "b1");
    EXPECT_EQ(b.Caption, "A\r\nB");
    EXPECT_EQ(b.Ratio, 2);
    EXPECT_FALSE(b.Down);
    EXPECT_EQ(b.GroupIndex, 0);
}

TEST(ComponentText, BadTextIsAParserError) {
    RegisterTestButton();
    // Among the range cases, 300 is too large for a character code, 99999999999 for 32 bits, the
    // twenty nines for 64 bits and 256 for the 8 bits of Width. A value out of range is refused,
    // not cut down. Down takes only True or False, not 1.
    const char* texts[] = {
        "",
        "thing",
        "object",
        "object TNoSuchClass end",
        "object TTestButton",
        "object TTestButton Colour = 1 end",
        "object TTestButton Caption 'x' end",
        "object TTestButton Caption = end",
        "object TTestButton Caption = 'open end",
        "object TTestButton Caption = #x end",
        "object TTestButton Caption = #300 end",
        "object TTestButton Caption = 5 end",
        "object TTestButton GroupIndex = 'x' end",
        "object TTestButton GroupIndex = 1.5 end",
        "object TTestButton GroupIndex = 99999999999 end",
        "object TTestButton GroupIndex = 99999999999999999999 end",
        "object TTestButton Width = 256 end",
        "object TTestButton Down = 1 end",
        "object TTestButton Down = Maybe end",
        "object TTestButton Ratio = 1-2 end",
        "object TTestButton end extra",
        "object a: b: TTestButton end",
    };
    for (const char* text : texts)
        EXPECT_THROW(Read(text), EParserError) << text;
    TUnregistered stranger;
    EXPECT_THROW(ComponentToText(stranger), EParserError);
}
