// The commands of kestrova-cli, run as a process on archives the tests make.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/CliFixture.h"

namespace {

// Runs the tool one step per process, so a change made by one command reaches the next only
// through the saved archive. Results are checked by asking ls, show, files, forms or dump for JSON
// and following identifiers, since names can repeat; text output is compared where its layout
// matters. Refusals are checked by their error line and, where an existing archive could be
// altered, by comparing its bytes with a copy read beforehand. Tests that use m_bank, m_cards,
// m_visa or m_memo call makeWallet first and then build on that one archive, so the order of
// commands within a test counts.
const std::vector<std::string> kCommands = {
    "new", "ls",     "show",    "search", "forms",  "add-category", "add-item",  "set",    "rename", "rm",    "mv",
    "cp",  "attach", "picture", "files",  "export", "protect",      "unprotect", "passwd", "dump",   "verify"};

// Looks only at the direct entries of the list, not at anything nested in them, and gives null
// when no entry has the identifier. The pointer leads into the list passed in, so the parsed
// document must be kept in a variable for as long as the pointer is used.
const JsonValue* findById(const JsonValue& list, int64_t id)
{
    for (const JsonValue& entry : list.items())
        if (entry["id"].asInt() == id)
            return &entry;
    return nullptr;
}

} // namespace

class CliCommandsTest : public CliFixture {};

// --- help and usage ------------------------------------------------------------

TEST_F(CliCommandsTest, HelpListsEveryCommandAndEachCommandHasItsOwn)
{
    const CliProcess::Result tool = cli({"--help"});
    EXPECT_EQ(tool.exitCode, 0);
    EXPECT_EQ(tool.err, "");
    for (const std::string& command : kCommands) {
        // The spaces around the name keep it from being found inside another word: a bare "rm"
        // would already be met in "forms", and the test would pass with rm missing from the list.
        EXPECT_NE(tool.out.find("  " + command + " "), std::string::npos) << command;
        const CliProcess::Result own = cli({command, "--help"});
        EXPECT_EQ(own.exitCode, 0) << command;
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test: 0 when the help begins with the usage line, npos otherwise.
        EXPECT_EQ(own.out.rfind("Usage: kestrova-cli " + command + " ", 0), 0u) << own.out;
        EXPECT_NE(own.out.find("--password-stdin"), std::string::npos) << command;
    }
}

TEST_F(CliCommandsTest, BadUsageExitsWithTwo)
{
    const std::string archive = makeWallet();
    // One copy serves the whole loop, because a write by any of the refused commands would still
    // show in the comparison after it.
    const std::string before = readFile(archive);
    // The cases run from a missing or unknown command through wrong argument counts and malformed
    // options to values that do not fit. The set cases such as "Active=maybe" or "Kind=Other" can
    // be judged only against the item's form, so exit code 2 is also expected for mistakes found
    // after the archive was read.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate", archive},
        {"ls"},
        {"ls", archive, "Bank", "extra"},
        {"ls", archive, "--no-such-option"},
        {"ls", archive, "--json=yes"},
        {"show", archive},
        {"add-item", archive, "Bank", "X", "--form"},
        {"add-category", archive, "Bank/New", "--icon", "93"},
        {"add-category", archive, "Bank/New", "--form", "Note", "--form", "Login"},
        {"set", archive, "Bank/Cards/Visa", "User"},
        {"set", archive, "Bank/Cards/Visa", "Active=maybe"},
        {"set", archive, "Bank/Cards/Visa", "Kind=Other"},
        {"set", archive, "Bank/Cards/Visa", "Level=Medium"},
        {"set", archive, "Bank/Cards/Visa", "Photo=face.png"},
        {"export", archive, "Visa", path("out")},
        {"new", ""},
    };
    for (const std::vector<std::string>& arguments : cases) {
        const CliProcess::Result result = cli(arguments);
        // Failure messages need the command spelled out, since the loop gives no other hint of
        // which case failed. For the first case, which has no arguments, this stays empty.
        std::string shown;
        for (const std::string& argument : arguments)
            shown += argument + " ";
        EXPECT_EQ(result.exitCode, 2) << shown << "\n" << result.err;
        EXPECT_NE(result.err.find("--help"), std::string::npos) << shown << "\n" << result.err;
        // Standard output must stay empty, so that a script reading it never takes an error text
        // for a result.
        EXPECT_EQ(result.out, "") << shown;
    }
    EXPECT_EQ(readFile(archive), before);
}

// --- new and opening -----------------------------------------------------------

