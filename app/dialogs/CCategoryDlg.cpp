/*
 * Creates a category or edits the selected one, and offers static helpers for the target category,
 * the password question and the format line. The constructor fixes which category is meant and
 * fills the controls from it. A click on the protect box settles the password at once through
 * confirmProtectionChange, while the category itself is written only in accept(). That method
 * applies name, icon, form and protection, leaves a pending change in the document, closes the
 * dialog and then has finish() refresh the protected identifiers and the views, in this order.
 */
#include "app/dialogs/CCategoryDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <memory>

#include "Common/DataLib/Category.h"
#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/ErrorCode.h"
#include "app/CKestrovaMenu.h"
#include "app/CFrameServices.h"
#include "app/CPrompt.h"
#include "app/TextConversion.h"
#include "app/dialogs/ArchiveFailure.h"
#include "app/dialogs/CIconStatic.h"
#include "app/dialogs/CNewPasswordDlg.h"
#include "app/dialogs/CPasswordDlg.h"

int32_t CCategoryDlg::targetCategory(const CKestrovaMenu& document)
{
    const CKestrovaDoc::Selection& s = document.selection();
    const DataLib& archive = document.archive();
    // With the list active, the answers are tried in order: the selected category entry, the
    // category the frame says the list shows, then the tree node. A frame answer of 0 falls
    // through to the tree.
    if (s.activeView() == CKestrovaDoc::ViewList) {
        if (s.listEntrySelected() && s.listEntryKind() == CKestrovaDoc::NodeCategory)
            return s.listEntryId();
        if (const CFrameServices* frame = document.frameServices()) {
            if (const int32_t shown = frame->listShownCategory())
                return shown;
        }
        // Without the list's own record the tree tells what it shows.
        if (s.treeNodeKind() == CKestrovaDoc::NodeCategory)
            return s.treeNodeId();
        // The tree node is an item here, so the category is the node above it.
        if (s.treeNodeKind() == CKestrovaDoc::NodeItem)
            return s.treeParentId();
        return 0;
    }
    if (s.currentKind() == CKestrovaDoc::NodeItem) {
        const Item* item = archive.itemById(s.currentId());
        return item ? item->category() : 0;
    }
    // The identifier counts only while the archive still has such a category; otherwise the result
    // is 0, the top level.
    if (s.currentKind() == CKestrovaDoc::NodeCategory && archive.findCategory(s.currentId()))
        return s.currentId();
    return 0;
}

QLabel* CCategoryDlg::makeFormatLine(CKestrovaMenu& document, QWidget* parent)
{
    const DataLib& archive = document.archive();
    auto* line = new QLabel(parent);
    line->setObjectName(QStringLiteral("protectionFormat"));
    line->setText(QStringLiteral("%1: %2").arg(
        document.translate(u"ID_STATIC_PROTECTIONFORMAT"),
        document.translate(archive.archiveFormat() == 2 ? u"STR_FORMAT_STRONG" : u"STR_FORMAT_COMPATIBLE")));
    line->setVisible(archive.hasProtectedContent());
    return line;
}

bool CCategoryDlg::confirmProtectionChange(CKestrovaMenu& document, QWidget* parent, bool protecting)
{
    DataLib& archive = document.archive();
    // A stored password is not enough by itself: while the archive is locked it has to be entered
    // again.
    if (!archive.currentPassword().isEmpty() && !document.isArchiveLocked())
        return true;
    bool accepted = true;
    // Protected content asks for the existing password in both directions, so unprotecting needs
    // it as well. CNewPasswordDlg comes up only when nothing is protected yet and the click
    // protects.
    if (archive.hasProtectedContent()) {
        CPasswordDlg dialog(archive, document.language(), parent);
        accepted = CPrompt::exec(dialog) == QDialog::Accepted;
    } else if (protecting) {
        CNewPasswordDlg dialog(archive, document.language(), parent);
        accepted = CPrompt::exec(dialog) == QDialog::Accepted;
    } else {
        // Nothing is protected and nothing will be: no password needed.
        return true;
    }
    // The identifiers are refreshed before the signal, so its receivers find them up to date. The
    // early returns above skip both, as no password was entered there.
    if (accepted) {
        document.refreshProtectedIds();
        emit document.lockStateChanged();
    }
    return accepted;
}

