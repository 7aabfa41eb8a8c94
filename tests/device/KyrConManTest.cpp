/*
 * Checks how a connection manager finds its list of link specifications, reads it line by line and
 * opens links from it. Load fills Specs from a file on the search path or from text passed to it,
 * and from a built-in list when there is none. Connect then opens the specifications in order up
 * to a maximum, and turns to fallbacks when none of them opens. The fixture points the home and
 * configuration directories into a temporary one. Tests that depend on the global server alias set
 * it before Connect.
 */
#include "link/KyrConManFile.h"

#include "kernel/Path.h"
#include "tests/support/Environment.h"
#include "tests/support/FakeUdp.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDirector.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using Lines = std::vector<std::string>;

// Binary mode keeps carriage returns and NUL bytes as given. The stream is a temporary that closes
// at the end of its statement, so a Load that follows sees the whole file.
void WriteFile(const std::string& Path, const std::string& Text) {
    std::filesystem::create_directories(std::filesystem::path(Path).parent_path());
    std::ofstream(Path, std::ios::binary) << Text;
}

// A home and a configuration directory of the test's own, and a first server alias that can
// be pointed at a fake device or at nothing.
class KyrConManFile : public ::testing::Test {
protected:
    // The alias table is global, so a change would reach later tests. googletest runs TearDown
    // after a failed or skipped test body too.
    void TearDown() override { KyrServerAliases[0] = SavedAlias; }
    std::string Home() const { return Temp / "home"; }
    std::string Config() const { return Temp / "xdg"; }
    // The alias names an address that does not open.
    void NoServer() { KyrServerAliases[0] = {"SERVER", "", ""}; }
    Lines OpenTexts(const TKyrConMan& Manager) const {
        Lines texts;
        for (int i = 0; i < Manager.GetCount(); ++i)
            texts.push_back(Manager.GetText(i));
        return texts;
    }

    // Must stay ahead of the two variables below, which build their values from it: members are
    // initialised in the order of their declaration.
    TTempDir Temp;
    TEnvironment HomeVar{"HOME", (Temp / "home").c_str()};
    TEnvironment ConfigVar{"XDG_CONFIG_HOME", (Temp / "xdg").c_str()};
    TKyrServerAlias SavedAlias = KyrServerAliases[0];
};

} // namespace

TEST_F(KyrConManFile, TheProbeFileIsSearchedInTheThreePlacesFirstFoundWins) {
    {
        TKyrConManFile manager;
        EXPECT_EQ(manager.SearchDirs(),
                  (Lines{Config() + "/korvane", Home() + "/.korvane/config", "/etc/korvane"}));
        EXPECT_EQ(manager.SearchPath,
                  Config() + "/korvane:" + Home() + "/.korvane/config:/etc/korvane");
    }
    {
        TEnvironment noConfig("XDG_CONFIG_HOME", nullptr);
        TKyrConManFile manager;
        // Without a configuration directory in the environment, the first place falls back to
        // .config in the home directory.
        EXPECT_EQ(manager.SearchDirs().front(), Home() + "/.config/korvane");
    }

    TKyrConManFile manager;
    // The default path is dropped so that a file installed on the machine cannot decide the
    // result.
    manager.SearchPath.clear();
    for (const char* dir : {"user", "hidden", "system"})
        manager.AddPath(Temp / dir);
    manager.SetFile(KyrProbeFileName);
    EXPECT_EQ(manager.FileName, "") << "no file anywhere";
    // The files appear in the reverse of the search order, so each new one has to win over those
    // already there.
    for (const char* dir : {"system", "hidden", "user"}) {
        const std::string path = Temp / dir + "/" + KyrProbeFileName;
        WriteFile(path, "NIL:\n");
        manager.SetFile(KyrProbeFileName);
        EXPECT_EQ(manager.FileName, path);
    }
    manager.SetFile();
    EXPECT_EQ(manager.FileName, "");
}

TEST_F(KyrConManFile, TheDialogWritesTheFileTheScanReadsFirst) {
    // Made with a null owner, hence the explicit Free at the end.
    auto* director = Make<TTestDirector>(nullptr, 0);
    auto* paths = Make<TPathMan>(director, 0);
    TKyrConManFile manager;
    EXPECT_EQ(paths->GetPath(4)->GetFirst(), manager.SearchDirs().front());
    EXPECT_EQ(paths->GetPath(0)->GetFirst(), manager.SearchDirs().front());
    TComponent::Free(director);
}

