/*
 * Drives the configuration dialog through simulated keys, clicks and text edits, then compares the
 * probe file on disk, byte for byte, with what the edits should have produced. Each fixture test
 * gets its own temporary folder, with HOME and XDG_CONFIG_HOME pointing into it before the form is
 * made, so reads and saves stay there. Messages the dialog would show are collected in a list
 * instead. A typical test writes a file, opens the form, edits rows numbered from 0, presses Ok or
 * Cancel, and checks messages, visibility and file. One test runs the model behind the form alone.
 */
#include "app/QelConfig.h"

#include "kernel/Dialogs.h"
#include "kernel/Words.h"
#include "link/KyrConManFile.h"
#include "models/KyrModelID.h"
#include "support/Environment.h"
#include "support/TempDir.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// What Ok writes when there is no probe file. A file with fewer than three valid links is filled
// up from the same lines by position: one valid link gets the second and third of these.
const std::string Defaults = "USB:/dev/ttyUSB0\nUSB:/dev/ttyUSB1\nUDP:server.korvane.example\n";

// Members are built in declaration order: Dir must come before the two environment variables made
// from it, and both are set before Open creates the form.
class ConfigDialog : public ::testing::Test {
public:
    void SetUp() override {
        // Answers each message with mrOk at once, so that no message box waits for a user, and
        // keeps the text as UTF-8 for comparison.
        SetMessageDialogHandler([this](std::u16string_view Text, TMsgDlgType, TMsgDlgButtons) {
            Messages.push_back(QString::fromStdU16String(std::u16string(Text)).toStdString());
            return static_cast<int>(mrOk);
        });
    }
    void TearDown() override {
        // The form goes first, while the handler is still in place. The handler holds this fixture
        // by pointer, so it must be removed before the fixture dies.
        Form.reset();
        SetMessageDialogHandler(nullptr);
    }

    static void Write(const std::string& Path, const std::string& Bytes) {
        // Makes the missing parent folders, as a stream cannot open a file in a folder that does
        // not exist.
        fs::create_directories(fs::path(Path).parent_path());
        std::ofstream(Path, std::ios::binary) << Bytes;
    }
    // Tells a missing file (nullopt) from an empty one (an empty string). Binary mode keeps
    // carriage returns and NUL bytes comparable.
    static std::optional<std::string> Read(const std::string& Path) {
        std::ifstream in(Path, std::ios::binary);
        if (!in) return std::nullopt;
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Keeps one form for the whole test. Showing it again after Ok or Cancel must read the probe
    // file anew, which the tests that call this more than once rely on.
    void Open() {
        if (!Form) Form = std::make_unique<TFormConfig>();
        Form->show();
    }
    // Row is 0, 1 or 2 and is not checked here; messages to the user count the same rows from 1.
    QComboBox* Method(int Row) { return Form->MethodCombos[static_cast<size_t>(Row)]; }
    QComboBox* Address(int Row) { return Form->AddressCombos[static_cast<size_t>(Row)]; }
    std::string Shown(int Row) {
        return (Method(Row)->currentText() + " " + Address(Row)->currentText()).toStdString();
    }
    // Steps through the list with the keys, as a user does.
    void Choose(int Row, const QString& Text) {
        QComboBox* combo = Method(Row);
        QTest::keyClick(combo, Qt::Key_Home);
        // Home selects the first entry, so the walk starts from a known place: SERIAL is two steps
        // down from USB. The count bounds the loop when the text is not in the list, and the
        // assertion then reports it. Methods passed on the way are really selected, so the row's
        // address may change too.
        for (int i = 0; i < combo->count() && combo->currentText() != Text; ++i)
            QTest::keyClick(combo, Qt::Key_Down);
        // A fatal assertion in a helper leaves only the helper; the calling test goes on.
        ASSERT_EQ(combo->currentText(), Text);
    }
    // Inserting over a full selection replaces the old text, and an empty Text clears it. No key
    // events are sent, so a tab reaches the box as a character instead of moving the focus.
    void Type(int Row, const QString& Text) {
        QLineEdit* edit = Address(Row)->lineEdit();
        edit->selectAll();
        edit->insert(Text);
    }
    void Ok() { QTest::mouseClick(Form->UpdateButton, Qt::LeftButton); }
    void Cancel() { QTest::mouseClick(Form->CloseButton, Qt::LeftButton); }

    TTempDir Dir;
    TEnvironment Home{"HOME", (Dir / "home").c_str()};
    TEnvironment Config{"XDG_CONFIG_HOME", (Dir / "config").c_str()};
    // The file under XDG_CONFIG_HOME is read first and is the one saved to; the one under HOME is
    // only read, when the first cannot be.
    const std::string ProbePath = Dir / "config/korvane/korvane.prb";
    const std::string HomeProbePath = Dir / "home/.korvane/config/korvane.prb";
    std::vector<std::string> Messages;
    std::unique_ptr<TFormConfig> Form;
};

} // namespace

