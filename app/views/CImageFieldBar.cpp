#include "app/views/CImageFieldBar.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <memory>

#include "Common/DataLib/AttachedFile.h"
#include "Common/DataLib/ErrorCode.h"
#include "Common/DataLib/FieldValue.h"
#include "Common/DataLib/Item.h"
#include "app/CIconSet.h"
#include "app/CKestrovaMenu.h"
#include "app/CPrompt.h"
#include "app/TextConversion.h"
#include "app/controls/CEditMy.h"
#include "app/controls/ColourRef.h"
#include "app/CPictureBitmap.h"

namespace {

// The open dialog's filters, in their order: the text shown, then the
// patterns Qt matches.
const QString kPictureFilter = QStringLiteral("All pictures (*.jpeg *.jpg *.png *.tiff *.bmp *.jbg);;"
                                              "jpeg files(*.jpg; *.jpeg) (*.jpg *.jpeg);;"
                                              "png files(*.png);;"
                                              "tiff files(*.tiff);;"
                                              "bmp files(*.bmp);;"
                                              "jbig files(*.jbg)");

// The largest picture file read for scaling down.
constexpr qint64 kLargestSource = 256LL * 1024 * 1024;

// Texts of the language table can carry '&' shortcut marks, which would show up as plain
// characters in tool tips, captions and messages.
QString plain(QString text)
{
    return text.remove(QLatin1Char('&'));
}

// The three button pictures, 16 x 16 (resources/icons/picture/): an opening
// folder with a plus, a floppy disk, a red cross.
QIcon buttonIcon(int id)
{
    const char* name = id == CImageFieldBar::kInsertId   ? "insert"
                       : id == CImageFieldBar::kSaveAsId ? "save-as"
                                                         : "remove";
    const QString path = QStringLiteral(":/icons/picture/%1.svg").arg(QString::fromLatin1(name));
    QIcon icon;
    icon.addPixmap(CIconSet::renderSvg(path, 16));
    icon.addPixmap(CIconSet::renderSvg(path, 32));
    return icon;
}

// Gives an empty array on failure, which encodeWithin() takes as the sign to stop.
QByteArray encodeJpeg(const QImage& image, int quality)
{
    QByteArray out;
    QBuffer buffer(&out);
    if (!buffer.open(QIODevice::WriteOnly))
        return {};
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(image))
        return {};
    return out;
}

} // namespace

CImageFieldBar::CImageFieldBar(CKestrovaMenu& document, int32_t itemId, int32_t fieldId, CEditMy* nameBox,
                               uint32_t backgroundColour, QWidget* parent)
    : QWidget(parent), m_document(document), m_itemId(itemId), m_fieldId(fieldId), m_nameBox(nameBox),
      m_background(backgroundColour)
{
    setObjectName(QStringLiteral("imageFieldBar_%1").arg(fieldId));
    resize(kWidth, kHeight);
    const struct {
        int id;
        QToolButton** slot;
    } buttons[] = {{kInsertId, &m_insert}, {kSaveAsId, &m_saveAs}, {kRemoveId, &m_remove}};
    // The buttons sit side by side at x = 0, 20 and 40, in the order of the table above.
    int x = 0;
    for (const auto& entry : buttons) {
        auto* button = new QToolButton(this);
        button->setObjectName(QStringLiteral("imageButton%1").arg(entry.id));
        button->setProperty("controlId", entry.id);
        button->setAutoRaise(true);
        button->setIcon(buttonIcon(entry.id));
        button->setIconSize(QSize(16, 16));
        button->setGeometry(x, 0, 20, kHeight);
        button->setFocusPolicy(Qt::TabFocus);
        *entry.slot = button;
        x += 20;
    }
    m_insert->setToolTip(plain(m_document.translate(u"ID_INS_IMG")));
    m_saveAs->setToolTip(plain(m_document.translate(u"ID_BTN_SAVEAS")));
    m_remove->setToolTip(plain(m_document.translate(u"ID_REM_IMG")));
    connect(m_insert, &QToolButton::clicked, this, &CImageFieldBar::insertPicture);
    connect(m_saveAs, &QToolButton::clicked, this, &CImageFieldBar::savePictureAs);
    connect(m_remove, &QToolButton::clicked, this, &CImageFieldBar::removePicture);
    updateButtons();
}

