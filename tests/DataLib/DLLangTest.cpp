// Tests of the language texts: the file format rules, lookups with
// their fallback and length limit, listing language files, reading a file's
// language name, the built-in English table and the German file.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/DataLib/DLLang.h"
#include "Common/DataLib/ErrorCode.h"
#include "tests/support/TestPaths.h"

namespace {

// File names reach DLLang as DLString, so a UTF-8 std::string path passes through here first. A
// byte copy or a Latin-1 conversion would break paths that hold letters outside ASCII.
DLString path(const std::string& name)
{
    return DLString::fromUtf8(name);
}

// Resolves a name below the lang folder of the test data. Subfolders are given with a slash, as in
// "list/named.lng".
DLString fixture(const std::string& name)
{
    return path(testDataPath("lang/" + name));
}

// Points at the language files in the source tree, not at test fixtures, so editing those files
// can break the tests that use it. The listing test at the end compares found paths with this
// string plus "/English.lng" character by character, so its form matters too.
std::string languageFolder()
{
    return testDataPath("../../resources/Language");
}

// Expected and found texts are often turned into UTF-8 before they are compared or printed,
// because googletest then shows readable strings when a check fails.
std::string utf8(const DLString& text)
{
    return text.toUtf8();
}

// Writes UTF-16LE text (with byte-order mark when asked) to a test output file.
std::string writeUtf16(const std::string& name, const std::u16string& text, bool bom = true)
{
    // The test output folder keeps the fixture folder unchanged. A second call with the same name
    // overwrites the first file.
    const std::string file = testOutputPath(name);
    // Binary mode matters on platforms that translate line ends: there a 0x0A byte would be
    // written as 0x0D 0x0A, which shifts the following bytes by one and spoils the two-byte units.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (bom)
        out.write("\xff\xfe", 2);
    // The units are split by hand, low byte first, so the file is little-endian whatever the byte
    // order of the machine. U+010C becomes the bytes 0C 01.
    for (char16_t c : text) {
        const char bytes[2] = {static_cast<char>(c & 0xff), static_cast<char>(c >> 8)};
        out.write(bytes, 2);
    }
    // The stream is closed and flushed by its destructor on the way out, so the caller can open
    // the file as soon as it has the name.
    return file;
}

// Gives the raw content with no decoding. A file that cannot be opened yields an empty vector and
// no error, so a caller must check the size before it indexes.
std::vector<unsigned char> readBytes(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    // istreambuf_iterator reads unformatted bytes, where istream_iterator would skip white space.
    // Storing them as unsigned char lets a mark byte compare equal to 0xFF; as a signed char it
    // would be -1.
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The printf directives of a text, in order ("%s", "%d", "%.2d"; "%%" left out).
std::vector<std::u16string> directives(const DLString& text)
{
    // Holds copies and not views, so the result stays valid after the text it was taken from is
    // gone. The German test passes a temporary from translate.
    std::vector<std::u16string> found;
    const std::u16string_view v = text.view();
    // One forward scan in which i jumps over what has been handled. For "%s\n\n'%s' %s %d %s" the
    // result is "%s", "%s", "%s", "%d", "%s".
    for (size_t i = 0; i < v.size(); ++i) {
        // A percent sign in the last position starts no directive, so "Ratio %" gives an empty
        // list. The bounds test also makes the look at v[i + 1] below valid.
        if (v[i] != u'%' || i + 1 >= v.size())
            continue;
        // Both percent signs must be consumed here. Otherwise the second one of "%%d" would be
        // taken as the start of a "%d" that printf never sees.
        if (v[i + 1] == u'%') {
            ++i;
            continue;
        }
        // Skips dots and digits, so the next unit is taken as the conversion letter. For "%.2d" j
        // runs from 1 to 3 and the copy takes 4 units. Flags and length modifiers are not known
        // here: "%ld" would be recorded as "%l".
        size_t j = i + 1;
        while (j < v.size() && (v[j] == u'.' || (v[j] >= u'0' && v[j] <= u'9')))
            ++j;
        if (j < v.size())
            found.emplace_back(v.substr(i, j - i + 1));
        // The loop's own ++i then continues after the conversion letter. If the text ended within
        // the digits, j equals the size, nothing was recorded and the scan ends.
        i = j;
    }
    return found;
}

// The keys of the built-in texts, in file order.
const char16_t* const kBuiltInKeys[] = {
    u"language_name",
    u"ID_IDLE",
    u"ID_MENU_FILE",
    u"ID_MENU_EDIT",
    u"ID_MENU_VIEW",
    u"ID_MENU_TOOLS",
    u"ID_MENU_HELP",
    u"ID_MENU_FILE_NEWITEM",
    u"ID_MENU_FILE_NEWITEM_TB",
    u"ID_MENU_FILE_NEWITEM_ST",
    u"ID_MENU_FILE_NEWITEM_HINT",
    u"ID_MENU_FILE_NEWCATEGORY",
    u"ID_MENU_FILE_NEWCATEGORY_TB",
    u"ID_MENU_FILE_NEWCATEGORY_ST",
    u"ID_MENU_FILE_NEWCATEGORY_HINT",
    u"ID_MENU_FILE_NEWWALLET",
    u"ID_MENU_FILE_NEWWALLET_ST",
    u"ID_MENU_FILE_OPENWALLET",
    u"ID_MENU_FILE_OPENWALLET_ST",
    u"ID_MENU_FILE_SAVE",
    u"ID_MENU_FILE_SAVE_TB",
    u"ID_MENU_FILE_SAVE_ST",
    u"ID_MENU_FILE_SAVE_HINT",
    u"ID_MENU_FILE_SAVEAS",
    u"ID_MENU_FILE_SAVEAS_ST",
    u"ID_APP_EXIT",
    u"ID_APP_EXIT_ST",
    u"ID_MENU_VIEW_ADDFILE",
    u"ID_MENU_VIEW_ADDFILE_TB",
    u"ID_MENU_VIEW_ADDFILE_ST",
    u"ID_MENU_VIEW_ADDFILE_HINT",
    u"ID_MENU_VIEW_UPLEVEL",
    u"ID_MENU_VIEW_UPLEVEL_TB",
    u"ID_MENU_VIEW_UPLEVEL_ST",
    u"ID_MENU_VIEW_UPLEVEL_HINT",
    u"ID_MENU_VIEW_PROPERTIES",
    u"ID_MENU_VIEW_PROPERTIES_TB",
    u"ID_MENU_VIEW_PROPERTIES_ST",
    u"ID_MENU_VIEW_PROPERTIES_HINT",
    u"ID_MENU_VIEW_PROPERTIES_CAT",
    u"ID_MENU_VIEW_PROPERTIES_CAT_TB",
    u"ID_MENU_VIEW_PROPERTIES_CAT_ST",
    u"ID_MENU_VIEW_PROPERTIES_CAT_HINT",
    u"ID_MENU_VIEW_PROPERTIES_ITM",
    u"ID_MENU_VIEW_PROPERTIES_ITM_TB",
    u"ID_MENU_VIEW_PROPERTIES_ITM_ST",
    u"ID_MENU_VIEW_PROPERTIES_ITM_HINT",
    u"ID_MENU_VIEW_LOCKUNLOCKARCHIVE",
    u"ID_MENU_VIEW_LOCKUNLOCKARCHIVE_TB",
    u"ID_MENU_VIEW_LOCKUNLOCKARCHIVE_ST",
    u"ID_MENU_VIEW_LOCKUNLOCKARCHIVE_HINT",
    u"ID_MENU_VIEW_LOCKARCHIVE",
    u"ID_MENU_VIEW_LOCKARCHIVE_TB",
    u"ID_MENU_VIEW_LOCKARCHIVE_ST",
    u"ID_MENU_VIEW_LOCKARCHIVE_HINT",
    u"ID_MENU_VIEW_UNLOCKARCHIVE",
    u"ID_MENU_VIEW_UNLOCKARCHIVE_TB",
    u"ID_MENU_VIEW_UNLOCKARCHIVE_ST",
    u"ID_MENU_VIEW_UNLOCKARCHIVE_HINT",
    u"ID_MENU_VIEW_SHOWHIDEPASSWORD",
    u"ID_MENU_VIEW_SHOWHIDEPASSWORD_TB",
    u"ID_MENU_VIEW_SHOWHIDEPASSWORD_ST",
    u"ID_MENU_VIEW_SHOWHIDEPASSWORD_HINT",
    u"ID_MENU_VIEW_SHOWPASSWORD",
    u"ID_MENU_VIEW_SHOWPASSWORD_TB",
    u"ID_MENU_VIEW_SHOWPASSWORD_ST",
    u"ID_MENU_VIEW_SHOWPASSWORD_HINT",
    u"ID_MENU_VIEW_HIDEPASSWORD",
    u"ID_MENU_VIEW_HIDEPASSWORD_TB",
    u"ID_MENU_VIEW_HIDEPASSWORD_ST",
    u"ID_MENU_VIEW_HIDEPASSWORD_HINT",
    u"ID_MENU_VIEW_VIEWITEM_FIELDABOVE",
    u"ID_MENU_VIEW_VIEWITEM_FIELDABOVE_ST",
    u"ID_MENU_VIEW_VIEWITEM_FIELDLEFT",
    u"ID_MENU_VIEW_VIEWITEM_FIELDLEFT_ST",
    u"ID_MENU_VIEW_VIEWITEM_FIELDRIGHT",
    u"ID_MENU_VIEW_VIEWITEM_FIELDRIGHT_ST",
    u"ID_MENU_VIEW_VIEWITEM_FIELDWITHOUT",
    u"ID_MENU_VIEW_VIEWITEM_FIELDWITHOUT_ST",
    u"ID_MENU_VIEW_VIEWLIST_LARGEICON",
    u"ID_MENU_VIEW_VIEWLIST_LARGEICON_ST",
    u"ID_MENU_VIEW_VIEWLIST_SMALLICON",
    u"ID_MENU_VIEW_VIEWLIST_SMALLICON_ST",
    u"ID_MENU_VIEW_VIEWLIST_LIST",
    u"ID_MENU_VIEW_VIEWLIST_LIST_ST",
    u"ID_MENU_VIEW_VIEWLIST_DETAILS",
    u"ID_MENU_VIEW_VIEWLIST_DETAILS_ST",
    u"ID_MENU_VIEW_VIEWLIST",
    u"ID_MENU_VIEW_VIEWLIST_TB",
    u"ID_MENU_VIEW_VIEWLIST_ST",
    u"ID_MENU_VIEW_VIEWLIST_HINT",
    u"ID_MENU_VIEW_VIEWITEM",
    u"ID_MENU_VIEW_VIEWITEM_TB",
    u"ID_MENU_VIEW_VIEWITEM_ST",
    u"ID_MENU_VIEW_VIEWITEM_HINT",
    u"ID_MENU_VIEW_LANGUAGE",
    u"ID_MENU_EDIT_CUT",
    u"ID_MENU_EDIT_CUT_TB",
    u"ID_MENU_EDIT_CUT_ST",
    u"ID_MENU_EDIT_CUT_HINT",
    u"ID_MENU_EDIT_COPY",
    u"ID_MENU_EDIT_COPY_TB",
    u"ID_MENU_EDIT_COPY_ST",
    u"ID_MENU_EDIT_COPY_HINT",
    u"ID_MENU_EDIT_PASTE",
    u"ID_MENU_EDIT_PASTE_TB",
    u"ID_MENU_EDIT_PASTE_ST",
    u"ID_MENU_EDIT_PASTE_HINT",
    u"ID_MENU_EDIT_FIND",
    u"ID_MENU_EDIT_FIND_ST",
    u"ID_MENU_EDIT_CLEAR",
    u"ID_MENU_EDIT_CLEAR_TB",
    u"ID_MENU_EDIT_CLEAR_ST",
    u"ID_MENU_EDIT_CLEAR_HINT",
    u"ID_MENU_EDIT_EDITITEM",
    u"ID_MENU_EDIT_EDITITEM_TB",
    u"ID_MENU_EDIT_EDITITEM_ST",
    u"ID_MENU_EDIT_EDITITEM_HINT",
    u"ID_MENU_TOOLS_OPTIONS",
    u"ID_MENU_TOOLS_OPTIONS_ST",
    u"ID_MENU_TOOLS_FORMMANAGER",
    u"ID_MENU_TOOLS_FORMMANAGER_ST",
    u"ID_MENU_TOOLS_CHANGEPASSWORD",
    u"ID_MENU_TOOLS_CHANGEPASSWORD_ST",
    u"ID_MENU_HELP_USERSGUIDE",
    u"ID_MENU_HELP_USERSGUIDE_ST",
    u"ID_MENU_HELP_ONLINESUPPORT",
    u"ID_MENU_HELP_ONLINESUPPORT_ST",
    u"ID_MENU_HELP_DEVELOPERSONTHEWEB",
    u"ID_MENU_HELP_DEVELOPERSONTHEWEB_ST",
    u"ID_MENU_HELP_CHECKVERSION",
    u"ID_MENU_HELP_CHECKVERSION_ST",
    u"ID_MENU_HELP_APPABOUT",
    u"ID_MENU_HELP_APPABOUT_ST",
    u"ID_MENU_VIEWLIST_OPEN_ITEM",
    u"ID_MENU_VIEWLIST_OPEN_ITEM_ST",
    u"ID_MENU_VIEWLIST_OPEN_CAT",
    u"ID_MENU_VIEWLIST_OPEN_CAT_ST",
    u"ID_MENU_LISTVAL_DEL",
    u"ID_MENU_LISTVAL_UP",
    u"ID_MENU_LISTVAL_DOWN",
    u"ID_MENU_LISTVAL_ADD",
    u"ID_MENU_LISTFORMS_ADDFORM",
    u"ID_MENU_LISTFORMS_STATISTIC",
    u"ID_MENU_LISTFORMS_DELETE",
    u"ID_MENU_LISTFIELDS_TYPE",
    u"ID_MENU_LISTFIELDS_ADD",
    u"ID_MENU_LISTFIELDS_STATISTIC",
    u"ID_MENU_LISTFIELDS_UP",
    u"ID_MENU_LISTFIELDS_DOWN",
    u"ID_MENU_LISTFIELDS_DEL",
    u"ID_MENU_LISTFIELDS_TYPE_TEXTBOX",
    u"ID_MENU_LISTFIELDS_TYPE_PASSWORD",
    u"ID_MENU_LISTFIELDS_TYPE_CHECKBOX",
    u"ID_MENU_LISTFIELDS_TYPE_COMBOBOX",
    u"ID_MENU_LISTFIELDS_TYPE_RADIOBUTTON",
    u"ID_MENU_LISTFIELDS_TYPE_IMAGE",
    u"STR_TOOLTIP_CHOOSECOLORBG",
    u"STR_TOOLTIP_CHOOSECOLORTEXT",
    u"STR_TOOLTIP_CHOOSEFONT",
    u"STR_TOOLTIP_CHOOSEICON",
    u"STR_TOOLTIP_RESETCOLORS",
    u"STR_TOOLTIP_CHOOSEFONTFIELD",
    u"STR_TOOLTIP_CHOOSEFONTVALUE",
    u"STR_QUESTION_DELETE",
    u"STR_NEWVALUE",
    u"STR_NOT_EMPTY",
    u"STR_TEXT_EXIST",
    u"STR_NEW_WALLET",
    u"STR_MESSAGE_APPEXIT_DATANOTSAVE",
    u"STR_SHOWLOCK_CATEGORYLOCK",
    u"STR_SHOWLOCK_ITEMLOCK",
    u"STR_FORM_NAME",
    u"STR_FORM_USED",
    u"STR_FIELD_NAME",
    u"STR_FIELD_TYPE",
    u"STR_FIELD_USED",
    u"STR_TEXTBOX",
    u"STR_PASSWORD",
    u"STR_CHECKBOX",
    u"STR_COMBOBOX",
    u"STR_IMAGE",
    u"STR_RADIOBUTTON",
    u"STR_NEWFORM",
    u"STR_QUESTION_DEL_FORM_DEFINITION",
    u"STR_QUESTION_DEL_FORM1",
    u"STR_QUESTION_DEL_FORM2",
    u"STR_QUESTION_DEL_FORM3",
    u"STR_WARNING_ITEMUSEINENCRYPT",
    u"STR_QUESTION_DEL_FIELD_DEFINTION",
    u"STR_QUESTION_DEL_FIELD1",
    u"STR_QUESTION_DEL_FIELD2",
    u"STR_QUESTION_DEL_FIELD3",
    u"STR_QUESTION_DEL_FIELD4",
    u"STR_NEWFIELD",
    u"STR_ERROR_INSWAV",
    u"STR_LIST_COLUMN_NAME",
    u"STR_LIST_COLUMN_USED",
    u"STR_LIST_COLUMN_TYPE",
    u"STR_LIST_COLUMN_ENCRYPTED",
    u"STR_LIST_COLUMN_FORMNAME",
    u"STR_LIST_COLUMN_CREATED",
    u"STR_LIST_COLUMN_MODIFIED",
    u"STR_LIST_COLUMN_DATASIZE",
    u"STR_LIST_COLUMN_COMPRESSED",
    u"STR_LIST_COLUMN_UNCOMPRESSED",
    u"STR_LIST_COLUMN_RATIO",
    u"STR_LIST_COLUMN_LOCATION",
    u"STR_SEARCHRESULT",
    u"STR_CATEGORY",
    u"STR_ITEM",
    u"STR_YES",
    u"STR_NO",
    u"STR_NONE",
    u"STR_DATEFORMAT",
    u"STR_QUESTION_DEL_FILEVIEW",
    u"STR_ERROR_ADDFILE_DEFINTION",
    u"STR_ERROR_ADDFILE1",
    u"STR_ERROR_ADDFILE2",
    u"STR_ERROR_SAVEAS",
    u"STR_QUESTION_DEL_FILE",
    u"STR_ERROR_OPEN_FILE",
    u"STR_ERROR_OPEN_WALLET",
    u"STR_CAPTION_ITEMPROPERTIES",
    u"STR_CAPTION_OPTIONS",
    u"STR_ERROR_READ_LANG_FILE",
    u"ID_BTN_OK",
    u"ID_BTN_CANCEL",
    u"ID_BTN_CLOSE",
    u"ID_BTN_RESET",
    u"ID_BTN_FONT",
    u"ID_BTN_ADD",
    u"ID_BTN_DEL",
    u"ID_BTN_UP",
    u"ID_BTN_DOWN",
    u"ID_BTN_REMOVE",
    u"ID_BTN_SAVEAS",
    u"STR_CAPTION_FIND",
    u"STR_CAPTION_NEWITEM",
    u"STR_NEWITEM_LABEL_ITEMNAME",
    u"STR_NEWITEM_LABEL_FORM",
    u"STR_CAPTION_SNDPROP",
    u"STR_GR_SOUND",
    u"ID_BTN_INS_SND",
    u"ID_BTN_REM_SND",
    u"STR_SOUNDNAME",
    u"STR_GR_PREVIEW",
    u"ID_BTN_PLAY",
    u"ID_BTN_STOP",
    u"STR_CAPTION_OPTPROP",
    u"STR_CLR_BACKGROUND",
    u"ID_STATIC_ITEMNAME",
    u"STR_CLR_FIELD",
    u"STR_CLR_VALUE",
    u"STR_FONT_FIELD",
    u"STR_FONT_VALUE",
    u"STR_ICON",
    u"ID_CHECK_CRYPTED",
    u"STR_ITEMPROPERTIES_WARNING_ITEMNAME",
    u"STR_CAPTION_IMGPROP",
    u"ID_INS_IMG",
    u"ID_REM_IMG",
    u"ID_TILE",
    u"ID_STRETCH",
    u"STR_IMAGENAME",
    u"STR_CAPTION_CATNEW",
    u"STR_CAPTION_CATPROP",
    u"STR_DEFAULTFORM",
    u"STR_CATNAME",
    u"ID_APPLYCHANGE",
    u"ID_PROTECT",
    u"STR_CAPTION_FORMMANAGER",
    u"ID_BTN_FORMADD",
    u"ID_BTN_FORMDEL",
    u"STR_NAMEFORM",
    u"STR_FIELDPROPERTIES",
    u"STR_FIELDONFORM",
    u"STR_TEXTLINES",
    u"ID_HEADER_COMBOPROP",
    u"STR_CAPTION_CHOOSEICON",
    u"STR_CHOOSEICON",
    u"ID_CHK_BOLD",
    u"ID_CHK_ITALIC",
    u"ID_CHK_STRIKEOUT",
    u"ID_CHK_UNDERLINE",
    u"ID_GRP_COLOR",
    u"ID_GRP_FONT",
    u"ID_GRP_PREVIEW",
    u"ID_GRP_STYLES",
    u"ID_STATIC_CHOOSECOLOR",
    u"ID_STATIC_NAME",
    u"ID_STATIC_SIZE",
    u"ID_COLOR_AUTOMATICCOLOR",
    u"ID_COLOR_MORECOLOR",
    u"STR_FONT_ERROR_VALUEISNOTVALID",
    u"STR_FONT_ERROR_FONTISNOTSELECT",
    u"ID_PASSWORDDLG_CAPTION",
    u"ID_STATIC_INSERTPASSWORD",
    u"STR_PASSWORD_WRONG",
    u"ID_PASSWORDCHANGE_CAPTION",
    u"ID_STATIC_CURRENTPASSWORD",
    u"ID_STATIC_NEWPASSWORD",
    u"ID_STATIC_CONFIRMPASSWORD",
    u"STR_PASSWORDCHANGE_WRONG",
    u"STR_CONFIRMPASSWORD_WRONG",
    u"ID_PASSWORDCONFIRM_CAPTION",
    u"ID_NEWWALLETDLG_CAPTION",
    u"ID_STATIC_CHOOOSELANG",
    u"STR_NEWWALLET_WARNING",
    u"STR_CAPTION_COLOR",
    u"STR_PREVIEW",
    u"ID_BTN_RESETCOLOR",
    u"ID_GROUPE_FONTCOLORS",
    u"ID_STATIC_COLORBG",
    u"ID_STATIC_COLORTEXT",
    u"ID_STATIC_SELFONT",
    u"ID_STATIC_PREVIEW",
    u"STR_COLOR_BACKGROUND",
    u"STR_COLOR_SELITEM",
    u"STR_COLOR_ENCRYPTED",
    u"STR_COLOR_NOTENCRYPTEDITM",
    u"STR_COLOR_NOTENCRYPTEDCAT",
    u"STR_COLORFONT_ITEMVALUE",
    u"STR_COLORFONT_ITEMFIELD",
    u"STR_COLOR_ITEMBG",
    u"STR_CAPTION_GENERAL",
    u"ID_STATIC_LANGUAGE",
    u"ID_STATIC_AUTOLOCK",
    u"ID_STATIC_AUTOSAVE",
    u"ID_STATIC_CHOOSESKIN",
    u"ID_CHK_PICRESIZE",
    u"ID_CHK_AUTOLOCK",
    u"ID_CHK_AUTOSAVE",
    u"ID_GROUP_AUTOLOCK",
    u"ID_GROUP_AUTOSAVE",
    u"ID_GROUP_GENERAL",
    u"ID_GROUP_SKIN",
    u"STR_ERROR_NOFILL",
    u"STR_AUTOSAVE",
    u"STR_AUTOLOCK",
    u"STR_CAPTION_AUTOSAVE",
    u"ID_BTN_TURNOFF",
    u"ID_BTN_STATIC_INFO",
    u"ID_GROUP_COLOR",
    u"ID_GROUP_FONT",
    u"ID_GROUP_ICON",
    u"STR_CAPTION_FILES",
    u"STR_CAPTION_SOUND",
    u"STR_COLOR_FIELD",
    u"STR_COLOR_VALUE",
    u"STR_DLGPROGRESS_STATIC",
    u"STR_OPENWALLET_WARNING",
    u"STR_DLGSEARCH_STATIC",
    u"STR_WARNING_SEARCHRESULT_DELETE",
    u"STR_WARNING_TREELIST_DELETE",
    u"ID_BTN_FORMEDIT",
    u"ID_MENU_SHOWHIDETOOLBAR",
    u"ID_MENU_VIEW_SHOWFULLSCREEN",
    u"ID_MENU_VIEW_SHOWINGFULLSCREEN",
    u"ID_MENU_VIEW_TREEHIDE",
    u"ID_MENU_VIEW_TREESHOW",
    u"ID_MENU_VIEW_LISTITEMHIDE",
    u"ID_MENU_VIEW_LISTITEMSHOW",
    u"STR_FORMMANAGER_DATAISCHANGE_SAVECHANGE",
    u"ID_MENU_VIEW_SHOWTOPTOOLBAR",
    u"ID_MENU_FILE_WWW",
};

// Texts the user interface relies on word for word, by key (\n written as LF).
struct QuotedText {
    const char16_t* key;
    const char16_t* text;
    const char* where; // the part of the user interface that shows it
};
// The comparison is exact, so ampersands, double blanks and trailing blanks count: "Colors : " and
// "Colors :" are different texts. A key may stand here only once, since the test that walks the
// list reports a repeated one. Changing one of these texts in the English table means changing it
// here as well.
const QuotedText kQuoted[] = {
    // Language files
    {u"STR_QUESTION_DEL_FORM_DEFINITION", u"%s\n\n'%s' %s %d %s", "language files"},
    {u"ID_BTN_SAVEAS", u"&Save As...", "language files, password and progress dialogs (the first definition)"},
    {u"STR_LIST_COLUMN_CREATED", u"Created", "language files, content list, item properties"},
    // Start-up and commands (command names)
    {u"ID_MENU_VIEW_SHOWINGFULLSCREEN", u"Showing fullscreen item", "start-up"},
    {u"ID_MENU_VIEW_UNLOCKARCHIVE_TB", u"Unlock archive", "commands"},
    // Category tree
    {u"STR_NEW_WALLET", u"New archive", "category tree"},
    {u"STR_SEARCHRESULT", u"Search result for", "category tree"},
    // Content and search-result lists
    {u"STR_LIST_COLUMN_NAME", u"Name", "content list, item properties"},
    {u"STR_LIST_COLUMN_TYPE", u"Type", "content list"},
    {u"STR_LIST_COLUMN_ENCRYPTED", u"Encrypted", "content list"},
    {u"STR_LIST_COLUMN_FORMNAME", u"Form name", "content list"},
    {u"STR_LIST_COLUMN_MODIFIED", u"Modified", "content list"},
    {u"STR_LIST_COLUMN_DATASIZE", u"Data size", "content list"},
    {u"STR_LIST_COLUMN_LOCATION", u"Location", "content list"},
    {u"STR_CATEGORY", u"Category", "content list"},
    {u"STR_ITEM", u"Item", "content list"},
    {u"STR_YES", u"Yes", "content list"},
    {u"STR_NO", u"No", "content list"},
    {u"ID_MENU_VIEWLIST_OPEN_ITEM", u"Open", "content list (the \"Open\" command 32805)"},
    // Item view
    {u"ID_MENU_VIEW_SHOWPASSWORD", u"Hide pa&ssword", "item view"},
    {u"ID_MENU_VIEW_HIDEPASSWORD", u"Show pa&ssword", "item view"},
    {u"STR_SHOWLOCK_CATEGORYLOCK", u"Category is locked !", "item view"},
    {u"STR_SHOWLOCK_ITEMLOCK", u"Item is locked !", "item view"},
    {u"STR_ERROR_OPEN_FILE", u"Cannot open file", "item view"},
    {u"STR_QUESTION_DEL_FILE", u"Do you really want to delete the file ?", "item view"},
    // Item properties
    {u"STR_FORMMANAGER_DATAISCHANGE_SAVECHANGE", u"Form was changed, save change ?", "item properties, form manager"},
    {u"STR_CAPTION_FILES", u"Files", "item properties"},
    {u"STR_CAPTION_OPTIONS", u"Options", "item properties, options"},
    {u"STR_CAPTION_SOUND", u"Sound", "item properties"},
    {u"STR_LIST_COLUMN_COMPRESSED", u"Compressed", "item properties"},
    {u"STR_LIST_COLUMN_UNCOMPRESSED", u"Uncompressed", "item properties"},
    {u"STR_LIST_COLUMN_RATIO", u"Ratio %", "item properties"},
    {u"STR_ERROR_ADDFILE_DEFINTION", u"%s %s %s", "item properties"},
    {u"STR_QUESTION_DEL_FILEVIEW", u"Do you really want to delete file from item ?", "item properties"},
    {u"STR_ERROR_SAVEAS", u"Error saving file", "item properties"},
    {u"ID_STATIC_ITEMNAME", u"Item name", "item properties"},
    {u"ID_GROUP_COLOR", u"Colors : ", "item properties"},
    {u"STR_COLOR_FIELD", u"Color field", "item properties"},
    {u"STR_COLOR_VALUE", u"Color value", "item properties"},
    {u"STR_CLR_BACKGROUND", u"Background", "item properties"},
    {u"ID_GROUP_FONT", u"Fonts : ", "item properties"},
    {u"STR_FONT_FIELD", u"Font field", "item properties"},
    {u"STR_FONT_VALUE", u"Font value", "item properties"},
    {u"ID_GROUP_ICON", u"Icon : ", "item properties"},
    {u"ID_CHECK_CRYPTED", u"Password protect and encrypt all content in this item", "item properties"},
    {u"STR_ITEMPROPERTIES_WARNING_ITEMNAME", u"Item name cannot be empty.", "item properties"},
    {u"STR_NONE", u"None", "item properties"},
    {u"STR_ERROR_INSWAV", u"Cannot insert wav file to archive", "item properties"},
    // Options
    {u"STR_CAPTION_GENERAL", u"General", "options"},
    {u"STR_CAPTION_COLOR", u"Color", "options"},
    {u"ID_GROUP_AUTOSAVE", u"Auto save :", "options"},
    {u"ID_CHK_AUTOSAVE", u"Enable Auto&Save", "options"},
    {u"ID_STATIC_AUTOSAVE", u"S&ave after given minutes :", "options"},
    {u"ID_GROUP_AUTOLOCK", u"Auto lock :", "options"},
    {u"ID_CHK_AUTOLOCK", u"Enable Auto&Lock", "options"},
    {u"ID_STATIC_AUTOLOCK", u"L&ock after given minutes :", "options"},
    {u"ID_GROUP_GENERAL", u"General :", "options"},
    {u"ID_STATIC_LANGUAGE", u"La&nguage EN :", "options"},
    {u"ID_CHK_PICRESIZE", u"&Picture resize", "options"},
    {u"ID_GROUPE_FONTCOLORS", u"Font and Colors :", "options"},
    {u"ID_STATIC_PREVIEW", u"Preview :", "options"},
    {u"ID_STATIC_SELFONT", u"Select font :", "options"},
    {u"ID_BTN_FONT", u"&Font", "options"},
    {u"ID_STATIC_COLORBG", u"Color backgroud :", "options"},
    {u"ID_STATIC_COLORTEXT", u"Color text :", "options"},
    {u"ID_BTN_RESETCOLOR", u"&Reset colors", "options"},
    {u"STR_COLOR_ENCRYPTED", u"Text color of encrypted item", "options"},
    {u"STR_COLOR_NOTENCRYPTEDITM", u"Text color of item", "options"},
    {u"STR_COLOR_NOTENCRYPTEDCAT", u"Text color of category", "options"},
    {u"STR_COLORFONT_ITEMVALUE", u"Predefined color and font for value", "options"},
    {u"STR_COLORFONT_ITEMFIELD", u"Predefined color and font for label", "options"},
    {u"STR_COLOR_ITEMBG", u"Predefined background color of item", "options"},
    {u"STR_PREVIEW", u"Preview", "options"},
    {u"STR_ERROR_NOFILL", u"The number of minutes is not entered for ", "options"},
    {u"ID_CHK_LOCKONSCREENLOCK", u"Lock &when the screen locks", "options"},
    {u"ID_CHK_LOCKBEFORESLEEP", u"Lock &before the computer sleeps", "options"},
    // Form manager
    {u"ID_MENU_TOOLS_FORMMANAGER", u"Form Manager", "form manager (the \"Form Manager\" command)"},
    {u"STR_CAPTION_FORMMANAGER", u"Form manager", "form manager"},
    {u"ID_BTN_FORMADD", u"&Add form", "form manager"},
    {u"ID_BTN_FORMDEL", u"D&el form", "form manager"},
    {u"ID_BTN_FORMEDIT", u"Edit form", "form manager"},
    {u"STR_FORM_NAME", u"Form Name", "form manager"},
    {u"STR_FORM_USED", u"Used in Items", "form manager"},
    {u"STR_NEWFORM", u"New Form", "form manager"},
    {u"STR_NOT_EMPTY", u"Value is empty", "form manager"},
    {u"STR_QUESTION_DEL_FORM1", u"Do you really want to delete form ?", "form manager"},
    {u"STR_QUESTION_DEL_FORM2", u"is used in item", "form manager"},
    {u"STR_QUESTION_DEL_FORM3", u"times", "form manager"},
    {u"STR_WARNING_ITEMUSEINENCRYPT",
     u"Form is used also in locked items, please enter password first. \n\nDo you want to enter password ?",
     "form manager"},
    {u"STR_NAMEFORM", u"Name of Form", "form manager"},
    {u"STR_FIELDONFORM", u"Fields on Form", "form manager"},
    {u"STR_FIELDPROPERTIES", u"Field properties", "form manager"},
    {u"STR_FIELD_NAME", u"Field name", "form manager"},
    {u"STR_FIELD_TYPE", u"Field type", "form manager"},
    {u"STR_FIELD_USED", u"Used", "form manager"},
    {u"STR_NEWFIELD", u"New field", "form manager"},
    {u"STR_QUESTION_DEL_FIELD_DEFINTION", u"%s\n\n%s '%s' %s %d %s", "form manager"},
    {u"STR_QUESTION_DEL_FIELD1", u"Do you really want to delete the field ?", "form manager"},
    {u"STR_QUESTION_DEL_FIELD2", u"Field", "form manager"},
    {u"STR_QUESTION_DEL_FIELD3", u"is used in items", "form manager"},
    {u"STR_QUESTION_DEL_FIELD4", u"times", "form manager"},
    {u"STR_TEXTLINES", u"Text lines", "form manager"},
    {u"STR_NEWVALUE", u"New value", "form manager"},
    {u"STR_QUESTION_DELETE", u"Do you really want to delete ?", "form manager"},
    {u"STR_TEXT_EXIST", u"Entered text already exists", "form manager"},
    {u"STR_TEXTBOX", u"TextBox", "form manager"},
    {u"STR_PASSWORD", u"Password", "form manager"},
    {u"STR_CHECKBOX", u"CheckBox", "form manager"},
    {u"STR_COMBOBOX", u"ComboBox", "form manager"},
    {u"STR_IMAGE", u"Image", "form manager"},
    {u"STR_RADIOBUTTON", u"RadioButton", "form manager"},
    // Category, new-item, icon and font dialogs
    {u"STR_ICON", u"Icon", "category and new-item dialogs"},
    {u"STR_DEFAULTFORM", u"Default form", "category and new-item dialogs"},
    {u"STR_CATNAME", u"Category name", "category and new-item dialogs"},
    {u"ID_APPLYCHANGE", u"&Apply change to all subcategories and subitems", "category and new-item dialogs"},
    {u"ID_PROTECT", u"&Password protect and encrypt all content in this category (including the subcategories)",
     "category and new-item dialogs"},
    {u"STR_CAPTION_CATNEW", u"Create new category", "category and new-item dialogs"},
    {u"STR_CAPTION_CATPROP", u"Category properties", "category and new-item dialogs"},
    {u"STR_CAPTION_NEWITEM", u"Create new item", "category and new-item dialogs"},
    {u"STR_NEWITEM_LABEL_FORM", u"&Form :", "category and new-item dialogs"},
    {u"STR_NEWITEM_LABEL_ITEMNAME", u"&Item name :", "category and new-item dialogs"},
    {u"STR_CHOOSEICON", u"C&hoose icon : ", "category and new-item dialogs"},
    {u"STR_CAPTION_CHOOSEICON", u"Choose icon :", "category and new-item dialogs"},
    {u"STR_FONT_ERROR_VALUEISNOTVALID", u"Value is not in allowed range, \n\nplease try again !",
     "category and new-item dialogs"},
    {u"STR_FONT_ERROR_FONTISNOTSELECT", u"Font is not select\n\nplease select font.", "category and new-item dialogs"},
    // Password, search, new-archive, progress and autosave dialogs
    {u"ID_PASSWORDDLG_CAPTION", u"Password", "password and progress dialogs"},
    {u"ID_STATIC_INSERTPASSWORD", u"Insert password", "password and progress dialogs"},
    {u"STR_PASSWORD_WRONG", u"Incorrect password", "password and progress dialogs"},
    {u"STR_CONFIRMPASSWORD_WRONG", u"New password and confirmed password do not match.\nEnter them again !",
     "password and progress dialogs"},
    {u"ID_PASSWORDCHANGE_CAPTION", u"Change password", "password and progress dialogs"},
    {u"ID_STATIC_CURRENTPASSWORD", u"Current password", "password and progress dialogs"},
    {u"ID_STATIC_NEWPASSWORD", u"New password", "password and progress dialogs"},
    {u"ID_STATIC_CONFIRMPASSWORD", u"Confirm new password", "password and progress dialogs"},
    {u"STR_PASSWORDCHANGE_WRONG", u"Password is not correct. Enter it again !", "password and progress dialogs"},
    {u"STR_CAPTION_FIND", u"Find ...", "password and progress dialogs"},
    {u"STR_DLGSEARCH_STATIC", u"Enter search text : ", "password and progress dialogs"},
    {u"ID_NEWWALLETDLG_CAPTION", u"New wallet", "password and progress dialogs"},
    {u"ID_STATIC_CHOOOSELANG", u"C&hoose language", "password and progress dialogs"},
    {u"STR_DLGPROGRESS_STATIC", u"Saving data, please wait ...", "password and progress dialogs"},
    {u"STR_CAPTION_AUTOSAVE", u"AutoSave", "password and progress dialogs"},
    {u"ID_BTN_STATIC_INFO",
     u"Archive was not saves, but autosave was started. Do you want to stop autosave or process saving archive ?",
     "password and progress dialogs"},
    {u"ID_BTN_TURNOFF", u"&Turn off AutoSave", "password and progress dialogs"},
    {u"ID_PASSWORDCONFIRM_CAPTION", u"Confirm password", "password and progress dialogs"},
};

// Keys the original table lacks; the built-in table gives them texts after its
// own keys (so that no message shows "-undefined-").
const char16_t* const kAddedKeys[] = {
    u"STR_CATEGORY_ERROR_NOCATNAME",
    u"STR_NEWITEM_ERROR_NOTITEMNAME",
    u"STR_FORMMANGER_DONOTEMPTYFORMNAME",
    u"ID_CHK_LOCKONSCREENLOCK",
    u"ID_CHK_LOCKBEFORESLEEP",
    u"ID_MENU_EDIT_COPYUSERNAME",
    u"ID_MENU_EDIT_COPYPASSWORD",
    u"ID_MENU_EDIT_COPYURL",
    u"ID_MENU_EDIT_COPYOTP",
    u"ID_MENU_EDIT_ADDOTP",
    u"ID_MENU_TOOLS_GENERATEPASSWORD",
    u"ID_MENU_EDIT_GENERATEPASSWORD",
    u"STR_QUICKCOPY_USERNAME",
    u"STR_QUICKCOPY_PASSWORD",
    u"STR_QUICKCOPY_URL",
    u"STR_QUICKCOPY_OTP",
    u"STR_QUICKCOPY_NOFIELD",
    u"STR_QUICKCOPY_COPIED",
    u"STR_OTP_BAD",
    u"STR_OTP_SECONDS",
    u"STR_OTP_COPY_HINT",
    u"STR_OTP_HOTP",
    u"STR_CAPTION_GENERATOR",
    u"ID_RADIO_GEN_CHARACTERS",
    u"ID_RADIO_GEN_PASSPHRASE",
    u"ID_GROUP_GEN_CHARACTERS",
    u"ID_GROUP_GEN_PASSPHRASE",
    u"ID_STATIC_GEN_LENGTH",
    u"ID_CHK_GEN_LOWER",
    u"ID_CHK_GEN_UPPER",
    u"ID_CHK_GEN_DIGITS",
    u"ID_CHK_GEN_SYMBOLS",
    u"ID_CHK_GEN_EXCLUDESIMILAR",
    u"ID_STATIC_GEN_WORDS",
    u"ID_STATIC_GEN_SEPARATOR",
    u"ID_BTN_GEN_AGAIN",
    u"ID_BTN_GEN_COPY",
    u"ID_BTN_GEN_USE",
    u"ID_BTN_GEN_CLOSE",
    u"STR_GEN_ENTROPY",
    u"STR_GEN_UNUSABLE",
    u"STR_GEN_STRENGTH",
    u"STR_STRENGTH_0",
    u"STR_STRENGTH_1",
    u"STR_STRENGTH_2",
    u"STR_STRENGTH_3",
    u"STR_STRENGTH_4",
    u"STR_CAPTION_ADDOTP",
    u"ID_STATIC_ADDOTP_SECRET",
    u"ID_STATIC_ADDOTP_FIELD",
    u"STR_ADDOTP_NEWFIELD",
    u"STR_ADDOTP_FIELDNAME",
    u"STR_ADDOTP_BUILTIN",
    u"STR_ADDOTP_PREVIEW",
    u"STR_QUESTION_REPLACE_VALUE",
    u"ID_MENU_FILE_RECENT",
    u"STR_RECOVERY_OFFER",
    u"ID_MENU_FILE_IMPORT",
    u"ID_MENU_FILE_EXPORT",
    u"STR_CAPTION_IMPORT",
    u"STR_CAPTION_EXPORT",
    u"ID_STATIC_IMPORT_FORMAT",
    u"ID_STATIC_IMPORT_FILE",
    u"ID_STATIC_IMPORT_PASSWORD",
    u"ID_STATIC_IMPORT_KEYFILE",
    u"ID_STATIC_IMPORT_MAP",
    u"ID_BTN_IMPORT_BROWSE",
    u"ID_BTN_IMPORT_PREVIEW",
    u"ID_BTN_IMPORT_IMPORT",
    u"STR_IMPORT_FORMAT_DETECT",
    u"STR_IMPORT_FORMAT_KDBX",
    u"STR_IMPORT_FORMAT_XML",
    u"STR_IMPORT_FORMAT_BITWARDEN",
    u"STR_IMPORT_FORMAT_CSV",
    u"STR_IMPORT_COLUMNS",
    u"STR_IMPORT_PREVIEW",
    u"STR_IMPORT_LEFTOUT",
    u"STR_IMPORT_MISSINGFILES",
    u"STR_IMPORT_SUMMARY",
    u"STR_IMPORT_PROTECTED",
    u"STR_IMPORT_DELETESOURCE",
    u"STR_IMPORT_NOFILE",
    u"STR_IMPORT_FAILED",
    u"STR_EXPORT_FORMAT_CSV",
    u"STR_EXPORT_FORMAT_XML",
    u"STR_EXPORT_WARNING",
    u"STR_EXPORT_DONE",
    u"STR_EXPORT_FAILED",
    u"ID_STATIC_IMPORT_NAME",
    u"ID_STATIC_IMPORT_INTO",
    u"STR_IMPORT_INTO_TOP",
    u"STR_IMPORT_ROLE_NONE",
    u"STR_IMPORT_ROLE_TITLE",
    u"STR_IMPORT_ROLE_USERNAME",
    u"STR_IMPORT_ROLE_PASSWORD",
    u"STR_IMPORT_ROLE_URL",
    u"STR_IMPORT_ROLE_NOTES",
    u"STR_IMPORT_ROLE_GROUP",
    u"STR_IMPORT_ROLE_OTP",
    u"STR_IMPORT_ROLE_TAGS",
    u"ID_STATIC_CLIPBOARDSECONDS",
    u"ID_STATIC_PROTECTIONFORMAT",
    u"ID_RADIO_FORMAT_STRONG",
    u"ID_RADIO_FORMAT_COMPATIBLE",
    u"STR_STRENGTH_LINE",
    u"STR_STRENGTH_WEAK",
    u"STR_FORMAT_STRONG",
    u"STR_FORMAT_COMPATIBLE",
    u"STR_PROTECTIONCHANGE_FAILED",
    u"ID_CHECK_CONVERTSTRONG",
    u"STR_DURATION_UNDERSECOND",
    u"STR_DURATION_SECOND",
    u"STR_DURATION_SECONDS",
    u"STR_DURATION_MINUTE",
    u"STR_DURATION_MINUTES",
    u"STR_DURATION_HOUR",
    u"STR_DURATION_HOURS",
    u"STR_DURATION_DAY",
    u"STR_DURATION_DAYS",
    u"STR_DURATION_MONTH",
    u"STR_DURATION_MONTHS",
    u"STR_DURATION_YEAR",
    u"STR_DURATION_YEARS",
    u"STR_DURATION_CENTURIES",
    u"ID_MENU_TOOLS_STRENGTHEN",
    u"ID_MENU_TOOLS_COMPATIBLECOPY",
    u"STR_PROTECTION_ALREADY_STRONG",
    u"STR_PROTECTION_STRENGTHEN_ASK",
    u"STR_PROTECTION_STRENGTHEN_FAILED",
    u"STR_PROTECTION_STRENGTHENED",
    u"STR_PROTECTION_SAVE_FIRST",
    u"STR_PROTECTION_COPY_ONTO_ITSELF",
    u"STR_PROTECTION_COPY_REPLACE",
    u"STR_PROTECTION_COPY_FAILED",
    u"STR_PROTECTION_COPY_WRITTEN",
    u"STR_DISKBAR_TEXT",
    u"STR_DISKBAR_JUSTNOW",
    u"ID_BTN_DISKBAR_MERGE",
    u"ID_BTN_DISKBAR_RELOAD",
    u"ID_BTN_DISKBAR_KEEP",
    u"STR_CHANGEDFILE_AT",
    u"STR_CHANGEDFILE_GONE",
    u"STR_CHANGEDFILE_QUESTION",
    u"ID_BTN_CHANGEDFILE_MERGE",
    u"ID_BTN_CHANGEDFILE_REPLACE",
    u"ID_BTN_CHANGEDFILE_SAVEAS",
    u"STR_LEFTOVER_QUESTION",
    u"STR_LEFTOVER_FAILED",
    u"STR_CAPTION_MERGESUMMARY",
    u"STR_MERGE_THREEWAY",
    u"STR_MERGE_TWOWAY",
    u"STR_MERGE_CONFLICTNOTE",
    u"STR_MERGE_COLUMN_WHAT",
    u"STR_MERGE_COLUMN_RECORD",
    u"STR_MERGE_COLUMN_NAME",
    u"STR_MERGE_COLUMN_DETAILS",
    u"STR_MERGE_ADDED",
    u"STR_MERGE_CHANGED",
    u"STR_MERGE_DELETED",
    u"STR_MERGE_CONFLICT",
    u"STR_MERGE_RENUMBERED",
    u"STR_FILTER_ARCHIVE",
    u"STR_FILTER_ALLFILES",
    u"STR_FILTER_WAV",
};

// googletest builds a new fixture object for each test, so no texts, chosen language or recorded
// errors carry over from one test to the next, and the tests can run in any order.
class DLLangTest : public ::testing::Test {
protected:
    // Starts with neither built-in nor chosen texts. A test that doesn't call loadBuiltIn
    // therefore sees "-undefined-" for a key its file lacks, while one that does call it sees the
    // English text.
    DLLang lang;
};

} // namespace

// ---------------------------------------------------------------------------
// Format rules

TEST_F(DLLangTest, SpacesAroundTheEqualsSignBelongToKeyAndValue)
{
    // Loading is asserted and not merely expected, because after a failed load each lookup below
    // would only report "-undefined-" and hide the real cause.
    ASSERT_EQ(lang.loadLanguageFile(fixture("rules.lng")), DL_OK);
    // The line is split right at the equals sign with no trimming, so the key ends with a blank
    // and the value starts with one. Code that looks up a key must match it blank for blank.
    EXPECT_EQ(lang.translate(u"KEY_SPACE "), DLString(u" spaced value"));
    EXPECT_EQ(lang.translate(u"KEY_SPACE"), DLString(u"-undefined-"));
}

// What counts is the index at which "//" starts, counted from the start of the line: 0 to 4 makes
// the line a comment, 5 or more leaves it a definition. The key's length therefore decides whether
// a value may begin with two slashes.
TEST_F(DLLangTest, DoubleSlashWithinTheFirstFivePositionsMakesAComment)
{
    ASSERT_EQ(lang.loadLanguageFile(fixture("rules.lng")), DL_OK);
    // "A=//..." has "//" at index 2, "ABC=//..." at index 4: comments.
    EXPECT_EQ(lang.translate(u"A"), DLString(u"-undefined-"));
    // Three letters fill indexes 0 to 2 and the equals sign index 3, so the slashes start at 4,
    // the last position that still makes a comment.
    EXPECT_EQ(lang.translate(u"ABC"), DLString(u"-undefined-"));
    // A four-letter key puts "//" at index 5: an ordinary text.
    EXPECT_EQ(lang.translate(u"ABCD"), DLString(u"//four-letter key: a text"));
    // Here the slashes of the web address come long after index 4, so the definition survives and
    // the value keeps them.
    EXPECT_EQ(lang.translate(u"LONGKEY"), DLString(u"see http://example.com/x"));
    // Indented "//": at index 4 a comment, at index 5 part of the key.
    EXPECT_EQ(lang.translate(u"    //INDENTED"), DLString(u"-undefined-"));
    // The five leading blanks and the two slashes are all part of the key. The slashes inside the
    // value do no harm either, since they stand even further to the right.
    EXPECT_EQ(lang.translate(u"     //FIVE"), DLString(u"text, // at index 5"));
}

// The file holds a backslash followed by a letter, and only the pairs for n and t are replaced. In
// the path case this turns the "\t" of "\temp" into a tab and the "\n" of "\new" into a line feed,
// so a Windows path in a language file loses those characters.
TEST_F(DLLangTest, BackslashNAndBackslashTBecomeLineBreakAndTab)
{
    ASSERT_EQ(lang.loadLanguageFile(fixture("rules.lng")), DL_OK);
    EXPECT_EQ(lang.translate(u"TWO_LINES"), DLString(u"first\nsecond"));
    EXPECT_EQ(lang.translate(u"TABBED"), DLString(u"a\tb"));
    // The rule holds wherever the two characters stand, also in a path.
    EXPECT_EQ(lang.translate(u"PATH"), DLString(u"C:\temp\new"));
    // Nothing else is interpreted.
    EXPECT_EQ(lang.translate(u"ESCAPES"), DLString(u"a\\b \\\\ \"q\" %s %d \\"));
    // A backslash before "\n" stays; the pair after it still becomes LF.
    EXPECT_EQ(lang.translate(u"DOUBLE_BACKSLASH"), DLString(u"x\\\ny"));
}

// Later equals signs belong to the value, so a value may contain them but a key cannot.
TEST_F(DLLangTest, TheFirstEqualsSignSplitsKeyAndValue)
{
    ASSERT_EQ(lang.loadLanguageFile(fixture("rules.lng")), DL_OK);
    EXPECT_EQ(lang.translate(u"SPLIT"), DLString(u"a=b=c"));
    // A line that starts with the equals sign is still a definition; its key is the empty string.
    EXPECT_EQ(lang.translate(u""), DLString(u"empty key"));
    // A key defined with nothing after the equals sign is found and gives an empty text. That
    // differs from a key that isn't defined, which gives "-undefined-".
    EXPECT_EQ(lang.translate(u"EMPTY"), DLString());
}

// Loading doesn't drop the second definition; it is the lookup that stops at the first match. Code
// that walks chosenPairs must expect the same key more than once.
TEST_F(DLLangTest, TheFirstDefinitionWinsAndKeysAreCaseSensitive)
{
    ASSERT_EQ(lang.loadLanguageFile(fixture("rules.lng")), DL_OK);
    EXPECT_EQ(lang.translate(u"DUP"), DLString(u"first"));
    // "DUP" and "Dup" are separate keys with their own texts, and "dup" matches neither of them.
    EXPECT_EQ(lang.translate(u"Dup"), DLString(u"other letter case"));
    EXPECT_EQ(lang.translate(u"dup"), DLString(u"-undefined-"));
    // Both definitions are kept in file order.
    int count = 0;
    // The comparison gives a bool that adds 1 for a match and 0 otherwise.
    for (const DLLang::Pair& pair : lang.chosenPairs())
        count += pair.key == DLString(u"DUP");
    EXPECT_EQ(count, 2);
}

TEST_F(DLLangTest, CarriageReturnsAndLineFeedsLeaveTheValue)
{
    ASSERT_EQ(lang.loadLanguageFile(fixture("rules.lng")), DL_OK);
    // A carriage return in the middle of a value is removed as well, not only the one before the
    // line feed, so the two letters around it move together.
    EXPECT_EQ(lang.translate(u"LONE_CR"), DLString(u"ab"));
    EXPECT_EQ(lang.translate(u"DELETE_TEXT"), DLString(u"Delete"));
    // A line may end with a line feed alone. The next lookup shows that the line after it is still
    // read as a line of its own.
    EXPECT_EQ(lang.translate(u"LF_ONLY"), DLString(u"unix end"));
    EXPECT_EQ(lang.translate(u"NEXT"), DLString(u"after unix"));
    // The last line of a file is read even without its line end.
    EXPECT_EQ(lang.translate(u"LAST_LINE"), DLString(u"no line end"));
    // Values are checked for CR only. An LF in a value is legitimate, because the backslash-n pair
    // is turned into one, as in TWO_LINES.
    for (const DLLang::Pair& pair : lang.chosenPairs()) {
        EXPECT_EQ(pair.value.view().find(u'\r'), std::u16string_view::npos) << utf8(pair.key);
        EXPECT_EQ(pair.key.view().find(u'\n'), std::u16string_view::npos) << utf8(pair.key);
    }
}

TEST_F(DLLangTest, LinesWithoutEqualsSignAreIgnored)
{
    // Such a file is not an error: the load succeeds and simply yields no pairs.
    ASSERT_EQ(lang.loadLanguageFile(fixture("missing_equals.lng")), DL_OK);
    EXPECT_TRUE(lang.chosenPairs().empty());
    ASSERT_EQ(lang.loadLanguageFile(fixture("rules.lng")), DL_OK);
    // Shorter keys cause no trouble here, since substr from index 0 just returns what there is,
    // even for the empty key in this file.
    for (const DLLang::Pair& pair : lang.chosenPairs())
        EXPECT_NE(pair.key.view().substr(0, 7), u"SECTION");
}

// The reader doesn't strip the mark, so U+FEFF becomes the first character of whatever the first
// line holds. A definition placed there can be reached only with the mark in its key. Later lines
// aren't affected, as STR_NO shows.
TEST_F(DLLangTest, TheByteOrderMarkBelongsToTheFirstLine)
{
    ASSERT_EQ(lang.loadLanguageFile(fixture("list/bom_name.lng")), DL_OK);
    EXPECT_EQ(lang.translate(u"LANGUAGE_NAME"), DLString(u"-undefined-"));
    EXPECT_EQ(lang.translate(u"\uFEFFLANGUAGE_NAME"), DLString(u"Hidden by the mark"));
    EXPECT_EQ(lang.translate(u"STR_NO"), DLString(u"Ne"));
}

// Checks the line parser directly, without a file or a DLLang object. The return value tells
// whether the line is a definition.
TEST(DLLangParseLine, AppliesTheLineRules)
{
    // Both are output parameters reused by all calls below, so their content is looked at only
    // after a call that returned true.
    DLString key, value;
    EXPECT_FALSE(DLLang::parseLine(u"no equals", key, value));
    EXPECT_FALSE(DLLang::parseLine(u"//K=v", key, value));
    EXPECT_FALSE(DLLang::parseLine(u"ABC=//", key, value));
    // The slashes start at index 5, so this is a definition, one position past the comment limit
    // that the line above just reaches.
    ASSERT_TRUE(DLLang::parseLine(u"ABCD=//\r\n", key, value));
    EXPECT_EQ(key, DLString(u"ABCD"));
    EXPECT_EQ(value, DLString(u"//"));
    // CR and LF go before the backslash sequences are replaced.
    ASSERT_TRUE(DLLang::parseLine(u"K=a\\n\r\n", key, value));
    // With the opposite order the line feed made from the backslash pair would be stripped
    // together with the real line end, and the value would be "a".
    EXPECT_EQ(value, DLString(u"a\n"));
}

// ---------------------------------------------------------------------------
// Lookups

TEST_F(DLLangTest, AMissingKeyGivesUndefinedAndTheLengthLimitCutsFoundTexts)
{
    // Nothing is loaded at this point, so even a key that the English table defines is unknown.
    EXPECT_EQ(lang.translate(u"STR_YES"), DLString(u"-undefined-"));
    ASSERT_EQ(lang.loadLanguageFile(fixture("rules.lng")), DL_OK);
    // The limit counts UTF-16 units and keeps the start of the text: 3 of the 6 units of "Delete"
    // remain.
    EXPECT_EQ(lang.translate(u"DELETE_TEXT", 3), DLString(u"Del"));
    EXPECT_EQ(lang.translate(u"DELETE_TEXT", 1), DLString(u"D"));
    // Zero and negative limits mean no limit at all, not an empty result.
    EXPECT_EQ(lang.translate(u"DELETE_TEXT", 0), DLString(u"Delete"));
    EXPECT_EQ(lang.translate(u"DELETE_TEXT", -4), DLString(u"Delete"));
    // A limit equal to the length cuts nothing, and neither does a larger one.
    EXPECT_EQ(lang.translate(u"DELETE_TEXT", 6), DLString(u"Delete"));
    EXPECT_EQ(lang.translate(u"DELETE_TEXT", 100), DLString(u"Delete"));
    // The placeholder is exempt from the limit. Cut to 3 units it would read "-un" and no longer
    // be recognisable.
    EXPECT_EQ(lang.translate(u"NO_SUCH_KEY", 3), DLString(u"-undefined-"));
    EXPECT_EQ(lang.translate(DLString(u"DELETE_TEXT"), 3), DLString(u"Del"));
    // The view covers 11 of the 12 letters, so it names DELETE_TEXT. A lookup that ignored the
    // view's length and read on to the terminating zero would search for DELETE_TEXTX and fail.
    EXPECT_EQ(lang.translate(std::u16string_view(u"DELETE_TEXTX", 11)), DLString(u"Delete"));
    // A null key is the empty key, which rules.lng defines.
    EXPECT_EQ(lang.translate(static_cast<const char16_t*>(nullptr)), DLString(u"empty key"));
}

// Two tables work together: a lookup tries the chosen language first and falls back to the
// built-in English. The chosen file may thus be incomplete without leaving gaps in the interface.
TEST_F(DLLangTest, AFileDefiningOnlyOneKeyLeavesEveryOtherTextEnglish)
{
    ASSERT_EQ(lang.loadBuiltIn(), DL_OK);
    ASSERT_EQ(lang.loadLanguageFile(fixture("only_yes.lng")), DL_OK);
    EXPECT_EQ(lang.translate(u"STR_YES"), DLString(u"Jawohl"));
    EXPECT_EQ(lang.translate(u"STR_NO"), DLString(u"No"));
    EXPECT_EQ(lang.translate(u"ID_BTN_CANCEL"), DLString(u"Cancel"));
    // Drops only the chosen table. The built-in one stays loaded, so the next lookup of STR_YES
    // falls through to "Yes".
    lang.forgetLanguage();
    EXPECT_TRUE(lang.chosenPairs().empty());
    EXPECT_EQ(lang.translate(u"STR_YES"), DLString(u"Yes"));
}

// A load replaces the chosen table and doesn't merge into it. DUP comes from the first file and no
// built-in table is loaded here, so after the second load there is nothing left to find.
TEST_F(DLLangTest, LoadingAnotherFileReplacesTheChosenLanguage)
{
    ASSERT_EQ(lang.loadLanguageFile(fixture("rules.lng")), DL_OK);
    ASSERT_EQ(lang.loadLanguageFile(fixture("only_yes.lng")), DL_OK);
    EXPECT_EQ(lang.translate(u"DUP"), DLString(u"-undefined-"));
    EXPECT_EQ(lang.translate(u"STR_YES"), DLString(u"Jawohl"));
}

// ---------------------------------------------------------------------------
// Failures

TEST_F(DLLangTest, AFileThatCannotBeOpenedGives4AndLogs33WithItsPath)
{
    const std::string log = testOutputPath("DLLangTest.log");
    // A log left by an earlier run could already hold the lines searched for below and make the
    // test pass wrongly. The result is ignored because on a first run there is no such file.
    std::remove(log.c_str());
    lang.setLogFilePath(path(log));
    // Gives the object a chosen language before the failure, so the test can tell a kept language
    // from an empty one.
    ASSERT_EQ(lang.loadLanguageFile(fixture("only_yes.lng")), DL_OK);

    const DLString missing = fixture("does-not-exist.lng");
    // The return value and the recorded code differ on purpose of this check: the caller gets
    // DL_NOT_FOUND, while the error list and the log hold DL_FILE_ERROR.
    EXPECT_EQ(lang.loadLanguageFile(missing), DL_NOT_FOUND);
    // One failure adds exactly one record, and the successful load before it added none.
    ASSERT_EQ(lang.errors().size(), 1u);
    EXPECT_EQ(lang.errors().back().code, DL_FILE_ERROR);
    EXPECT_EQ(lang.errors().back().description, missing);
    // The module name is a fixed text with backslashes, also on systems whose paths use slashes,
    // so it must not be treated as a path.
    EXPECT_EQ(lang.errors().back().module, DLString(u"Common\\DataLib\\DLLang"));
    // The chosen language stays as it was.
    EXPECT_EQ(lang.translate(u"STR_YES"), DLString(u"Jawohl"));

    const std::vector<unsigned char> bytes = readBytes(log);
    const std::string text(bytes.begin(), bytes.end());
    // Code and path are searched for as one string, which shows that they stand together in the
    // same entry. The log text is UTF-8, hence the converted path.
    EXPECT_NE(text.find("ERROR: 33 DESCRIPTION: '" + utf8(missing) + "'"), std::string::npos) << text;
    EXPECT_NE(text.find("FILE: 'Common\\DataLib\\DLLang'"), std::string::npos) << text;

    // An empty path is refused and recorded like a file that does not exist.
    EXPECT_EQ(lang.loadLanguageFile(DLString()), DL_NOT_FOUND);
    // The explicit length keeps the NUL inside the path. Handed on as a C string it would end at
    // the NUL and name a different file, "a", so the whole path is rejected.
    EXPECT_EQ(lang.loadLanguageFile(DLString(u"a\0b", 3)), DL_NOT_FOUND);
    // Records pile up until clearErrors is called: one for the file that doesn't exist, one for
    // the empty path and one for the path with the NUL.
    EXPECT_EQ(lang.errors().size(), 3u);
}

TEST_F(DLLangTest, AReadErrorGives21AndIsRecorded)
{
    // A folder opens for reading bytes on Linux, and reading it fails.
    const DLString folder = path(testDataPath("lang"));
    // Opening succeeds and the first read fails, so the code differs from the one for a file that
    // cannot be opened. This way a caller can tell the two cases apart.
    EXPECT_EQ(lang.loadLanguageFile(folder), 21);
    ASSERT_FALSE(lang.errors().empty());
    EXPECT_EQ(lang.errors().back().code, 21);
    EXPECT_EQ(lang.errors().back().description, folder);
    EXPECT_TRUE(lang.chosenPairs().empty());

    // Emptying the list first makes sure that the single record counted below comes from
    // readLanguageName and not from the load above.
    lang.clearErrors();
    // The caller gets just an empty name; the failure shows only in the error list. For a file
    // that doesn't exist the same method returns an empty name and records nothing, as the
    // language name test checks.
    EXPECT_EQ(lang.readLanguageName(folder), DLString());
    ASSERT_EQ(lang.errors().size(), 1u);
    EXPECT_EQ(lang.errors().back().code, 21);
}

// The table is found by its number and type name together. A wrong number, a wrong type and a null
// type fail alike, and each adds its own record.
TEST_F(DLLangTest, AMissingResourceGives20AndKeepsTheBuiltInTexts)
{
    ASSERT_EQ(lang.loadBuiltIn(), DL_OK);
    EXPECT_EQ(lang.loadBuiltIn(131, "LanguageFile"), DL_COMPOUND_FAILED);
    EXPECT_EQ(lang.loadBuiltIn(130, "NoSuchType"), DL_COMPOUND_FAILED);
    EXPECT_EQ(lang.loadBuiltIn(130, nullptr), DL_COMPOUND_FAILED);
    ASSERT_EQ(lang.errors().size(), 3u);
    EXPECT_EQ(lang.errors().front().code, DL_COMPOUND_FAILED);
    EXPECT_EQ(lang.errors().front().module, DLString(u"Common\\DataLib\\DLLang"));
    // The failed calls must not clear the table loaded at the start, or the interface would be
    // left with no fallback texts.
    EXPECT_EQ(lang.translate(u"STR_YES"), DLString(u"Yes"));
}

// ---------------------------------------------------------------------------
// Damaged and hostile files: a clear result, no crash

TEST_F(DLLangTest, AnOddLastByteIsNotRead)
{
    // Text is read in units of two bytes, so a single byte left at the end is dropped. That is no
    // error, and the last complete line keeps its text.
    EXPECT_EQ(lang.loadLanguageFile(fixture("odd_bytes.lng")), DL_OK);
    EXPECT_EQ(lang.translate(u"KEY_ODD"), DLString(u"value"));
    EXPECT_EQ(lang.translate(u"LAST"), DLString(u"tail"));
    // One byte doesn't make a unit, so this file behaves like an empty one.
    EXPECT_EQ(lang.loadLanguageFile(fixture("one_byte.lng")), DL_OK);
    EXPECT_TRUE(lang.chosenPairs().empty());
}

// The mark isn't needed to recognise the format: the bytes are read as UTF-16LE either way.
// Without it the first line is an ordinary line, so its key can be found.
TEST_F(DLLangTest, AFileWithoutByteOrderMarkDefinesItsFirstKey)
{
    EXPECT_EQ(lang.loadLanguageFile(fixture("no_bom.lng")), DL_OK);
    EXPECT_EQ(lang.translate(u"FIRST"), DLString(u"first line"));
    EXPECT_EQ(lang.translate(u"SECOND"), DLString(u"second line"));
}

// Two neighbouring UTF-8 bytes are taken as one unit, so "ST" (53 54) becomes U+5453 and no ASCII
// key comes out right. The load still reports DL_OK, so success alone doesn't mean that any useful
// text was found.
TEST_F(DLLangTest, AUtf8FileDefinesNothingAndTheEnglishTextsStay)
{
    ASSERT_EQ(lang.loadBuiltIn(), DL_OK);
    EXPECT_EQ(lang.loadLanguageFile(fixture("utf8.lng")), DL_OK);
    // Stray pairs are allowed here, since a misread file may hold a unit that looks like an equals
    // sign. Only the real key must not appear.
    for (const DLLang::Pair& pair : lang.chosenPairs())
        EXPECT_NE(pair.key, DLString(u"STR_YES"));
    EXPECT_EQ(lang.translate(u"STR_YES"), DLString(u"Yes"));
    EXPECT_EQ(lang.readLanguageName(fixture("utf8.lng")), DLString());
}

TEST_F(DLLangTest, EmptyFilesAndAByteOrderMarkAloneDefineNothing)
{
    EXPECT_EQ(lang.loadLanguageFile(fixture("empty.lng")), DL_OK);
    EXPECT_TRUE(lang.chosenPairs().empty());
    // The mark forms a line of one unit with no equals sign, so it is skipped like any other line
    // that is not a definition.
    EXPECT_EQ(lang.loadLanguageFile(fixture("only_bom.lng")), DL_OK);
    EXPECT_TRUE(lang.chosenPairs().empty());
    EXPECT_EQ(lang.readLanguageName(fixture("empty.lng")), DLString());
    // Empty content is a normal result and not a failure, so neither loading nor reading the name
    // leaves a record.
    EXPECT_TRUE(lang.errors().empty());
}

// Only the rest of that line is lost. Reading goes on at the next line, so NEXT is found. This is
// how a language file behaves; it ends neither the file nor the load.
TEST_F(DLLangTest, ANulUnitEndsTheTextOfItsLine)
{
    EXPECT_EQ(lang.loadLanguageFile(fixture("nul_unit.lng")), DL_OK);
    EXPECT_EQ(lang.translate(u"NUL_KEY"), DLString(u"before"));
    EXPECT_EQ(lang.translate(u"NEXT"), DLString(u"ok"));
}

TEST_F(DLLangTest, AHugeLineIsReadInPiecesOf50000Units)
{
    // Taking the size from the class keeps the lengths below at the exact edges if the buffer size
    // changes.
    const int n = DLLang::kLineBufferUnits;
    // Moves the byte-order mark to a line of its own. On the first definition it would add one
    // unit to the key and push the text past the exact buffer size tested here.
    std::u16string text = u"\r\n";
    // A definition of exactly one buffer: its CR LF comes as a piece of its own.
    text += u"K=" + std::u16string(n - 2, u'v') + u"\r\n";
    // A key longer than the buffer: the first piece has no "=", the rest of
    // the line defines a key of its own.
    text += std::u16string(n + 10000, u'H') + u"=x\r\n";
    // A value longer than the buffer is cut; a later piece holding "="
    // defines its own key.
    text += u"BIG=" + std::u16string(n, u'b') + u"=tail\r\n";
    // A plain line after the long ones shows that the reader is back in step at the next line
    // start.
    text += u"AFTER=after\r\n";
    const std::string file = writeUtf16("huge_line.lng", text);

    ASSERT_EQ(lang.loadLanguageFile(path(file)), DL_OK);
    // The key and the equals sign take 2 of the n units, and the value fills the rest without
    // being cut.
    EXPECT_EQ(lang.translate(u"K").length(), n - 2);
    // The first n letters form a piece without an equals sign and are ignored. The remaining 10000
    // letters and "=x" are parsed as if they were a line.
    EXPECT_EQ(lang.translate(std::u16string(10000, u'H')), DLString(u"x"));
    EXPECT_EQ(lang.translate(std::u16string(n + 10000, u'H')), DLString(u"-undefined-"));
    // "BIG=" takes 4 units of the first piece, so n - 4 letters fit: 49996 with a buffer of 50000
    // units.
    EXPECT_EQ(lang.translate(u"BIG"), DLString(std::u16string(n - 4, u'b')));
    // The 4 letters that didn't fit start the second piece and become the key of "tail". A cut
    // value can thus create a definition that nobody wrote.
    EXPECT_EQ(lang.translate(std::u16string(4, u'b')), DLString(u"tail"));
    EXPECT_EQ(lang.translate(u"AFTER"), DLString(u"after"));
    // The five are K, the key of 10000 letters, BIG, the key of four letters and AFTER. The
    // leftover CR LF of the K line and the first piece of the long key add nothing.
    EXPECT_EQ(lang.chosenPairs().size(), 5u);
}

TEST_F(DLLangTest, RandomBytesGiveAResultAndNoCrash)
{
    // A fixed seed makes each run use the same bytes, since the standard defines the output of
    // mt19937 exactly. A failure can therefore be repeated.
    std::mt19937 random(20261222);
    for (int round = 0; round < 8; ++round) {
        // The last term evens out the odd multiples of 7777: round 1 gives 1000 + 7777 + 1 = 8778
        // bytes. The data thus holds whole two-byte units in each round, up to 55440 bytes in
        // round 7.
        std::vector<unsigned char> bytes(1000 + round * 7777 + (round & 1));
        for (unsigned char& b : bytes)
            b = static_cast<unsigned char>(random());
        // Pure random data rarely holds the units 0x000A and 0x003D, so without this step the line
        // and key code would hardly run. The odd rounds stay purely random.
        if (round % 2 == 0) // sprinkle line ends and equals signs
            for (size_t i = 0; i + 1 < bytes.size(); i += 37) {
                // A step of 37 alternates between even and odd offsets. At an even offset the two
                // bytes form a whole unit, LF at 0 and "=" at 74; at an odd offset they fall
                // across two units. One in three is a line feed.
                bytes[i] = (i / 37) % 3 == 0 ? '\n' : '=';
                bytes[i + 1] = 0;
            }
        const std::string file = testOutputPath("random.lng");
        {
            // The inner block closes the stream before the file is loaded, so all bytes are on
            // disk by then.
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        EXPECT_EQ(lang.loadLanguageFile(path(file)), DL_OK);
        (void)lang.readLanguageName(path(file));
        // The same bytes also go through the reader for resource bytes, which takes its input from
        // memory.
        EXPECT_EQ(lang.loadBuiltInBytes(bytes.data(), bytes.size()), DL_OK);
    }
    // Damaged content is never treated as a failure, so after all rounds the error list must still
    // be empty.
    EXPECT_TRUE(lang.errors().empty());
}

// ---------------------------------------------------------------------------
// Built-in texts from resource bytes

TEST_F(DLLangTest, BuiltInBytesAreReadUpToTheFirstNulAndOnlyPiecesEndingWithLineFeed)
{
    const std::u16string text = u"\uFEFF\r\nK1=one\r\nK2=two\nK3=three\r\n\0K4=four\r\n";
    // The resource bytes are built in memory in the same form as a file, low byte first.
    // loadBuiltInBytes takes a pointer and a length in bytes, not in units.
    std::vector<unsigned char> bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<unsigned char>(c & 0xff));
        bytes.push_back(static_cast<unsigned char>(c >> 8));
    }
    ASSERT_EQ(lang.loadBuiltInBytes(bytes.data(), bytes.size()), DL_OK);
    EXPECT_EQ(lang.translate(u"K1"), DLString(u"one"));
    // K2 ends with a line feed alone, which is enough to complete a piece.
    EXPECT_EQ(lang.translate(u"K2"), DLString(u"two"));
    EXPECT_EQ(lang.translate(u"K3"), DLString(u"three"));
    EXPECT_EQ(lang.translate(u"K4"), DLString(u"-undefined-"));

