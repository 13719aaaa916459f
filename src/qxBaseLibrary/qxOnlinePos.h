// The retail terminals logged in to one account set, keyed by PosId (ascending),
// and the list's XML form (root "PosList", GBK bytes declared GB2312). Every
// operation locks the list itself; Lock/Unlock (re-entrant) give a caller a
// consistent view over several calls. Terminals are shared: one handed to a caller
// stays valid when another thread removes it or rebuilds the list.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "qxTypeInfo.h"

namespace qx {

// One logged-in terminal.
class TqxOnlinePos : public TObject {
public:
    int64_t PosId = 0;
    int64_t UserId = 0;
    std::string UserCode;
    std::string UserName;
    std::string SessionId;

    static const PropTable& Table();
    std::string ClassName() const override { return "TqxOnlinePos"; }
    const PropTable& Properties() const override { return Table(); }
};

using TqxOnlinePosPtr = std::shared_ptr<TqxOnlinePos>;

class TqxPosList {
public:
    TqxPosList() = default;
    TqxPosList(const TqxPosList&) = delete;
    TqxPosList& operator=(const TqxPosList&) = delete;
    virtual ~TqxPosList() = default;

    // Stores pos under its PosId. With replace a stored terminal of that id is
    // dropped first; without it a stored terminal stays and false is answered.
    bool AddPos(TqxOnlinePosPtr pos, bool replace = true);
    // Null when absent. The session form ignores letter case and answers the
    // first match in ascending PosId order.
    TqxOnlinePosPtr FindPos(int64_t posId) const;
    TqxOnlinePosPtr FindPos(std::string_view sessionId) const;
    // Absent ids or sessions are no error; the session form removes one terminal only.
    void RemovePos(int64_t posId);
    void RemovePos(std::string_view sessionId);
    void RemovePos(const TqxOnlinePos& pos) { RemovePos(pos.PosId); }
    void Clear();

    std::size_t Count() const;
    // The terminals in ascending PosId order.
    std::vector<TqxOnlinePosPtr> Items() const;

    // GBK bytes of the list document.
    std::string ToXML() const;
    // Rebuilds the list from a document (root name not examined; a later child with
    // the same PosId replaces an earlier one). Malformed text or a refused value
    // throws and leaves the list as it was.
    void FromXML(std::string_view xml);

    void Lock() const { lock_.lock(); }
    void Unlock() const { lock_.unlock(); }

private:
    mutable std::recursive_mutex lock_;
    std::map<int64_t, TqxOnlinePosPtr> items_;
};

}  // namespace qx
