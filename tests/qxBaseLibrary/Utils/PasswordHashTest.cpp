/*
 * Checks password storage by PBKDF2 with SHA-256. HashPassword produces a salted text, and
 * VerifyPassword takes that text first and the entered password second, reporting whether they
 * match and whether the stored form should be replaced. Older clear values are still accepted.
 */
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include "qxPasswordHash.h"

using namespace qx;

TEST(PasswordHash, HashVerifiesOnlyTheSamePassword) {
    std::string h = HashPassword("张三123");
    EXPECT_TRUE(IsPasswordHash(h));
    EXPECT_EQ(h.find("张三123"), std::string::npos);
    EXPECT_NE(HashPassword("张三123"), h);  // salted
    PasswordCheck ok = VerifyPassword(h, "张三123");
    EXPECT_TRUE(ok.ok);
    // A fresh hash already uses the current settings, so no replacement is requested.
    EXPECT_FALSE(ok.needsRehash);
    EXPECT_FALSE(VerifyPassword(h, "张三124").ok);
    EXPECT_FALSE(VerifyPassword(h, "").ok);
}

TEST(PasswordHash, LegacyClearValueVerifiesAndAsksForRehash) {
    struct Case {
        const char* stored;
        const char* password;
        bool ok;
    };
    const Case cases[] = {{"secret", "secret", true}, {"secret", "Secret", false}, {"", "", true},
                          {"", "x", false},           {"abc", "abcd", false}};
    for (const Case& c : cases) {
        PasswordCheck r = VerifyPassword(c.stored, c.password);
        EXPECT_EQ(r.ok, c.ok) << c.stored << " / " << c.password;
        // Replacement is requested only after a match, since only then does the caller hold the
        // right password to hash again.
        EXPECT_EQ(r.needsRehash, c.ok);
    }
}

TEST(PasswordHash, WeakOrDamagedHashes) {
    // Fewer iterations than today's: still valid, but to be replaced.
    const std::string weak =
        "$pbkdf2-sha256$1000$00112233445566778899aabbccddeeff$"
        "0000000000000000000000000000000000000000000000000000000000000000";
    EXPECT_FALSE(VerifyPassword(weak, "x").ok);
    const unsigned char salt[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    unsigned char out[32];
    // Derives the expected hash directly with OpenSSL, so the check does not rest on HashPassword.
    // The salt bytes are the same ones spelled in hex in the stored text below.
    ASSERT_EQ(PKCS5_PBKDF2_HMAC("pw", 2, salt, 16, 1000, EVP_sha256(), 32, out), 1);
    std::string hex;
    char buf[3];
    for (unsigned char c : out) {
        std::snprintf(buf, sizeof buf, "%02x", c);
        hex += buf;
    }
    PasswordCheck old = VerifyPassword("$pbkdf2-sha256$1000$0102030405060708090a0b0c0d0e0f10$" + hex, "pw");
    EXPECT_TRUE(old.ok);
    EXPECT_TRUE(old.needsRehash);
    for (const char* bad : {"$pbkdf2-sha256$", "$pbkdf2-sha256$x$00$00", "$pbkdf2-sha256$10$zz$00",
                            "$pbkdf2-sha256$0$00$00", "$pbkdf2-sha256$10$$"}) {
        EXPECT_FALSE(VerifyPassword(bad, "").ok) << bad;
        // Using the damaged text as its own password shows that it is not compared as a clear
        // value once it carries the hash prefix.
        EXPECT_FALSE(VerifyPassword(bad, bad).ok) << bad;
    }
}