TEST_F(KyrConManFile, LinesOfAnyKindYieldTheValidSpecificationsInOrder) {
    NoServer();
    // The length is given because the text holds a NUL byte, at which a plain C string would end.
    const std::string binary("\x01\xff\x00garbage NIL\xfe:\x7f", 16);
    WriteFile(Config() + "/korvane/" + KyrProbeFileName,
              "# spare: NIL:QM010803\r\n"
              "\n"
              "not a specification\n" +
                  binary + "\n" + "NIL:" + std::string(100000, 'Q') + "\n" +
                  "nil:QM022600 # the second\r\n"
                  "NIL:QN006220\n"
                  "NIL:QM022600:SIMULATE:VANTROSE\n" +
                  std::string(3000, '\0') + "\n");
    TKyrConManFile manager;
    // The second argument tells a file name (false) from the specification text itself (true).
    EXPECT_TRUE(manager.Load(KyrProbeFileName, false));
    EXPECT_EQ(manager.Specs.front(), "# spare: NIL:QM010803");
    // The comment, blank, malformed and overlong lines open nothing. The last NIL line spells out
    // in full the link that the short nil line has already opened, so two links remain.
    EXPECT_EQ(manager.Connect(10), 2);
    EXPECT_EQ(OpenTexts(manager),
              (Lines{"NIL:QM022600:SIMULATE:VANTROSE", "NIL:QN006220:SIMULATE:VANTROSE"}));
    EXPECT_EQ(manager.IndexOf("NIL:QN006220"), 1);
    EXPECT_EQ(manager.Connect(10), -1) << "already connected";
    EXPECT_EQ(manager.GetCount(), 2);
    manager.Clear();
    EXPECT_EQ(manager.GetCount(), 0);
}

// Short comment lines of Bytes bytes in all.
static std::string Comments(size_t Bytes) {
    // A full line takes 100 bytes with its newline, and a rest of n bytes becomes n - 1 marks and
    // a newline. The 1048566 bytes of the first case below are 10485 full lines and one of 66
    // bytes.
    std::string text;
    while (text.size() + 100 <= Bytes)
        text += std::string(99, '#') + "\n";
    if (text.size() < Bytes) text += std::string(Bytes - text.size() - 1, '#') + "\n";
    return text;
}

// The lines that are not comments.
static Lines Uncommented(const Lines& Specs) {
    Lines lines;
    // Empty lines are kept, so a stray one in Specs makes the comparison fail.
    for (const std::string& line : Specs)
        if (line.empty() || line[0] != '#') lines.push_back(line);
    return lines;
}

// No line turns into another: lines are read whole, wherever they stand in the file and
// whatever ends them; a line with a NUL byte or over the length limit is skipped whole.
TEST_F(KyrConManFile, LinesAreReadWholeOrSkippedWhole) {
    const std::string path = Config() + "/korvane/" + KyrProbeFileName;
    // The longest line kept has 1024 bytes: four for "NIL:" and 1020 blanks. With one blank more
    // the line is skipped. The blanks at the end stay part of the specification.
    const struct {
        const char* Name;
        std::string Text;
        Lines Specs;
    } cases[] = {
        {"a line across the first megabyte",
         Comments((1 << 20) - 10) + "TTY:/dev/ttyS12:57600\nNIL:\n",
         {"TTY:/dev/ttyS12:57600", "NIL:"}},
        {"comments past the first megabyte",
         Comments(3 << 20) + "NIL:QM022600\n",
         {"NIL:QM022600"}},
        {"a first line over the length limit",
         "NIL:" + std::string(1 << 20, ' ') + "\nNIL:QM022600\n",
         {"NIL:QM022600"}},
        {"carriage returns alone",
         "NIL:\rNIL:QM022600\rUSB:/dev/ttyUSB0",
         {"NIL:", "NIL:QM022600", "USB:/dev/ttyUSB0"}},
        {"NUL bytes",
         std::string("TTY:/dev/pts/9\0:9600\nNIL:\r\nx\0\0\0y\nNIL:QM022600", 45),
         {"NIL:", "NIL:QM022600"}},
        {"the longest line",
         "NIL:" + std::string(1020, ' ') + "\n" + "NIL:" + std::string(1021, ' ') + "\n",
         {"NIL:" + std::string(1020, ' ')}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteFile(path, c.Text);
        TKyrConManFile manager;
        EXPECT_TRUE(manager.Load(KyrProbeFileName, false));
        EXPECT_EQ(Uncommented(manager.Specs), c.Specs);
        // The same content passed as text must give the same lines as the file did.
        EXPECT_TRUE(manager.Load(c.Text, true));
        EXPECT_EQ(Uncommented(manager.Specs), c.Specs);
    }
}

TEST_F(KyrConManFile, ALongFileEndsAtALineEndAfterTheBound) {
    // The next line starts five bytes before the bound and is kept whole; the one after it
    // starts past the bound and is skipped.
    WriteFile(Config() + "/korvane/" + KyrProbeFileName,
              Comments(TKyrConManFile::MaxFileLength - 5) + "NIL:QM022600\nNIL:QN006220\n");
    TKyrConManFile manager;
    // Load still returns true when it leaves out the end of a file, so the omission is looked for
    // in what it writes to stderr.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(manager.Load(KyrProbeFileName, false));
    const std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Uncommented(manager.Specs), (Lines{"NIL:QM022600"}));
    EXPECT_NE(trace.find("skipped"), std::string::npos);
}

