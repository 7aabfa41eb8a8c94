/*
 * Keeps a choice among words and shows it as a menu, as speed buttons or as a mapped selector. Two
 * numberings run through the token lists: the item index counts the shown words, the token counts
 * the vocabulary, and Tokens converts between them. Clicks enter through Changed, which finds the
 * sender among the known items or buttons, stores the new choice and then calls the base class.
 * BuildOptions refills the shown options, and Activate writes each button's position into its Tag,
 * which Changed later reads back.
 */
#include "widgets/TokenList.h"

#include "kernel/Words.h"
#include "widgets/Controls.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

#include <algorithm>

void TTokenList::Create(TComponent* Owner, int32_t AIndex) {
    TIndexWidget::Create(Owner, AIndex);
    if (!Tokens) Tokens = Make<TWordList>(this);
    // Lets the item index be -1, which stands for no selection.
    Minimum = -1;
}

void TTokenList::SetTokens(const std::string& Text) {
    Tokens->SetWords(Text);
}

int32_t TTokenList::GetCount() const {
    return Tokens ? Tokens->Count() : 0;
}

int32_t TTokenList::GetToken() const {
    // Example: with vocabulary A, B, C and shown words C, A, item index 0 is the word C and gives
    // token 2.
    return Tokens ? Tokens->ItemToIndex(GetItemIndex()) : -1;
}

void TTokenList::SetToken(int32_t Token) {
    // The reverse of GetToken. A token whose word is not shown gives a negative position and
    // leaves the selection as it is.
    const int position = Tokens ? Tokens->IndexToItem(Token) : -1;
    if (position >= 0) SetItemIndex(position);
}

std::string TTokenList::GetIndexWords() const {
    return Tokens ? Tokens->IndexDictionary().GetWords() : std::string();
}

void TTokenList::SetIndexWords(const std::string& Text) {
    Tokens->IndexDictionary().SetWords(Text);
    // Shown words must come from the vocabulary, so those chosen from the old one cannot stay.
    Tokens->Clear();
}

std::string TTokenList::GetName() const {
    return Tokens ? Tokens->GetWord(GetItemIndex()) : std::string();
}

void TTokenList::SetName(const std::string& Text) {
    const int position = Tokens ? Tokens->IndexOf(Text) : -1;
    if (position >= 0) SetItemIndex(position);
}

void TTokenList::Assign(const TTokenList& Source) {
    // The vocabulary goes first: setting it empties the shown words, and the words set next are
    // checked against it. The item index is not copied.
    SetIndexWords(Source.GetIndexWords());
    Tokens->SetWords(Source.Tokens->GetWords());
}

bool TOptionList::IsDisabled(int32_t Token) const {
    // A mask of 5 disables tokens 0 and 2. The range test comes first because shifting a 32-bit
    // value by 32 or more is undefined.
    return Token >= 0 && Token < 32 && (DisabledMask & (uint32_t{1} << Token)) != 0;
}

void TOptionList::BuildOptions(int32_t Index) {
    SetItemIndex(Index);
}

// Popup owns Group and the items as their Qt parent, so Group must be created after it and needs
// no delete. Popup is also the context of the connections, which therefore end with it.
TTokenMenu::TTokenMenu(TComponent* Owner, int AIndex)
    : TOptionList(Owner, AIndex), Popup(std::make_unique<QMenu>()),
      Group(new QActionGroup(Popup.get())) {
    QObject::connect(Popup.get(), &QMenu::aboutToShow, Popup.get(),
                     [this] { CallHook("menu", [this] { Changed(Popup.get()); }); });
}

TTokenMenu::~TTokenMenu() = default;

void TTokenMenu::SetPopupHook(bool On) {
    if (!Control) return;
    TControlHooks& hooks = TControlHooks::Of(Control);
    if (On)
        hooks.PopupMenu = Popup.get();
    else if (hooks.PopupMenu == Popup.get())
        hooks.PopupMenu = nullptr;
}

void TTokenMenu::Activate() {
    SetPopupHook(true);
    TOptionList::Activate();
}

void TTokenMenu::Deactivate() {
    TOptionList::Deactivate();
    SetPopupHook(false);
}

void TTokenMenu::SetEnabled(bool Value) {
    if (Value == Enabled) return;
    TOptionList::SetEnabled(Value);
    // Uses Enabled as the base class left it, not the requested Value.
    SetPopupHook(Enabled);
}

void TTokenMenu::SetTokens(const std::string& Text) {
    try {
        TOptionList::SetTokens(Text);
    } catch (...) {
        // The word list may already have changed when it throws: words outside the vocabulary are
        // dropped and the rest kept. The menu is rebuilt from what remains before the error goes
        // on to the caller.
        BuildOptions(-1);
        throw;
    }
    BuildOptions(-1);
}

