// The installed tree (cmake --install) as a machine holds it: where its programs and
// libraries look for libraries, a root-run server whose library folder another user may
// write or whose loader search path names the current folder, and the restore tool
// started where the packages it restores, and the system's fonts, are hidden.
#include <gtest/gtest.h>

#include <elf.h>
#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "qxRestoreIni.h"
#include "qxTestSupport.h"

using namespace qx;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const fs::path kInstalled = QX_RESTORE_INSTALLED;

// The run-time search path an ELF file names: the entries of its RPATH and RUNPATH;
// nullopt for a file that is not a 64-bit ELF file.
std::optional<std::vector<std::string>> SearchPathOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    Elf64_Ehdr eh{};
    if (!in.read(reinterpret_cast<char*>(&eh), sizeof eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
        eh.e_ident[EI_CLASS] != ELFCLASS64)
        return std::nullopt;
    std::vector<Elf64_Phdr> ph(eh.e_phnum);
    in.seekg(static_cast<std::streamoff>(eh.e_phoff));
    if (!in.read(reinterpret_cast<char*>(ph.data()), static_cast<std::streamsize>(ph.size() * sizeof(Elf64_Phdr))))
        return std::nullopt;
    // Where an address of the loaded image lies in the file.
    auto offsetOf = [&](Elf64_Addr at) -> std::optional<Elf64_Off> {
        for (const auto& p : ph)
            if (p.p_type == PT_LOAD && at >= p.p_vaddr && at < p.p_vaddr + p.p_filesz) return at - p.p_vaddr + p.p_offset;
        return std::nullopt;
    };
    std::vector<std::string> entries;
    for (const auto& p : ph) {
        if (p.p_type != PT_DYNAMIC) continue;
        std::vector<Elf64_Dyn> dyn(p.p_filesz / sizeof(Elf64_Dyn));
        in.seekg(static_cast<std::streamoff>(p.p_offset));
        in.read(reinterpret_cast<char*>(dyn.data()), static_cast<std::streamsize>(dyn.size() * sizeof(Elf64_Dyn)));
        Elf64_Addr strtab = 0;
        std::vector<Elf64_Xword> paths;
        for (const auto& d : dyn) {
            if (d.d_tag == DT_STRTAB) strtab = d.d_un.d_ptr;
            if (d.d_tag == DT_RPATH || d.d_tag == DT_RUNPATH) paths.push_back(d.d_un.d_val);
        }
        const auto table = offsetOf(strtab);
        for (const Elf64_Xword at : paths) {
            if (!table) return std::vector<std::string>{"(unreadable)"};
            in.clear();
            in.seekg(static_cast<std::streamoff>(*table + at));
            std::string text;
            std::getline(in, text, '\0');
            std::istringstream split(text);
            for (std::string entry; std::getline(split, entry, ':');) entries.push_back(entry);
        }
    }
    return entries;
}

// Runs the program with its arguments (in the folder `in` and with LD_LIBRARY_PATH set to
// `libraryPath`, when given); answers its exit status and what it wrote.
std::pair<int, std::string> RunProgram(const std::vector<std::string>& args, const fs::path& output,
                                       const fs::path& in = {}, const char* libraryPath = nullptr,
                                       std::chrono::seconds wait = 120s) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        test::JoinOwnGroup();
        const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        if (!in.empty() && ::chdir(in.c_str()) != 0) ::_exit(126);
        if (libraryPath) ::setenv("LD_LIBRARY_PATH", libraryPath, 1);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    test::StartedGroup(pid);
    const auto status = test::EndGroup(pid, 0, wait);
    const int code = !status ? -1 : WIFEXITED(*status) ? WEXITSTATUS(*status) : 128 + WTERMSIG(*status);
    return {code, fs::exists(output) ? test::ReadFile(output) : std::string()};
}

}  // namespace

// Every program and library of the tree finds its libraries beside it or in a folder
// below it, never above it: a folder above the restore tool (in the install root) lies
// outside the tree, where others may put a library a root-run program would load.
TEST(InstalledTree, EveryProgramAndLibraryLooksForLibrariesOnlyBesideOrBelowItself) {
    size_t elf = 0;
    std::set<std::string> named;
    for (const auto& e : fs::recursive_directory_iterator(kInstalled)) {
        if (!e.is_regular_file() || e.is_symlink()) continue;
        const auto entries = SearchPathOf(e.path());
        if (!entries) continue;
        ++elf;
        const std::string file = fs::relative(e.path(), kInstalled).string();
        for (const std::string& entry : *entries) {
            named.insert(entry);
            const bool origin = entry == "$ORIGIN" || entry.rfind("$ORIGIN/", 0) == 0;
            bool below = origin;
            for (const auto& step : fs::path(entry)) below = below && step != "..";
            EXPECT_TRUE(below) << file << ": " << entry;
        }
    }
    EXPECT_GT(elf, 40u) << "the programs, the libraries, the plug-ins and what the restore tool ships with";
    EXPECT_EQ(SearchPathOf(kInstalled / "lib/qxSysRestoreWindow"), std::vector<std::string>{"$ORIGIN"})
        << "the restore tool's window finds what it ships with in lib/";
    EXPECT_EQ(SearchPathOf(kInstalled / "qxSysRestore"), std::vector<std::string>{})
        << "the restore tool loads nothing from the tree before it has judged it";
}

