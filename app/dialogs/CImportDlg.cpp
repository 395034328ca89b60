/*
 * Lets the user import another program's records into the open archive. Changes to the path or
 * format run updateFields, which works out what the source is, enables the fields that apply and,
 * for a CSV file, offers its columns to the role boxes. Those boxes write the mapping text, and
 * that text, not the boxes, is what readSource parses. Both preview and accept read the source
 * afresh through readSource and hand it to an ArchiveImporter with the same options; preview only
 * plans, while accept asks for the archive password, applies the import and refreshes the
 * document.
 */
#include "app/dialogs/CImportDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "Common/DataLib/Category.h"
#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/ErrorCode.h"
#include "Common/DataLib/SecureWipe.h"
#include "Common/Interchange/ArchiveImporter.h"
#include "Common/Interchange/CsvReader.h"
#include "Common/Interchange/ImportSource.h"
#include "app/CKestrovaMenu.h"
#include "app/CPrompt.h"
#include "app/dialogs/CCategoryDlg.h"

namespace {

// Entry i is the format behind row i of the format box, whose label is entry i of kFormatKeys. The
// two arrays must keep the same length and order, or a label would select another format.
const ImportSource::Format kFormats[] = {ImportSource::Format::Detect, ImportSource::Format::Kdbx,
                                         ImportSource::Format::KeePassXml, ImportSource::Format::BitwardenJson,
                                         ImportSource::Format::Csv};
const char16_t* const kFormatKeys[] = {u"STR_IMPORT_FORMAT_DETECT", u"STR_IMPORT_FORMAT_KDBX", u"STR_IMPORT_FORMAT_XML",
                                       u"STR_IMPORT_FORMAT_BITWARDEN", u"STR_IMPORT_FORMAT_CSV"};

// Both string types work in UTF-16, so the code units pass over unchanged with an explicit length.
// The cast is needed because QString exposes them as ushort rather than char16_t.
DLString toDL(const QString& text)
{
    return DLString(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())));
}

QString fromDL(const DLString& text)
{
    return QString::fromUtf16(text.view().data(), text.length());
}

// The roles a CSV column can take, with the header names that suggest them
// (compared without case) and the label of each.
struct ColumnRole {
    // The name written to the left of the equals sign in the mapping, so it must be one that
    // CsvReader::Mapping::parse accepts. It also ends the object name of the role's box.
    const char* role;
    const char16_t* label;
    // Tried from left to right, so put the more telling names first: with both a "Title" and a
    // "Name" column, the title role picks "Title".
    std::initializer_list<const char*> headers;
};
// The order matters in two ways: m_roles runs parallel to this table, and an earlier role claims a
// column before a later one can.
const ColumnRole kRoles[] = {
    {"title", u"STR_IMPORT_ROLE_TITLE", {"title", "name", "account", "entry", "site name"}},
    {"username", u"STR_IMPORT_ROLE_USERNAME", {"username", "user name", "user", "login", "email", "e-mail", "user id"}},
    {"password", u"STR_IMPORT_ROLE_PASSWORD", {"password", "pass", "passwd", "secret", "pin"}},
    {"url", u"STR_IMPORT_ROLE_URL", {"url", "website", "web site", "uri", "address", "link"}},
    {"notes", u"STR_IMPORT_ROLE_NOTES", {"notes", "note", "comment", "comments", "remarks", "description"}},
    {"group", u"STR_IMPORT_ROLE_GROUP", {"group", "folder", "category", "path"}},
    {"otp", u"STR_IMPORT_ROLE_OTP", {"otp", "totp", "otpauth", "one-time password"}},
    {"tags", u"STR_IMPORT_ROLE_TAGS", {"tags", "tag", "labels"}},
};

// Every category in tree order, each by its path ("Bank / Cards").
void listTargets(const DataLib& archive, int32_t parent, const QString& prefix, QComboBox& box, size_t depth)
{
    // Levels 0 to 64 are listed and anything nested deeper is left out, which also ends the
    // recursion when parents form a loop.
    if (depth > 64)
        return; // a parent chain that loops back is listed once
    for (const Category* category : archive.listCategories(parent)) {
        const QString path =
            prefix.isEmpty() ? fromDL(category->name()) : prefix + QStringLiteral(" / ") + fromDL(category->name());
        // The identifier travels as item data, so targetCategory need not parse the path. Adding
        // the parent before the recursive call puts "Bank" directly above "Bank / Cards".
        box.addItem(path, category->id());
        listTargets(archive, category->id(), path, box, depth + 1);
    }
}

} // namespace

