/*
 * Exercises an INI store that keeps its text line by line, so comments, blank lines and order
 * survive an edit. Content is loaded from a file, a stream or a string list, changed through typed
 * reads and writes, and put back by UpdateFile, FlushBuffers or the destructor. Several tests use
 * inner scopes for that reason: the file or stream is compared only after the object is gone. The
 * Modified flag tells whether changes are pending. Lookups either scan the lines or use a hash
 * index, and the two differ on duplicate names.
 */
#include <gtest/gtest.h>

#include "FastIniFile.h"
#include "qxTestSupport.h"

using namespace qx;
using qx::test::ReadFile;
using qx::test::TempDir;
using qx::test::WriteFile;

namespace {

// Mixes the three line end styles, blanks around names, quoted values, inline comments and lines
// that are neither key nor section. The last line has no line end, yet the saved file gets one.
const char* const kSample =
    "; settings\n"
    "[Main]\n"
    "  Name = 张三  \n"
    "Path=C:\\x ; where\r\n"
    "Quoted=\"a;b\" ; note\n"
    "Single='x'\n"
    "no equals here\n"
    "=starts with equals\n"
    " [not a section]\n"
    "\n"
    "; introduces Extra\n"
    "\n"
    "[Extra]\r"
    "K=1\n"
    "K=2\n"
    "; tail comment";

}  // namespace

TEST(FastIniFile, WritingOneValueChangesOnlyThatLineAndTheLineEnds) {
    TempDir dir;
    std::string path = (dir / "a.ini").string();
    WriteFile(path, kSample);
    {
        TFastIniFile ini(path);
        // Names match in any letter case, and blanks around both name and value are dropped.
        EXPECT_EQ(ini.ReadString("main", "name", ""), "张三");
        EXPECT_EQ(ini.ReadString("Main", "Path", ""), "C:\\x");
        // A semicolon inside quotes belongs to the value; only the one after the closing quote
        // starts a comment.
        EXPECT_EQ(ini.ReadString("Main", "Quoted", ""), "a;b");
        EXPECT_EQ(ini.ReadString("Main", "Single", ""), "x");
        // A line without an equals sign is not a key, so the default comes back.
        EXPECT_EQ(ini.ReadString("Main", "no equals here", "d"), "d");
        EXPECT_EQ(ini.ReadInlineComment("Main", "Path", ""), " where");
        // The semicolon stood in column 11. "Path=D:" is only 7 characters long, so three blanks
        // fill the gap.
        ini.WriteString("Main", "Path", "D:");
        EXPECT_TRUE(ini.Modified());
    }
    EXPECT_EQ(ReadFile(path),
              "; settings\r\n"
              "[Main]\r\n"
              "Name=张三\r\n"          // examined by the lookups: blanks around "=" go
              "Path=D:   ; where\r\n"  // the comment keeps its column
              "Quoted=\"a;b\" ; note\r\n"
              "Single='x'\r\n"
              "no equals here\r\n"
              "=starts with equals\r\n"
              " [not a section]\r\n"
              "\r\n"
              "; introduces Extra\r\n"
              "\r\n"
              "[Extra]\r\n"
              "K=1\r\n"
              "K=2\r\n"
              "; tail comment\r\n");
}

TEST(FastIniFile, NewSectionsAndKeysGoWhereTheyBelong) {
    TFastIniFile ini("");
    TStringList lines{"[A]", "x=1", "; end of A", "", "[B]", "y=2"};
    ini.SetStrings(lines, true);
    // A new key follows the last key of its section, ahead of the trailing comment. A new section
    // goes to the end, set off by a blank line.
    ini.WriteString("A", "z", "3");
    ini.WriteString("C", "w", "4");
    TStringList out;
    ini.GetStrings(out);
    EXPECT_EQ(out.Text(), "[A]\nx=1\nz=3\n; end of A\n\n[B]\ny=2\n\n[C]\nw=4\n");
    // A missing file gives empty content, and nothing was written for an unchanged key.
    TFastIniFile empty("");
    // The section and key lines are added even so, but a missing key and an empty value count as
    // equal, so Modified stays off.
    empty.WriteString("S", "k", "");
    EXPECT_FALSE(empty.Modified());
    TStringList none;
    empty.GetStrings(none);
    EXPECT_EQ(none.Text(), "[S]\nk=\n");
    empty.Clear();
    ini.Clear();
}

