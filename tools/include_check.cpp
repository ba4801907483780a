// Checks every #include in the tree against the layer rules (layers.txt):
// which part of the tree may include which. Run by the build; exits 1 with
// one line per offending include, 2 when the rules themselves are unusable.
//
//   include_check RULES ROOT
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The headers of the C++ standard library (with the C library's <cname>
// forms): all that a "<std>" rule lets a file take from the system.
const std::set<std::string> standard_headers = {
    "algorithm", "any", "array", "atomic", "barrier", "bit", "bitset", "cassert", "cctype", "cerrno",
    "cfenv", "cfloat", "charconv", "chrono", "cinttypes", "climits", "clocale", "cmath", "compare",
    "complex", "concepts", "condition_variable", "coroutine", "csetjmp", "csignal", "cstdarg", "cstddef",
    "cstdint", "cstdio", "cstdlib", "cstring", "ctime", "cuchar", "cwchar", "cwctype", "deque",
    "exception", "execution", "expected", "filesystem", "format", "forward_list", "fstream", "functional",
    "future", "initializer_list", "iomanip", "ios", "iosfwd", "iostream", "istream", "iterator", "latch",
    "limits", "list", "locale", "map", "memory", "memory_resource", "mutex", "new", "numbers", "numeric",
    "optional", "ostream", "print", "queue", "random", "ranges", "ratio", "regex", "scoped_allocator",
    "semaphore", "set", "shared_mutex", "source_location", "span", "sstream", "stack", "stdexcept",
    "stop_token", "streambuf", "string", "string_view", "syncstream", "system_error", "thread", "tuple",
    "type_traits", "typeindex", "typeinfo", "unordered_map", "unordered_set", "utility", "valarray",
    "variant", "vector", "version"};

// Rules do not add up: a file answers to one rule, the one with the longest matching path. With
// rules for "door/" and "door/board/", a file in door/board/ gets nothing from what "door/"
// allows.
struct Rule {
    std::string path;                  // "door/board/" (a directory) or "door/main.cpp" (one file)
    std::vector<std::string> allowed;  // paths the rule's files may include from
    bool standard_only = false;        // <...> includes limited to the standard library
    // Line in the rules file, kept so that a loop can be reported at the rule it comes back to.
    int line = 0;
};

// "only PATH: INCLUDERS...": what lies under PATH may be included only from
// files under one of INCLUDERS, whatever the includer's own rule allows.
struct Restriction {
    // Files under this path get no exemption: to include each other they must be covered by
    // includers too. With no includers listed, no quoted include may reach the path.
    std::string path;
    std::vector<std::string> includers;
};

struct Rules {
    std::vector<Rule> rules;
    std::vector<Restriction> restrictions;
};

// The trailing slash decides the meaning: "door/board/" covers "door/board/pin.h", while
// "door/board" matches only that exact string. The comparison is plain text, so both sides must be
// spelled from the root with forward slashes.
bool under(const std::string& path, const std::string& prefix) {
    if (prefix.ends_with('/')) return path.starts_with(prefix);
    return path == prefix;
}

// The rule of the longest path that `path` lies under.
const Rule* rule_for(const std::vector<Rule>& rules, const std::string& path) {
    // Stays null when no rule covers the path. Otherwise the result points into the caller's
    // vector, so it lasts only as long as that vector is left unchanged.
    const Rule* best = nullptr;
    for (const Rule& rule : rules) {
        // The strict comparison means that of two rules with the same path, the earlier one wins.
        if (under(path, rule.path) && (best == nullptr || rule.path.size() > best->path.size())) best = &rule;
    }
    return best;
}

std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    // A blank string must leave here, since substr throws when its start is npos.
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Stops at the first malformed line rather than skipping it, so the tree is never checked against
// half a set of rules.
std::optional<Rules> read_rules(const fs::path& file) {
    std::ifstream in(file);
    if (!in) {
        std::fprintf(stderr, "include_check: cannot read %s\n", file.c_str());
        return std::nullopt;
    }
    Rules rules;
    std::string text;
    for (int number = 1; std::getline(in, text); ++number) {
        // Without a '#', find gives npos and substr keeps the whole line. The cut comes before the
        // trim, so a line holding only a comment ends up empty and is skipped.
        text = trim(text.substr(0, text.find('#')));
        if (text.empty()) continue;
        const auto colon = text.find(':');
        // Only the part before the colon is required. "door/board/:" is a valid rule that allows
        // no quoted includes at all.
        if (colon == std::string::npos || trim(text.substr(0, colon)).empty()) {
            std::fprintf(stderr, "%s:%d: expected PATH: ALLOWED...\n", file.c_str(), number);
            return std::nullopt;
        }
        std::string path = trim(text.substr(0, colon));
        std::istringstream words(text.substr(colon + 1));
        // "only door/board/: door/main.cpp" becomes a restriction with path "door/board/" and the
        // single includer "door/main.cpp". Restrictions take no part in the loop check, which
        // reads the rules alone.
        if (path.starts_with("only ")) {
            Restriction restriction;
            restriction.path = trim(path.substr(5));
            for (std::string word; words >> word;) restriction.includers.push_back(word);
            rules.restrictions.push_back(restriction);
            continue;
        }
        Rule rule;
        rule.path = path;
        rule.line = number;
        for (std::string word; words >> word;) {
            if (word == "<std>") rule.standard_only = true;
            else rule.allowed.push_back(word);
        }
        rules.rules.push_back(rule);
    }
    return rules;
}

// The rules may not let two parts of the tree include each other, directly
// or round a longer loop: that is the include cycle they exist to prevent.
bool rules_acyclic(const std::vector<Rule>& rules, const fs::path& file) {
    // An edge runs from a rule to the rule governing a path it allows. The keys are addresses of
    // elements of `rules`, which must therefore not change during the walk.
    std::map<const Rule*, std::vector<const Rule*>> edges;
    for (const Rule& rule : rules) {
        for (const std::string& allowed : rule.allowed) {
            const Rule* target = rule_for(rules, allowed);
            // A part may include its own files, so an edge to itself is no loop. An allowed path
            // that no rule covers gets no edge.
            if (target != nullptr && target != &rule) edges[&rule].push_back(target);
        }
    }
    // A rule not yet seen reads as 0, the value operator[] gives a new entry.
    std::map<const Rule*, int> state;  // 1 on the path being walked, 2 done
    std::vector<const Rule*> path;
    // A depth-first walk, held in a std::function so that the lambda can call itself by name.
    std::function<bool(const Rule*)> walk = [&](const Rule* rule) {
        state[rule] = 1;
        path.push_back(rule);
        // The recursive call may add entries to `edges` while this loop runs. That works because
        // inserting into a std::map leaves references to its other elements valid.
        for (const Rule* next : edges[rule]) {
            if (state[next] == 1) {
                std::string loop;
                // Rules walked before `next` lead to the loop but are not part of it. With a -> b
                // -> c -> b, the path is a, b, c and the message shows "b -> c -> b".
                for (auto it = std::find(path.begin(), path.end(), next); it != path.end(); ++it) {
                    loop += (*it)->path + " -> ";
                }
                std::fprintf(stderr, "%s:%d: the rules let includes go round a loop: %s%s\n", file.c_str(),
                             next->line, loop.c_str(), next->path.c_str());
                return false;
            }
            if (state[next] == 0 && !walk(next)) return false;
        }
        path.pop_back();
        state[rule] = 2;
        return true;
    };
    // Each rule is tried as a start, since one walk reaches only what its first rule leads to.
    for (const Rule& rule : rules) {
        if (state[&rule] == 0 && !walk(&rule)) return false;
    }
    return true;
}

bool is_source(const fs::path& file) {
    static const std::set<std::string> extensions = {".h", ".hpp", ".cpp", ".cc", ".cxx", ".inc"};
    return extensions.contains(file.extension().string());
}

// A quoted include names a file beside the includer first, then one under
// the root, as the compiler finds it; either way as a path from the root.
std::string resolve(const fs::path& root, const std::string& includer, const std::string& name) {
    // Normalizing lets under() compare the text: "../lock.h" included from "door/board/pin.cpp"
    // becomes "door/lock.h".
    const fs::path beside = (fs::path(includer).parent_path() / name).lexically_normal();
    if (fs::exists(root / beside)) return beside.generic_string();
    // Existence is not tested here, so a name found nowhere is still judged by its spelling.
    return fs::path(name).lexically_normal().generic_string();
}

std::string joined(const std::vector<std::string>& paths) {
    std::string list;
    for (const std::string& path : paths) list += (list.empty() ? "" : " ") + path;
    return list.empty() ? "nothing" : list;
}

int check_file(const fs::path& root, const std::string& file, const Rule& rule,
               const std::vector<Restriction>& restrictions) {
    // Group 1 is the opening delimiter and group 2 the name. The anchor keeps out lines where "//"
    // stands before the include.
    static const std::regex include_line(R"(^\s*#\s*include\s*([<"])([^">]+)[">])");
    std::ifstream in(root / file);
    int violations = 0;
    std::string text;
    for (int number = 1; std::getline(in, text); ++number) {
        std::smatch match;
        if (!std::regex_search(text, match, include_line)) continue;
        const std::string name = match[2];
        if (match[1] == "<") {
            // The set has only the <cname> forms, so <stdio.h> is reported where <cstdio> passes.
            if (rule.standard_only && !standard_headers.contains(name)) {
                std::printf("%s:%d: #include <%s>: %s may include only the C++ standard library\n",
                            file.c_str(), number, name.c_str(), rule.path.c_str());
                ++violations;
            }
            continue;
        }
        const std::string target = resolve(root, file, name);
        // A file's own directory is not implied: under "door/board/: util/", pin.cpp may not
        // include the "pin.h" beside it unless "door/board/" is listed as well.
        const bool ok = std::any_of(rule.allowed.begin(), rule.allowed.end(),
                                    [&](const std::string& allowed) { return under(target, allowed); });
        if (!ok) {
            std::printf("%s:%d: #include \"%s\": %s may include only %s\n", file.c_str(), number, name.c_str(),
                        rule.path.c_str(), joined(rule.allowed).c_str());
            ++violations;
            continue;
        }
        // Reached only by includes the file's own rule allows; both checks must pass. Leaving
        // after the first failure, here as above, keeps it to one report per include.
        for (const Restriction& restriction : restrictions) {
            if (!under(target, restriction.path)) continue;
            const bool let_in = std::any_of(restriction.includers.begin(), restriction.includers.end(),
                                            [&](const std::string& includer) { return under(file, includer); });
            if (!let_in) {
                std::printf("%s:%d: #include \"%s\": %s may be included only from %s\n", file.c_str(), number,
                            name.c_str(), restriction.path.c_str(), joined(restriction.includers).c_str());
                ++violations;
                break;
            }
        }
    }
    return violations;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: include_check RULES ROOT\n");
        return 2;
    }
    const fs::path rules_file = argv[1];
    const fs::path root = argv[2];
    const auto rules = read_rules(rules_file);
    if (!rules || !rules_acyclic(rules->rules, rules_file)) return 2;

    // Rules can overlap: "door/" and "door/board/" both lead to door/board/pin.cpp. The set has it
    // checked and counted once, and gives the reports a sorted order.
    std::set<std::string> files;
    for (const Rule& rule : rules->rules) {
        const fs::path start = root / rule.path;
        std::error_code ec;
        if (fs::is_regular_file(start, ec)) {
            // A file named by a rule is checked whatever its extension; is_source filters only
            // what a directory walk finds.
            files.insert(rule.path);
            continue;
        }
        // A rule whose path does not exist in the tree is passed over without an error.
        if (!fs::is_directory(start, ec)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(start, ec)) {
            if (entry.is_regular_file() && is_source(entry.path())) {
                // Rule paths start at the root, so the root is taken off: with root "src",
                // "src/door/main.cpp" is stored as "door/main.cpp".
                files.insert(entry.path().lexically_relative(root).generic_string());
            }
        }
    }
    int violations = 0;
    for (const std::string& file : files) violations += check_file(root, file, *rule_for(rules->rules, file), rules->restrictions);
    if (violations > 0) {
        std::printf("%d include(s) break the layer rules in %s\n", violations, rules_file.c_str());
        return 1;
    }
    return 0;
}
