#include "app/CMainFrame.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QResizeEvent>
#if QT_CONFIG(sessionmanager)
#include <QSessionManager>
#endif
#include <QSettings>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/CCommandTable.h"
#include "app/CDiskChangeBar.h"
#include "app/CIconSet.h"
#include "app/CKestrovaMenu.h"
#include "app/CMySplitterWnd.h"
#include "app/CPaneView.h"
#include "app/CRecentArchives.h"
#include "app/CInterchangeCommands.h"
#include "app/CProtectionCommands.h"
#include "app/CQuickCopyCommands.h"
#include "app/CToolbarImages.h"
#include "app/CommandId.h"
#include "app/TextConversion.h"
#include "app/dialogs/CAddOneTimeCodeDlg.h"
#include "app/CDialogCommands.h"
#include "app/controls/CHeaderBarCtrl.h"
#include "app/COptionsCommands.h"
#include "app/dialogs/CPasswordGeneratorDlg.h"
#include "app/controls/ColourRef.h"
#include "app/views/CViewCategoryLock.h"
#include "app/views/CViewItem.h"
#include "app/views/CViewList.h"
#include "app/views/CViewSearchResult.h"
#include "app/views/CViewTree.h"

namespace {

// The size of the window at the first start.
constexpr int kFirstWidth = 960;
constexpr int kFirstHeight = 640;

// Works on its own copy of the text, so the caller's string keeps the mark: "&Save" comes back as
// "Save".
QString withoutAccessKey(QString text)
{
    text.remove(QLatin1Char('&'));
    return text;
}

} // namespace

CMainFrame::CMainFrame(CKestrovaMenu& document, QWidget* parent) : QMainWindow(parent), m_document(document)
{
    setObjectName(QStringLiteral("mainFrame"));
    setWindowTitle(QStringLiteral("Kestrova Pro"));
    setWindowIcon(programIcon());

    m_commands = new CCommandTable(document, *this);
    CDialogCommands::install(*m_commands, document, *this);
    COptionsCommands::install(*m_commands, document, *this);
    createMenus();
    createToolbars();

    auto* central = new QWidget(this);
    m_centralLayout = new QVBoxLayout(central);
    m_centralLayout->setContentsMargins(0, 0, 0, 0);
    m_centralLayout->setSpacing(0);
    m_splitter = new CMySplitterWnd(central);
    m_diskBar = new CDiskChangeBar(m_document.language(), central);
    m_centralLayout->addWidget(m_diskBar, 0);
    m_centralLayout->addWidget(m_splitter, 1);
    setCentralWidget(central);
    connect(m_diskBar, &CDiskChangeBar::mergeRequested, this, [this] { (void)m_document.mergeWithDisk(); });
    connect(m_diskBar, &CDiskChangeBar::reloadRequested, this, [this] { (void)m_document.reloadFromDisk(); });
    connect(m_diskBar, &CDiskChangeBar::keepRequested, this, [this] { m_document.keepMine(); });
    connect(&m_document, &CKestrovaDoc::diskChangeNoticed, this,
            [this] { m_diskBar->showFor(m_document.archivePath(), m_document.fileTimeOnDisk()); });
    connect(&m_document, &CKestrovaDoc::diskChangeSettled, m_diskBar, &QWidget::hide);
    connect(&m_document, &CKestrovaDoc::archiveAboutToReload, this, &CMainFrame::onArchiveAboutToReload);
    connect(&m_document, &CKestrovaDoc::archiveReloaded, this, &CMainFrame::onArchiveReloaded);

    m_splitter->setViewFactory([this](int kind) { return createView(kind); });
    connect(m_splitter, &CMySplitterWnd::viewCreated, this, &CMainFrame::onViewCreated);
    connect(m_splitter, &CMySplitterWnd::topPaneSizeDragged, this, &CMainFrame::onTopPaneDragged);

    connect(&m_document, &CKestrovaDoc::viewsUpdateRequested, this, [this] { updateAllViews(nullptr); });
    connect(&m_document, &CKestrovaDoc::archiveReplaced, this, &CMainFrame::onArchiveReplaced);
    // The title's unsaved mark follows an edit begun or given up at once.
    connect(&m_document.selection(), &CSelection::changed, this, &CMainFrame::updateTitle);
#if QT_CONFIG(sessionmanager)
    // Qt does not close the windows when the session ends: the question
    // about unsaved changes is asked here, or the changes would be lost.
    connect(
        qGuiApp, &QGuiApplication::commitDataRequest, this,
        [this](QSessionManager& manager) {
            if (manager.allowsInteraction()) {
                if (!commitSessionData(true))
                    manager.cancel();
                manager.release();
            }
        },
        Qt::DirectConnection);
#endif
    connect(&m_document, &CKestrovaDoc::languageLoaded, this, &CMainFrame::relabel);
    connect(&m_document, &CKestrovaDoc::lockStateChanged, this, &CMainFrame::onLockStateChanged);
    connect(&m_document, &CKestrovaDoc::archiveTitleChanged, this, &CMainFrame::onArchiveTitleChanged);

    restoreGeometryFromSettings();

    // The tree always exists: the other views and the commands read the
    // selection it records.
    const CSettings& settings = m_document.settings();
    m_splitter->setTopPaneHeight(settings.number(CSettings::ViewTreeSize));
    m_splitter->followShape(size());
    m_splitter->ensureView(CPaneView::KindTree);
    showRememberedLayout(settings.number(CSettings::ShowFullScreenView));
    applyToolbars();
    relabel();

    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &CMainFrame::idleUpdate);
}

