/*
 * Exercises group capture through FullMatch and Search, case folding by the constructor's second
 * argument, and a broken pattern, which leaves an object that holds an error text and matches
 * nothing.
 */
#include "kernel/Regex.h"

#include <gtest/gtest.h>

TEST(Regex, GroupsAndCaseless) {
    TRegex re(R"(^(TTY|USB):(\w+)(?::(\d+))?$)", true);
    ASSERT_TRUE(re.Valid()) << re.Error();
    TRegexMatch m;
    ASSERT_TRUE(re.FullMatch("usb:ttyUSB0", &m));
    EXPECT_EQ(m.Group(1), "usb");
    EXPECT_EQ(m.Group(2), "ttyUSB0");
    // The optional last group took no part; Matched tells this, while Group gives empty text.
    EXPECT_FALSE(m.Matched(3));
    EXPECT_EQ(m.Group(3), "");
    EXPECT_FALSE(TRegex("^tty$").FullMatch("TTY"));
}

TEST(Regex, PerlSyntaxThatStdRegexRefuses) {
    TRegex re(R"(\${?(\w+)}?)");
    ASSERT_TRUE(re.Valid()) << re.Error();
    TRegexMatch m;
    ASSERT_TRUE(re.Search("path $HOME/x", &m));
    EXPECT_EQ(m.Group(1), "HOME");
    ASSERT_TRUE(re.Search("${META}", &m));
    EXPECT_EQ(m.Group(1), "META");
}

TEST(Regex, BadPatternIsInvalidAndNeverMatches) {
    TRegex re("(unclosed");
    EXPECT_FALSE(re.Valid());
    EXPECT_FALSE(re.Error().empty());
    EXPECT_FALSE(re.Search("(unclosed"));
}
