/*
 * Tests how a vocabulary of words, the subset of it that is shown and the selected index work
 * together, first in the plain token list, then in button groups, radio groups and popup menus,
 * and last in a selector with captions on buttons. A token is a word's position in the vocabulary,
 * while an item index is its position among the shown words, so the two differ once a word is left
 * out. The control tests activate the director, send mouse input through the window and count the
 * events that the director received. Two menu tests rebuild or free the menu from inside its own
 * click.
 */
#include "widgets/TokenList.h"

#include "WidgetFixture.h"
#include "kernel/Words.h"
#include "widgets/Controls.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QMenu>
#include <QPointer>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Panel and the buttons are children of Top, which deletes them. The base class is built first, so
// Top is there for the member initialisers.
struct TokenFixture : TShownWindow {
    TPanel* Panel = new TPanel(&Top);
    std::vector<TSpeedButton*> Buttons;
    TFormDirector* Director = Make<TFormDirector>(&Top);

    TokenFixture() {
        Panel->setGeometry(0, 0, 100, 30);
        Panel->show();
    }
    // Freed here, while the window and the controls that the widgets use still exist.
    ~TokenFixture() { TComponent::Free(Director); }

    // One row below the panel, 40 pixels apart and 36 wide, so that no two buttons overlap and a
    // click hits just one.
    void MakeButtons(int N) {
        for (int i = 0; i < N; ++i) {
            auto* b = new TSpeedButton(&Top);
            b->setGeometry(i * 40, 50, 36, 22);
            b->show();
            Buttons.push_back(b);
        }
    }
    template <class G> G* Group(const std::string& Vocabulary) {
        auto* g = Make<G>(Director, 0);
        // The count comes first, because a button set at an index beyond it is ignored.
        g->SetButtonCount(static_cast<int>(Buttons.size()));
        for (int i = 0; i < static_cast<int>(Buttons.size()); ++i)
            g->SetButton(i, Buttons[static_cast<size_t>(i)]);
        g->SetIndexWords(Vocabulary);
        return g;
    }
    // The marks of the menu's visible items: "x" checked, "o" radio, "-" plain.
    static std::string Marks(const TTokenMenu& Menu) {
        std::string marks;
        for (int i = 0; i < Menu.ItemCount(); ++i) {
            const QAction* item = Menu.Item(i);
            if (item->isVisible())
                marks += item->isChecked() ? 'x' : item->actionGroup() ? 'o' : '-';
        }
        return marks;
    }
    // The popup is a window of its own, so the click goes to its handle in its own coordinates. A
    // failed ASSERT leaves this helper only; the calling test goes on.
    void ClickItem(TTokenMenu& Menu, int I) {
        QMenu& popup = *Menu.Popup;
        ASSERT_TRUE(popup.isVisible());
        QTest::mouseClick(popup.windowHandle(), Qt::LeftButton, {},
                          popup.actionGeometry(Menu.Item(I)).center());
    }
};

} // namespace

TEST(TokenList, TokensAreVocabularyPositionsOfTheShownWords) {
    TokenFixture f;
    auto* list = Make<TTokenList>(f.Director, 0);
    // The minimum of -1 lets the index stand for no selection, which GetToken also reports as -1.
    EXPECT_EQ(list->Minimum, -1);
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_EQ(list->GetToken(), -1);
    list->SetIndexWords(R"("CH A","CH B","CH C","CH D",LOGIC)");
    list->SetTokens(R"("CH A","CH B",LOGIC)");
    EXPECT_EQ(list->GetCount(), 3);
    // LOGIC is word 4 of the vocabulary but third of the shown words, so token 4 gives item index
    // 2.
    list->SetToken(4);
    EXPECT_EQ(list->GetItemIndex(), 2);
    EXPECT_EQ(list->GetName(), "LOGIC");
    // Not shown, or not a word: the index stays.
    list->SetToken(2);
    list->SetToken(9);
    list->SetName("CH C");
    EXPECT_EQ(list->GetItemIndex(), 2);
    // Names match without regard to case.
    list->SetName("ch b");
    EXPECT_EQ(list->GetToken(), 1);
    // The unknown word throws, but the words before it have already been taken, so "CH A" remains.
    EXPECT_THROW(list->SetTokens(R"("CH A",BOGUS)"), EPropertyError);
    EXPECT_EQ(list->Tokens->GetWords(), "\"CH A\"");

    auto* copy = Make<TTokenList>(f.Director, 0);
    // The shown words keep the order they are given in, here the reverse of the vocabulary's.
    list->SetTokens(R"(LOGIC,"CH D")");
    copy->Assign(*list);
    EXPECT_EQ(copy->GetIndexWords(), list->GetIndexWords());
    EXPECT_EQ(copy->Tokens->GetWords(), "LOGIC,\"CH D\"");
    // A new vocabulary empties the shown list, since the old words need not occur in it.
    copy->SetIndexWords("X, Y");
    EXPECT_EQ(copy->GetCount(), 0);

    // An empty vocabulary takes the first words.
    auto* plain = Make<TTokenList>(f.Director, 0);
    plain->SetTokens("RUN, STOP");
    EXPECT_EQ(plain->GetIndexWords(), "RUN,STOP");
}