CMainFrame::~CMainFrame()
{
    // Disconnected first, so that idleUpdate cannot run on a frame whose views are already being
    // deleted.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        disconnect(dispatcher, nullptr, this, nullptr);
    // The views go first, while the commands and bars they may still reach
    // exist.
    delete takeCentralWidget();
    // The splitter was a child of the central widget and was deleted with it.
    m_splitter = nullptr;
}

// --- menus and bars -----------------------------------------------------

void CMainFrame::createMenus()
{
    struct MenuLayout {
        const char16_t* key;
        QList<int> entries; // 0 separator, negative: a submenu (-1 list view, -2 item view)
    };
    const MenuLayout layouts[] = {
        {u"ID_MENU_FILE",
         {CmdNewItem, CmdNewCategory, 0, CmdNewArchive, CmdOpenArchive, kRecentMenu, CmdSave, CmdSaveAs, 0, CmdWebPage,
          0, CmdExit}},
        {u"ID_MENU_EDIT", {CmdCut, CmdCopy, CmdPaste, CmdDelete, 0, CmdFind, 0, CmdEditItem}},
        {u"ID_MENU_VIEW",
         {CmdShowTree, CmdShowList, CmdFullScreenItem, CmdShowingItemFullScreen, 0, CmdTopToolbar, 0, -1, -2, 0,
          CmdUpLevel, CmdProperties, CmdShowHidePassword, CmdAddFile, 0, CmdLockUnlock}},
        {u"ID_MENU_TOOLS", {CmdFormManager, CmdChangePassword, CmdOptions}},
        {u"ID_MENU_HELP", {CmdAbout}},
    };
    for (const MenuLayout& layout : layouts) {
        QMenu* menu = menuBar()->addMenu(QString());
        menu->setProperty("labelKey", QString::fromUtf16(layout.key));
        for (int entry : layout.entries) {
            if (entry == 0) {
                menu->addSeparator();
            } else if (entry == kRecentMenu) {
                m_recentMenu = menu->addMenu(QString());
                m_recentMenu->setObjectName(QStringLiteral("recentArchives"));
                m_recentMenu->setProperty("labelKey", QStringLiteral("ID_MENU_FILE_RECENT"));
                connect(m_recentMenu, &QMenu::aboutToShow, this, &CMainFrame::fillRecentMenu);
                fillRecentMenu();
            } else if (entry < 0) {
                QMenu* sub = menu->addMenu(QString());
                const bool listView = entry == -1;
                sub->setProperty("labelKey", listView ? QStringLiteral("ID_MENU_VIEW_VIEWLIST")
                                                      : QStringLiteral("ID_MENU_VIEW_VIEWITEM"));
                const QList<int> ids =
                    listView ? QList<int>{CmdListLargeIcons, CmdListSmallIcons, CmdListList, CmdListDetails}
                             : QList<int>{CmdLabelsAbove, CmdLabelsLeft, CmdLabelsRight, CmdLabelsWithout};
                auto* group = new QActionGroup(sub);
                group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
                for (int id : ids) {
                    QAction* a = m_commands->action(id);
                    group->addAction(a);
                    sub->addAction(a);
                }
            } else {
                menu->addAction(m_commands->action(entry));
            }
        }
        m_commands->watchMenu(menu);
        m_menus.append(menu);
    }
    // Back works by its key even while its button is hidden.
    addAction(m_commands->action(CmdBack));
    // Quick copy of login values (Edit), the password generator (Tools).
    m_quickCopy = new CQuickCopyCommands(m_document, *this);
    m_quickCopy->addToMenu(m_menus[1]);
    // Import and export of other password managers' files (File).
    m_interchange = new CInterchangeCommands(m_document, *this);
    m_interchange->addToMenu(m_menus[0], m_commands->action(CmdWebPage));
    CAddOneTimeCodeDlg::addEditEntry(m_document, *m_menus[1], [this] { return m_quickCopy->currentItemId(); });
    CPasswordGeneratorDlg::addToolsEntry(m_document, *m_menus[3]);
    // Strong protection and the compatible copy (Tools).
    m_protection = new CProtectionCommands(m_document, *this);
    m_protection->addToMenu(m_menus[3]);
}

