// stampel-attr query: the files whose attributes satisfy an expression of
// the attribute query language, answered from the index store and
// checked against each file's live attributes.
//
// Exit statuses follow grep: 0 when some file matched, 1 when none did,
// 2 for a usage error, a malformed or unanswerable expression, or a store
// that cannot be read. A stop signal ends a query at the next value or
// file it checks, with nothing printed.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/index/fs_query.h"
#include "platform/index/volume.h"
#include "platform/query/index_check.h"
#include "platform/query/parser.h"
#include "platform/query/planner.h"
#include "platform/support/path.h"
#include "stampel-attr/commands.h"
#include "stampel-attr/entry_lookup.h"
#include "stampel-attr/shown_text.h"
#include "stampel-attr/value_text.h"
#include "tool/stop_signals.h"

namespace {

constexpr int kExitNoMatch = 1;
constexpr int kExitTrouble = 2;

struct query_options {
    bool allVolumes = false;
    std::string volumeFile;
    std::string folder;
    bool subfolders = false;
    bool nulTerminated = false;
    bool showAttributes = false;
    query::parse_options comparison;
    std::string expression;
};

// One volume to ask, with what it indexes.
struct queried_volume {
    int32_t device;
    query::indexed_attributes indices;
};

void reportAtColumn(const std::string& message, const std::string& expression, size_t column)
{
    fprintf(stderr, "stampel-attr: %s\n%s", message.c_str(),
            query::caretDiagram(expression, column).c_str());
}

bool parseQuery(const std::string& text, const query::parse_options& comparison,
                query::normal_form* expression)
{
    query::node tree;
    query::syntax_error error;
    if (!query::parseExpression(text, &tree, &error, comparison)) {
        reportAtColumn("syntax error at " + error.message, text, error.column);
        return false;
    }
    *expression = query::pushNegations(tree);
    return true;
}

std::string volumeName(int32_t device)
{
    const volume_key* volume = volumeForDevice(device);
    return volume != nullptr ? shownText(volume->mountPoint) : "?";
}

std::string indexedNames(const query::indexed_attributes& indices)
{
    std::string names;
    for (const auto& [name, type] : indices)
        names.append(names.empty() ? "" : ", ").append(shownText(name));
    return names;
}

// True when `volume` can answer `expression`; else says why.
bool checkAnswerable(const query::normal_form& expression, const queried_volume& volume,
                     const std::string& text)
{
    query::type_error typeError;
    if (!query::checkTypes(expression, volume.indices, &typeError)) {
        reportAtColumn(typeError.message, text, typeError.column);
        return false;
    }
    if (query::isAnswerable(expression, volume.indices))
        return true;
    if (volume.indices.empty()) {
        fprintf(stderr, "stampel-attr: no attribute is indexed on the volume at '%s'; "
                "stampel -i makes the indices\n", volumeName(volume.device).c_str());
    } else {
        fprintf(stderr, "stampel-attr: the indices cannot answer this query: every alternative "
                "of its || needs a term on an indexed attribute; indexed on the volume at '%s': "
                "%s (stampel -i makes them)\n", volumeName(volume.device).c_str(),
                indexedNames(volume.indices).c_str());
    }
    return false;
}

bool reportStoreFailure(status_t status)
{
    if (status != B_OK)
        fprintf(stderr, "stampel-attr: could not read the index store: %s\n",
                platform::strerror(status));
    return status == B_OK;
}

// The volumes the options name: every one the store knows, the one that
// holds -v FILE, or that of the folder of -p PATH (`scope`) or of the
// current folder.
bool chooseVolumes(const query_options& options, const query_scope& scope,
                   std::vector<queried_volume>* volumes)
{
    std::vector<int32_t> devices;
    if (options.allVolumes) {
        if (!reportStoreFailure(fs_indexed_volumes(&devices)))
            return false;
    } else {
        std::string onVolume = !options.volumeFile.empty() ? options.volumeFile
                               : scope.folder              ? *scope.folder
                                                           : ".";
        int32_t device = findVolumeOf(onVolume);
        if (device < 0)
            return false;
        devices.push_back(device);
    }
    for (int32_t device : devices) {
        queried_volume volume{device, {}};
        if (!reportStoreFailure(fs_volume_index_types(device, &volume.indices)))
            return false;
        volumes->push_back(std::move(volume));
    }
    return true;
}

// A link given as -p is followed, as find -H follows the links named on
// its command line: the scope is the folder it leads to, and so is the
// volume asked (chooseVolumes).
bool chooseScope(const query_options& options, query_scope* scope)
{
    if (options.folder.empty())
        return true;
    BEntry entry;
    if (!findEntry(options.folder, &entry))
        return false;
    std::string folder = canonicalPath(options.folder);
    BEntry target;
    if (!entry.IsDirectory()
        && (folder.empty() || target.SetTo(folder.c_str()) != B_OK || !target.IsDirectory())) {
        fprintf(stderr, "stampel-attr: '%s' is not a folder\n", shownText(options.folder).c_str());
        return false;
    }
    scope->folder = folder;
    scope->subfolders = options.subfolders;
    return true;
}

// A path as it is for a pipe, escaped like list escapes it for a terminal.
std::string shownPath(const std::string& path, bool terminal)
{
    return terminal ? shownText(path) : path;
}

void printMatch(const query_match& match, const query_options& options, bool terminal)
{
    std::string line = shownPath(match.path, terminal);
    if (options.showAttributes) {
        for (const auto& value : match.values) {
            line += '\t';
            if (value) {
                line += formatValue(value->type, reinterpret_cast<const uint8_t*>(value->data.data()),
                                    value->data.size(), true);
            }
        }
    }
    line += options.nulTerminated ? '\0' : '\n';
    fwrite(line.data(), 1, line.size(), stdout);
}

int runQuery(const query_options& options)
{
    query::normal_form expression;
    std::vector<queried_volume> volumes;
    query_scope scope;
    if (!parseQuery(options.expression, options.comparison, &expression)
        || !chooseScope(options, &scope) || !chooseVolumes(options, scope, &volumes))
        return kExitTrouble;
    for (const queried_volume& volume : volumes) {
        if (!checkAnswerable(expression, volume, options.expression))
            return kExitTrouble;
    }
    std::vector<query_match> matches;
    for (const queried_volume& volume : volumes) {
        std::vector<query::index_scan> scans = query::planQuery(expression, volume.indices);
        status_t status =
            fs_query(volume.device, expression, scans, scope, stopRequested, &matches);
        // Stopped, it prints nothing: the signal then ends the run.
        if (stopRequested() || !reportStoreFailure(status))
            return kExitTrouble;
    }
    std::sort(matches.begin(), matches.end(),
              [](const query_match& a, const query_match& b) { return a.path < b.path; });
    bool terminal = isatty(STDOUT_FILENO) == 1;
    for (const query_match& match : matches)
        printMatch(match, options, terminal);
    return matches.empty() ? kExitNoMatch : kExitSuccess;
}

}  // namespace

