/*
 * Checks that a forms file in XML becomes forms and fields in an archive, and that a bad file
 * stops the read with a recorded reason. The fixture's `parser` writes into its `lib`, and the
 * tests compare names, types, properties and identifiers there. Identifiers come from two counters
 * that go up by 10 per form and per field and restart with each read, so expected numbers follow
 * from document order. A failed read answers DL_PARSE_ERROR, gives the cause in the last error
 * record, and keeps the forms finished before it. The last tests read just the language name,
 * which needs no archive.
 */
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/ErrorCode.h"
#include "Common/DataLib/FormsParser.h"
#include "Common/DataLib/Resources.h"
#include "tests/support/TestPaths.h"

namespace {

std::string utf8(const DLString& text)
{
    return text.toUtf8();
}

std::string readFile(const std::string& path)
{
    // Binary mode keeps the bytes as they are. Line break conversion would damage the UTF-16 file
    // and shift the lengths that the truncation tests count.
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A forms file around the given content of <forms>, ending with a line feed.
std::string formsFile(const std::string& forms, const std::string& language = "Test")
{
    // The closing line feed is the one byte that a caller may cut off without damaging the
    // document.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<data>\n<language>" + language + "</language>\n<forms>\n" +
           forms + "\n</forms>\n</data>\n";
}

// The built-in set without its last byte, as the archive passes it.
std::string_view builtInSet()
{
    ResourceData resource;
    EXPECT_TRUE(findResource("XMLFORMS", 156, resource));
    // EXPECT does not leave the function, so a missing resource has to be caught here before the
    // pointer is used and 1 is taken from the size.
    if (!resource.data || resource.size == 0)
        return {};
    // A view into the resource itself, without a copy.
    return {reinterpret_cast<const char*>(resource.data), resource.size - 1};
}

// Gives each test an empty archive and a parser bound to it.
class FormsParserTest : public ::testing::Test {
protected:
    int read(std::string_view document) { return parser.readForms(document.data(), document.size()); }

    const ErrorRecord& lastError() const
    {
        // Something to refer to when there is no error, since the method returns a reference.
        // Being static, it outlives the call.
        static const ErrorRecord none;
        return parser.errors().empty() ? none : parser.errors().back();
    }

    // Returns null for an index out of range, so a test can check for a missing form instead of
    // reading past the end.
    Form* form(size_t index) const { return index < lib.forms().size() ? lib.forms()[index].get() : nullptr; }

    Field* field(size_t formIndex, size_t fieldIndex) const
    {
        Form* f = form(formIndex);
        return f && fieldIndex < f->fields().size() ? f->fields()[fieldIndex].get() : nullptr;
    }

    // The read stops with 19; the record says why.
    void expectStop(std::string_view document, int code, const char* description)
    {
        // The return code is the same for different causes. The cause is in the last record, so
        // the parser must not add a more general record after it.
        EXPECT_EQ(DL_PARSE_ERROR, read(document));
        EXPECT_EQ(code, lastError().code);
        EXPECT_EQ(description, utf8(lastError().description));
        EXPECT_EQ("Common\\DataLib\\FormsParser", utf8(lastError().module));
    }

    // Must stay before `parser`, which keeps a pointer to it: members are built in this order and
    // destroyed in reverse.
    DataLib lib;
    FormsParser parser{&lib};
};

// --- the built-in set --------------------------------------------------------

struct FormCount {
    const char* name;
    int fields;
};

// In the order of the file, because the position gives the identifier: entry 0 is 300010010 and
// entry 38 is 300010390. An entry put in the middle shifts the identifiers of the forms after it
// and the indexes in the spot checks.
constexpr FormCount kBuiltInForms[] = {
    {"Contact", 37},
    {"Contact Favourites", 4},
    {"Credit Card", 13},
    {"Dining Restaurant", 29},
    {"Dining Take-out", 26},
    {"Emergency Numbers", 13},
    {"Event", 13},
    {"Exercise", 15},
    {"Gift Ideas", 25},
    {"Home Service", 21},
    {"ID/Account Number", 16},
    {"Insurance Policy", 17},
    {"Internet Service Provider", 22},
    {"Library Card", 10},
    {"Local Government", 23},
    {"Lock Combination", 5},
    {"Notes", 3},
    {"Online Shopping Account", 11},
    {"Passport", 17},
    {"Password", 8},
    {"Personal Insurance", 13},
    {"Prescription", 18},
    {"Security System", 8},
    {"Social Security Card", 3},
    {"Stock/Investment", 16},
    {"Travel Car Rental", 24},
    {"Travel Flight Detail", 25},
    {"Travel Ground Transportation", 15},
    {"Travel Hotel", 27},
    {"Travel Long-term Parking", 16},
    {"Travel Places", 13},
    {"Vehicle Dealer", 17},
    {"Vehicle Drivers' License", 14},
    {"Vehicle Maintenance", 17},
    {"Vehicle Profile", 13},
    {"Vehicle Mail Codes", 30},
    {"Warranty", 12},
    {"Web Favourites", 3},
    {"Website", 9},
};

TEST_F(FormsParserTest, BuiltInSetHasItsFormsFieldsAndIdentifiers)
{
    ASSERT_EQ(DL_OK, read(builtInSet())) << utf8(lastError().description);
    EXPECT_EQ("English", utf8(parser.languageName()));
    // Reading forms in does not count as a change to the archive, yet change tracking has to be on
    // afterwards so that later edits are noticed.
    EXPECT_FALSE(lib.isModified());
    EXPECT_TRUE(lib.changeTracking());
    // Must be an ASSERT: the loop below uses the archive's form count to index the table.
    ASSERT_EQ(std::size(kBuiltInForms), lib.forms().size());
    EXPECT_EQ(39, parser.formsRead());

    // Not reset per form. It goes up by 10 before use, so the first field is 400010010 and the
    // first field of the second form, after 37 fields, is 400010380.
    int32_t fieldId = 400010000;
    int fields = 0;
    for (size_t i = 0; i < lib.forms().size(); ++i) {
        const Form& f = *lib.forms()[i];
        SCOPED_TRACE(kBuiltInForms[i].name);
        EXPECT_EQ(kBuiltInForms[i].name, utf8(f.name()));
        EXPECT_EQ(300010010 + 10 * static_cast<int32_t>(i), f.id());
        EXPECT_EQ(kBuiltInForms[i].fields, f.fieldCount());
        EXPECT_EQ(0, f.icon());
        EXPECT_EQ(0xFFFFFF, f.backgroundColour());
        for (const auto& fl : f.fields()) {
            fieldId += 10;
            EXPECT_EQ(fieldId, fl->id());
            EXPECT_TRUE(fl->predefinedValues().empty());
            const int32_t type = fl->type();
            EXPECT_TRUE(type == FIELD_TEXTBOX || type == FIELD_PASSWORD || type == FIELD_CHECKBOX ||
                        type == FIELD_IMAGE)
                << utf8(fl->name());
            if (type == FIELD_TEXTBOX || type == FIELD_PASSWORD) {
                const std::string name = utf8(fl->name());
                // These names mark the free text fields, which the file gives three lines; other
                // text and password fields have one.
                const bool freeText = name == "Other" || name == "Other 2" || name == "Comments" ||
                                      name == "Comments 2" || name == "Additional Pages";
                EXPECT_EQ(freeText ? 3 : 1, fl->linesEdit()) << name;
                // The model's defaults differ, 1 line for editing and 3 for showing. Equal counts
                // on a one-line field therefore show that both were set.
                EXPECT_EQ(fl->linesEdit(), fl->linesShow()) << name;
            } else {
                EXPECT_EQ(3, fl->linesShow()) << "no properties: the model's default";
            }
        }
        fields += f.fieldCount();
    }
    // The sum of the table's counts. Together with the last identifier it shows that no field was
    // skipped or numbered twice.
    EXPECT_EQ(621, fields);
    EXPECT_EQ(400016210, fieldId); // 400010000 + 621 * 10
}

TEST_F(FormsParserTest, BuiltInSetSpotChecks)
{
    ASSERT_EQ(DL_OK, read(builtInSet()));
    struct Spot {
        size_t form;
        size_t field;
        const char* name;
        int32_t type;
        int32_t lines;
    };
    // Both indexes start at 0, so {12, 3} is the fourth field of the thirteenth form. Image and
    // checkbox fields show 3 lines because that is the default.
    const Spot spots[] = {
        {0, 0, "Photo", FIELD_IMAGE, 3},              // Contact, first field
        {0, 36, "Other Address 3", FIELD_TEXTBOX, 1}, // Contact, last field
        {2, 12, "Other", FIELD_TEXTBOX, 3},           // Credit Card
        {3, 3, "Reservetion Required?", FIELD_CHECKBOX, 3},
        {6, 12, "Date Reimburse", FIELD_TEXTBOX, 1},    // a date is a text field
        {12, 3, "Password", FIELD_PASSWORD, 1},         // Internet Service Provider
        {17, 7, "Comments", FIELD_TEXTBOX, 3},          // Online Shopping Account
        {18, 16, "Additional Pages", FIELD_TEXTBOX, 3}, // Passport
        {26, 9, "Gate Number", FIELD_TEXTBOX, 1},       // Travel Flight Detail: the name twice
        {26, 12, "Gate Number", FIELD_TEXTBOX, 1},
        {38, 8, "Related Site 3", FIELD_TEXTBOX, 1}, // Website, the very last field
    };
    for (const Spot& spot : spots) {
        const Field* f = field(spot.form, spot.field);
        // Stops here if the index does not exist, as the next lines use the pointer.
        ASSERT_NE(nullptr, f) << spot.name;
        EXPECT_EQ(spot.name, utf8(f->name()));
        EXPECT_EQ(spot.type, f->type()) << spot.name;
        EXPECT_EQ(spot.lines, f->linesShow()) << spot.name;
    }
    EXPECT_EQ("*", utf8(field(12, 3)->hidingChar()));
    EXPECT_EQ(400010010, field(0, 0)->id());
    EXPECT_EQ(400016210, field(38, 8)->id());
    // Names may repeat within a form; the identifier is what tells such fields apart.
    EXPECT_NE(field(26, 9)->id(), field(26, 12)->id());
}

TEST_F(FormsParserTest, SameFileGivesSameIdentifiersInEveryArchive)
{
    ASSERT_EQ(DL_OK, read(builtInSet()));
    DataLib other;
    FormsParser second(&other);
    ASSERT_EQ(DL_OK, second.readForms(builtInSet().data(), builtInSet().size()));
    ASSERT_EQ(lib.forms().size(), other.forms().size());
    // differsFrom also compares identifiers, so this holds only because numbering depends on
    // nothing but the order in the file.
    for (size_t i = 0; i < lib.forms().size(); ++i)
        EXPECT_FALSE(lib.forms()[i]->differsFrom(*other.forms()[i])) << i;

    // A second read by the same object numbers from the start again.
    other.clear();
    // The archive was cleared first, as the restarted counters would otherwise give out
    // identifiers that are still in use.
    ASSERT_EQ(DL_OK, second.readForms(builtInSet().data(), builtInSet().size()));
    EXPECT_EQ(300010010, other.forms().front()->id());
    EXPECT_EQ(400010010, other.forms().front()->fields().front()->id());
}

TEST_F(FormsParserTest, ReadingIntoAnArchiveThatHasTheFormsFailsCleanly)
{
    ASSERT_EQ(DL_OK, read(builtInSet()));
    // The restarted counter gives the first form 300010010, which the archive already has. The
    // read stops at that form, so the archive keeps its 39 forms and formsRead() is 0 for this
    // read.
    expectStop(builtInSet(), DL_ID_USED, "Inserting form failed");
    EXPECT_EQ(39u, lib.forms().size());
    EXPECT_EQ(0, parser.formsRead());
}

// --- vocabulary ----------------------------------------------------------------

TEST_F(FormsParserTest, SampleFileAppliesLookPropertiesAndValues)
{
    ASSERT_EQ(DL_OK, read(readFile(testDataPath("forms/Sample.ifm")))) << utf8(lastError().description);
    EXPECT_EQ("Sample", utf8(parser.languageName()));
    ASSERT_EQ(2u, lib.forms().size());

    const Form& look = *form(0);
    EXPECT_EQ("Look", utf8(look.name()));
    EXPECT_EQ(7, look.icon());
    EXPECT_EQ(255, look.backgroundColour());
    EXPECT_EQ(600000001, look.picture());
    EXPECT_EQ(2, look.placement());
    EXPECT_EQ(600000002, look.sound());
    // The arguments are font name, size, colour and style.
    EXPECT_EQ(FontSpec(DLString(u"Tahoma"), 9, 16711680, 6), look.labelFont());
    // Only the size is given: the rest of the value font stays as the form had it.
    EXPECT_EQ(FontSpec(DLString(u"Arial"), 14, 65280, 1), look.valueFont());

    const Field& notes = *field(0, 0);
    EXPECT_EQ(FIELD_TEXTBOX, notes.type());
    EXPECT_EQ(2, notes.linesEdit());
    EXPECT_EQ(5, notes.linesShow());
    const Field& pin = *field(0, 1);
    EXPECT_EQ(FIELD_PASSWORD, pin.type());
    EXPECT_EQ(2, pin.linesEdit()) << "linesEdit is not a property of password fields";
    EXPECT_EQ(2, pin.linesShow());
    EXPECT_EQ("#", utf8(pin.hidingChar()));

    const Field& colour = *field(1, 0);
    EXPECT_EQ(FIELD_COMBOBOX, colour.type());
    // True is the default here, so false shows that the attribute was read.
    EXPECT_FALSE(colour.allowInsert());
    EXPECT_FALSE(colour.putInNewLine()) << "putInNewLine is ignored on a combo box";
    ASSERT_EQ(3u, colour.predefinedValues().size());
    EXPECT_EQ("Red", utf8(colour.predefinedValues()[0]));
    EXPECT_EQ("Green", utf8(colour.predefinedValues()[1]));
    // "Red" and "red" stand side by side: predefined values are compared with case, and only exact
    // repeats are refused.
    EXPECT_EQ("red", utf8(colour.predefinedValues()[2]));
    const Field& size = *field(1, 1);
    EXPECT_EQ(FIELD_RADIOBUTTON, size.type());
    EXPECT_TRUE(size.putInNewLine());
    EXPECT_TRUE(size.allowInsert()) << "allowInsert is ignored on radio buttons";
    EXPECT_EQ(2u, size.predefinedValues().size());
    EXPECT_EQ(FIELD_CHECKBOX, field(1, 2)->type());
    EXPECT_EQ(FIELD_IMAGE, field(1, 3)->type());
    // Two fields in the first form and four in the second make this the sixth: 400010000 + 6 * 10.
    EXPECT_EQ(400010060, field(1, 3)->id());
}

// Type names ignore case, and "date" is read as a plain text field. A name that is not known gives
// type 0 and does not stop the read.
TEST_F(FormsParserTest, TypeNames)
{
    const struct {
        const char* name;
        int32_t type;
    } cases[] = {
        {"text", FIELD_TEXTBOX},
        {"date", FIELD_TEXTBOX},
        {"pwd", FIELD_PASSWORD},
        {"checkbox", FIELD_CHECKBOX},
        {"combobox", FIELD_COMBOBOX},
        {"image", FIELD_IMAGE},
        {"radiobutton", FIELD_RADIOBUTTON},
        {"DATE", FIELD_TEXTBOX},
        {"PwD", FIELD_PASSWORD},
        {"password", 0},
        {"", 0},
        {" text", 0}, // attribute values keep their spaces
        {"te xt", 0},
    };
    // One form gets a field per case, so the index of a field is the index of its case.
    std::string fields;
    for (const auto& c : cases)
        fields += std::string("<field name=\"f\" type=\"") + c.name + "\"/>";
    // Stands after the cases, at index std::size(cases), and shows that a missing type gives the
    // same 0 as an unknown one.
    fields += "<field name=\"untyped\"/>";
    ASSERT_EQ(DL_OK, read(formsFile("<form name=\"Types\">" + fields + "</form>")));
    ASSERT_EQ(static_cast<int>(std::size(cases)) + 1, form(0)->fieldCount());
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].type, field(0, i)->type()) << "\"" << cases[i].name << "\"";
    EXPECT_EQ(0, field(0, std::size(cases))->type());
}

