/*
 * Checks the built-in forms resource against fixed expectations about its structure, names, counts
 * and field types. The tests that parse go through readBuiltinForms, which fetches the bytes with
 * builtinForms and lets the XML parser drive a FormsCollector; the collector turns the stream of
 * elements into forms and fields in document order. The tests compare those lists by position, so
 * the order of elements matters as much as their text. What the collector does not recognise goes
 * into a list instead of stopping the parse, and one test requires that list to be empty.
 */
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/DataLib/ErrorCode.h"
#include "Common/DataLib/Resources.h"
#include "Common/DataLib/XmlHandler.h"
#include "Common/DataLib/XmlParser.h"

// The built-in forms set: the resource "XMLFORMS" 156 is a forms-definition
// file in English with 39 forms and 621 fields.

namespace {

// An attribute that is absent leaves its string empty. That is how the tests see that an image or
// checkbox field has no lines value.
struct BuiltinField {
    std::u16string name;
    std::u16string type;
    // A count instead of a flag, so that a second properties element in one field is noticed: a
    // text field must end at exactly 1, a checkbox at 0.
    int propertiesCount = 0;
    std::u16string lines; // the lines attribute of properties, if any
};

struct BuiltinForm {
    std::u16string name;
    // Counts every attribute including the name, so 1 together with a filled name means the form
    // carries nothing else.
    int attributeCount = 0;
    std::vector<BuiltinField> fields;
};

// Adds 32 to the letters A to Z and leaves every other character alone, so "Name" becomes "name"
// (N is 78, n is 110) whatever the locale.
std::u16string lowerAscii(std::u16string_view text)
{
    std::u16string out(text);
    for (char16_t& c : out) {
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c + 32);
    }
    return out;
}

// Reads the file's structure: element names case-sensitively, attribute names
// without regard to case. Anything outside the vocabulary the
// built-in set uses is counted as unexpected.
class FormsCollector : public XmlHandler {
public:
    // Decides by the pair of parent and element name, with the parent taken from the path before
    // the new element is pushed. The kContinue results let the parse run to its end even after
    // something unexpected, so one run collects all deviations.
    int startElement(const DLString& name, const std::vector<XmlAttribute>& attributes) override
    {
        const std::u16string element(name.view());
        const std::u16string parent = m_path.empty() ? u"" : m_path.back();
        // Pushed before any of the returns below, also for unexpected elements, because endElement
        // pops one entry for each end tag.
        m_path.push_back(element);
        // Starts the text afresh, so that at an end tag m_text holds only the characters since the
        // latest tag.
        m_text.clear();
        if (parent.empty() && element == u"data")
            return kContinue;
        if (parent == u"data" && (element == u"language" || element == u"forms"))
            return kContinue;
        if (parent == u"forms" && element == u"form") {
            // The form is appended before its attributes are read; the fields that follow attach
            // themselves to forms.back().
            forms.emplace_back();
            for (const XmlAttribute& a : attributes) {
                ++forms.back().attributeCount;
                if (lowerAscii(a.name.view()) == u"name")
                    forms.back().name = a.value.view();
            }
            return kContinue;
        }
        if (parent == u"form" && element == u"field") {
            forms.back().fields.emplace_back();
            for (const XmlAttribute& a : attributes) {
                const std::u16string attribute = lowerAscii(a.name.view());
                if (attribute == u"name")
                    forms.back().fields.back().name = a.value.view();
                else if (attribute == u"type")
                    forms.back().fields.back().type = a.value.view();
                else
                    unexpected.push_back(u"field attribute " + attribute);
            }
            return kContinue;
        }
        if (parent == u"field" && element == u"properties") {
            BuiltinField& field = forms.back().fields.back();
            ++field.propertiesCount;
            for (const XmlAttribute& a : attributes) {
                if (lowerAscii(a.name.view()) == u"lines")
                    field.lines = a.value.view();
                else
                    unexpected.push_back(u"properties attribute " + std::u16string(a.name.view()));
            }
            return kContinue;
        }
        unexpected.push_back(u"element " + element + u" in " + parent);
        return kContinue;
    }

    // Only language may contain text. Any characters left over at another end tag, white space
    // included, are reported under that element's name, which is why the path is popped last.
    int endElement(const DLString&) override
    {
        if (m_path.back() == u"language")
            language = m_text;
        else if (!m_text.empty())
            unexpected.push_back(u"text in " + m_path.back());
        m_path.pop_back();
        m_text.clear();
        return kContinue;
    }

    int characters(const DLString& text) override
    {
        m_text.append(text.view());
        return kContinue;
    }

