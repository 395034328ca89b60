#pragma once

// Set-up shared by the item view tests: an archive with one form that has a
// field of every type, items filled in through it, pictures made on the
// fly, and a document started with the real main frame.

#include <QApplication>
#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QString>

#include <memory>

#include "Common/DataLib/AttachedFile.h"
#include "Common/DataLib/Category.h"
#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/Field.h"
#include "Common/DataLib/Form.h"
#include "Common/DataLib/Item.h"
#include "app/CKestrovaMenu.h"
#include "app/CMainFrame.h"
#include "app/views/CViewItem.h"
#include "app/views/CViewTree.h"
#include "tests/app/FrameTestSupport.h"

namespace itemtest {

using apptest::dl;

constexpr int32_t kCards = 100000021;    // "Cards"
constexpr int32_t kVault = 100000022;    // "Vault" (protected)
constexpr int32_t kForm = 300000901;     // "Everything"
constexpr int32_t kName = 400000901;     // TextBox, one line
constexpr int32_t kNotes = 400000902;    // TextBox, three lines
constexpr int32_t kPassword = 400000903; // Password
constexpr int32_t kActive = 400000904;   // CheckBox
constexpr int32_t kKind = 400000905;     // ComboBox: Visa, Mastercard, Amex
constexpr int32_t kColour = 400000906;   // RadioButton: Red, Green, Blue
constexpr int32_t kPhoto = 400000907;    // Image
constexpr int32_t kNumber = 400000908;   // TextBox, one line, last
constexpr int32_t kFull = 200000901;     // "Visa card": every field filled, a 400 x 300 photo
constexpr int32_t kEmpty = 200000902;    // "Blank card": only the number
constexpr int32_t kSecret = 200000903;   // "Safe code" in the protected Vault
constexpr const char* kArchivePassword = "open sesame";
constexpr int kFontSize = 16;

// A picture file of the given size: a blue frame around a yellow field with
// a red diagonal, so that scaling shows.
inline bool writePicture(const QString& path, int width, int height, const char* format = "png")
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(250, 220, 80));
    QPainter painter(&image);
    painter.setPen(QPen(QColor(30, 60, 200), std::max(2, width / 40)));
    painter.drawRect(image.rect().adjusted(1, 1, -2, -2));
    painter.setPen(QPen(QColor(200, 30, 30), std::max(2, width / 60)));
    painter.drawLine(0, 0, width - 1, height - 1);
    painter.end();
    QImageWriter writer(path, format);
    return writer.write(image);
}

// A photo-like file that does not compress: random colours everywhere.
inline bool writeNoisePhoto(const QString& path, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(1234);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = 0xFF000000u | (random.generate() & 0xFFFFFFu);
    }
    QImageWriter writer(path, "png");
    writer.setCompression(0);
    return writer.write(image);
}

