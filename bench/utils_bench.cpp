// Expression evaluation and INI loading beside plain baselines measured in the
// same run: 100,000 ExpressionEval calls against scanning the same texts and
// converting their numbers with strtold; a 50,000-line INI file loaded and every
// key read (1,000 sections of 50 keys: scan mode; 10 of 5,000: hash mode)
// against splitting the bytes into a std::unordered_map and looking each key up.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "FastIniFile.h"
#include "StrFuncs.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Keeps the shortest of the runs, since interruptions and cold caches can only lengthen a timing.
// The huge start value gives way to the first run, so runs must be at least 1.
template <class F> double Best(int runs, F f) {
    double best = 1e300;
    for (int r = 0; r < runs; ++r) {
        auto t = Clock::now();
        f();
        best = std::min(best, Ms(Clock::now() - t));
    }
    return best;
}

// The fixed seed makes one build measure the same texts on every run.
std::vector<std::string> Expressions(int n) {
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> num(1, 9999), pick(0, 5);
    // The fraction isn't padded: draws 1234 and 507 give "1234.7". The whole part is at least 1,
    // so the divisions below never meet a zero divisor.
    auto number = [&] { return std::to_string(num(rng)) + "." + std::to_string(num(rng) % 100); };
    std::vector<std::string> r;
    r.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        switch (pick(rng)) {
            case 0: r.push_back(number() + "+" + number() + "*" + number()); break;
            case 1: r.push_back("(" + number() + "-" + number() + ")/" + number()); break;
            case 2: r.push_back("sqrt(" + number() + ")+" + number()); break;
            case 3: r.push_back(number() + "*(" + number() + "+" + number() + ")-" + number()); break;
            case 4: r.push_back("round(" + number() + ")$7+" + number()); break;
            default: r.push_back("-" + number() + "+" + number() + "/" + number() + "*2"); break;
        }
    }
    return r;
}

// The baseline: every run of digits and points converted with strtold.
long double ScanNumbers(const std::string& s) {
    // Signs, operators and names are stepped over, so "sqrt(12.5)+3.4" sums to 15.9. This measures
    // the cost of reading the digits, not of evaluating.
    long double sum = 0;
    const char* p = s.c_str();
    while (*p) {
        if ((*p >= '0' && *p <= '9') || *p == '.') {
            char* end;
            sum += std::strtold(p, &end);
            // Resumes where strtold stopped. The numbers from Expressions begin with a digit, so
            // each conversion moves forward.
            p = end;
        } else {
            ++p;
        }
    }
    return sum;
}

std::string IniText(int sections, int keys) {
    std::string t;
    for (int s = 0; s < sections; ++s) {
        t += "[Section" + std::to_string(s) + "]\r\n";
        for (int k = 0; k < keys; ++k)
            t += "Key" + std::to_string(k) + " = value of key " + std::to_string(k) + "\r\n";
        t += "\r\n";
    }
    return t;
}

std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    // Takes the bytes unformatted, keeping spaces and line ends; a file that can't be opened gives
    // an empty string.
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Reads and parses the file inside the timed call, as IniRead does, so both sides pay for loading.
// The counts must be those the file was written with, because the lookups expect every key to be
// found.
size_t MapBaseline(const std::string& path, int sections, int keys) {
    std::string text = ReadAll(path);
    std::unordered_map<std::string, std::string> map;
    std::string section;
    size_t i = 0;
    while (i < text.size()) {
        size_t e = text.find_first_of("\r\n", i);
        if (e == std::string::npos) e = text.size();
        std::string_view line(text.data() + i, e - i);
        if (!line.empty() && line.front() == '[' && line.back() == ']') {
            // The \x01 keeps section and key apart in the joined map key, as in
            // "Section3\x01Key7"; the lookups below must build it the same way.
            section = std::string(line.substr(1, line.size() - 2)) + '\x01';
        } else if (size_t eq = line.find('='); eq != std::string_view::npos) {
            std::string_view n = line.substr(0, eq), v = line.substr(eq + 1);
            while (!n.empty() && n.back() == ' ') n.remove_suffix(1);
            while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
            // The views point into text, so the map gets its own strings. A repeated key keeps its
            // first value.
            map.emplace(section + std::string(n), std::string(v));
        }
        i = e;
        // Steps over CR LF as one line end, and over a lone CR or LF as one too.
        if (i < text.size()) i += (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
    }
    size_t total = 0;
    for (int s = 0; s < sections; ++s) {
        std::string sec = "Section" + std::to_string(s) + '\x01';
        for (int k = 0; k < keys; ++k) total += map.find(sec + "Key" + std::to_string(k))->second.size();
    }
    return total;
}

size_t IniRead(const std::string& path, int sections, int keys, bool& hashed) {
    qx::TFastIniFile ini(path);
    size_t total = 0;
    for (int s = 0; s < sections; ++s) {
        std::string sec = "Section" + std::to_string(s);
        // A key that isn't found adds 0 through the empty default, so the total falls short of
        // MapBaseline's and main reports it. Only lengths are summed: values of equal length but
        // different text would pass.
        for (int k = 0; k < keys; ++k) total += ini.ReadString(sec, "Key" + std::to_string(k), "").size();
    }
    hashed = ini.GetHashAll();
    return total;
}

}  // namespace

int main() {
    std::vector<std::string> exprs = Expressions(100000);
    // Writing each sum to a volatile keeps the compiler from dropping the measured loops.
    volatile long double sink = 0;
    double evalMs = Best(3, [&] {
        bool error = false;
        long double s = 0;
        for (const std::string& e : exprs) s += qx::ExpressionEval(e, error);
        sink = s;
    });
    double scanMs = Best(3, [&] {
        long double s = 0;
        for (const std::string& e : exprs) s += ScanNumbers(e);
        sink = s;
    });
    std::printf("ExpressionEval, 100,000 expressions: %.1f ms; scan + strtold: %.1f ms; ratio %.2f (target < 5)\n",
                evalMs, scanMs, evalMs / scanMs);

    // The process id keeps simultaneous runs out of each other's files.
    auto dir = std::filesystem::temp_directory_path() / ("utils_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    struct {
        int sections, keys;
        const char* mode;
    } shapes[] = {{1000, 50, "scan"}, {10, 5000, "hash"}};
    for (auto& shape : shapes) {
        std::string path = (dir / (std::string(shape.mode) + ".ini")).string();
        // The temporary stream closes at the end of this statement, so the file is complete before
        // it is timed. Binary mode keeps the CR LF as written.
        std::ofstream(path, std::ios::binary) << IniText(shape.sections, shape.keys);
        bool hashed = false;
        size_t a = 0, b = 0;
        double iniMs = Best(3, [&] { a = IniRead(path, shape.sections, shape.keys, hashed); });
        double mapMs = Best(3, [&] { b = MapBaseline(path, shape.sections, shape.keys); });
        // The mode printed is the one GetHashAll reported; UNEXPECTED marks a shape that ran in
        // the other mode.
        std::printf("INI %d sections x %d keys (%s mode%s): load + read every key %.1f ms; unordered_map: %.1f ms; "
                    "ratio %.2f (target < 3)%s\n",
                    shape.sections, shape.keys, hashed ? "hash" : "scan",
                    hashed == (std::string(shape.mode) == "hash") ? "" : ", UNEXPECTED", iniMs, mapMs, iniMs / mapMs,
                    a == b ? "" : " VALUES DIFFER");
    }
    std::filesystem::remove_all(dir);
    // Missed targets and differing totals are only printed; the exit code stays 0.
    return 0;
}