    // Kept so that readBuiltinForms can print the parser's own message when the parse result is
    // not DL_OK.
    void error(const XmlError& e) override { errorMessage = e.message.toUtf8(); }

    std::u16string language;
    std::vector<BuiltinForm> forms;
    std::vector<std::u16string> unexpected;
    std::string errorMessage;

private:
    std::vector<std::u16string> m_path;
    std::u16string m_text;
};

// Uses EXPECT because the ASSERT macros of GoogleTest cannot be used in a function that returns a
// value. The test therefore goes on after a failed lookup, and callers check the data themselves.
ResourceData builtinForms()
{
    ResourceData data;
    EXPECT_TRUE(findResource("XMLFORMS", 156, data));
    return data;
}

// Parses the resource as the forms reader does: without its last byte.
FormsCollector readBuiltinForms()
{
    const ResourceData data = builtinForms();
    FormsCollector collector;
    // With a size of zero the subtraction below would wrap round to a huge length. The empty
    // collector makes the callers fail on their form count instead.
    if (!data.data || data.size == 0)
        return collector;
    auto parser = XmlParser::create();
    EXPECT_TRUE(parser);
    EXPECT_EQ(parser->parse(data.data, data.size - 1, collector), DL_OK) << collector.errorMessage;
    return collector;
}

// Returns the first form of that name, or null. The pointer refers into c.forms, so it is valid
// only while the collector lives and its list is unchanged.
const BuiltinForm* findForm(const FormsCollector& c, std::u16string_view name)
{
    for (const BuiltinForm& form : c.forms) {
        if (form.name == name)
            return &form;
    }
    return nullptr;
}

TEST(BuiltinFormsResource, IsAUtf8FormsFileEndingWithALineBreak)
{
    const ResourceData data = builtinForms();
    ASSERT_NE(data.data, nullptr);
    const char declaration[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
    // The array has 38 characters plus the terminating zero, 39 in all. Requiring more than that
    // keeps both the 38-byte comparison and the 8-byte tail inside the data.
    ASSERT_GT(data.size, sizeof declaration);
    EXPECT_EQ(std::memcmp(data.data, declaration, sizeof declaration - 1), 0);
    // The readers pass the file less its last byte, so the file ends with a
    // line break after the end tag of data.
    const std::string tail(reinterpret_cast<const char*>(data.data) + data.size - 8, 8);
    EXPECT_EQ(tail, "</data>\n");
}

TEST(BuiltinFormsResource, HoldsTheEnglishSetOf39FormsAnd621Fields)
{
    const FormsCollector c = readBuiltinForms();
    EXPECT_TRUE(c.unexpected.empty()) << DLString(c.unexpected.empty() ? u"" : c.unexpected.front()).toUtf8();
    EXPECT_EQ(c.language, u"English");
    ASSERT_EQ(c.forms.size(), 39u);
    size_t fields = 0;
    for (const BuiltinForm& form : c.forms)
        fields += form.fields.size();
    EXPECT_EQ(fields, 621u);
}

TEST(BuiltinFormsResource, HasItsFormsInOrderWithTheirFieldCounts)
{
    // The counts in this table add up to 621, the total checked in the test above, so a change to
    // one form's fields has to be made in both places.
    const std::vector<std::pair<std::u16string, size_t>> table = {
        {u"Contact", 37},
        {u"Contact Favourites", 4},
        {u"Credit Card", 13},
        {u"Dining Restaurant", 29},
        {u"Dining Take-out", 26},
        {u"Emergency Numbers", 13},
        {u"Event", 13},
        {u"Exercise", 15},
        {u"Gift Ideas", 25},
        {u"Home Service", 21},
        {u"ID/Account Number", 16},
        {u"Insurance Policy", 17},
        {u"Internet Service Provider", 22},
        {u"Library Card", 10},
        {u"Local Government", 23},
        {u"Lock Combination", 5},
        {u"Notes", 3},
        {u"Online Shopping Account", 11},
        {u"Passport", 17},
        {u"Password", 8},
        {u"Personal Insurance", 13},
        {u"Prescription", 18},
        {u"Security System", 8},
        {u"Social Security Card", 3},
        {u"Stock/Investment", 16},
        {u"Travel Car Rental", 24},
        {u"Travel Flight Detail", 25},
        {u"Travel Ground Transportation", 15},
        {u"Travel Hotel", 27},
        {u"Travel Long-term Parking", 16},
        {u"Travel Places", 13},
        {u"Vehicle Dealer", 17},
        {u"Vehicle Drivers' License", 14},
        {u"Vehicle Maintenance", 17},
        {u"Vehicle Profile", 13},
        {u"Vehicle Mail Codes", 30},
        {u"Warranty", 12},
        {u"Web Favourites", 3},
        {u"Website", 9},
    };
    const FormsCollector c = readBuiltinForms();
    // Fatal, because the loop uses the table's index on c.forms.
    ASSERT_EQ(c.forms.size(), table.size());
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(c.forms[i].name, table[i].first) << i;
        EXPECT_EQ(c.forms[i].fields.size(), table[i].second) << DLString(table[i].first).toUtf8();
        EXPECT_EQ(c.forms[i].attributeCount, 1) << "a form has its name only";
    }
}

