/*
 * Turns the archive's records into JSON by writing through a caller-owned JsonWriter, so calls
 * nest the way the output does: the whole archive calls the form, category, item and file writers,
 * a form calls the field writer, and forms and items share the font writer. Nothing is kept
 * between calls. Records point at one another by identifier, while paths come from the session and
 * form names and field types are looked up in the archive. Each writer must close every object and
 * array it opens, because the caller goes on writing right after it.
 */
#include "cli/ModelJson.h"

#include "Common/DataLib/DataLib.h"
#include "cli/ArchiveSession.h"
#include "cli/JsonWriter.h"

// The field writer puts the raw number beside this name as typeCode, so a type that falls to
// "Unknown" can still be told apart in the output.
const char* ModelJson::fieldTypeName(int32_t type) noexcept
{
    switch (type) {
    case FIELD_TEXTBOX: return "TextBox";
    case FIELD_PASSWORD: return "Password";
    case FIELD_CHECKBOX: return "CheckBox";
    case FIELD_COMBOBOX: return "ComboBox";
    case FIELD_IMAGE: return "Image";
    case FIELD_RADIOBUTTON: return "RadioButton";
    default: return "Unknown";
    }
}

// Any state outside the three named ones falls to "undecided", not just -1.
const char* ModelJson::protectionName(int32_t state) noexcept
{
    switch (state) {
    case PROTECTION_NONE: return "none";
    case PROTECTION_LOCKED: return "locked";
    case PROTECTION_UNLOCKED: return "unlocked";
    default: return "undecided";
    }
}

void ModelJson::font(JsonWriter& json, const FontSpec& font)
{
    json.beginObject()
        .member("face", font.face)
        .member("size", font.size)
        .member("colour", font.colour)
        .member("effect", font.effect)
        .endObject();
}

// The short form still adds allowInsert for a combo box, since the list of choices alone does not
// tell whether other text may be entered. For the other types it is left out.
void ModelJson::field(JsonWriter& json, const Field& field, bool full)
{
    json.beginObject()
        .member("id", field.id())
        .member("name", field.name())
        .member("type", fieldTypeName(field.type()))
        .member("typeCode", field.type());
    // This branch already writes allowInsert for every type, so the combo box case has to stay an
    // else; otherwise the member would appear twice in one object.
    if (full) {
        json.member("linesEdit", field.linesEdit())
            .member("linesShow", field.linesShow())
            .member("hidingChar", field.hidingChar())
            .member("allowInsert", field.allowInsert())
            .member("putInNewLine", field.putInNewLine())
            .member("created", field.dateCreated())
            .member("modified", field.dateLastModified());
    } else if (field.type() == FIELD_COMBOBOX) {
        json.member("allowInsert", field.allowInsert());
    }
    // Written for every type and in both forms; a field without choices gives an empty array, so
    // readers can count on the key being there.
    json.key("predefinedValues").beginArray();
    for (const DLString& choice : field.predefinedValues())
        json.value(choice);
    json.endArray().endObject();
}

// The full flag is handed on to the fields, so a short form never contains fully written fields.
void ModelJson::form(JsonWriter& json, const Form& form, bool full)
{
    json.beginObject().member("id", form.id()).member("name", form.name()).member("icon", form.icon());
    if (full) {
        json.member("sound", form.sound())
            .member("picture", form.picture())
            .member("placement", form.placement())
            .member("backgroundColour", form.backgroundColour())
            .member("fieldDisplay", form.fieldDisplay())
            .member("created", form.dateCreated())
            .member("modified", form.dateLastModified());
        // A key must be followed by exactly one value; here that value is the object font()
        // writes.
        json.key("labelFont");
        font(json, form.labelFont());
        json.key("valueFont");
        font(json, form.valueFont());
    }
    json.key("fields").beginArray();
    // The loop variable is not called field because that name would hide the field() function
    // called in the body.
    for (const auto& entry : form.fields())
        field(json, *entry, full);
    json.endArray().endObject();
}

void ModelJson::itemSummary(JsonWriter& json, const ArchiveSession& session, const Item& item)
{
    // The lookup may find nothing when the item's form identifier matches no form. The identifier
    // is written as it is, and formName becomes null instead of the key being dropped.
    const Form* itemForm = session.archive().formById(item.form());
    json.beginObject()
        .member("id", item.id())
        .member("name", item.name())
        .member("category", item.category())
        .member("path", session.itemPath(item))
        .member("form", item.form());
    json.key("formName");
    if (itemForm != nullptr)
        json.value(itemForm->name());
    else
        json.null();
    json.member("protection", protectionName(item.encrypted())).endObject();
}