void TTokenMenu::BuildOptions(int32_t Index) {
    for (QAction* item : Items) {
        // Removed from menu and group at once, because deleteLater keeps the item alive until
        // control returns to the event loop.
        Popup->removeAction(item);
        item->setActionGroup(nullptr);
        item->deleteLater();
    }
    Items.clear();
    for (int i = 0; i < GetCount(); ++i) {
        auto* item = new QAction(QString::fromStdString(Tokens->GetWord(i)), Popup.get());
        item->setCheckable(true);
        QObject::connect(item, &QAction::triggered, Popup.get(),
                         [this, item] { CallHook("menu", [this, item] { Changed(item); }); });
        Popup->addAction(item);
        Items.push_back(item);
    }
    SetItemIndex(Index);
    // SetItemIndex returns early when the index is unchanged, for example from -1 to -1, and the
    // new items would then miss their group and marks.
    ApplyMarks();
}

void TTokenMenu::SetItemIndex(int32_t Value) {
    if (Value == ItemIndex) return;
    TOptionList::SetItemIndex(Value);
    ApplyMarks();
}

// Qt has already toggled a clicked item; the marks always follow the index. Radio items sit in an
// exclusive group only for their look.
void TTokenMenu::ApplyMarks() {
    const int32_t index = GetItemIndex();
    for (int i = 0; i < ItemCount(); ++i) {
        QAction* item = Items[static_cast<size_t>(i)];
        // With index -1 the items leave the exclusive group, since no item is to be checked then.
        item->setActionGroup(index != -1 && Radio ? Group : nullptr);
        item->setChecked(i == index);
    }
}

QAction* TTokenMenu::Item(int I) const {
    return I >= 0 && I < ItemCount() ? Items[static_cast<size_t>(I)] : nullptr;
}

// Handles two senders. For the popup about to open, it applies the disabled mask, so a changed
// mask shows at the next opening. For an item, it makes that item the selection and passes the
// click on. Sender arrives as void*, so callers must pass an item as QAction* and the popup as
// QMenu* for the addresses to match.
void TTokenMenu::Changed(void* Sender) {
    if (Sender == Popup.get()) {
        for (int i = 0; i < ItemCount(); ++i) {
            QAction* item = Items[static_cast<size_t>(i)];
            item->setEnabled(!IsDisabled(Tokens->ItemToIndex(i)));
            item->setVisible(!Command || item->isEnabled());
        }
        // A command keeps no selection, so each opening starts with nothing checked.
        if (Command) SetItemIndex(-1);
        ApplyMarks();
        return;
    }
    const auto at = std::find(Items.begin(), Items.end(), static_cast<QAction*>(Sender));
    if (at == Items.end()) return;
    SetItemIndex(static_cast<int32_t>(at - Items.begin()));
    // Needed when the selected item is clicked again: Qt has unchecked it, while SetItemIndex sees
    // no change and returns early.
    ApplyMarks();
    // Comes last because a receiver may rebuild the menu, after which the iterator into Items is
    // no longer valid.
    TOptionList::Changed(Sender);
}

TDictionary& TButtonGroup::Descriptions() {
    if (!DescriptionList) DescriptionList = Make<TDictionary>(this);
    return *DescriptionList;
}

TSpeedButton* TButtonGroup::GetButton(int32_t I) const {
    return I >= 0 && I < GetButtonCount() ? Buttons[static_cast<size_t>(I)] : nullptr;
}

void TButtonGroup::SetButton(int32_t I, TSpeedButton* Button) {
    if (I >= 0 && I < GetButtonCount()) Buttons[static_cast<size_t>(I)] = Button;
}

void TButtonGroup::SetButtonCount(int32_t N) {
    // Shrinking drops the pointers at the end without deleting the buttons; new places start as
    // null.
    Buttons.resize(static_cast<size_t>(std::max(N, 0)), nullptr);
}

void TButtonGroup::BuildOptions(int32_t Index) {
    // Emptied first, because the loop uses GetCount() to see how many buttons are taken. Example:
    // five words, word 1 disabled and three buttons show words 0, 2 and 3. Index then refers to
    // these positions, so 1 selects word 2.
    Tokens->Clear();
    TDictionary& vocabulary = Tokens->IndexDictionary();
    for (int token = 0; token < vocabulary.Count() && GetCount() < GetButtonCount(); ++token)
        if (!IsDisabled(token)) Tokens->Add(vocabulary.GetWord(token));
    TOptionList::BuildOptions(Index);
}

void TButtonGroup::Activate() {
    for (int i = 0; i < GetCount(); ++i)
        if (TSpeedButton* button = GetButton(i)) {
            // The Tag is the position among the shown words, which TRadioGroup::Changed uses as
            // the item index.
            button->Tag = i;
            button->setVisible(true);
            SetControlCaption(button, QString::fromStdString(Tokens->GetWord(i)));
        }
    TOptionList::Activate();
}

void TButtonGroup::Deactivate() {
    TOptionList::Deactivate();
    for (TSpeedButton* button : Buttons)
        if (button) button->setVisible(false);
}

