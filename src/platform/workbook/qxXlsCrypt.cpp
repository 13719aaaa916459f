// The encryptions of an Excel 97-2003 (and Excel 5/95) workbook stream, named
// by its FILEPASS record, as the published Office formats define them: XOR
// obfuscation, RC4 with MD5 keys, and RC4 through CryptoAPI with SHA-1 keys.
// Only the format's default password is tried: the one a spreadsheet program
// encrypts with when a workbook's structure is protected and nobody set a
// password to open. Record headers stay plain, so the stream is walked record
// by record and each record's data is decrypted at its place in the stream.
// RC4, MD5 and SHA-1 are OpenSSL's, RC4 from its legacy provider loaded into a
// library context of our own (the process's default context stays as it is).
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <array>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "qxWorkbook.h"

namespace qx::workbook::detail {

namespace {

const char* const kBad = "电子表格文件已损坏或格式不对！";
const char* const kEncrypted = "电子表格文件已加密，不能读取！";

[[noreturn]] void Damaged() { throw EWorkbookError(kBad); }
[[noreturn]] void Encrypted() { throw EWorkbookError(kEncrypted); }

// The password of a workbook protected without a password to open.
constexpr char kDefaultPassword[] = "VelvetSweatshop";
// RC4 is keyed again for each block of the stream, by the block's number.
constexpr size_t kBlock = 1024;
constexpr size_t kMaxRecordData = 8224;

uint16_t U16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const unsigned char* p) { return U16(p) | (static_cast<uint32_t>(U16(p + 2)) << 16); }

// RC4, MD5 and SHA-1 from a library context holding the default and legacy providers.
class Library {
public:
    Library() {
        ctx_ = OSSL_LIB_CTX_new();
        if (!ctx_) return;
        legacy_ = OSSL_PROVIDER_load(ctx_, "legacy");
        base_ = OSSL_PROVIDER_load(ctx_, "default");
        rc4_ = EVP_CIPHER_fetch(ctx_, "RC4", nullptr);
        md5_ = EVP_MD_fetch(ctx_, "MD5", nullptr);
        sha1_ = EVP_MD_fetch(ctx_, "SHA1", nullptr);
    }
    ~Library() {
        EVP_CIPHER_free(rc4_);
        EVP_MD_free(md5_);
        EVP_MD_free(sha1_);
        if (legacy_) OSSL_PROVIDER_unload(legacy_);
        if (base_) OSSL_PROVIDER_unload(base_);
        OSSL_LIB_CTX_free(ctx_);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    // Whether all three are at hand (a system without the legacy provider has no RC4).
    bool Ready() const { return rc4_ && md5_ && sha1_; }
    const EVP_CIPHER* Rc4() const { return rc4_; }
    const EVP_MD* Md5() const { return md5_; }
    const EVP_MD* Sha1() const { return sha1_; }

private:
    OSSL_LIB_CTX* ctx_ = nullptr;
    OSSL_PROVIDER* legacy_ = nullptr;
    OSSL_PROVIDER* base_ = nullptr;
    EVP_CIPHER* rc4_ = nullptr;
    EVP_MD* md5_ = nullptr;
    EVP_MD* sha1_ = nullptr;
};

const Library& Crypto() {
    static const Library lib;
    return lib;
}

using Bytes = std::vector<unsigned char>;

// The digest of the pieces end to end.
Bytes Digest(const EVP_MD* md, std::initializer_list<std::pair<const unsigned char*, size_t>> pieces) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    Bytes out(static_cast<size_t>(EVP_MD_get_size(md)));
    unsigned n = 0;
    bool ok = ctx && EVP_DigestInit_ex2(ctx.get(), md, nullptr) == 1;
    for (const auto& [p, len] : pieces) ok = ok && EVP_DigestUpdate(ctx.get(), p, len) == 1;
    if (!ok || EVP_DigestFinal_ex(ctx.get(), out.data(), &n) != 1) Encrypted();
    return out;
}

// The password as the key derivations take it: UTF-16LE.
Bytes Utf16Password() {
    Bytes out;
    for (const char* c = kDefaultPassword; *c; ++c) out.insert(out.end(), {static_cast<unsigned char>(*c), 0});
    return out;
}

Bytes BlockNumber(uint32_t block) {
    return {static_cast<unsigned char>(block), static_cast<unsigned char>(block >> 8),
            static_cast<unsigned char>(block >> 16), static_cast<unsigned char>(block >> 24)};
}

// An RC4 key stream.
class Rc4 {
public:
    explicit Rc4(const Bytes& key) : ctx_(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free) {
        const EVP_CIPHER* rc4 = Crypto().Rc4();
        if (!ctx_ || EVP_CipherInit_ex2(ctx_.get(), rc4, nullptr, nullptr, 0, nullptr) != 1 ||
            EVP_CIPHER_CTX_set_key_length(ctx_.get(), static_cast<int>(key.size())) != 1 ||
            EVP_CipherInit_ex2(ctx_.get(), nullptr, key.data(), nullptr, 0, nullptr) != 1)
            Encrypted();
    }
    // XORs the next n bytes of the key stream into the data.
    void Apply(unsigned char* p, size_t n) {
        int out = 0;
        if (n > 0 && EVP_CipherUpdate(ctx_.get(), p, &out, p, static_cast<int>(n)) != 1) Encrypted();
    }

private:
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx_;
};

// Decrypts the data of records at their places in the stream.
class Decrypter {
public:
    virtual ~Decrypter() = default;
    // n bytes at stream position `at`, inside a record of `len` data bytes.
    virtual void Apply(unsigned char* p, size_t n, size_t at, size_t len) = 0;
};

// RC4 keyed for each 1,024-byte block of the stream by the block's number.
class BlockRc4 : public Decrypter {
public:
    // The key of a block, from the password and the file's salt.
    virtual Bytes Key(uint32_t block) const = 0;