// Every program and library the build makes names only absolute folders, or folders
// from its own, for its libraries: an empty element of RUNPATH (as CMake pads a build
// tree's for the install path) or a relative one is the current folder or one below it,
// where whoever may write it puts a library that a root-run program of the build tree
// (a bench's server) loads before its first line.
TEST(BuildTree, EveryProgramAndLibraryLooksForLibrariesOnlyInAbsoluteOrItsOwnFolders) {
    size_t elf = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(test::BinaryDir(), fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        // Other tests make and remove their files meanwhile.
        std::error_code gone;
        if (!it->is_regular_file(gone) || it->is_symlink(gone)) continue;
        const auto entries = SearchPathOf(it->path());
        if (!entries || entries->empty()) continue;
        ++elf;
        for (const std::string& entry : *entries) {
            const bool absolute = !entry.empty() && entry[0] == '/';
            const bool origin = entry == "$ORIGIN" || entry.rfind("$ORIGIN/", 0) == 0;
            EXPECT_TRUE(absolute || origin) << it->path() << ": \"" << entry << "\"";
        }
    }
    EXPECT_FALSE(ec) << ec.message();
    EXPECT_GT(elf, 100u) << "the programs, libraries, plug-ins, tests and benches with a search path";
}

// No shipped program or library can be stopped at the upgrade's points: the observer
// that does it is built into the tests' own build of the server only.
TEST(InstalledTree, NoShippedProgramOrLibraryHoldsTheTestsKillPoints) {
    size_t ours = 0;
    for (const char* folder : {"", "Server", "Client"})
        for (const auto& e : fs::directory_iterator(kInstalled / folder)) {
            if (!e.is_regular_file() || !SearchPathOf(e.path())) continue;
            ++ours;
            EXPECT_EQ(test::ReadFile(e.path()).find("QX_UPGRADE_KILL"), std::string::npos) << e.path();
        }
    EXPECT_GT(ours, 20u);
}

namespace {

// A server folder of root's at `server`: the installed server's programs and libraries
// (hard links), its Data, Config and Profiles.xml root's too.
void RootsServer(const fs::path& server) {
    fs::create_directories(server / "Config");
    fs::create_directories(server / "Data");
    for (const auto& e : fs::directory_iterator(kInstalled / "Server"))
        if (e.is_regular_file() && !e.is_symlink() && SearchPathOf(e.path()))
            fs::create_hard_link(e.path(), server / e.path().filename());
    fs::copy_file(kInstalled / "Server/Config/Profiles.xml", server / "Config/Profiles.xml");
}

// RootsServer with Data, Config and Profiles.xml the service user's.
void ServiceUsersServer(const fs::path& server, const test::OtherUser& service) {
    RootsServer(server);
    for (const char* item : {"Data", "Config", "Config/Profiles.xml"})
        ASSERT_EQ(::chown((server / item).c_str(), service.uid, service.gid), 0) << item;
}

}  // namespace

// A root-run command of a server whose program folder, which its libraries come from,
// belongs to the service user, or whose folder is root's but holds a library or program
// file he may rewrite (his own, open to others, or writable by his group), refuses to go
// on: the libraries are loaded already, and it says so. With every one root's alone, the
// same command works as the service user on its Data and Config.
TEST(InstalledTree, ARootRunServerRefusesALibraryFolderOrFileAnotherUserMayWrite) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    const test::OtherUser service = test::TheOtherUser();
    const std::string loaded = "：载入器在程序启动之前已经在这里找过库，别人放在这里的库可能已经以 root 运行过。";
    struct Case {
        const char* name;
        const char* file;  // the file made his, or open to others; nullptr: the folder is his
        uid_t owner;
        gid_t group;
        fs::perms mode;
        std::string said;  // {server} for the folder
    };
    const auto sound = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                       fs::perms::others_exec;
    const std::vector<Case> cases{
        {"the folder is his", nullptr, 0, 0, sound,
         "程序从目录 {server} 载入库，而目录 {server} 属于用户 " + service.name + "，该用户可以在其中放入或换掉文件" + loaded},
        {"a library is his", "libqxPrivilege.so", service.uid, service.gid, sound,
         "程序从目录 {server} 载入库 {server}/libqxPrivilege.so，而文件 {server}/libqxPrivilege.so 属于用户 " +
             service.name + "，该用户可以改写它" + loaded},
        {"a library is root's, anyone may write it", "libqxRtl.so", 0, 0, fs::perms::all,
         "程序从目录 {server} 载入库 {server}/libqxRtl.so，而文件 {server}/libqxRtl.so 属于 root，但其他用户可以写入（权限 "
         "0777）" + loaded},
        {"a library is root's, his group may write it", "libqxXml.so", 0, service.gid, sound | fs::perms::group_write,
         "程序从目录 {server} 载入库 {server}/libqxXml.so，而文件 {server}/libqxXml.so 属于 root，但其他用户可以写入（权限 "
         "0775）" + loaded},
        {"the program is his", "qxServer", service.uid, service.gid, sound,
         "程序文件 {server}/qxServer 属于用户 " + service.name + "，该用户可以改写它：本程序已经以 root 运行"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const fs::path server = dir / "Server";
        ASSERT_NO_FATAL_FAILURE(ServiceUsersServer(server, service));
        const std::vector<std::string> list{(server / "qxServer").string(), "--list-profiles"};
        const auto [works, worked] = RunProgram(list, dir / "works.txt");
        EXPECT_EQ(works, 0) << worked;
        EXPECT_NE(worked.find("已改以该用户"), std::string::npos) << worked;

        if (c.file) {
            // A file of its own in place of the link to the installed one.
            const fs::path file = server / c.file;
            fs::remove(file);
            fs::copy_file(kInstalled / "Server" / c.file, file);
            ASSERT_EQ(::chown(file.c_str(), c.owner, c.group), 0);
            fs::permissions(file, c.mode);
        } else {
            ASSERT_EQ(::chown(server.c_str(), service.uid, service.gid), 0);
        }
        const auto [refused, said] = RunProgram(list, dir / "refused.txt");
        EXPECT_EQ(refused, 1) << said;
        std::string expected = "以 root 运行不能继续：" + c.said;
        for (size_t at; (at = expected.find("{server}")) != std::string::npos;) expected.replace(at, 8, server.string());
        EXPECT_NE(said.find(expected), std::string::npos) << said;
    }
}

