#pragma once
// The program's one modal message box, reached through a handler that the GUI side installs
// (tests install their own), so that the kernel needs no GUI toolkit.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

enum TMsgDlgType : uint8_t {
    mtWarning = 0,
    mtError = 1,
    mtInformation = 2,
    mtConfirmation = 3,
    mtCustom = 4,
};

// Button sets are bit sets: 3 is Yes and No, 4 is OK.
using TMsgDlgButtons = uint32_t;
constexpr TMsgDlgButtons mbYes = 1u << 0;
constexpr TMsgDlgButtons mbNo = 1u << 1;
constexpr TMsgDlgButtons mbOK = 1u << 2;
constexpr TMsgDlgButtons mbCancel = 1u << 3;

// The button pressed; mrNone when no dialog could be shown.
enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrYes = 6,
    mrNo = 7,
};

using TMessageDialogHandler =
    std::function<int(std::u16string_view Text, TMsgDlgType Kind, TMsgDlgButtons Buttons)>;

// Installs Handler (empty: none) and returns the one it replaces. GUI thread only.
TMessageDialogHandler SetMessageDialogHandler(TMessageDialogHandler Handler);

// Shows Text modally and returns the modal result; mrNone without a handler.
int ShowMessageDialog(std::u16string_view Text, TMsgDlgType Kind, TMsgDlgButtons Buttons);
// The same for UTF-8 text; malformed bytes show as U+FFFD.
int ShowMessageDialog(std::string_view Text, TMsgDlgType Kind, TMsgDlgButtons Buttons);

std::u16string Utf8ToUtf16(std::string_view Text);
