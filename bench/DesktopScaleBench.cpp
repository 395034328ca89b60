// The desktop program on a large archive: how long each step keeps the
// window from answering. The program works on the interface thread, so the
// time of a step (the call and the events it leaves behind, painting
// included) is the time the window is frozen; a timer that ticks every 10 ms
// records the longest gap between its ticks as a check.
//
// The archive: one category of N items (default 100,000) of ten fields and
// a note, a second category with a few items, built through the archive
// library before the measurements.
//
// Usage: DesktopScaleBench [items]        (QT_QPA_PLATFORM=offscreen for no display)
// Environment: KESTROVA_BENCH_DIR   folder for the archive (default: the system's temporary folder)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "Common/DataLib/Category.h"
#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/Field.h"
#include "Common/DataLib/Form.h"
#include "Common/DataLib/Item.h"
#include "app/CKestrovaDoc.h"
#include "app/CKestrovaMenu.h"
#include "app/CMainFrame.h"
#include "app/CPrompt.h"
#include "app/CSettings.h"
#include "app/views/CViewList.h"
#include "app/views/CViewSearchResult.h"
#include "app/views/CViewTree.h"

namespace {

// The identifiers are fixed here rather than drawn from the archive, so that the steps in main can
// name a category or an item directly. Items count upwards from kFirstItem, which leaves just
// under 100 million numbers before they reach kForm.
constexpr int32_t kForm = 300000001;
constexpr int32_t kFirstField = 400000001;
constexpr int kTextFields = 10;
constexpr int32_t kCategory = 100000001;
constexpr int32_t kSecondCategory = 100000002;
constexpr int32_t kFirstItem = 200000001;
constexpr int kSecondCategoryItems = 20;

// Makes text that looks random but depends on the index alone, so every run builds the same
// archive. A shorter token is the beginning of a longer one with the same index: the six
// characters in an item's name also start its password value.
std::string token(int index, size_t length)
{
    static const char alphabet[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    // Adding 1 keeps the state from being zero for index 0. The shifts and multiplications below
    // would leave a zero at zero, and the text would be one letter repeated.
    uint64_t state = 0x9E3779B97F4A7C15ull * (static_cast<uint64_t>(index) + 1);
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        state ^= state >> 29;
        state *= 0xBF58476D1CE4E5B9ull;
        state ^= state >> 32;
        // The size of the array includes the closing zero byte, which must not be picked; hence
        // the minus one.
        text += alphabet[state % (sizeof alphabet - 1)];
    }
    return text;
}

// Returns 0, or the first non-zero code from an insertion or from the final save. The library
// object is gone when this returns, so the program later works from the saved file alone.
int build(const std::string& path, int count)
{
    DataLib lib;
    lib.setNewArchive(true);
    auto form = std::make_unique<Form>(&lib);
    (void)form->setId(kForm);
    (void)form->setName(DLString(u"Account"));
    static const char* const names[kTextFields] = {"User", "Password", "Site", "E-mail", "Phone",
                                                   "PIN",  "Account",  "Bank", "Branch", "Notes"};
    for (int i = 0; i < kTextFields; ++i) {
        auto field = std::make_unique<Field>(&lib);
        (void)field->setId(kFirstField + i);
        (void)field->setName(DLString::fromUtf8(names[i]));
        (void)field->setType(i == 1 || i == 5 ? FIELD_PASSWORD : FIELD_TEXTBOX);
        // The fields are attached while the form is still owned here; the form goes into the
        // archive complete.
        form->appendField(std::move(field));
    }
    if (const int rc = lib.insertObject(form); rc != 0)
        return rc;
    for (const int32_t id : {kCategory, kSecondCategory}) {
        auto category = std::make_unique<Category>(&lib);
        (void)category->setId(id);
        (void)category->setName(DLString::fromUtf8(id == kCategory ? "Accounts" : "More accounts"));
        category->setDefaultForm(kForm);
        (void)category->setProtection(0, false);
        if (const int rc = lib.insertObject(category); rc != 0)
            return rc;
    }
    // The last kSecondCategoryItems items go to the second category. With 100,000 items the
    // identifiers up to 200100000 belong to the first and 200100001 to 200100020 to the second.
    for (int i = 0; i < count + kSecondCategoryItems; ++i) {
        auto item = std::make_unique<Item>(&lib);
        (void)item->setId(kFirstItem + i);
        // Names in no order of their identifiers: the views sort.
        (void)item->setName(DLString::fromUtf8("Account " + token(i, 6) + " " + std::to_string(i)));
        item->setCategory(i < count ? kCategory : kSecondCategory);
        item->setForm(kForm);
        (void)item->setProtection(0);
        Item* raw = item.get();
        if (const int rc = lib.insertObject(item); rc != 0)
            return rc;
        const std::string n = std::to_string(i);
        // The order must match the names above, since both are matched to fields by position:
        // entries 1 and 5 are the ones whose fields are of the password type.
        const std::string values[kTextFields] = {"user" + n,
                                                 token(i, 20),
                                                 "https://www.example.org/accounts/" + n,
                                                 "person" + n + "@example.org",
                                                 "+49 30 " + std::to_string(1000000 + i),
                                                 std::to_string(i * 7919 % 10000),
                                                 "DE" + std::to_string(100000000000 + i),
                                                 "Example Bank",
                                                 "Branch " + std::to_string(i % 97),
                                                 "Notes of account " + n + ": " + token(i + 1, 48)};
        for (int f = 0; f < kTextFields; ++f)
            (void)raw->setValue(kFirstField + f, DLString::fromUtf8(values[f]));
    }
    return lib.saveArchiveAs(DLString::fromUtf8(path));
}

// Copies the files directly inside the folder and leaves subfolders out. QFile::copy does not
// overwrite, so a name already present in the target makes this return false. A source without
// files counts as copied.
bool copyFolder(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    const QDir source(from);
    for (const QString& name : source.entryList(QDir::Files)) {
        if (!QFile::copy(source.filePath(name), to + QLatin1Char('/') + name))
            return false;
    }
    return true;
}

long peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in kilobytes, hence the division. It is the highest value since the
    // process started, so the figure printed for a step can stay level or rise but does not fall.
    return usage.ru_maxrss / 1024;
}