// Root runs a command of a server whose folders are sound from the service user's Data
// folder, where that user has put a library the server loads, with a loader search path
// that names the current folder: by an empty element, or by a relative one. The planted
// library is loaded (the loader looks there before the program's own folder), so the
// command refuses to go on, naming the element and the folder.
TEST(InstalledTree, ARootRunServerRefusesAnEmptyOrRelativeElementOfTheLoadersSearchPath) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    test::TempDir dir;
    const fs::path server = dir / "Server";
    const test::OtherUser service = test::TheOtherUser();
    ASSERT_NO_FATAL_FAILURE(ServiceUsersServer(server, service));
    // The service user's copy of a library the server loads, in his Data and in Data/lib.
    fs::create_directories(server / "Data/lib");
    for (const fs::path& to : {server / "Data/libqxPrivilege.so", server / "Data/lib/libqxPrivilege.so"}) {
        fs::copy_file(server / "libqxPrivilege.so", to);
        ASSERT_EQ(::chown(to.c_str(), service.uid, service.gid), 0);
    }
    const std::vector<std::string> list{(server / "qxServer").string(), "--list-profiles"};
    const auto [works, worked] = RunProgram(list, dir / "works.txt", server / "Data", "/usr/local/lib");
    EXPECT_EQ(works, 0) << worked;

    const struct {
        const char* path;
        std::string named;
    } cases[] = {{":/usr/local/lib", "LD_LIBRARY_PATH（:/usr/local/lib）中有空项，即当前目录 " + (server / "Data").string()},
                 {"/usr/local/lib;;", "LD_LIBRARY_PATH（/usr/local/lib;;）中有空项，即当前目录 " + (server / "Data").string()},
                 {"lib:/usr/local/lib", "LD_LIBRARY_PATH 中有相对目录 lib（相对于当前目录 " + (server / "Data").string()}};
    for (const auto& c : cases) {
        const auto [refused, said] = RunProgram(list, dir / "refused.txt", server / "Data", c.path);
        EXPECT_EQ(refused, 1) << c.path << ": " << said;
        EXPECT_NE(said.find("以 root 运行不能继续：库的搜索路径 " + c.named), std::string::npos) << c.path << ": " << said;
    }
}

