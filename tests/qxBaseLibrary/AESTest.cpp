/*
 * Checks AES encryption of texts, bytes, streams and files against known vectors and by round
 * trips. The forms share one layout: an 8-byte length, lowest byte first, followed by 16-byte
 * cipher blocks; the text form spells this in hexadecimal. Decryption uses the length to cut off
 * the padding. The configured keys are process-wide state, so a test that changes them has to put
 * them back.
 */
#include <gtest/gtest.h>

#include "AES.h"
#include "qxTestSupport.h"
#include "qxText.h"

using namespace qx;

namespace {
// Must equal the configured menu key, because the first test encrypts with the setting and
// decrypts with this constant. Its 16 characters exactly fill a 128-bit key.
const std::string kMenuKey = "Vorqe_Mekt_Hwibu";
}

TEST(AES, HelloMatchesOpenSslAndDeciphersBack) {
    // printf 'hello\0...\0' (16 bytes) | openssl enc -aes-128-ecb -nopad -K 566f7271655f4d656b745f4877696275
    std::string c = EncryptString("hello", CipherKeys().menuKey);
    // The header holds 5, the byte count of hello, and the zero-padded text fills one block: 16 +
    // 32 hexadecimal digits.
    EXPECT_EQ(c, "0500000000000000" "6B27271F98E42DA7742C424BF92639C5");
    EXPECT_EQ(DecryptString(c, kMenuKey), "hello");
    // The procedure-source key takes part with its first 16 characters.
    EXPECT_EQ(EncryptString("hello", CipherKeys().procedureSourceKey),
              "0500000000000000" "1866AB3029F2420F9C09FC8D8B42581A");
    // Output uses upper-case digits, but input is accepted in either case.
    EXPECT_EQ(DecryptString(text::LowerAscii(c), kMenuKey), "hello");
}

TEST(AES, Fips197VectorsThroughTheSameCodePath) {
    const std::string plain = HexToStr("00112233445566778899AABBCCDDEEFF");
    // One 32-byte key serves all three cases: 128 bits use its first 16 bytes, 192 bits the first
    // 24 and 256 bits all of them.
    const std::string key = HexToStr("000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F");
    struct { TKeyBit bits; const char* cipher; } cases[] = {
        {kb128, "69C4E0D86A7B0430D8CDB78070B4C55A"},
        {kb192, "DDA97CA4864CDFE06EAF70A0EC0D7191"},
        {kb256, "8EA2B7CA516745BFEAFC49904B496089"},
    };
    for (auto& c : cases) {
        std::string out = EncryptBytes(plain, key, c.bits);
        // The header 10 is hexadecimal for 16. A plaintext that exactly fills a block gets no
        // extra padding block.
        EXPECT_EQ(StrToHex(out), std::string("1000000000000000") + c.cipher);
        EXPECT_EQ(DecryptBytes(out, key, c.bits), plain);
    }
}

TEST(AES, SizesKeysAndCodePage) {
    // Sizes count hexadecimal digits: 16 for the header plus 32 per block. One byte more than a
    // full block, 17 in all, therefore adds a second block.
    EXPECT_EQ(EncryptString(std::string(16, 'a'), kMenuKey).size(), 16u + 32u);
    EXPECT_EQ(EncryptString(std::string(17, 'a'), kMenuKey).size(), 16u + 64u);
    EXPECT_NE(EncryptString("hello", kMenuKey, kb128), EncryptString("hello", kMenuKey, kb256));
    // The keys differ only after their sixteenth character, which has no effect at the default key
    // size.
    EXPECT_EQ(EncryptString("hello", "0123456789abcdefXYZ"), EncryptString("hello", "0123456789abcdefUVW"));
    // Texts are enciphered as GBK bytes: two Chinese characters are four bytes.
    std::string c = EncryptString("张三", kMenuKey);
    EXPECT_EQ(c.substr(0, 16), "0400000000000000");
    EXPECT_EQ(DecryptString(c, kMenuKey), "张三");
    // The emoji has no GBK code, so encryption fails instead of storing a substitute character.
    EXPECT_THROW(EncryptString("密码\U0001F600", kMenuKey), EConvertError);
    // An empty text reads back as empty.
    EXPECT_EQ(EncryptString("", kMenuKey), "0000000000000000");
    EXPECT_EQ(DecryptString("0000000000000000", kMenuKey), "");
}

