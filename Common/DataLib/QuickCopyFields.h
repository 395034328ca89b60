#pragma once

#include <cstdint>

class DataLib;
class Item;

// Which field of an item the quick-copy commands take (copy user name,
// password, URL, one-time code), found by the field's type, name and value
// so that every form works without being changed:
// - user name: the first field named like a login ("User name", "Username",
//   "User ID", "User", "Login", "Account", "E-mail", "Email", in this order
//   of preference, ignoring case) that holds a value;
// - password: the first Password field that holds a value;
// - URL: the first field named "URL", "Web Site", "Website", "Web Page" or
//   "Home Page" that holds a value, else the first text value beginning
//   with "http://" or "https://";
// - one-time code: the first TextBox or Password field whose value is an
//   otpauth:// URI.
// Each returns the field's identifier, or 0 when the item has none (a locked
// item has no values, so none).
class QuickCopyFields {
public:
    enum Role { UserName, Password, Url, OneTimeCode };

    static int32_t find(const DataLib& archive, const Item& item, Role role);
};