// The longest gap between ticks of a 10 ms timer while a step runs.
class StallMeter {
public:
    // The timer needs the application object, so a meter can be made only after QApplication. The
    // slot keeps a pointer to this object, which therefore has to stay where it is.
    StallMeter()
    {
        m_timer.setInterval(10);
        // Ticks arrive only when events are processed. A step that blocks for 300 ms lets none
        // through, and the first tick afterwards records a gap of about 300. In a step that never
        // blocks the gaps stay near the interval of 10 ms.
        QObject::connect(&m_timer, &QTimer::timeout,
                         [this] { m_longest = std::max(m_longest, m_sinceTick.restart()); });
        m_timer.start();
    }
    void reset()
    {
        m_longest = 0;
        m_sinceTick.restart();
    }
    // Includes the gap that is still open, as a step may end before the timer has had a chance to
    // tick again.
    qint64 longest() const { return std::max(m_longest, m_sinceTick.elapsed()); }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    qint64 m_longest = 0;
};

// Points to a local object of main once the application exists. While it is null, measure prints
// the elapsed time as the stall.
StallMeter* g_meter = nullptr;

// Runs the step, then the events it left, and prints its time.
void measure(const char* name, const std::function<void()>& step)
{
    if (g_meter != nullptr)
        g_meter->reset();
    QElapsedTimer timer;
    timer.start();
    step();
    // The first pass runs the repaints and queued calls the step caused, the second what those
    // left in turn. Both lie inside the timed span, as the window would not answer during them.
    QApplication::processEvents();
    QApplication::processEvents();
    const qint64 elapsed = timer.elapsed();
    std::printf("%-48s %8lld ms   longest stall %6lld ms   peak %5ld MB\n", name, static_cast<long long>(elapsed),
                static_cast<long long>(g_meter != nullptr ? g_meter->longest() : elapsed), peakMegabytes());
    // Output to a pipe is buffered, so without the flush the lines of finished steps could be lost
    // if a later step crashed.
    std::fflush(stdout);
}