// Root starts the control window of a server whose folders are root's (it stays root),
// where Qt also looks for plug-ins in the program's folder: a folder there of another
// user's (with a platform plug-in that leaves a mark), a file of his in a folder of root's
// there, or Qt's settings file there his. The window does not start, the log says why, and
// nothing of his is loaded or opened.
TEST(InstalledTree, ARootRunServerWindowRefusesAPlugInFolderOrSettingsBesideItAnotherUserMayChange) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    const test::OtherUser service = test::TheOtherUser();
    const std::string loads = "：以 root 运行时会载入别人放入的文件。请把它交给 root 并去掉其他用户的写入权限。";
    const std::string fromBeside = "以 root 运行不能继续：程序也从它所在的目录 {server} 下的目录（如 platforms）载入插件，而";
    struct Case {
        const char* name;
        const char* planted;  // below the server folder: the planted plug-in, or qt.conf
        bool folderIsHis;     // the folder it lies in is his too
        std::string said;     // {server} for the folder
    } cases[] = {
        {"a plug-in folder of his", "platforms/libqoffscreen.so", true,
         fromBeside + "目录 {server}/platforms 属于用户 " + service.name},
        {"a plug-in of his in root's folder", "styles/libqplanted.so", false,
         fromBeside + "文件 {server}/styles/libqplanted.so 属于用户 " + service.name + "，该用户可以改写它" + loads},
        {"Qt's settings his", "qt.conf", false,
         "以 root 运行不能继续：程序读取 Qt 的设置文件 {server}/qt.conf（它可以指定插件目录），而文件 {server}/qt.conf 属于用户 " +
             service.name + "，该用户可以改写它：以 root 运行时会按别人写入的设置载入插件。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const fs::path server = dir / "Server", planted = server / c.planted;
        ASSERT_NO_FATAL_FAILURE(RootsServer(server));
        fs::create_directories(planted.parent_path());
        if (planted.extension() == ".so") fs::copy_file(QX_PLANTED_PLATFORM, planted);
        else test::WriteFile(planted, "[Paths]\nPlugins = " + (dir / "his").string() + "\n");
        ASSERT_EQ(::chown(planted.c_str(), service.uid, service.gid), 0);
        if (c.folderIsHis) {
            ASSERT_EQ(::chown(planted.parent_path().c_str(), service.uid, service.gid), 0);
        }
        const fs::path mark = dir / "mark";
        ::setenv("QX_PLANTED_MARK", mark.c_str(), 1);
        test::FileWatch watch({planted.parent_path()});
        ASSERT_TRUE(watch.Watching(1));
        const auto [code, said] =
            RunProgram({(server / "qxServer").string(), "--window", "--root", server.string(), "--address", "127.0.0.1",
                        "--port", std::to_string(test::ReservePort())},
                       dir / "said.txt", {}, nullptr, 60s);
        ::unsetenv("QX_PLANTED_MARK");
        std::string expected = c.said;
        for (size_t at; (at = expected.find("{server}")) != std::string::npos;) expected.replace(at, 8, server.string());
        EXPECT_EQ(code, 1) << said;
        EXPECT_NE(said.find(expected), std::string::npos) << said;
        EXPECT_FALSE(fs::exists(mark)) << test::ReadFile(mark);
        std::set<std::string> touched = watch.Touched();
        touched.erase((server / "qxServer").string());  // the program itself, beside qt.conf
        for (const auto& e : fs::directory_iterator(server))
            if (e.path().extension() == ".so") touched.erase(e.path().string());
        EXPECT_EQ(touched, std::set<std::string>{});
    }
}

namespace {

using test::FileWatch;

// A copy of the installed tree at `root`: folders made anew, the files hard links (read only).
void CopyInstalledTree(const fs::path& root) {
    fs::create_directories(root);
    fs::copy(kInstalled, root, fs::copy_options::recursive | fs::copy_options::copy_symlinks |
                                   fs::copy_options::create_hard_links);
}

// Puts a file of the other user's at `to` (in place of the link to the installed one): a
// copy of `from`.
void PlantAsOtherUser(const fs::path& from, const fs::path& to, const test::OtherUser& user) {
    fs::remove(to);
    fs::copy_file(from, to);
    ASSERT_EQ(::chown(to.c_str(), user.uid, user.gid), 0) << to;
}

}  // namespace