    // Here the last definition has no line feed. The resource reader drops it, whereas
    // loadLanguageFile keeps such a line, as LAST_LINE in rules.lng shows.
    const std::u16string last = u"\uFEFF\r\nK1=one\r\nK2=no line end";
    bytes.clear();
    for (char16_t c : last) {
        bytes.push_back(static_cast<unsigned char>(c & 0xff));
        bytes.push_back(static_cast<unsigned char>(c >> 8));
    }
    // Makes the length odd; the byte has no partner and must not change the result.
    bytes.push_back('x'); // an odd last byte
    ASSERT_EQ(lang.loadBuiltInBytes(bytes.data(), bytes.size()), DL_OK);
    EXPECT_EQ(lang.translate(u"K1"), DLString(u"one"));
    EXPECT_EQ(lang.translate(u"K2"), DLString(u"-undefined-"));
    // K3 was defined by the first call. That it is gone shows that a second call replaces the
    // built-in table and doesn't add to it.
    EXPECT_EQ(lang.translate(u"K3"), DLString(u"-undefined-"));
    // No bytes at all is a valid input and leaves an empty table, so this call also clears the
    // texts loaded before.
    EXPECT_EQ(lang.loadBuiltInBytes(nullptr, 0), DL_OK);
    EXPECT_TRUE(lang.builtInPairs().empty());
}

