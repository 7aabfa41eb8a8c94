/*
 * Lets the user edit three link specifications of the probe file in a dialog, with a model that
 * reads the file, holds the rows and writes them back. Showing the dialog fills the model from
 * disk and the boxes from the model; changes in the boxes go back into the model row by row. Ok
 * compares each row with what was shown, marks it kept or edited, and asks the model to save. The
 * model keeps the lines as read beside the lines to write, so it can skip a needless write and
 * refuse one when the file on disk has changed. Loading must come before editing or saving,
 * because it sets which line belongs to which row.
 */
#include "app/QelConfig.h"

#include "app/QelMain.h"
#include "kernel/BuildInfo.h"
#include "kernel/CachedFile.h"
#include "kernel/Config.h"
#include "kernel/Dialogs.h"
#include "kernel/IoError.h"
#include "kernel/LineReader.h"
#include "kernel/Path.h"
#include "kernel/Words.h"
#include "link/KyrConManFile.h"
#include "models/KyrModelID.h"
#include "widgets/Controls.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cstdio>

std::string TFormConfig::MakerSite = "https://korvane.example";
std::string TFormConfig::GettingStartedPage = "https://korvane.example/start";
std::string TFormConfig::UserGuidePage = "https://korvane.example/guide";
std::string TFormConfig::SupportPage = "https://korvane.example/support";
std::string TFormConfig::SupportMail = "support@korvane.example";

namespace {

// Missing is kept apart from Failed because a file that does not exist is a normal start with
// default rows, while a file that cannot be read blocks saving.
enum class TReadResult { Missing, Read, Failed, TooLarge };

// Every line of Path through the kernel's line reader. A line with NUL bytes is kept whole, NULs
// and all, so that writing the file back loses nothing; it can never be a row. A file longer than
// the scan reads is refused whole.
TReadResult ReadProbeLines(const std::string& Path, std::vector<std::string>& Lines, int& Errno) {
    // Lines is emptied before the file is opened, so a missing file also leaves no old lines
    // behind.
    Lines.clear();
    errno = 0;
    std::FILE* file = std::fopen(Path.c_str(), "rb");
    if (!file) {
        Errno = errno;
        return Errno == ENOENT ? TReadResult::Missing : TReadResult::Failed;
    }
    TReadResult result = TReadResult::Read;
    std::string line, part;
    // True while the line being collected has already met a NUL byte and its rest is still to be
    // read.
    bool binary = false;
    for (;;) {
        // The length is tested at the start of a line and not between the pieces of a line with
        // NULs. A file of exactly MaxFileLength bytes still counts as read, since the next fgetc
        // finds its end; one byte more makes it too large.
        if (!binary && std::ftell(file) >= static_cast<long>(TKyrConManFile::MaxFileLength)) {
            // The scan reads no further; a file this size is no probe file to rewrite.
            result = std::fgetc(file) == EOF ? TReadResult::Read : TReadResult::TooLarge;
            break;
        }
        const TLineResult read = ReadTextLine(file, part);
        // EILSEQ marks a NUL inside the line, not a read failure. The piece before it is stored
        // with the NUL put back, and the loop goes on with the rest: "ab", NUL, "cd" is collected
        // as "ab" plus NUL, then completed with "cd" to one line of five bytes.
        if (read == TLineResult::Error && errno == EILSEQ) {
            line += part;
            line += '\0';
            binary = true;
            continue;
        }
        if (read == TLineResult::Error) {
            Errno = errno;
            result = TReadResult::Failed;
            break;
        }
        if (read == TLineResult::End) {
            // A file that ends right after a NUL has a collected piece that no further line
            // completes; it is stored here or it would be lost on writing back.
            if (binary) Lines.push_back(line);
            break;
        }
        Lines.push_back(line + part);
        line.clear();
        binary = false;
    }
    std::fclose(file);
    // A partial read hands out no lines, so a caller cannot take the first half of a file for the
    // whole.
    if (result != TReadResult::Read) Lines.clear();
    return result;
}

// A line that the device scan reads as a specification line at all.
bool ScanReads(const std::string& Line) {
    // Lines refused here stay in the file but are passed over when rows are looked for, so a row
    // never points at a line that the scan would skip.
    return Line.size() <= TKyrConManFile::MaxLineLength && Line.find('\0') == std::string::npos;
}

// The comment of a specification line with the blanks before it; a comment without blanks
// before it gets one, so that it stays apart from the new text.
std::string CommentOf(const std::string& Line) {
    const size_t hash = Line.find('#');
    if (hash == std::string::npos) return {};
    size_t from = hash;
    while (from > 0 && (Line[from - 1] == ' ' || Line[from - 1] == '\t'))
        --from;
    // "x  # left" gives "  # left" with both blanks, while "x#left" gives " #left".
    return from == hash ? " " + Line.substr(hash) : Line.substr(from);
}

// Strips spaces and tabs at both ends; text of nothing but blanks becomes empty, which RowLine
// later reports as a missing address.
std::string Trimmed(const std::string& Text) {
    const size_t first = Text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return Text.substr(first, Text.find_last_not_of(" \t") - first + 1);
}

// An address as a message quotes it: control characters shown as "?", a long one cut at a
// character boundary.
std::string Quoted(const std::string& Address) {
    constexpr size_t shown = 40;
    std::string text = Address;
    // The replacement is made byte by byte; the bytes of a multibyte UTF-8 character are 0x80 or
    // higher and stay untouched.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    if (text.size() > shown) {
        size_t cut = shown;
        // Bytes of the form 10xxxxxx continue a UTF-8 character. If a two-byte character occupies
        // bytes 39 and 40, the cut moves from 40 back to 39 and the whole character is dropped
        // instead of half of it.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
        text = text.substr(0, cut) + "...";
    }
    return "\"" + text + "\"";
}