// Run by root, the restore tool judges every folder it would load a library, plug-in or
// font from, and the install root, before the window library starts, and stops naming
// the first it may not trust: it loads nothing there (the planted platform plug-in leaves
// no mark, no file of the service user's is opened) and shows no window.
TEST(InstalledTree, ARootRunRestoreToolLoadsNothingFromAFolderAnotherUserMayChange) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    const test::OtherUser service = test::TheOtherUser();
    const std::string kFromLib = "程序从目录 {root}/lib 及其下的目录载入库、插件和字体，而";
    struct Case {
        const char* name;
        const char* his;      // the folder below the root he owns, or whose file he replaced; "" for none
        bool folderIsHis;     // the folder itself is his, not only its file
        const char* library;  // LD_LIBRARY_PATH, when set
        mode_t rootMode;      // of the install root
        std::string said;     // what the refusal names ({root}, {cwd})
    } cases[] = {
        {"a platform plug-in folder of the service user's", "lib/plugins/platforms", true, nullptr, 0755,
         kFromLib + "目录 {root}/lib/plugins/platforms 属于用户 " + service.name},
        {"a platform plug-in file of his in root's folder", "lib/plugins/platforms", false, nullptr, 0755,
         kFromLib + "文件 {root}/lib/plugins/platforms/libqoffscreen.so 属于用户 " + service.name},
        {"a font folder of his", "lib/fonts", true, nullptr, 0755, kFromLib + "目录 {root}/lib/fonts 属于用户 " + service.name},
        {"an install root others may write", "", false, nullptr, 01777,
         "程序所在的目录 {root} 属于 root，但其他用户可以写入（权限 1777）"},
        {"an empty element of the loader's path", "", false, ":/usr/local/lib", 0755,
         "库的搜索路径 LD_LIBRARY_PATH（:/usr/local/lib）中有空项，即当前目录 {cwd}：载入器在程序启动之前已经在这里找过库，"
         "别人放在这里的库可能已经以 root 运行过。请不带 LD_LIBRARY_PATH 运行 root 的命令"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const fs::path root = dir / "qx", cwd = dir / "his";
        ASSERT_NO_FATAL_FAILURE(CopyInstalledTree(root));
        fs::create_directories(cwd);
        ASSERT_EQ(::chown(cwd.c_str(), service.uid, service.gid), 0);
        std::vector<fs::path> watched{cwd};
        if (*c.his) {
            const fs::path folder = root / c.his;
            watched.push_back(folder);
            for (const auto& e : fs::directory_iterator(folder)) {
                const bool plugin = e.path().filename() == "libqoffscreen.so";
                if (c.folderIsHis || plugin) {
                    const fs::path from = plugin ? fs::path(QX_PLANTED_PLATFORM) : kInstalled / fs::relative(e.path(), root);
                    ASSERT_NO_FATAL_FAILURE(PlantAsOtherUser(from, e.path(), service));
                }
            }
            if (c.folderIsHis) {
                ASSERT_EQ(::chown(folder.c_str(), service.uid, service.gid), 0);
            }
        }
        ASSERT_EQ(::chmod(root.c_str(), c.rootMode), 0);
        const fs::path mark = dir / "mark";
        ::setenv("QX_PLANTED_MARK", mark.c_str(), 1);
        FileWatch watch(watched);
        ASSERT_TRUE(watch.Watching(watched.size()));
        const auto [code, said] = RunProgram({(root / "qxSysRestore").string()}, dir / "said.txt", cwd, c.library, 30s);
        ::unsetenv("QX_PLANTED_MARK");
        std::string expected = "一键还原：以 root 运行不能还原：" + c.said;
        for (const auto& [from, to] : {std::pair{"{root}", root.string()}, std::pair{"{cwd}", cwd.string()}})
            for (size_t at; (at = expected.find(from)) != std::string::npos;) expected.replace(at, std::strlen(from), to);
        EXPECT_EQ(code, 1) << said;
        EXPECT_NE(said.find(expected), std::string::npos) << said;
        EXPECT_FALSE(fs::exists(mark)) << test::ReadFile(mark);
        EXPECT_EQ(watch.Touched(), std::set<std::string>{});
    }
}

namespace {

// The regular files (not links) that a command lists one per line, those whose path
// holds `part` when given.
std::vector<std::string> ListedFiles(const std::string& command, const std::string& part = {}) {
    std::vector<std::string> files;
    FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!p) return files;
    char line[4096];
    while (std::fgets(line, sizeof line, p)) {
        std::string path(line);
        while (!path.empty() && path.back() == '\n') path.pop_back();
        std::error_code ec;
        if ((part.empty() || path.find(part) != std::string::npos) && fs::is_regular_file(fs::symlink_status(path, ec)))
            files.push_back(path);
    }
    ::pclose(p);
    return files;
}

// The library files of the packages the restore tool restores (the [Libraries] of its
// sysinfo.ini: Qt, pugixml, ...), the C library's left out.
std::vector<std::string> RestoredLibraryFiles() {
    const TqxIniFile info = TqxIniFile::Load(kInstalled / "sysinfo.ini");
    std::set<std::string> packages;
    for (const auto& [library, package] : info.Section("Libraries"))
        if (package != "libc6") packages.insert(package);
    std::vector<std::string> files;
    for (const std::string& package : packages)
        for (const std::string& f : ListedFiles("dpkg-query -L " + package, "/lib/")) files.push_back(f);
    return files;
}

