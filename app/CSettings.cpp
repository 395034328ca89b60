/*
 * Keeps the settings in two arrays indexed by Key, with one constant table giving each entry's
 * stored name, kind and default. load() fills a separate object that starts at the defaults and
 * copies it over this one only when the required entries were read, so a half-read file never
 * shows. save() writes entry by entry through saveOne(). The settings file and the documents
 * folder can be redirected for the whole process, which affects later calls only.
 */
#include "app/CSettings.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QVariant>

#include <limits>

namespace {

// One row of the table. Only the default that fits the kind matters: number for numbers and flags,
// text for texts.
struct Entry {
    const char* name;
    CSettings::Kind kind;
    int32_t number;   // default of numbers and flags
    const char* text; // default of texts (OpenFile: computed)
};

using K = CSettings::Kind;

// In table order; the order of CSettings::Key.
constexpr Entry kEntries[CSettings::KeyCount] = {
    {"ShowingItemFullScreen", K::Flag, 0, nullptr},
    {"ShowFullScreenView", K::Number, 0, nullptr},
    {"ShowToolBarTop", K::Flag, 0, nullptr},
    {"ShowToolBarBottom", K::Flag, 1, nullptr},
    {"AutoLock", K::Flag, 0, nullptr},
    {"AutoLockMinutes", K::Number, 10, nullptr},
    {"AutoSave", K::Flag, 0, nullptr},
    {"AutoSaveMinutes", K::Number, 5, nullptr},
    {"ViewTreeSize", K::Number, 100, nullptr},
    {"PicResize", K::Flag, 1, nullptr},
    {"ViewListMode", K::Number, 3, nullptr},
    {"ColorBackGround", K::Number, 0xFFFFFF, nullptr},
    {"ColorBgSel", K::Number, 0xF0C8B4, nullptr},
    {"ColorTextEncrypt", K::Number, 0x0000FF, nullptr},
    {"ColorTextItem", K::Number, 0x808000, nullptr},
    {"ColorTextCategory", K::Number, 0x808000, nullptr},
    {"ColorPreddefItemBg", K::Number, 0x84D7FB, nullptr},
    {"ColorPreddefItemValue", K::Number, 0x400080, nullptr},
    {"FontPreddefValueEffect", K::Number, 0, nullptr},
    {"FontPreddefValueSize", K::Number, 16, nullptr},
    {"ColorPreddefItemField", K::Number, 0xA00000, nullptr},
    {"FontPreddefFieldEffect", K::Number, 0, nullptr},
    {"FontPreddefFieldSize", K::Number, 16, nullptr},
    {"OpenFile", K::Text, 0, nullptr},
    {"LanguageName", K::Text, 0, "English (Default)"},
    {"FontPreddefValueName", K::Text, 0, "Tahoma"},
    {"FontPreddefFieldName", K::Text, 0, "Tahoma"},
    // Read on their own (see CSettings::isLaterAddition).
    {"LockOnScreenLock", K::Flag, 1, nullptr},
    {"LockBeforeSleep", K::Flag, 1, nullptr},
    {"ClipboardSeconds", K::Number, 20, nullptr},
};

// The first entry that is read on its own.
constexpr int kFirstLaterAddition = CSettings::LockOnScreenLock;

// A static inside a function is built on first use, so the path can be set or read whatever the
// order of static initialization.
QString& storeFileOverride()
{
    static QString path;
    return path;
}

QString& documentsFolderOverride()
{
    static QString path;
    return path;
}

// A stored number: any integer a 32-bit value holds, signed or unsigned.
bool readNumber(const QVariant& value, int32_t& out)
{
    bool ok = false;
    const qlonglong number = value.toLongLong(&ok);
    // The upper limit is the unsigned one, so a value written as unsigned is accepted too:
    // 4294967295 passes and 4294967296 is refused.
    if (!ok || number < std::numeric_limits<int32_t>::min() || number > std::numeric_limits<uint32_t>::max())
        return false;
    // Going through the unsigned type keeps the low 32 bits: both 4294967295 and -1 end up as -1.
    out = static_cast<int32_t>(static_cast<uint32_t>(number));
    return true;
}

} // namespace

CSettings::CSettings()
{
    resetToDefaults();
}

const char* CSettings::name(Key key)
{
    // The key indexes the table directly, so it must be a real entry and not KeyCount.
    return kEntries[key].name;
}

CSettings::Kind CSettings::kind(Key key)
{
    return kEntries[key].kind;
}