QToolButton* CImageFieldBar::button(int id) const
{
    switch (id) {
    case kInsertId: return m_insert;
    case kSaveAsId: return m_saveAs;
    case kRemoveId: return m_remove;
    default: return nullptr;
    }
}

void CImageFieldBar::updateButtons()
{
    // Insert is left alone, since it can be used with or without a picture in the field. Without a
    // name box the other two stay disabled.
    const bool hasPicture = m_nameBox != nullptr && !m_nameBox->text().isEmpty();
    m_saveAs->setEnabled(hasPicture);
    m_remove->setEnabled(hasPicture);
}

void CImageFieldBar::paintEvent(QPaintEvent* event)
{
    (void)event;
    QPainter painter(this);
    painter.fillRect(rect(), colourFromRef(m_background));
}

// Tries quality 85, then 75 at full size, and from then on shrinks the canvas at 75 until the
// bytes fit. The result is empty when the image is null, encoding fails or 40 attempts do not
// suffice.
QByteArray CImageFieldBar::encodeWithin(const QImage& image, qint64 limit)
{
    if (image.isNull() || limit <= 0)
        return {};
    // JPEG has no transparency: transparent parts become white.
    QImage canvas(image.size(), QImage::Format_RGB32);
    if (canvas.isNull())
        return {};
    canvas.fill(Qt::white);
    {
        // The block ends the painter before the canvas is encoded and replaced.
        QPainter painter(&canvas);
        painter.drawImage(0, 0, image);
    }
    int quality = 85;
    for (int attempt = 0; attempt < 40; ++attempt) {
        const QByteArray bytes = encodeJpeg(canvas, quality);
        if (bytes.isEmpty())
            return {};
        if (bytes.size() <= limit)
            return bytes;
        if (quality > 75) {
            quality = 75;
            continue;
        }
        // The encoded size follows the area closely: shrink both sides by
        // the square root of the ratio, a little more to converge quickly.
        const double factor =
            std::min(0.9, std::sqrt(static_cast<double>(limit) / static_cast<double>(bytes.size())) * 0.95);
        // With 4 times the allowed bytes the factor is 0.5 * 0.95 = 0.475, so 4000 x 3000 becomes
        // 1900 x 1425. Just over the limit, 0.9 applies instead, so each round shrinks noticeably.
        // max() keeps a thin picture from reaching a side of 0.
        const int width = std::max(1, static_cast<int>(canvas.width() * factor));
        const int height = std::max(1, static_cast<int>(canvas.height() * factor));
        // Only a 1 x 1 canvas stays the same size here, and it cannot shrink further.
        if (width == canvas.width() && height == canvas.height())
            return {};
        canvas = canvas.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return {};
}

// Shows its own message on each failure, so the caller just returns on false. Both ways of storing
// end in setFieldPicture(): by path alone for a file within the limit, by name and content for a
// scaled one.
bool CImageFieldBar::storePicture(Item& item, const QString& chosen)
{
    QWidget* parent = m_document.dialogParent();
    const QString failed = m_document.translate(u"STR_ERROR_OPEN_FILE");
    const QFileInfo info(chosen);
    // A file of exactly kLargestPicture bytes is still stored as it is.
    if (!info.isFile() || info.size() <= kLargestPicture) {
        // Storing reports a file that cannot be read.
        if (item.setFieldPicture(m_fieldId, FILE_TYPE_PICTURE, toDLString(chosen)) == DL_OK)
            return true;
        CPrompt::message(parent, QMessageBox::Warning, failed);
        return false;
    }
    if (!m_document.settings().flag(CSettings::PicResize)) {
        CPrompt::message(parent, QMessageBox::Warning,
                         QStringLiteral("The picture \"%1\" is %2 bytes large; a picture of an item may hold at "
                                        "most %3 bytes, so it was not inserted.\n\nTurn on \"%4\" in the options "
                                        "to have larger pictures scaled down when they are inserted.")
                             .arg(info.fileName())
                             .arg(info.size())
                             .arg(kLargestPicture)
                             .arg(plain(m_document.translate(u"ID_CHK_PICRESIZE"))));
        return false;
    }
    QFile source(chosen);
    QImage image;
    // A source above 256 MB is not read into memory. It leaves the image null, as a file that
    // cannot be opened does, and encodeWithin() turns that into an empty result, so one message
    // covers these cases.
    if (info.size() <= kLargestSource && source.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = source.readAll();
        image = CPictureBitmap::decodeImage(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                            static_cast<size_t>(bytes.size()));
    }
    const QByteArray scaled = encodeWithin(image, kLargestPicture);
    if (scaled.isEmpty()) {
        CPrompt::message(parent, QMessageBox::Warning, failed + QStringLiteral("\n\n") + chosen);
        return false;
    }
    // The scaled picture stays in memory until the save stores it.
    auto content = std::make_shared<ByteBuffer>(reinterpret_cast<const uint8_t*>(scaled.constData()),
                                                reinterpret_cast<const uint8_t*>(scaled.constData()) + scaled.size());
    // The content is now JPEG, so the suffix must say so: trip.old.bmp becomes trip.old.jpg, since
    // only the last suffix is cut.
    const QString name = info.completeBaseName() + QStringLiteral(".jpg");
    if (item.setFieldPicture(m_fieldId, FILE_TYPE_PICTURE, toDLString(name), std::move(content)) == DL_OK)
        return true;
    CPrompt::message(parent, QMessageBox::Warning, failed);
    return false;
}

void CImageFieldBar::insertPicture()
{
    Item* item = m_document.archive().itemById(m_itemId);
    if (item == nullptr || m_nameBox == nullptr)
        return;
    const QString chosen = CPrompt::openFileName(m_document.dialogParent(), plain(m_document.translate(u"ID_INS_IMG")),
                                                 CKestrovaDoc::documentsFolder(), kPictureFilter);
    if (chosen.isEmpty() || !storePicture(*item, chosen))
        return;
    const FieldValue* value = item->findValue(m_fieldId);
    m_nameBox->setText(value != nullptr ? toQString(value->text()) : QFileInfo(chosen).fileName());
    m_document.selection().setShownItemUnsaved(true);
    updateButtons();
    emit pictureChanged();
}

void CImageFieldBar::savePictureAs()
{
    Item* item = m_document.archive().itemById(m_itemId);
    if (item == nullptr || m_nameBox == nullptr || m_nameBox->text().isEmpty())
        return;
    const QString start = QDir(CKestrovaDoc::documentsFolder()).filePath(m_nameBox->text());
    const QString path = CPrompt::saveFileName(m_document.dialogParent(), plain(m_document.translate(u"ID_BTN_SAVEAS")),
                                               start, m_document.translate(u"STR_FILTER_ALLFILES"));
    if (path.isEmpty())
        return;
    ByteBuffer bytes;
    // Never over the open archive: the contents of its attached files are
    // read from it, so replacing it would lose them all.
    bool written = !m_document.isArchiveFile(path) && item->fieldFileData(m_fieldId, bytes) == DL_OK;
    if (written) {
        QSaveFile file(path);
        written = file.open(QIODevice::WriteOnly) &&
                  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) ==
                      static_cast<qint64>(bytes.size()) &&
                  file.commit();
    }
    if (!written)
        CPrompt::message(m_document.dialogParent(), QMessageBox::Warning, m_document.translate(u"STR_ERROR_SAVEAS"));
}

void CImageFieldBar::removePicture()
{
    Item* item = m_document.archive().itemById(m_itemId);
    if (item == nullptr || m_nameBox == nullptr)
        return;
    const QString question = m_document.translate(u"STR_QUESTION_DEL_FILE");
    if (CPrompt::message(m_document.dialogParent(), QMessageBox::Warning, question, QMessageBox::Yes | QMessageBox::No,
                         QMessageBox::No) != QMessageBox::Yes)
        return;
    if (item->clearFieldPicture(m_fieldId) != DL_OK)
        return;
    m_nameBox->setText(QString());
    m_document.selection().setShownItemUnsaved(true);
    updateButtons();
    emit pictureChanged();
}