// Puts a command on a toolbar in one of two ways. A plain button takes the action as its default
// action and follows its icon, tip and enabled state by itself. A mirror button is tied to the
// command by its click alone, so idleUpdate has to set its enabled and checked state.
void CMainFrame::addToolButton(QToolBar* bar, int toolbar, int commandId, bool mirror)
{
    QAction* command = m_commands->action(commandId);
    auto* button = new QToolButton(bar);
    // The toolbar number is part of the name because a command such as Save has a button on both
    // bars.
    button->setObjectName(QStringLiteral("tool%1_%2").arg(toolbar).arg(commandId));
    button->setAutoRaise(true);
    button->setIconSize(QSize(16, 16));
    if (mirror) {
        // The button shows the command's check mark while menus show its
        // changing text: same action, a check state of the button's own.
        button->setCheckable(true);
        button->setIcon(CToolbarImages::icon(commandId));
        // A checkable button flips its check before clicked is emitted. If the command then
        // changes nothing, for example because its dialog was cancelled, the flip would be wrong
        // until idleUpdate sets it back.
        connect(button, &QToolButton::clicked, this, [this, command] {
            command->trigger();
            idleUpdate(); // the button's own check follows what the command did
        });
    } else {
        button->setDefaultAction(command);
    }
    // A widget in a toolbar is shown and hidden through the action that addWidget returns, not
    // through the widget's own setVisible. The slot keeps that action for applyToolbars and
    // idleUpdate.
    QAction* slot = bar->addWidget(button);
    m_toolSlots.push_back({toolbar, commandId, button, slot, mirror});
}

void CMainFrame::createToolbars()
{
    for (int id : {CmdSave, CmdUpLevel, CmdBottomToolbar, CmdProperties, CmdEditItem, CmdFullScreenItem, CmdBack}) {
        if (QAction* a = m_commands->action(id))
            a->setIcon(CToolbarImages::icon(id));
    }

    m_firstToolbar = addToolBar(QStringLiteral("first"));
    m_firstToolbar->setObjectName(QStringLiteral("toolbar128"));
    m_firstToolbar->setMovable(false);
    m_firstToolbar->setIconSize(QSize(16, 16));
    addToolButton(m_firstToolbar, 0, CmdBack, false);
    addToolButton(m_firstToolbar, 0, CmdBottomToolbar, false);
    addToolButton(m_firstToolbar, 0, CmdSave, false);
    addToolButton(m_firstToolbar, 0, CmdUpLevel, false);
    createSearchField();

    m_secondToolbar = addToolBar(QStringLiteral("second"));
    m_secondToolbar->setObjectName(QStringLiteral("toolbar129"));
    m_secondToolbar->setMovable(false);
    m_secondToolbar->setIconSize(QSize(16, 16));
    addToolButton(m_secondToolbar, 1, CmdSave, false);
    m_secondToolbar->addSeparator();
    addToolButton(m_secondToolbar, 1, CmdUpLevel, false);
    m_secondToolbar->addSeparator();
    addToolButton(m_secondToolbar, 1, CmdProperties, false);
    addToolButton(m_secondToolbar, 1, CmdEditItem, false);
    addToolButton(m_secondToolbar, 1, CmdShowHidePassword, true);
    addToolButton(m_secondToolbar, 1, CmdFullScreenItem, false);
    m_secondToolbar->addSeparator();
    addToolButton(m_secondToolbar, 1, CmdLockUnlock, true);
}

void CMainFrame::fillRecentMenu()
{
    if (m_recentMenu == nullptr)
        return;
    m_recentMenu->clear();
    const QStringList paths = CRecentArchives::list();
    int n = 0;
    for (const QString& path : paths) {
        ++n;
        // "&1 name": the digit is the access key; the whole path shows as
        // the entry's tip and in the status bar.
        QString name = QFileInfo(path).fileName();
        name.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* entry = m_recentMenu->addAction(QStringLiteral("&%1 %2").arg(n).arg(name));
        entry->setData(path);
        entry->setToolTip(QDir::toNativeSeparators(path));
        entry->setStatusTip(QDir::toNativeSeparators(path));
        connect(entry, &QAction::triggered, this, [this, path] { m_document.openArchiveFile(path); });
    }
    m_recentMenu->setToolTipsVisible(true);
    m_recentMenu->setEnabled(!paths.isEmpty());
}

