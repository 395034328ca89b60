#pragma once

// Shared set-up of the application tests: a temporary folder with a settings
// file, a program folder (Language, Forms) and a documents folder, and small
// archives made through the archive library.

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

#include "Common/DataLib/Category.h"
#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/Item.h"
#include "app/CKestrovaDoc.h"
#include "app/CPrompt.h"
#include "app/CSettings.h"
#include "app/TextConversion.h"
#include "tests/app/PromptTestSupport.h"

namespace apptest {

inline bool copyFolder(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    const QDir source(from);
    for (const QString& name : source.entryList(QDir::Files)) {
        if (!QFile::copy(source.filePath(name), to + QLatin1Char('/') + name))
            return false;
    }
    return true;
}

// One test's world. Made fresh for every test function (init()), so that no
// settings, archives or answers leak from one to the next.
class Environment {
public:
    Environment()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        const QString root = m_dir->path();
        QDir().mkpath(root + QStringLiteral("/program"));
        QDir().mkpath(root + QStringLiteral("/documents"));
        copyFolder(QStringLiteral(KESTROVA_SOURCE_DIR "/resources/Language"),
                   root + QStringLiteral("/program/Language"));
        copyFolder(QStringLiteral(KESTROVA_SOURCE_DIR "/resources/forms"), root + QStringLiteral("/program/Forms"));
        CSettings::setStoreFile(settingsFile());
        CSettings::setDocumentsFolder(root + QStringLiteral("/documents"));
        CKestrovaDoc::setProgramFolder(root + QStringLiteral("/program"));
        CKestrovaDoc::setMillisecondsPerMinute(60000);
        resetPrompts();
    }
    ~Environment()
    {
        CPrompt::reset();
        CSettings::setStoreFile(QString());
        CSettings::setDocumentsFolder(QString());
        CKestrovaDoc::setProgramFolder(QString());
        CKestrovaDoc::setMillisecondsPerMinute(60000);
    }

    QString path(const QString& name) const { return m_dir->path() + QLatin1Char('/') + name; }
    QString settingsFile() const { return path(QStringLiteral("settings.conf")); }
    QString documents() const { return path(QStringLiteral("documents/")); }

    // Writes the whole settings table (defaults) with the given changes.
    void writeSettings(const std::function<void(CSettings&)>& change) const
    {
        CSettings settings;
        change(settings);
        QSettings store(settingsFile(), QSettings::IniFormat);
        settings.save(store);
    }

    CSettings readSettings(bool* complete = nullptr) const
    {
        CSettings settings;
        QSettings store(settingsFile(), QSettings::IniFormat);
        const bool all = settings.load(store);
        if (complete)
            *complete = all;
        return settings;
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

inline DLString dl(const char* utf8)
{
    return DLString::fromUtf8(utf8);
}

constexpr int32_t kCategoryId = 100000001;
constexpr int32_t kPlainItemId = 200000001;
constexpr int32_t kSecretItemId = 200000002;
inline const char* const kPassword = "correct horse";

// An archive with the built-in forms, one category and one item, and with
// withProtectedItem a second, protected item under the password. Saved to
// path; false when something failed.
inline bool makeArchive(const QString& path, bool withProtectedItem)
{
    DataLib lib;
    if (lib.newArchive(true, dl("English (Default)"), 156, "XMLFORMS") != 0 || lib.forms().empty())
        return false;
    const int32_t form = lib.forms().front()->id();
    auto category = std::make_unique<Category>(&lib);
    if (category->setId(kCategoryId) != 0 || category->setName(dl("Home")) != 0)
        return false;
    category->setDefaultForm(form);
    if (category->setProtection(0, false) != 0 || lib.insertObject(category) != 0)
        return false;
    const auto addItem = [&](int32_t id, const char* name) -> Item* {
        auto item = std::make_unique<Item>(&lib);
        if (item->setId(id) != 0 || item->setName(dl(name)) != 0)
            return nullptr;
        item->setCategory(kCategoryId);
        item->setForm(form);
        if (item->setProtection(0) != 0)
            return nullptr;
        Item* raw = item.get();
        return lib.insertObject(item) == 0 ? raw : nullptr;
    };
    if (!addItem(kPlainItemId, "Plain"))
        return false;
    if (withProtectedItem) {
        Item* secret = addItem(kSecretItemId, "Secret");
        if (!secret || lib.enterPassword(dl(kPassword)) != 0 || secret->setProtection(1) != 0)
            return false;
    }
    return lib.saveArchiveAs(toDLString(path)) == 0;
}

} // namespace apptest
