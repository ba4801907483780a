// The README and the manual pages say the same as the programs: every
// machine option and line form that --help lists is documented in both,
// nothing is documented that --help does not list, and the tables the two
// share (exit codes, BBS types) agree. A new option or line form that is
// missing from either fails here.
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/process.h"

namespace {

// A file that cannot be opened reads as an empty string, with no error here; the failure shows
// later, as a README section that is empty or a manual section that at() cannot find.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Blank lines are kept, but a newline at the end of the text adds no empty last line.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// compare() clamps the length, so a string shorter than the prefix is simply unequal and needs no
// check beforehand.
bool starts_with(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// --- the programs' own word ------------------------------------------------

struct HelpTerms {
    std::set<std::string> options;     // "--drive=X:PATH", "--help"
    std::set<std::string> line_forms;  // "stdio", "fd:N"
};

// Runs the program and takes the first word of each line indented by two blanks. Failures are
// recorded with EXPECT, since ASSERT cannot be used in a function that returns a value; the
// callers check that enough terms came back.
HelpTerms help_terms(const char* binary) {
    const test::ProcessResult r = test::run_process({binary, "--help"});
    EXPECT_EQ(r.exit_code, 0) << binary;
    HelpTerms terms;
    bool in_lines = false;
    for (const std::string& line : split_lines(r.out)) {
        // Never reset, so every indented line from this heading to the end of the help counts as a
        // line form.
        if (starts_with(line, "A LINE")) in_lines = true;
        if (!starts_with(line, "  ")) continue;
        // The word runs from column 2 to the next blank: in "  --help  text" the blank is at 8,
        // giving six characters, "--help". With no blank the length is past the end and substr()
        // takes the rest.
        const std::string term = line.substr(2, line.find(' ', 2) - 2);
        (in_lines ? terms.line_forms : terms.options).insert(term);
    }
    return terms;
}

// --- the README --------------------------------------------------------------

// The lines under a heading, up to the next heading.
std::vector<std::string> markdown_section(const std::string& markdown, const std::string& heading) {
    std::vector<std::string> section;
    bool in = false;
    for (const std::string& line : split_lines(markdown)) {
        // A heading of whatever level ends the section, so subsections are not part of it. The
        // wanted heading has to match the whole line, its # marks included.
        if (starts_with(line, "#")) {
            if (in) break;
            in = line == heading;
            continue;
        }
        if (in) section.push_back(line);
    }
    // Does not stop the test: the caller goes on with an empty list, and this message explains the
    // mismatch that follows.
    EXPECT_FALSE(section.empty()) << "README has no section " << heading;
    return section;
}

// The `code` words in the first cell of each table row of a section
// (a "\|" in a cell is a "|").
std::set<std::string> first_cell_words(const std::vector<std::string>& section) {
    std::set<std::string> words;
    for (std::string row : section) {
        // Asking for the blank after the bar leaves out a rule row written as "|---".
        if (!starts_with(row, "| ")) continue;
        // An escaped bar is swapped for a control character before the cell is cut, so that the
        // next bar found is the cell's real end. It is put back once the word has been taken out.
        for (std::size_t at; (at = row.find("\\|")) != std::string::npos;) row.replace(at, 2, "\x01");
        const std::string cell = row.substr(2, row.find('|', 2) - 2);
        // Takes the backquotes in pairs, and the search resumes after the closing one; otherwise
        // the text between two words would count as a word too. An unpaired backquote ends the
        // cell.
        for (std::size_t open = cell.find('`'); open != std::string::npos; open = cell.find('`', open)) {
            const std::size_t close = cell.find('`', open + 1);
            if (close == std::string::npos) break;
            std::string word = cell.substr(open + 1, close - open - 1);
            for (char& c : word) {
                if (c == '\x01') c = '|';
            }
            words.insert(word);
            open = close + 1;
        }
    }
    return words;
}

// --- the manual pages ----------------------------------------------------------

// A man(7) source as text: each section's lines with the macros' arguments
// set as groff sets them (the alternating-font macros join theirs without
// blanks), font and hyphen escapes resolved; and the tag line of each .TP.
struct ManPage {
    // Keyed by section name. This map holds all the text of a section, tags and subsection names
    // included, and serves the searches for a phrase; the other two pick out parts of the same
    // lines.
    std::map<std::string, std::vector<std::string>> lines;
    std::map<std::string, std::vector<std::string>> tags;
    std::map<std::string, std::vector<std::string>> subsections;
};

// Resolves the escapes that would keep a term from matching the help: "\fB\-\-help\fR" becomes
// "--help". A backslash at the very end and escapes not handled here stay in the text, so they
// show up in a failed comparison.
std::string roff_text(const std::string& raw) {
    std::string text;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\' || i + 1 == raw.size()) {
            text += raw[i];
            continue;
        }
        const char e = raw[++i];
        // Skips a single letter, so only one-letter font names are understood.
        if (e == 'f') ++i;  // \fB, \fI, \fR, \fP: the font changes, no text
        else if (e == '-') text += '-';
        else if (e == 'e') text += '\\';
        else if (e == '%' || e == '&') continue;
        else text += std::string("\\") + e;
    }
    return text;
}