TEST_F(FormsParserTest, PropertiesByType)
{
    // Most rows set one attribute and expect defaults elsewhere: 1 and 3 lines, allowInsert true,
    // putInNewLine false, "*". An attribute that does not belong to the type is passed over
    // without error. `lines` sets both counts and attributes apply in document order, so lines="2"
    // linesShow="6" gives 2 and 2 first, then 2 and 6. A leading space before a number is
    // accepted, as " 1" shows.
    const struct {
        const char* type;
        const char* attributes;
        int32_t linesEdit, linesShow;
        bool allowInsert, putInNewLine;
        const char* hidingChar;
    } cases[] = {
        {"text", "lines=\"3\"", 3, 3, true, false, "*"},
        {"date", "LINES=\"4\"", 4, 4, true, false, "*"},     // attribute names ignore case
        {"text", "linesEdit=\"2\"", 2, 3, true, false, "*"}, // the other count keeps its default
        {"text", "linesShow=\"0\"", 1, 0, true, false, "*"},
        {"text", "lines=\"2\" linesShow=\"6\"", 2, 6, true, false, "*"}, // document order
        {"text", "hidingChar=\"#\" allowInsert=\"0\"", 1, 3, true, false, "*"},
        {"pwd", "lines=\"2\" hidingChar=\"\"", 2, 2, true, false, ""},
        {"pwd", "linesShow=\"7\"", 1, 3, true, false, "*"},
        {"combobox", "allowInsert=\"0\"", 1, 3, false, false, "*"},
        {"combobox", "allowInsert=\"2\"", 1, 3, false, false, "*"}, // only 1 sets the flag
        {"combobox", "allowInsert=\" 1\" lines=\"5\"", 1, 3, true, false, "*"},
        {"radiobutton", "putInNewLine=\"1\"", 1, 3, true, true, "*"},
        {"radiobutton", "putInNewLine=\"yes\"", 1, 3, true, false, "*"},
        {"combobox", "putInNewLine=\"1\"", 1, 3, true, false, "*"},
        {"checkbox", "lines=\"3\"", 1, 3, true, false, "*"},
        {"image", "", 1, 3, true, false, "*"},
        {"checkbox", "", 1, 3, true, false, "*"},
    };
    std::string fields;
    // The attributes are put in as they stand, so an empty string makes a properties element
    // without attributes. The image and checkbox rows show that this is accepted for these types,
    // while a text field or an untyped one fails on it.
    for (const auto& c : cases)
        fields += std::string("<field name=\"f\" type=\"") + c.type + "\"><properties " + c.attributes + "/></field>";
    ASSERT_EQ(DL_OK, read(formsFile("<form name=\"P\">" + fields + "</form>"))) << utf8(lastError().description);
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Names the case in failure messages, since the fields themselves are all called "f".
        SCOPED_TRACE(std::string(cases[i].type) + " " + cases[i].attributes);
        const Field& f = *field(0, i);
        EXPECT_EQ(cases[i].linesEdit, f.linesEdit());
        EXPECT_EQ(cases[i].linesShow, f.linesShow());
        EXPECT_EQ(cases[i].allowInsert, f.allowInsert());
        EXPECT_EQ(cases[i].putInNewLine, f.putInNewLine());
        EXPECT_EQ(cases[i].hidingChar, utf8(f.hidingChar()));
    }
}

