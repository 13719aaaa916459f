#include "qxDBCrypt.h"

#include <filesystem>

#include "AES.h"
#include "qxException.h"
#include "qxFbStatement.h"
#include "qxFileVersion.h"
#include "qxServerUtils.h"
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
}  // namespace

void TqxDBCryptor::CheckDBFileName(const std::string& fileName) {
    std::error_code ec;
    if (fileName.empty() || !std::filesystem::is_regular_file(fileName, ec))
        throw Exception("没有指定数据库文件或数据库文件不存在！");
}

bool TqxDBCryptor::HasEncrypted(const std::string& fileName) {
    CheckDBFileName(fileName);
    fb::Attachment att;
    att.Attach(Params(fileName));
    fb::Transaction tr(att);
    bool result = false;
    if (HasTable(tr)) {
        fb::Statement st(tr, "SELECT COUNT(1) FROM PROCEDURES_SOURCE");
        st.Execute();
        result = st.Fetch() && st.GetInt64(0) > 0;
    }
    if (tr.Active()) tr.Commit();
    att.Detach();
    return result;
}

std::string TqxDBCryptor::GetProfileVersion(const std::string& fileName) {
    fb::Attachment att;
    att.Attach(Params(fileName));
    fb::Transaction tr(att);
    std::string v;
    {
        fb::Statement st(tr, "SELECT CURVALUE FROM SYSCONFIG WHERE NAME_ = 'ProfileVersion'");
        st.Execute();
        if (st.Fetch()) v = st.Get(0).AsStringDef("");
    }
    if (tr.Active()) tr.Commit();
    att.Detach();
    return v;
}

std::string TqxDBCryptor::KeyForVersion(const std::string& version) {
    const TCipherKeys keys = CipherKeys();
    if (version.empty() || CompareVersions(version, "5.0.0.210") <= 0) return keys.menuKey;
    return keys.procedureSourceKey;
}

void TqxDBCryptor::EncryptDB(const std::string& fileName) {
    if (!std::filesystem::exists(fileName)) throw Exception("找不到数据库文件：" + fileName);
    LogIt("存储过程源码不能加密：数据库的系统表只读，" + fileName + " 保持明文。");
}

std::set<std::string> TqxDBCryptor::DecryptDB(const std::string& fileName) {
    CheckDBFileName(fileName);
    std::set<std::string> names;
    if (!HasEncrypted(fileName)) return names;
    const std::string key = KeyForVersion(GetProfileVersion(fileName));
    fb::Attachment att;
    att.Attach(Params(fileName));
    fb::Transaction tr(att);
    int unreadable = 0;
    {
        fb::Statement st(tr, "SELECT PROCEDURE_NAME, PROCEDURE_SOURCE FROM PROCEDURES_SOURCE");
        st.Execute();
        while (st.Fetch()) {
            names.insert(text::Trim(st.Get(0).AsStringDef("")));
            try {
                DecryptString(st.Get(1).AsStringDef(""), key);
            } catch (const std::exception&) {
                ++unreadable;
            }
        }
    }
    if (tr.Active()) tr.Commit();
    att.Detach();
    if (unreadable)
        LogIt("有" + std::to_string(unreadable) + "个加密的存储过程源码不能解密；这些存储过程按模板账套重建。");
    return names;
}

void TqxDBCryptor::ClearEncrypted(const std::string& fileName) {
    fb::Attachment att;
    att.Attach(Params(fileName));
    fb::Transaction tr(att);
    if (HasTable(tr)) tr.ExecuteImmediate("DELETE FROM PROCEDURES_SOURCE");
    if (tr.Active()) tr.Commit();
    att.Detach();
}

}  // namespace qx