TEST_F(CliCommandsTest, NewTakesTheBuiltInFormsOrAFormsFileAndRefusesToOverwrite)
{
    const std::string builtIn = path("builtin.arch");
    expectSuccess({"new", builtIn});
    EXPECT_EQ(json({"forms", builtIn, "--json"})["forms"].size(), 39u);

    const std::string archive = path("own.arch");
    expectSuccess({"new", archive, "--forms", testDataPath("cli/Wallet.ifm")});
    const JsonValue forms = json({"forms", archive, "--json"})["forms"];
    // Three forms, not 39 + 3 = 42: a forms file replaces the built-in forms instead of adding to
    // them. The size is asserted because the lines below index up to forms[2].
    ASSERT_EQ(forms.size(), 3u);
    EXPECT_EQ(forms[0]["name"].asString(), "Login");
    EXPECT_EQ(forms[2]["name"].asString(), "Účet");

    const std::string before = readFile(archive);
    expectFailure(cli({"new", archive}), {archive, "exists", "--force"});
    EXPECT_EQ(readFile(archive), before);
    // Run without --forms on purpose: the count going from 3 back to 39 shows that --force starts
    // a new archive and keeps nothing of the old one.
    expectSuccess({"new", archive, "--force"});
    EXPECT_EQ(json({"forms", archive, "--json"})["forms"].size(), 39u);
}

TEST_F(CliCommandsTest, NewRefusesAFormsFileItCannotUse)
{
    const std::string broken = path("broken.ifm");
    // Well-formed up to its end, but the form, forms and data elements are never closed, so the
    // file can be opened and yet not parsed.
    writeFile(broken, "<data><forms><form name=\"A\">\n");
    const std::string archive = path("a.arch");
    // The two failures are told apart by code: 19 for a forms file that is there but broken, 33
    // for one that is not there. Both name the forms file, not the archive that was to be made.
    expectFailure(cli({"new", archive, "--forms", broken}), {broken, "(code 19)"});
    expectFailure(cli({"new", archive, "--forms", path("missing.ifm")}), {"missing.ifm", "(code 33)"});
    // Both attempts used the same archive path, so this one check covers both: a failed new leaves
    // no archive behind that a later new would refuse to overwrite.
    EXPECT_FALSE(std::filesystem::exists(archive));
}

TEST_F(CliCommandsTest, OpeningFailuresNameTheFileAndTheCode)
{
    expectFailure(cli({"ls", path("missing.arch")}), {path("missing.arch"), "(code 33)"});
    const std::string damaged = path("damaged.arch");
    // The file exists and is not empty, so the failure has to come from its content. That is why
    // the code differs from the 33 of a missing file.
    writeFile(damaged, std::string(300, '\1'));
    expectFailure(cli({"ls", damaged}), {damaged, "(code 47)"});
}

// --- listing and showing ---------------------------------------------------------

TEST_F(CliCommandsTest, LsPrintsTheTreeAndASubtree)
{
    const std::string archive = makeWallet();
    // Added after the wallet was made, which is why it is expected as the second top-level
    // category, behind Bank.
    const int32_t top = created({"add-category", archive, "Travel", "--icon", "7"});

    const JsonValue tree = json({"ls", archive, "--json"});
    // ls nests its JSON as the tree does: only Bank and Travel appear here, and Cards has to be
    // reached through Bank. The top-level items list is there but empty, since items live in
    // categories.
    ASSERT_EQ(tree["categories"].size(), 2u);
    EXPECT_EQ(tree["items"].size(), 0u);
    const JsonValue& bank = tree["categories"][0];
    EXPECT_EQ(bank["id"].asInt(), m_bank);
    EXPECT_EQ(bank["name"].asString(), "Bank");
    EXPECT_FALSE(bank["protected"].asBool());
    ASSERT_EQ(bank["categories"].size(), 1u);
    ASSERT_EQ(bank["items"].size(), 1u);
    EXPECT_EQ(bank["items"][0]["id"].asInt(), m_memo);
    EXPECT_EQ(bank["items"][0]["formName"].asString(), "Note");
    const JsonValue& cards = bank["categories"][0];
    EXPECT_EQ(cards["path"].asString(), "Bank/Cards");
    ASSERT_EQ(cards["items"].size(), 1u);
    const JsonValue& visa = cards["items"][0];
    EXPECT_EQ(visa["id"].asInt(), m_visa);
    EXPECT_EQ(visa["path"].asString(), "Bank/Cards/Visa");
    EXPECT_EQ(visa["protection"].asString(), "none");
    EXPECT_EQ(tree["categories"][1]["id"].asInt(), top);
    EXPECT_EQ(tree["categories"][1]["icon"].asInt(), 7);

    const JsonValue subtree = json({"ls", archive, "Bank/Cards", "--json"});
    // A subtree is listed with the named category itself as the single root, not with its
    // children, so Cards is entry 0 and Visa is one level below it.
    ASSERT_EQ(subtree["categories"].size(), 1u);
    EXPECT_EQ(subtree["categories"][0]["id"].asInt(), m_cards);
    EXPECT_EQ(subtree["categories"][0]["items"][0]["id"].asInt(), m_visa);
    // An identifier written in decimal is accepted wherever a path is, and leads to the same
    // category.
    EXPECT_EQ(json({"ls", archive, std::to_string(m_cards), "--json"})["categories"][0]["name"].asString(), "Cards");

    const CliProcess::Result text = cli({"ls", archive});
    EXPECT_EQ(text.exitCode, 0);
    // The searched text runs over the line break, so it also proves that Cards comes directly
    // below Bank and is indented by two spaces.
    EXPECT_NE(text.out.find("Bank/  [category " + std::to_string(m_bank) + "]\n  Cards/"), std::string::npos)
        << text.out;
    // The leading line break pins the indentation to exactly four spaces, two for each level: Bank
    // 0, Cards 2, Visa 4.
    EXPECT_NE(text.out.find("\n    Visa  [item " + std::to_string(m_visa) + ", Login]\n"), std::string::npos)
        << text.out;

    expectFailure(cli({"ls", archive, "Bank/Nothing"}), {"Bank/Nothing", "(code 1)"});
}