// Splits a macro's arguments at blanks, except inside double quotes, where blanks belong to the
// argument. Without a closing quote, or a further blank, the last argument runs to the end of the
// line.
std::vector<std::string> macro_arguments(const std::string& rest) {
    std::vector<std::string> args;
    std::size_t i = 0;
    while (i < rest.size()) {
        if (rest[i] == ' ') {
            ++i;
        } else if (rest[i] == '"') {
            const std::size_t end = rest.find('"', i + 1);
            args.push_back(rest.substr(i + 1, end - i - 1));
            i = end == std::string::npos ? rest.size() : end + 1;
        } else {
            const std::size_t end = rest.find(' ', i);
            args.push_back(rest.substr(i, end - i));
            i = end == std::string::npos ? rest.size() : end;
        }
    }
    return args;
}

// Reads the page line by line, joins a macro's arguments into the text they print, and files the
// result under the current section. Escapes are resolved only after the arguments are split and
// joined.
ManPage read_man_page(const std::string& path) {
    static const std::set<std::string> alternating = {"BR", "RB", "BI", "IB", "IR", "RI"};
    ManPage page;
    std::string section;
    bool tag_next = false;
    for (const std::string& raw : split_lines(read_file(path))) {
        std::string text = raw;
        std::string macro;
        if (starts_with(raw, ".")) {
            const std::size_t space = raw.find(' ');
            macro = raw.substr(1, space == std::string::npos ? std::string::npos : space - 1);
            const std::vector<std::string> args =
                macro_arguments(space == std::string::npos ? std::string() : raw.substr(space + 1));
            text.clear();
            for (const std::string& a : args) {
                // The alternating-font macros print their arguments with nothing between them, so
                // ".BI \-\-com1= LINE" has to give "--com1=LINE"; other macros get a blank between
                // arguments.
                if (!text.empty() && !alternating.count(macro)) text += ' ';
                text += a;
            }
        }
        text = roff_text(text);
        if (macro == "SH") {
            section = text;
            continue;
        }
        if (macro == "TP") {
            // The tag is on a following line, not on the .TP line itself, so the flag waits for
            // the next line that has text.
            tag_next = true;
            continue;
        }
        // No continue here: a subsection name also goes into the section's lines.
        if (macro == "SS") page.subsections[section].push_back(text);
        if (tag_next && !text.empty()) {
            page.tags[section].push_back(text);
            tag_next = false;
        }
        page.lines[section].push_back(text);
    }
    return page;
}

// The options a tag names: "--com1=LINE, --com2=LINE" is two.
std::set<std::string> tag_terms(const std::vector<std::string>& tags) {
    std::set<std::string> terms;
    for (const std::string& tag : tags) {
        std::size_t start = 0;
        for (;;) {
            // The separator is a comma with a blank, so a line form such as ",telnet" stays whole.
            // In "--com1=LINE, --com2=LINE" the comma is at 11, the first term is characters 0 to
            // 10 and the next starts at 13.
            const std::size_t comma = tag.find(", ", start);
            terms.insert(tag.substr(start, comma - start));
            if (comma == std::string::npos) break;
            start = comma + 2;
        }
    }
    return terms;
}

// The OPTIONS section has tags for the line forms as well, which would spoil an exact comparison
// with the machine options.
std::set<std::string> options_only(const std::set<std::string>& terms) {
    std::set<std::string> options;
    for (const std::string& t : terms) {
        if (starts_with(t, "--")) options.insert(t);
    }
    return options;
}

// Lines are joined with a newline, so a phrase is found only if it stands unbroken on one source
// line.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return text;
}

const std::string readme_path = std::string(SOURCE_DIR) + "/README.md";
const std::string door_page = std::string(SOURCE_DIR) + "/man/marquel2.1.in";
const std::string setup_page = std::string(SOURCE_DIR) + "/man/mqsetup.1.in";