subcommand addQueryCommand(CLI::App* parent)
{
    auto options = std::make_shared<query_options>();
    CLI::App* parser = parent->add_subcommand(
        "query", "Print the files whose attributes satisfy EXPRESSION, from the indices");
    parser->footer(
        "EXPRESSION is in the attribute query language of BeOS and Haiku:\n"
        "  Audio:Artist == \"*[bB][eE][aA][tT][lL][eE][sS]*\" && Audio:Year < 1970\n"
        "Terms are ATTRIBUTE OP VALUE with OP one of == != < > <= >=, VALUE a quoted\n"
        "text or a number; * ? and [...] are wildcards in == and != against a text;\n"
        "&& || ! and parentheses combine terms. Every alternative of an || needs a term\n"
        "on an indexed attribute (stampel -i makes the indices). Paths come sorted, one\n"
        "a line. Exit status: 0 with a match, 1 with none, 2 for errors.");
    CLI::Option* all = parser->add_flag("-a,--all-volumes", options->allVolumes,
                                        "Query every volume that has indices");
    CLI::Option* volume = parser->add_option("-v,--volume", options->volumeFile,
        "Query the volume that holds FILE (default: that of -p PATH, else of the current "
        "folder)");
    volume->type_name("FILE");
    all->excludes(volume);
    CLI::Option* folder = parser->add_option("-p,--path", options->folder,
                                             "Only files directly in folder PATH");
    folder->type_name("PATH");
    parser->add_flag("-s,--subfolders", options->subfolders, "With -p: also files below PATH")
        ->needs(folder);
    parser->add_flag("-0,--null", options->nulTerminated,
                     "End each line with a NUL instead of a line feed (for xargs -0)");
    parser->add_flag("-i,--ignore-case", options->comparison.ignoreCase,
                     "Compare texts and wildcards without regard to case or accents");
    parser->add_flag("--attributes", options->showAttributes,
                     "Print the values of the attributes EXPRESSION names after each path, "
                     "tab-separated, as list shows them");
    parser->add_option("EXPRESSION", options->expression, "The query")->required();
    return {parser, [options] { return runQuery(*options); }};
}
