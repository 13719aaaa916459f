// Enciphered stored-procedure sources: an enciphered account set keeps each
// procedure's source as cipher text in PROCEDURES_SOURCE, and the catalogue
// (RDB$PROCEDURES) holds no text; the procedures run as before. Deciphering
// recompiles each procedure from its text (Firebird 3 lets the catalogue column
// be cleared but not written) and empties the table; a reader that only needs
// the texts takes them with HiddenSources, which changes nothing. Each call
// attaches the file on its own and works in one transaction: on a failure the
// database keeps its state. Not for a file another thread works on.
#pragma once
#include <map>
#include <string>

namespace qx {

class TqxDBCryptor {
public:
    // "没有指定数据库文件或数据库文件不存在！" for an empty name or a missing file.
    static void CheckDBFileName(const std::string& fileName);
    // True when PROCEDURES_SOURCE holds a row. A database without the table
    // fails with "账套数据库中没有存储过程源码表（PROCEDURES_SOURCE）！".
    static bool HasEncrypted(const std::string& fileName);
    // Whether the database has the PROCEDURES_SOURCE table at all.
    static bool HasSourceTable(const std::string& fileName);
    static std::string GetProfileVersion(const std::string& fileName);
    // The key that deciphers an account set of that version: the older one up
    // to 5.0.0.210 (compared as numbers; an empty version too).
    static std::string KeyForVersion(const std::string& version);
    // Moves every procedure source into PROCEDURES_SOURCE, enciphered with the
    // key of the account set's version (so that Decrypt reads it back), and
    // clears it in the catalogue. Nothing when the database is enciphered already.
    static void Encrypt(const std::string& fileName);
    // Gives every enciphered procedure its source back and empties the table.
    // Nothing when the database is plain. A procedure whose catalogue holds a
    // text was redefined since it was enciphered: it stays as it stands and its
    // row is dropped. A text that does not decipher fails with
    // "存储过程%s的源码不能解密…", one that deciphers and does not compile with
    // "存储过程%s的源码解密后不能…"; either changes nothing.
    static void Decrypt(const std::string& fileName);
    // The texts Decrypt would give back, by procedure name, read without
    // changing the file: each enciphered procedure that still stands and whose
    // catalogue holds no text. Empty for a plain database; the same failures
    // as Decrypt for a text that does not decipher or a missing table.
    static std::map<std::string, std::string> HiddenSources(const std::string& fileName);
    // Enciphers every procedure's text with the key of the account set's
    // version as it stands now: the catalogue's text where it holds one
    // (cleared there), else the one in `hidden` (HiddenSources of the file
    // before it changed); the rows of procedures that are gone are dropped.
    // For a file whose version, and so key, may have changed since its texts
    // were enciphered (an upgrade).
    static void EncryptWith(const std::string& fileName, const std::map<std::string, std::string>& hidden);
    // "找不到数据库文件：%s" for a missing file; else Encrypt.
    static void EncryptDB(const std::string& fileName);
    static void DecryptDB(const std::string& fileName);
};

}  // namespace qx
