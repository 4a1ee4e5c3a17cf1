// What a query costs a user, end to end as a process: stampel-attr query
// over a tree of songs tagged by the built tool with all ten Audio:
// indices, warm, for an exact text, a year range and a leading wildcard,
// the first and the last also with -i;
// and the live check per candidate (the difference between a query whose
// candidates all match and one whose candidates the live check refuses);
// and the output forms on the year range's hits (a tenth of the files):
// --sort, --format, --json and --m3u, run in turn with the plain paths
// round after round, each with its ratio to them.
//
//   query_tool_bench [FILES]      (default 100000)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "testing/id3_builders.h"
#include "testing/raw_xattr.h"
#include "testing/run_tool.h"
#include "testing/temp_dir.h"

namespace {

constexpr int kRounds = 9;
constexpr int kFilesPerFolder = 500;
constexpr int kFilesPerArtist = 100;
constexpr int kYears = 100;  // 1950 to 2049, as many files each

using clock_type = std::chrono::steady_clock;

// Songs with only an ID3v1 trailer, typed by hand: tagging them with -m
// writes artist, title, album, year, comment, genre and track.
void buildTree(const std::string& root, int files)
{
    for (int i = 0; i < files; i++) {
        std::string folder = root + "/album-" + std::to_string(i / kFilesPerFolder);
        if (i % kFilesPerFolder == 0)
            makeDirectories(folder);
        ID3v1Fields fields;
        fields.artist = "Artist " + std::to_string(i / kFilesPerArtist);
        // One title in 100 holds "love", anywhere but at its start.
        fields.title = (i % 100 == 7 ? "Song of love " : "Song ") + std::to_string(i);
        fields.album = "Album " + std::to_string(i / 10);
        fields.year = std::to_string(1950 + i % kYears);
        fields.track = i % 12 + 1;
        fields.genre = static_cast<uint8_t>(i % 80);
        std::string path = folder + "/song-" + std::to_string(i) + ".mp3";
        writeFile(path, id3v1Trailer(fields));
        setStoredType(path);
    }
}

struct timing {
    double seconds;
    size_t lines;
};

timing timeQuery(const std::string& folder, const std::string& home,
                 const std::vector<std::string>& args)
{
    std::vector<double> runs;
    size_t lines = 0;
    for (int round = 0; round < kRounds; round++) {
        auto start = clock_type::now();
        ToolResult result = runTool(STAMPEL_ATTR_BINARY, args, folder, {{"XDG_DATA_HOME", home}});
        runs.push_back(std::chrono::duration<double>(clock_type::now() - start).count());
        if (result.status > 1) {
            fprintf(stderr, "query failed: %s", result.err.c_str());
            exit(1);
        }
        lines = static_cast<size_t>(std::count(result.out.begin(), result.out.end(), '\n'));
    }
    std::sort(runs.begin(), runs.end());
    return {runs[runs.size() / 2], lines};
}

// One output form of the same query, timed round after round with the
// others in turn, so that a change in the machine's load meets them all.
struct output_form {
    const char* what;
    std::vector<std::string> args;
    std::vector<double> seconds;  // one a round
    size_t lines = 0;
};

void timeInTurn(const std::string& folder, const std::string& home,
                std::vector<output_form>* forms)
{
    for (int round = 0; round < kRounds; round++) {
        for (output_form& form : *forms) {
            auto start = clock_type::now();
            ToolResult result =
                runTool(STAMPEL_ATTR_BINARY, form.args, folder, {{"XDG_DATA_HOME", home}});
            form.seconds.push_back(
                std::chrono::duration<double>(clock_type::now() - start).count());
            if (result.status > 1) {
                fprintf(stderr, "query failed: %s", result.err.c_str());
                exit(1);
            }
            form.lines =
                static_cast<size_t>(std::count(result.out.begin(), result.out.end(), '\n'));
        }
    }
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The form's median time and range, and its ratio to `plain` round by
// round: median, lowest and highest.
void reportForm(const output_form& form, const output_form& plain)
{
    std::vector<double> ratios;
    for (size_t round = 0; round < form.seconds.size(); round++)
        ratios.push_back(form.seconds[round] / plain.seconds[round]);
    auto [fastest, slowest] = std::minmax_element(form.seconds.begin(), form.seconds.end());
    auto [lowest, highest] = std::minmax_element(ratios.begin(), ratios.end());
    printf("%-40s %7.1f ms (%5.1f-%5.1f) %7zu lines  %.2f x (%.2f-%.2f)\n", form.what,
           median(form.seconds) * 1000, *fastest * 1000, *slowest * 1000, form.lines,
           median(ratios), *lowest, *highest);
}

void report(const char* what, const timing& result)
{
    printf("%-44s %8.1f ms  %7zu files\n", what, result.seconds * 1000, result.lines);
}

}  // namespace

int main(int argc, char** argv)
{
    int files = argc > 1 ? atoi(argv[1]) : 100000;
    TempDir dir("query-tool-bench");
    std::string tree = dir.file("tree");
    std::string home = dir.file("data");
    buildTree(tree, files);
    auto start = clock_type::now();
    runTool(STAMPEL_BINARY, {"-i"}, tree, {{"XDG_DATA_HOME", home}});
    ToolResult tagged = runTool(STAMPEL_BINARY, {"-m", "-r", tree}, tree,
                                {{"XDG_DATA_HOME", home}});
    double tagging = std::chrono::duration<double>(clock_type::now() - start).count();
    printf("%d files tagged with all indices in %.1f s (status %d)\n", files, tagging,
           tagged.status);

    timing none = timeQuery(tree, home, {"query", "Audio:Artist == \"Nobody\""});
    timing exact = timeQuery(tree, home, {"query", "Audio:Artist == \"Artist 42\""});
    timing range = timeQuery(tree, home,
                             {"query", "Audio:Year >= 1960 && Audio:Year <= 1969"});
    timing wildcard = timeQuery(tree, home, {"query", "Audio:Title == \"*love*\""});
    // -i reads the entries whose folded form the term can hold for.
    timing foldedExact = timeQuery(tree, home, {"query", "-i", "Audio:Artist == \"ARTIST 42\""});
    timing foldedWildcard = timeQuery(tree, home, {"query", "-i", "Audio:Title == \"*LOVE*\""});
    // The same candidates, refused by the live check on a term the index
    // does not hold.
    timing refused = timeQuery(tree, home,
        {"query", "Audio:Year >= 1960 && Audio:Year <= 1969 && Custom:None == 1"});
    report("no match (process and store)", none);
    report("exact text, Audio:Artist", exact);
    report("year range 1960-1969", range);
    report("leading wildcard, Audio:Title \"*love*\"", wildcard);
    report("-i exact text, Audio:Artist", foldedExact);
    report("-i leading wildcard, Audio:Title \"*LOVE*\"", foldedWildcard);
    report("year range, every candidate refused live", refused);
    const std::string decade = "Audio:Year >= 1960 && Audio:Year <= 1969";
    std::vector<output_form> forms = {
        {"year range, plain paths", {"query", decade}, {}, 0},
        {"year range --sort Audio:Title", {"query", "--sort", "Audio:Title", decade}, {}, 0},
        {"year range --sort Artist --sort Track",
         {"query", "--sort", "Audio:Artist", "--sort", "Audio:Track", decade}, {}, 0},
        {"year range --format artist - title",
         {"query", "--format", "%{Audio:Artist} - %{Audio:Title}", decade}, {}, 0},
        {"year range --json", {"query", "--json", decade}, {}, 0},
        {"year range --m3u (lines: 2 a file + 1)", {"query", "--m3u", decade}, {}, 0},
    };
    timeInTurn(tree, home, &forms);
    printf("output forms, %d rounds in turn, each against the plain paths of its round:\n",
           kRounds);
    for (const output_form& form : forms)
        reportForm(form, forms.front());
    double candidates = static_cast<double>(range.lines);
    if (candidates > 0) {
        printf("per candidate: %.2f us from the store to a printed line; %.2f us for the "
               "store row and the live check alone\n",
               (range.seconds - none.seconds) / candidates * 1e6,
               (refused.seconds - none.seconds) / candidates * 1e6);
    }
    return 0;
}