// The order of construction counts: the mapping field exists before the role boxes that write to
// it, and the format, file and target signals are connected only once the widgets their slots
// touch have been made.
CImportDlg::CImportDlg(CKestrovaMenu& document, QWidget* parent) : CDialogBase(document, parent), m_document(document)
{
    setObjectName(QStringLiteral("importDialog"));
    setWindowTitle(translate(u"STR_CAPTION_IMPORT"));

    m_format = new QComboBox(this);
    m_format->setObjectName(QStringLiteral("importFormat"));
    for (const char16_t* key : kFormatKeys)
        m_format->addItem(translate(key));
    m_file = new QLineEdit(this);
    m_file->setObjectName(QStringLiteral("importFile"));
    auto* browse = new QPushButton(translate(u"ID_BTN_IMPORT_BROWSE"), this);
    browse->setObjectName(QStringLiteral("importBrowse"));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("importPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    m_keyFile = new QLineEdit(this);
    m_keyFile->setObjectName(QStringLiteral("importKeyFile"));
    auto* browseKey = new QPushButton(translate(u"ID_BTN_IMPORT_BROWSE"), this);
    browseKey->setObjectName(QStringLiteral("importBrowseKey"));
    m_mapping = new QLineEdit(this);
    m_mapping->setObjectName(QStringLiteral("importMapping"));
    m_mapping->setPlaceholderText(QStringLiteral("title=Name,username=Login,password=3"));
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("importCategoryName"));
    m_into = new QComboBox(this);
    m_into->setObjectName(QStringLiteral("importInto"));
    fillTargets();
    m_columns = new QLabel(this);
    m_columns->setObjectName(QStringLiteral("importColumns"));
    m_columns->setWordWrap(true);
    // One choice of column per role; a choice writes the mapping above.
    m_roleGrid = new QWidget(this);
    m_roleGrid->setObjectName(QStringLiteral("importRoles"));
    auto* grid = new QGridLayout(m_roleGrid);
    grid->setContentsMargins(0, 0, 0, 0);
    for (size_t i = 0; i < std::size(kRoles); ++i) {
        auto* box = new QComboBox(m_roleGrid);
        box->setObjectName(QStringLiteral("importRole_") + QString::fromLatin1(kRoles[i].role));
        // Added before the connect below, because the first item put into an empty combo box
        // changes its current index and would already call writeMapping.
        box->addItem(translate(u"STR_IMPORT_ROLE_NONE"), 0);
        // Four roles to a column pair, label then box. Role 5 ("group") gets row 5 % 4 = 1 and
        // column 5 / 4 * 2 = 2, with its box in column 3.
        const int row = int(i % 4);
        const int column = int(i / 4) * 2;
        grid->addWidget(new QLabel(translate(kRoles[i].label) + QStringLiteral(" :"), m_roleGrid), row, column);
        grid->addWidget(box, row, column + 1);
        grid->setColumnStretch(column + 1, 1);
        connect(box, &QComboBox::currentIndexChanged, this, &CImportDlg::writeMapping);
        m_roles.push_back(box);
    }
    auto* previewButton = new QPushButton(translate(u"ID_BTN_IMPORT_PREVIEW"), this);
    previewButton->setObjectName(QStringLiteral("importPreviewButton"));
    m_preview = new QLabel(this);
    m_preview->setObjectName(QStringLiteral("importPreview"));
    m_preview->setWordWrap(true);
    m_preview->setMinimumWidth(420);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("importProgress"));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(browse);
    auto* keyRow = new QHBoxLayout;
    keyRow->addWidget(m_keyFile, 1);
    keyRow->addWidget(browseKey);
    auto* form = new QFormLayout;
    form->addRow(translate(u"ID_STATIC_IMPORT_FORMAT") + QStringLiteral(" :"), m_format);
    form->addRow(translate(u"ID_STATIC_IMPORT_FILE") + QStringLiteral(" :"), fileRow);
    form->addRow(translate(u"ID_STATIC_IMPORT_PASSWORD") + QStringLiteral(" :"), m_password);
    form->addRow(translate(u"ID_STATIC_IMPORT_KEYFILE") + QStringLiteral(" :"), keyRow);
    form->addRow(translate(u"ID_STATIC_IMPORT_MAP") + QStringLiteral(" :"), m_mapping);
    form->addRow(QString(), m_columns);
    form->addRow(QString(), m_roleGrid);
    form->addRow(translate(u"ID_STATIC_IMPORT_NAME") + QStringLiteral(" :"), m_name);
    form->addRow(translate(u"ID_STATIC_IMPORT_INTO") + QStringLiteral(" :"), m_into);
    contentLayout()->addLayout(form);
    contentLayout()->addWidget(previewButton, 0, Qt::AlignLeft);
    contentLayout()->addWidget(m_preview);
    contentLayout()->addWidget(m_progress);

    setOkButtonMode(OkButtonShown);
    okButton()->setText(translate(u"ID_BTN_IMPORT_IMPORT"));

    connect(browse, &QPushButton::clicked, this, &CImportDlg::browseFile);
    connect(browseKey, &QPushButton::clicked, this, &CImportDlg::browseKeyFile);
    connect(previewButton, &QPushButton::clicked, this, &CImportDlg::preview);
    connect(m_format, &QComboBox::currentIndexChanged, this, &CImportDlg::updateFields);
    connect(m_file, &QLineEdit::textChanged, this, &CImportDlg::updateFields);
    connect(m_file, &QLineEdit::textChanged, this, &CImportDlg::updateName);
    // textEdited fires for typing but not for setText, so the name that updateName fills in does
    // not count as typed. Emptying the field clears the flag, and the next change of file or
    // target fills the name in again.
    connect(m_name, &QLineEdit::textEdited, this, [this] { m_nameTyped = !m_name->text().trimmed().isEmpty(); });
    connect(m_into, &QComboBox::currentIndexChanged, this, &CImportDlg::updateName);
    // Nothing has fired the new connections yet, so the starting state of the fields is set by
    // hand.
    updateFields();
    updateName();
}

