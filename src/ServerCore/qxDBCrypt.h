// Enciphered stored-procedure sources: an account set keeps them as cipher
// text in PROCEDURES_SOURCE. On Firebird 3 the catalogue (RDB$PROCEDURES) is
// read-only, so sources can neither be moved out of it nor written back:
// enciphering is reported as not possible, and deciphering names the
// procedures whose source must be taken from the template.
#pragma once
#include <set>
#include <string>

namespace qx {

class TqxDBCryptor {
public:
    // "没有指定数据库文件或数据库文件不存在！" for an empty name or a missing file.
    static void CheckDBFileName(const std::string& fileName);
    // True when PROCEDURES_SOURCE holds a row; a database without it is plain.
    static bool HasEncrypted(const std::string& fileName);
    static std::string GetProfileVersion(const std::string& fileName);
    // The key that deciphers an account set of that version: the older one up
    // to 5.0.0.210 (compared as numbers; an empty version too).
    static std::string KeyForVersion(const std::string& version);
    // Leaves the database plain and logs why.
    static void EncryptDB(const std::string& fileName);
    // Names (and checks the cipher) of the enciphered procedures.
    static std::set<std::string> DecryptDB(const std::string& fileName);
    // Empties PROCEDURES_SOURCE after a successful upgrade.
    static void ClearEncrypted(const std::string& fileName);
};

}  // namespace qx
