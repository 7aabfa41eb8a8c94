/*
 * Checks that message dialogs go to a replaceable handler, whose answer is returned to the caller,
 * and that UTF-8 becomes UTF-16 with a replacement character for each bad byte.
 */
#include "kernel/Dialogs.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Shown {
    // A copy, as the handler gets only a view of the text.
    std::u16string Text;
    TMsgDlgType Kind;
    TMsgDlgButtons Buttons;
};

} // namespace

TEST(Dialogs, HandlerAnswersAndIsReplaced) {
    EXPECT_EQ(ShowMessageDialog("nobody listens", mtError, mbOK), mrNone);
    std::vector<Shown> shown;
    TMessageDialogHandler previous = SetMessageDialogHandler(
        [&](std::u16string_view text, TMsgDlgType kind, TMsgDlgButtons buttons) {
            shown.push_back({std::u16string(text), kind, buttons});
            return int(mrYes);
        });
    // Empty because no handler was set before; one left behind by another test would fail here.
    EXPECT_FALSE(previous);
    EXPECT_EQ(ShowMessageDialog(u"Save calibration?", mtConfirmation, mbYes | mbNo), mrYes);
    EXPECT_EQ(ShowMessageDialog("Unbekanntes Gerät", mtInformation, mbOK), mrYes);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].Text, u"Save calibration?");
    EXPECT_EQ(shown[0].Kind, mtConfirmation);
    // mbYes and mbNo together make 3; mbOK alone is 4.
    EXPECT_EQ(shown[0].Buttons, 3u);
    EXPECT_EQ(shown[1].Text, u"Unbekanntes Gerät");
    EXPECT_EQ(shown[1].Buttons, 4u);
    // Removes the handler, which refers to the local list, before that list goes.
    EXPECT_TRUE(SetMessageDialogHandler(nullptr));
}

TEST(Dialogs, Utf8ToUtf16) {
    const std::pair<std::string, std::u16string> cases[] = {
        {"plain", u"plain"},
        {"\xC2\xB5V", u"\u00B5V"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"\xF0\x9F\x94\x8C", u"\U0001F50C"},
        {"a\xFFz", u"a\uFFFDz"},
        {"\xC0\xAF", u"\uFFFD\uFFFD"},           // overlong
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"}, // a surrogate
        {"\xE2\x82", u"\uFFFD\uFFFD"},           // cut short
        {std::string("\0x", 2), std::u16string(u"\0x", 2)},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(Utf8ToUtf16(in), out) << in;
}