TEST(FastIniFile, DuplicateNamesInScanAndHashMode) {
    for (bool hashed : {false, true}) {
        TFastIniFile ini("");
        ini.SetStrings(TStringList{"[S]", "k=first", "other=o", "K=last"}, true);
        ini.SetHashAll(hashed);
        // With duplicates, scanning stops at the first match, while the index holds the last one.
        EXPECT_EQ(ini.ReadString("S", "k", ""), hashed ? "last" : "first");
        ini.WriteString("S", "new", "n");  // the index follows inserted lines
        EXPECT_EQ(ini.ReadString("S", "new", ""), "n");
        EXPECT_EQ(ini.ReadString("S", "other", ""), "o");
        // Removes the first duplicate in both modes, even though a hashed read finds the last;
        // "last" is therefore what remains either way.
        ini.DeleteKey("S", "k");
        EXPECT_EQ(ini.ReadString("S", "k", ""), "last");
        ini.Clear();
    }
    // Many keys per section switch the index on when loading.
    std::string text = "[Big]\n";
    for (int k = 0; k < 600; ++k) text += "key" + std::to_string(k) + "=" + std::to_string(k) + "\n";
    TempDir dir;
    WriteFile(dir / "big.ini", text + "[Other]\nkey1=dup\n");
    TFastIniFile big((dir / "big.ini").string());
    EXPECT_EQ(big.ReadString("Big", "key599", ""), "599");
    // The index was never requested here; loading 600 keys in one section was enough to turn it
    // on.
    EXPECT_TRUE(big.GetHashAll());
}

TEST(FastIniFile, NameComparison) {
    TFastIniFile ini("");
    ini.SetStrings(TStringList{"[Section]", "Key=v", "[]", "=x"}, true);
    EXPECT_EQ(ini.ReadString("SECTION", "KEY", ""), "v");
    EXPECT_FALSE(ini.SectionExists(""));
    // Without case sensitivity the unnamed section is never found, so both writes add a section of
    // their own. With the one already present that makes three blank names in the list.
    ini.WriteString("", "k", "1");
    ini.WriteString("", "k", "2");
    TStringList sections;
    ini.ReadSections(sections);
    EXPECT_EQ(sections.Text(), "Section\n\n\n\n");
    // Exact comparison changes two things: names must match in letter case, and the unnamed
    // section can now be found.
    ini.SetCaseSensitive(true);
    EXPECT_EQ(ini.ReadString("SECTION", "Key", "none"), "none");
    EXPECT_EQ(ini.ReadString("Section", "Key", "none"), "v");
    EXPECT_TRUE(ini.SectionExists(""));
    ini.Clear();
}

TEST(FastIniFile, ErasingSectionsKeepsTheCommentThatIntroducesTheNext) {
    TFastIniFile ini("");
    ini.SetStrings(TStringList{"[A]", "a=1", "", "; about B", "", "[B]", "b=2", "", ""}, true);
    // Takes the header, its key and the blank line after it, but stops at the comment, which
    // belongs to the section below.
    ini.EraseSection("A");
    TStringList out;
    ini.GetStrings(out);
    EXPECT_EQ(out.Text(), "; about B\n\n[B]\nb=2\n\n\n");
    ini.EraseSection("B", true);
    out.Clear();
    ini.GetStrings(out);
    EXPECT_EQ(out.Text(), "; about B\n\n");  // a blank line stands between it and the header
    EXPECT_TRUE(ini.Modified());
    ini.Clear();
}