    // Whether the file's verifier and its hash, encrypted with the first
    // block's key, match: the password is the file's.
    bool Verifies(const unsigned char* verifier, const unsigned char* hash, size_t hashLen, const EVP_MD* md) const {
        Rc4 rc4(Key(0));
        Bytes v(verifier, verifier + 16), h(hash, hash + hashLen);
        rc4.Apply(v.data(), v.size());
        rc4.Apply(h.data(), h.size());
        const Bytes want = Digest(md, {{v.data(), v.size()}});
        return h.size() >= want.size() && std::memcmp(h.data(), want.data(), want.size()) == 0;
    }

    void Apply(unsigned char* p, size_t n, size_t at, size_t) override {
        while (n > 0) {
            const uint32_t block = static_cast<uint32_t>(at / kBlock);
            if (!stream_ || block != block_) Fill(block);
            const size_t from = at % kBlock, take = std::min(n, kBlock - from);
            for (size_t i = 0; i < take; ++i) p[i] ^= (*stream_)[from + i];
            p += take;
            at += take;
            n -= take;
        }
    }

private:
    // The key stream of a whole block; records come in stream order, so each
    // block is made once.
    void Fill(uint32_t block) {
        if (!stream_) stream_ = std::make_unique<std::array<unsigned char, kBlock>>();
        stream_->fill(0);
        Rc4(Key(block)).Apply(stream_->data(), kBlock);
        block_ = block;
    }
    std::unique_ptr<std::array<unsigned char, kBlock>> stream_;
    uint32_t block_ = 0;
};

// RC4 with MD5 keys (FILEPASS version 1.1): a 40-bit base from the password and
// the salt, each block's 128-bit key the MD5 of that base and the block number.
class Md5Rc4 : public BlockRc4 {
public:
    explicit Md5Rc4(const unsigned char* salt) {
        const Bytes pw = Utf16Password();
        const Bytes h0 = Digest(Crypto().Md5(), {{pw.data(), pw.size()}});
        Bytes buf;
        for (int i = 0; i < 16; ++i) {
            buf.insert(buf.end(), h0.begin(), h0.begin() + 5);
            buf.insert(buf.end(), salt, salt + 16);
        }
        base_ = Digest(Crypto().Md5(), {{buf.data(), buf.size()}});
        base_.resize(5);
    }
    Bytes Key(uint32_t block) const override {
        const Bytes n = BlockNumber(block);
        return Digest(Crypto().Md5(), {{base_.data(), base_.size()}, {n.data(), n.size()}});
    }

private:
    Bytes base_;
};

// RC4 through CryptoAPI: the SHA-1 of the salt and the password, each block's
// key the start of the SHA-1 of that and the block number; a 40-bit key is
// padded with zeros to 128 bits.
class Sha1Rc4 : public BlockRc4 {
public:
    Sha1Rc4(const unsigned char* salt, unsigned keyBits) : keyBits_(keyBits) {
        const Bytes pw = Utf16Password();
        h0_ = Digest(Crypto().Sha1(), {{salt, 16}, {pw.data(), pw.size()}});
    }
    Bytes Key(uint32_t block) const override {
        const Bytes n = BlockNumber(block);
        Bytes key = Digest(Crypto().Sha1(), {{h0_.data(), h0_.size()}, {n.data(), n.size()}});
        key.resize(keyBits_ / 8);
        if (keyBits_ == 40) key.resize(16, 0);
        return key;
    }

private:
    Bytes h0_;
    unsigned keyBits_;
};

// The XOR obfuscation: a 16-byte array from the password; each data byte is
// XORed with the array's byte at (its place in the stream + its record's
// length) mod 16, then rotated right by five bits.
class Xor : public Decrypter {
public:
    // The obfuscation key and verifier the password gives.
    static uint16_t KeyOf(const std::string& password) {
        static const uint16_t initial[] = {0xE1F0, 0x1D0F, 0xCC9C, 0x84C0, 0x110C, 0x0E10, 0xF1CE, 0x313E,
                                           0x1872, 0xE139, 0xD40F, 0x84F9, 0x280C, 0xA96A, 0x4EC3};
        static const uint16_t matrix[] = {
            0xAEFC, 0x4DD9, 0x9BB2, 0x2745, 0x4E8A, 0x9D14, 0x2A09, 0x7B61, 0xF6C2, 0xFDA5, 0xEB6B, 0xC6F7, 0x9DCF,
            0x2BBF, 0x4563, 0x8AC6, 0x05AD, 0x0B5A, 0x16B4, 0x2D68, 0x5AD0, 0x0375, 0x06EA, 0x0DD4, 0x1BA8, 0x3750,
            0x6EA0, 0xDD40, 0xD849, 0xA0B3, 0x5147, 0xA28E, 0x553D, 0xAA7A, 0x44D5, 0x6F45, 0xDE8A, 0xAD35, 0x4A4B,
            0x9496, 0x390D, 0x721A, 0xEB23, 0xC667, 0x9CEF, 0x29FF, 0x53FE, 0xA7FC, 0x5FD9, 0x47D3, 0x8FA6, 0x0F6D,
            0x1EDA, 0x3DB4, 0x7B68, 0xF6D0, 0xB861, 0x60E3, 0xC1C6, 0x93AD, 0x377B, 0x6EF6, 0xDDEC, 0x45A0, 0x8B40,
            0x06A1, 0x0D42, 0x1A84, 0x3508, 0x6A10, 0xAA51, 0x4483, 0x8906, 0x022D, 0x045A, 0x08B4, 0x1168, 0x76B4,
            0xED68, 0xCAF1, 0x85C3, 0x1BA7, 0x374E, 0x6E9C, 0x3730, 0x6E60, 0xDCC0, 0xA9A1, 0x4363, 0x86C6, 0x1DAD,
            0x3331, 0x6662, 0xCCC4, 0x89A9, 0x0373, 0x06E6, 0x0DCC, 0x1021, 0x2042, 0x4084, 0x8108, 0x1231, 0x2462,
            0x48C4};
        uint16_t key = initial[password.size() - 1];
        size_t element = std::size(matrix) - 1;
        for (auto c = password.rbegin(); c != password.rend(); ++c) {
            unsigned char ch = static_cast<unsigned char>(*c);
            for (int bit = 0; bit < 7; ++bit, ch = static_cast<unsigned char>(ch << 1), --element)
                if (ch & 0x40) key ^= matrix[element];
        }
        return key;
    }