TEST(ButtonGroup, ShowsTheEnabledOptionsThatFitInVocabularyOrder) {
    TokenFixture f;
    f.MakeButtons(6);
    auto* group = f.Group<TButtonGroup>("A, B, C, D, E, F, G, H");
    // Bit n of the mask disables vocabulary position n, whatever is shown at the time.
    group->DisabledMask = 0x02; // B
    group->BuildOptions(0);
    // Seven of the eight options are enabled but there are six buttons, so H is dropped.
    EXPECT_EQ(group->Tokens->GetWords(), "A,C,D,E,F,G");
    f.Director->Activate();
    for (int i = 0; i < 6; ++i) {
        // Tag holds the button's place in the group, not the token: button 1 shows C, which is
        // token 2.
        EXPECT_EQ(f.Buttons[static_cast<size_t>(i)]->Tag, i);
        EXPECT_TRUE(f.Buttons[static_cast<size_t>(i)]->isVisible());
    }
    EXPECT_EQ(f.Buttons[1]->text(), "C");
    f.Director->Deactivate();
    EXPECT_FALSE(f.Buttons[0]->isVisible());

    EXPECT_EQ(group->GetButton(6), nullptr);
    EXPECT_EQ(group->GetButton(-1), nullptr);
    // An index at the count is ignored and does not make the group grow.
    group->SetButton(6, f.Buttons[0]);
    EXPECT_EQ(group->GetButtonCount(), 6);
    EXPECT_EQ(group->Descriptions().Count(), 0);
}

TEST(ButtonGroup, TheMaskReachesVocabularyPositionsBelow32Only) {
    TokenFixture f;
    f.MakeButtons(40);
    std::string words;
    for (int i = 0; i < 40; ++i)
        words += (i ? "," : "") + std::string("W") + std::to_string(i);
    auto* group = f.Group<TButtonGroup>(words);
    // All 32 bits are set, which disables W0 to W31. Later positions have no bit and stay enabled.
    group->DisabledMask = 0xFFFFFFFF;
    group->BuildOptions(0);
    EXPECT_EQ(group->Tokens->GetWords(), "W32,W33,W34,W35,W36,W37,W38,W39");
    // Shifting a 32-bit value by 32 or by -1 is undefined in C++, so positions outside 0 to 31
    // need an answer without a shift.
    EXPECT_FALSE(group->IsDisabled(32));
    EXPECT_FALSE(group->IsDisabled(-1));
    EXPECT_TRUE(group->IsDisabled(31));
}

