/*
 * Checks how templates expand into ordered directory lists, how edits to a list are recorded as
 * pending events, and how a file manager finds and saves a file along such a list. Order in a list
 * is priority: loading tries the entries from the front, and saving goes to the first. An unknown
 * home directory must give empty entries, because joining an empty directory with a file name
 * would otherwise point at the root. Temporary directories and changed environment variables stand
 * in for the user's real setup.
 */
#include "kernel/Path.h"
#include "kernel/CachedFile.h"
#include "kernel/Config.h"
#include "support/Environment.h"
#include "support/TempDir.h"
#include "support/TestDirector.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using Dirs = std::vector<std::string>;

struct PathFixture : ::testing::Test {
    TTestDirector* D = Make<TTestDirector>(nullptr, 0);
    // Freeing the director also frees the managers and lists created under it, so the tests need
    // not do it.
    ~PathFixture() override { TComponent::Free(D); }

    // The lists built again from their templates for the given home and executable name.
    TPathMan* Build(const std::string& Home, const std::string& Exe) {
        // The constructor fills these fields from the environment, so they are overwritten before
        // anything is expanded.
        auto* manager = Make<TPathMan>(D, 0);
        manager->HomeDir = Home;
        manager->ConfDir = Home.empty() ? "" : Home + "/.config";
        manager->ExeName = Exe;
        for (int i = 0; i < PathListCount; ++i)
            manager->GetPath(i)->SetTemplate(PathTemplates[static_cast<size_t>(i)]);
        // SetTemplate stores the entries unexpanded. Reload substitutes the fields set above, so
        // it has to come last.
        manager->Reload(false);
        return manager;
    }
};

} // namespace

TEST_F(PathFixture, TemplatesExpand) {
    struct Case {
        std::string Home;
        int List;
        Dirs Expected;
    };
    const std::vector<Case> cases = {
        {"/home/u", 5, {"/home/u/.config/qel", "/etc/korvane/qel"}},
        {"/home/u", 1, {"/home/u", ""}},
        {"/home/u", 0, {"/home/u/.config/korvane", "/etc/korvane"}},
        {"/home/u",
         7,
         {"/home/u/.korvane/library", "/usr/lib", "/usr/local/lib", "/usr/lib/korvane",
          "/usr/local/lib/korvane"}},
        {"/home/u v", 2, {"/home/u v/.local/share/qel", "/var/lib/korvane/qel"}},
        // An unset home leaves empty entries, never directories under the root.
        {"", 0, {"", "/etc/korvane"}},
        {"", 1, {"", ""}},
    };
    for (const Case& c : cases) {
        TPathMan* manager = Build(c.Home, "qel");
        EXPECT_EQ(manager->GetPath(c.List)->Dirs, c.Expected) << c.Home << " " << c.List;
        EXPECT_TRUE(manager->GetPath(c.List)->Enabled);
        TComponent::Free(manager);
    }
}

TEST_F(PathFixture, PlatformDirectories) {
    // The trailing slash must be dropped, or joined paths would contain a double one.
    TEnvironment home("HOME", "/home/u/");
    TEnvironment xdg("XDG_CONFIG_HOME", nullptr);
    auto* manager = Make<TPathMan>(D, 0);
    EXPECT_EQ(manager->HomeDir, "/home/u");
    EXPECT_EQ(manager->ConfDir, "/home/u/.config");
    EXPECT_EQ(manager->MetaName, "korvane");
    // The name is that of the running program, so renaming the test binary breaks this check.
    EXPECT_EQ(manager->ExeName, "kernel_tests");
    EXPECT_FALSE(manager->RootDir.empty());
    EXPECT_NE(manager->RootDir.back(), '/');
    EXPECT_EQ(manager->ListCount(), PathListCount);
    EXPECT_EQ(manager->GetPath(8)->Index, 8);

    TEnvironment noHome("HOME", nullptr);
    // Directories are read when a manager is constructed, so the changed HOME needs a new manager.
    auto* homeless = Make<TPathMan>(D, 0);
    EXPECT_EQ(homeless->HomeDir, "");
    EXPECT_EQ(homeless->ConfDir, "");
}

TEST_F(PathFixture, PruneKeepsWhatExists) {
    TTempDir dir;
    std::ofstream(dir / "file") << "x";
    TPathMan* manager = Build("/home/u", "qel");
    TPath* list = manager->GetPath(1);
    // This makes four entries: an existing directory, an empty one, a missing path and a regular
    // file. Prune tests for existence and not for being a directory, so the file stays.
    list->SetText(dir.Path.string() + "::" + (dir / "missing") + ":" + (dir / "file"));
    ASSERT_EQ(list->Count(), 4);
    manager->Prune(list);
    EXPECT_EQ(list->Dirs, (Dirs{dir.Path.string(), dir / "file"}));
}