TEST_F(FormsParserTest, IdentifiersRunOnAcrossForms)
{
    // Fields without a type use up an identifier just like the typed one.
    const std::string five = "<field name=\"a\" type=\"text\"/><field name=\"b\"/><field name=\"c\"/>"
                             "<field name=\"d\"/><field name=\"e\"/>";
    ASSERT_EQ(DL_OK, read(formsFile("<form name=\"One\">" + five + "</form><form name=\"Two\">" + five + "</form>")));
    ASSERT_EQ(2u, lib.forms().size());
    EXPECT_EQ(300010010, form(0)->id());
    EXPECT_EQ(300010020, form(1)->id());
    // Carried across both forms: the first takes 400010010 to 400010050 and the second goes on at
    // 400010060.
    int32_t expected = 400010010;
    for (size_t f = 0; f < 2; ++f) {
        for (size_t i = 0; i < 5; ++i, expected += 10)
            EXPECT_EQ(expected, field(f, i)->id());
    }
    EXPECT_EQ(400010100, field(1, 4)->id());
    // The same objects must be reachable through the archive's search by identifier, not only
    // through the list.
    EXPECT_EQ(form(1), lib.findForm(300010020));
    EXPECT_EQ(field(1, 4), lib.findFieldAnywhere(400010100));
}

