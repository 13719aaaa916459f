/*
 * Encrypts and decrypts texts, streams and files with AES in ECB mode through OpenSSL.
 * EncryptBytes and DecryptBytes define the one format in use, an 8-byte length followed by whole
 * cipher blocks, and the string, stream and file functions wrap these two. Strings also pass
 * through GBK and hexadecimal on the way. Both directions need the same key text and key size. The
 * key set behind CipherKeys and SetCipherKeys is shared by the whole process under a mutex, but
 * the cipher functions do not read it; they take the key as an argument.
 */
#include "AES.h"

#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <mutex>

#include "qxText.h"

namespace qx {

namespace {

constexpr size_t kBlock = 16;
constexpr size_t kHeader = 8;

std::mutex g_keysLock;
// Hands out a bare reference, so callers must hold g_keysLock while they use it. The static inside
// is built on first use.
TCipherKeys& KeysStore() {
    static TCipherKeys keys;
    return keys;
}

// The key text's GBK bytes, cut or zero-filled to the key size.
std::string MakeKey(std::string_view keyText, TKeyBit keyBit) {
    // The size counts GBK bytes: four Chinese characters fill 8 of the 16 bytes of a 128-bit key.
    // Taking the UTF-8 bytes instead would make existing data unreadable.
    std::string key = text::Utf8ToGbkStrict(keyText);
    size_t size = keyBit == kb128 ? 16 : keyBit == kb192 ? 24 : 32;
    key.resize(size, '\0');
    return key;
}

// Any value other than kb128 and kb192 means 256 bits, as in MakeKey. The two must agree, because
// OpenSSL reads as many key bytes as the cipher needs.
const EVP_CIPHER* CipherOf(TKeyBit keyBit) {
    return keyBit == kb128 ? EVP_aes_128_ecb() : keyBit == kb192 ? EVP_aes_192_ecb() : EVP_aes_256_ecb();
}

// AES-ECB over data whose size is a multiple of 16, without padding.
std::string RunCipher(std::string_view data, std::string_view key, TKeyBit keyBit, bool encrypt) {
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    std::string k = MakeKey(key, keyBit);
    if (!ctx || EVP_CipherInit_ex(ctx.get(), CipherOf(keyBit), nullptr,
                                  reinterpret_cast<const unsigned char*>(k.data()), nullptr, encrypt ? 1 : 0) != 1)
        throw ECipherError("AES initialisation failed");
    // The callers fill up with zeros and store the length themselves. With OpenSSL's padding on,
    // encryption would add a further block and decryption would look for padding that is not
    // there.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    // The spare block is room that EVP_CipherUpdate may ask for; the resize below cuts the text to
    // the bytes really produced.
    std::string out(data.size() + kBlock, '\0');
    int n1 = 0, n2 = 0;
    if (EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &n1,
                         reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + n1, &n2) != 1)
        throw ECipherError("AES failed");
    out.resize(static_cast<size_t>(n1 + n2));
    return out;
}

std::string LengthField(uint64_t n) {
    std::string h(kHeader, '\0');
    // Lowest byte first: 300 is 0x012C and becomes 2C 01 followed by six zero bytes.
    for (size_t i = 0; i < kHeader; ++i) h[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
    return h;
}

int64_t ReadLengthField(std::string_view h) {
    uint64_t n = 0;
    // The cast to unsigned char keeps bytes from 0x80 up from being sign-extended over the higher
    // ones. A length with its top bit set turns negative and is refused by CheckCipherData.
    for (size_t i = 0; i < kHeader; ++i) n |= static_cast<uint64_t>(static_cast<unsigned char>(h[i])) << (8 * i);
    return static_cast<int64_t>(n);
}

// Checks the cipher data after the length field and answers the stored length.
int64_t CheckCipherData(std::string_view header, uint64_t dataSize) {
    int64_t length = ReadLengthField(header);
    if (dataSize % kBlock != 0) throw ECipherError("Invalid buffer size for decryption");
    // The length must end inside the last block: with 32 data bytes, 17 to 32 pass, while 16 and
    // 33 throw. Testing against dataSize first keeps the subtraction from wrapping.
    if (length < 0 || static_cast<uint64_t>(length) > dataSize || dataSize - static_cast<uint64_t>(length) >= kBlock)
        throw ECipherError("Invalid length field for decryption");
    return length;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

TCipherKeys CipherKeys() {
    std::lock_guard lock(g_keysLock);
    // Returns a copy made under the lock, so the caller can use it freely while another thread
    // sets new keys.
    return KeysStore();
}

void SetCipherKeys(const TCipherKeys& keys) {
    std::lock_guard lock(g_keysLock);
    KeysStore() = keys;
}

std::string StrToHex(std::string_view value) {
    static const char digits[] = "0123456789ABCDEF";
    std::string r;
    r.reserve(value.size() * 2);
    // The bytes are taken as unsigned, since a negative char would give a negative index into
    // digits.
    for (unsigned char c : value) {
        r += digits[c >> 4];
        r += digits[c & 15];
    }
    return r;
}

std::string HexToStr(std::string_view value) {
    // With an even length assured, the loop can read value[i + 1] without passing the end.
    if (value.size() % 2 != 0) throw EConvertError("'" + std::string(value) + "' is not a valid hexadecimal text");
    std::string r;
    r.reserve(value.size() / 2);
    for (size_t i = 0; i < value.size(); i += 2) {
        int hi = HexDigit(value[i]), lo = HexDigit(value[i + 1]);
        if (hi < 0 || lo < 0)
            throw EConvertError("'" + std::string(value.substr(i, 2)) + "' is not a valid hexadecimal value");
        r += static_cast<char>(hi * 16 + lo);
    }
    return r;
}

std::string EncryptBytes(std::string_view plain, std::string_view key, TKeyBit keyBit) {
    std::string padded(plain);
    // Rounds up to whole blocks: 20 bytes become (20 + 15) / 16 * 16 = 32, so the result has 8 +
    // 32 = 40. Sixteen bytes stay 16, and an empty input gives the length field alone.
    padded.resize((plain.size() + kBlock - 1) / kBlock * kBlock, '\0');
    return LengthField(plain.size()) + RunCipher(padded, key, keyBit, true);
}

std::string DecryptBytes(std::string_view cipher, std::string_view key, TKeyBit keyBit) {
    if (cipher.size() < kHeader) throw ECipherError("Invalid buffer size for decryption");
    int64_t length = CheckCipherData(cipher.substr(0, kHeader), cipher.size() - kHeader);
    std::string plain = RunCipher(cipher.substr(kHeader), key, keyBit, false);
    // Cutting to the stored length removes the zero fill but keeps zeros that belong to the data.
    plain.resize(static_cast<size_t>(length));
    return plain;
}

std::string EncryptString(std::string_view value, std::string_view key, TKeyBit keyBit) {
    // The stored length therefore counts GBK bytes, not characters or UTF-8 bytes.
    return StrToHex(EncryptBytes(text::Utf8ToGbkStrict(value), key, keyBit));
}

std::string DecryptString(std::string_view value, std::string_view key, TKeyBit keyBit) {
    return text::GbkToUtf8(DecryptBytes(HexToStr(value), key, keyBit));
}

// Reads the whole source into memory and writes at the current position of dest. Unlike
// DecryptStream, it neither cuts dest afterwards nor moves back. Failures are reported by
// exception, so the result is only ever true.
bool EncryptStream(TStream& source, std::string_view key, TStream* dest, TKeyBit keyBit) {
    if (!dest) throw EStreamError("Dest stream not created.");
    try {
        std::string cipher = EncryptBytes(source.ReadAll(), key, keyBit);
        dest->Write(cipher.data(), cipher.size());
    } catch (const std::exception&) {
        // The original message is replaced, so the caller sees one error type whatever went wrong.
        throw EStreamError("Encrypt stream error.");
    }
    return true;
}

bool DecryptStream(TStream& source, std::string_view key, TStream* dest, TKeyBit keyBit) {
    if (!dest) throw EStreamError("Dest stream not created.");
    try {
        std::string plain = DecryptBytes(source.ReadAll(), key, keyBit);
        int64_t p = dest->Position();
        dest->Write(plain.data(), plain.size());
        // Cuts what an older, longer content left behind, then returns to the start of the new
        // text so it can be read at once. From position 4, 20 bytes give size 24 and position 4.
        dest->SetSize(p + static_cast<int64_t>(plain.size()));
        dest->SetPosition(p);
    } catch (const std::exception&) {
        throw EStreamError("Decrypt stream error.");
    }
    return true;
}

void EncryptFile(const std::string& sourceFile, const std::string& destFile, std::string_view key, TKeyBit keyBit) {
    TFileStream in(sourceFile, TFileStream::Mode::OpenRead);
    std::string cipher = EncryptBytes(in.ReadAll(), key, keyBit);
    // The target is created only after reading and encrypting have succeeded, so an earlier
    // failure leaves an existing file as it was.
    TFileStream out(destFile, TFileStream::Mode::Create);
    out.Write(cipher.data(), cipher.size());
}

void DecryptFile(const std::string& sourceFile, const std::string& destFile, std::string_view key, TKeyBit keyBit) {
    TFileStream in(sourceFile, TFileStream::Mode::OpenRead);
    std::string plain = DecryptBytes(in.ReadAll(), key, keyBit);
    // As in EncryptFile, this comes last: a bad length field throws before the target is touched.
    TFileStream out(destFile, TFileStream::Mode::Create);
    out.Write(plain.data(), plain.size());
}

}  // namespace qx
