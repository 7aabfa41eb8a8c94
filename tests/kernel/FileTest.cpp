/*
 * Exercises text files, data files, numbered movie frames and cached files against real files in a
 * temporary folder. Each test writes or reads raw bytes beside the class under test, so that both
 * the result and what is on disk are checked. The classes report failure by returning false and
 * leaving a number in ErrorCode, while State tells whether the file is closed, reading, writing,
 * loaded or modified. A file object must be closed before it can be opened again.
 */
#include "kernel/CachedFile.h"
#include "kernel/DataFile.h"
#include "kernel/IoError.h"
#include "kernel/TextFile.h"
#include "support/TempDir.h"
#include "support/TestDirector.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

void WriteBytes(const std::string& Path, const std::string& Bytes) {
    // Binary, so that the line ends under test reach the disk unchanged. The temporary stream
    // closes at the end of the statement, so the bytes are there when this returns.
    std::ofstream(Path, std::ios::binary) << Bytes;
}

std::string ReadBytes(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    // A file that cannot be opened gives an empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A picture that is its text; the format goes in front.
class TTextPicture : public TPicture {
public:
    std::string Text;
    bool WriteTo(std::ostream& Out, std::string_view Format) const override {
        Out << Format << ":" << Text;
        return true;
    }
    // Takes in everything, including the format that WriteTo put in front, so a loaded text such
    // as "png:pixels" shows which format was used for writing.
    bool ReadFrom(std::istream& In, std::string_view) override {
        std::ostringstream text;
        text << In.rdbuf();
        Text = text.str();
        return true;
    }
};

struct FileFixture : ::testing::Test {
    TTempDir Dir;
    TTestDirector* D = Make<TTestDirector>(nullptr, 0);
    // Runs before Dir is destroyed, so files that are still open go before their folder does.
    ~FileFixture() override { TComponent::Free(D); }
    template <class T> T* MakeFile() { return Make<T>(D, 0); }

    Lines ReadAll(TTextFile* File) {
        Lines lines;
        std::string line;
        while (File->ReadLine(line))
            lines.push_back(line);
        return lines;
    }
};

} // namespace

TEST(IoError, ErrnoTable) {
    EXPECT_EQ(IoErrorCode(ENOENT), 1002);
    EXPECT_EQ(IoErrorCode(ENOTDIR), 1003);
    EXPECT_EQ(IoErrorCode(EACCES), 1005);
    EXPECT_EQ(IoErrorCode(ENOSPC), 1112);
    // A code without an entry of its own becomes the general input/output error.
    EXPECT_EQ(IoErrorCode(0), 1031);
    EXPECT_EQ(IoErrorReason(1112), "disk full");
    EXPECT_EQ(IoErrorReason(1013), "not a text file");
    EXPECT_EQ(IoErrorReason(1031), "input/output error");
}

