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
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/index/fs_query.h"
#include "platform/index/volume.h"
#include "platform/query/index_check.h"
#include "platform/query/parser.h"
#include "platform/query/planner.h"
#include "platform/storage/node.h"
#include "platform/support/nearest_name.h"
#include "platform/support/path.h"
#include "platform/support/quiet_thread.h"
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
    // The names beyond the expression's that printing or sorting asks
    // for, each once.
    std::vector<std::string> readNames;
    bool terminal;
    bool complete = true;  // false once a match could not be printed whole
};

// The attributes a playlist entry shows.
const char* const kPlaylistNames[] = {"Audio:Length", "Audio:Artist", "Audio:Title"};

// An attribute that could not be read, for its message.
struct read_failure {
    std::string name;  // empty when the names could not be listed
    status_t status;
};

// What printing one match needs, read before any of it is printed (on
// several threads: one path lookup a read is most of a query's cost):
// the values the expression names, as the query checked them, and those
// that --sort, --format or --m3u name, or with --json every attribute.
// Reads tell no hook: a query only looks.
struct match_record {
    query_match match;
    std::vector<optional_value> read;  // those of the plan's readNames, in order
    std::string json;  // with --json: the line, made on the reading thread
    std::vector<read_failure> failures;
};

// The value of attribute `name` that `record` holds, or null when it was
// not read (an absent value is one that was).
const optional_value* knownValue(const match_record& record, const output_plan& plan,
                                 std::string_view name)
{
    auto indexIn = [name](const std::vector<std::string>& names) {
        return static_cast<size_t>(std::find(names.begin(), names.end(), name) - names.begin());
    };
    size_t checked = indexIn(plan.expressionNames);
    if (checked < record.match.values.size())
        return &record.match.values[checked];
    size_t read = indexIn(plan.readNames);
    if (read < record.read.size())
        return &record.read[read];
    return nullptr;
}

const optional_value& valueOf(const match_record& record, const output_plan& plan,
                              std::string_view name)
{
    static const optional_value kNone;
    const optional_value* known = knownValue(record, plan, name);
    return known != nullptr ? *known : kNone;
}

