#pragma once

#include <QString>

#include <cstdint>
#include <memory>

class QSettings;

// The user's settings: a fixed table of named values, each a number, a flag
// or a text with its default. They are kept in a settings file (group
// "Options" of a QSettings file in the user's configuration folder, or the
// file given with --settings).
//
// Reading is all-or-nothing for the entries up to FontPreddefFieldName: when
// any one of them is missing or cannot be read, every entry takes its
// default, including those already read. The entries added after them are
// read one by one: a missing or unreadable one takes its own default alone.
class CSettings {
public:
    // The entries, in table order (the order of reading and writing).
    enum Key : int {
        ShowingItemFullScreen,
        ShowFullScreenView,
        ShowToolBarTop,
        ShowToolBarBottom,
        AutoLock,
        AutoLockMinutes,
        AutoSave,
        AutoSaveMinutes,
        ViewTreeSize,
        PicResize,
        ViewListMode,
        ColorBackGround,
        ColorBgSel,
        ColorTextEncrypt,
        ColorTextItem,
        ColorTextCategory,
        ColorPreddefItemBg,
        ColorPreddefItemValue,
        FontPreddefValueEffect,
        FontPreddefValueSize,
        ColorPreddefItemField,
        FontPreddefFieldEffect,
        FontPreddefFieldSize,
        OpenFile,
        LanguageName,
        FontPreddefValueName,
        FontPreddefFieldName,
        // Entries added later: a settings file without them keeps the values
        // it holds, and each missing one takes its default.
        LockOnScreenLock,
        LockBeforeSleep,
        // Seconds a copied secret stays on the clipboard (5 to 999).
        ClipboardSeconds,
        KeyCount
    };
    enum class Kind { Number, Flag, Text };

    // The range of ClipboardSeconds.
    static constexpr int kMinClipboardSeconds = 5;
    static constexpr int kMaxClipboardSeconds = 999;

    // The group of the settings file that holds the table.
    static constexpr const char* kGroup = "Options";

    CSettings(); // every entry at its default

    // The value name as stored ("AutoLock"), the kind of an entry.
    static const char* name(Key key);
    static Kind kind(Key key);
    // The entry was added to the table later and is read on its own.
    static bool isLaterAddition(Key key);

    // Numbers and flags (a flag reads as 0 or 1). Colours are 0x00BBGGRR.
    int32_t number(Key key) const;
    bool flag(Key key) const { return number(key) != 0; }
    const QString& text(Key key) const;
    // A flag is stored as 0 or 1 whatever non-zero value is given.
    void setNumber(Key key, int32_t value);
    void setFlag(Key key, bool value) { setNumber(key, value ? 1 : 0); }
    void setText(Key key, const QString& value);

    // Every entry to its default ("OpenFile": sample.arch in the documents
    // folder).
    void resetToDefaults();
    // Reads every entry from the "Options" group. Returns true when all of
    // the all-or-nothing entries were read; otherwise every entry is at its
    // default.
    bool load(QSettings& store);
    // Writes every entry; failures are ignored.
    void save(QSettings& store) const;
    // Writes one entry.
    void saveOne(QSettings& store, Key key) const;

    // --- where the settings file is ------------------------------------------
    // An empty path selects the default file in the user's configuration
    // folder.
    static void setStoreFile(const QString& path);
    static QString storeFile();
    // The settings file, opened (not yet in any group).
    static std::unique_ptr<QSettings> openStore();

    // The user's documents folder, with a trailing "/".
    static QString documentsFolder();
    static QString defaultOpenFile();
    // Tests point the documents folder elsewhere; empty restores the user's.
    static void setDocumentsFolder(const QString& folder);

private:
    int32_t m_numbers[KeyCount];
    QString m_texts[KeyCount];
};
