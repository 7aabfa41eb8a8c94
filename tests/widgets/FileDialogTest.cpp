/*
 * Runs the file dialog component against a stand-alone director and a path of the same index. A
 * replaced runner answers in place of the dialog and a replaced message handler collects the error
 * boxes; both also try to close the main window, which must be refused while either is up.
 * CheckFileName asks for a name, tests it against the extension, remembers its directory in the
 * path and tells success or failure through its result and its events. The last test puts the real
 * Qt dialog back and types into it.
 */
#include "widgets/FileDialog.h"

#include "WidgetFixture.h"
#include "kernel/Dialogs.h"
#include "kernel/Path.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// A main window that frees the instrument when it closes, as the program's does.
class TClosingWindow : public QWidget {
public:
    std::function<void()> OnClose;

protected:
    void closeEvent(QCloseEvent* Event) override {
        // The callback runs inside the close event, so a close that gets this far frees the
        // director before close() returns.
        if (OnClose) OnClose();
        Event->accept();
    }
};

struct DialogFixture : ::testing::Test {
    TClosingWindow Window;
    // Members are made in the order of declaration: the window first, then the director on it,
    // then the path and the dialog under the director. Path and dialog share index 3, by which
    // Activate joins them.
    TFormDirector* Director = Make<TFormDirector>(&Window);
    TPath* Path = Make<TPath>(Director, 3);
    Widget::TFileDialog* Dialog = Make<Widget::TFileDialog>(Director, 3);
    TTempDir Temp;
    // What the runner answers: the chosen name, or cancel when absent.
    std::optional<std::string> Answer;
    std::vector<TOpenDialog> Runs;
    std::vector<std::string> Boxes;
    TFileDialogRunner OldRunner;
    TMessageDialogHandler OldHandler;

    DialogFixture() {
        Window.show();
        Window.OnClose = [this] {
            // The pointer is cleared so that the destructor does not free the director a second
            // time.
            TComponent::Free(Director);
            Director = nullptr;
        };
        Path->SetText("/home/u:");
        Director->Activate();
        OldRunner = SetFileDialogRunner([this](TOpenDialog& d) {
            // Copied before the answer is filled in, so Runs keeps the request as the component
            // made it.
            Runs.push_back(d);
            // If the window could close now, the director would be freed while CheckFileName is
            // still running on one of its components.
            EXPECT_FALSE(Window.close());
            if (Answer) d.FileName = *Answer;
            return Answer.has_value();
        });
        OldHandler = SetMessageDialogHandler(
            [this](std::u16string_view text, TMsgDlgType kind, TMsgDlgButtons buttons) {
                EXPECT_EQ(kind, mtError);
                EXPECT_EQ(buttons, mbOK);
                EXPECT_FALSE(Window.close());
                Boxes.push_back(QString::fromStdU16String(std::u16string(text)).toStdString());
                return int(mrOk);
            });
    }
    ~DialogFixture() override {
        // Both replaced handlers capture this fixture, so the old ones return before its members
        // go.
        SetFileDialogRunner(OldRunner);
        SetMessageDialogHandler(OldHandler);
        Window.OnClose = nullptr;
        if (Director) TComponent::Free(Director);
    }
};

} // namespace

TEST(FileDialog, ToolkitFiltersBecomeQtFilters) {
    // Text and patterns alternate between the bars. Patterns in brackets at the end of a text are
    // not repeated, and *.* becomes *, which also matches names without a dot.
    EXPECT_EQ(QtNameFilters("A (*.csv)|*.csv|All files (*.*)|*.*"),
              (QStringList{"A (*.csv)", "All files (*)"}));
    // Semicolons become blanks, a text without brackets gets its patterns added, and a last text
    // without a pattern is dropped.
    EXPECT_EQ(QtNameFilters("Pictures|*.png;*.jpg|odd"), (QStringList{"Pictures (*.png *.jpg)"}));
    EXPECT_TRUE(QtNameFilters("").isEmpty());
}