// ---------------------------------------------------------------------------
// Language names and listing

TEST_F(DLLangTest, TheLanguageNameIsFoundWithoutRegardToCase)
{
    // Only this method ignores letter case; translate does not. The value goes through the same
    // replacement of backslash pairs, hence the tab in the name.
    EXPECT_EQ(lang.readLanguageName(fixture("rules.lng")), DLString(u"Rules \t(test)"));
    // Commented definitions are skipped; the first definition wins.
    EXPECT_EQ(lang.readLanguageName(fixture("list/named.lng")), DLString(u"\u010Ce\u0161tina\t1"));
    EXPECT_EQ(lang.readLanguageName(fixture("list/UPPER.LNG")), DLString(u"Upper case"));
    // The mark is part of the first key, so a name defined on the first line isn't recognised. The
    // caller then has to find another name to show, as the listing does with the file name.
    EXPECT_EQ(lang.readLanguageName(fixture("list/bom_name.lng")), DLString());
    EXPECT_EQ(lang.readLanguageName(fixture("list/no_name.lng")), DLString());
    EXPECT_EQ(lang.readLanguageName(fixture("does-not-exist.lng")), DLString());
    // A file without a name and a file that doesn't exist both give an empty string and leave no
    // record. The caller can't tell them apart from the result.
    EXPECT_TRUE(lang.errors().empty());
}