// The names beyond the expression's that printing or sorting asks for,
// each once.
std::vector<std::string> namesToRead(const output_plan& plan)
{
    std::vector<std::string> asked = plan.options.sortNames;
    for (const format_piece& piece : plan.format) {
        if (piece.kind == format_piece_kind::attribute)
            asked.push_back(piece.text);
    }
    if (plan.options.m3u)
        asked.insert(asked.end(), std::begin(kPlaylistNames), std::end(kPlaylistNames));
    std::vector<std::string> names;
    for (std::string& name : asked) {
        const std::vector<std::string>& checked = plan.expressionNames;
        if (std::find(checked.begin(), checked.end(), name) == checked.end()
            && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(std::move(name));
    }
    return names;
}

void readValue(match_record* record, const std::string& name)
{
    query::attribute_value value;
    status_t status =
        readTypedAttributeOfPath(record->match.path, name.c_str(), &value.type, &value.data);
    optional_value read;
    if (status == B_OK) {
        value.data.erase(0, kAttributeTypeHeaderSize);
        read = std::move(value);
    } else if (status != B_ENTRY_NOT_FOUND) {
        record->failures.push_back({name, status});
    }
    record->read.push_back(std::move(read));
}

named_attribute namedAttribute(const std::string& name, const query::attribute_value& value)
{
    auto data = reinterpret_cast<const uint8_t*>(value.data.data());
    return {name, {value.type, std::vector<uint8_t>(data, data + value.data.size())}};
}

// Every typed attribute of the file, sorted by name, as its JSON line:
// the names listed with one call on the path, as the query's check reads,
// and the values it or --sort already read taken from the record.
void readJsonLine(match_record* record, const output_plan& plan)
{
    std::vector<std::string> names;
    std::vector<named_attribute> every;
    status_t status = listTypedAttributeNamesOfPath(record->match.path, &names);
    if (status != B_OK) {
        record->failures.push_back({"", status});
        record->json = jsonAttributeMap(record->match.path, every);
        return;
    }
    std::sort(names.begin(), names.end());
    every.reserve(names.size());
    query::attribute_value value;
    for (const std::string& name : names) {
        const optional_value* known = knownValue(*record, plan, name);
        if (known != nullptr && *known) {
            every.push_back(namedAttribute(name, **known));
            continue;
        }
        status = readTypedAttributeOfPath(record->match.path, name.c_str(), &value.type,
                                          &value.data);
        if (status == B_ENTRY_NOT_FOUND)
            continue;
        if (status != B_OK) {
            record->failures.push_back({name, status});
            continue;
        }
        value.data.erase(0, kAttributeTypeHeaderSize);
        every.push_back(namedAttribute(name, value));
    }
    record->json = jsonAttributeMap(record->match.path, every);
}

// Fewer files than this a thread are read on the main thread alone.
constexpr size_t kFilesPerThread = 256;
constexpr unsigned kMaxReadThreads = 8;

// Runs `work` on each index below `count`, on a few threads when there are
// many; each index once. Threads the system does not give leave their
// share to the others.
void forEachIndex(size_t count, const std::function<void(size_t)>& work)
{
    std::atomic<size_t> next{0};
    auto drain = [&] {
        for (size_t i; (i = next.fetch_add(1)) < count;)
            work(i);
    };
    size_t wanted = std::min<size_t>({count / kFilesPerThread, kMaxReadThreads,
                                      std::max(1u, std::thread::hardware_concurrency())});
    std::vector<std::thread> threads;
    for (size_t t = 1; t < wanted; t++) {
        try {
            threads.push_back(startQuietThread(drain));
        } catch (const std::system_error&) {
            break;
        }
    }
    drain();
    for (std::thread& thread : threads)
        thread.join();
}

std::vector<match_record> readRecords(std::vector<query_match> matches, const output_plan& plan)
{
    std::vector<match_record> records(matches.size());
    for (size_t i = 0; i < matches.size(); i++)
        records[i].match = std::move(matches[i]);
    if (plan.readNames.empty() && !plan.options.json)
        return records;
    forEachIndex(records.size(), [&](size_t i) {
        if (stopRequested())
            return;
        records[i].read.reserve(plan.readNames.size());
        for (const std::string& name : plan.readNames)
            readValue(&records[i], name);
        if (plan.options.json)
            readJsonLine(&records[i], plan);
    });
    return records;
}

void reportFailures(const match_record& record, output_plan* plan)
{
    for (const read_failure& failure : record.failures) {
        if (failure.name.empty())
            fprintf(stderr, "stampel-attr: could not read attributes of '%s': %s\n",
                    shownText(record.match.path).c_str(), platform::strerror(failure.status));
        else
            reportAttributeFailure("read", record.match.path, failure.name, failure.status);
        plan->complete = false;
    }
}

void writeRecord(const std::string& line, char end)
{
    fwrite(line.data(), 1, line.size(), stdout);
    putchar(end);
}

void printPlain(const match_record& record, const output_plan& plan)
{
    std::string line = shownPath(record.match.path, plan.terminal);
    if (plan.options.showAttributes) {
        for (const optional_value& value : record.match.values) {
            line += '\t';
            if (value)
                line += shownValue(*value, true);
        }
    }
    writeRecord(line, plan.options.nulTerminated ? '\0' : '\n');
}

// Values are shown whole: a line of a template is for reading on, and a
// cut value would be a wrong one.
void printFormatted(const match_record& record, const output_plan& plan)
{
    const std::string& path = record.match.path;
    std::string line;
    for (const format_piece& piece : plan.format) {
        switch (piece.kind) {
            case format_piece_kind::literal:
                line += piece.text;
                break;
            case format_piece_kind::path:
                line += shownPath(path, plan.terminal);
                break;
            case format_piece_kind::file_name:
                line += shownPath(leafName(path), plan.terminal);
                break;
            case format_piece_kind::attribute:
                if (const optional_value& value = valueOf(record, plan, piece.text))
                    line += shownValue(*value, false);
                break;
        }
    }
    writeRecord(line, plan.options.nulTerminated ? '\0' : '\n');
}

void printJson(const match_record& record)
{
    writeRecord(record.json, '\n');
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
void printPlaylistEntry(const match_record& record, output_plan* plan)
{
    const std::string& path = record.match.path;
    if (path.find_first_of("\n\r") != std::string::npos) {
        fprintf(stderr, "stampel-attr: '%s' left out of the playlist: its path holds a line "
                "break\n", shownText(path).c_str());
        plan->complete = false;
        return;
    }
    std::string line =
        "#EXTINF:" + std::to_string(playlistSeconds(valueOf(record, *plan, "Audio:Length"))) + ","
        + playlistTitle(titleText(valueOf(record, *plan, "Audio:Artist")),
                        titleText(valueOf(record, *plan, "Audio:Title")), leafName(path));
    writeRecord(line + "\n" + shownPath(path, plan->terminal), '\n');
}

// The order of --sort and --reverse: the first name decides, the next
// break ties, then the path. The keys of all files lie in one array, a
// file's side by side.
void sortRecords(std::vector<match_record>* records, const output_plan& plan)
{
    const query_options& options = plan.options;
    size_t perRecord = options.sortNames.size();
    std::vector<sort_key> keys;
    keys.reserve(records->size() * perRecord);
    for (const match_record& record : *records) {
        for (const std::string& name : options.sortNames)
            keys.push_back(sortKeyOf(name, valueOf(record, plan, name)));
    }
    std::vector<size_t> order(records->size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        for (size_t i = 0; i < perRecord; i++) {
            int by = compareSortKeys(keys[a * perRecord + i], keys[b * perRecord + i],
                                     options.reverse);
            if (by != 0)
                return by < 0;
        }
        const std::string& pathA = (*records)[a].match.path;
        const std::string& pathB = (*records)[b].match.path;
        return options.reverse ? pathB < pathA : pathA < pathB;
    });
    std::vector<match_record> sorted;
    sorted.reserve(records->size());
    for (size_t index : order)
        sorted.push_back(std::move((*records)[index]));
    *records = std::move(sorted);
}

// Output to a pipe or a file goes out in large writes: with the stream's
// default of a page, the thousands of lines of a --json query would wake
// their reader hundreds of times.
constexpr size_t kOutputBufferSize = 1 << 16;

void printRecords(const std::vector<match_record>& records, output_plan* plan)
{
    const query_options& options = plan->options;
    // The stream keeps using the buffer to the end of the process.
    static char outputBuffer[kOutputBufferSize];
    if (!plan->terminal)
        setvbuf(stdout, outputBuffer, _IOFBF, sizeof(outputBuffer));
    if (options.count) {
        printf("%zu\n", records.size());
        return;
    }
    if (options.m3u)
        printf("#EXTM3U\n");
    for (const match_record& record : records) {
        reportFailures(record, plan);
        if (options.m3u)
            printPlaylistEntry(record, plan);
        else if (options.json)
            printJson(record);
        else if (options.format)
            printFormatted(record, *plan);
        else
            printPlain(record, *plan);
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
    output_plan plan{options, {}, {}, {}, isatty(STDOUT_FILENO) == 1};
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
    plan.readNames = namesToRead(plan);
    std::sort(matches.begin(), matches.end(),
              [](const query_match& a, const query_match& b) { return a.path < b.path; });
    std::vector<match_record> records = readRecords(std::move(matches), plan);
    // Stopped while the values were read, it prints nothing either.
    if (stopRequested())
        return kExitTrouble;
    if (!options.sortNames.empty() || options.reverse)
        sortRecords(&records, plan);
    printRecords(records, &plan);
    if (!plan.complete)
        return kExitTrouble;
    return records.empty() ? kExitNoMatch : kExitSuccess;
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