TEST(Docs, TheReadmeAndTheDoorsManualListEveryMachineOptionOfHelpAndNoOther) {
    const HelpTerms help = help_terms(MARQUEL2_BINARY);
    // A floor on the count: if the help could not be read, two empty sets would compare equal and
    // the test would pass without checking anything.
    ASSERT_GT(help.options.size(), 10u);
    const std::set<std::string> readme =
        first_cell_words(markdown_section(read_file(readme_path), "### Machine options"));
    // Equality of the sets works both ways: an option missing from the README fails, and so does
    // one that the help does not list.
    EXPECT_EQ(readme, help.options) << "README.md, Machine options";
    const ManPage page = read_man_page(door_page);
    EXPECT_EQ(options_only(tag_terms(page.tags.at("OPTIONS"))), help.options) << "marquel2(1), OPTIONS";
}

TEST(Docs, TheSetupManualListsEveryMachineOptionOfItsHelp) {
    const HelpTerms help = help_terms(MQSETUP_BINARY);
    ASSERT_GT(help.options.size(), 10u);
    const ManPage page = read_man_page(setup_page);
    EXPECT_EQ(options_only(tag_terms(page.tags.at("OPTIONS"))), help.options) << "mqsetup(1), OPTIONS";
}

TEST(Docs, EveryLineFormOfHelpIsInTheReadmeAndTheDoorsManual) {
    const HelpTerms help = help_terms(MARQUEL2_BINARY);
    ASSERT_GE(help.line_forms.size(), 4u);
    // Named outright because the loop below walks only what the help lists; a flag dropped from
    // the help would otherwise go unnoticed.
    for (const char* flag : {",telnet", ",utf8"}) {
        EXPECT_TRUE(help.line_forms.count(flag)) << flag << " is missing from --help";
    }
    const std::set<std::string> readme = first_cell_words(markdown_section(read_file(readme_path), "### Caller lines"));
    const std::set<std::string> manual = tag_terms(read_man_page(door_page).tags.at("OPTIONS"));
    // Checks one direction only, as the section and the manual's tags may hold other words besides
    // line forms.
    for (const std::string& form : help.line_forms) {
        EXPECT_TRUE(readme.count(form)) << form << " is missing from README.md, Caller lines";
        EXPECT_TRUE(manual.count(form)) << form << " is missing from marquel2(1), OPTIONS";
    }
}

TEST(Docs, ExitCodesAndBbsTypesAgree) {
    const std::string readme = read_file(readme_path);
    const ManPage page = read_man_page(door_page);
    std::set<std::string> readme_codes;
    for (const std::string& row : markdown_section(readme, "### Exit codes")) {
        // Only rows whose first cell starts with a digit hold a code, which passes over the header
        // and the rule. The size is checked before row[2] is read, and the cast is needed because
        // isdigit() is undefined for negative values.
        if (row.size() > 2 && row[0] == '|' && std::isdigit(static_cast<unsigned char>(row[2]))) {
            readme_codes.insert(row.substr(2, row.find(' ', 2) - 2));
        }
    }
    const std::vector<std::string>& status_tags = page.tags.at("EXIT STATUS");
    // Compared as sets, so the order of the codes and repeated entries do not matter.
    EXPECT_EQ(std::set<std::string>(status_tags.begin(), status_tags.end()), readme_codes);

    // One recipe per BBS type: "DOOR.SYS (line 1 GAP): ..."
    std::set<std::string> recipes;
    for (const std::string& heading : page.subsections.at("EXAMPLES")) {
        const std::size_t at = heading.find("(line 1 ");
        if (at != std::string::npos) recipes.insert(heading.substr(at + 8, heading.find(')', at) - at - 8));
    }
    EXPECT_EQ(recipes, first_cell_words(markdown_section(readme, "### Which BBS type to use")));
}

TEST(Docs, BothSayHowToLeaveTheWatchingTerminalIdle) {
    // The same literal is looked for in both documents, so rewording the command in one of them,
    // or breaking it over two lines, fails the test.
    const std::string recipe = "tty; exec sleep infinity";
    EXPECT_NE(joined(markdown_section(read_file(readme_path), "### The sysop's screen")).find(recipe),
              std::string::npos);
    const ManPage page = read_man_page(door_page);
    EXPECT_NE(joined(page.lines.at("EXAMPLES")).find(recipe), std::string::npos);
    // The recipe itself is under EXAMPLES, so the options text only has to mention that section by
    // name.
    EXPECT_NE(joined(page.lines.at("OPTIONS")).find("EXAMPLES"), std::string::npos)
        << "--console points to the recipe";
}

}  // namespace