TEST_F(DLLangTest, ListsTheLanguageFilesOfAFolder)
{
    const std::string folder = testDataPath("lang/list");
    const std::vector<DLLang::LanguageEntry> entries = lang.listLanguageFiles(path(folder));
    // Plain string pairs let googletest compare the whole list in one step and print both sides
    // when they differ.
    std::vector<std::pair<std::string, std::string>> got;
    for (const DLLang::LanguageEntry& e : entries)
        got.emplace_back(utf8(e.name), utf8(e.path));
    // The order follows the file names byte by byte, so capital "UPPER.LNG" comes before
    // "bom_name.lng", and "named.lng" before "no_name.lng" whatever names are shown for them. The
    // ending matches in either letter case. The literal for the Czech name is split because the
    // "e" after "\x8C" would otherwise be read as another hex digit.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Upper case", folder + "/UPPER.LNG"},
        // The name directly after the byte-order mark is not found.
        {"bom_name", folder + "/bom_name.lng"},
        {"double", folder + "/double.lng.lng"},
        {"\xC4\x8C"
         "e\xC5\xA1tina\t1",
         folder + "/named.lng"},
        // Without a language name: the file name without ".lng".
        {"no_name", folder + "/no_name.lng"},
    };
    EXPECT_EQ(got, expected);

    // A trailing slash on the folder must not be doubled in the paths that are built from it.
    const std::vector<DLLang::LanguageEntry> again = lang.listLanguageFiles(path(folder + "/"));
    ASSERT_EQ(again.size(), expected.size());
    EXPECT_EQ(utf8(again[0].path), folder + "/UPPER.LNG");

    // A folder that doesn't exist and an empty path both give an empty list, so the caller needs
    // no check beforehand.
    EXPECT_TRUE(lang.listLanguageFiles(path(folder + "/missing")).empty());
    EXPECT_TRUE(lang.listLanguageFiles(DLString()).empty());
}

