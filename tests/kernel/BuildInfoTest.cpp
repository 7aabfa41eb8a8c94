/*
 * Checks that the build texts come in a fixed label order, none empty, and that three of them hold
 * exactly four words.
 */
#include "kernel/BuildInfo.h"

#include <gtest/gtest.h>

#include <sstream>

TEST(BuildInfo, FourLabelledTexts) {
    const auto& texts = BuildTexts();
    const char* labels[] = {"Assembler", "Compiler", "Library", "Comms"};
    // Bounded by texts, so labels needs an entry for each one.
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_STREQ(texts[i].Label, labels[i]);
        EXPECT_FALSE(texts[i].Text.empty());
    }
    // Revision, revision number, branch and build code.
    for (std::size_t i : {0u, 2u, 3u}) {
        std::istringstream words(texts[i].Text);
        std::string word;
        int n = 0;
        while (words >> word)
            ++n;
        EXPECT_EQ(n, 4) << texts[i].Text;
    }
}
