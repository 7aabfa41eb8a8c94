#pragma once
// The configuration dialog, shown modally by SETUP: the probe file's first three link
// specifications as three connection rows, and the About, System and Help pages; with its
// model, the probe manager.

#include "kernel/Director.h"
#include "link/KyrPorts.h"
#include "link/KyrSpec.h"

#include <QDialog>

#include <array>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QWidget;
class TDictionary;
class TFileMan;
class TPathMan;
class TWordList;

constexpr int ProbeRowCount = 3;

// The dialog's model: a director of its own, outside the running instrument.
class TProbeMan : public TDirector {
public:
    TProbeMan() : TDirector(nullptr, -1) {}

    TFileMan* ProbeFile = nullptr;
    TPathMan* Paths = nullptr;
    // Method numbers 0 to 3 are the vocabulary positions, shown in another order.
    TWordList* Methods = nullptr;
    std::array<TDictionary*, 4> AddressLists{};
    std::array<std::unique_ptr<TKyrLinkSpec>, ProbeRowCount> Specs;
    std::array<int32_t, ProbeRowCount> SpecLines{-1, -1, -1};
    // The link kind word of each method number.
    TDictionary* LinkKinds = nullptr;

    // Where the USB serial ports are listed; tests point it at a folder of their own.
    std::string UsbSerialRoot = UsbSerialDevices;
    // The file the rows came from (empty when there was none), and why the last load or save
    // failed, for the user.
    std::string LoadedPath;
    std::string Problem;
    // The last save found the file changed since it was loaded.
    bool Replaced = false;

    TKyrLinkSpec* GetLinkSpec(int Row) const;
    TDictionary* GetAddressList(int Method) const;
    void FillAddressLists();
    // Reads the probe file the device scan reads, shows its first three valid lines as the rows
    // and appends a default line for each row still missing. False when the file is unreadable.
    bool LoadProbeFile();
    // Writes the rows back: an edited row as its canonical text with its comment, every other
    // line as it was. Refused, with Problem set, for an address that cannot be written and for
    // a file that was changed meanwhile; nothing is written when nothing changed.
    bool SaveProbeFile();

    // The row as the user gave it: Address (trimmed) parsed with the link kind of Method.
    void EditRow(int Row, int Method, const std::string& Address);
    // The row as its line in the file gave it.
    void KeepRow(int Row);
    bool IsEdited(int Row) const { return Edited.at(static_cast<size_t>(Row)); }
    std::string MethodWord(int Method) const;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
    void Destroy() override;

private:
    bool RowLine(int Row, std::string& Line);

    std::array<bool, ProbeRowCount> Edited{};
    std::array<std::string, ProbeRowCount> Addresses;
    // The file's lines as read, to tell an unchanged file and a replaced one.
    std::vector<std::string> LoadedLines;
    bool LoadFailed = false;
    std::string LoadProblem;
};

class TFormConfig : public QDialog {
    Q_OBJECT
public:
    explicit TFormConfig(QWidget* Parent = nullptr);
    ~TFormConfig() override;

    // The maker's addresses on the About and Help pages.
    static std::string MakerSite;
    static std::string GettingStartedPage;
    static std::string UserGuidePage;
    static std::string SupportPage;
    static std::string SupportMail;

    TProbeMan* ProbeMan = nullptr;
    std::array<QComboBox*, ProbeRowCount> MethodCombos{};
    std::array<QComboBox*, ProbeRowCount> AddressCombos{};
    QTabWidget* Pages = nullptr;
    QWidget* ComSheet = nullptr;
    QWidget* AboutSheet = nullptr;
    QWidget* SystemSheet = nullptr;
    QWidget* HelpSheet = nullptr;
    QPushButton* CloseButton = nullptr;
    QPushButton* UpdateButton = nullptr;
    QLabel* BUILD = nullptr;
    QLabel* Logo = nullptr;
    QLabel* Notice = nullptr;
    QPlainTextEdit* SysInfo = nullptr;
    QPlainTextEdit* HelpInfo = nullptr;

    void FormCreate();
    void FormDestroy();
    void ReadFile();
    void ChangeMethod(QComboBox* Sender);
    void ChangeDevice(QComboBox* Sender);
    void UpdateButtonClick();
    void CloseButtonClick();

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void ListAddresses(int Row, int Method);
    int RowMethod(int Row) const;

    // What ReadFile showed in each row, to tell the rows the user did not edit.
    std::array<int, ProbeRowCount> ShownMethods{};
    std::array<std::string, ProbeRowCount> ShownAddresses;
};