TEST(BuiltinFormsResource, FieldsHaveTheirTypesAndLines)
{
    const FormsCollector c = readBuiltinForms();
    std::map<std::u16string, int> types;
    // Fields with these names must have three lines and every other text, date or pwd field one
    // line, whichever form they are in.
    const std::vector<std::u16string> threeLines = {u"Other", u"Other 2", u"Comments", u"Comments 2",
                                                    u"Additional Pages"};
    for (const BuiltinForm& form : c.forms) {
        for (const BuiltinField& field : form.fields) {
            ++types[field.type];
            EXPECT_FALSE(field.name.empty());
            const std::string where = DLString(form.name + u" / " + field.name).toUtf8();
            if (field.type == u"text" || field.type == u"date" || field.type == u"pwd") {
                EXPECT_EQ(field.propertiesCount, 1) << where;
                const bool isThree = std::find(threeLines.begin(), threeLines.end(), field.name) != threeLines.end();
                EXPECT_EQ(field.lines, isThree ? u"3" : u"1") << where;
            } else {
                EXPECT_EQ(field.propertiesCount, 0) << where;
            }
        }
    }
    // 590 + 13 + 7 + 10 + 1 is again 621. Comparing whole maps also catches a type that is not
    // listed here, since it would add a key.
    const std::map<std::u16string, int> expected = {
        {u"text", 590}, {u"date", 13}, {u"pwd", 7}, {u"checkbox", 10}, {u"image", 1}};
    EXPECT_EQ(types, expected);
}

// Fields are addressed by position because names repeat within a form: "Gate Number" stands at
// both 9 and 12 in "Travel Flight Detail".
struct SpotCheck {
    const char16_t* form;
    size_t index; // position of the field in its form
    const char16_t* field;
    const char16_t* type;
    const char16_t* lines;
};

TEST(BuiltinFormsResource, SpotChecksOfNamesTypesAndLines)
{
    // Several rows take the last field of a form, such as index 36 of the 37 in "Contact", so a
    // shift by one anywhere before it shows. Texts are compared exactly as the resource spells
    // them.
    const SpotCheck checks[] = {
        {u"Contact", 0, u"Photo", u"image", u""},
        {u"Contact", 36, u"Other Address 3", u"text", u"1"},
        {u"Credit Card", 12, u"Other", u"text", u"3"},
        {u"Credit Card", 9, u"If lost, call", u"text", u"1"},
        {u"Dining Restaurant", 3, u"Reservetion Required?", u"checkbox", u""},
        {u"Event", 12, u"Date Reimburse", u"date", u"1"},
        {u"Internet Service Provider", 3, u"Password", u"pwd", u"1"},
        {u"Passport", 16, u"Additional Pages", u"text", u"3"},
        {u"Online Shopping Account", 8, u"Comments 2", u"text", u"3"},
        {u"Travel Flight Detail", 9, u"Gate Number", u"text", u"1"},
        {u"Travel Flight Detail", 12, u"Gate Number", u"text", u"1"},
        {u"Travel Hotel", 21, u"Gym, pool,...", u"text", u"1"},
        {u"Vehicle Drivers' License", 6, u"Date issued", u"date", u"1"},
        {u"Vehicle Mail Codes", 2, u"Password", u"pwd", u"1"},
        {u"Website", 8, u"Related Site 3", u"text", u"1"},
    };
    const FormsCollector c = readBuiltinForms();
    for (const SpotCheck& check : checks) {
        const BuiltinForm* form = findForm(c, check.form);
        ASSERT_NE(form, nullptr) << DLString(check.form).toUtf8();
        ASSERT_LT(check.index, form->fields.size());
        const BuiltinField& field = form->fields[check.index];
        EXPECT_EQ(field.name, check.field);
        EXPECT_EQ(field.type, check.type);
        EXPECT_EQ(field.lines, check.lines);
    }
}

} // namespace
