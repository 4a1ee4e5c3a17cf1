// Attributes read whole through BNode, and the messages that name a file
// and one of its attributes, both escaped (shown_text.h).
#include "stampel-attr/file_attribute.h"

#include "stampel-attr/progress_line.h"
#include "stampel-attr/shown_text.h"
#include "tool/tool_output.h"

// Reading fills a local string first and copies it into the caller's value only when the read
// succeeds. The two report functions then turn a failed outcome into one line through toolErr,
// each clearing the progress line beforehand so that the message doesn't run into it.
status_t readAttribute(const BNode& node, const std::string& name, file_attribute_value* value)
{
    std::string data;
    status_t status = node.ReadAttrValue(name.c_str(), &value->type, &data);
    // On failure `data` keeps its earlier content, but `type` was passed straight to the read, so
    // rely on neither unless B_OK comes back.
    if (status == B_OK)
        value->data.assign(data.begin(), data.end());
    return status;
}

void reportMissingAttribute(const std::string& path, const std::string& name)
{
    eraseProgressLine();
    toolErr("stampel-attr: '%s' has no attribute '%s'\n", shownText(path).c_str(),
            shownText(name).c_str());
}

void reportAttributeFailure(const char* action, const std::string& path,
                            const std::string& name, status_t status)
{
    eraseProgressLine();
    // The attribute comes before the path here, against the parameter order; swapped strings would
    // still compile.
    toolErr("stampel-attr: could not %s attribute '%s' of '%s': %s\n", action,
            shownText(name).c_str(), shownText(path).c_str(), platform::strerror(status));
}
