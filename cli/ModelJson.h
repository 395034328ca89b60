#pragma once

#include <cstdint>

class ArchiveSession;
class AttachedFile;
class Category;
class Field;
class Form;
class Item;
class JsonWriter;
struct FontSpec;

// The JSON shapes of the archive's records, shared by the commands that list,
// show and dump them. Each function writes one value (an object) into the
// writer at its current place.
class ModelJson {
public:
    // "TextBox", "Password", "CheckBox", "ComboBox", "Image", "RadioButton";
    // "Unknown" for the codes without meaning.
    static const char* fieldTypeName(int32_t type) noexcept;
    // "none", "locked", "unlocked"; "undecided" for -1.
    static const char* protectionName(int32_t state) noexcept;

    static void font(JsonWriter& json, const FontSpec& font);
    // With full: every property of the field (dump); otherwise identifier,
    // name, type and choices (forms).
    static void field(JsonWriter& json, const Field& field, bool full);
    static void form(JsonWriter& json, const Form& form, bool full);
    // One line of a listing: identifier, name, path, form and protection.
    static void itemSummary(JsonWriter& json, const ArchiveSession& session, const Item& item);
    // Every member of the category (dump).
    static void category(JsonWriter& json, const ArchiveSession& session, const Category& category);
    // Every member of the item with its values (a Password value as
    // "text": null, "masked": true unless revealed), or "locked": true
    // without them (dump).
    static void item(JsonWriter& json, const ArchiveSession& session, const Item& item, bool reveal);
    // The attached-file record as the model knows it (dump).
    static void file(JsonWriter& json, const AttachedFile& file);
    // The whole archive as one object: whether it is locked, then every
    // form, category, item (passwords only when revealed) and file record.
    static void archive(JsonWriter& json, const ArchiveSession& session, bool reveal);
    // The content length: the container's for a file stored in the archive
    // (the data document does not record sizes), else the source file's.
    static int64_t fileSize(const AttachedFile& file) noexcept;
};