TEST_F(FileFixture, TextFileLineEnds) {
    struct Case {
        const char* Bytes;
        Lines Expected;
    };
    // A lone CR, a lone LF and the pair CR LF each end one line. In the fourth case the second LF
    // therefore makes an empty line, and the last line counts without any end.
    const std::vector<Case> cases = {
        {"a\nb\n", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\r\n\nb", {"a", "", "b"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        WriteBytes(Dir / "t.txt", c.Bytes);
        auto* file = MakeFile<TTextFile>();
        ASSERT_TRUE(file->Open(fsReading, Dir / "t.txt"));
        EXPECT_EQ(ReadAll(file), c.Expected) << c.Bytes;
        EXPECT_TRUE(file->AtEnd);
        EXPECT_EQ(file->ErrorCode, ErrorEndOfFile);
        TComponent::Free(file);
    }
}

TEST_F(FileFixture, TextFileLinesOverTheLimitArePassedOverWhole) {
    // With a limit of 3, "abc" still fits and "abcd" is dropped together with its line end, so no
    // tail of it and no empty line shows up. The last case has no line end at all and gives
    // nothing.
    const std::pair<const char*, Lines> cases[] = {
        {"ab\nlonger\ncd", {"ab", "cd"}},
        {"abc\nabcd\r\nx", {"abc", "x"}},
        {"ab\r\nabcd\rcd\n", {"ab", "cd"}},
        {"abcdef", {}},
    };
    for (const auto& [bytes, expected] : cases) {
        WriteBytes(Dir / "t.txt", bytes);
        auto* file = MakeFile<TTextFile>();
        file->LineLimit = 3;
        ASSERT_TRUE(file->Open(fsReading, Dir / "t.txt"));
        EXPECT_EQ(ReadAll(file), expected) << bytes;
        EXPECT_EQ(file->ErrorCode, ErrorEndOfFile);
        TComponent::Free(file);
    }
}

TEST_F(FileFixture, TextFileReadPastTheEnd) {
    WriteBytes(Dir / "t.txt", "one\ntwo\n");
    auto* file = MakeFile<TTextFile>();
    ASSERT_TRUE(file->Open(fsReading, Dir / "t.txt"));
    std::string line = "x";
    ReadAll(file);
    EXPECT_FALSE(file->ReadLine(line));
    // A failed read empties the caller's string.
    EXPECT_EQ(line, "");
    EXPECT_TRUE(file->AtEnd);
    EXPECT_EQ(file->ErrorCode, ErrorEndOfFile);

    // Cleared by hand, so that the zero checked below shows that a looping file sets no error at
    // its end.
    file->ErrorCode = 0;
    file->Loop = true;
    // With Loop the end is still reported once, as false with AtEnd set; the read after it starts
    // again at the first line.
    EXPECT_FALSE(file->ReadLine(line));
    EXPECT_TRUE(file->AtEnd);
    EXPECT_EQ(file->ErrorCode, 0);
    EXPECT_TRUE(file->ReadLine(line));
    EXPECT_EQ(line, "one");
    EXPECT_FALSE(file->AtEnd);
}

TEST_F(FileFixture, TextFileWritesByAppending) {
    WriteBytes(Dir / "t.txt", "old\n");
    auto* file = MakeFile<TTextFile>();
    ASSERT_TRUE(file->Open(fsWriting, Dir / "t.txt"));
    EXPECT_EQ(file->State, fsWriting);
    std::string line;
    EXPECT_FALSE(file->ReadLine(line));
    EXPECT_TRUE(file->WriteLine("new"));
    // The refused second open leaves the file open for writing, as the next WriteLine shows.
    EXPECT_FALSE(file->Open(fsReading, ""));
    EXPECT_EQ(file->ErrorCode, ErrorAlreadyOpen);
    EXPECT_TRUE(file->WriteLine("more"));
    EXPECT_TRUE(file->Close());
    EXPECT_EQ(ReadBytes(Dir / "t.txt"), "old\nnew\nmore\n");
    EXPECT_FALSE(file->WriteLine("closed"));

    EXPECT_TRUE(file->Erase());
    // The file is already gone, and that counts as a failure.
    EXPECT_FALSE(file->Erase());
    EXPECT_EQ(file->ErrorCode, ErrorCannotErase);
    // A folder now has the file's name; Erase must leave it alone, although it is empty.
    std::filesystem::create_directory(Dir / "t.txt");
    EXPECT_FALSE(file->Erase());
    EXPECT_TRUE(std::filesystem::is_directory(Dir / "t.txt"));
}

TEST_F(FileFixture, TextFileFaults) {
    // The length is given because a plain literal would end at the zero byte: 4 + 1 + 4 + 1 = 10.
    WriteBytes(Dir / "bin", std::string("text\0more\n", 10));
    std::filesystem::create_directory(Dir / "folder");
    struct Case {
        std::string Name;
        bool Opens;
        int32_t Error;
    };
    // A missing file fails in Open and stays closed. The binary file and the folder open, fail at
    // the first read, and stay in fsReading.
    const std::vector<Case> cases = {
        {"missing", false, 1002},
        {"bin", true, 1013},
        {"folder", true, 1005},
    };
    for (const Case& c : cases) {
        auto* file = MakeFile<TTextFile>();
        EXPECT_EQ(file->Open(fsReading, Dir / c.Name), c.Opens) << c.Name;
        std::string line;
        if (c.Opens) {
            EXPECT_FALSE(file->ReadLine(line)) << c.Name;
        }
        EXPECT_EQ(file->ErrorCode, c.Error) << c.Name;
        EXPECT_EQ(file->State, c.Opens ? fsReading : fsClosed) << c.Name;
        TComponent::Free(file);
    }
}

TEST_F(FileFixture, DataFileModesAndCodes) {
    auto* file = MakeFile<TDataFile>();
    EXPECT_FALSE(file->Close());
    EXPECT_EQ(file->ErrorCode, ErrorNotOpen);
    ASSERT_TRUE(file->Open(fsWriting, Dir / "d.txt"));
    EXPECT_FALSE(file->Open(fsWriting, Dir / "other"));
    EXPECT_EQ(file->ErrorCode, ErrorAlreadyOpen);
    Lines lines;
    EXPECT_FALSE(file->AssignTo(lines));
    EXPECT_EQ(file->ErrorCode, ErrorNotOpenForInput);
    EXPECT_TRUE(file->Assign(Lines{"a", "b"}));
    EXPECT_TRUE(file->Close());
    // The refused Open must not have created the second file.
    EXPECT_FALSE(std::filesystem::exists(Dir / "other"));

    ASSERT_TRUE(file->Open(fsReading, Dir / "d.txt"));
    EXPECT_FALSE(file->Assign(Lines{"c"}));
    EXPECT_EQ(file->ErrorCode, ErrorNotOpenForOutput);
    EXPECT_TRUE(file->AssignTo(lines));
    EXPECT_EQ(lines, (Lines{"a", "b"}));
    EXPECT_TRUE(file->Close());

    EXPECT_FALSE(file->Open(fsReading, Dir / "missing"));
    EXPECT_EQ(file->ErrorCode, 1002);
    EXPECT_EQ(file->State, fsClosed);
    // Unlike TTextFile, which fails only when read, TDataFile refuses a folder in Open.
    EXPECT_FALSE(file->Open(fsReading, Dir.Path.string()));
    EXPECT_EQ(file->ErrorCode, 1005);
}

// Files read line by line and files read whole as text split alike and refuse binary bytes alike.
TEST_F(FileFixture, OneRuleForTextLines) {
    struct Case {
        std::string Bytes;
        Lines Expected;
        int32_t Error;
    };
    const Case cases[] = {
        {"a\nb\r\nc\rd", {"a", "b", "c", "d"}, 0},
        {"a\n\n\r\r\n", {"a", "", "", ""}, 0},
        {"", {}, 0},
        {std::string("text\0more\n", 10), {}, 1013},
    };
    for (const Case& c : cases) {
        WriteBytes(Dir / "t.txt", c.Bytes);
        auto* text = MakeFile<TTextFile>();
        ASSERT_TRUE(text->Open(fsReading, Dir / "t.txt"));
        const Lines byLine = ReadAll(text);
        // Reading by line runs until it meets the end and so leaves ErrorEndOfFile; the two
        // whole-file reads leave 0.
        EXPECT_EQ(text->ErrorCode, c.Error ? c.Error : ErrorEndOfFile) << c.Bytes;
        auto* cached = MakeFile<TCachedFile>();
        EXPECT_EQ(cached->Load(Dir / "t.txt"), c.Error == 0);
        EXPECT_EQ(cached->ErrorCode, c.Error);
        auto* data = MakeFile<TDataFile>();
        ASSERT_TRUE(data->Open(fsReading, Dir / "t.txt"));
        // Filled beforehand to show that AssignTo clears the list even when it refuses the file.
        Lines whole{"stale"};
        EXPECT_EQ(data->AssignTo(whole), c.Error == 0) << c.Bytes;
        EXPECT_EQ(data->ErrorCode, c.Error) << c.Bytes;
        if (c.Error == 0) {
            EXPECT_EQ(byLine, c.Expected) << c.Bytes;
            EXPECT_EQ(*cached->LineList, c.Expected) << c.Bytes;
        }
        EXPECT_EQ(whole, c.Expected) << c.Bytes;
        for (TComponent* file : std::vector<TComponent*>{text, cached, data})
            TComponent::Free(file);
    }
}

TEST_F(FileFixture, DataFileSavesAndLoadsAPicture) {
    auto* file = MakeFile<TDataFile>();
    TTextPicture picture;
    picture.Text = "pixels";
    ASSERT_TRUE(file->Open(fsWriting, Dir / "p.PNG"));
    EXPECT_TRUE(file->Assign(picture));
    EXPECT_TRUE(file->Close());
    ASSERT_TRUE(file->Open(fsReading, Dir / "p.PNG"));
    TTextPicture loaded;
    EXPECT_TRUE(file->AssignTo(loaded));
    // The format comes from the file extension, in lower case.
    EXPECT_EQ(loaded.Text, "png:pixels");
    EXPECT_TRUE(file->Close());
}

TEST_F(FileFixture, MovieNames) {
    struct Case {
        std::string Name;
        std::string Stem;
        int32_t FrameLimit;
        std::string First;
        std::string Frame12;
    };
    // Stem and frame number share eight characters: "KVQ" leaves five digits and so 100000 frames.
    // "Picture" has seven and is cut to six, which keeps two digits and 100 frames. The "%d" in a
    // name is plain text and must not be taken for a format.
    const std::vector<Case> cases = {
        {"KVQ.png", "KVQ", 100000, "KVQ00000.png", "KVQ00012.png"},
        {"Picture.png", "Pictur", 100, "Pictur00.png", "Pictur12.png"},
        {"ab%d.bmp", "ab%d", 10000, "ab%d0000.bmp", "ab%d0012.bmp"},
        {"noext", "noext", 1000, "noext000", "noext012"},
    };
    for (const Case& c : cases) {
        auto* movie = MakeFile<TDataMovie>();
        movie->SetName(c.Name);
        EXPECT_EQ(movie->Stem, c.Stem);
        EXPECT_EQ(movie->FrameLimit, c.FrameLimit) << c.Name;
        EXPECT_EQ(movie->GetFileName(), c.First);
        movie->SetFrame(12);
        EXPECT_EQ(movie->GetFileName(), c.Frame12);
        TComponent::Free(movie);
    }
    auto* movie = MakeFile<TDataMovie>();
    movie->SetName("Picture.png");
    // With 100 frames, 250 wraps to frame 50 and the result is the number of full rounds, 250 /
    // 100 = 2.
    EXPECT_EQ(movie->SetFrame(250), 2);
    EXPECT_EQ(movie->Frame, 50);
}

TEST_F(FileFixture, MovieSavesOneFilePerFrameAndStopsWhenFull) {
    WriteBytes(Dir / "Pictur00.png", "earlier");
    auto* movie = MakeFile<TDataMovie>();
    ASSERT_TRUE(movie->Open(fsWriting, Dir / "Picture.png"));
    EXPECT_EQ(ReadBytes(Dir / "Pictur00.png"), "earlier") << "opening empties nothing";
    EXPECT_FALSE(std::filesystem::exists(Dir / "Pictur01.png"));
    TTextPicture picture;
    // Each Assign writes one file and moves to the next frame. Files from before the movie was
    // opened are overwritten, as the check of Pictur00.png below shows.
    for (int i = 0; i < 100; ++i) {
        picture.Text = std::to_string(i);
        ASSERT_TRUE(movie->Assign(picture)) << i;
    }
    EXPECT_EQ(movie->Frame, 0);
    picture.Text = "wrapped";
    // The frame is back at 0 after a full round, and the movie refuses to overwrite the pictures
    // it has just saved.
    EXPECT_FALSE(movie->Assign(picture));
    EXPECT_EQ(movie->ErrorCode, ErrorCannotErase);
    EXPECT_EQ(ReadBytes(Dir / "Pictur00.png"), "png:0");
    EXPECT_EQ(ReadBytes(Dir / "Pictur99.png"), "png:99");
    EXPECT_TRUE(movie->Close());

    ASSERT_TRUE(movie->Open(fsReading, Dir / "Picture.png"));
    TTextPicture loaded;
    EXPECT_TRUE(movie->AssignTo(loaded));
    EXPECT_TRUE(movie->AssignTo(loaded));
    // Reading moves on too: the first call loaded frame 0, the second frame 1.
    EXPECT_EQ(loaded.Text, "png:1");
    EXPECT_TRUE(movie->Close());
}

TEST_F(FileFixture, MovieForWritingFailsAtOnceWithoutItsFolder) {
    auto* movie = MakeFile<TDataMovie>();
    // Open creates no frame file, so it has to check the folder itself for the error to show here
    // and not at the first picture.
    EXPECT_FALSE(movie->Open(fsWriting, Dir / "missing/KVQ.png"));
    EXPECT_EQ(movie->ErrorCode, 1002);
    EXPECT_EQ(movie->State, fsClosed);
    EXPECT_TRUE(movie->Open(fsWriting, Dir / "KVQ.png"));
}

TEST_F(FileFixture, CachedFileLoadAndSave) {
    auto* cached = MakeFile<TCachedFile>();
    EXPECT_FALSE(cached->Load(Dir / "missing.prb"));
    EXPECT_EQ(cached->State, fsClosed);
    // A missing file makes Load return false but is not an error, unlike in the other file
    // classes.
    EXPECT_EQ(cached->ErrorCode, 0);

    WriteBytes(Dir / "k.prb", "one\r\ntwo\n");
    EXPECT_TRUE(cached->Load(Dir / "k.prb"));
    EXPECT_EQ(cached->State, fsLoaded);
    EXPECT_EQ(*cached->LineList, (Lines{"one", "two"}));
    WriteBytes(Dir / "k.prb", "changed on disk\n");
    // Nothing was changed since the load, so the newer bytes on disk have to survive.
    EXPECT_FALSE(cached->Save(""));
    EXPECT_EQ(ReadBytes(Dir / "k.prb"), "changed on disk\n");

    cached->Lines().push_back("three");
    // Lines() itself marks the file as modified, since a push_back on the returned list cannot be
    // noticed.
    EXPECT_EQ(cached->State, fsModified);
    const std::string nested = Dir / "a/b/k.prb";
    // Save creates the missing folders a and b. Lines are written with LF, whatever ends they were
    // read with.
    EXPECT_TRUE(cached->Save(nested));
    EXPECT_EQ(cached->State, fsLoaded);
    EXPECT_EQ(ReadBytes(nested), "one\ntwo\nthree\n");

    // Saving through a link writes the linked file and keeps the link.
    std::filesystem::create_symlink(nested, Dir / "link.prb");
    cached->Lines().push_back("four");
    EXPECT_TRUE(cached->Save(Dir / "link.prb"));
    EXPECT_TRUE(std::filesystem::is_symlink(Dir / "link.prb"));
    EXPECT_EQ(ReadBytes(nested), "one\ntwo\nthree\nfour\n");
}

TEST_F(FileFixture, CachedFileReportsFailures) {
    WriteBytes(Dir / "bin.prb", std::string("a\0b", 3));
    auto* cached = MakeFile<TCachedFile>();
    EXPECT_FALSE(cached->Load(Dir / "bin.prb"));
    EXPECT_EQ(cached->ErrorCode, 1013);
    EXPECT_EQ(cached->State, fsClosed);

    // A folder in the file's place: the write fails and nothing is left behind.
    std::filesystem::create_directories(Dir / "taken/inner");
    cached->Lines() = {"x"};
    EXPECT_FALSE(cached->Save(Dir / "taken"));
    EXPECT_EQ(cached->ErrorCode, 1005);
    // The lines are still unsaved, so the state has to stay modified.
    EXPECT_EQ(cached->State, fsModified);
    // Just bin.prb and taken; a partly written helper file would make a third entry.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir.Path),
                            std::filesystem::directory_iterator()),
              2);

    WriteBytes(Dir / "plain", "");
    // A plain file stands where a folder is needed. Only a nonzero code is asked for, not a
    // particular one.
    EXPECT_FALSE(cached->Save(Dir / "plain/sub/k.prb"));
    EXPECT_NE(cached->ErrorCode, 0);
}
