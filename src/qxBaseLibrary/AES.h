// Text, stream and file encryption in the system's stored format: an 8-byte
// little-endian plaintext length, then AES-ECB blocks of the zero-filled
// plaintext; texts are written as upper-case hexadecimal. The key is the key
// text's bytes cut or zero-filled to the key size. Pure functions, thread-safe.
// Texts are UTF-8 inside the program and enciphered as GBK bytes.
#pragma once
#include <string>
#include <string_view>

#include "qxException.h"
#include "qxStream.h"

namespace qx {

enum TKeyBit { kb128, kb192, kb256 };

// Cipher data that cannot be deciphered (size, length field).
class ECipherError : public Exception {
public:
    using Exception::Exception;
};

// The keys are settings: the defaults below are used until a program sets others
// at start (before other threads run).
struct TCipherKeys {
    std::string menuKey = "Vorqe_Mekt_Hwibu";                   // menu file, remembered password
    std::string procedureSourceKey = "QORTE_WIML_BEXOR_TUKAV";  // stored-procedure sources
};
TCipherKeys CipherKeys();
void SetCipherKeys(const TCipherKeys& keys);

// Enciphers the GBK bytes of value; an empty value gives the bare length field.
// A character without a GBK form (in value or key) fails with EConvertError
// rather than being lost.
std::string EncryptString(std::string_view value, std::string_view key, TKeyBit keyBit = kb128);
// Deciphers a text EncryptString wrote and answers it as UTF-8. Throws
// EConvertError on text that is not hexadecimal digit pairs and ECipherError
// on cipher data of a wrong size or a length field beyond the data.
std::string DecryptString(std::string_view value, std::string_view key, TKeyBit keyBit = kb128);

// Byte forms of the two above (no code-page conversion).
std::string EncryptBytes(std::string_view plain, std::string_view key, TKeyBit keyBit = kb128);
std::string DecryptBytes(std::string_view cipher, std::string_view key, TKeyBit keyBit = kb128);

// Source is read whole from position 0; the cipher data is written to dest at its
// position. Failures: "Dest stream not created." / "Encrypt stream error.".
bool EncryptStream(TStream& source, std::string_view key, TStream* dest, TKeyBit keyBit = kb128);
// Deciphers source (from position 0) into dest at its position p; dest's size
// becomes p + the stored length and its position p again.
// Failures: "Dest stream not created." / "Decrypt stream error.".
bool DecryptStream(TStream& source, std::string_view key, TStream* dest, TKeyBit keyBit = kb128);

void EncryptFile(const std::string& sourceFile, const std::string& destFile, std::string_view key,
                 TKeyBit keyBit = kb128);
void DecryptFile(const std::string& sourceFile, const std::string& destFile, std::string_view key,
                 TKeyBit keyBit = kb128);

// Upper-case hexadecimal, two digits per byte.
std::string StrToHex(std::string_view value);
// Inverse of StrToHex (either letter case); throws EConvertError on an odd
// number of digits or a character that is no hexadecimal digit.
std::string HexToStr(std::string_view value);

}  // namespace qx
