// stampel-attr mimeinfo: what the MIME database holds for one type, as
// stampel -s stores it: installed or not, short description, preferred
// application, file extensions and attribute descriptions in order.
#include <cstdio>
#include <memory>
#include <string>

#include "platform/mime/mime_type.h"
#include "stampel-attr/arguments.h"
#include "stampel-attr/commands.h"
#include "stampel-attr/shown_text.h"
#include "stampel-attr/value_text.h"

namespace {

struct mimeinfo_options {
    std::string type;
};

std::string textOrNone(status_t status, const char* text)
{
    // The text is looked at only when the status is B_OK, so a caller may pass a buffer that a
    // failed getter never filled.
    return status == B_OK ? shownText(text) : "(none)";
}

void printExtensions(const BMimeType& type)
{
    BMessage extensions;
    type.GetFileExtensions(&extensions);
    printf("extensions:");
    const char* extension;
    // FindString fails at the first index past the last extension, which ends the loop. With none
    // stored the line is just "extensions:".
    for (int32_t i = 0; extensions.FindString("extensions", i, &extension) == B_OK; i++)
        printf(" %s", shownText(extension).c_str());
    printf("\n");
}

// One line per description: name, public name, type, the two flags, the
// column width and alignment.
void printAttributeDescription(const BMessage& info, int32_t index)
{
    // The results of the Find calls are not looked at, so each variable starts with a value and
    // none is printed uninitialized.
    const char* name = "";
    const char* publicName = "";
    int32_t type = 0;
    int32_t width = 0;
    int32_t alignment = 0;
    bool viewable = false;
    bool editable = false;
    // The fields are parallel lists in one message: the same index in each "attr:" name belongs to
    // the same description.
    info.FindString("attr:name", index, &name);
    info.FindString("attr:public_name", index, &publicName);
    info.FindInt32("attr:type", index, &type);
    info.FindBool("attr:viewable", index, &viewable);
    info.FindBool("attr:editable", index, &editable);
    info.FindInt32("attr:width", index, &width);
    info.FindInt32("attr:alignment", index, &alignment);
    printf("\t%s\t%s\t%s\t%s\t%s\twidth %d\talignment %d\n", shownText(name).c_str(),
           shownText(publicName).c_str(), typeCodeText(static_cast<type_code>(type)).c_str(),
           viewable ? "viewable" : "hidden", editable ? "editable" : "read-only",
           static_cast<int>(width), static_cast<int>(alignment));
}

void printAttributeDescriptions(const BMimeType& type)
{
    BMessage info;
    type.GetAttrInfo(&info);
    printf("attributes:\n");
    // The number of "attr:name" values decides how many lines follow; without any, only the
    // heading is printed.
    for (int32_t i = 0; i < info.CountValues("attr:name"); i++)
        printAttributeDescription(info, i);
}

int runMimeinfo(const mimeinfo_options& options)
{
    std::string shownType = shownText(options.type);
    // Asked before a BMimeType is made, so that a query without a database gives the same answer
    // as a missing type and does not create the database.
    if (!mimeDatabaseExists()) {
        printf("%s: not installed\n", shownType.c_str());
        return kExitMissing;
    }
    BMimeType type(options.type.c_str());
    if (type.InitCheck() != B_OK) {
        fprintf(stderr, "stampel-attr: could not read the MIME database: %s\n",
                platform::strerror(type.InitCheck()));
        return kExitMissing;
    }
    if (!type.IsInstalled()) {
        printf("%s: not installed\n", shownType.c_str());
        return kExitMissing;
    }
    // Prints the name the type object gives, not the argument: for Audio/X-MPEG the line begins
    // with audio/x-mpeg.
    printf("%s: installed\n", shownText(type.Type()).c_str());
    // One buffer serves both getters, so each result must be printed before the next call
    // overwrites it.
    char text[B_MIME_TYPE_LENGTH];
    status_t status = type.GetShortDescription(text);
    printf("short description: %s\n", textOrNone(status, text).c_str());
    status = type.GetPreferredApp(text, B_OPEN);
    printf("preferred application: %s\n", textOrNone(status, text).c_str());
    printExtensions(type);
    printAttributeDescriptions(type);
    return kExitSuccess;
}

}  // namespace

subcommand addMimeinfoCommand(CLI::App* parent)
{
    // The parser writes through the address of options->type after this function has returned. The
    // shared pointer captured by the returned lambda keeps that string alive until the command has
    // run.
    auto options = std::make_shared<mimeinfo_options>();
    CLI::App* parser = parent->add_subcommand(
        "mimeinfo", "Show what the MIME database holds for TYPE (see stampel -s)");
    parser->add_option("TYPE", options->type, "MIME type, such as audio/x-mpeg")
        ->required()
        ->check(CLI::Validator(checkMimeType, ""));
    return {parser, [options] { return runMimeinfo(*options); }};
}