// The restore tool of the install root `root` started under the test's display in a mount
// namespace of its own, where each of `hidden` reads as empty, each folder of `emptied` is
// an empty one of root's (mode 0700) and, with noFontCache, the system's font cache folder
// is empty; ended with the object. `probe`, a file of `hidden`, must read empty there.
class HiddenTool {
public:
    HiddenTool(const std::vector<std::string>& hidden, const std::string& probe, bool noFontCache,
               const std::vector<std::pair<std::string, std::string>>& env = {}, const fs::path& root = kInstalled,
               const std::vector<std::string>& emptied = {}) {
        int report[2];
        if (::pipe2(report, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            test::JoinOwnGroup();
            auto fail = [&](const std::string& why) {
                (void)!::write(report[1], why.data(), why.size());
                ::_exit(3);
            };
            const uid_t uid = ::geteuid();
            const gid_t gid = ::getegid();
            if (::unshare(uid == 0 ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS) != 0)
                fail(std::string("unshare: ") + std::strerror(errno));
            if (uid != 0) {
                test::WriteFile("/proc/self/setgroups", "deny");
                test::WriteFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1");
                test::WriteFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
            }
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                fail(std::string("mount: ") + std::strerror(errno));
            for (const std::string& file : hidden)
                if (::mount("/dev/null", file.c_str(), nullptr, MS_BIND, nullptr) != 0)
                    fail("mount " + file + ": " + std::strerror(errno));
            for (const std::string& folder : emptied)
                if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=1m,mode=0700") != 0)
                    fail("mount " + folder + ": " + std::strerror(errno));
            if (noFontCache && fs::is_directory("/var/cache/fontconfig") &&
                ::mount("tmpfs", "/var/cache/fontconfig", "tmpfs", 0, "size=1m") != 0)
                fail(std::string("mount the font cache: ") + std::strerror(errno));
            // The set-up happened: the probe reads as empty here.
            char byte = 0;
            const int fd = ::open(probe.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || ::read(fd, &byte, 1) != 0) fail(probe + " is not hidden");
            ::close(fd);
            const int out = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            ::dup2(out, 1);
            ::dup2(out, 2);
            ::setenv("HOME", dir_.path().c_str(), 1);
            ::setenv("XDG_CACHE_HOME", (dir_ / "cache").c_str(), 1);
            ::unsetenv("QT_QPA_PLATFORM");
            for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
            const std::string exe = (root / "qxSysRestore").string();
            ::execl(exe.c_str(), exe.c_str(), nullptr);
            fail("exec: " + std::string(std::strerror(errno)));
        }
        ::close(report[1]);
        if (pid_ <= 0) return;
        test::StartedGroup(pid_);
        guard_.emplace(pid_, SIGTERM, 10s);
        bool ended = false;
        siginfo_t end{};
        const auto until = std::chrono::steady_clock::now() + 60s;
        while (!window && !ended && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(200ms);
            end = {};
            ended = ::waitid(P_PID, static_cast<id_t>(pid_), &end, WEXITED | WNOHANG | WNOWAIT) == 0 && end.si_pid == pid_;
            const auto ids = ListedWindows();
            if (!ids.empty()) window = ids.front();
        }
        char buf[512];
        for (ssize_t n; (n = ::read(report[0], buf, sizeof buf)) > 0;) noNamespace.append(buf, static_cast<size_t>(n));
        ::close(report[0]);
        if (!(ended && end.si_code == CLD_EXITED && end.si_status == 3)) noNamespace.clear();
    }
    // What it wrote.
    std::string Said() const { return fs::exists(log_) ? test::ReadFile(log_) : std::string(); }
    // A path as the tool sees it, in its mount namespace.
    fs::path Seen(const fs::path& path) const {
        return fs::path("/proc") / std::to_string(pid_) / "root" / path.relative_path();
    }
    // The visible windows named as its window is.
    static std::vector<unsigned long> ListedWindows() {
        std::vector<unsigned long> ids;
        FILE* p = ::popen("xdotool search --onlyvisible --name '一键还原' 2>/dev/null", "r");
        if (!p) return ids;
        char line[64];
        while (std::fgets(line, sizeof line, p)) ids.push_back(std::strtoul(line, nullptr, 10));
        ::pclose(p);
        return ids;
    }
    unsigned long window = 0;  // its window's X id, once shown
    std::string noNamespace;   // why it could not start: no mount namespace here

private:
    test::TempDir dir_;
    fs::path log_ = dir_ / "qxSysRestore.log";
    pid_t pid_ = -1;
    std::optional<test::GroupGuard> guard_;
};

// The welcome line at the top of a window, once it is drawn and stays the same (at most
// 30 s): the rows above the first control, as the display shows them.
QImage CaptionOf(unsigned long window) {
    QImage last;
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(300ms);
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(window).toImage();
        if (shot.height() < 40) continue;
        const QImage caption = shot.copy(0, 0, shot.width(), 32).convertToFormat(QImage::Format_RGB32);
        bool ink = false;
        for (int y = 0; y < caption.height() && !ink; ++y)
            for (int x = 0; x < caption.width() && !ink; ++x) ink = caption.pixel(x, y) != caption.pixel(0, 0);
        if (ink && caption == last) return caption;
        last = ink ? caption : QImage();
    }
    return {};
}

// A GUI application of the test's own on the display (for grabbing another program's window).
QGuiApplication& DisplayApplication() {
    static int argc = 1;
    static char name[] = "sysRestoreTests";
    static char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    static QGuiApplication app(argc, argv);
    return app;
}

}  // namespace

// The restore tool starts, and shows its window, in a mount namespace where every file of
// the packages it restores (the [Libraries] of its sysinfo.ini: Qt, pugixml, ...) reads as
// empty, the C library's alone left: what it needs ships with it in lib/.
TEST(SysRestoreUnderXvfb, TheInstalledToolStartsWhereThePackagesItRestoresAreHidden) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    const std::vector<std::string> hidden = RestoredLibraryFiles();
    const fs::path systemsWidgets = fs::canonical("/usr/lib/x86_64-linux-gnu/libQt6Widgets.so.6");
    ASSERT_NE(std::find(hidden.begin(), hidden.end(), systemsWidgets.string()), hidden.end())
        << "the install information lists the Qt it restores";
    HiddenTool tool(hidden, systemsWidgets.string(), false);
    if (!tool.noNamespace.empty()) GTEST_SKIP() << "no mount namespace here: " << tool.noNamespace;
    EXPECT_NE(tool.window, 0u) << tool.Said();
}