TEST_F(FormsParserTest, PredefinedValuesInsidePropertiesAreNotRead)
{
    // The values count only directly inside the field. One level deeper they are passed over
    // without an error, and the field stays without values.
    ASSERT_EQ(DL_OK, read(formsFile("<form name=\"F\"><field name=\"c\" type=\"combobox\">"
                                    "<properties allowInsert=\"1\"><predefinedValues><value>A</value>"
                                    "</predefinedValues></properties></field></form>")));
    EXPECT_TRUE(field(0, 0)->predefinedValues().empty());
}

TEST_F(FormsParserTest, FieldsWrapperInsertsTheFormAndThenStops)
{
    // Both fields still reach the form, so it is open inside the wrapper. The wrapper's end
    // completes and inserts it, and the form's own end tag then finds no open form.
    expectStop(formsFile("<form name=\"F\"><fields><field name=\"a\"/><field name=\"b\"/></fields></form>"),
               DL_NO_OBJECT, "Form");
    ASSERT_EQ(1u, lib.forms().size());
    EXPECT_EQ(2, form(0)->fieldCount());
}

TEST_F(FormsParserTest, UnknownElementInsideAFormEndsTheForm)
{
    // The unknown element closes the form with the one field it has so far. Field b comes too late
    // and stops the read.
    expectStop(formsFile("<form name=\"F\"><field name=\"a\"/><note/><field name=\"b\"/></form>"), DL_NO_OBJECT,
               "Form");
    ASSERT_EQ(1u, lib.forms().size());
    EXPECT_EQ(1, form(0)->fieldCount());
}