// A "#" would start a comment in the probe file and cut the address short, and a control character
// such as a line feed could break the line apart.
bool HasForbidden(const std::string& Address) {
    return std::any_of(Address.begin(), Address.end(), [](char c) {
        return c == '#' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
}

// A page named Title holding one read-only memo.
QPlainTextEdit* AddMemoPage(QTabWidget* Pages, QWidget*& Sheet, const QString& Title,
                            const QString& MemoName) {
    Sheet = new QWidget;
    Sheet->setObjectName(Title + "Sheet");
    auto* layout = new QVBoxLayout(Sheet);
    auto* memo = new QPlainTextEdit(Sheet);
    memo->setObjectName(MemoName);
    memo->setReadOnly(true);
    layout->addWidget(memo);
    Pages->addTab(Sheet, Title);
    return memo;
}

// The probe file that the device scan reads first, or empty.
std::string ScannedProbeFile() {
    // A fresh scan object is asked each time, so a probe file that has appeared or vanished since
    // the last call changes the answer. LoadProbeFile and SaveProbeFile rely on this to compare
    // the two moments.
    TKyrConManFile scan;
    scan.SetFile(KyrProbeFileName);
    return scan.FileName;
}

} // namespace

// Builds the parts the rows depend on. Methods, LinkKinds and AddressLists share one numbering, 0
// to 3, so a change of order in one of them must be made in the others too.
void TProbeMan::Create(TComponent* Owner, int32_t AIndex) {
    TDirector::Create(Owner, AIndex);
    // An actor without an owner takes no index of its own.
    SetIndex(AIndex);
    ProbeFile = Make<TFileMan>(this, 0);
    ProbeFile->FileName = KyrProbeFileName;
    ProbeFile->ListIndex = 4;
    Paths = Make<TPathMan>(this, 0);
    for (auto& spec : Specs)
        spec = std::make_unique<TKyrLinkSpec>();
    Methods = Make<TWordList>(this);
    // These positions are the method numbers: SERIAL 0, USB 1, ETHERNET 2, OFFLINE 3. The next
    // list is the order shown in the combo box, so the first item, USB, stands for method 1.
    Methods->IndexDictionary().SetWords("SERIAL,USB,ETHERNET,OFFLINE");
    Methods->SetWords("USB,ETHERNET,SERIAL,OFFLINE");
    LinkKinds = Make<TDictionary>(this);
    // Parallel to the method numbers: method 0 is written as TTY, 1 as USB, 2 as UDP and 3 as NIL.
    LinkKinds->SetWords("TTY,USB,UDP,NIL");
    for (auto& list : AddressLists)
        list = Make<TDictionary>(this);
    // The list for OFFLINE comes from the model table and is filled once here; FillAddressLists
    // renews the other three and leaves this one alone.
    for (const TKyrModelIDRow& row : KyrModelIDTable())
        AddressLists[3]->Words.push_back({std::string(row.ModelID), nullptr});
}

void TProbeMan::Destroy() {
    // The specifications are held by unique_ptr and not as components, so they are released here;
    // from then on GetLinkSpec returns null for each row.
    for (auto& spec : Specs)
        spec.reset();
    TDirector::Destroy();
}

// Returns null for a row outside 0 to 2, which the dialog's change handlers test before they use
// the row.
TKyrLinkSpec* TProbeMan::GetLinkSpec(int Row) const {
    return Row >= 0 && Row < ProbeRowCount ? Specs[static_cast<size_t>(Row)].get() : nullptr;
}

// Returns null for a method outside 0 to 3; the dialog then shows an empty list.
TDictionary* TProbeMan::GetAddressList(int Method) const {
    return Method >= 0 && Method < static_cast<int>(AddressLists.size())
               ? AddressLists[static_cast<size_t>(Method)]
               : nullptr;
}

// Takes a method number, not the position in the combo box: 2 gives ETHERNET although that word is
// shown second.
std::string TProbeMan::MethodWord(int Method) const {
    return Methods->IndexDictionary().GetWord(Method);
}

// Runs on each ReadFile, so ports plugged in since the dialog was last shown appear in the lists.
// The text is reused for the three lists, and each is set before the next scan overwrites it.
void TProbeMan::FillAddressLists() {
    std::string text;
    DefaultSerialPorts(text);
    AddressLists[0]->SetWords(text);
    ScanUSBSerialPorts(10, text, UsbSerialRoot);
    AddressLists[1]->SetWords(text);
    DefaultNetworkLinks(text);
    AddressLists[2]->SetWords(text);
}

// Resets the state of the last load and save first, so edits and messages from an earlier showing
// do not carry over. Even when the file cannot be read, the rows are filled with defaults, and
// LoadFailed keeps SaveProbeFile from writing them over the file.
bool TProbeMan::LoadProbeFile() {
    Problem.clear();
    LoadProblem.clear();
    Replaced = false;
    LoadFailed = false;
    Edited = {};
    Addresses = {};
    // The file the scan reads first, read once: what the rows show is what POWER uses.
    LoadedPath = ScannedProbeFile();
    LoadedLines.clear();
    if (!LoadedPath.empty()) {
        int error = 0;
        switch (ReadProbeLines(LoadedPath, LoadedLines, error)) {
        case TReadResult::Missing:
            // An empty path records that there was no file, so the save will create one even if
            // the user changes nothing.
            LoadedPath.clear();
            break;
        case TReadResult::Read:
            break;
        case TReadResult::Failed:
            LoadFailed = true;
            LoadProblem = "The probe file " + LoadedPath + " could not be read (Error " +
                          std::to_string(IoErrorCode(error)) + "). Nothing was saved.";
            break;
        case TReadResult::TooLarge:
            LoadFailed = true;
            LoadProblem = "The probe file " + LoadedPath + " is longer than " +
                          std::to_string(TKyrConManFile::MaxFileLength >> 20) +
                          " MB; edit it by hand. Nothing was saved.";
            break;
        }
    }
    std::vector<std::string>& lines = ProbeFile->Lines();
    // Rows and defaults work on this copy; LoadedLines stays as the file was, for the comparisons
    // in SaveProbeFile.
    lines = LoadedLines;
    SpecLines = {-1, -1, -1};
    size_t row = 0;
    // An invalid line leaves row where it is, and the next line is parsed into the same
    // specification. With valid lines at positions 2 and 4 of a five-line file, SpecLines becomes
    // 2, 4 and then 5 for the default appended below.
    for (size_t i = 0; i < lines.size() && row < Specs.size(); ++i) {
        if (!ScanReads(lines[i])) continue;
        Specs[row]->Parse(lines[i]);
        if (Specs[row]->Valid) SpecLines[row++] = static_cast<int32_t>(i);
    }
    const std::vector<std::string> defaults = SplitCommaText(TKyrConManFile().BuiltIn);
    for (; row < Specs.size(); ++row) {
        // A missing row takes the default of its own position, so a file with one valid line gets
        // the second and third defaults, not the first. The appended lines make the copy differ
        // from LoadedLines, and Ok then writes them even without an edit.
        Specs[row]->Parse(row < defaults.size() ? defaults[row] : std::string());
        lines.push_back(Specs[row]->GetFullText());
        SpecLines[row] = static_cast<int32_t>(lines.size() - 1);
    }
    // The reason is kept in LoadProblem as well, because SaveProbeFile clears Problem and has to
    // give the same reason again.
    Problem = LoadProblem;
    return !LoadFailed;
}

// Method 2 with " abc " is parsed as "UDP:abc". The address is also kept by itself, since RowLine
// checks and quotes what the user typed, not what the parser made of it. A row out of range throws
// from at().
void TProbeMan::EditRow(int Row, int Method, const std::string& Address) {
    const auto r = static_cast<size_t>(Row);
    Addresses.at(r) = Trimmed(Address);
    Specs.at(r)->Parse(LinkKinds->GetWord(Method) + ":" + Addresses[r]);
    Edited[r] = true;
}

// Undoes an earlier EditRow by parsing the row's line again.
void TProbeMan::KeepRow(int Row) {
    const auto r = static_cast<size_t>(Row);
    Edited.at(r) = false;
    Addresses[r].clear();
    const std::vector<std::string>& lines = ProbeFile->Lines();
    // A line number of -1, as before the first load, turns into a huge value here and fails the
    // range test below, so the specification is left as it is.
    const auto at = static_cast<size_t>(SpecLines[r]);
    if (at < lines.size()) Specs[r]->Parse(lines[at]);
}

// The line of an edited row: its canonical text and the comment of the line it replaces; false,
// with Problem set, for an address the file cannot hold or the scan would read otherwise.
bool TProbeMan::RowLine(int Row, std::string& Line) {
    const auto r = static_cast<size_t>(Row);
    const std::string& address = Addresses[r];
    const TKyrLinkSpec& spec = *Specs[r];
    const std::string where = "Connection " + std::to_string(Row + 1);
    if (address.empty()) {
        Problem = where + " has no address. Nothing was saved.";
        return false;
    }
    const auto at = static_cast<size_t>(SpecLines[r]);
    // A row whose line was appended as a default lies beyond the end of LoadedLines and has no
    // comment to carry over.
    Line = spec.GetFullText() + (at < LoadedLines.size() ? CommentOf(LoadedLines[at]) : "");
    // The finished line, comment included, is parsed once more, and its canonical text must equal
    // that of the row. This catches an address that is valid by itself but would be read back as
    // something else.
    const TKyrLinkSpec check(Line);
    if (HasForbidden(address) || !spec.Valid || Line.size() > TKyrConManFile::MaxLineLength ||
        !check.Valid || check.GetFullText() != spec.GetFullText()) {
        Problem = where + ": " + Quoted(address) + " is not a valid " +
                  MethodWord(spec.KindIndex()) + " address. Nothing was saved.";
        return false;
    }
    return true;
}

bool TProbeMan::SaveProbeFile() {
    Problem.clear();
    Replaced = false;
    if (LoadFailed) {
        Problem = LoadProblem;
        return false;
    }
    // Edits go into a copy, so a row refused by RowLine leaves the model's lines as they were,
    // including rows already handled.
    std::vector<std::string> lines = ProbeFile->Lines();
    for (int row = 0; row < ProbeRowCount; ++row) {
        if (!Edited[static_cast<size_t>(row)]) continue;
        std::string line;
        if (!RowLine(row, line)) return false;
        lines[static_cast<size_t>(SpecLines[static_cast<size_t>(row)])] = line;
    }
    // Lines written over a file that changed since it was read would lose the changes.
    const std::string path = ScannedProbeFile();
    std::vector<std::string> now;
    int error = 0;
    // A different path means that the file vanished, appeared, or gave way to another that the
    // scan now finds first. With the same path the content is read again and compared line by
    // line; a failed read counts as changed. Two empty paths mean there was no file then and there
    // is none now.
    if (path != LoadedPath ||
        (!path.empty() &&
         (ReadProbeLines(path, now, error) != TReadResult::Read || now != LoadedLines))) {
        Replaced = true;
        Problem = "The probe file " + (path.empty() ? LoadedPath : path) +
                  " was changed while this dialog was open. Nothing was saved; the "
                  "connections are read again.";
        return false;
    }
    // Without a loaded file the lines are written even when they equal LoadedLines, so that the
    // file comes into being.
    if (!LoadedPath.empty() && lines == LoadedLines) return true;
    // The target comes from ProbeFile and not from LoadedPath, so it need not be the file that was
    // read.
    const std::string target = ProbeFile->FullPath(0);
    if (target.empty()) {
        Problem = "There is no user configuration folder (neither HOME nor XDG_CONFIG_HOME is "
                  "set), so the probe file cannot be saved.";
        return false;
    }
    // The old lines are set aside and put back if saving fails; SpecLines and KeepRow go on
    // working with them while the dialog stays open.
    std::vector<std::string> before = std::move(ProbeFile->Lines());
    ProbeFile->Lines() = lines;
    if (!ProbeFile->Save()) {
        ProbeFile->Lines() = std::move(before);
        Problem = "The probe file " + target + " could not be saved (Error " +
                  std::to_string(ProbeFile->File->ErrorCode) + "). Nothing was changed.";
        return false;
    }
    // What was written becomes the new base for comparison, so a second save without edits finds
    // nothing to do.
    LoadedPath = target;
    LoadedLines = std::move(lines);
    return true;
}

// Builds the four pages and connects the handlers. FormCreate comes last because it fills the
// method boxes, the build label and the system memo made here.
TFormConfig::TFormConfig(QWidget* Parent) : QDialog(Parent) {
    setObjectName("FormConfig");
    setWindowTitle("QEL Configuration");
    setModal(true);
    resize(422, 240);
    setMinimumSize(422, 235);
    setMaximumSize(422, 240);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    Pages = new QTabWidget(this);
    Pages->setObjectName("PageControl");
    layout->addWidget(Pages);

    ComSheet = new QWidget;
    ComSheet->setObjectName("ComSheet");
    auto* connection = new QLabel("CONNECTION", ComSheet);
    connection->move(12, 10);
    auto* address = new QLabel("PORT or ADDRESS or DEVICE", ComSheet);
    address->move(148, 10);
    for (int row = 0; row < ProbeRowCount; ++row) {
        const auto r = static_cast<size_t>(row);
        // The rows stand 32 pixels apart, at 30, 62 and 94, which leaves the buttons at 136 below
        // the last one.
        const int y = 30 + 32 * row;
        auto* method = new QComboBox(ComSheet);
        method->setObjectName(QString("Method%1").arg(row + 1));
        // The handlers get just the combo box and read its row number back from this property.
        method->setProperty("Tag", row);
        method->setGeometry(8, y, 128, 26);
        auto* device = new QComboBox(ComSheet);
        device->setObjectName(QString("Address%1").arg(row + 1));
        device->setProperty("Tag", row);
        device->setEditable(true);
        device->setInsertPolicy(QComboBox::NoInsert);
        device->setGeometry(144, y, 238, 26);
        MethodCombos[r] = method;
        AddressCombos[r] = device;
        // Qt emits activated for a choice by the user, not for an index set by code, so filling
        // the rows does not come back as an edit. Typed addresses arrive through editingFinished
        // below.
        connect(method, &QComboBox::activated, this,
                [this, method](int) { CallHook("config", [&] { ChangeMethod(method); }); });
        connect(device, &QComboBox::activated, this,
                [this, device](int) { CallHook("config", [&] { ChangeDevice(device); }); });
        connect(device->lineEdit(), &QLineEdit::editingFinished, this,
                [this, device] { CallHook("config", [&] { ChangeDevice(device); }); });
    }
    CloseButton = new QPushButton("Cancel", ComSheet);
    CloseButton->setObjectName("CloseButton");
    CloseButton->setGeometry(206, 136, 84, 28);
    UpdateButton = new QPushButton("Ok", ComSheet);
    UpdateButton->setObjectName("UpdateButton");
    UpdateButton->setGeometry(298, 136, 84, 28);
    // Return in an address box saves: left to Qt, Cancel would take it with the focus.
    CloseButton->setAutoDefault(false);
    UpdateButton->setAutoDefault(false);
    UpdateButton->setDefault(true);
    connect(CloseButton, &QPushButton::clicked, this,
            [this] { CallHook("config", [this] { CloseButtonClick(); }); });
    connect(UpdateButton, &QPushButton::clicked, this,
            [this] { CallHook("config", [this] { UpdateButtonClick(); }); });
    Pages->addTab(ComSheet, "Devices");

    AboutSheet = new QWidget;
    AboutSheet->setObjectName("AboutSheet");
    auto* about = new QVBoxLayout(AboutSheet);
    BUILD = new QLabel(AboutSheet);
    BUILD->setObjectName("BUILD");
    BUILD->setAlignment(Qt::AlignCenter);
    BUILD->setFixedHeight(16);
    about->addWidget(BUILD);
    auto* logoPanel = new QFrame(AboutSheet);
    logoPanel->setObjectName("LogoPanel");
    logoPanel->setFrameShape(QFrame::Panel);
    logoPanel->setFrameShadow(QFrame::Sunken);
    auto* logoLayout = new QVBoxLayout(logoPanel);
    Logo = new QLabel("KORVANE", logoPanel);
    Logo->setObjectName("Logo");
    Logo->setAlignment(Qt::AlignCenter);
    QFont logoFont("Liberation Sans");
    logoFont.setPixelSize(36);
    logoFont.setBold(true);
    Logo->setFont(logoFont);
    logoLayout->addWidget(Logo);
    about->addWidget(logoPanel, 1);
    Notice = new QLabel(AboutSheet);
    Notice->setObjectName("Notice");
    Notice->setAlignment(Qt::AlignCenter);
    Notice->setWordWrap(true);
    Notice->setText(QString("%1 comes with every Korvane instrument.\nUpdates and news: %2")
                        .arg(ProductName, QString::fromStdString(MakerSite)));
    about->addWidget(Notice);
    Pages->addTab(AboutSheet, "About");

    SysInfo = AddMemoPage(Pages, SystemSheet, "System", "SysInfo");
    SysInfo->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono("monospace");
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(10);
    SysInfo->setFont(mono);

    HelpInfo = AddMemoPage(Pages, HelpSheet, "Help", "HelpInfo");
    HelpInfo->setPlainText(QString::fromStdString(
        "Getting started: " + GettingStartedPage + "\nUser guide: " + UserGuidePage +
        "\nSupport: " + SupportPage + "\nE-mail: " + SupportMail));

    FormCreate();
}

// The dialog hides itself on the way down, and an address box that loses the focus then reports
// an edit: no control may reach this part of the dialog any more.
TFormConfig::~TFormConfig() {
    for (QObject* control : findChildren<QObject*>())
        control->disconnect(this);
    // The model is freed after the handlers are cut off, since they use it; the child widgets live
    // on until the base class destructors run.
    FormDestroy();
}

void TFormConfig::FormCreate() {
    QFont f("Liberation Sans");
    f.setPixelSize(11);
    setFont(f);
    // Made without an owner, so nothing but FormDestroy frees it.
    ProbeMan = Make<TProbeMan>();
    for (QComboBox* method : MethodCombos) {
        method->clear();
        for (int i = 0; i < ProbeMan->Methods->Count(); ++i)
            method->addItem(QString::fromStdString(ProbeMan->Methods->GetWord(i)));
    }
    BUILD->setText(QString("%1 %2 Build %3").arg(ProductName, ProductVersion, ProductBuild));

    const TPathMan* paths = ProbeMan->Paths;
    // A path list that does not exist gives an empty text, so its label is still shown with
    // nothing after it.
    auto entry = [paths](int List, int Entry) {
        const TPath* list = paths->GetPath(List);
        return list ? list->GetEntry(Entry) : std::string();
    };
    // An empty folder stays empty instead of becoming a path at the root such as "/" and the file
    // name.
    auto probe = [&](int Entry) {
        const std::string dir = entry(0, Entry);
        return dir.empty() ? dir : dir + "/" + KyrProbeFileName;
    };
    QStringList lines = {" " + BUILD->text(), " "};
    auto add = [&lines](const char* Label, const std::string& Text) {
        // The label is padded on the left to ten characters; with the fixed-width font of the memo
        // the bars stand below each other.
        lines << QString("%1 | %2").arg(QString(Label), 10).arg(QString::fromStdString(Text));
    };
    for (int list : {1, 5, 4, 6, 2, 3})
        add(PathLabels[static_cast<size_t>(list)], entry(list, 0));
    add("Devices", probe(0));
    add("Defaults", probe(1));
    for (int list : {7, 8})
        add(PathLabels[static_cast<size_t>(list)], paths->GetPath(list)->GetText());
    for (const TBuildText& build : BuildTexts())
        add(build.Label, build.Text);
    SysInfo->setPlainText(lines.join('\n'));

    // Qt hides a window when its flags change, so this is done while the dialog is being built and
    // not after it is shown.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

void TFormConfig::FormDestroy() {
    TComponent::Free(ProbeMan);
    ProbeMan = nullptr;
}

// A spontaneous show (the window restored) keeps the edits; only showing the dialog reads.
void TFormConfig::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    if (!Event->spontaneous()) CallHook("config", [this] { ReadFile(); });
}

// Translates the shown position into the method number: with USB selected, item 0 gives method 1.
// An untranslated item number would choose the wrong link kind and address list.
int TFormConfig::RowMethod(int Row) const {
    return ProbeMan->Methods->ItemToIndex(MethodCombos[static_cast<size_t>(Row)]->currentIndex());
}

void TFormConfig::ListAddresses(int Row, int Method) {
    QComboBox* combo = AddressCombos[static_cast<size_t>(Row)];
    // Clearing an editable box also empties its text, so both callers set the text afterwards,
    // with the signals of the box blocked.
    combo->clear();
    if (const TDictionary* list = ProbeMan->GetAddressList(Method))
        for (const TWordEntry& word : list->Words)
            combo->addItem(QString::fromStdString(word.Word));
}

// Drops any edits and shows the file as it is now. A failed load still shows rows, the defaults;
// its reason appears when the user presses Ok, through SaveProbeFile.
void TFormConfig::ReadFile() {
    ProbeMan->FillAddressLists();
    ProbeMan->LoadProbeFile();
    for (int row = 0; row < ProbeRowCount; ++row) {
        const auto r = static_cast<size_t>(row);
        // Qt signals a change of the selection before the text is set, and refilling an
        // editable box resets its text: the rows are filled quietly.
        const QSignalBlocker methodBlock(MethodCombos[r]);
        const QSignalBlocker addressBlock(AddressCombos[r]);
        const TKyrLinkSpec* spec = ProbeMan->GetLinkSpec(row);
        const int method = spec->KindIndex();
        MethodCombos[r]->setCurrentIndex(ProbeMan->Methods->IndexToItem(method));
        ListAddresses(row, method);
        AddressCombos[r]->setEditText(QString::fromStdString(spec->GetShortText()));
        ShownMethods[r] = method;
        // Read back from the box instead of from the specification, so that the comparison on Ok
        // sees exactly what the box held, even if the box altered the text.
        ShownAddresses[r] = AddressCombos[r]->currentText().toStdString();
    }
}

void TFormConfig::ChangeMethod(QComboBox* Sender) {
    const int row = Sender->property("Tag").toInt();
    const TKyrLinkSpec* spec = ProbeMan->GetLinkSpec(row);
    if (!spec) return;
    const int method = RowMethod(row);
    QComboBox* combo = AddressCombos[static_cast<size_t>(row)];
    // Taken before ListAddresses empties the box.
    QString text = combo->currentText();
    {
        const QSignalBlocker block(combo);
        ListAddresses(row, method);
        // A new kind makes the old address meaningless, so the first address of the new list
        // replaces it, or nothing if that list is empty. Choosing the kind the row already has
        // keeps the typed text.
        if (method != spec->KindIndex()) text = combo->count() > 0 ? combo->itemText(0) : "";
        combo->setEditText(text);
    }
    ProbeMan->EditRow(row, method, text.toStdString());
}

void TFormConfig::ChangeDevice(QComboBox* Sender) {
    const int row = Sender->property("Tag").toInt();
    const TKyrLinkSpec* spec = ProbeMan->GetLinkSpec(row);
    if (!spec) return;
    // The kind comes from the row's specification, which ChangeMethod has already brought up to
    // date, so changing an address leaves the kind alone.
    ProbeMan->EditRow(row, spec->KindIndex(), Sender->currentText().toStdString());
}

// A row shown as it was read keeps its line byte for byte: its short text alone would lose a
// baud rate, a model pattern, an ident or a comment.
void TFormConfig::UpdateButtonClick() {
    for (int row = 0; row < ProbeRowCount; ++row) {
        const auto r = static_cast<size_t>(row);
        const int method = RowMethod(row);
        const std::string text = AddressCombos[r]->currentText().toStdString();
        // Both values must match what ReadFile showed. A row that was changed and then set back
        // counts as unedited, and KeepRow takes back the edit that the handlers had recorded.
        if (method == ShownMethods[r] && text == ShownAddresses[r])
            ProbeMan->KeepRow(row);
        else
            ProbeMan->EditRow(row, method, text);
    }
    if (ProbeMan->SaveProbeFile()) {
        accept();
        return;
    }
    ShowMessageDialog(ProbeMan->Problem, mtError, mbOK);
    // After a change on disk the rows are read anew and the user's edits are dropped, since they
    // belonged to the old lines. After other failures the boxes keep their contents, so the user
    // can correct them and press Ok again.
    if (ProbeMan->Replaced) ReadFile();
}

void TFormConfig::CloseButtonClick() {
    reject();
}