CImportDlg::~CImportDlg()
{
    // The password field's text is cleared before the widget goes.
    m_password->clear();
}

// Starts in the folder of the path already entered. An empty answer leaves the field alone; a new
// path triggers updateFields and updateName through textChanged.
void CImportDlg::browseFile()
{
    const QString path = CPrompt::openFileName(this, translate(u"STR_CAPTION_IMPORT"), QFileInfo(m_file->text()).path(),
                                               QStringLiteral("*.kdbx *.xml *.json *.csv;;*"));
    if (!path.isEmpty())
        m_file->setText(path);
}

void CImportDlg::browseKeyFile()
{
    const QString path = CPrompt::openFileName(this, translate(u"ID_STATIC_IMPORT_KEYFILE"),
                                               QFileInfo(m_keyFile->text()).path(), QStringLiteral("*"));
    if (!path.isEmpty())
        m_keyFile->setText(path);
}

// Only the detect and CSV choices need the file's contents here; for the other formats the choice
// alone settles the fields and the file is not opened. A file that fails to load is not reported
// at this point: readSource gives the reason on preview or import.
void CImportDlg::updateFields()
{
    // What the file is decides which fields apply.
    ImportSource::Format format = kFormats[std::max(0, m_format->currentIndex())];
    ByteBuffer head;
    const std::string path = m_file->text().toStdString();
    const bool loaded = (format == ImportSource::Format::Detect || format == ImportSource::Format::Csv) &&
                        !path.empty() && ImportSource::load(path, head) == InterchangeError::Ok;
    // The contents are asked first and the file name only when they settle nothing. If both fail,
    // the format stays Detect.
    if (format == ImportSource::Format::Detect && loaded) {
        format = ImportSource::detect(head.data(), head.size());
        if (format == ImportSource::Format::Detect)
            format = ImportSource::formatOfName(path);
    }
    // An undecided format counts as both kinds, so the password, key file and mapping can still be
    // filled in. The role boxes need real column names and therefore wait for a definite CSV.
    const bool kdbx = format == ImportSource::Format::Kdbx || format == ImportSource::Format::Detect;
    const bool csv = format == ImportSource::Format::Csv || format == ImportSource::Format::Detect;
    m_password->setEnabled(kdbx);
    m_keyFile->setEnabled(kdbx);
    m_mapping->setEnabled(csv);
    m_roleGrid->setVisible(format == ImportSource::Format::Csv);
    m_columns->clear();
    std::vector<std::vector<std::string>> rows;
    std::string layout;
    if (format == ImportSource::Format::Csv && loaded &&
        CsvReader::rows(head.data(), head.size(), rows, 1) == InterchangeError::Ok && !rows.empty()) {
        QStringList names;
        // Columns are numbered from 1, as in the mapping: a first row of Name and Login is shown
        // as "1 Name, 2 Login".
        for (size_t i = 0; i < rows[0].size(); ++i)
            names << QStringLiteral("%1 %2").arg(i + 1).arg(QString::fromStdString(rows[0][i]));
        // A name here means that the reader knows this column layout. It is shown in brackets and
        // stops fillRoles from proposing columns, while an empty one asks it to guess.
        layout = CsvReader::detectLayout(head.data(), head.size());
        m_columns->setText(translate(u"STR_IMPORT_COLUMNS").arg(names.join(QStringLiteral(", "))) +
                           (layout.empty() ? QString() : QStringLiteral(" (%1)").arg(QString::fromStdString(layout))));
    }
    // Refilling resets the role boxes and rewrites the mapping, so it happens only when the path
    // or the resolved format differs. Switching from detect to CSV on a file already detected as
    // CSV keeps the user's choices.
    if (m_file->text() != m_rolesFile || format != m_rolesFormat) {
        m_rolesFile = m_file->text();
        m_rolesFormat = format;
        fillRoles(rows.empty() ? std::vector<std::string>() : rows[0], layout.empty());
    }
    // Comes last because fillRoles still reads rows[0]. The first row of a CSV file need not be
    // headings, so its cells may hold real values.
    for (auto& row : rows)
        for (std::string& cell : row)
            secureWipe(cell.data(), cell.size());
}