    Xor() {
        static const unsigned char pad[] = {0xBB, 0xFF, 0xFF, 0xBA, 0xFF, 0xFF, 0xB9, 0x80,
                                            0x00, 0xBE, 0x0F, 0x00, 0xBF, 0x0F, 0x00};
        const std::string pw = kDefaultPassword;
        const uint16_t key = KeyOf(pw);
        for (size_t i = 0; i < array_.size(); ++i) {
            const unsigned char c = i < pw.size() ? static_cast<unsigned char>(pw[i]) : pad[i - pw.size()];
            const unsigned char v = c ^ static_cast<unsigned char>(i & 1 ? key >> 8 : key);
            array_[i] = static_cast<unsigned char>((v >> 1) | (v << 7));
        }
    }

    void Apply(unsigned char* p, size_t n, size_t at, size_t len) override {
        for (size_t i = 0; i < n; ++i) {
            const unsigned char v = p[i] ^ array_[(at + i + len) % 16];
            p[i] = static_cast<unsigned char>((v >> 5) | (v << 3));
        }
    }

private:
    std::array<unsigned char, 16> array_{};
};

// The decrypter of the FILEPASS record's data when the default password opens
// the file; null when it does not.
std::unique_ptr<Decrypter> Open(const unsigned char* d, size_t len, bool biff8) {
    // Excel 5/95 knows the XOR obfuscation alone, without a kind. A record
    // shorter than the fields of its kind is damaged.
    const bool xor5 = !biff8 && len == 4;
    if (!xor5 && len < 2) Damaged();
    if (xor5 || U16(d) == 0) {
        const unsigned char* k = xor5 ? d : d + 2;
        if (!xor5 && len != 6) Damaged();
        if (U16(k) != Xor::KeyOf(kDefaultPassword) || U16(k + 2) != PasswordVerifier(kDefaultPassword))
            return nullptr;
        return std::make_unique<Xor>();
    }
    if (U16(d) != 1) Encrypted();
    // RC4: its version follows the kind.
    if (len < 6) Damaged();
    if (!Crypto().Ready()) Encrypted();
    const unsigned major = U16(d + 2), minor = U16(d + 4);
    if (major == 1 && minor == 1) {
        if (len != 54) Damaged();
        auto rc4 = std::make_unique<Md5Rc4>(d + 6);
        if (!rc4->Verifies(d + 22, d + 38, 16, Crypto().Md5())) return nullptr;
        return rc4;
    }
    if (major < 2 || major > 4 || minor != 2) Encrypted();
    // CryptoAPI: flags, the header's size, the header, then the verifier.
    if (len < 14) Damaged();
    const size_t headerSize = U32(d + 10);
    if (headerSize < 32 || headerSize > len) Damaged();
    const unsigned char* h = d + 14;
    const uint32_t alg = U32(h + 8), hash = U32(h + 12);
    unsigned keyBits = U32(h + 16);
    if (keyBits == 0) keyBits = 40;
    // The verifier: the salt's size and the salt, the encrypted verifier, the
    // size of its hash and the encrypted hash (SHA-1's 20 bytes).
    const unsigned char* v = h + headerSize;
    if (14 + headerSize + 60 > len || U32(v) != 16) Damaged();
    const size_t hashSize = U32(v + 36);
    if (hashSize != 20) Damaged();
    if ((alg != 0 && alg != 0x6801) || (hash != 0 && hash != 0x8004) || keyBits < 40 || keyBits > 128 || keyBits % 8)
        Encrypted();
    auto rc4 = std::make_unique<Sha1Rc4>(v + 4, keyBits);
    if (!rc4->Verifies(v + 20, v + 40, hashSize, Crypto().Sha1())) return nullptr;
    return rc4;
}

// Records whose data is never encrypted.
bool Plain(uint16_t type) {
    switch (type) {
        case 0x0809:  // BOF
        case 0x002F:  // FILEPASS
        case 0x00E1:  // INTERFACEHDR
        case 0x0138:  // RRDHEAD
        case 0x0194:  // USREXCL
        case 0x0195:  // FILELOCK
        case 0x0196:  // RRDINFO
            return true;
        default:
            return false;
    }
}

}  // namespace

void DecryptXlsStream(std::vector<unsigned char>& s, const unsigned char* filePass, size_t filePassLen, size_t from,
                      bool biff8, ReadBudget& budget) {
    std::unique_ptr<Decrypter> d = Open(filePass, filePassLen, biff8);
    if (!d) Encrypted();
    // A record that would run past the stream stops the walk: the reader finds
    // it damaged, should it get there.
    for (size_t pos = from; pos + 4 <= s.size();) {
        const uint16_t type = U16(&s[pos]);
        const size_t len = U16(&s[pos + 2]), at = pos + 4;
        if (len > kMaxRecordData || at + len > s.size()) break;
        // A sheet's place in the stream (the first four bytes of BOUNDSHEET) is plain too.
        const size_t keep = Plain(type) ? len : type == 0x0085 ? std::min<size_t>(len, 4) : 0;
        d->Apply(s.data() + at + keep, len - keep, at + keep, len);
        pos = at + len;
        budget.Tick();
    }
}

}  // namespace qx::workbook::detail