TEST_F(KyrConManFile, AMissingFileGivesTheBuiltInList) {
    TKyrConManFile manager;
    // False does not mean an empty list: Specs holds the built-in entries, ready for Connect.
    // Empty text is treated in the same way.
    EXPECT_FALSE(manager.Load(KyrProbeFileName, false));
    EXPECT_EQ(manager.FileName, "");
    EXPECT_EQ(manager.Specs, (Lines{"USB:/dev/ttyUSB0", "USB:/dev/ttyUSB1", "UDP:SERVER"}));
    EXPECT_FALSE(manager.Load("", true));
    EXPECT_EQ(manager.Specs.size(), 3u);
}

TEST_F(KyrConManFile, ConnectStopsAtMaxAndOpensALinkOnce) {
    TKyrConManFile manager;
    manager.Load("NIL:\nnil:QM010803\nNIL:QM022600\nNIL:QN006220", true);
    // A bare "NIL:" opens nothing and does not use up the maximum of 1, so the link comes from the
    // second line.
    EXPECT_EQ(manager.Connect(1), 1);
    EXPECT_EQ(OpenTexts(manager), (Lines{"NIL:QM010803:SIMULATE:VANTROSE"}));
    manager.Clear();
    // Clear drops the links but leaves Specs, so Connect can run again without another Load.
    EXPECT_EQ(manager.Connect(2), 2) << "the duplicate second line does not count";
    EXPECT_EQ(OpenTexts(manager),
              (Lines{"NIL:QM010803:SIMULATE:VANTROSE", "NIL:QM022600:SIMULATE:VANTROSE"}));
    EXPECT_EQ(manager.Open("NIL:"), -1);
    EXPECT_EQ(manager.Open(""), -1);
    EXPECT_EQ(manager.Open("#NIL:"), -1);
}

TEST_F(KyrConManFile, FallbacksComeInOrderAndEndInTheSimulatedDevice) {
    NoServer();
    TKyrConManFile manager;
    manager.Load("USB:/dev/kq-no-such-port", true);
    EXPECT_EQ(manager.Connect(3), 0) << "no fallback, no link";

    manager.Fallback = "NIL:QM022600";
    EXPECT_EQ(manager.Connect(3), 1);
    EXPECT_EQ(OpenTexts(manager), (Lines{"NIL:QM022600:SIMULATE:VANTROSE"}));
    manager.Clear();

    // When the given fallback fails as well, the manager ends at the simulated QM010803. With no
    // fallback set, as in the first check, it ends with no link.
    manager.Fallback = "USB:/dev/kq-no-such-port-either";
    EXPECT_EQ(manager.Connect(3), 1);
    EXPECT_EQ(OpenTexts(manager), (Lines{"NIL:QM010803:SIMULATE:VANTROSE"}));
    manager.Clear();

    // The server alias answers: it comes before the simulated device.
    TFakeUdp server(16385);
    // A port in use ends the test as skipped here, after the checks above have run.
    if (server.Port() == 0) GTEST_SKIP() << "UDP port 16385 is taken";
    KyrServerAliases[0] = {"SERVER", "127.0.0.1", "127.0.0.1"};
    EXPECT_EQ(manager.Connect(3), 1);
    EXPECT_EQ(OpenTexts(manager), (Lines{"UDP:127.0.0.1"}));
}