// Relies on m_roles[r] belonging to kRoles[r], which the constructor ensures by adding the boxes
// in table order. An unknown role gives null.
QComboBox* CImportDlg::roleBox(const char* role) const
{
    for (size_t r = 0; r < m_roles.size(); ++r)
        if (std::string_view(kRoles[r].role) == role)
            return m_roles[r];
    return nullptr;
}

void CImportDlg::fillRoles(const std::vector<std::string>& header, bool guess)
{
    // A file of a known layout needs no mapping; for any other the columns
    // whose names suggest a role are proposed for it.
    m_fillingRoles = true;
    // One flag per column, shared by the roles, so that a column is proposed for at most one of
    // them.
    std::vector<bool> taken(header.size(), false);
    for (size_t r = 0; r < m_roles.size(); ++r) {
        QComboBox* box = m_roles[r];
        box->clear();
        box->addItem(translate(u"STR_IMPORT_ROLE_NONE"), 0);
        // The "none" entry sits at index 0 with data 0, so column i has both index and data i + 1.
        // That is why the guess below can pass i + 1 to setCurrentIndex.
        for (size_t i = 0; i < header.size(); ++i)
            box->addItem(QStringLiteral("%1 %2").arg(i + 1).arg(QString::fromStdString(header[i])), int(i + 1));
        if (!guess)
            continue;
        // Traced for the header Name, Login, Password: the title role finds no "title" but matches
        // "name" in column 1, username reaches "login" in column 2 and password matches column 3.
        // The mapping becomes "title=1,username=2,password=3". A role without a match stays on
        // "none".
        for (const char* name : kRoles[r].headers) {
            bool found = false;
            for (size_t i = 0; i < header.size() && !found; ++i) {
                if (!taken[i] && QString::fromStdString(header[i]).trimmed().compare(QLatin1String(name),
                                                                                     Qt::CaseInsensitive) == 0) {
                    taken[i] = true;
                    box->setCurrentIndex(int(i + 1));
                    found = true;
                }
            }
            if (found)
                break;
        }
    }
    // Each clear, addItem and setCurrentIndex above may signal an index change, and writeMapping
    // ignores those while the flag is set. One call now writes the finished result.
    m_fillingRoles = false;
    writeMapping();
}

