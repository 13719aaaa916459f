#include "qxDBCrypt.h"

#include <filesystem>
#include <map>
#include <type_traits>
#include <utility>
#include <vector>

#include "AES.h"
#include "dbcConnection_Firebird.h"
#include "dbcIBDatabaseExtract.h"
#include "qxException.h"
#include "qxFbStatement.h"
#include "qxFileVersion.h"
#include "qxText.h"

namespace qx {

namespace {
fb::ConnectionParams Params(const std::string& file) {
    fb::ConnectionParams p;
    p.database = file;
    p.user = "SYSDBA";
    p.password = fb::DefaultAdminPassword();
    return p;
}

bool HasTable(fb::Transaction& tr) {
    fb::Statement st(tr, "SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'PROCEDURES_SOURCE'");
    st.Execute();
    return st.Fetch();
}

int64_t EncryptedCount(fb::Transaction& tr) {
    if (!HasTable(tr)) throw Exception("账套数据库中没有存储过程源码表（PROCEDURES_SOURCE）！");
    fb::Statement st(tr, "SELECT COUNT(1) FROM PROCEDURES_SOURCE");
    st.Execute();
    return st.Fetch() ? st.GetInt64(0) : 0;
}

// Runs work in one transaction of its own attachment: committed when it
// returns, rolled back when it throws.
template <class Work>
auto InTransaction(const std::string& file, Work work) {
    fb::Attachment att;
    att.Attach(Params(file));
    fb::Transaction tr(att);
    try {
        if constexpr (std::is_void_v<decltype(work(tr))>) {
            work(tr);
            if (tr.Active()) tr.Commit();
            att.Detach();
        } else {
            auto r = work(tr);
            if (tr.Active()) tr.Commit();
            att.Detach();
            return r;
        }
    } catch (...) {
        if (tr.Active()) tr.Rollback();
        throw;
    }
}

// Whether a deciphered text is one the enciphering took in: GBK that reads back
// whole, no control character but tab and line ends. A wrong key deciphers to
// bytes of the right length that are none of this.
bool SourceText(const std::string& text) {
    if (text.empty() || text.find("\xEF\xBF\xBD") != std::string::npos) return false;  // U+FFFD: not GBK
    for (const unsigned char c : text)
        if ((c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7F) return false;
    return true;
}

// The enciphered rows of the procedures that still stand and whose catalogue
// holds no text (one that holds a text was redefined since it was enciphered),
// deciphered, by name. Throws naming the first that does not decipher.
std::map<std::string, std::string> DecipherRows(fb::Transaction& tr, const std::string& key) {
    std::vector<std::pair<std::string, std::string>> ciphers;
    {
        fb::Statement st(tr, "SELECT TRIM(S.PROCEDURE_NAME), S.PROCEDURE_SOURCE, P.RDB$PROCEDURE_SOURCE "
                             "FROM PROCEDURES_SOURCE S JOIN RDB$PROCEDURES P ON P.RDB$PROCEDURE_NAME = "
                             "S.PROCEDURE_NAME AND P.RDB$PACKAGE_NAME IS NULL");
        st.Execute();
        while (st.Fetch())
            if (st.Get(2).AsStringDef("").empty())
                ciphers.emplace_back(st.Get(0).AsStringDef(""), st.Get(1).AsStringDef(""));
    }
    std::map<std::string, std::string> out;
    for (auto& [name, cipher] : ciphers) {
        std::string text;
        try {
            text = DecryptString(cipher, key, kb128);
        } catch (const std::exception&) {
        }
        if (!SourceText(text))
            throw Exception("存储过程" + name + "的源码不能解密（密钥不对或数据已损坏），账套保持加密！");
        out[name] = std::move(text);
    }
    return out;
}

// Enciphers under key into PROCEDURES_SOURCE the text of each procedure the
// catalogue shows, and clears it there. A procedure whose catalogue holds no
// text takes its text from hidden, if it is there.
void HideSources(fb::Transaction& tr, const std::string& key, const std::map<std::string, std::string>& hidden) {
    std::vector<std::pair<std::string, std::string>> sources, shown;
    {
        fb::Statement st(tr, "SELECT TRIM(RDB$PROCEDURE_NAME), RDB$PROCEDURE_SOURCE FROM RDB$PROCEDURES "
                             "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$PACKAGE_NAME IS NULL");
        st.Execute();
        while (st.Fetch()) {
            std::string name = st.Get(0).AsStringDef(""), text = st.Get(1).AsStringDef("");
            if (!text.empty()) {
                shown.emplace_back(name, text);
            } else if (const auto it = hidden.find(name); it != hidden.end()) {
                sources.emplace_back(std::move(name), it->second);
            }
        }
    }
    // a procedure that is gone takes its row with it
    tr.ExecuteImmediate("DELETE FROM PROCEDURES_SOURCE S WHERE NOT EXISTS (SELECT 1 FROM RDB$PROCEDURES P WHERE "
                        "P.RDB$PROCEDURE_NAME = S.PROCEDURE_NAME AND P.RDB$PACKAGE_NAME IS NULL)");
    fb::Statement keep(tr, "UPDATE OR INSERT INTO PROCEDURES_SOURCE (PROCEDURE_NAME, PROCEDURE_SOURCE) "
                           "VALUES (:N, :S) MATCHING (PROCEDURE_NAME)");
    fb::Statement clear(tr, "UPDATE RDB$PROCEDURES SET RDB$PROCEDURE_SOURCE = NULL WHERE RDB$PROCEDURE_NAME = :N");
    for (const auto* list : {&sources, &shown})
        for (const auto& [name, text] : *list) {
            keep.Set("N", Variant(name));
            keep.Set("S", Variant(EncryptString(text, key, kb128)));
            keep.Execute();
        }
    for (const auto& [name, text] : shown) {
        clear.Set("N", Variant(name));
        clear.Execute();
    }
}

// Each procedure's declaration as the catalogue holds it (the comparer's reading).
std::map<std::string, std::string> ProcedureDeclarations(const std::string& file) {
    dbc::TFbConnection lib;
    lib.Params = Params(file);
    dbc::TDBCConnectionFirebird con;
    con.SetDatabase(&lib);
    dbc::TIBDBExtract extract;
    extract.SetConnection(&con);
    return extract.ProcedureDeclarations();
}
}  // namespace

void TqxDBCryptor::CheckDBFileName(const std::string& fileName) {
    std::error_code ec;
    if (fileName.empty() || !std::filesystem::is_regular_file(fileName, ec))
        throw Exception("没有指定数据库文件或数据库文件不存在！");
}

bool TqxDBCryptor::HasEncrypted(const std::string& fileName) {
    CheckDBFileName(fileName);
    return InTransaction(fileName, [](fb::Transaction& tr) { return EncryptedCount(tr) > 0; });
}

bool TqxDBCryptor::HasSourceTable(const std::string& fileName) {
    CheckDBFileName(fileName);
    return InTransaction(fileName, [](fb::Transaction& tr) { return HasTable(tr); });
}

std::string TqxDBCryptor::GetProfileVersion(const std::string& fileName) {
    return InTransaction(fileName, [](fb::Transaction& tr) {
        fb::Statement st(tr, "SELECT CURVALUE FROM SYSCONFIG WHERE NAME_ = 'ProfileVersion'");
        st.Execute();
        return st.Fetch() ? st.Get(0).AsStringDef("") : std::string();
    });
}

std::string TqxDBCryptor::KeyForVersion(const std::string& version) {
    const TCipherKeys keys = CipherKeys();
    if (version.empty() || CompareVersions(version, "5.0.0.210") <= 0) return keys.menuKey;
    return keys.procedureSourceKey;
}

void TqxDBCryptor::Encrypt(const std::string& fileName) {
    CheckDBFileName(fileName);
    // The key that deciphers the account set again: the procedure-source key
    // for every version but those up to 5.0.0.210.
    const std::string key = KeyForVersion(GetProfileVersion(fileName));
    InTransaction(fileName, [&](fb::Transaction& tr) {
        if (EncryptedCount(tr) == 0) HideSources(tr, key, {});
    });
}

void TqxDBCryptor::Decrypt(const std::string& fileName) {
    CheckDBFileName(fileName);
    if (!HasEncrypted(fileName)) return;
    const std::string key = KeyForVersion(GetProfileVersion(fileName));
    const std::map<std::string, std::string> declarations = ProcedureDeclarations(fileName);
    InTransaction(fileName, [&](fb::Transaction& tr) {
        for (const auto& [name, text] : DecipherRows(tr, key)) {
            const auto it = declarations.find(name);
            if (it == declarations.end()) continue;
            // The catalogue column cannot be written: the procedure is compiled
            // again from its text, which the engine keeps as its source.
            try {
                tr.ExecuteImmediate("ALTER PROCEDURE " + it->second + "\nAS\n" + text);
            } catch (const std::exception&) {
                throw Exception("存储过程" + name + "的源码解密后不能按账套中的定义编译，账套保持加密！");
            }
        }
        tr.ExecuteImmediate("DELETE FROM PROCEDURES_SOURCE");
    });
}

std::map<std::string, std::string> TqxDBCryptor::HiddenSources(const std::string& fileName) {
    CheckDBFileName(fileName);
    if (!HasEncrypted(fileName)) return {};
    const std::string key = KeyForVersion(GetProfileVersion(fileName));
    return InTransaction(fileName, [&](fb::Transaction& tr) { return DecipherRows(tr, key); });
}

void TqxDBCryptor::EncryptWith(const std::string& fileName, const std::map<std::string, std::string>& hidden) {
    CheckDBFileName(fileName);
    const std::string key = KeyForVersion(GetProfileVersion(fileName));
    InTransaction(fileName, [&](fb::Transaction& tr) {
        EncryptedCount(tr);  // the table is there
        HideSources(tr, key, hidden);
    });
}

void TqxDBCryptor::EncryptDB(const std::string& fileName) {
    if (!std::filesystem::exists(fileName)) throw Exception("找不到数据库文件：" + fileName);
    Encrypt(fileName);
}

void TqxDBCryptor::DecryptDB(const std::string& fileName) { Decrypt(fileName); }

}  // namespace qx
