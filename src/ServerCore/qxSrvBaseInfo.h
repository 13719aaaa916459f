// Per account set: the base-information cache (employees and retail terminals,
// loaded from the account-set database) and the online POS list. Both registries
// map account-set names (letter case ignored) to objects that live until the
// process ends; looking up and registering is one step under the registry's lock.
// A refresh reads all rows first and then swaps the list's content under its lock,
// so readers never see a half-filled list and items they hold stay valid.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "qxBaseInfoObjects.h"
#include "qxConnectionManager.h"
#include "qxOnlinePos.h"
#include "qxUserObjects.h"

namespace qx {

class TqxSrvBaseInfoManager;

// The table of a base-information kind; empty for bitRole, bitPushMoneyPlan and bitNone.
std::string BaseInfoTableName(TqxBaseInfoType type);

class TqxSrvBaseInfoList : public TqxBaseInfoObjectList {
public:
    using TqxBaseInfoObjectList::TqxBaseInfoObjectList;
    std::string GetTableName() const { return BaseInfoTableName(GetBaseInfoType()); }
    TqxSrvBaseInfoManager* GetManager() const;
    data::ConnectionManager* GetConnectionManager() const;
    // Reads id_, code_, name_ of the table (rows in the table's order).
    void Refresh() override;
    void Refresh(int64_t) override {}
    std::string ClassName() const override { return "TqxSrvBaseInfoList"; }

protected:
    // Replaces the items under the list's lock.
    void ReplaceItems(const std::vector<TqxBaseInfoObjectPtr>& items);
};

class TqxSrvUserObject : public TqxUserObject {
public:
    std::string ClassName() const override { return "TqxSrvUserObject"; }
};

class TqxSrvPosObject : public TqxBaseInfoObject {
public:
    std::string ClassName() const override { return "TqxSrvPosObject"; }
};

class TqxSrvUserList : public TqxSrvBaseInfoList {
public:
    using TqxSrvBaseInfoList::TqxSrvBaseInfoList;
    TqxBaseInfoType GetBaseInfoType() const override { return bitEmployee; }
    TqxBaseInfoObjectPtr CreateItem() const override { return std::make_shared<TqxSrvUserObject>(); }
    std::string ClassName() const override { return "TqxSrvUserList"; }
    // Employees with CanLogin (1, or id 0) and the password.
    void Refresh() override;
};

class TqxSrvPosList : public TqxSrvBaseInfoList {
public:
    using TqxSrvBaseInfoList::TqxSrvBaseInfoList;
    TqxBaseInfoType GetBaseInfoType() const override { return bitPos; }
    TqxBaseInfoObjectPtr CreateItem() const override { return std::make_shared<TqxSrvPosObject>(); }
    std::string ClassName() const override { return "TqxSrvPosList"; }
};

class TqxSrvBaseInfoManager : public TqxBaseInfoManager {
public:
    // Registers the terminal and employee lists and loads them.
    TqxSrvBaseInfoManager(std::string accountSetName, data::ConnectionManager* connectionManager);
    const std::string AccountSetName;
    data::ConnectionManager* const ConnectionManager;

    void BuildBaseInfoList() override;
    void Refresh();
    void RefreshBaseInfo(TqxBaseInfoType type);
    void RefreshBaseInfo(TqxBaseInfoType type, int64_t id);
    // The first list (ascending type) whose table is tableName (case ignored); null when none.
    std::shared_ptr<TqxSrvBaseInfoList> GetBaseInfoListByLogicalName(std::string_view tableName) const;
    void RefreshBaseInfoByLogicalName(std::string_view tableName);
};

class TqxServerOnlinePosList : public TqxPosList {
public:
    explicit TqxServerOnlinePosList(std::string accountSetName) : AccountSetName(std::move(accountSetName)) {}
    const std::string AccountSetName;
};

// The cache of the account set; created and loaded on first use. Throws
// "账套%s不存在！" when the framework's connection manager has no such definition
// or its database file is missing; a load failure registers nothing.
TqxSrvBaseInfoManager& ServerBaseInfoManager(const std::string& accountSetName);
// The online POS list of the account set; created empty on first use. Never fails.
TqxServerOnlinePosList& PosList(const std::string& accountSetName);

}  // namespace qx
