/*
 * Turns a command line into one call of a command handler and returns the exit status. The
 * constructor fills a table with one entry per command, and that table drives the lookup, the
 * argument counts, the accepted options and both kinds of help. run() answers requests for help
 * and the version first, then parses the options, checks the arguments, builds a password prompt
 * and an archive session, and locks and opens the archive where the entry asks for it. The first
 * step that fails ends the run with its status, so a handler starts only after the checks before
 * it have passed.
 */
#include "cli/CommandDispatcher.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "cli/ArchiveSession.h"
#include "cli/CliReport.h"
#include "cli/EditCommands.h"
#include "cli/InterchangeCommands.h"
#include "cli/MergeCommand.h"
#include "cli/ProtectionCommands.h"
#include "cli/ExitStatus.h"
#include "cli/PasswordCommands.h"
#include "cli/PasswordPrompt.h"
#include "cli/ReadCommands.h"

namespace {

constexpr const char* kVersion = "kestrova-cli 0.1";

// An OptionSpec names the option without its dashes. A first true after the name marks an option
// that takes a value, as with "wait" below; a second one marks an option that may be given several
// times, as with "set" in the table. The specs used by several commands are constants here, the
// others are written out in the table entries.
const OptionSpec kJson{"json"};
const OptionSpec kUnlock{"unlock"};
const OptionSpec kForce{"force"};
// Accepted by every command.
const OptionSpec kHelp{"help"};
const OptionSpec kPasswordStdin{"password-stdin"};
// Accepted by every command that changes the archive.
const OptionSpec kWait{"wait", true};
// This is the option --merge, not the command "merge". As that command changes the archive too, it
// accepts the option as well: its argument OTHER names the copy to combine, while the option is
// about a version found in the archive's own place.
const OptionSpec kMergeWithDisk{"merge"};
// Both limits are also written out as plain text: the default in optionHelp() and toolHelp(), the
// upper limit in the message run() gives for an unusable --wait. Change them together.
constexpr double kDefaultWaitSeconds = 5;
constexpr double kLongestWaitSeconds = 86400;

// Writes by length, so the text needs no terminator and goes out unchanged, without a line end
// added. The flush pushes it out before the caller goes on to return its status.
void print(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// Gives the finished help lines for an option, chosen by name alone, so one text serves each
// command that takes the option and has to be true for all of them. The lines are laid out by
// hand: two spaces, the option with its argument, and the explanation after 21 characters, where
// continuation lines start too. Ranges and defaults quoted here are only text; nothing in this
// function checks or applies them.
std::string optionHelp(const std::string& name)
{
    if (name == "json")
        return "  --json             print one JSON document (UTF-8) instead of text\n";
    if (name == "unlock")
        return "  --unlock           ask for the archive password and unlock the protected content first\n";
    if (name == "force")
        return "  --force            replace an existing file\n";
    if (name == "dry-run")
        return "  --dry-run          show what the command would do and write nothing\n";
    if (name == "reveal")
        return "  --reveal           show password values instead of masking them\n";
    if (name == "forms")
        return "  --forms FILE.ifm   take the forms from this forms file (default: the built-in set)\n";
    if (name == "form")
        return "  --form NAME        the form, by name or identifier\n";
    if (name == "icon")
        return "  --icon N           the icon number, 0 to 92\n";
    if (name == "length")
        return "  --length N         number of characters, 1 to 512 (default 20)\n";
    if (name == "classes")
        return "  --classes LIST     character classes, comma-separated: lower,upper,digits,symbols (default all);\n"
               "                     every chosen class appears at least once\n";
    if (name == "exclude-similar")
        return "  --exclude-similar  leave out characters easily taken for one another (0 O o 1 l I |)\n";
    if (name == "words")
        return "  --words N          a passphrase of N words (1 to 64) of the EFF long wordlist\n";
    if (name == "separator")
        return "  --separator S      what goes between the words (default \"-\")\n";
    if (name == "entropy")
        return "  --entropy          also print the entropy in bits on standard error\n";
    if (name == "field")
        return "  --field NAME       the field, by name or identifier\n";
    if (name == "seconds")
        return "  --seconds N        clear the clipboard after N seconds (default 20; 0 leaves it)\n";
    if (name == "totp")
        return "  --totp             copy the current one-time code instead of the password\n";
    if (name == "wait")
        return "  --wait SECONDS     wait this long for another program changing the archive (default 5)\n";
    if (name == "merge")
        return "  --merge            when another version of the archive was put in its place since it was read\n"
               "                     (a sync tool), merge with it instead of refusing to write\n";
    // Two commands share this option with different sets of formats, import for reading and
    // export-all for writing, so the text has to list both.
    if (name == "format")
        return "  --format FORMAT    the format (import: kdbx, keepass-xml, bitwarden-json, csv; default: recognised\n"
               "                     from the file; export-all: csv, keepass-xml, json)\n";
    if (name == "into")
        return "  --into CATEGORY    import into this category (a new protected category is made inside an\n"
               "                     unprotected one)\n";
    if (name == "key-file")
        return "  --key-file FILE    the key file of the KeePass database\n";
    // The option with its argument is too long for the usual column here, so the explanation
    // starts four characters further right.
    if (name == "map")
        return "  --map ROLE=COLUMN,...  CSV columns by header name or number for the roles title, username,\n"
               "                     password, url, notes, group, otp, tags, skip; other columns are kept\n";
    if (name == "output")
        return "  --output FILE      the file to write (mode 0600)\n";
    if (name == "set")
        return "  --set FIELD=VALUE  fill in a field (repeatable); a Password field given as FIELD alone is\n"
               "                     asked for without echo\n";
    // For a name without a text the result is empty, and commandHelp() then adds no line. An
    // option new to the table gets its explanation by a further case above.
    return {};
}

} // namespace

// The values of an entry are, in order: name, synopsis, summary, description, fewest and most
// positional arguments, options, whether run() opens the archive, the handler, and whether the
// command changes the archive, which the commands that do not change it leave off. The counts
// include the archive path: "set" needs 3 (archive, item, one field) and has no practical upper
// limit. "new" is not opened beforehand because its archive is yet to be made, and "verify" does
// its own reading, so that damage ends in its verdict. The order of the entries is the order in
// the tool's help.
CommandDispatcher::CommandDispatcher()
{
    m_commands = {
        {"new",
         "new ARCHIVE [--forms FILE.ifm] [--force] [--compatible]",
         "create an archive",
         "Creates an archive with the forms of a forms file or the built-in set of forms.\n"
         "An existing file is replaced only with --force. The archive is in the strong format\n"
         "(opens only in Kestrova Pro for Linux); --compatible makes it in the handheld program's format.",
         1,
         1,
         {{"forms", true}, kForce, {"compatible"}},
         false,
         EditCommands::create,
         true},
        {"ls",
         "ls ARCHIVE [PATH]",
         "list the category tree with its items",
         "Lists the categories and items, indented, with identifier, form and protection.\n"
         "A category path such as \"Bank/Cards\" lists only that part of the tree.",
         1,
         2,
         {kJson},
         true,
         ReadCommands::list},
        {"show",
         "show ARCHIVE ITEM [--reveal]",
         "show an item's fields and values",
         "Shows the item's fields in the order of its form with their values, and its files.\n"
         "Password values are masked unless --reveal is given. A locked item asks for the password.",
         2,
         2,
         {kJson, {"reveal"}},
         true,
         ReadCommands::show},
        {"search",
         "search ARCHIVE TEXT [--unlock]",
         "find the items whose values contain a text",
         "Lists the items whose text, password and choice values contain TEXT, without regard to case.\n"
         "Locked items are searched only after --unlock.",
         2,
         2,
         {kJson, kUnlock},
         true,
         ReadCommands::search},
        {"forms",
         "forms ARCHIVE",
         "list the forms with their fields and types",
         "Lists every form of the archive with its fields, their types and choices.",
         1,
         1,
         {kJson},
         true,
         ReadCommands::forms},
        {"add-category",
         "add-category ARCHIVE PATH [--form NAME] [--icon N]",
         "add a category",
         "Adds the category PATH (\"Bank/Cards\" adds \"Cards\" inside \"Bank\"). The default form is\n"
         "--form, else the parent's; the icon is --icon, else the parent's. Prints the new identifier.",
         2,
         2,
         {{"form", true}, {"icon", true}, kJson},
         true,
         EditCommands::addCategory,
         true},
        {"add-item",
         "add-item ARCHIVE CATEGORY NAME --form NAME [--set FIELD=VALUE ...]",
         "add an item",
         "Adds an item called NAME to CATEGORY, filled in through the form (default: the category's\n"
         "default form), and sets the fields given. Prints the new identifier.",
         3,
         3,
         {{"form", true}, {"set", true, true}, kJson},
         true,
         EditCommands::addItem,
         true},
        {"set",
         "set ARCHIVE ITEM FIELD=VALUE ...",
         "change field values of an item",
         "Sets each field (by name or identifier) to its value. Check boxes take 1/0 (yes/no), combo\n"
         "boxes and radio buttons one of their choices. A Password field given as FIELD alone is asked\n"
         "for without echo.",
         3,
         SIZE_MAX,
         {},
         true,
         EditCommands::set,
         true},
        {"rename",
         "rename ARCHIVE ID NAME",
         "rename a category or an item",
         "Gives the category or item a new name.",
         3,
         3,
         {},
         true,
         EditCommands::rename,
         true},
        {"rm",
         "rm ARCHIVE ID",
         "delete a category (with everything in it) or an item",
         "Deletes an item, or a category with all its subcategories and items.",
         2,
         2,
         {},
         true,
         EditCommands::remove,
         true},
        {"mv",
         "mv ARCHIVE ID TARGET",
         "move a category or an item into another category",
         "Moves the category or item into the category TARGET (\"/\" is the top level, for categories).",
         3,
         3,
         {},
         true,
         EditCommands::move,
         true},
        {"cp",
         "cp ARCHIVE ID TARGET",
         "copy a category or an item into another category",
         "Copies the category (with its content) or item into the category TARGET (\"/\" is the top\n"
         "level, for categories). Prints the identifier of the copy.",
         3,
         3,
         {kJson},
         true,
         EditCommands::copy,
         true},
        {"attach",
         "attach ARCHIVE ITEM FILE",
         "attach a file to an item",
         "Stores the file in the archive, attached to the item. Prints the attached file's identifier.",
         3,
         3,
         {kJson},
         true,
         EditCommands::attach,
         true},
        {"picture",
         "picture ARCHIVE ITEM FIELD FILE",
         "store a picture in an image field",
         "Stores the picture file (at most 500000 bytes) as the value of the item's image field,\n"
         "replacing the previous picture. Prints the picture's identifier.",
         4,
         4,
         {kJson},
         true,
         EditCommands::picture,
         true},
        {"files",
         "files ARCHIVE ITEM",
         "list the files of an item",
         "Lists the item's attached files and pictures with identifier, name and size.",
         2,
         2,
         {kJson},
         true,
         ReadCommands::files},
        {"export",
         "export ARCHIVE FILE-ID OUT [--force]",
         "write an attached file out",
         "Writes the content of the attached file FILE-ID to OUT; an existing OUT is replaced only\n"
         "with --force.",
         3,
         3,
         {kForce},
         true,
         ReadCommands::exportFile},
        {"protect",
         "protect ARCHIVE ID [--compatible]",
         "protect a category or an item with the archive password",
         "Protects the item, or the category with all its content: it is stored encrypted under the\n"
         "archive password. The first protection of an archive asks twice for a new password and gives\n"
         "the archive strong protection (Argon2id key, authenticated encryption; opens only in Kestrova\n"
         "Pro for Linux); with --compatible it keeps the handheld program's format, weak against guessing.",
         2,
         2,
         {{"compatible"}},
         true,
         EditCommands::protect,
         true},
        {"unprotect",
         "unprotect ARCHIVE ID",
         "remove the protection of a category or an item",
         "Removes the protection of the item, or of the category with all its content; asks for the\n"
         "archive password.",
         2,
         2,
         {},
         true,
         EditCommands::unprotect,
         true},
        {"passwd",
         "passwd ARCHIVE",
         "change the archive password",
         "Asks for the current password and twice for the new one, and re-encrypts the protected\n"
         "content under the new password.",
         1,
         1,
         {},
         true,
         EditCommands::changePassword,
         true},
        {"merge",
         "merge ARCHIVE OTHER [--dry-run] [--json]",
         "merge another copy of the archive into it",
         "Combines the records of OTHER (another copy of the archive, such as a sync tool's conflict\n"
         "copy) with those of ARCHIVE, by identifier: what ARCHIVE lacks is added; a record that differs\n"
         "keeps the newer version and the other beside it as \"NAME (conflict DATE)\"; merging the same\n"
         "copy again adds no second conflict copy. Records both copies created under one identifier\n"
         "are told apart and OTHER's is renumbered. Protected content that differs needs the password\n"
         "of each copy; the result keeps ARCHIVE's password.\n"
         "Prints what was added, changed, deleted and what conflicted.",
         2,
         2,
         {{"dry-run"}, kJson},
         true,
         MergeCommand::run,
         true},
        {"upgrade",
         "upgrade ARCHIVE [--new-password]",
         "convert the archive to strong protection",
         "Converts a compatible (format 1) archive to strong protection (format 2): a memory-hard key\n"
         "(Argon2id) and authenticated encryption of every protected item and attached file. Asks for\n"
         "the password, and with --new-password twice for a new one. The archive then opens only in\n"
         "Kestrova Pro for Linux.",
         1,
         1,
         {{"new-password"}},
         true,
         ProtectionCommands::upgrade,
         true},
        {"downgrade",
         "downgrade ARCHIVE --output FILE [--force]",
         "write a compatible copy of the archive",
         "Writes a copy of the archive in the compatible format (format 1), which also opens in the\n"
         "handheld program but is weak against guessing and not authenticated. The archive itself\n"
         "stays as it is. Asks for the password.",
         1,
         1,
         {{"output", true}, kForce},
         true,
         ProtectionCommands::downgrade},
        {"dump",
         "dump ARCHIVE --json [--unlock] [--reveal]",
         "print the whole archive as JSON",
         "Prints the whole model as one JSON document: forms with fields and properties, categories,\n"
         "items with their values (or their locked state), attached-file records with sizes.\n"
         "Password values are masked (\"text\": null, \"masked\": true) unless --reveal is given.\n"
         "With --unlock the protected content is unlocked first and included.",
         1,
         1,
         {kJson, kUnlock, {"reveal"}},
         true,
         ReadCommands::dump},
        {"import",
         "import ARCHIVE SOURCE [--format FORMAT] [--into CATEGORY] [--key-file FILE] [--map ...] [--dry-run]",
         "import a KeePass database, KeePass XML, Bitwarden JSON or CSV",
         "Imports the records of SOURCE into a new protected category named after the file (or into\n"
         "--into): KeePass databases (KDBX 3.1 and 4, password and/or key file), KeePass 2 XML,\n"
         "unencrypted Bitwarden JSON, and CSV of KeePassXC, Bitwarden, 1Password, Chrome and Firefox\n"
         "(any other CSV with --map). Groups become categories, entries items; history and the recycle\n"
         "bin are left out and counted. The database password is asked first, then the archive's.",
         2,
         2,
         {{"format", true}, {"into", true}, {"key-file", true}, {"map", true}, {"dry-run"}, kJson},
         true,
         InterchangeCommands::import,
         true},
        {"export-all",
         "export-all ARCHIVE --format csv|keepass-xml|json --output FILE [--force]",
         "write every record out as CSV, KeePass XML or JSON (not encrypted)",
         "Writes the whole archive, protected content included (the password is asked), to FILE:\n"
         "CSV in KeePassXC's column order, KeePass 2 XML for keepassxc-cli import, or the JSON of dump.\n"
         "The file is NOT encrypted; it is written with mode 0600. An existing FILE is replaced only\n"
         "with --force.",
         1,
         1,
         {{"format", true}, {"output", true}, kForce},
         true,
         InterchangeCommands::exportAll},
        {"verify",
         "verify ARCHIVE [--unlock]",
         "check the archive file for damage",
         "Reads the whole file: the container, both checksums of the data document, the document itself,\n"
         "and every attached file (lengths, chunk sizes, checksums, decompression; decryption with\n"
         "--unlock). Prints a one-line verdict; exits with 1 on any damage and names it.",
         1,
         1,
         {kJson, kUnlock},
         false,
         ReadCommands::verify},
        {"generate",
         "generate [--length N] [--classes lower,upper,digits,symbols] [--exclude-similar] [--words N --separator S]",
         "make a new random password or passphrase",
         "Prints a new password drawn with the system's cryptographic random generator: --length\n"
         "characters of the chosen classes, at least one of each; or with --words a passphrase of N\n"
         "words of the EFF long wordlist (7,776 words, 12.9 bits each). Needs no archive.",
         0,
         0,
         {{"length", true},
          {"classes", true},
          {"exclude-similar"},
          {"words", true},
          {"separator", true},
          {"entropy"},
          kJson},
         false,
         PasswordCommands::generate},
        {"totp",
         "totp ARCHIVE ITEM [--field NAME]",
         "print an item's one-time code",
         "Prints the current one-time code (TOTP, HOTP or Steam) of the item's field holding an\n"
         "otpauth:// URI (or, with --field, a bare Base32 secret). With --json also the seconds left.",
         2,
         2,
         {{"field", true}, kJson},
         true,
         PasswordCommands::totp},
        {"clip",
         "clip ARCHIVE ITEM [--field NAME] [--totp] [--seconds N]",
         "copy a value to the clipboard for a while",
         "Copies the item's password (or --field, or with --totp the current one-time code) to the\n"
         "desktop clipboard with wl-copy or xclip, waits, and then clears the clipboard if it still\n"
         "holds the value. Ctrl+C clears at once.",
         2,
         2,
         {{"field", true}, {"seconds", true}, {"totp"}},
         true,
         PasswordCommands::clip},
    };
}

// Compares the whole name, with regard to case, and takes the first match, so a second entry with
// the same name would never be reached. The pointer leads into m_commands: it belongs to the
// dispatcher and must not be used after it is gone. A null result means that there is no such
// command, and run() reports it as bad usage.
const CommandDispatcher::Command* CommandDispatcher::find(const std::string& name) const
{
    for (const Command& command : m_commands)
        if (name == command.name)
            return &command;
    return nullptr;
}

// Puts the general help together: a fixed head, one line per table entry, and a fixed tail. A new
// command appears here by itself, but the rules in the tail on locking, waiting and exit statuses
// are plain text and have to be kept in step with run() by hand.
std::string CommandDispatcher::toolHelp() const
{
    std::string text = "Usage: kestrova-cli COMMAND ARCHIVE [ARGUMENTS] [OPTIONS]\n"
                       "\n"
                       "Works with Kestrova Pro archive files (.arch) from the command line.\n"
                       "\n"
                       "Commands:\n";
    for (const Command& command : m_commands) {
        std::string name = std::string("  ") + command.name;
        // Pads the name to a column of 16 characters, but would also cut a longer one. The longest
        // at present, "add-category", makes 14 with the two leading spaces and leaves a gap of
        // two; a name of 14 letters would touch its summary, and a longer one would lose its end.
        name.resize(16, ' ');
        text += name + command.summary + "\n";
    }
    text += "\n"
            "Items and categories are named by identifier or by path: \"Bank/Cards\" is a category,\n"
            "\"Bank/Cards/Visa\" the item Visa in it.\n"
            "\n"
            "Options of every command:\n"
            "  --help             show the command's help\n"
            "  --password-stdin   read each password the command needs from standard input, one per line\n"
            "\n"
            "Passwords are read from the terminal without echo, or with --password-stdin from standard\n"
            "input; never from the command line or the environment, and they are never printed.\n"
            "\n"
            "Commands that change the archive take its lock file (.NAME.lock beside it) for the whole\n"
            "change and wait up to --wait SECONDS (default 5) for another program holding it. A change\n"
            "is refused, and nothing written, when the file changed on disk since it was read; with\n"
            "--merge it is merged with the version found there (three-way, from the version read).\n"
            "\n"
            "Exit status: 0 success; 1 the archive or a file failed (one line on standard error says\n"
            "what, with the library's code); 2 the command line was not usable.\n"
            "\n"
            "'kestrova-cli COMMAND --help' shows the help of one command.\n";
    return text;
}

std::string CommandDispatcher::commandHelp(const Command& command) const
{
    std::string text =
        std::string("Usage: kestrova-cli ") + command.synopsis + "\n\n" + command.description + "\n\nOptions:\n";
    // The options appear in the order of the table entry, which is thus the order the user sees.
    for (const OptionSpec& option : command.options)
        text += optionHelp(option.name);
    // The same condition makes run() accept these two options. Both places have to change
    // together, or the help would show an option that is not accepted, or hide one that is.
    if (command.changesArchive) {
        text += optionHelp(kWait.name);
        text += optionHelp(kMergeWithDisk.name);
    }
    text += "  --password-stdin   read the passwords from standard input, one per line\n"
            "  --help             show this help\n";
    return text;
}

// Expects the arguments without the program's own name, so that the first one is the command. The
// result is meant as the exit status of the process: that of the first failing step, or else
// whatever the handler returns.
int CommandDispatcher::run(const std::vector<std::string>& arguments) const
{
    if (arguments.empty())
        return CliReport::badUsage("", "no command given");
    const std::string& name = arguments.front();
    if (name == "--help" || name == "-h" || name == "help") {
        // Only the bare word "help" looks at a second argument: "help ls" prints the help of ls,
        // "help nosuch" is bad usage, and words after the second are ignored. "--help ls" prints
        // the general help.
        if (name == "help" && arguments.size() > 1) {
            if (const Command* command = find(arguments[1])) {
                print(commandHelp(*command));
                return EXIT_SUCCESS_STATUS;
            }
            return CliReport::badUsage("", "unknown command '" + arguments[1] + "'");
        }
        print(toolHelp());
        return EXIT_SUCCESS_STATUS;
    }
    // Recognised only in first place; whatever follows it is ignored.
    if (name == "--version") {
        print(std::string(kVersion) + "\n");
        return EXIT_SUCCESS_STATUS;
    }
    // The name is settled before the options are parsed, because the options that may be given
    // depend on the command. The command name passed to badUsage() is left empty here, as there is
    // no command whose help could be pointed to.
    const Command* command = find(name);
    if (command == nullptr)
        return CliReport::badUsage("", "unknown command '" + name + "'");

    // A copy, since the shared options are added to it and the table itself has to stay as the
    // constructor made it.
    std::vector<OptionSpec> accepted = command->options;
    accepted.push_back(kHelp);
    accepted.push_back(kPasswordStdin);
    if (command->changesArchive) {
        accepted.push_back(kWait);
        accepted.push_back(kMergeWithDisk);
    }
    CommandLine line;
    std::string error;
    // The command name is left out of what is parsed, so the first positional argument is the
    // archive path. On failure the parser's message in error becomes the text of the report.
    if (!line.parse(std::vector<std::string>(arguments.begin() + 1, arguments.end()), accepted, error))
        return CliReport::badUsage(command->name, error);
    // Answered before the arguments are counted, so "rm --help" works without an archive. Parsing
    // comes first all the same: when it fails, its error is reported and the help is not shown.
    if (line.has("help")) {
        print(commandHelp(*command));
        return EXIT_SUCCESS_STATUS;
    }
    const size_t count = line.positional().size();
    // A maximum of 0 is what marks a command without archive; "generate" is the one in the table.
    // This branch has to come before the checks below, because they take the first positional
    // argument, which does not exist here.
    if (command->maxArguments == 0) {
        // A command without archive.
        if (count > 0)
            return CliReport::badUsage(command->name, "too many arguments");
        PasswordPrompt prompt(line.has("password-stdin"));
        // Handlers share one signature, so this one is handed a session too. It has no path and is
        // neither locked nor opened, and the handler must not rely on an archive behind it.
        ArchiveSession none(std::string(), prompt);
        return command->handler(line, none);
    }
    // "mv A.arch 12" has a count of 2 where 3 are needed and gets "too few arguments"; a bare "mv"
    // gets "no archive given". Commands that reach this point have a minimum of at least 1, so the
    // first positional argument exists from here on. A new entry with a minimum of 0 and a higher
    // maximum would break that.
    if (count < command->minArguments)
        return CliReport::badUsage(command->name, count == 0 ? "no archive given" : "too few arguments");
    if (count > command->maxArguments)
        return CliReport::badUsage(command->name, "too many arguments");
    // An argument can be present and still be empty, as when a shell script passes a quoted
    // variable that was not set.
    if (line.positional().front().empty())
        return CliReport::badUsage(command->name, "the archive path is empty");
    // A status other than 0 is returned as it is, with no further message from here. At this point
    // no lock has been asked for and the archive has not been opened.
    if (const int status = ArchiveSession::checkFileName(line.positional().front()); status != 0)
        return status;

    double waitSeconds = kDefaultWaitSeconds;
    if (line.has("wait")) {
        const std::string text = line.value("wait");
        char* end = nullptr;
        waitSeconds = std::strtod(text.c_str(), &end);
        // Each part catches a different input. An empty text leaves end at its terminator and
        // would otherwise pass as 0. "5s" stops at the "s", so *end is not the terminator. The
        // range is tested in the negated form because "nan" is a number to strtod and fails every
        // comparison: written as "below 0 or above the limit" the test would let it through. "inf"
        // fails the upper limit, and a fraction such as "2.5" is accepted.
        if (text.empty() || *end != '\0' || !(waitSeconds >= 0 && waitSeconds <= kLongestWaitSeconds))
            return CliReport::badUsage(command->name, "--wait takes a number of seconds from 0 to 86400");
    }

    // The prompt is declared before the session that is built with it, so it is destroyed after
    // the session. Keep this order.
    PasswordPrompt prompt(line.has("password-stdin"));
    ArchiveSession session(line.positional().front(), prompt);
    // Has to be set before the handler runs. For a command that does not change the archive the
    // setting is off whatever the command line says.
    session.setMergeWithDisk(command->changesArchive && line.has(kMergeWithDisk.name));
    // A change holds the archive's lock from before it reads the file until
    // its new version is in place: two changes never interleave.
    if (command->changesArchive)
        if (const int status = session.lockForChange(waitSeconds); status != 0)
            return status;
    // Opening comes after the lock. If it fails, its status ends the run and the handler is not
    // called. Without opensArchive the handler receives a session that has not been opened: "new"
    // and "verify" have to work with that, though "new" does hold the lock by then.
    if (command->opensArchive)
        if (const int status = session.open(); status != 0)
            return status;
    return command->handler(line, session);
}
