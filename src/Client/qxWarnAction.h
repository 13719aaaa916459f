// The warning panel's processors: each asks the server for one figure, shows it
// in its item of the main window and opens the function with the details on a
// click. The controller owns them and refreshes them together. UI thread only.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "qxVariant.h"

namespace qx {

class TfmMain;
class TqxTipItem;

class TqxWarnProcessor {
public:
    virtual ~TqxWarnProcessor() = default;
    int32_t Count = 0;
    Variant Value;
    TfmMain* MainForm = nullptr;

    virtual bool CanProcess() = 0;
    // The item showing the figure; null without a main window (or for the chart).
    virtual TqxTipItem* GetLayoutItem() = 0;
    virtual void OpenWarningDetail() {}
    virtual void RefreshWarning() = 0;
    // What the user calls this figure (for the failure notice).
    virtual std::string Title() const = 0;
    // The user may see the figure (asked before CanProcess).
    virtual bool Permitted() { return true; }
};

// Whether the user may see an item of the panel (by the item's name; "chart" for
// the trend chart): the administrator always, anyone else with the right to the
// bill it counts or to the function that shows its figures.
bool TipItemPermitted(const std::string& item);

class TqxWarnController {
public:
    TqxWarnController();
    bool Busy = false;
    std::vector<std::unique_ptr<TqxWarnProcessor>> Processors;
    TfmMain* MainForm = nullptr;

    void SetMainForm(TfmMain* form);
    void HookClicks();
    // Refreshes every enabled processor. A processor that fails keeps its previous
    // text and the others go on; afterwards one warning names what was not read.
    void RefreshAll();
    void RegisterProcessor(std::unique_ptr<TqxWarnProcessor> p);
    // Titles of the processors the last refresh could not read.
    const std::vector<std::string>& LastFailures() const { return failures_; }
    // Server calls made by all refreshes (for checks).
    int Calls() const { return calls_; }
    void CountCall() { ++calls_; }

private:
    std::vector<std::string> failures_;
    int calls_ = 0;
};

// Made on first use (after the login), registering the processors in order.
TqxWarnController& WarnController();
bool WarnControllerExists();
void DestroyWarnController();

}  // namespace qx