// Parent and default form are written as bare identifiers, to be matched against the other
// records; only the path is resolved here. The protection state is reduced to a boolean, true for
// anything but 0.
void ModelJson::category(JsonWriter& json, const ArchiveSession& session, const Category& category)
{
    json.beginObject()
        .member("id", category.id())
        .member("name", category.name())
        .member("parent", category.parentCategory())
        .member("path", session.categoryPath(category.id()))
        .member("icon", category.icon())
        .member("protected", category.encrypted() != 0)
        .member("defaultForm", category.defaultForm())
        .member("created", category.dateCreated())
        .member("modified", category.dateLastModified())
        .endObject();
}

// Runs in three parts: members readable in any state, then either the size alone (locked) or the
// appearance and values (any other state), then the file identifiers. A member added here belongs
// in the first part only if it can be read while the item is locked.
void ModelJson::item(JsonWriter& json, const ArchiveSession& session, const Item& item, bool reveal)
{
    json.beginObject()
        .member("id", item.id())
        .member("name", item.name())
        .member("category", item.category())
        .member("path", session.itemPath(item))
        .member("form", item.form())
        .member("protection", protectionName(item.encrypted()))
        .member("locked", item.encrypted() == PROTECTION_LOCKED)
        .member("icon", item.icon())
        .member("fieldDisplay", item.fieldDisplay())
        .member("created", item.dateCreated())
        .member("modified", item.dateLastModified());
    if (item.encrypted() == PROTECTION_LOCKED) {
        // Only what is stored in the clear: the content is the encrypted block.
        json.member("originalSize", item.originalSize());
    } else {
        json.member("sound", item.sound())
            .member("picture", item.picture())
            .member("placement", item.placement())
            .member("backgroundColour", item.backgroundColour());
        json.key("labelFont");
        font(json, item.labelFont());
        json.key("valueFont");
        font(json, item.valueFont());
        // Password values are masked as show masks them, unless revealed.
        const Form* itemForm = session.archive().formById(item.form());
        // A value carries only its field identifier, so its type has to come from the item's form.
        // The fields are searched one by one for each value that is checked.
        auto isPassword = [itemForm](int32_t fieldId) {
            if (itemForm != nullptr)
                for (const auto& field : itemForm->fields())
                    if (field->id() == fieldId)
                        return field->type() == FIELD_PASSWORD;
            return false;
        };
        json.key("values").beginArray();
        for (const auto& value : item.values()) {
            json.beginObject().member("field", value->fieldId());
            // An empty password is written as "text": "" without the masked mark, so a reader can
            // tell an unset password from a hidden one. With reveal set, the field type is not
            // looked up at all.
            if (!reveal && isPassword(value->fieldId()) && !value->text().isEmpty())
                json.key("text").null().member("masked", true);
            else
                json.member("text", value->text());
            // 0 means the value has no attached file, and the member is then left out.
            if (value->fileId() != 0)
                json.member("file", value->fileId());
            json.endObject();
        }
        json.endArray();
    }
    // Outside the branch above, so a locked item lists its file identifiers too.
    json.key("files").beginArray();
    for (const int32_t fileId : item.fileIds())
        json.value(fileId);
    json.endArray().endObject();
}

void ModelJson::file(JsonWriter& json, const AttachedFile& file)
{
    json.beginObject()
        .member("id", file.id())
        .member("name", file.name())
        .member("type", file.type())
        .member("size", fileSize(file))
        .member("item", file.itemID())
        .member("field", file.itemFieldID())
        .member("encrypted", file.encrypted() != 0)
        .member("created", file.dateCreated())
        .endObject();
}

// The storage state decides which length counts: for FILE_IN_ARCHIVE the stored content is
// measured, for any other state the record's own size is used. The cast brings both to the signed
// type the writer gets.
int64_t ModelJson::fileSize(const AttachedFile& file) noexcept
{
    return file.storageState() == FILE_IN_ARCHIVE ? static_cast<int64_t>(file.contentLength()) : file.size();
}

// The session is passed along because categories and items need it for their paths; forms and
// files do without it. Forms are always written in full here.
void ModelJson::archive(JsonWriter& json, const ArchiveSession& session, bool reveal)
{
    const DataLib& archive = session.archive();
    json.beginObject().member("locked", archive.isLocked());
    json.key("forms").beginArray();
    // The loop variables share their names with the writer functions and hide them, which is why
    // the calls in these four loops are qualified with ModelJson::.
    for (const auto& form : archive.forms())
        ModelJson::form(json, *form, true);
    json.endArray();
    json.key("categories").beginArray();
    for (const auto& category : archive.categories())
        ModelJson::category(json, session, *category);
    json.endArray();
    json.key("items").beginArray();
    for (const auto& item : archive.items())
        ModelJson::item(json, session, *item, reveal);
    json.endArray();
    json.key("files").beginArray();
    for (const auto& file : archive.files())
        ModelJson::file(json, *file);
    json.endArray().endObject();
}