bool CSettings::isLaterAddition(Key key)
{
    // Works by position: entries from LockOnScreenLock onwards count as later ones, so a new
    // optional entry belongs after it and a required one before it.
    return key >= kFirstLaterAddition;
}

int32_t CSettings::number(Key key) const
{
    return m_numbers[key];
}

const QString& CSettings::text(Key key) const
{
    return m_texts[key];
}

void CSettings::setNumber(Key key, int32_t value)
{
    // Flags are brought to 0 or 1 here, also when read from a file: 7 becomes 1. Numbers are kept
    // as given, with no range check.
    m_numbers[key] = kEntries[key].kind == Kind::Flag ? (value != 0 ? 1 : 0) : value;
}

void CSettings::setText(Key key, const QString& value)
{
    m_texts[key] = value;
}

void CSettings::resetToDefaults()
{
    for (int i = 0; i < KeyCount; ++i) {
        m_numbers[i] = kEntries[i].number;
        m_texts[i] = kEntries[i].text ? QString::fromLatin1(kEntries[i].text) : QString();
    }
    // Comes after the loop, which leaves this text empty because its table row has none. The path
    // follows the documents folder in force at this moment, so a redirected folder must be set
    // before the object is built or reset.
    m_texts[OpenFile] = defaultOpenFile();
}

bool CSettings::load(QSettings& store)
{
    store.beginGroup(QLatin1String(kGroup));
    CSettings read;
    // A store that already reports an error skips both loops below and ends in the defaults.
    bool complete = store.status() == QSettings::NoError;
    // Reads one entry into "read"; false when it is missing or unreadable.
    const auto readOne = [&store, &read](int i) {
        const QVariant value = store.value(QLatin1String(kEntries[i].name));
        if (!value.isValid())
            return false;
        if (kEntries[i].kind == Kind::Text) {
            // A text must be a single string (the file format would turn an
            // unquoted list into several values).
            if (value.typeId() == QMetaType::QStringList || !value.canConvert<QString>())
                return false;
            read.m_texts[i] = value.toString();
            return true;
        }
        int32_t number = 0;
        if (!readNumber(value, number))
            return false;
        // Goes through setNumber() so that a flag stored as 5 is read as 1.
        read.setNumber(static_cast<Key>(i), number);
        return true;
    };
    // Stops at the first entry that fails; the loop for the later entries is then skipped as well.
    for (int i = 0; i < kFirstLaterAddition && complete; ++i)
        complete = readOne(i);
    // A later entry that is missing or unreadable keeps its default in
    // "read".
    for (int i = kFirstLaterAddition; i < KeyCount && complete; ++i)
        (void)readOne(i);
    // Reached on every path, so the caller gets the store back in the group it came with.
    store.endGroup();
    if (complete)
        *this = read;
    else
        resetToDefaults();
    return complete;
}

void CSettings::save(QSettings& store) const
{
    for (int i = 0; i < KeyCount; ++i)
        saveOne(store, static_cast<Key>(i));
    // Writes the changes to the file now. saveOne() alone does not, and leaves the moment to
    // QSettings.
    store.sync();
}

void CSettings::saveOne(QSettings& store, Key key) const
{
    // Groups nest in QSettings, so the store must be at its top level here; inside another group
    // the entry would land in a subgroup.
    store.beginGroup(QLatin1String(kGroup));
    if (kEntries[key].kind == Kind::Text)
        store.setValue(QLatin1String(kEntries[key].name), m_texts[key]);
    else
        store.setValue(QLatin1String(kEntries[key].name), m_numbers[key]);
    store.endGroup();
}

void CSettings::setStoreFile(const QString& path)
{
    storeFileOverride() = path;
}

QString CSettings::storeFile()
{
    if (!storeFileOverride().isEmpty())
        return storeFileOverride();
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/kestrova/kestrova.conf");
}

std::unique_ptr<QSettings> CSettings::openStore()
{
    // Each call makes a new object owned by the caller; one opened earlier keeps its file when
    // setStoreFile() changes the path.
    return std::make_unique<QSettings>(storeFile(), QSettings::IniFormat);
}

QString CSettings::documentsFolder()
{
    QString folder = documentsFolderOverride();
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    // defaultOpenFile() appends the file name directly and relies on this: /home/user/Documents
    // becomes /home/user/Documents/ and then /home/user/Documents/sample.arch.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

void CSettings::setDocumentsFolder(const QString& folder)
{
    documentsFolderOverride() = folder;
}

QString CSettings::defaultOpenFile()
{
    return documentsFolder() + QStringLiteral("sample.arch");
}
