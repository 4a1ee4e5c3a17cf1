// stampel-attr query: the files whose attributes satisfy an expression of
// the attribute query language, answered from the index store and
// checked against each file's live attributes.
//
// The matches come sorted by path, or by the values of --sort; each is
// printed as its path (with --attributes the values the expression
// names), as a --format line, as a JSON line, or as a playlist entry, or
// only counted.
//
// Exit statuses follow grep: 0 when some file matched, 1 when none did,
// 2 for a usage error, a malformed or unanswerable expression, a store
// that cannot be read, or a match that could not be printed whole (an
// attribute that could not be read, a path no playlist can hold). A stop
// signal ends a query at the next value or file it checks, with nothing
// printed.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "platform/index/fs_query.h"
#include "platform/index/volume.h"
#include "platform/query/index_check.h"
#include "platform/query/parser.h"
#include "platform/query/planner.h"
#include "platform/storage/descriptors.h"
#include "platform/storage/node.h"
#include "platform/support/nearest_name.h"
#include "platform/support/path.h"
#include "stampel-attr/commands.h"
#include "stampel-attr/entry_lookup.h"
#include "stampel-attr/file_attribute.h"
#include "stampel-attr/json_listing.h"
#include "stampel-attr/query_output.h"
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
    bool count = false;
    std::optional<std::string> format;
    bool json = false;
    bool m3u = false;
    std::vector<std::string> sortNames;
    bool reverse = false;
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

std::string nearestIndexedName(const std::string& name, const query::indexed_attributes& indices)
{
    std::vector<std::string> names;
    for (const auto& [indexed, type] : indices)
        names.push_back(indexed);
    return nearestName(name, names);
}