TEST(AES, MalformedCipherTextFailsClearly) {
    // These 11 bytes give one block, so the valid text has 48 digits. Each altered case breaks one
    // property of it; removing two digits, for example, leaves 23 bytes, which is 8 + 15.
    std::string good = EncryptString("hello world", kMenuKey);
    struct { std::string text; const char* message; } cases[] = {
        {good.substr(0, good.size() - 1), "not a valid hexadecimal text"},   // odd length
        {"05000000000000ZZ" + good.substr(16), "'ZZ' is not a valid hexadecimal value"},
        {good.substr(0, good.size() - 2), "Invalid buffer size for decryption"},  // not 16-multiple
        {"2100000000000000" + good.substr(16), "Invalid length field for decryption"},  // 33 > 16
        {"FFFFFFFFFFFFFFFF" + good.substr(16), "Invalid length field for decryption"},  // negative
        {"0500000000", "Invalid buffer size for decryption"},                            // short header
        {"0000000000000000" + good.substr(16), "Invalid length field for decryption"},  // surplus block
    };
    for (auto& c : cases) {
        try {
            DecryptString(c.text, kMenuKey);
            ADD_FAILURE() << c.text;
        } catch (const Exception& e) {
            // Looks for the expected words anywhere in the message, since it may contain more than
            // the fragment listed.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.text << ": " << e.what();
        }
    }
}

TEST(AES, StreamsKeepWhatDestHeld) {
    TMemoryStream source("stream content");
    TMemoryStream cipher;
    EXPECT_TRUE(EncryptStream(source, kMenuKey, &cipher));
    EXPECT_EQ(cipher.Size(), 8 + 16);
    TMemoryStream dest(std::string(10, 'x'));
    // The position stands at the end of the ten existing bytes, so the plaintext lands behind
    // them. Afterwards the position is 10 again, ready for reading just the decrypted part.
    dest.SetPosition(10);
    EXPECT_TRUE(DecryptStream(cipher, kMenuKey, &dest));
    EXPECT_EQ(dest.Data(), std::string(10, 'x') + "stream content");
    EXPECT_EQ(dest.Position(), 10);

    // The inner handler checks the message and rethrows, because EXPECT_THROW must still see the
    // exception itself.
    EXPECT_THROW(
        try { EncryptStream(source, kMenuKey, nullptr); } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "Dest stream not created.");
            throw;
        },
        Exception);
    // A full header with 15 bytes after it is no whole number of blocks. The stream form reports
    // this with its own general message, unlike the text form.
    TMemoryStream broken(std::string(8 + 15, '\0'));
    try {
        DecryptStream(broken, kMenuKey, &dest);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Decrypt stream error.");
    }
}

TEST(AES, FilesRoundTrip) {
    test::TempDir dir;
    std::string content(1000, '\0');
    // Multiplying by 7 and keeping the low byte runs through all 256 byte values, including zeros
    // and line breaks, so altered binary data would show up.
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
    test::WriteFile(dir / "plain.bin", content);
    EncryptFile((dir / "plain.bin").string(), (dir / "cipher.bin").string(), kMenuKey);
    // 1000 bytes need 63 blocks, which makes 1008 bytes after the header.
    EXPECT_EQ(test::ReadFile(dir / "cipher.bin").size(), 8u + 1008u);
    DecryptFile((dir / "cipher.bin").string(), (dir / "back.bin").string(), kMenuKey);
    EXPECT_EQ(test::ReadFile(dir / "back.bin"), content);
    EXPECT_THROW(EncryptFile((dir / "missing").string(), (dir / "x").string(), kMenuKey), Exception);
}

TEST(AES, KeysAreSettings) {
    // This copy is what the last line restores. The checks between are non-fatal, so a mismatch
    // does not skip the restore and leave later tests with the wrong key.
    TCipherKeys keys = CipherKeys();
    EXPECT_EQ(keys.menuKey, "Vorqe_Mekt_Hwibu");
    EXPECT_EQ(keys.procedureSourceKey, "QORTE_WIML_BEXOR_TUKAV");
    TCipherKeys other = keys;
    other.menuKey = "another-key-text";
    SetCipherKeys(other);
    EXPECT_EQ(CipherKeys().menuKey, "another-key-text");
    SetCipherKeys(keys);
}
