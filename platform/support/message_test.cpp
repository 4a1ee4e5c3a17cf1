// Messages: ordered values per field, and lookups that fail.
#include "platform/support/message.h"

#include <gtest/gtest.h>

// Checks BMessage through its public calls: values added to interleaved fields come back in order,
// and refused calls change neither the message nor the caller's output. Each test builds its own
// message, so none depends on another.
TEST(Message, FieldsKeepTheirValuesInOrder)
{
    BMessage message;
    EXPECT_EQ(message.AddString("names", "first"), B_OK);
    EXPECT_EQ(message.AddInt32("widths", 50), B_OK);
    EXPECT_EQ(message.AddString("names", "second"), B_OK);
    EXPECT_EQ(message.AddBool("shown", false), B_OK);
    EXPECT_EQ(message.AddInt32("widths", -7), B_OK);

    const char* text = nullptr;
    int32_t number = 0;
    // Starts as true so that the stored false has to be written by FindBool to pass.
    bool flag = true;
    ASSERT_EQ(message.FindString("names", 0, &text), B_OK);
    EXPECT_STREQ(text, "first");
    ASSERT_EQ(message.FindString("names", 1, &text), B_OK);
    EXPECT_STREQ(text, "second");
    ASSERT_EQ(message.FindInt32("widths", 1, &number), B_OK);
    EXPECT_EQ(number, -7);
    ASSERT_EQ(message.FindBool("shown", 0, &flag), B_OK);
    EXPECT_FALSE(flag);
    EXPECT_EQ(message.CountValues("names"), 2);
    EXPECT_EQ(message.CountValues("missing"), 0);
}

TEST(Message, LookupsOutsideTheValuesFail)
{
    BMessage message;
    message.AddString("names", "only");
    const char* text = "untouched";
    int32_t number = 0;

    EXPECT_EQ(message.FindString("other", 0, &text), B_ENTRY_NOT_FOUND);
    // One value is stored, so index 1 is the first past the end.
    status_t pastLast = message.FindString("names", 1, &text);
    EXPECT_NE(pastLast, B_OK);
    EXPECT_NE(message.FindString("names", -1, &text), B_OK);
    status_t otherKind = message.FindInt32("names", 0, &number);
    EXPECT_NE(otherKind, B_OK);
    // A field of another kind must stay distinguishable from a missing field.
    EXPECT_NE(otherKind, B_ENTRY_NOT_FOUND);
    // The failed FindString calls above must not have written their output.
    EXPECT_STREQ(text, "untouched");
}

TEST(Message, AFieldHoldsOneKindOfValue)
{
    BMessage message;
    message.AddString("names", "text");
    EXPECT_NE(message.AddInt32("names", 1), B_OK);
    EXPECT_NE(message.AddBool("names", true), B_OK);
    EXPECT_NE(message.AddString("names", nullptr), B_OK);
    EXPECT_NE(message.AddString(nullptr, "text"), B_OK);
    // The four refused adds left the first value alone.
    EXPECT_EQ(message.CountValues("names"), 1);
}

TEST(Message, MakeEmptyRemovesEveryField)
{
    BMessage message;
    message.AddString("names", "text");
    message.MakeEmpty();
    EXPECT_EQ(message.CountValues("names"), 0);
    // The field held text before, so accepting an int32 shows that its kind went along with its
    // values.
    EXPECT_EQ(message.AddInt32("names", 3), B_OK);
}
