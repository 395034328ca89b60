/*
 * Picks the form field whose value a quick copy takes, by testing the fields of the item's form
 * against the item's values. find resolves the form first and then branches on the role: user name
 * and URL go through byName, while password, one-time code and the URL fallback scan the fields in
 * form order. Nothing is cached or changed, and 0 means "no such field" at each step.
 */
#include "Common/DataLib/QuickCopyFields.h"

#include <string_view>

#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/Field.h"
#include "Common/DataLib/Form.h"
#include "Common/DataLib/Item.h"
#include "Common/DataLib/OneTimeCode.h"

namespace {

constexpr const char* kUserNames[] = {"User name", "Username", "User ID", "User",
                                      "Login",     "Account",  "E-mail",  "Email"};
constexpr const char* kUrlNames[] = {"URL", "Web Site", "Website", "Web Page", "Home Page"};

bool isTextual(int32_t type)
{
    return type == FIELD_TEXTBOX || type == FIELD_PASSWORD;
}

// The names are the outer loop, so their order outranks the order of the fields: with a filled
// "Email" field placed before a filled "Login" field, "Login" is returned. An empty match is
// passed over and the search goes on.
template <size_t N> int32_t byName(const Form& form, const Item& item, const char* const (&names)[N])
{
    for (const char* name : names) {
        const DLString wanted = DLString::fromUtf8(name);
        for (const auto& field : form.fields())
            if (isTextual(field->type()) && field->name().equalsNoCase(wanted) &&
                !item.valueText(field->id()).isEmpty())
                return field->id();
    }
    return 0;
}

} // namespace

int32_t QuickCopyFields::find(const DataLib& archive, const Item& item, Role role)
{
    const Form* form = archive.formById(item.form());
    if (form == nullptr)
        return 0;
    switch (role) {
    case UserName: return byName(*form, item, kUserNames);
    case Password:
        // A one-time-code URI held in a password field is skipped, so the code's secret is not
        // copied as the password.
        for (const auto& field : form->fields())
            if (field->type() == FIELD_PASSWORD && !item.valueText(field->id()).isEmpty() &&
                !::OneTimeCode::isOtpUri(item.valueText(field->id()).toUtf8()))
                return field->id();
        return 0;
    case Url: {
        if (const int32_t named = byName(*form, item, kUrlNames); named != 0)
            return named;
        // Reached only when no named field holds a value. The prefix test is case-sensitive, and
        // password fields are left out.
        for (const auto& field : form->fields()) {
            if (field->type() != FIELD_TEXTBOX)
                continue;
            const std::string text = item.valueText(field->id()).toUtf8();
            if (text.starts_with("http://") || text.starts_with("https://"))
                return field->id();
        }
        return 0;
    }
    case OneTimeCode:
        for (const auto& field : form->fields())
            if (isTextual(field->type()) && ::OneTimeCode::isOtpUri(item.valueText(field->id()).toUtf8()))
                return field->id();
        return 0;
    }
    return 0;
}
