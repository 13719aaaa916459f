/*
 * Covers the string list: splitting and joining delimited text, searches without regard to case,
 * name=value lines, sorting and line breaks. A second list type also owns an object per line,
 * which is checked by counting live objects.
 */
#include <gtest/gtest.h>

#include "qxException.h"
#include "qxStringList.h"

using namespace qx;

// Blanks separate items as well as the delimiter does, and outer blanks are skipped. A trailing
// delimiter adds an empty last item, whereas an empty text has no items. Inside quotes a doubled
// quote stands for one.
TEST(StringList, DelimitedTextParsing) {
    struct { const char* text; char delimiter; std::vector<std::string> lines; } cases[] = {
        {"a,b c", ',', {"a", "b", "c"}},
        {"a,,b", ',', {"a", "", "b"}},
        {"a,", ',', {"a", ""}},
        {"\"x y\",\"q\"\"t\"", ',', {"x y", "q\"t"}},
        {"  A1-B2  ", '-', {"A1", "B2"}},
        {"", ',', {}},
        {"张三;李四", ';', {"张三", "李四"}},
    };
    for (auto& c : cases) {
        TStringList l;
        l.Delimiter = c.delimiter;
        l.SetDelimitedText(c.text);
        EXPECT_EQ(l.ToVector(), c.lines) << c.text;
    }
}

// A line is quoted when it holds a blank, the delimiter or a quote, since it would otherwise be
// split on reading. A single empty line becomes two quotes, which tells it apart from an empty
// list.
TEST(StringList, DelimitedTextWriting) {
    struct { std::vector<std::string> lines; const char* text; } cases[] = {
        {{"A1", "B2"}, "A1-B2"},
        {{"a b", "c"}, "\"a b\"-c"},
        {{"x-y"}, "\"x-y\""},
        {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
        {{""}, "\"\""},
        {{}, ""},
    };
    for (auto& c : cases) {
        TStringList l;
        for (auto& s : c.lines) l.Add(s);
        l.Delimiter = '-';
        EXPECT_EQ(l.DelimitedText(), c.text);
        TStringList back;
        back.Delimiter = '-';
        back.SetDelimitedText(l.DelimitedText());
        if (!c.lines.empty()) {
            EXPECT_EQ(back.ToVector(), c.lines);
        }
    }
}

TEST(StringList, SearchIgnoresCaseAndNamesValues) {
    TStringList l{"Alpha", "beta", "Port=7796", "Host=localhost"};
    EXPECT_EQ(l.IndexOf("ALPHA"), 0);
    EXPECT_EQ(l.IndexOf("gamma"), -1);
    EXPECT_EQ(l.Values("port"), "7796");
    EXPECT_EQ(l.IndexOfName("HOST"), 3);
    l.SetValues("Port", "7798");
    EXPECT_EQ(l[2], "Port=7798");
    // Setting an empty value deletes the whole line, so three lines remain.
    l.SetValues("Port", "");
    EXPECT_EQ(l.IndexOfName("Port"), -1);
    l.SetSorted(true);
    // The order ignores case; by plain character codes Host would come before beta.
    EXPECT_EQ(l.ToVector(), (std::vector<std::string>{"Alpha", "beta", "Host=localhost"}));
    l.DuplicatesMode = TStringList::Duplicates::Ignore;
    // On the sorted list the ignored duplicate yields the index of the existing line, and the
    // count stays 3.
    EXPECT_EQ(l.Add("BETA"), 1u);
    EXPECT_EQ(l.Count(), 3u);
    EXPECT_THROW(l[9], Exception);
}

TEST(StringList, TextSplitsAnyLineBreak) {
    TStringList l;
    l.SetText("one\r\ntwo\nthree\rfour");
    EXPECT_EQ(l.ToVector(), (std::vector<std::string>{"one", "two", "three", "four"}));
    EXPECT_EQ(l.Text(), "one\ntwo\nthree\nfour\n");
}

namespace {
// Counts its live instances in a variable of the test, which therefore has to outlive the list.
struct Counted {
    explicit Counted(int& n) : alive(n) { ++alive; }
    ~Counted() { --alive; }
    int& alive;
};
}  // namespace

TEST(ObjectStringList, OwnsAttachedObjects) {
    int alive = 0;
    {
        TqxObjectStringList l;
        l.AddOwned("a", std::make_unique<Counted>(alive));
        l.AddOwned("b", std::make_unique<Counted>(alive));
        l.AddOwned("c", std::make_unique<Counted>(alive));
        l.Add("no object");
        EXPECT_EQ(alive, 3);
        l.Delete(0);  // a deleted line's object goes with it
        EXPECT_EQ(alive, 2);
        // Extract hands over the object of "b" but leaves its line, so alive stays 2. ClearObjects
        // then destroys that of "c" and keeps the three lines; the one still alive belongs to
        // kept.
        auto kept = l.Extract(0);
        EXPECT_EQ(l.Objects(0), nullptr);
        l.ClearObjects();
        EXPECT_EQ(l.Count(), 3u);
        EXPECT_EQ(alive, 1);
        kept.reset();
        EXPECT_EQ(alive, 0);
        l.AddOwned("d", std::make_unique<Counted>(alive));
        EXPECT_NE(l.ObjectAs<Counted>(3), nullptr);
    }
    EXPECT_EQ(alive, 0);
}