TEST(FastIniFile, CommentsPlacedAndInline) {
    TFastIniFile ini("");
    ini.SetStrings(TStringList{"[S]", "k=v", "[T]"}, true);
    // The leading semicolon is supplied if the text lacks one, and not doubled if it is there.
    EXPECT_TRUE(ini.InsertComment("S", "", "top", ipBeforeSection, {}));
    EXPECT_TRUE(ini.InsertComment("S", "k", ";above k", ipBeforeIdent, {}));
    // With the overwrite flag the comment already above the key is replaced, so only one line
    // remains there.
    EXPECT_TRUE(ini.InsertComment("S", "k", "replaced", ipBeforeIdent, {imOverwriteExisting}));
    // Without imCanCreateKey a missing key makes the call fail and leaves the text alone; with it,
    // an empty "made=" line is created first.
    EXPECT_FALSE(ini.InsertComment("S", "missing", "x", ipAfterIdent, {}));
    EXPECT_TRUE(ini.InsertComment("S", "made", "x", ipAfterIdent, {imCanCreateKey}));
    // The number is the column of the semicolon: "k=v" takes 3 characters, so 6 blanks put it in
    // column 10. A second inline comment is refused unless overwriting is allowed.
    EXPECT_TRUE(ini.InlineComment("S", "k", "note", 10, {}));
    EXPECT_FALSE(ini.InlineComment("S", "k", "again", 10, {}));
    EXPECT_EQ(ini.ReadString("S", "k", ""), "v");
    EXPECT_EQ(ini.ReadString("T", "", "t"), "t");
    TStringList out;
    ini.GetStrings(out);
    EXPECT_EQ(out.Text(), ";top\n[S]\n;replaced\nk=v      ;note\nmade=\n;x\n[T]\n");
    ini.Clear();
}

TEST(FastIniFile, TypedValues) {
    TFastIniFile ini("");
    ini.WriteIntHex2("T", "h2", 4660);
    // 74565 is hexadecimal 12345, and only the low four digits are kept, so the text is $2345.
    // 4660 is hexadecimal 1234 and fits.
    ini.WriteIntHex2("T", "h2b", 74565);
    ini.WriteIntHex8("T", "h8", -1);
    EXPECT_EQ(ini.ReadString("T", "h2", ""), "$1234");
    EXPECT_EQ(ini.ReadString("T", "h2b", ""), "$2345");
    EXPECT_EQ(ini.ReadInteger("T", "h8", 0), -1);
    ini.WriteRealF("T", "r1", 1.5, 3);
    ini.WriteRealF("T", "r2", 2, 2);
    EXPECT_EQ(ini.ReadString("T", "r1", ""), "1.500");
    EXPECT_EQ(ini.ReadString("T", "r2", ""), "2.00");
    EXPECT_DOUBLE_EQ(ini.ReadReal("T", "r1", 0), 1.5);
    EXPECT_DOUBLE_EQ(ini.ReadReal("T", "none", 7), 7);
    // A comma is not accepted as the decimal sign, so the read falls back to the default.
    ini.WriteString("T", "bad", "1,5");
    EXPECT_DOUBLE_EQ(ini.ReadReal("T", "bad", 7), 7);

    // Each part that is missing or not a number is taken from the default separately: "3" with the
    // default {1, 2} gives {3, 2}.
    EXPECT_EQ(StrToPoint("3", {1, 2}), (TPoint{3, 2}));
    EXPECT_EQ(StrToPoint("3,x", {1, 2}), (TPoint{3, 2}));
    EXPECT_EQ(StrToRect(" 1, 2 ,x", {9, 9, 9, 9}), (TRect{1, 2, 9, 9}));
    EXPECT_EQ(StrToRect("1,2,3,4", {}), (TRect{1, 2, 3, 4}));
    ini.WritePoint("T", "p", {5, -6});
    EXPECT_EQ(ini.ReadPoint("T", "p", {}), (TPoint{5, -6}));

    TFont font;
    font.Name = "Arial";
    font.Size = 12;
    font.Style = {fsBold, fsItalic};
    // The low byte of a colour is red, which is why this value is written as clRed.
    font.Color = 0x0000FF;
    ini.WriteFont("T", "f", font);
    EXPECT_EQ(ini.ReadString("T", "f", ""), "Arial,12,[fsBold,fsItalic],clRed,0,1");
    EXPECT_EQ(ini.ReadFont("T", "f", TFont()), font);
    TFont partial;
    // Fields absent from the text leave the font's own values untouched, here the colour. Unknown
    // style names are skipped without spoiling the known ones.
    StrToFont("Tahoma,10,[fsUnderline]", partial);
    EXPECT_EQ(partial.Name, "Tahoma");
    EXPECT_EQ(partial.Style, TFontStyles{fsUnderline});
    EXPECT_EQ(partial.Color, TFont().Color);
    EXPECT_EQ(StrToStyle("[]"), TFontStyles{});
    EXPECT_EQ(StrToStyle("[fsBold,bogus]"), TFontStyles{fsBold});

    TDateTime def(1.0);
    // The fixed format is day, month, year, independent of locale settings. A missing time, an
    // impossible day or an hour of 25 makes the whole value invalid, and the default is returned.
    ini.WriteFixedDateTime("T", "dt", EncodeDateTime(2024, 2, 29, 13, 5, 9, 0));
    EXPECT_EQ(ini.ReadString("T", "dt", ""), "29-02-2024 13:05:09");
    EXPECT_EQ(ini.ReadFixedDateTime("T", "dt", def), EncodeDateTime(2024, 2, 29, 13, 5, 9, 0));
    for (const char* bad : {"29-02-2024", "30-02-2024 10:00:00", "29-02-2024 25:00:00", "x y"}) {
        ini.WriteString("T", "bad", bad);
        EXPECT_EQ(ini.ReadFixedDateTime("T", "bad", def), def) << bad;
    }
    ini.WriteFixedDate("T", "d", EncodeDate(2008, 8, 8));
    EXPECT_EQ(ini.ReadString("T", "d", ""), "08-08-2008");
    EXPECT_EQ(ini.ReadFixedDate("T", "d", def), EncodeDate(2008, 8, 8));
    EXPECT_EQ(ini.ReadFixedTime("T", "d", def), def);

    ini.WriteSimplePassword("T", "pw", "密码abc");
    // The stored text must differ from the password, yet decode to exactly the same bytes,
    // multi-byte characters included.
    EXPECT_NE(ini.ReadString("T", "pw", ""), "密码abc");
    EXPECT_EQ(ini.ReadSimplePassword("T", "pw", ""), "密码abc");
    ini.WriteString("T", "pw1", "A");
    EXPECT_EQ(ini.ReadSimplePassword("T", "pw1", ""), "");
    ini.Clear();
}