void CMainFrame::createSearchField()
{
    // Right of the buttons: the search of desktop wallets, results as the
    // text is typed (in the search results of the tree), Escape clears it.
    auto* spacer = new QWidget(m_firstToolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_firstToolbar->addWidget(spacer);
    m_searchField = new QLineEdit(m_firstToolbar);
    m_searchField->setObjectName(QStringLiteral("searchField"));
    m_searchField->setClearButtonEnabled(true);
    m_searchField->setMinimumWidth(fontMetrics().averageCharWidth() * 24);
    m_searchField->installEventFilter(this);
    m_firstToolbar->addWidget(m_searchField);
    m_searchDelay.setSingleShot(true);
    m_searchDelay.setInterval(kSearchDelayMs);
    connect(m_searchField, &QLineEdit::textEdited, this, [this] { m_searchDelay.start(); });
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.isEmpty())
            runFieldSearch();
    });
    connect(&m_searchDelay, &QTimer::timeout, this, &CMainFrame::runFieldSearch);
    auto* focus = new QAction(this);
    focus->setObjectName(QStringLiteral("focusSearchField"));
    focus->setShortcut(QKeySequence::Find);
    focus->setShortcutContext(Qt::WindowShortcut);
    connect(focus, &QAction::triggered, this, [this] {
        m_searchField->setFocus(Qt::ShortcutFocusReason);
        m_searchField->selectAll();
    });
    addAction(focus);
}

