// The extended-attribute layout: name escapes and the type header.
#include "platform/storage/attribute_layout.h"

#include <gtest/gtest.h>

// Pins the attribute layout to literal bytes, so that an encoder and decoder that changed together
// would still fail here. Names are run through both directions and foreign or malformed ones
// through the decoder alone; values are checked for the header, the data and the shortest size
// accepted.
TEST(AttributeLayout, NamesAreEscapedIntoTheHaikuNamespace)
{
    // Decoding takes escapes in pairs from the left: "%%%\%%" splits into "%%", "%\" and "%%",
    // giving "%/%".
    struct Case {
        const char* name;
        const char* xattr;
    } cases[] = {
        {"Audio:Artist", "user.haiku.Audio:Artist"},
        {"BEOS:TYPE", "user.haiku.BEOS:TYPE"},
        {"a/b", "user.haiku.a%\\b"},
        {"50%", "user.haiku.50%%"},
        {"%/%", "user.haiku.%%%\\%%"},
        {"", "user.haiku."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encodeAttributeName(c.name), c.xattr) << c.name;
        std::string decoded;
        ASSERT_TRUE(decodeAttributeName(c.xattr, &decoded)) << c.xattr;
        EXPECT_EQ(decoded, c.name);
    }
}

TEST(AttributeLayout, ForeignNamesAreNotAttributes)
{
    std::string decoded;
    EXPECT_FALSE(decodeAttributeName("user.mime_type", &decoded));
    // Without the final dot the prefix does not match; with it, the name would decode as empty.
    EXPECT_FALSE(decodeAttributeName("user.haiku", &decoded));
    EXPECT_FALSE(decodeAttributeName("security.selinux", &decoded));
}

TEST(AttributeLayout, NamesWithMalformedEscapesAreNotAttributes)
{
    // No attribute name encodes to these, so none could be read back.
    std::string decoded;
    EXPECT_FALSE(decodeAttributeName("user.haiku.50%off", &decoded));
    // Here the '%' is the last character, so no second one may be read.
    EXPECT_FALSE(decodeAttributeName("user.haiku.a%", &decoded));
}

TEST(AttributeLayout, ValueIsHostOrderTypeThenData)
{
    // Size 3 counts the NUL of "ab", hence 4 + 3 = 7 bytes.
    std::string value = encodeAttributeValue(B_STRING_TYPE, "ab", 3);
    ASSERT_EQ(value.size(), 7u);
    // 'CSTR' in host (little-endian) order.
    EXPECT_EQ(value.substr(0, 4), std::string("RTSC"));
    EXPECT_EQ(value.substr(4), std::string("ab\0", 3));

    type_code type = 0;
    EXPECT_TRUE(decodeAttributeType(value.data(), value.size(), &type));
    EXPECT_EQ(type, B_STRING_TYPE);
    // One byte short of the header.
    EXPECT_FALSE(decodeAttributeType(value.data(), 3, &type));
}
