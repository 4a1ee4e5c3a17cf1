// stampel-attr set: writes one typed attribute on each file, as the tool
// itself writes them: a string as CSTR with its NUL, an int32 as LONG in
// host byte order.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "stampel-attr/arguments.h"
#include "stampel-attr/commands.h"
#include "stampel-attr/file_attribute.h"
#include "stampel-attr/index_finish.h"
#include "stampel-attr/shown_text.h"
#include "stampel-attr/value_text.h"

namespace {

constexpr const char* kStringType = "string";
constexpr const char* kInt32Type = "int32";

struct set_options {
    std::string type = kStringType;
    std::string name;
    std::string value;
    std::vector<std::string> files;
};

// The bytes an attribute of `type` holds for the command-line `text`,
// which the parser has already checked.
file_attribute_value encodeValue(const std::string& type, const std::string& text)
{
    file_attribute_value value;
    if (type == kInt32Type) {
        int32_t number = 0;
        parseInt32(text, &number);
        value.type = B_INT32_TYPE;
        value.data.resize(sizeof(number));
        memcpy(value.data.data(), &number, sizeof(number));
    } else {
        value.type = B_STRING_TYPE;
        value.data.assign(text.begin(), text.end());
        value.data.push_back('\0');
    }
    return value;
}

// Writes `value` as attribute `name` of `entry`; false when the write
// fails.
bool writeValue(BEntry* entry, const std::string& path, const std::string& name,
                const file_attribute_value& value)
{
    BNode node(entry);
    ssize_t written = node.WriteAttr(name.c_str(), value.type, 0, value.data.data(),
                                     value.data.size());
    if (written < 0) {
        reportAttributeFailure("write", path, name, static_cast<status_t>(written));
        return false;
    }
    return true;
}

int runSet(const set_options& options)
{
    file_attribute_value value = encodeValue(options.type, options.value);
    int status = forEachEntry(options.files, [&](BEntry* entry, const std::string& path) {
        return writeValue(entry, path, options.name, value);
    });
    return finishIndexedChanges(status);
}

// Runs once the whole command line is read, since whether VALUE is right
// depends on -t, wherever it stands.
void checkValue(const set_options& options)
{
    int32_t number;
    if (options.type == kInt32Type && !parseInt32(options.value, &number))
        throw CLI::ValidationError("VALUE",
                                   quotedText(options.value) + " is not a decimal int32 number");
}

std::string checkName(const std::string& name)
{
    return name.empty() ? "an attribute name cannot be empty" : "";
}

}  // namespace

subcommand addSetCommand(CLI::App* parent)
{
    auto options = std::make_shared<set_options>();
    CLI::App* parser = parent->add_subcommand(
        "set", "Set attribute NAME of each FILE to VALUE");
    parser->add_option("-t,--type", options->type,
                       "Type of VALUE: string (stored as CSTR) or int32 (LONG)")
        ->check(CLI::IsMember({kStringType, kInt32Type}))
        ->capture_default_str();
    parser->add_option("NAME", options->name, "Attribute name")
        ->required()
        ->check(CLI::Validator(checkName, ""));
    parser->add_option("VALUE", options->value,
                       "A text, or with -t int32 a decimal number from -2147483648 "
                       "to 2147483647")
        ->required();
    parser->add_option("FILE", options->files, "Files to change")->required();
    parser->callback([options] { checkValue(*options); });
    return {parser, [options] { return runSet(*options); }};
}