void CMainFrame::runFieldSearch()
{
    m_searchDelay.stop();
    if (CViewTree* tree = viewTree())
        tree->showLiveSearch(m_searchField->text().trimmed());
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_searchField && m_searchField != nullptr) {
        const bool escape = (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) &&
                            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
        if (escape && !m_searchField->text().isEmpty()) {
            // Escape clears the field before it is Back.
            event->accept();
            if (event->type() == QEvent::KeyPress)
                m_searchField->clear();
            return event->type() == QEvent::KeyPress;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// The standard popup would let the user hide a bar without changing the setting that applyToolbars
// goes by, and the two would then disagree.
QMenu* CMainFrame::createPopupMenu()
{
    return nullptr; // the bars are switched by their commands only
}

// An index outside the list, such as 5 with the five menus made above, gives null.
QMenu* CMainFrame::menu(int index) const
{
    return index >= 0 && index < m_menus.size() ? m_menus[index] : nullptr;
}

QToolButton* CMainFrame::toolButton(int toolbar, int commandId) const
{
    for (const ToolSlot& slot : m_toolSlots) {
        if (slot.toolbar == toolbar && slot.commandId == commandId)
            return slot.button;
    }
    return nullptr;
}

bool CMainFrame::toolButtonShown(int toolbar, int commandId) const
{
    for (const ToolSlot& slot : m_toolSlots) {
        if (slot.toolbar == toolbar && slot.commandId == commandId) {
            const QToolBar* bar = toolbar == 0 ? m_firstToolbar : m_secondToolbar;
            // isHidden() tells whether the bar itself was hidden. isVisible() would also be false
            // while the main window is not on screen yet, and so give another answer before the
            // first show.
            return !bar->isHidden() && slot.slot->isVisible();
        }
    }
    return false;
}

// Brings the bars in line with the settings, so a command that changes one of these flags has to
// call it afterwards. Calling it again without a change does no harm.
void CMainFrame::applyToolbars()
{
    const CSettings& settings = m_document.settings();
    const bool second = settings.flag(CSettings::ShowToolBarBottom);
    m_secondToolbar->setVisible(second);
    // The second bar has its own Save and Up buttons, so those on the first bar give way while it
    // is shown.
    for (const ToolSlot& slot : m_toolSlots) {
        if (slot.toolbar == 0 && (slot.commandId == CmdSave || slot.commandId == CmdUpLevel))
            slot.slot->setVisible(!second);
    }
    if (QAction* toggle = m_commands->action(CmdBottomToolbar))
        toggle->setChecked(second);

    // The header bar is created and deleted rather than hidden, so m_headerBar is null while the
    // setting is off and users of it must test for that.
    const bool header = settings.flag(CSettings::ShowToolBarTop);
    if (header && !m_headerBar)
        createHeaderBar();
    else if (!header && m_headerBar)
        destroyHeaderBar();
}

void CMainFrame::createHeaderBar()
{
    auto* bar = new CHeaderBarCtrl(centralWidget());
    bar->setIconSource([](int number) { return CIconSet::instance().icon(number); });
    QFont font = bar->font();
    font.setBold(true);
    bar->setFont(font);
    // The text and icon may have been set while there was no bar; setHeaderBarText keeps them for
    // this moment.
    bar->setButton(m_headerText, m_headerIcon);
    connect(bar, &CHeaderBarCtrl::commandRequested, this, [this](int command) {
        // The button's own command fills the menu afresh, so that the path matches the tree node
        // selected now. Other numbers are commands for the table.
        if (command == CHeaderBarCtrl::kButtonCommand) {
            if (m_headerBar)
                fillPathMenu(m_headerBar->pathMenu());
        } else {
            m_commands->execute(command);
        }
    });
    // Position 0 puts the bar above the splitter, which keeps the stretch and thus the remaining
    // height.
    m_centralLayout->insertWidget(0, bar);
    m_headerBar = bar;
}

void CMainFrame::destroyHeaderBar()
{
    delete m_headerBar.data();
    m_headerBar = nullptr;
}

void CMainFrame::relabel()
{
    for (QMenu* menu : m_menus)
        menu->setTitle(m_document.translate(menu->property("labelKey").toString()));
    for (QMenu* menu : m_menus) {
        for (QAction* entry : menu->actions()) {
            if (QMenu* sub = entry->menu())
                sub->setTitle(m_document.translate(sub->property("labelKey").toString()));
        }
    }
    // Texts without a state of their own; the others follow at the update.
    for (int id : m_commands->commandIds()) {
        if (const char16_t* key = CCommandTable::defaultLabelKey(id))
            m_commands->action(id)->setText(m_document.translate(key));
    }

    struct Tip {
        int toolbar;
        int commandId;
        const char16_t* key;
    };
    const Tip tips[] = {
        {0, CmdBottomToolbar, u"ID_MENU_SHOWHIDETOOLBAR"},
        {0, CmdSave, u"ID_MENU_FILE_SAVE"},
        {0, CmdUpLevel, u"ID_MENU_VIEW_UPLEVEL"},
        {1, CmdSave, u"ID_MENU_FILE_SAVE"},
        {1, CmdUpLevel, u"ID_MENU_VIEW_UPLEVEL"},
        {1, CmdProperties, u"ID_MENU_VIEW_PROPERTIES"},
        {1, CmdEditItem, u"ID_MENU_EDIT_EDITITEM"},
        {1, CmdShowHidePassword, u"ID_MENU_VIEW_SHOWHIDEPASSWORD"},
        {1, CmdFullScreenItem, u"ID_MENU_VIEW_SHOWFULLSCREEN"},
        {1, CmdLockUnlock, u"ID_MENU_VIEW_LOCKUNLOCKARCHIVE"},
    };
    for (const Tip& tip : tips) {
        const QString text = withoutAccessKey(m_document.translate(tip.key));
        if (QToolButton* button = toolButton(tip.toolbar, tip.commandId)) {
            if (button->defaultAction() != nullptr)
                button->defaultAction()->setToolTip(text);
            else
                button->setToolTip(text);
        }
    }
    if (m_searchField != nullptr) {
        QString find = withoutAccessKey(m_document.translate(u"ID_MENU_EDIT_FIND"));
        while (find.endsWith(QLatin1Char('.')))
            find.chop(1);
        m_searchField->setPlaceholderText(find.trimmed() + QStringLiteral(" (") +
                                          QKeySequence(QKeySequence::Find).toString(QKeySequence::NativeText) +
                                          QLatin1Char(')'));
    }
    // Back has no text of the language table; it names itself.
    m_commands->action(CmdBack)->setToolTip(tr("Back"));
    m_commands->action(CmdBack)->setText(tr("Back"));
    idleUpdate();
}

QIcon CMainFrame::programIcon()
{
    // The desktop's icon of the program when it is installed, else the same
    // picture built in.
    return QIcon::fromTheme(QStringLiteral("kestrova"), QIcon(QStringLiteral(":/kestrova.svg")));
}

QString CMainFrame::titleText() const
{
    const QString path = m_document.hasFile() ? m_document.archivePath() : QString();
    const QString name =
        path.isEmpty() ? withoutAccessKey(m_document.translate(u"STR_NEW_WALLET")) : QFileInfo(path).fileName();
    return name + QStringLiteral("[*] - Kestrova Pro");
}

void CMainFrame::updateTitle()
{
    const QString title = titleText();
    if (windowTitle() != title)
        setWindowTitle(title);
    const bool modified = m_document.archive().isModified() || m_document.selection().shownItemUnsaved();
    if (isWindowModified() != modified)
        setWindowModified(modified);
}

void CMainFrame::idleUpdate()
{
    if (m_inIdleUpdate)
        return;
    m_inIdleUpdate = true;
    updateTitle();
    m_commands->updateToolbarCommands();
    const CommandContext context = m_commands->gatherContext();
    for (const ToolSlot& slot : m_toolSlots) {
        if (slot.commandId == CmdBack) {
            // Shown only while there is a full-screen view to leave.
            const bool wanted = CCommandTable::evaluate(CmdBack, context).enabled;
            if (slot.slot->isVisible() != wanted)
                slot.slot->setVisible(wanted);
        }
        if (!slot.mirror)
            continue;
        const CommandUi ui = CCommandTable::evaluate(slot.commandId, context);
        if (slot.button->isEnabled() != ui.enabled)
            slot.button->setEnabled(ui.enabled);
        if (slot.button->isChecked() != ui.checked)
            slot.button->setChecked(ui.checked);
    }
    m_inIdleUpdate = false;
}

// --- layout ---------------------------------------------------------------

void CMainFrame::showLayout(int pane0, int pane1)
{
    m_splitter->showLayout(pane0, pane1);
    CKestrovaDoc::Selection& selection = m_document.selection();
    selection.setPane0(m_splitter->paneKind(0));
    selection.setPane1(m_splitter->paneKind(1));
    idleUpdate();
}

// Reverses the numbers saveSettings writes: 1 is the list alone, 2 the tree alone, and 0 or any
// other value shows both.
void CMainFrame::showRememberedLayout(int showFullScreenView)
{
    switch (showFullScreenView) {
    case 1: showLayout(CPaneView::KindList, 0); break;
    case 2: showLayout(CPaneView::KindTree, 0); break;
    default: showLayout(CPaneView::KindTree, CPaneView::KindList); break;
    }
}

void CMainFrame::setTopPaneHeight(int pixels)
{
    m_splitter->setTopPaneHeight(pixels);
}

int CMainFrame::paneKind(int pane) const
{
    return m_splitter->paneKind(pane);
}

void CMainFrame::goBack()
{
    const int pane0 = paneKind(0);
    if (pane0 != CPaneView::KindItem && pane0 != CPaneView::KindSearchResult)
        return;
    auto& history = m_document.selection().layoutHistory();
    if (!history.empty()) {
        const std::pair<int, int> previous = history.back();
        history.pop_back();
        showLayout(previous.first, previous.second);
    } else {
        showLayout(CPaneView::KindTree, pane0);
    }
    updateAllViews(nullptr);
}

void CMainFrame::onTopPaneDragged(int pixels)
{
    // Stored at once, not at closing; the constructor reads the height back at the next start.
    m_document.settings().setNumber(CSettings::ViewTreeSize, pixels);
    m_document.saveSettings();
}

// --- views ----------------------------------------------------------------

QWidget* CMainFrame::createView(int kind)
{
    // Called by the splitter through the factory set in the constructor. An unknown kind gives
    // null.
    switch (kind) {
    case CPaneView::KindList: return new CViewList(m_document, *this);
    case CPaneView::KindTree: return new CViewTree(m_document, *this);
    case CPaneView::KindItem: return new CViewItem(m_document, *this);
    case CPaneView::KindSearchResult: return new CViewSearchResult(m_document, *this);
    case CPaneView::KindCategoryLock: return new CViewCategoryLock(m_document, *this);
    default: return nullptr;
    }
}

// The view is filled here for the first time. onArchiveReplaced calls onInitialUpdate again on the
// same view, so a view must be able to fill itself more than once.
void CMainFrame::onViewCreated(QWidget* view, int kind)
{
    (void)kind;
    // The archive is in the document before the frame exists, so every view
    // can fill itself at once.
    if (CPaneView* pane = dynamic_cast<CPaneView*>(view))
        pane->onInitialUpdate();
}

// The result can be null, as in the four accessors below, so callers test it before use.
CViewTree* CMainFrame::viewTree() const
{
    return qobject_cast<CViewTree*>(m_splitter->view(CPaneView::KindTree));
}

CViewList* CMainFrame::viewList() const
{
    return qobject_cast<CViewList*>(m_splitter->view(CPaneView::KindList));
}

CViewItem* CMainFrame::viewItem() const
{
    return qobject_cast<CViewItem*>(m_splitter->view(CPaneView::KindItem));
}

CViewSearchResult* CMainFrame::viewSearchResult() const
{
    return qobject_cast<CViewSearchResult*>(m_splitter->view(CPaneView::KindSearchResult));
}

CViewCategoryLock* CMainFrame::viewCategoryLock() const
{
    return qobject_cast<CViewCategoryLock*>(m_splitter->view(CPaneView::KindCategoryLock));
}

bool CMainFrame::ensureUnlocked(int32_t itemId)
{
    return m_commands->ensureUnlocked(itemId);
}

int32_t CMainFrame::listShownCategory() const
{
    const CViewList* list = viewList();
    return list ? list->shownCategory() : 0;
}

void CMainFrame::rebuildTreeWithout(const std::unordered_set<int32_t>& deletedIds)
{
    CViewTree* tree = viewTree();
    if (!tree)
        return;
    // The nearest node that stays: the current one, or the first of its
    // ancestors that was not deleted.
    QTreeWidgetItem* node = tree->currentItem();
    while (node && deletedIds.count(node->data(0, CViewTree::kIdRole).toInt()))
        node = node->parent();
    const int32_t keep = node ? node->data(0, CViewTree::kIdRole).toInt() : 0;
    m_document.resetPendingChange();
    tree->rebuild(keep);
}

void CMainFrame::editCreatedItem(int32_t itemId)
{
    CViewItem* view = viewItem();
    const CKestrovaDoc::Selection& s = m_document.selection();
    const bool shown = paneKind(0) == CPaneView::KindItem || paneKind(1) == CPaneView::KindItem;
    if (!view || !shown || s.treeNodeId() != itemId || s.shownItemEditing())
        return;
    view->editNextShown(itemId);
    view->onInitialUpdate();
}

// The sender is skipped and handed to the other views; null refreshes them all, the sender's own
// pane included.
void CMainFrame::updateAllViews(CPaneView* sender)
{
    // The tree first: it applies the pending change the others may rely on.
    CPaneView* tree = m_splitter->paneView(CPaneView::KindTree);
    if (tree != nullptr && tree != sender)
        tree->onUpdate(sender);
    for (const auto& [kind, widget] : m_splitter->views()) {
        CPaneView* pane = dynamic_cast<CPaneView*>(widget);
        if (pane != nullptr && pane != tree && pane != sender)
            pane->onUpdate(sender);
    }
}

// Unlike updateAllViews this makes the views start afresh and skips none. The tree again goes
// first and is left out of the loop, so it is not filled twice.
void CMainFrame::initialUpdateAllViews()
{
    CPaneView* tree = m_splitter->paneView(CPaneView::KindTree);
    if (tree != nullptr)
        tree->onInitialUpdate();
    for (const auto& [kind, widget] : m_splitter->views()) {
        CPaneView* pane = dynamic_cast<CPaneView*>(widget);
        if (pane != nullptr && pane != tree)
            pane->onInitialUpdate();
    }
}

void CMainFrame::onArchiveReplaced()
{
    m_document.selection().layoutHistory().clear();
    initialUpdateAllViews();
    if (CViewTree* tree = viewTree())
        tree->selectNode(0);
    idleUpdate();
}

void CMainFrame::onArchiveAboutToReload()
{
    const CKestrovaDoc::Selection& selection = m_document.selection();
    m_reloadSelected = selection.treeNodeId();
    m_reloadShownItem = selection.shownItemId();
    m_reloadExpanded.clear();
    if (CViewTree* tree = viewTree())
        m_reloadExpanded = tree->expandedCategories();
}

void CMainFrame::onArchiveReloaded()
{
    // The records are new: every view starts afresh, then the tree shows
    // what it showed where the records still exist.
    initialUpdateAllViews();
    if (CViewTree* tree = viewTree()) {
        tree->expandCategories(m_reloadExpanded);
        const bool shown = m_reloadShownItem != 0 && m_document.archive().itemById(m_reloadShownItem) &&
                           m_reloadSelected == m_reloadShownItem && tree->selectNode(m_reloadShownItem);
        if (!shown && !tree->selectNode(m_reloadSelected))
            tree->selectNode(0);
    }
    idleUpdate();
}

void CMainFrame::onArchiveTitleChanged()
{
    if (CViewTree* tree = viewTree())
        tree->onArchiveTitleChanged();
}

void CMainFrame::onLockStateChanged()
{
    const CKestrovaDoc::Selection& selection = m_document.selection();
    if (!m_document.isArchiveLocked()) {
        if (paneKind(1) == CPaneView::KindCategoryLock)
            showLayout(CPaneView::KindTree, CPaneView::KindList);
    } else {
        // Locked: the tree closes its protected branches first.
        if (CViewTree* tree = viewTree())
            tree->collapseProtectedBranches();
        if (paneKind(1) == CPaneView::KindList && selection.treeNodeKind() == CKestrovaDoc::NodeCategory &&
            m_document.isProtectedId(selection.treeNodeId()))
            showLayout(paneKind(0), CPaneView::KindCategoryLock);
    }
    updateAllViews(nullptr);
}

// --- header bar -----------------------------------------------------------

void CMainFrame::setHeaderBarText(const QString& text, int iconNumber)
{
    // Kept even while there is no bar, since createHeaderBar passes both values to the next one.
    m_headerText = text;
    m_headerIcon = iconNumber;
    if (m_headerBar)
        m_headerBar->setButton(text, iconNumber);
}

CHeaderBarCtrl* CMainFrame::headerBar() const
{
    return m_headerBar.data();
}

int32_t CMainFrame::headerCategory() const
{
    const CKestrovaDoc::Selection& selection = m_document.selection();
    if (selection.treeNodeKind() == CKestrovaDoc::NodeCategory)
        return selection.treeNodeId();
    if (selection.treeNodeKind() == CKestrovaDoc::NodeItem)
        return selection.treeParentId();
    return 0;
}

void CMainFrame::fillPathMenu(QMenu* menu)
{
    if (menu == nullptr)
        return;
    menu->clear();
    m_pathIds.clear();
    m_pathIds.push_back(0);

    // From the current category up to the top; a damaged parent chain that
    // loops ends the walk.
    const DataLib& archive = m_document.archive();
    std::vector<const Category*> chain;
    for (int32_t id = headerCategory(); id != 0;) {
        const Category* category = archive.findCategory(id);
        if (category == nullptr || chain.size() >= static_cast<size_t>(CmdHeaderPathLast - CmdHeaderPathFirst) ||
            std::find(chain.begin(), chain.end(), category) != chain.end())
            break;
        chain.push_back(category);
        id = category->parentCategory();
    }
    for (const Category* category : chain)
        m_pathIds.push_back(category->id());

    auto* group = new QActionGroup(menu);
    QString rootText = m_document.archiveTitle();
    if (rootText.isEmpty())
        rootText = m_document.translate(u"STR_NEW_WALLET");
    QAction* root = menu->addAction(CIconSet::instance().icon(CIconSet::kArchive), rootText);
    root->setData(CmdHeaderPathFirst);
    group->addAction(root);
    QAction* last = root;
    QString indent;
    for (size_t n = chain.size(); n > 0; --n) {
        const Category* category = chain[n - 1];
        indent += QStringLiteral("  ");
        QAction* entry =
            menu->addAction(CIconSet::instance().icon(category->icon()), indent + toQString(category->name()));
        entry->setData(CmdHeaderPathFirst + static_cast<int>(n));
        group->addAction(entry);
        last = entry;
    }
    last->setCheckable(true);
    last->setChecked(true);
}

void CMainFrame::showHeaderBarMenu()
{
    QMenu menu(this);
    fillPathMenu(&menu);
    QPoint at;
    if (m_headerBar) {
        // Under the bar's button, where a click on it opens the same menu.
        const QWidget* button = m_headerBar->button();
        at = button->mapToGlobal(QPoint(0, button->height()));
    } else {
        at = m_splitter->mapToGlobal(QPoint(0, 0));
    }
    m_showingContextMenu = true;
    QAction* chosen = menu.exec(at);
    m_showingContextMenu = false;
    if (chosen != nullptr)
        m_commands->execute(chosen->data().toInt());
}

void CMainFrame::selectPathEntry(int commandId)
{
    // The index counts in the list left by the last fillPathMenu. A command outside that list, or
    // one that comes before the menu was ever filled, is ignored.
    const int index = commandId - CmdHeaderPathFirst;
    if (index < 0 || static_cast<size_t>(index) >= m_pathIds.size())
        return;
    if (CViewTree* tree = viewTree())
        tree->selectNode(m_pathIds[static_cast<size_t>(index)]);
}

// --- entries, context menus -----------------------------------------------

QColor CMainFrame::entryTextColour(int32_t id, int kind) const
{
    const CSettings& settings = m_document.settings();
    CSettings::Key key = kind == NodeItem ? CSettings::ColorTextItem : CSettings::ColorTextCategory;
    if (m_document.isProtectedId(id))
        key = CSettings::ColorTextEncrypt;
    return colourFromRef(static_cast<uint32_t>(settings.number(key)));
}

void CMainFrame::setTreeFonts(const QFont& bold, const QFont& normal)
{
    m_treeFontBold = bold;
    m_treeFontNormal = normal;
}

void CMainFrame::showContextMenu(const QList<int>& commands, const QPoint& globalPos)
{
    QMenu menu(this);
    for (int id : commands) {
        if (id == 0) {
            if (!menu.isEmpty())
                menu.addSeparator();
        } else if (QAction* a = m_commands->action(id)) {
            menu.addAction(a);
        }
    }
    m_commands->updateMenu(&menu);
    m_quickCopy->addToContextMenu(&menu);
    m_showingContextMenu = true;
    menu.exec(globalPos);
    m_showingContextMenu = false;
}

// --- window ---------------------------------------------------------------

bool CMainFrame::commitSessionData(bool interactionAllowed)
{
    // Without permission to interact no question can be shown, so the answer is yes and queryClose
    // is not called.
    if (!interactionAllowed)
        return true;
    return m_document.queryClose();
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // queryClose comes first: when the user cancels, the window stays open and its geometry is not
    // written.
    if (!m_document.queryClose()) {
        event->ignore();
        return;
    }
    saveGeometryToSettings();
    event->accept();
}

void CMainFrame::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // The splitter is given the size of the window, not its own, just as in the constructor.
    m_splitter->followShape(event->size());
}

void CMainFrame::restoreGeometryFromSettings()
{
    const std::unique_ptr<QSettings> store = CSettings::openStore();
    store->beginGroup(QString::fromLatin1(kGeometryGroup));
    const QByteArray geometry = store->value(QStringLiteral("geometry")).toByteArray();
    store->endGroup();
    // At the first start nothing is stored, and restoreGeometry returns false for bytes it cannot
    // use; both cases end in the default size.
    if (geometry.isEmpty() || !restoreGeometry(geometry))
        resize(kFirstWidth, kFirstHeight);
}

void CMainFrame::saveGeometryToSettings() const
{
    // Group and key must match those in restoreGeometryFromSettings. The value is written out at
    // the latest when the store is destroyed at the end of this method.
    const std::unique_ptr<QSettings> store = CSettings::openStore();
    store->beginGroup(QString::fromLatin1(kGeometryGroup));
    store->setValue(QStringLiteral("geometry"), saveGeometry());
    store->endGroup();
}