TEST_F(PathFixture, ListEditsAndTheirPendingEvents) {
    auto* list = Make<TPath>(D, 0);
    list->SetText("/a:/b:/c");
    EXPECT_EQ(list->Pending, 0u) << "disabled";
    list->SetEnabled(true);
    // Enabling marks just evEnable; the edit made while the list was disabled is not reported
    // afterwards.
    EXPECT_EQ(list->Pending, EventBit(evEnable));

    struct Case {
        std::function<void()> Edit;
        Dirs Expected;
        TEventMask Marked;
    };
    // The rows run in order on one list, each starting from the result of the row before, so they
    // cannot be reordered. AddFirst moves an existing entry to the front instead of duplicating
    // it, and ignores an empty one. Changing the first entry through AddFirst or Delete marks
    // evChange, deleting behind it marks evUpdate, and an edit without effect marks nothing.
    const std::vector<Case> cases = {
        {[&] { list->AddFirst("/c"); }, {"/c", "/a", "/b"}, EventBit(evChange)},
        {[&] { list->AddFirst("/c"); }, {"/c", "/a", "/b"}, 0},
        {[&] { list->AddFirst(""); }, {"/c", "/a", "/b"}, 0},
        {[&] { list->Delete(2); }, {"/c", "/a"}, EventBit(evUpdate)},
        {[&] { list->Delete(0); }, {"/a"}, EventBit(evChange)},
        {[&] { list->SetTemplate("$X:/y z"); }, {"$X", "/y z"}, EventBit(evUpdate)},
    };
    for (const Case& c : cases) {
        // Cleared for each row, because otherwise events of earlier edits would add to the mask.
        list->Pending = 0;
        c.Edit();
        EXPECT_EQ(list->Dirs, c.Expected);
        EXPECT_EQ(list->Pending, c.Marked);
    }
    EXPECT_EQ(list->GetText(), "$X:/y z");
    // Twelve entries are given and the first ten kept. Lowering the limit later trims the existing
    // list from the end.
    list->SetText("/0:/1:/2:/3:/4:/5:/6:/7:/8:/9:/10:/11");
    EXPECT_EQ(list->Count(), 10);
    list->SetLimit(3);
    EXPECT_EQ(list->GetText(), "/0:/1:/2");
    list->Dirs.clear();
    EXPECT_EQ(list->GetFirst(), "");
}

TEST_F(PathFixture, FileManagerLoadsUserFileFirstAndSavesIntoIt) {
    TTempDir dir;
    auto* files = Make<TFileMan>(D, 0);
    files->FileName = "korvane.prb";
    files->PathMan()->GetPath(0)->SetText((dir / "user") + ":" + (dir / "etc"));
    EXPECT_EQ(files->FullPath(1), dir / "etc/korvane.prb");

    EXPECT_FALSE(files->Load());
    EXPECT_TRUE(files->File->LineList == nullptr || files->File->LineList->empty());
    // The user directory still does not exist, so loading has to move on to the second entry.
    std::filesystem::create_directory(dir / "etc");
    std::ofstream(dir / "etc/korvane.prb") << "system\n";
    EXPECT_TRUE(files->Load());
    EXPECT_EQ(*files->File->LineList, (Dirs{"system"}));

    files->Lines() = {"user"};
    // The first entry's directory was not created by this test, so Save must create it. The
    // following Load then finds the user's file before the system one.
    EXPECT_TRUE(files->Save());
    EXPECT_TRUE(files->Load());
    EXPECT_EQ(*files->File->LineList, (Dirs{"user"}));
}

TEST_F(PathFixture, FileManagerNeverUsesTheRoot) {
    TEnvironment noHome("HOME", nullptr);
    TEnvironment noTemp("TEMP", nullptr);
    auto* files = Make<TFileMan>(D, 0);
    files->FileName = "korvane.prb";
    // Without HOME and TEMP both entries of this list are empty, so FullPath must return an empty
    // string and not "/korvane.prb".
    files->ListIndex = 1;
    EXPECT_EQ(files->FullPath(0), "");
    EXPECT_EQ(files->FullPath(1), "");
    EXPECT_FALSE(files->Load());
    files->Lines() = {"x"};
    EXPECT_FALSE(files->Save());
    EXPECT_FALSE(std::filesystem::exists("/korvane.prb"));
    // The first entry of list 0 depends on the home directory too. Saving must fail rather than
    // create a configuration directory under the root.
    files->ListIndex = 0;
    EXPECT_FALSE(files->Save());
    EXPECT_FALSE(std::filesystem::exists("/.config/korvane"));
}
