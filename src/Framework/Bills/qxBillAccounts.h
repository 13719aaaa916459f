// The accounts a money bill may name: the leaf accounts of the client's chart
// under the bill's account codes, found by a typed name, code or pinyin, and
// an account's name. They read the framework's account lookup table (none
// without a framework); UI thread, like that table.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qx {

// An account a money bill may name: a leaf account under one of its codes.
struct TqxBillAccount {
    int64_t Id = 0;
    std::string Name, Code, Py;
};
// Account codes written "1001,1002" (blanks and empty parts dropped).
std::vector<std::string> SplitAccountCodes(const std::string& ACodes);
// The code starts with one of the codes.
bool UnderAccountCodes(const std::string& ACode, const std::vector<std::string>& ACodes);
// The leaf accounts of the client's chart whose codes start with one of the codes ("1001,1002").
std::vector<TqxBillAccount> BillAccounts(const std::string& ACodes);
// The account a typed text names: the one of that name or code, else the only
// one whose name holds the text, whose pinyin holds it or whose code starts
// with it; 0 for none or several.
int64_t FindBillAccount(const std::vector<TqxBillAccount>& AAccounts, const std::string& AText);
// The account's name in the client's chart (its id when unknown; empty for none).
std::string BillAccountName(int64_t AId);
// The account a typed text names among AAccounts (FindBillAccount); refused,
// "“x”不是可选的账户，请输入账户名称！", when none or several.
int64_t AccountOfText(const std::vector<TqxBillAccount>& AAccounts, const std::string& AText);

}  // namespace qx
