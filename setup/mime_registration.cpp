// The MIME type registration: one table of attribute descriptions, one
// list of extensions, and the rule that only a type installed by this call
// gets the short description and preferred application, so that a user's
// own choices survive later runs.
#include "setup/mime_registration.h"

#include <cstdio>
#include <cstring>

#include "platform/mime/application.h"
#include "platform/mime/mime_type.h"
#include "platform/support/audio_types.h"

namespace {

constexpr const char* kSignature = "application/x-vnd.velk.stampel";
constexpr const char* kAudioType = "audio/x-mpeg";
constexpr const char* kShortDescription = "mp3 Sound File";
constexpr const char* kPreferredApp = "application/x-vnd.Be.MediaPlayer";

struct attribute_description {
    const char* name;
    const char* publicName;
    type_code type;
    bool onlyWithFrameRate;
};

// The descriptions in the order they are stored; the frame rate is
// described only with -F. Each type is the one the attribute writer
// writes (writeAudioAttributes, attributes/attribute_writer.cpp) and the
// index holds (kIndices, setup/indices.cpp); the three lists change
// together.
constexpr attribute_description kDescriptions[] = {
    {"Audio:Artist", "Artist", B_STRING_TYPE, false},
    {"Audio:Title", "Title", B_STRING_TYPE, false},
    {"Audio:Album", "Album", B_STRING_TYPE, false},
    {"Audio:Track", "Track", B_INT32_TYPE, false},
    {"Audio:Year", "Year", B_INT32_TYPE, false},
    {"Audio:Comment", "Comment", B_STRING_TYPE, false},
    {"Audio:Genre", "Genre", B_STRING_TYPE, false},
    {"Audio:Rating", "Rating", B_INT32_TYPE, false},
    {"Audio:Framerate", "Framerate", B_STRING_TYPE, true},
    {"Audio:Bitrate", "Bitrate", B_STRING_TYPE, false},
    {"Audio:Length", "Length", B_STRING_TYPE, false},
};

constexpr const char* kExtensions[] = {"mp3", "MP3", "mp2", "MP2", "Mp3", "Mp2"};
constexpr size_t kExtensionCount = sizeof(kExtensions) / sizeof(kExtensions[0]);

// The whole table is stored each time, without reading what is there.
void storeAttributeDescriptions(BMimeType* mime, bool frameRate)
{
    BMessage info;
    for (const attribute_description& row : kDescriptions) {
        if (!row.onlyWithFrameRate || frameRate)
            addAttribute(&info, row.name, row.publicName, static_cast<int32_t>(row.type));
    }
    mime->SetAttrInfo(&info);
}

// Strikes out every entry of our list that equals `existing` byte for
// byte: letter case counts.
void strikeOut(const char* existing, bool* struckOut)
{
    for (size_t i = 0; i < kExtensionCount; i++) {
        if (strcmp(kExtensions[i], existing) == 0)
            struckOut[i] = true;
    }
}

// Extensions the type has stay first and in their order, also ones of
// other programs; ours follow, each at most once.
void addMissingExtensions(BMimeType* mime)
{
    bool struckOut[kExtensionCount] = {};
    BMessage extensions;
    mime->GetFileExtensions(&extensions);
    const char* existing;
    for (int32_t index = 0; extensions.FindString("extensions", index, &existing) == B_OK; index++)
        strikeOut(existing, struckOut);
    for (size_t i = 0; i < kExtensionCount; i++) {
        if (!struckOut[i])
            extensions.AddString("extensions", kExtensions[i]);
    }
    mime->SetFileExtensions(&extensions);
}

// Another audio type gets the attribute descriptions alone: the MP3
// extensions and texts are not its own, and its desktop gives it its own.
void registerOtherType(const char* type, bool frameRate)
{
    BMimeType mime(type);
    if (mime.InitCheck() != B_OK) {
        fputs("could not init mime type.\n", stderr);
        return;
    }
    if (!mime.IsInstalled())
        mime.Install();
    storeAttributeDescriptions(&mime, frameRate);
}

}  // namespace

void addAttribute(BMessage* message, const char* name, const char* publicName, int32_t type)
{
    message->AddString("attr:name", name);
    message->AddString("attr:public_name", publicName);
    message->AddInt32("attr:type", type);
    message->AddBool("attr:viewable", true);
    message->AddBool("attr:editable", true);
    message->AddInt32("attr:width", 50);
    message->AddInt32("attr:alignment", 0);
}

void registerAttributes(bool frameRate, bool allTypes)
{
    BApplication application(kSignature);
    BMimeType mime(kAudioType);
    if (mime.InitCheck() != B_OK) {
        fputs("could not init mime type.\n", stderr);
        return;
    }
    // Noted whatever Install reports: a type installed by a concurrent
    // run gets the same description and application again.
    bool installedHere = false;
    if (!mime.IsInstalled()) {
        mime.Install();
        installedHere = true;
    }
    storeAttributeDescriptions(&mime, frameRate);
    addMissingExtensions(&mime);
    if (installedHere) {
        mime.SetShortDescription(kShortDescription);
        mime.SetPreferredApp(kPreferredApp, B_OPEN);
    }
    if (allTypes) {
        for (const char* type : kOtherAudioTypes)
            registerOtherType(type, frameRate);
    }
}