void TRadioGroup::Activate() {
    if (GetCount() > 0) {
        for (int i = 0; i < GetCount(); ++i)
            if (TSpeedButton* button = GetButton(i)) {
                // Radio groups with different indexes get different button groups, so pressing a
                // button in one does not lift a button in another. Index 0 gives group 1.
                button->SetGroupIndex(Index + 1);
                button->SetAllowAllUp(false);
                button->setEnabled(true);
                button->OnClick = [this](TSpeedButton* b) { Changed(b); };
            }
        if (TSpeedButton* button = GetButton(GetItemIndex())) button->SetDown(true);
    }
    TButtonGroup::Activate();
}

void TRadioGroup::Deactivate() {
    TButtonGroup::Deactivate();
    // Goes over all buttons, not just the first GetCount(), since the shown words may have become
    // fewer since activation.
    for (TSpeedButton* button : Buttons)
        if (button) {
            button->setEnabled(false);
            button->OnClick = nullptr;
        }
}

void TRadioGroup::Changed(void* Sender) {
    const auto at = std::find(Buttons.begin(), Buttons.end(), static_cast<TSpeedButton*>(Sender));
    // Buttons may hold null places, so a null Sender could otherwise be found and then
    // dereferenced.
    if (!Sender || at == Buttons.end()) return;
    SetItemIndex((*at)->Tag);
    TButtonGroup::Changed(Sender);
}

void TRadioGroup::SetItemIndex(int32_t Value) {
    TButtonGroup::SetItemIndex(Value);
    // Read back from the base class, so the pressed button matches the index actually stored.
    const int32_t index = GetItemIndex();
    for (int i = 0; i < GetCount(); ++i)
        if (TSpeedButton* button = GetButton(i)) button->SetDown(i == index);
}

void TSelectorWidget::Create(TComponent* Owner, int32_t AIndex) {
    Buttons.resize(ChoiceMap.size(), nullptr);
    TWidget::Create(Owner, AIndex);
}

void TSelectorWidget::SetChoiceCount(int32_t N) {
    ChoiceMap.resize(static_cast<size_t>(std::max(N, 0)));
    // Every entry is reset, not just the added ones: a count of 3 gives 0, 1, 2. A custom mapping
    // must therefore be written after this call. Buttons already set are kept as far as they fit.
    for (size_t i = 0; i < ChoiceMap.size(); ++i)
        ChoiceMap[i] = static_cast<int32_t>(i);
    Buttons.resize(ChoiceMap.size(), nullptr);
}

void TSelectorWidget::SetButton(int32_t I, TSpeedButton* Button) {
    if (I >= 0 && static_cast<size_t>(I) < Buttons.size()) Buttons[static_cast<size_t>(I)] = Button;
}

TSpeedButton* TSelectorWidget::GetButton(int32_t I) const {
    return I >= 0 && static_cast<size_t>(I) < Buttons.size() ? Buttons[static_cast<size_t>(I)]
                                                             : nullptr;
}

std::string TSelectorWidget::GetCaption(int32_t I) const {
    return I >= 0 && static_cast<size_t>(I) < Captions.size() ? Captions[static_cast<size_t>(I)]
                                                              : std::string();
}

void TSelectorWidget::Select(int32_t I) {
    const auto count = static_cast<int32_t>(ChoiceMap.size());
    if (count == 0) return;
    // With three choices, 7 becomes 2 and -1 becomes 0. The empty case has to return earlier, as
    // clamp needs a lower bound no greater than the upper one.
    Selected = std::clamp(I, 0, count - 1);
    if (TSpeedButton* button = GetButton(Selected)) button->SetDown(true);
}

void TSelectorWidget::Activate() {
    TWidget::Activate();
    // A single choice leaves nothing to select, so its button is not set up.
    if (ChoiceMap.size() <= 1) return;
    for (size_t i = 0; i < ChoiceMap.size(); ++i) {
        TSpeedButton* button = GetButton(static_cast<int32_t>(i));
        if (!button || ChoiceMap[i] < 0) continue;
        // The Tag holds the choice number, not the caption index, so Selected counts buttons even
        // when ChoiceMap reorders the captions. With a map of 2, 0, button 0 shows caption 2 and
        // still selects 0.
        button->Tag = static_cast<int>(i);
        SetControlCaption(button, QString::fromStdString(GetCaption(ChoiceMap[i])));
        button->setVisible(true);
        button->setEnabled(true);
        button->OnClick = [this](TSpeedButton* b) { Changed(b); };
        button->SetDown(static_cast<int32_t>(i) == Selected);
    }
}

void TSelectorWidget::Deactivate() {
    TWidget::Deactivate();
    for (TSpeedButton* button : Buttons)
        if (button) {
            button->setVisible(false);
            button->setEnabled(false);
            // The callback captures this, so it is removed to keep a button that lives longer from
            // calling into the selector.
            button->OnClick = nullptr;
        }
}

void TSelectorWidget::Changed(void* Sender) {
    const auto at = std::find(Buttons.begin(), Buttons.end(), static_cast<TSpeedButton*>(Sender));
    if (!Sender || at == Buttons.end()) return;
    // Relies on the Tag written in Activate. Selected is updated before the base class is told, so
    // receivers read the new choice.
    Selected = (*at)->Tag;
    TWidget::Changed(Sender);
}