TEST_F(FormsParserTest, UnknownElementsOutsideFormsAreSkipped)
{
    // The comment and extra elements are passed over with their content, including the forms
    // element inside extra. A form without fields is accepted.
    ASSERT_EQ(DL_OK, read("<data><comment>x</comment><language>L</language><forms><form name=\"F\"/>"
                          "</forms><extra><forms/></extra></data>\n"));
    EXPECT_EQ(1u, lib.forms().size());
}

// --- failures ------------------------------------------------------------------

TEST_F(FormsParserTest, HandlerFailuresStopWithTheirCodes)
{
    // An element with no attributes at all fails differently from one that merely lacks its name,
    // which counts as an empty name. `formsLeft` is 0 where the failing form was still open, as an
    // unfinished form is not inserted. It is 1 where an earlier form was complete, or where an
    // unknown element had already closed and inserted the form.
    const struct {
        const char* forms;
        int code;
        const char* description;
        size_t formsLeft;
    } cases[] = {
        {"<form/>", DL_MISSING_ATTRIBUTES, "No attributes for Form", 0},
        {"<form name=\"\"/>", DL_EMPTY_NAME, "Parsing Form.name", 0},
        {"<form icon=\"3\"/>", DL_EMPTY_NAME, "Parsing Form.name", 0},
        {"<form name=\"F\"><field/></form>", DL_MISSING_ATTRIBUTES, "No attributes for Form field", 0},
        {"<form name=\"F\"><field name=\"\" type=\"text\"/></form>", DL_EMPTY_NAME, "Parsing Form.name", 0},
        {"<form name=\"F\"><field type=\"text\"/></form>", DL_EMPTY_NAME, "Parsing Form.name", 0},
        {"<form name=\"F\"><background/></form>", DL_MISSING_ATTRIBUTES, "No attributes 2 for Form", 0},
        {"<form name=\"F\"><nameFont/></form>", DL_MISSING_ATTRIBUTES, "No attributes 2 for Form", 0},
        {"<form name=\"F\"><valueFont/></form>", DL_MISSING_ATTRIBUTES, "No attributes 2 for Form", 0},
        {"<form name=\"F\"><field name=\"a\"><nameFont/></field></form>", DL_MISSING_ATTRIBUTES,
         "No attributes for Form.Field.nameFont", 0},
        {"<form name=\"F\"><field name=\"a\"><valueFont/></field></form>", DL_MISSING_ATTRIBUTES,
         "No attributes for Form.Field.valueFont", 0},
        {"<form name=\"F\"><field name=\"a\" type=\"text\"><properties/></field></form>", DL_MISSING_ATTRIBUTES,
         "No attributes for Form.Field.properties", 0},
        {"<form name=\"F\"><field name=\"a\"><properties/></field></form>", DL_MISSING_ATTRIBUTES,
         "No attributes for Form.Field.properties", 0},
        {"<form name=\"A\"/><form name=\"F\"><field name=\"c\" type=\"combobox\"><predefinedValues>"
         "<value>x</value><value>x</value></predefinedValues></field></form>",
         DL_PREDEFINED_EXISTS, "Parsing form.fields.field.properties.predefinedValues", 1},
        {"<form name=\"F\"><field name=\"c\" type=\"radiobutton\"><predefinedValues>"
         "<value/></predefinedValues></field></form>",
         DL_EMPTY_PREDEFINED, "Parsing form.fields.field.properties.predefinedValues", 0},
        // An unknown element inside a field ends the field; what follows in it has no field.
        {"<form name=\"F\"><field name=\"a\" type=\"text\"><hint/><properties lines=\"2\"/></field></form>",
         DL_NO_OBJECT, "Field", 0},
        {"<form name=\"F\"><field name=\"a\" type=\"combobox\"><hint/><predefinedValues><value>v</value>"
         "</predefinedValues></field></form>",
         DL_NO_OBJECT, "Field", 0},
        {"<form name=\"F\"><field name=\"a\"><hint/></field></form>", DL_NO_OBJECT, "Field", 0},
        // The value's own end tag adds it a second time.
        {"<form name=\"F\"><field name=\"a\" type=\"combobox\"><predefinedValues><value>v<b/></value>"
         "</predefinedValues></field></form>",
         DL_EMPTY_PREDEFINED, "Parsing form.fields.field.properties.predefinedValues", 0},
        {"<form name=\"F\"><note/><background color=\"1\"/></form>", DL_NO_OBJECT, "Form", 1},
        {"<form name=\"F\"><note/><nameFont size=\"1\"/></form>", DL_NO_OBJECT, "Form", 1},
        {"<form name=\"F\"><note/><field name=\"a\"><nameFont size=\"1\"/></field></form>", DL_NO_OBJECT, "Form", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.forms);
        // A new archive per case, so that formsLeft counts this document's forms and identifiers
        // from earlier cases are not in the way.
        DataLib archive;
        FormsParser reader(&archive);
        const std::string document = formsFile(c.forms);
        EXPECT_EQ(DL_PARSE_ERROR, reader.readForms(document.data(), document.size()));
        ASSERT_FALSE(reader.errors().empty());
        EXPECT_EQ(c.code, reader.errors().back().code);
        EXPECT_EQ(c.description, utf8(reader.errors().back().description));
        EXPECT_EQ("Common\\DataLib\\FormsParser", utf8(reader.errors().back().module));
        EXPECT_EQ(c.formsLeft, archive.forms().size());
        // Holds also for the cases that leave a form behind.
        EXPECT_FALSE(archive.isModified());
    }
}

