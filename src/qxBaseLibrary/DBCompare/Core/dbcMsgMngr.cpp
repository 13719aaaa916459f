/*
 * Collects messages in order of arrival and answers queries by scanning them. Two process-wide
 * hooks let a host show a text and process its pending events; without them the text goes to the
 * error stream and ProcessMessages does nothing.
 */
#include "dbcMsgMngr.h"

#include <iostream>

namespace qx::dbc {

void TMsgManager::AddMsg(const std::string& text, TMsgType type, TObjectBase* obj) {
    msgs_.push_back(TMsgData{text, type, {}, 0, 0, obj});
}

void TMsgManager::AddScriptMsg(const std::string& text, const std::string& fileName, int posX, int posY,
                               TMsgType type) {
    msgs_.push_back(TMsgData{text, type, fileName, posX, posY, nullptr});
}

void TMsgManager::AddObjMsg(const std::string& text, TObjectBase* obj, int posX, int posY, TMsgType type) {
    msgs_.push_back(TMsgData{text, type, {}, posX, posY, obj});
}

bool TMsgManager::Get_IsMsg(TMsgType type) const {
    for (const auto& m : msgs_)
        if (m.MsgType == type) return true;
    return false;
}

int TMsgManager::Get_MsgCount(TMsgSetType types) const {
    int n = 0;
    // types is a set of bits, one for each message type, so several types can be counted in one
    // call.
    for (const auto& m : msgs_)
        if (types & MsgBit(m.MsgType)) ++n;
    return n;
}

void TMsgManager::CopyFrom(const TMsgManager* other) {
    // Null adds nothing. Copying a manager into itself doubles its list: two messages become four.
    if (!other || other == this) {
        if (other == this) {
            // The copy is needed because insert must not read from the vector it is growing;
            // reallocation would invalidate the iterators.
            auto copy = msgs_;
            msgs_.insert(msgs_.end(), copy.begin(), copy.end());
        }
        return;
    }
    msgs_.insert(msgs_.end(), other->msgs_.begin(), other->msgs_.end());
}

std::string TMsgManager::ErrSummary() const {
    std::string r;
    // A flag rather than a test for an empty result, so an empty first text still gets its
    // separator: "" and "x" give "\r\nx".
    bool first = true;
    for (const auto& m : msgs_) {
        if (m.MsgType != mt_Err) continue;
        if (!first) r += "\r\n";
        r += m.MsgText;
        first = false;
    }
    return r;
}

namespace {
TShowMessageHook& ShowHook() {
    static TShowMessageHook h;
    return h;
}
TProcessMessagesHook& PumpHook() {
    static TProcessMessagesHook h;
    return h;
}
}  // namespace

// Setting an empty hook brings back the behaviour without one.
void SetShowMessageHook(TShowMessageHook hook) { ShowHook() = std::move(hook); }
void SetProcessMessagesHook(TProcessMessagesHook hook) { PumpHook() = std::move(hook); }
void ShowMessage(const std::string& text) {
    if (ShowHook()) ShowHook()(text);
    else std::cerr << text << std::endl;  // no desktop: the text goes to the error stream
}
void ProcessMessages() {
    if (PumpHook()) PumpHook()();
}

}  // namespace qx::dbc