TEST(FastIniFile, StringLists) {
    // Declared before ini so that it is destroyed after it, since the destructor of ini may still
    // write into this directory.
    TempDir dir;
    TFastIniFile ini("");
    ini.SetStrings(TStringList{"[L]", "ItemCount=2", "Item0=a", "Item1=b", "x=y"}, true);
    ini.Rename((dir / "l.ini").string(), false);
    ini.FlushBuffers();
    EXPECT_FALSE(ini.Modified());
    // Writing an equal list moves the item lines behind x=y, but Modified stays off because the
    // values are unchanged.
    ini.WriteStrings("L", "Item", TStringList{"a", "b"});
    EXPECT_FALSE(ini.Modified());
    TStringList out;
    ini.GetStrings(out);
    EXPECT_EQ(out.Text(), "[L]\nItemCount=2\nx=y\nItem0=a\nItem1=b\n");
    ini.WriteStrings("L", "Item", TStringList{"c"});
    EXPECT_TRUE(ini.Modified());
    ini.ReadStrings("L", "Item", out);
    EXPECT_EQ(out.Text(), "c\n");
    // A count far above the keys there are reads what is there.
    ini.WriteString("L", "ItemCount", "2000000000");
    ini.ReadStrings("L", "Item", out);
    EXPECT_LE(out.Count(), 3u);
    EXPECT_EQ(out[0], "c");
}