TEST_F(CliCommandsTest, ShowListsTheFieldsInFormOrderAndMasksPasswords)
{
    const std::string archive = makeWallet();
    // The fields are set in another order than the form has them, and with "yes" and "high" in
    // place of the stored spellings, so the checks below show both the ordering and the
    // conversion.
    expectSuccess({"set", archive, "Bank/Cards/Visa", "Active=yes", "Level=high", "Notes=two\nlines"});

    const JsonValue shown = json({"show", archive, "Bank/Cards/Visa", "--json"});
    EXPECT_EQ(shown["id"].asInt(), m_visa);
    EXPECT_EQ(shown["path"].asString(), "Bank/Cards/Visa");
    EXPECT_EQ(shown["formName"].asString(), "Login");
    const JsonValue& fields = shown["fields"];
    const std::vector<std::string> order = {"User", "Password", "Notes", "Active", "Kind", "Level", "Photo"};
    // Asserted, not just expected, because the loop and the lines after it index fields up to 6.
    ASSERT_EQ(fields.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(fields[i]["name"].asString(), order[i]);
    EXPECT_EQ(fields[0]["value"].asString(), "alice");
    // A hidden password is null with "masked" set, not an empty string, so a reader can tell it
    // from a field that is really empty, such as Photo below.
    EXPECT_TRUE(fields[1]["value"].isNull());
    EXPECT_TRUE(fields[1]["masked"].asBool());
    EXPECT_EQ(fields[1]["type"].asString(), "Password");
    EXPECT_EQ(fields[2]["value"].asString(), "two\nlines");
    // A check box is stored as "1" or "0"; the "yes" given above comes back as "1".
    EXPECT_EQ(fields[3]["value"].asString(), "1");
    EXPECT_EQ(fields[4]["value"].asString(), "Work");
    EXPECT_EQ(fields[5]["value"].asString(), "High"); // the choice as the form spells it
    EXPECT_EQ(fields[6]["value"].asString(), "");

    const JsonValue revealed = json({"show", archive, std::to_string(m_visa), "--json", "--reveal"});
    EXPECT_EQ(revealed["fields"][1]["value"].asString(), "s3cret-value");

    const CliProcess::Result text = cli({"show", archive, "Bank/Cards/Visa"});
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_EQ(text.out.find("s3cret-value"), std::string::npos);
    // Eight asterisks stand for a value of twelve characters, so the mask does not give away the
    // length of the password.
    EXPECT_NE(text.out.find("  Password: ********\n"), std::string::npos) << text.out;
    // Further lines of a value are indented by four spaces while field names have two, so a line
    // of text cannot be mistaken for another field.
    EXPECT_NE(text.out.find("  Notes: two\n    lines\n"), std::string::npos) << text.out;
    EXPECT_NE(cli({"show", archive, "Bank/Cards/Visa", "--reveal"}).out.find("  Password: s3cret-value\n"),
              std::string::npos);

    // A path must spell every level: Visa is in Bank/Cards, so leaving out Cards finds nothing,
    // although the name occurs only once in the archive.
    expectFailure(cli({"show", archive, "Bank/Visa"}), {"'Bank/Visa'", "(code 4)"});
}

TEST_F(CliCommandsTest, SearchFindsValuesWithoutRegardToCase)
{
    const std::string archive = makeWallet();
    const JsonValue found = json({"search", archive, "THE BANK", "--json"});
    // Just the memo is found, by its text; the category called Bank is no hit.
    ASSERT_EQ(found["items"].size(), 1u);
    EXPECT_EQ(found["items"][0]["id"].asInt(), m_memo);
    EXPECT_EQ(found["items"][0]["path"].asString(), "Bank/Memo");
    EXPECT_EQ(json({"search", archive, "Visa", "--json"})["items"].size(), 0u); // names are not searched
    const CliProcess::Result text = cli({"search", archive, "alic"});
    EXPECT_EQ(text.exitCode, 0);
    // The whole output is compared, so nothing but this one line may be printed. "alic" finds
    // "alice", which shows that a part of a value is enough.
    EXPECT_EQ(text.out, "Bank/Cards/Visa  [item " + std::to_string(m_visa) + ", Login]\n");
}

TEST_F(CliCommandsTest, FormsListsFieldsTypesAndChoices)
{
    const std::string archive = makeWallet();
    const JsonValue forms = json({"forms", archive, "--json"})["forms"];
    const JsonValue& login = forms[0];
    EXPECT_EQ(login["icon"].asInt(), 4);
    const std::vector<std::string> types = {"TextBox",  "Password",    "TextBox", "CheckBox",
                                            "ComboBox", "RadioButton", "Image"};
    ASSERT_EQ(login["fields"].size(), types.size());
    for (size_t i = 0; i < types.size(); ++i)
        EXPECT_EQ(login["fields"][i]["type"].asString(), types[i]);
    const JsonValue& kind = login["fields"][4];
    // No value outside the list may be entered for Kind, which is why the usage test expects
    // "Kind=Other" to be refused.
    EXPECT_FALSE(kind["allowInsert"].asBool());
    ASSERT_EQ(kind["predefinedValues"].size(), 2u);
    EXPECT_EQ(kind["predefinedValues"][1].asString(), "Work");
    EXPECT_EQ(forms[2]["fields"][0]["name"].asString(), "Číslo");
}

TEST_F(CliCommandsTest, JsonKeepsEveryCharacterOfANameThroughEscaping)
{
    const std::string archive = makeWallet();
    // Holds what JSON must escape (quote, backslash, tab, carriage return), a delete character, a
    // slash and UTF-8 characters of two and four bytes. The slash right after \x7F also ends that
    // escape: a hexadecimal digit in its place would be taken as part of the number.
    const std::string name = "Quote \" back\\slash\ttab\rcr\x7F/slash Žluťoučký 🐴";
    // The item is added to Bank and then renamed by identifier.
    const int32_t id = created({"add-item", archive, "Bank", "Odd", "--form", "Note", "--set", "Text=" + name});
    // The new name is taken as it stands, slash included. From here on the item is addressed by
    // identifier, since its name no longer reads as a single step of a path.
    expectSuccess({"rename", archive, std::to_string(id), name});
    const JsonValue tree = json({"ls", archive, "--json"});
    const JsonValue* item = findById(tree["categories"][0]["items"], id);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ((*item)["name"].asString(), name);
    const JsonValue shown = json({"show", archive, std::to_string(id), "--json"});
    EXPECT_EQ(shown["fields"][0]["value"].asString(), name);
    // The one line on standard error stays one line whatever the name holds.
    expectFailure(cli({"show", archive, "Bank/" + std::string("a\nb")}), {"(code 4)"});
}

// --- changing the tree -------------------------------------------------------------

TEST_F(CliCommandsTest, AddCategoryTakesTheParentsFormAndIconAndRefusesDuplicates)
{
    const std::string archive = makeWallet();
    const int32_t sub = created({"add-category", archive, "Bank/Cards/Old"});
    const JsonValue dump = json({"dump", archive, "--json"});
    // dump lists categories flat, each with its parent's identifier, so one three levels deep is
    // found without walking the tree as ls would require.
    const JsonValue* category = findById(dump["categories"], sub);
    ASSERT_NE(category, nullptr);
    EXPECT_EQ((*category)["parent"].asInt(), m_cards);
    // No --form was given, so the category has the form its parent uses, Login, which is the first
    // form in the archive.
    EXPECT_EQ((*category)["defaultForm"].asInt(), json({"forms", archive, "--json"})["forms"][0]["id"].asInt());
    expectFailure(cli({"add-category", archive, "Bank/Cards/Old"}), {"exists"});
    // The error quotes only the part that could not be found, the parent, and not the whole path
    // asked for.
    expectFailure(cli({"add-category", archive, "Nowhere/New"}), {"'Nowhere'", "(code 1)"});
    expectFailure(cli({"add-category", archive, "Bank/Other", "--form", "Nothing"}), {"'Nothing'", "(code 5)"});
    // Without --form an item takes its category's default form.
    const int32_t item = created({"add-item", archive, "Bank/Cards", "Plain"});
    EXPECT_EQ(json({"show", archive, std::to_string(item), "--json"})["formName"].asString(), "Login");
}

TEST_F(CliCommandsTest, RenameMoveCopyAndRemove)
{
    const std::string archive = makeWallet();
    expectSuccess({"rename", archive, "Bank/Cards/Visa", "Visa Gold"});
    // Renaming, and moving below, keep the identifier; only cp hands out a new one.
    EXPECT_EQ(json({"show", archive, "Bank/Cards/Visa Gold", "--json"})["id"].asInt(), m_visa);
    expectFailure(cli({"rename", archive, "Bank/Cards/Visa Gold", ""}), {"(code 10)"});

    const int32_t travel = created({"add-category", archive, "Travel"});
    expectSuccess({"mv", archive, "Bank/Memo", "Travel"});
    EXPECT_EQ(json({"show", archive, "Travel/Memo", "--json"})["id"].asInt(), m_memo);

    const int32_t copy = created({"cp", archive, "Bank/Cards/Visa Gold", "Travel"});
    EXPECT_NE(copy, m_visa);
    // Revealed on both sides, since otherwise the password would be masked and the loop could not
    // show that it was copied.
    const JsonValue original = json({"show", archive, std::to_string(m_visa), "--json", "--reveal"});
    const JsonValue copied = json({"show", archive, "Travel/Visa Gold", "--json", "--reveal"});
    EXPECT_EQ(copied["id"].asInt(), copy);
    for (size_t i = 0; i < original["fields"].size(); ++i)
        EXPECT_EQ(copied["fields"][i]["value"].asString(), original["fields"][i]["value"].asString());

    const std::string bank = std::to_string(m_bank);
    const int32_t bankCopy = created({"cp", archive, bank, "/"});
    const JsonValue tree = json({"ls", archive, "--json"});
    // Bank, Travel and the copy of Bank. "/" names the top level as a target, and cp accepts a
    // second category called Bank there, whereas add-category refuses a name already taken.
    ASSERT_EQ(tree["categories"].size(), 3u);
    EXPECT_EQ(tree["categories"][2]["id"].asInt(), bankCopy);
    EXPECT_EQ(tree["categories"][2]["name"].asString(), "Bank");
    // The copy goes all the way down: Cards is in it, and Visa Gold in that. Memo is not, as it
    // was moved to Travel before.
    EXPECT_EQ(tree["categories"][2]["categories"][0]["items"][0]["name"].asString(), "Visa Gold");
    // Two categories called Bank now: the path no longer names one.
    expectFailure(cli({"ls", archive, "Bank"}), {"'Bank'", bank, std::to_string(bankCopy)});

    // Taken after the successful changes, so that the comparison covers just the three refused
    // commands that follow.
    const std::string before = readFile(archive);
    // Cards lies inside Bank, so this move would put Bank below itself and cut both off from the
    // top level.
    expectFailure(cli({"mv", archive, bank, std::to_string(m_cards)}), {"category " + bank, "(code 57)"});
    // The top level is a valid target for a category, but not for an item, which needs a category
    // to live in.
    expectFailure(cli({"cp", archive, std::to_string(m_visa), "/"}), {"(code 4)"});
    expectFailure(cli({"mv", archive, "Travel/Memo", "Nowhere"}), {"'Nowhere'", "(code 1)"});
    EXPECT_EQ(readFile(archive), before);

    // The copy has to go first, by identifier. Only then does "Bank" name a single category again,
    // and the next command can use the path.
    expectSuccess({"rm", archive, std::to_string(bankCopy)});
    expectSuccess({"rm", archive, "Bank"});
    const JsonValue dump = json({"dump", archive, "--json"});
    ASSERT_EQ(dump["categories"].size(), 1u);
    EXPECT_EQ(dump["categories"][0]["id"].asInt(), travel);
    std::set<std::string> names;
    for (const JsonValue& item : dump["items"].items())
        names.insert(item["name"].asString());
    // Four items existed before: Memo, the original Visa Gold and its two copies. Removing both
    // Bank categories took the original and one copy along with the Cards they were in; what
    // Travel holds remains.
    EXPECT_EQ(names, (std::set<std::string>{"Memo", "Visa Gold"}));
    // rm takes items and categories alike, and reports a path that names neither with code 4,
    // where ls, which looks for a category, uses code 1.
    expectFailure(cli({"rm", archive, "Bank"}), {"'Bank'", "(code 4)"});
}

TEST_F(CliCommandsTest, AmbiguousPathsAskForAnIdentifier)
{
    const std::string archive = makeWallet();
    const int32_t second = created({"add-item", archive, "Bank/Cards", "Visa", "--form", "Note"});
    const CliProcess::Result result = cli({"show", archive, "Bank/Cards/Visa"});
    // The message must list both identifiers, so that the user can repeat the command with one of
    // them.
    expectFailure(result, {"'Bank/Cards/Visa'", std::to_string(m_visa), std::to_string(second), "identifier"});
    // The second Visa was given another form so that the answer shows which of the two was opened.
    EXPECT_EQ(json({"show", archive, std::to_string(second), "--json"})["formName"].asString(), "Note");
}

// A name may hold "/": a path then names every record whose full path it
// spells, and a command acts only when that is one record.
TEST_F(CliCommandsTest, SlashesInNamesNeverPickOneRecordOfSeveral)
{
    const std::string archive = makeWallet();
    // The top-level category "Bank/Cards" with an item "Visa": its path is
    // the path of Bank > Cards > Visa as well.
    const int32_t slashed = created({"add-category", archive, "Top"});
    // The slash can come in only by renaming: add-category would read "Bank/Cards" as a category
    // Cards below Bank.
    expectSuccess({"rename", archive, std::to_string(slashed), "Bank/Cards"});
    const int32_t slashedVisa = created({"add-item", archive, std::to_string(slashed), "Visa", "--form", "Note"});
    // The identifiers are expected in this order, the wallet's own record first, joined with a
    // comma and a space as the error line prints them.
    const std::string both = std::to_string(m_visa) + ", " + std::to_string(slashedVisa);
    const std::string bothCategories = std::to_string(m_cards) + ", " + std::to_string(slashed);

    struct Case {
        std::vector<std::string> arguments;
        std::string named; // in the error line
    };
    // Leading and trailing slashes are tried too, since they are ignored and must not turn an
    // ambiguous path into a unique one. Where a path names the parent or the target, the ambiguity
    // counts in the same way.
    const std::vector<Case> cases = {
        {{"show", archive, "Bank/Cards/Visa"}, both},
        {{"set", archive, "Bank/Cards/Visa", "User=x"}, both},
        {{"rm", archive, "/Bank/Cards/Visa"}, both},
        {{"rename", archive, "Bank/Cards/Visa", "Other"}, both},
        {{"ls", archive, "Bank/Cards/"}, bothCategories},
        {{"rm", archive, "Bank/Cards"}, bothCategories},
        {{"add-category", archive, "Bank/Cards/New"}, bothCategories},
        {{"add-item", archive, "Bank/Cards", "New", "--form", "Note"}, bothCategories},
        {{"mv", archive, "Bank/Memo", "Bank/Cards"}, bothCategories},
        // Spellings of the top level where a category is needed.
        {{"add-item", archive, "//", "New", "--form", "Note"}, "(code 1)"},
        {{"add-item", archive, "/", "New"}, "(code 1)"},
        {{"add-item", archive, "", "New"}, "(code 1)"},
    };
    const std::string before = readFile(archive);
    for (const Case& c : cases) {
        // Reads arguments 0 and 2, so a case added to the list needs at least three arguments.
        SCOPED_TRACE(c.arguments[0] + " " + c.arguments[2]);
        expectFailure(cli(c.arguments), {c.named});
        // Compared after each command and not once at the end, so that a change to the file is
        // reported with the case that made it.
        EXPECT_EQ(readFile(archive), before);
    }

    // Once the other Cards is renamed, the path names the slashed one alone.
    expectSuccess({"rename", archive, std::to_string(m_cards), "Plastic"});
    EXPECT_EQ(json({"show", archive, "Bank/Cards/Visa", "--json"})["id"].asInt(), slashedVisa);
    EXPECT_EQ(json({"ls", archive, "Bank/Cards", "--json"})["categories"][0]["id"].asInt(), slashed);
    EXPECT_EQ(json({"show", archive, "Bank/Plastic/Visa", "--json"})["id"].asInt(), m_visa);
}

// The library takes file names as UTF-8 and puts U+FFFD for a byte that is
// not; the tool refuses such a name rather than act on the file the library
// would make of it.
TEST_F(CliCommandsTest, FileNamesThatAreNotUtf8AreRefused)
{
    const std::string archive = makeWallet();
    const std::string attached = std::to_string(created({"attach", archive, "Bank/Memo", makeFile("a.bin", 10)}));
    // The byte FF occurs nowhere in valid UTF-8, so one of them makes a name invalid.
    const std::string bad = "\xFF";
    const std::string replaced = "\xEF\xBF\xBD"; // U+FFFD
    // Each name exists in the form the library would make of it.
    writeFile(path("copy" + replaced + ".arch"), readFile(archive));
    writeFile(path("copy" + bad + ".arch"), readFile(archive));
    for (const std::string& name :
         {"new" + replaced + ".arch", "out" + replaced, "forms" + replaced + ".ifm", "file" + replaced})
        writeFile(path(name), "decoy");
    // This file really exists under the bad name, so attach and picture must refuse it for its
    // name and not because there is nothing to read.
    writeFile(path("file" + bad), "attach me");

    const std::vector<std::vector<std::string>> cases = {
        {"new", path("new" + bad + ".arch")},
        {"new", path("n.arch"), "--forms", path("forms" + bad + ".ifm")},
        {"ls", path("copy" + bad + ".arch")},
        {"verify", path("copy" + bad + ".arch"), "--json"},
        {"export", archive, attached, path("out" + bad)},
        {"attach", archive, "Bank/Memo", path("file" + bad)},
        {"picture", archive, "Bank/Cards/Visa", "Photo", path("file" + bad)},
    };
    const std::string before = readFile(archive);
    for (const std::vector<std::string>& arguments : cases) {
        SCOPED_TRACE(arguments[0]);
        const CliProcess::Result result = cli(arguments);
        expectFailure(result, {"not valid UTF-8", "(code 33)"});
        EXPECT_EQ(result.out, "");
    }
    EXPECT_EQ(readFile(archive), before);
    // A tool that went on with the converted name would have met these files; unchanged decoys
    // show that it neither created nor overwrote anything there.
    for (const std::string& name : {"new" + replaced + ".arch", "out" + replaced, "file" + replaced})
        EXPECT_EQ(readFile(path(name)), "decoy") << name;
    EXPECT_FALSE(std::filesystem::exists(path("n.arch")));
}

// --- files --------------------------------------------------------------------------

TEST_F(CliCommandsTest, AttachPictureFilesAndExport)
{
    const std::string archive = makeWallet();
    const std::string document = makeFile("statement.bin", 120000); // three chunks
    const std::string photo = makeFile("face.png", 3000);
    const int32_t attached = created({"attach", archive, "Bank/Cards/Visa", document});
    const int32_t picture = created({"picture", archive, "Bank/Cards/Visa", "Photo", photo});
    // The leading digit of the nine-digit identifier tells the kind of file: integer division
    // turns 600000001 into 6, an attached file, and 500000001 into 5, a picture.
    EXPECT_EQ(attached / 100000000, 6);
    EXPECT_EQ(picture / 100000000, 5);

    const JsonValue files = json({"files", archive, "Bank/Cards/Visa", "--json"})["files"];
    ASSERT_EQ(files.size(), 2u);
    const JsonValue* pictureEntry = findById(files, picture);
    const JsonValue* attachedEntry = findById(files, attached);
    ASSERT_TRUE(pictureEntry != nullptr && attachedEntry != nullptr);
    EXPECT_EQ((*pictureEntry)["role"].asString(), "picture");
    EXPECT_EQ((*pictureEntry)["fieldName"].asString(), "Photo");
    EXPECT_EQ((*pictureEntry)["size"].asInt(), 3000);
    EXPECT_EQ((*attachedEntry)["name"].asString(), "statement.bin");
    EXPECT_EQ((*attachedEntry)["size"].asInt(), 120000);
    // The picture's field shows the bare file name and not the path it was read from.
    EXPECT_EQ(json({"show", archive, "Bank/Cards/Visa", "--json"})["fields"][6]["value"].asString(), "face.png");

    const std::string out = path("exported.bin");
    expectSuccess({"export", archive, std::to_string(attached), out});
    EXPECT_EQ(readFile(out), readFile(document));
    writeFile(out, "keep me");
    expectFailure(cli({"export", archive, std::to_string(attached), out}), {out, "exists"});
    EXPECT_EQ(readFile(out), "keep me");
    // The picture is written over "keep me", not the earlier document, so the comparison below can
    // succeed only if --force replaced the content.
    expectSuccess({"export", archive, std::to_string(picture), out, "--force"});
    EXPECT_EQ(readFile(out), readFile(photo));
    // The number is in the range of attached files but belongs to none, so it passes as an
    // argument and fails at the lookup.
    expectFailure(cli({"export", archive, "600000000", out}), {"(code 4)"});

    const std::string before = readFile(archive);
    // User is a text box, so it cannot take a picture, though the field itself exists. The error
    // therefore names the field and has another code than a missing one.
    expectFailure(cli({"picture", archive, "Bank/Cards/Visa", "User", photo}), {"'User'", "(code 34)"});
    expectFailure(cli({"attach", archive, "Bank/Cards/Visa", path("missing.bin")}), {"missing.bin", "(code 33)"});
    expectFailure(cli({"picture", archive, "Bank/Cards/Visa", "Photo", makeFile("huge.png", 500001)}), {"(code 53)"});
    EXPECT_EQ(readFile(archive), before);
}

TEST_F(CliCommandsTest, CopyKeepsItsAttachedFilesWhenTheSourceIsRemoved)
{
    const std::string archive = makeWallet();
    const std::string document = makeFile("statement.bin", 70000);
    created({"attach", archive, "Bank/Cards/Visa", document});
    const int32_t copy = created({"cp", archive, "Bank/Cards/Visa", "Bank"});
    expectSuccess({"rm", archive, "Bank/Cards/Visa"});
    // The listing of the copy supplies the file identifier, as cp prints only the new item's. The
    // source is already gone here, so the export below has nothing but the copy to read from.
    const JsonValue files = json({"files", archive, std::to_string(copy), "--json"})["files"];
    ASSERT_EQ(files.size(), 1u);
    const std::string out = path("exported.bin");
    expectSuccess({"export", archive, std::to_string(files[0]["id"].asInt()), out});
    EXPECT_EQ(readFile(out), readFile(document));
    // Checks the archive as a whole after the removal, beyond the one file that was exported.
    expectSuccess({"verify", archive});
}

TEST_F(CliCommandsTest, DumpHoldsTheWholeModel)
{
    const std::string archive = makeWallet();
    const int32_t attached = created({"attach", archive, "Bank/Memo", makeFile("note.txt", 10)});
    const JsonValue dump = json({"dump", archive, "--json"});
    EXPECT_FALSE(dump["locked"].asBool());
    ASSERT_EQ(dump["forms"].size(), 3u);
    const JsonValue& login = dump["forms"][0];
    EXPECT_TRUE(login.has("labelFont"));
    EXPECT_EQ(login["fields"][1]["hidingChar"].asString(), "*");
    // Bank and Cards, counted in one flat list although one contains the other.
    EXPECT_EQ(dump["categories"].size(), 2u);
    const JsonValue* visa = findById(dump["items"], m_visa);
    ASSERT_NE(visa, nullptr);
    EXPECT_EQ((*visa)["category"].asInt(), m_cards);
    EXPECT_FALSE((*visa)["locked"].asBool());
    const JsonValue login0 = login["fields"][0];
    // Values refer to fields by identifier, not by name or position. The flag is needed because
    // the loop would pass without checking anything if no value belonged to User.
    bool userSeen = false;
    for (const JsonValue& value : (*visa)["values"].items())
        if (value["field"].asInt() == login0["id"].asInt()) {
            EXPECT_EQ(value["text"].asString(), "alice");
            userSeen = true;
        }
    EXPECT_TRUE(userSeen);
    const JsonValue* file = findById(dump["files"], attached);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ((*file)["size"].asInt(), 10);
    EXPECT_EQ((*file)["item"].asInt(), m_memo);
    // The link is held on both sides: the file names its item, and the item lists the file.
    EXPECT_EQ((*findById(dump["items"], m_memo))["files"][0].asInt(), attached);
    // Without --json too: dump prints JSON only.
    EXPECT_NO_THROW(JsonValue::parse(cli({"dump", archive}).out));
}

TEST_F(CliCommandsTest, SetFillsEveryTypeAndAFailedSetLeavesTheFileAsItWas)
{
    const std::string archive = makeWallet();
    // Field names and choices match in any case, so "kind=personal" sets Kind to "Personal", and
    // nothing after the equals sign empties a field.
    expectSuccess({"set", archive, "Bank/Cards/Visa", "Active=0", "kind=personal", "Level=", "User=bob"});
    const JsonValue fields = json({"show", archive, "Bank/Cards/Visa", "--json"})["fields"];
    EXPECT_EQ(fields[0]["value"].asString(), "bob");
    EXPECT_EQ(fields[3]["value"].asString(), "0");
    EXPECT_EQ(fields[4]["value"].asString(), "Personal");
    EXPECT_EQ(fields[5]["value"].asString(), "");

    const std::string before = readFile(archive);
    // The first assignment is good, the second names no field: nothing is saved.
    expectFailure(cli({"set", archive, "Bank/Cards/Visa", "User=carol", "Colour=red"}), {"'Colour'", "(code 4)"});
    EXPECT_EQ(readFile(archive), before);
    // A Password field named alone is read like a password.
    expectSuccess({"set", archive, "Bank/Cards/Visa", "Password", "--password-stdin"}, "typed-in\n");
    // The line break that ended the input is not part of the stored password.
    EXPECT_EQ(json({"show", archive, "Bank/Cards/Visa", "--json", "--reveal"})["fields"][1]["value"].asString(),
              "typed-in");
}