// True when `volume` can answer `expression`; else says why: the index
// that a query without || lacks, by name, or the alternative of an || that
// has no indexed term.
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
    const query::term* unindexed = query::firstUnindexedTermWithoutOr(expression, volume.indices);
    if (volume.indices.empty()) {
        fprintf(stderr, "stampel-attr: no attribute is indexed on the volume at '%s'; "
                "stampel -i makes the indices\n", volumeName(volume.device).c_str());
    } else if (unindexed != nullptr) {
        fprintf(stderr, "stampel-attr: no index of %s on the volume at '%s': did you mean %s?\n",
                quotedText(unindexed->attribute).c_str(), volumeName(volume.device).c_str(),
                quotedText(nearestIndexedName(unindexed->attribute, volume.indices)).c_str());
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

std::string shownValue(const query::attribute_value& value, bool cut)
{
    return formatValue(value.type, reinterpret_cast<const uint8_t*>(value.data.data()),
                       value.data.size(), cut);
}

using optional_value = std::optional<query::attribute_value>;

// How the matches are printed, once the options are read.
struct output_plan {
    const query_options& options;
    std::vector<format_piece> format;
    std::vector<std::string> expressionNames;
    bool terminal;
    bool complete = true;  // false once a match could not be printed whole
};

// The values of one match's attributes: those the expression names, as
// the query checked them, and any other read from the file when first
// asked for, with no hook told (a query only looks).
class match_attributes {
public:
    match_attributes(const query_match& match, output_plan* plan)
        : fPath(match.path),
          fPlan(plan)
    {
        for (size_t i = 0; i < match.values.size(); i++)
            fValues.emplace(plan->expressionNames[i], match.values[i]);
    }

    const optional_value& operator()(const std::string& name)
    {
        auto known = fValues.find(name);
        if (known != fValues.end())
            return known->second;
        return fValues.emplace(name, Read(name)).first->second;
    }

private:
    optional_value Read(const std::string& name)
    {
        query::attribute_value value;
        status_t status = readTypedAttributeOfPath(fPath, name.c_str(), &value.type, &value.data);
        if (status == B_OK) {
            value.data.erase(0, kAttributeTypeHeaderSize);
            return value;
        }
        if (status != B_ENTRY_NOT_FOUND) {
            reportAttributeFailure("read", fPath, name, status);
            fPlan->complete = false;
        }
        return std::nullopt;
    }

    const std::string& fPath;
    output_plan* fPlan;
    std::map<std::string, optional_value, std::less<>> fValues;
};

void writeRecord(std::string line, char end)
{
    line += end;
    fwrite(line.data(), 1, line.size(), stdout);
}

void printPlain(const query_match& match, const output_plan& plan)
{
    std::string line = shownPath(match.path, plan.terminal);
    if (plan.options.showAttributes) {
        for (const optional_value& value : match.values) {
            line += '\t';
            if (value)
                line += shownValue(*value, true);
        }
    }
    writeRecord(std::move(line), plan.options.nulTerminated ? '\0' : '\n');
}

// Values are shown whole: a line of a template is for reading on, and a
// cut value would be a wrong one.
void printFormatted(const query_match& match, output_plan* plan)
{
    match_attributes attributes(match, plan);
    std::string line;
    for (const format_piece& piece : plan->format) {
        switch (piece.kind) {
            case format_piece_kind::literal:
                line += piece.text;
                break;
            case format_piece_kind::path:
                line += shownPath(match.path, plan->terminal);
                break;
            case format_piece_kind::file_name:
                line += shownPath(leafName(match.path), plan->terminal);
                break;
            case format_piece_kind::attribute:
                if (const optional_value& value = attributes(piece.text))
                    line += shownValue(*value, false);
                break;
        }
    }
    writeRecord(std::move(line), plan->options.nulTerminated ? '\0' : '\n');
}

// Every typed attribute of the file at `path`, sorted by name, read as
// the query's own checks read (no hook told); false when some could not
// be read (and that has been reported), with the rest read still.
bool readEveryAttribute(const std::string& path, std::vector<named_attribute>* attributes)
{
    std::shared_ptr<NodeHandle> handle;
    std::string list;
    status_t status = NodeHandle::OpenPath(path, &handle);
    if (status == B_OK)
        status = listXattrs(handle->AttributeNode(true), &list);
    if (status != B_OK) {
        fprintf(stderr, "stampel-attr: could not read attributes of '%s': %s\n",
                shownText(path).c_str(), platform::strerror(status));
        return false;
    }
    bool complete = true;
    std::string name;
    std::string data;
    for (size_t start = 0; start < list.size(); start = list.find('\0', start) + 1) {
        size_t end = std::min(list.find('\0', start), list.size());
        if (!decodeAttributeName(std::string_view(list).substr(start, end - start), &name))
            continue;
        named_attribute attribute{name, {}};
        status = readTypedAttribute(handle->AttributeNode(true), name.c_str(),
                                    &attribute.value.type, &data);
        if (status == B_ENTRY_NOT_FOUND)
            continue;
        if (status != B_OK) {
            reportAttributeFailure("read", path, name, status);
            complete = false;
            continue;
        }
        attribute.value.data.assign(data.begin() + kAttributeTypeHeaderSize, data.end());
        attributes->push_back(std::move(attribute));
        if (end == list.size())
            break;
    }
    std::sort(attributes->begin(), attributes->end(),
              [](const named_attribute& a, const named_attribute& b) { return a.name < b.name; });
    return complete;
}

void printJson(const query_match& match, output_plan* plan)
{
    std::vector<named_attribute> attributes;
    if (!readEveryAttribute(match.path, &attributes))
        plan->complete = false;
    writeRecord(jsonAttributeMap(match.path, attributes), '\n');
}

// The text of a value as a playlist title takes it: a text's own bytes,
// any other value as list shows it.
std::optional<std::string> titleText(const optional_value& value)
{
    if (!value)
        return std::nullopt;
    auto data = reinterpret_cast<const uint8_t*>(value->data.data());
    if (kindOfValue(value->type, value->data.size()) == value_kind::text)
        return value->data.substr(0, textLength(data, value->data.size()));
    return shownValue(*value, false);
}

// The seconds of a playlist entry: the playing time of Audio:Length, a
// number of seconds there, or -1 for unknown.
int64_t playlistSeconds(const optional_value& length)
{
    sort_key key = sortKeyOf("Audio:Length", length);
    bool known = key.rank == sort_rank::time || (key.rank == sort_rank::number && key.number >= 0);
    return known ? key.number : -1;
}

// A line break in a path would end its playlist line early and make the
// rest another entry: such a file is left out, and said so.
void printPlaylistEntry(const query_match& match, output_plan* plan)
{
    if (match.path.find_first_of("\n\r") != std::string::npos) {
        fprintf(stderr, "stampel-attr: '%s' left out of the playlist: its path holds a line "
                "break\n", shownText(match.path).c_str());
        plan->complete = false;
        return;
    }
    match_attributes attributes(match, plan);
    std::string line = "#EXTINF:" + std::to_string(playlistSeconds(attributes("Audio:Length")))
                       + "," + playlistTitle(titleText(attributes("Audio:Artist")),
                                             titleText(attributes("Audio:Title")),
                                             leafName(match.path));
    writeRecord(std::move(line) + "\n" + shownPath(match.path, plan->terminal), '\n');
}

// The order of --sort and --reverse: the first name decides, the next
// break ties, then the path.
void sortMatches(std::vector<query_match>* matches, output_plan* plan)
{
    const query_options& options = plan->options;
    std::vector<std::vector<sort_key>> keys;
    keys.reserve(matches->size());
    for (const query_match& match : *matches) {
        match_attributes attributes(match, plan);
        std::vector<sort_key> matchKeys;
        for (const std::string& name : options.sortNames)
            matchKeys.push_back(sortKeyOf(name, attributes(name)));
        keys.push_back(std::move(matchKeys));
    }
    std::vector<size_t> order(matches->size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        for (size_t i = 0; i < options.sortNames.size(); i++) {
            int by = compareSortKeys(keys[a][i], keys[b][i], options.reverse);
            if (by != 0)
                return by < 0;
        }
        const std::string& pathA = (*matches)[a].path;
        const std::string& pathB = (*matches)[b].path;
        return options.reverse ? pathB < pathA : pathA < pathB;
    });
    std::vector<query_match> sorted;
    sorted.reserve(matches->size());
    for (size_t index : order)
        sorted.push_back(std::move((*matches)[index]));
    *matches = std::move(sorted);
}