CCategoryDlg::CCategoryDlg(CKestrovaMenu& document, Mode mode, QWidget* parent)
    : CDialogBase(document, parent), m_document(document), m_mode(mode)
{
    setObjectName(mode == NewCategory ? QStringLiteral("newCategoryDialog") : QStringLiteral("categoryDialog"));
    setWindowTitle(translate(mode == NewCategory ? u"STR_CAPTION_CATNEW" : u"STR_CAPTION_CATPROP"));

    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("categoryName"));
    m_forms = new QComboBox(this);
    m_forms->setObjectName(QStringLiteral("defaultForm"));
    m_icon = new CIconStatic(document.language(), this);

    auto* form = new QFormLayout;
    auto* nameLabel = new QLabel(translate(u"STR_CATNAME") + QStringLiteral(" :"), this);
    auto* formLabel = new QLabel(translate(u"STR_DEFAULTFORM") + QStringLiteral(" :"), this);
    auto* iconLabel = new QLabel(translate(u"STR_ICON") + QStringLiteral(" :"), this);
    nameLabel->setBuddy(m_name);
    formLabel->setBuddy(m_forms);
    iconLabel->setBuddy(m_icon);
    form->addRow(nameLabel, m_name);
    form->addRow(formLabel, m_forms);
    form->addRow(iconLabel, m_icon);
    contentLayout()->addLayout(form);
    m_protect = addWrappedCheckBox(translate(u"ID_PROTECT"));
    m_protect->setObjectName(QStringLiteral("protectBox"));
    m_apply = addWrappedCheckBox(translate(u"ID_APPLYCHANGE"));
    m_apply->setObjectName(QStringLiteral("applyBox"));
    // Stays disabled except for a protected category whose parent is not protected, the one case
    // where its own protection can be taken off here.
    m_apply->setEnabled(false);
    m_format = makeFormatLine(document, this);
    contentLayout()->addWidget(m_format);
    contentLayout()->addStretch(1);

    addRequiredField(m_name);
    setOkButtonMode(OkButtonHidden);

    DataLib& archive = document.archive();
    if (mode == NewCategory) {
        // In this mode the identifier names the parent-to-be; 0 finds no category, and the icon
        // then starts at 0.
        m_categoryId = targetCategory(document);
        const Category* target = archive.findCategory(m_categoryId);
        m_icon->setIconNumber(target ? target->icon() : 0);
        // Inside a protected category the new one must be protected too, so the box is ticked and
        // fixed.
        if (target && target->encrypted() != 0) {
            m_protect->setChecked(true);
            m_protect->setEnabled(false);
        }
        // At the top level the first form is proposed.
        fillForms(target ? target->defaultForm() : -1);
    } else {
        m_categoryId = document.selection().currentId();
        const Category* category = archive.findCategory(m_categoryId);
        if (category) {
            m_name->setText(toQString(category->name()));
            m_icon->setIconNumber(category->icon());
            const bool isProtected = category->encrypted() != 0;
            m_protect->setChecked(isProtected);
            const Category* parentCategory = archive.findCategory(category->parentCategory());
            // The protection is governed by the parent, so the box only shows the category's state
            // and cannot be changed.
            if (parentCategory && parentCategory->encrypted() != 0) {
                m_protect->setEnabled(false);
            } else if (isProtected) {
                m_apply->setEnabled(true);
                // Preset, so that clearing the protect box also unprotects the content unless the
                // user unticks this one.
                m_apply->setChecked(true);
            }
            fillForms(category->defaultForm());
        } else {
            fillForms(0);
        }
    }
    // Uses clicked rather than toggled: setChecked() from code does not send it, so neither
    // filling the controls nor undoing a click asks for a password.
    connect(m_protect, &QCheckBox::clicked, this, &CCategoryDlg::onProtectClicked);
    setMinimumWidth(360);
    resize(420, sizeHint().height());
    m_name->setFocus(Qt::OtherFocusReason);
}

// A QCheckBox does not wrap its own text, so the text sits in a label beside it. Each of the two
// carries the other as a property, which lets one event filter serve every such pair without a
// list of them.
QCheckBox* CCategoryDlg::addWrappedCheckBox(const QString& text)
{
    auto* box = new QCheckBox(this);
    auto* label = new QLabel(text, this);
    label->setWordWrap(true);
    label->setBuddy(box);
    label->setProperty("toggles", QVariant::fromValue<QObject*>(box));
    box->setProperty("label", QVariant::fromValue<QObject*>(label));
    label->installEventFilter(this);
    box->installEventFilter(this);
    auto* row = new QHBoxLayout;
    row->addWidget(box, 0, Qt::AlignTop);
    row->addWidget(label, 1);
    contentLayout()->addLayout(row);
    return box;
}

bool CCategoryDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        // Only the label has this property. For a release on the box itself the cast gives null,
        // and the event goes on to the box as usual.
        if (auto* box = qobject_cast<QCheckBox*>(watched->property("toggles").value<QObject*>())) {
            if (box->isEnabled())
                box->click();
            // The release is consumed even when the box is disabled; click() otherwise sends
            // clicked, so the label leads to the same password question as the box.
            return true;
        }
    } else if (event->type() == QEvent::EnabledChange) {
        // Only the box has this property, so the label's own EnabledChange ends here and the two
        // don't trigger each other.
        if (auto* label = qobject_cast<QLabel*>(watched->property("label").value<QObject*>()))
            label->setEnabled(static_cast<QWidget*>(watched)->isEnabled());
    }
    return CDialogBase::eventFilter(watched, event);
}

