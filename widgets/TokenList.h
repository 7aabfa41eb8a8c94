#pragma once
// Widgets that hold a choice among keywords: a token list over a vocabulary (its entry index is a
// position in the shown words, its token the word's vocabulary position), an option list whose
// words can be disabled, a popup menu of the options, a row of speed buttons for them (plain or
// mutually exclusive), and a selector that maps choices onto a fixed set of speed buttons.

#include "widgets/Widget.h"

#include <memory>
#include <string>
#include <vector>

class QAction;
class QActionGroup;
class QMenu;
class TDictionary;
class TSpeedButton;
class TWordList;

class TTokenList : public TIndexWidget {
public:
    using TIndexWidget::TIndexWidget;

    // Owned; its index dictionary is the vocabulary.
    TWordList* Tokens = nullptr;

    // The shown words; with an empty vocabulary they become the vocabulary too, else words outside
    // it are dropped and EPropertyError is raised.
    virtual void SetTokens(const std::string& Text);

    int32_t GetCount() const override;
    // The vocabulary position of the word at the entry index; -1 for none.
    int32_t GetToken() const;
    // Selects the vocabulary word when it is shown; otherwise nothing changes.
    void SetToken(int32_t Token);
    std::string GetIndexWords() const;
    // Sets the vocabulary and empties the shown words.
    void SetIndexWords(const std::string& Text);
    // The shown word at the entry index (empty for none); SetName selects a shown word.
    std::string GetName() const override;
    void SetName(const std::string& Text) override;
    // The vocabulary and the shown words of Source.
    void Assign(const TTokenList& Source);

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
};

class TOptionList : public TTokenList {
public:
    using TTokenList::TTokenList;

    // Options act as commands: disabled ones are hidden and none stays checked.
    bool Command = false;
    // Over vocabulary positions 0 to 31; a word further on can never be disabled.
    uint32_t DisabledMask = 0;

    bool IsDisabled(int32_t Token) const;
    // Rebuilds the shown options, then selects Index.
    virtual void BuildOptions(int32_t Index);
};

// A popup menu of the options on the control: the control's PopupMenu while enabled and active.
// Items are removed with deleteLater, so that a receiver may rebuild the menu from inside the click
// of one of its items.
class TTokenMenu : public TOptionList {
public:
    explicit TTokenMenu(TComponent* Owner, int AIndex = 0);
    ~TTokenMenu() override;

    std::unique_ptr<QMenu> Popup;
    bool Radio = true;

    void Activate() override;
    void Deactivate() override;
    void SetEnabled(bool Value) override;
    void SetTokens(const std::string& Text) override;
    void BuildOptions(int32_t Index) override;
    void SetItemIndex(int32_t Value) override;
    // An item's click, or the popup about to show.
    void Changed(void* Sender) override;

    QAction* Item(int I) const;
    int ItemCount() const { return static_cast<int>(Items.size()); }

private:
    void SetPopupHook(bool On);
    void ApplyMarks();

    QActionGroup* Group;
    std::vector<QAction*> Items;
};

// A row of speed buttons of a button frame, one per shown option; the buttons' own widgets take
// the clicks.
class TButtonGroup : public TOptionList {
public:
    using TOptionList::TOptionList;

    // Not owned: they belong to a button frame.
    std::vector<TSpeedButton*> Buttons;

    // Made on first use.
    TDictionary& Descriptions();
    TSpeedButton* GetButton(int32_t I) const;
    // Only for a button the array has room for.
    void SetButton(int32_t I, TSpeedButton* Button);
    int32_t GetButtonCount() const { return static_cast<int32_t>(Buttons.size()); }
    void SetButtonCount(int32_t N);

    // The vocabulary words that are not disabled, in vocabulary order, as many as there are
    // buttons.
    void BuildOptions(int32_t Index) override;
    void Activate() override;
    void Deactivate() override;

private:
    TDictionary* DescriptionList = nullptr;
};

// Mutually exclusive buttons: the pressed one is the entry index.
class TRadioGroup : public TButtonGroup {
public:
    using TButtonGroup::TButtonGroup;

    void Activate() override;
    void Deactivate() override;
    void Changed(void* Sender) override;
    // The button at the index is pressed; an index that names no button lifts them all.
    void SetItemIndex(int32_t Value) override;
};

// Choices on a fixed set of speed buttons: choice i is button i, captioned by its caption index in
// the choice map; a negative index leaves the button unused.
class TSelectorWidget : public TWidget {
public:
    explicit TSelectorWidget(TComponent* Owner, int AIndex = -1) : TWidget(Owner, AIndex) {}

    int32_t Selected = 0;
    std::vector<int32_t> ChoiceMap;
    std::vector<std::string> Captions;
    std::vector<TSpeedButton*> Buttons;

    // N choices, choice i with caption i, and room for N buttons.
    void SetChoiceCount(int32_t N);
    void SetButton(int32_t I, TSpeedButton* Button);
    TSpeedButton* GetButton(int32_t I) const;
    // The caption of caption index I; empty beyond the captions.
    std::string GetCaption(int32_t I) const;
    // Clamped to the choices; nothing without choices.
    void Select(int32_t I);

    void Activate() override;
    void Deactivate() override;
    void Changed(void* Sender) override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
};
