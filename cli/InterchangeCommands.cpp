/*
 * Moves records between the session's archive and files of other programs. An import settles the
 * format, parses the source into an ImportedData, and lets ArchiveImporter plan or apply it to the
 * archive in memory; the session saves only after the apply succeeded. An export builds the whole
 * output in a buffer before it writes the file. Both commands stop at the first step that fails
 * and return its exit status, so the order of the steps decides what has been asked, changed or
 * written by then.
 */
#include "cli/InterchangeCommands.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/ErrorCode.h"
#include "Common/Interchange/ArchiveExporter.h"
#include "Common/Interchange/ArchiveImporter.h"
#include "Common/Interchange/ImportSource.h"
#include "cli/ArchiveSession.h"
#include "cli/CliReport.h"
#include "cli/CommandLine.h"
#include "cli/ExitStatus.h"
#include "cli/JsonWriter.h"
#include "cli/ModelJson.h"
#include "cli/PasswordPrompt.h"

namespace {

void print(const std::string& text)
{
    // Written by length instead of as a format string, so a percent sign in a form or file name
    // comes out unchanged.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

std::string stem(const std::string& path)
{
    // "in/bank.csv" becomes "bank.csv" here and "bank" below. A path without a slash is taken from
    // position 0.
    std::string name = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    const size_t dot = name.find_last_of('.');
    // A dot in first place is no extension, so ".csv" stays whole; "a.tar.gz" loses only ".gz".
    if (dot != std::string::npos && dot > 0)
        name = name.substr(0, dot);
    // A path that ends in a slash leaves no name, hence the fixed fallback.
    return name.empty() ? std::string("Import") : name;
}

int interchangeFailure(const std::string& subject, InterchangeError code)
{
    return CliReport::failure(subject, interchangeMessage(code));
}

constexpr const char* kPlaintextReminder = "The source file is not encrypted: delete it once the import is checked.";
constexpr const char* kExportWarning = "The exported file is NOT encrypted: keep it safe and delete it when done.";

} // namespace

int InterchangeCommands::import(const CommandLine& line, ArchiveSession& session)
{
    // Index 1 is read without a count, so the caller must have made sure of a second positional
    // argument.
    const std::string& source = line.positional()[1];
    if (const int status = ArchiveSession::checkFileName(source); status != 0)
        return status;
    ImportSource::Format format = ImportSource::Format::Detect;
    if (line.has("format") && !ImportSource::formatNamed(line.value("format"), format))
        return CliReport::badUsage("import", "unknown format '" + line.value("format") +
                                                 "' (kdbx, keepass-xml, bitwarden-json, csv)");
    CsvReader::Mapping mapping;
    if (line.has("map")) {
        std::string error;
        if (!mapping.parse(line.value("map"), error))
            return CliReport::badUsage("import", "--map: " + error);
        // A column mapping only makes sense for CSV, so --map alone settles the format and the
        // detection below is skipped. An explicit --format still wins.
        if (format == ImportSource::Format::Detect)
            format = ImportSource::Format::Csv;
    }

    ByteBuffer data;
    if (const InterchangeError e = ImportSource::load(source, data); e != InterchangeError::Ok)
        return interchangeFailure(source, e);
    // The format is settled in order of trust: the option, then the content, then the file name.
    // Each try runs only while the value is still Detect, and if it is Detect after the last one
    // the import ends with UnknownFormat.
    if (format == ImportSource::Format::Detect)
        format = ImportSource::detect(data.data(), data.size());
    if (format == ImportSource::Format::Detect)
        format = ImportSource::formatOfName(source);
    if (format == ImportSource::Format::Detect)
        return interchangeFailure(source, InterchangeError::UnknownFormat);

    // Stays empty for every format but Kdbx, yet is passed to readBytes in all cases.
    CompositeKey key;
    if (format == ImportSource::Format::Kdbx) {
        // The key file is loaded before the prompt, so an unreadable one ends the command without
        // asking for a password.
        if (line.has("key-file"))
            if (const InterchangeError e = key.addKeyFilePath(line.value("key-file")); e != InterchangeError::Ok)
                return interchangeFailure(line.value("key-file"), e);
        DLString password;
        // The question is asked even when a key file is given, since a database may need both; the
        // prompt then says that an empty answer means the key file alone.
        const PasswordPrompt::Result asked = session.prompt().ask(
            "Password of " + source + (line.has("key-file") ? " (empty for the key file alone): " : ": "), password);
        if (asked != PasswordPrompt::OK)
            return CliReport::badInput(session.prompt().describe(asked));
        key.setPassword(password);
    }

    ImportedData imported;
    std::string layout;
    if (const InterchangeError e = ImportSource::readBytes(data, format, key, mapping, imported, &layout);
        e != InterchangeError::Ok)
        return interchangeFailure(source, e);
    // From here on only the parsed records are used, so the source bytes are dropped before the
    // archive is touched.
    data.clear();

    DataLib& archive = session.archive();
    ArchiveImporter::Options options;
    // Importing "bank.csv" offers "bank" as the category name.
    options.categoryName = DLString::fromUtf8(stem(source));
    if (line.has("into")) {
        int32_t id = 0;
        if (const int status = session.resolveCategory(line.value("into"), false, id); status != 0)
            return status;
        options.into = id;
    }
    ArchiveImporter importer(archive, imported, options);
    ArchiveImporter::Summary summary;
    const bool dryRun = line.has("dry-run");
    InterchangeError e = InterchangeError::Ok;
    // A dry run only plans: it neither asks for the archive password nor reaches the save below,
    // but fills the same summary for the report.
    if (dryRun)
        e = importer.plan(summary);
    else {
        // The password has to be settled before anything is applied, so a refused prompt leaves
        // the archive in memory as it was.
        if (const int status = session.ensurePassword(); status != 0)
            return status;
        e = importer.apply(summary);
    }
    if (e != InterchangeError::Ok) {
        // With a library code at hand the report can give the archive's own reason; without one it
        // falls back to the general interchange message.
        if (e == InterchangeError::ArchiveFailure && importer.archiveCode() != 0)
            return CliReport::archiveFailure(importer.archiveCode(), session.path(), "the import was taken back");
        return interchangeFailure(session.path(), e);
    }
    // A failed save returns before the report, so "Imported" is printed only for records that
    // reached the file.
    if (!dryRun)
        if (const int status = session.save(); status != 0)
            return status;

    const bool plaintext = ImportSource::isPlaintext(format);
    if (line.has("json")) {
        JsonWriter json;
        // "category" is 0 in a dry run, because no category has been made whose identifier could
        // be given.
        json.beginObject()
            .member("dryRun", dryRun)
            .member("format", ImportSource::formatName(format))
            .member("layout", layout)
            .member("category", dryRun ? int64_t(0) : int64_t(summary.category))
            .member("categories", int64_t(summary.categories))
            .member("items", int64_t(summary.items))
            .member("attachments", int64_t(summary.attachments))
            .member("formsCreated", int64_t(summary.formsCreated))
            .member("fieldsAdded", int64_t(summary.fieldsAdded))
            .member("historyLeftOut", int64_t(summary.historyLeftOut))
            .member("recycledLeftOut", int64_t(summary.recycledLeftOut))
            .member("otherLeftOut", int64_t(summary.otherLeftOut))
            .member("attachmentsMissing", int64_t(summary.attachmentsMissing))
            .member("protected", summary.protectedContent)
            .member("plaintextSource", plaintext);
        json.key("itemsPerForm").beginObject();
        for (const auto& [form, count] : summary.itemsPerForm)
            json.member(form, int64_t(count));
        // The first call closes "itemsPerForm", the second the document; the writer needs both
        // before its text is complete.
        json.endObject().endObject();
        print(std::string(json.text()) + "\n");
        return EXIT_SUCCESS_STATUS;
    }
    std::string text = dryRun ? "Would import " : "Imported ";
    text += std::to_string(summary.items) + " items into " + std::to_string(summary.categories) + " categories";
    text += ", " + std::to_string(summary.attachments) + " attached files";
    // One nonzero count brings in both: no forms and two fields give "; 0 forms created, 2 fields
    // added".
    if (summary.formsCreated > 0 || summary.fieldsAdded > 0)
        text += "; " + std::to_string(summary.formsCreated) + " forms created, " + std::to_string(summary.fieldsAdded) +
                " fields added";
    text += ".\n";
    for (const auto& [form, count] : summary.itemsPerForm)
        text += "  " + form + ": " + std::to_string(count) + "\n";
    if (summary.historyLeftOut > 0)
        text += "Left out: " + std::to_string(summary.historyLeftOut) + " older versions of entries (history).\n";
    if (summary.recycledLeftOut > 0)
        text += "Left out: " + std::to_string(summary.recycledLeftOut) + " entries in the recycle bin.\n";
    if (summary.otherLeftOut > 0)
        text += "Left out: " + std::to_string(summary.otherLeftOut) + " records of a kind the import does not know.\n";
    if (summary.attachmentsMissing > 0)
        text += "Missing: " + std::to_string(summary.attachmentsMissing) +
                " attached files that entries name but the source does not hold.\n";
    if (!dryRun)
        text += "The imported content is protected under the archive password.\n";
    if (plaintext)
        text += std::string(kPlaintextReminder) + "\n";
    print(text);
    return EXIT_SUCCESS_STATUS;
}

int InterchangeCommands::exportAll(const CommandLine& line, ArchiveSession& session)
{
    const std::string format = line.value("format");
    const std::string output = line.value("output");
    // The options are checked before the archive is unlocked, so a mistyped format costs no
    // password prompt.
    if (format != "csv" && format != "keepass-xml" && format != "json")
        return CliReport::badUsage("export-all", format.empty() ? "--format is required (csv, keepass-xml, json)"
                                                                : "unknown format '" + format + "'");
    if (output.empty())
        return CliReport::badUsage("export-all", "--output is required");
    if (const int status = ArchiveSession::checkFileName(output); status != 0)
        return status;
    struct stat st {};
    // lstat does not follow symbolic links, so a link whose target is gone still counts as an
    // existing file and needs --force.
    if (!line.has("force") && ::lstat(output.c_str(), &st) == 0)
        return CliReport::failure(output, "the file exists; give --force to replace it");
    // Unlocking must come before the content is built, and is skipped for an archive with nothing
    // protected, which is exported without a password.
    if (session.archive().hasProtectedContent())
        if (const int status = session.unlock(); status != 0)
            return status;
    DataLib& archive = session.archive();
    ByteBuffer content;
    InterchangeError e = InterchangeError::Ok;
    if (format == "csv")
        e = ArchiveExporter::buildCsv(archive, content);
    else if (format == "keepass-xml")
        e = ArchiveExporter::buildKeePassXml(archive, content);
    else {
        JsonWriter json;
        ModelJson::archive(json, session, true);
        // The text is copied because the writer's buffer ends with this block. This branch leaves
        // e at Ok, so the check below concerns the other two formats.
        content.assign(json.text().begin(), json.text().end());
        content.push_back('\n');
    }
    if (e != InterchangeError::Ok)
        return interchangeFailure(session.path(), e);
    // Nothing is written until the content is complete, so a failed build leaves no file and does
    // not touch an existing one.
    if (const InterchangeError w = ArchiveExporter::writeFile(output, content); w != InterchangeError::Ok)
        return interchangeFailure(output, w);
    // Goes to standard error, which keeps it visible when standard output is redirected.
    std::fprintf(stderr, "kestrova-cli: %s\n", kExportWarning);
    print("Exported " + std::to_string(archive.items().size()) + " items to " + output + " (" + format + ").\n");
    return EXIT_SUCCESS_STATUS;
}