// ---------------------------------------------------------------------------
// The built-in English table

TEST_F(DLLangTest, TheBuiltInTableIsEmbeddedAsLanguageFile130)
{
    // Names the resource explicitly, while most tests call loadBuiltIn without arguments. The next
    // test but two pairs relies on the same table being found either way.
    ASSERT_EQ(lang.loadBuiltIn(130, "LanguageFile"), DL_OK);
    EXPECT_TRUE(lang.errors().empty());
    EXPECT_EQ(lang.translate(u"language_name"), DLString(u"English"));
    EXPECT_EQ(lang.translate(u"ID_BTN_OK"), DLString(u"OK"));

    // The embedded bytes and the file in resources/Language agree.
    DLLang file;
    // A second object reads the same table by the other route: its pairs arrive in chosenPairs,
    // those of the resource in builtInPairs.
    ASSERT_EQ(file.loadLanguageFile(path(languageFolder() + "/English.lng")), DL_OK);
    // Asserted because the loop below uses one index for both lists. A mismatch usually needs a
    // rebuild of the embedded copy after English.lng was edited.
    ASSERT_EQ(file.chosenPairs().size(), lang.builtInPairs().size());
    for (size_t i = 0; i < file.chosenPairs().size(); ++i) {
        EXPECT_EQ(file.chosenPairs()[i].key, lang.builtInPairs()[i].key) << i;
        EXPECT_EQ(file.chosenPairs()[i].value, lang.builtInPairs()[i].value) << i;
    }
}