void CImportDlg::writeMapping()
{
    if (m_fillingRoles)
        return;
    // Columns by number: a header may hold commas or equals signs.
    QStringList pairs;
    // Roles left on "none" carry 0 and are skipped. The whole text is rebuilt each time, so a
    // choice in a role box replaces a mapping typed by hand.
    for (size_t r = 0; r < m_roles.size(); ++r)
        if (const int column = m_roles[r]->currentData().toInt(); column > 0)
            pairs << QStringLiteral("%1=%2").arg(QString::fromLatin1(kRoles[r].role)).arg(column);
    m_mapping->setText(pairs.join(QLatin1Char(',')));
}

void CImportDlg::fillTargets()
{
    m_into->clear();
    // Identifier 0 stands for the top level, both as the import target and as the parent from
    // which listTargets starts.
    m_into->addItem(translate(u"STR_IMPORT_INTO_TOP"), 0);
    listTargets(m_document.archive(), 0, QString(), *m_into, 0);
}

int32_t CImportDlg::targetCategory() const
{
    return m_into->currentData().toInt();
}

void CImportDlg::updateName()
{
    // A protected category picked takes the groups itself: no category of
    // the import's own is made, so there is nothing to name.
    const Category* into = m_document.archive().findCategory(targetCategory());
    // The name can also be edited when no category is found for the identifier.
    m_name->setEnabled(into == nullptr || into->encrypted() == 0);
    // completeBaseName drops only the last extension: "my.vault.kdbx" gives "my.vault".
    if (!m_nameTyped)
        m_name->setText(QFileInfo(m_file->text()).completeBaseName());
}

ArchiveImporter::Options CImportDlg::importOptions() const
{
    ArchiveImporter::Options options;
    QString name = m_name->text().trimmed();
    // Catches a name left blank or made of spaces, so the options fall back to the file's name.
    if (name.isEmpty())
        name = QFileInfo(m_file->text()).completeBaseName();
    options.categoryName = toDL(name);
    options.into = targetCategory();
    return options;
}

