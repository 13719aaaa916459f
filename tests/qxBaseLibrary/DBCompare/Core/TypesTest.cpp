// Enumerations, kind masks, attribute records and the text helpers of the comparer.
#include <gtest/gtest.h>

#include "dbcTypes.h"

using namespace qx::dbc;

TEST(DbcTypes, KindMasksAreFixed32BitValues) {
    struct Case {
        const char* what;
        TCmpObjSetType mask;
        uint32_t expected;
    } cases[] = {
        {"all kinds", kCmpAllObjects, 0x7FFFFF},
        {"server's set (no descriptions)", kCmpServerObjects, 0x3FFFFF},
        {"pass 1 (no foreign keys)", kCmpServerPass1, 0x3F7FFF},
        {"pass 2 (foreign keys only)", kCmpServerPass2, 0x8000},
        {"all without foreign keys", kCmpAllObjects & ~CmpBit(coForeignKey), 0x7F7FFF},
        {"domain", CmpBit(coDomain), 0x1},
        {"description", CmpBit(coDescription), 0x400000},
        {"package", CmpBit(coPackage), 0x200000},
    };
    // Each kind is one bit, 1 shifted by its ordinal: coForeignKey is 15, so its bit is 0x8000,
    // and 0x3FFFFF without it is 0x3F7FFF.
    for (const auto& c : cases) EXPECT_EQ(c.mask, c.expected) << c.what;
    static_assert(sizeof(TCmpObjSetType) == 4);
    EXPECT_TRUE(InCmpSet(kCmpServerPass2, coForeignKey));
    EXPECT_FALSE(InCmpSet(kCmpServerPass1, coForeignKey));
    EXPECT_FALSE(InCmpSet(kCmpServerObjects, coDescription));
}

TEST(DbcTypes, OrdinalsFollowTheirDeclaredOrder) {
    // Masks are built by shifting with these ordinals and StatTypeStr is indexed by them, so a
    // value inserted in the middle would silently change both.
    EXPECT_EQ(dbInterBase, 1);
    EXPECT_EQ(dbCustomOLEDB, 13);
    EXPECT_EQ(cnIBDAC, 14);
    EXPECT_EQ(coForeignKey, 15);
    EXPECT_EQ(coDescription, 22);
    EXPECT_EQ(stPackage, 18);
    EXPECT_EQ(dboSchema, 27);
    EXPECT_EQ(odbDelete, 14);
    EXPECT_EQ(gntForceAnyTransaction, 41);
    EXPECT_STREQ(StatTypeStr[stReconnect], "ReConnect");
    EXPECT_STREQ(StatTypeStr[stSetBlobFile], "BlobFile");
    EXPECT_STREQ(StatTypeStr[stPackage], "Package");
}

TEST(DbcTypes, GenScriptTermPerEngine) {
    EXPECT_EQ(GenScriptTerm(dbInterBase), ";\r\n");
    // GO has to stand on a line of its own, so a line break comes before it as well; the semicolon
    // follows the statement directly.
    EXPECT_EQ(GenScriptTerm(dbMSSQL), "\r\nGO\r\n");
    EXPECT_EQ(GenScriptTerm(dbSybaseASE), "\r\ngo\r\n");
    EXPECT_EQ(GenScriptTerm(dbSybaseASA), "\r\ngo\r\n");
    EXPECT_EQ(GenScriptTerm(dbOracle), ";\r\n");
}

TEST(DbcTypes, LiteralQuotingPerEngine) {
    struct Case {
        std::string text;
        TDatabaseType engine;
        std::string expected;
    } cases[] = {
        {"O'Hara", dbInterBase, "'O''Hara'"},
        {"''", dbInterBase, "''''''"},
        {"", dbInterBase, "''"},
        {"商品'名", dbOracle, "'商品''名'"},
        {"O'Hara", dbMySQL, "'O\\'Hara'"},
        {"a\"b\\c", dbMySQL, "'a\\\"b\\\\c'"},
        {std::string("t\tn\nr\r", 6) + '\x1a', dbMySQL, "'t\\tn\\nr\\r\\z'"},
        {"O'Hara", dbPostgreSQL, "'O''Hara'"},
        {"a\\b", dbPostgreSQL, "'a\\b'"},  // a standard string: the backslash stays one character
        {"a\tb", dbPostgreSQL, "'a\tb'"},
    };
    // MySQL escapes quotes, backslashes and control characters with a backslash, and character
    // 0x1A becomes \z. The other engines here only double the apostrophe, so two apostrophes
    // become six: four for the text and two around it.
    for (const auto& c : cases) EXPECT_EQ(ScriptQuotedStr(c.text, c.engine), c.expected) << c.text;
}

TEST(DbcTypes, AttributeRecordsWriteTheirTexts) {
    TIndexOptions io;
    EXPECT_EQ(io.Def(), "");
    io.FillFactor = 80;
    EXPECT_EQ(io.Def(), "(FILLFACTOR = 80)");
    io.PadIndex = true;
    io.MaxDop = 2;
    // The parts come out in a fixed order, not in the order they were set, and options left unset
    // are not written.
    EXPECT_EQ(io.Def(), "(PAD_INDEX = ON, FILLFACTOR = 80, MAXDOP = 2)");
    io.Clear();
    EXPECT_EQ(io.Def(), "");

    TTypeDirective td;
    td.NotFinal = true;
    td.Overriding = true;
    // Here too the order is fixed, and the text ends with a blank so that more can follow it.
    EXPECT_EQ(td.Def(), "OVERRIDING NOT FINAL ");

    TTableSpace a, b;
    EXPECT_TRUE(a.IsEmpty());
    a.PctFree = 10;
    b.PctUsed = 40;
    b.Storage = "(initial 64k)";
    // The exchange goes both ways: a takes PctUsed and Storage from b, and b takes PctFree from a,
    // each filling what it lacks.
    a.AssignDiffs(b);
    EXPECT_EQ(a.PctUsed, 40);
    EXPECT_EQ(b.PctFree, 10);
    EXPECT_EQ(a.Storage, "(initial 64k)");
    EXPECT_EQ(a.Def(), "pctfree 10\r\n   pctused 40\r\n   storage\r\n(initial 64k)");
}

TEST(DbcTypes, SmallTextHelpers) {
    EXPECT_EQ(SchObjName("", "T"), "T");
    EXPECT_EQ(SchObjName("dbo", "T"), "dbo.T");
    int v = 0;
    EXPECT_TRUE(TryStrToInt("-42", v));
    EXPECT_EQ(v, -42);
    EXPECT_FALSE(TryStrToInt("4x", v));
    EXPECT_FALSE(TryStrToInt("", v));
    // The whole text must be a number, and a failed call leaves the variable as it was.
    EXPECT_EQ(v, -42);
    // Each of the twelve characters becomes one blank, so the length stays the same.
    EXPECT_EQ(ValidateFileName("a\"*+/:;<=>?\\|b"), "a            b");
}