void printMatches(const std::vector<query_match>& matches, output_plan* plan)
{
    const query_options& options = plan->options;
    if (options.count) {
        printf("%zu\n", matches.size());
        return;
    }
    if (options.m3u)
        printf("#EXTM3U\n");
    for (const query_match& match : matches) {
        if (options.m3u)
            printPlaylistEntry(match, plan);
        else if (options.json)
            printJson(match, plan);
        else if (options.format)
            printFormatted(match, plan);
        else
            printPlain(match, *plan);
    }
}

// The option values that only the run can check: a --format template and
// the --sort names.
bool checkOutputOptions(const query_options& options, std::vector<format_piece>* format)
{
    std::string error;
    if (options.format && !parseFormat(*options.format, format, &error)) {
        fprintf(stderr, "stampel-attr: %s\n", error.c_str());
        return false;
    }
    for (const std::string& name : options.sortNames) {
        if (name.empty() || name.size() >= B_ATTR_NAME_LENGTH) {
            fprintf(stderr, "stampel-attr: --sort: an attribute name has 1 to %zu bytes\n",
                    B_ATTR_NAME_LENGTH - 1);
            return false;
        }
    }
    return true;
}

int runQuery(const query_options& options)
{
    query::normal_form expression;
    std::vector<queried_volume> volumes;
    query_scope scope;
    output_plan plan{options, {}, {}, isatty(STDOUT_FILENO) == 1};
    if (!checkOutputOptions(options, &plan.format)
        || !parseQuery(options.expression, options.comparison, &expression)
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
    plan.expressionNames = query::attributeNames(expression);
    std::sort(matches.begin(), matches.end(),
              [](const query_match& a, const query_match& b) { return a.path < b.path; });
    if (!options.sortNames.empty() || options.reverse)
        sortMatches(&matches, &plan);
    printMatches(matches, &plan);
    if (!plan.complete)
        return kExitTrouble;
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
        "a line, unless --sort NAME orders them: numbers as numbers, playing times\n"
        "(Audio:Length) as times, texts by their characters, files without NAME last.\n"
        "Exit status: 0 with a match, 1 with none, 2 for errors.");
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
    CLI::Option* null = parser->add_flag("-0,--null", options->nulTerminated,
        "End each line (of --format: each record) with a NUL instead of a line feed "
        "(for xargs -0)");
    CLI::Option* attributes = parser->add_flag("--attributes", options->showAttributes,
        "Print the values of the attributes EXPRESSION names after each path, "
        "tab-separated, as list shows them");
    parser->add_flag("-i,--ignore-case", options->comparison.ignoreCase,
                     "Compare texts and wildcards without regard to case or accents");
    CLI::Option* format = parser->add_option("--format", options->format,
        "Print each file as TEXT with %{path}, %{name} (the file name) and %{NAME} (an "
        "attribute's value) filled in; %% \\t \\n \\\\ as usual");
    format->type_name("TEXT");
    CLI::Option* json = parser->add_flag("--json", options->json,
        "Print each file as one line of JSON with every attribute it has");
    CLI::Option* m3u = parser->add_flag("--m3u", options->m3u,
        "Print an extended M3U playlist of the files");
    CLI::Option* count = parser->add_flag("--count", options->count,
        "Print only the number of files that match");
    CLI::Option* sort = parser->add_option("--sort", options->sortNames,
        "Sort by the values of attribute NAME (repeatable: the next break ties), then by "
        "path");
    sort->type_name("NAME")->allow_extra_args(false)->take_all();
    CLI::Option* reverse = parser->add_flag("--reverse", options->reverse,
        "Sort the other way round (files without a --sort attribute still last)");
    // One form of output at a time; NULs end only lines that could hold a
    // line feed, and a count has no order.
    attributes->excludes(format)->excludes(json)->excludes(m3u)->excludes(count);
    format->excludes(json)->excludes(m3u)->excludes(count);
    json->excludes(m3u)->excludes(count)->excludes(null);
    m3u->excludes(count)->excludes(null);
    count->excludes(null)->excludes(sort)->excludes(reverse);
    parser->add_option("EXPRESSION", options->expression, "The query")->required();
    return {parser, [options] { return runQuery(*options); }};
}