TEST_F(ConfigDialog, DesignedPagesAndControls) {
    Open();
    EXPECT_EQ(Form->windowTitle(), "QEL Configuration");
    EXPECT_EQ(Form->size(), QSize(422, 240));
    // The width is fixed, while the height may shrink by 5 pixels, from 240 to 235.
    EXPECT_EQ(Form->minimumSize(), QSize(422, 235));
    EXPECT_EQ(Form->maximumSize(), QSize(422, 240));
    EXPECT_EQ(Form->font().family(), "Liberation Sans");
    EXPECT_EQ(Form->font().pixelSize(), 11);
    EXPECT_TRUE(Form->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(Form->isModal());
    // Pairs each tab caption with the object name of its page, so a page under the wrong caption
    // fails as well as a wrong order.
    QStringList pages;
    for (int i = 0; i < Form->Pages->count(); ++i)
        pages << Form->Pages->tabText(i) + "=" + Form->Pages->widget(i)->objectName();
    EXPECT_EQ(pages.join(","),
              "Devices=ComSheet,About=AboutSheet,System=SystemSheet,Help=HelpSheet");
    for (int row = 0; row < 3; ++row) {
        QStringList methods;
        for (int i = 0; i < Method(row)->count(); ++i)
            methods << Method(row)->itemText(i);
        EXPECT_EQ(methods.join(","), "USB,ETHERNET,SERIAL,OFFLINE");
        // Object names count the rows from 1, but the Tag property checked below counts them from
        // 0: Method1 has Tag 0.
        EXPECT_EQ(Method(row)->objectName(), QString("Method%1").arg(row + 1));
        EXPECT_EQ(Address(row)->objectName(), QString("Address%1").arg(row + 1));
        EXPECT_EQ(Method(row)->width(), 128);
        EXPECT_EQ(Address(row)->width(), 238);
        EXPECT_FALSE(Method(row)->isEditable());
        EXPECT_TRUE(Address(row)->isEditable());
        // Without this, Return in the box would add the typed text to the list of offered
        // addresses.
        EXPECT_EQ(Address(row)->insertPolicy(), QComboBox::NoInsert);
        EXPECT_EQ(Method(row)->property("Tag").toInt(), row);
        EXPECT_EQ(Address(row)->property("Tag").toInt(), row);
    }
    EXPECT_EQ(Form->CloseButton->text(), "Cancel");
    EXPECT_EQ(Form->UpdateButton->text(), "Ok");
    EXPECT_TRUE(Form->UpdateButton->isDefault());
    EXPECT_EQ(Form->BUILD->text(), "Korvane QEL 2.8 Build ZE22R");
    EXPECT_EQ(Form->BUILD->height(), 16);
    EXPECT_TRUE(Form->SysInfo->isReadOnly());
    EXPECT_EQ(Form->SysInfo->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(Form->SysInfo->font().family(), "monospace");
    EXPECT_EQ(Form->SysInfo->font().pixelSize(), 10);
    EXPECT_TRUE(Form->HelpInfo->isReadOnly());
    for (const std::string* address :
         {&TFormConfig::GettingStartedPage, &TFormConfig::UserGuidePage, &TFormConfig::SupportPage,
          &TFormConfig::SupportMail})
        EXPECT_TRUE(Form->HelpInfo->toPlainText().contains(QString::fromStdString(*address)));
}

TEST_F(ConfigDialog, SystemPageNamesTheFoldersAndTheBuild) {
    Open();
    const QStringList lines = Form->SysInfo->toPlainText().split('\n');
    // One line for the build, one blank and fourteen labelled folders or files. The check is fatal
    // because the lines below are read by index.
    ASSERT_EQ(lines.size(), 16);
    EXPECT_EQ(lines[0], " Korvane QEL 2.8 Build ZE22R");
    EXPECT_EQ(lines[1], " ");
    EXPECT_EQ(lines[2].toStdString(), "      User | " + Dir / "home");
    EXPECT_EQ(lines[4].toStdString(), "    Shared | " + Dir / "config/korvane");
    EXPECT_EQ(lines[8].toStdString(), "   Devices | " + ProbePath);
    EXPECT_EQ(lines[9], "  Defaults | /etc/korvane/korvane.prb");
    QStringList labels;
    // The label column is 13 characters wide: a name right-aligned to ten, then a bar between two
    // blanks. Cutting there leaves out paths that depend on the machine.
    for (const QString& line : lines.mid(2))
        labels << line.left(13);
    EXPECT_EQ(labels.join(","), "      User | ,    Config | ,    Shared | ,    Device | ,"
                                "     State | ,     Cache | ,   Devices | ,  Defaults | ,"
                                " Libraries | , Documents | , Assembler | ,  Compiler | ,"
                                "   Library | ,     Comms | ");
}

// Each case: the probe file before (none: no file), what the user does, the file after Ok.
TEST_F(ConfigDialog, OkWritesOnlyWhatTheUserEdited) {
    // An empty Edit means that Ok is pressed on the rows as read.
    struct TCase {
        const char* Name;
        std::optional<std::string> Before;
        std::function<void(ConfigDialog&)> Edit;
        std::string After;
    };
    const std::string five =
        "# probe\n\nnot a link\nTTY:COM99999999999\nUSB:/dev/ttyUSB4  # bench\n"
        "UDP:10.0.0.2:4002\nTTY:/dev/ttyS1:9600\nUSB:/dev/ttyUSB9\n";
    // Mixed on purpose: two lines end in CR LF and the last has no line end. Unedited, these bytes
    // must come back as they are. Once a row is edited, the file is written with plain line feeds,
    // and the typed address replaces both the old address and its port 4002.
    const std::string kept = "TTY:/dev/ttyS1:9600:QM0108 # lab\r\n"
                             "NIL:QM022600:BENCH001:ACME0001 # spare\r\nUDP:MULTICAST:4002#net";
    // The length 22 is needed because a plain C string would end at the NUL, after 16 characters:
    // 16, the NUL, 4 for the word and 1 for the line feed.
    const std::string nul = std::string("USB:/dev/ttyUSB7\0junk\n", 22) + "USB:/dev/ttyUSB2\n";
    // 1000 characters in all, which must be accepted; the refusal test below uses a name of 1105.
    const std::string longName = "/dev/" + std::string(995, 'a');
    const std::vector<TCase> cases = {
        {"first valid line at line 5", five, [](ConfigDialog& t) { t.Type(0, "/dev/ttyUSB5"); },
         "# probe\n\nnot a link\nTTY:COM99999999999\nUSB:/dev/ttyUSB5  # bench\n"
         "UDP:10.0.0.2:4002\nTTY:/dev/ttyS1:9600\nUSB:/dev/ttyUSB9\n"},
        {"one valid line gets two defaults", std::string("NIL:QM022600\n"), nullptr,
         "NIL:QM022600\nUSB:/dev/ttyUSB1\nUDP:server.korvane.example\n"},
        {"no file", std::nullopt, nullptr, Defaults},
        {"unedited rows keep baud, ident, vendor and comments", kept, nullptr, kept},
        {"an edited row keeps its comment", kept, [](ConfigDialog& t) { t.Type(2, "10.1.1.9"); },
         "TTY:/dev/ttyS1:9600:QM0108 # lab\nNIL:QM022600:BENCH001:ACME0001 # spare\n"
         "UDP:10.1.1.9 #net\n"},
        {"another method", five, [](ConfigDialog& t) { t.Choose(0, "SERIAL"); },
         "# probe\n\nnot a link\nTTY:COM99999999999\nTTY:/dev/ttyS0  # bench\n"
         "UDP:10.0.0.2:4002\nTTY:/dev/ttyS1:9600\nUSB:/dev/ttyUSB9\n"},
        {"a line with a NUL byte is kept and skipped", nul,
         [](ConfigDialog& t) { t.Type(0, "/dev/ttyUSB3"); },
         std::string("USB:/dev/ttyUSB7\0junk\n", 22) +
             "USB:/dev/ttyUSB3\nUSB:/dev/ttyUSB1\nUDP:server.korvane.example\n"},
        {"a network address with a port", std::nullopt,
         [](ConfigDialog& t) {
             // The method comes first, since picking another one replaces the address in the row.
             t.Choose(0, "ETHERNET");
             t.Type(0, "192.168.1.80:4002");
         },
         "UDP:192.168.1.80:4002\nUSB:/dev/ttyUSB1\nUDP:server.korvane.example\n"},
        {"non-ASCII and long device names", std::nullopt,
         [&](ConfigDialog& t) {
             // The blanks around the name are trimmed, and the accented letter is written as the
             // two UTF-8 bytes C3 A9.
             t.Type(0, " /dev/tty\u00e9 ");
             t.Type(1, QString::fromStdString(longName));
         },
         "USB:/dev/tty\xc3\xa9\nUSB:" + longName + "\nUDP:server.korvane.example\n"},
        {"offline model", std::nullopt,
         [](ConfigDialog& t) {
             // Only the model is typed; the save adds the two further fields. A NIL line read from
             // the file and left unedited stays as short as it was.
             t.Choose(1, "OFFLINE");
             t.Type(1, "QM022600");
         },
         "USB:/dev/ttyUSB0\nNIL:QM022600:SIMULATE:VANTROSE\nUDP:server.korvane.example\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The cases share one folder and one form, so the file saved by the case before must go,
        // or the "no file" cases would read it.
        fs::remove_all(Dir / "config");
        if (c.Before) Write(ProbePath, *c.Before);
        Open();
        if (c.Edit) c.Edit(*this);
        Ok();
        EXPECT_TRUE(Messages.empty()) << (Messages.empty() ? "" : Messages[0]);
        // Cleared even after a failure, so that one case's message does not fail the next ones.
        Messages.clear();
        EXPECT_FALSE(Form->isVisible());
        // A missing file reads as nullopt and so differs from any expected text, the empty one
        // included.
        EXPECT_EQ(Read(ProbePath), c.After);
    }
}

TEST_F(ConfigDialog, RowsShowTheMethodOfTheirLinkKind) {
    // Baud rate, ident and vendor belong to the link but are not shown: the first line appears as
    // just its method and /dev/ttyS1.
    Write(ProbePath, "TTY:/dev/ttyS1:9600 # lab\nUDP:MULTICAST\nNIL:QM022600:BENCH001:ACME0001\n");
    Open();
    EXPECT_EQ(Shown(0), "SERIAL /dev/ttyS1");
    EXPECT_EQ(Shown(1), "ETHERNET MULTICAST");
    EXPECT_EQ(Shown(2), "OFFLINE QM022600");
}

TEST_F(ConfigDialog, MethodsOfferTheirAddresses) {
    Open();
    auto items = [&](int Row) {
        std::vector<std::string> words;
        for (int i = 0; i < Address(Row)->count(); ++i)
            words.push_back(Address(Row)->itemText(i).toStdString());
        return words;
    };
    Choose(0, "OFFLINE");
    std::vector<std::string> models;
    for (const TKyrModelIDRow& row : KyrModelIDTable())
        models.emplace_back(row.ModelID);
    // Guards the comparison below, which would also hold if the table and the list were both
    // empty.
    EXPECT_EQ(models.size(), 26u);
    EXPECT_EQ(items(0), models);
    EXPECT_EQ(Address(0)->currentText().toStdString(), models[0]);
    Choose(1, "ETHERNET");
    // The expected words come from the function that supplies the network links, as comma text, so
    // this test does not repeat the list.
    std::string links;
    DefaultNetworkLinks(links);
    EXPECT_EQ(items(1), SplitCommaText(links));
    EXPECT_EQ(Address(1)->currentText(), "MULTICAST");
    Choose(2, "SERIAL");
    EXPECT_EQ(items(2),
              (std::vector<std::string>{"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3"}));
    // The same method picked again keeps what the row shows.
    Type(2, "/dev/ttyS9");
    // Sent by hand, as picking the current entry from the open list would do. Choose would pass
    // through USB on its way to SERIAL and so replace the typed address.
    emit Method(2)->activated(Method(2)->currentIndex());
    EXPECT_EQ(Address(2)->currentText(), "/dev/ttyS9");
}

TEST(ProbeMan, ModelListsAndRows) {
    TTempDir sys;
    // Made out of order and with a foreign name: the list must come out sorted and without
    // "other". Plain folders will do, since only the entry names matter here.
    for (const char* port : {"ttyUSB3", "ttyUSB1", "other"})
        fs::create_directory(sys / port);
    // Has no owner that would free it, hence the explicit Free at the end.
    TProbeMan* man = Make<TProbeMan>();
    EXPECT_EQ(man->Index, -1);
    EXPECT_EQ(man->GetOwner(), nullptr);
    // Methods are shown in one order and indexed in another: the index dictionary follows the link
    // kinds, so SERIAL stands at 0 with TTY and OFFLINE at 3 with NIL. Address lists are numbered
    // by link kind, not by position in the combo box.
    EXPECT_EQ(man->Methods->IndexDictionary().GetWords(), "SERIAL,USB,ETHERNET,OFFLINE");
    EXPECT_EQ(man->Methods->GetWords(), "USB,ETHERNET,SERIAL,OFFLINE");
    EXPECT_EQ(man->LinkKinds->GetWords(), "TTY,USB,UDP,NIL");
    EXPECT_EQ(man->GetAddressList(3)->Count(), 26);
    EXPECT_EQ(man->GetAddressList(3)->GetWord(0), std::string(KyrModelIDTable()[0].ModelID));
    // An index out of range gives null, on both sides. There are four address lists but only three
    // link specs, so 3 is valid for the one and not for the other.
    EXPECT_EQ(man->GetAddressList(4), nullptr);
    EXPECT_EQ(man->GetAddressList(-1), nullptr);
    EXPECT_EQ(man->GetLinkSpec(3), nullptr);
    man->UsbSerialRoot = sys.Path.string() + "/";
    man->FillAddressLists();
    EXPECT_EQ(man->GetAddressList(0)->GetWords(), "/dev/ttyS0,/dev/ttyS1,/dev/ttyS2,/dev/ttyS3");
    EXPECT_EQ(man->GetAddressList(1)->GetWords(), "/dev/ttyUSB1,/dev/ttyUSB3");
    // The model list was there before the fill; still 26 means that filling neither empties it nor
    // adds the models twice.
    EXPECT_EQ(man->GetAddressList(3)->Count(), 26);
    TComponent::Free(man);
}

// One bad row stops the whole save: the message names the row, the dialog stays open and the file
// keeps its old bytes. Blanks alone count as no address.
TEST_F(ConfigDialog, RefusesAnAddressItCannotWrite) {
    struct TCase {
        const char* Method;
        std::string Address;
        std::string Message;
    };
    const std::string tail = " Nothing was saved.";
    // 1105 characters, too long to accept. The message quotes only the first 40 and three dots;
    // likewise, a tab is shown as a question mark.
    const std::string big = "/dev/" + std::string(1100, 'x');
    const std::vector<TCase> cases = {
        {"SERIAL", "", "Connection 2 has no address." + tail},
        {"USB", "   ", "Connection 2 has no address." + tail},
        {"USB", "/dev/ttyUSB0#2",
         "Connection 2: \"/dev/ttyUSB0#2\" is not a valid USB address." + tail},
        {"SERIAL", "COM99999999999",
         "Connection 2: \"COM99999999999\" is not a valid SERIAL address." + tail},
        {"USB", "a\tb", "Connection 2: \"a?b\" is not a valid USB address." + tail},
        {"USB", big,
         "Connection 2: \"" + big.substr(0, 40) + "...\" is not a valid USB address." + tail},
    };
    const std::string before = "USB:/dev/ttyUSB4 # bench\nUSB:/dev/ttyUSB5\n";
    Write(ProbePath, before);
    Open();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Address);
        // The form stays open after each refusal, so the next case simply edits the same row,
        // index 1, which the messages call Connection 2.
        Choose(1, c.Method);
        Type(1, QString::fromStdString(c.Address));
        Ok();
        // Fatal, because the next line reads the first message.
        ASSERT_EQ(Messages.size(), 1u);
        EXPECT_EQ(Messages[0], c.Message);
        Messages.clear();
        EXPECT_TRUE(Form->isVisible());
        EXPECT_EQ(Read(ProbePath), before);
    }
}

TEST_F(ConfigDialog, CancelAfterEditsLeavesTheFileUntouched) {
    const std::string before = "TTY:/dev/ttyS1:9600 # lab\n";
    Write(ProbePath, before);
    // The time stamp also catches a rewrite with the same bytes, which comparing the contents
    // would miss.
    const auto stamp = fs::last_write_time(ProbePath);
    Open();
    Choose(0, "OFFLINE");
    Type(1, "/dev/ttyUSB7");
    Cancel();
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(Read(ProbePath), before);
    EXPECT_EQ(fs::last_write_time(ProbePath), stamp);
    Open();
    // The edits are gone on reopening: row 0 is the file's link again and row 1 is the second
    // default, as the file has only one link.
    EXPECT_EQ(Shown(0), "SERIAL /dev/ttyS1");
    EXPECT_EQ(Shown(1), "USB /dev/ttyUSB1");
}

TEST_F(ConfigDialog, AnUneditedOkDoesNotTouchTheFile) {
    // Three valid links are needed here: with fewer, Ok would add defaults and write the file even
    // without edits. The CR LF ends would show up as changed if it were rewritten.
    Write(ProbePath, "USB:/dev/ttyUSB4\r\nUSB:/dev/ttyUSB5\r\nUDP:10.0.0.2\r\n");
    const auto stamp = fs::last_write_time(ProbePath);
    Open();
    // Picked again, and edited back: still the row as read.
    Choose(0, "USB");
    Type(1, "/dev/ttyUSB9");
    Type(1, "/dev/ttyUSB5");
    Ok();
    EXPECT_TRUE(Messages.empty());
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(fs::last_write_time(ProbePath), stamp);
}

TEST_F(ConfigDialog, EditsSurviveAPageSwitch) {
    Open();
    Type(0, "/dev/ttyUSB6");
    // Page 2 is System and page 0 is Devices; the typed text has not been saved at this point.
    Form->Pages->setCurrentIndex(2);
    Form->Pages->setCurrentIndex(0);
    EXPECT_EQ(Address(0)->currentText(), "/dev/ttyUSB6");
    Ok();
    EXPECT_EQ(Read(ProbePath), "USB:/dev/ttyUSB6\nUSB:/dev/ttyUSB1\nUDP:server.korvane.example\n");
}

TEST_F(ConfigDialog, ReturnInAnAddressBoxParsesTheRowAndSaves) {
    Open();
    QLineEdit* edit = Address(2)->lineEdit();
    edit->selectAll();
    // Real key presses, because the Return that follows must act twice: it makes the box parse its
    // text into the row's link, and it triggers Ok, the default button.
    QTest::keyClicks(edit, "MULTICAST");
    QTest::keyClick(edit, Qt::Key_Return);
    // The link can still be read because closing only hides the form.
    EXPECT_EQ(Form->ProbeMan->GetLinkSpec(2)->GetFullText(), "UDP:MULTICAST");
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(Read(ProbePath), "USB:/dev/ttyUSB0\nUSB:/dev/ttyUSB1\nUDP:MULTICAST\n");
}

// The dialog reads the file the device scan reads first and writes the one it will read next.
TEST_F(ConfigDialog, ReadsAndWritesTheFileOfTheDeviceScan) {
    const std::string before = "# from home\nUSB:/dev/ttyUSB4\nNIL:QM022600:BENCH001:ACME0001\n";
    // Only the file under HOME exists, so the dialog has to fall back to it.
    Write(HomeProbePath, before);
    Open();
    EXPECT_EQ(Shown(0), "USB /dev/ttyUSB4");
    Type(0, "/dev/ttyUSB8");
    Ok();
    // The save carries the comment over and adds the third default, since the source held only two
    // links.
    const std::string after = "# from home\nUSB:/dev/ttyUSB8\nNIL:QM022600:BENCH001:ACME0001\n"
                              "UDP:server.korvane.example\n";
    EXPECT_EQ(Read(ProbePath), after);
    EXPECT_EQ(Read(HomeProbePath), before);
    TKyrConManFile scan;
    // After the save, the scan must find the new file before the one under HOME, or the edit would
    // have no effect on it.
    EXPECT_TRUE(scan.Load(KyrProbeFileName, false));
    EXPECT_EQ(scan.FileName, ProbePath);
    EXPECT_EQ(scan.Specs[1], "USB:/dev/ttyUSB8");
}

TEST_F(ConfigDialog, AFailedSaveShowsTheErrorAndStaysOpen) {
    const std::string before = "USB:/dev/ttyUSB4\n";
    Write(HomeProbePath, before);
    // A file where the folder should be: the save cannot make it.
    Write(Dir / "config/korvane", "in the way");
    Open();
    Type(0, "/dev/ttyUSB8");
    Ok();
    ASSERT_EQ(Messages.size(), 1u);
    // Searching backwards from position 0 tests whether the message starts with this text. The
    // rest of the error number is left open.
    EXPECT_EQ(Messages[0].rfind("The probe file " + ProbePath + " could not be saved (Error 10", 0),
              0u)
        << Messages[0];
    EXPECT_TRUE(Form->isVisible());
    EXPECT_EQ(Read(HomeProbePath), before);
    EXPECT_EQ(Read(Dir / "config/korvane"), "in the way");
    // The typed address is still there, so the user can put the folder right and press Ok again.
    EXPECT_EQ(Address(0)->currentText(), "/dev/ttyUSB8");
}

TEST_F(ConfigDialog, AFileReplacedMeanwhileIsReadAgainNotOverwritten) {
    Write(ProbePath, "USB:/dev/ttyUSB4\n");
    Open();
    const std::string replaced = "# new\nTTY:/dev/ttyS2\n";
    // Changed behind the open form. Ok must notice that the file is no longer the one it read,
    // drop the edit and load the new links.
    Write(ProbePath, replaced);
    Type(0, "/dev/ttyUSB8");
    Ok();
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0], "The probe file " + ProbePath +
                               " was changed while this dialog was open. Nothing was saved; the "
                               "connections are read again.");
    EXPECT_TRUE(Form->isVisible());
    EXPECT_EQ(Read(ProbePath), replaced);
    EXPECT_EQ(Shown(0), "SERIAL /dev/ttyS2");
}