TEST(FastIniFile, WritesThatWouldPlantLinesAreRefused) {
    TFastIniFile ini("");
    ini.SetStrings(TStringList{"[Install]", "GroupName=qx"}, true);
    // Each entry would turn one write into something else when read back: a line break or NUL
    // would split the text, an equals sign would shift the key's end, and a leading semicolon or
    // bracket would make the line a comment or a header.
    struct {
        std::string section, ident, value;
    } bad[] = {{"S", "k", "x\r\n[Install]\r\nGroupName=y"},
               {"S", "k", "a\nb"},
               {"S", "k", std::string("a\0b", 3)},
               {"S", "a=b", "v"},
               {"S", ";k", "v"},
               {"S", " [k", "v"},
               {"S\r\n[Install]", "k", "v"},
               {"S", "k\n", "v"}};
    TStringList before;
    ini.GetStrings(before);
    for (auto& b : bad) EXPECT_THROW(ini.WriteString(b.section, b.ident, b.value), EIniFileError) << b.ident;
    // The first item is fine and only the second is bad. The comparison below shows that nothing
    // of the list was written, nor was section S created.
    EXPECT_THROW(ini.WriteStrings("S", "P", TStringList{"ok", "x\ny"}), EIniFileError);
    EXPECT_THROW(ini.InsertComment("S", "", "a\rb", ipAppend, {}), EIniFileError);
    TStringList after;
    ini.GetStrings(after);
    EXPECT_EQ(after.Text(), before.Text());
    EXPECT_EQ(ini.ReadString("Install", "GroupName", ""), "qx");
    ini.Clear();
}

TEST(FastIniFile, FileWithNulIsRefusedAndKept) {
    TempDir dir;
    std::string path = (dir / "nul.ini").string();
    // The explicit length carries the NUL into the string; construction from a plain literal would
    // end there.
    std::string content("[A]\r\nk=1\r\n\0[B]\r\nj=2\r\n", 20);
    WriteFile(path, content);
    {
        TFastIniFile ini(path);
        EXPECT_THROW(ini.ReadString("A", "k", ""), EIniFileError);
        // Writing is refused as well as reading, so the destructor at the end of this scope has
        // nothing to save over the original.
        EXPECT_THROW(ini.WriteString("A", "k", "2"), EIniFileError);
    }
    EXPECT_EQ(ReadFile(path), content);
}

TEST(FastIniFile, FlushReplacesTheFileAndFailuresAreReported) {
    TempDir dir;
    std::string path = (dir / "f.ini").string();
    WriteFile(path, "[A]\nk=1\n");
    TFastIniFile ini(path);
    ini.WriteString("A", "k", "2");
    ini.UpdateFile();
    EXPECT_EQ(ReadFile(path), "[A]\r\nk=2\r\n");
    // Only the INI file itself may be in the directory, so no temporary file is left over from the
    // save.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

    TFastIniFile lost((dir / "no" / "such" / "dir.ini").string());
    lost.WriteString("A", "k", "1");
    EXPECT_THROW(lost.UpdateFile(), EStreamError);
    // A failed save keeps the changes marked as pending, so they are not taken for stored.
    EXPECT_TRUE(lost.Modified());
    // Its destructor logs the failure instead of throwing.
}

TEST(FastIniFile, StreamAndLineStore) {
    TMemoryStream stream(std::string("[S]\nk=v\n"));
    {
        // The stream is only borrowed: it gets the new text when ini goes out of scope and is read
        // afterwards.
        TFastIniStream ini(&stream);
        EXPECT_EQ(ini.ReadString("S", "k", ""), "v");
        ini.WriteString("S", "k", "w");
    }
    EXPECT_EQ(stream.Data(), "[S]\r\nk=w\r\n");
    TIniItems items;
    items.SetTextStr("[S]\n; c\nk=v\n\n");
    EXPECT_EQ(items.Statistics().SectionLines, 1);
    EXPECT_EQ(items.Statistics().CommentLines, 1);
    EXPECT_EQ(items.Statistics().IdentLines, 1);
    EXPECT_EQ(items.Statistics().BlankLines, 1);
    // The text gives four lines, the last one blank, so the valid indexes are 0 to 3. Deleting two
    // lines from index 3 would run past the end.
    EXPECT_THROW(items.Get(4), EStringListError);
    EXPECT_THROW(items.Insert(5, "x"), EStringListError);
    EXPECT_THROW(items.Delete(3, 2), EStringListError);
    items.Insert(0, "[T]");
    // The header of S now stands at index 1, and the result is the index after it. IndexOfIdent
    // returns the key's own line, 3, and both must follow later inserts and deletes.
    EXPECT_EQ(items.IndexOfSection("S", false), 2);
    EXPECT_EQ(items.IndexOfIdent("S", "k", false), 3);
    items.Delete(0);
    EXPECT_EQ(items.IndexOfSection("T", false), -1);
    EXPECT_EQ(items.IndexOfIdent("S", "k", false), 2);
}