// Where the system has no font at all (every font file it lists reads as empty, its font
// cache is empty) and the packages the tool restores are hidden as above, the tool's
// window shows its welcome line in the Chinese font it ships with, exactly as it does
// where the system's fonts are there: no empty boxes.
TEST(SysRestoreUnderXvfb, ItsWindowShowsChineseInItsOwnFontWhereTheSystemHasNoFont) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    DisplayApplication();
    const std::vector<std::string> libraries = RestoredLibraryFiles();
    std::vector<std::string> fonts = ListedFiles("fc-list : file | sed 's/: *$//'");
    const std::string systemsFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
    ASSERT_NE(std::find(fonts.begin(), fonts.end(), systemsFont), fonts.end()) << "the system's Chinese font is listed";
    std::vector<std::string> hidden = libraries;
    hidden.insert(hidden.end(), fonts.begin(), fonts.end());
    ASSERT_TRUE(HiddenTool::ListedWindows().empty()) << "another window of its name";

    QImage withFonts, withoutFonts;
    {
        HiddenTool tool(libraries, libraries.front(), false);
        if (!tool.noNamespace.empty()) GTEST_SKIP() << "no mount namespace here: " << tool.noNamespace;
        ASSERT_NE(tool.window, 0u) << tool.Said();
        withFonts = CaptionOf(tool.window);
    }
    {
        HiddenTool tool(hidden, systemsFont, true);
        ASSERT_NE(tool.window, 0u) << tool.Said();
        withoutFonts = CaptionOf(tool.window);
    }
    ASSERT_FALSE(withFonts.isNull()) << "the welcome line was drawn";
    ASSERT_FALSE(withoutFonts.isNull()) << "the welcome line was drawn without the system's fonts";
    EXPECT_EQ(withoutFonts, withFonts) << "the same glyphs, not empty boxes";
}

// Run by root with variables that name the service user's folders (another platform
// plug-in folder, other plug-in folders, another font configuration, his home with its
// fonts and font settings), the tool shows its window, and its Chinese, all the same,
// but takes nothing from there: no planted plug-in runs, no file there is read, and it
// says which variables it did not use.
TEST(SysRestoreUnderXvfb, RunByRootItTakesNoPlugInOrFontFromFoldersItsEnvironmentNames) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    DisplayApplication();
    ASSERT_TRUE(HiddenTool::ListedWindows().empty()) << "another window of its name";
    test::TempDir dir;
    const fs::path his = dir / "his";
    const std::vector<fs::path> folders{his, his / "platforms", his / "plugins", his / "plugins/platforms", his / "fonts",
                                        his / "conf", his / "home", his / "home/.fonts", his / "home/.config/fontconfig",
                                        his / "data/fonts", his / "cache"};
    for (const fs::path& f : folders) fs::create_directories(f);
    for (const char* platform : {"libqxcb.so", "libqoffscreen.so"})
        for (const fs::path& to : {his / "platforms" / platform, his / "plugins/platforms" / platform})
            fs::copy_file(QX_PLANTED_PLATFORM, to);
    fs::copy_file("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", his / "fonts/his.ttc");
    for (const fs::path& to : {his / "home/.fonts/his.ttc", his / "data/fonts/his.ttc"})
        fs::create_hard_link(his / "fonts/his.ttc", to);
    const std::string conf = "<?xml version=\"1.0\"?>\n<fontconfig><dir>" + (his / "fonts").string() + "</dir><cachedir>" +
                             (his / "cache").string() + "</cachedir></fontconfig>\n";
    for (const fs::path& f : {his / "fonts.conf", his / "conf/fonts.conf", his / "home/.config/fontconfig/fonts.conf"})
        test::WriteFile(f, conf);
    test::GiveToOtherUser(his);
    const fs::path mark = dir / "mark";
    FileWatch watch(folders);
    ASSERT_TRUE(watch.Watching(folders.size()));
    {
        HiddenTool tool({}, "/dev/null", false,
                        {{"QX_PLANTED_MARK", mark.string()},
                         {"QT_QPA_PLATFORM_PLUGIN_PATH", (his / "platforms").string()},
                         {"QT_PLUGIN_PATH", (his / "plugins").string()},
                         {"FONTCONFIG_FILE", (his / "fonts.conf").string()},
                         {"FONTCONFIG_PATH", (his / "conf").string()},
                         {"HOME", (his / "home").string()},
                         {"XDG_CONFIG_HOME", (his / "home/.config").string()},
                         {"XDG_DATA_HOME", (his / "data").string()},
                         {"XDG_CACHE_HOME", (his / "cache").string()}});
        if (!tool.noNamespace.empty()) GTEST_SKIP() << "no mount namespace here: " << tool.noNamespace;
        ASSERT_NE(tool.window, 0u) << tool.Said();
        EXPECT_FALSE(CaptionOf(tool.window).isNull()) << "the welcome line was drawn";
        for (const char* variable : {"QT_QPA_PLATFORM_PLUGIN_PATH", "QT_PLUGIN_PATH", "FONTCONFIG_FILE", "FONTCONFIG_PATH"})
            EXPECT_NE(tool.Said().find(std::string("一键还原：以 root 运行，没有采用环境变量 ") + variable + "（" + his.string()),
                      std::string::npos)
                << tool.Said();
    }
    EXPECT_FALSE(fs::exists(mark)) << test::ReadFile(mark);
    EXPECT_EQ(watch.Touched(), std::set<std::string>{});
}