TEST_F(ConfigDialog, AFileTooLongForTheScanIsNotRewritten) {
    const std::string line = "# " + std::string(1000, '-') + "\n";
    std::string text;
    // Adds lines of 1003 bytes until the limit is just passed. The link is put after them, where a
    // reader that stopped at the limit would not see it.
    while (text.size() <= TKyrConManFile::MaxFileLength)
        text += line;
    text += "USB:/dev/ttyUSB4\n";
    Write(ProbePath, text);
    Open();
    // The default, not ttyUSB4: nothing is taken from a file that is too long.
    EXPECT_EQ(Shown(0), "USB /dev/ttyUSB0");
    Type(0, "/dev/ttyUSB8");
    Ok();
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0], "The probe file " + ProbePath +
                               " is longer than 16 MB; edit it by hand. Nothing was saved.");
    // The size is enough to show that the file was not replaced by a few short lines.
    EXPECT_EQ(fs::file_size(ProbePath), text.size());
}

TEST_F(ConfigDialog, GoesDownWhileAnAddressIsBeingEdited) {
    Open();
    Form->activateWindow();
    // A widget has the keyboard focus only in an active window, so the test waits for that before
    // it relies on hasFocus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    Address(0)->lineEdit()->setFocus();
    Type(0, "/dev/ttyUSB8");
    ASSERT_TRUE(Address(0)->lineEdit()->hasFocus());
    // Destroying the form takes the focus from a box with an unsaved edit. That must neither crash
    // nor save, so no file may exist afterwards.
    Form.reset();
    EXPECT_FALSE(fs::exists(ProbePath));
}