TEST_F(DLLangTest, TheBuiltInTableDefinesEveryKeyInOrder)
{
    ASSERT_EQ(lang.loadBuiltIn(), DL_OK);
    const std::vector<DLLang::Pair>& pairs = lang.builtInPairs();

    std::map<std::u16string, int> count;
    // Takes a key only when it is seen for the first time, so keys that are defined twice don't
    // disturb the comparison with the expected order.
    std::vector<std::u16string> firstOrder;
    for (const DLLang::Pair& pair : pairs) {
        const std::u16string key(pair.key.view());
        // The map creates a missing counter as 0 and the increment comes after the test, so this
        // is true for the first definition alone, while the count still ends at the full number.
        if (count[key]++ == 0)
            firstOrder.push_back(key);
        // An empty English text would be shown as it is, since a key with an empty value counts as
        // found and no fallback follows it.
        EXPECT_FALSE(pair.value.isEmpty()) << utf8(pair.key);
    }
    // The expected order is the original keys followed by the added ones. A new text therefore
    // belongs at the end of the English table and at the same place in kAddedKeys.
    std::vector<std::u16string> expected(std::begin(kBuiltInKeys), std::end(kBuiltInKeys));
    EXPECT_EQ(expected.size(), 366u);
    for (const char16_t* key : kAddedKeys)
        expected.push_back(key);
    EXPECT_EQ(firstOrder, expected);

    for (const auto& [key, n] : count) {
        // These two are the only keys that may appear twice; for any other key a second definition
        // is reported, because lookups would never show it.
        const bool twice = key == u"ID_BTN_SAVEAS" || key == u"STR_LIST_COLUMN_CREATED";
        EXPECT_EQ(n, twice ? 2 : 1) << utf8(DLString(key));
    }
    constexpr size_t added = std::size(kAddedKeys);
    // 366 different original keys, one extra definition for each of the two repeated ones, and the
    // additions.
    EXPECT_EQ(pairs.size(), 366u + 2u + added);
    // The additions follow the original keys.
    for (size_t i = 0; i < added; ++i)
        EXPECT_EQ(pairs[pairs.size() - added + i].key, DLString(kAddedKeys[i]));
}

