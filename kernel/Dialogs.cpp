/*
 * Routes message box requests to one process-wide handler, converting UTF-8 text to UTF-16 on the
 * way. Both ShowMessageDialog overloads end in the UTF-16 one, which calls what
 * SetMessageDialogHandler last installed. The conversion has no failure result: malformed input
 * still yields text.
 */
#include "kernel/Dialogs.h"

#include <utility>

namespace {

// A function-local static is built on first use, so a handler can be installed even during static
// initialization.
TMessageDialogHandler& Installed() {
    static TMessageDialogHandler handler;
    return handler;
}

} // namespace

TMessageDialogHandler SetMessageDialogHandler(TMessageDialogHandler Handler) {
    return std::exchange(Installed(), std::move(Handler));
}

int ShowMessageDialog(std::u16string_view Text, TMsgDlgType Kind, TMsgDlgButtons Buttons) {
    // A copy, so that a handler may replace itself while it runs.
    const TMessageDialogHandler handler = Installed();
    return handler ? handler(Text, Kind, Buttons) : mrNone;
}

int ShowMessageDialog(std::string_view Text, TMsgDlgType Kind, TMsgDlgButtons Buttons) {
    // The temporary string lives until the call returns; a handler that needs the text longer must
    // copy it.
    return ShowMessageDialog(std::u16string_view(Utf8ToUtf16(Text)), Kind, Buttons);
}

std::u16string Utf8ToUtf16(std::string_view Text) {
    constexpr char32_t replacement = 0xFFFD;
    std::u16string result;
    result.reserve(Text.size());
    std::size_t i = 0;
    while (i < Text.size()) {
        const auto lead = static_cast<unsigned char>(Text[i]);
        // 0x80 to 0xBF only continue a sequence, and 0xC0 and 0xC1 could only start overlong
        // forms, so both get length 0, malformed.
        const int length = lead < 0x80   ? 1
                           : lead < 0xC2 ? 0
                           : lead < 0xE0 ? 2
                           : lead < 0xF0 ? 3
                           : lead < 0xF5 ? 4
                                         : 0;
        char32_t code = length == 1   ? lead
                        : length == 2 ? lead & 0x1F
                        : length == 3 ? lead & 0x0F
                                      : lead & 0x07;
        bool ok = length > 0 && i + static_cast<std::size_t>(length) <= Text.size();
        for (int k = 1; ok && k < length; ++k) {
            const auto next = static_cast<unsigned char>(Text[i + static_cast<std::size_t>(k)]);
            ok = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values beyond Unicode are malformed too.
        ok = ok && !(length == 3 && code < 0x800) && !(length == 4 && code < 0x10000) &&
             !(code >= 0xD800 && code <= 0xDFFF) && code <= 0x10FFFF;
        if (!ok) {
            result += static_cast<char16_t>(replacement);
            // Only one byte is skipped, so a valid character after a broken sequence survives: E2
            // 82 41 gives two U+FFFD and then 'A'.
            ++i;
            continue;
        }
        i += static_cast<std::size_t>(length);
        if (code >= 0x10000) {
            // A surrogate pair carries 20 bits: U+1F600 leaves 0xF600, which splits into 0xD83D
            // and 0xDE00.
            code -= 0x10000;
            result += static_cast<char16_t>(0xD800 + (code >> 10));
            result += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            result += static_cast<char16_t>(code);
        }
    }
    return result;
}