// The archive: Cards (Visa card, Blank card) and the protected Vault (Safe
// code), every item with the form "Everything". photoPath names the picture
// of the Visa card (written when missing). Saved to path.
inline bool makeArchive(const QString& path, const QString& photoPath)
{
    if (!QFile::exists(photoPath) && !writePicture(photoPath, 400, 300))
        return false;
    DataLib lib;
    if (lib.newArchive(true, dl("English (Default)"), 156, "XMLFORMS") != 0)
        return false;
    auto form = std::make_unique<Form>(&lib);
    if (form->setId(kForm) != 0 || form->setName(dl("Everything")) != 0)
        return false;
    struct FieldPlan {
        int32_t id;
        const char* name;
        int32_t type;
        int32_t lines;
        std::vector<const char*> choices;
    };
    const FieldPlan plans[] = {
        {kName, "Name", FIELD_TEXTBOX, 1, {}},
        {kNotes, "Notes", FIELD_TEXTBOX, 3, {}},
        {kPassword, "Password", FIELD_PASSWORD, 1, {}},
        {kActive, "Active", FIELD_CHECKBOX, 1, {}},
        {kKind, "Kind", FIELD_COMBOBOX, 1, {"Visa", "Mastercard", "Amex"}},
        {kColour, "Colour", FIELD_RADIOBUTTON, 1, {"Red", "Green", "Blue"}},
        {kPhoto, "Photo", FIELD_IMAGE, 1, {}},
        {kNumber, "Card number", FIELD_TEXTBOX, 1, {}},
    };
    for (const FieldPlan& plan : plans) {
        auto field = std::make_unique<Field>(&lib);
        if (field->setId(plan.id) != 0 || field->setName(dl(plan.name)) != 0 || field->setType(plan.type) != 0)
            return false;
        field->setLinesShow(plan.lines);
        field->setLinesEdit(plan.lines);
        for (const char* choice : plan.choices) {
            if (field->addPredefinedValue(dl(choice)) != 0)
                return false;
        }
        if (form->addField(field) != 0)
            return false;
    }
    if (lib.insertObject(form) != 0)
        return false;

    const auto addCategory = [&](int32_t id, const char* name) {
        auto category = std::make_unique<Category>(&lib);
        if (category->setId(id) != 0 || category->setName(dl(name)) != 0)
            return false;
        category->setDefaultForm(kForm);
        category->setIcon(7);
        return category->setProtection(0, false) == 0 && lib.insertObject(category) == 0;
    };
    const auto addItem = [&](int32_t id, int32_t category, const char* name) -> Item* {
        auto item = std::make_unique<Item>(&lib);
        if (item->setId(id) != 0 || item->setName(dl(name)) != 0)
            return nullptr;
        item->setCategory(category);
        item->setForm(kForm);
        item->setIcon(86);
        item->setLabelFont(FontSpec(dl("DejaVu Sans"), kFontSize, 0x800000, FONT_BOLD));
        item->setValueFont(FontSpec(dl("DejaVu Sans"), kFontSize, 0x202020, 0));
        item->setBackgroundColour(0xFFF4E8); // light blue (0x00BBGGRR)
        item->setFieldDisplay(LABELS_LEFT);
        if (item->setProtection(0) != 0)
            return nullptr;
        Item* raw = item.get();
        return lib.insertObject(item) == 0 ? raw : nullptr;
    };
    if (!addCategory(kCards, "Cards") || !addCategory(kVault, "Vault"))
        return false;
    Item* full = addItem(kFull, kCards, "Visa card");
    Item* empty = addItem(kEmpty, kCards, "Blank card");
    Item* secret = addItem(kSecret, kVault, "Safe code");
    if (full == nullptr || empty == nullptr || secret == nullptr)
        return false;
    const std::pair<int32_t, const char*> values[] = {
        {kName, "J. Smith"},   {kNotes, "Limit 2000"}, {kPassword, "s3cret!"},           {kActive, "1"},
        {kKind, "Mastercard"}, {kColour, "Green"},     {kNumber, "4111 1111 1111 1111"},
    };
    for (const auto& [field, text] : values) {
        if (full->setValue(field, dl(text)) != 0)
            return false;
    }
    if (full->setFieldPicture(kPhoto, FILE_TYPE_PICTURE, toDLString(photoPath)) != 0)
        return false;
    if (empty->setValue(kNumber, dl("42")) != 0 || empty->setValue(kActive, dl("0")) != 0)
        return false;
    if (secret->setValue(kPassword, dl("1234")) != 0 || secret->setValue(kName, dl("Front door")) != 0)
        return false;
    Category* vault = lib.findCategory(kVault);
    if (lib.enterPassword(dl(kArchivePassword)) != 0 || vault == nullptr || vault->setProtection(1, true) != 0)
        return false;
    return lib.saveArchiveAs(toDLString(path)) == 0;
}

// Answers the next dialog, when it is the password dialog, with the
// archive's password (or cancels it).
inline void queuePassword(bool right)
{
    frametest::queuePasswordAnswer(right, nullptr, kArchivePassword);
}

// The row of a field whose value control has the given control number
// (the first such row), or nullptr.
inline const CViewItem::ItemViewRow* rowOf(const CViewItem& view, int32_t fieldId, int controlId = 0)
{
    for (const auto& row : view.rows()) {
        if (row.fieldId == fieldId && (controlId == 0 || row.controlId == controlId))
            return &row;
    }
    return nullptr;
}

// Selects the item in the tree; the item view that shows it.
inline CViewItem* showItem(CMainFrame& frame, int32_t itemId)
{
    if (!frame.viewTree()->selectNode(itemId))
        return nullptr;
    QApplication::processEvents();
    return frame.viewItem();
}

} // namespace itemtest