TEST_F(DLLangTest, TheTwoKeysDefinedTwiceShowTheirFirstTexts)
{
    ASSERT_EQ(lang.loadBuiltIn(), DL_OK);
    std::vector<std::u16string> saveAs, created;
    for (const DLLang::Pair& pair : lang.builtInPairs()) {
        if (pair.key == DLString(u"ID_BTN_SAVEAS"))
            saveAs.emplace_back(pair.value.view());
        if (pair.key == DLString(u"STR_LIST_COLUMN_CREATED"))
            created.emplace_back(pair.value.view());
    }
    // The two texts differ only in the blank before the dots, so this is the key that reveals
    // which definition a lookup takes. For the other key both texts are the same.
    EXPECT_EQ(saveAs, (std::vector<std::u16string>{u"&Save As...", u"&Save As ..."}));
    EXPECT_EQ(created, (std::vector<std::u16string>{u"Created", u"Created"}));
    EXPECT_EQ(lang.translate(u"ID_BTN_SAVEAS"), DLString(u"&Save As..."));
}

TEST_F(DLLangTest, EveryTextTheInterfaceQuotesMatches)
{
    ASSERT_EQ(lang.loadBuiltIn(), DL_OK);
    std::set<std::u16string> seen;
    for (const QuotedText& q : kQuoted) {
        // insert reports false when the key is already there, so a row entered twice in kQuoted is
        // caught even if both rows match the table.
        EXPECT_TRUE(seen.insert(q.key).second) << "listed twice: " << utf8(DLString(q.key));
        EXPECT_EQ(utf8(lang.translate(q.key)), utf8(DLString(q.text)))
            << utf8(DLString(q.key)) << " (" << q.where << ")";
    }
}