// Reading and importing run on the interface thread, which would otherwise not paint until they
// end. User input is held back while events are processed, so a click cannot start a second import
// in the middle of the first.
void CImportDlg::setProgress(int percent)
{
    m_progress->setValue(percent);
    m_progress->repaint();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// On failure error holds the text to show and plaintext is left untouched; on success it is the
// other way round. Callers must therefore check the result before using either.
bool CImportDlg::readSource(ImportedData& data, bool& plaintext, QString& error)
{
    const std::string path = m_file->text().toStdString();
    if (path.empty()) {
        error = translate(u"STR_IMPORT_NOFILE");
        return false;
    }
    ImportSource::Format format = kFormats[std::max(0, m_format->currentIndex())];
    CsvReader::Mapping mapping;
    // A blank mapping is left at its default. A faulty one ends here with the parser's reason,
    // before the source is read.
    if (!m_mapping->text().trimmed().isEmpty()) {
        std::string reason;
        if (!mapping.parse(m_mapping->text().trimmed().toStdString(), reason)) {
            error = QString::fromUtf8(interchangeMessage(InterchangeError::BadMapping)) + QStringLiteral(": ") +
                    QString::fromStdString(reason);
            return false;
        }
    }
    CompositeKey key;
    key.setPassword(toDL(m_password->text()));
    if (!m_keyFile->text().isEmpty())
        if (const InterchangeError e = key.addKeyFilePath(m_keyFile->text().toStdString()); e != InterchangeError::Ok) {
            error = QString::fromUtf8(interchangeMessage(e));
            return false;
        }
    const InterchangeError e = ImportSource::read(path, format, key, mapping, data);
    if (e != InterchangeError::Ok) {
        error = QString::fromUtf8(interchangeMessage(e));
        return false;
    }
    plaintext = ImportSource::isPlaintext(format);
    return true;
}

bool CImportDlg::preview()
{
    setProgress(0);
    ImportedData data;
    bool plaintext = false;
    QString error;
    if (!readSource(data, plaintext, error)) {
        m_preview->setText(error);
        return false;
    }
    // Built from the same inputs that accept uses, so the counts follow the current target and
    // name.
    ArchiveImporter importer(m_document.archive(), data, importOptions());
    ArchiveImporter::Summary plan;
    if (importer.plan(plan) != InterchangeError::Ok) {
        m_preview->setText(QString::fromUtf8(interchangeMessage(InterchangeError::ArchiveFailure)));
        return false;
    }
    // Each arg call fills the lowest-numbered placeholder still left, so this order has to match
    // the numbering in the language string.
    QString text = translate(u"STR_IMPORT_PREVIEW")
                       .arg(plan.categories)
                       .arg(plan.items)
                       .arg(plan.attachments)
                       .arg(plan.formsCreated)
                       .arg(plan.fieldsAdded);
    for (const auto& [form, count] : plan.itemsPerForm)
        text += QStringLiteral("\n  %1: %2").arg(QString::fromStdString(form)).arg(count);
    if (plan.historyLeftOut + plan.recycledLeftOut + plan.otherLeftOut > 0)
        text +=
            QStringLiteral("\n") +
            translate(u"STR_IMPORT_LEFTOUT").arg(plan.historyLeftOut).arg(plan.recycledLeftOut).arg(plan.otherLeftOut);
    if (plan.attachmentsMissing > 0)
        text += QStringLiteral("\n") + translate(u"STR_IMPORT_MISSINGFILES").arg(plan.attachmentsMissing);
    m_preview->setText(text);
    return true;
}

// The source is read before the archive password is asked for, so a wrong path or key shows up
// without that prompt. The percentages are fixed marks between the steps, not measured progress,
// and go back to 0 when a step fails or is cancelled.
void CImportDlg::accept()
{
    setProgress(5);
    ImportedData data;
    bool plaintext = false;
    QString error;
    if (!readSource(data, plaintext, error)) {
        setProgress(0);
        m_preview->setText(error);
        CPrompt::message(this, QMessageBox::Warning, translate(u"STR_IMPORT_FAILED").arg(error));
        return;
    }
    setProgress(50);
    // The records go into a protected category: the archive password first.
    if (!CCategoryDlg::confirmProtectionChange(m_document, this, true)) {
        setProgress(0);
        return;
    }
    ArchiveImporter importer(m_document.archive(), data, importOptions());
    ArchiveImporter::Summary summary;
    const InterchangeError e = importer.apply(summary);
    if (e != InterchangeError::Ok) {
        setProgress(0);
        QString reason = QString::fromUtf8(interchangeMessage(e));
        // The importer's message is general; a nonzero archive code adds the data library's own
        // reason in brackets.
        if (importer.archiveCode() != 0)
            reason += QStringLiteral(" (%1)").arg(QString::fromUtf8(errorMessage(importer.archiveCode())));
        CPrompt::message(this, QMessageBox::Warning, translate(u"STR_IMPORT_FAILED").arg(reason));
        return;
    }
    setProgress(90);
    // The set of protected identifiers is renewed before the views update, so they do not redraw
    // from the old one.
    m_document.refreshProtectedIds();
    m_document.updateAllViews();
    emit m_document.lockStateChanged();
    setProgress(100);

    m_summary = translate(u"STR_IMPORT_SUMMARY").arg(summary.items).arg(summary.categories).arg(summary.attachments);
    if (summary.historyLeftOut + summary.recycledLeftOut + summary.otherLeftOut > 0)
        m_summary += QStringLiteral("\n") + translate(u"STR_IMPORT_LEFTOUT")
                                                .arg(summary.historyLeftOut)
                                                .arg(summary.recycledLeftOut)
                                                .arg(summary.otherLeftOut);
    if (summary.attachmentsMissing > 0)
        m_summary += QStringLiteral("\n") + translate(u"STR_IMPORT_MISSINGFILES").arg(summary.attachmentsMissing);
    m_summary += QStringLiteral("\n") + translate(u"STR_IMPORT_PROTECTED");
    // Added only for formats that ImportSource counts as plaintext.
    if (plaintext)
        m_summary += QStringLiteral("\n\n") + translate(u"STR_IMPORT_DELETESOURCE");
    CPrompt::message(this, QMessageBox::Information, m_summary);
    m_password->clear();
    // The early returns above do not get here, which leaves the dialog open with its fields as
    // entered for another try.
    QDialog::accept();
}