// A failure does not undo the forms before it. Callers that want all or nothing have to remove
// them themselves.
TEST_F(FormsParserTest, FormsBeforeAFailureStay)
{
    expectStop(formsFile("<form name=\"A\"><field name=\"a\"/></form><form name=\"B\"><field name=\"b\"/></form>"
                         "<form name=\"C\"><field/></form>"),
               DL_MISSING_ATTRIBUTES, "No attributes for Form field");
    ASSERT_EQ(2u, lib.forms().size());
    EXPECT_EQ("B", utf8(form(1)->name()));
    // Second field of the document, though the first of its form.
    EXPECT_EQ(400010020, field(1, 0)->id());
}

TEST_F(FormsParserTest, FileWithoutFormsFails)
{
    // Well-formed XML that yields no form is a failure too. In the third document a form is
    // present, but its root element is not data, so it is not looked at.
    const std::string documents[] = {
        formsFile(""),
        "<data><language>L</language></data>\n",
        "<other><forms><form name=\"F\"/></forms></other>\n",
        "<?xml version=\"1.0\"?><!-- nothing --><data/>\n",
    };
    for (const std::string& document : documents) {
        SCOPED_TRACE(document);
        expectStop(document, DL_PARSE_ERROR, "No forms in the forms file");
    }
    EXPECT_TRUE(lib.forms().empty());
}

TEST_F(FormsParserTest, ReadWithoutArchiveFails)
{
    // A parser may be created without an archive. Reading forms then fails with its own code
    // instead of DL_PARSE_ERROR, while reading the language name works.
    FormsParser orphan(nullptr);
    const std::string document = formsFile("<form name=\"F\"/>");
    EXPECT_EQ(DL_NO_ARCHIVE, orphan.readForms(document.data(), document.size()));
}

TEST_F(FormsParserTest, IdentifiersNeverLeaveTheirKind)
{
    // The values are the last numbers used, so the first form gets 399999990. The next would be
    // 400000000, which belongs to the fields, and is refused. The first form stays.
    parser.setCounterStarts(399999980, 400010000);
    expectStop(formsFile("<form name=\"A\"/><form name=\"B\"/><form name=\"C\"/>"), DL_BAD_ID,
               "Error setting simple form ID");
    ASSERT_EQ(1u, lib.forms().size());
    EXPECT_EQ(399999990, form(0)->id());

    lib.clear();
    // The same limit for fields: the first gets 499999990 and the second would be 500000000. The
    // form is still open at that point, so it does not reach the archive.
    parser.setCounterStarts(300010000, 499999980);
    expectStop(formsFile("<form name=\"A\"><field name=\"a\"/><field name=\"b\"/></form>"), DL_BAD_ID,
               "Error setting simple field ID");
    EXPECT_TRUE(lib.forms().empty());
}