void CCategoryDlg::fillForms(int32_t selectForm)
{
    std::vector<Form*> forms = m_document.archive().listForms();
    // Sorted by the user's locale; forms with equal names keep the archive's order. The list keeps
    // just names and identifiers, not the pointers.
    std::stable_sort(forms.begin(), forms.end(), [](const Form* a, const Form* b) {
        return QString::localeAwareCompare(toQString(a->name()), toQString(b->name())) < 0;
    });
    for (const Form* f : forms)
        m_forms->addItem(toQString(f->name()), f->id());
    // A negative value asks for the first form in sorted order, or no choice in an empty list. An
    // identifier not in the list makes findData return -1, which leaves nothing chosen.
    if (selectForm < 0)
        m_forms->setCurrentIndex(m_forms->count() > 0 ? 0 : -1);
    else
        m_forms->setCurrentIndex(m_forms->findData(selectForm));
}

int32_t CCategoryDlg::selectedForm() const
{
    return m_forms->currentIndex() >= 0 ? m_forms->currentData().toInt() : 0;
}

void CCategoryDlg::onProtectClicked(bool checked)
{
    // The signal comes after the box has changed, so a cancelled question sets it back to the
    // opposite of checked.
    if (!confirmProtectionChange(m_document, this, checked)) {
        // The click is undone: the box keeps the state it had.
        m_protect->setChecked(!checked);
    }
}

void CCategoryDlg::applyProtection(Category& category) const
{
    // Protecting passes true for the content whatever the apply box says. In a new category the
    // apply box is never enabled and stays unticked, so an unticked protect box gives 0 and false.
    if (m_protect->isChecked())
        (void)category.setProtection(1, true);
    else
        (void)category.setProtection(0, m_apply->isChecked());
}

void CCategoryDlg::accept()
{
    const QString name = m_name->text();
    if (name.isEmpty()) {
        (void)CPrompt::message(this, QMessageBox::Warning, translate(u"STR_CATEGORY_ERROR_NOCATNAME"));
        m_name->setFocus(Qt::OtherFocusReason);
        return;
    }
    DataLib& archive = m_document.archive();
    CKestrovaDoc::PendingChange change;
    if (m_mode == NewCategory) {
        // The category is filled in completely before it is inserted, so the archive doesn't hold
        // a half-set one. Its identifier is kept apart for use after the pointer has been handed
        // to insertObject.
        auto category = std::make_unique<Category>(&archive);
        const int32_t id = archive.newId(KIND_CATEGORY);
        (void)category->setId(id);
        (void)category->setName(toDLString(name));
        category->setParent(m_categoryId);
        category->setIcon(m_icon->iconNumber());
        category->setDefaultForm(selectedForm());
        applyProtection(*category);
        const int code = archive.insertObject(category);
        // On failure the dialog stays open with the input kept, and createdId() still gives 0.
        if (code != DL_OK) {
            showArchiveFailure(this, code);
            return;
        }
        m_createdId = id;
        change.kind = CKestrovaDoc::ChangeAdded;
        change.objectId = id;
        change.parentId = m_categoryId;
        change.icon = m_icon->iconNumber();
        change.objectKind = KIND_CATEGORY;
        change.name = name;
    } else {
        // Looked up again by identifier, as no pointer is kept from the constructor; if the
        // category is gone, the failure is shown and the dialog stays open.
        Category* category = archive.findCategory(m_categoryId);
        if (!category) {
            showArchiveFailure(this, DL_NO_CATEGORY);
            return;
        }
        (void)category->setName(toDLString(name));
        category->setIcon(m_icon->iconNumber());
        // A default form no longer in the archive stays until one is chosen.
        if (m_forms->currentIndex() >= 0)
            category->setDefaultForm(selectedForm());
        applyProtection(*category);
        change.kind = CKestrovaDoc::ChangeChanged;
        change.objectId = m_categoryId;
        change.icon = m_icon->iconNumber();
        change.objectKind = KIND_CATEGORY;
        change.name = name;
    }
    // Must be set before finish(), whose view update is what brings the change to the tree.
    m_document.setPendingChange(change);
    CDialogBase::accept();
    finish();
}

void CCategoryDlg::finish()
{
    // Comes first, so that the views are redrawn with the protection just applied.
    m_document.refreshProtectedIds();
    m_document.updateAllViews();
}