// Adds to whatever the field already holds. QLineEdit::setText does not send textEdited, which a
// real keystroke does, so it is emitted by hand. Events are handled after each character, so that
// the work one key causes is done before the next.
void typeText(QLineEdit* field, const QString& text)
{
    for (const QChar c : text) {
        field->setText(field->text() + c);
        emit field->textEdited(field->text());
        QApplication::processEvents();
    }
}

} // namespace

int main(int argc, char** argv)
{
    // atoi yields 0 for text that is not a number, and the lower bound turns that into a single
    // item.
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    QApplication app(argc, argv);
    // The folder gets a unique name and is deleted with its contents when main returns, on the
    // error exits too.
    QTemporaryDir work(qEnvironmentVariable("KESTROVA_BENCH_DIR", QDir::tempPath()) +
                       QStringLiteral("/desktop-XXXXXX"));
    const QString root = work.path();
    const QString archive = root + QStringLiteral("/documents/large.arch");
    QDir().mkpath(root + QStringLiteral("/documents"));
    // KESTROVA_SOURCE_DIR has to be a string literal set by the build, since it is joined to the
    // path while compiling. The target names differ in case from one source: forms becomes Forms.
    if (!copyFolder(QStringLiteral(KESTROVA_SOURCE_DIR "/resources/Language"),
                    root + QStringLiteral("/program/Language")) ||
        !copyFolder(QStringLiteral(KESTROVA_SOURCE_DIR "/resources/forms"), root + QStringLiteral("/program/Forms"))) {
        std::fprintf(stderr, "cannot set up the program folder under %s\n", qPrintable(root));
        return 1;
    }
    QElapsedTimer building;
    building.start();
    if (const int rc = build(archive.toStdString(), count); rc != 0) {
        std::fprintf(stderr, "building the archive failed (%d)\n", rc);
        return 1;
    }
    std::printf("archive of %d + %d items built in %lld ms (%lld KB)\n", count, kSecondCategoryItems,
                static_cast<long long>(building.elapsed()), static_cast<long long>(QFile(archive).size() / 1024));

    // These locations are set before the first CSettings or document is made, and all of them lie
    // in the temporary folder.
    CSettings::setStoreFile(root + QStringLiteral("/settings.conf"));
    CSettings::setDocumentsFolder(root + QStringLiteral("/documents"));
    CKestrovaDoc::setProgramFolder(root + QStringLiteral("/program"));
    CPrompt::setNonInteractive(true);
    {
        // No later call passes the path of the archive, so this stored entry is how the program
        // learns which file to open. The block ends before the document is made because QSettings
        // writes its file at the latest when it is destroyed.
        CSettings settings;
        settings.setText(CSettings::OpenFile, archive);
        QSettings store(root + QStringLiteral("/settings.conf"), QSettings::IniFormat);
        settings.save(store);
    }

    StallMeter meter;
    g_meter = &meter;
    std::unique_ptr<CKestrovaMenu> document;
    CMainFrame* frame = nullptr;
    measure("open the archive and show the window", [&] {
        document = std::make_unique<CKestrovaMenu>();
        // The factory has to be in place before initialiseDocument, since the window is fetched
        // from the document right after that call.
        document->setFrameFactory([](CKestrovaMenu& doc) { return new CMainFrame(doc); });
        document->initialiseDocument();
        frame = qobject_cast<CMainFrame*>(document->mainWindow());
        if (frame != nullptr) {
            frame->resize(1000, 700);
            frame->show();
        }
    });
    // The remaining steps use the frame and its tree without checking them again, so the run stops
    // here if either is absent.
    if (frame == nullptr || frame->viewTree() == nullptr) {
        std::fprintf(stderr, "the main window did not open\n");
        return 1;
    }
    CViewTree* tree = frame->viewTree();
    measure("select the category of all items (list fills)", [&] { tree->selectNode(kCategory); });
    if (CViewList* list = frame->viewList())
        std::printf("    list rows: %d\n", list->topLevelItemCount());
    measure("scroll the list to its end", [&] {
        if (CViewList* list = frame->viewList())
            list->scrollToBottom();
    });
    measure("select the other category", [&] { tree->selectNode(kSecondCategory); });
    // Going back after the other category shows what it costs to show the long list a second time.
    measure("select the category again", [&] { tree->selectNode(kCategory); });
    measure("select an item in the middle (item view)", [&] { tree->selectNode(kFirstItem + count / 2); });
    // This is the next identifier, not the next row, because the rows are sorted by name. It
    // exists even for a count of 1, as the items of the second category follow.
    measure("select the next item", [&] { tree->selectNode(kFirstItem + count / 2 + 1); });
    measure("scroll the tree to its end", [&] { tree->scrollToBottom(); });
    // The steps of the new-item dialog and of a rename in the item view:
    // the archive changes, the views are told.
    measure("add an item to the category", [&] {
        DataLib& lib = document->archive();
        auto item = std::make_unique<Item>(&lib);
        // Kept in a variable because the change record needs it after the item has been handed to
        // the archive.
        const int32_t id = lib.newId(KIND_ITEM);
        (void)item->setId(id);
        (void)item->setName(DLString(u"Added account"));
        item->setCategory(kCategory);
        item->setForm(kForm);
        (void)item->setProtection(0);
        if (lib.insertObject(item) != 0)
            return;
        // updateAllViews takes no arguments, so the document carries the description of what
        // changed. It must be set before the views are told.
        CKestrovaDoc::PendingChange change;
        change.kind = CKestrovaDoc::ChangeAdded;
        change.objectId = id;
        change.parentId = kCategory;
        change.icon = 0;
        change.objectKind = KIND_ITEM;
        change.name = QStringLiteral("Added account");
        document->setPendingChange(change);
        document->updateAllViews();
    });
    measure("rename an item", [&] {
        // A third of the count is always below the count, so the item is in the first category; by
        // default it is identifier 200033334.
        Item* item = document->archive().itemById(kFirstItem + count / 3);
        if (item == nullptr || item->setName(DLString(u"Renamed account")) != 0)
            return;
        CKestrovaDoc::PendingChange change;
        change.kind = CKestrovaDoc::ChangeChanged;
        change.objectId = item->id();
        change.objectKind = CKestrovaDoc::NodeItem;
        change.name = QStringLiteral("Renamed account");
        document->setPendingChange(change);
        tree->onUpdate(nullptr);
        // Cleared once the tree has used it, so that a later update does not find the rename still
        // pending.
        document->resetPendingChange();
    });
    measure("save", [&] { (void)document->saveWithProgress(); });
    measure("collapse the category", [&] { tree->requestExpansion(tree->existingNode(kCategory), false); });
    measure("expand the category", [&] { tree->requestExpansion(tree->existingNode(kCategory), true); });
    QLineEdit* field = frame->searchField();
    // With the default count eleven user values contain this text: those of item 1234 and of items
    // 12340 to 12349.
    measure("type \"user1234\" in the search field", [&] { typeText(field, QStringLiteral("user1234")); });
    // The search is called directly, so the pause after typing is not part of the measured time.
    measure("search for it (after the pause)", [&] { frame->runFieldSearch(); });
    if (CViewSearchResult* found = frame->viewSearchResult())
        std::printf("    results: %d\n", found->topLevelItemCount());
    measure("search for \"account\" (every item)", [&] {
        // Set in one go, without textEdited, so that only the search is measured and not the
        // typing. The word stands in lower case in the web address of each built item and in the
        // name of the added one.
        field->setText(QStringLiteral("account"));
        frame->runFieldSearch();
    });
    if (CViewSearchResult* found = frame->viewSearchResult())
        std::printf("    results: %d\n", found->topLevelItemCount());
    measure("clear the search field", [&] {
        field->clear();
        frame->runFieldSearch();
    });
    measure("close the window", [&] {
        // The frame was built with a reference to the document, so it has to go first.
        delete frame;
        document.reset();
    });
    return 0;
}