TEST_F(FormsParserTest, MalformedAndHostileDocumentsFailWithoutHarm)
{
    // 100000 nested elements would exhaust the stack of a reader that calls itself once per level.
    std::string deep = "<data><language>L</language><forms><form name=\"F\">";
    for (int i = 0; i < 100000; ++i)
        deep += "<x>";
    for (int i = 0; i < 100000; ++i)
        deep += "</x>";
    deep += "</form></forms></data>\n";

    // Eight levels of ten references each: 10^8 characters if expanded.
    std::string entities = "<!ENTITY a \"aaaaaaaaaa\">";
    // Entity b holds ten references to a, c ten to b, and so on up to h. With a at 10 characters,
    // b stands for 100 and h for 100000000.
    for (char level = 'b'; level <= 'h'; ++level) {
        entities += std::string("<!ENTITY ") + level + " \"";
        for (int i = 0; i < 10; ++i)
            entities += std::string("&") + static_cast<char>(level - 1) + ";";
        entities += "\">";
    }
    const std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE data [" + entities +
                               "]><data><forms><form name=\"F\"><field name=\"c\" type=\"combobox\">"
                               "<predefinedValues><value>&h;</value></predefinedValues></field></form></forms>"
                               "</data>\n";

    // The string of zero bytes is given its length, because a literal alone would end at the first
    // zero.
    const std::string documents[] = {
        "",
        "\n",
        "not xml at all",
        std::string("\0\0\0\0", 4),
        "<data><forms><form name=\"F\"></forms></data>\n",             // mismatched tag
        "<data><forms><form name=\"F\" name=\"G\"/></forms></data>\n", // repeated attribute
        "<?xml version=\"1.0\" encoding=\"EBCDIC-XYZ\"?><data/>\n",    // encoding not accepted
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><data><forms><form name=\"\xff\xfe\"/></forms></data>\n",
        laughs,
        deep,
    };
    for (const std::string& document : documents) {
        // Cut to 60 characters, since the nested document would otherwise fill the failure output.
        SCOPED_TRACE(document.substr(0, 60));
        DataLib archive;
        FormsParser reader(&archive);
        EXPECT_EQ(DL_PARSE_ERROR, reader.readForms(document.data(), document.size()));
        EXPECT_FALSE(reader.errors().empty());
        // A form may have been completed before the document breaks, so one is allowed.
        EXPECT_LE(archive.forms().size(), 1u);
    }
    // A null buffer is an empty document.
    EXPECT_EQ(DL_PARSE_ERROR, parser.readForms(nullptr, 0));
}

// The data behind the given length is still in memory, so these reads also show that the parser
// keeps to the length it is given.
TEST_F(FormsParserTest, EveryTruncationFailsOrReadsAPrefix)
{
    const std::string sample = readFile(testDataPath("forms/Sample.ifm"));
    for (size_t length = 0; length < sample.size(); ++length) {
        DataLib archive;
        FormsParser reader(&archive);
        // Starts with length 0. Each length gets its own archive, so forms from shorter prefixes
        // cannot add up or clash.
        const int rc = reader.readForms(sample.data(), length);
        // Only the last byte, a line feed after the end tag, may be missing.
        EXPECT_EQ(length + 1 == sample.size() ? DL_OK : DL_PARSE_ERROR, rc) << length;
        EXPECT_LE(archive.forms().size(), 2u);
    }
    const std::string_view builtIn = builtInSet();
    // Steps of 997 bytes keep the number of reads of the large built-in set down while cutting it
    // at varied places.
    for (size_t length = 0; length < builtIn.size(); length += 997) {
        DataLib archive;
        FormsParser reader(&archive);
        EXPECT_EQ(DL_PARSE_ERROR, reader.readForms(builtIn.data(), length)) << length;
        EXPECT_LT(archive.forms().size(), 39u);
    }
}

TEST_F(FormsParserTest, FileWithoutFinalLineBreakFailsWhenItsLastByteIsDropped)
{
    const std::string whole = "<data><language>L</language><forms><form name=\"F\"/></forms></data>";
    // With no line feed at the end, the dropped byte is the closing bracket of the data end tag.
    // The document is incomplete, although its form was already read.
    EXPECT_EQ(DL_PARSE_ERROR, read(std::string_view(whole).substr(0, whole.size() - 1)));
    EXPECT_EQ(DL_PARSE_ERROR, lastError().code);
    EXPECT_EQ(1u, lib.forms().size()) << "the form read before the stop stays";

    DataLib archive;
    FormsParser reader(&archive);
    EXPECT_EQ(DL_OK, reader.readForms(whole.data(), whole.size())); // the whole document is fine
}

TEST_F(FormsParserTest, FailuresGoToTheArchiveLogFile)
{
    const std::string logPath = testOutputPath("FormsParserTest.log");
    // Text from an earlier run would let the checks below pass without anything being logged now.
    std::remove(logPath.c_str());
    DataLib archive;
    ASSERT_EQ(DL_OK, archive.startLogging(DLString::fromUtf8(logPath), false));
    FormsParser reader(&archive);
    const std::string document = formsFile("<form/>");
    EXPECT_EQ(DL_PARSE_ERROR, reader.readForms(document.data(), document.size()));
    // Read while the archive is still open, so the messages have to be in the file by then.
    const std::string log = readFile(logPath);
    EXPECT_NE(std::string::npos, log.find("No attributes for Form")) << log;
    EXPECT_NE(std::string::npos, log.find("FormsParser")) << log;
}

// --- encodings -------------------------------------------------------------------

TEST_F(FormsParserTest, Utf16FileWithoutItsLastByte)
{
    const std::string bytes = readFile(testDataPath("forms/Deutsch-utf16le.ifm"));
    ASSERT_FALSE(bytes.empty());
    // Dropping one byte splits the last two-byte unit. The read must still succeed, as the archive
    // passes files this way.
    ASSERT_EQ(DL_OK, read(std::string_view(bytes).substr(0, bytes.size() - 1))) << utf8(lastError().description);
    EXPECT_EQ("Deutsch", utf8(parser.languageName()));
    ASSERT_EQ(1u, lib.forms().size());
    EXPECT_EQ("Adresse", utf8(form(0)->name()));
    ASSERT_EQ(3, form(0)->fieldCount());
    // The literal is split because e is a hexadecimal digit and would otherwise become part of the
    // escape before it.
    EXPECT_EQ("Stra\xc3\x9f"
              "e",
              utf8(field(0, 0)->name()));
    EXPECT_EQ("\xe9\x9b\xbb\xe8\xa9\xb1", utf8(field(0, 1)->name()));
    // Compared as UTF-16, where this character takes two units, D83D and DCDD.
    EXPECT_EQ(u"Notiz \U0001F4DD", field(0, 2)->name().view());
    EXPECT_EQ(3, field(0, 2)->linesShow());

    // No archive is needed for the name, and the same shortened length is used.
    FormsParser names(nullptr);
    int code = -1;
    EXPECT_EQ("Deutsch", utf8(names.readLanguageName(bytes.data(), bytes.size() - 1, &code)));
    EXPECT_EQ(DL_OK, code);
}

TEST_F(FormsParserTest, Latin1File)
{
    const std::string bytes = readFile(testDataPath("forms/Francais-latin1.ifm"));
    // In this encoding an accented letter is one byte. It must arrive as two in UTF-8, such as c3
    // a9 for the e in "Carte de crédit".
    ASSERT_EQ(DL_OK, read(std::string_view(bytes).substr(0, bytes.size() - 1)));
    EXPECT_EQ("Fran\xc3\xa7"
              "ais",
              utf8(parser.languageName()));
    EXPECT_EQ("Carte de cr\xc3\xa9"
              "dit",
              utf8(form(0)->name()));
    EXPECT_EQ("Num\xc3\xa9ro", utf8(field(0, 0)->name()));
}

// --- the language name only -----------------------------------------------------------

TEST_F(FormsParserTest, LanguageNameOnly)
{
    // Starts at -1, which shows that the call really writes DL_OK.
    int code = -1;
    EXPECT_EQ("English", utf8(parser.readLanguageName(builtInSet().data(), builtInSet().size(), &code)));
    EXPECT_EQ(DL_OK, code);
    EXPECT_TRUE(lib.forms().empty()) << "the archive is not touched";
    EXPECT_TRUE(parser.errors().empty());

    // Forms before the language are not read either, and the name is found.
    code = -1;
    const std::string formsFirst = "<data><forms><form name=\"F\"/></forms><language>Dansk</language></data>\n";
    EXPECT_EQ("Dansk", utf8(parser.readLanguageName(formsFirst.data(), formsFirst.size(), &code)));
    EXPECT_EQ(DL_OK, code);
    EXPECT_TRUE(lib.forms().empty());
    EXPECT_FALSE(lib.isModified());

    // The read stops at the name: what follows it is not looked at.
    code = -1;
    // The form's tag is not closed, so a full read of this document would fail.
    const std::string brokenAfter = "<data><language>Norsk</language><forms><form name=\"F\"></forms>";
    EXPECT_EQ("Norsk", utf8(parser.readLanguageName(brokenAfter.data(), brokenAfter.size(), &code)));
    EXPECT_EQ(DL_OK, code);
}

TEST_F(FormsParserTest, LanguageNameMissing)
{
    // An empty name counts as missing, and so does one inside forms, since the language has to
    // stand directly in data. With "Broken" the text is there, but its element never closes, so
    // the text is not returned.
    const std::string documents[] = {
        "<data><language></language><forms><form name=\"F\"/></forms></data>\n",
        "<data><language/></data>\n",
        "<data><forms><form name=\"F\"/></forms></data>\n",
        "<data><forms><language>Inside forms</language></forms></data>\n",
        "<data><language>Broken</data>\n",
        "<data><lang",
        "",
    };
    // One reader for all documents: its records pile up from call to call, so each pass compares
    // the count with the one before it.
    FormsParser names(nullptr);
    for (const std::string& document : documents) {
        SCOPED_TRACE(document);
        int code = -1;
        const size_t before = names.errors().size();
        EXPECT_TRUE(names.readLanguageName(document.data(), document.size(), &code).isEmpty());
        EXPECT_EQ(DL_PARSE_ERROR, code);
        EXPECT_GT(names.errors().size(), before);
        EXPECT_EQ(DL_PARSE_ERROR, names.errors().back().code);
    }
}

} // namespace