TEST_F(DLLangTest, TheAddedErrorKeysHaveTexts)
{
    ASSERT_EQ(lang.loadBuiltIn(), DL_OK);
    for (const char16_t* key : kAddedKeys)
        EXPECT_NE(lang.translate(key), DLString(u"-undefined-")) << utf8(DLString(key));
}

TEST_F(DLLangTest, TheFormatTextsBuildTheProgramsMessages)
{
    ASSERT_EQ(lang.loadBuiltIn(), DL_OK);
    // Returns a string by value. The temporaries behind the c_str() pointers below live until the
    // whole snprintf call has finished; storing such a pointer for later use would leave it
    // dangling.
    auto s = [&](const char16_t* key) { return utf8(lang.translate(key)); };
    // Large enough for the messages below; snprintf would cut a longer one at 511 characters and
    // the comparison would then fail.
    char text[512];
    // Form manager: a form used by 3 items.
    std::snprintf(text, sizeof text, s(u"STR_QUESTION_DEL_FORM_DEFINITION").c_str(),
                  s(u"STR_QUESTION_DEL_FORM1").c_str(), "Name", s(u"STR_QUESTION_DEL_FORM2").c_str(), 3,
                  s(u"STR_QUESTION_DEL_FORM3").c_str());
    // The table supplies both the format and its parts, so the order of the arguments is part of
    // the contract: question, form name, "is used in item", number, "times". The number must stay
    // an int in fourth place to match "%d".
    EXPECT_STREQ(text, "Do you really want to delete form ?\n\n'Name' is used in item 3 times");
    std::snprintf(text, sizeof text, s(u"STR_QUESTION_DEL_FIELD_DEFINTION").c_str(),
                  s(u"STR_QUESTION_DEL_FIELD1").c_str(), s(u"STR_QUESTION_DEL_FIELD2").c_str(), "Pin",
                  s(u"STR_QUESTION_DEL_FIELD3").c_str(), 2, s(u"STR_QUESTION_DEL_FIELD4").c_str());
    // This format takes one part more than the one for forms: the word "Field" comes before the
    // quoted name, which moves the number to fifth place.
    EXPECT_STREQ(text, "Do you really want to delete the field ?\n\nField 'Pin' is used in items 2 times");
    // Item properties: Error adding file : "path", a new line, then " to the archive.".
    std::snprintf(text, sizeof text, s(u"STR_ERROR_ADDFILE_DEFINTION").c_str(), s(u"STR_ERROR_ADDFILE1").c_str(),
                  "/tmp/a.txt", s(u"STR_ERROR_ADDFILE2").c_str());
    // The blank before the line feed comes from the format "%s %s %s", and the line feed itself is
    // the start of the third text.
    EXPECT_STREQ(text, "Error adding file : /tmp/a.txt \n to the archive.");
    // Category tree: the search-result node.
    std::snprintf(text, sizeof text, "%s '%s'", s(u"STR_SEARCHRESULT").c_str(), "visa");
    // For this node the table holds only the words; the quotes and the blank are put around the
    // search text by the format in the code.
    EXPECT_STREQ(text, "Search result for 'visa'");
}

// Looks at the raw bytes and not at loaded pairs, because the readers accept bare line feeds,
// stray marks and odd lengths without complaint.
TEST(DLLangFiles, LanguageFilesAreUtf16WithByteOrderMarkAndCrLf)
{
    for (const char* name : {"English.lng", "German.lng"}) {
        const std::vector<unsigned char> bytes = readBytes(languageFolder() + "/" + name);
        // Six bytes are the mark and one CR LF. The assertion also catches a file that couldn't be
        // opened, since readBytes then returns nothing and the indexes below would be out of
        // range.
        ASSERT_GE(bytes.size(), 6u) << name;
        EXPECT_EQ(bytes.size() % 2, 0u) << name;
        EXPECT_EQ(bytes[0], 0xFF) << name;
        EXPECT_EQ(bytes[1], 0xFE) << name;
        std::u16string text;
        // Starts after the two bytes of the mark and puts the low byte first: 0D 00 becomes the
        // unit 0x000D.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            text.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
        for (size_t i = 0; i < text.size(); ++i) {
            // A NUL would end the text of its line and silently lose the rest.
            ASSERT_NE(text[i], u'\0') << name << " unit " << i;
            // A second mark inside the text, for instance after joining two files, would become an
            // invisible part of a key or value.
            ASSERT_NE(text[i], u'\uFEFF') << name << " unit " << i;
            if (text[i] == u'\n') {
                // Together with the check below this allows CR and LF only as a pair in this
                // order. The test i > 0 protects the look at the unit before.
                ASSERT_TRUE(i > 0 && text[i - 1] == u'\r') << name << ": LF without CR at unit " << i;
            }
            if (text[i] == u'\r') {
                ASSERT_TRUE(i + 1 < text.size() && text[i + 1] == u'\n') << name << ": CR without LF at unit " << i;
            }
        }
        // The last definition ends with its line end, so the resource reader
        // (which drops a last piece without LF) sees it.
        ASSERT_GE(text.size(), 2u);
        EXPECT_EQ(text.substr(text.size() - 2), u"\r\n") << name;
    }
    // The built-in text's first line holds only the byte-order mark.
    const std::vector<unsigned char> english = readBytes(languageFolder() + "/English.lng");
    // The mark on a line of its own keeps it away from the first key. If language_name stood
    // directly behind it, the lookup of that key would fail.
    EXPECT_EQ(std::vector<unsigned char>(english.begin(), english.begin() + 6),
              (std::vector<unsigned char>{0xFF, 0xFE, '\r', 0, '\n', 0}));
}

// ---------------------------------------------------------------------------
// The German language file

TEST_F(DLLangTest, TheGermanFileTranslatesTheMostVisibleTexts)
{
    ASSERT_EQ(lang.loadBuiltIn(), DL_OK);
    const DLString german = path(languageFolder() + "/German.lng");
    // The name is read straight from the file before it is loaded, the way a list of languages can
    // be filled without changing the current one.
    EXPECT_EQ(lang.readLanguageName(german), DLString(u"Deutsch"));
    ASSERT_EQ(lang.loadLanguageFile(german), DL_OK);
    EXPECT_GE(lang.chosenPairs().size(), 40u);

    std::set<std::u16string> builtIn;
    for (const DLLang::Pair& pair : lang.builtInPairs())
        builtIn.insert(std::u16string(pair.key.view()));
    // A second object with only the English table is needed because lang now answers with the
    // German text for any key the file defines.
    DLLang english;
    ASSERT_EQ(english.loadBuiltIn(), DL_OK);
    std::set<std::u16string> seen;
    // A printf format takes its arguments by position, so a German text that swapped "%s" and "%d"
    // would make the program read an argument as the wrong type. The directives must therefore
    // match the English ones in number, kind and order.
    for (const DLLang::Pair& pair : lang.chosenPairs()) {
        const std::u16string key(pair.key.view());
        EXPECT_TRUE(seen.insert(key).second) << "defined twice: " << utf8(pair.key);
        // The German file spells this key in capitals and the English table in small letters. As
        // keys are compared with their case, it isn't a key of the built-in table and would fail
        // the next check.
        if (key == u"LANGUAGE_NAME")
            continue;
        // Catches misspelled keys: such a definition loads without complaint, but the interface
        // would go on showing the English text.
        EXPECT_TRUE(builtIn.count(key)) << "not a key of the built-in table: " << utf8(pair.key);
        EXPECT_FALSE(pair.value.isEmpty()) << utf8(pair.key);
        // Format strings keep their directives in the English order.
        EXPECT_EQ(directives(pair.value), directives(english.translate(pair.key))) << utf8(pair.key);
    }
    EXPECT_EQ(lang.translate(u"ID_MENU_FILE"), DLString(u"&Datei"));
    EXPECT_EQ(lang.translate(u"STR_YES"), DLString(u"Ja"));
    EXPECT_EQ(lang.translate(u"STR_LIST_COLUMN_MODIFIED"), DLString(u"Ge\u00E4ndert"));
    // The message must keep its empty line, so the backslash pairs in the file have to become two
    // line feeds in a row.
    EXPECT_NE(lang.translate(u"STR_MESSAGE_APPEXIT_DATANOTSAVE").view().find(u"\n\n"), std::u16string_view::npos);
    EXPECT_EQ(lang.translate(u"ID_MENU_HELP_APPABOUT"), DLString(u"&\u00DCber Kestrova Pro..."));
    // No English is left: every key of the built-in table has its German
    // text.
    for (const std::u16string& key : builtIn) {
        // The name of the language is the one key with a different spelling in the two files, so
        // it is left out in this direction too.
        if (key == u"language_name")
            continue;
        // A new English key without a German text fails here, although at run time the fallback
        // would show the English one. Both files therefore have to be extended together.
        EXPECT_TRUE(seen.count(key)) << "no German text: " << utf8(DLString(key));
    }
}

TEST_F(DLLangTest, TheLanguageFolderListsEnglishAndGerman)
{
    const std::vector<DLLang::LanguageEntry> entries = lang.listLanguageFiles(path(languageFolder()));
    // Exactly two files are expected, so adding a language to the folder means extending this
    // test. The assertion also makes the indexes below valid.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, DLString(u"English"));
    EXPECT_EQ(utf8(entries[0].path), languageFolder() + "/English.lng");
    // "Deutsch" comes second although it sorts before "English", because the list is ordered by
    // file name and not by the name shown.
    EXPECT_EQ(entries[1].name, DLString(u"Deutsch"));
    EXPECT_EQ(utf8(entries[1].path), languageFolder() + "/German.lng");
}