TEST(RadioGroup, AClickOnTheFourthButtonSelectsIndexThreeOnce) {
    TokenFixture f;
    f.MakeButtons(5);
    auto* group = f.Group<TRadioGroup>("A, B, C, D, E");
    // The argument is the index selected after the build, so button 1 starts pressed.
    group->BuildOptions(1);
    f.Director->Activate();
    EXPECT_TRUE(f.Buttons[1]->Down());
    EXPECT_EQ(f.Buttons[3]->GroupIndex(), 1);
    f.Director->Received.clear();
    // A double click presses the button twice. The second press must neither signal again nor
    // release the button.
    QTest::mouseDClick(f.Window(), Qt::LeftButton, {}, f.At(f.Buttons[3]));
    EXPECT_EQ(group->GetItemIndex(), 3);
    EXPECT_EQ(group->GetToken(), 3);
    EXPECT_EQ(f.Director->Count(group, group->Kind), 1);
    EXPECT_TRUE(f.Buttons[3]->Down());
    EXPECT_FALSE(f.Buttons[1]->Down());

    group->SetItemIndex(-1);
    for (TSpeedButton* b : f.Buttons)
        EXPECT_FALSE(b->Down());
    f.Director->Deactivate();
    EXPECT_FALSE(f.Buttons[3]->isEnabled());
    f.Director->Received.clear();
    // Enabled by hand, so that the button's disabled state is not what keeps the signal away.
    f.Buttons[3]->setEnabled(true);
    f.Click(f.Buttons[3]);
    EXPECT_EQ(f.Director->Count(group, group->Kind), 0);
}

TEST(TokenMenu, RightPressOpensItAndAClickSelectsAndSignalsOnce) {
    TokenFixture f;
    auto* menu = Make<TBound<TTokenMenu>>(f.Director, 0, f.Panel);
    menu->SetIndexWords("SCOPE, CHOP, MIXED, LOGIC");
    // CHOP is left out, so items 0, 1 and 2 are tokens 0, 2 and 3.
    menu->SetTokens("SCOPE, MIXED, LOGIC");
    EXPECT_EQ(TokenFixture::Marks(*menu), "---") << "rebuilt with -1: no marks";
    f.Director->Activate();
    // The press opens the menu. The release that follows must leave it open, which ClickItem
    // checks.
    QTest::mousePress(f.Window(), Qt::RightButton, {}, f.At(f.Panel));
    QTest::mouseRelease(f.Window(), Qt::RightButton, {}, f.At(f.Panel));
    f.Director->Received.clear();
    // Item 2 is LOGIC: item index 2, token 3.
    f.ClickItem(*menu, 2);
    EXPECT_EQ(menu->GetItemIndex(), 2);
    EXPECT_EQ(menu->GetToken(), 3);
    EXPECT_EQ(f.Director->Count(menu, menu->Kind), 1);
    EXPECT_EQ(TokenFixture::Marks(*menu), "oox");

    // Clicking the checked item leaves it checked.
    menu->Popup->popup(QPoint(0, 0));
    f.ClickItem(*menu, 2);
    EXPECT_EQ(TokenFixture::Marks(*menu), "oox");
    // Received was not cleared in between, so 2 means that clicking the checked item signalled
    // once more.
    EXPECT_EQ(f.Director->Count(menu, menu->Kind), 2);

    // With nothing selected the items leave their radio group and lose their marks; selecting
    // again brings both back.
    menu->SetItemIndex(-1);
    EXPECT_EQ(TokenFixture::Marks(*menu), "---");
    menu->BuildOptions(1);
    EXPECT_EQ(TokenFixture::Marks(*menu), "oxo");

    // Disabled: no menu on the panel.
    menu->SetEnabled(false);
    QTest::mouseClick(f.Window(), Qt::RightButton, {}, f.At(f.Panel));
    EXPECT_FALSE(menu->Popup->isVisible());
}

TEST(TokenMenu, CommandsHideDisabledOptionsAndStayUnchecked) {
    TokenFixture f;
    auto* menu = Make<TBound<TTokenMenu>>(f.Director, 0, f.Panel);
    menu->Command = true;
    // There is no vocabulary yet, so these four words become it and the mask counts positions in
    // them.
    menu->SetTokens("RECORD, PLAY, STOP, REVIEW");
    // Bits 1 and 2 disable PLAY and STOP, which leaves two visible items.
    menu->DisabledMask = 0x06;
    menu->BuildOptions(0);
    f.Director->Activate();
    QTest::mouseClick(f.Window(), Qt::RightButton, {}, f.At(f.Panel));
    EXPECT_EQ(menu->GetItemIndex(), -1);
    EXPECT_EQ(TokenFixture::Marks(*menu), "--");
    // A disabled option keeps its item and its index; it is only hidden and disabled.
    EXPECT_FALSE(menu->Item(1)->isVisible());
    EXPECT_FALSE(menu->Item(1)->isEnabled());
    // Still open from the right click, so it is closed before the fixture goes.
    menu->Popup->close();
}