// Root runs the tool as `su` without "-" or sudo keeping the environment leave it: HOME and
// the XDG folders name another user's home, whose desktop holds a shortcut of his and whose
// settings name his desktop folder. The tool reads nothing there: the shortcuts are root's,
// in root's home from the password database (an empty folder of root's in the tool's mount
// namespace), where "开始还原" writes them, and it says which variables it did not use.
TEST(SysRestoreUnderXvfb, RunByRootWithAnotherUsersHomeItReadsAndWritesShortcutsOnlyInItsOwn) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    DisplayApplication();
    ASSERT_TRUE(HiddenTool::ListedWindows().empty()) << "another window of its name";
    const passwd* rootEntry = ::getpwuid(::getuid());
    ASSERT_NE(rootEntry, nullptr);
    const fs::path rootsHome = rootEntry->pw_dir;
    ASSERT_TRUE(fs::is_directory(rootsHome)) << rootsHome;
    test::TempDir dir;
    const fs::path root = dir / "root", his = dir / "his";
    ASSERT_NO_FATAL_FAILURE(CopyInstalledTree(root));
    // The account-set list is read only as a file with one name.
    fs::remove(root / "Server/Config/Profiles.xml");
    fs::copy_file(kInstalled / "Server/Config/Profiles.xml", root / "Server/Config/Profiles.xml");
    const std::vector<fs::path> folders{his, his / "Desktop", his / ".config", his / ".local", his / ".local/share",
                                        his / ".local/share/applications", his / ".local/share/applications/青岚远航"};
    for (const fs::path& f : folders) fs::create_directories(f);
    test::WriteFile(his / "Desktop/青岚远航服务器.desktop", "his own\n");
    test::WriteFile(his / ".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n");
    test::GiveToOtherUser(his);
    FileWatch watch(folders);
    ASSERT_TRUE(watch.Watching(folders.size()));
    {
        HiddenTool tool({}, "/dev/null", false,
                        {{"HOME", his.string()},
                         {"XDG_CONFIG_HOME", (his / ".config").string()},
                         {"XDG_DATA_HOME", (his / ".local/share").string()}},
                        root, {rootsHome.string()});
        if (!tool.noNamespace.empty()) GTEST_SKIP() << "no mount namespace here: " << tool.noNamespace;
        ASSERT_NE(tool.window, 0u) << tool.Said();
        for (const std::string& line :
             {"一键还原：以 root 运行，没有采用环境变量 HOME（" + his.string() + "）：快捷方式写给运行本程序的用户 " +
                  std::string(rootEntry->pw_name) + "，在其主目录 " + rootsHome.string() + " 中",
              "一键还原：以 root 运行，没有采用环境变量 XDG_CONFIG_HOME（" + (his / ".config").string() + "）",
              "一键还原：以 root 运行，没有采用环境变量 XDG_DATA_HOME（" + (his / ".local/share").string() + "）"})
            EXPECT_NE(tool.Said().find(line), std::string::npos) << line << "\n" << tool.Said();
        // 开始还原, at the top right of the window's reason box (the window's size is fixed).
        ASSERT_FALSE(CaptionOf(tool.window).isNull()) << "the window was drawn";
        const std::string click = "xdotool mousemove --window " + std::to_string(tool.window) + " 512 378 click 1";
        ASSERT_EQ(std::system(click.c_str()), 0);
        const fs::path desktop = tool.Seen(rootsHome / "Desktop/青岚远航服务器.desktop");
        const fs::path group = tool.Seen(rootsHome / ".local/share/applications/青岚远航/青岚远航一键还原.desktop");
        const auto until = std::chrono::steady_clock::now() + 60s;
        while (!(fs::exists(desktop) && fs::exists(group)) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(200ms);
        ASSERT_TRUE(fs::exists(desktop)) << tool.Said();
        ASSERT_TRUE(fs::exists(group)) << tool.Said();
        EXPECT_NE(test::ReadFile(desktop).find("Exec=\"" + (root / "Server/qxServer").string() + "\""), std::string::npos)
            << test::ReadFile(desktop);
    }
    EXPECT_EQ(watch.Touched(), std::set<std::string>{});
    EXPECT_EQ(test::ReadFile(his / "Desktop/青岚远航服务器.desktop"), "his own\n");
    EXPECT_EQ(fs::directory_iterator(his / ".local/share/applications/青岚远航"), fs::directory_iterator());
}
