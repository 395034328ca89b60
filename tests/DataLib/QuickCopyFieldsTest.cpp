#include "Common/DataLib/QuickCopyFields.h"

#include <gtest/gtest.h>

#include "Common/DataLib/Category.h"
#include "Common/DataLib/Field.h"
#include "Common/DataLib/Form.h"
#include "Common/DataLib/Item.h"
#include "tests/DataLib/ModelTestSupport.h"

namespace {

using model_test::text;
using Role = QuickCopyFields::Role;

class QuickCopyFieldsTest : public model_test::ModelTest {};

// Which field each role takes, by field names, types and values.
TEST_F(QuickCopyFieldsTest, EachRoleFindsItsFieldByNameTypeAndValue)
{
    addForm(300000001, {{400000001, FIELD_TEXTBOX, "E-mail"},
                        {400000002, FIELD_TEXTBOX, "User ID"},
                        {400000003, FIELD_PASSWORD, "PIN"},
                        {400000004, FIELD_PASSWORD, "Password"},
                        {400000005, FIELD_TEXTBOX, "Notes"},
                        {400000006, FIELD_TEXTBOX, "Web Site"},
                        {400000007, FIELD_TEXTBOX, "2FA"},
                        {400000008, FIELD_COMBOBOX, "Login"}});
    addCategory(100000001, 0, 300000001);
    Item* item = addItem(200000001, 100000001, 300000001);
    ASSERT_NE(item, nullptr);
    const auto set = [&](int32_t field, const char* value) { ASSERT_EQ(item->setValue(field, text(value)), 0); };

    // Nothing filled in: nothing found.
    for (const Role role :
         {QuickCopyFields::UserName, QuickCopyFields::Password, QuickCopyFields::Url, QuickCopyFields::OneTimeCode})
        EXPECT_EQ(QuickCopyFields::find(lib, *item, role), 0);

    struct Row {
        int32_t field;
        const char* value;
        Role role;
        int32_t expected;
    };
    const Row steps[] = {
        // "E-mail" is a user name when nothing better is there...
        {400000001, "alice@example.com", QuickCopyFields::UserName, 400000001},
        // ...and "User ID" is better. A combo box named Login is no text.
        {400000002, "alice", QuickCopyFields::UserName, 400000002},
        {400000008, "x", QuickCopyFields::UserName, 400000002},
        // The first Password field holding a value.
        {400000004, "s3cret", QuickCopyFields::Password, 400000004},
        {400000003, "1234", QuickCopyFields::Password, 400000003},
        // A web address in any text field, a URL-named field first.
        {400000005, "https://example.com/login", QuickCopyFields::Url, 400000005},
        {400000006, "example.com", QuickCopyFields::Url, 400000006},
        // The one-time code by its value, whatever the field's name.
        {400000007, "otpauth://totp/x?secret=JBSWY3DPEHPK3PXP", QuickCopyFields::OneTimeCode, 400000007},
    };
    for (const Row& step : steps) {
        set(step.field, step.value);
        EXPECT_EQ(QuickCopyFields::find(lib, *item, step.role), step.expected) << step.value;
    }
    // A Password field holding a code is no password.
    set(400000003, "");
    set(400000004, "otpauth://totp/x?secret=JBSWY3DPEHPK3PXP");
    EXPECT_EQ(QuickCopyFields::find(lib, *item, QuickCopyFields::Password), 0);
    EXPECT_EQ(QuickCopyFields::find(lib, *item, QuickCopyFields::OneTimeCode), 400000004);
}

} // namespace