TEST(TokenMenu, AReceiverMayRebuildTheMenuInsideItsItemsClick) {
    TokenFixture f;
    auto* menu = Make<TBound<TTokenMenu>>(f.Director, 0, f.Panel);
    menu->SetTokens("A, B, C");
    f.Director->Activate();
    f.Director->OnEvent = [&](TActor* sender, TActorEvent event) {
        if (sender == menu && event == menu->Kind) {
            // Replaces the items while one of them is still handling its click. Index 1 of the new
            // list is A.
            menu->SetTokens("C, A");
            menu->BuildOptions(1);
        }
    };
    menu->Popup->popup(QPoint(0, 0));
    f.ClickItem(*menu, 0);
    // Carries out deletions put off with deleteLater, so that the counts below see only what
    // remains.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(menu->ItemCount(), 2);
    EXPECT_EQ(menu->Popup->actions().size(), 2);
    EXPECT_EQ(menu->GetName(), "A");
    EXPECT_EQ(TokenFixture::Marks(*menu), "ox");
}

TEST(TokenMenu, AReceiverMayFreeTheMenuInsideItsItemsClick) {
    TokenFixture f;
    TTokenMenu* menu = Make<TBound<TTokenMenu>>(f.Director, 0, f.Panel);
    menu->SetTokens("A, B");
    f.Director->Activate();
    f.Director->OnEvent = [&](TActor* sender, TActorEvent event) {
        // The lambda holds menu by reference and clears it after the free, so later events are not
        // compared with a dead pointer.
        if (menu && sender == menu && event == menu->Kind) {
            TComponent::Free(menu);
            menu = nullptr;
        }
    };
    menu->Popup->popup(QPoint(0, 0));
    // QPointer turns null when the QMenu is destroyed. That is checked only after the deferred
    // deletions, as the popup is still inside its click when the widget goes.
    const QPointer<QMenu> watch(menu->Popup.get());
    f.ClickItem(*menu, 1);
    EXPECT_EQ(menu, nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
}

TEST(Selector, ChoicesOnButtons) {
    TokenFixture f;
    f.MakeButtons(3);
    for (TSpeedButton* b : f.Buttons)
        b->SetGroupIndex(7);
    auto* none = Make<TSelectorWidget>(f.Director);
    // Without choices any selection ends at 0.
    none->Select(2);
    EXPECT_EQ(none->Selected, 0);

    auto* selector = Make<TSelectorWidget>(f.Director);
    selector->SetChoiceCount(3);
    // The map leads from a choice to its caption. With two captions, 5 finds none and the button's
    // text stays empty.
    selector->ChoiceMap[2] = 5; // beyond the captions
    selector->Captions = {"RISE", "FALL"};
    for (int i = 0; i < 3; ++i)
        selector->SetButton(i, f.Buttons[static_cast<size_t>(i)]);
    selector->SetButton(3, f.Buttons[0]);
    EXPECT_EQ(selector->GetButton(3), nullptr);
    // Select limits its argument to the choices: 10 becomes 2 and -4 becomes 0.
    selector->Select(10);
    EXPECT_EQ(selector->Selected, 2);
    selector->Select(-4);
    EXPECT_EQ(selector->Selected, 0);
    f.Director->Activate();
    EXPECT_EQ(f.Buttons[1]->text(), "FALL");
    EXPECT_EQ(f.Buttons[2]->text(), "");
    EXPECT_TRUE(f.Buttons[0]->Down());
    f.Director->Received.clear();
    f.Click(f.Buttons[1]);
    EXPECT_EQ(selector->Selected, 1);
    EXPECT_EQ(f.Director->Count(selector, selector->Kind), 1);
    f.Director->Deactivate();
    EXPECT_FALSE(f.Buttons[1]->isVisible());
    EXPECT_EQ(f.Buttons[1]->OnClick, nullptr);
}
