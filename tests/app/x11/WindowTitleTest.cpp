// The titles that a window manager sees: the windows' own X properties, on a real X server.
#include "app/QelConfig.h"
#include "app/QelMain.h"
#include "kernel/Dialogs.h"
#include "widgets/MessageDialog.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace {

// XCB allocates its replies with malloc and leaves them to the caller, so they need free and not
// delete.
struct TFreeReply {
    void operator()(void* Reply) const { std::free(Reply); }
};

// The window's property Name as bytes, read on Qt's own connection so that it follows every
// request Qt has made.
std::string Property(QWidget& Window, const char* Name) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11->connection();
    // The 0 asks for the atom to be created if it does not exist. A window without the property
    // then gives an empty string.
    const std::unique_ptr<xcb_intern_atom_reply_t, TFreeReply> atom(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(Name)), Name),
        nullptr));
    if (!atom) return "(no atom)";
    // The window handle exists only once the native window has been created, so the window must be
    // shown before its title is read.
    const auto window = static_cast<xcb_window_t>(Window.windowHandle()->winId());
    const std::unique_ptr<xcb_get_property_reply_t, TFreeReply> value(xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, window, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
        nullptr));
    if (!value) return "(no property)";
    // The value has no terminating zero, so its length has to be passed along.
    return std::string(static_cast<const char*>(xcb_get_property_value(value.get())),
                       static_cast<size_t>(xcb_get_property_value_length(value.get())));
}

// The title in both the UTF-8 and the legacy property, which must agree.
std::string Title(QWidget& Window) {
    const std::string title = Property(Window, "_NET_WM_NAME");
    EXPECT_EQ(Property(Window, "WM_NAME"), title);
    return title;
}

} // namespace

TEST(WindowTitles, AsTheWindowManagerSeesThem) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "runs on a real X server";
    StartApplication();
    TFormQel form;
    TFormConfig config(&form);
    form.SetConfigDialog(&config);
    form.show();
    EXPECT_EQ(Title(form), "Korvane QEL 2.8");
    config.show();
    EXPECT_EQ(Title(config), "QEL Configuration");
    config.hide();

    // The hook is given only the box, so the loop notes here which kind it is about to show.
    TMsgDlgType kind = mtCustom;
    std::map<TMsgDlgType, std::string> seen;
    // Runs while the message box is open: it reads the title from the X server, then clicks OK so
    // that ShowMessageDialog can return.
    SetMessageBoxHook([&](QMessageBox& box) {
        seen[kind] = Title(box);
        box.button(QMessageBox::Ok)->click();
    });
    for (TMsgDlgType k : {mtWarning, mtError, mtInformation, mtConfirmation, mtCustom}) {
        kind = k;
        ShowMessageDialog("Text", k, mbOK);
    }
    SetMessageBoxHook(nullptr);
    SetMessageDialogHandler(nullptr);
    const std::map<TMsgDlgType, std::string> expected = {
        {mtWarning, "Warning"},         {mtError, "Error"},
        {mtInformation, "Information"}, {mtConfirmation, "Confirm"},
        {mtCustom, "Korvane QEL 2.8"},
    };
    // Comparing whole maps also shows that the hook ran for each of the five kinds. A custom
    // message has no title of its own and takes the program's.
    EXPECT_EQ(seen, expected);
}
