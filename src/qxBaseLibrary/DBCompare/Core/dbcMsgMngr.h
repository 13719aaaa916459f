// Message manager of the comparer: every component that can fail collects its
// informational, warning and error messages here instead of stopping at the
// first problem; the caller decides success by ErrCount and reads ErrSummary.
// Owned by one component, used on that component's thread, no lock.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qx::dbc {

class TObjectBase;

enum TMsgType : uint8_t { mt_Inf, mt_Wrn, mt_Err };
using TMsgSetType = uint8_t;  // bit 0 mt_Inf, bit 1 mt_Wrn, bit 2 mt_Err
constexpr TMsgSetType MsgBit(TMsgType t) { return TMsgSetType(1u << t); }
constexpr TMsgSetType kAllMsgTypes = 0x7;

struct TMsgData {
    std::string MsgText;
    TMsgType MsgType = mt_Inf;
    std::string FileName;
    int PosX = 0;
    int PosY = 0;
    TObjectBase* Obj = nullptr;  // not owned
    void Assign(const TMsgData& o) { *this = o; }
};

class TMsgManager {
public:
    TMsgManager() = default;
    TMsgManager(const TMsgManager&) = delete;
    TMsgManager& operator=(const TMsgManager&) = delete;

    void Clear() { msgs_.clear(); }
    void AddMsg(const std::string& text, TMsgType type, TObjectBase* obj = nullptr);
    void AddScriptMsg(const std::string& text, const std::string& fileName, int posX, int posY, TMsgType type);
    void AddObjMsg(const std::string& text, TObjectBase* obj, int posX, int posY, TMsgType type);

    bool Get_IsMsg(TMsgType type) const;
    bool GetIsErr() const { return Get_IsMsg(mt_Err); }
    bool GetIsWrn() const { return Get_IsMsg(mt_Wrn); }
    bool GetIsInf() const { return Get_IsMsg(mt_Inf); }
    bool GetIsMsg() const { return !msgs_.empty(); }
    int Get_MsgCount(TMsgSetType types) const;
    int GetMsgCount() const { return Get_MsgCount(kAllMsgTypes); }
    int GetErrCount() const { return Get_MsgCount(MsgBit(mt_Err)); }
    int GetWrnCount() const { return Get_MsgCount(MsgBit(mt_Wrn)); }
    int GetInfCount() const { return Get_MsgCount(MsgBit(mt_Inf)); }

    // Appends copies of the other manager's messages; nullptr is ignored.
    void CopyFrom(const TMsgManager* other);
    // Texts of all error messages in order, joined by CR LF; empty without errors.
    std::string ErrSummary() const;

    const std::vector<TMsgData>& Messages() const { return msgs_; }

private:
    std::vector<TMsgData> msgs_;
};

// User-interface hooks. Without an installed hook the message box writes its
// text to standard error (a service has no desktop) and the message pump does
// nothing; a host with windows installs its own. nullptr restores the default.
using TShowMessageHook = std::function<void(const std::string& text)>;
using TProcessMessagesHook = std::function<void()>;
void SetShowMessageHook(TShowMessageHook hook);
void SetProcessMessagesHook(TProcessMessagesHook hook);
void ShowMessage(const std::string& text);
void ProcessMessages();

}  // namespace qx::dbc
