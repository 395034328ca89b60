#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Common/DataLib/DLString.h"
#include "Common/DataLib/Diagnostics.h"
#include "Common/DataLib/XmlHandler.h"

class DataLib;
class Field;
class Form;

// Reader of forms-definition files (".ifm", and the built-in forms set): an
// XML document
//
//   <data>
//     <language>English</language>
//     <forms>
//       <form name="..." icon="n">
//         <background color="" image="" placement="" sound=""/>
//         <nameFont name="" size="" color="" effect=""/>  (and valueFont)
//         <field name="..." type="text|date|pwd|checkbox|combobox|image|radiobutton">
//           <properties lines="" linesEdit="" linesShow="" hidingChar=""
//                       allowInsert="" putInNewLine=""/>
//           <predefinedValues><value>...</value></predefinedValues>
//         </field>
//       </form>
//     </forms>
//   </data>
//
// The file carries no identifiers: each read numbers its forms 300010010,
// 300010020, ... and its fields 400010010, 400010020, ... (the field counter
// runs on across forms), so every archive made from one file has the same
// identifiers. Element names are compared case-sensitively, attribute and type
// names without regard to (ASCII) case. An element the reader does not know
// takes the state of its parent: its children are matched as if they stood in
// the parent, and its end tag runs the parent's end action (inside a form it
// inserts the form, inside a field it appends the field).
//
// Failures are recorded in this object's diagnostics list with the module
// "Common\\DataLib\\FormsParser" (and the archive's log file, when set); the
// read then stops and returns DL_PARSE_ERROR. Forms inserted before the stop
// stay in the archive. Parser messages ("Parsing error: ...", the position
// line, "Out of memory! Line: n") go to the standard error stream.
//
// One object may serve several reads, one after the other; each read starts
// with fresh counters and state. Single-threaded.
class FormsParser : public Diagnostics, private XmlHandler {
public:
    // The counters' values before the first form and field of a read; each
    // form and each field advances its counter by kIdStep first.
    static constexpr int32_t kFormCounterStart = 300010000;
    static constexpr int32_t kFieldCounterStart = 400010000;
    static constexpr int32_t kIdStep = 10;

    // archive receives the forms (not owned; must outlive the reads). It may
    // be nullptr for readLanguageName only. The archive's log-file path is
    // taken as this object's log file.
    explicit FormsParser(DataLib* archive);
    ~FormsParser() override;
    FormsParser(const FormsParser&) = delete;
    FormsParser& operator=(const FormsParser&) = delete;

    // Reads every form of the forms file data[0, size) into the archive
    // (change tracking is off during the read and restored afterwards).
    // Returns DL_OK; DL_NO_ARCHIVE without archive; DL_PARSE_ERROR when the
    // parser cannot be created, the document is not well-formed or a handler
    // stops the read (its own code is in errors()), or when the file holds no
    // form at all. The language name is kept as well (languageName()).
    [[nodiscard]] int readForms(const void* data, size_t size);

    // Reads only the display name of the set's language (the first
    // "language" element) and stops there; the archive is never touched.
    // Returns the name, or an empty text with DL_PARSE_ERROR in *code when the
    // document cannot be read up to its language element or the name is
    // empty.
    DLString readLanguageName(const void* data, size_t size, int* code = nullptr);

    // The language name of the last read (empty when none was read).
    const DLString& languageName() const noexcept { return m_languageName; }
    // Forms the last readForms inserted.
    int formsRead() const noexcept { return m_formsInserted; }

    // Makes later reads start their counters at these values instead of
    // kFormCounterStart and kFieldCounterStart. A read refuses (code 9) an
    // identifier outside its kind's range (forms 300000000 to 399999999,
    // fields 400000000 to 499999999), so a huge file cannot run its numbers
    // into another kind.
    void setCounterStarts(int32_t formCounter, int32_t fieldCounter) noexcept;

private:
    enum class Mode { Forms, LanguageOnly };
    enum State : int {
        StateNone = 0,
        StateDocument,
        StateLanguage,
        StateForms,
        StateForm,
        StateFormBackground,
        StateFormNameFont,
        StateFormValueFont,
        StateField,
        StateFieldNameFont,
        StateFieldValueFont,
        StateProperties,
        StatePredefinedValues,
        StatePredefinedValue,
    };

    int read(const void* data, size_t size, Mode mode);

    // XmlHandler
    int startElement(const DLString& name, const std::vector<XmlAttribute>& attributes) override;
    int endElement(const DLString& name) override;
    int characters(const DLString& text) override;
    void error(const XmlError& error) override;

    // Handlers: DL_OK, or the code of a failure already recorded.
    int runStart(State state, const std::vector<XmlAttribute>& attributes);
    int runEnd(State state);
    int languageEnd();
    int formStart(const std::vector<XmlAttribute>& attributes);
    int formBackground(const std::vector<XmlAttribute>& attributes);
    int formFont(const std::vector<XmlAttribute>& attributes, bool labelFont);
    int fieldStart(const std::vector<XmlAttribute>& attributes);
    int fieldFont(const std::vector<XmlAttribute>& attributes, bool nameFont);
    int properties(const std::vector<XmlAttribute>& attributes);
    int predefinedValueEnd();
    int fieldEnd();
    int formEnd();

    // Records the failure and marks the read failed; returns the code.
    int fail(int code, const char* description, int line);
    // Destroys the form and the field under construction.
    void dropObjects() noexcept;
    void outOfMemory(int line);

    DataLib* m_archive;
    Mode m_mode = Mode::Forms;
    int32_t m_formCounterStart = kFormCounterStart;
    int32_t m_fieldCounterStart = kFieldCounterStart;
    int32_t m_formCounter = kFormCounterStart;
    int32_t m_fieldCounter = kFieldCounterStart;
    DLString m_languageName;
    bool m_languageRead = false; // language-only mode: the name was read and the parse stopped for it
    int m_formsInserted = 0;
    std::vector<int> m_states;
    std::u16string m_text; // character data since the previous end tag
    std::unique_ptr<Form> m_form;
    std::unique_ptr<Field> m_field;
};
