// An offscreen client of a bench server: its own folder holding the chosen
// modules, a main window with bars and pages, the framework, and the
// administrator logged in on the demo set.
#pragma once
#include <QMainWindow>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "qxBars.h"
#include "qxClientModuleManager.h"
#include "qxClientPaths.h"
#include "qxClientUtils.h"
#include "qxFramework.h"
#include "qxLogin.h"

namespace qx::bench {

struct BenchClient {
    QMainWindow window;
    TqxClientModuleManager host;

    // Modules as (built library, its name in the client folder). False, with the
    // reason printed, when the server does not answer or the login fails.
    bool Start(uint16_t port, const std::vector<std::pair<std::string, std::string>>& modules) {
        namespace fs = std::filesystem;
        bool up = false;
        for (int i = 0; i < 600 && !up; ++i) {
            up = TestConnect("127.0.0.1", port, 0.2);
            if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        if (!up) {
            std::fprintf(stderr, "qxServer did not start\n");
            return false;
        }
        char tmpl[] = "/tmp/qx-bench-client-XXXXXX";
        const fs::path client = fs::path(::mkdtemp(tmpl)) / "Client";
        fs::create_directories(client / "Config");
        ::setenv("XDG_CONFIG_HOME", (client.parent_path() / "xdg").c_str(), 1);
        for (const auto& [file, name] : modules) fs::copy_file(file, client / name);
        SetClientFolder(client.string());
        std::ofstream(client / "Config/qxClient.xml")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><qxClient><CommonConfig><UserId>0</UserId><Server>127.0.0.1"
               "</Server><Port>"
            << port << "</Port><ProfileName>演示账套</ProfileName></CommonConfig></qxClient>";
        SetDialogPresenter([](const TqxDialogRequest&) { return pdrOk; });
        auto* bars = new ui::BarManager(&window);
        auto* pages = new ui::PageControl(&window);
        window.setCentralWidget(pages);
        window.resize(1280, 800);
        window.show();
        host.BarManager = bars;
        host.PageControl = pages;
        TqxFramework::InitFramework(host, 1, 1);
        auto& login = LoginObject();
        login.LoginInfo().UserId = 0;
        login.LoginInfo().Password = "";
        std::string error;
        if (!login.TryLogin(error)) {
            std::fprintf(stderr, "login failed: %s\n", error.c_str());
            return false;
        }
        return true;
    }
};

}  // namespace qx::bench