TEST_F(DialogFixture, ChecksTheChosenNameAgainstTheExtension) {
    ASSERT_EQ(Dialog->Path, Path);
    Dialog->Extension = "csv";
    // The path text separates directories with a colon, so a directory that has one in its name
    // shows whether it is stored whole or split.
    const std::string dir = (Temp.Path / "a:b").string();
    struct Case {
        std::optional<std::string> Chosen;
        bool Ok;
        std::string FileName;
        std::string Box;
    };
    const Case cases[] = {
        {std::nullopt, false, "", ""},
        {dir + "/", false, "", "No file specified"},
        {dir + "/  ", false, "", "No file specified"},
        {dir + "/a", true, dir + "/a.csv", ""},
        {dir + "/a.CSV", true, dir + "/a.CSV", ""},
        {dir + "/a.txt", false, "", "Bad file type (a.txt)"},
        {dir + "/run \"one\" ä", true, dir + "/run \"one\" ä.csv", ""},
        {dir + "/Prüfung.Csv", true, dir + "/Prüfung.Csv", ""},
    };
    for (const Case& c : cases) {
        Answer = c.Chosen;
        Boxes.clear();
        Runs.clear();
        // Each case starts from the same two directories and no pending events, so nothing is left
        // over from the case before. The dialog has to open in the first directory.
        Path->SetText("/start:/else");
        Dialog->Pending = 0;
        Director->Received.clear();
        const std::string label = c.Chosen.value_or("(cancel)");
        EXPECT_EQ(Dialog->CheckFileName(), c.Ok) << label;
        ASSERT_EQ(Runs.size(), 1u);
        EXPECT_EQ(Runs[0].InitialDir, "/start") << label;
        EXPECT_EQ(Runs[0].Parent, &Window);
        EXPECT_EQ(Boxes,
                  c.Box.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.Box})
            << label;
        if (c.Ok) {
            EXPECT_EQ(Dialog->GetFileName(), c.FileName);
        }
        // The code goes back to 0 on the next idle round; the Error signal tells.
        EXPECT_EQ(Director->Count(Dialog, evError), c.Ok ? 0 : 1) << label;
        EXPECT_EQ(InMask(Dialog->Pending, evUpdate), c.Ok) << label;
        // The directory is remembered, whole, as soon as a file name is there.
        const bool named = c.Chosen && c.Box != "No file specified";
        // A name with the wrong extension is refused, yet its directory is remembered. After a
        // cancel or an answer without a file name the two old directories stay.
        const std::vector<std::string> dirs =
            named ? std::vector<std::string>{dir} : std::vector<std::string>{"/start", "/else"};
        EXPECT_EQ(Path->Dirs, dirs) << label;
    }
    EXPECT_TRUE(Window.isVisible());
    EXPECT_NE(Director, nullptr);

    // The letter case counts on neither side.
    Dialog->Extension = "CSV";
    Answer = dir + "/b.csv";
    EXPECT_TRUE(Dialog->CheckFileName());
}

TEST_F(DialogFixture, WithoutAnExtensionAnyNamedFilePasses) {
    Answer = "/tmp/notes";
    EXPECT_TRUE(Dialog->CheckFileName());
    EXPECT_EQ(Dialog->GetFileName(), "/tmp/notes");
    Answer = "/tmp/";
    EXPECT_FALSE(Dialog->CheckFileName());
    // A path of another index is not the dialog's.
    auto* other = Make<Widget::TFileDialog>(Director, 4);
    Director->Activate();
    // The path has index 3 and this dialog 4, so activation leaves it without one.
    EXPECT_EQ(other->Path, nullptr);
}

TEST_F(DialogFixture, ARealDialogRunWithATypedName) {
    SetFileDialogRunner(nullptr);
    Dialog->Extension = "csv";
    Path->SetText(Temp.Path.string());
    QTimer typist;
    // CheckFileName does not return while the dialog is open. The timer keeps firing in the
    // dialog's own event loop, looks for the dialog every 10 ms and stops once it is there, so the
    // name is typed only once.
    typist.setInterval(10);
    QObject::connect(&typist, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        typist.stop();
        EXPECT_FALSE(Window.close());
        // The object name that Qt's own, non-native file dialog gives to its name field.
        auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(edit, nullptr);
        QTest::keyClicks(edit, "run one");
        QTest::keyClick(edit, Qt::Key_Return);
    });
    typist.start();
    EXPECT_TRUE(Dialog->CheckFileName());
    EXPECT_EQ(Dialog->GetFileName(), (Temp.Path / "run one.csv").string());
    EXPECT_EQ(Path->Dirs, std::vector<std::string>{Temp.Path.string()});
    // Once the dialog is back, the window closes again.
    EXPECT_TRUE(Window.close());
    EXPECT_EQ(Director, nullptr);
}
